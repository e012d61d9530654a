// The import: the walk over the element tree, the page and its mapping to
// millimetres.

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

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
// walkSvgTree looks names up with a binary search, so an entry out of order could be missed.
// Entries are lower case because svgLocalName lower-cases the name first: clipPath is found as
// "clippath".
static_assert(std::is_sorted(kSkippedElements.begin(), kSkippedElements.end()));

// These names must match the branches of svgShapePaths: a name listed only here would draw
// nothing, and one listed only there would be walked as a container.
bool isShapeElement(std::string_view n) {
  return n == "path" || n == "rect" || n == "circle" || n == "ellipse" || n == "line" ||
         n == "polyline" || n == "polygon";
}

// The length attributes that svgShapePaths reads of each shape element.
std::span<const char* const> shapeLengthAttributes(std::string_view n) {
  static constexpr const char* kRect[] = {"x", "y", "width", "height", "rx", "ry"};
  static constexpr const char* kCircle[] = {"cx", "cy", "r"};
  static constexpr const char* kEllipse[] = {"cx", "cy", "rx", "ry"};
  static constexpr const char* kLine[] = {"x1", "y1", "x2", "y2"};
  if (n == "rect") return kRect;
  if (n == "circle") return kCircle;
  if (n == "ellipse") return kEllipse;
  if (n == "line") return kLine;
  // path, polyline and polygon hold their coordinates in d or points, which are plain numbers
  // without units.
  return {};
}

// Counts the attributes whose unit is unknown; the shape is still drawn. For a circle with
// cx="2em" and r="5" the result is 1, and svgLengthAttr reads cx as 2 user units.
std::int64_t unreadLengths(XmlNode element, std::span<const char* const> names) {
  std::int64_t count = 0;
  for (const char* name : names) count += svgLengthUnitRead(xmlAttribute(element, name)) ? 0 : 1;
  return count;
}

// Shapes arrive in the element's own user units and are stored in document coordinates; importSvg
// maps them to millimetres only after the whole walk.
void walkShape(XmlNode element, std::string_view localName, const SvgWalkContext& context,
               VectorImport& result) {
  std::string visibility = lowerSvgText(svgStyleProperty(element, "visibility"));
  // Returning before the unit count keeps a hidden shape out of the report as well as out of the
  // drawing.
  if (visibility == "hidden" || visibility == "collapse") return;
  result.leftOut[loUnknownUnit] += unreadLengths(element, shapeLengthAttributes(localName));
  for (Path& path : svgShapePaths(element, localName)) {
    if (path.verts.size() < 2) continue;
    result.shapes.push_back({transformPath(path, context.matrix), context.name});
  }
}

// Words of a conditional attribute, split at white space (and commas for systemLanguage).
template <typename Visit>
bool allWords(std::string_view text, std::string_view separators, Visit visit) {
  // Stays false when the text is empty or holds only separators, so such a text fails although no
  // word was refused.
  bool any = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = text.find_first_not_of(separators, pos);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    // The first refused word ends the scan, so later words are not visited.
    if (!visit(text.substr(start, end - start))) return false;
    any = true;
    pos = end;
  }
  return any;
}

// The SVG 1.1 feature strings of static drawing (sorted).
constexpr std::array<std::string_view, 21> kSvgFeatures = {
    "http://www.w3.org/TR/SVG11/feature#BasicFilter",
    "http://www.w3.org/TR/SVG11/feature#BasicGraphicsAttribute",
    "http://www.w3.org/TR/SVG11/feature#BasicPaintAttribute",
    "http://www.w3.org/TR/SVG11/feature#BasicStructure",
    "http://www.w3.org/TR/SVG11/feature#BasicText",
    "http://www.w3.org/TR/SVG11/feature#ConditionalProcessing",
    "http://www.w3.org/TR/SVG11/feature#ContainerAttribute",
    "http://www.w3.org/TR/SVG11/feature#Filter",
    "http://www.w3.org/TR/SVG11/feature#Gradient",
    "http://www.w3.org/TR/SVG11/feature#Image",
    "http://www.w3.org/TR/SVG11/feature#Marker",
    "http://www.w3.org/TR/SVG11/feature#Mask",
    "http://www.w3.org/TR/SVG11/feature#OpacityAttribute",
    "http://www.w3.org/TR/SVG11/feature#Pattern",
    "http://www.w3.org/TR/SVG11/feature#SVG",
    "http://www.w3.org/TR/SVG11/feature#SVG-static",
    "http://www.w3.org/TR/SVG11/feature#Shape",
    "http://www.w3.org/TR/SVG11/feature#Structure",
    "http://www.w3.org/TR/SVG11/feature#Style",
    "http://www.w3.org/TR/SVG11/feature#View",
    "org.w3c.svg.static"};
// The order is by byte value, which puts capitals before small letters: "SVG-static" comes before
// "Shape". The lookup in svgConditionsHold depends on it.
static_assert(std::is_sorted(kSvgFeatures.begin(), kSvgFeatures.end()));

constexpr std::string_view kXmlSpace = " \t\n\r";

// A language tag matches English when its primary subtag is "en".
bool isEnglishTag(std::string_view tag) {
  // The list is split at commas only, so the blank in "fr, en-US" is still on the second tag and
  // is trimmed here. The hyphen in the prefix test keeps a longer subtag such as "eng" from
  // matching.
  std::string lower = lowerSvgText(trimSvgText(tag));
  return lower == "en" || lower.starts_with("en-");
}

// Walks at most one child, the first whose conditions hold, and counts every other child element
// as left out.
void walkSwitch(XmlNode node, const SvgWalkContext& context, VectorImport& result, int depth) {
  bool taken = false;
  for (XmlNode child = node.first_child(); child; child = child.next_sibling()) {
    // Every child element is a candidate, also one that draws nothing (desc, title).
    if (!isXmlElement(child)) continue;
    // With children for "de", "en" and no language, the first is counted, the second walked and
    // the third counted. The choice is final even if the chosen child draws nothing.
    if (!taken && svgConditionsHold(child)) {
      taken = true;
      walkSvgTree(child, context, result, depth + 1);
    } else {
      ++result.leftOut[loSwitchAlternative];
    }
  }
}

}  // namespace

bool svgConditionsHold(XmlNode element) {
  // An attribute that is present but empty is false.
  if (pugi::xml_attribute a = element.attribute("requiredFeatures")) {
    // Every listed feature has to be known; one unknown string makes the element fail.
    if (!allWords(a.value(), kXmlSpace, [](std::string_view f) {
          return std::binary_search(kSvgFeatures.begin(), kSvgFeatures.end(), f);
        })) {
      return false;
    }
  }
  // No extension is supported.
  if (element.attribute("requiredExtensions")) return false;
  if (pugi::xml_attribute a = element.attribute("systemLanguage")) {
    bool english = false;
    // One English tag is enough here, so the visitor goes on after a mismatch and the answer is
    // taken from the captured flag, not from the return value. An empty list leaves the flag
    // false.
    allWords(a.value(), ",", [&](std::string_view tag) {
      english = english || isEnglishTag(tag);
      return true;
    });
    if (!english) return false;
  }
  return true;
}

void walkSvgTree(XmlNode node, const SvgWalkContext& parent, VectorImport& result, int depth) {
  // Level 256 is still walked and level 257 is not, which bounds the recursion on deeply nested
  // input.
  if (!isXmlElement(node) || depth > kMaxSvgDepth) return;
  std::string n = svgLocalName(node.name());
  if (std::binary_search(kSkippedElements.begin(), kSkippedElements.end(), n)) {
    if (n == "use") ++result.leftOut[loUseReference];
    return;
  }
  // Unlike visibility, which walkShape tests on the shape alone, display="none" drops the element
  // with all its descendants.
  if (lowerSvgText(svgStyleProperty(node, "display")) == "none") return;
  // A copy, so a transform or name set here reaches the children but not the siblings.
  SvgWalkContext context = parent;
  std::string_view transform = xmlAttribute(node, "transform");
  // The right-hand matrix applies first: under a parent scale of 2, a child's translate(10,0)
  // moves its origin to x = 20 in document coordinates.
  if (!transform.empty()) context.matrix = mulAffine(context.matrix, parseSvgTransform(transform));
  if (isShapeElement(n)) {
    walkShape(node, n, context, result);
    return;
  }
  if (n == "g") {
    // The label wins over the id; a group with neither keeps the name of the group around it.
    std::string_view label = xmlAttribute(node, "inkscape:label");
    std::string_view name = label.empty() ? xmlAttribute(node, "id") : label;
    if (!name.empty()) context.name = name;
  } else if (n == "switch") {
    walkSwitch(node, context, result, depth);
    return;
  } else if (n == "svg" && depth > 0) {
    // A nested viewport moves its content; its size and viewBox are not applied.
    static constexpr const char* kPosition[] = {"x", "y"};
    result.leftOut[loUnknownUnit] += unreadLengths(node, kPosition);
    Vec2 offset{svgLengthAttr(node, "x", 0), svgLengthAttr(node, "y", 0)};
    // The offset applies before the element's own transform and those of its ancestors, so it is
    // measured in the nested element's units.
    context.matrix = mulAffine(context.matrix, translateAffine(offset));
    if (!xmlAttribute(node, "width").empty() || !xmlAttribute(node, "height").empty() ||
        !xmlAttribute(node, "viewBox").empty()) {
      ++result.leftOut[loNestedViewport];
    }
  }
  // Reached by groups, svg elements and names not handled above, which act as plain containers.
  for (XmlNode child = node.first_child(); child; child = child.next_sibling()) {
    walkSvgTree(child, context, result, depth + 1);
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
  // For "10mm" the factor is 96 / 25.4 user units, and kSvgUnitMm turns the product back into 10
  // mm. A bare "96" has factor 1 and gives 25.4 mm.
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
  // A viewBox with fewer than four numbers or a size not above zero is ignored, which also keeps
  // the divisions below from dividing by zero.
  if (viewBox.size() >= 4 && viewBox[2] > 0 && viewBox[3] > 0) {
    double vx = viewBox[0], vy = viewBox[1], vw = viewBox[2], vh = viewBox[3];
    // A single missing side follows the viewBox's proportions: for a 200 by 100 viewBox and a
    // height of 50 mm the width is 200 * 50 / 100 = 100 mm.
    page.width = w.given ? w.mm : h.given ? vw * h.mm / vh : vw * kSvgUnitMm;
    page.height = h.given ? h.mm : w.given ? vh * w.mm / vw : vh * kSvgUnitMm;
    double sx = page.width / vw, sy = page.height / vh;
    Affine2 toOrigin = translateAffine({-vx, -vy});
    if (par == "none") {
      m = mulAffine(scaleAffine(sx, sy), toOrigin);
    } else {
      auto has = [&](std::string_view word) { return par.find(word) != std::string::npos; };
      // For a 100 by 100 mm page and a 200 by 100 viewBox, sx is 0.5 and sy is 1. The smaller
      // scale fits a drawing 50 mm high with 25 mm above and below; slice takes 1 and overhangs 50
      // mm at each side.
      double s = has("slice") ? std::max(sx, sy) : std::min(sx, sy);
      // The text was lower-cased, hence "xmin". Without a word for an axis the drawing is centred
      // on it, which also covers an empty attribute.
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
    // Shapes wholly left of the origin give a width of 0, not a negative one.
    page.width = w.given ? w.mm : bounds.maxX < 0 ? 0 : kSvgUnitMm * bounds.maxX;
    page.height = h.given ? h.mm : bounds.maxY < 0 ? 0 : kSvgUnitMm * bounds.maxY;
  }
  // The flip comes last because it needs the final height in millimetres: y becomes height - y, so
  // the top edge of the page lands at y = height.
  page.matrix = mulAffine(Affine2{1, 0, 0, -1, 0, page.height}, m);
  return page;
}

// The order matters: shapes are gathered in document coordinates, the page is sized from them, and
// only then are they mapped to millimetres.
VectorImport importSvg(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  XmlDocument doc = parseXml(text, "svg");
  XmlNode root = doc.root();
  if (!root) return {};
  VectorImport result;
  walkSvgTree(root, SvgWalkContext{identityAffine(), {}}, result, 0);
  if (svgLocalName(root.name()) == "svg") {
    static constexpr const char* kSize[] = {"width", "height"};
    for (const char* name : kSize) {
      // A percentage counts as not given; other units the table lacks read as pixels.
      std::string_view size = xmlAttribute(root, name);
      if (!svgLengthUnitRead(size) && svgDocLengthMm(size).given) ++result.leftOut[loUnknownUnit];
    }
  }
  std::vector<ImportedShape>& shapes = result.shapes;
  // Non-finite shapes must not size the page either.
  dropNonFiniteShapes(shapes);
  SvgPage page = svgPage(root, shapes);
  for (ImportedShape& s : shapes) s.path = transformPath(s.path, page.matrix);
  // Mapping can push very large finite coordinates beyond the range of double, so the check is
  // repeated on the final values.
  dropNonFiniteShapes(shapes);
  return result;
}

VectorImport importSvgFile(const std::filesystem::path& path) {
  return importSvg(readWholeTextFile(path));
}

}  // namespace torlen
