/*
 * Turns vectors into the moves of a profile cut. profileToolpath checks the heights and calls
 * generateProfile once, or twice when a finishing pass follows, and joins the moves.
 * generateProfile parts closed from open vectors, and addClosedCuts and addOpenCuts offset them
 * into ProfileCut records in which direction, start, leads and tabs are settled. cutOrder then
 * sorts the records and emitCut writes the passes of each, so whatever depends on the vector must
 * be in the record before the first move is written.
 */
#include "toolpaths/profile/profile_operation.h"

#include <algorithm>
#include <cmath>

#include "base/errors.h"
#include "geometry/polygon/polygon.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/profile/bounds_grid.h"
#include "toolpaths/profile/profile_steps.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

constexpr double kProfileRapidRate = 3000;  // mm/min, of the time estimate

// There may be fewer ids than vectors, or none; a vector without one gets 0, for which
// leadPosition finds no lead placed by hand.
std::int64_t idOf(std::span<const std::int64_t> ids, std::size_t i) {
  return i < ids.size() ? ids[i] : 0;
}

Rect boundsOf(const Polyline& points) {
  Rect r;
  for (Vec2 p : points) r = includePoint(r, p);
  return r;
}

// Whether the cut runs as the offset gave it: outer loops anticlockwise, holes clockwise.
bool keepsOffsetDirection(const ProfileParams& p) { return profileRunsReversed(p); }

// The closed vectors, flattened, indexed by their first vertices.
struct ClosedSources {
  // flat, ids and the items of firsts run parallel, so the index from match serves all three.
  std::vector<Polyline> flat;
  std::vector<std::int64_t> ids;
  BoundsGrid firsts;

  // The vector whose first vertex is nearest to any point of the loop, the first of ties.
  int match(const Polyline& loop) const { return firsts.nearestToAny(loop); }
};

ClosedSources closedSources(const std::vector<Path>& closed, std::vector<std::int64_t> ids,
                            double tol) {
  std::vector<Polyline> flat;
  std::vector<Rect> firsts;
  flat.reserve(closed.size());
  for (const Path& p : closed) {
    flat.push_back(flattenPath(p, tol));
    Vec2 f = firstPoint(p);
    // A box of one point, since nearestToAny measures to the minimum corner of a box.
    firsts.push_back(Rect{f.x, f.y, f.x, f.y});
  }
  return {std::move(flat), std::move(ids), BoundsGrid(firsts)};
}

void addClosedCuts(const std::vector<Path>& closed, const std::vector<std::int64_t>& ids,
                   double radius, const ProfileParams& params, const CutSetup& setup, Toolpath& tp,
                   std::vector<ProfileCut>& cuts) {
  double tol = setup.tolerance;
  double d = radius + params.allowance;
  PolygonSet polygons = pathsToPolygons(closed, tol);
  PolygonSet loops = params.side == csOutside  ? offsetPolygons(polygons, d, tol, jkRound, {})
                     : params.side == csInside ? offsetPolygons(polygons, -d, tol, jkRound, {})
                                               : polygons;
  // An inside profile can leave nothing, as a slot 5 wide does with a radius of 3.
  if (loops.empty()) return;
  WasteRegion waste(loops, params.side, tol);
  ClosedSources sources = closedSources(closed, ids, tol);
  bool keep = keepsOffsetDirection(params);
  for (Polyline& raw : loops) {
    // Offsetting can join or split loops and leaves no link to the vectors, so the source is
    // looked up again by distance. An empty loop finds none and is passed over.
    int s = sources.match(raw);
    if (s < 0) continue;
    const Polyline& source = sources.flat[s];
    Polyline loop = alignLoopStart(raw, source, tol);
    if (!keep) {
      std::reverse(loop.begin(), loop.end());
      // Reversing puts the starting point last, so the loop is aligned a second time.
      loop = alignLoopStart(loop, source, tol);
    }
    bool ccw = isCounterClockwise(loop);
    ProfileCut cut;
    cut.closed = true;
    cut.sourceId = sources.ids[s];
    // Off the line the waste lies right of a conventional cut, inside and outside profiles alike,
    // and left of the opposite one; reverse turns the run round and so swaps the sides.
    cut.leadOnRight =
        params.side == csOnLine ? !ccw : (params.direction == cdConventional) != params.reverse;
    cut.againstSource = isCounterClockwise(source) != ccw;
    LeadPlacementInput in;
    // The input merely points to the loop, the source, the settings and the waste, which all
    // outlive the call; the result holds copies and can be moved from.
    in.loop = &loop;
    in.source = &source;
    in.id = cut.sourceId;
    in.side = params.side;
    in.leadOnRight = cut.leadOnRight;
    in.againstSource = cut.againstSource;
    in.lead = &params.lead;
    in.tolerance = tol;
    in.waste = &waste;
    LeadPlacement placed = placeLead(in);
    if (placed.dropped) ++tp.leadsDropped;
    cut.points = std::move(placed.loop);
    cut.overlap = placed.overlap;
    cut.startFraction = placed.startFraction;
    cut.lead = std::move(placed.lead);
    if (params.tabs.enabled) {
      auto hand = static_cast<std::int64_t>(handTabPositions(params.tabs, cut.sourceId).size());
      // Measured on the placed loop. Where the tabs do not fit, emitCut leaves all of them off
      // this cut, and the toolpath counts it.
      cut.tabsFit = tabsFit(params.tabs, hand, polylineLength(cut.points, true));
      if (!cut.tabsFit) ++tp.tabsDropped;
    }
    // Built only after placement, so that path and points start at the same place; emitCut uses
    // one or the other depending on the pass.
    cut.path = pathFromPolyline(cut.points, 1.1 * tol, true);
    cuts.push_back(std::move(cut));
  }
}

void addOpenCuts(const std::vector<Path>& open, double radius, const ProfileParams& params,
                 double tol, std::vector<ProfileCut>& cuts) {
  double d = radius + params.allowance;
  bool keep = keepsOffsetDirection(params);
  for (const Path& path : open) {
    Polyline flat = flattenPath(path, tol);
    std::vector<Polyline> lines;
    if (params.side == csOnLine)
      lines = {flat};
    else
      lines = offsetPolyline(flat, params.side == csOutside ? d : -d, tol, jkRound, {});
    for (Polyline& line : lines) {
      // A cut of coincident points has no direction: no cut and no plunge.
      if (line.size() < 2 || polylineLength(line, false) < 1e-9) continue;
      if (!keep) std::reverse(line.begin(), line.end());
      ProfileCut cut;
      cut.leadOnRight =
          params.side == csOnLine ? false : (params.direction == cdConventional) != params.reverse;
      cut.lead = params.lead;
      // Positions placed by hand are fractions of a closed perimeter and mean nothing here; an
      // open cut starts at its end point, with no search for room.
      cut.lead.positions.clear();
      // Has to come before the points are moved out of line.
      cut.path = pathFromPolyline(line, 1.1 * tol, false);
      cut.points = std::move(line);
      cuts.push_back(std::move(cut));
    }
  }
}

// Nearest first from home; with partsFirst, cuts inside more closed cuts first.
std::vector<int> cutOrder(const std::vector<ProfileCut>& cuts, const CutSetup& setup) {
  std::vector<Vec2> firsts;
  firsts.reserve(cuts.size());
  for (const ProfileCut& c : cuts) firsts.push_back(c.points.front());
  std::vector<int> order = nearestOrder(firsts, {setup.homeX, setup.homeY});
  if (!setup.cutOrder.partsFirst) return order;
  std::vector<Rect> boxes;
  boxes.reserve(cuts.size());
  // Open cuts get an empty box, which the grid leaves out, so that box numbers still match cut
  // numbers.
  for (const ProfileCut& c : cuts) boxes.push_back(c.closed ? boundsOf(c.points) : Rect{});
  BoundsGrid index(boxes);
  // count[m] is the number of closed cuts around the first point of cut m; the grid narrows the
  // candidates and pointInPolygon decides.
  std::vector<int> count(cuts.size(), 0), near;
  for (std::size_t m = 0; m < cuts.size(); ++m) {
    index.itemsAt(firsts[m], near);
    for (int k : near)
      if (k != static_cast<int>(m) && pointInPolygon(cuts[k].points, firsts[m])) ++count[m];
  }
  // A hole with count 1 goes before its outline with count 0, so a part is not cut loose before
  // its holes are done. The stable sort keeps the nearest-first order among equal counts.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return count[b] < count[a]; });
  return order;
}

// With from 1 the first point is left out, because the tool already stands there.
void feedPoints(Toolpath& tp, const Polyline& points, const std::vector<double>& heights,
                std::size_t from) {
  for (std::size_t i = from; i < points.size(); ++i)
    addFeed(tp, points[i].x, points[i].y, heights[i], 0);
}

void feedSlice(Toolpath& tp, const std::vector<SlicePoint>& slice) {
  for (const SlicePoint& p : slice) addFeed(tp, p.x, p.y, p.z, 0);
}

// Goes straight up from where the last move ended, which after an overlap or a lead-out is not the
// start of the cut.
void riseToSafeZ(Toolpath& tp) {
  Vec3 at = lastToolpathPoint(tp);
  addRapid(tp, at.x, at.y, tp.safeZ);
}

struct PassContext {
  const ProfileParams* params = nullptr;
  double topZ = 0;
  double tabTop = 0;
  double radius = 0;
  double tolerance = 0.01;
  std::vector<double> levels;  // heights of the passes
};

// Writes all passes of one cut, which needs at least two points. With a lead each pass is a round
// of its own, without a ramp: plunge at the far end of the lead, lead in, cut, overlap, lead out,
// rise. Without a lead a closed cut stays down between passes and descends from the previous
// level, while an open cut rises and returns to its start each time.
void emitCut(Toolpath& tp, const ProfileCut& cut, const PassContext& ctx) {
  const ProfileParams& params = *ctx.params;
  const Polyline& pts = cut.points;
  std::size_t n = pts.size();
  Vec2 p0 = pts[0];
  Vec2 t0 = unitDirection(p0, pts[1]);
  Vec2 end = cut.closed ? p0 : pts[n - 1];
  Vec2 e = cut.closed ? unitDirection(pts[n - 1], p0) : unitDirection(pts[n - 2], pts[n - 1]);
  if (cut.overlap > 0) {
    // Only the end point and its direction are wanted here, for the lead-out, so zero heights will
    // do; each pass takes the prefix again with its own heights.
    CutPrefix pre = pathPrefix(pts, std::vector<double>(n, 0.0), cut.overlap);
    if (!pre.points.empty()) end = pre.points.back(), e = pre.direction;
  }
  Vec2 nIn = cut.leadOnRight ? rightNormal(t0) : leftNormal(t0);
  Vec2 nOut = cut.leadOnRight ? rightNormal(e) : leftNormal(e);
  std::vector<Vec2> leadIn = leadInPoints(p0, t0, nIn, cut.lead);
  std::vector<Vec2> leadOut = leadOutPoints(end, e, nOut, cut.lead);
  Vec2 entry = leadIn.empty() ? p0 : leadIn[0];
  travelAtSafeZ(tp, entry.x, entry.y);
  bool ramping = params.ramp.kind != rkNone && params.ramp.distance > 0;
  double rampStart = 0;
  double zTop = ctx.topZ - params.startDepth;
  double zPrev = zTop;
  std::vector<double> hand = handTabPositions(params.tabs, cut.sourceId);
  for (std::size_t pass = 0; pass < ctx.levels.size(); ++pass) {
    double z = ctx.levels[pass];
    bool last = pass + 1 == ctx.levels.size();
    // With tab tops at -7 a pass at -5 runs through and one at -10 gets tabs. The 1e-9 keeps a
    // level that equals the tab top from getting any.
    bool tabsHere = cut.closed && cut.tabsFit && params.tabs.enabled && z < ctx.tabTop - 1e-9;
    TabbedPass tabbed;
    if (tabsHere)
      tabbed = applyTabs(pts, true, z, ctx.tabTop, params.tabs, hand, cut.againstSource,
                         cut.startFraction, ctx.radius);
    else
      tabbed = {pts, std::vector<double>(n, z)};
    if (!leadIn.empty()) {
      // The first pass is already above the entry, from the travel before the loop.
      if (pass > 0) travelAtSafeZ(tp, entry.x, entry.y);
      addPlunge(tp, entry.x, entry.y, z, 0);
      for (std::size_t i = 1; i < leadIn.size(); ++i) addFeed(tp, leadIn[i].x, leadIn[i].y, z, 0);
      addFeed(tp, p0.x, p0.y, z, 0);
      if (!tabsHere) {
        emitPathAtZ(tp, cut.path, z, ctx.tolerance);
        if (cut.overlap > 0) {
          CutPrefix pre = pathPrefix(pts, tabbed.heights, cut.overlap);
          feedPoints(tp, pre.points, pre.heights, 0);
        }
      } else {
        // Tabs change the height along the loop, which cut.path at a single z cannot carry, so the
        // points are fed one by one and the loop is closed by hand.
        feedPoints(tp, tabbed.points, tabbed.heights, 1);
        addFeed(tp, tabbed.points[0].x, tabbed.points[0].y, tabbed.heights[0], 0);
        if (cut.overlap > 0) {
          CutPrefix pre = pathPrefix(tabbed.points, tabbed.heights, cut.overlap);
          feedPoints(tp, pre.points, pre.heights, 0);
        }
      }
      for (Vec2 p : leadOut) addFeed(tp, p.x, p.y, z, 0);
      riseToSafeZ(tp);
      continue;
    }
    if (!cut.closed && pass > 0) {
      travelAtSafeZ(tp, p0.x, p0.y);
      zPrev = zTop;
    }
    if ((pass == 0 && cut.closed) || !cut.closed) {
      if (ramping) {
        // Starting 0.5 above the start depth, the tool is already on the slope when it meets the
        // material. An open cut does this on each pass, a closed one only on its first.
        zPrev = zTop + 0.5;
        addRapid(tp, p0.x, p0.y, zPrev);
      } else {
        addPlunge(tp, p0.x, p0.y, z, 0);
      }
    } else if (!ramping) {
      // The closed loop ended at its start, so the next level is reached by a plunge on the spot.
      addPlunge(tp, p0.x, p0.y, z, 0);
    }
    const Polyline& tp2 = tabbed.points;
    const std::vector<double>& zs = tabbed.heights;
    double lp = polylineLength(tp2, cut.closed);
    // No ramp is longer than one lap or line.
    double rampLength = std::min(params.ramp.distance, lp);
    if (ramping && !cut.closed) {
      zigzagRamp(tp, tp2, zs, false, 0, rampLength, zPrev, z);
      // The whole line follows at depth and takes away the slope that the ramp left.
      feedSlice(tp, pathSlice(tp2, zs, false, 0, lp));
    } else if (ramping && params.ramp.kind == rkLinear) {
      double s1 = rampStart + rampLength;
      rampAlong(tp, tp2, zs, true, rampStart, s1, zPrev, z);
      feedSlice(tp, pathSlice(tp2, zs, true, s1, s1 + lp));
      // The lap ends where the ramp ended, and the next ramp goes on from there: with a lap of 100
      // and a ramp of 30 the starts are 0, 30, 60, 90 and then 20.
      rampStart = lp > 0 ? s1 - std::floor(s1 / lp) * lp : 0;
    } else if (ramping) {
      zigzagRamp(tp, tp2, zs, true, rampStart, rampLength, zPrev, z);
      feedSlice(tp, pathSlice(tp2, zs, true, rampStart, rampStart + lp));
    } else if (tabsHere) {
      feedPoints(tp, tp2, zs, 1);
      addFeed(tp, tp2[0].x, tp2[0].y, zs[0], 0);
    } else {
      emitPathAtZ(tp, cut.path, z, ctx.tolerance);
    }
    if ((cut.closed && last) || !cut.closed) riseToSafeZ(tp);
    zPrev = z;
  }
}

}  // namespace

// On the line there is no allowance, so roughing and finishing would follow the same path.
bool hasFinishPass(const ProfileParams& params) {
  return finishPassWanted(params.finish) && params.side != csOnLine;
}

std::vector<double> handTabPositions(const TabSettings& tabs, std::int64_t id) {
  std::vector<double> out;
  if (!tabs.manual) return out;
  for (const TabPosition& p : tabs.positions)
    if (p.id == id) out.push_back(p.t);
  return out;
}

// Four tabs of 10 need a loop longer than 40. Tabs placed by hand replace the count, and no tabs
// or tabs without length fit anywhere.
bool tabsFit(const TabSettings& tabs, std::int64_t handCount, double loopLength) {
  std::int64_t n = handCount > 0 ? handCount : tabs.count;
  if (n < 1 || !(tabs.length > 0)) return true;
  return loopLength > static_cast<double>(n) * tabs.length;
}

ToolpathPtr generateProfile(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                            const ProfileParams& params, const CutSetup& setup,
                            const std::string& name, std::span<const std::int64_t> sourceIds) {
  ToolpathPtr tp = newOperationToolpath(name, "Profile", tool, setup);
  std::vector<Path> closed, open;
  std::vector<std::int64_t> closedIds;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const Path& p = paths[i];
    if (p.closed && p.verts.size() > 2) {
      closed.push_back(p);
      // sourceIds counts open vectors too, so the ids of the closed ones are gathered in step with
      // them.
      closedIds.push_back(idOf(sourceIds, i));
    } else if (p.verts.size() > 1) {
      open.push_back(p);
    }
  }
  // Without a tool the radius is 0 and only the allowance moves the cut off the vector.
  double radius = tool ? toolRadius(*tool) : 0;
  ProfileParams run = params;
  if (run.side == csOnLine) run.allowance = 0;
  std::vector<ProfileCut> cuts;
  if (!closed.empty()) addClosedCuts(closed, closedIds, radius, run, setup, *tp, cuts);
  addOpenCuts(open, radius, run, setup.tolerance, cuts);
  if (cuts.empty()) return tp;
  PassContext ctx;
  ctx.params = &run;
  ctx.topZ = setup.topZ;
  // With the surface at 0, a cut depth of 10 and tabs 3 high, the tab tops are at -7.
  ctx.tabTop = setup.topZ - (run.cutDepth - run.tabs.height);
  ctx.radius = radius;
  ctx.tolerance = setup.tolerance;
  // The operation's own pass depth goes first, then the tool's, and 0 is passed on when neither
  // gives one.
  double step = run.passDepth > 0 ? run.passDepth : (tool ? tool->passDepth : 0);
  for (double level : passDepths(run.startDepth, run.cutDepth, step, run.passes))
    ctx.levels.push_back(setup.topZ - level);
  // ctx.params points to the local run, so the context must not be kept beyond this function.
  for (int i : cutOrder(cuts, setup)) emitCut(*tp, cuts[i], ctx);
  updateToolpathSeconds(*tp, kProfileRapidRate);
  return tp;
}

ToolpathPtr profileToolpath(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                            const ProfileParams& params, const CutSetup& setup,
                            const std::string& name, std::span<const std::int64_t> sourceIds) {
  // Written as a negation so that NaN is refused as well as equal heights.
  if (!(setup.safeZ > setup.topZ)) throw ValueError("Safe Z must lie above the material surface");
  if (!hasFinishPass(params)) return generateProfile(paths, tool, params, setup, name, sourceIds);
  ProfileParams rough = params;
  // With an allowance of 0.2 and 0.5 for finishing, roughing stays 0.7 off the vector and
  // finishing cuts at 0.2.
  rough.allowance = params.allowance + params.finish.allowance;
  ProfileParams finish = params;
  finish.passes = PassPlan{pmByHand, 0, 0, {}};
  if (params.finish.reverse) finish.reverse = !finish.reverse;
  ToolpathPtr tp = generateProfile(paths, tool, rough, setup, name, sourceIds);
  ToolpathPtr last = generateProfile(paths, tool, finish, setup, name, sourceIds);
  // Both runs cover the same vectors, so the larger count is reported; a sum would count a cut
  // twice.
  tp->tabsDropped = std::max(tp->tabsDropped, last->tabsDropped);
  tp->leadsDropped = std::max(tp->leadsDropped, last->leadsDropped);
  if (!last->moves.empty()) {
    if (!tp->moves.empty()) {
      // The finishing moves were made for an empty toolpath and know nothing of where roughing
      // ended, so a rise to safe Z comes between.
      Vec3 at = lastToolpathPoint(*tp);
      addRapid(*tp, at.x, at.y, setup.safeZ);
    }
    tp->moves.insert(tp->moves.end(), last->moves.begin(), last->moves.end());
  }
  // The estimate made so far covers roughing only, so it is taken anew over the joined moves.
  updateToolpathSeconds(*tp, kProfileRapidRate);
  return tp;
}

}  // namespace torlen
