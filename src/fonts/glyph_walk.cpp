/*
 * Opens a ring of contour points into a list that ends where it starts, so segments can be read
 * without wrapping.
 */
#include "fonts/glyph_walk.h"

namespace torlen {

void closedPointList(const GlyphContour& contour, std::vector<GlyphPoint>& list) {
  list.clear();
  const std::size_t n = contour.size();
  std::size_t first = n;
  for (std::size_t i = 0; i < n; ++i) {
    if (contour[i].onCurve) {
      first = i;
      break;
    }
  }
  if (first < n) {
    for (std::size_t k = 0; k <= n; ++k) list.push_back(contour[(first + k) % n]);
    return;
  }
  // A lone off-curve point also serves as its own second, which puts c on top of it.
  const GlyphPoint& second = contour[n > 1 ? 1 : 0];
  const GlyphPoint c{(contour[0].x + second.x) / 2, (contour[0].y + second.y) / 2, true, false};
  list.push_back(c);
  for (std::size_t i = 1; i < n; ++i) list.push_back(contour[i]);
  list.push_back(contour[0]);
  list.push_back(c);
}

}  // namespace torlen
