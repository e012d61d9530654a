/*
 * Turns a tool's flat section into a coloured solid of revolution. cutterSection supplies a usable
 * outline even for a tool without one, cutterRings cuts it into rings from the tip up and adds the
 * plain parts above, and buildCutterMesh joins neighbouring rings with bands of quads. The colours
 * come from fluteShade, whose phase mixes height and ring step, so the dark stripes wind up the
 * cutting part. The outline and the helix factor both start from cutterSection and so agree on the
 * cutting height.
 */
#include "simulation/toolmodel/toolmodel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/constants.h"
#include "tools/tool_shape.h"

namespace torlen {

namespace {

// A section of many points would otherwise subdivide into more quads than a picture needs.
constexpr double kCutterBaseSubdivisions = 24;
constexpr std::int64_t kCutterSubdivisionBudget = 4096;

// Negative radii count as on the axis too, while a NaN does not.
bool axisRadius(double r) { return r < 1e-9; }

std::vector<Vec2> cutterSection(const Tool& tool) {
  std::vector<Vec2> points = tool.profile;
  if (points.size() < 2) {
    double r = toolRadius(tool);
    // Written as a negation so that a NaN radius also becomes 0.3.
    if (!(r >= 0.3)) r = 0.3;
    const double length = std::isfinite(tool.fluteLength) ? tool.fluteLength : 0;
    points = {{0, 0}, {r, 0}, {r, std::max(4 * r, length)}};
  }
  // An outline that starts away from the origin gets the origin put in front, which closes the
  // tip.
  if (points.front().x > 1e-9 || points.front().y > 1e-9) points.insert(points.begin(), Vec2{});
  return points;
}

// Starts from 0 and ignores NaN heights, so the result is never negative or NaN.
double sectionTop(const std::vector<Vec2>& points) {
  double top = 0;
  for (const Vec2& p : points)
    if (p.y > top) top = p.y;
  return top;
}

}  // namespace

// Each byte is widened before its shift, so an alpha of 255 cannot overflow a signed int. {120,
// 124, 132, 255} packs to 0xFF847C78.
std::uint32_t packRgba8(Rgba8 colour) {
  return std::uint32_t{colour[0]} | std::uint32_t{colour[1]} << 8 | std::uint32_t{colour[2]} << 16 |
         std::uint32_t{colour[3]} << 24;
}

Rgba8 fluteShade(double phase) {
  const double p = phase - std::floor(phase);
  const double c = std::cos(kTwoPi * p);
  const double s = std::sin(kTwoPi * p);
  // Runs from 0 at phase 0 to 1 at phase 0.5; the cube below keeps the dark stripe narrow. At
  // phase 0.25, d is 1 - 0.6 * 0.125 + 0.15 = 1.075, giving 220, 223, 230.
  const double dark = (1 - c) / 2;
  double d = 1 - 0.6 * dark * dark * dark;
  if (s > 0) d += 0.15 * std::pow(s, 12);
  // A NaN or infinite phase makes d NaN and ends here, because converting NaN to a byte is
  // undefined. Below 1.15 the largest channel is 214 * 1.15 = 246, which fits.
  if (!(d < 1.15)) return {235, 239, 246, 255};
  return {static_cast<std::uint8_t>(std::trunc(205 * d)),
          static_cast<std::uint8_t>(std::trunc(208 * d)),
          static_cast<std::uint8_t>(std::trunc(214 * d)), 255};
}

// From q = 0 to 48 the phase grows by exactly flutes, so a whole flute count gives both sides of
// the seam the same shade.
Rgba8 fluteShadeAt(double z, double q, double helix, double flutes) {
  return fluteShade((z * helix + q / kCutterRingSteps) * flutes);
}

// Negative steps wrap as well: -1 becomes 47.
Vec3 ringPoint(double radius, double z, int q) {
  // The cosine and sine of every step, computed once: a mesh asks for each of them per ring.
  static const std::array<Vec2, kCutterRingSteps> kSteps = [] {
    std::array<Vec2, kCutterRingSteps> steps{};
    for (int i = 0; i < kCutterRingSteps; ++i) {
      const double a = kTwoPi * i / kCutterRingSteps;
      steps[static_cast<std::size_t>(i)] = {std::cos(a), std::sin(a)};
    }
    return steps;
  }();
  // Step 48 is step 0 exactly, so the seam closes.
  const int step = ((q % kCutterRingSteps) + kCutterRingSteps) % kCutterRingSteps;
  const Vec2 u = kSteps[static_cast<std::size_t>(step)];
  // + 0.0 turns -0 into 0: points on the axis are one point.
  return {radius * u.x + 0.0, radius * u.y + 0.0, z};
}

std::vector<CutterRing> cutterRings(const Tool& tool) {
  const std::vector<Vec2> points = cutterSection(tool);
  const double top = sectionTop(points);
  const double last = points.back().x;
  // Without a shank diameter the shank carries on at the radius of the section's last point.
  const double shank = tool.shankDiameter > 0 ? tool.shankDiameter / 2 : last;
  const double neck = tool.neckLength > 0 ? tool.neckLength : 0;
  const double shankLength = std::max({3 * shank, 0.6 * top, 8.0});

  // Subdivisions per segment; a segment whose length is not finite gets one.
  const double unit = std::max(top, 1.0);
  std::vector<std::int64_t> counts(points.size() - 1, 1);
  double total = 0;
  for (std::size_t j = 1; j < points.size(); ++j) {
    const double length = std::hypot(points[j].x - points[j - 1].x, points[j].y - points[j - 1].y);
    // A segment as long as the section is high gets 24 parts. For the section (0,0), (3,0), (3,12)
    // the unit is 12, so the segments get 6 and 24.
    const double m = std::ceil(length / unit * kCutterBaseSubdivisions);
    // The cap comes before the conversion because a double too large for 64 bits has no defined
    // integer value.
    if (std::isfinite(m) && m > 1)
      counts[j - 1] = m < 1e15 ? static_cast<std::int64_t>(m) : std::int64_t{1'000'000'000'000'000};
    total += static_cast<double>(counts[j - 1]);
  }
  const auto budget =
      std::max<std::int64_t>(kCutterSubdivisionBudget, static_cast<std::int64_t>(points.size()));
  // Scales all counts by one factor: a total of 8192 halves them, 24 becoming 12. The minimum of 1
  // keeps every section point, so the sum may end slightly above the budget.
  if (total > static_cast<double>(budget)) {
    const double factor = static_cast<double>(budget) / total;
    for (std::int64_t& m : counts)
      m = std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(m) * factor));
  }

  std::vector<CutterRing> rings;
  rings.push_back({points[0].x, points[0].y, true});
  for (std::size_t j = 1; j < points.size(); ++j) {
    const Vec2 a = points[j - 1];
    const Vec2 b = points[j];
    const std::int64_t m = counts[j - 1];
    // Starts at 1 because the segment's first point is already the last ring pushed.
    for (std::int64_t l = 1; l <= m; ++l) {
      const double t = static_cast<double>(l) / static_cast<double>(m);
      rings.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, true});
    }
  }
  // Repeats the last radius as a non-cutting ring, so flute shading stops here instead of blending
  // into the neck. If the section ends below its top, this band also bridges the gap.
  rings.push_back({last, top, false});
  rings.push_back({last, top + neck, false});
  rings.push_back({shank, top + neck, false});
  rings.push_back({shank, top + neck + shankLength, false});
  rings.push_back({0, top + neck + shankLength, false});
  return rings;
}

// The spiral makes half a turn over the cutting height: at top 12, 12 * 0.5 / 12 = 0.5. The value
// 5 for flat sections equals 0.5 / 0.1, so there is no jump at the limit and no division by 0.
double cutterHelix(const Tool& tool) {
  const double top = sectionTop(cutterSection(tool));
  return top >= 0.1 ? 0.5 / top : 5;
}

int cutterShadedFlutes(const Tool& tool) {
  return static_cast<int>(std::clamp<std::int64_t>(tool.numFlutes, 1, 6));
}

MeshBatch buildCutterMesh(const Tool& tool, MeshBatch mesh) {
  if (mesh)
    clearMeshBatch(*mesh);
  else
    mesh = newMeshBatch();
  const std::vector<CutterRing> rings = cutterRings(tool);
  const double helix = cutterHelix(tool);
  const double flutes = cutterShadedFlutes(tool);
  const std::uint32_t uncut = packRgba8(kUncutShade);

  // Each ring's corners and shades, computed once and shared by the bands on both sides.
  std::array<Vec3, kCutterRingSteps + 1> lowPoints{}, highPoints{};
  std::array<std::uint32_t, kCutterRingSteps + 1> lowShades{}, highShades{};
  const auto fillRing = [&](const CutterRing& ring, std::array<Vec3, kCutterRingSteps + 1>& pts,
                            std::array<std::uint32_t, kCutterRingSteps + 1>& shades) {
    // Fills 49 entries, the last equal to the first, so q + 1 is valid for the last quad. Plain
    // rings leave old values in shades, which are read only when both rings of a band cut.
    for (int q = 0; q <= kCutterRingSteps; ++q) {
      pts[static_cast<std::size_t>(q)] = ringPoint(ring.r, ring.z, q);
      if (ring.cutting)
        shades[static_cast<std::size_t>(q)] = packRgba8(fluteShadeAt(ring.z, q, helix, flutes));
    }
  };
  // Must use the same test as the drawing loop, or the reserved size is off. The 12 high section
  // above gives 36 rings, hence 35 bands and 1680 quads.
  std::size_t bands = 0;
  for (std::size_t i = 1; i < rings.size(); ++i)
    if (!axisRadius(rings[i - 1].r) || !axisRadius(rings[i].r)) ++bands;
  mesh->vertices.reserve(mesh->vertices.size() + bands * kCutterRingSteps * 6);
  mesh->indices.reserve(mesh->indices.size() + bands * kCutterRingSteps * 6);

  if (!rings.empty()) fillRing(rings[0], lowPoints, lowShades);
  for (std::size_t i = 1; i < rings.size(); ++i) {
    const CutterRing& a = rings[i - 1];
    const CutterRing& b = rings[i];
    // Filled even when the band is skipped, since the swap below makes this ring the lower edge of
    // the next band.
    fillRing(b, highPoints, highShades);
    if (!axisRadius(a.r) || !axisRadius(b.r)) {
      const bool cutting = a.cutting && b.cutting;
      for (std::size_t q = 0; q < kCutterRingSteps; ++q) {
        if (cutting)
          addQuadColors(*mesh, lowPoints[q], lowPoints[q + 1], highPoints[q + 1], highPoints[q],
                        lowShades[q], lowShades[q + 1], highShades[q + 1], highShades[q]);
        else
          addQuad(*mesh, lowPoints[q], lowPoints[q + 1], highPoints[q + 1], highPoints[q], uncut);
      }
    }
    std::swap(lowPoints, highPoints);
    std::swap(lowShades, highShades);
  }
  return mesh;
}

}  // namespace torlen
