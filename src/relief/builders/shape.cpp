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

namespace {

// A profile's constants, worked out once for a shape's cells: the round profile is an arc of
// radius r through the outline at the angle, rising to its top at dMax.
struct ShapeProfile {
  int profile = 0;
  double dMax = 0;
  double r = 0;
  double lift = 0;  // r cos(angle)
  double slope = 0;
};

ShapeProfile shapeProfile(double dMax, const ShapeParams& params) {
  const double a = std::clamp(params.angle, 0.5, 89.5) * kPi / 180;
  ShapeProfile p;
  p.profile = params.profile;
  p.dMax = dMax;
  if (params.profile == 1 && dMax > 1e-9) {
    p.r = dMax / std::sin(a);
    p.lift = p.r * std::cos(a);
  } else if (params.profile == 1) {
    p.profile = 0;
  }
  p.slope = std::tan(a);
  return p;
}

double shapeProfileAt(const ShapeProfile& p, double d) {
  if (p.profile == 1) {
    const double x = std::clamp(d, 0.0, p.dMax) - p.dMax;
    const double q = p.r * p.r - x * x;
    return q > 0 ? std::sqrt(q) - p.lift : 0;
  }
  if (p.profile == 2) return p.slope * d;
  return 0;
}

}  // namespace

double shapeProfileHeight(double d, double dMax, const ShapeParams& params) {
  return shapeProfileAt(shapeProfile(dMax, params), d);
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
  // Which cells measure to the outline: inside cells within the band by the transform, and
  // outside cells with an inside cell among their eight neighbours. Transform distances are
  // square roots of whole cell counts; the slack only keeps rounding of the float32 transform
  // from moving a cell at exactly 3 cells out of the band.
  const double band = kShapeBandCells * c * (1 + 1e-6);
  std::vector<std::uint8_t> measure(s.inside.size(), 0);
  const std::uint8_t* in = s.inside.data();
  for (std::int64_t j = 0; j < ny; ++j) {
    for (std::int64_t i = 0; i < nx; ++i) {
      const auto at = static_cast<std::size_t>(i + j * nx);
      if (in[at] != 0) {
        s.distance[at] = transform.cells[at];
        measure[at] = s.distance[at] <= band;
        continue;
      }
      bool touches = false;
      for (std::int64_t y = std::max<std::int64_t>(j - 1, 0); y <= std::min(j + 1, ny - 1); ++y) {
        for (std::int64_t x = std::max<std::int64_t>(i - 1, 0); x <= std::min(i + 1, nx - 1); ++x) {
          touches = touches || in[static_cast<std::size_t>(x + y * nx)] != 0;
        }
      }
      measure[at] = touches;
      if (!touches) s.distance[at] = kInf;
    }
  }
  // rowSegmentDistance column by column: going up a column, the segments whose y extent widened
  // by the margin holds the row are those entered by their low end and not yet passed by their
  // high end, so each cell measures only those.
  struct Span {
    double lo, hi;
    Vec2 a, b;
  };
  std::vector<Span> spans;
  std::vector<Span> active;
  for (std::int64_t i = 0; i < nx; ++i) {
    spans.clear();
    for (std::int64_t k : edges.buckets[static_cast<std::size_t>(i)]) {
      const auto& [a, e] = edges.segments[static_cast<std::size_t>(k)];
      const Span span{std::min(a.y, e.y) - edges.margin, std::max(a.y, e.y) + edges.margin, a, e};
      // A segment with no finite y extent measures to nothing in rowSegmentDistance either.
      if (span.lo <= span.hi) spans.push_back(span);
    }
    std::sort(spans.begin(), spans.end(), [](const Span& p, const Span& q) { return p.lo < q.lo; });
    active.clear();
    std::size_t next = 0;
    const double x = edges.x0 + (static_cast<double>(i) + 0.5) * c;
    for (std::int64_t j = 0; j < ny; ++j) {
      const auto at = static_cast<std::size_t>(i + j * nx);
      if (measure[at] == 0) continue;
      const Vec2 p{x, edges.y0 + (static_cast<double>(j) + 0.5) * c};
      while (next < spans.size() && !(spans[next].lo > p.y)) active.push_back(spans[next++]);
      double best = kInf;
      for (std::size_t k = 0; k < active.size();) {
        if (active[k].hi < p.y) {
          active[k] = active.back();
          active.pop_back();
          continue;
        }
        best = std::min(best, distToSegment(active[k].a, active[k].b, p));
        ++k;
      }
      // An inside cell no segment reaches keeps its transform distance.
      if (in[at] == 0 || std::isfinite(best)) s.distance[at] = best;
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
  const ShapeProfile profile = shapeProfile(dMax, params);
  double hMax = 0;
  for (std::size_t at = 0; at < s.inside.size(); ++at) {
    if (s.inside[at] == 0) continue;
    const double coverage = std::clamp(s.distance[at] / c + 0.5, 0.0, 1.0);
    mask[at] = coverage >= 0.998 ? 255 : coverageToMaskByte(coverage);
    heights[at] = shapeProfileAt(profile, s.distance[at]);
    hMax = std::max(hMax, heights[at]);
  }
  // Outside cells next to an inside one are covered by the share of them the outline takes.
  for (std::size_t at = 0; at < s.inside.size(); ++at) {
    if (s.inside[at] == 0 && s.distance[at] < 0.5 * c) {
      mask[at] = coverageToMaskByte(0.5 - s.distance[at] / c);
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
