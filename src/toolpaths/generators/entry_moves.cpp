/*
 * Brings the tool down to the cutting level, or across to the next cut without retracting. Both
 * entries travel at safe Z, then go down by rapid to entryZ if that lies above cutZ, and plunge or
 * spiral the rest. Moves start from the last point of the toolpath, so the order of calls matters.
 * A feed of 0 stands for the tool's own rate.
 */
#include "toolpaths/generators/entry_moves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry/polygon/polygon.h"
#include "toolpaths/generators/pass_depths.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

constexpr double kRapidRate = 3000;  // mm/min

void rapidDownTo(Toolpath& tp, double z) {
  Vec3 at = lastToolpathPoint(tp);
  // Only ever moves down: a tool already at or below z stays where it is.
  if (at.z > z + 1e-9) addRapid(tp, at.x, at.y, z);
}

}  // namespace

void retractAndEnter(Vec2 point, EntryContext& ctx) {
  Toolpath& tp = *ctx.toolpath;
  travelAtSafeZ(tp, point.x, point.y);
  if (ctx.entryZ > ctx.cutZ + 1e-9) rapidDownTo(tp, ctx.entryZ);
  addPlunge(tp, point.x, point.y, ctx.cutZ, 0);
}

void helixEntry(Vec2 centre, double radius, EntryContext& ctx) {
  Vec2 east = centre + Vec2{radius, 0};
  Vec2 west = centre - Vec2{radius, 0};
  // The negated comparisons also send NaN to the plain plunge, before radius or drop is used in a
  // division.
  if (!(radius > 1e-9) || !(ctx.entryZ > ctx.cutZ + 1e-9)) {
    retractAndEnter(east, ctx);
    return;
  }
  Toolpath& tp = *ctx.toolpath;
  travelAtSafeZ(tp, east.x, east.y);
  rapidDownTo(tp, ctx.entryZ);
  double drop = ctx.entryZ - ctx.cutZ;
  // Half a turn descends pi * radius * slope: radius 2 and slope 0.05 give 0.314, so a drop of 1
  // needs 4 half turns. A slope of 0 makes the quotient infinite and raises the ValueError. The
  // 1e-9 stops rounding from adding a half turn to an exact fit.
  std::int64_t n = std::max<std::int64_t>(
      1, checkedCount(std::ceil(drop / (std::numbers::pi * radius * ctx.slope) - 1e-9),
                      kMaxHelixHalfTurns, "Spiral angle", "half turns"));
  for (std::int64_t i = 1; i <= n; ++i) {
    Vec2 to = i % 2 == 1 ? west : east;
    double z = ctx.entryZ + static_cast<double>(i) / n * (ctx.cutZ - ctx.entryZ);
    addArc(tp, {to.x, to.y, z}, centre, ctx.arcDirection, ctx.plungeFeed);
  }
  // One full turn at cutZ, ending east.
  int arcs = n % 2 == 0 ? 2 : 3;
  for (int i = 1; i <= arcs; ++i) {
    Vec2 to = (n + i) % 2 == 1 ? west : east;
    addArc(tp, {to.x, to.y, ctx.cutZ}, centre, ctx.arcDirection, 0);
  }
}

void feedLinkWithLift(const Polyline& link, EntryContext& ctx) {
  if (link.size() < 2) return;
  double total = polylineLength(link, false);
  if (total < 1e-9) return;
  Toolpath& tp = *ctx.toolpath;
  if (ctx.lift <= 1e-9) {
    for (std::size_t i = 1; i < link.size(); ++i) addFeed(tp, link[i].x, link[i].y, ctx.cutZ, 0);
    return;
  }
  // Lift 1 and flatRadius 3 give a rise over 4. On a link of length 6 that is cut to 3, so the
  // rise and the descent meet in the middle.
  double c = std::min(std::max(4 * ctx.lift, ctx.flatRadius), total / 2);
  auto heightAt = [&](double s) {
    return ctx.cutZ + ctx.lift * std::min({1.0, s / c, (total - s) / c});
  };
  double walked = 0;
  for (std::size_t i = 1; i < link.size(); ++i) {
    Vec2 a = link[i - 1], b = link[i];
    double len = length(b - a);
    if (len < 1e-9) continue;
    double top = ctx.cutZ + ctx.lift;
    // The height profile bends at these two distances, so points are added there. Without them a
    // link of two points would run flat at cutZ, as both its ends have no lift.
    double marks[2] = {c, total - c};
    for (int k = 0; k < 2; ++k) {
      double m = marks[k];
      // On a short link both bends fall on the middle, and one point is enough.
      if (k == 1 && std::abs(marks[1] - marks[0]) <= 1e-9) break;
      if (m > walked + 1e-9 && m < walked + len - 1e-9) {
        Vec2 p = a + (m - walked) / len * (b - a);
        addFeed(tp, p.x, p.y, top, 0);
      }
    }
    walked += len;
    addFeed(tp, b.x, b.y, heightAt(walked), 0);
  }
}

bool preferFeedLink(double length, const EntryContext& ctx) {
  double drop = std::max(ctx.entryZ - ctx.cutZ, 0.0);
  // Times are in minutes. With safeZ 5, entryZ 0, cutZ -5, length 30 and plungeFeed 300, the
  // retract takes 50 / 3000 + 5 / 300 = 0.033; a link at 1000 mm/min takes 0.03 and is preferred.
  double retract = ((ctx.safeZ - ctx.cutZ) * 2 + length) / kRapidRate + drop / ctx.plungeFeed;
  double link = length / ctx.feedRate;
  return link <= 1.25 * retract;
}

void moveToward(Toolpath& toolpath, Vec3 target, double clearanceZ) {
  Vec3 at = lastToolpathPoint(toolpath);
  if (std::abs(target.x - at.x) <= 1e-9 && std::abs(target.y - at.y) <= 1e-9) {
    // The comparison is exact, so target.z must carry the very value passed as clearanceZ; a
    // recomputed height that differs by rounding becomes a plunge move.
    if (target.z > at.z && target.z == clearanceZ)
      addRapid(toolpath, target);
    else
      addPlunge(toolpath, target, 0);
  } else {
    addFeed(toolpath, target, 0);
  }
}

}  // namespace torlen
