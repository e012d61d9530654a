/*
 * Cuts the selected component's height grid along the selected closed vectors by marking the cells
 * whose centres lie inside them. Each object is flattened into an entry of polylines, and cutMarks
 * sweeps the grid row by row: edges become crossings, crossings become spans per entry, and the
 * entries' spans are united into marks. cutComponentByVectors then uses the marks as a mask to
 * take cells out of the component, to make a new component of them, or both. Marks fit just the
 * grid and cell position they were computed for, so a baked group gets fresh ones.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"
#include "commands/components/components.h"
#include "commands/components/components_steps.h"
#include "commands/end_tool.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "geometry/path/flatten.h"
#include "geometry/polygon/polyline.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/grid_ops.h"
#include "relief/new_component.h"
#include "relief/relief.h"
#include "state/app/app.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// A crossing of a polyline's edge with a row of cell centres: the edge winds about the cells
// 0 .. end - 1 of the row by dir.
struct RowCrossing {
  std::int32_t polyline = 0;
  std::int32_t dir = 0;
  // A count of cells from 0 to the row's width: at 0 the edge winds about no cell of the row, at
  // the width about all of them.
  std::int64_t end = 0;
};

struct EdgeRef {
  Vec2 a, b;
  std::int32_t polyline = 0;
};

}  // namespace

// Each object that is not a group becomes one entry, so paths within an object can cut holes in
// each other, while separate objects, members of a group included, add up. Open paths and bitmaps
// contribute nothing.
void collectCutShapes(const DocObject& obj, std::vector<CutShape>& shapes) {
  if (obj.kind == okGroup) {
    for (const DocObjectPtr& child : obj.children) {
      if (child) collectCutShapes(*child, shapes);
    }
    return;
  }
  if (obj.kind == okBitmap) return;
  CutShape entry;
  for (const Path& p : objectPaths(obj)) {
    if (!p.closed || p.verts.size() <= 2) continue;
    Polyline line = flattenPath(p, 0.05);
    if (!line.empty()) entry.push_back(std::move(line));
  }
  if (!entry.empty()) shapes.push_back(std::move(entry));
}

// Applies the rule of cutMarks to a single point: in the hole of a ring two polylines wind about
// it, an even number, so that entry does not hold it, though another may.
bool insideCutShapes(const std::vector<CutShape>& shapes, Vec2 point) {
  for (const CutShape& entry : shapes) {
    int winding = 0;
    for (const Polyline& line : entry) winding += windingNumber(line, point) != 0 ? 1 : 0;
    if (winding % 2 == 1) return true;
  }
  return false;
}

namespace {

// The grid marked: its size, its first cell in the relief, and the centres of its columns and
// rows.
struct CutGrid {
  std::int64_t w = 0, h = 0, cellX = 0, cellY = 0;
  Vec2 origin;
  double cell = 0;
  std::vector<double> px, py;
};

// Each row's crossings, rows one after another: row r's are [rowStart[r], rowStart[r + 1]).
struct CutRowCrossings {
  std::vector<std::int64_t> rowStart;
  std::vector<RowCrossing> crossings;
};

// The edges of every polyline that are not level and whose ends are finite, with the entry each
// polyline belongs to.
void collectCutEdges(const std::vector<CutShape>& shapes, std::vector<EdgeRef>& edges,
                     std::vector<std::int32_t>& entryOf) {
  for (std::size_t e = 0; e < shapes.size(); ++e) {
    for (const Polyline& line : shapes[e]) {
      // Ids run on across the entries in order, so in each row the crossings of one entry stay
      // next to each other; entryToggles relies on that.
      const auto id = static_cast<std::int32_t>(entryOf.size());
      entryOf.push_back(static_cast<std::int32_t>(e));
      for (std::size_t i = 0; i < line.size(); ++i) {
        const Vec2 a = line[i], b = line[(i + 1) % line.size()];
        // A level edge spans no row under the half-open rule of cutRowCrossings, and a coordinate
        // that is not finite would spoil the row and column arithmetic.
        if (a.y == b.y || !std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) ||
            !std::isfinite(b.y))
          continue;
        edges.push_back({a, b, id});
      }
    }
  }
}

// The first row whose centre y is at or above v.
std::int64_t firstCutRowAtOrAbove(const CutGrid& g, double v) {
  // Inverts the centre formula of cutMarks for a first guess. With origin 0, cell 2 and cellY 0
  // the centres are 1, 3, 5, and v = 3 gives ceil(1.5 - 0.5) = 1. The clamp precedes the cast
  // because a double outside the integer's range must not be converted. The loops then correct
  // rounding against the stored centres; a result of h means no row is that high.
  double r = std::ceil((v - g.origin.y) / g.cell - static_cast<double>(g.cellY) - 0.5);
  r = std::clamp(r, 0.0, static_cast<double>(g.h));
  auto k = static_cast<std::int64_t>(r);
  while (k > 0 && g.py[static_cast<std::size_t>(k - 1)] >= v) --k;
  while (k < g.h && g.py[static_cast<std::size_t>(k)] < v) ++k;
  return k;
}

// Where on row r the edge crosses: the cells it winds about are those left of it.
std::int64_t cutCrossingEnd(const CutGrid& g, const EdgeRef& edge, std::int64_t r) {
  const Vec2 a = edge.a, b = edge.b, ab = b - a;
  const std::int32_t dir = b.y > a.y ? 1 : -1;
  // Whether the edge winds about p, for a p whose y it spans: as edgeWinding decides it.
  const auto winds = [&](double x, double y) {
    const double side = cross(ab, Vec2{x, y} - a);
    return dir > 0 ? side > 0 : side < 0;
  };
  const double slope = ab.x / ab.y;
  const double y = g.py[static_cast<std::size_t>(r)];
  const double xc = a.x + (y - a.y) * slope;
  // Another first guess: the loops below move it until the side test holds for cell k - 1 and
  // fails for cell k, or the row ends. A centre exactly on the edge has side 0 and is not wound
  // about.
  double k0 = std::ceil((xc - g.origin.x) / g.cell - static_cast<double>(g.cellX) - 0.5);
  // On an extremely flat edge slope can overflow to infinity, and infinity times zero is NaN,
  // which clamp would let through to the cast.
  if (std::isnan(k0)) k0 = 0;
  auto k = static_cast<std::int64_t>(std::clamp(k0, 0.0, static_cast<double>(g.w)));
  while (k < g.w && winds(g.px[static_cast<std::size_t>(k)], y)) ++k;
  while (k > 0 && !winds(g.px[static_cast<std::size_t>(k - 1)], y)) --k;
  return k;
}

// The rows each edge crosses: those whose centre y lies in [min y, max y), as edgeWinding counts
// them; each row's crossings in the order of the edges.
CutRowCrossings cutRowCrossings(const CutGrid& g, const std::vector<EdgeRef>& edges) {
  CutRowCrossings out;
  out.rowStart.assign(static_cast<std::size_t>(g.h + 1), 0);
  // The first pass counts crossings per row, one place further on, so that the running sum turns
  // counts into starts; the second writes them. Counts of 2, 0 and 4 give rowStart 0, 2, 2, 6.
  std::vector<std::pair<std::int64_t, std::int64_t>> spans(edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const double lo = std::min(edges[i].a.y, edges[i].b.y);
    const double hi = std::max(edges[i].a.y, edges[i].b.y);
    // Both ends use the same lookup, so where two rising edges meet at the height of a row's
    // centre, the upper one alone crosses that row and it is not counted twice.
    spans[i] = {firstCutRowAtOrAbove(g, lo), firstCutRowAtOrAbove(g, hi)};
    for (std::int64_t r = spans[i].first; r < spans[i].second; ++r)
      ++out.rowStart[static_cast<std::size_t>(r + 1)];
  }
  for (std::int64_t r = 0; r < g.h; ++r)
    out.rowStart[static_cast<std::size_t>(r + 1)] += out.rowStart[static_cast<std::size_t>(r)];
  out.crossings.resize(static_cast<std::size_t>(out.rowStart.back()));
  std::vector<std::int64_t> fill(out.rowStart.begin(), out.rowStart.end() - 1);
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const EdgeRef& edge = edges[i];
    const std::int32_t dir = edge.b.y > edge.a.y ? 1 : -1;
    for (std::int64_t r = spans[i].first; r < spans[i].second; ++r) {
      out.crossings[static_cast<std::size_t>(fill[static_cast<std::size_t>(r)]++)] = {
          edge.polyline, dir, cutCrossingEnd(g, edge, r)};
    }
  }
  return out;
}

using CrossingIt = std::vector<RowCrossing>::iterator;

// The edges were visited polyline by polyline, so each row's crossings come grouped by
// polyline; only each group's few crossings need ordering.
void sortCrossingGroups(CrossingIt begin, CrossingIt end) {
  for (auto g = begin; g != end;) {
    auto stop = g + 1;
    while (stop != end && stop->polyline == g->polyline) ++stop;
    for (auto i = g + 1; i < stop; ++i) {
      const RowCrossing moving = *i;
      auto j = i;
      for (; j > g && (j - 1)->end > moving.end; --j) *j = *(j - 1);
      *j = moving;
    }
    g = stop;
  }
}

// One entry's crossings from it, as toggles: the cells where an odd number of its polylines
// wind non-zero. Returns past the entry's last crossing.
CrossingIt entryToggles(CrossingIt it, CrossingIt end, const std::vector<std::int32_t>& entryOf,
                        std::vector<std::int64_t>& toggles) {
  const std::int32_t entry = entryOf[static_cast<std::size_t>(it->polyline)];
  toggles.clear();
  while (it != end && entryOf[static_cast<std::size_t>(it->polyline)] == entry) {
    const std::int32_t poly = it->polyline;
    auto stop = it;
    // Becomes the winding number at cell 0, as edges with end above 0 all wind about that cell.
    // The walk below takes each edge off once its end is passed.
    std::int64_t winding = 0;
    while (stop != end && stop->polyline == poly) {
      if (stop->end > 0) winding += stop->dir;
      ++stop;
    }
    std::int64_t x = 0;
    for (; it != stop; ++it) {
      if (it->end > x && winding != 0) {
        toggles.push_back(x);
        toggles.push_back(it->end);
      }
      if (it->end > 0) winding -= it->dir;
      x = std::max(x, it->end);
    }
  }
  // Sorting leaves just the parity. Spans 2 to 10 and 4 to 6 of two polylines give 2, 4, 6, 10,
  // which cutMarks reads in pairs as 2 to 4 and 6 to 10: a ring without its hole.
  std::sort(toggles.begin(), toggles.end());
  return it;
}

// The union of the entries' spans marked in one row, within the mask when there is one.
void markCutRow(std::vector<std::pair<std::int64_t, std::int64_t>>& spansInRow, std::uint8_t* out,
                const std::uint8_t* keep) {
  // Merging in one pass needs the spans ordered by start: 0 to 3, 2 to 5 and 7 to 9 are marked as
  // 0 to 5 and 7 to 9. A span starting at 0 extends the empty initial run.
  std::sort(spansInRow.begin(), spansInRow.end());
  std::int64_t from = 0, to = 0;
  const auto mark = [&](std::int64_t a, std::int64_t b) {
    if (keep == nullptr) {
      std::fill(out + a, out + b, std::uint8_t{1});
      return;
    }
    for (std::int64_t x = a; x < b; ++x) out[x] = keep[x] != 0 ? 1 : 0;
  };
  for (const auto& [a, b] : spansInRow) {
    if (a > to) {
      if (to > from) mark(from, to);
      from = a;
    }
    to = std::max(to, b);
  }
  if (to > from) mark(from, to);
}

}  // namespace

// Returns one byte per cell, row by row. The result is empty when w or h is below 1, and all 0
// when the cell size is not positive and finite. The mask must be empty or hold w * h values, as
// it is indexed like the marks.
std::vector<std::uint8_t> cutMarks(const std::vector<CutShape>& shapes, std::int64_t w,
                                   std::int64_t h, std::int64_t cellX, std::int64_t cellY,
                                   Vec2 origin, double cell,
                                   const std::vector<std::uint8_t>& mask) {
  std::vector<std::uint8_t> marks;
  if (w < 1 || h < 1) return marks;
  marks.assign(static_cast<std::size_t>(w * h), 0);
  if (!(cell > 0) || !std::isfinite(cell)) return marks;
  CutGrid grid{w, h, cellX, cellY, origin, cell, {}, {}};
  grid.px.resize(static_cast<std::size_t>(w));
  grid.py.resize(static_cast<std::size_t>(h));
  for (std::int64_t x = 0; x < w; ++x)
    grid.px[static_cast<std::size_t>(x)] = (static_cast<double>(x + cellX) + 0.5) * cell + origin.x;
  for (std::int64_t y = 0; y < h; ++y)
    grid.py[static_cast<std::size_t>(y)] = (static_cast<double>(y + cellY) + 0.5) * cell + origin.y;

  std::vector<EdgeRef> edges;
  std::vector<std::int32_t> entryOf;
  collectCutEdges(shapes, edges, entryOf);
  CutRowCrossings rows = cutRowCrossings(grid, edges);

  std::vector<std::int64_t> toggles;
  std::vector<std::pair<std::int64_t, std::int64_t>> spansInRow;
  for (std::int64_t r = 0; r < h; ++r) {
    const auto begin = rows.crossings.begin() + rows.rowStart[static_cast<std::size_t>(r)];
    const auto end = rows.crossings.begin() + rows.rowStart[static_cast<std::size_t>(r + 1)];
    if (begin == end) continue;
    sortCrossingGroups(begin, end);
    spansInRow.clear();
    for (auto it = begin; it != end;) {
      it = entryToggles(it, end, entryOf, toggles);
      for (std::size_t i = 0; i + 1 < toggles.size(); i += 2) {
        if (toggles[i] < toggles[i + 1]) spansInRow.emplace_back(toggles[i], toggles[i + 1]);
      }
    }
    const auto row = static_cast<std::size_t>(r * w);
    markCutRow(spansInRow, marks.data() + row, mask.empty() ? nullptr : mask.data() + row);
  }
  return marks;
}

namespace {

// The component must have a grid. A mask whose size does not match the grid is ignored, as if it
// kept every cell.
std::vector<std::uint8_t> marksFor(const Relief& relief, const Component& c,
                                   const std::vector<CutShape>& shapes) {
  const HeightGrid& grid = *c.field;
  const std::vector<std::uint8_t> none;
  const std::vector<std::uint8_t>& mask = c.mask.size() == grid.data.size() ? c.mask : none;
  return cutMarks(shapes, grid.w, grid.h, c.cellX, c.cellY, {relief.ox, relief.oy}, relief.cell,
                  mask);
}

bool anyMarked(const std::vector<std::uint8_t>& marks) {
  return std::ranges::find(marks, std::uint8_t{1}) != marks.end();
}

}  // namespace

// Mode 0 moves the marked cells into a new component, mode 2 just removes them, and any other
// value copies them into a new component without clearing them from the source. Returns true when
// the cut was made.
bool cutComponentByVectors(AppState& app, std::int64_t mode) {
  ComponentRef c;
  if (app.relief && app.componentSelection.primary != 0)
    c = findComponent(*app.relief, app.componentSelection.primary);
  // A group's grid is composed from its children here, so this has to come before the test for a
  // missing field.
  if (c && hasChildren(*c)) {
    try {
      composeGroup(*app.relief, *c);
    } catch (const ValueError& e) {
      showStatus(app, std::string("Cut failed: ") + e.what());
      return false;
    }
  }
  if (!c || !c->field) {
    showStatus(app, "Cut by Vectors: select the component to cut");
    return false;
  }
  if (!app.doc || !anySelected(*app.doc)) {
    showStatus(app,
               "Cut by Vectors: select the closed vectors to cut " + c->name + " with as well");
    return false;
  }
  std::vector<CutShape> shapes;
  for (const DocObjectPtr& obj : selectedObjects(*app.doc)) collectCutShapes(*obj, shapes);
  if (shapes.empty()) {
    showStatus(app,
               "Cut by Vectors: the selected vectors are open; it cuts with closed vectors only");
    return false;
  }
  Relief& relief = *app.relief;
  const std::string name = c->name;
  // A group is tested on its composed grid first, so that nothing changes when nothing of it
  // lies inside.
  std::vector<std::uint8_t> marks = marksFor(relief, *c, shapes);
  if (!anyMarked(marks)) {
    showStatus(app, "Cut by Vectors: nothing of " + name + " lies inside the selected vectors");
    return false;
  }
  try {
    // Taken after the early checks, so that a cut they refuse leaves no undo step. On success
    // neither drop() nor revert() runs and the step stays.
    ModelStepGuard step(app, "Cut component");
    try {
      if (hasChildren(*c)) {
        const ComponentRef baked = bakeSelected(relief, {c->id}, name);
        if (!baked || !baked->field) {
          step.revert();
          return false;
        }
        composeGroups(relief);
        relief.dirty = true;
        selectComponent(app, baked->id, false);
        c = baked;
        marks = marksFor(relief, *c, shapes);
        if (!anyMarked(marks)) {
          step.revert();
          showStatus(app,
                     "Cut by Vectors: nothing of " + name + " lies inside the selected vectors");
          return false;
        }
      }
      // The piece needs the uncut heights at their old cell position, because cropping the
      // original below can change both; marks matches this copy cell for cell.
      const HeightGridRef before = std::make_shared<HeightGrid>(*c->field);
      const std::int64_t beforeX = c->cellX, beforeY = c->cellY;
      std::string suffix = " (copy)";
      if (mode == 0 || mode == 2) {
        // Without a fitting mask every cell counts as kept; writing that out as ones gives the
        // loop below something to clear.
        if (c->mask.size() != c->field->data.size()) c->mask.assign(c->field->data.size(), 1);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < marks.size(); ++i) {
          if (marks[i] != 0) c->mask[i] = 0;
          if (c->mask[i] != 0) ++kept;
        }
        if (kept > 0 || mode == 0) cropToMask(*c);
        relief.dirty = true;
        suffix = " (cut)";
        if (mode == 2) {
          if (kept > 0) {
            selectComponent(app, c->id, false);
            showStatus(app, "Cut " + name + ": removed the part inside the vectors");
          } else {
            removeComponent(relief, c->id);
            app.componentSelection.ids.clear();
            app.componentSelection.primary = 0;
            showStatus(app, "Cut " + name +
                                ": the whole component lay inside the vectors and was removed");
          }
          markReliefChanged(app);
          app.doc->changed = true;
          return true;
        }
      }
      ComponentRef piece = newComponent(relief, name + suffix, c->kind);
      piece->field = before;
      // The marks already leave out cells the source's own mask hid, so they serve as the piece's
      // mask unchanged.
      piece->mask = marks;
      piece->cellX = beforeX;
      piece->cellY = beforeY;
      piece->mode = c->mode;
      piece->zScale = c->zScale;
      piece->topGap = c->topGap;
      piece->layerId = c->layerId;
      cropToMask(*piece);
      // The piece goes directly after its source; when the source is not in this list, the piece
      // goes to the end.
      const auto at = std::ranges::find(relief.components, c);
      relief.components.insert(at == relief.components.end() ? at : at + 1, piece);
      relief.dirty = true;
      selectComponent(app, piece->id, false);
      markReliefChanged(app);
      app.doc->changed = true;
      showStatus(app, "Cut " + name + ": new component " + piece->name);
      return true;
    } catch (const ValueError&) {
      step.revert();
      throw;
    }
  } catch (const ValueError& e) {
    showStatus(app, std::string("Cut failed: ") + e.what());
  }
  return false;
}

}  // namespace torlen
