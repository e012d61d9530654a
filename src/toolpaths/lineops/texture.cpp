/*
 * Fills a region with rows of short parabolic dips that start and end above the surface.
 * calcTexture settles the region and the limits, lays parallel lines across it, clips each to the
 * region and hands the parts to cutScoops, which appends the moves to the same toolpath. One
 * random generator runs through the whole calculation, so a draw that is added, dropped or moved
 * changes the pattern that follows it for a given seed.
 */
#include "toolpaths/lineops/texture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "geometry/polygon/polygon.h"
#include "toolpaths/generators/generators.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/move_limit.h"
#include "toolpaths/pocket/pocket.h"
#include "toolpaths/progress.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen {
namespace {

// std::mt19937_64's sequence is fixed by the standard; its top 53 bits make a fraction in [0, 1)
// the same way everywhere, unlike the standard distributions.
class TextureRandom {
 public:
  // Seeds below 1 are raised before the cast, so a negative one does not wrap to a huge unsigned
  // value; -5, 0 and 1 give the same pattern.
  explicit TextureRandom(std::int64_t seed)
      : engine_(static_cast<std::uint64_t>(std::max<std::int64_t>(seed, 1))) {}

  // Takes one draw even when lo equals hi, so a range that collapses does not shift later draws.
  double between(double lo, double hi) {
    double u = static_cast<double>(engine_() >> 11) * 0x1.0p-53;
    return lo + (hi - lo) * u;
  }

 private:
  std::mt19937_64 engine_;
};

struct ScoopShape {
  double width = 0;  // the tool's diameter, at least 0.1
  double lenLo = 0, lenHi = 0;
  double depthLo = 0, depthHi = 0;
  double vary = 0;  // 0 .. 1
  double surface = 0;
  double approach = 0;
};

// The scoops along one part of a row, from p in direction d over length L; whether any was cut.
bool cutScoops(Toolpath& tp, Vec2 p, Vec2 d, double L, const ScoopShape& k, TextureRandom& rng) {
  // Starting up to half a shortest scoop early staggers the rows; s0 below cuts off what lies
  // before the part.
  double s = -rng.between(0, k.lenLo / 2);
  bool first = true;
  const double step = std::max(k.width / 4, 0.5);
  while (s < L) {
    double len = rng.between(k.lenLo, k.lenHi);
    double dep = rng.between(k.depthLo, k.depthHi);
    double s0 = std::max(s, 0.0);
    // Trims the scoop to the part: L = 20, s = 16 and len = 10 leave a run of 4. A run of 0.3 or
    // less is not cut, but its draws are spent and s still advances.
    double run = std::min(s + len, L) - s0;
    if (run > 0.3) {
      double steps = std::max(std::ceil(run / step), 6.0);
      // The scoop's points and the entry before them: counted before they are made.
      checkOperationMoves(static_cast<double>(tp.moves.size()) + steps + 3, "Texture",
                          "Max overlap");
      Vec2 a = p + s0 * d;
      // Only the first scoop of a part needs a travel and plunge; later ones are reached by a feed
      // at approach height, above the surface.
      if (first) {
        travelAtSafeZ(tp, a.x, a.y);
        addPlunge(tp, a.x, a.y, k.approach, 0);
      } else {
        addFeed(tp, a.x, a.y, k.approach, 0);
      }
      auto n = static_cast<std::int64_t>(steps);
      for (std::int64_t i = 0; i <= n; ++i) {
        double f = static_cast<double>(i) / steps;
        Vec2 q = p + (s0 + run * f) * d;
        // 4f(1 - f) is 0 at the ends and 1 in the middle: a dep of 2 gives 1.5 at f = 0.25. The
        // end points go to approach instead, clear of the surface.
        double z = i == 0 || i == n ? k.approach : k.surface - 4 * f * (1 - f) * dep;
        addFeed(tp, q.x, q.y, z, 0);
      }
      first = false;
    }
    // With vary at 1 the advance is between half the length and all of it. As len is at least 0.5,
    // s gains at least 0.25 and the loop ends.
    s += len * (1 - rng.between(0, 0.5) * k.vary);
  }
  return !first;
}

}  // namespace

ToolpathPtr calcTexture(std::span<const Path> paths, const std::shared_ptr<Tool>& tool,
                        const TextureParams& params, const Rect& rect, const CutSetup& setup,
                        const std::string& name) {
  checkSafeZAboveMaterial(setup);
  ToolpathPtr tp = newOperationToolpath(name, "Texture", tool, setup);
  const double tol = setup.tolerance;
  PolygonSet region;
  if (params.useSelection) {
    std::vector<Path> closed;
    for (const Path& path : paths)
      if (path.closed) closed.push_back(path);
    region = pathsToPolygons(closed, tol);
  }
  if (region.empty())
    region = {{{rect.minX, rect.minY},
               {rect.maxX, rect.minY},
               {rect.maxX, rect.maxY},
               {rect.minX, rect.maxY}}};
  // An inset that consumes the region ends in a toolpath without moves, not in a return to the
  // rectangle.
  if (params.boundaryOffset > 1e-9) {
    region = offsetPolygons(region, -params.boundaryOffset, tol, jkRound, {});
    if (region.empty()) return tp;
  }
  tp->linkRegion = region;
  TextureRandom rng(params.seed);

  ScoopShape k;
  k.width = std::max(tool ? tool->diameter : 0, 0.1);
  double overlap = std::clamp(params.maxOverlap, 0.0, 95.0);
  // Width 6 at 50 percent overlap puts rows 3 apart. The floor keeps the spacing above zero, which
  // the row loop needs to end.
  double spacing = std::max((1 - overlap / 100) * k.width, 0.05);
  k.vary = std::clamp(params.variation, 0.0, 100.0) / 100;
  // fmin and fmax take the other value for a NaN.
  k.lenLo = std::fmax(0.5, std::fmin(params.minLength, params.maxLength));
  k.lenHi = std::fmax(k.lenLo, std::fmax(params.minLength, params.maxLength));
  k.depthLo = std::fmax(0.0, std::fmin(params.minDepth, params.maxDepth));
  k.depthHi = std::fmax(k.depthLo, std::fmax(params.minDepth, params.maxDepth));
  k.surface = setup.topZ - params.startDepth;
  k.approach = k.surface + 0.3;

  Rect box = polylinesBounds(region);
  Vec2 c{(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2};
  // Half the box's diagonal plus one width, so the rows cover the box at any angle: 30 by 40 with
  // width 5 gives 30.
  double R = std::hypot(box.maxX - box.minX, box.maxY - box.minY) / 2 + k.width;
  double a = params.angle * std::numbers::pi / 180;
  Vec2 u{std::cos(a), std::sin(a)};
  Vec2 n{-std::sin(a), std::cos(a)};
  double o = -R;
  for (std::int64_t row = 0; o <= R; ++row) {
    checkOpStop((o + R) / (2 * R));
    Vec2 mid = c + o * n;
    Vec2 from = row % 2 == 0 ? mid - R * u : mid + R * u;
    Vec2 to = row % 2 == 0 ? mid + R * u : mid - R * u;
    for (const LineSegment& part : clipLineToRegion(region, from, to)) {
      double L = length(part.b - part.a);
      // Skipped parts spend no draws. The limit is at least 0.125, so the division by L below is
      // never by zero.
      if (L < k.lenLo / 4) continue;
      if (cutScoops(*tp, part.a, (part.b - part.a) / L, L, k, rng)) {
        Vec3 at = lastToolpathPoint(*tp);
        addRapid(*tp, at.x, at.y, setup.safeZ);
      }
    }
    // At full variation a spacing of 3 becomes 1.8 to 4.2, so o keeps rising.
    o += (rng.between(-0.4, 0.4) * k.vary + 1) * spacing;
  }
  updateToolpathSeconds(*tp, kDefaultRapidRate);
  return tp;
}

}  // namespace torlen
