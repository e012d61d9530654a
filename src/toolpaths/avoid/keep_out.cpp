/*
 * Cuts the parts of a toolpath that enter avoid areas and sends its rapids round or over those
 * areas. Cuts are handled first, by walking the moves and writing the kept pieces with lifts,
 * crossings and plunges between them. Those crossings are plain straight rapids, so the rerouting
 * has to come second to take them round the areas too. Both passes build a new list of moves, and
 * the machining time is refreshed after them.
 */
#include "toolpaths/avoid/keep_out.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolpaths/machining_time.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

Vec2 xy(Vec3 p) { return {p.x, p.y}; }
bool isArc(const Move& m) { return m.kind == mkArcCW || m.kind == mkArcCCW; }

Rect boxOf(Vec2 a, Vec2 b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// A box holding every chord of the arc from start: its circle's, the radius measured at the
// start as the chords are, with both ends.
Rect arcBox(Vec2 start, const Move& arc) {
  double r = length(Vec2{start.x - arc.cx, start.y - arc.cy});
  Rect box = boxOf(start, {arc.x, arc.y});
  box.minX = std::min(box.minX, arc.cx - r), box.maxX = std::max(box.maxX, arc.cx + r);
  box.minY = std::min(box.minY, arc.cy - r), box.maxY = std::max(box.maxY, arc.cy + r);
  return box;
}

Move rapidMove(double x, double y, double z) {
  Move m;
  m.kind = mkRapid;
  m.x = x;
  m.y = y;
  m.z = z;
  return m;
}

// One pass over a toolpath. `read` is the end of the last item read, where the next item's
// stretches start; the tool stands at the end of the last move written.
struct KeepCutsState {
  // pending holds rapids until the next kept cut shows whether they are still needed. lifted means
  // that something was left out since the last kept cut, so the tool has to travel to the next one
  // by itself.
  const Toolpath* toolpath = nullptr;
  bool lifted = false;
  Vec3 read;
  std::vector<Move> output;
  std::vector<Move> pending;

  Vec3 tool() const { return output.empty() ? toolpathHome(*toolpath) : moveEnd(output.back()); }
};

// After an omission the held rapids are dropped, since they led to places that may no longer be
// cut, and the tool rises, crosses and plunges to start instead. Otherwise they are written
// unchanged before the move.
void emitKeptCut(Vec3 start, const Move& move, KeepCutsState& s) {
  if (s.lifted) {
    double e = s.toolpath->safeZ;
    Vec3 at = s.tool();
    // Travel is at safe Z, or higher if the tool is already above it; an unknown height (NaN)
    // counts as safe Z.
    double g = std::isnan(at.z) ? e : std::max(at.z, e);
    if (at.z < e - 1e-9) s.output.push_back(rapidMove(at.x, at.y, e));
    if (std::abs(at.x - start.x) > 1e-9 || std::abs(at.y - start.y) > 1e-9)
      s.output.push_back(rapidMove(start.x, start.y, g));
    Move plunge;
    plunge.kind = mkPlunge;
    plunge.x = start.x;
    plunge.y = start.y;
    plunge.z = start.z;
    plunge.feed = move.feed;
    // From above safe Z the tool first drops to it by rapid, so the slow plunge covers only the
    // rest. With safe Z 5, the tool at 20 and start at -2, it feeds from 5 to -2.
    if (g > e + 1e-9 && start.z < e - 1e-9) {
      s.output.push_back(rapidMove(start.x, start.y, e));
      s.output.push_back(plunge);
    } else if (start.z < g - 1e-9) {
      s.output.push_back(plunge);
    }
    s.lifted = false;
  } else {
    s.output.insert(s.output.end(), s.pending.begin(), s.pending.end());
  }
  s.pending.clear();
  s.output.push_back(move);
}

void keepItem(const Move& item, const ObstacleSet& cutSet, KeepCutsState& s, double& leftOut) {
  Vec3 start = s.read, end = moveEnd(item);
  // The cheap box test settles moves far from the areas without computing intervals.
  if (boxClearOfObstacles(cutSet, boxOf(xy(start), xy(end)))) {
    emitKeptCut(start, item, s);
    s.read = end;
    return;
  }
  std::vector<SegmentInterval> spans = segmentIntervals(cutSet, xy(start), xy(end));
  // A single outside span means the move only came near the areas, so it is kept whole and not
  // rebuilt from interpolated points.
  if (spans.size() == 1 && !spans[0].inside) {
    emitKeptCut(start, item, s);
  } else {
    auto at = [&](double t) { return start + t * (end - start); };
    for (const SegmentInterval& span : spans) {
      Vec3 p0 = at(span.t0), p1 = at(span.t1);
      double len = length(p1 - p0);
      if (span.inside) {
        s.lifted = true;
        // Counted in 3D, so a sloping cut adds its true length. Outside pieces of 1e-6 or less are
        // dropped without being counted.
        leftOut += len;
      } else if (len > 1e-6) {
        Move copy = item;
        copy.x = p1.x;
        copy.y = p1.y;
        copy.z = p1.z;
        // A piece of a slanting plunge also travels sideways, so it is written as a feed.
        if (copy.kind == mkPlunge && (std::abs(p1.x - p0.x) > 1e-9 || std::abs(p1.y - p0.y) > 1e-9))
          copy.kind = mkFeed;
        // The dwell belongs to the end of the original move; a piece that stops earlier mustn't
        // pause there.
        if (length(p1 - end) > 1e-9) copy.dwell = 0;
        emitKeptCut(p0, copy, s);
      }
    }
  }
  s.read = end;
}

}  // namespace

double keepCutsOutOfAreas(Toolpath& toolpath, const ObstacleSet& cutSet) {
  KeepCutsState s;
  s.toolpath = &toolpath;
  s.read = toolpathHome(toolpath);
  double leftOut = 0;
  // One move's chords at a time: an arc any of whose chords enters the set is kept chord by
  // chord, any other arc whole.
  LinearizedMoveCursor cursor(toolpath, 0.01);
  std::vector<Move> chords;
  IndexedMove piece;
  bool more = cursor.next(piece);
  Vec2 prev{toolpath.homeX, toolpath.homeY};
  while (more) {
    // piece already holds the first chord of the next move when the inner loop ends, so the index
    // is taken before that loop.
    const std::size_t k = static_cast<std::size_t>(piece.index);
    chords.clear();
    do {
      chords.push_back(piece.move);
      more = cursor.next(piece);
    } while (more && static_cast<std::size_t>(piece.index) == k);
    const Move& move = toolpath.moves[k];
    // s.read advances past a rapid although nothing is written yet, because the next cut starts
    // from the rapid's end.
    if (move.kind == mkRapid) {
      s.pending.push_back(move);
      s.read = moveEnd(move);
    } else if (isArc(move)) {
      bool entered = false;
      // The box comes first because testing each chord is the costly part.
      if (!boxClearOfObstacles(cutSet, arcBox(prev, move))) {
        Vec2 from = prev;
        for (const Move& c : chords) {
          if (segmentEntersObstacles(cutSet, from, {c.x, c.y})) {
            entered = true;
            break;
          }
          from = {c.x, c.y};
        }
      }
      if (entered) {
        for (const Move& c : chords) keepItem(c, cutSet, s, leftOut);
      } else {
        emitKeptCut(s.read, move, s);
        s.read = moveEnd(move);
      }
    } else {
      keepItem(move, cutSet, s, leftOut);
    }
    prev = {chords.back().x, chords.back().y};
  }
  // Rapids left at the end have no cut after them. If the last cut was left out, the tool rises to
  // safe Z, and rapids ending inside an area are dropped.
  if (s.lifted) {
    Vec3 at = s.tool();
    if (at.z < toolpath.safeZ - 1e-9) s.output.push_back(rapidMove(at.x, at.y, toolpath.safeZ));
    for (const Move& m : s.pending) {
      if (!isInsideObstacles(cutSet, {m.x, m.y})) s.output.push_back(m);
    }
  } else {
    s.output.insert(s.output.end(), s.pending.begin(), s.pending.end());
  }
  // With nothing left out the original list stays, so the caller's moves are untouched.
  if (leftOut > 0) toolpath.moves = std::move(s.output);
  return leftOut;
}

std::int64_t rerouteToolpathRapids(Toolpath& toolpath, AvoidGraph& graph, const ObstacleSet& over) {
  Vec3 at = toolpathHome(toolpath);
  double safeZ = toolpath.safeZ;
  std::vector<Move> out;
  out.reserve(toolpath.moves.size());
  std::int64_t blocked = 0;
  std::vector<Vec2> route;
  for (const Move& m : toolpath.moves) {
    Vec3 end = moveEnd(m);
    // Purely vertical rapids cross nothing and are copied, like all other kinds of move.
    bool same = std::abs(end.x - at.x) <= 1e-9 && std::abs(end.y - at.y) <= 1e-9;
    if (m.kind != mkRapid || same) {
      out.push_back(m);
      at = end;
      continue;
    }
    bool aroundBlocked = !graph.polygons.empty() && segmentEntersObstacles(graph, xy(at), xy(end));
    // A rapid without a height of its own (NaN) stays at the current one.
    double mz = std::isnan(end.z) ? at.z : end.z;
    // The lower end decides: a rapid from 20 down to 2 with safe Z 5 counts as below it, although
    // it starts above.
    bool overBlocked = safeZ - 1e-9 > std::min(at.z, mz) && !over.polygons.empty() &&
                       segmentEntersObstacles(over, xy(at), xy(end));
    if (aroundBlocked || overBlocked) {
      // Travel height is the highest of safe Z and both ends, so the detour never dips below
      // either of them.
      double lift = safeZ;
      for (double v : {at.z, end.z}) {
        if (!std::isnan(v)) lift = std::max(lift, v);
      }
      route.clear();
      if (aroundBlocked && !findRapidRoute(graph, xy(at), xy(end), route)) {
        ++blocked;
        route.clear();
      }
      if (at.z < lift - 1e-9) out.push_back(rapidMove(at.x, at.y, lift));
      for (Vec2 c : route) out.push_back(rapidMove(c.x, c.y, lift));
      if (end.z < lift - 1e-9) out.push_back(rapidMove(end.x, end.y, lift));
    }
    // The original rapid stays as the last leg: it ends at its own height, after the added moves
    // have brought the tool above its end.
    out.push_back(m);
    at = end;
  }
  toolpath.moves = std::move(out);
  return blocked;
}

AvoidResult applyAvoidAreas(Toolpath& toolpath, std::span<const AvoidArea> areas) {
  if (areas.empty() || toolpath.moves.empty()) return {};
  double r = toolpath.tool ? toolRadius(*toolpath.tool) : 0;
  ObstacleSet around = buildObstacleSet(areas, r, false);
  ObstacleSet over = buildObstacleSet(areas, r, true);
  ObstacleSet cutSet = around;
  if (!over.polygons.empty()) {
    // Cuts must avoid both kinds of area, unlike rapids, so the two sets are merged. Joining them
    // into one outline set stops overlapping areas from splitting a cut twice, and the index has
    // to be rebuilt for the new polygons.
    PolygonSet both = around.polygons;
    both.insert(both.end(), over.polygons.begin(), over.polygons.end());
    cutSet.polygons = unionPolygons(both, frNonZero, kClipScale);
    indexObstacleSet(cutSet);
  }
  if (cutSet.polygons.empty()) return {};
  AvoidResult result;
  result.leftOut = keepCutsOutOfAreas(toolpath, cutSet);
  AvoidGraph graph;
  // around can be moved only now, because cutSet was copied from it earlier.
  static_cast<ObstacleSet&>(graph) = std::move(around);
  result.blocked = rerouteToolpathRapids(toolpath, graph, over);
  updateToolpathSeconds(toolpath, 3000);
  return result;
}

}  // namespace torlen
