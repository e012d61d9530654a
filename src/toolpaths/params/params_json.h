#pragma once

#include <algorithm>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>

#include "base/json_fields.h"

#include "toolpaths/params/operation_params.h"

namespace torlen {

// An enumeration stored as its integer, clamped in 64 bits to 0 .. top before it narrows, so
// 256 reads as top.
template <typename E>
E jsonClampedEnum(const nlohmann::ordered_json& node, const char* key, E fallback, int top) {
  std::int64_t v = jsonInt(node, key, static_cast<std::int64_t>(fallback));
  return static_cast<E>(std::clamp<std::int64_t>(v, 0, top));
}

// The JSON of the operation parameters, stored under "p" of a toolpath's params. Writers put
// the keys in a fixed order; "passes", "finish", "adaptive" and "clearanceTool" appear only
// where they carry something. Readers never fail on content: a missing key or a value of the
// wrong kind keeps the default (a float field takes a JSON integer too, an integer field only
// an integer within the int64 range), enumerations are clamped into range and the bounds of the
// sub-records applied. A node that is not an object gives the defaults.

// Hand-placed tabs as an array of {"id": integer, "t": float}; a node that is not an array
// gives none, an element that is not an object the position (0, 0).
nlohmann::ordered_json tabPositionsToJson(const std::vector<TabPosition>& positions);
std::vector<TabPosition> tabPositionsFromJson(const nlohmann::ordered_json& node);

nlohmann::ordered_json passPlanToJson(const PassPlan& plan);
nlohmann::ordered_json finishPassToJson(const FinishPass& finish);
nlohmann::ordered_json adaptiveToJson(const AdaptiveSettings& adaptive);
PassPlan passPlanFromJson(const nlohmann::ordered_json& node);
FinishPass finishPassFromJson(const nlohmann::ordered_json& node);
AdaptiveSettings adaptiveFromJson(const nlohmann::ordered_json& node);
// {"kind": integer, "distance": number}; a node that is not an object gives the defaults.
nlohmann::ordered_json rampToJson(const RampSettings& ramp);
RampSettings rampFromJson(const nlohmann::ordered_json& node);

nlohmann::ordered_json profileParamsToJson(const ProfileParams& params);
nlohmann::ordered_json pocketParamsToJson(const PocketParams& params);
nlohmann::ordered_json drillParamsToJson(const DrillParams& params);
nlohmann::ordered_json vCarveParamsToJson(const VCarveParams& params);
nlohmann::ordered_json engraveParamsToJson(const EngraveParams& params);
nlohmann::ordered_json flutingParamsToJson(const FlutingParams& params);
nlohmann::ordered_json prismCarveParamsToJson(const PrismParams& params);
nlohmann::ordered_json edgeFormParamsToJson(const EdgeFormParams& params);
nlohmann::ordered_json inlayParamsToJson(const InlayParams& params);
nlohmann::ordered_json textureParamsToJson(const TextureParams& params);

ProfileParams profileParamsFromJson(const nlohmann::ordered_json& node);
PocketParams pocketParamsFromJson(const nlohmann::ordered_json& node);
DrillParams drillParamsFromJson(const nlohmann::ordered_json& node);
VCarveParams vCarveParamsFromJson(const nlohmann::ordered_json& node);
EngraveParams engraveParamsFromJson(const nlohmann::ordered_json& node);
FlutingParams flutingParamsFromJson(const nlohmann::ordered_json& node);
PrismParams prismCarveParamsFromJson(const nlohmann::ordered_json& node);
EdgeFormParams edgeFormParamsFromJson(const nlohmann::ordered_json& node);
InlayParams inlayParamsFromJson(const nlohmann::ordered_json& node);
TextureParams textureParamsFromJson(const nlohmann::ordered_json& node);

}  // namespace torlen
