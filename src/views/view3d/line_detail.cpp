#include "views/view3d/line_detail.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "document/stock.h"
#include "state/app_state.h"
#include "views/view3d/mapping.h"
#include "views/view3d/scene_cache.h"

namespace torlen {

namespace {

// Half a pixel: a thinned line stays within the width of the line drawn.
constexpr double kDetailPixels = 0.5;
// The band kept while the tolerance stays between these fractions of a pixel, so that an orbit
// or a small zoom does not thin the lines again.
constexpr double kLowestPixels = 0.2, kHighestPixels = 0.7;
// Below this (mm) nothing worth leaving out is left out: the fine lines are drawn.
constexpr double kFinestTolerance = 1e-3;

bool samePlace(const LineVertex& a, const LineVertex& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

double squaredDistanceToSegment(const LineVertex& p, const LineVertex& a, const LineVertex& b) {
  const double abx = b.x - a.x, aby = b.y - a.y, abz = b.z - a.z;
  const double apx = p.x - a.x, apy = p.y - a.y, apz = p.z - a.z;
  const double length2 = abx * abx + aby * aby + abz * abz;
  double t = length2 > 0 ? (apx * abx + apy * aby + apz * abz) / length2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double dx = apx - t * abx, dy = apy - t * aby, dz = apz - t * abz;
  return dx * dx + dy * dy + dz * dz;
}

// Douglas-Peucker over points[first..last]: keep[k] set for the points kept.
void thinChain(const std::vector<LineVertex>& points, std::size_t first, std::size_t last,
               double tolerance2, std::vector<std::uint8_t>& keep,
               std::vector<std::pair<std::size_t, std::size_t>>& stack) {
  keep[first] = keep[last] = 1;
  stack.clear();
  stack.emplace_back(first, last);
  while (!stack.empty()) {
    const auto [a, b] = stack.back();
    stack.pop_back();
    double worst = -1;
    std::size_t at = a;
    for (std::size_t k = a + 1; k < b; ++k) {
      const double d = squaredDistanceToSegment(points[k], points[a], points[b]);
      if (d > worst) {
        worst = d;
        at = k;
      }
    }
    if (worst <= tolerance2) continue;
    keep[at] = 1;
    if (at - a > 1) stack.emplace_back(a, at);
    if (b - at > 1) stack.emplace_back(at, b);
  }
}

// The most pixels a millimetre of the stock's top covers, over its corners and centre.
double largestPixelsPerMm(const AppState& app) {
  const OrbitCamera& camera = app.renderer3d->camera;
  const Rect r = stockRect(app.doc->job);
  const double z = stockTopZ(app.doc->job);
  const Vec3 points[] = {{r.minX, r.minY, z},
                         {r.maxX, r.minY, z},
                         {r.maxX, r.maxY, z},
                         {r.minX, r.maxY, z},
                         {(r.minX + r.maxX) / 2, (r.minY + r.maxY) / 2, z}};
  double most = 0;
  for (const Vec3& p : points) most = std::max(most, pixelsPerMmAt3D(camera, p));
  return most;
}

}  // namespace

void thinLineChains(const LineBatchObject& fine, double tolerance, LineBatchObject& out) {
  clearLineBatch(out);
  const std::vector<LineVertex>& v = fine.vertices;
  const std::size_t segments = v.size() / 2;
  out.vertices.reserve(v.size());
  const double tolerance2 = tolerance * tolerance;
  std::vector<LineVertex> chain;
  std::vector<std::uint8_t> keep;
  std::vector<std::pair<std::size_t, std::size_t>> stack;
  std::size_t s = 0;
  while (s < segments) {
    // The chain: segment s and those that go on from its end in its colour.
    chain.clear();
    chain.push_back(v[2 * s]);
    chain.push_back(v[2 * s + 1]);
    std::size_t next = s + 1;
    while (next < segments && samePlace(v[2 * next], v[2 * next - 1]) &&
           v[2 * next].colour == v[2 * s].colour && v[2 * next + 1].colour == v[2 * s].colour) {
      chain.push_back(v[2 * next + 1]);
      ++next;
    }
    if (chain.size() == 2) {
      out.vertices.push_back(chain[0]);
      out.vertices.push_back(chain[1]);
    } else {
      keep.assign(chain.size(), 0);
      thinChain(chain, 0, chain.size() - 1, tolerance2, keep, stack);
      std::size_t from = 0;
      for (std::size_t k = 1; k < chain.size(); ++k) {
        if (!keep[k]) continue;
        out.vertices.push_back(chain[from]);
        out.vertices.push_back(chain[k]);
        from = k;
      }
    }
    s = next;
  }
  out.dirty = 1;
}

double lineDetailTolerance(AppState& app) {
  SceneCache3D& cache = *sceneCache3D(app);
  if (!app.renderer3d || !app.renderer3d->light || !app.doc) return cache.detailTolerance = 0;
  const double pixelsPerMm = largestPixelsPerMm(app);
  if (!(pixelsPerMm > 0) || !std::isfinite(pixelsPerMm)) return cache.detailTolerance = 0;
  const double shown = cache.detailTolerance * pixelsPerMm;
  if (shown >= kLowestPixels && shown <= kHighestPixels) return cache.detailTolerance;
  const double tolerance = std::exp2(std::floor(std::log2(kDetailPixels / pixelsPerMm)));
  return cache.detailTolerance = tolerance < kFinestTolerance ? 0 : tolerance;
}

LineBatchObject& thinnedLines(ThinnedLines& slot, const LineBatch& fine, std::int64_t version,
                              double tolerance) {
  if (tolerance <= 0) return *fine;
  if (slot.lines && slot.source == fine && slot.version == version && slot.tolerance == tolerance)
    return *slot.lines;
  if (!slot.lines) slot.lines = newLineBatch();
  thinLineChains(*fine, tolerance, *slot.lines);
  slot.source = fine;
  slot.version = version;
  slot.tolerance = tolerance;
  return *slot.lines;
}

}  // namespace torlen
