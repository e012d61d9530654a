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
    GlyphPoint prev = p0;
    for (int l = 1; l <= k; ++l) {
      const double t0 = static_cast<double>(l - 1) / k, t1 = static_cast<double>(l) / k;
      const GlyphPoint s = cubicPoint(p0, p1, p2, p3, t0);
      const GlyphPoint e = l == k ? p3 : cubicPoint(p0, p1, p2, p3, t1);
      const GlyphPoint d0 = cubicDerivative(p0, p1, p2, p3, t0);
      const GlyphPoint d1 = cubicDerivative(p0, p1, p2, p3, t1);
      const double h = (t1 - t0) / 3;
      GlyphPoint q;
      q.x = (3 * ((s.x + d0.x * h) + (e.x - d1.x * h)) - s.x - e.x) / 4;
      q.y = (3 * ((s.y + d0.y * h) + (e.y - d1.y * h)) - s.y - e.y) / 4;
      quad(prev, q, e);
      prev = e;
    }
  }
};

template <class Sink>
void walkGlyphOutline(const GlyphOutline& outline, double m, double left, double top, Sink& sink) {
  RasterGlyphSink<Sink> mapped{sink, m, left, top};
  walkGlyphContours(outline.contours, mapped);
}

// Draws a glyph's contours into a raster (walkGlyphOutline's mapping).
void rasterGlyphOutline(CoverageRaster& raster, const GlyphOutline& outline, double m, double left,
                        double top);

// The atlas's pixel size for a size in pixels: rounded, halves away from zero,
// held to +-65535 (0 for a size that is not a number).
int atlasPixelSize(double size);

}  // namespace torlen
