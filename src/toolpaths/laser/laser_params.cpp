/*
 * Converts the three laser parameter records to JSON objects and back, and hands out default-built
 * records. Writers and readers are paired by key strings alone, so a field needs the same spelling
 * in both: a key that differs is read as missing and the field silently keeps its default. Readers
 * build a default record and overwrite it field by field, bounding enumerations and counts on the
 * way, while writers store the record as it stands. No state is kept between calls.
 */
#include "toolpaths/laser/laser_params.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/json_fields.h"
#include "geometry/core/core.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// The integer clamped in 64 bits to lo .. hi, so a byte field of 256 reads as hi, not 0.
std::int64_t clampedInt(const Json& node, const char* key, std::int64_t fallback, std::int64_t lo,
                        std::int64_t hi) {
  // The fallback is clamped along with a stored value, and std::clamp needs lo <= hi.
  return std::clamp(jsonInt(node, key, fallback), lo, hi);
}

// Only the lower bound is enforced: 0 and -5 both read 1, while a huge count passes through
// unchanged. The explicit template argument is needed because the literal 1 is an int and std::max
// takes two values of one type.
std::int64_t count(const Json& node, const char* key, std::int64_t fallback) {
  return std::max<std::int64_t>(jsonInt(node, key, fallback), 1);
}

}  // namespace

// The empty braces leave every field to the member initialisers in the struct, so a default is
// changed there and the readers' fallbacks follow.
LaserCutParams defaultLaserCutParams() { return {}; }
LaserFillParams defaultLaserFillParams() { return {}; }
LaserPictureParams defaultLaserPictureParams() { return {}; }

// ordered_json keeps insertion order, so the order of these assignments is the order of the keys
// in the output.
Json laserCutParamsToJson(const LaserCutParams& p) {
  Json j = Json::object();
  // Enumerations are stored by number, so renumbering the enumerators would change the meaning of
  // saved records.
  j["side"] = static_cast<int>(p.side);
  j["direction"] = static_cast<int>(p.direction);
  j["passes"] = p.passes;
  j["zOffset"] = realToJson(p.zOffset);
  j["simDepth"] = realToJson(p.simDepth);
  j["wobble"] = p.wobble;
  j["wobbleStep"] = realToJson(p.wobbleStep);
  j["wobbleSize"] = realToJson(p.wobbleSize);
  j["perforate"] = p.perforate;
  j["perfCut"] = realToJson(p.perfCut);
  j["perfSkip"] = realToJson(p.perfSkip);
  j["tabs"] = p.tabs;
  j["tabSize"] = realToJson(p.tabSize);
  j["tabCount"] = p.tabCount;
  j["tabsBySpacing"] = p.tabsBySpacing;
  j["tabSpacing"] = realToJson(p.tabSpacing);
  j["tabCountMax"] = p.tabCountMax;
  j["tabPower"] = realToJson(p.tabPower);
  j["skipInnerTabs"] = p.skipInnerTabs;
  j["manualTabs"] = p.manualTabs;
  // The list is written even when manualTabs is off, so switching manual tabs off does not lose
  // the positions on saving.
  j["tabPositions"] = tabPositionsToJson(p.tabPositions);
  j["innerFirst"] = p.innerFirst;
  j["shortestTravel"] = p.shortestTravel;
  j["allowReverse"] = p.allowReverse;
  j["bestStart"] = p.bestStart;
  j["startAtCorner"] = p.startAtCorner;
  j["removeOverlaps"] = p.removeOverlaps;
  j["overlapDist"] = realToJson(p.overlapDist);
  return j;
}

Json laserFillParamsToJson(const LaserFillParams& p) {
  Json j = Json::object();
  j["angle"] = realToJson(p.angle);
  j["bidirectional"] = p.bidirectional;
  j["crosshatch"] = p.crosshatch;
  j["outline"] = p.outline;
  j["zOffset"] = realToJson(p.zOffset);
  j["simDepth"] = realToJson(p.simDepth);
  j["pattern"] = static_cast<int>(p.pattern);
  j["passes"] = p.passes;
  j["angleStep"] = realToJson(p.angleStep);
  j["eachShape"] = p.eachShape;
  j["floodFill"] = p.floodFill;
  j["rampLength"] = realToJson(p.rampLength);
  j["rampOuter"] = p.rampOuter;
  j["minPower"] = realToJson(p.minPower);
  return j;
}

Json laserPictureParamsToJson(const LaserPictureParams& p) {
  Json j = Json::object();
  j["minPower"] = realToJson(p.minPower);
  j["maxPower"] = realToJson(p.maxPower);
  j["invert"] = p.invert;
  j["gamma"] = realToJson(p.gamma);
  j["bidirectional"] = p.bidirectional;
  j["skipWhite"] = p.skipWhite;
  j["zOffset"] = realToJson(p.zOffset);
  j["simDepth"] = realToJson(p.simDepth);
  return j;
}

LaserCutParams laserCutParamsFromJson(const Json& node) {
  LaserCutParams p;
  if (!node.is_object()) return p;
  // Each field is passed as its own fallback, which works because p still holds the default at
  // that point. A stored side of 5 becomes 2, and -1 becomes 0.
  p.side = static_cast<CutSide>(clampedInt(node, "side", p.side, 0, 2));
  p.direction = static_cast<CutDirection>(clampedInt(node, "direction", p.direction, 0, 1));
  p.passes = count(node, "passes", p.passes);
  p.zOffset = jsonReal(node, "zOffset", p.zOffset);
  p.simDepth = jsonReal(node, "simDepth", p.simDepth);
  p.wobble = jsonBool(node, "wobble", p.wobble);
  p.wobbleStep = jsonReal(node, "wobbleStep", p.wobbleStep);
  p.wobbleSize = jsonReal(node, "wobbleSize", p.wobbleSize);
  p.perforate = jsonBool(node, "perforate", p.perforate);
  p.perfCut = jsonReal(node, "perfCut", p.perfCut);
  p.perfSkip = jsonReal(node, "perfSkip", p.perfSkip);
  p.tabs = jsonBool(node, "tabs", p.tabs);
  p.tabSize = jsonReal(node, "tabSize", p.tabSize);
  // tabCount and tabCountMax are each raised to at least 1 but not compared, so a record may hold
  // 12 and 10.
  p.tabCount = count(node, "tabCount", p.tabCount);
  p.tabsBySpacing = jsonBool(node, "tabsBySpacing", p.tabsBySpacing);
  p.tabSpacing = jsonReal(node, "tabSpacing", p.tabSpacing);
  p.tabCountMax = count(node, "tabCountMax", p.tabCountMax);
  p.tabPower = jsonReal(node, "tabPower", p.tabPower);
  p.skipInnerTabs = jsonBool(node, "skipInnerTabs", p.skipInnerTabs);
  p.manualTabs = jsonBool(node, "manualTabs", p.manualTabs);
  // A key that is present replaces the whole list with what tabPositionsFromJson returns; an
  // absent one leaves it empty.
  if (auto it = node.find("tabPositions"); it != node.end())
    p.tabPositions = tabPositionsFromJson(*it);
  p.innerFirst = jsonBool(node, "innerFirst", p.innerFirst);
  p.shortestTravel = jsonBool(node, "shortestTravel", p.shortestTravel);
  p.allowReverse = jsonBool(node, "allowReverse", p.allowReverse);
  p.bestStart = jsonBool(node, "bestStart", p.bestStart);
  p.startAtCorner = jsonBool(node, "startAtCorner", p.startAtCorner);
  p.removeOverlaps = jsonBool(node, "removeOverlaps", p.removeOverlaps);
  p.overlapDist = jsonReal(node, "overlapDist", p.overlapDist);
  return p;
}

LaserFillParams laserFillParamsFromJson(const Json& node) {
  LaserFillParams p;
  if (!node.is_object()) return p;
  // Wrapping happens only on reading: an angle of 370 set in memory is written as 370 and comes
  // back as 10.
  p.angle = wrapDegrees(jsonReal(node, "angle", p.angle));
  p.bidirectional = jsonBool(node, "bidirectional", p.bidirectional);
  p.crosshatch = jsonBool(node, "crosshatch", p.crosshatch);
  p.outline = jsonBool(node, "outline", p.outline);
  p.zOffset = jsonReal(node, "zOffset", p.zOffset);
  p.simDepth = jsonReal(node, "simDepth", p.simDepth);
  // The bounds are the first and last enumerators, lfLines and lfRings, so a stored 7 reads as
  // lfRings. A new pattern needs the upper bound raised, or it would load as lfRings.
  p.pattern = static_cast<LaserFillPattern>(clampedInt(node, "pattern", p.pattern, 0, 1));
  p.passes = count(node, "passes", p.passes);
  // Unlike angle, the step is not wrapped, so 370 stays 370.
  p.angleStep = jsonReal(node, "angleStep", p.angleStep);
  p.eachShape = jsonBool(node, "eachShape", p.eachShape);
  p.floodFill = jsonBool(node, "floodFill", p.floodFill);
  p.rampLength = jsonReal(node, "rampLength", p.rampLength);
  p.rampOuter = jsonBool(node, "rampOuter", p.rampOuter);
  p.minPower = jsonReal(node, "minPower", p.minPower);
  return p;
}

LaserPictureParams laserPictureParamsFromJson(const Json& node) {
  LaserPictureParams p;
  if (!node.is_object()) return p;
  // The two powers are read independently, with no range or order imposed here: 80 and 20 stay as
  // given.
  p.minPower = jsonReal(node, "minPower", p.minPower);
  p.maxPower = jsonReal(node, "maxPower", p.maxPower);
  p.invert = jsonBool(node, "invert", p.invert);
  p.gamma = jsonReal(node, "gamma", p.gamma);
  p.bidirectional = jsonBool(node, "bidirectional", p.bidirectional);
  p.skipWhite = jsonBool(node, "skipWhite", p.skipWhite);
  p.zOffset = jsonReal(node, "zOffset", p.zOffset);
  p.simDepth = jsonReal(node, "simDepth", p.simDepth);
  return p;
}

}  // namespace torlen
