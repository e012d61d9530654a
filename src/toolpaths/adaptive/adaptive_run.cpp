/*
 * Clears a region of tool-centre positions on a grid of cells and returns the passes in cutting
 * order, with the wall passes beside them. The grid is the shared state: each disc cut into it
 * changes the engagement that later looks, frontier searches and links see, so the order of the
 * calls matters. The run takes its walls first, then repeatedly picks a frontier cell, or opens a
 * fresh area when none is left, chooses a start and heading there, and traces one pass. Tracing
 * moves in small steps, and each step turns so that the engagement stays near a target set by the
 * stepover.
 */
#include "toolpaths/adaptive/adaptive_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <string>

#include "base/constants.h"
#include "base/errors.h"
#include "geometry/polygon/polygon.h"
#include "toolpaths/adaptive/adaptive_link.h"
#include "toolpaths/adaptive/adaptive_run_steps.h"
#include "toolpaths/progress.h"

namespace torlen {

namespace {

// Radians: 6 degrees is the spacing of the looks, 12 the turn taken when there is next to nothing
// to cut, and 24 the widest turn accepted before the step is shortened.
constexpr double kDeg6 = 0.10471975511965977;
constexpr double kDeg12 = 0.20943951023931953;
constexpr double kDeg24 = 0.41887902047863906;
constexpr std::int64_t kMaxTraceSteps = 400000;

// Inside cells joined edge to edge. The seed is the cell farthest from the wall, where the entry
// has the most room, and done is set once the area has had its turn.
struct Area {
  std::int64_t seed = 0;
  std::vector<std::int32_t> cells;
  bool done = false;
};

// Flood fill over the four edge neighbours with its own stack, so a large area can't exhaust the
// call stack. A cell is labelled when pushed, not when popped, which keeps it from entering the
// stack twice.
std::vector<Area> insideAreas(const AdaptiveGrid& g) {
  std::vector<Area> areas;
  std::vector<bool> labelled(g.nx * g.ny, false);
  std::vector<std::int32_t> stack;
  const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
  for (std::int64_t i = 0; i < g.nx * g.ny; ++i) {
    if (!g.inside[i] || labelled[i]) continue;
    Area area;
    area.seed = i;
    labelled[i] = true;
    stack.push_back(static_cast<std::int32_t>(i));
    while (!stack.empty()) {
      std::int32_t c = stack.back();
      stack.pop_back();
      area.cells.push_back(c);
      // The strict comparison keeps the seed found first among cells equally far from the wall.
      if (g.wallDist[c] > g.wallDist[area.seed]) area.seed = c;
      std::int64_t ix = c % g.nx, iy = c / g.nx;
      for (int k = 0; k < 4; ++k) {
        std::int64_t x = ix + dx[k], y = iy + dy[k];
        if (x < 0 || y < 0 || x >= g.nx || y >= g.ny) continue;
        std::int64_t j = x + y * g.nx;
        if (!g.inside[j] || labelled[j]) continue;
        labelled[j] = true;
        stack.push_back(static_cast<std::int32_t>(j));
      }
    }
    areas.push_back(std::move(area));
  }
  return areas;
}

// Marks the 5 by 5 block of cells around c, clipped at the grid's edges: at ix = 0 the columns are
// 0 to 2.
void markSpent(AdaptiveGrid& g, std::int64_t c) {
  std::int64_t ix = c % g.nx, iy = c / g.nx;
  for (std::int64_t y = std::max<std::int64_t>(iy - 2, 0); y <= std::min(iy + 2, g.ny - 1); ++y)
    for (std::int64_t x = std::max<std::int64_t>(ix - 2, 0); x <= std::min(ix + 2, g.nx - 1); ++x)
      g.spent[x + y * g.nx] = true;
}

std::string numberText(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// The engagement one step ahead of p, turned by t from the heading (towards the side the
// direction of cut gives); infinity outside the area.
struct AdaptiveLook {
  const AdaptiveGrid& g;
  Vec2 p;
  double heading = 0, s = 1, step = 0;

  // Positive t turns clockwise when s is -1 (climb) and anticlockwise when it is 1, so the turn
  // functions need no case for the direction of cut.
  double areaAt(double t) const {
    double h = heading + s * t;
    Vec2 q = p + step * Vec2{std::cos(h), std::sin(h)};
    return isInsideAt(g, q) ? engagementAt(g, q) : kInf;
  }
};

// The turn a step takes and the engagement it meets; atOnce for a turn the step takes however
// wide, found false when no direction is inside the area.
struct AdaptiveTurn {
  double turn = 0, area = 0;
  bool atOnce = false;
  bool found = true;
};

// Straight ahead engages at most the target: turn towards the stock, 6 degrees at a look, to
// the widest turn still within the target (refined by halving), or towards the most
// engagement when every look stays within it.
AdaptiveTurn adaptiveTurnIntoStock(const AdaptiveLook& look, double a0, double target) {
  AdaptiveTurn r;
  double looks[11];
  looks[0] = a0;
  int over = 0;
  for (int k = 1; k <= 10; ++k) {
    looks[k] = look.areaAt(k * kDeg6);
    if (looks[k] > target) {
      over = k;
      break;
    }
  }
  // The first look over the target brackets the turn: over = 3 searches between 12 and 18 degrees.
  // Infinity counts as over, so the area's edge stops the turn in the same way.
  if (over > 0) {
    double lo = (over - 1) * kDeg6, hi = over * kDeg6, loArea = looks[over - 1];
    // Six halvings narrow 6 degrees to about 0.09. lo moves only to turns within the target, so
    // the result taken from it stays within it too.
    for (int b = 0; b < 6; ++b) {
      double mid = (lo + hi) / 2, m = look.areaAt(mid);
      if (m <= target) {
        lo = mid;
        loArea = m;
      } else {
        hi = mid;
      }
    }
    r.turn = lo;
    r.area = loArea;
    return r;
  }
  double most = 0;
  for (double v : looks) most = std::max(most, v);
  // The smallest turn reaching 90% of the greatest engagement is enough: looks of 0.2, 0.5, 0.95
  // and 1.0, with the rest lower, give k = 2, a turn of 12 degrees. At 3% of the target or less
  // there is no stock to aim at, and a fixed turn makes the path curl round in search of some.
  if (most > 0.03 * target) {
    int k = 0;
    while (k <= 10 && !(looks[k] >= 0.9 * most)) ++k;
    if (k <= 10) {
      r.turn = k * kDeg6;
      r.area = looks[k];
    } else {
      r.atOnce = true;
    }
  } else {
    r.turn = kDeg12;
    r.area = looks[2];
    r.atOnce = true;
  }
  return r;
}

// Straight ahead engages more than the target: turn away from the stock to the first turn
// within it (refined by halving), or else to the least engagement found.
AdaptiveTurn adaptiveTurnAway(const AdaptiveLook& look, double target) {
  AdaptiveTurn r;
  int under = 0;
  double best = kInf, bestTurn = 0;
  double underArea = 0;
  // Looks reach 156 degrees away. Those outside the area are infinite and can't become best, so
  // found turns false when none of the turned looks lands inside.
  for (int k = 1; k <= 26; ++k) {
    double v = look.areaAt(-k * kDeg6);
    if (v <= target) {
      under = k;
      underArea = v;
      break;
    }
    if (v < best) {
      best = v;
      bestTurn = -k * kDeg6;
    }
  }
  if (under > 0) {
    // Here hi is the end within the target and lo the end above it, both negative: under = 2
    // searches between -6 and -12 degrees. The answer comes from hi, the smallest turn known to be
    // within the target.
    double lo = -(under - 1) * kDeg6, hi = -under * kDeg6, hiArea = underArea;
    for (int b = 0; b < 6; ++b) {
      double mid = (lo + hi) / 2, m = look.areaAt(mid);
      if (m <= target) {
        hi = mid;
        hiArea = m;
      } else {
        lo = mid;
      }
    }
    r.turn = hi;
    r.area = hiArea;
  } else if (best < kInf) {
    r.turn = bestTurn;
    r.area = best;
  } else {
    r.found = false;
  }
  return r;
}

}  // namespace

// Cuts the start disc, then repeats look, turn, move and cut until no direction is open or the
// tool has run too far without useful removal. The start point is always in points, so the caller
// can tell a pass that went nowhere by its size of 1.
void traceAdaptivePass(AdaptiveGrid& g, const AdaptiveOptions& options, Vec2 p, double heading,
                       double maxStep, Polyline& points) {
  const double s = options.climb ? -1 : 1;
  const double minStep = g.cell / 2;
  double step = maxStep, lowRun = 0;
  std::size_t keep = 1;
  cutDisc(g, p);
  points.assign(1, p);
  for (std::int64_t iter = 1; iter <= kMaxTraceSteps; ++iter) {
    if (iter % 1024 == 0) checkOpStopRequest();
    // The cells a step should remove: with a stepover of 2, cells of 0.1 and a step of 0.5 the
    // target is 20 * 5 = 100. It must be worked out anew in each round because the step changes.
    const double target = (options.stepover / g.cell) * (step / g.cell);
    const AdaptiveLook look{g, p, heading, s, step};
    double a0 = look.areaAt(0);
    const AdaptiveTurn chosen =
        a0 <= target ? adaptiveTurnIntoStock(look, a0, target) : adaptiveTurnAway(look, target);
    if (!chosen.found) {
      // A shorter step may still fit where the longer one left the area; the pass ends only when
      // the shortest fails as well.
      if (step <= minStep + 1e-9) break;
      step = std::max(step / 2, minStep);
      continue;
    }
    const double turn = chosen.turn, area = chosen.area;
    // A sharp turn is tried again at half the step, so that corners are followed by short moves.
    // Neither p nor the heading has changed yet, so the retry starts from the same place.
    if (!chosen.atOnce && std::abs(turn) > kDeg24 && step > minStep + 1e-9) {
      step = std::max(step / 2, minStep);
      continue;
    }
    heading += s * turn;
    p = p + step * Vec2{std::cos(heading), std::sin(heading)};
    // A step is judged by what it removed: the rim's partly cut cells stay under the tool as
    // engagement, and a pass counting them would run on through cleared area.
    double removed = cutDisc(g, p);
    points.push_back(p);
    // keep remembers the last point that did useful work, and the final resize drops the idle tail
    // after it. With a radius of 3 and steps of 0.75, the fifth idle step in a row brings lowRun
    // above 3 and ends the pass.
    if (std::min(area, removed) >= 0.03 * target) {
      lowRun = 0;
      keep = points.size();
    } else {
      lowRun += step;
      if (lowRun > options.radius) break;
    }
    // The step grows back by doubling, so one tight spot doesn't leave the rest of the pass with
    // short moves.
    step = std::min(2 * step, maxStep);
  }
  points.resize(keep);
}

std::vector<std::pair<std::int64_t, std::int64_t>> cyclicRuns(const std::vector<bool>& flags,
                                                              bool value) {
  std::vector<std::pair<std::int64_t, std::int64_t>> runs;
  auto n = static_cast<std::int64_t>(flags.size());
  std::int64_t first = -1;
  // Starting where the value begins after a different one keeps a run that crosses the end of the
  // ring in one piece: flags 1, 1, 0, 1 for true give the single run (3, 3). When all flags are
  // equal, or there are none, no such place exists.
  for (std::int64_t i = 0; i < n && first < 0; ++i)
    if (flags[i] == value && flags[(i + n - 1) % n] != value) first = i;
  if (first < 0) return runs;
  std::int64_t k = 0;
  while (k < n) {
    std::int64_t i = (first + k) % n;
    if (flags[i] != value) {
      ++k;
      continue;
    }
    std::int64_t len = 0;
    while (k < n && flags[(first + k) % n] == value) {
      ++len;
      ++k;
    }
    runs.emplace_back(i, len);
  }
  return runs;
}

std::vector<WallPass> wallPasses(const AdaptiveGrid& g, const PolygonSet& region, double radius) {
  std::vector<WallPass> walls;
  if (g.nx == 0) return walls;
  // The test disc is slightly smaller than the tool, so that cells at its rim don't count as
  // material: 10 cells become 8.5. For small tools it keeps at least half the radius, so 2 cells
  // become 1.
  double rCells = std::max(g.radiusCells - 1.5, 0.5 * g.radiusCells);
  for (const Polyline& ring : region) {
    if (ring.size() < 3) continue;
    Polyline dense;
    for (std::size_t i = 0; i < ring.size(); ++i) {
      Vec2 a = ring[i], b = ring[(i + 1) % ring.size()];
      // Points lie at most two cells apart, and an edge needing more than a million pieces stays
      // whole. Each edge leaves out its end point, which the next edge adds as its start.
      double pieces = std::max(1.0, std::ceil(length(b - a) / (2 * g.cell)));
      if (!(pieces <= 1e6)) pieces = 1;
      auto m = static_cast<std::int64_t>(pieces);
      for (std::int64_t j = 0; j < m; ++j)
        dense.push_back(a + (static_cast<double>(j) / pieces) * (b - a));
    }
    auto n = static_cast<std::int64_t>(dense.size());
    std::vector<bool> flags(n);
    std::int64_t set = 0;
    for (std::int64_t k = 0; k < n; ++k) {
      flags[k] = discTouchesMaterial(g, dense[k], rCells);
      set += flags[k] ? 1 : 0;
    }
    if (set == 0) continue;
    auto segLen = [&](std::int64_t k) {  // from dense point k to the next
      return length(dense[(k + 1) % n] - dense[k]);
    };
    if (set < n) {
      for (auto [u, l] : cyclicRuns(flags, false)) {
        double gap = 0;
        // Starting at -1 counts the segment leading into the gap as well, so l unflagged points
        // give l + 1 segments. The double modulo keeps the index valid when u is 0.
        for (std::int64_t k = -1; k < l; ++k) gap += segLen(((u + k) % n + n) % n);
        // Gaps shorter than four radii are cut through as wall, which saves leaving the wall and
        // entering it again. Filling them can complete the ring, hence the new count below.
        if (gap < 4 * radius)
          for (std::int64_t k = 0; k < l; ++k) flags[(u + k) % n] = true;
      }
      set = std::count(flags.begin(), flags.end(), true);
    }
    if (set == n) {
      walls.push_back({ring, true});
      continue;
    }
    for (auto [u, l] : cyclicRuns(flags, true)) {
      double ext = 0;
      // Each open wall pass is lengthened by about half a radius at both ends, over points without
      // material, so that it starts and ends beyond the stock. It stops early at a flagged point
      // or when a single point of the ring would remain.
      while (ext < 0.5 * radius && l < n - 1 && !flags[(u + n - 1) % n]) {
        u = (u + n - 1) % n;
        ext += segLen(u);
        ++l;
      }
      ext = 0;
      while (ext < 0.5 * radius && l < n - 1 && !flags[(u + l) % n]) {
        ext += segLen((u + l - 1) % n);
        ++l;
      }
      // A single point has no length to cut.
      if (l <= 1) continue;
      WallPass w;
      for (std::int64_t k = 0; k < l; ++k) w.points.push_back(dense[(u + k) % n]);
      walls.push_back(std::move(w));
    }
  }
  return walls;
}

AdaptiveResult adaptiveClear(const PolygonSet& region, const AdaptiveOptions& options, Vec2 pos) {
  return adaptiveClearWithin(region, options, pos, kMaxAdaptiveIterations);
}

AdaptiveResult adaptiveClearWithin(const PolygonSet& region, const AdaptiveOptions& options,
                                   Vec2 pos, std::int64_t iterations) {
  AdaptiveResult result;
  AdaptiveGrid g = buildAdaptiveGrid(region, options);
  if (g.nx == 0) return result;
  // The walls must be found before any disc is cut, because they are the places where the grid
  // still shows material.
  result.walls = wallPasses(g, region, options.radius);
  if (!g.hasInside) return result;
  const double maxStep = std::max(0.25 * options.radius, 1.5 * g.cell);
  std::vector<Area> areas = insideAreas(g);
  bool useFlood = false, ended = false;
  Polyline points;
  // Each round counts towards the limit, including those that only skip an area or give up a
  // start.
  for (std::int64_t iter = 1; iter <= iterations; ++iter) {
    if (iter % 16 == 0) checkOpStopRequest();
    AdaptivePass pass;
    std::int64_t f = -1;
    bool flooded = false;
    // The flood search starts from the cleared cell nearest the tool, so it is used only once a
    // pass or an entry has cut something. A frontier it finds may be linked without lifting; one
    // from the plain search below is reached by a retract.
    if (useFlood) {
      f = nearestFrontierByFlood(g, nearestClearCell(g, pos));
      flooded = f >= 0;
    }
    if (f < 0) f = nearestFrontierCell(g, pos);
    if (f < 0) {
      Area* next = nullptr;
      double bestD = kInf;
      for (Area& a : areas) {
        if (a.done) continue;
        double d = lengthSquared(cellCentre(g, a.seed) - pos);
        if (d < bestD) {
          bestD = d;
          next = &a;
        }
      }
      if (!next) {
        ended = true;
        break;
      }
      // Set before the checks below, so an area that is skipped or yields no frontier is not
      // picked again.
      next->done = true;
      if (std::none_of(next->cells.begin(), next->cells.end(),
                       [&](std::int32_t c) { return g.uncutNear[c] != 0; }))
        continue;
      Vec2 seed = cellCentre(g, next->seed);
      double r = std::min(options.entryRadiusMax,
                          static_cast<double>(g.wallDist[next->seed]) - g.insideMin - g.cell);
      // The entry circle is limited by the room around the seed. With a wall distance of 5,
      // insideMin 3 and cells of 0.1, r is at most 1.9, which passes for a tool radius of 3
      // because the limit is 0.6. Anything smaller becomes a plunge with r = 0.
      if (!(r >= 0.2 * options.radius)) {
        r = 0;
        cutDisc(g, seed);
      } else {
        // Discs at most 0.75 of a cell apart stand for the helix: r = 1.9 with cells of 0.1 gives
        // n = 160.
        double n = std::max(8.0, std::ceil(2 * std::numbers::pi * r / (0.75 * g.cell)));
        for (double k = 0; k <= n; ++k) {
          double t = 2 * std::numbers::pi * k / n;
          cutDisc(g, seed + r * Vec2{std::cos(t), std::sin(t)});
        }
      }
      pos = seed + Vec2{r, 0};
      useFlood = true;
      f = nearestFrontierByFlood(g, nearestClearCell(g, pos));
      if (f < 0) continue;
      pass.kind = pkHelix;
      pass.entryCentre = seed;
      pass.entryRadius = r;
      flooded = true;
    }
    std::int64_t start = chooseChainStart(g, f, options.climb, pos);
    Vec2 sp = cellCentre(g, start);
    // An entry without a link path gets a straight link, since the tool is already down in its own
    // opening. Other passes without one fall back to a retract.
    if (pass.kind == pkHelix || flooded) {
      pass.link = findLinkPath(g, pos, sp);
      if (pass.link.empty()) {
        if (pass.kind == pkHelix)
          pass.link = {pos, sp};
        else
          pass.kind = pkRetract;
      } else if (pass.kind != pkHelix) {
        pass.kind = pkLinked;
      }
    } else {
      pass.kind = pkRetract;
    }
    Vec2 grad = engagementGradient(g, start);
    // The heading is square to the gradient: a quarter turn left of it for climb, which puts the
    // stock on the right, and a quarter turn right otherwise. This matches the sign s gives to
    // turns in the trace.
    double heading = options.climb ? std::atan2(grad.x, -grad.y) : std::atan2(-grad.x, grad.y);
    std::int64_t before = g.remaining;
    traceAdaptivePass(g, options, sp, heading, maxStep, points);
    // A start that gains fewer than 2 cells is marked spent and dropped. An entry is kept even
    // then, because its opening has been cut in the grid and the result must contain it; it needs
    // at least one point.
    if (points.size() < 2 || before - g.remaining < 2) {
      markSpent(g, start);
      if (pass.kind != pkHelix) continue;
      if (points.size() < 2) points = {sp};
    }
    pass.points = points;
    pos = pass.points.back();
    result.passes.push_back(std::move(pass));
    useFlood = true;
  }
  // Leftover material is accepted when the search itself ran dry; only a run cut short by the
  // limit raises the error.
  if (!ended && g.remaining > 0)
    throw ValueError("stepover " + numberText(options.stepover) + " mm: more than " +
                     std::to_string(iterations) + " adaptive passes");
  return result;
}

}  // namespace torlen
