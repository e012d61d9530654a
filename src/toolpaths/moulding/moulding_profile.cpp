/*
 * Turns a drawn profile into heights a tool can follow. The path is first flattened into its own
 * frame, then placed and sampled into a table of its upper envelope, and the tool is dropped onto
 * that table to find its tip height at a distance from the rail. Link heights between passes
 * combine such drops with pass heights already worked out. The table carries both even samples and
 * the exact profile points, and the drop uses the two together. No state is kept between calls.
 */
#include "toolpaths/moulding/moulding_profile.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/constants.h"
#include "base/errors.h"
#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"
#include "toolpaths/generators/pass_depths.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

[[noreturn]] void mouldingProfileFail(std::string_view text) {
  throw ValueError("Moulding profile: " + std::string(text));
}

// v rounded to an index held to 0 .. n in floating point first, so NaN and far values land on
// an end rather than overflow the conversion.
std::int64_t profileTableIndex(double v, std::int64_t n) {
  if (!(v >= 0)) return 0;
  if (v >= static_cast<double>(n)) return n;
  return static_cast<std::int64_t>(v);
}

}  // namespace

MouldingProfile analyseMouldingProfile(const Path& profile, double tolerance) {
  MouldingProfile p;
  Polyline flat = dropDuplicatePoints(flattenPath(profile, tolerance), 1e-9, false);
  if (flat.size() < 2) return p;
  // A profile drawn from right to left is mirrored so that u grows from its first point: with the
  // first x at 10 and the last at 4, x = 4 becomes u = 6. Points in between may still fall behind
  // the first, which makes uMin negative.
  const double sign = flat.back().x < flat.front().x ? -1 : 1;
  const double x0 = flat.front().x;
  p.points.reserve(flat.size());
  for (Vec2 q : flat) {
    Vec2 uv{(q.x - x0) * sign, q.y};
    p.points.push_back(uv);
    p.uMin = std::min(p.uMin, uv.x);
    p.uMax = std::max(p.uMax, uv.x);
    p.vMin = std::min(p.vMin, uv.y);
    p.vMax = std::max(p.vMax, uv.y);
  }
  // Needs the final uMin and uMax, hence the second loop. A vertical end wall has several points
  // at the same u, and the lowest of them gives the foot of the wall.
  const double edge = std::max(tolerance, 1e-6);
  for (Vec2 q : p.points) {
    if (q.x <= p.uMin + edge) p.leftEdgeV = std::min(p.leftEdgeV, q.y);
    if (q.x >= p.uMax - edge) p.rightEdgeV = std::min(p.rightEdgeV, q.y);
  }
  for (std::size_t i = 1; i < p.points.size(); ++i) {
    Vec2 a = p.points[i - 1], b = p.points[i];
    double du = std::abs(b.x - a.x), dv = std::abs(b.y - a.y);
    // Flat means longer across than the tolerance and rising by no more than 1 in 10000 plus 1e-6:
    // a stretch 20 wide may rise 0.002001.
    if (!(du > tolerance && dv <= du * 1e-4 + 1e-6)) continue;
    double level = (a.y + b.y) / 2;
    bool listed = std::any_of(p.flatLevels.begin(), p.flatLevels.end(),
                              [&](double l) { return std::abs(l - level) <= 1e-4; });
    if (!listed) p.flatLevels.push_back(level);
  }
  return p;
}

bool mouldingProfileValid(const MouldingProfile& p) {
  return p.points.size() >= 2 && p.uMax - p.uMin > 1e-6;
}

double mouldingProfileWidth(const MouldingProfile& p) {
  return mouldingProfileValid(p) ? p.uMax - p.uMin : 0;
}

double mouldingProfileHeight(const MouldingProfile& p) {
  return mouldingProfileValid(p) ? p.vMax - p.vMin : 0;
}

double mouldingProfileTopZ(const MouldingProfile& p, const MouldingParams& params, double top,
                           double bottom) {
  if (params.position == mpFromBottom) return bottom + params.gapBelow + mouldingProfileHeight(p);
  return top - params.gapAbove;
}

double mouldingCutDepth(const MouldingProfile& p, const MouldingParams& params, double top,
                        double bottom) {
  // With top 20, gapAbove 2 and height 5, the highest point is at 18 and the lowest at 13, so the
  // depth is 7.
  return top - (mouldingProfileTopZ(p, params, top, bottom) - mouldingProfileHeight(p));
}

ProfileTable buildProfileTable(const MouldingProfile& p, double offset, double from, double to,
                               double step) {
  for (Vec2 q : p.points)
    if (!isFinitePoint(q)) mouldingProfileFail("a point is not finite");
  if (!std::isfinite(offset)) mouldingProfileFail("the placement is not finite");
  if (!std::isfinite(from) || !std::isfinite(to)) mouldingProfileFail("the range is not finite");
  if (!(step > 0) || !std::isfinite(step)) mouldingProfileFail("the sample step is not finite");
  // Rounded up so the samples reach at least to the end of the range: 0 to 10 at step 3 gives 4
  // intervals, the last sample at 12.
  const double span = std::ceil((to - from) / step);
  const std::int64_t n = std::max<std::int64_t>(
      1, checkedCount(span, kMaxProfileSamples, "Moulding profile", "samples"));
  ProfileTable t;
  t.start = from;
  t.step = step;
  // Minus infinity marks a sample no segment has reached yet; any finite height replaces it.
  t.heights.assign(static_cast<std::size_t>(n + 1), -kInf);
  auto raise = [&](std::int64_t i, double z) {
    double& h = t.heights[static_cast<std::size_t>(i)];
    h = std::max(h, z);
  };
  for (std::size_t s = 1; s < p.points.size(); ++s) {
    Vec2 a = p.points[s - 1], b = p.points[s];
    double lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
    // A vertical segment would divide by zero below; its two ends are entered by the loop after
    // this block.
    if (hi - lo > 1e-12) {
      double f0 = std::ceil((lo - from) / step - 1e-9), f1 = std::floor((hi - from) / step + 1e-9);
      // The -1 leaves the loop empty for a segment wholly outside the table. Clamping alone would
      // move it onto an end sample and raise that one wrongly.
      std::int64_t i0 = profileTableIndex(f0, n),
                   i1 = f1 < 0 || f0 > static_cast<double>(n) ? -1 : profileTableIndex(f1, n);
      for (std::int64_t i = i0; i <= i1; ++i) {
        double u = from + static_cast<double>(i) * step;
        double f = std::clamp((u - a.x) / (b.x - a.x), 0.0, 1.0);
        raise(i, a.y + f * (b.y - a.y) + offset);
      }
    }
    // Each end also raises its nearest sample, so a peak narrower than the step is not lost: from
    // 0 at step 0.5, a point at u = 1.2 raises the sample at 1.0.
    for (Vec2 e : {a, b}) {
      double k = std::round((e.x - from) / step);
      if (k >= 0 && k <= static_cast<double>(n)) raise(profileTableIndex(k, n), e.y + offset);
    }
  }
  // Has to follow the segments: rounding to the nearest sample may have raised one just past an
  // end, and this sets it back to the edge height.
  for (std::int64_t i = 0; i <= n; ++i) {
    double u = from + static_cast<double>(i) * step;
    if (u < p.uMin - 1e-9) t.heights[static_cast<std::size_t>(i)] = p.leftEdgeV + offset;
    if (u > p.uMax + 1e-9) t.heights[static_cast<std::size_t>(i)] = p.rightEdgeV + offset;
  }
  // A sample still unreached takes the height of its left neighbour.
  double previous = p.leftEdgeV + offset;
  for (double& h : t.heights) {
    if (h == -kInf) h = previous;
    previous = h;
  }
  t.points.reserve(p.points.size());
  for (Vec2 q : p.points) t.points.push_back({q.x, q.y + offset});
  // toolTipZAt searches these points by bisection and relies on this order.
  std::stable_sort(t.points.begin(), t.points.end(), [](Vec2 a, Vec2 b) { return a.x < b.x; });
  return t;
}

// Each envelope point under the tool demands a tip height of its own height less the tool's height
// at that distance, and the highest demand wins. The allowance widens the search and raises the
// profile: with radius 3 and allowance 0.5, a sample 3.2 away is within reach and is measured
// against the tool at 2.7.
double toolTipZAt(const ProfileTable& table, const Tool& tool, double u, double allowance) {
  const double b = allowance > 0 ? allowance : 0;
  const double r = toolRadius(tool) + b;
  const auto n = static_cast<std::int64_t>(table.heights.size()) - 1;
  double best = -kInf;
  double first = std::ceil((u - r - table.start) / table.step);
  double last = std::floor((u + r - table.start) / table.step);
  // Tested before clamping, which would otherwise put a tool wholly beyond the table onto an end
  // sample.
  if (last >= 0 && first <= static_cast<double>(n)) {
    for (std::int64_t i = profileTableIndex(first, n), i1 = profileTableIndex(last, n); i <= i1;
         ++i) {
      double ui = table.start + static_cast<double>(i) * table.step;
      double h = toolHeightAt(tool, std::max(std::abs(ui - u) - b, 0.0));
      if (std::isfinite(h))
        best = std::max(best, table.heights[static_cast<std::size_t>(i)] + b - h);
    }
  }
  // The exact points count at their true u, where the samples hold a peak only at the nearest
  // step.
  auto from = std::lower_bound(table.points.begin(), table.points.end(), u - r,
                               [](Vec2 q, double x) { return q.x < x; });
  for (auto it = from; it != table.points.end() && it->x <= u + r; ++it) {
    double h = toolHeightAt(tool, std::max(std::abs(it->x - u) - b, 0.0));
    if (std::isfinite(h)) best = std::max(best, it->y + b - h);
  }
  // With nothing under the tool, the nearest sample's height is taken as it is, without the
  // allowance.
  if (best == -kInf)
    best = table.heights[static_cast<std::size_t>(
        profileTableIndex(std::round((u - table.start) / table.step), n))];
  return best;
}

// us must ascend and zs run parallel to it; u1 and u2 may come in either order. With us 0, 1, 2, 3
// and a link from 3 to 0, zs[1] and zs[2] join the two fresh drops.
double mouldingLinkZ(double u1, double u2, const ProfileTable& table, const Tool& tool,
                     std::span<const double> us, std::span<const double> zs) {
  double z = std::max(toolTipZAt(table, tool, u1, 0), toolTipZAt(table, tool, u2, 0));
  const double lo = std::min(u1, u2), hi = std::max(u1, u2);
  auto it = std::upper_bound(us.begin(), us.end(), lo);
  for (; it != us.end() && *it < hi; ++it)
    z = std::max(z, zs[static_cast<std::size_t>(it - us.begin())]);
  return z;
}

double toolFlatRadius(const Tool& tool) {
  const double radius = toolRadius(tool);
  // Searches from the rim inwards in hundredths of the radius, so the first hit is the widest: a
  // flat of 2.5 on a radius of 4 gives 2.48.
  for (int n = 100; n >= 0; --n) {
    double r = n * radius / 100;
    if (toolHeightAt(tool, r) <= 1e-6) return r;
  }
  return 0;
}

std::vector<std::pair<std::int64_t, std::int64_t>> indexRuns(
    std::int64_t count, const std::function<bool(std::int64_t)>& test) {
  std::vector<std::pair<std::int64_t, std::int64_t>> runs;
  // -1 means no run is open.
  std::int64_t first = -1;
  for (std::int64_t i = 0; i < count; ++i) {
    if (test(i)) {
      if (first < 0) first = i;
    } else if (first >= 0) {
      runs.push_back({first, i - 1});
      first = -1;
    }
  }
  // A run that reaches the last index meets no failing one to close it.
  if (first >= 0) runs.push_back({first, count - 1});
  return runs;
}

std::vector<double> evenSteps(double a, double b, double step) {
  if (!(b - a > 1e-9)) return {a};
  // From 0 to 10 at step 3 this gives 4 steps of 2.5, thus five values. The 1e-9 keeps a quotient
  // a hair above a whole number from adding a step.
  const double k = std::max(1.0, std::ceil((b - a) / std::max(step, 0.001) - 1e-9));
  const std::int64_t count = checkedCount(k, kMaxPassLevels, "Stepover", "passes");
  std::vector<double> out;
  out.reserve(static_cast<std::size_t>(count + 1));
  for (std::int64_t i = 0; i <= count; ++i)
    out.push_back(a + static_cast<double>(i) * (b - a) / static_cast<double>(count));
  return out;
}

}  // namespace torlen
