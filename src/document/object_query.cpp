/*
 * Answers questions about the design: which objects carry an id or can be seen, which paths they
 * hold and where their boxes lie. Id lookups and path collection walk the object tree afresh on
 * each call. Top-level boxes are kept in doc.changes, which is written even through a const
 * Document: topLevelBounds measures them when they are stale, and topLevelBoxesOverlapping sorts
 * them into a grid of cells on first need. The grid holds copies of the boxes, so code that alters
 * the boxes must also clear gridBuilt.
 */
#include "document/object_query.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "document/change_counters.h"
#include "document/selection.h"
#include "document/stock.h"
#include "geometry/core/core.h"
#include "geometry/path/path.h"

namespace torlen {
namespace {

bool finiteBox(const Rect& r) {
  return std::isfinite(r.minX) && std::isfinite(r.minY) && std::isfinite(r.maxX) &&
         std::isfinite(r.maxY);
}

void addBox(Rect& total, const Rect& box) {
  // Comparisons with NaN are false, so a box with a NaN edge is not skipped here and goes on to
  // unionRects.
  if (box.maxX < box.minX || box.maxY < box.minY) return;
  total = unionRects(total, box);
}

void appendPaths(std::vector<Path>& out, std::vector<Path> more) {
  for (Path& path : more) out.push_back(std::move(path));
}

DocObjectPtr findIn(const std::vector<DocObjectPtr>& objects, std::int64_t id) {
  for (const DocObjectPtr& object : objects) {
    if (object->id == id) return object;
    if (DocObjectPtr found = findIn(object->children, id)) return found;
  }
  return nullptr;
}

// Visits paths in the order of forEachObjectPath, so flag i belongs to path i of objectPaths. Once
// set, the flag holds for the whole subtree. A plain group of an avoid path and a text with two
// outlines gives true, false, false.
void collectAvoidFlags(const DocObject& object, bool inherited, std::vector<bool>& flags) {
  const bool flag = inherited || object.avoid;
  if (object.kind == okGroup) {
    for (const DocObjectPtr& child : object.children) collectAvoidFlags(*child, flag, flags);
  } else {
    forEachObjectPath(object, [&](const Path&) { flags.push_back(flag); });
  }
}

// Whether the object's layer is visible; every object counts without layers.
bool onVisibleLayer(const Document& doc, const DocObject& object) {
  LayerPtr layer = layerById(doc, object.layer);
  return !layer || layer->visible;
}

}  // namespace

DocObjectPtr objectById(const Document& doc, std::int64_t id) { return findIn(doc.objects, id); }

std::vector<DocObjectPtr> objectsByIds(const Document& doc, std::span<const std::int64_t> ids) {
  std::vector<DocObjectPtr> found(ids.size());
  // For up to three ids, separate searches do without the sorted list.
  if (ids.size() < 4) {
    for (std::size_t i = 0; i < ids.size(); ++i) found[i] = objectById(doc, ids[i]);
    return found;
  }
  // (id, place in ids) sorted by id; a repeated id gets the object at each of its places.
  std::vector<std::pair<std::int64_t, std::size_t>> wanted(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) wanted[i] = {ids[i], i};
  std::sort(wanted.begin(), wanted.end());
  std::size_t left = ids.size();
  // In objectById's order, so the first object of an id wins.
  const auto walk = [&](const auto& self, const std::vector<DocObjectPtr>& objects) -> void {
    for (const DocObjectPtr& object : objects) {
      // Ends the walk once every place is filled. An id that no object has keeps left above 0, so
      // the whole tree is then visited.
      if (left == 0) return;
      // Place 0 sorts before or level with any real place, so this lands on the first entry of the
      // id. Ids 7, 3, 7, 5 sort to (3,1), (5,3), (7,0), (7,2); object 7 then fills places 0 and 2,
      // and left drops from 4 to 2.
      auto it = std::lower_bound(wanted.begin(), wanted.end(),
                                 std::pair<std::int64_t, std::size_t>{object->id, 0});
      for (; it != wanted.end() && it->first == object->id; ++it) {
        // Filled by an earlier object with the same id. Skipping it also keeps left from being
        // lowered twice for one place.
        if (found[it->second]) continue;
        found[it->second] = object;
        --left;
      }
      self(self, object->children);
    }
  };
  walk(walk, doc.objects);
  return found;
}

std::vector<DocObjectPtr> visibleObjects(const Document& doc) {
  std::vector<DocObjectPtr> visible;
  for (const DocObjectPtr& object : doc.objects) {
    if (object->sheet != doc.activeSheet) continue;
    // In a single-sided job the side is ignored, whatever value the object holds.
    if (doc.job.doubleSided && object->side != doc.activeSide) continue;
    if (onVisibleLayer(doc, *object)) visible.push_back(object);
  }
  return visible;
}

std::vector<Path> objectPaths(const DocObject& object) {
  std::vector<Path> paths;
  forEachObjectPath(object, [&](const Path& path) { paths.push_back(path); });
  return paths;
}

std::vector<Path> pathsWithoutAvoid(const DocObject& object) {
  // Ends the descent: members of an avoid group are dropped even when their own flag is off.
  if (object.avoid) return {};
  if (object.kind != okGroup) return objectPaths(object);
  std::vector<Path> paths;
  for (const DocObjectPtr& child : object.children) appendPaths(paths, pathsWithoutAvoid(*child));
  return paths;
}

std::vector<Path> selectedPaths(const Document& doc) {
  std::vector<Path> paths;
  for (const DocObjectPtr& object : selectedObjects(doc)) {
    appendPaths(paths, pathsWithoutAvoid(*object));
  }
  return paths;
}

std::vector<Path> avoidPaths(const DocObject& object) {
  std::vector<Path> paths;
  if (object.avoid) {
    // Goes through the whole subtree at once, so the members' own avoid flags no longer matter
    // here.
    forEachObjectPath(object, [&](const Path& path) {
      if (path.closed) paths.push_back(path);
    });
  } else if (object.kind == okGroup) {
    for (const DocObjectPtr& child : object.children) appendPaths(paths, avoidPaths(*child));
  }
  return paths;
}

std::vector<bool> pathAvoidFlags(const DocObject& object, bool inherited) {
  std::vector<bool> flags;
  collectAvoidFlags(object, inherited, flags);
  return flags;
}

bool hasAvoid(const DocObject& object) {
  if (object.avoid) return true;
  for (const DocObjectPtr& child : object.children) {
    if (hasAvoid(*child)) return true;
  }
  return false;
}

bool allClosed(const DocObject& object) {
  bool any = false, closed = true;
  forEachObjectPath(object, [&](const Path& path) {
    any = true;
    closed = closed && path.closed;
  });
  return any && closed;
}

Rect bitmapRect(const DocObject& object) {
  return rectFromCorners(object.origin, object.origin + object.size);
}

Rect objectBounds(const DocObject& object) {
  // Has to come first, because forEachObjectPath gives no paths for a bitmap and its bounds would
  // come out empty.
  if (object.kind == okBitmap) return bitmapRect(object);
  Rect bounds = emptyRect();
  forEachObjectPath(object, [&](const Path& path) { addBox(bounds, pathBounds(path)); });
  return bounds;
}

bool topLevelBoundsKept(const Document& doc) {
  const ChangeRecord& kept = doc.changes;
  // The counter catches objects edited in place; the pointer comparison below catches replaced or
  // reordered ones. Equal sizes are needed before that loop, which reads both arrays by the same
  // index.
  if (kept.boundsObjects != objectsCounter(doc) || kept.boundsOf.size() != doc.objects.size())
    return false;
  // Branch-free over both arrays, four independent words at a time.
  const std::size_t n = doc.objects.size();
  const DocObjectPtr* objects = doc.objects.data();
  const DocObject* const* of = kept.boundsOf.data();
  // Zero only when both pointers are the same, so a single difference leaves a bit set in the
  // words gathered by OR.
  const auto differ = [&](std::size_t i) {
    return reinterpret_cast<std::uintptr_t>(of[i]) ^
           reinterpret_cast<std::uintptr_t>(objects[i].get());
  };
  std::uintptr_t d0 = 0, d1 = 0, d2 = 0, d3 = 0;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    d0 |= differ(i);
    d1 |= differ(i + 1);
    d2 |= differ(i + 2);
    d3 |= differ(i + 3);
  }
  // Takes the rest when n is not a multiple of four: for n = 10 the loop above covers 0 to 7 and
  // this one 8 and 9.
  for (; i < n; ++i) d0 |= differ(i);
  return (d0 | d1 | d2 | d3) == 0;
}

const std::vector<Rect>& topLevelBounds(const Document& doc) {
  ChangeRecord& kept = doc.changes;
  if (topLevelBoundsKept(doc)) return kept.bounds;
  kept.boundsOf.clear();
  kept.bounds.clear();
  kept.boundsOf.reserve(doc.objects.size());
  kept.bounds.reserve(doc.objects.size());
  for (const DocObjectPtr& object : doc.objects) {
    // Raw pointers that topLevelBoundsKept only compares; they do not keep the objects alive.
    kept.boundsOf.push_back(object.get());
    kept.bounds.push_back(objectBounds(*object));
  }
  kept.boundsObjects = objectsCounter(doc);
  // The grid still holds copies of the old boxes and must be built again before the next query.
  kept.gridBuilt = false;
  kept.knownValid = false;
  return kept.bounds;
}

void moveKeptBounds(Document& doc, bool wasKept, std::span<const std::size_t> indices,
                    std::span<const Vec2> offsets) {
  ChangeRecord& kept = doc.changes;
  // The size check keeps the indices, which refer to doc.objects, within the kept boxes.
  if (!wasKept || offsets.empty() || kept.bounds.size() != doc.objects.size()) return;
  for (std::size_t k = 0; k < indices.size(); ++k) {
    // One offset serves all indices; otherwise offsets must be as long as indices. Indices 2, 5, 6
    // with the single offset (5, 0) all move by 5 in x.
    const Vec2 d = offsets[offsets.size() == 1 ? 0 : k];
    Rect& box = kept.bounds[indices[k]];
    // An empty box has no place to move from and stays as it is.
    if (isEmpty(box)) continue;
    box = {box.minX + d.x, box.minY + d.y, box.maxX + d.x, box.maxY + d.y};
  }
  // Taking over the new counter value makes the boxes count as current again. boundsOf needs no
  // update, since a pure move leaves the same objects at the same places.
  kept.boundsObjects = objectsCounter(doc);
  kept.gridBuilt = false;
  kept.knownValid = false;
}

namespace {

// Touching edges count as meeting. A NaN edge makes its comparison false, so such a box meets
// nothing.
bool boxesMeet(const Rect& a, const Rect& b) {
  return a.maxX >= b.minX && a.minX <= b.maxX && a.maxY >= b.minY && a.minY <= b.maxY;
}

// The grid cell of v along one axis, clamped to the grid (NaN gives the first).
std::int64_t gridCell(double v, double origin, double cell, std::int64_t count) {
  // With origin 0, cell 10 and count 4, v = 25 gives cell 2, v = -5 gives 0 and v = 40 gives 3.
  const double t = (v - origin) / cell;
  if (!(t >= 0)) return 0;
  // Checked before the cast, because converting a double beyond the integer's range is undefined.
  if (t >= static_cast<double>(count)) return count - 1;
  return static_cast<std::int64_t>(t);
}

// A box over more cells than this is tested on every query instead.
constexpr std::int64_t kMaxBoxCells = 64;

// Lays the cells out in one array by a counting sort: count the entries per cell, turn the counts
// into start positions, then write the items. Cell c owns gridItems from gridCellStart[c] up to,
// but not including, gridCellStart[c + 1]. Boxes that are not finite or cover too many cells go to
// gridLoose instead.
void buildBoxGrid(ChangeRecord& kept) {
  const std::vector<Rect>& boxes = kept.bounds;
  kept.gridCellStart.clear();
  kept.gridItems.clear();
  kept.gridLoose.clear();
  Rect extent = emptyRect();
  std::size_t finite = 0;
  for (const Rect& b : boxes) {
    if (isEmpty(b) || !finiteBox(b)) continue;
    extent = unionRects(extent, b);
    ++finite;
  }
  // About one cell per box, in the extent's proportions.
  const double w = finite ? extent.maxX - extent.minX : 0;
  const double h = finite ? extent.maxY - extent.minY : 0;
  const double n = static_cast<double>(std::max<std::size_t>(finite, 1));
  std::int64_t cols = 1, rows = 1;
  if (w > 0 && h > 0) {
    // For 100 boxes over an extent of 400 by 100 this gives sqrt(100 * 4) = 20 columns, and then
    // 100 / 20 = 5 rows.
    cols = std::clamp<std::int64_t>(std::llround(std::sqrt(n * w / h)), 1, 1 << 14);
    rows = std::clamp<std::int64_t>(std::llround(n / static_cast<double>(cols)), 1, 1 << 14);
  } else if (w > 0) {
    cols = std::min<std::int64_t>(static_cast<std::int64_t>(n), 1 << 14);
  } else if (h > 0) {
    rows = std::min<std::int64_t>(static_cast<std::int64_t>(n), 1 << 14);
  }
  kept.gridX = finite ? extent.minX : 0;
  kept.gridY = finite ? extent.minY : 0;
  // An extent without width gets cells of width 1, so that gridCell does not divide by zero.
  kept.gridCellW = w > 0 ? w / static_cast<double>(cols) : 1;
  kept.gridCellH = h > 0 ? h / static_cast<double>(rows) : 1;
  kept.gridCols = cols;
  kept.gridRows = rows;
  struct Span {
    std::int64_t c0, c1, r0, r1;
  };
  std::vector<Span> spans(boxes.size());
  // The extra last count stays 0, so its start position becomes the total and closes the range of
  // the last cell.
  std::vector<std::uint32_t> counts(static_cast<std::size_t>(cols * rows) + 1, 0);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Rect& b = boxes[i];
    // Empty boxes go neither into the grid nor into the loose list, so no query reports them.
    if (isEmpty(b)) continue;
    Span& s = spans[i];
    if (finiteBox(b)) {
      s = {gridCell(b.minX, kept.gridX, kept.gridCellW, cols),
           gridCell(b.maxX, kept.gridX, kept.gridCellW, cols),
           gridCell(b.minY, kept.gridY, kept.gridCellH, rows),
           gridCell(b.maxY, kept.gridY, kept.gridCellH, rows)};
      // A box over 8 by 8 cells still fits the limit; one over 9 by 8, which is 72, becomes loose.
      if ((s.c1 - s.c0 + 1) * (s.r1 - s.r0 + 1) <= kMaxBoxCells) {
        for (std::int64_t r = s.r0; r <= s.r1; ++r)
          for (std::int64_t c = s.c0; c <= s.c1; ++c)
            ++counts[static_cast<std::size_t>(r * cols + c)];
        continue;
      }
    }
    // An inverted span, so that the writing loop below runs zero times for a loose box.
    s = {0, -1, 0, -1};
    kept.gridLoose.push_back(static_cast<std::uint32_t>(i));
  }
  kept.gridCellStart.assign(counts.size(), 0);
  // Counts 2, 0, 3 and the closing 0 give starts 0, 2, 2, 5, so cell 2 owns items 2 to 4.
  std::uint32_t total = 0;
  for (std::size_t c = 0; c < counts.size(); ++c) {
    kept.gridCellStart[c] = total;
    total += counts[c];
  }
  kept.gridItems.resize(total);
  // A separate write position per cell, advanced with each item, so that gridCellStart keeps the
  // starts.
  std::vector<std::uint32_t> fill(kept.gridCellStart.begin(), kept.gridCellStart.end() - 1);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Span& s = spans[i];
    if (isEmpty(boxes[i])) continue;
    // Must visit exactly the cells counted above, or items would run into the next cell's range.
    // Each item records its box's first column and row, by which a query recognises repeats.
    for (std::int64_t r = s.r0; r <= s.r1; ++r)
      for (std::int64_t c = s.c0; c <= s.c1; ++c)
        kept.gridItems[fill[static_cast<std::size_t>(r * cols + c)]++] = {
            boxes[i], static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(s.c0),
            static_cast<std::uint32_t>(s.r0)};
  }
  kept.gridBuilt = true;
}

}  // namespace

const std::vector<Rect>& topLevelBoxesOverlapping(const Document& doc, const Rect& rect,
                                                  std::vector<std::size_t>& out) {
  // Comes before the gridBuilt test, since measuring again clears that flag.
  const std::vector<Rect>& boxes = topLevelBounds(doc);
  ChangeRecord& kept = doc.changes;
  out.clear();
  if (std::isnan(rect.minX) || std::isnan(rect.minY) || std::isnan(rect.maxX) ||
      std::isnan(rect.maxY) || rect.maxX < rect.minX || rect.maxY < rect.minY)
    return boxes;
  if (!kept.gridBuilt) buildBoxGrid(kept);
  for (const std::uint32_t i : kept.gridLoose)
    if (boxesMeet(boxes[i], rect)) out.push_back(i);
  // A rect beyond the extent is clamped to the border cells, where the exact box test still
  // decides.
  const std::int64_t c0 = gridCell(rect.minX, kept.gridX, kept.gridCellW, kept.gridCols);
  const std::int64_t c1 = gridCell(rect.maxX, kept.gridX, kept.gridCellW, kept.gridCols);
  const std::int64_t r0 = gridCell(rect.minY, kept.gridY, kept.gridCellH, kept.gridRows);
  const std::int64_t r1 = gridCell(rect.maxY, kept.gridY, kept.gridCellH, kept.gridRows);
  for (std::int64_t r = r0; r <= r1; ++r) {
    for (std::int64_t c = c0; c <= c1; ++c) {
      const std::size_t cell = static_cast<std::size_t>(r * kept.gridCols + c);
      for (std::uint32_t k = kept.gridCellStart[cell]; k < kept.gridCellStart[cell + 1]; ++k) {
        // For a box in columns 2 to 4 and a query over 3 to 5, only the copy in column 3 counts,
        // as max(2, 3) = 3; the one in column 4 is passed over. Rows work the same way, so out
        // holds no index twice.
        const ChangeRecord::GridItem& item = kept.gridItems[k];
        // A box over several cells is taken in the first of them that the query visits.
        if (std::max<std::int64_t>(item.col, c0) != c || std::max<std::int64_t>(item.row, r0) != r)
          continue;
        // Sharing a cell does not mean overlapping, so the boxes themselves are compared.
        if (boxesMeet(item.box, rect)) out.push_back(item.index);
      }
    }
  }
  return boxes;
}

Rect selectionBounds(const Document& doc) {
  // Index i here is the same object as doc.objects[i].
  const std::vector<Rect>& boxes = topLevelBounds(doc);
  Rect bounds = emptyRect();
  for (std::size_t i = 0; i < doc.objects.size(); ++i) {
    if (doc.objects[i]->selected) addBox(bounds, boxes[i]);
  }
  return bounds;
}

Rect contentBounds(const Document& doc) {
  const Affine2 flip = flipSideTransform(doc.job);
  Rect bounds = emptyRect();
  for (const DocObjectPtr& object : doc.objects) {
    if (object->sheet != doc.activeSheet || !onVisibleLayer(doc, *object)) continue;
    Rect box = objectBounds(*object);
    if (isEmpty(box)) continue;
    if (doc.job.doubleSided && object->side != doc.activeSide) {
      const Vec2 corners[] = {
          {box.minX, box.minY}, {box.maxX, box.minY}, {box.maxX, box.maxY}, {box.minX, box.maxY}};
      Rect mirrored = emptyRect();
      // Minimum and maximum are found anew because a mirror swaps them: under x to 100 - x, the
      // range 10 to 30 runs from 90 to 70.
      for (Vec2 corner : corners) mirrored = includePoint(mirrored, applyAffine(flip, corner));
      box = mirrored;
    }
    // Tested after the mapping, so that it covers the mirrored box as well.
    if (finiteBox(box)) addBox(bounds, box);
  }
  return bounds;
}

}  // namespace torlen
