// The renderer's entry points, the size and viewport of a document, the element walk and the
// style cascade.

#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "fonts/ttf/ttf.h"
#include "geometry/core/core.h"
#include "geometry/polygon/line_stroke.h"
#include "vectorio/svg/svg_steps.h"
#include "vectorio/svgrender/svgrender.h"
#include "vectorio/svgrender/svgrender_steps.h"

namespace torlen {

namespace {

// The viewBox numbers of a root element; present with at least four.
struct SvgViewBox {
  // Tells a missing viewBox from one whose numbers are all 0. Width and height are stored as
  // given, so they may be zero or negative and users must test them.
  bool present = false;
  double x = 0, y = 0, width = 0, height = 0;
};

SvgViewBox readSvgViewBox(XmlNode root) {
  const std::vector<double> v = parseSvgNumberList(xmlAttribute(root, "viewBox"));
  if (v.size() < 4) return {};
  return {true, v[0], v[1], v[2], v[3]};
}

// A root width or height in px; -1 when not given, not a number or a percentage.
double svgRootLength(XmlNode root, const char* name) {
  // Tested here because svgLengthAttr would read "50%" as 50 px.
  if (xmlAttribute(root, name).find('%') != std::string_view::npos) return -1;
  return svgLengthAttr(root, name, -1);
}

// At least 1e-9, NaN counting as 1e-9.
double svgDivisor(double v) { return v > 1e-9 ? v : 1e-9; }
double notNegative(double v) { return v > 0 ? v : 0; }

// A missing side follows from the other and the viewBox ratio: width 200 with viewBox "0 0 100 50"
// gives 200 x 100. Written as !(w > 0), the tests treat -1, 0 and NaN alike as not given.
SvgSize svgSizeOf(XmlNode root) {
  const SvgViewBox box = readSvgViewBox(root);
  const double w = svgRootLength(root, "width"), h = svgRootLength(root, "height");
  SvgSize size;
  if (!box.present) {
    size = {w > 0 ? w : 0, h > 0 ? h : 0};
  } else if (!(w > 0) && !(h > 0)) {
    size = {box.width, box.height};
  } else if (!(h > 0)) {
    // The divisor has a floor, so a viewBox of zero width does not divide by zero.
    size = {w, box.height * w / svgDivisor(box.width)};
  } else if (!(w > 0)) {
    size = {box.width * h / svgDivisor(box.height), h};
  } else {
    size = {w, h};
  }
  // A viewBox can bring negative or NaN sides this far; they become 0.
  return {notNegative(size.width), notNegative(size.height)};
}

// ceil(length x scale) when it is finite and at least 0, else 0; computed in float64 so that
// no size converts before it has passed the pixel limit.
double svgCanvasSide(double length, double scale) {
  // Rounding up keeps a partly covered last row or column: 10.2 at scale 2 is 20.4 and takes 21
  // pixels.
  const double side = std::ceil(length * scale);
  return std::isfinite(side) && side > 0 ? side : 0;
}

// A straight-alpha byte of a canvas value: clamp(v, 0, 1) x 255 in float32, plus 0.5 in float64,
// truncated; NaN gives 0.
std::uint8_t svgChannelByte(float v) {
  if (!(v > 0)) return 0;
  const float c = v < 1 ? v : 1;
  // 0.5 gives 127.5, then 128. The largest sum is 255.5, which still truncates to 255.
  return static_cast<std::uint8_t>(static_cast<double>(c * 255.0f) + 0.5);
}

// Expects the lower-case local name, hence "clippath". drawSvgNode leaves a listed element before
// it looks at the children, so the whole subtree goes undrawn.
bool isSkippedSvgElement(std::string_view name) {
  static constexpr std::string_view kSkipped[] = {
      "defs",   "desc",   "mask",    "title",    "style",    "script",         "symbol",
      "marker", "filter", "pattern", "metadata", "clippath", "lineargradient", "radialgradient"};
  return std::find(std::begin(kSkipped), std::end(kSkipped), name) != std::end(kSkipped);
}

bool isSvgShapeName(std::string_view name) {
  return name == "path" || name == "rect" || name == "circle" || name == "ellipse" ||
         name == "line" || name == "polyline" || name == "polygon";
}

// The first number of a value, if any.
bool firstSvgNumber(std::string_view text, double& value) {
  // Without a number the value is left untouched, so callers put their default in it beforehand.
  SvgCursor cursor{text};
  const std::optional<double> v = scanSvgNumber(cursor);
  if (v) value = *v;
  return v.has_value();
}

// The opacity, width and size rule: "inherit" and a value without a number keep the parent's.
void applySvgNumber(std::string_view value, double& field) {
  // The field already holds the parent's value, as the style starts as a copy of the parent's;
  // returning early is what inherits it.
  if (value.empty() || lowerSvgText(value) == "inherit") return;
  firstSvgNumber(value, field);
}

}  // namespace

bool isFiniteSvgAffine(const Affine2& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.tx) && std::isfinite(m.ty);
}

// Entries at even positions are dashes, those between them gaps: 5 3 2 1 has 7 drawn. Both sums
// are taken before the entries are moved into the list.
SvgDashes newSvgDashList(std::vector<double> entries) {
  auto list = std::make_shared<SvgDashList>();
  list->total = dashPatternTotal(entries);
  for (std::size_t i = 0; i < entries.size(); i += 2) list->drawn += entries[i];
  list->entries = std::move(entries);
  return list;
}

SvgStyle defaultSvgStyle() { return SvgStyle{}; }

// The span borrows from the list the style shares, so the style or a copy of it must stay alive
// while it is used. Empty means a solid line.
std::span<const double> svgDashList(const SvgStyle& style) {
  if (!style.dashArray) return {};
  return style.dashArray->entries;
}

// Only an empty value and "inherit" take the parent's paint; a word that is no known colour gives
// black.
SvgPaint parseSvgPaint(std::string_view value, const SvgPaint& parent) {
  const std::string text = lowerSvgText(trimUnicodeSpace(value));
  if (text.empty() || text == "inherit") return parent;
  if (text == "none" || text == "transparent") return {true, 0};
  if (text == "currentcolor") return {false, 0};
  return {false, static_cast<int>(parseSvgColor(text))};
}

// Starting from a copy makes every property inherit unless the element sets it. Transform and
// opacity differ: they combine with the parent's value.
SvgStyle computeSvgStyle(XmlNode element, const SvgStyle& parent) {
  SvgStyle style = parent;
  const std::string_view transform = trimSvgText(xmlAttribute(element, "transform"));
  if (!transform.empty()) {
    // The parent's matrix stands on the left, so the element's own transform acts on its points
    // first.
    style.transform = mulAffine(parent.transform, parseSvgTransform(transform));
  }
  auto value = [&](std::string_view name) { return svgStyleProperty(element, name); };
  if (std::string_view v = value("fill"); !v.empty()) style.fill = parseSvgPaint(v, parent.fill);
  if (std::string_view v = value("stroke"); !v.empty()) {
    style.stroke = parseSvgPaint(v, parent.stroke);
  }
  applySvgNumber(value("fill-opacity"), style.fillOpacity);
  applySvgNumber(value("stroke-opacity"), style.strokeOpacity);
  applySvgNumber(value("stroke-width"), style.strokeWidth);
  applySvgNumber(value("font-size"), style.fontSize);
  // Opacity multiplies down the tree: 0.5 inside 0.5 draws at 0.25. A value without a number
  // leaves own at 1 and so keeps the parent's.
  if (std::string_view v = value("opacity"); !v.empty()) {
    double own = 1;
    firstSvgNumber(v, own);
    style.opacity = parent.opacity * own;
  }
  if (std::string_view v = value("stroke-dasharray"); !v.empty()) {
    std::vector<double> entries;
    if (lowerSvgText(v) != "none") entries = parseSvgNumberList(v);
    if (entries.size() % 2 == 1) entries.insert(entries.end(), entries.begin(), entries.end());
    // "none" and a list without numbers both end an inherited pattern; a missing property does not
    // get here and keeps it.
    style.dashArray = entries.empty() ? nullptr : newSvgDashList(std::move(entries));
  }
  if (std::string_view v = value("stroke-linecap"); !v.empty()) style.lineCap = lowerSvgText(v);
  if (std::string_view v = value("stroke-linejoin"); !v.empty()) style.lineJoin = lowerSvgText(v);
  if (std::string_view v = value("font-weight"); !v.empty()) {
    const std::string w = lowerSvgText(v);
    // Assigned either way, so "normal" inside a bold group turns bold off. "500" counts as
    // regular.
    style.bold =
        w == "bold" || w == "bolder" || w == "600" || w == "700" || w == "800" || w == "900";
  }
  if (std::string_view v = value("font-style"); !v.empty()) {
    const std::string s = lowerSvgText(v);
    style.italic = s == "italic" || s == "oblique";
  }
  if (std::string_view v = value("text-anchor"); !v.empty()) style.textAnchor = lowerSvgText(v);
  return style;
}

void drawSvgNode(SvgCanvas& canvas, XmlNode node, const SvgStyle& parent, const SvgFonts& fonts,
                 const Affine2& viewport, int depth) {
  // The root enters at depth 0. Elements below the depth limit are dropped with their content,
  // which bounds the recursion on deeply nested input.
  if (!isXmlElement(node) || depth > kMaxSvgRenderDepth) return;
  const std::string name = svgLocalName(node.name());
  if (isSkippedSvgElement(name)) return;
  // Leaving before the children are visited hides the whole subtree, so display need not be part
  // of the inherited style.
  if (lowerSvgText(svgStyleProperty(node, "display")) == "none") return;
  const SvgStyle style = computeSvgStyle(node, parent);
  // Shapes and text end the walk: children of a shape are not drawn, and drawSvgText gathers the
  // content of nested elements itself.
  if (isSvgShapeName(name)) {
    drawSvgShape(canvas, node, name, style, viewport);
  } else if (name == "text") {
    drawSvgText(canvas, node, style, fonts, viewport);
  } else {
    // Groups, and any element the renderer does not know, draw their children.
    for (XmlNode child = node.first_child(); child; child = child.next_sibling()) {
      if (isXmlElement(child)) drawSvgNode(canvas, child, style, fonts, viewport, depth + 1);
    }
  }
}

// The size in px before any drawing scale; 0 x 0 for a document without a root element.
SvgSize svgSize(std::string_view text) {
  const XmlDocument doc = parseXml(text, "SVG");
  const XmlNode root = doc.root();
  return root ? svgSizeOf(root) : SvgSize{};
}

// Returns true only when the tree was walked. Over the limit the canvas is left 0 x 0; in each
// failing case it has no pixels.
bool renderSvgWithin(std::string_view text, const SvgFonts& fonts, double scale, SvgCanvas& canvas,
                     std::int64_t maxPixels) {
  const XmlDocument doc = parseXml(text, "SVG");
  const XmlNode root = doc.root();
  const SvgSize size = root ? svgSizeOf(root) : SvgSize{};
  const double width = svgCanvasSide(size.width, scale);
  const double height = svgCanvasSide(size.height, scale);
  // Swapping with an empty vector gives the old memory back before a new canvas is allocated,
  // which clear() would not do.
  std::vector<float>().swap(canvas.pixels);
  // Tested in float64 before anything converts: a side past the limit on its own counts too.
  const auto limit = static_cast<double>(maxPixels);
  // The product alone would miss a canvas 0 wide and 1e12 high, whose height would then not fit an
  // int.
  if (width * height > limit || width > limit || height > limit) {
    canvas.width = canvas.height = 0;
    return false;
  }
  canvas.width = static_cast<int>(width);
  canvas.height = static_cast<int>(height);
  if (!root || canvas.width < 1 || canvas.height < 1) return false;
  // Four floats a pixel, all 0 for transparent. The cast comes first so that the product is not
  // formed in int.
  canvas.pixels.assign(static_cast<std::size_t>(canvas.width) * canvas.height * 4, 0.0f);
  Affine2 viewport = scaleAffine(scale, scale);
  const SvgViewBox box = readSvgViewBox(root);
  if (box.present && box.width > 0 && box.height > 0) {
    // Read from the right: move the viewBox origin to 0, stretch each axis to the document size,
    // then apply the drawing scale. With viewBox "10 0 100 50", width 200 and scale 2, x = 60
    // lands at (60 - 10) x 2 x 2 = 200.
    viewport =
        mulAffine(viewport, mulAffine(scaleAffine(size.width / box.width, size.height / box.height),
                                      translateAffine({-box.x, -box.y})));
  }
  drawSvgNode(canvas, root, defaultSvgStyle(), fonts, viewport, 0);
  return true;
}

bool renderSvg(std::string_view text, const SvgFonts& fonts, double scale, SvgCanvas& canvas) {
  return renderSvgWithin(text, fonts, scale, canvas, kMaxSvgCanvasPixels);
}

// An image comes back even when nothing was drawn, with the sides the canvas was left with, so 0 x
// 0 past the pixel limit.
ImagePtr renderSvgImage(std::string_view text, const SvgFonts& fonts, double scale) {
  SvgCanvas canvas;
  const bool drawn = renderSvg(text, fonts, scale, canvas);
  ImagePtr image = newImage(canvas.width, canvas.height, 4);
  if (!drawn) return image;
  const std::size_t n = static_cast<std::size_t>(canvas.width) * canvas.height;
  const float* in = canvas.pixels.data();
  std::uint8_t* out = image->pixels.data();
  for (std::size_t i = 0; i < n; ++i, in += 4, out += 4) {
    const float a = in[3];
    // Skips pixels without coverage, where the divisions below would be by zero.
    if (!(a > 0)) continue;
    // Canvas colours are already multiplied by alpha, and dividing undoes that: 0.25 at alpha 0.5
    // is 0.5, stored as 128.
    out[0] = svgChannelByte(in[0] / a);
    out[1] = svgChannelByte(in[1] / a);
    out[2] = svgChannelByte(in[2] / a);
    out[3] = svgChannelByte(a);
  }
  return image;
}

// Gives up this holder's share of each font; a font held elsewhere lives on. With all four empty,
// pickSvgFont finds none and text is not drawn.
void destroySvgFonts(SvgFonts& fonts) {
  fonts.boldItalic.reset();
  fonts.italic.reset();
  fonts.bold.reset();
  fonts.regular.reset();
}

}  // namespace torlen
