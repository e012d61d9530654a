// The import: the walk over the element tree, the page and its mapping to
// millimetres.

#include <algorithm>
#include <array>
#include <cmath>

#include "base/file_io.h"
#include "geometry/core/core.h"
#include "geometry/path/path.h"
#include "vectorio/svg/svg.h"
#include "vectorio/svg/svg_steps.h"

namespace torlen {

namespace {

// Elements passed over with everything inside them (sorted).
constexpr std::array<std::string_view, 19> kSkippedElements = {
    "clippath",  "defs",           "desc",           "filter", "foreignobject",
    "image",     "lineargradient", "marker",         "mask",   "metadata",
    "namedview", "pattern",        "radialgradient", "script", "style",
    "symbol",    "text",           "title",          "use"};
static_assert(std::is_sorted(kSkippedElements.begin(), kSkippedElements.end()));

bool isShapeElement(std::string_view n) {
  return n == "path" || n == "rect" || n == "circle" || n == "ellipse" || n == "line" ||
         n == "polyline" || n == "polygon";
}

void walkShape(XmlNode element, std::string_view localName, const SvgWalkContext& context,
               std::vector<ImportedShape>& shapes) {
  std::string visibility = lowerSvgText(svgStyleProperty(element, "visibility"));
  if (visibility == "hidden" || visibility == "collapse") return;
  for (Path& path : svgShapePaths(element, localName)) {
    if (path.verts.size() < 2) continue;
    shapes.push_back({transformPath(path, context.matrix), context.name});
  }
}

}  // namespace

void walkSvgTree(XmlNode node, const SvgWalkContext& parent, std::vector<ImportedShape>& shapes,
                 int depth) {
  if (!isXmlElement(node) || depth > kMaxSvgDepth) return;
  std::string n = svgLocalName(node.name());
  if (std::binary_search(kSkippedElements.begin(), kSkippedElements.end(), n)) return;
  if (lowerSvgText(svgStyleProperty(node, "display")) == "none") return;
  SvgWalkContext context = parent;
  std::string_view transform = xmlAttribute(node, "transform");
  if (!transform.empty()) context.matrix = mulAffine(context.matrix, parseSvgTransform(transform));
  if (isShapeElement(n)) {
    walkShape(node, n, context, shapes);
    return;
  }
  if (n == "g") {
    std::string_view label = xmlAttribute(node, "inkscape:label");
    std::string_view name = label.empty() ? xmlAttribute(node, "id") : label;
    if (!name.empty()) context.name = name;
  } else if (n == "svg" && depth > 0) {
    // A nested viewport moves its content; its size and viewBox are not applied.
    Vec2 offset{svgLengthAttr(node, "x", 0), svgLengthAttr(node, "y", 0)};
    context.matrix = mulAffine(context.matrix, translateAffine(offset));
  }
  for (XmlNode child = node.first_child(); child; child = child.next_sibling()) {
    walkSvgTree(child, context, shapes, depth + 1);
  }
}

SvgDocLength svgDocLengthMm(std::string_view text) {
  text = trimSvgText(text);
  if (text.empty()) return {};
  SvgCursor cursor{text};
  std::optional<double> v = scanSvgNumber(cursor);
  if (!v) return {};
  std::string_view unit = trimSvgText(text.substr(cursor.pos));
  if (unit == "%") return {};
  return {svgUnitFactor(unit) * *v * kSvgUnitMm, true};
}

SvgPage svgPage(XmlNode root, std::span<const ImportedShape> shapes) {
  SvgDocLength w, h;
  std::vector<double> viewBox;
  std::string par;
  if (root && svgLocalName(root.name()) == "svg") {
    w = svgDocLengthMm(xmlAttribute(root, "width"));
    h = svgDocLengthMm(xmlAttribute(root, "height"));
    viewBox = parseSvgNumberList(xmlAttribute(root, "viewBox"));
    par = lowerSvgText(trimSvgText(xmlAttribute(root, "preserveAspectRatio")));
  }
  SvgPage page;
  Affine2 m;
  if (viewBox.size() >= 4 && viewBox[2] > 0 && viewBox[3] > 0) {
    double vx = viewBox[0], vy = viewBox[1], vw = viewBox[2], vh = viewBox[3];
    page.width = w.given ? w.mm : h.given ? vw * h.mm / vh : vw * kSvgUnitMm;
    page.height = h.given ? h.mm : w.given ? vh * w.mm / vw : vh * kSvgUnitMm;
    double sx = page.width / vw, sy = page.height / vh;
    Affine2 toOrigin = translateAffine({-vx, -vy});
    if (par == "none") {
      m = mulAffine(scaleAffine(sx, sy), toOrigin);
    } else {
      auto has = [&](std::string_view word) { return par.find(word) != std::string::npos; };
      double s = has("slice") ? std::max(sx, sy) : std::min(sx, sy);
      double ax = has("xmin") ? 0 : has("xmax") ? 1 : 0.5;
      double ay = has("ymin") ? 0 : has("ymax") ? 1 : 0.5;
      Affine2 align = translateAffine({ax * (page.width - vw * s), ay * (page.height - vh * s)});
      m = mulAffine(mulAffine(align, scaleAffine(s, s)), toOrigin);
    }
  } else {
    m = scaleAffine(kSvgUnitMm, kSvgUnitMm);
    // The page reaches from the origin to the farthest shape.
    Rect bounds = emptyRect();
    for (const ImportedShape& s : shapes) bounds = unionRects(bounds, pathBounds(s.path));
    page.width = w.given ? w.mm : bounds.maxX < 0 ? 0 : kSvgUnitMm * bounds.maxX;
    page.height = h.given ? h.mm : bounds.maxY < 0 ? 0 : kSvgUnitMm * bounds.maxY;
  }
  page.matrix = mulAffine(Affine2{1, 0, 0, -1, 0, page.height}, m);
  return page;
}

std::vector<ImportedShape> importSvg(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  XmlDocument doc = parseXml(text, "svg");
  XmlNode root = doc.root();
  if (!root) return {};
  std::vector<ImportedShape> shapes;
  walkSvgTree(root, SvgWalkContext{identityAffine(), {}}, shapes, 0);
  // Non-finite shapes must not size the page either.
  dropNonFiniteShapes(shapes);
  SvgPage page = svgPage(root, shapes);
  for (ImportedShape& s : shapes) s.path = transformPath(s.path, page.matrix);
  dropNonFiniteShapes(shapes);
  return shapes;
}

std::vector<ImportedShape> importSvgFile(const std::filesystem::path& path) {
  return importSvg(readWholeTextFile(path));
}

}  // namespace torlen
