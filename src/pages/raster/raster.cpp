/*
 * Paints one page of a document into an 8-bit RGB image that starts out white. rasterizePage
 * converts millimetres to pixels with dpi / 25.4 and draws the items in their stored order, so
 * later ones cover earlier ones. Glyphs, strokes and filled paths become polygons and meet in
 * rasterFillPolygons, which measures how much of each pixel is covered and blends the colour by
 * that share. Rectangles and pictures compute their own pixels directly. Polygon filling and
 * picture drawing keep scratch buffers per thread, whose contents mean nothing from one call to
 * the next.
 */
#include "pages/raster/raster.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/errors.h"
#include "fonts/atlas/coverage_raster.h"
#include "geometry/polygon/line_stroke.h"
#include "pages/raster/raster_steps.h"

namespace torlen {

namespace {

constexpr double kDashMm = 0.70556;       // 2 pt
constexpr double kThinnestLineMm = 0.05;  // what a line of width 0 is drawn as
constexpr double kLargestSide = 1 << 20;  // pixels; a page beyond this is no printer's

// A bound of a pixel window, clamped in double before it becomes an integer (a value that is not
// a number goes to the nearer end given).
int clampToInt(double v, double lo, double hi, double nan) {
  if (std::isnan(v)) v = nan;
  return static_cast<int>(std::clamp(v, lo, hi));
}

// old x (1 - a) + colour x 255 x a, rounded half up.
inline void blend(std::uint8_t* px, const std::uint8_t colour[3], double a) {
  for (int k = 0; k < 3; ++k) {
    // With a white pixel (255), colour 0 and a = 0.5, v is 127.5 and the result is 128.
    double v = px[k] * (1 - a) + colour[k] * a;
    px[k] = static_cast<std::uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
  }
}

void colourBytes(PageColor c, std::uint8_t out[3]) {
  const double v[3] = {c.r, c.g, c.b};
  for (int k = 0; k < 3; ++k) {
    // A component that is not finite becomes 0, others are held to 0..1; 0.5 gives 127.5, which
    // rounds to 128.
    double x = std::isfinite(v[k]) ? std::clamp(v[k], 0.0, 1.0) * 255 : 0;
    out[k] = static_cast<std::uint8_t>(std::floor(x + 0.5));
  }
}

// The cubic's point and derivative at t.
Vec2 cubicAt(const Vec2 p[4], double t) {
  double u = 1 - t;
  return p[0] * (u * u * u) + p[1] * (3 * u * u * t) + p[2] * (3 * u * t * t) + p[3] * (t * t * t);
}
Vec2 cubicSlope(const Vec2 p[4], double t) {
  double u = 1 - t;
  return (p[1] - p[0]) * (3 * u * u) + (p[2] - p[1]) * (6 * u * t) + (p[3] - p[2]) * (3 * t * t);
}

// Builds one contour's polygon in font units.
class ContourWalk {
 public:
  // Points are appended to out, which must outlive the walk. The caller puts in the contour's
  // first point, as the methods add only what follows it.
  ContourWalk(Polyline& out, int steps) : out_(out), steps_(steps) {}

  void quad(Vec2 from, Vec2 control, Vec2 to) {
    // k starts at 1 because the start point is already in the polygon. With 2 steps this adds
    // from/4 + control/2 + to/4 and then to itself.
    for (int k = 1; k <= steps_; ++k) {
      double t = static_cast<double>(k) / steps_, u = 1 - t;
      out_.push_back(from * (u * u) + control * (2 * u * t) + to * (t * t));
    }
  }

  void cubic(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3) {
    const Vec2 p[4] = {p0, p1, p2, p3};
    // How far a single quadratic can stray from this cubic, in font units. Cutting the cubic into
    // n equal pieces divides that by n cubed: for e = 1, three pieces leave 0.037 and four leave
    // 0.016, so four are used. The limit is 16 pieces.
    const double e = std::sqrt(3.0) / 36 * length(p3 - p2 * 3 + p1 * 3 - p0);
    int pieces = 1;
    while (pieces < 16 && e / (pieces * pieces * pieces) > 0.02) ++pieces;
    const double dt = 1.0 / pieces;
    for (int k = 1; k <= pieces; ++k) {
      double t0 = (k - 1) * dt, t1 = k * dt;
      // The last piece ends at p3 itself rather than at a computed point, so rounding leaves no
      // gap before the next segment.
      Vec2 q0 = cubicAt(p, t0), q1 = k == pieces ? p3 : cubicAt(p, t1);
      // c1 and c2 are the control points of this piece as a cubic, found from the slopes at its
      // ends times a third of its length in t. The quadratic below merges them into one control
      // point.
      Vec2 c1 = q0 + cubicSlope(p, t0) * (dt / 3), c2 = q1 - cubicSlope(p, t1) * (dt / 3);
      quad(q0, ((c1 + c2) * 3 - q0 - q1) * 0.25, q1);
    }
  }

 private:
  Polyline& out_;
  int steps_;
};

Polyline contourPolygon(const GlyphContour& contour, int steps) {
  Polyline out;
  const std::size_t n = contour.size();
  if (n == 0) return out;
  // The points after the start, round to the start itself as an on-curve point.
  std::vector<GlyphPoint> seq;
  seq.reserve(n + 1);
  // n is no valid index, so it stands for "no on-curve point found".
  std::size_t first = n;
  for (std::size_t i = 0; i < n; ++i)
    if (contour[i].onCurve) {
      first = i;
      break;
    }
  GlyphPoint start;
  // In a contour without on-curve points, the midpoint of two neighbouring control points lies on
  // the curve, so the walk starts between points 0 and 1. The rest follows from point 1 round to
  // point 0: for n = 4 that is 1, 2, 3, 0.
  if (first == n) {
    if (n < 2) return out;
    start = {(contour[0].x + contour[1].x) / 2, (contour[0].y + contour[1].y) / 2, true, false};
    for (std::size_t i = 1; i <= n; ++i) seq.push_back(contour[i % n]);
  } else {
    start = contour[first];
    for (std::size_t i = 1; i < n; ++i) seq.push_back(contour[(first + i) % n]);
  }
  // Ending on the start closes the contour and makes the last entry on-curve; the quadratic branch
  // below depends on that when it reads the next entry.
  seq.push_back(start);
  ContourWalk walk(out, steps);
  Vec2 cur{start.x, start.y};
  out.push_back(cur);
  for (std::size_t i = 0; i < seq.size();) {
    const GlyphPoint& p = seq[i];
    Vec2 pv{p.x, p.y};
    if (p.onCurve) {
      out.push_back(pv);
      cur = pv;
      ++i;
    } else if (p.cubic) {
      // Two control points and an end point; a contour cut short ends at its start.
      Vec2 c2 = i + 1 < seq.size() ? Vec2{seq[i + 1].x, seq[i + 1].y} : Vec2{start.x, start.y};
      Vec2 end = i + 2 < seq.size() ? Vec2{seq[i + 2].x, seq[i + 2].y} : Vec2{start.x, start.y};
      walk.cubic(cur, pv, c2, end);
      cur = end;
      // This may step past the end when the contour was cut short; the loop's condition then stops
      // it.
      i += 3;
    } else {
      const GlyphPoint& q = seq[i + 1];  // the last entry is on-curve, so q exists
      Vec2 qv{q.x, q.y};
      if (q.onCurve) {
        walk.quad(cur, pv, qv);
        cur = qv;
        i += 2;
      } else {
        // Two quadratic control points in a row imply an on-curve point halfway between them. Only
        // the first is used up, as q is the control point of the next curve.
        Vec2 mid = (pv + qv) * 0.5;
        walk.quad(cur, pv, mid);
        cur = mid;
        ++i;
      }
    }
  }
  return out;
}

}  // namespace

PageRaster newPageRaster(int width, int height, double scale) {
  PageRaster raster;
  // A size below 1 is raised to 1, so there is at least one pixel. Pixels are three bytes each,
  // row after row without padding, and 255 makes them white.
  raster.width = std::max(1, width);
  raster.height = std::max(1, height);
  raster.scale = scale;
  raster.pixels.assign(static_cast<std::size_t>(raster.width) * raster.height * 3, 255);
  return raster;
}

// Curves are cut finer as the text grows: 11 px uses 2 steps, 12 px uses 4 and 40 px uses 8.
int textCurveSteps(double sizePx) { return sizePx < 12 ? 2 : sizePx < 40 ? 4 : 8; }

void rasterFillPolygons(PageRaster& raster, std::span<const Polyline> polygons, PageColor color) {
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const Polyline& poly : polygons)
    for (Vec2 p : poly) {
      // Points that are not finite are left out, so one of them cannot spoil the window's bounds.
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
  // If no point was finite, the minimum is still above the maximum and there is nothing to draw.
  if (!(minX <= maxX) || !(minY <= maxY)) return;
  const double w = raster.width, h = raster.height;
  // The window has a margin round the shape and is cut to the page: x from 10.3 to 20.7 gives 9 up
  // to but not including 23, so 14 columns.
  const int x0 = clampToInt(std::floor(minX) - 1, 0, w, 0);
  const int x1 = clampToInt(std::ceil(maxX) + 2, 0, w, w);
  const int y0 = clampToInt(std::floor(minY) - 1, 0, h, 0);
  const int y1 = clampToInt(std::ceil(maxY) + 2, 0, h, h);
  if (x0 >= x1 || y0 >= y1) return;
  const int cw = x1 - x0, ch = y1 - y0;
  // Kept between calls: a page fills thousands of small windows.
  thread_local CoverageRaster coverage;
  thread_local std::vector<std::uint8_t> bytes;
  // The buffer still holds the previous shape, so it has to be reset to this window's size before
  // any line is added.
  resetCoverageRaster(coverage, cw, ch);
  for (const Polyline& poly : polygons) {
    if (poly.size() < 2) continue;
    for (std::size_t k = 0; k < poly.size(); ++k) {
      // The modulo joins the last point to the first, so polygons need not repeat their starting
      // point.
      Vec2 a = poly[k], b = poly[(k + 1) % poly.size()];
      // Coordinates are shifted so that the window's corner is 0, 0. All the polygons go into one
      // coverage, so a pixel is blended once per call however many of them touch it.
      rasterLine(coverage, a.x - x0, a.y - y0, b.x - x0, b.y - y0);
    }
  }
  bytes.resize(static_cast<std::size_t>(cw) * ch);
  coverageBytesInto(coverage, 1, bytes.data());
  std::uint8_t colour[3];
  colourBytes(color, colour);
  for (int j = 0; j < ch; ++j) {
    const std::uint8_t* cov = bytes.data() + static_cast<std::size_t>(j) * cw;
    std::uint8_t* row =
        raster.pixels.data() + (static_cast<std::size_t>(y0 + j) * raster.width + x0) * 3;
    for (int i = 0; i < cw; ++i) {
      // Uncovered pixels are skipped and fully covered ones are overwritten, which leaves the
      // blending in floating point to the edges.
      if (cov[i] == 0) continue;
      if (cov[i] == 255) {
        row[i * 3] = colour[0];
        row[i * 3 + 1] = colour[1];
        row[i * 3 + 2] = colour[2];
      } else {
        blend(row + i * 3, colour, cov[i] / 255.0);
      }
    }
  }
}

void rasterDrawText(PageRaster& raster, Font& font, std::string_view text, double x, double y,
                    double sizePx, PageColor color) {
  // Written as a negated test so that a NaN size is refused as well as zero and negative ones.
  if (!(sizePx > 0) || !std::isfinite(sizePx)) return;
  const double scale = sizePx / font.unitsPerEm;
  const int steps = textCurveSteps(sizePx);
  std::vector<Polyline> polygons;
  std::int64_t previous = -1;
  for (std::size_t pos = 0; pos < text.size();) {
    // This call moves pos forward; the loop has no other step.
    const char32_t cp = nextPageCodePoint(text, pos);
    const std::int64_t glyph = glyphIndex(font, cp);
    // Kerning shifts the pen before the glyph is placed. It is skipped for the first glyph and
    // after glyph 0.
    if (previous > 0) x += lookupKerning(font, previous, glyph) * scale;
    GlyphOutline outline = outlineGlyph(font, glyph);
    for (const GlyphContour& contour : outline.contours) {
      Polyline poly = contourPolygon(contour, steps);
      // Two points or fewer enclose no area.
      if (poly.size() <= 2) continue;
      // Font units have y pointing up and the page has it pointing down, hence the minus; y is the
      // baseline.
      for (Vec2& p : poly) p = {x + p.x * scale, y - p.y * scale};
      polygons.push_back(std::move(poly));
    }
    x += glyphAdvance(font, glyph) * scale;
    previous = glyph;
  }
  // The whole string is filled in one call, so where neighbouring glyphs overlap the colour is not
  // blended twice.
  rasterFillPolygons(raster, polygons, color);
}

void rasterStrokePolyline(PageRaster& raster, std::span<const Vec2> points, bool closed,
                          double width, PageColor color, bool dashed) {
  // Strokes are at least one pixel wide, so a thin line does not fade away at low resolution. A
  // NaN width becomes 1 too.
  if (!(width > 1)) width = 1;
  if (!dashed) {
    std::vector<Polyline> outline = strokePolyline(points, closed, width, "round", "round");
    rasterFillPolygons(raster, outline, color);
    return;
  }
  Polyline path(points.begin(), points.end());
  // Dashes are laid along an open path, so the closing edge has to be added as a repeated first
  // point.
  if (closed && !path.empty()) path.push_back(path.front());
  // At 300 dpi the scale is about 11.81 pixels per millimetre, which makes each dash and each gap
  // about 8.3 pixels.
  const double dash = kDashMm * raster.scale;
  const double pattern[2] = {dash, dash};
  std::vector<Polyline> outline;
  for (const Polyline& piece : dashPolyline(path, pattern)) {
    std::vector<Polyline> part = strokePolyline(piece, false, width, "round", "round");
    for (Polyline& p : part) outline.push_back(std::move(p));
  }
  rasterFillPolygons(raster, outline, color);
}

void rasterFillRect(PageRaster& raster, double x, double y, double w, double h, PageColor color) {
  const double cw = raster.width, ch = raster.height;
  // An edge that is not a number is taken as the page's own edge, and the others are cut to the
  // page. A zero or negative size leaves x0 >= x1 or y0 >= y1 and draws nothing.
  double x0 = std::isnan(x) ? 0 : std::max(0.0, x);
  double x1 = std::isnan(x + w) ? cw : std::min(cw, x + w);
  double y0 = std::isnan(y) ? 0 : std::max(0.0, y);
  double y1 = std::isnan(y + h) ? ch : std::min(ch, y + h);
  if (x0 >= x1 || y0 >= y1) return;
  std::uint8_t colour[3];
  colourBytes(color, colour);
  const int i0 = clampToInt(std::floor(x0), 0, cw, 0), i1 = clampToInt(std::ceil(x1), 0, cw, cw);
  const int j0 = clampToInt(std::floor(y0), 0, ch, 0), j1 = clampToInt(std::ceil(y1), 0, ch, ch);
  for (int j = j0; j < j1; ++j) {
    // The share of this pixel row that the rectangle covers; the same is done for columns. From x
    // = 2.25 to 4.5, columns 2, 3 and 4 are covered by 0.75, 1 and 0.5.
    const double cover = std::min(j + 1.0, y1) - std::max(static_cast<double>(j), y0);
    std::uint8_t* row = raster.pixels.data() + static_cast<std::size_t>(j) * raster.width * 3;
    for (int i = i0; i < i1; ++i) {
      const double area = (std::min(i + 1.0, x1) - std::max(static_cast<double>(i), x0)) * cover;
      if (area <= 0.002) continue;
      blend(row + i * 3, colour, std::min(1.0, area));
    }
  }
}

void rasterDrawImage(PageRaster& raster, const PageImage& image, double x, double y, double w,
                     double h) {
  if (!image || image->width <= 0 || image->height <= 0 || !(w > 0) || !(h > 0)) return;
  const std::int64_t sw = image->width, sh = image->height;
  // A picture with fewer bytes than its size calls for is not drawn, as the loops below would read
  // past its end.
  if (image->rgb.size() < static_cast<std::size_t>(sw * sh * 3)) return;
  // Alpha that is missing or too short is ignored as a whole, and the picture is drawn opaque.
  const bool hasAlpha = image->alpha.size() >= static_cast<std::size_t>(sw * sh);
  const double cw = raster.width, ch = raster.height;
  const int i0 = clampToInt(std::floor(x), 0, cw, 0), i1 = clampToInt(std::ceil(x + w), 0, cw, 0);
  const int j0 = clampToInt(std::floor(y), 0, ch, 0), j1 = clampToInt(std::ceil(y + h), 0, ch, 0);
  const double fsw = static_cast<double>(sw), fsh = static_cast<double>(sh);
  // Bilinear weights in 8 bits (the two of a pair sum to 256), so that a pixel is a handful of
  // integer multiplies: a picture fills a million pixels of a page at 300 dpi.
  struct Tap {
    std::uint32_t a, b;  // the two source samples (columns or rows)
    std::uint32_t f;     // the second's weight, 0..256
  };
  auto tap = [](double u, std::int64_t n) {
    u = std::clamp(u, 0.0, static_cast<double>(n - 1));
    // The first sample stops at n - 2 so that a second one exists. For n = 10, u = 2.25 gives
    // samples 2 and 3 with weight 64, and u = 9 gives 8 and 9 with weight 256, which is all of
    // sample 9. A single sample is paired with itself at weight 0.
    std::int64_t a = std::clamp(static_cast<std::int64_t>(std::floor(u)), std::int64_t{0},
                                std::max<std::int64_t>(0, n - 2));
    const double f = n < 2 ? 0 : u - static_cast<double>(a);
    return Tap{static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(std::min(a + 1, n - 1)),
               static_cast<std::uint32_t>(std::lround(std::clamp(f, 0.0, 1.0) * 256))};
  };
  // The source column's two neighbours and weight, the same for every row.
  std::vector<Tap> columns;
  columns.reserve(static_cast<std::size_t>(std::max(0, i1 - i0)));
  // Maps the page pixel's centre to the source, where sample k has its centre at k + 0.5. A
  // picture 100 wide drawn over 200 pixels from x = 0 puts pixel 3 at 0.5 x 3.5 - 0.5 = 1.25,
  // between samples 1 and 2.
  for (int i = i0; i < i1; ++i) columns.push_back(tap(fsw / w * (i + 0.5 - x) - 0.5, sw));
  const std::uint8_t* rgb = image->rgb.data();
  const std::uint8_t* alpha = hasAlpha ? image->alpha.data() : nullptr;
  // Separable: a source row is blended along x once (red, green, blue and alpha, scaled by 256)
  // and kept while the rows of the page below it use it; then each page pixel blends two such
  // rows. Kept between calls, like the coverage raster.
  const std::size_t n = columns.size();
  thread_local std::vector<std::uint16_t> rowA, rowB;
  rowA.resize(n * 4);
  rowB.resize(n * 4);
  // No source row has the number -1, so both rows are computed for the first line. This is needed
  // because the buffers may still hold another picture's rows.
  std::int64_t heldA = -1, heldB = -1;
  auto blendRow = [&](std::uint32_t source, std::uint16_t* out) {
    const std::uint8_t* line = rgb + static_cast<std::size_t>(source) * sw * 3;
    const std::uint8_t* alphaLine = alpha ? alpha + static_cast<std::size_t>(source) * sw : nullptr;
    for (std::size_t i = 0; i < n; ++i) {
      const Tap& c = columns[i];
      // The two weights add up to 256, so a result is at most 255 x 256 = 65280 and fits in 16
      // bits.
      const std::uint32_t a3 = c.a * 3, b3 = c.b * 3, g = 256 - c.f;
      for (std::uint32_t k = 0; k < 3; ++k)
        out[i * 4 + k] = static_cast<std::uint16_t>(line[a3 + k] * g + line[b3 + k] * c.f);
      out[i * 4 + 3] = static_cast<std::uint16_t>(
          alphaLine ? alphaLine[c.a] * g + alphaLine[c.b] * c.f : 255u * 256);
    }
  };
  // Alpha below 0.002 (of 255 << 16) leaves the page as it was.
  constexpr std::uint32_t kFaint = 33423;
  for (int j = j0; j < j1; ++j) {
    const Tap r = tap(fsh / h * (j + 0.5 - y) - 0.5, sh);
    if (heldA != r.a) {
      // Going down the page, the old lower row often becomes the new upper one; swapping the
      // buffers and their numbers together saves blending it again.
      if (heldB == r.a) {
        std::swap(rowA, rowB);
        std::swap(heldA, heldB);
      } else {
        blendRow(r.a, rowA.data());
        heldA = r.a;
      }
    }
    // Must come after the swap above, which can change what heldB stands for.
    if (heldB != r.b) {
      blendRow(r.b, rowB.data());
      heldB = r.b;
    }
    const std::uint16_t* top = rowA.data();
    const std::uint16_t* bottom = rowB.data();
    const std::uint32_t rf = r.f, rg = 256 - r.f;
    std::uint8_t* px = raster.pixels.data() + (static_cast<std::size_t>(j) * raster.width + i0) * 3;
    for (std::size_t i = 0; i < n; ++i, px += 3) {
      const std::uint16_t* t = top + i * 4;
      const std::uint16_t* b = bottom + i * 4;
      const std::uint32_t alphaMix = t[3] * rg + b[3] * rf;  // at most 255 << 16
      if (alphaMix <= kFaint) continue;
      // This value is reached only when the samples that count are fully opaque; the page's pixel
      // then has no share in the result.
      if (alphaMix == 255u << 16) {  // opaque: the picture's colour as it is
        for (int k = 0; k < 3; ++k)
          px[k] = static_cast<std::uint8_t>((t[k] * rg + b[k] * rf + 32768) >> 16);
        continue;
      }
      // The alpha in 256ths, rounded.
      const std::uint32_t a = (alphaMix + 32640) / 65280, keep = (256 - a) * 256;
      // The picture's colour gets weight a and the page's pixel 256 - a. Both products are scaled
      // by 65536, so adding 32768 and shifting by 16 gives the rounded byte.
      for (int k = 0; k < 3; ++k) {
        const std::uint32_t colour = (t[k] * rg + b[k] * rf + 128) >> 8;  // scaled by 256
        px[k] = static_cast<std::uint8_t>((colour * a + px[k] * keep + 32768) >> 16);
      }
    }
  }
}

ImagePtr rasterizePage(const PageDoc& doc, std::int64_t page, double dpi) {
  if (page < 0 || page >= static_cast<std::int64_t>(doc.pages.size()))
    throw IndexError("page index " + std::to_string(page) + " is outside the document");
  const DocPage& p = doc.pages[static_cast<std::size_t>(page)];
  auto side = [&](double mm) {
    // An A4 page at 300 dpi is 210 / 25.4 x 300 = 2480.3 by 3507.9, so 2480 x 3508 pixels. A size
    // that is not a number becomes 1 pixel.
    return clampToInt(std::round(mm / 25.4 * dpi), 1, kLargestSide, 1);
  };
  const int width = side(p.width), height = side(p.height);
  // Checked before the pixels are allocated, and multiplied in 64 bits because two sides of up to
  // 2^20 would overflow an int.
  if (static_cast<std::int64_t>(width) * height > kMaxImagePixels)
    throw ValueError("page raster: the page is too large at this resolution");
  const double s = dpi / 25.4;
  PageRaster raster = newPageRaster(width, height, s);
  auto lineWidth = [](double mm) {
    return std::isnan(mm) ? kThinnestLineMm : std::max(mm, kThinnestLineMm);
  };
  for (const PageItem& item : p.items) {
    switch (item.kind) {
      case pikText:
        // The font size goes from points to millimetres to pixels: 12 pt is 4.233 mm, which is 50
        // pixels at 300 dpi.
        rasterDrawText(raster, *pageFont(doc, item.font), item.text, item.x * s, item.y * s,
                       ptToMm(item.size) * s, item.color);
        break;
      case pikLine: {
        // For a line, w and h are the offset from the first end to the second, so they may be
        // negative.
        const Vec2 ends[2] = {{item.x * s, item.y * s},
                              {(item.x + item.w) * s, (item.y + item.h) * s}};
        rasterStrokePolyline(raster, ends, false, lineWidth(item.lineWidth) * s, item.color,
                             item.style != 0);
        break;
      }
      case pikRect: {
        if (item.fill)
          rasterFillRect(raster, item.x * s, item.y * s, item.w * s, item.h * s, item.color);
        // A rectangle with line width 0 gets no outline, whereas a line item of width 0 is still
        // drawn at the thinnest width.
        if (item.lineWidth > 0) {
          const double x0 = item.x * s, y0 = item.y * s, x1 = (item.x + item.w) * s,
                       y1 = (item.y + item.h) * s;
          const Vec2 corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
          rasterStrokePolyline(raster, corners, true, item.lineWidth * s, item.color, false);
        }
        break;
      }
      case pikPath: {
        Polyline points;
        points.reserve(item.points.size());
        for (Vec2 q : item.points) points.push_back(q * s);
        if (item.fill) {
          if (points.size() > 2) rasterFillPolygons(raster, std::span(&points, 1), item.color);
          // A filled path is outlined only if it has a line width, and the outline is always
          // closed, whatever item.closed says.
          if (item.lineWidth > 0)
            rasterStrokePolyline(raster, points, true, lineWidth(item.lineWidth) * s, item.color,
                                 false);
        } else {
          // Without a fill the stroke is all there is to see, so it is drawn even at width 0,
          // using the thinnest width.
          rasterStrokePolyline(raster, points, item.closed, lineWidth(item.lineWidth) * s,
                               item.color, false);
        }
        break;
      }
      case pikImage:
        rasterDrawImage(raster, item.image, item.x * s, item.y * s, item.w * s, item.h * s);
        break;
    }
  }
  ImagePtr image = std::make_shared<Image>();
  image->width = width;
  image->height = height;
  image->channels = 3;
  // The pixels are moved, not copied, so raster must not be used after this.
  image->pixels = std::move(raster.pixels);
  return image;
}

}  // namespace torlen
