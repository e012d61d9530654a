// The project thumbnail: the paths' outlines as anti-aliased black lines on white, fitted into
// a square with a 4 percent margin.

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"
#include "imaging/image.h"
#include "vectorio/imported_shape.h"
#include "vectorio/lightburn/lightburn_steps.h"

namespace torlen {

namespace {

// Coverage falls from 1 at 0.1 pixel from a segment to 0 at this distance.
constexpr double kThumbnailReach = 1.1;

// Raises each pixel's coverage to clamp(1.1 - d, 0, 1), d the distance of its centre to the
// segment A-B. The rows and columns are those of the segment's box widened by 2 pixels; within a
// row only the columns whose centres lie within the reach of the segment's line (and one more on
// each side) are measured: a centre farther from the line is farther from the segment and
// keeps its coverage, so the pixels are those of the whole box.
void coverSegment(std::vector<float>& coverage, int size, Vec2 a, Vec2 b) {
  const double last = size - 1;
  const double x0 = std::max(0.0, std::floor(std::min(a.x, b.x) - 2));
  const double x1 = std::min(last, std::ceil(std::max(a.x, b.x) + 2));
  const double y0 = std::max(0.0, std::floor(std::min(a.y, b.y) - 2));
  const double y1 = std::min(last, std::ceil(std::max(a.y, b.y) + 2));
  if (!(x0 <= x1 && y0 <= y1)) return;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length = std::hypot(dx, dy);
  for (int j = static_cast<int>(y0); j <= static_cast<int>(y1); ++j) {
    const double cy = j + 0.5;
    double from = x0, to = x1;
    if (std::abs(dy) > 1e-12 * length) {
      // |(x - a.x) dy - (cy - a.y) dx| / length <= reach
      const double centre = a.x + (cy - a.y) * dx / dy;
      const double half = kThumbnailReach * length / std::abs(dy);
      from = std::max(from, std::floor(centre - half - 0.5) - 1);
      to = std::min(to, std::ceil(centre + half - 0.5) + 1);
    }
    float* row = coverage.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(size);
    for (int i = static_cast<int>(from); i <= static_cast<int>(to); ++i) {
      const double d = distToSegment(a, b, {i + 0.5, cy});
      const float c = static_cast<float>(std::clamp(kThumbnailReach - d, 0.0, 1.0));
      row[i] = std::max(row[i], c);
    }
  }
}

}  // namespace

ImagePtr renderThumbnail(std::span<const Path> paths, int size) {
  size = std::max(size, 1);
  ImagePtr image = newImage(size, size, 4);
  std::fill(image->pixels.begin(), image->pixels.end(), std::uint8_t{255});
  Rect bounds = emptyRect();
  for (const Path& p : paths) {
    if (isFinitePath(p)) bounds = unionRects(bounds, pathBounds(p));
  }
  if (!(bounds.minX <= bounds.maxX && bounds.minY <= bounds.maxY)) return image;
  const double s = size;
  const double w = bounds.maxX - bounds.minX, h = bounds.maxY - bounds.minY;
  const double k = (s - 2 * 0.04 * s) / std::max(std::max(w, h), 1e-6);
  const double ox = (s - k * w) / 2, oy = (s - k * h) / 2;
  auto toPixel = [&](Vec2 p) {
    return Vec2{(p.x - bounds.minX) * k + ox, s - oy - (p.y - bounds.minY) * k};
  };
  std::vector<float> coverage(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0);
  for (const Path& p : paths) {
    if (p.verts.empty() || !isFinitePath(p)) continue;
    const Polyline flat = flattenPath(p, 0.5 / k);
    for (std::size_t i = 0; i + 1 < flat.size(); ++i) {
      coverSegment(coverage, size, toPixel(flat[i]), toPixel(flat[i + 1]));
    }
    if (p.closed && flat.size() >= 2) {
      coverSegment(coverage, size, toPixel(flat.back()), toPixel(flat.front()));
    }
  }
  std::uint8_t* px = image->pixels.data();
  for (float c : coverage) {
    const auto v = static_cast<std::uint8_t>(std::lround((1 - double{c}) * 255));
    px[0] = px[1] = px[2] = v;
    px += 4;
  }
  return image;
}

}  // namespace torlen
