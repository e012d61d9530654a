/*
 * Writes the moulding settings to a JSON object, reads them back, and decides for a point on a
 * rail whether its corner is sharp. Reading starts from the defaults and hands each one to its
 * reader as the fallback, so the keys here and in the writer must stay the same. The clearance
 * tool takes no part in the round trip and has to be set again after reading.
 */
#include "toolpaths/moulding/moulding_params.h"

#include <nlohmann/json.hpp>

#include "base/json_fields.h"
#include "toolpaths/params/params_json.h"

namespace torlen {

MouldingParams defaultMouldingParams() { return {}; }

nlohmann::ordered_json mouldingParamsToJson(const MouldingParams& p) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  // Stored as a number, since the reader takes the position only from an integer.
  j["position"] = static_cast<int>(p.position);
  j["gapAbove"] = realToJson(p.gapAbove);
  j["gapBelow"] = realToJson(p.gapBelow);
  j["varyStepover"] = p.varyStepover;
  j["skipFlat"] = p.skipFlat;
  j["useClearance"] = p.useClearance;
  j["machineFlat"] = p.machineFlat;
  j["rampPlunge"] = p.rampPlunge;
  j["rampDistance"] = realToJson(p.rampDistance);
  j["allowance"] = realToJson(p.allowance);
  j["sharpCorners"] = p.sharpCorners;
  j["boundaryOffset"] = realToJson(p.boundaryOffset);
  j["autoBoundary"] = p.autoBoundary;
  nlohmann::ordered_json corners = nlohmann::ordered_json::array();
  for (const MouldingCorner& c : p.corners) {
    nlohmann::ordered_json e = nlohmann::ordered_json::object();
    e["x"] = realToJson(c.x);
    e["y"] = realToJson(c.y);
    e["sharp"] = c.sharp;
    corners.push_back(std::move(e));
  }
  j["corners"] = std::move(corners);
  return j;
}

MouldingParams mouldingParamsFromJson(const nlohmann::ordered_json& node) {
  MouldingParams p = defaultMouldingParams();
  if (!node.is_object()) return p;
  // The 1 is the highest enumerator, so a stored 7 comes back as mpFromBottom; it must grow with
  // the enum.
  p.position = jsonClampedEnum(node, "position", p.position, 1);
  p.gapAbove = jsonReal(node, "gapAbove", p.gapAbove);
  p.gapBelow = jsonReal(node, "gapBelow", p.gapBelow);
  p.varyStepover = jsonBool(node, "varyStepover", p.varyStepover);
  p.skipFlat = jsonBool(node, "skipFlat", p.skipFlat);
  p.useClearance = jsonBool(node, "useClearance", p.useClearance);
  p.machineFlat = jsonBool(node, "machineFlat", p.machineFlat);
  p.rampPlunge = jsonBool(node, "rampPlunge", p.rampPlunge);
  p.rampDistance = jsonReal(node, "rampDistance", p.rampDistance);
  p.allowance = jsonReal(node, "allowance", p.allowance);
  p.sharpCorners = jsonBool(node, "sharpCorners", p.sharpCorners);
  p.boundaryOffset = jsonReal(node, "boundaryOffset", p.boundaryOffset);
  p.autoBoundary = jsonBool(node, "autoBoundary", p.autoBoundary);
  auto corners = node.find("corners");
  if (corners != node.end() && corners->is_array())
    for (const nlohmann::ordered_json& e : *corners)
      p.corners.push_back({jsonReal(e, "x", 0), jsonReal(e, "y", 0), jsonBool(e, "sharp", false)});
  return p;
}

// The first match wins, so where two picked corners both lie within reach of the point, their
// order in the list decides.
bool cornerIsSharp(const MouldingParams& params, Vec2 point) {
  for (const MouldingCorner& c : params.corners)
    if (length(Vec2{c.x, c.y} - point) <= 0.01) return c.sharp;
  return params.sharpCorners;
}

}  // namespace torlen
