// Text: all character content of a text element on one line at one start point, with pair
// kerning and an anchor, as filled glyph outlines.

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "base/errors.h"
#include "base/utf8.h"
#include "fonts/ttf/ttf.h"
#include "vectorio/svg/svg_steps.h"
#include "vectorio/svgrender/svgrender_steps.h"

namespace torlen {

namespace {

// The text of the element's text and CDATA nodes and of every element inside it, in document
// order; walked without recursion, however deep the elements nest.
std::string svgTextContent(XmlNode text) {
  std::string out;
  XmlNode n = text.first_child();
  while (n) {
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
    if (isXmlElement(n) && n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n != text && !n.next_sibling()) n = n.parent();
    if (n == text) break;
    n = n.next_sibling();
  }
  return out;
}

// The plain attribute's first number; 0 without one.
double svgTextCoordinate(XmlNode node, const char* name) {
  SvgCursor cursor{xmlAttribute(node, name)};
  return scanSvgNumber(cursor).value_or(0);
}

Vec2 glyphMid(Vec2 a, Vec2 b) { return (a + b) * 0.5; }

// Six points along the quadratic, its end last.
void appendGlyphQuad(Vec2 p0, Vec2 q, Vec2 p1, std::vector<Vec2>& out) {
  for (int i = 1; i <= 6; ++i) {
    const double s = i / 6.0, r = 1 - s;
    out.push_back(p0 * (r * r) + q * (2 * r * s) + p1 * (s * s));
  }
}

GlyphPoint asGlyphPoint(Vec2 p) { return {p.x, p.y}; }
Vec2 asVec(GlyphPoint p) { return {p.x, p.y}; }

// The cubic as the fewest quadratics (at most 16) whose error stays near 0.02 font units.
void appendGlyphCubic(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, std::vector<Vec2>& out) {
  const double e = 0.0481125 * length(p3 - c2 * 3 + c1 * 3 - p0);
  int m = 16;
  for (int k = 1; k <= 15; ++k) {
    if (e / (static_cast<double>(k) * k * k) <= 0.02) {
      m = k;
      break;
    }
  }
  const GlyphPoint g0 = asGlyphPoint(p0), g1 = asGlyphPoint(c1), g2 = asGlyphPoint(c2),
                   g3 = asGlyphPoint(p3);
  for (int i = 1; i <= m; ++i) {
    const double t0 = static_cast<double>(i - 1) / m, t1 = static_cast<double>(i) / m;
    const Vec2 b0 = asVec(cubicPoint(g0, g1, g2, g3, t0));
    const Vec2 b1 = asVec(cubicPoint(g0, g1, g2, g3, t1));
    const Vec2 d0 = asVec(cubicDerivative(g0, g1, g2, g3, t0));
    const Vec2 d1 = asVec(cubicDerivative(g0, g1, g2, g3, t1));
    const double step = (t1 - t0) / 3;
    const Vec2 q = ((b0 + d0 * step + (b1 - d1 * step)) * 3 - b0 - b1) / 4;
    appendGlyphQuad(b0, q, b1, out);
  }
}

// One contour as a polyline in font units, y up: the walk from its first on-curve point round
// to it again (from the midpoint of the first two points when none is on-curve).
void glyphContourPolyline(const GlyphContour& contour, std::vector<GlyphPoint>& walk,
                          std::vector<Vec2>& out) {
  out.clear();
  walk.clear();
  const std::size_t n = contour.size();
  if (n == 0) return;
  const auto first =
      std::find_if(contour.begin(), contour.end(), [](const GlyphPoint& p) { return p.onCurve; });
  if (first != contour.end()) {
    const auto k = static_cast<std::size_t>(first - contour.begin());
    for (std::size_t i = 0; i <= n; ++i) walk.push_back(contour[(k + i) % n]);
  } else {
    const Vec2 r = n == 1 ? asVec(contour[0]) : glyphMid(asVec(contour[0]), asVec(contour[1]));
    const GlyphPoint start{r.x, r.y, true, false};
    walk.push_back(start);
    for (std::size_t i = 1; i < n; ++i) walk.push_back(contour[i]);
    walk.push_back(contour[0]);
    walk.push_back(start);
  }
  const std::size_t size = walk.size();
  Vec2 current = asVec(walk[0]);
  out.push_back(current);
  std::size_t l = 0;
  while (l + 1 < size) {
    const GlyphPoint next = walk[l + 1];
    if (next.onCurve) {
      current = asVec(next);
      out.push_back(current);
      l += 1;
    } else if (next.cubic) {
      const Vec2 c2 = asVec(walk[(l + 2) % size]);
      const Vec2 end = asVec(l + 3 < size ? walk[l + 3] : walk[size - 1]);
      appendGlyphCubic(current, asVec(next), c2, end, out);
      current = end;
      l += 3;
    } else {
      const GlyphPoint after = walk[(l + 2) % size];
      Vec2 end;
      if (after.onCurve) {
        end = asVec(after);
        l += 2;
      } else {
        end = glyphMid(asVec(next), asVec(after));
        l += 1;
      }
      appendGlyphQuad(current, asVec(next), end, out);
      current = end;
    }
  }
}

// The outline of each glyph met, made once per text element.
class SvgGlyphCache {
 public:
  explicit SvgGlyphCache(Font& font) : font_(font) {}
  // A glyph the font cannot give draws nothing.
  const GlyphOutline& get(std::int64_t glyph) {
    auto [at, added] = outlines_.try_emplace(glyph);
    if (added) {
      try {
        at->second = outlineGlyph(font_, glyph);
      } catch (const FontRangeError&) {
      } catch (const ValueError&) {}
    }
    return at->second;
  }

 private:
  Font& font_;
  std::unordered_map<std::int64_t, GlyphOutline> outlines_;
};

// A glyph of the line that may reach the canvas.
struct PlacedGlyph {
  std::int64_t glyph;
  double pen;
};

}  // namespace

std::shared_ptr<Font> pickSvgFont(const SvgFonts& fonts, bool bold, bool italic) {
  std::shared_ptr<Font> order[4];
  if (bold && italic) {
    order[0] = fonts.boldItalic, order[1] = fonts.bold, order[2] = fonts.italic;
  } else if (bold) {
    order[0] = fonts.bold;
  } else if (italic) {
    order[0] = fonts.italic;
  }
  order[3] = fonts.regular;
  for (const auto& font : order) {
    if (font) return font;
  }
  return nullptr;
}

double svgTextWidth(Font& font, std::string_view text, double fontSize) {
  const double u = fontSize / font.unitsPerEm;
  double width = 0;
  std::int64_t previous = -1;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::int64_t glyph = glyphIndex(font, nextCodePoint(text, pos));
    if (previous > 0) width += lookupKerning(font, previous, glyph) * u;
    width += glyphAdvance(font, glyph) * u;
    previous = glyph;
  }
  return width;
}

void drawSvgText(SvgCanvas& canvas, XmlNode node, const SvgStyle& style, const SvgFonts& fonts,
                 const Affine2& viewport) {
  const std::string content = svgTextContent(node);
  const std::string_view text = trimUnicodeSpace(content);
  if (text.empty() || style.fill.none) return;
  const std::shared_ptr<Font> font = pickSvgFont(fonts, style.bold, style.italic);
  if (!font) return;
  const double opacity = style.fillOpacity * style.opacity;
  if (!(opacity > 0)) return;
  const double u = style.fontSize / font->unitsPerEm;
  double pen = svgTextCoordinate(node, "x") + svgTextCoordinate(node, "dx");
  const double baseline = svgTextCoordinate(node, "y") + svgTextCoordinate(node, "dy");
  if (style.textAnchor == "middle") {
    pen -= svgTextWidth(*font, text, style.fontSize) / 2;
  } else if (style.textAnchor == "end") {
    pen -= svgTextWidth(*font, text, style.fontSize);
  }
  const Affine2 m = mulAffine(viewport, style.transform);
  if (!isFiniteSvgAffine(m)) return;
  auto place = [&](double gx, double gy, double at) {
    return applyAffine(m, {at + gx * u, baseline - gy * u});
  };

  // First the glyphs that can reach the canvas and the box they span: a glyph wholly outside
  // it changes no pixel (one left of it adds and takes away the same winding), and one whose
  // origin is not finite has no finite point.
  SvgGlyphCache cache(*font);
  std::vector<PlacedGlyph> placed;
  Rect box;
  bool unbounded = false;
  std::int64_t previous = -1;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::int64_t glyph = glyphIndex(*font, nextCodePoint(text, pos));
    if (previous > 0) pen += lookupKerning(*font, previous, glyph) * u;
    const GlyphOutline& outline = cache.get(glyph);
    if (!outline.contours.empty() && isFinitePoint(place(0, 0, pen))) {
      const Vec2 corners[4] = {
          place(outline.xMin, outline.yMin, pen), place(outline.xMax, outline.yMin, pen),
          place(outline.xMin, outline.yMax, pen), place(outline.xMax, outline.yMax, pen)};
      Rect glyphBox;
      bool finite = true;
      for (Vec2 c : corners) {
        finite = finite && isFinitePoint(c);
        glyphBox.minX = std::min(glyphBox.minX, c.x);
        glyphBox.minY = std::min(glyphBox.minY, c.y);
        glyphBox.maxX = std::max(glyphBox.maxX, c.x);
        glyphBox.maxY = std::max(glyphBox.maxY, c.y);
      }
      const bool inside = glyphBox.maxX >= 0 && glyphBox.minX <= canvas.width &&
                          glyphBox.maxY >= 0 && glyphBox.minY <= canvas.height;
      if (!finite || inside) {
        placed.push_back({glyph, pen});
        unbounded = unbounded || !finite;
        if (finite) {
          box.minX = std::min(box.minX, glyphBox.minX);
          box.minY = std::min(box.minY, glyphBox.minY);
          box.maxX = std::max(box.maxX, glyphBox.maxX);
          box.maxY = std::max(box.maxY, glyphBox.maxY);
        }
      }
    }
    pen += glyphAdvance(*font, glyph) * u;
    previous = glyph;
  }
  if (placed.empty()) return;
  if (unbounded)
    box = {0, 0, static_cast<double>(canvas.width), static_cast<double>(canvas.height)};

  // Then their contours, all filled in one pass.
  SvgFill fill(canvas, box.minX, box.minY, box.maxX, box.maxY);
  std::vector<GlyphPoint> walk;
  std::vector<Vec2> points;
  for (const PlacedGlyph& g : placed) {
    for (const GlyphContour& contour : cache.get(g.glyph).contours) {
      glyphContourPolyline(contour, walk, points);
      if (points.size() <= 2) continue;
      for (Vec2& p : points) p = place(p.x, p.y, g.pen);
      fill.add(points);
    }
  }
  fill.paint(canvas, style.fill.color, opacity);
}

}  // namespace torlen
