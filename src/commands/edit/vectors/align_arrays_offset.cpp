/*
 * Aligns, arrays and offsets the selected vectors, and aligns relief components by the same rules.
 * alignOffset turns two boxes and a mode into a move, which alignVectors applies as it stands and
 * alignComponents rounds to whole relief cells. The two array commands build transformed copies
 * through freshCopy, after copiesFit has bounded their total size, and hand them to addCopies as
 * one step. The commands return false on unusable input before an undo step is pushed, so a
 * refusal leaves the design as it was.
 */
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/edit/vectors/vectors.h"
#include "commands/end_tool.h"
#include "commands/objects.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/object_transform.h"
#include "document/selection.h"
#include "document/undo.h"
#include "geometry/core/affine.h"
#include "geometry/polygon/path_offset.h"
#include "relief/relief.h"
#include "state/app/app.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// Copies of an array beyond this many vertices in all would not fit in memory with the undo
// snapshot beside them.
constexpr double kMaxArrayVertices = 20e6;

// The comparisons are negated so that a NaN edge counts as empty as well. A box of zero width or
// height is not empty: a horizontal line can still be aligned.
bool emptyTarget(const Rect& r) { return !(r.minX <= r.maxX) || !(r.minY <= r.maxY); }

bool finitePoint(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

std::size_t vertexTotal(std::span<const DocObjectPtr> objects) {
  std::size_t n = 0;
  for (const DocObjectPtr& object : objects)
    forEachObjectPath(*object, [&](const Path& path) { n += path.verts.size(); });
  return n;
}

// False, with "<verb> failed: it would make <n> copies of <v> vertices" in the status line, when
// the copies would hold more vertices than fit.
bool copiesFit(AppState& app, std::string_view verb, double copies, std::size_t vertices) {
  // Counted in double, so a large product cannot overflow an integer: 99 copies of 200000 vertices
  // make 19.8 million and pass, 101 copies make 20.2 million and are refused.
  if (copies * static_cast<double>(vertices) <= kMaxArrayVertices) return true;
  showStatus(app, std::string(verb) + " failed: it would make " +
                      std::to_string(static_cast<std::int64_t>(copies)) + " copies of " +
                      std::to_string(vertices) + " vertices");
  return false;
}

// The ids are cleared so that the copy does not carry the original's, and the clone is
// transformed, which leaves the original in place.
DocObjectPtr freshCopy(const DocObject& object, const Affine2& m) {
  DocObjectPtr copy = cloneObject(object);
  clearObjectIds(*copy);
  transformObject(*copy, m);
  return copy;
}

// The copies are added as one undo step and selected, and the originals selected with them.
void addCopies(AppState& app, const std::vector<DocObjectPtr>& copies,
               const std::vector<DocObjectPtr>& originals, std::string_view label) {
  addObjects(app, copies, label, true);
  for (const DocObjectPtr& object : originals) object->selected = true;
}

}  // namespace

// The move that brings box b to its place in box t; y grows upwards, so top compares the maxY
// edges. With b from 0 to 10 and t from 0 to 100 on both axes, mode 2 gives {90, 90} and mode 4
// gives {45, 45}. Modes 1, 3, 5, 7, 9 and 10 act on one axis and leave the other alone, and an
// unknown mode moves nothing.
Vec2 alignOffset(const Rect& b, const Rect& t, std::int64_t mode) {
  const double cx = (t.minX + t.maxX) / 2 - (b.minX + b.maxX) / 2;
  const double cy = (t.minY + t.maxY) / 2 - (b.minY + b.maxY) / 2;
  const double left = t.minX - b.minX, right = t.maxX - b.maxX;
  const double top = t.maxY - b.maxY, bottom = t.minY - b.minY;
  switch (mode) {
    case 0:
      return {left, top};
    case 1:
      return {0, top};
    case 2:
      return {right, top};
    case 3:
      return {left, 0};
    case 4:
      return {cx, cy};
    case 5:
      return {right, 0};
    case 6:
      return {left, bottom};
    case 7:
      return {0, bottom};
    case 8:
      return {right, bottom};
    case 9:
      return {cx, 0};
    case 10:
      return {0, cy};
    default:
      return {0, 0};
  }
}

bool alignVectors(AppState& app, std::int64_t mode, const Rect& target, bool eachOnItsOwn,
                  std::int64_t skipId) {
  if (!app.doc || emptyTarget(target) || !finitePoint({target.minX, target.minY}) ||
      !finitePoint({target.maxX, target.maxY}))
    return false;
  Document& doc = *app.doc;
  syncSelectionOrder(doc);
  // The selected top-level objects, measured through the design's kept boxes.
  const std::vector<Rect>& boxes = topLevelBounds(doc);
  std::vector<std::size_t> indices;
  for (std::size_t i = 0; i < doc.objects.size(); ++i)
    if (doc.objects[i]->selected && doc.objects[i]->id != skipId) indices.push_back(i);
  if (indices.empty()) return false;
  std::vector<Vec2> offsets;
  offsets.reserve(indices.size());
  // Either each object gets its own offset, or the selection moves as one block by the offset of
  // its joint box, which keeps the spacing between the objects.
  if (eachOnItsOwn) {
    for (const std::size_t i : indices) offsets.push_back(alignOffset(boxes[i], target, mode));
  } else {
    Rect box;
    for (const std::size_t i : indices) box = unionRects(box, boxes[i]);
    if (emptyTarget(box)) return false;
    offsets.assign(indices.size(), alignOffset(box, target, mode));
  }
  // An object without a box has no offset and stays.
  for (Vec2& offset : offsets)
    if (!finitePoint(offset)) offset = {0, 0};
  // Asked before the undo step and the moves, so the answer describes the boxes as they were
  // before the edit.
  const bool boundsKept = topLevelBoundsKept(doc);
  pushUndo(doc, "Align");
  for (std::size_t k = 0; k < indices.size(); ++k)
    if (offsets[k].x != 0 || offsets[k].y != 0)
      transformObject(*doc.objects[indices[k]], translateAffine(offsets[k]));
  doc.changed = true;
  markDocumentChanged(app);
  moveKeptBounds(doc, boundsKept, indices, offsets);
  return true;
}

bool arrayCopy(AppState& app, const ArraySettings& settings) {
  if (!app.doc || !std::isfinite(settings.gapX) || !std::isfinite(settings.gapY)) return false;
  const std::vector<DocObjectPtr> originals = selectedObjects(*app.doc);
  if (originals.empty()) return false;
  const std::int64_t columns = std::max<std::int64_t>(settings.columns, 1);
  const std::int64_t rows = std::max<std::int64_t>(settings.rows, 1);
  if (columns == 1 && rows == 1) return false;
  const double cells = static_cast<double>(columns) * static_cast<double>(rows);
  if (!copiesFit(app, "Array copy", cells - 1, vertexTotal(originals))) return false;
  const Rect box = selectionBounds(*app.doc);
  // The step is the selection's size plus the gap: a width of 10 and a gapX of 2 move column 2 by
  // 24. A negative gap pulls the copies closer.
  const double stepX = box.maxX - box.minX + settings.gapX;
  const double stepY = box.maxY - box.minY + settings.gapY;
  std::vector<DocObjectPtr> copies;
  copies.reserve(static_cast<std::size_t>(cells - 1) * originals.size());
  for (std::int64_t r = 0; r < rows; ++r)
    for (std::int64_t c = 0; c < columns; ++c) {
      // Cell (0, 0) is the originals themselves, hence cells - 1 copies: 3 columns by 2 rows give
      // 5.
      if (r == 0 && c == 0) continue;
      const Affine2 move =
          translateAffine({stepX * static_cast<double>(c), stepY * static_cast<double>(r)});
      for (const DocObjectPtr& object : originals) copies.push_back(freshCopy(*object, move));
    }
  addCopies(app, copies, originals, "Array copy");
  return true;
}

bool circularArrayCopy(AppState& app, const CircularArraySettings& settings) {
  if (!app.doc || settings.count < 2 || !std::isfinite(settings.angle) ||
      !finitePoint({settings.centreX, settings.centreY}))
    return false;
  const std::vector<DocObjectPtr> originals = selectedObjects(*app.doc);
  if (originals.empty()) return false;
  if (!copiesFit(app, "Circular array", static_cast<double>(settings.count - 1),
                 vertexTotal(originals)))
    return false;
  const Vec2 centre{settings.centreX, settings.centreY};
  const Rect box = selectionBounds(*app.doc);
  const double gx = (box.minX + box.maxX) / 2 - centre.x;
  const double gy = (box.minY + box.maxY) / 2 - centre.y;
  std::vector<DocObjectPtr> copies;
  copies.reserve(static_cast<std::size_t>(settings.count - 1) * originals.size());
  for (std::int64_t k = 1; k < settings.count; ++k) {
    // The angle is divided by count, not count - 1, with the originals standing at k = 0: 360
    // degrees and a count of 4 give 90, 180 and 270, so a full turn does not land on the originals
    // again.
    const double a = settings.angle * std::numbers::pi / 180 * static_cast<double>(k) /
                     static_cast<double>(settings.count);
    const double c = std::cos(a), s = std::sin(a);
    // Unrotated copies keep their orientation and only travel round the circle: the selection's
    // centre, relative to the circle's, is turned, and the difference is the move. With gx 10, gy
    // 0 and a quarter turn that is {-10, 10}.
    const Affine2 m = settings.rotate
                          ? rotateAbout(a, centre)
                          : translateAffine({gx * c - gy * s - gx, gx * s + gy * c - gy});
    for (const DocObjectPtr& object : originals) copies.push_back(freshCopy(*object, m));
  }
  addCopies(app, copies, originals, "Circular array");
  return true;
}

bool offsetVectors(AppState& app, double distance, bool keepOriginal, std::int64_t cornerKind) {
  if (!app.doc || !std::isfinite(distance)) return false;
  Document& doc = *app.doc;
  const JoinKind kind = cornerKind == 1 ? jkMiter : cornerKind == 2 ? jkBevel : jkRound;
  // Gathered before the document is touched: an offset that yields nothing leaves no undo step and
  // the originals in place, and the source paths are read before deleteSelected runs.
  std::vector<Path> results;
  for (const DocObjectPtr& object : selectedObjects(doc))
    forEachObjectPath(*object, [&](const Path& path) {
      for (Path& piece : offsetPath(path, distance, 0.01, kind))
        results.push_back(std::move(piece));
    });
  if (results.empty()) return false;
  pushUndo(doc, "Offset");
  if (keepOriginal)
    deselectAll(doc);
  else
    deleteSelected(doc);
  for (const Path& path : results) addPathObject(doc, path, "Offset")->selected = true;
  markDocumentChanged(app);
  return true;
}

}  // namespace torlen

namespace torlen {

bool alignComponents(AppState& app, const std::vector<std::int64_t>& ids, std::int64_t mode,
                     const Rect& target, bool eachOnItsOwn, std::int64_t skipId) {
  if (!app.relief || ids.empty() || emptyTarget(target) ||
      !finitePoint({target.minX, target.minY}) || !finitePoint({target.maxX, target.maxY}))
    return false;
  Relief& relief = *app.relief;
  std::vector<std::pair<ComponentRef, Rect>> kept;
  Rect all;
  for (const std::int64_t id : ids) {
    if (id == skipId) continue;
    ComponentRef c = findComponent(relief, id);
    if (!c) continue;
    const Rect box = componentFootprint(app, *c);
    if (emptyTarget(box)) continue;
    kept.emplace_back(c, box);
    all = unionRects(all, box);
  }
  if (kept.empty()) return false;
  const Vec2 blockOffset = alignOffset(all, target, mode);
  const double cell = relief.cell;
  // Moves in whole cells, one for each entry of kept: an offset of 1.3 with a cell of 0.5 is 2.6
  // cells, rounded to 3, so the component travels 1.5.
  std::vector<std::pair<std::int64_t, std::int64_t>> moves;
  for (const auto& [c, box] : kept) {
    const Vec2 d = eachOnItsOwn ? alignOffset(box, target, mode) : blockOffset;
    // std::round takes halves away from zero; a move of a billion cells or more is no place on
    // any material.
    const double cx = std::round(d.x / cell), cy = std::round(d.y / cell);
    // The moves are all worked out before the first component changes, so one unusable move
    // refuses the whole command. The negated tests also catch NaN.
    if (!(std::abs(cx) < 1e9) || !(std::abs(cy) < 1e9)) return false;
    moves.emplace_back(static_cast<std::int64_t>(cx), static_cast<std::int64_t>(cy));
  }
  const bool tabs = componentsHaveModelTabs(app, ids);
  if (tabs && app.doc) pushUndo(*app.doc, "Align component");
  pushModelUndo(app, "Align component", false, tabs && app.doc, hasLinkedTwin(app, ids));
  for (std::size_t i = 0; i < kept.size(); ++i) {
    Component& c = *kept[i].first;
    const auto [cx, cy] = moves[i];
    c.cellX += cx;
    c.cellY += cy;
    // The twins get the rounded distance, cells times cell size, and not the offset asked for, so
    // they match what the component really moved.
    applyToTwinObjects(app, {c.id}, "", 0, 1.0, 1.0, {0, 0},
                       {static_cast<double>(cx) * cell, static_cast<double>(cy) * cell});
  }
  applyToTwinComponents(app, ids, "", 0, 1.0, 1.0);
  markReliefChanged(app);
  if (app.doc) app.doc->changed = true;
  return true;
}

}  // namespace torlen
