/*
 * Writes a tool to JSON and reads it back. Two writers serve the same format: toolToJson fills an
 * ordered tree, while toolJsonText appends the characters straight to a string through
 * ToolTextObject. They have to agree on key names, key order, omission conditions and number form,
 * so a field added to one belongs at the same place in the other. toolFromJson looks members up by
 * name, so it doesn't depend on their order, and what the writers leave out comes back as the
 * field's default.
 */
#include "tools/tool_json.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "base/json_fields.h"
#include "base/utf8.h"
#include "tools/tool_profile.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// The member named key, or null when the node is no object or has none.
const Json* member(const Json& node, std::string_view key) {
  // The pointer returned below points into node, so it is good only while node lives unchanged.
  if (!node.is_object()) return nullptr;
  auto it = node.find(key);
  return it == node.end() ? nullptr : &*it;
}

// A NaN is set too: it must not vanish from the file.
bool isSet(double value) { return !(value == 0); }

// An array element read as a real, 0 for any other kind.
double realOf(const Json& value) { return value.is_number() ? value.get<double>() : 0; }

// After trimming, exactly two letters must remain: " IN " passes, "inch" does not.
bool isInchUnitsText(std::string_view text) {
  text = trimAsciiSpace(text);
  return text.size() == 2 && (text[0] == 'i' || text[0] == 'I') &&
         (text[1] == 'n' || text[1] == 'N');
}

// Price and life hours: anything not greater than 0 (NaN too) is unset.
double positiveOrZero(double value) { return value > 0 ? value : 0; }

}  // namespace

// All seven keys are written even when zero, unlike the optional keys of a tool. toolJsonText
// repeats this list by hand, in the same order.
Json rateToJson(const ToolRate& rate) {
  Json node = Json::object();
  node["material"] = rate.material;
  node["passDepth"] = realToJson(rate.passDepth);
  node["stepover"] = realToJson(rate.stepover);
  node["spindleSpeed"] = realToJson(rate.spindleSpeed);
  node["feedRate"] = realToJson(rate.feedRate);
  node["plungeRate"] = realToJson(rate.plungeRate);
  node["power"] = realToJson(rate.power);
  return node;
}

ToolRate rateFromJson(const Json& node) {
  ToolRate rate;
  rate.material = jsonString(node, "material");
  rate.passDepth = jsonReal(node, "passDepth");
  rate.stepover = jsonReal(node, "stepover");
  rate.spindleSpeed = jsonReal(node, "spindleSpeed");
  rate.feedRate = jsonReal(node, "feedRate");
  rate.plungeRate = jsonReal(node, "plungeRate");
  rate.power = jsonReal(node, "power");
  return rate;
}

// ordered_json keeps insertion order, so the order of the statements here is the order of the keys
// in the text. Moving one changes the bytes that toolJsonText has to match.
Json toolToJson(const Tool& tool) {
  Json node = Json::object();
  node["id"] = tool.id;
  node["name"] = tool.name;
  node["kind"] = toolKindName(tool.kind);
  node["inchUnits"] = tool.inchUnits;
  node["diameter"] = realToJson(tool.diameter);
  node["tipDiameter"] = realToJson(tool.tipDiameter);
  node["includedAngle"] = realToJson(tool.includedAngle);
  node["cornerRadius"] = realToJson(tool.cornerRadius);
  node["fluteLength"] = realToJson(tool.fluteLength);
  node["numFlutes"] = tool.numFlutes;
  node["passDepth"] = realToJson(tool.passDepth);
  node["stepover"] = realToJson(tool.stepover);
  node["spindleSpeed"] = realToJson(tool.spindleSpeed);
  node["feedRate"] = realToJson(tool.feedRate);
  node["plungeRate"] = realToJson(tool.plungeRate);
  node["feedUnits"] = feedUnitsName(tool.feedUnits);
  node["toolNumber"] = tool.toolNumber;
  node["notes"] = tool.notes;
  node["power"] = realToJson(tool.power);

  // Decides three keys: the profile itself, and the shank and neck that go with it.
  bool hasProfile = !tool.profile.empty();
  if (isSet(tool.focalLength)) node["focalLength"] = realToJson(tool.focalLength);
  if (hasProfile) {
    Json points = Json::array();
    for (Vec2 p : tool.profile) points.push_back(Json::array({realToJson(p.x), realToJson(p.y)}));
    node["profile"] = std::move(points);
  }
  // With a profile, a shank of 0 is written out as a zero; without one the key is left out. Neck
  // length follows the same rule.
  if (isSet(tool.shankDiameter) || hasProfile)
    node["shankDiameter"] = realToJson(tool.shankDiameter);
  if (isSet(tool.neckLength) || hasProfile) node["neckLength"] = realToJson(tool.neckLength);
  if (isSet(tool.overallLength)) node["overallLength"] = realToJson(tool.overallLength);
  if (isSet(tool.threadPitch)) node["threadPitch"] = realToJson(tool.threadPitch);
  if (tool.threadTeeth != 0) node["threadTeeth"] = tool.threadTeeth;
  if (!tool.folder.empty()) node["folder"] = tool.folder;
  if (tool.shankGuessed) node["shankGuessed"] = true;
  if (isSet(tool.price)) node["price"] = realToJson(tool.price);
  if (isSet(tool.lifeHours)) node["lifeHours"] = realToJson(tool.lifeHours);
  if (!tool.rates.empty()) {
    Json rates = Json::array();
    for (const ToolRate& rate : tool.rates) rates.push_back(rateToJson(rate));
    node["rates"] = std::move(rates);
  }
  return node;
}

namespace {

// A string as dump writes it: plain ASCII as it stands, anything to escape or
// beyond ASCII through the library.
void appendToolTextString(std::string& out, std::string_view text) {
  // Nothing is appended until a byte settles the matter or the scan ends, so the early return
  // can't leave half a string behind.
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7e || c == '"' || c == '\\') {
      out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
    }
  }
  out += '"';
  out += text;
  out += '"';
}

// realToJson's value as dump writes it, through the library's own shortest form.
void appendToolTextReal(std::string& out, double value) {
  // NaN and the infinities go first because JSON has no number for them and the library's to_chars
  // takes finite values only.
  if (std::isnan(value)) {
    out += "\"nan\"";
  } else if (std::isinf(value)) {
    out += value < 0 ? "\"-inf\"" : "\"inf\"";
  } else {
    char buffer[64];
    // The result points just past the last character and there is no terminating null, hence the
    // append of a range. The library's form keeps a whole number real: 3 becomes 3.0, where
    // std::to_chars would give 3.
    out.append(buffer, nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value));
  }
}

void appendToolTextInt(std::string& out, std::int64_t value) {
  // The longest 64-bit value, the lowest negative one, takes 20 characters, so the conversion
  // can't run out of room.
  char buffer[24];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// Members of one object in compact form.
class ToolTextObject {
 public:
  explicit ToolTextObject(std::string& out) : out_(out) { out_ += '{'; }
  // The closing brace appears only when the object goes out of scope, so the text is complete only
  // after that.
  ~ToolTextObject() { out_ += '}'; }
  // A copy would write a second closing brace when destroyed.
  ToolTextObject(const ToolTextObject&) = delete;
  ToolTextObject& operator=(const ToolTextObject&) = delete;

  // Writes the comma, if one is due, and the quoted name, then hands back the buffer; the caller
  // must append exactly one value before the next key. The name is not escaped, so it must be
  // plain text. For example, integer("id", 7) and then boolean("inchUnits", false) leave
  // {"id":7,"inchUnits":false once both are done.
  std::string& key(std::string_view name) {
    if (!first_) out_ += ',';
    first_ = false;
    out_ += '"';
    out_ += name;
    out_ += "\":";
    return out_;
  }
  // key(name) is an argument, so the name is in the buffer before the function appends the value.
  void real(std::string_view name, double value) { appendToolTextReal(key(name), value); }
  void integer(std::string_view name, std::int64_t value) { appendToolTextInt(key(name), value); }
  void text(std::string_view name, std::string_view value) {
    appendToolTextString(key(name), value);
  }
  void boolean(std::string_view name, bool value) { key(name) += value ? "true" : "false"; }

 private:
  std::string& out_;
  bool first_ = true;
};

}  // namespace

std::string toolJsonText(const Tool& tool) {
  std::string out;
  // Only a starting size to save reallocations; the string still grows if needed. Two rates and
  // ten points reserve 640 + 320 + 480 = 1440 bytes.
  out.reserve(640 + 160 * tool.rates.size() + 48 * tool.profile.size());
  {
    // The inner block makes node write its closing brace before out is returned.
    ToolTextObject node(out);
    node.integer("id", tool.id);
    node.text("name", tool.name);
    node.text("kind", toolKindName(tool.kind));
    node.boolean("inchUnits", tool.inchUnits);
    node.real("diameter", tool.diameter);
    node.real("tipDiameter", tool.tipDiameter);
    node.real("includedAngle", tool.includedAngle);
    node.real("cornerRadius", tool.cornerRadius);
    node.real("fluteLength", tool.fluteLength);
    node.integer("numFlutes", tool.numFlutes);
    node.real("passDepth", tool.passDepth);
    node.real("stepover", tool.stepover);
    node.real("spindleSpeed", tool.spindleSpeed);
    node.real("feedRate", tool.feedRate);
    node.real("plungeRate", tool.plungeRate);
    node.text("feedUnits", feedUnitsName(tool.feedUnits));
    node.integer("toolNumber", tool.toolNumber);
    node.text("notes", tool.notes);
    node.real("power", tool.power);

    const bool hasProfile = !tool.profile.empty();
    if (isSet(tool.focalLength)) node.real("focalLength", tool.focalLength);
    if (hasProfile) {
      // points is out itself under another name. The brackets and inner commas are written by
      // hand: (0, 0) and (3, 5) give [[0.0,0.0],[3.0,5.0]].
      std::string& points = node.key("profile");
      points += '[';
      for (std::size_t i = 0; i < tool.profile.size(); ++i) {
        points += i == 0 ? "[" : ",[";
        appendToolTextReal(points, tool.profile[i].x);
        points += ',';
        appendToolTextReal(points, tool.profile[i].y);
        points += ']';
      }
      points += ']';
    }
    if (isSet(tool.shankDiameter) || hasProfile) node.real("shankDiameter", tool.shankDiameter);
    if (isSet(tool.neckLength) || hasProfile) node.real("neckLength", tool.neckLength);
    if (isSet(tool.overallLength)) node.real("overallLength", tool.overallLength);
    if (isSet(tool.threadPitch)) node.real("threadPitch", tool.threadPitch);
    if (tool.threadTeeth != 0) node.integer("threadTeeth", tool.threadTeeth);
    if (!tool.folder.empty()) node.text("folder", tool.folder);
    if (tool.shankGuessed) node.boolean("shankGuessed", true);
    if (isSet(tool.price)) node.real("price", tool.price);
    if (isSet(tool.lifeHours)) node.real("lifeHours", tool.lifeHours);
    if (!tool.rates.empty()) {
      std::string& rates = node.key("rates");
      rates += '[';
      for (std::size_t i = 0; i < tool.rates.size(); ++i) {
        if (i > 0) rates += ',';
        const ToolRate& rate = tool.rates[i];
        // r is destroyed at the end of each pass, which closes its brace before the next comma or
        // the final bracket.
        ToolTextObject r(rates);
        r.text("material", rate.material);
        r.real("passDepth", rate.passDepth);
        r.real("stepover", rate.stepover);
        r.real("spindleSpeed", rate.spindleSpeed);
        r.real("feedRate", rate.feedRate);
        r.real("plungeRate", rate.plungeRate);
        r.real("power", rate.power);
      }
      rates += ']';
    }
  }
  return out;
}

ToolPtr toolFromJson(const Json& node) {
  auto tool = std::make_shared<Tool>();
  tool->id = jsonInt(node, "id");
  tool->name = jsonString(node, "name");
  tool->kind = parseToolKind(jsonString(node, "kind"));
  // A boolean here wins even when false; "units" is consulted only if the key is missing or holds
  // another kind of value.
  if (const Json* inch = member(node, "inchUnits"); inch && inch->is_boolean()) {
    tool->inchUnits = inch->get<bool>();
  } else {
    // Older files said "units": "in".
    tool->inchUnits = isInchUnitsText(jsonString(node, "units"));
  }
  tool->diameter = jsonReal(node, "diameter");
  tool->tipDiameter = jsonReal(node, "tipDiameter");
  tool->includedAngle = jsonReal(node, "includedAngle");
  tool->cornerRadius = jsonReal(node, "cornerRadius");
  tool->fluteLength = jsonReal(node, "fluteLength");
  tool->numFlutes = jsonInt(node, "numFlutes");
  tool->passDepth = jsonReal(node, "passDepth");
  tool->stepover = jsonReal(node, "stepover");
  tool->spindleSpeed = jsonReal(node, "spindleSpeed");
  tool->feedRate = jsonReal(node, "feedRate");
  tool->plungeRate = jsonReal(node, "plungeRate");
  tool->feedUnits = parseFeedUnits(jsonString(node, "feedUnits"));
  tool->toolNumber = jsonInt(node, "toolNumber");
  tool->notes = jsonString(node, "notes");
  tool->power = jsonReal(node, "power");
  tool->focalLength = jsonReal(node, "focalLength");
  if (const Json* profile = member(node, "profile"); profile && profile->is_array()) {
    std::vector<Vec2> points;
    for (const Json& element : *profile) {
      // An element with fewer than two entries is skipped and entries past the second are ignored:
      // [4] adds nothing, [1, 2, 9] adds (1, 2).
      if (element.is_array() && element.size() > 1) {
        points.push_back({realOf(element[0]), realOf(element[1])});
      }
    }
    // Points (0, 7), (3, 2) become (3, 0), (0, 5): shifted down by 2, then reversed to run
    // upwards. Diameter and flute length are not refitted to the profile as setProfile would do;
    // they stay as read.
    tool->profile = normalizeProfile(points);
  }
  tool->shankDiameter = jsonReal(node, "shankDiameter");
  tool->neckLength = jsonReal(node, "neckLength");
  tool->overallLength = jsonReal(node, "overallLength");
  tool->threadPitch = jsonReal(node, "threadPitch");
  tool->threadTeeth = jsonInt(node, "threadTeeth");
  tool->folder = std::string(trimAsciiSpace(jsonString(node, "folder")));
  tool->shankGuessed = jsonBool(node, "shankGuessed");
  // A price of -3 is read as 0, so writing the tool again leaves the key out. The same goes for
  // lifeHours.
  tool->price = positiveOrZero(jsonReal(node, "price"));
  tool->lifeHours = positiveOrZero(jsonReal(node, "lifeHours"));
  if (const Json* rates = member(node, "rates"); rates && rates->is_array()) {
    // Every element yields a rate, so their number and order are kept; one that is no object
    // becomes a zero rate rather than being dropped.
    for (const Json& element : *rates) tool->rates.push_back(rateFromJson(element));
  }
  return tool;
}

}  // namespace torlen
