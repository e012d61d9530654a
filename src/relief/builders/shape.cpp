#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/constants.h"
#include "geometry/raster/raster.h"
#include "relief/builders/builders_steps.h"
#include "relief/new_component.h"
#include "relief/relief_json.h"

namespace torlen {
namespace {

// Cells within this many cells of the outline measure to its segments.
constexpr double kShapeBandCells = 3;

// A column number clamped into 0 .. last in double before it converts.
std::int64_t shapeColumn(double v, std::int64_t last) {
  return static_cast<std::int64_t>(std::clamp(v, 0.0, static_cast<double>(last)));
}

}  // namespace

void initShapeParams(ShapeParams& params) { params = ShapeParams{}; }

double shapeProfileHeight(double d, double dMax, const ShapeParams& params) {
  const double a = std::clamp(params.angle, 0.5, 89.5) * kPi / 180;
  if (params.profile == 1) {
    if (!(dMax > 1e-9)) return 0;
    const double r = dMax / std::sin(a);
    const double x = std::clamp(d, 0.0, dMax);
    const double q = r * r - (x - dMax) * (x - dMax);
    return q > 0 ? std::sqrt(q) - r * std::cos(a) : 0;
  }
  if (params.profile == 2) return std::tan(a) * d;
  return 0;
}

ShapeDistances shapeCellDistances(const Relief& relief, const PolygonSet& polygons) {
  const double c = relief.cell;
  const Rect b = polylinesBounds(polygons);
  ShapeDistances s;
  s.window = cellWindow(relief, {b.minX - 2 * c, b.minY - 2 * c, b.maxX + 2 * c, b.maxY + 2 * c});
  const std::int64_t nx = s.window.w;
  const std::int64_t ny = s.window.h;
  ByteGrid coverage = newByteGrid(nx, ny, s.window.origin + Vec2{0.5 * c, 0.5 * c}, c);
  fillPolygonsInGrid(polygons, coverage, 1, false);
  const FloatGrid transform = distanceTransform(coverage, 1);

  SegmentBuckets& edges = s.edges;
  edges.x0 = s.window.origin.x;
  edges.y0 = s.window.origin.y;
  edges.cell = c;
  edges.margin = kShapeBandCells * c;
  edges.buckets.resize(static_cast<std::size_t>(nx));
  for (const Polyline& ring : polygons) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const Vec2 p = ring[i];
      const Vec2 q = ring[(i + 1) % ring.size()];
      const auto k = static_cast<std::int64_t>(edges.segments.size());
      edges.segments.emplace_back(p, q);
      const std::int64_t c0 =
          shapeColumn(std::floor((std::min(p.x, q.x) - edges.margin - edges.x0) / c), nx - 1);
      const std::int64_t c1 =
          shapeColumn(std::ceil((std::max(p.x, q.x) + edges.margin - edges.x0) / c), nx - 1);
      for (std::int64_t col = c0; col <= c1; ++col) {
        edges.buckets[static_cast<std::size_t>(col)].push_back(k);
      }
    }
  }

  s.inside = std::move(coverage.cells);
  s.distance.assign(s.inside.size(), 0.0);
  // Transform distances are square roots of whole cell counts; the slack only keeps rounding of
  // the float32 transform from moving a cell at exactly 3 cells out of the band.
  const double band = kShapeBandCells * c * (1 + 1e-6);
  for (std::int64_t j = 0; j < ny; ++j) {
    for (std::int64_t i = 0; i < nx; ++i) {
      const auto at = static_cast<std::size_t>(i + j * nx);
      if (s.inside[at] == 0) continue;
      double d = transform.cells[at];
      if (d <= band) {
        const double exact = rowSegmentDistance(edges, i, j);
        if (std::isfinite(exact)) d = exact;
      }
      s.distance[at] = d;
    }
  }
  return s;
}

ComponentRef createShapeComponent(Relief& relief, std::span<const Path> paths,
                                  const ShapeParams& params, std::string name) {
  const double c = relief.cell;
  const PolygonSet polygons = pathsToPolygons(paths, 0.5 * c);
  nlohmann::ordered_json record = {
      {"profile", params.profile},       {"angle", params.angle},
      {"baseHeight", params.baseHeight}, {"heightLimit", params.heightLimit},
      {"height", params.height},         {"paths", pathsToJson(paths)}};
  if (polygons.empty()) {
    ComponentRef empty = newComponent(relief, std::move(name), "shape");
    empty->params.set(std::move(record));
    placeEmptyField(*empty, relief);
    return empty;
  }

  const ShapeDistances s = shapeCellDistances(relief, polygons);
  const std::int64_t nx = s.window.w;
  const std::int64_t ny = s.window.h;
  HeightGridRef grid = newHeightGrid(nx, ny, s.window.origin, c, 0);
  std::vector<std::uint8_t> mask(s.inside.size(), 0);
  std::vector<double> heights(s.inside.size(), 0.0);

  double dMax = 0;
  for (std::size_t at = 0; at < s.inside.size(); ++at) {
    if (s.inside[at] != 0) dMax = std::max(dMax, s.distance[at]);
  }
  double hMax = 0;
  for (std::size_t at = 0; at < s.inside.size(); ++at) {
    if (s.inside[at] == 0) continue;
    const double coverage = std::clamp(s.distance[at] / c + 0.5, 0.0, 1.0);
    mask[at] = coverage >= 0.998 ? 255 : coverageToMaskByte(coverage);
    heights[at] = shapeProfileHeight(s.distance[at], dMax, params);
    hMax = std::max(hMax, heights[at]);
  }
  // Outside cells next to an inside one are covered by the share of them the outline takes.
  for (std::int64_t j = 0; j < ny; ++j) {
    for (std::int64_t i = 0; i < nx; ++i) {
      const auto at = static_cast<std::size_t>(i + j * nx);
      if (s.inside[at] != 0) continue;
      bool touches = false;
      for (std::int64_t dj = -1; dj <= 1 && !touches; ++dj) {
        for (std::int64_t di = -1; di <= 1 && !touches; ++di) {
          const std::int64_t x = i + di;
          const std::int64_t y = j + dj;
          touches = x >= 0 && y >= 0 && x < nx && y < ny &&
                    s.inside[static_cast<std::size_t>(x + y * nx)] != 0;
        }
      }
      if (!touches) continue;
      const double d = rowSegmentDistance(s.edges, i, j);
      if (d < 0.5 * c) mask[at] = coverageToMaskByte(0.5 - d / c);
    }
  }

  const bool flat = params.profile != 1 && params.profile != 2;
  const double scale = params.heightLimit == 2 && hMax > 1e-9 ? params.height / hMax : 1.0;
  for (std::size_t at = 0; at < mask.size(); ++at) {
    const std::uint8_t m = mask[at];
    if (m == 0) continue;
    const double w = maskByteWeight(m);
    double h = heights[at];
    if (flat) {
      h = params.height * w;
    } else if (params.heightLimit == 2) {
      h *= scale;
    } else if (params.heightLimit == 1) {
      h = std::min(h, params.height);
    }
    grid->data[at] = static_cast<float>(h + params.baseHeight * w);
  }

  ComponentRef shape = newComponent(relief, std::move(name), "shape");
  shape->params.set(std::move(record));
  placeComponentGrid(*shape, std::move(grid), std::move(mask), s.window.x0, s.window.y0, 0);
  if (params.baseHeight > 0) shape->baseHeight = params.baseHeight;
  return shape;
}

}  // namespace torlen
