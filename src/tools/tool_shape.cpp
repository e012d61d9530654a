/*
 * Answers shape questions about a tool: how high its cutting surface lies at a radius, how wide it
 * is at a height, how deep it reaches and how it looks from the side. Plain kinds are worked out
 * by formula from diameter, tip, angle and corner, while the solid of a profile-based tool comes
 * from the polyline of toolProfile, which profileSolid wraps and solidRadiusAt samples. The side
 * outline draws on both routes, and takes lengths left unset from shankRadius and
 * overallLengthEstimate. No state is kept between calls.
 */
#include "tools/tool_shape.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/constants.h"
#include "tools/tool_outline.h"
#include "tools/tool_profile.h"

namespace torlen {
namespace {

// x when positive, else 0 (NaN too): a neck of no length.
double positivePart(double x) { return x > 0 ? x : 0; }

// r − sqrt(r² − k²): how far above its lowest point a circle of radius r is
// at k across from its centre; r where the root's argument is not positive
// (or NaN).
double sphereHeight(double r, double k) {
  // With r = 3 and k = 1.8, q is 5.76 and the height 3 − 2.4 = 0.6. At the rim rounding may leave
  // q slightly negative, which must not reach the root.
  double q = r * r - k * k;
  return q > 0 ? r - std::sqrt(q) : r;
}

}  // namespace

double toolRadius(const Tool& tool) { return tool.diameter / 2; }

double halfAngle(const Tool& tool) { return tool.includedAngle / 2 * std::numbers::pi / 180; }

std::int64_t threadMillTeeth(const Tool& tool) {
  if (tool.kind != tkThreadMill || !(tool.threadPitch > 0)) return 1;
  if (tool.threadTeeth > 0) return std::min(tool.threadTeeth, kMaxThreadTeeth);
  // The 1e-6 added below absorbs rounding: 10.16 over a pitch of 1.27 counts as 8 rows even when
  // the quotient lands a hair under 8.
  if (!(tool.fluteLength > 0)) return 1;
  // The quotient may be huge or infinite: compare it before it becomes an
  // integer.
  double rows = std::floor(tool.fluteLength / tool.threadPitch + 1e-6);
  // Negated so that NaN, as from an infinite length over an infinite pitch, also takes the limit
  // and never reaches the cast.
  if (!(rows < static_cast<double>(kMaxThreadTeeth))) return kMaxThreadTeeth;
  return std::max<std::int64_t>(static_cast<std::int64_t>(rows), 1);
}

double toolHeightAt(const Tool& tool, double r) {
  double h = std::fabs(r);
  if (std::isnan(h)) return kInf;
  double radius = toolRadius(tool);
  switch (tool.kind) {
    case tkBallNose:
      return h <= radius ? sphereHeight(radius, h) : kInf;
    case tkVBit:
    case tkEngraving:
    case tkDrill: {
      // A tool without a diameter has no outer limit here: its cone goes on widening.
      if (h > radius && radius > 0) return kInf;
      double tip = tool.tipDiameter / 2;
      if (h <= tip) return 0;
      double a = halfAngle(tool);
      // Without a usable angle the flank is upright and tan(a) nears 0. Otherwise a 0.2 mm tip
      // with a 20° included angle gives, at h = 0.5, 0.4 ÷ tan 10° ≈ 2.27.
      return a <= 1e-6 ? kInf : (h - tip) / std::tan(a);
    }
    case tkTaperedBallNose: {
      if (h > radius && radius > 0) return kInf;
      double ball = tool.tipDiameter / 2;
      double a = halfAngle(tool);
      // Ball and cone touch at radius cos(a) × ball and height (1 − sin(a)) × ball, where both
      // formulas agree, so the surface has no step. For a 1 mm tip and a = 5.4° that is radius
      // 0.498 at height 0.453.
      if (h <= std::cos(a) * ball) return sphereHeight(ball, h);
      if (a <= 1e-6) return kInf;
      return (h - std::cos(a) * ball) / std::tan(a) + (1 - std::sin(a)) * ball;
    }
    case tkRadiusedEndMill: {
      // Capped at the radius, where the flat centre vanishes and the shape is a full ball.
      double corner = std::min(tool.cornerRadius, radius);
      if (h > radius) return kInf;
      if (h <= radius - corner) return 0;
      return sphereHeight(corner, h - (radius - corner));
    }
    case tkFormTool:
      if (hasFormProfile(tool)) return formHeightAt(tool, h);
      break;
    default:
      break;
  }
  return h <= radius ? 0 : kInf;
}

// Inverts toolHeightAt for the conical kinds only; a ball nose or radiused end mill gets its full
// radius at any height.
double cutterRadiusAt(const Tool& tool, double z) {
  double radius = toolRadius(tool);
  switch (tool.kind) {
    case tkTaperedBallNose: {
      double ball = tool.tipDiameter / 2;
      double a = halfAngle(tool);
      double ballTop = (1 - std::sin(a)) * ball;
      if (z <= ballTop) {
        // Half the chord of the ball at height z: ball 0.5 and z 0.2 give sqrt(0.25 − 0.09) = 0.4.
        // Below the tip q is negative and the radius 0.
        double q = ball * ball - (ball - z) * (ball - z);
        return q > 0 ? std::sqrt(q) : 0;
      }
      double cone = std::tan(a) * (z - ballTop) + std::cos(a) * ball;
      return std::isnan(cone) ? radius : std::min(cone, radius);
    }
    case tkVBit:
    case tkEngraving:
    case tkDrill: {
      double cone = tool.tipDiameter / 2 + std::tan(halfAngle(tool)) * z;
      return radius > 0 ? std::min(cone, radius) : cone;
    }
    default:
      return radius;
  }
}

// The result only views the points, so the caller must keep them alive and unchanged while using
// it.
ProfileSolid profileSolid(const Tool& tool, std::span<const Vec2> points) {
  ProfileSolid solid;
  solid.points = points;
  for (Vec2 p : points) solid.height = maxSkipNaN(solid.height, p.y);
  solid.neckRadius = points.empty() ? tool.diameter / 2 : points.back().x;
  solid.neckTop = solid.height + tool.neckLength;
  solid.shankRadius = tool.shankDiameter > 0 ? tool.shankDiameter / 2 : solid.neckRadius;
  return solid;
}

// An undercut profile can cross one height several times, so the outermost crossing wins. For the
// segment (12.5, 6) to (8, 8), z = 7 gives 10.25. The 1e-9 margins keep a height exactly on a
// vertex from slipping between two segments.
double solidRadiusAt(const ProfileSolid& solid, double z) {
  if (z < -1e-9) return -1;
  if (z > solid.height + 1e-9)
    return z <= solid.neckTop + 1e-9 ? solid.neckRadius : solid.shankRadius;
  if (solid.points.empty()) return -1;
  double widest = -1;
  auto cross = [&](Vec2 p, Vec2 q) {
    double low = std::min(p.y, q.y), high = std::max(p.y, q.y);
    if (!(z >= low - 1e-9 && z <= high + 1e-9)) return;
    double x =
        high - low >= 1e-9 ? p.x + (q.x - p.x) * (z - p.y) / (q.y - p.y) : std::max(p.x, q.x);
    if (x > widest) widest = x;
  };
  // The solid closes on the axis at the tip.
  Vec2 first = solid.points.front();
  // A thread profile starts at its root radius, so this extra segment from the axis gives it a
  // flat bottom.
  if (first.x > 1e-9 || first.y > 1e-9) cross({0, 0}, first);
  for (std::size_t i = 1; i < solid.points.size(); ++i) cross(solid.points[i - 1], solid.points[i]);
  return widest;
}

double profileRadiusAt(const Tool& tool, double z) {
  std::vector<Vec2> points = toolProfile(tool);
  return solidRadiusAt(profileSolid(tool, points), z);
}

double shankRadius(const Tool& tool) {
  return tool.shankDiameter > 0 ? tool.shankDiameter / 2 : profileTopRadius(tool);
}

double toolReach(const Tool& tool) {
  if (tool.kind == tkLaser || !(tool.fluteLength > 0)) return kInf;
  return tool.fluteLength + positivePart(tool.neckLength);
}

// The 1e-6 lets a shank of the same width count as rubbing: 6 mm on a 6 mm cutter does, 8 mm on a
// 20 mm T-slot cutter does not.
bool shankRubsWalls(const Tool& tool) {
  if (tool.kind == tkLaser || !(tool.fluteLength > 0) || std::isinf(toolReach(tool))) return false;
  return shankRadius(tool) >= tool.diameter / 2 - 1e-6;
}

double overallLengthEstimate(const Tool& tool) {
  double cutting = positivePart(tool.neckLength) + std::max(tool.fluteLength, tool.diameter);
  // A stored length no longer than the cutting part and neck cannot be right and is passed over,
  // as are 0 and NaN.
  if (tool.overallLength > cutting) return tool.overallLength;
  // Adds three shank diameters, at least 25 mm. A 20 mm cutter with 5 mm flutes, a 20 mm neck and
  // an 8 mm shank comes to 20 + 20 + 25 = 65.
  return cutting + std::max(25.0, 3 * 2 * shankRadius(tool));
}

std::vector<Vec2> toolSideOutline(const Tool& tool, std::int64_t steps) {
  double overall = overallLengthEstimate(tool);
  double shank = shankRadius(tool);
  std::vector<Vec2> out;
  if (hasShapeProfile(tool)) {
    std::vector<Vec2> points = toolProfile(tool);
    out.push_back({0, 0});
    out.insert(out.end(), points.begin(), points.end());
    double top = profileHeight(tool);
    if (tool.neckLength > 0) out.push_back({profileTopRadius(tool), top + tool.neckLength});
    double neckTop = top + positivePart(tool.neckLength);
    // Leaves at least 1 mm of shank showing, however short the overall length.
    double end = std::max(overall, neckTop + 1);
    out.push_back({shank, neckTop});
    out.push_back({shank, end});
    out.push_back({0, end});
    return out;
  }
  // The floor of 0.05 also catches a zero or NaN diameter, so the outline keeps some width.
  double radius = tool.diameter / 2 > 0.05 ? tool.diameter / 2 : 0.05;
  double flank = tool.fluteLength > 0 ? tool.fluteLength : 3 * radius;
  double neck = shank < radius ? shank : radius;
  steps = std::max<std::int64_t>(steps, 1);
  for (std::int64_t i = 0; i <= steps; ++i) {
    double x = static_cast<double>(i) * radius / static_cast<double>(steps);
    double z = toolHeightAt(tool, x);
    // Samples outside the cutter or above the flutes are clipped to the flank, which keeps
    // infinity out of the outline.
    if (z == kInf || z > flank) z = flank;
    Vec2 p{x, z};
    // Drops repeated points, such as samples clipped to one spot.
    if (out.empty() || !(length(p - out.back()) <= 1e-9)) out.push_back(p);
  }
  // The straight flank up to the end of the flutes.
  if (flank - 1e-9 > out.back().y) out.push_back({radius, flank});
  if (tool.neckLength > 0) {
    // Drawn a little slimmer than the narrower of cutter and shank so the step shows: 3 becomes
    // 2.55.
    neck *= 0.85;
    out.push_back({neck, flank});
    out.push_back({neck, flank + tool.neckLength});
    flank += tool.neckLength;
  }
  double end = std::max(overall, flank + 1);
  out.push_back({shank, flank});
  out.push_back({shank, end});
  out.push_back({0, end});
  return out;
}

}  // namespace torlen
