/*
 * Holds the chamfer's settings, their JSON form and the geometry that turns them into passes. The
 * angle comes from the tool when its cone fixes it, else from the settings; with it, whichever of
 * width and depth is kept gives the other. planChamfer then samples the tool's profile to find
 * where it touches the face, and spaces passes from the shallowest to the deepest, each with an
 * offset and a tip depth. Angles are in degrees from the vertical, so width = tan(angle) * depth.
 */
#include "toolpaths/chamfer/chamfer_params.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/constants.h"
#include "base/errors.h"
#include "base/json_fields.h"
#include "toolpaths/generators/pass_depths.h"
#include "toolpaths/params/params_json.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

double chamferRadians(double degrees) { return degrees * kPi / 180; }

// The member of a key when present and not null, else nullptr.
const nlohmann::ordered_json* chamferMember(const nlohmann::ordered_json& node, const char* key) {
  auto it = node.find(key);
  return it == node.end() || it->is_null() ? nullptr : &*it;
}

}  // namespace

ChamferParams defaultChamferParams() { return {}; }

nlohmann::ordered_json chamferParamsToJson(const ChamferParams& p) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["startDepth"] = realToJson(p.startDepth);
  j["width"] = realToJson(p.width);
  j["depth"] = realToJson(p.depth);
  j["keep"] = static_cast<int>(p.keep);
  j["angle"] = realToJson(p.angle);
  j["side"] = static_cast<int>(p.side);
  j["slope"] = static_cast<int>(p.slope);
  j["direction"] = static_cast<int>(p.direction);
  j["overcut"] = realToJson(p.overcut);
  j["allowance"] = realToJson(p.allowance);
  j["sharpCorners"] = p.sharpCorners;
  j["ramp"] = rampToJson(p.ramp);
  nlohmann::ordered_json lead = nlohmann::ordered_json::object();
  lead["kind"] = static_cast<int>(p.lead.kind);
  lead["length"] = realToJson(p.lead.length);
  j["lead"] = std::move(lead);
  j["overlap"] = realToJson(p.overlap);
  return j;
}

ChamferParams chamferParamsFromJson(const nlohmann::ordered_json& node) {
  // Starting from the defaults lets an absent key keep its default, so a partial record still
  // loads.
  ChamferParams p = defaultChamferParams();
  if (!node.is_object()) return p;
  p.startDepth = jsonReal(node, "startDepth", p.startDepth);
  p.width = jsonReal(node, "width", p.width);
  p.depth = jsonReal(node, "depth", p.depth);
  p.keep = jsonClampedEnum(node, "keep", p.keep, 1);
  p.angle = jsonReal(node, "angle", p.angle);
  p.side = jsonClampedEnum(node, "side", p.side, 1);
  p.slope = jsonClampedEnum(node, "slope", p.slope, 1);
  p.direction = jsonClampedEnum(node, "direction", p.direction, 1);
  p.overcut = jsonReal(node, "overcut", p.overcut);
  p.allowance = jsonReal(node, "allowance", p.allowance);
  p.sharpCorners = jsonBool(node, "sharpCorners", p.sharpCorners);
  if (const nlohmann::ordered_json* ramp = chamferMember(node, "ramp"))
    p.ramp = rampFromJson(*ramp);
  if (const nlohmann::ordered_json* lead = chamferMember(node, "lead"); lead && lead->is_object()) {
    // Inside a lead object the fallbacks are no lead and a length of 3, whatever p.lead held
    // before.
    p.lead.kind = jsonClampedEnum(*lead, "kind", lkNone, 2);
    p.lead.length = jsonReal(*lead, "length", 3);
  }
  p.overlap = jsonReal(node, "overlap", p.overlap);
  return p;
}

bool chamferAngleFixed(const Tool* tool) {
  return tool && (tool->kind == tkVBit || tool->kind == tkEngraving) && tool->includedAngle > 0.5 &&
         tool->includedAngle < 179.5;
}

double chamferAngle(const Tool* tool, const ChamferParams& params) {
  // The included angle spans both flanks, so a 90 degree cutter gives a 45 degree face and
  // params.angle is ignored.
  if (chamferAngleFixed(tool)) return tool->includedAngle / 2;
  // Tested first because clamp would pass NaN through. The limits keep the tangent finite and
  // above zero, as it is used as a divisor.
  if (std::isnan(params.angle)) return 45;
  return std::clamp(params.angle, 1.0, 89.0);
}

// Only the kept dimension is read. At 60 degrees a kept depth of 2 gives a width of 3.46; a
// negative or NaN width counts as 0.
ChamferSize chamferSize(const ChamferParams& params, double angle) {
  const double t = std::tan(chamferRadians(angle));
  if (params.keep == ckDepth) {
    if (!(params.depth >= 0)) return {};
    return {t * params.depth, params.depth};
  }
  const double w = params.width >= 0 ? params.width : 0;
  return {w, w / t};
}

// Sets keep along with the value, so a later change of angle recomputes the depth and leaves this
// width alone. At 30 degrees a width of 1 gives a depth of 1.73.
void setChamferWidth(ChamferParams& params, double width, double angle) {
  params.width = width;
  params.keep = ckWidth;
  params.depth = width / std::tan(chamferRadians(angle));
}

void setChamferDepth(ChamferParams& params, double depth, double angle) {
  params.depth = depth;
  params.keep = ckDepth;
  params.width = std::tan(chamferRadians(angle)) * depth;
}

ChamferPlan planChamfer(const Tool* tool, const ChamferParams& params) {
  if (std::isnan(params.startDepth)) throw ValueError("Start depth: not a number");
  ChamferPlan plan;
  plan.angle = chamferAngle(tool, params);
  plan.fixedAngle = chamferAngleFixed(tool);
  const double a = chamferRadians(plan.angle), t = std::tan(a);
  const ChamferSize size = chamferSize(params, plan.angle);
  plan.width = size.width;
  plan.depth = size.depth;
  // The allowance is measured square to the face; this is its horizontal share, 0.1 becoming 0.141
  // at 45 degrees.
  const double K = params.allowance / std::cos(a);

  // A plane inclined at a from vertical touches the tool first where r / t - h is greatest.
  const double rmax = std::max(tool ? toolRadius(*tool) : 0, 0.001);
  const double flute = tool && tool->fluteLength > 0 ? tool->fluteLength + 1e-9 : kInf;
  constexpr int kSteps = 2000;
  std::vector<double> e(kSteps + 1, -kInf);
  double F = -kInf;
  for (int i = 0; i <= kSteps; ++i) {
    double r = i * rmax / kSteps;
    double h = tool ? toolHeightAt(*tool, r) : kInf;
    // Heights beyond the flutes stay at -infinity, so the shank never counts as a contact.
    if (std::isfinite(h) && h <= flute) e[static_cast<std::size_t>(i)] = r / t - h;
    F = std::max(F, e[static_cast<std::size_t>(i)]);
  }
  double threshold = F - 1e-6;
  if (F == -kInf) {
    plan.noContact = true;
    F = 0;
    // Without this the threshold would be -infinity and each sample would pass as touching.
    threshold = -1e-6;
  }
  int firstTouch = -1, lastTouch = -1;
  for (int i = 0; i <= kSteps; ++i)
    if (e[static_cast<std::size_t>(i)] >= threshold) {
      if (firstTouch < 0) firstTouch = i;
      lastTouch = i;
    }
  if (firstTouch >= 0) {
    plan.contactMin = firstTouch * rmax / kSteps;
    plan.contactMax = lastTouch * rmax / kSteps;
  }

  // The stepover runs along the face; the sine turns it into a sideways distance.
  const double I = std::sin(a) * (tool && tool->stepover > 0 ? tool->stepover : 0.1);
  const double band = plan.contactMax - plan.contactMin;
  double step = std::isnan(I) ? 0.9 * band : std::max(0.9 * band, I);
  const double N = tool ? tool->passDepth : 0;
  // Moving sideways by t * N lowers the tip by N, so this keeps each pass within the tool's pass
  // depth.
  if (N > 0) step = std::min(step, t * N);
  step = std::max(step, 0.01);
  plan.coarse = band < std::max(I, 0.05);

  // Positions are the tool axis's distance from the face's bottom edge. At L the innermost contact
  // reaches that edge, plus the overcut.
  const double L = -plan.contactMin - params.overcut - K;
  double first = plan.width - K - plan.contactMax;
  // Starts far enough out that the first tip depth is at most N.
  if (N > 0) first = std::max(first, (plan.depth - F - N) * t - K);
  std::vector<double> across;
  if (L + 1e-6 >= first) {
    across.push_back(L);
  } else {
    // A 90 degree V-bit of radius 3 with pass depth 2, on a face 5 wide, has first = 3, L = 0 and
    // step = 2. That gives k = 2 and positions 3, 1.5, 0 with tips at 2, 3.5, 5.
    const double k = std::max(1.0, std::ceil((first - L) / step - 1e-9));
    const std::int64_t count = checkedCount(k, kMaxPassLevels, "Chamfer width", "passes");
    for (std::int64_t i = 0; i <= count; ++i)
      across.push_back(first - static_cast<double>(i) * (first - L) / static_cast<double>(count));
  }
  for (std::size_t i = 0; i < across.size(); ++i) {
    const double R = across[i];
    const double S = plan.depth - (K + R) / t - F;
    // Passes that would not go below the start depth are left out, but the last is kept, so the
    // plan has at least one pass.
    if (S <= 1e-4 && i + 1 < across.size()) continue;
    // Sloping down away from the vector puts the bottom edge at the full width from it, so the
    // position is mirrored.
    plan.passOffsets.push_back(params.slope == cslDownAway ? plan.width - R : R);
    plan.tipDepths.push_back(params.startDepth + S);
  }
  plan.passCount = static_cast<std::int64_t>(plan.passOffsets.size());
  // Depth grows from pass to pass, so the last tip is the deepest.
  plan.maxDepth = plan.tipDepths.empty() ? params.startDepth + plan.depth : plan.tipDepths.back();
  return plan;
}

}  // namespace torlen
