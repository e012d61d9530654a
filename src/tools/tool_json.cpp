#include "tools/tool_json.h"

#include <nlohmann/json.hpp>

#include "base/json_fields.h"
#include "tools/tool_profile.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// The member named key, or null when the node is no object or has none.
const Json* member(const Json& node, std::string_view key) {
  if (!node.is_object()) return nullptr;
  auto it = node.find(key);
  return it == node.end() ? nullptr : &*it;
}

// A NaN is set too: it must not vanish from the file.
bool isSet(double value) { return !(value == 0); }

// An array element read as a real, 0 for any other kind.
double realOf(const Json& value) { return value.is_number() ? value.get<double>() : 0; }

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

std::string_view trimWhiteSpace(std::string_view text) {
  std::size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
}

bool isInchUnitsText(std::string_view text) {
  text = trimWhiteSpace(text);
  return text.size() == 2 && (text[0] == 'i' || text[0] == 'I') &&
         (text[1] == 'n' || text[1] == 'N');
}

// Price and life hours: anything not greater than 0 (NaN too) is unset.
double positiveOrZero(double value) { return value > 0 ? value : 0; }

}  // namespace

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

  bool hasProfile = !tool.profile.empty();
  if (isSet(tool.focalLength)) node["focalLength"] = realToJson(tool.focalLength);
  if (hasProfile) {
    Json points = Json::array();
    for (Vec2 p : tool.profile) points.push_back(Json::array({realToJson(p.x), realToJson(p.y)}));
    node["profile"] = std::move(points);
  }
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

ToolPtr toolFromJson(const Json& node) {
  auto tool = std::make_shared<Tool>();
  tool->id = jsonInt(node, "id");
  tool->name = jsonString(node, "name");
  tool->kind = parseToolKind(jsonString(node, "kind"));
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
      if (element.is_array() && element.size() > 1) {
        points.push_back({realOf(element[0]), realOf(element[1])});
      }
    }
    tool->profile = normalizeProfile(points);
  }
  tool->shankDiameter = jsonReal(node, "shankDiameter");
  tool->neckLength = jsonReal(node, "neckLength");
  tool->overallLength = jsonReal(node, "overallLength");
  tool->threadPitch = jsonReal(node, "threadPitch");
  tool->threadTeeth = jsonInt(node, "threadTeeth");
  tool->folder = std::string(trimWhiteSpace(jsonString(node, "folder")));
  tool->shankGuessed = jsonBool(node, "shankGuessed");
  tool->price = positiveOrZero(jsonReal(node, "price"));
  tool->lifeHours = positiveOrZero(jsonReal(node, "lifeHours"));
  if (const Json* rates = member(node, "rates"); rates && rates->is_array()) {
    for (const Json& element : *rates) tool->rates.push_back(rateFromJson(element));
  }
  return tool;
}

}  // namespace torlen
