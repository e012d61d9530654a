// The import: layers and their settings, the cut-order options, and the walk over the shapes.

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "base/constants.h"
#include "base/errors.h"
#include "base/file_io.h"
#include "base/int_cast.h"
#include "geometry/core/core.h"
#include "geometry/path/path.h"
#include "vectorio/decimal_text.h"
#include "vectorio/imported_shape.h"
#include "vectorio/lightburn/lightburn_steps.h"

namespace torlen {

namespace {

// Ids that are plain decimal numbers below this are looked up by index, others by name.
constexpr std::size_t kLbrnDenseIds = std::size_t{1} << 18;

// The lists stored under their ids, end to end in one buffer; a list read without an id is put
// at the end for the shape that reads it and dropped after.
template <class Item>
struct LbrnListStore {
  // A position in items rather than a pointer, since items moves when it grows. stored false with
  // size 0 means no list; stored true tells readPathData to leave the items in place for later
  // shapes.
  struct Range {
    std::size_t start = 0, size = 0;
    bool stored = false;
  };
  std::vector<Item> items;
  std::vector<Range> byIndex;
  // Views into the document, which outlives the store.
  std::map<std::string_view, Range, std::less<>> byName;

  // Gives the slot of an id, or null when create is false and nothing was stored under it. Only a
  // plain decimal goes to byIndex: 7 does, while 07 goes to byName, so the two stay different ids.
  // At most six digits are taken, which keeps index small, and 262144 and above go to byName too.
  // A pointer into byIndex holds only until a call with create grows the vector.
  Range* find(std::string_view id, bool create) {
    std::size_t index = 0;
    bool plain = !id.empty() && id.size() <= 6 && (id[0] != '0' || id.size() == 1);
    for (char c : id) {
      if (!plain) break;
      plain = c >= '0' && c <= '9';
      index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    if (plain && index < kLbrnDenseIds) {
      if (index >= byIndex.size()) {
        if (!create) return nullptr;
        byIndex.resize(index + 1);
      }
      Range& r = byIndex[index];
      // resize also fills the slots below index, so an existing slot may never have been stored
      // to.
      return r.stored || create ? &r : nullptr;
    }
    if (create) return &byName[id];
    auto it = byName.find(id);
    return it == byName.end() ? nullptr : &it->second;
  }
};

// State of one import, shared by the shapes at every depth: list ids, layer names, the skipped
// count and the point budget span the whole project. layerNames must be filled before the shapes
// are walked.
struct LbrnReadContext {
  explicit LbrnReadContext(std::int64_t maxPoints) : budget(maxPoints, "the project") {}
  std::map<std::int64_t, std::string> layerNames;
  LbrnListStore<LbrnVertex> vertLists;
  LbrnListStore<LbrnPrim> primLists;
  std::int64_t skippedShapes = 0;
  PointBudget budget;
};

XmlNode childElement(XmlNode element, const char* tag) { return element.child(tag); }

// The Value of the child element named after a setting, as a finite number; none when the
// element is missing, its value is no number or is not finite.
std::optional<double> settingValue(XmlNode element, const char* name) {
  XmlNode child = childElement(element, name);
  if (!child) return std::nullopt;
  std::optional<double> v = parseDecimal(xmlAttribute(child, "Value"));
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

struct FloatField {
  const char* name;
  double LbrnCutSetting::*field;
};
struct IntField {
  const char* name;
  std::int64_t LbrnCutSetting::*field;
  bool atLeastOne;
};
struct BoolField {
  const char* name;
  bool LbrnCutSetting::*field;
};

// speed is missing here because readCutSetting converts it from per second to per minute.
constexpr std::array<FloatField, 14> kFloatFields = {{
    {"maxPower", &LbrnCutSetting::maxPower},
    {"minPower", &LbrnCutSetting::minPower},
    {"interval", &LbrnCutSetting::interval},
    {"angle", &LbrnCutSetting::angle},
    {"zOffset", &LbrnCutSetting::zOffset},
    {"wobbleStep", &LbrnCutSetting::wobbleStep},
    {"wobbleSize", &LbrnCutSetting::wobbleSize},
    {"perfLen", &LbrnCutSetting::perfLen},
    {"perfSkip", &LbrnCutSetting::perfSkip},
    {"tabSize", &LbrnCutSetting::tabSize},
    {"tabSpacing", &LbrnCutSetting::tabSpacing},
    {"tabCutPower", &LbrnCutSetting::tabCutPower},
    {"rampLength", &LbrnCutSetting::rampLength},
    {"angleIncrement", &LbrnCutSetting::angleIncrement},
}};

// index may stay negative, as importLbrn2 uses that to drop the layer; a numPasses of 0 or -2 is
// raised to 1.
constexpr std::array<IntField, 5> kIntFields = {{
    {"index", &LbrnCutSetting::index, false},
    {"priority", &LbrnCutSetting::priority, false},
    {"numPasses", &LbrnCutSetting::numPasses, true},
    {"tabCount", &LbrnCutSetting::tabCount, true},
    {"tabCountMax", &LbrnCutSetting::tabCountMax, true},
}};

constexpr std::array<BoolField, 11> kBoolFields = {{
    {"crossHatch", &LbrnCutSetting::crossHatch},
    {"bidir", &LbrnCutSetting::bidir},
    {"wobbleEnable", &LbrnCutSetting::wobbleEnable},
    {"doOutput", &LbrnCutSetting::doOutput},
    {"perforate", &LbrnCutSetting::perforate},
    {"tabsEnabled", &LbrnCutSetting::tabsEnabled},
    {"tabsUseSpacing", &LbrnCutSetting::tabsUseSpacing},
    {"skipInnerTabs", &LbrnCutSetting::skipInnerTabs},
    {"manualTabs", &LbrnCutSetting::manualTabs},
    {"floodFill", &LbrnCutSetting::floodFill},
    {"rampOuter", &LbrnCutSetting::rampOuter},
}};

// A recognised type wins over the image flag, which is set for CutSetting_Img elements and decides
// only for other types. Cut has no case of its own and reaches lkCut through the last line.
LbrnLayerKind kindOf(std::string_view type, bool image) {
  if (type == "Scan") return lkScan;
  if (type == "ScanCut" || type == "Scan+Cut") return lkScanCut;
  if (type == "Offset" || type == "OffsetFill" || type == "Offset Fill") return lkOffset;
  if (type == "Image") return lkImage;
  if (type == "Tool") return lkTool;
  return image ? lkImage : lkCut;
}

// Starts from the defaults of LbrnCutSetting and overwrites just the settings that settingValue
// can read, so a missing or damaged value leaves the default. The name is not read here:
// importLbrn2 sets it and passes it down with nameSubLayers.
LbrnCutSetting readCutSetting(XmlNode element, std::string_view type, bool image, int depth) {
  LbrnCutSetting cut;
  cut.kind = kindOf(type, image);
  // The product is checked too, because a finite speed such as 1e308 overflows when multiplied by
  // 60.
  if (std::optional<double> v = settingValue(element, "speed"); v && std::isfinite(*v * 60)) {
    cut.speed = *v * 60;
  }
  for (const FloatField& f : kFloatFields) {
    if (std::optional<double> v = settingValue(element, f.name)) cut.*f.field = *v;
  }
  for (const IntField& f : kIntFields) {
    if (std::optional<double> v = settingValue(element, f.name)) {
      std::int64_t i = truncateToInt64(*v);
      cut.*f.field = f.atLeastOne && i < 1 ? 1 : i;
    }
  }
  for (const BoolField& f : kBoolFields) {
    if (std::optional<double> v = settingValue(element, f.name)) cut.*f.field = *v != 0;
  }
  if (XmlNode scanOpt = childElement(element, "scanOpt"))
    cut.scanOpt = xmlAttribute(scanOpt, "Value");
  if (depth < kMaxLbrnDepth) {
    for (XmlNode sub = element.child("SubLayer"); sub; sub = sub.next_sibling("SubLayer")) {
      LbrnCutSetting layer = readCutSetting(sub, xmlAttribute(sub, "type"), false, depth + 1);
      // Replaces the index read from the sub-layer's own element with that of its parent.
      layer.index = cut.index;
      cut.subLayers.push_back(std::move(layer));
    }
  }
  return cut;
}

// Sub-layers carry their parent's name, and their own sub-layers theirs.
void nameSubLayers(LbrnCutSetting& cut) {
  for (LbrnCutSetting& sub : cut.subLayers) {
    sub.name = cut.name;
    nameSubLayers(sub);
  }
}

// A missing element or a value that is no number reads as 0, thus off. Each field of o is set, so
// nothing from before remains.
void readOptimize(XmlNode prefs, LbrnOptimize& o) {
  auto value = [&](const char* name) {
    XmlNode child = childElement(prefs, name);
    return child ? numberOr(xmlAttribute(child, "Value"), 0) : 0.0;
  };
  auto flag = [&](const char* name) { return value(name) > 0; };
  o.byLayer = flag("Optimize_ByLayer");
  o.byGroup = flag("Optimize_ByGroup");
  o.byPriority = flag("Optimize_ByPriority");
  o.innerToOuter = flag("Optimize_InnerToOuter");
  o.reduceTravel = flag("Optimize_ReduceTravel");
  o.allowReverse = flag("Optimize_AllowReverse");
  o.chooseCorners = flag("Optimize_ChooseCorners");
  o.optimalEntryPoint = flag("Optimize_OptimalEntryPoint");
  o.removeOverlaps = flag("Optimize_RemoveOverlaps");
  const double overlap = value("Optimize_OverlapDist");
  o.overlapDist = std::isfinite(overlap) ? overlap : 0;
  o.byDirection = flag("Optimize_ByDirection");
  o.reduceDirChanges = flag("Optimize_ReduceDirChanges");
  o.hideBacklash = flag("Optimize_HideBacklash");
}

// The Shape elements anywhere below node, counted without recursion.
std::int64_t countShapesBelow(XmlNode node) {
  std::int64_t count = 0;
  XmlNode at = node.first_child();
  // Goes down to the first child where there is one, else climbs until some ancestor has a next
  // sibling. Reaching node itself ends the walk, so its own siblings are not counted. walkShapes
  // calls this once its depth limit is passed, where the tree may be too deep to recurse into.
  while (at && at != node) {
    if (isXmlElement(at) && std::string_view(at.name()) == "Shape") ++count;
    if (at.first_child()) {
      at = at.first_child();
      continue;
    }
    while (at != node && !at.next_sibling()) at = at.parent();
    if (at != node) at = at.next_sibling();
  }
  return count;
}

double attr(XmlNode e, const char* name, double fallback) {
  return numberOr(xmlAttribute(e, name), fallback);
}

// Reads the list in the element's child to the end of the store's buffer and, with an id, stores
// it under that id; without the child, finds the list stored under the id. Gives the list's range
// in the buffer; an unnamed list is to be dropped by the caller after use.
template <class Item, class Parse>
typename LbrnListStore<Item>::Range sharedList(XmlNode element, const char* tag, const char* idName,
                                               LbrnListStore<Item>& store, Parse parse) {
  using Range = typename LbrnListStore<Item>::Range;
  // An id is known only once its list has been read, so a shape can reuse lists of shapes before
  // it in the walk, not after.
  std::string_view id = xmlAttribute(element, idName);
  if (XmlNode list = childElement(element, tag)) {
    Range read{store.items.size(), 0, !id.empty()};
    parse(list.child_value(), store.items);
    read.size = store.items.size() - read.start;
    // A repeated id points to the newer list from here on; the older items stay in the buffer.
    if (!id.empty()) *store.find(id, true) = read;
    return read;
  }
  if (id.empty()) return {};
  const Range* found = store.find(id, false);
  return found ? *found : Range{};
}

// Maps the path by t in place where that needs no vertices of its own (no arcs); else replaces
// it with its mapped copy.
void transformLbrnPath(Path& path, const Affine2& t) {
  // A map with uneven scale turns a circular arc into an elliptic one, which a bulge cannot
  // describe, so any arc sends the whole path through transformPath.
  for (const Vertex& v : path.verts) {
    if (v.kind == skArc) {
      path = transformPath(path, t);
      return;
    }
  }
  const std::size_t n = path.verts.size();
  for (std::size_t i = 0; i < n; ++i) {
    Vertex& v = path.verts[i];
    v.p = applyAffine(t, v.p);
    // The last vertex of an open path starts no segment: only its point is mapped.
    if (v.kind == skBezier && (i + 1 < n || (path.closed && n > 1))) {
      v.c1 = applyAffine(t, v.c1);
      v.c2 = applyAffine(t, v.c2);
    }
  }
}

// Walks the shape tree: walkShapes finds Shape elements and readShape turns each into an
// LbrnShape, calling walkShapes again for a Group. Transforms accumulate on the way down, so the
// paths and tabs put out are in project coordinates. Lists, budget and skipped count go through
// the context.
class ShapeReader {
 public:
  explicit ShapeReader(LbrnReadContext& context) : context_(context) {}

  void walkShapes(XmlNode element, const Affine2& transform, std::vector<LbrnShape>& out,
                  int depth) {
    // A group costs two levels, one for its Shape and one for its Children element. Past the limit
    // the shapes are counted as skipped instead of read.
    if (depth > kMaxLbrnDepth) {
      context_.skippedShapes += countShapesBelow(element);
      return;
    }
    for (XmlNode child = element.first_child(); child; child = child.next_sibling()) {
      if (!isXmlElement(child)) continue;
      std::string_view tag = child.name();
      if (tag == "Shape") {
        readShape(child, transform, out, depth);
      } else if (tag == "Children") {
        walkShapes(child, transform, out, depth + 1);
      }
    }
  }

 private:
  void readPathData(XmlNode element, std::vector<Path>& out) {
    // A Text without BackupPath comes here with a null element and leaves out empty, which
    // readShape counts as skipped.
    if (!element) return;
    LbrnListStore<LbrnVertex>& vertStore = context_.vertLists;
    LbrnListStore<LbrnPrim>& primStore = context_.primLists;
    const auto verts = sharedList(element, "VertList", "VertID", vertStore, appendVertList);
    const auto prims = sharedList(element, "PrimList", "PrimID", primStore, appendPrimList);
    const std::size_t vertEnd = vertStore.items.size(), primEnd = primStore.items.size();
    // The spans point into the buffers and are made after both lists are read, since parsing can
    // move the items.
    appendLbrnPaths(std::span(vertStore.items).subspan(verts.start, verts.size),
                    std::span(primStore.items).subspan(prims.start, prims.size), context_.budget,
                    out);
    // Unnamed lists were read to the end of the buffers.
    if (!prims.stored && prims.size > 0) primStore.items.resize(primEnd - prims.size);
    if (!verts.stored && verts.size > 0) vertStore.items.resize(vertEnd - verts.size);
  }

  // The outline of a shape with a radius pair, or none without a positive pair.
  std::vector<Path> radial(XmlNode e, std::string_view type) {
    const double rx = attr(e, "Rx", 0), ry = attr(e, "Ry", rx);
    // Written as a negated test so that NaN radii are turned away too. Ry falls back to Rx, so Rx
    // alone gives a round shape.
    if (!(rx > 0 && ry > 0)) return {};
    if (type == "Ellipse" || type == "Circle") return {ellipsePath({0, 0}, rx, ry)};
    const double defaultN = type == "Polygon" ? 3 : 5;
    const std::int64_t n =
        std::clamp<std::int64_t>(truncateToInt64(attr(e, "N", defaultN)), 3, kMaxLbrnSides);
    if (type == "Polygon") {
      context_.budget.take(n);
      return {lbrnPolygonPath(rx, ry, n)};
    }
    const double ra = attr(e, "Ra", 0.4);
    if (type == "Star") {
      const double factors[] = {1, ra};
      // Charged to the budget before the outline is built: an N of 5 costs 10 points here and 20
      // in the DualStar case below, one per factor for each of the N.
      context_.budget.take(2 * n);
      return {lbrnStarPath(rx, ry, n, factors)};
    }
    const double factors[] = {1, ra, attr(e, "Ra2", 0.7), ra};
    context_.budget.take(4 * n);
    return {lbrnStarPath(rx, ry, n, factors)};
  }

  void readShape(XmlNode e, const Affine2& parent, std::vector<LbrnShape>& out, int depth) {
    // t takes in the shape's own XForm and those of the groups around it; a Group hands it on to
    // its children, and other types map their outlines and tabs by it once.
    const Affine2 t = mulAffine(parent, readXForm(e));
    LbrnShape shape;
    shape.cutIndex = truncateToInt64(attr(e, "CutIndex", 0));
    auto name = context_.layerNames.find(shape.cutIndex);
    shape.name = name != context_.layerNames.end() ? name->second : defaultCutName(shape.cutIndex);
    const std::string_view type = xmlAttribute(e, "Type");
    std::vector<Path>& outlines = outlines_;
    outlines.clear();
    if (type == "Rect") {
      const double w = attr(e, "W", 0), h = attr(e, "H", 0), cr = attr(e, "Cr", 0);
      // The rectangle is centred on the origin, so W 10 and H 4 put its corner at -5, -2; a
      // negative or NaN Cr counts as 0.
      if (w > 0 && h > 0)
        outlines.push_back(roundedRectPath(-w / 2, -h / 2, w, h, cr > 0 ? cr : 0));
    } else if (type == "Ellipse" || type == "Circle" || type == "Polygon" || type == "Star" ||
               type == "DualStar") {
      outlines = radial(e, type);
    } else if (type == "Line") {
      Path line = newPath(false);
      addVertex(line, {attr(e, "X1", 0), attr(e, "Y1", 0)});
      lineTo(line, {attr(e, "X2", 0), attr(e, "Y2", 0)});
      outlines.push_back(std::move(line));
    } else if (type == "Path") {
      readPathData(e, outlines);
    } else if (type == "Text") {
      readPathData(childElement(e, "BackupPath"), outlines);
      if (outlines.empty()) {
        ++context_.skippedShapes;
        return;
      }
      std::string_view str = trimDecimalSpace(xmlAttribute(e, "Str"));
      if (!str.empty()) shape.name = str;
      shape.grouped = outlines.size() > 1;
    } else if (type == "Group") {
      shape.grouped = true;
      walkShapes(e, t, shape.children, depth + 1);
      if (!shape.children.empty()) out.push_back(std::move(shape));
      return;
    } else {
      ++context_.skippedShapes;
      return;
    }
    for (Path& outline : outlines) {
      if (outline.verts.size() < 2) continue;
      // Mapped first and tested after, because a finite outline can overflow under a large
      // transform.
      transformLbrnPath(outline, t);
      if (isFinitePath(outline)) shape.paths.push_back(std::move(outline));
    }
    readTabs(childElement(e, "Tabs"), t, shape.tabs);
    if (!shape.paths.empty()) out.push_back(std::move(shape));
  }

  static void readTabs(XmlNode tabs, const Affine2& t, std::vector<Vec2>& out) {
    if (!tabs) return;
    std::string_view text = tabs.child_value();
    std::size_t pos = 0;
    // Splits at white space and takes the pieces with exactly one comma: 3,4 is a tab, while 3 and
    // 3,4,5 are passed over.
    while (pos < text.size()) {
      while (pos < text.size() && isDecimalSpace(text[pos])) ++pos;
      const std::size_t start = pos;
      while (pos < text.size() && !isDecimalSpace(text[pos])) ++pos;
      const std::string_view piece = text.substr(start, pos - start);
      const std::size_t comma = piece.find(',');
      if (comma == std::string_view::npos || piece.find(',', comma + 1) != std::string_view::npos) {
        continue;
      }
      const double x = numberOr(piece.substr(0, comma), kNaN);
      const double y = numberOr(piece.substr(comma + 1), kNaN);
      if (std::isnan(x) || std::isnan(y)) continue;
      const Vec2 p = applyAffine(t, {x, y});
      if (std::isfinite(p.x) && std::isfinite(p.y)) out.push_back(p);
    }
  }

  LbrnReadContext& context_;
  // The outlines of the shape being read; groups read their children after they are done with it.
  std::vector<Path> outlines_;
};

}  // namespace

// The XForm attribute comes first, then the child element of that name. Fewer than six pieces give
// the identity, and pieces after the sixth are ignored.
Affine2 readXForm(XmlNode element) {
  std::string_view text = xmlAttribute(element, "XForm");
  if (text.empty()) text = childElement(element, "XForm").child_value();
  std::array<std::string_view, 6> pieces;
  std::size_t count = 0, pos = 0;
  while (count < pieces.size()) {
    while (pos < text.size() && isDecimalSpace(text[pos])) ++pos;
    if (pos >= text.size()) break;
    const std::size_t start = pos;
    while (pos < text.size() && !isDecimalSpace(text[pos])) ++pos;
    pieces[count++] = text.substr(start, pos - start);
  }
  if (count < 6) return identityAffine();
  return {numberOr(pieces[0], 1), numberOr(pieces[1], 0), numberOr(pieces[2], 0),
          numberOr(pieces[3], 1), numberOr(pieces[4], 0), numberOr(pieces[5], 0)};
}

// Runs over the root twice: first for options and layers, then for shapes. Shapes take their names
// from the layers, so a CutSetting that stands after the shapes in the file still names them.
LbrnProject importLbrn2(std::string_view text, std::int64_t maxPoints) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  XmlDocument doc = parseXml(text, "lbrn2");
  XmlNode root = doc.root();
  if (!root || std::string_view(root.name()) != "LightBurnProject") {
    throw ValueError("not a LightBurn project");
  }
  // Declared after doc, so it is destroyed first: the ids in its list stores are views into the
  // document.
  LbrnReadContext context(maxPoints);
  LbrnProject project;
  for (XmlNode child = root.first_child(); child; child = child.next_sibling()) {
    if (!isXmlElement(child)) continue;
    std::string_view tag = child.name();
    if (tag == "UIPrefs") {
      project.hasOptimize = true;
      project.optimize = LbrnOptimize{};
      readOptimize(child, project.optimize);
    } else if (tag.starts_with("CutSetting")) {
      LbrnCutSetting cut =
          readCutSetting(child, xmlAttribute(child, "type"), tag == "CutSetting_Img", 0);
      // A layer without an index keeps the default of -1 and is dropped too.
      if (cut.index < 0) continue;
      XmlNode name = childElement(child, "name");
      std::string_view given = name ? xmlAttribute(name, "Value") : std::string_view{};
      cut.name = given.empty() ? defaultCutName(cut.index) : std::string(given);
      nameSubLayers(cut);
      // For a repeated index the last name counts for the shapes, while cutSettings keeps every
      // such layer.
      context.layerNames.insert_or_assign(cut.index, cut.name);
      project.cutSettings.push_back(std::move(cut));
    }
  }
  ShapeReader(context).walkShapes(root, identityAffine(), project.shapes, 0);
  project.skippedShapes = context.skippedShapes;
  return project;
}

LbrnProject importLbrn2(std::string_view text) { return importLbrn2(text, kMaxImportPoints); }

LbrnProject importLbrn2File(const std::filesystem::path& path) {
  return importLbrn2(readWholeTextFile(path));
}

bool looksLikeLbrn2(std::string_view text) {
  // substr shortens the range itself when the text is under 4096 bytes.
  return text.substr(0, 4096).find("<LightBurnProject") != std::string_view::npos;
}

}  // namespace torlen
