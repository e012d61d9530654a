#pragma once

// The vector commands of the drawing panel and the typed transforms of the selection.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/core/core.h"
#include "geometry/path/path.h"
#include "state/record_text.h"

namespace torlen {

struct AppState;
struct CircularArraySettings;
struct DocObject;
using DocObjectPtr = std::shared_ptr<DocObject>;

// The typed transform forms. Anchors are those of anchorPoint.
struct MoveSettings {
  double x = 0, y = 0;    // mm
  bool relative = false;  // move by (x, y); else the anchor point lands on (x, y)
  std::int64_t anchor = 0;
};
struct ScaleSettings {
  double x = 100, y = 100;  // percent, or the new width and height in mm
  bool percent = true;
  std::int64_t anchor = 0;  // the point that stays
};
struct RotateSettings {
  double angle = 0;        // degrees, anticlockwise
  std::int64_t pivot = 0;  // an anchor, or 10 the point
  Vec2 point;
};
// The box and id of the vector or component selected last, whose size the others take.
struct SizeReference {
  Rect box;
  std::int64_t id = 0;
};

// The Array form: columns and rows (0 or less count as 1) and the gaps between the copies' boxes.
struct ArraySettings {
  std::int64_t columns = 3, rows = 2;
  double gapX = 5, gapY = 5;  // mm
};

// A point of the box by anchor: 1 bottom left, 2 bottom centre, 3 bottom right, 4 middle left,
// 5 middle right, 6 top left, 7 top centre, 8 top right (bottom is the smaller y); 0 and every
// other value the centre.
Vec2 anchorPoint(const Rect& box, std::int64_t anchor);

// The Fillet form's corner kind and size at every corner of the selected path objects, as one
// undo step "Fillet corners"; the corners done grow by the count, which the status line gives
// ("8 corners done"). Refused in the status line, changing nothing: "Select the vectors to round
// off first", "The selected vectors have no corners to do".
void filletSelectedCorners(AppState& app);

// The selection moved, scaled about the anchor point, turned about the pivot, or mirrored
// (flip 0 left to right, 1 top to bottom, 2 both ways) about its centre or, for about 1, the
// material's; one undo step each ("Move", "Scale", "Rotate", "Mirror", or "Mirror copy" for
// selected mirrored copies). Values that are not finite, and factors of 0 or less, do nothing.
bool moveSelection(AppState& app, const MoveSettings& settings);
bool scaleSelection(AppState& app, const ScaleSettings& settings);
bool rotateSelection(AppState& app, const RotateSettings& settings);
bool mirrorSelection(AppState& app, std::int64_t flip, std::int64_t about, bool copy);
// The selected vectors but the reference scaled, each axis on its own, to the reference's size
// about the anchor point of their box ("Scale"); an axis of no size keeps its scale.
bool matchVectorSize(AppState& app, const SizeReference& reference, std::int64_t anchor);
// The selected components but the reference scaled to the reference's size in the same way.
bool matchComponentSize(AppState& app, const SizeReference& reference, std::int64_t anchor);

// Each command returns true when it changed the document, as one undo step; false, with no
// undo step, when it found nothing to act on.

// The selected open path objects chained where their ends meet within the tolerance, as path
// objects "Joined", selected ("Join vectors").
bool joinSelectedVectors(AppState& app, double tolerance);
// 0 Weld (union), 1 Intersect (the first selected and the union of the others), 2 Subtract (the
// union of the others cut out of the last selected) of the closed paths of the selection, in the
// order it was picked. The selection is replaced by path objects named after the operation,
// arcs recognised; an empty Intersect or Subtract removes the selection and adds nothing.
bool combineVectors(AppState& app, std::int64_t op);
// Each selected text replaced by one selected "Text outline" path object per outline.
bool convertTextToVectors(AppState& app);
// Clears the avoid flag of the selected avoid areas: "1 avoid area is ordinary vectors again";
// "Select an avoid area first" when none is selected.
bool turnAvoidAreasBack(AppState& app);

// True for an object that is not an image, has a path, and whose paths are all closed (a text
// by its outlines, a group by its members').
bool isClosedShape(const DocObject& object);
// The selected closed shapes become avoid areas with the clearance (0 for 0 or less or not
// finite) and pass-over choice: "2 avoid areas: the toolpaths keep out of them when calculated
// (1 vector is not closed and stayed as it was)". "Select closed vectors to make an avoid area"
// when none is closed.
bool makeAvoidAreas(AppState& app, double clearance, bool passOver);

// The move that lines the box up with the target. Modes 0 to 8: rows top, middle, bottom (top
// the larger y) by columns left, centre, right; 9 centre horizontally, 10 centre vertically;
// any other (0, 0). A middle cell of an edge moves along one axis only.
Vec2 alignOffset(const Rect& box, const Rect& target, std::int64_t mode);
// The components of the ids but skipId aligned with the target by whole cells (halves away from
// zero), as a block or each on its own, their tabs and twins with them ("Align component").
// Nothing without a live relief, for an empty target or when no component has a box.
bool alignComponents(AppState& app, const std::vector<std::int64_t>& ids, std::int64_t mode,
                     const Rect& target, bool eachOnItsOwn, std::int64_t skipId);
// The selected objects but skipId aligned with the target, as a block or each on its own
// ("Align"). Nothing for an empty or infinite target.
bool alignVectors(AppState& app, std::int64_t mode, const Rect& target, bool eachOnItsOwn,
                  std::int64_t skipId);
// Copies of the selection over the grid, spaced by the selection box plus the gaps, all selected
// with the originals ("Array copy"). Refused for copies of more than 20 million vertices in all:
// "Array copy failed: it would make <n> copies of <v> vertices".
bool arrayCopy(AppState& app, const ArraySettings& settings);
// count - 1 copies at equal steps of the total angle round the centre, turned with it or only
// carried round ("Circular array"); refused as arrayCopy is, with "Circular array failed: ...".
bool circularArrayCopy(AppState& app, const CircularArraySettings& settings);
// Every path of the selection offset by the distance (corner kind 0 round, 1 sharp, 2 bevel) as
// selected path objects "Offset"; the originals stay, deselected, or go ("Offset").
bool offsetVectors(AppState& app, double distance, bool keepOriginal, std::int64_t cornerKind);

// ---- Smooth vectors with a live preview ----

// The path objects the selection smooths (groups searched through, texts counted and left out,
// images ignored), in document order.
struct SmoothVectorTargets {
  std::vector<DocObjectPtr> paths;
  std::int64_t texts = 0;
};
SmoothVectorTargets smoothVectorTargets(const AppState& app);
// One refit of a list of paths: not complete, and empty, when a newer request was published
// before a path was begun: the published generation, when given, differs from the result's
// (generation 0 is never superseded).
struct SmoothVectorsResult {
  bool complete = true;
  std::int64_t generation = 0;
  std::vector<Path> paths;
  std::int64_t nodesBefore = 0, nodesAfter = 0;
  double largestDeviation = 0;  // mm
};
SmoothVectorsResult smoothVectorPaths(const std::vector<Path>& paths,
                                      const CurveFitOptions& settings, std::int64_t generation,
                                      const std::atomic<std::int64_t>* published = nullptr);
// Each frame while the Smooth Vectors form is open: a selection of up to 4000 vertices is
// refitted at once, a larger one on the smoothing worker, which answers only the newest request.
void updateSmoothVectorsPreview(AppState& app);
// Apply: one undo step "Smooth vectors" that replaces the targets' paths, or adds the smoothed
// paths as new selected objects "<name> (smoothed)"; "Smoothed 3 vectors: 412 nodes became 37".
// False with "Select the vectors to smooth" when there is nothing to smooth.
bool smoothVectors(AppState& app);
// Forgets the preview; an answer still in work is ignored.
void dropSmoothVectorsPreview(AppState& app);
// At exit: the running refit stops at its next path, and the worker is woken and joined.
void stopSmoothVectorsWorker(AppState& app);

}  // namespace torlen
