// The project thumbnail: the paths' outlines as anti-aliased black lines on white, fitted into
// a square with a 4 percent margin.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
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
// Saturation masks cover blocks of 1, 2, 4, ... rows up to 2^kThumbnailLevels rows.
constexpr int kThumbnailLevels = 4;

// The coverage buffer with, per block of 2^level rows, a bit per column set when every pixel of
// the block's column is at coverage 1 (no segment can change it); level 0 holds single rows.
struct ThumbnailRaster {
  int size = 0;
  std::size_t words = 0;
  std::vector<float> coverage;
  std::vector<std::vector<std::uint64_t>> full;
};

ThumbnailRaster newThumbnailRaster(int size) {
  ThumbnailRaster r;
  r.size = size;
  r.words = static_cast<std::size_t>((size + 63) / 64);
  const auto n = static_cast<std::size_t>(size);
  r.coverage.assign(n * n, 0);
  for (int level = 0; level <= kThumbnailLevels; ++level) {
    const std::size_t blocks = (n + (std::size_t{1} << level) - 1) >> level;
    r.full.emplace_back(blocks * r.words, 0);
  }
  return r;
}

// Bits of word w that hold columns from..to.
inline std::uint64_t thumbnailWordMask(int w, int from, int to) {
  const int lo = std::max(from - w * 64, 0), hi = std::min(to - w * 64, 63);
  const std::uint64_t upTo = hi == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (hi + 1)) - 1;
  return upTo & ~((std::uint64_t{1} << lo) - 1);
}

inline bool thumbnailAllSet(const std::uint64_t* bits, int from, int to) {
  if (from / 64 == to / 64) {
    const std::uint64_t m = thumbnailWordMask(from / 64, from, to);
    return (bits[from / 64] & m) == m;
  }
  for (int w = from / 64; w <= to / 64; ++w) {
    const std::uint64_t m = thumbnailWordMask(w, from, to);
    if ((bits[w] & m) != m) return false;
  }
  return true;
}

// Floor of a value well inside the int range.
int thumbnailFloor(double v) {
  const int k = static_cast<int>(v);
  return k > v ? k - 1 : k;
}

// One segment A-B in pixel positions and the rows and columns it can reach.
class ThumbnailSegment {
 public:
  ThumbnailSegment(ThumbnailRaster& r, Vec2 a, Vec2 b) : r_(r), a_(a), b_(b) {
    const double last = r.size - 1;
    x0_ = std::max(0.0, std::floor(std::min(a.x, b.x) - 2));
    x1_ = std::min(last, std::ceil(std::max(a.x, b.x) + 2));
    // The box's rows, less those whose centres lie past the reach of both ends: their pixels
    // would get coverage 0.
    const double minY = std::min(a.y, b.y), maxY = std::max(a.y, b.y);
    const double y0 =
        std::max({0.0, std::floor(minY - 2), std::ceil(minY - kThumbnailReach - 1e-9 - 0.5)});
    const double y1 =
        std::min({last, std::ceil(maxY + 2), std::floor(maxY + kThumbnailReach + 1e-9 - 0.5)});
    if (!(x0_ <= x1_ && y0 <= y1)) return;
    firstRow_ = static_cast<int>(y0);
    lastRow_ = static_cast<int>(y1);
    dx_ = b.x - a.x;
    dy_ = b.y - a.y;
    const double length = std::hypot(dx_, dy_);
    slanted_ = std::abs(dy_) > 1e-12 * length;
    half_ = slanted_ ? (kThumbnailReach + 1e-7) * length / std::abs(dy_) : 0;
    slope_ = slanted_ ? dx_ / dy_ : 0;
    // Row j's centre on the line is a.x + (j + 0.5 - a.y) slope; the spare covers the rounding
    // of that and of this form.
    const double start = a.x + (0.5 - a.y) * slope_ - 0.5;
    const double spare =
        half_ + 1e-9 +
        1e-12 * (std::abs(a.x) + std::abs(slope_) * (std::abs(a.y) + r.size) + half_);
    low_ = start - spare;
    high_ = start + spare;
    const double len2 = dx_ * dx_ + dy_ * dy_;
    inverse_ = len2 < 1e-18 ? 0 : 1 / len2;
  }

  void cover() {
    const int top = kThumbnailLevels;
    for (int block = firstRow_ >> top; firstRow_ <= lastRow_ && block <= lastRow_ >> top; ++block) {
      const int j0 = std::max(firstRow_, block << top);
      const int j1 = std::min(lastRow_, ((block + 1) << top) - 1);
      visit(top, block, j0, j1, columns(j0), columns(j1));
    }
  }

 private:
  struct Span {
    int from, to;
  };
  // Columns of row j: those whose centres are within the reach of the segment's line,
  // |(x - a.x) dy - (cy - a.y) dx| / length <= reach, with room for rounding (a centre farther
  // from the line is farther from the segment and gets coverage 0). Both ends move monotonically
  // with the row.
  Span columns(int j) const {
    if (!slanted_) return {static_cast<int>(x0_), static_cast<int>(x1_)};
    const double shift = j * slope_;
    return {std::max(static_cast<int>(x0_),
                     -thumbnailFloor(-std::clamp(low_ + shift, x0_ - 3, x1_ + 3))),
            std::min(static_cast<int>(x1_),
                     thumbnailFloor(std::clamp(high_ + shift, x0_ - 3, x1_ + 3)))};
  }

  // Covers the block's rows (clipped to the segment's, first and last reaching the spans given)
  // unless all columns they reach are at 1; true when a pixel reached 1.
  bool visit(int level, int block, int j0, int j1, Span first, Span last) {
    const int from = std::min(first.from, last.from), to = std::max(first.to, last.to);
    const auto at = static_cast<std::size_t>(block) * r_.words;
    std::uint64_t* bits = r_.full[static_cast<std::size_t>(level)].data() + at;
    if (from > to || thumbnailAllSet(bits, from, to)) return false;
    if (level == 0) return coverRow(j0, from, to, bits);
    const int mid = ((2 * block + 1) << (level - 1)) - 1;
    bool upper = false, lower = false;
    if (mid >= j1) {
      upper = visit(level - 1, 2 * block, j0, j1, first, last);
    } else if (mid < j0) {
      lower = visit(level - 1, 2 * block + 1, j0, j1, first, last);
    } else {
      upper = visit(level - 1, 2 * block, j0, mid, first, columns(mid));
      lower = visit(level - 1, 2 * block + 1, mid + 1, j1, columns(mid + 1), last);
    }
    if (!upper && !lower) return false;
    const std::uint64_t* child = r_.full[static_cast<std::size_t>(level - 1)].data() + 2 * at;
    const bool both = (2 * block + 1) << (level - 1) < r_.size;
    for (int w = from / 64; w <= to / 64; ++w) {
      const auto k = static_cast<std::size_t>(w);
      bits[k] = child[k] & (both ? child[r_.words + k] : ~std::uint64_t{0});
    }
    return true;
  }

  // Raises each open pixel of row j to clamp(1.1 - d, 0, 1), d the distance of its centre to the
  // segment. A pixel farther than the reach left to it (1.1 less its coverage, with room for
  // rounding) is passed over before the exact distance is taken.
  bool coverRow(int j, int from, int to, std::uint64_t* bits) {
    float* row =
        r_.coverage.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(r_.size);
    const double cy = j + 0.5, ey = cy - a_.y;
    bool saturated = false;
    for (int w = from / 64; w <= to / 64; ++w) {
      for (std::uint64_t open = ~bits[w] & thumbnailWordMask(w, from, to); open != 0;
           open &= open - 1) {
        const int i = w * 64 + std::countr_zero(open);
        const double ex = i + 0.5 - a_.x;
        const double t = std::clamp((ex * dx_ + ey * dy_) * inverse_, 0.0, 1.0);
        const double qx = ex - t * dx_, qy = ey - t * dy_;
        const double left = kThumbnailReach - row[i] + 1e-6;
        if (qx * qx + qy * qy >= left * left) continue;
        const double d = distToSegment(a_, b_, {i + 0.5, cy});
        const float c = static_cast<float>(std::clamp(kThumbnailReach - d, 0.0, 1.0));
        if (c > row[i]) row[i] = c;
        if (row[i] == 1.0f) {
          bits[w] |= std::uint64_t{1} << (i - w * 64);
          saturated = true;
        }
      }
    }
    return saturated;
  }

  ThumbnailRaster& r_;
  Vec2 a_, b_;
  double x0_ = 0, x1_ = 0, low_ = 0, high_ = 0, dx_ = 0, dy_ = 0, half_ = 0, slope_ = 0,
         inverse_ = 0;
  bool slanted_ = false;
  int firstRow_ = 0, lastRow_ = -1;
};

// Raises each pixel's coverage to clamp(1.1 - d, 0, 1), d the distance of its centre to the
// segment A-B, as a visit of the segment's box widened by 2 pixels would. Only the columns near
// the segment's line are measured (a centre farther from the line is farther from the segment),
// and pixels already at 1 are skipped, whole blocks of rows at once where all of them are.
void coverSegment(ThumbnailRaster& r, Vec2 a, Vec2 b) { ThumbnailSegment(r, a, b).cover(); }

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
  ThumbnailRaster raster = newThumbnailRaster(size);
  for (const Path& p : paths) {
    if (p.verts.empty() || !isFinitePath(p)) continue;
    const Polyline flat = flattenPath(p, 0.5 / k);
    for (std::size_t i = 0; i + 1 < flat.size(); ++i) {
      coverSegment(raster, toPixel(flat[i]), toPixel(flat[i + 1]));
    }
    if (p.closed && flat.size() >= 2) {
      coverSegment(raster, toPixel(flat.back()), toPixel(flat.front()));
    }
  }
  std::uint8_t* px = image->pixels.data();
  for (float c : raster.coverage) {
    const auto v = static_cast<std::uint8_t>(std::lround((1 - double{c}) * 255));
    px[0] = px[1] = px[2] = v;
    px += 4;
  }
  return image;
}

}  // namespace torlen
