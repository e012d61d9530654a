#pragma once

#include <cmath>

#include "fonts/atlas/coverage_raster.h"
#include "fonts/glyph_walk.h"
#include "fonts/ttf/ttf.h"

namespace torlen {

// A glyph's contours in raster space, font point (x, y) mapping to
// (x m - left, -y m - top): sink.line(x0, y0, x1, y1) for straight pieces and
// sink.quad(x0, y0, cx, cy, x1, y1) for quadratic ones. Cubic pieces are first
// split into quadratics by their error in font units.
template <class Sink>
struct RasterGlyphSink {
  Sink& sink;
  double m, left, top;

  double x(const GlyphPoint& p) const { return p.x * m - left; }
  double y(const GlyphPoint& p) const { return -p.y * m - top; }
  void start(const GlyphPoint&) {}
  void end() {}
  void line(const GlyphPoint& a, const GlyphPoint& b) { sink.line(x(a), y(a), x(b), y(b)); }
  void quad(const GlyphPoint& a, const GlyphPoint& c, const GlyphPoint& b) {
    sink.quad(x(a), y(a), x(c), y(c), x(b), y(b));
  }
  void cubic(const GlyphPoint& p0, const GlyphPoint& p1, const GlyphPoint& p2,
             const GlyphPoint& p3) {
    const double ex = p3.x - 3 * p2.x + 3 * p1.x - p0.x;
    const double ey = p3.y - 3 * p2.y + 3 * p1.y - p0.y;
    const double err = 0.0481125 * std::sqrt(ex * ex + ey * ey);
    int k = 1;
    while (k < 16 && !(err / (k * k * k) <= 0.02)) ++k;
    // Each piece starts where the last one ended: its point and derivative at t0 are
    // the last piece's at t1, the same products of the same t.
    GlyphPoint prev = p0;
    GlyphPoint s = cubicPoint(p0, p1, p2, p3, 0.0);
    GlyphPoint d0 = cubicDerivative(p0, p1, p2, p3, 0.0);
    for (int l = 1; l <= k; ++l) {
      const double t0 = static_cast<double>(l - 1) / k, t1 = static_cast<double>(l) / k;
      const GlyphPoint eAt = cubicPoint(p0, p1, p2, p3, t1);
      const GlyphPoint e = l == k ? p3 : eAt;
      const GlyphPoint d1 = cubicDerivative(p0, p1, p2, p3, t1);
      const double h = (t1 - t0) / 3;
      GlyphPoint q;
      q.x = (3 * ((s.x + d0.x * h) + (e.x - d1.x * h)) - s.x - e.x) / 4;
      q.y = (3 * ((s.y + d0.y * h) + (e.y - d1.y * h)) - s.y - e.y) / 4;
      quad(prev, q, e);
      prev = e;
      s = eAt;
      d0 = d1;
    }
  }
};

template <class Sink>
void walkGlyphOutline(const GlyphOutline& outline, double m, double left, double top, Sink& sink) {
  RasterGlyphSink<Sink> mapped{sink, m, left, top};
  walkGlyphContours(outline.contours, mapped);
}

// A glyph's bitmap box at m pixels per font unit, with a border of one empty
// pixel on every side, in whole pixels (doubles: the size is checked before it
// becomes an integer). Raster point = font point (x m - left, -y m - top).
struct GlyphBitmapBox {
  double left = 0, top = 0, width = 0, height = 0;
};
inline GlyphBitmapBox glyphBitmapBox(const GlyphOutline& outline, double m) {
  GlyphBitmapBox box;
  box.left = std::floor(outline.xMin * m) - 1;
  box.width = std::ceil(outline.xMax * m) + 1 - box.left;
  box.top = std::floor(-outline.yMax * m) - 1;
  box.height = std::ceil(-outline.yMin * m) + 1 - box.top;
  return box;
}

// Draws a glyph's contours into a raster (walkGlyphOutline's mapping).
void rasterGlyphOutline(CoverageRaster& raster, const GlyphOutline& outline, double m, double left,
                        double top);

// The atlas's pixel size for a size in pixels: rounded, halves away from zero,
// held to +-65535 (0 for a size that is not a number).
int atlasPixelSize(double size);

}  // namespace torlen
