#pragma once

// The steps of the SVG renderer that tests call: the computed style and its cascade, the
// element walk, shapes, fills and text. Canvas points are pixels, x right and y down, pixel
// (i, j) covering [i, i + 1) x [j, j + 1).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/xml.h"
#include "fonts/atlas/coverage_raster.h"
#include "geometry/core/core.h"
#include "geometry/path/path_types.h"
#include "vectorio/svgrender/svgrender.h"

namespace torlen {

// Elements nested deeper than this below the root (depth 0) are not drawn.
inline constexpr int kMaxSvgRenderDepth = 64;

// A fill or a stroke: nothing, or a 24-bit colour 0xRRGGBB (higher bits ignored).
struct SvgPaint {
  bool none = false;
  int color = 0;
};

// A dash list in user units, even in length, with what strokes ask of it.
struct SvgDashList {
  std::vector<double> entries;
  double total = 0;  // dashPatternTotal: NaN when an entry is negative or not finite
  double drawn = 0;  // the sum of the drawn (even) entries
};
// A dash list is shared by every element that inherits it: copying a style copies a
// reference, and a list is never changed once made.
using SvgDashes = std::shared_ptr<const SvgDashList>;

// The computed style of one element, which it also hands to its children.
struct SvgStyle {
  Affine2 transform;  // the element's user space to the root's
  SvgPaint fill{false, 0};
  SvgPaint stroke{true, 0};
  double fillOpacity = 1;
  double strokeOpacity = 1;
  double opacity = 1;      // the product of the opacities from the root down
  double strokeWidth = 1;  // user units
  SvgDashes dashArray;     // user units, even length; none or empty is solid
  std::string lineCap = "butt";
  std::string lineJoin = "miter";
  double fontSize = 16;  // user units
  bool bold = false;
  bool italic = false;
  std::string textAnchor = "start";
};

SvgStyle defaultSvgStyle();
// The dash list of a style; empty for a solid line.
std::span<const double> svgDashList(const SvgStyle& style);
// The list with its sums.
SvgDashes newSvgDashList(std::vector<double> entries);
// All six entries finite.
bool isFiniteSvgAffine(const Affine2& m);

// renderSvg with another pixel limit (the fuzzer's is low).
bool renderSvgWithin(std::string_view text, const SvgFonts& fonts, double scale, SvgCanvas& canvas,
                     std::int64_t maxPixels);

// The parent's style with the element's own declarations applied.
SvgStyle computeSvgStyle(XmlNode element, const SvgStyle& parent);
// A fill or stroke value: empty or "inherit" keeps the parent's paint, "none" and
// "transparent" paint nothing, "currentColor" is black, anything else a colour.
SvgPaint parseSvgPaint(std::string_view value, const SvgPaint& parent);
// Draws the element and what lies under it; viewport maps the root's user units to pixels.
void drawSvgNode(SvgCanvas& canvas, XmlNode node, const SvgStyle& parent, const SvgFonts& fonts,
                 const Affine2& viewport, int depth);
// A path, rect, circle, ellipse, line, polyline or polygon: its fill, then its stroke.
void drawSvgShape(SvgCanvas& canvas, XmlNode node, std::string_view name, const SvgStyle& style,
                  const Affine2& viewport);
// Paints the polygons (each closed implicitly) in one pass under the non-zero rule: the exact
// area of each pixel they cover, overlaps counted once. A polygon with a point that is not
// finite is not filled.
void fillSvgPolygons(SvgCanvas& canvas, std::span<const Polyline> polygons, int color,
                     double opacity);
// A text element as one line of filled glyph outlines.
void drawSvgText(SvgCanvas& canvas, XmlNode node, const SvgStyle& style, const SvgFonts& fonts,
                 const Affine2& viewport);
// The font for the weight and style, falling back towards the regular one; none when the set
// has none.
std::shared_ptr<Font> pickSvgFont(const SvgFonts& fonts, bool bold, bool italic);
// The advance width of the text in user units: advances and pair kerning.
double svgTextWidth(Font& font, std::string_view text, double fontSize);

// One fill of polygons that are added one by one, over a window of the canvas fixed in
// advance (pixels past it are not drawn): strokes and text are filled without holding all of
// their polygons. Filling what lies inside the window gives the pixels fillSvgPolygons gives.
class SvgFill {
 public:
  // Every point to be added lies within minX .. maxX, minY .. maxY.
  SvgFill(const SvgCanvas& canvas, double minX, double minY, double maxX, double maxY);
  // Left out when a point is not finite.
  void add(std::span<const Vec2> polygon);
  // For polygons that all wind one way: adds a convex one, and true when it covers the whole
  // window, which then stays covered whatever else is added.
  bool addCovering(std::span<const Vec2> polygon);
  // Nothing added can change the pixels any more.
  bool full() const { return empty_ || full_; }
  void paint(SvgCanvas& canvas, int color, double opacity);

 private:
  int x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
  bool empty_ = true;
  bool full_ = false;
  CoverageRaster raster_;
};

}  // namespace torlen
