#pragma once

// The live relief over the material, the reliefs of the two sides and the model's outline, the
// 3D model's undo steps and Create Shape, model tab geometry, the component export, and pasted
// components placed on the live relief.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/document.h"
#include "geometry/core/core.h"
#include "geometry/path/path.h"
#include "relief/builders/builders.h"
#include "relief/relief.h"

namespace torlen {

struct AppState;
struct TopGapRecord;

// ---- The live relief and the material ----

// Makes the live relief when there is none (the active side's stored one, else a new one for
// the base material) and brings it onto the material of the active sheet: the cell size from
// the base stock and the resolution, the origin of the sheet's stock, the cell counts of the
// sheet. ValueError "the material has no size" for a base or sheet size that is not a finite
// number above 0, and "the material is too large for the 3D model at this resolution (<w> x <h>
// cells)" past the grid limits, both before anything changes.
void syncRelief(AppState& app);
// The live relief for the active side; otherwise the stored relief of the side (0 or 1), made
// empty when there is none, on the live relief's origin and cell counts.
ReliefRef reliefOfSide(AppState& app, std::int64_t side);
// The height of the side's model: its highest composed z; for an empty side of a two-sided job
// the thickness minus the other side's model height (0 when that one is empty too).
double modelTopOfSide(AppState& app, std::int64_t side);
// The outline of the model seen from the top, traced at 0.01 mm: the top side's, or the bottom
// side's mirrored onto the top when the top is empty. Cached until the relief changes.
std::vector<Polyline> modelOutline(AppState& app);

// ---- Modelling planes ----

// Both side reliefs take the document's active sheet; in a two-sided job each keeps the other
// side's plane seen from its own side (the sheet's thickness minus it), and a plane that
// disagrees on the other side is moved to the live one's. One-sided, the mirrored lists are
// emptied.
void syncPlanes(AppState& app);
// Moves the active sheet's existing plane of the live relief to z (and, two-sided, the other
// side's plane when components stand on it); nothing without a plane, while the material top is
// still to be settled, or when z is the present height.
void setModelingPlane(AppState& app, double z, bool markChanged);
// setModelingPlane only for a finite z.
void setModelingPlaneIfFinite(AppState& app, double z, bool markChanged);
// The active sheet's plane of the live relief; not a number without one.
double currentPlaneHeight(const AppState& app);

// ---- The 3D model's undo steps ----

using ModelUndoStep = ReliefSnapshot;
inline constexpr std::size_t kModelUndoLimit = 12;

// Records the relief of the active side (and of the other side with bothSides) before a
// command changes it. With merge, a call with the label of the newest step, on its side and
// with its bothSides, less than 1 s after the last call records nothing. joinDocument joins
// the step to a document step recorded just before it. Nothing without a live relief.
// OverflowError "too many undo steps" from the serial counter, with nothing recorded.
void pushModelUndo(AppState& app, std::string_view label, bool merge, bool joinDocument,
                   bool bothSides);
// The relief of the side as a step with the label and serial.
ModelUndoStep reliefUndoSnapshot(AppState& app, std::int64_t side, std::string label,
                                 std::int64_t serial);
// A shape component from the selected closed vectors, added to the live relief with one model
// undo step and selected; "Select closed vectors to create a shape" when there are none. False
// when nothing was made; an error is reported as "Create shape failed: <message>".
bool createShape(AppState& app, const ShapeParams& params);

// ---- Model tabs ----

// A tab as a calculation leaves it standing: its rectangle and the strip just beyond its end,
// both four points anticlockwise, and the z of its top.
struct ModelTabRegion {
  Polyline outline;
  double top = 0;
  Polyline endStrip;
};

// The unit direction turned by the tab's angle; (0, 0) for a direction of 1e-9 or less.
Vec2 modelTabDirection(const ModelTab& tab);
// The tab's own value when above 0, else the document's default.
double modelTabWidth(const AppState& app, const ModelTab& tab);
double modelTabThickness(const AppState& app, const ModelTab& tab);
// How far p may go along the direction before it leaves the stock; +infinity for a zero
// direction, 0 outside the stock going outwards.
double distanceToStockEdge(const AppState& app, Vec2 p, Vec2 direction);
// The set length, or the free run through the model's outline, at least half the width and at
// most the distance to the stock edge.
double modelTabLength(AppState& app, const ModelTab& tab);
Polyline modelTabOutline(AppState& app, const ModelTab& tab);
// The depth of the tab's top below the material top.
double modelTabDepth(AppState& app, const ModelTab& tab);
// (bottom z, top z) of the tab on the side, with the material top at 0 when topAtZero.
std::pair<double, double> modelTabZRange(AppState& app, const ModelTab& tab, std::int64_t side,
                                         bool topAtZero);
// The regions of the sheet's tabs in document order, mirrored for the bottom side of a
// two-sided job.
std::vector<ModelTabRegion> modelTabRegions(AppState& app, std::int64_t side, std::int64_t sheet,
                                            bool topAtZero);

// Replaces the tabs of every part in scope by count tabs spread evenly around its outline, under
// one undo step "Place tabs"; "There is no 3D model to put tabs on" when no part has an outline.
// Count is limited to 1..100; true when tabs were placed.
bool placeModelTabs(AppState& app, std::int64_t count);

// ---- Component export ----

// The selected component (a group composed from its children first), or the selected ones
// baked into a new component named "Export" with the relief left as it was; none without a
// selection or when the bake gives nothing. The bake's OverflowError passes through.
ComponentRef componentToExport(AppState& app);
// Opens the save chooser for the export with the proposed name, or says in the status line
// why there is nothing to export.
void exportComponentMesh(AppState& app);
// Writes the component to export as a closed solid, OBJ for a ".obj" path (in any case) and
// binary STL otherwise, and reports the outcome in the status line; true when written.
bool writeComponentMesh(AppState& app, const std::string& path);

// ---- Component selection and two-sided twins ----

// A distance as whole cells of the given size, halves away from zero. ValueError "the move is
// too large for the 3D model" for a cell that is not a positive finite size, or a quotient that
// is not finite or lies beyond 2^31 cells either way.
std::int64_t cellsFor(double distance, double cell);

// Without add the selection becomes [id] with id primary (empty for 0). With add: 0 clears the
// primary only; a new id is appended and made primary; the primary is toggled off (the last id
// left becomes primary); another selected id becomes primary.
void selectComponent(AppState& app, std::int64_t id, bool add);
// "Select All": the document's visible, unlocked objects, then, when components are shown in
// the current view and the Cut by Vectors tool is not open, the visible top-level components of
// the live relief on the active sheet whose layer is not locked.
void selectAllComponents(AppState& app);
// The live relief's components of the ids that have a grid and no ancestor among the ids, each
// once, in the order of the ids.
std::vector<ComponentRef> outermostComponents(AppState& app, const std::vector<std::int64_t>& ids);

// The other side's relief and the first component there with the same part, in a two-sided
// job; both none otherwise.
struct LinkedComponent {
  ReliefRef relief;
  ComponentRef twin;
};
LinkedComponent linkedComponent(AppState& app, const Component& c);
// The non-zero parts of the components of the ids and their descendants, each once.
std::vector<std::int64_t> partIdsOf(AppState& app, const std::vector<std::int64_t>& ids);
bool componentsHaveModelTabs(AppState& app, const std::vector<std::int64_t>& ids);
bool hasLinkedTwin(AppState& app, const std::vector<std::int64_t>& ids);

// Puts the twin of c where c's mirror image belongs on the other side: its cells, its base (for
// raising modes, so that the two parts' surfaces lie one thickness apart) and its visibility.
// A twin whose place cannot be given in cells is left where it is.
void alignTwin(AppState& app, const Component& c);
// alignTwin with the twin already found on the other side's relief and whether both c and the
// twin have current source links (componentCacheValid) already known.
void alignTwinTo(AppState& app, const Component& c, Relief& other, Component& twin,
                 bool bothLinked);
// Repeats the operation ("delete", "mirrorx", "mirrory", "mirrorxy", "rotate", "rotcw",
// "rotccw", "scale", "height"; any other name only aligns) on the twins of the components of
// the ids and their descendants.
void applyToTwinComponents(AppState& app, const std::vector<std::int64_t>& ids, std::string_view op,
                           double angle, double sx, double sy);
// The same operation on the model tabs of their parts: removed, or moved by the transform about
// the centre (a translation by offset for another name) and snapped onto the part's outline. A
// transform that is not finite moves no tab; a direction the transform squashes to 1e-9 or less
// is kept as it was.
void applyToTwinObjects(AppState& app, const std::vector<std::int64_t>& ids, std::string_view op,
                        double angle, double sx, double sy, Vec2 centre, Vec2 offset);
// The side and the first component with a grid of the part: the top side searched first.
struct SidedComponent {
  std::int64_t side = 0;
  ComponentRef component;
};
SidedComponent componentOfPart(AppState& app, std::int64_t part);
// The part's outline in top-side work coordinates (the whole model's for part 0); the last one
// traced is kept.
std::vector<Polyline> partOutline(AppState& app, std::int64_t part);
// Moves the tab onto its part's outline when the outline passes closer than its width (at least
// 5 mm).
void snapModelTab(AppState& app, ModelTab& tab);
// Removes the selected components, their twins and their parts' model tabs under one model undo
// step "Delete component" (joined to a document step when tabs go and documentUndoDone is
// false).
void deleteSelectedComponents(AppState& app, bool documentUndoDone);

// ---- The component panel's commands on one component of the live relief ----
// Each records one model undo step (with a document step where the component's part has model
// tabs), keeps a twin on the other side in step, and is false when nothing changed.

// A twin follows each leaf under the component: shown only when the leaf and all its ancestors
// are shown.
bool setComponentVisibility(AppState& app, const ComponentRef& c, bool visible);
// With its twins and the model tabs of its part. "Delete component failed: <message>" takes
// back whatever was recorded.
bool deleteComponent(AppState& app, const ComponentRef& c);
// The name trimmed at both ends; renames of one component within a second are one step.
bool renameComponent(AppState& app, const ComponentRef& c, std::string_view name);
// Moves the lower-left corner of the component's box to the target, in whole cells; nothing for
// a target that is not finite.
bool moveComponent(AppState& app, const ComponentRef& c, Vec2 target);
struct ComponentSize3D;
// Scales the component to the typed width, depth and height (a value of 0 or less keeps that
// dimension) about its box's centre; keepProportions uses the factor furthest from 1 for the
// plane (and the height with heightInProportion). Nothing for a size that is not finite or that
// changes nothing; an error after the steps takes them back: "Set component size failed:
// <message>".
bool setComponentSize(AppState& app, const ComponentRef& c, const ComponentSize3D& size,
                      bool keepProportions, bool heightInProportion);

// ---- Placing the model in the material's thickness ----

// The deepest bottom of the shown raising top-level components below the stock top (their top
// gap plus height), from the relief's model depth.
double modelBottomDepth(AppState& app);
// Moves the active sheet's zero plane so that the model's top lies gap below the stock top;
// nothing without a live relief, for a relief without top gaps or a plane that is not a number.
void setModelTopGap(AppState& app, double gap);
// mode 2 "At top" (value: the gap), 1 "Centre Z", others "At bottom" (value: the room left
// below), as one model undo step "Place model in material"; false when nothing moves.
bool placeModelInMaterial(AppState& app, std::int64_t mode, double value);

// ---- Component commands of the modelling panel ----
// Each works on the live relief of the current side under one 3D-model undo step (Boundary
// Vectors under a document step), selects what it made and is false, with no step left, when it
// did nothing. An error is reported as "<Verb> failed: <message>" with the relief as it was.

// "Baked <n> components into Baked <id>" for two or more selected components.
bool bakeComponents(AppState& app);
// The visible model as one new component "Visible model <id>"; the originals are hidden.
bool componentFromVisibleModel(AppState& app);
// A flat shape component over the selected closed vectors, or over the material.
bool flatPlaneComponent(AppState& app, bool fromMaterial);
// Two or more selected top-level components into a new group "Group <id>".
bool groupComponents(AppState& app);
// Dissolves the selected top-level groups; their former members become the selection.
bool ungroupComponents(AppState& app);
// Closed vectors "<name> boundary" around the covered cells of each selected component.
bool componentBoundary(AppState& app);

// ---- Typed size, position and mirror of components ----

struct ComponentSize3D {
  double width = 0;
  double depth = 0;
  double height = 0;
};
// Anchor of the selection box: 0 centre, 1 bottom left, 2 bottom centre, 3 bottom right,
// 4 middle left, 5 middle right, 6 top left, 7 top centre, 8 top right; others the centre.
struct ComponentMoveSettings {
  double x = 0;
  double y = 0;
  bool relative = false;
  std::int64_t anchor = 0;
};
// The selected components' width, depth and height; all 0 without a box.
ComponentSize3D selectionSize3D(AppState& app);
// Scales the components to the requested size (a dimension of 0 or less stays) about the
// anchor, with one undo step; a size that is not finite does nothing, and one whose grids would
// pass the relief's limits is refused with "Set component size failed: the component would be
// too large (<w> x <h> cells)".
void setComponentSize(AppState& app, const std::vector<std::int64_t>& ids,
                      const ComponentSize3D& size, bool keepProportions, std::int64_t anchor,
                      bool proportionalHeight);
// Moves by (x, y), or puts the anchor of the selection box at (x, y).
void moveComponentsTo(AppState& app, const std::vector<std::int64_t>& ids,
                      const ComponentMoveSettings& settings);
// flip 0 left to right, 1 top to bottom, 2 both; about 0 the selection's centre, 1 the
// material's. With copy the mirrored copies " (mirrored)" are added and selected.
void mirrorComponents(AppState& app, const std::vector<std::int64_t>& ids, std::int64_t flip,
                      std::int64_t about, bool copy);
// scaleComponentHeights with twins following and the top not kept.
void scaleComponentsHeight(AppState& app, const std::vector<std::int64_t>& ids, double sz,
                           std::string_view label, bool withUndo);

// ---- Cutting a component with closed vectors ----

// One entry per vector object: its closed paths of more than two vertices, flattened at
// 0.05 mm. A group gives one entry per member; images give none.
using CutShape = std::vector<Polyline>;
void collectCutShapes(const DocObject& obj, std::vector<CutShape>& shapes);
// Inside an entry: an odd number of its polylines wind about the point; inside the shapes: inside
// any entry.
bool insideCutShapes(const std::vector<CutShape>& shapes, Vec2 point);
// One byte per cell of a w x h grid at cell offsets (cellX, cellY) of a relief with that origin
// and cell: 1 where insideCutShapes holds at the cell centre ((x + cellX + 0.5) · cell +
// origin.x, likewise in y) and the mask (empty, or one byte per cell) keeps the cell. Made row by
// row from the polylines' crossings with the row of cell centres.
std::vector<std::uint8_t> cutMarks(const std::vector<CutShape>& shapes, std::int64_t w,
                                   std::int64_t h, std::int64_t cellX, std::int64_t cellY,
                                   Vec2 origin, double cell, const std::vector<std::uint8_t>& mask);
// mode 0 moves the part inside to a new component " (cut)", 1 copies it to " (copy)", 2 deletes
// it; true when the relief changed.
bool cutComponentByVectors(AppState& app, std::int64_t mode);

// ---- Live previews of the component tools ----
// The tools' panels call the updates every frame while they are open; they change the
// components of the live relief in place from the originals they took, and the apply commands
// make the change one undo step.

// The selected components and their descendants that have a grid, each once.
std::vector<std::int64_t> smoothTargets(AppState& app);
void updateSmoothPreview(AppState& app);
void updateReduceHeightPreview(AppState& app);
// With bake the preview stays open on the smoothed components, at strength 0.
bool applySmooth(AppState& app, bool bake);
bool applyReduceHeight(AppState& app);
bool applyFadeTilt(AppState& app);
// (id, top gap, top) of the top-level raising components among the ids, and putting their tops
// back where they were.
std::vector<TopGapRecord> gapSnapshot(AppState& app, const std::vector<std::int64_t>& ids);
void restoreGaps(AppState& app, const std::vector<TopGapRecord>& snapshot);
// The largest height of the previewed originals: the highest covered value times the z scale.
double reduceHeightMaxTop(AppState& app);

// ---- Pasted components and small callbacks ----

// What placing a pasted component needs of the paste.
struct PasteRecord {
  double clipOx = 0, clipOy = 0, clipCell = 0;  // the clipboard relief's origin and cell
  Vec2 offset;
  Relief* destination = nullptr;  // the live relief
  double ratio = 1;               // clipboard cell / destination cell
  bool rescale = false;           // |ratio - 1| > 1e-6
  const Document* doc = nullptr;
};
// Puts the component and its children onto the destination's lattice, on an existing layer and
// the active sheet. ValueError "the pasted component cannot be placed there" for a position that
// is not finite or lies beyond the int64 cells, before the component changes. Whether the
// component is then left with a current source link (componentCacheValid).
bool placePastedComponent(Component& c, const PasteRecord& paste);
// Reverses every path inside the group, at any depth; text and images are left alone.
void reverseGroupPaths(DocObject& group);

// 1 for a covered cell (every cell of an empty mask), else 0.
std::function<double(std::int64_t col, std::int64_t row)> componentMaskSample(const Component& c);
// Orders indices by (keys[i], i): -1, 0 or 1.
std::function<int(std::size_t, std::size_t)> compareByKeyThenIndex(std::vector<std::int64_t> keys);
// For a stable sort of (item, key) records, larger keys first: -1, 0 or 1.
int compareKeyDescending(const std::pair<std::int64_t, std::int64_t>& a,
                         const std::pair<std::int64_t, std::int64_t>& b);
// A length in the display units with 2 decimals.
std::function<std::string(double)> lengthText(const AppState& app);

}  // namespace torlen
