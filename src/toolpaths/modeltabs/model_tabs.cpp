/*
 * Rebuilds a finished toolpath so that it passes over the tabs. The tab outlines are grown by the
 * tool's radius, so that the tool's centre can be tested as a point against them. A first pass
 * over the linearized moves marks the arcs that dip under a tab and the tabs whose end strips are
 * cut; a second sends each move, or each chord of a marked arc, through TabLifter, which splits it
 * at the region borders and writes to a new list. That list replaces the moves only if something
 * was lifted.
 */
#include "toolpaths/modeltabs/model_tabs.h"

#include <algorithm>
#include <cmath>

#include "base/constants.h"
#include "geometry/polygon/polygon.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/modeltabs/modeltabs_steps.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

// The cutter's edge clears a tab by this much, mm.
constexpr double kTabClearance = 0.02;
// Arcs under a tab become chords this close to the true arc.
constexpr double kTabChordTolerance = 0.01;
// Heights this close below a tab's top count as at the top, so rounding causes no tiny lifts.
constexpr double kTabLevelSlack = 1e-6;

bool isArcMove(const Move& m) { return m.kind == mkArcCW || m.kind == mkArcCCW; }

// Boxes that only touch do meet, so a move along a region's border still gets the exact test.
bool boxesMeet(const Rect& a, const Rect& b) {
  return !(a.maxX < b.minX || a.minX > b.maxX || a.maxY < b.minY || a.minY > b.maxY);
}

// Compares axis by axis; moves that would not get farther than this are mostly left out of the
// output.
bool farApart(Vec3 p, Vec3 q) {
  return std::abs(p.x - q.x) > 1e-9 || std::abs(p.y - q.y) > 1e-9 || std::abs(p.z - q.z) > 1e-9;
}

// At t = 1 rounding may miss q by a little, which is why ends are compared with farApart and not
// for equality.
Vec3 pointAlong(Vec3 p, Vec3 q, double t) { return p + t * (q - p); }

// The rebuild: each element of the toolpath (a move, or a chord of an arc cut into chords) goes
// out unchanged or with its stretches under the tabs lifted.
struct TabLifter {
  // A view only: the grown regions must outlive the lifter.
  std::span<const GrownTabRegion> regions;
  Rect box;
  double maxLevel = 0;
  std::vector<Move> out;
  // Where the output has got to. It differs from the start of the next element while the tool is
  // held at a tab's top.
  Vec3 cur;
  std::int64_t lifts = 0;

  // Everything written goes through here, which keeps cur in step with out.
  void emit(const Move& m) {
    out.push_back(m);
    cur = moveEnd(m);
  }
  void emitTo(MoveKind kind, Vec3 q, double feed) {
    Move m;
    m.kind = kind;
    m.x = q.x, m.y = q.y, m.z = q.z;
    m.feed = feed;
    emit(m);
  }
  // From cur to q: a rapid for a rapid element, a plunge straight down, else a feed, at the last
  // output move's feed.
  void join(const Move& e, Vec3 q) {
    MoveKind kind = e.kind == mkRapid ? mkRapid : mkFeed;
    if (e.kind != mkRapid && cur.z > q.z && std::abs(cur.x - q.x) <= 1e-9 &&
        std::abs(cur.y - q.y) <= 1e-9)
      kind = mkPlunge;
    emitTo(kind, q, out.empty() ? 0 : lastMove(out).feed);
  }
  // A lift, a stretch at the tab top, or the move to where the element leaves it.
  void travel(const Move& e, Vec3 q) { emitTo(e.kind == mkRapid ? mkRapid : mkFeed, q, e.feed); }
  // Back down to the element's own depth where it leaves a tab, at the element's feed.
  void drop(const Move& e, Vec3 q) { emitTo(e.kind == mkRapid ? mkRapid : mkPlunge, q, e.feed); }
  // The element cut short at q.
  void piece(const Move& e, Vec3 q, Vec3 end) {
    // Copying the element keeps its kind and feed. A plunge that now also goes sideways becomes a
    // feed, and a dwell stays only on the piece that reaches the element's end, so it is not
    // repeated.
    Move m = e;
    m.x = q.x, m.y = q.y, m.z = q.z;
    if (m.kind == mkPlunge && (std::abs(q.x - cur.x) > 1e-9 || std::abs(q.y - cur.y) > 1e-9))
      m.kind = mkFeed;
    if (farApart(q, end)) m.dwell = 0;
    emit(m);
  }

  // p0 is where the element starts in the original toolpath, not cur; a gap between the two is
  // closed by a join or a lift before the element goes on.
  void add(const Move& e, Vec3 p0) {
    const Vec3 p1 = moveEnd(e);
    std::vector<TabInterval> split;
    // An arc comes here whole only when no chord of it dips under a tab, so it passes as it is. So
    // does an element that stays at or above the highest tab.
    bool unchanged = isArcMove(e) || std::min(p0.z, p1.z) >= maxLevel - kTabLevelSlack;
    if (!unchanged) {
      split = splitByTabRegions(regions, box, {p0.x, p0.y}, {p1.x, p1.y});
      unchanged = split.size() == 1 && split[0].level == -kInf;
    }
    if (unchanged) {
      if (farApart(cur, p0)) join(e, p0);
      emit(e);
      return;
    }
    for (const TabInterval& in : split) {
      const Vec3 a = pointAlong(p0, p1, in.t0), b = pointAlong(p0, p1, in.t1);
      const double top = in.level, low = top - kTabLevelSlack;
      if (top == -kInf || (a.z >= low && b.z >= low)) {
        if (farApart(cur, a)) join(e, a);
        if (farApart(b, a)) piece(e, b, p1);
        continue;
      }
      // Counts stretches, not tabs: three moves in a row under one tab add 3.
      ++lifts;
      const bool raised = a.z < low;
      // When the previous element ended at the top under the same tab, cur is already here and no
      // move is written.
      if (raised) {
        if (farApart(cur, {a.x, a.y, top})) travel(e, {a.x, a.y, top});
      } else if (farApart(cur, a)) {
        join(e, a);
      }
      const Vec3 bTop{b.x, b.y, top};
      // Below the top at both ends, the stretch runs flat across. Otherwise it is split where it
      // meets the top, and as one end is below low and the other not, b.z - a.z cannot be 0. From
      // z 0 to -4 with the top at -3, the split is at 3/4 of the way.
      if (b.z < low && raised) {
        if (farApart(cur, bTop)) travel(e, bTop);
      } else {
        // Where the element meets the tab's top.
        const Vec3 along = pointAlong(a, b, (top - a.z) / (b.z - a.z));
        const Vec3 cross{along.x, along.y, top};
        if (b.z < low) {
          piece(e, cross, p1);
          if (farApart(bTop, cross)) travel(e, bTop);
        } else {
          if (farApart(cross, cur)) travel(e, cross);
          piece(e, b, p1);
        }
      }
      // Goes down only where the tab ends inside the element. At the element's end the tool stays
      // up, so that a next element under the same tab carries on at the top.
      if (b.z < low && in.t1 < 0.999999999999) drop(e, b);
    }
  }
};

}  // namespace

// Grows the outlines, or the end strips, by d. One tab may give several regions, each with the
// tab's index, so that results can be traced back to it.
std::vector<GrownTabRegion> growTabRegions(std::span<const TabRegion> tabs, double d,
                                           bool endStrips) {
  std::vector<GrownTabRegion> regions;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const TabRegion& tab = tabs[i];
    const std::vector<Vec2>& ring = endStrips ? tab.endStrip : tab.outline;
    if (std::isnan(tab.top) || (endStrips && ring.size() < 3)) continue;
    const PolygonSet merged =
        unionPolygons({Polyline(ring.begin(), ring.end())}, frNonZero, kClipScale);
    const PolygonSet grown =
        unionPolygons(offsetPolygons(merged, d, 0.01, jkRound, {}), frNonZero, kClipScale);
    for (const Polyline& polygon : grown) {
      GrownTabRegion r{polygon, tab.top, static_cast<std::int64_t>(i), {}};
      r.box = polylinesBounds(std::span<const Polyline>(&r.polygon, 1));
      regions.push_back(std::move(r));
    }
  }
  return regions;
}

Rect tabRegionsBounds(std::span<const GrownTabRegion> regions) {
  Rect box = emptyRect();
  for (const GrownTabRegion& r : regions) box = unionRects(box, r.box);
  return box;
}

// The highest top among the regions that hold p, or -kInf outside them all.
double tabLevelAt(std::span<const GrownTabRegion> regions, Vec2 p) {
  double level = -kInf;
  for (const GrownTabRegion& r : regions) {
    if (r.level <= level || !boxesMeet(r.box, Rect{p.x, p.y, p.x, p.y})) continue;
    if (pointInPolygon(r.polygon, p)) level = r.level;
  }
  return level;
}

// Splits a to b into intervals of constant tab level, in order, with t running from 0 to 1. From x
// = 0 to 10 over a region from 4 to 6, the cuts are 0, 0.4, 0.6 and 1, giving three intervals.
std::vector<TabInterval> splitByTabRegions(std::span<const GrownTabRegion> regions, const Rect& box,
                                           Vec2 a, Vec2 b) {
  const Rect span = rectFromCorners(a, b);
  if (!boxesMeet(span, box)) return {{0, 1, -kInf}};
  // A straight plunge has no length in XY to split, so its one point decides.
  if (lengthSquared(b - a) < 1e-18) return {{0, 1, tabLevelAt(regions, a)}};
  std::vector<double> ts = {0, 1};
  for (const GrownTabRegion& r : regions) {
    if (!boxesMeet(span, r.box)) continue;
    const Polyline& ring = r.polygon;
    for (std::size_t i = 0; i < ring.size(); ++i) {
      SegmentCrossing c = segmentsCross(a, b, ring[i], ring[(i + 1) % ring.size()]);
      if (c.found) ts.push_back(c.t);
    }
  }
  std::sort(ts.begin(), ts.end());
  std::vector<TabInterval> out;
  for (std::size_t i = 0; i + 1 < ts.size(); ++i) {
    const double m = ts[i], n = ts[i + 1];
    if (n - m < 1e-12) continue;
    // Tested at the middle, since the ends lie on region borders where inside and outside are
    // unclear.
    const double level = tabLevelAt(regions, a + 0.5 * (m + n) * (b - a));
    if (out.empty() || out.back().level != level)
      out.push_back({m, n, level});
    else
      out.back().t1 = n;
  }
  if (out.empty()) out.push_back({0, 1, tabLevelAt(regions, a)});
  return out;
}

std::int64_t applyModelTabs(Toolpath& tp, std::span<const TabRegion> tabs) {
  // Reset before the early returns, so that no count from an earlier run remains.
  tp.tabsCutPast = 0;
  if (tabs.empty() || tp.moves.empty() || !tp.tool) return 0;
  const double radius = toolRadius(*tp.tool);
  // A 3 mm radius gives 3.02; a radius that is not above 0 or not a number leaves just the
  // clearance.
  const double d = radius > 0 ? radius + kTabClearance : kTabClearance;
  const std::vector<GrownTabRegion> keep = growTabRegions(tabs, d, false);
  if (keep.empty()) return 0;
  const std::vector<GrownTabRegion> ends = growTabRegions(tabs, d, true);
  const Rect keepBox = tabRegionsBounds(keep), endBox = tabRegionsBounds(ends);
  double maxLevel = -kInf;
  for (const GrownTabRegion& r : keep) maxLevel = std::max(maxLevel, r.level);

  // Which arcs pass under a tab, and past which tabs' ends the toolpath cuts below their top.
  const std::vector<IndexedMove> pieces = linearizedMovesIndexed(tp, kTabChordTolerance);
  // cutPast has one flag per tab, so a tab counts once however many pieces cut past it.
  std::vector<char> chorded(tp.moves.size(), 0), cutPast(tabs.size(), 0);
  Vec3 p0 = toolpathHome(tp);
  for (const IndexedMove& piece : pieces) {
    const Vec3 p1 = moveEnd(piece.move);
    const auto s = static_cast<std::size_t>(piece.index);
    const double low = std::min(p0.z, p1.z);
    if (maxLevel - kTabLevelSlack > low) {
      if (isArcMove(tp.moves[s]) && !chorded[s]) {
        for (const TabInterval& in : splitByTabRegions(keep, keepBox, {p0.x, p0.y}, {p1.x, p1.y}))
          if (in.level - kTabLevelSlack > low) chorded[s] = 1;
      }
      // Rapids do not cut, so they cannot count as cutting past a tab's end.
      if (!ends.empty() && piece.move.kind != mkRapid) {
        for (const TabInterval& in : splitByTabRegions(ends, endBox, {p0.x, p0.y}, {p1.x, p1.y})) {
          if (in.level == -kInf || !(in.level - low > kTabLevelSlack)) continue;
          const Vec2 mid =
              Vec2{p0.x, p0.y} + 0.5 * (in.t0 + in.t1) * Vec2{p1.x - p0.x, p1.y - p0.y};
          // Only the strips whose own tab stands above the cut count it.
          for (const GrownTabRegion& r : ends)
            if (r.level - low > kTabLevelSlack && pointInPolygon(r.polygon, mid))
              cutPast[static_cast<std::size_t>(r.tab)] = 1;
        }
      }
    }
    p0 = p1;
  }
  tp.tabsCutPast = std::count(cutPast.begin(), cutPast.end(), 1);

  TabLifter lifter{keep, keepBox, maxLevel, {}, toolpathHome(tp), 0};
  lifter.out.reserve(tp.moves.size());
  // start follows the original toolpath while lifter.cur follows the output.
  Vec3 start = toolpathHome(tp);
  std::size_t next = 0;  // the first piece of the current move
  for (std::size_t s = 0; s < tp.moves.size(); ++s) {
    std::size_t end = next;
    while (end < pieces.size() && static_cast<std::size_t>(pieces[end].index) == s) ++end;
    if (chorded[s]) {
      for (std::size_t k = next; k < end; ++k) {
        lifter.add(pieces[k].move, start);
        start = moveEnd(pieces[k].move);
      }
    } else {
      lifter.add(tp.moves[s], start);
      start = moveEnd(tp.moves[s]);
    }
    next = end;
  }
  // A toolpath that ends under a tab stays at the tab's top rather than going down into it.
  const bool endsUnderTab = tabLevelAt(keep, {start.x, start.y}) - kTabLevelSlack > start.z;
  // Brings the tool down to the original end point when the last stretch left it at a tab's top.
  if (farApart(lifter.cur, start) && !endsUnderTab) {
    MoveKind kind = lifter.cur.z > start.z && std::abs(lifter.cur.x - start.x) <= 1e-9 &&
                            std::abs(lifter.cur.y - start.y) <= 1e-9
                        ? mkPlunge
                        : mkFeed;
    lifter.emitTo(kind, start, lastMove(lifter.out).feed);
  }
  // Without lifts the rebuilt list is dropped and marked arcs stay arcs. The time is computed from
  // tp.moves, so it must follow the replacement.
  if (lifter.lifts > 0) {
    tp.moves = std::move(lifter.out);
    touchToolpathMoves(tp);
    updateToolpathSeconds(tp, kDefaultRapidRate);
  }
  return lifter.lifts;
}

}  // namespace torlen
