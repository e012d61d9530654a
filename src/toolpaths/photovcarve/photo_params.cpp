/*
 * Converts the settings to and from an ordered JSON object with one key for each member, under the
 * member's own name. The reader begins with a default struct and hands each member's current value
 * to the field reader as the fallback, so the defaults are written only in the struct. The pattern
 * and the angle alone are brought into range here.
 */
#include "toolpaths/photovcarve/photo_params.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/json_fields.h"
#include "geometry/core/core.h"

namespace torlen {

PhotoVCarveParams initPhotoVCarveParams() { return {}; }

nlohmann::ordered_json photoVCarveParamsToJson(const PhotoVCarveParams& p) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  // Stored as the enumerator's number, so renumbering the patterns would change what saved
  // settings mean.
  j["lines"] = static_cast<int>(p.lines);
  j["spacing"] = realToJson(p.spacing);
  j["angle"] = realToJson(p.angle);
  j["startDepth"] = realToJson(p.startDepth);
  j["maxDepth"] = realToJson(p.maxDepth);
  j["minDepth"] = realToJson(p.minDepth);
  j["brightness"] = realToJson(p.brightness);
  j["contrast"] = realToJson(p.contrast);
  j["gamma"] = realToJson(p.gamma);
  j["invert"] = p.invert;
  j["autoLevels"] = p.autoLevels;
  j["smoothing"] = realToJson(p.smoothing);
  j["retract"] = realToJson(p.retract);
  j["liftLight"] = p.liftLight;
  j["bidirectional"] = p.bidirectional;
  j["waveAmplitude"] = realToJson(p.waveAmplitude);
  j["waveLength"] = realToJson(p.waveLength);
  j["useBoundary"] = p.useBoundary;
  return j;
}

PhotoVCarveParams photoVCarveParamsFromJson(const nlohmann::ordered_json& node) {
  PhotoVCarveParams p;
  if (!node.is_object()) return p;
  // Clamped as a 64-bit integer before the cast: 300 becomes 5, while casting first would wrap it
  // to 44 in the one-byte enum.
  p.lines = static_cast<PhotoLines>(
      std::clamp<std::int64_t>(jsonInt(node, "lines", p.lines), plRaster, plSelectedVectors));
  p.spacing = jsonReal(node, "spacing", p.spacing);
  p.angle = wrapDegrees(jsonReal(node, "angle", p.angle));
  p.startDepth = jsonReal(node, "startDepth", p.startDepth);
  // The depths may arrive in either order; photoDepthRange sorts them at use.
  p.maxDepth = jsonReal(node, "maxDepth", p.maxDepth);
  p.minDepth = jsonReal(node, "minDepth", p.minDepth);
  p.brightness = jsonReal(node, "brightness", p.brightness);
  p.contrast = jsonReal(node, "contrast", p.contrast);
  p.gamma = jsonReal(node, "gamma", p.gamma);
  p.invert = jsonBool(node, "invert", p.invert);
  p.autoLevels = jsonBool(node, "autoLevels", p.autoLevels);
  p.smoothing = jsonReal(node, "smoothing", p.smoothing);
  p.retract = jsonReal(node, "retract", p.retract);
  p.liftLight = jsonBool(node, "liftLight", p.liftLight);
  p.bidirectional = jsonBool(node, "bidirectional", p.bidirectional);
  p.waveAmplitude = jsonReal(node, "waveAmplitude", p.waveAmplitude);
  p.waveLength = jsonReal(node, "waveLength", p.waveLength);
  p.useBoundary = jsonBool(node, "useBoundary", p.useBoundary);
  return p;
}

}  // namespace torlen
