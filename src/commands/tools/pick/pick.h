#pragma once

// What the pointer tools of both views share: the view mapping from world millimetres (y up)
// to screen pixels (y down), the selection handles of a box, and the picks of objects, text
// characters and 3D components under a world point, with the start of a component handle drag
// and box selection.
//
// UI thread only. The z range cache of selectedZRange is module state of the UI thread.

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "document/document.h"
#include "fonts/text/text.h"
#include "geometry/core/core.h"
#include "relief/relief.h"

namespace torlen {

struct AppState;
struct OrbitCamera;

// ---- View mapping ----

// The visible part of a world segment, projected.
struct MappedSegment {
  bool visible = false;
  Vec2 a, b;
};

// How one view maps world points to screen points for one frame. Copying shares the closures'
// environments; an empty isVisible sees every point, an empty projectSegment projects both ends
// with project and counts the segment visible.
struct ViewMapping {
  std::function<Vec2(Vec2)> project;
  std::function<bool(Vec2)> isVisible;
  std::function<MappedSegment(Vec2, Vec2)> projectSegment;
  double pixelsPerUnit = 0;  // screen px per world mm at the view's reference point
  Vec2 pointerWorld;
  bool pointerInView = false;
  bool is3D = false;
};

// The 2D form: project and pixelsPerUnit set, every other field empty, zero or false.
ViewMapping newViewMapping(std::function<Vec2(Vec2)> project, double pixelsPerUnit);
void copyViewMapping(ViewMapping& dst, const ViewMapping& src);
void destroyViewMapping(ViewMapping& m);
bool isPointVisible(const ViewMapping& m, Vec2 p);
MappedSegment mapSegment(const ViewMapping& m, Vec2 a, Vec2 b);
// The screen unit vector of the segment p .. p + d; zero when it is not visible or its screen
// length is 1e-9 px or less.
Vec2 screenDirection(const ViewMapping& m, Vec2 p, Vec2 d);

// What the 3D view hands over for its mapping: world points (x, y, z) go through project (to
// pixels of the view, origin added by the mapping); a perspective camera sees a point only
// more than nearLimit3D(distance) in front of the eye along forward (a unit vector).
struct CameraMapping {
  std::function<Vec2(Vec3)> project;
  Vec3 eye;
  Vec3 forward;
  double distance = 0;  // the camera's distance from its target, mm
  bool orthographic = false;
  double z = 0;  // the stock-top height the world points stand at
  // When set, the height each world point stands at in place of z.
  std::function<double(Vec2)> heightAt;
  Vec2 screenOrigin;  // the view rectangle's top-left corner
  double pixelsPerUnit = 0;
};
// max(0.01 x distance, 0.1) mm.
double nearLimit3D(double distance);
// The 3D form: segments with both ends behind the near limit are not visible, one end behind
// is replaced by the crossing with the near limit; pixelsPerUnit at least 1e-6; is3D set.
ViewMapping newCameraViewMapping(CameraMapping camera);
// newCameraViewMapping of an orbit camera over the view rectangle.
ViewMapping newOrbitViewMapping(const OrbitCamera& camera, const UiRect& rect, double z,
                                double pixelsPerUnit);

// ---- Scene walks ----

// A box that holds the whole path, cheaper than pathBounds: its vertices, Bezier control points
// and each arc's chord box grown by chord x |bulge|. The picks test it before the exact bounds.
Rect coarsePathBounds(const Path& path);
// A bitmap's box, else the union of coarsePathBounds of its paths.
Rect coarseObjectBounds(const DocObject& object);
// floor(v) as a cell index; false, with out untouched, for a value that is not finite or lies
// beyond 2^62, which a conversion to int64 could not hold.
bool floorCellIndex(double v, std::int64_t& out);
// Which top-level objects a pick considers: those of the active sheet (and side of a two-sided
// job) on a visible layer, and an unlocked one when asked; the layer as layerById finds it,
// every object counting when there are no layers. Made once per walk.
class ObjectFilter {
 public:
  ObjectFilter(const Document& doc, bool unlockedOnly);
  bool operator()(const DocObject& object) const;

 private:
  struct LayerRule {
    std::int64_t id = 0;
    bool usable = false;
  };
  const Document& doc_;
  std::vector<LayerRule> layers_;
};

// ---- Handles ----

// (minX, minY), (midX, minY), (maxX, minY), (minX, midY), (maxX, midY), (minX, maxY),
// (midX, maxY), (maxX, maxY): scale handles 0 to 7 of the selection.
std::array<Vec2, 8> boxHandlePoints(const Rect& box);
// The box grown by m, corners from (minX, minY) anticlockwise; with m = 16 px in world units
// they are rotate handles 8 to 11.
std::array<Vec2, 4> grownBoxCorners(const Rect& box, double m);
// The hit radius of a handle in pixels: pickSize of 12, 22 for touch input.
double handleSize(const AppState& app);
// The box the selection handles surround in the 2D view or the 3D view (is3D).
Rect selectionHandleBox(AppState& app, bool is3D);
// The selection bounds widened by the selected components' x-y box.
Rect selectionWithComponentsBox(AppState& app);
// The part of the fade or tilt line under the screen pointer: 0 its start, 1 its end, 2 the
// line between, -1 none.
std::int64_t fadeLineHit(const AppState& app, const ViewMapping& m, Vec2 pointer);

// ---- Objects and text under a point ----

// The distance of p from the path (flattened at 0.05) when p lies in its exact bounds grown by
// tolerance; +infinity otherwise.
double pathDistance(const Path& path, Vec2 p, double tolerance);
// The topmost object of the active sheet and side on a visible, unlocked layer with a path
// within tolerance of p; failing that the topmost such bitmap whose box holds p.
DocObjectPtr pickObjectAt(AppState& app, Vec2 p, double tolerance);
// pickObjectAt, kept only for a path object with at least one segment.
DocObjectPtr pickPathAt(AppState& app, Vec2 p, double tolerance);
// The selected top-level objects, in document order, whose outline has more than 2 points.
std::vector<DocObjectPtr> selectedClosedObjects(AppState& app);

// The laid-out lines of the text being edited, else of the text being placed; empty when
// neither. The glyph origins are the caret stops.
TextCaretLayout textLayout(AppState& app);
// Half the largest distance between neighbouring caret stops of a line, at least a quarter of
// the object's text size.
double textPickTolerance(const DocObject& object, const TextCaretLayout& lines);
struct TextHit {
  DocObjectPtr object;  // null: none
  std::int64_t line = 0;
  std::int64_t column = 0;  // byte offset in the line
};
// The text object and character under p: the edited text first, then the others from the top.
TextHit textHitAt(AppState& app, Vec2 p, double tolerance);

// ---- Components ----

// The topmost visible, shown top-level component with a grid whose (set mask) cell holds p.
ComponentRef componentAt(AppState& app, Vec2 p);
// The height a component's handles and readouts show: a group its tallest member above its own
// base, a plain component with its twin's height added.
double componentHeights(AppState& app, const Component& c);
// The same walk as a pair: the component's own height and its twin's (0 without one).
std::pair<double, double> componentHeightPair(AppState& app, const Component& c);
struct ZRange {
  bool valid = false;
  double zMin = 0, zMax = 0;
};
// The z range of the selected components in work coordinates, at least 0.01 mm tall, cached by
// the relief's generation, material and stock tops and each selected component's id, cell
// position, z scale and base height.
ZRange selectedZRange(AppState& app);
// selectedZRange less the z range of computeComponentBox; (0, 0) when either is missing.
Vec2 selectedZRangeOffsets(AppState& app);
// The open page works on vectors and components together: 13, 44, 47, and 10 or 42 with
// "Scale to" the last selected object.
bool isComponentTool(const AppState& app);
bool keepsMixedSelection(const AppState& app);
// With switchTabOnPick on, brings forward "components" for a component pick, else "create",
// unless the open page keeps its own panel.
void switchPanelOnPick(AppState& app, bool componentPicked);
// Fills componentDrag when a component handle is grabbed (0..7 scale, 8 height, 9 base,
// 10 rotate); nothing without a component box. shift: held at the press (twins do not follow a
// height or base drag then).
void beginComponentDrag(AppState& app, std::int64_t handle, Vec2 pointer, bool withVectors,
                        bool shift);
// The drag's anchor and scale factors for a world pointer position; a factor that comes out not
// finite keeps its previous value. Returns the handle.
std::int64_t scaleFactorsForHandle(AppState& app, Vec2 pointer, bool keepProportions,
                                   bool fromCentre);

// ---- Box selection ----

// Selects what rect holds (window) or touches (crossing), without add clearing the selection
// first; components: the live relief's top-level components take part.
void boxSelect(AppState& app, const Rect& rect, bool crossing, bool add, bool components);
// A bitmap's box overlaps rect, or a path passes through or inside it.
bool objectTouchesRect(const DocObject& object, const Rect& rect);
// The grid box overlaps rect and, for a masked component not wholly inside, a set mask cell
// lies in it.
bool componentTouchesRect(const AppState& app, const Component& c, const Rect& rect);
// The world box of the grid, or of its set mask cells; empty without any.
Rect componentBounds2D(const AppState& app, const Component& c);
struct CellSpan {
  bool valid = false;  // false for a rect or relief whose cell index is not finite
  std::int64_t i0 = 0, j0 = 0, i1 = 0, j1 = 0;
};
// The grid cells of the component that rect covers, clamped to the grid.
CellSpan componentCellsInRect(const AppState& app, const Component& c, const Rect& rect);

}  // namespace torlen
