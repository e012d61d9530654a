#pragma once

#include <cstddef>
#include <vector>

#include "fonts/ttf/ttf.h"

namespace torlen {

// Drawing a glyph's contours, shared by the rasteriser and the text outlines.

// The contour as a closed list that starts and ends on its first on-curve
// point; a contour without one starts and ends at the midpoint of its first two
// points and runs through points 1 .. n-1 and 0.
void closedPointList(const GlyphContour& contour, std::vector<GlyphPoint>& list);

// The points of closedPointList read in place, without copying the contour.
class ClosedContour {
 public:
  explicit ClosedContour(const GlyphContour& contour) : contour_(contour), n_(contour.size()) {
    first_ = n_;
    for (std::size_t i = 0; i < n_; ++i) {
      if (contour[i].onCurve) {
        first_ = i;
        break;
      }
    }
    if (first_ < n_) {
      size_ = n_ + 1;
      return;
    }
    const GlyphPoint& second = contour[n_ > 1 ? 1 : 0];
    mid_ = {(contour[0].x + second.x) / 2, (contour[0].y + second.y) / 2, true, false};
    size_ = n_ + 2;
  }
  std::size_t size() const { return size_; }
  GlyphPoint operator[](std::size_t k) const {
    if (first_ < n_) {
      const std::size_t i = first_ + k;
      return contour_[i < n_ ? i : i - n_];
    }
    if (k == 0 || k == n_ + 1) return mid_;
    return contour_[k < n_ ? k : 0];
  }

 private:
  const GlyphContour& contour_;
  std::size_t n_, first_ = 0, size_ = 0;
  GlyphPoint mid_;
};

// Walks each non-empty contour: sink.start(p), then sink.line(a, b),
// sink.quad(a, control, b) and sink.cubic(a, c1, c2, b) in order, the implied
// on-curve point between two quadratic controls being their midpoint; then
// sink.end().
template <class Sink>
void walkGlyphContours(const std::vector<GlyphContour>& contours, Sink& sink) {
  for (const GlyphContour& contour : contours) {
    if (contour.empty()) continue;
    const ClosedContour list(contour);
    const std::size_t len = list.size();
    GlyphPoint current = list[0];
    sink.start(current);
    for (std::size_t j = 0; j + 1 < len;) {
      const GlyphPoint next = list[j + 1];
      if (next.onCurve) {
        sink.line(current, next);
        current = next;
        j += 1;
      } else if (next.cubic) {
        const GlyphPoint end = j + 3 < len ? list[j + 3] : list[len - 1];
        sink.cubic(current, next, list[(j + 2) % len], end);
        current = end;
        j += 3;
      } else {
        const GlyphPoint next2 = list[(j + 2) % len];
        if (next2.onCurve) {
          sink.quad(current, next, next2);
          current = next2;
          j += 2;
        } else {
          const GlyphPoint mid{(next.x + next2.x) / 2, (next.y + next2.y) / 2, true, false};
          sink.quad(current, next, mid);
          current = mid;
          j += 1;
        }
      }
    }
    sink.end();
  }
}

}  // namespace torlen
