/*
 * Turns design objects into ordered JSON and back, with a branch for each kind and recursion
 * through groups. Several facts are stored by the mere presence of a key, such as a vertex's kind,
 * an avoid area or a text's place along its curve, so writer and reader must change together.
 * Where a node's shape is checked here, a wrong type is skipped or read as a default. Pictures are
 * the exception: they draw on one budget shared by the whole recursion, and exceeding it throws
 * FileFormatError.
 */
#include "document/projectjson/object_json.h"

#include <nlohmann/json.hpp>
#include <string>

#include "base/errors.h"
#include "base/json_fields.h"
#include "imaging/bitmap_json.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// Asked before node[key] on a const node, because nlohmann's const operator[] requires the key to
// exist.
bool hasObjectKey(const Json& node, std::string_view key) {
  return node.is_object() && node.find(key) != node.end();
}

double numberOr0(const Json& value) { return value.is_number() ? value.get<double>() : 0.0; }

// Built member by member into the object's own storage: paths hold most of a
// project's values.
Json vertexToJson(const Vertex& v) {
  Json node(Json::value_t::object);
  auto& members = node.get_ref<Json::object_t&>();
  // One member for the point, a second for an arc's bulge, or two more for the Bezier control
  // points. emplace_back appends without looking for an equal key, so the keys must differ.
  members.reserve(v.kind == skBezier ? 3 : v.kind == skArc ? 2 : 1);
  members.emplace_back("p", vec2ToJson(v.p));
  if (v.kind == skArc) {
    members.emplace_back("b", realToJson(v.bulge));
  } else if (v.kind == skBezier) {
    members.emplace_back("c1", vec2ToJson(v.c1));
    members.emplace_back("c2", vec2ToJson(v.c2));
  }
  return node;
}

Vertex vertexFromJson(const Json& node) {
  Vertex v;
  v.p = vec2FromJson(jsonMember(node, "p"));
  // The kind is not stored but told from the keys: "b" makes an arc, "c1" a Bezier, and neither
  // leaves the default kind. When both are present, "b" wins.
  if (hasObjectKey(node, "b")) {
    v.kind = skArc;
    v.bulge = jsonReal(node, "b");
  } else if (hasObjectKey(node, "c1")) {
    v.kind = skBezier;
    v.c1 = vec2FromJson(node["c1"]);
    v.c2 = vec2FromJson(jsonMember(node, "c2"));
  }
  return v;
}

void chargePicture(PictureBudget& budget, const Bitmap& bitmap) {
  const auto bytes = static_cast<std::int64_t>(bitmap.pixels.size());
  // A picture that uses up exactly what is left still passes and leaves 0.
  if (bytes > budget.left) {
    // The shift turns bytes into MiB: 268435456 >> 20 is 256.
    throw FileFormatError("its pictures are too large to open (more than " +
                          std::to_string(budget.limit >> 20) + " MiB of pixels)");
  }
  budget.left -= bytes;
}

}  // namespace

Json vec2ToJson(Vec2 point) {
  Json node(Json::value_t::array);
  auto& values = node.get_ref<Json::array_t&>();
  values.reserve(2);
  values.push_back(realToJson(point.x));
  values.push_back(realToJson(point.y));
  return node;
}

Vec2 vec2FromJson(const Json& node) {
  // Further elements after the first two are ignored.
  if (!node.is_array() || node.size() < 2) return {};
  return {numberOr0(node[0]), numberOr0(node[1])};
}

Json pathToJson(const Path& path) {
  Json node = Json::object();
  node["closed"] = path.closed;
  // The reference points into node, whose members lie in a vector, so adding another key to node
  // afterwards could leave it dangling.
  Json& verts = node["v"] = Json::array();
  auto& values = verts.get_ref<Json::array_t&>();
  values.reserve(path.verts.size());
  for (const Vertex& v : path.verts) values.push_back(vertexToJson(v));
  return node;
}

Path pathFromJson(const Json& node) {
  Path path;
  path.closed = jsonBool(node, "closed");
  if (!node.is_object()) return path;
  auto verts = node.find("v");
  if (verts == node.end() || !verts->is_array()) return path;
  path.verts.reserve(verts->size());
  for (const Json& v : *verts) {
    // Entries that are not objects are dropped, so the path can end up with fewer vertices than
    // the array has elements.
    if (v.is_object()) path.verts.push_back(vertexFromJson(v));
  }
  return path;
}

Json textToJson(const TextSettings& t) {
  Json node = Json::object();
  node["text"] = t.text;
  node["fontFamily"] = t.fontFamily;
  node["fontPath"] = t.fontPath;
  node["bold"] = t.bold;
  node["italic"] = t.italic;
  node["weld"] = t.weld;
  node["size"] = realToJson(t.size);
  node["align"] = alignName(t.align);
  node["charSpacing"] = realToJson(t.charSpacing);
  node["lineSpacing"] = realToJson(t.lineSpacing);
  node["anchor"] = vec2ToJson(t.anchor);
  node["rotation"] = realToJson(t.rotation);
  // The curve and its offset are written only for text on a curve; settings left over from an
  // earlier curve are not saved.
  if (t.onCurve) {
    node["onCurve"] = true;
    node["curve"] = pathToJson(t.curve);
    node["curveOffset"] = realToJson(t.curveOffset);
    if (t.hasCurvePos) node["curvePos"] = realToJson(t.curvePos);
  }
  return node;
}

TextSettings textFromJson(const Json& node) {
  TextSettings t;
  t.text = jsonString(node, "text");
  t.fontFamily = jsonString(node, "fontFamily");
  t.fontPath = jsonString(node, "fontPath");
  t.bold = jsonBool(node, "bold");
  t.italic = jsonBool(node, "italic");
  t.weld = jsonBool(node, "weld");
  t.size = jsonReal(node, "size");
  // Only "Center" and "Right" move the text off the left.
  const std::string align = jsonString(node, "align");
  t.align = align == alignName(taCenter)  ? taCenter
            : align == alignName(taRight) ? taRight
                                          : taLeft;
  // A missing spacing reads as 100 rather than 0.
  t.charSpacing = jsonReal(node, "charSpacing", 100);
  t.lineSpacing = jsonReal(node, "lineSpacing", 100);
  if (hasObjectKey(node, "anchor")) t.anchor = vec2FromJson(node["anchor"]);
  t.rotation = jsonReal(node, "rotation");
  t.onCurve = jsonBool(node, "onCurve");
  if (t.onCurve && hasObjectKey(node, "curve")) t.curve = pathFromJson(node["curve"]);
  t.curveOffset = jsonReal(node, "curveOffset");
  // The key's presence sets hasCurvePos, so a stored position of 0 stays distinct from no
  // position.
  if (t.onCurve && hasObjectKey(node, "curvePos")) {
    t.curvePos = jsonReal(node, "curvePos");
    t.hasCurvePos = true;
  }
  return t;
}

Json objectToJson(const DocObject& o) {
  // An object of no known kind is kept as a path, so that what is saved opens.
  const ObjectKind kind = objectKindName(o.kind).empty() ? okPath : o.kind;
  Json node = Json::object();
  node["id"] = o.id;
  node["kind"] = objectKindName(kind);
  node["name"] = o.name;
  node["layer"] = o.layer;
  if (o.side != 0) node["side"] = o.side;
  if (o.sheet != 0) node["sheet"] = o.sheet;
  if (o.avoid) {
    // Clearance and passOver are saved only while avoid is set; the presence of this member is
    // what switches it on when reading.
    node["avoid"] =
        Json::object({{"clearance", realToJson(o.clearance)}, {"passOver", o.passOver}});
  }
  // Branches on the corrected kind, so that the members written match the "kind" value above.
  switch (kind) {
    case okPath:
      node["path"] = pathToJson(o.path);
      break;
    case okText: {
      node["text"] = textToJson(o.text);
      Json& paths = node["paths"] = Json::array();
      // The finished outlines are stored beside the settings, and objectFromJson takes them as
      // they are without laying the text out again.
      for (const Path& p : o.outlines) paths.push_back(pathToJson(p));
      break;
    }
    case okGroup: {
      Json& children = node["children"] = Json::array();
      for (const DocObjectPtr& child : o.children) children.push_back(objectToJson(*child));
      break;
    }
    case okBitmap:
      // Without a picture the key is left out, but the box is still saved.
      if (o.bitmap) node["bitmap"] = bitmapToJson(*o.bitmap);
      node["origin"] = vec2ToJson(o.origin);
      node["size"] = vec2ToJson(o.size);
      break;
  }
  return node;
}

DocObjectPtr objectFromJson(const Json& node, PictureBudget* budget) {
  auto o = std::make_shared<DocObject>();
  o->id = jsonInt(node, "id");
  o->name = jsonString(node, "name");
  o->layer = jsonInt(node, "layer");
  o->side = jsonInt(node, "side");
  o->sheet = jsonInt(node, "sheet");
  if (hasObjectKey(node, "avoid") && node["avoid"].is_object()) {
    const Json& avoid = node["avoid"];
    o->avoid = true;
    o->clearance = jsonReal(avoid, "clearance");
    o->passOver = jsonBool(avoid, "passOver");
  }
  const std::string kind = jsonString(node, "kind");
  // Must run before the switch, which reads o->kind. A path, or a name that matches none of these,
  // keeps the kind a new DocObject starts with.
  for (ObjectKind k : {okText, okGroup, okBitmap}) {
    if (kind == objectKindName(k)) o->kind = k;
  }
  switch (o->kind) {
    case okGroup:
      if (hasObjectKey(node, "children") && node["children"].is_array()) {
        for (const Json& child : node["children"]) {
          // The same budget goes down to the children, so pictures in nested groups count towards
          // one total.
          if (child.is_object()) o->children.push_back(objectFromJson(child, budget));
        }
      }
      break;
    case okBitmap:
      if (hasObjectKey(node, "bitmap")) {
        o->bitmap = bitmapFromJson(node["bitmap"]);
        // A null budget means no limit, and an object without a picture costs nothing.
        if (budget && o->bitmap) chargePicture(*budget, *o->bitmap);
      }
      if (hasObjectKey(node, "origin")) o->origin = vec2FromJson(node["origin"]);
      if (hasObjectKey(node, "size")) o->size = vec2FromJson(node["size"]);
      break;
    case okText:
      o->text = textFromJson(jsonMember(node, "text"));
      if (hasObjectKey(node, "paths") && node["paths"].is_array()) {
        for (const Json& p : node["paths"]) o->outlines.push_back(pathFromJson(p));
      }
      break;
    case okPath:
      o->path = pathFromJson(jsonMember(node, "path"));
      break;
  }
  return o;
}

}  // namespace torlen
