/*
 * Writes a relief, with its component tree and shared source grids, as JSON and builds it again
 * from such a record. Writing goes through the components first, because that fills the table of
 * shared sources their links refer to by index; reading takes the table first so those indices can
 * be resolved. Damage to heights, masks or sizes stops the load with an exception, while a source
 * or link that can't be used is dropped and its component keeps its own field. Once the whole tree
 * is read, ids are made unique and an all-zero composed grid is set up.
 */
#include "relief/relief_json.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "base/base64.h"
#include "base/errors.h"
#include "base/json_fields.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void reliefFail(std::string_view text) {
  throw FileFormatError("it is damaged: " + std::string(text));
}

const Json& requiredKey(const Json& node, const char* key) {
  const auto it = node.find(key);
  if (it == node.end()) throw KeyError(std::string("key not found: ") + key);
  return *it;
}

// The key must exist, but a value that is not an integer counts as 0, which checkGrid then refuses
// as a grid side.
std::int64_t requiredInt(const Json& node, const char* key) {
  const Json& v = requiredKey(node, key);
  return v.is_number_integer() ? jsonInt(node, key) : 0;
}

std::string requiredText(const Json& node, const char* key) {
  const Json& v = requiredKey(node, key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

std::string maskToBase64(const std::vector<std::uint8_t>& mask) { return encodeBase64(mask); }

// The empty text is the empty mask (every cell counts); any other text must hold n bytes.
std::vector<std::uint8_t> decodeMask(std::string_view text, std::int64_t n) {
  if (text.empty()) return {};
  Bytes bytes = decodeBase64(text);
  // Too few bytes would leave cells without a mask value, so that fails; surplus bytes are cut
  // off, so a mask that isn't empty has exactly one byte per cell.
  if (bytes.size() < static_cast<std::size_t>(n)) reliefFail("a mask is too short");
  bytes.resize(static_cast<std::size_t>(n));
  return bytes;
}

Json pathToJson(const Path& path) {
  Json verts = Json::array();
  for (const Vertex& v : path.verts) {
    Json o = {{"x", v.p.x}, {"y", v.p.y}};
    if (v.kind == skArc) o["b"] = v.bulge;
    if (v.kind == skBezier) {
      o["c1x"] = v.c1.x;
      o["c1y"] = v.c1.y;
      o["c2x"] = v.c2.x;
      o["c2y"] = v.c2.y;
    }
    verts.push_back(std::move(o));
  }
  return Json{{"closed", path.closed}, {"v", std::move(verts)}};
}

// A NaN in m makes det NaN, which fails both comparisons, so m needs no test of its own. The
// absolute value lets mirrored placements through. For m = {0.1, 0, 0, 0.1} det is 0.01 and
// passes; a matrix that flattens the grid has det 0 and is refused.
bool linkUsable(const double m[4], double ox, double oy, double z, double base) {
  const double det = std::abs(m[0] * m[3] - m[1] * m[2]);
  return det > 1e-18 && det < 1e18 && !std::isnan(ox) && !std::isnan(oy) && !std::isnan(z) &&
         !std::isnan(base);
}

// The kinds whose "invert" parameter componentFromJson turns into the mode cmSubtract.
bool isInvertingKind(const std::string& kind) {
  return kind == "shape" || kind == "sweep" || kind == "extrude" || kind == "rope";
}

// The children's joint box must fit a grid, or the first composition could not make it.
void checkChildrenBox(const Component& group) {
  // The box starts inside out, so if no child has a field x0 stays above x1 and there is nothing
  // to check.
  std::int64_t x0 = std::numeric_limits<std::int64_t>::max(), y0 = x0;
  std::int64_t x1 = std::numeric_limits<std::int64_t>::min(), y1 = x1;
  for (const ComponentRef& child : group.children) {
    if (!child->field) continue;
    x0 = std::min(x0, child->cellX);
    y0 = std::min(y0, child->cellY);
    std::int64_t right = 0, top = 0;
    // Positions come straight from the record and may be near the integer limits, hence the
    // checked sums. The edges are inclusive: a child at cell 10 with 5 columns ends at 14.
    if (__builtin_add_overflow(child->cellX, child->field->w - 1, &right) ||
        __builtin_add_overflow(child->cellY, child->field->h - 1, &top)) {
      reliefFail("a group's children lie too far apart");
    }
    x1 = std::max(x1, right);
    y1 = std::max(y1, top);
  }
  if (x0 > x1) return;
  // Here w and h are last minus first, one less than the cell counts. The side tests come first
  // and keep (w + 1) * (h + 1) from overflowing. A box of 32768 x 4096 cells is exactly at the
  // limit and passes.
  std::int64_t w = 0, h = 0;
  if (__builtin_sub_overflow(x1, x0, &w) || __builtin_sub_overflow(y1, y0, &h) ||
      w >= kMaxGridSide || h >= kMaxGridSide || (w + 1) * (h + 1) > kMaxReliefCells) {
    reliefFail("a group's children lie too far apart");
  }
}

// Lists a parent before its children, in stacking order; repairIds relies on this order to decide
// which holder of a repeated id keeps it. The pointers are borrowed from the tree.
void collectIds(const std::vector<ComponentRef>& list, std::vector<Component*>& out) {
  for (const ComponentRef& c : list) {
    out.push_back(c.get());
    collectIds(c->children, out);
  }
}

// nextId above every id, and the second and later holder of an id given a fresh one.
void repairIds(Relief& relief) {
  std::vector<Component*> all;
  collectIds(relief.components, all);
  std::int64_t highest = 0;
  for (const Component* c : all) highest = std::max(highest, c->id);
  // The next step needs highest + 1, which would overflow here.
  if (highest == std::numeric_limits<std::int64_t>::max()) reliefFail("a component id is invalid");
  relief.nextId = std::max(relief.nextId, highest + 1);
  std::set<std::int64_t> seen;
  for (Component* c : all) {
    // The first holder keeps its id. With ids 3, 3, 5 and nextId 1, nextId becomes 6, the second 3
    // becomes 6 and nextId ends at 7. Since nextId is already above every id, a fresh one can't
    // clash with a component further on.
    if (seen.insert(c->id).second) continue;
    if (relief.nextId == std::numeric_limits<std::int64_t>::max()) {
      reliefFail("a component id is invalid");
    }
    c->id = relief.nextId++;
  }
}

}  // namespace

// Stores each float's bits as four bytes, lowest first, whatever the machine's byte order, so
// values come back bit for bit. 1.0 (0x3F800000) gives 00 00 80 3F. decodeFloatData is the inverse
// and must change with it.
std::string gridDataToBase64(const HeightGrid& grid) {
  Bytes bytes(grid.data.size() * 4);
  for (std::size_t i = 0; i < grid.data.size(); ++i) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(grid.data[i]);
    for (int k = 0; k < 4; ++k) bytes[4 * i + k] = static_cast<std::uint8_t>(bits >> (8 * k));
  }
  return encodeBase64(bytes);
}

std::vector<float> decodeFloatData(std::string_view text, std::int64_t n) {
  const Bytes bytes = decodeBase64(text);
  // Dividing the byte count rather than multiplying n avoids overflow, and the negative test must
  // precede the cast to unsigned. The output is allocated only once the data is known to be long
  // enough; surplus bytes are ignored.
  if (n < 0 || bytes.size() / 4 < static_cast<std::size_t>(n)) {
    reliefFail("the height data is too short");
  }
  std::vector<float> out(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::uint32_t bits = 0;
    for (int k = 0; k < 4; ++k) bits |= static_cast<std::uint32_t>(bytes[4 * i + k]) << (8 * k);
    out[i] = std::bit_cast<float>(bits);
  }
  return out;
}

// Must run before w * h is computed or anything is allocated from sizes read out of a record.
void checkGrid(std::int64_t w, std::int64_t h, double cell, std::string_view name) {
  if (!gridSizeUsable(w, h, cell)) {
    reliefFail("the " + std::string(name) + " grid is invalid (" + std::to_string(w) + " x " +
               std::to_string(h) + ", cell " + formatFloat(cell) + ")");
  }
}

// The grid's origin and cell size are not written: a source is measured in its own cells, and
// reliefSourceFromJson sets the cell to 1.
Json reliefSourceToJson(const ReliefSource& source) {
  return Json{{"w", source.grid.w},
              {"h", source.grid.h},
              {"cx", source.cx},
              {"cy", source.cy},
              {"data", gridDataToBase64(source.grid)},
              {"mask", maskToBase64(source.mask)}};
}

// A single path is wrapped in an array so that it has the same form as the output of pathsToJson.
Json shapePathToJson(const Path& path) { return Json::array({pathToJson(path)}); }

Json pathsToJson(std::span<const Path> paths) {
  Json list = Json::array();
  for (const Path& path : paths) list.push_back(pathToJson(path));
  return list;
}

// With a sources table, links are written as indices into it and new sources are appended, the
// same table serving the whole subtree. With null, each link carries its source in full, so the
// record stands alone. Members such as hidden, zShift and cachedTop are not stored and return at
// their defaults.
Json componentToJson(const Component& c, std::vector<ReliefSourceRef>* sources) {
  Json o;
  o["id"] = c.id;
  o["name"] = c.name;
  o["kind"] = c.kind;
  o["visible"] = c.visible;
  o["mode"] = static_cast<int>(c.mode);
  o["cellX"] = c.cellX;
  o["cellY"] = c.cellY;
  o["zOffset"] = c.zOffset;
  o["zScale"] = c.zScale;
  o["topGap"] = c.topGap;
  o["baseHeight"] = c.baseHeight;
  o["heightAnchor"] = c.heightAnchor;
  o["layerId"] = c.layerId;
  o["expanded"] = c.expanded;
  o["params"] = c.params.get();
  // Member 0 (the active sheet) is stored as -1, which reads back as 0; 1 is the default.
  if (c.sheet >= 2) o["sheet"] = c.sheet - 1;
  if (c.sheet == 0) o["sheet"] = -1;
  if (c.part > 0) o["part"] = c.part;
  if (hasChildren(c)) {
    Json children = Json::array();
    for (const ComponentRef& child : c.children) {
      children.push_back(componentToJson(*child, sources));
    }
    o["children"] = std::move(children);
  }
  if (c.field) {
    o["field"] =
        Json{{"w", c.field->w},   {"h", c.field->h},       {"ox", c.field->ox},
             {"oy", c.field->oy}, {"cell", c.field->cell}, {"data", gridDataToBase64(*c.field)}};
    o["mask"] = maskToBase64(c.mask);
  }
  // Without a link the record still holds the field and mask, so the heights survive. Reading l
  // relies on componentCacheValid being false when src is null. The link's hash is not written, as
  // the reader computes it anew.
  if (componentCacheValid(c) && !isIdentityLink(c)) {
    const SourceLink& l = *c.src;
    Json src{{"m", {l.m[0], l.m[1], l.m[2], l.m[3]}},
             {"ox", l.ox},
             {"oy", l.oy},
             {"z", l.z},
             {"base", l.base}};
    if (sources) {
      // Sources are matched by address, not content. Components linked to A, A and B get refs 0, 0
      // and 1. The iterator is taken again from insert because growing the vector invalidates the
      // old one.
      auto it = std::ranges::find(*sources, l.source);
      if (it == sources->end()) it = sources->insert(sources->end(), l.source);
      src["ref"] = it - sources->begin();
    } else {
      src["source"] = reliefSourceToJson(*l.source);
    }
    o["src"] = std::move(src);
  }
  return o;
}

Json reliefToJson(const Relief& relief) {
  // Must be filled by the component loop before the "sources" list is written below.
  std::vector<ReliefSourceRef> sources;
  Json components = Json::array();
  for (const ComponentRef& c : relief.components)
    components.push_back(componentToJson(*c, &sources));
  Json o;
  o["width"] = relief.width;
  o["height"] = relief.height;
  o["cell"] = relief.cell;
  o["ox"] = relief.ox;
  o["oy"] = relief.oy;
  o["nextId"] = relief.nextId;
  o["components"] = std::move(components);
  if (!sources.empty()) {
    Json list = Json::array();
    for (const ReliefSourceRef& s : sources) list.push_back(reliefSourceToJson(*s));
    o["sources"] = std::move(list);
  }
  if (!relief.planes.empty()) {
    Json planes = Json::array();
    for (double p : relief.planes) {
      // JSON has no NaN, so an unset plane becomes null; it keeps its place because the position
      // is the sheet index.
      if (std::isnan(p)) {
        planes.push_back(nullptr);
      } else {
        planes.push_back(p);
      }
    }
    o["planes"] = std::move(planes);
  }
  return o;
}

// Returns null instead of failing, so one damaged source costs only the links to it and not the
// whole relief.
ReliefSourceRef reliefSourceFromJson(const Json& node) {
  if (!node.is_object()) return nullptr;
  const std::int64_t w = jsonInt(node, "w");
  const std::int64_t h = jsonInt(node, "h");
  if (!gridSizeUsable(w, h, 1)) return nullptr;
  try {
    auto source = std::make_shared<ReliefSource>();
    const Bytes mask = decodeBase64(jsonString(node, "mask"));
    // A source needs a mask byte for every cell; the empty mask a component may have is not
    // accepted here.
    if (mask.size() < static_cast<std::size_t>(w * h)) return nullptr;
    source->mask.assign(mask.begin(), mask.begin() + w * h);
    source->grid.w = w;
    source->grid.h = h;
    source->grid.cell = 1;
    source->grid.data = decodeFloatData(jsonString(node, "data"), w * h);
    // Without a stored centre the middle of the grid is used: 2.5 for a width of 5.
    source->cx = jsonReal(node, "cx", static_cast<double>(w) / 2);
    source->cy = jsonReal(node, "cy", static_cast<double>(h) / 2);
    return source;
  } catch (const ValueError&) {
    return nullptr;  // damaged base64 or short data: an empty slot
  }
}

// The order matters: the field and mask come first, then the link, which is hashed over them, then
// the conversion of "invert", which may change the heights, and the children last. Errors from a
// child pass up and end the whole load.
ComponentRef componentFromJson(const Json& node, const std::vector<ReliefSourceRef>& sources) {
  if (!node.is_object()) reliefFail("a component record is invalid");
  ComponentRef c = newComponent();
  c->id = jsonInt(node, "id");
  c->name = jsonString(node, "name");
  c->kind = jsonString(node, "kind");
  c->visible = jsonBool(node, "visible", true);
  // Clamped before the cast so that the enum holds a known mode: -1 becomes cmAdd and 9 becomes
  // cmMultiply.
  c->mode = static_cast<CombineMode>(std::clamp<std::int64_t>(jsonInt(node, "mode"), 0, 4));
  c->cellX = jsonInt(node, "cellX");
  c->cellY = jsonInt(node, "cellY");
  c->zOffset = jsonReal(node, "zOffset");
  c->zScale = jsonReal(node, "zScale", 1);
  c->topGap = jsonReal(node, "topGap");
  c->baseHeight = jsonReal(node, "baseHeight");
  c->heightAnchor =
      static_cast<std::uint8_t>(std::clamp<std::int64_t>(jsonInt(node, "heightAnchor"), 0, 2));
  c->layerId = jsonInt(node, "layerId");
  const std::int64_t sheet = jsonInt(node, "sheet");
  // The member is the stored value plus one, which would overflow here. Otherwise -1 gives 0, the
  // active sheet, and 2 gives 3.
  if (sheet == std::numeric_limits<std::int64_t>::max()) {
    throw OverflowError("it is damaged: a component's sheet is out of range");
  }
  c->sheet = sheet + 1;
  c->part = jsonInt(node, "part");
  if (const auto it = node.find("params"); it != node.end()) c->params.set(*it);

  if (const auto it = node.find("field"); it != node.end()) {
    const Json& f = *it;
    if (!f.is_object()) reliefFail("a component's field is invalid");
    auto field = std::make_shared<HeightGrid>();
    field->w = requiredInt(f, "w");
    field->h = requiredInt(f, "h");
    // jsonReal would quietly put a default in place of a missing key, so presence is checked
    // first.
    for (const char* key : {"ox", "oy", "cell"}) requiredKey(f, key);
    field->ox = jsonReal(f, "ox");
    field->oy = jsonReal(f, "oy");
    field->cell = jsonReal(f, "cell");
    const std::string data = requiredText(f, "data");
    checkGrid(field->w, field->h, field->cell, "component");
    field->data = decodeFloatData(data, field->w * field->h);
    c->mask = decodeMask(jsonString(node, "mask"), field->w * field->h);
    c->field = std::move(field);
  }
  c->expanded = jsonBool(node, "expanded");

  if (const auto it = node.find("src"); c->field && it != node.end() && it->is_object()) {
    const Json& s = *it;
    ReliefSourceRef source;
    // A source embedded in the link takes precedence over an index into the table.
    if (const auto inl = s.find("source"); inl != s.end() && inl->is_object()) {
      source = reliefSourceFromJson(*inl);
    } else {
      const std::int64_t ref = jsonInt(s, "ref", -1);
      // An index outside the table, or one to an empty slot, leaves source null; the component
      // then loads without a link.
      if (ref >= 0 && static_cast<std::size_t>(ref) < sources.size()) {
        source = sources[static_cast<std::size_t>(ref)];
      }
    }
    const auto m = s.find("m");
    if (source && m != s.end() && m->is_array() && m->size() == 4) {
      SourceLink link;
      link.source = source;
      for (std::size_t i = 0; i < 4; ++i) {
        // An entry that is not a number counts as 0; if that makes the determinant 0, linkUsable
        // drops the link.
        link.m[i] = (*m)[i].is_number() ? (*m)[i].get<double>() : 0;
      }
      link.ox = jsonReal(s, "ox");
      link.oy = jsonReal(s, "oy");
      link.z = jsonReal(s, "z", 1);
      link.base = jsonReal(s, "base");
      if (linkUsable(link.m, link.ox, link.oy, link.z, link.base)) {
        // Taken over the field as stored, before the "invert" step below can negate it.
        link.hash = gridMaskHash(*c->field, c->mask);
        c->src = std::make_shared<const SourceLink>(link);
      }
    }
  }

  const Json& params = c->params.get();
  // Replaces "invert" with the mode cmSubtract: a cell at -2.5 becomes 2.5 and is subtracted
  // instead of added. Cells outside the mask keep their value. As the mode is then no longer
  // cmAdd, saving and loading again doesn't negate a second time.
  if (c->mode == cmAdd && isInvertingKind(c->kind) && params.is_object() && c->field) {
    const auto inv = params.find("invert");
    if (inv != params.end() && inv->is_boolean() && inv->get<bool>()) {
      for (std::size_t i = 0; i < c->field->data.size(); ++i) {
        if (c->mask.empty() || c->mask[i] != 0) c->field->data[i] = -c->field->data[i];
      }
      c->mode = cmSubtract;
      // A copy, because params refers to the value inside c->params that set replaces.
      Json changed = params;
      changed.erase("invert");
      c->params.set(std::move(changed));
    }
  }

  if (const auto it = node.find("children"); it != node.end() && it->is_array()) {
    for (const Json& child : *it) c->children.push_back(componentFromJson(child, sources));
    if (hasChildren(*c)) {
      // The stored position counts as the one the group was composed at, so the two start out
      // equal.
      c->composedCellX = c->cellX;
      c->composedCellY = c->cellY;
      checkChildrenBox(*c);
    }
  }
  return c;
}

ReliefRef reliefFromJson(const Json& node) {
  if (!node.is_object()) reliefFail("the relief record is invalid");
  auto relief = std::make_shared<Relief>();
  relief->width = jsonInt(node, "width");
  relief->height = jsonInt(node, "height");
  relief->cell = jsonReal(node, "cell");
  relief->ox = jsonReal(node, "ox");
  relief->oy = jsonReal(node, "oy");
  relief->nextId = jsonInt(node, "nextId", 1);
  checkGrid(relief->width, relief->height, relief->cell, "model");
  std::vector<ReliefSourceRef> sources;
  if (const auto it = node.find("sources"); it != node.end() && it->is_array()) {
    // Null results are kept as slots; skipping them would shift every later index that links refer
    // to.
    for (const Json& s : *it) sources.push_back(reliefSourceFromJson(s));
  }
  if (const auto it = node.find("components"); it != node.end() && it->is_array()) {
    for (const Json& c : *it) {
      relief->components.push_back(componentFromJson(c, sources));
      // componentToJson always writes "topGap", so one top-level component without it marks the
      // whole relief as having legacy heights. Nested components are not looked at.
      if (!c.contains("topGap")) relief->legacyHeights = true;
    }
  }
  if (const auto it = node.find("planes"); it != node.end() && it->is_array()) {
    for (const Json& p : *it) {
      // Anything but a number, null included, reads as NaN, meaning not set.
      relief->planes.push_back(p.is_number() ? p.get<double>()
                                             : std::numeric_limits<double>::quiet_NaN());
    }
  }
  // Needs the complete tree, since an id may be repeated between different branches.
  repairIds(*relief);
  // Only a blank grid of the right size; dirty is still true from its default, so these zeros are
  // not marked as a finished composition.
  relief->composed =
      newHeightGrid(relief->width, relief->height, {relief->ox, relief->oy}, relief->cell, 0);
  return relief;
}

}  // namespace torlen
