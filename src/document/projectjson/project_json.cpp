/*
 * Converts a document to the JSON tree of a project file and back. Writing takes the parts in a
 * fixed order and leaves out several optional sections when they hold nothing. Reading checks the
 * format mark and version first, gives missing fields defaults, and reads the sheet names early
 * because the active sheet, the stock and the sheet notes are bounded by their count. Objects,
 * quotes and toolpaths go through their own readers, and object pictures share one budget. A last
 * pass moves references to absent sheets to the first one and raises the id counters past the ids
 * found.
 */
#include "document/projectjson/project_json.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "base/base64.h"
#include "base/errors.h"
#include "base/json_fields.h"
#include "document/object_edit.h"
#include "document/projectjson/toolpath_json.h"
#include "document/sheets.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// Written into each saved file and also the highest version that checkVersion lets through, so
// raising it makes programs built with the smaller number refuse the new files.
constexpr std::int64_t kFormatVersion = 1;
constexpr std::int64_t kMaxInt = std::numeric_limits<std::int64_t>::max();

// Asked before a const node is indexed, because the const operator[] of nlohmann::json requires
// the key to be present.
bool hasKey(const Json& node, std::string_view key) {
  return node.is_object() && node.find(key) != node.end();
}

// The array under the key, or an empty one.
const Json& arrayAt(const Json& node, std::string_view key) {
  // Static because a reference is returned: a local array would be gone before the caller's loop
  // could walk it.
  static const Json kEmpty = Json::array();
  if (!hasKey(node, key)) return kEmpty;
  const Json& value = node[std::string(key)];
  return value.is_array() ? value : kEmpty;
}

// One past the id, held at the int64 maximum so that the next new id fails
// with the overflow error instead of wrapping.
std::int64_t after(std::int64_t id) { return id == kMaxInt ? kMaxInt : id + 1; }

// Collects the names of the values 0 to N-1 and lets jsonEnum look the stored text up among them.
// Callers cast the result straight to the enum, so its values must run from 0 without gaps and N
// must grow with it; a value beyond N would be written by name but not recognised on reading.
template <std::size_t N>
int enumFrom(const Json& node, std::string_view key, std::string_view (*name)(std::uint8_t),
             int fallback) {
  std::array<std::string_view, N> names;
  for (std::size_t i = 0; i < N; ++i) names[i] = name(static_cast<std::uint8_t>(i));
  return jsonEnum(node, key, names, fallback);
}

// All or nothing: [1, 0.5, "x"] gives the fallback as a whole, not a mix of stored and default
// parts. Elements after the third are ignored, so [1, 0.5, 0, 0.2] reads as 1, 0.5, 0.
Rgb colorFrom(const Json& node, std::string_view key, Rgb fallback) {
  if (!hasKey(node, key)) return fallback;
  const Json& value = node[std::string(key)];
  if (!value.is_array() || value.size() < 3) return fallback;
  Rgb color;
  for (int i = 0; i < 3; ++i) {
    if (!value[i].is_number()) return fallback;
    color[i] = static_cast<float>(value[i].get<double>());
  }
  return color;
}

Json colorToJson(const Rgb& color) {
  return Json::array({realToJson(color[0]), realToJson(color[1]), realToJson(color[2])});
}

// Takes the version as text because it may be an unsigned 64-bit number or a real beyond every
// integer type used here.
[[noreturn]] void newerVersion(const std::string& version) {
  throw FileFormatError("it was saved by a newer version of Torlen (project format " + version +
                        "; this version reads up to " + std::to_string(kFormatVersion) + ")");
}

// A "version" above 1 is refused whatever its size: integers past int64 are
// kept unsigned, and past uint64 as reals of 2^64 or more.
void checkVersion(const Json& node) {
  if (!hasKey(node, "version")) return;
  const Json& version = node["version"];
  // The unsigned test has to come first, since is_number_integer is true for unsigned values as
  // well. Read as int64, a version above the int64 maximum would turn negative and slip under the
  // limit.
  if (version.is_number_unsigned()) {
    const auto v = version.get<std::uint64_t>();
    if (v > kFormatVersion) newerVersion(std::to_string(v));
  } else if (version.is_number_integer()) {
    const auto v = version.get<std::int64_t>();
    if (v > kFormatVersion) newerVersion(std::to_string(v));
  } else if (version.is_number_float() && version.get<double>() >= 0x1p64) {
    // The largest finite double prints as 309 digits with "%.0f", so the buffer holds the whole
    // number.
    char text[400];
    std::snprintf(text, sizeof text, "%.0f", version.get<double>());
    newerVersion(text);
  }
}

Json sheetToJson(const Sheet& s) {
  Json node = Json::object();
  node["material"] = s.material;
  node["skin"] = s.skin;
  node["thickness"] = realToJson(s.thickness);
  // Width and height are stored as a pair as soon as one of them is set: 600 by 0 writes both, 0
  // by 0 writes neither.
  if (s.width > 0 || s.height > 0) {
    node["width"] = realToJson(s.width);
    node["height"] = realToJson(s.height);
  }
  // The key's presence is what tells the reader that the sheet has its own origin or zero height,
  // so an unset one must not be written with a default name.
  if (s.hasOrigin) node["origin"] = originName(s.origin);
  if (s.hasZZero) node["zZero"] = zZeroName(s.zZero);
  return node;
}

Sheet sheetFromJson(const Json& node) {
  Sheet s;
  s.material = jsonString(node, "material");
  s.skin = jsonString(node, "skin");
  s.thickness = jsonReal(node, "thickness");
  s.width = jsonReal(node, "width");
  s.height = jsonReal(node, "height");
  // The fallback -1 lies outside the enum and means that the sheet makes no choice of its own. A
  // real enumerator as fallback would turn every missing key into an explicit choice.
  const int origin = enumFrom<5>(node, "origin", originName, -1);
  if (origin >= 0) {
    s.hasOrigin = true;
    s.origin = static_cast<StockOrigin>(origin);
  }
  const int zZero = enumFrom<2>(node, "zZero", zZeroName, -1);
  if (zZero >= 0) {
    s.hasZZero = true;
    s.zZero = static_cast<ZZero>(zZero);
  }
  return s;
}

// Decides whether documentToJson stores any sheet stock at all. It has to look at every field that
// sheetToJson writes; otherwise a sheet that differs in just the forgotten field would lose it on
// saving.
bool hasOwnStock(const Sheet& s) {
  return !s.material.empty() || !s.skin.empty() || s.thickness > 0 || s.width > 0 || s.height > 0 ||
         s.hasOrigin || s.hasZZero;
}

Json tabToJson(const ModelTab& t) {
  Json node = Json::object();
  node["x"] = realToJson(t.x);
  node["y"] = realToJson(t.y);
  node["dx"] = realToJson(t.dx);
  node["dy"] = realToJson(t.dy);
  node["sheet"] = t.sheet;
  node["width"] = realToJson(t.width);
  node["inward"] = realToJson(t.inward);
  node["length"] = realToJson(t.length);
  node["angle"] = realToJson(t.angle);
  node["thickness"] = realToJson(t.thickness);
  node["part"] = t.part;
  if (t.hasTop) node["top"] = realToJson(t.top);
  return node;
}

// A length that is not positive, or not a number, is 0.
double atLeast0(double value) { return value > 0 ? value : 0; }

// The shared width and inward are read before the items because they are the defaults for items
// without their own. An item's length and thickness do not fall back to the shared ones.
void readModelTabs(const Json& node, Document& doc) {
  doc.tabWidth = jsonReal(node, "width", 8);
  doc.tabInward = jsonReal(node, "inward", 2);
  doc.tabLength = atLeast0(jsonReal(node, "length", 0));
  doc.tabThickness = jsonReal(node, "thickness", 3);
  for (const Json& item : arrayAt(node, "items")) {
    ModelTab t;
    t.dx = jsonReal(item, "dx");
    t.dy = jsonReal(item, "dy");
    const double length = std::hypot(t.dx, t.dy);
    // A tab without a usable direction is skipped, and dividing by such a length would give huge
    // or undefined parts. The comparison is negated so that NaN, which fails every comparison, is
    // skipped too.
    if (!(length >= 1e-9)) continue;
    // Scales to length 1, so (3, 4) with length 5 becomes (0.6, 0.8). A direction that already has
    // length 1 within 1e-9 is left as stored, so that repeated saving and loading does not shift
    // it by rounding.
    if (std::abs(length - 1) >= 1e-9) {
      t.dx /= length;
      t.dy /= length;
    }
    t.part = jsonInt(item, "part");
    t.x = jsonReal(item, "x");
    t.y = jsonReal(item, "y");
    t.sheet = jsonInt(item, "sheet");
    t.width = jsonReal(item, "width", doc.tabWidth);
    t.inward = jsonReal(item, "inward", doc.tabInward);
    t.length = atLeast0(jsonReal(item, "length"));
    t.angle = jsonReal(item, "angle");
    t.thickness = atLeast0(jsonReal(item, "thickness"));
    // A top of 0 is a real value, so hasTop records whether one was stored.
    if (hasKey(item, "top")) {
      t.hasTop = true;
      t.top = jsonReal(item, "top");
    }
    doc.modelTabs.push_back(t);
  }
}

// A plain substring search through the project notes and the notes of the sheets. A longer name
// that starts the same also counts: "embedded:a.png2" keeps the file "a.png", so a doubtful case
// keeps the file.
bool mentions(const Document& doc, const std::string& reference) {
  if (doc.notes.find(reference) != std::string::npos) return true;
  for (const std::string& note : doc.sheetNotes) {
    if (note.find(reference) != std::string::npos) return true;
  }
  return false;
}

// Carries the running maximum down through the children, so ids inside groups count too: from 5, a
// group with id 7 that holds an object with id 12 gives 13. The result is never below the value
// passed in.
std::int64_t largestIdAfter(const std::vector<DocObjectPtr>& objects, std::int64_t next) {
  for (const DocObjectPtr& o : objects) {
    next = std::max(next, after(o->id));
    next = largestIdAfter(o->children, next);
  }
  return next;
}

}  // namespace

Json jobToJson(const JobSetup& job) {
  Json node = Json::object();
  node["name"] = job.name;
  node["units"] = unitsName(job.units);
  node["width"] = realToJson(job.width);
  node["height"] = realToJson(job.height);
  node["thickness"] = realToJson(job.thickness);
  node["origin"] = originName(job.origin);
  node["zZero"] = zZeroName(job.zZero);
  node["resolution"] = resolutionName(job.resolution);
  node["modelingPlane"] = realToJson(job.modelingPlane);
  node["notes"] = job.notes;
  node["doubleSided"] = job.doubleSided;
  node["flipHorizontal"] = job.flipHorizontal;
  node["material"] = job.material;
  node["skin"] = job.skin;
  return node;
}

// Also called with a null node when the project has no job, which then yields the defaults given
// here: "Untitled", 300 by 200 by 18.
JobSetup jobFromJson(const Json& node) {
  JobSetup job;
  job.name = jsonString(node, "name", "Untitled");
  job.units = static_cast<Units>(enumFrom<2>(node, "units", unitsName, unMm));
  job.width = jsonReal(node, "width", 300);
  job.height = jsonReal(node, "height", 200);
  job.thickness = jsonReal(node, "thickness", 18);
  job.origin = static_cast<StockOrigin>(enumFrom<5>(node, "origin", originName, soBottomLeft));
  job.zZero = static_cast<ZZero>(enumFrom<2>(node, "zZero", zZeroName, zzMaterialSurface));
  job.resolution =
      static_cast<Resolution>(enumFrom<4>(node, "resolution", resolutionName, rsStandard));
  job.modelingPlane = jsonReal(node, "modelingPlane");
  job.notes = jsonString(node, "notes");
  job.doubleSided = jsonBool(node, "doubleSided");
  job.flipHorizontal = jsonBool(node, "flipHorizontal", true);
  job.material = jsonString(node, "material");
  job.skin = jsonString(node, "skin");
  return job;
}

Json layerToJson(const Layer& layer) {
  Json node = Json::object();
  node["id"] = layer.id;
  node["name"] = layer.name;
  node["visible"] = layer.visible;
  node["locked"] = layer.locked;
  node["color"] = colorToJson(layer.color);
  return node;
}

// A layer without the "visible" key is shown, so that its objects do not vanish from view.
LayerPtr layerFromJson(const Json& node) {
  auto layer = std::make_shared<Layer>();
  layer->id = jsonInt(node, "id");
  layer->name = jsonString(node, "name");
  layer->visible = jsonBool(node, "visible", true);
  layer->locked = jsonBool(node, "locked");
  layer->color = colorFrom(node, "color", Rgb{0, 0, 0});
  return layer;
}

Json documentToJson(const Document& doc) {
  Json node = Json::object();
  node["format"] = "torlen";
  node["version"] = kFormatVersion;
  // doc.job can carry the active sheet's stock, which documentFromJson lays over it. Storing
  // doc.job itself would make that stock the base of the whole project.
  node["job"] = jobToJson(baseJobSetup(doc));
  // ordered_json keeps its members in a vector, so adding a key to node can move the earlier ones.
  // This reference and those like it below must be filled before the next key is added and not
  // used afterwards.
  Json& layers = node["layers"] = Json::array();
  for (const LayerPtr& layer : doc.layers) layers.push_back(layerToJson(*layer));
  node["activeLayer"] = doc.activeLayer;
  node["nextId"] = doc.nextId;
  node["nextPart"] = doc.nextPart;
  Json& objects = node["objects"] = Json::array();
  for (const DocObjectPtr& o : doc.objects) objects.push_back(objectToJson(*o));
  Json& toolpaths = node["toolpaths"] = Json::array();
  for (const ToolpathPtr& tp : doc.toolpaths) toolpaths.push_back(toolpathToJson(*tp));
  node["activeSide"] = doc.activeSide;
  node["sheets"] = doc.sheetNames;
  node["activeSheet"] = doc.activeSheet;
  Json& guides = node["guides"] = Json::array();
  for (const Guide& g : doc.guides) guides.push_back({{"v", g.v}, {"pos", realToJson(g.pos)}});
  node["notes"] = doc.notes;

  // Only files that some note refers to as "embedded:<name>" are stored. The name is the key, so
  // of two files with the same name the later one is kept.
  Json noteFiles = Json::object();
  for (const NoteFile& file : doc.noteFiles) {
    if (mentions(doc, "embedded:" + file.name)) noteFiles[file.name] = encodeBase64(file.bytes);
  }
  if (!noteFiles.empty()) node["noteFiles"] = std::move(noteFiles);
  // Only an example project carries the mark, so that every other file stays as it was.
  if (doc.demo) node["demo"] = true;

  if (!doc.modelTabs.empty()) {
    Json tabs = Json::object();
    tabs["width"] = realToJson(doc.tabWidth);
    tabs["inward"] = realToJson(doc.tabInward);
    tabs["length"] = realToJson(doc.tabLength);
    tabs["thickness"] = realToJson(doc.tabThickness);
    Json& items = tabs["items"] = Json::array();
    for (const ModelTab& t : doc.modelTabs) items.push_back(tabToJson(t));
    node["modelTabs"] = std::move(tabs);
  }

  // Stock belongs to a sheet by position, so the array has an entry for each sheet or is left out
  // entirely. If only the third of three sheets has its own stock, the first two entries must
  // still be there to keep it in third place.
  const auto sheetCount = static_cast<std::int64_t>(doc.sheetNames.size());
  Json stock = Json::array();
  bool anyStock = false;
  for (std::int64_t i = 0; i < sheetCount; ++i) {
    const Sheet sheet = sheetAt(doc, i);
    anyStock = anyStock || hasOwnStock(sheet);
    stock.push_back(sheetToJson(sheet));
  }
  if (anyStock) node["sheetStock"] = std::move(stock);

  // Matched by position like the stock: empty notes are kept as placeholders once any sheet has a
  // note.
  Json notes = Json::array();
  bool anyNote = false;
  for (std::int64_t i = 0; i < sheetCount; ++i) {
    std::string note = sheetNote(doc, i);
    anyNote = anyNote || !note.empty();
    notes.push_back(std::move(note));
  }
  if (anyNote) node["sheetNotes"] = std::move(notes);

  if (!doc.quotes.empty()) {
    Json& quotes = node["quotes"] = Json::array();
    for (const Quote& q : doc.quotes) quotes.push_back(quoteToJson(q));
  }
  return node;
}

DocumentPtr documentFromJson(const Json& node, const ProjectLimits& limits) {
  // Checked before the version, so that foreign JSON with a "version" of its own is not reported
  // as a newer project.
  if (jsonString(node, "format") != "torlen") {
    throw FileFormatError("it is not a Torlen project file");
  }
  checkVersion(node);
  auto doc = std::make_shared<Document>();
  doc->demo = jsonBool(node, "demo");
  doc->torlenVersion = jsonString(node, "torlenVersion");
  doc->job = jobFromJson(hasKey(node, "job") ? node["job"] : Json());

  for (const Json& layer : arrayAt(node, "layers")) {
    if (layer.is_object()) doc->layers.push_back(layerFromJson(layer));
  }
  // At least one layer must exist before front() is called below. The id 1 given here is covered
  // by the last loop, which raises nextId to 2 or more.
  if (doc->layers.empty()) {
    auto layer = std::make_shared<Layer>();
    layer->id = 1;
    layer->name = "Layer 1";
    layer->color = {0.1f, 0.1f, 0.1f};
    doc->layers.push_back(layer);
  }
  doc->activeLayer = jsonInt(node, "activeLayer", doc->layers.front()->id);
  doc->nextId = jsonInt(node, "nextId", 1);
  doc->nextPart = jsonInt(node, "nextPart", 1);
  doc->activeSide = jsonInt(node, "activeSide");

  // A name that is not a string becomes an empty one instead of being skipped; dropping it would
  // shift the stock, the notes and the sheet numbers of everything after it.
  for (const Json& name : arrayAt(node, "sheets")) {
    doc->sheetNames.push_back(name.is_string() ? name.get<std::string>() : std::string());
  }
  if (doc->sheetNames.empty()) doc->sheetNames.push_back("Sheet 1");
  const auto sheetCount = static_cast<std::int64_t>(doc->sheetNames.size());
  // The list holds at least one name by now, which std::clamp needs for its upper bound not to
  // fall below 0. With three sheets a stored 7 becomes 2.
  doc->activeSheet = std::clamp<std::int64_t>(jsonInt(node, "activeSheet"), 0, sheetCount - 1);
  for (const Json& entry : arrayAt(node, "sheetStock")) {
    if (static_cast<std::int64_t>(doc->sheets.size()) >= sheetCount) break;
    doc->sheets.push_back(sheetFromJson(entry));
  }

  // The base stock is copied before applySheetStock works on the job; afterwards the job's
  // measures may be those of the active sheet. That call in turn needs the sheets and activeSheet
  // to be in place.
  doc->baseThickness = doc->job.thickness;
  doc->baseWidth = doc->job.width;
  doc->baseHeight = doc->job.height;
  doc->baseOrigin = doc->job.origin;
  doc->baseZZero = doc->job.zZero;
  applySheetStock(*doc, doc->job, doc->activeSheet);

  // One budget for the whole loop, so the limit applies to all pictures of the project together
  // and not to each object.
  PictureBudget pictures{limits.pictureBytes, limits.pictureBytes};
  for (const Json& object : arrayAt(node, "objects")) {
    if (object.is_object()) doc->objects.push_back(objectFromJson(object, &pictures));
  }
  for (const Json& guide : arrayAt(node, "guides")) {
    doc->guides.push_back({jsonBool(guide, "v"), jsonReal(guide, "pos")});
  }
  if (hasKey(node, "modelTabs") && node["modelTabs"].is_object()) {
    readModelTabs(node["modelTabs"], *doc);
  }

  doc->notes = jsonString(node, "notes");
  for (const Json& note : arrayAt(node, "sheetNotes")) {
    if (static_cast<std::int64_t>(doc->sheetNotes.size()) >= sheetCount) break;
    doc->sheetNotes.push_back(note.is_string() ? note.get<std::string>() : std::string());
  }
  if (hasKey(node, "noteFiles") && node["noteFiles"].is_object()) {
    for (const auto& [name, value] : node["noteFiles"].items()) {
      if (!value.is_string()) continue;
      try {
        doc->noteFiles.push_back({name, decodeBase64(value.get_ref<const std::string&>())});
      } catch (const ValueError&) {
        // A file that is not base64 is dropped; the rest of the project loads.
      }
    }
  }
  for (const Json& quote : arrayAt(node, "quotes")) {
    if (!quote.is_object()) continue;
    doc->quotes.push_back(quoteFromJson(quote));
  }
  for (const Json& toolpath : arrayAt(node, "toolpaths")) {
    if (toolpath.is_object()) doc->toolpaths.push_back(toolpathFromJson(toolpath));
  }

  // Anything on a sheet that does not exist is moved to the first sheet instead of being dropped.
  auto onSheet = [&](std::int64_t sheet) { return sheet >= 0 && sheet < sheetCount; };
  for (const DocObjectPtr& o : doc->objects) {
    if (!onSheet(o->sheet)) setSheet(*o, 0);
  }
  for (const ToolpathPtr& tp : doc->toolpaths) {
    if (!onSheet(tp->sheet)) tp->sheet = 0;
  }
  // The stored nextPart counts only as a lower bound: with 3 stored and a tab of part 5, it
  // becomes 6.
  for (ModelTab& t : doc->modelTabs) {
    if (!onSheet(t.sheet)) t.sheet = 0;
    doc->nextPart = std::max(doc->nextPart, after(t.part));
  }
  // Objects and layers draw on the same counter, so both are walked. A missing nextId starts at 1,
  // and an object with id 40 lifts it to 41, which keeps a new id from repeating one of theirs.
  doc->nextId = largestIdAfter(doc->objects, doc->nextId);
  for (const LayerPtr& layer : doc->layers) doc->nextId = std::max(doc->nextId, after(layer->id));
  return doc;
}

}  // namespace torlen
