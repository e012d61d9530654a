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

// Walks each non-empty contour: sink.start(p), then sink.line(a, b),
// sink.quad(a, control, b) and sink.cubic(a, c1, c2, b) in order, the implied
// on-curve point between two quadratic controls being their midpoint; then
// sink.end().
template <class Sink>
void walkGlyphContours(const std::vector<GlyphContour>& contours, Sink& sink) {
  std::vector<GlyphPoint> list;
  for (const GlyphContour& contour : contours) {
    if (contour.empty()) continue;
    closedPointList(contour, list);
    const std::size_t len = list.size();
    GlyphPoint current = list[0];
    sink.start(current);
    for (std::size_t j = 0; j + 1 < len;) {
      const GlyphPoint& next = list[j + 1];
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
        const GlyphPoint& next2 = list[(j + 2) % len];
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
