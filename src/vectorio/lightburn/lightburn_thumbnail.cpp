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
// Rows are passed over in blocks of 16, then of 4, where every pixel a segment reaches is at 1.
constexpr int kThumbnailOuterShift = 4, kThumbnailInnerShift = 2;
// The block masks are kept sheared by k/4 column a row for k = -4, -2, 0, 2 and 4, so that a
// slanted segment is tested against the band its rows cover rather than their bounding box.
constexpr int kThumbnailShears = 4, kThumbnailShearStep = 2;
constexpr int kThumbnailShearCount = 2 * kThumbnailShears / kThumbnailShearStep + 1;
// Mask rows have two words before the picture's columns and three after, all set: bit c + 128
// stands for column c, and a 64-bit window can be read at any column from -64 to the width + 64.
constexpr int kThumbnailPadWords = 2, kThumbnailPadBits = 64 * kThumbnailPadWords;
constexpr int kThumbnailSpareWords = 3;

// Column shift of row jj of a block sheared by k/4.
constexpr int thumbnailShearOffset(int jj, int k) { return (jj * k) >> 2; }

// The 64 bits from bit p on (p >= 0).
inline std::uint64_t thumbnailWindow(const std::uint64_t* bits, int p) {
  const auto w = static_cast<std::size_t>(p >> 6);
  const int s = p & 63;
  return (bits[w] >> s) | ((bits[w + 1] << 1) << (63 - s));
}

// Bits of word w that hold bits from..to.
inline std::uint64_t thumbnailWordMask(int w, int from, int to) {
  const int lo = std::max(from - w * 64, 0), hi = std::min(to - w * 64, 63);
  const std::uint64_t upTo = hi == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (hi + 1)) - 1;
  return upTo & ~((std::uint64_t{1} << lo) - 1);
}

// Whether one of bits from..to (0 <= from <= to) is clear. A span of at most 64 bits, as nearly
// every one is, takes no branch.
inline bool thumbnailAnyOpen(const std::uint64_t* bits, int from, int to) {
  if (to - from < 64) {
    const std::uint64_t span = ~std::uint64_t{0} >> (63 - (to - from));
    return (~thumbnailWindow(bits, from) & span) != 0;
  }
  for (int w = from >> 6; w <= to >> 6; ++w) {
    const std::uint64_t m = thumbnailWordMask(w, from, to);
    if ((bits[w] & m) != m) return true;
  }
  return false;
}

// The coverage buffer with a bit per pixel set when it is at coverage 1 (no segment can change
// it), and the sheared masks of blocks of rows. For a block of n rows and shear k, bit
// u + 128 of its mask is set when each row jj < n of the block has its pixel at column
// u + floor(jj k / 4) at 1 or outside the picture.
class ThumbnailRaster {
 public:
  explicit ThumbnailRaster(int size)
      : size_(size),
        words_((size + 63) / 64),
        stride_(static_cast<std::size_t>(words_ + kThumbnailPadWords + kThumbnailSpareWords)),
        outerCount_((size + (1 << kThumbnailOuterShift) - 1) >> kThumbnailOuterShift),
        innerCount_((size + (1 << kThumbnailInnerShift) - 1) >> kThumbnailInnerShift) {
    const auto n = static_cast<std::size_t>(size);
    coverage_.assign(n * n, 0);
    rows_.assign(n * stride_, ~std::uint64_t{0});
    for (int j = 0; j < size; ++j) {
      for (int w = 0; w < words_; ++w) {
        row(j)[w] = size - 64 * w >= 64 ? 0 : ~std::uint64_t{0} << (size - 64 * w);
      }
    }
    outer_.assign(static_cast<std::size_t>(kThumbnailShearCount * outerCount_) * stride_, 0);
    inner_.assign(static_cast<std::size_t>(kThumbnailShearCount * innerCount_) * stride_, 0);
  }

  int size() const { return size_; }
  std::size_t stride() const { return stride_; }
  float* coverageRow(int j) {
    return coverage_.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(size_);
  }
  const std::vector<float>& coverage() const { return coverage_; }
  // Row j's bits, bit c standing for column c.
  std::uint64_t* row(int j) {
    return rows_.data() + static_cast<std::size_t>(j) * stride_ + kThumbnailPadWords;
  }
  // The padded masks of the outer and inner blocks of shear k, one stride apart.
  const std::uint64_t* outerMasks(int k) const {
    return outer_.data() +
           static_cast<std::size_t>((k + kThumbnailShears) / kThumbnailShearStep * outerCount_) *
               stride_;
  }
  const std::uint64_t* innerMasks(int k) const {
    return inner_.data() +
           static_cast<std::size_t>((k + kThumbnailShears) / kThumbnailShearStep * innerCount_) *
               stride_;
  }

  // Rebuilds the mask words of the blocks holding rows j0..j1 (one inner block) that cover
  // columns from..to, after pixels there reached 1. An outer block's mask is the AND of its inner
  // blocks' masks, the inner block i moved by i k columns.
  void update(int j0, int from, int to) {
    const int inner = j0 >> kThumbnailInnerShift, outer = j0 >> kThumbnailOuterShift;
    const int top = inner << kThumbnailInnerShift;
    const int bottom = std::min(size_ - 1, top + (1 << kThumbnailInnerShift) - 1);
    const int parts = 1 << (kThumbnailOuterShift - kThumbnailInnerShift);
    const int firstPart = outer * parts,
              lastPart = std::min(innerCount_ - 1, firstPart + parts - 1);
    for (int k = -kThumbnailShears; k <= kThumbnailShears; k += kThumbnailShearStep) {
      std::uint64_t* masks = const_cast<std::uint64_t*>(innerMasks(k));
      std::uint64_t* mask = masks + static_cast<std::size_t>(inner) * stride_;
      const int reach = thumbnailShearOffset((1 << kThumbnailInnerShift) - 1, k);
      for (int q = (from - std::max(0, reach) + kThumbnailPadBits) >> 6;
           q <= (to - std::min(0, reach) + kThumbnailPadBits) >> 6; ++q) {
        std::uint64_t all = ~std::uint64_t{0};
        for (int j = top; j <= bottom; ++j) {
          all &= thumbnailWindow(row(j) - kThumbnailPadWords,
                                 64 * q + thumbnailShearOffset(j - top, k));
        }
        mask[q] = all;
      }
      std::uint64_t* outerMask =
          const_cast<std::uint64_t*>(outerMasks(k)) + static_cast<std::size_t>(outer) * stride_;
      const int outerReach = thumbnailShearOffset((1 << kThumbnailOuterShift) - 1, k);
      for (int q = (from - std::max(0, outerReach) + kThumbnailPadBits) >> 6;
           q <= (to - std::min(0, outerReach) + kThumbnailPadBits) >> 6; ++q) {
        std::uint64_t all = ~std::uint64_t{0};
        for (int part = firstPart; part <= lastPart; ++part) {
          all &= thumbnailWindow(masks + static_cast<std::size_t>(part) * stride_,
                                 64 * q + (part - firstPart) * k);
        }
        outerMask[q] = all;
      }
    }
  }

 private:
  int size_, words_;
  std::size_t stride_;
  int outerCount_, innerCount_;
  std::vector<float> coverage_;
  std::vector<std::uint64_t> rows_, outer_, inner_;
};

// One segment A-B in pixel positions and the rows and columns it can reach.
class ThumbnailSegment {
 public:
  ThumbnailSegment(ThumbnailRaster& r, Vec2 a, Vec2 b) : r_(r), a_(a), b_(b) {
    const double last = r.size() - 1;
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
    x0i_ = static_cast<int>(x0_);
    x1i_ = static_cast<int>(x1_);
    dx_ = b.x - a.x;
    dy_ = b.y - a.y;
    const double len2 = dx_ * dx_ + dy_ * dy_;
    const double length = std::sqrt(len2);
    slanted_ = std::abs(dy_) > 1e-12 * length;
    half_ = slanted_ ? (kThumbnailReach + 1e-7) * length / std::abs(dy_) : 0;
    slope_ = slanted_ ? dx_ / dy_ : 0;
    // Row j's centre on the line is a.x + (j + 0.5 - a.y) slope; the spare covers the rounding
    // of that and of this form.
    const double start = a.x + (0.5 - a.y) * slope_ - 0.5;
    const double spare =
        half_ + 1e-9 +
        1e-12 * (std::abs(a.x) + std::abs(slope_) * (std::abs(a.y) + r.size()) + half_);
    low_ = start - spare;
    high_ = start + spare;
    inverse_ = len2 < 1e-18 ? 0 : 1 / len2;
    // Slopes up to 16 columns a row go in fixed point: row j's first column is at least
    // (lo_ + j stepLo_) / 2^20 and its last at most the same of hi_ and stepHi_, the steps
    // rounded outwards and the start moved out by 1e-6, so that they never pass the line ends
    // above.
    const double loStart = low_ + firstRow_ * slope_, hiStart = high_ + firstRow_ * slope_;
    fixed_ =
        slanted_ && std::abs(slope_) <= 16 && std::abs(loStart) < 1e6 && std::abs(hiStart) < 1e6;
    if (fixed_) {
      stepLo_ = static_cast<std::int64_t>(std::floor(slope_ * kFix));
      stepHi_ = static_cast<std::int64_t>(std::ceil(slope_ * kFix));
      lo_ = static_cast<std::int64_t>(std::floor((loStart - 1e-6) * kFix)) - firstRow_ * stepLo_;
      hi_ = static_cast<std::int64_t>(std::ceil((hiStart + 1e-6) * kFix)) - firstRow_ * stepHi_;
      const double steps = kThumbnailShears / kThumbnailShearStep;
      const double nearest = std::clamp(slope_ * steps, -steps, steps);
      shear_ = kThumbnailShearStep * static_cast<int>(nearest + (nearest < 0 ? -0.5 : 0.5));
      move_ = shear_ * (kFix / kThumbnailShears);
    }
  }

  void cover() {
    if (firstRow_ > lastRow_) return;
    if (fixed_) {
      coverFixed();
    } else {
      coverByBoxes();
    }
  }

 private:
  static constexpr int kFixBits = 20;
  static constexpr std::int64_t kFix = std::int64_t{1} << kFixBits;

  // Blocks of rows whose reached pixels are all at 1 are passed over at once, 16 rows, then 4;
  // in the others each row is tested against its bits and only rows with an open pixel in reach
  // are measured.
  void coverFixed() {
    // Copies: the pixel bits written below could otherwise alias the members.
    const std::int64_t lo = lo_, hi = hi_, stepLo = stepLo_, stepHi = stepHi_, move = move_;
    const int shear = shear_, x0 = x0i_, x1 = x1i_, firstRow = firstRow_, lastRow = lastRow_;
    // Whether every pixel rows j0..j1 of the block at row top reach is at 1, by the block's
    // mask sheared by k/4. There row jj's columns move by -floor(jj k / 4), which is at least
    // -jj k / 4 and at most 3/4 more: the moved columns lie between the moved line ends of rows
    // j0 and j1.
    auto shearedFull = [=](const std::uint64_t* mask, int top, int j0, int j1) {
      const std::int64_t lo0 = lo + j0 * stepLo - (j0 - top) * move;
      const std::int64_t lo1 = lo + j1 * stepLo - (j1 - top) * move;
      const std::int64_t hi0 = hi + j0 * stepHi - (j0 - top) * move;
      const std::int64_t hi1 = hi + j1 * stepHi - (j1 - top) * move;
      const int shift0 = thumbnailShearOffset(j0 - top, shear);
      const int shift1 = thumbnailShearOffset(j1 - top, shear);
      const int from = std::max(static_cast<int>((std::min(lo0, lo1) + kFix - 1) >> kFixBits),
                                x0 - std::max(shift0, shift1));
      const int to = std::min(static_cast<int>((std::max(hi0, hi1) + 3 * kFix / 4) >> kFixBits),
                              x1 - std::min(shift0, shift1));
      return from > to || !thumbnailAnyOpen(mask, from + kThumbnailPadBits, to + kThumbnailPadBits);
    };
    // The same for a whole block of 2^shift rows, from the first row's line ends.
    struct Whole {
      std::int64_t lo, hi;
      int x0, x1;
    };
    auto whole = [=](int shift) {
      const int n = (1 << shift) - 1, last = thumbnailShearOffset(n, shear);
      return Whole{std::min<std::int64_t>(0, n * (stepLo - move)) + kFix - 1,
                   std::max<std::int64_t>(0, n * (stepHi - move)) + 3 * kFix / 4,
                   x0 - std::max(0, last), x1 - std::min(0, last)};
    };
    auto wholeFull = [](const std::uint64_t* mask, const Whole& w, std::int64_t rowLo,
                        std::int64_t rowHi) {
      const int from = std::max(static_cast<int>((rowLo + w.lo) >> kFixBits), w.x0);
      const int to = std::min(static_cast<int>((rowHi + w.hi) >> kFixBits), w.x1);
      return from > to || !thumbnailAnyOpen(mask, from + kThumbnailPadBits, to + kThumbnailPadBits);
    };
    const Whole outerWhole = whole(kThumbnailOuterShift), innerWhole = whole(kThumbnailInnerShift);
    const std::uint64_t* outer = r_.outerMasks(shear);
    const std::uint64_t* inner = r_.innerMasks(shear);
    const std::size_t stride = r_.stride();
    for (int block = firstRow >> kThumbnailOuterShift; block <= lastRow >> kThumbnailOuterShift;
         ++block) {
      const int top = block << kThumbnailOuterShift;
      const int j0 = std::max(firstRow, top);
      const int j1 = std::min(lastRow, top + (1 << kThumbnailOuterShift) - 1);
      const std::uint64_t* mask = outer + static_cast<std::size_t>(block) * stride;
      if (j0 == top && j1 - j0 == (1 << kThumbnailOuterShift) - 1
              ? wholeFull(mask, outerWhole, lo + top * stepLo, hi + top * stepHi)
              : shearedFull(mask, top, j0, j1)) {
        continue;
      }
      for (int part = j0 >> kThumbnailInnerShift; part <= j1 >> kThumbnailInnerShift; ++part) {
        const int partTop = part << kThumbnailInnerShift;
        const int k0 = std::max(j0, partTop);
        const int k1 = std::min(j1, partTop + (1 << kThumbnailInnerShift) - 1);
        const std::uint64_t* partMask = inner + static_cast<std::size_t>(part) * stride;
        if (k0 == partTop && k1 - k0 == (1 << kThumbnailInnerShift) - 1
                ? wholeFull(partMask, innerWhole, lo + partTop * stepLo, hi + partTop * stepHi)
                : shearedFull(partMask, partTop, k0, k1)) {
          continue;
        }
        int from = r_.size(), to = -1;
        std::int64_t rowLo = lo + k0 * stepLo + kFix - 1, rowHi = hi + k0 * stepHi;
        for (int j = k0; j <= k1; ++j, rowLo += stepLo, rowHi += stepHi) {
          const int first = std::max(x0, static_cast<int>(rowLo >> kFixBits));
          const int last = std::min(x1, static_cast<int>(rowHi >> kFixBits));
          if (first <= last && coverRow(j, first, last)) {
            from = std::min(from, first);
            to = std::max(to, last);
          }
        }
        if (from <= to) r_.update(k0, from, to);
      }
    }
  }

  // Lines that are level or nearly so: their rows' box against the unsheared masks, then row by
  // row.
  void coverByBoxes() {
    const std::uint64_t* outer = r_.outerMasks(0);
    const std::uint64_t* inner = r_.innerMasks(0);
    const std::size_t stride = r_.stride();
    for (int block = firstRow_ >> kThumbnailOuterShift; block <= lastRow_ >> kThumbnailOuterShift;
         ++block) {
      const int j0 = std::max(firstRow_, block << kThumbnailOuterShift);
      const int j1 = std::min(lastRow_, ((block + 1) << kThumbnailOuterShift) - 1);
      if (boxFull(outer + static_cast<std::size_t>(block) * stride, j0, j1)) continue;
      for (int part = j0 >> kThumbnailInnerShift; part <= j1 >> kThumbnailInnerShift; ++part) {
        const int k0 = std::max(j0, part << kThumbnailInnerShift);
        const int k1 = std::min(j1, ((part + 1) << kThumbnailInnerShift) - 1);
        if (boxFull(inner + static_cast<std::size_t>(part) * stride, k0, k1)) continue;
        int from = r_.size(), to = -1;
        for (int j = k0; j <= k1; ++j) {
          const Span s = columns(j);
          if (s.from <= s.to && coverRow(j, s.from, s.to)) {
            from = std::min(from, s.from);
            to = std::max(to, s.to);
          }
        }
        if (from <= to) r_.update(k0, from, to);
      }
    }
  }

  struct Span {
    int from, to;
  };
  // Columns of row j: those whose centres are within the reach of the segment's line,
  // |(x - a.x) dy - (cy - a.y) dx| / length <= reach, with room for rounding (a centre farther
  // from the line is farther from the segment and gets coverage 0). Both ends move monotonically
  // with the row.
  Span columns(int j) const {
    if (!slanted_) return {x0i_, x1i_};
    const double shift = j * slope_;
    return {std::max(x0i_, -floorOf(-std::clamp(low_ + shift, x0_ - 3, x1_ + 3))),
            std::min(x1i_, floorOf(std::clamp(high_ + shift, x0_ - 3, x1_ + 3)))};
  }

  // Whether the columns rows j0..j1 reach, the box of the first and last row's, are all at 1 in
  // the unsheared mask.
  bool boxFull(const std::uint64_t* mask, int j0, int j1) const {
    const Span first = columns(j0), last = columns(j1);
    const int from = std::min(first.from, last.from), to = std::max(first.to, last.to);
    return from > to || !thumbnailAnyOpen(mask, from + kThumbnailPadBits, to + kThumbnailPadBits);
  }

  // Floor of a value well inside the int range.
  static int floorOf(double v) {
    const int k = static_cast<int>(v);
    return k > v ? k - 1 : k;
  }

  // Raises each open pixel of row j's columns from..to to clamp(1.1 - d, 0, 1), d the distance
  // of its centre to the segment. A pixel farther than the reach left to it (1.1 less its
  // coverage, with room for rounding) is passed over before the exact distance is taken. True
  // when a pixel reached 1.
  bool coverRow(int j, int from, int to) {
    std::uint64_t* bits = r_.row(j);
    if (to - from >= 64) return coverWideRow(j, from, to, bits);
    const std::uint64_t open =
        ~thumbnailWindow(bits, from) & (~std::uint64_t{0} >> (63 - (to - from)));
    return open != 0 && coverOpen(j, from, open, bits);
  }

  // Covers the pixels of row j at from + each set bit of open (all below 64).
  [[gnu::noinline]] bool coverOpen(int j, int from, std::uint64_t open, std::uint64_t* bits) {
    float* row = r_.coverageRow(j);
    const double cy = j + 0.5, ey = cy - a_.y;
    bool saturated = false;
    for (; open != 0; open &= open - 1) {
      const int i = from + std::countr_zero(open);
      if (coverPixel(row, i, cy, ey)) {
        bits[i >> 6] |= std::uint64_t{1} << (i & 63);
        saturated = true;
      }
    }
    return saturated;
  }

  [[gnu::noinline]] bool coverWideRow(int j, int from, int to, std::uint64_t* bits) {
    float* row = r_.coverageRow(j);
    const double cy = j + 0.5, ey = cy - a_.y;
    bool saturated = false;
    for (int w = from / 64; w <= to / 64; ++w) {
      for (std::uint64_t open = ~bits[w] & thumbnailWordMask(w, from, to); open != 0;
           open &= open - 1) {
        const int i = w * 64 + std::countr_zero(open);
        if (coverPixel(row, i, cy, ey)) {
          bits[w] |= std::uint64_t{1} << (i - w * 64);
          saturated = true;
        }
      }
    }
    return saturated;
  }

  // Raises pixel i of the row at centre height cy (ey = cy - a.y); true when it reached 1.
  bool coverPixel(float* row, int i, double cy, double ey) const {
    const double ex = i + 0.5 - a_.x;
    const double t = std::clamp((ex * dx_ + ey * dy_) * inverse_, 0.0, 1.0);
    const double qx = ex - t * dx_, qy = ey - t * dy_;
    const double left = kThumbnailReach - row[i] + 1e-6;
    if (qx * qx + qy * qy >= left * left) return false;
    const double d = distToSegment(a_, b_, {i + 0.5, cy});
    const float c = static_cast<float>(std::clamp(kThumbnailReach - d, 0.0, 1.0));
    if (c > row[i]) row[i] = c;
    return row[i] == 1.0f;
  }

  ThumbnailRaster& r_;
  Vec2 a_, b_;
  double x0_ = 0, x1_ = 0, low_ = 0, high_ = 0, dx_ = 0, dy_ = 0, half_ = 0, slope_ = 0,
         inverse_ = 0;
  std::int64_t lo_ = 0, hi_ = 0, stepLo_ = 0, stepHi_ = 0, move_ = 0;
  bool slanted_ = false, fixed_ = false;
  int shear_ = 0;
  int firstRow_ = 0, lastRow_ = -1, x0i_ = 0, x1i_ = -1;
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
  ThumbnailRaster raster(size);
  for (const Path& p : paths) {
    if (p.verts.empty() || !isFinitePath(p)) continue;
    // A path of lines flattens to its own points.
    if (std::all_of(p.verts.begin(), p.verts.end(),
                    [](const Vertex& v) { return v.kind == skLine; })) {
      const std::vector<Vertex>& v = p.verts;
      for (std::size_t i = 0; i + 1 < v.size(); ++i) {
        coverSegment(raster, toPixel(v[i].p), toPixel(v[i + 1].p));
      }
      if (p.closed && v.size() >= 2) coverSegment(raster, toPixel(v.back().p), toPixel(v[0].p));
      continue;
    }
    const Polyline flat = flattenPath(p, 0.5 / k);
    for (std::size_t i = 0; i + 1 < flat.size(); ++i) {
      coverSegment(raster, toPixel(flat[i]), toPixel(flat[i + 1]));
    }
    if (p.closed && flat.size() >= 2) {
      coverSegment(raster, toPixel(flat.back()), toPixel(flat.front()));
    }
  }
  std::uint8_t* px = image->pixels.data();
  for (float c : raster.coverage()) {
    const auto v = static_cast<std::uint8_t>(std::lround((1 - double{c}) * 255));
    px[0] = px[1] = px[2] = v;
    px += 4;
  }
  return image;
}

}  // namespace torlen
