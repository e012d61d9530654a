// Shapes: flattened at a precision that follows the drawing scale, filled with exact-area
// coverage under the non-zero rule, and stroked as plain polygons filled the same way.

#include <algorithm>
#include <cmath>

#include "geometry/path/path.h"
#include "geometry/polygon/line_stroke.h"
#include "vectorio/svg/svg_steps.h"
#include "vectorio/svgrender/svgrender_steps.h"

namespace torlen {

namespace {

// The flattening tolerance in user units under a mean scale s: about 0.2 canvas pixels.
double svgTolerance(double s) { return s <= 1e-6 || std::isnan(s) ? 200000.00000000003 : 0.2 / s; }

// Dashes whose cycle is shorter than this many canvas pixels are drawn as a solid line of the
// drawn share of the stroke's opacity.
constexpr double kFinestDashCycle = 0.25;

bool allFinite(std::span<const Vec2> points) {
  return std::all_of(points.begin(), points.end(), isFinitePoint);
}

// The box of the finite points of the polylines.
Rect finiteBounds(std::span<const Polyline> polylines) {
  Rect box;
  for (const Polyline& line : polylines) {
    for (Vec2 p : line) {
      if (!isFinitePoint(p)) continue;
      box.minX = std::min(box.minX, p.x);
      box.minY = std::min(box.minY, p.y);
      box.maxX = std::max(box.maxX, p.x);
      box.maxY = std::max(box.maxY, p.y);
    }
  }
  return box;
}

// Curve pieces wider or taller than this many canvas pixels that lie wholly outside what can
// be drawn are taken as their chords. No drawing of sane size has such pieces; without the
// rule a curve under a transform such as scale(1e300) is halved to the full depth everywhere.
constexpr double kFarPieceExtent = 1 << 20;

// sqrt(|ad - bc|) of the map's linear part, measured in units of its largest entry when the
// products would overflow.
double svgMeanScale(const Affine2& m) {
  const double s = std::sqrt(std::abs(m.a * m.d - m.b * m.c));
  if (std::isfinite(s)) return s;
  const double unit = std::max({std::abs(m.a), std::abs(m.b), std::abs(m.c), std::abs(m.d)});
  const double a = m.a / unit, b = m.b / unit, c = m.c / unit, d = m.d / unit;
  return unit * std::sqrt(std::abs(a * d - b * c));
}

bool isClosedSvgShape(std::string_view name) {
  return name == "rect" || name == "circle" || name == "ellipse" || name == "polygon";
}

void strokeSvgLines(SvgCanvas& canvas, std::span<const Polyline> lines,
                    std::span<const char> closed, const SvgStyle& style, double s) {
  const double width = style.strokeWidth * s;
  double opacity = style.strokeOpacity * style.opacity;
  // The pattern in canvas pixels: the list's entries times s. Negative or infinite entries
  // (also after scaling) leave the line solid; so does a pattern of no length.
  std::span<const double> pattern = svgDashList(style);
  const double total = style.dashArray ? style.dashArray->total : 0;
  bool dashed = !pattern.empty();
  bool cut = false;
  if (dashed) {
    const double device = total * s;
    if (!std::isfinite(device)) {
      dashed = false;
    } else if (device > 1e-6 && device < kFinestDashCycle) {
      opacity *= style.dashArray->drawn / total;
    } else {
      cut = device > 1e-6;
    }
  }
  if (!(opacity > 0)) return;

  // Square caps reach h√2 past an end; everything else h.
  const double reach = 0.75 * width + 2;
  Rect box = finiteBounds(lines);
  SvgFill fill(canvas, box.minX - reach, box.minY - reach, box.maxX + reach, box.maxY + reach);
  const Rect window{-reach, -reach, canvas.width + reach, canvas.height + reach};
  // The stroke's polygons all wind one way: once one covers the whole window the rest change
  // nothing (a stroke far wider than the canvas ends there).
  auto strokePiece = [&](std::span<const Vec2> piece, bool closedPiece) {
    if (fill.full()) return;
    forEachStrokePolygon(piece, closedPiece, width, style.lineCap, style.lineJoin,
                         [&](const Polyline& polygon) { return !fill.addCovering(polygon); });
  };
  for (std::size_t i = 0; i < lines.size() && !fill.full(); ++i) {
    if (!dashed) {
      strokePiece(lines[i], closed[i]);
      continue;
    }
    Polyline points = lines[i];
    if (closed[i]) points.push_back(points[0]);
    if (cut) {
      forEachDashPiece(points, pattern, s, total, window,
                       [&](const Polyline& piece) { strokePiece(piece, false); });
    } else {
      strokePiece(points, false);
    }
  }
  fill.paint(canvas, style.stroke.color, opacity);
}

}  // namespace

SvgFill::SvgFill(const SvgCanvas& canvas, double minX, double minY, double maxX, double maxY) {
  // In float64 first, so that no bound converts out of range.
  const double x0 = std::max(0.0, std::floor(minX) - 1);
  const double y0 = std::max(0.0, std::floor(minY) - 1);
  const double x1 = std::min(static_cast<double>(canvas.width), std::ceil(maxX) + 2);
  const double y1 = std::min(static_cast<double>(canvas.height), std::ceil(maxY) + 2);
  if (!(x0 < x1) || !(y0 < y1)) return;
  x0_ = static_cast<int>(x0);
  y0_ = static_cast<int>(y0);
  x1_ = static_cast<int>(x1);
  y1_ = static_cast<int>(y1);
  raster_ = newCoverageRaster(x1_ - x0_, y1_ - y0_);
  empty_ = false;
}

void SvgFill::add(std::span<const Vec2> polygon) {
  if (empty_ || polygon.size() < 2 || !allFinite(polygon)) return;
  const double dx = x0_, dy = y0_;
  const std::size_t n = polygon.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = polygon[i], b = polygon[(i + 1) % n];
    rasterLine(raster_, a.x - dx, a.y - dy, b.x - dx, b.y - dy);
  }
}

bool SvgFill::addCovering(std::span<const Vec2> polygon) {
  if (full()) return true;
  add(polygon);
  if (polygon.size() < 3 || !allFinite(polygon)) return false;
  // Every corner of the window on the inner side of every edge, or on it: the closed polygon
  // then holds the whole window. The winding is the sign of the area; none without area.
  // Measured in units of the largest coordinate, so that no product overflows.
  const Vec2 corners[4] = {{static_cast<double>(x0_), static_cast<double>(y0_)},
                           {static_cast<double>(x1_), static_cast<double>(y0_)},
                           {static_cast<double>(x1_), static_cast<double>(y1_)},
                           {static_cast<double>(x0_), static_cast<double>(y1_)}};
  double unit = x1_ + y1_;
  for (Vec2 p : polygon) unit = std::max({unit, std::abs(p.x), std::abs(p.y)});
  const double k = 1 / unit;
  const std::size_t n = polygon.size();
  double area = 0;
  for (std::size_t i = 0; i < n; ++i) area += cross(polygon[i] * k, polygon[(i + 1) % n] * k);
  if (!(area != 0)) return false;
  const double sign = area > 0 ? 1 : -1;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = polygon[i] * k, e = polygon[(i + 1) % n] * k - a;
    for (Vec2 c : corners) {
      if (!(sign * cross(e, c * k - a) >= 0)) return false;
    }
  }
  full_ = true;
  return true;
}

void SvgFill::paint(SvgCanvas& canvas, int color, double opacity) {
  if (empty_ || !(opacity > 0)) return;
  Bytes coverage;
  if (full_) {
    coverage.assign(static_cast<std::size_t>(x1_ - x0_) * (y1_ - y0_), 255);
  } else {
    coverage = coverageBytes(raster_, 1);
  }
  const float red = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
  const float green = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
  const float blue = static_cast<float>(color & 0xFF) / 255.0f;
  const auto alpha = static_cast<float>(opacity);
  const int w = x1_ - x0_;
  for (int j = 0; j < y1_ - y0_; ++j) {
    const std::uint8_t* row = coverage.data() + static_cast<std::size_t>(j) * w;
    float* out =
        canvas.pixels.data() + (static_cast<std::size_t>(y0_ + j) * canvas.width + x0_) * 4;
    for (int i = 0; i < w; ++i, out += 4) {
      if (row[i] == 0) continue;
      const float k = static_cast<float>(row[i]) / 255.0f * alpha;
      const float keep = 1 - k;
      out[0] = out[0] * keep + red * k;
      out[1] = out[1] * keep + green * k;
      out[2] = out[2] * keep + blue * k;
      out[3] = k + keep * out[3];
    }
  }
  destroyCoverageRaster(raster_);
  empty_ = true;
}

void fillSvgPolygons(SvgCanvas& canvas, std::span<const Polyline> polygons, int color,
                     double opacity) {
  if (!(opacity > 0)) return;
  Rect box;
  for (const Polyline& polygon : polygons) {
    if (polygon.size() < 2 || !allFinite(polygon)) continue;
    for (Vec2 p : polygon) {
      box.minX = std::min(box.minX, p.x);
      box.minY = std::min(box.minY, p.y);
      box.maxX = std::max(box.maxX, p.x);
      box.maxY = std::max(box.maxY, p.y);
    }
  }
  if (box.minX > box.maxX) return;
  SvgFill fill(canvas, box.minX, box.minY, box.maxX, box.maxY);
  for (const Polyline& polygon : polygons) fill.add(polygon);
  fill.paint(canvas, color, opacity);
}

void drawSvgShape(SvgCanvas& canvas, XmlNode node, std::string_view name, const SvgStyle& style,
                  const Affine2& viewport) {
  const Affine2 m = mulAffine(viewport, style.transform);
  // A map with an entry that is not finite takes every point to one that is not.
  if (!isFiniteSvgAffine(m)) return;
  const double s = svgMeanScale(m);
  const double tolerance = svgTolerance(s);
  // What a piece must keep clear of to change no pixel: the canvas, widened by the reach of
  // the stroke. The chord of a piece outside differs from the piece only outside it.
  const bool stroked = !style.stroke.none && style.strokeWidth > 0;
  const double reach = (stroked ? 0.75 * style.strokeWidth * s : 0) + 2;
  const ChordOnlyFn farPiece = [&](Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3) {
    Rect box;
    for (Vec2 p : {p0, c1, c2, p3}) {
      const Vec2 q = applyAffine(m, p);
      box.minX = std::min(box.minX, q.x);
      box.minY = std::min(box.minY, q.y);
      box.maxX = std::max(box.maxX, q.x);
      box.maxY = std::max(box.maxY, q.y);
    }
    const bool huge =
        box.maxX - box.minX > kFarPieceExtent || box.maxY - box.minY > kFarPieceExtent;
    const bool outside = box.maxX < -reach || box.minX > canvas.width + reach ||
                         box.maxY < -reach || box.minY > canvas.height + reach;
    return huge && outside;
  };
  std::vector<Polyline> lines;
  std::vector<char> closed;
  for (const Path& path : svgShapePaths(node, name)) {
    Polyline line = flattenPathWithin(path, tolerance, farPiece);
    if (line.size() < 2) continue;
    for (Vec2& p : line) p = applyAffine(m, p);
    lines.push_back(std::move(line));
    closed.push_back(path.closed || isClosedSvgShape(name));
  }
  if (lines.empty()) return;
  if (!style.fill.none && name != "line") {
    fillSvgPolygons(canvas, lines, style.fill.color, style.fillOpacity * style.opacity);
  }
  if (stroked) {
    strokeSvgLines(canvas, lines, closed, style, s);
  }
}

}  // namespace torlen
