/*
 * Converts the parameter records of the 2D operations to ordered JSON objects and back. A reader
 * starts from the operation's default record and overwrites it field by field, each field serving
 * as its own fallback, then hands nested nodes to the sub-record readers. A writer puts its fixed
 * keys first and appends the optional ones through the put helpers. Limits on counts, angles and
 * the like are applied on reading, so a record can come back slightly different from the one
 * written. Enumerators are stored as their integers, which makes their numbering part of the
 * stored format.
 */
#include "toolpaths/params/params_json.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/json_fields.h"
#include "tools/tool_json.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// 0 for a negative value or NaN.
double notNegative(double v) { return v > 0 ? v : 0; }

// The field is both fallback and target, so it must already hold its default when this is called.
// With a cutDepth of 6 in the record and no such key in the node, 6 stays.
void readReal(const Json& node, const char* key, double& field) {
  field = jsonReal(node, key, field);
}

void readBool(const Json& node, const char* key, bool& field) {
  field = jsonBool(node, key, field);
}

void readInt(const Json& node, const char* key, std::int64_t& field) {
  field = jsonInt(node, key, field);
}

// The member, or a null node when there is none.
const Json& sub(const Json& node, const char* key) {
  // Static because the function returns a reference: a local null node would be gone by the time
  // the caller looked at it. Otherwise the reference points into node, which must outlive its use.
  static const Json kNull;
  if (!node.is_object()) return kNull;
  auto it = node.find(key);
  return it == node.end() ? kNull : *it;
}

// List elements have no default record behind them, so a number that cannot be read becomes 0.
double elementReal(const Json& element, const char* key) { return jsonReal(element, key, 0); }

}  // namespace

// Declared in the header along with its reader, so the unnamed namespace is closed around the
// pair; inside it they would be different functions from the declared ones.
Json rampToJson(const RampSettings& ramp) {
  Json j = Json::object();
  j["kind"] = static_cast<int>(ramp.kind);
  j["distance"] = realToJson(ramp.distance);
  return j;
}

RampSettings rampFromJson(const Json& node) {
  RampSettings r;
  if (!node.is_object()) return r;
  // The last argument is the highest enumerator, here rkZigzag: a stored 7 reads as 2 and a stored
  // -1 as 0. It has to grow when an enumerator is added, or the new value would be clamped down to
  // the old top.
  r.kind = jsonClampedEnum(node, "kind", r.kind, 2);
  readReal(node, "distance", r.distance);
  return r;
}

namespace {

Json tabsToJson(const TabSettings& tabs) {
  Json j = Json::object();
  j["enabled"] = tabs.enabled;
  j["count"] = tabs.count;
  j["length"] = realToJson(tabs.length);
  j["height"] = realToJson(tabs.height);
  j["ramped"] = tabs.ramped;
  j["manual"] = tabs.manual;
  // Written even when manual is false, so hand-placed tabs survive a spell of placing them by
  // count.
  j["positions"] = tabPositionsToJson(tabs.positions);
  return j;
}

TabSettings tabsFromJson(const Json& node) {
  TabSettings t;
  if (!node.is_object()) return t;
  readBool(node, "enabled", t.enabled);
  readInt(node, "count", t.count);
  readReal(node, "length", t.length);
  readReal(node, "height", t.height);
  readBool(node, "ramped", t.ramped);
  readBool(node, "manual", t.manual);
  // An absent list arrives here as the shared null node, which is not an array and so gives no
  // positions.
  t.positions = tabPositionsFromJson(sub(node, "positions"));
  return t;
}

Json leadToJson(const LeadSettings& lead) {
  Json j = Json::object();
  j["kind"] = static_cast<int>(lead.kind);
  j["length"] = realToJson(lead.length);
  // Created as an array explicitly, so that a lead without positions is stored as [] and not as
  // null.
  Json positions = Json::array();
  for (const LeadPosition& p : lead.positions) {
    Json e = Json::object();
    e["id"] = p.id;
    e["in"] = realToJson(p.in);
    e["out"] = realToJson(p.out);
    positions.push_back(std::move(e));
  }
  j["positions"] = std::move(positions);
  return j;
}

LeadSettings leadFromJson(const Json& node) {
  LeadSettings l;
  if (!node.is_object()) return l;
  l.kind = jsonClampedEnum(node, "kind", l.kind, 2);
  readReal(node, "length", l.length);
  const Json& positions = sub(node, "positions");
  if (positions.is_array()) {
    // The element {"id": 7, "in": 0.25} gives id 7, in 0.25 and out 0. Fractions are kept as
    // stored, so 1.25 is not reduced to 0.25 here.
    for (const Json& e : positions)
      l.positions.push_back({jsonInt(e, "id", 0), elementReal(e, "in"), elementReal(e, "out")});
  }
  return l;
}

// Tells whether the plan differs from plain division by pass depth. Count and depths alone do not
// get it written: in mode 0 with no thin last pass they are dropped, and reading then gives count
// 1 and no depths.
bool passPlanWritten(const PassPlan& plan) {
  return plan.mode != pmFromPassDepth || plan.lastPass > 0;
}

// Compares against the FinishPass defaults, with a tolerance on the allowance. The 0.25 must stay
// equal to the member's default: a skipped record is read back with that default, so a mismatch
// would change the allowance on a round trip.
bool finishWritten(const FinishPass& f) {
  return f.enabled || f.reverse || std::abs(f.allowance - 0.25) > 1e-9;
}

// Adds the optional pass plan and finishing pass. Finish is a pointer because fluting and prism
// records have no finishing pass and hand over null.
void putPassesAndFinish(Json& j, const PassPlan& passes, const FinishPass* finish) {
  if (passPlanWritten(passes)) j["passes"] = passPlanToJson(passes);
  if (finish && finishWritten(*finish)) j["finish"] = finishPassToJson(*finish);
}

// No tool means no key, which the reader turns back into a null pointer.
void putTool(Json& j, const std::shared_ptr<Tool>& tool) {
  if (tool) j["clearanceTool"] = toolToJson(*tool);
}

// The settings are stored only while the strategy uses them. A record switched from clAdaptive to
// clRaster and then saved comes back with the default lift 0.25 and helix angle 5.
void putAdaptive(Json& j, ClearStrategy strategy, const AdaptiveSettings& adaptive) {
  if (strategy == clAdaptive) j["adaptive"] = adaptiveToJson(adaptive);
}

// For the records where these two keys stand next to each other. The pocket writer calls the two
// helpers separately because its passes and finish go between them.
void putToolAndAdaptive(Json& j, const std::shared_ptr<Tool>& tool, ClearStrategy strategy,
                        const AdaptiveSettings& adaptive) {
  putTool(j, tool);
  putAdaptive(j, strategy, adaptive);
}

// An angle reduced into [0, 360); one that is not finite keeps the fallback.
void readAngle(const Json& node, const char* key, double& field) {
  double a = jsonReal(node, key, field);
  if (!std::isfinite(a)) return;
  // The result of fmod takes the sign of its first operand, so negatives need the turn added: 725
  // gives 5, while -90 stays -90 and then becomes 270.
  a = std::fmod(a, 360.0);
  if (a < 0) a += 360.0;
  // Adding 360 to a tiny negative such as -1e-17 rounds to exactly 360, which lies outside the
  // half-open range and is folded to 0.
  field = a < 360.0 ? a : 0.0;
}

// A tool object is read whatever it holds; any other value means none.
std::shared_ptr<Tool> clearanceToolFromJson(const Json& node) {
  const Json& tool = sub(node, "clearanceTool");
  return tool.is_object() ? toolFromJson(tool) : nullptr;
}

}  // namespace

Json tabPositionsToJson(const std::vector<TabPosition>& positions) {
  Json a = Json::array();
  for (const TabPosition& p : positions) {
    Json e = Json::object();
    e["id"] = p.id;
    e["t"] = realToJson(p.t);
    a.push_back(std::move(e));
  }
  return a;
}

std::vector<TabPosition> tabPositionsFromJson(const Json& node) {
  std::vector<TabPosition> positions;
  if (node.is_array()) {
    for (const Json& e : node) positions.push_back({jsonInt(e, "id", 0), elementReal(e, "t")});
  }
  return positions;
}

Json passPlanToJson(const PassPlan& plan) {
  Json j = Json::object();
  j["mode"] = static_cast<int>(plan.mode);
  // Written as held: a fresh plan has count 0, which the reader raises to 1.
  j["count"] = plan.count;
  j["lastPass"] = realToJson(plan.lastPass);
  Json depths = Json::array();
  for (double d : plan.depths) depths.push_back(realToJson(d));
  j["depths"] = std::move(depths);
  return j;
}

Json finishPassToJson(const FinishPass& finish) {
  Json j = Json::object();
  j["enabled"] = finish.enabled;
  j["allowance"] = realToJson(finish.allowance);
  j["reverse"] = finish.reverse;
  return j;
}

Json adaptiveToJson(const AdaptiveSettings& adaptive) {
  Json j = Json::object();
  j["lift"] = realToJson(adaptive.lift);
  j["helixAngle"] = realToJson(adaptive.helixAngle);
  return j;
}

PassPlan passPlanFromJson(const Json& node) {
  PassPlan p;
  if (node.is_object()) {
    p.mode = jsonClampedEnum(node, "mode", p.mode, 2);
    readInt(node, "count", p.count);
    readReal(node, "lastPass", p.lastPass);
    const Json& depths = sub(node, "depths");
    if (depths.is_array()) {
      // An entry that is not a number becomes 0 instead of being skipped, so the list keeps its
      // length and the other depths their places: [2, "x", 5] reads as 2, 0, 5.
      for (const Json& e : depths) p.depths.push_back(e.is_number() ? e.get<double>() : 0.0);
    }
  }
  // Outside the object check on purpose of the result: a fresh plan has count 0, so a record
  // without a stored plan needs raising to 1 as well.
  p.count = std::max<std::int64_t>(p.count, 1);
  p.lastPass = notNegative(p.lastPass);
  return p;
}

FinishPass finishPassFromJson(const Json& node) {
  FinishPass f;
  if (node.is_object()) {
    readBool(node, "enabled", f.enabled);
    readReal(node, "allowance", f.allowance);
    readBool(node, "reverse", f.reverse);
  }
  // An allowance of -0.5 becomes 0, and finishPassWanted then answers false even with enabled set.
  f.allowance = notNegative(f.allowance);
  return f;
}

AdaptiveSettings adaptiveFromJson(const Json& node) {
  AdaptiveSettings a;
  if (node.is_object()) {
    readReal(node, "lift", a.lift);
    readReal(node, "helixAngle", a.helixAngle);
  }
  // The limits also run over the defaults when the node is not an object; 0.25 and 5 pass through
  // unchanged. A stored angle of 60 becomes 45, and one of 0 becomes 0.5. NaN needs its own test
  // because clamp compares, and every comparison with NaN is false.
  a.lift = notNegative(a.lift);
  // A NaN angle keeps the default.
  a.helixAngle = std::isnan(a.helixAngle) ? 5.0 : std::clamp(a.helixAngle, 0.5, 45.0);
  return a;
}

// The order of the assignments is the order of the keys in the output, since an ordered_json
// object keeps insertion order. Moving a line changes the stored text though not its meaning.
Json profileParamsToJson(const ProfileParams& p) {
  Json j = Json::object();
  j["startDepth"] = realToJson(p.startDepth);
  j["cutDepth"] = realToJson(p.cutDepth);
  j["passDepth"] = realToJson(p.passDepth);
  j["side"] = static_cast<int>(p.side);
  j["direction"] = static_cast<int>(p.direction);
  j["allowance"] = realToJson(p.allowance);
  j["tabs"] = tabsToJson(p.tabs);
  j["ramp"] = rampToJson(p.ramp);
  j["lead"] = leadToJson(p.lead);
  j["reverse"] = p.reverse;
  putPassesAndFinish(j, p.passes, &p.finish);
  return j;
}

// Scalars fall back to the default record, while the nested records are replaced whole by what
// their readers return. An empty node therefore gives the defaults except for passes.count, which
// is 1 instead of 0.
ProfileParams profileParamsFromJson(const Json& node) {
  ProfileParams p = defaultProfileParams();
  readReal(node, "startDepth", p.startDepth);
  readReal(node, "cutDepth", p.cutDepth);
  readReal(node, "passDepth", p.passDepth);
  p.side = jsonClampedEnum(node, "side", p.side, 2);
  p.direction = jsonClampedEnum(node, "direction", p.direction, 1);
  readReal(node, "allowance", p.allowance);
  p.tabs = tabsFromJson(sub(node, "tabs"));
  p.ramp = rampFromJson(sub(node, "ramp"));
  p.lead = leadFromJson(sub(node, "lead"));
  readBool(node, "reverse", p.reverse);
  p.passes = passPlanFromJson(sub(node, "passes"));
  p.finish = finishPassFromJson(sub(node, "finish"));
  return p;
}

Json pocketParamsToJson(const PocketParams& p) {
  Json j = Json::object();
  j["startDepth"] = realToJson(p.startDepth);
  j["cutDepth"] = realToJson(p.cutDepth);
  j["passDepth"] = realToJson(p.passDepth);
  j["strategy"] = static_cast<int>(p.strategy);
  j["rasterAngle"] = realToJson(p.rasterAngle);
  j["direction"] = static_cast<int>(p.direction);
  j["allowance"] = realToJson(p.allowance);
  j["profilePass"] = static_cast<int>(p.profilePass);
  j["ramp"] = rampToJson(p.ramp);
  j["clearanceStepover"] = realToJson(p.clearanceStepover);
  putTool(j, p.clearanceTool);
  putPassesAndFinish(j, p.passes, &p.finish);
  putAdaptive(j, p.strategy, p.adaptive);
  return j;
}

// Reads the tool and the adaptive settings whatever the strategy, so the record is complete for
// each ClearStrategy. The raster angle is reduced to one turn on the way in: a stored -45 comes
// back as 315.
PocketParams pocketParamsFromJson(const Json& node) {
  PocketParams p = defaultPocketParams();
  readReal(node, "startDepth", p.startDepth);
  readReal(node, "cutDepth", p.cutDepth);
  readReal(node, "passDepth", p.passDepth);
  p.strategy = jsonClampedEnum(node, "strategy", p.strategy, 2);
  readAngle(node, "rasterAngle", p.rasterAngle);
  p.direction = jsonClampedEnum(node, "direction", p.direction, 1);
  readReal(node, "allowance", p.allowance);
  p.profilePass = jsonClampedEnum(node, "profilePass", p.profilePass, 2);
  p.ramp = rampFromJson(sub(node, "ramp"));
  readReal(node, "clearanceStepover", p.clearanceStepover);
  p.clearanceTool = clearanceToolFromJson(node);
  p.passes = passPlanFromJson(sub(node, "passes"));
  p.finish = finishPassFromJson(sub(node, "finish"));
  p.adaptive = adaptiveFromJson(sub(node, "adaptive"));
  return p;
}

Json drillParamsToJson(const DrillParams& p) {
  Json j = Json::object();
  j["startDepth"] = realToJson(p.startDepth);
  j["cutDepth"] = realToJson(p.cutDepth);
  j["peckDepth"] = realToJson(p.peckDepth);
  j["retractGap"] = realToJson(p.retractGap);
  j["dwell"] = realToJson(p.dwell);
  return j;
}

DrillParams drillParamsFromJson(const Json& node) {
  DrillParams p = defaultDrillParams();
  readReal(node, "startDepth", p.startDepth);
  readReal(node, "cutDepth", p.cutDepth);
  readReal(node, "peckDepth", p.peckDepth);
  readReal(node, "retractGap", p.retractGap);
  readReal(node, "dwell", p.dwell);
  // A negative or NaN time becomes 0, that is, no wait at the bottom; the lengths above are taken
  // as read.
  p.dwell = notNegative(p.dwell);
  return p;
}

// Leaves out clearFromTop, so a record that has it set comes back with the flag false.
Json vCarveParamsToJson(const VCarveParams& p) {
  Json j = Json::object();
  j["startDepth"] = realToJson(p.startDepth);
  j["useFlatDepth"] = p.useFlatDepth;
  j["flatDepth"] = realToJson(p.flatDepth);
  j["clearanceStrategy"] = static_cast<int>(p.clearanceStrategy);
  j["sampling"] = realToJson(p.sampling);
  putToolAndAdaptive(j, p.clearanceTool, p.clearanceStrategy, p.adaptive);
  return j;
}

VCarveParams vCarveParamsFromJson(const Json& node) {
  VCarveParams p = defaultVCarveParams();
  readReal(node, "startDepth", p.startDepth);
  readBool(node, "useFlatDepth", p.useFlatDepth);
  readReal(node, "flatDepth", p.flatDepth);
  p.clearanceStrategy = jsonClampedEnum(node, "clearanceStrategy", p.clearanceStrategy, 2);
  readReal(node, "sampling", p.sampling);
  p.clearanceTool = clearanceToolFromJson(node);
  p.adaptive = adaptiveFromJson(sub(node, "adaptive"));
  return p;
}

Json engraveParamsToJson(const EngraveParams& p) {
  Json j = Json::object();
  j["depth"] = realToJson(p.depth);
  return j;
}

EngraveParams engraveParamsFromJson(const Json& node) {
  EngraveParams p = defaultEngraveParams();
  // Without the key the depth is the fresh record's 0, not the value the form starts with.
  readReal(node, "depth", p.depth);
  return p;
}

Json flutingParamsToJson(const FlutingParams& p) {
  Json j = Json::object();
  j["startDepth"] = realToJson(p.startDepth);
  j["cutDepth"] = realToJson(p.cutDepth);
  j["passDepth"] = realToJson(p.passDepth);
  j["ramp"] = static_cast<int>(p.ramp);
  j["rampLength"] = realToJson(p.rampLength);
  j["smooth"] = p.smooth;
  j["direction"] = static_cast<int>(p.direction);
  // Null because there is no finishing pass to store; the pass plan still appears only when it
  // says more than the defaults.
  putPassesAndFinish(j, p.passes, nullptr);
  return j;
}

FlutingParams flutingParamsFromJson(const Json& node) {
  FlutingParams p = defaultFlutingParams();
  readReal(node, "startDepth", p.startDepth);
  readReal(node, "cutDepth", p.cutDepth);
  readReal(node, "passDepth", p.passDepth);
  // FlutingRamp has five values, so the top is 4 (frFullLength), unlike the 2 of RampKind, which
  // other operations store under the same key "ramp" as part of an object.
  p.ramp = jsonClampedEnum(node, "ramp", p.ramp, 4);
  readReal(node, "rampLength", p.rampLength);
  readBool(node, "smooth", p.smooth);
  p.direction = jsonClampedEnum(node, "direction", p.direction, 1);
  p.passes = passPlanFromJson(sub(node, "passes"));
  return p;
}

// The depth key here is "depth", where the fluting record has "cutDepth"; the readers match the
// same spelling, so the two sides must change together.
Json prismCarveParamsToJson(const PrismParams& p) {
  Json j = Json::object();
  j["startDepth"] = realToJson(p.startDepth);
  j["depth"] = realToJson(p.depth);
  j["passDepth"] = realToJson(p.passDepth);
  j["direction"] = static_cast<int>(p.direction);
  putPassesAndFinish(j, p.passes, nullptr);
  return j;
}

PrismParams prismCarveParamsFromJson(const Json& node) {
  PrismParams p = defaultPrismParams();
  readReal(node, "startDepth", p.startDepth);
  readReal(node, "depth", p.depth);
  readReal(node, "passDepth", p.passDepth);
  p.direction = jsonClampedEnum(node, "direction", p.direction, 1);
  p.passes = passPlanFromJson(sub(node, "passes"));
  return p;
}

Json edgeFormParamsToJson(const EdgeFormParams& p) {
  Json j = Json::object();
  j["depth"] = realToJson(p.depth);
  j["reach"] = realToJson(p.reach);
  j["passes"] = p.passes;
  j["side"] = static_cast<int>(p.side);
  j["direction"] = static_cast<int>(p.direction);
  j["lead"] = realToJson(p.lead);
  j["allowance"] = realToJson(p.allowance);
  j["plunge"] = p.plunge;
  j["exitHole"] = p.exitHole;
  j["clearChips"] = p.clearChips;
  j["clearEvery"] = realToJson(p.clearEvery);
  return j;
}

EdgeFormParams edgeFormParamsFromJson(const Json& node) {
  EdgeFormParams p = defaultEdgeFormParams();
  readReal(node, "depth", p.depth);
  readReal(node, "reach", p.reach);
  readInt(node, "passes", p.passes);
  // In this record "passes" is a plain integer, not the pass plan object that other operations
  // store under that key. At least one sideways pass is kept: 0 and -3 both read as 1.
  p.passes = std::max<std::int64_t>(p.passes, 1);
  p.side = jsonClampedEnum(node, "side", p.side, 2);
  p.direction = jsonClampedEnum(node, "direction", p.direction, 1);
  readReal(node, "lead", p.lead);
  readReal(node, "allowance", p.allowance);
  readBool(node, "plunge", p.plunge);
  readBool(node, "exitHole", p.exitHole);
  readBool(node, "clearChips", p.clearChips);
  readReal(node, "clearEvery", p.clearEvery);
  return p;
}

Json inlayParamsToJson(const InlayParams& p) {
  Json j = Json::object();
  j["kind"] = static_cast<int>(p.kind);
  j["depth"] = realToJson(p.depth);
  j["sideGap"] = realToJson(p.sideGap);
  j["bottomGap"] = realToJson(p.bottomGap);
  j["stepHeight"] = realToJson(p.stepHeight);
  j["surfaceGap"] = realToJson(p.surfaceGap);
  j["stepWidth"] = realToJson(p.stepWidth);
  j["passDepth"] = realToJson(p.passDepth);
  j["direction"] = static_cast<int>(p.direction);
  j["mirror"] = p.mirror;
  j["clearanceStrategy"] = static_cast<int>(p.clearanceStrategy);
  // Last, so the optional keys follow the fixed ones; the strategy passed is the clearance
  // strategy, which decides whether "adaptive" is written.
  putToolAndAdaptive(j, p.clearanceTool, p.clearanceStrategy, p.adaptive);
  return j;
}

InlayParams inlayParamsFromJson(const Json& node) {
  InlayParams p = defaultInlayParams();
  // Needed because of mirror: a node that is not an object must return the default record, where
  // mirror is true, before the line below reads a missing key as false. An empty object {} thus
  // gives mirror false, a null node mirror true.
  if (!node.is_object()) return p;
  p.kind = jsonClampedEnum(node, "kind", p.kind, 1);
  readReal(node, "depth", p.depth);
  readReal(node, "sideGap", p.sideGap);
  readReal(node, "bottomGap", p.bottomGap);
  readReal(node, "stepHeight", p.stepHeight);
  readReal(node, "surfaceGap", p.surfaceGap);
  readReal(node, "stepWidth", p.stepWidth);
  readReal(node, "passDepth", p.passDepth);
  p.direction = jsonClampedEnum(node, "direction", p.direction, 1);
  // A stored object without the key was written before the option existed: no mirror.
  p.mirror = jsonBool(node, "mirror", false);
  p.clearanceStrategy = jsonClampedEnum(node, "clearanceStrategy", p.clearanceStrategy, 2);
  p.clearanceTool = clearanceToolFromJson(node);
  p.adaptive = adaptiveFromJson(sub(node, "adaptive"));
  return p;
}

Json textureParamsToJson(const TextureParams& p) {
  Json j = Json::object();
  j["startDepth"] = realToJson(p.startDepth);
  j["minDepth"] = realToJson(p.minDepth);
  j["maxDepth"] = realToJson(p.maxDepth);
  j["minLength"] = realToJson(p.minLength);
  j["maxLength"] = realToJson(p.maxLength);
  j["maxOverlap"] = realToJson(p.maxOverlap);
  j["variation"] = realToJson(p.variation);
  j["angle"] = realToJson(p.angle);
  j["boundaryOffset"] = realToJson(p.boundaryOffset);
  j["useSelection"] = p.useSelection;
  j["seed"] = p.seed;
  return j;
}

// Starts from the form's values and not from a fresh record, whose members are zero: without its
// key maxDepth reads as 1.5, and useSelection as true. Only the angle is brought into a range, so
// a stored 450 becomes 90.
TextureParams textureParamsFromJson(const Json& node) {
  TextureParams p = defaultTextureParams();
  readReal(node, "startDepth", p.startDepth);
  readReal(node, "minDepth", p.minDepth);
  readReal(node, "maxDepth", p.maxDepth);
  readReal(node, "minLength", p.minLength);
  readReal(node, "maxLength", p.maxLength);
  readReal(node, "maxOverlap", p.maxOverlap);
  readReal(node, "variation", p.variation);
  readAngle(node, "angle", p.angle);
  readReal(node, "boundaryOffset", p.boundaryOffset);
  readBool(node, "useSelection", p.useSelection);
  readInt(node, "seed", p.seed);
  return p;
}

}  // namespace torlen
