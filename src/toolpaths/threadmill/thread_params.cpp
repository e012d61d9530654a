/*
 * Converts the thread parameters to JSON and back. Both directions spell out the same keys by
 * hand, so a new field has to be added to each. Writing follows the order of the assignments,
 * since ordered_json keeps insertion order. Reading starts from the defaults and replaces them key
 * by key, so a record without some keys still gives a complete set.
 */
#include "toolpaths/threadmill/thread_params.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/json_fields.h"

namespace torlen {

ThreadMillParams defaultThreadMillParams() { return {}; }

nlohmann::ordered_json threadMillParamsToJson(const ThreadMillParams& p) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["startDepth"] = realToJson(p.startDepth);
  j["cutDepth"] = realToJson(p.cutDepth);
  j["side"] = static_cast<int>(p.side);
  j["hand"] = static_cast<int>(p.hand);
  j["direction"] = static_cast<int>(p.direction);
  j["useVectorSize"] = p.useVectorSize;
  j["diameter"] = realToJson(p.diameter);
  j["pitch"] = realToJson(p.pitch);
  j["tpi"] = p.tpi;
  j["threadDepth"] = realToJson(p.threadDepth);
  j["passes"] = p.passes;
  j["springPass"] = p.springPass;
  return j;
}

ThreadMillParams threadMillParamsFromJson(const nlohmann::ordered_json& node) {
  ThreadMillParams p = defaultThreadMillParams();
  if (!node.is_object()) return p;
  p.startDepth = jsonReal(node, "startDepth", p.startDepth);
  p.cutDepth = jsonReal(node, "cutDepth", p.cutDepth);
  // The last argument is the highest enumerator's value; an enum that gains a value needs it
  // raised, or the new one reads back as 1.
  p.side = jsonClampedEnum(node, "side", p.side, 1);
  p.hand = jsonClampedEnum(node, "hand", p.hand, 1);
  p.direction = jsonClampedEnum(node, "direction", p.direction, 1);
  p.useVectorSize = jsonBool(node, "useVectorSize", p.useVectorSize);
  p.diameter = jsonReal(node, "diameter", p.diameter);
  p.pitch = jsonReal(node, "pitch", p.pitch);
  p.tpi = jsonBool(node, "tpi", p.tpi);
  p.threadDepth = jsonReal(node, "threadDepth", p.threadDepth);
  p.passes = std::max<std::int64_t>(jsonInt(node, "passes", p.passes), 1);
  p.springPass = jsonBool(node, "springPass", p.springPass);
  return p;
}

}  // namespace torlen
