#pragma once

// Changes to a relief as a whole or to several components at once: baking, undo snapshots put
// back, gaps below the top plane, the per-sheet planes, and rearranging the component tree.
// Operations that change the tree set the relief's dirty flag. The editing operations on
// components' grids: fade and tilt, smoothing, height reduction and sculpting, with the partial
// recomposition and the height queries of the composed model that the views ask.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "geometry/core/core.h"
#include "relief/mesh/mesh.h"
#include "relief/relief.h"

namespace torlen {

// The listed top-level components that have a field, visible or not, merged by their modes into
// one new component of kind "baked" (id 0) over the union of their cells; the relief must be
// composed. None when no listed top-level component has a field. OverflowError "height grid
// too large (<w> x <h>)" when the union passes the grid limits.
ComponentRef mergeIntoBaked(const Relief& relief, const std::vector<std::int64_t>& ids,
                            const std::string& name);
// Puts an undo snapshot back (deep copies of its components) and composes the relief.
void restoreReliefSnapshot(Relief& relief, const ReliefSnapshot& snapshot);
// Sets the gap between the component's top and the top plane, correcting the gaps of its
// enclosing groups; nothing when no height can be seen through its scale (1e-9 or less).
void setComponentGap(Relief& relief, Component& component, double gap);
// Removes the first component of that id, searching the list and then each child list in turn.
bool removeFromTree(std::vector<ComponentRef>& list, std::int64_t id);
// Whether a top-level component with a field and a raising mode belongs to that sheet.
bool sheetHasRaisedComponents(const Relief& relief, std::int64_t sheet);
// The plane list grows with NaN up to entry i; the relief is dirty when the entry changed.
void setPlaneHeight(Relief& relief, std::int64_t i, double height);
void setLinkedPlaneHeight(Relief& relief, std::int64_t i, double height);

// New components take the relief's nextId, which grows by one (OverflowError "component ids
// exhausted" at the last id).

// A mesh component (mode merge high) of the raster, with params {"fitWidth", "x", "y", "zBase",
// "upAxis"}; not inserted.
ComponentRef newMeshComponent(Relief& relief, const MeshRaster& raster, const std::string& name,
                              double fitWidth, Vec2 position, double zBase, std::int64_t upAxis);
// mergeIntoBaked of the listed components put in place of the first of them, the listed ones
// removed; none, with nothing changed, when there is nothing to bake.
ComponentRef bakeSelected(Relief& relief, const std::vector<std::int64_t>& ids,
                          const std::string& name);
// A component holding the composed model over the footprints of the visible components, which
// are hidden; appended to the relief.
ComponentRef componentFromVisibleModel(Relief& relief, const std::string& name);
// The listed top-level components (two or more) in a new group at the first one's place; none,
// with nothing changed, for fewer. The group is composed before the tree changes, so its
// OverflowError leaves the tree as it was.
ComponentRef groupComponents(Relief& relief, const std::vector<std::int64_t>& ids,
                             const std::string& name);
// Dissolves a top-level group into its children, keeping their gaps; the children's ids.
std::vector<std::int64_t> ungroupComponent(Relief& relief, std::int64_t id);
// Shows or hides a component, following its change in the gaps of its enclosing groups.
void setComponentVisible(Relief& relief, Component* component, bool visible);
// Moves the component of that id to the index (clamped) of the list that holds it.
bool moveComponentInList(std::vector<ComponentRef>& list, std::int64_t id, std::int64_t index);
bool moveComponent(Relief& relief, std::int64_t id, std::int64_t index);

// A standalone copy of a linked component at its source's own cell, its corner at (x, y) mm from
// the centre of the component's field, or from the placed source's centre when relative. The
// component is none when the link is not valid, or the rendered patch is too large or covers
// no cell.
struct TransformedCopy {
  ComponentRef component;
  double x = 0;
  double y = 0;
};
TransformedCopy bakeComponentTransform(const Component& component, bool relative);

// Fade and tilt. A grid's cell (column, row) lies at p0 + (column·cell, row·cell) on the ramp:
// p0 is the centre of the component's cell (0, 0). The cells visited are those whose mask byte
// is not 0 when the mask has one byte per cell, otherwise every cell. Each returns a new grid
// (a copy when nothing changes); an amount, drop, start or end point that is not finite changes
// nothing.

// "Fade" for 0, "Tilt" for 1, "" for any other mode.
std::string fadeTiltName(std::uint8_t mode);
// How far p lies along the line from start to end, clamped to 0..1 and eased to t·t·(3 - 2t)
// when smooth; 0 when the points are closer than 1e-6 or the fraction is not a number.
double rampFraction(Vec2 p, Vec2 start, Vec2 end, std::uint8_t smooth);
// Each visited cell becomes value·(1 - ramp·amount), amount a fraction clamped to 0..1.
HeightGridRef fadeGrid(const HeightGrid& field, const std::vector<std::uint8_t>& mask, Vec2 p0,
                       Vec2 start, Vec2 end, double amount, std::uint8_t smooth);
// Each visited cell of height D = value·scale above 0 sinks by ramp·drop mm, never below 0.
// The lowering buffer (one float32 per relief cell, width cells a row; may be empty) holds what
// was already taken off each relief cell and grows by what this grid gives up, so that stacked
// components sink together by the drop; the grid's cell (0, 0) is buffer cell (offsetX,
// offsetY). A scale not above 1e-9 counts as 1e-9.
HeightGridRef tiltGrid(const HeightGrid& field, const std::vector<std::uint8_t>& mask, Vec2 p0,
                       Vec2 start, Vec2 end, double drop, std::uint8_t smooth, double scale,
                       std::span<float> buffer, std::int64_t bufferWidth, std::int64_t offsetX,
                       std::int64_t offsetY);
HeightGridRef tiltGridAlone(const HeightGrid& field, const std::vector<std::uint8_t>& mask, Vec2 p0,
                            Vec2 start, Vec2 end, double drop, std::uint8_t smooth, double scale);

// Smoothing and height reduction.

// 12·s² cells for s = strength / 100 clamped to 0..1 (a strength that is not a number gives 0).
double smoothRadius(double strength);
// Blurs a leaf's field at the radius (cells). keepOutline: inside the mask only, mask and cells
// unchanged, the outside counting as height 0. Otherwise the field and its coverage spread and
// blur together: cells of coverage above 0.01 join the component, which is then trimmed to its
// covered cells. Nothing without a field, for a group, or for a radius that is not a finite
// number above 0.1. OverflowError "height grid too large (<w> x <h>)" or "component shift
// overflows" when the grown grid passes the limits, with the component unchanged.
void smoothComponent(Component& c, double radius, std::uint8_t keepOutline);
struct ReducedHeights {
  HeightGridRef grid;
  double factor = 1;  // the share of the base kept
};
// Lowers the field to fraction of its highest value by taking off as little of the base as
// needed, so that the detail (field - base) keeps its height; when even the whole base is not
// enough the detail is scaled down to the target and the factor is 0. A fraction of 1 or more
// (or not a number) and a highest value not above 0 give a copy and the factor 1. ValueError
// "height reduction base does not match its grid" for a base of another size.
ReducedHeights reduceHeightGrid(const HeightGrid& field, const HeightGrid& base,
                                const std::vector<std::uint8_t>& mask, double fraction);

// Sculpting.

enum BrushKind : std::uint8_t { brushSmooth, brushDeposit, brushCarve, brushFlatten, brushSmudge };
// "Smooth", "Deposit", "Carve", "Flatten", "Smudge"; "" for any other value.
std::string brushKindName(std::uint8_t kind);

struct SculptBrush {
  BrushKind kind = brushSmooth;
  double diameter = 0;  // mm
  double strength = 0;  // percent
  std::uint8_t keepInFootprint = 0;
  std::uint8_t keepInRange = 0;
  double zMin = 0;  // raw field values at the stroke's start
  double zMax = 0;
};
// The defaults, for a brush whose diameter is not above 0: Smooth, no clipping, diameter 10 and
// strength 50. A brush with a diameter is left as it is.
void initSculptBrush(SculptBrush& brush);

// Relief cells x0 .. x1 by y0 .. y1, inclusive; empty when x1 < x0.
struct ReliefCellRect {
  std::int64_t x0 = 0;
  std::int64_t y0 = 0;
  std::int64_t x1 = -1;
  std::int64_t y1 = -1;
  bool empty() const { return x1 < x0 || y1 < y0; }
};
// One dab of the brush at centre (mm) on the component, which grows to cover it unless kept
// in its footprint; the composed model is brought up to date and the relief cells it changed
// are returned. step is the movement since the previous dab (a smudge drags along it); the
// flatten target is in raw field units. A component inside a group composes its top-level
// ancestor, whose footprint then counts as changed. Empty, with nothing changed, without a
// component or field, for a centre, diameter, step or strength that is not finite, a smudge
// shorter than 1e-9, and a brush wholly outside the relief (or the footprint when kept in it).
// Raises growComponentToCover's and composeGroup's errors.
ReliefCellRect sculptDab(Relief& relief, Component* component, Vec2 centre,
                         const SculptBrush& brush, double flattenTarget, Vec2 step);

// Partial recomposition and height queries of the composed model.

// The composed height at p, between cell centres.
double reliefHeightAt(Relief& relief, Vec2 p);
// modelTop minus the highest composed value (-inf for an empty grid), cached per composition.
double materialGap(Relief& relief);
// Recomposes the composed cells x0 .. x1 by y0 .. y1 (inclusive, clamped to the relief) from
// the top-level components as they stand, groups as last composed; generation + 1 unless the
// clamped rectangle is empty. A dirty relief, or one without a composed grid of its size, is
// composed whole instead.
void recomposeRegion(Relief& relief, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                     std::int64_t y1);
struct ComponentZExtent {
  bool found = false;
  double low = 0;
  double high = 0;
};
// The span of composed heights, over the component's footprint inside the relief, of the model
// just below its top-level ancestor and with it: the depth it raises or cuts. Not found without
// a field, outside the relief, or when the ancestor has no field or is not in the relief.
ComponentZExtent componentZExtent(Relief& relief, const Component& component);

}  // namespace torlen
