/*
 * Decides whether the tool can cross from a to b inside the carve, and at what height. linkHeight
 * samples the link and shrinks one running clearance r to the smallest distance found;
 * heightWithClearance turns that into a depth and compares the time with a retract. Infinity tells
 * the caller to retract.
 */
#include "toolpaths/generators/link_height.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/polygon/polygon.h"
#include "toolpaths/generators/pass_depths.h"

namespace torlen {
namespace {

constexpr double kLinkRapidRate = 3000;  // mm/min
constexpr double kNever = std::numeric_limits<double>::infinity();
// Samples along one link; a link needing more retracts.
constexpr std::int64_t kMaxLinkSamples = 1000000;

// The link height once the least clearance r along the link of length d is known.
double heightWithClearance(Vec3 a, Vec3 b, double d, double r, double depthLimit,
                           const LinkContext& ctx) {
  double m = ctx.margin, t0 = ctx.tipRadius, k = std::tan(ctx.halfAngle);
  // The depth at which the cone just fills the clearance: r = 2.02, margin 0.01, no tip radius and
  // a 45 degree half angle give 2. The first case also avoids dividing by a slope near zero.
  double depth = (t0 >= r - 2 * m || ctx.halfAngle <= 1e-6)
                     ? std::min(depthLimit, 0.0)
                     : std::min(depthLimit, (r - 2 * m - t0) / k);
  // Not lower than either end, so the tool rises or stays level at a and goes down at b.
  double h = std::max({ctx.carveTop - depth, a.z, b.z});
  if (h > ctx.carveTop - 0.01) return kNever;
  double plunge = std::max(ctx.plungeRate, 1.0), feed = std::max(ctx.feedRate, 1.0);
  double link = (h - a.z) / kLinkRapidRate + d / feed + (h - b.z) / plunge;
  double retract =
      (ctx.lowLiftZ - a.z) / kLinkRapidRate + d / kLinkRapidRate + (ctx.lowLiftZ - b.z) / plunge;
  // Times are in minutes, so the allowance is one second.
  if (link > retract + 1.0 / 60) return kNever;
  return h;
}

}  // namespace

double linkHeight(Vec3 a, Vec3 b, double depthLimit, const LinkContext& ctx) {
  Vec2 pa{a.x, a.y}, pb{b.x, b.y};
  double d = length(pb - pa);
  if (d < 1e-9) return std::max(a.z, b.z);
  double m = ctx.margin, t0 = ctx.tipRadius, k = std::tan(ctx.halfAngle);
  // Starts at the clearance that depthLimit needs. More room would not allow a deeper link, so
  // larger distances need no tracking.
  double r = depthLimit * k + t0 + 2 * m;
  double q = std::max(ctx.step / 2, 0.02);
  double samples = std::ceil(d / q);
  // Checked while still a double, since NaN or a huge count cannot be converted to an integer.
  if (std::isnan(samples) || samples > static_cast<double>(kMaxLinkSamples)) return kNever;
  std::int64_t n = std::max<std::int64_t>(1, static_cast<std::int64_t>(samples));
  // Reads r by reference and so sees each new minimum. A clearance below the sample spacing is
  // refused too, as a segment could come nearer between two samples.
  auto tooClose = [&] { return r <= t0 + 2 * m || r < q; };
  if (ctx.grid) {
    for (std::int64_t i = 0; i <= n; ++i) {
      Vec2 p = pa + (static_cast<double>(i) / n) * (pb - pa);
      r = std::min(r, gridDistance(*ctx.grid, p, r));
      if (tooClose()) return kNever;
    }
    return heightWithClearance(a, b, d, r, depthLimit, ctx);
  }
  // A segment outside the link's box widened by r is farther than r from every sample and cannot
  // lower the minimum, so it is dropped once before sampling.
  Rect box{std::min(pa.x, pb.x) - r, std::min(pa.y, pb.y) - r, std::max(pa.x, pb.x) + r,
           std::max(pa.y, pb.y) + r};
  std::vector<std::pair<Vec2, Vec2>> near;
  for (const auto& s : ctx.boundary) {
    if (std::max(s.first.x, s.second.x) < box.minX || std::min(s.first.x, s.second.x) > box.maxX ||
        std::max(s.first.y, s.second.y) < box.minY || std::min(s.first.y, s.second.y) > box.maxY)
      continue;
    near.push_back(s);
  }
  for (std::int64_t i = 0; i <= n; ++i) {
    Vec2 p = pa + (static_cast<double>(i) / n) * (pb - pa);
    for (const auto& s : near) r = std::min(r, distToSegment(s.first, s.second, p));
    if (tooClose()) return kNever;
  }
  return heightWithClearance(a, b, d, r, depthLimit, ctx);
}

}  // namespace torlen
