/*
 * Turns a JSON tool library, bare or inside a ZIP archive, into import items. Each entry has its
 * sizes read into one Dimensions value in millimetres, a builder for its type makes the tool from
 * them, and then the shared fields, the presets and the flute fitting are applied in that order. A
 * size that is absent or not a number reads as zero, which is why the builders test for values
 * above zero before using a fallback. Section points hold the radius in x and the height above the
 * tip in y. An entry without a matching kind is skipped and the others go on.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/constants.h"
#include "base/errors.h"
#include "base/json_parse.h"
#include "imaging/compress/compress.h"
#include "tools/tool_profile.h"
#include "tools/toolimport/toolimport_steps.h"
#include "tools/trimmed_number.h"

namespace torlen {

namespace {

using Json = nlohmann::ordered_json;

constexpr double kFiveDegrees = 0.08726646259971647;
// Tool libraries are small; this bounds what one archive can make the reader unpack.
constexpr std::int64_t kMaxUnpacked = std::int64_t{256} << 20;

double fusionDegrees(double a) { return a * kPi / 180; }

// Gives null for a missing key and also for a value that is not an object, so lookups need no type
// check first. The pointer refers into the given JSON and lasts only as long as it does.
const Json* fusionMember(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::string textMember(const Json& object, std::string_view key) {
  const Json* value = fusionMember(object, key);
  return value != nullptr && value->is_string() ? validUtf8(value->get<std::string>()) : "";
}

// A JSON integer within int64, else the default.
std::int64_t intMember(const Json& object, std::string_view key, std::int64_t fallback) {
  const Json* value = fusionMember(object, key);
  if (value == nullptr || !value->is_number_integer()) return fallback;
  // The library counts unsigned values as integers too. One above the int64 range would change its
  // value in the conversion below, so it takes the fallback.
  if (value->is_number_unsigned() &&
      value->get<std::uint64_t>() > std::uint64_t{std::numeric_limits<std::int64_t>::max()}) {
    return fallback;
  }
  return value->get<std::int64_t>();
}

double number(const Json& node) { return node.is_number() ? node.get<double>() : 0; }

std::string fusionLowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// f is the factor from the library's unit to millimetres and has already been applied to the
// lengths. ta is an angle in degrees and is not scaled.
struct Dimensions {
  double f = 1, d = 0, r = 0, ta = 0, s = 0, l = 0, sl = 0, sd = 0;
};

// A tool from a setProfile'd section of a form-profile kind; diameter from the profile.
ToolPtr formTool(const std::string& name, const std::vector<Vec2>& profile) {
  // The diameter starts at 0; both callers set it afterwards from the last point of the profile.
  ToolPtr tool = newTool(name, tkFormTool, 0);
  setProfile(*tool, profile);
  return tool;
}

// Builds one of three shapes: a cone with a ball or flat tip, a bull nose section drawn as a form
// tool, or, when there is no taper angle, an ordinary end mill.
ToolPtr taperedMill(const std::string& name, const Json& tool, const Dimensions& g) {
  const double a = fusionDegrees(g.ta);
  const bool bullNose = textMember(tool, "tapered-type") == "tapered_bull_nose";
  if (g.ta > 0 && !bullNose) {
    // The shaft diameter is taken as the top of the cone. Without it the tip widens along the
    // flute: d 2, flute length 20 and 5 degrees a side give 2 + 40 * tan(5) = 5.5.
    const double diameter = g.s > 0 ? g.s : g.d + 2 * g.l * std::tan(a);
    ToolPtr t = newTool(name, g.r > 0 ? tkTaperedBallNose : tkEngraving, diameter);
    t->tipDiameter = g.r > 0 ? 2 * g.r : g.d;
    t->includedAngle = 2 * g.ta;
    return t;
  }
  if (g.ta > 0) {
    // The corner cannot be wider than the tip radius. The inner max keeps the upper bound from
    // falling below zero, since clamp needs its bounds in order.
    const double r = g.d / 2, rr = std::clamp(g.r, 0.0, std::max(r, 0.0));
    std::vector<Vec2> profile{{0, 0}, {r - rr, 0}};
    for (int i = 1; i <= 8; ++i) {
      // The arc stops where it runs smoothly into the wall: with a 10 degree taper it turns 80
      // degrees, in eight equal steps.
      const double theta = i * fusionDegrees(90 - g.ta) / 8;
      profile.push_back({r - rr + rr * std::sin(theta), rr - rr * std::cos(theta)});
    }
    const Vec2 p = profile.back();
    // The wall rises at least 1 mm above the corner, so the section still has one when the flute
    // length is missing or too short.
    const double h = std::max(g.l, p.y + 1);
    profile.push_back({p.x + (h - p.y) * std::tan(a), h});
    ToolPtr t = formTool(name, profile);
    t->diameter = 2 * profile.back().x;
    if (g.s > 0) t->shankDiameter = g.s;
    return t;
  }
  if (g.r > 0) {
    // A radius within 0.005 mm of half the diameter counts as a ball: d 6 with r 3 is a ball nose,
    // with r 1 a radiused end mill.
    if (std::abs(2 * g.r - g.d) < 0.01) return newTool(name, tkBallNose, g.d);
    ToolPtr t = newTool(name, tkRadiusedEndMill, g.d);
    t->cornerRadius = g.r;
    return t;
  }
  ToolPtr t = newTool(name, tkEndMill, g.d);
  t->cornerRadius = g.r;
  return t;
}

ToolPtr slotLikeMill(const std::string& name, const std::string& type, const Dimensions& g) {
  // The shoulder diameter is used only when it is narrower than the cutter. For d 20, a shoulder
  // of 8 gives a neck of 8, while 25 or none gives 10.
  const double neck = g.sd > 0 && g.sd < g.d ? g.sd : g.d / 2;
  std::vector<Vec2> profile;
  if (type == "slot mill") {
    profile = formProfile(fpTSlot, g.d, g.l > 0 ? g.l : 0.25 * g.d, neck, 14);
  } else if (type == "lollipop mill") {
    profile = formProfile(fpBarrel, g.d, g.d, neck, 14);
  } else {
    profile = formProfile(fpDovetail, g.d, g.l > 0 ? g.l : g.d / 2, neck, g.ta > 0 ? g.ta : 14);
    // When the section ends wider than the neck, a level step inward at the same height joins the
    // two.
    if (!profile.empty() && neck / 2 + 1e-6 < profile.back().x) {
      profile.push_back({neck / 2, profile.back().y});
    }
  }
  ToolPtr t = newTool(name, tkFormTool, g.d);
  setProfile(*t, profile);
  t->shankDiameter = g.s > 0 ? g.s : neck;
  // The neck is the part of the shoulder length above the section: a length of 20 over a section 5
  // high leaves 15.
  if (!t->profile.empty() && g.sl > t->profile.back().y) t->neckLength = g.sl - t->profile.back().y;
  return t;
}

}  // namespace

double jsonNumber(const nlohmann::ordered_json& object, std::string_view key, double scale) {
  const Json* value = fusionMember(object, key);
  return value == nullptr ? 0 : number(*value) * scale;
}

Vec2 pt(const nlohmann::ordered_json& node, double scale) {
  // The exception is turned into a skip reason by fusionFormMill. A coordinate that is not a
  // number does not throw; it reads as 0.
  if (!node.is_array() || node.size() < 2) throw ValueError("a profile point is not [x, z]");
  return {number(node[0]) * scale, number(node[1]) * scale};
}

// Flattens a section into points. A segment stores only its end, so its start is the point before
// it, and an arc that comes first has no start and adds just its end.
std::vector<Vec2> fusionProfilePoints(const nlohmann::ordered_json* node, double scale) {
  std::vector<Vec2> points;
  if (node == nullptr || !node->is_array()) return points;
  // The lambda returns a reference, so the null it hands out for a missing key must outlive the
  // call.
  static const Json kNull;
  const auto at = [](const Json& segment, std::string_view key) -> const Json& {
    const Json* value = fusionMember(segment, key);
    return value == nullptr ? kNull : *value;
  };
  for (const Json& segment : *node) {
    const Vec2 e = pt(at(segment, "end"), scale);
    const Json& arc = at(segment, "arc");
    if (!points.empty() && arc.is_boolean() && arc.get<bool>()) {
      const Vec2 c = pt(at(segment, "center"), scale), p = points.back();
      const Json& ccwNode = at(segment, "ccw");
      const bool ccw = ccwNode.is_boolean() && ccwNode.get<bool>();
      // The radius is measured from the start point only. The stored end point is added as given
      // after the loop, so the outline meets the next segment exactly.
      const double rho = std::hypot(p.x - c.x, p.y - c.y);
      const double a0 = std::atan2(p.y - c.y, p.x - c.x);
      double a1 = std::atan2(e.y - c.y, e.x - c.x);
      // A point that is not finite never reaches the step count: it gives a straight segment.
      if (std::isfinite(rho) && std::isfinite(a0) && std::isfinite(a1)) {
        // Moves the end angle past the start in the direction of travel. From 90 to 0 degrees,
        // counterclockwise ends at 360 and sweeps 270, while clockwise sweeps 90. Equal angles
        // give a full turn.
        if (ccw) {
          while (a1 <= a0) a1 += 2 * kPi;
        } else {
          while (a1 >= a0) a1 -= 2 * kPi;
        }
        const double sweep = a1 - a0;
        // Steps are at most five degrees: a 92 degree arc takes 19 steps and so adds 18 points
        // between its ends. The minimum of two gives even a tiny arc one inner point.
        const auto n = std::max<std::int64_t>(
            2, static_cast<std::int64_t>(std::ceil(std::abs(sweep) / kFiveDegrees)));
        for (std::int64_t j = 1; j < n; ++j) {
          const double a = a0 + static_cast<double>(j) * sweep / static_cast<double>(n);
          points.push_back({c.x + rho * std::cos(a), c.y + rho * std::sin(a)});
        }
      }
    }
    points.push_back(e);
  }
  return points;
}

// Drops trailing points on the axis, where the outline closes, then keeps the points before the
// first one above h and returns twice that point's x. For (0,0), (3,0), (3,10), (6,12), (0,12) and
// h 10, the last point goes, three remain and the diameter is 12. No point is added at h itself.
std::pair<std::vector<Vec2>, double> cutProfileAt(std::vector<Vec2> points, double h) {
  while (points.size() > 2 && points.back().x <= 1e-6 && points.back().y > 1e-6) points.pop_back();
  // Without a flute length nothing is cut, and the 0 tells the caller that no diameter was found
  // above.
  if (!(h > 0)) return {points, 0};
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (points[i].y > h + 1e-6) {
      // Read before the resize, which removes this point.
      const double diameter = 2 * points[i].x;
      points.resize(i);
      return {points, diameter};
    }
  }
  return {points, 0};
}

nlohmann::ordered_json fusionJson(std::span<const std::uint8_t> data) {
  std::string text;
  // An archive is known by its first two bytes, "PK"; other data is taken as JSON text.
  if (data.size() >= 2 && data[0] == 'P' && data[1] == 'K') {
    bool found = false;
    for (ZipEntry& entry : unzipBytes(data, {}, kMaxUnpacked)) {
      // The first entry with this ending wins, in the order unzipBytes gives them, whatever the
      // case of its name.
      if (fusionLowerAscii(entry.name).ends_with(".json")) {
        text.assign(entry.data.begin(), entry.data.end());
        found = true;
        break;
      }
    }
    if (!found) throw ValueError("no tools JSON in the Fusion 360 library");
  } else {
    text.assign(reinterpret_cast<const char*>(data.data()), data.size());
  }
  return parseJson(text);
}

namespace {

// The geometry's sizes in millimetres; the shoulder diameter falls back to the shaft's first
// segment.
Dimensions fusionDimensions(const Json& tool, const Json& geo) {
  Dimensions g;
  // Only the exact text "inches" selects inches; a missing or different unit is read as
  // millimetres.
  g.f = textMember(tool, "unit") == "inches" ? kMmPerInch : 1;
  g.d = jsonNumber(geo, "DC", g.f);
  g.r = jsonNumber(geo, "RE", g.f);
  g.ta = jsonNumber(geo, "TA", 1);
  g.s = jsonNumber(geo, "SFDM", g.f);
  g.l = jsonNumber(geo, "LCF", g.f);
  g.sl = jsonNumber(geo, "shoulder-length", g.f);
  g.sd = jsonNumber(geo, "shoulder-diameter", g.f);
  if (!(g.sd > 0)) {
    const Json* shaft = fusionMember(tool, "shaft");
    const Json* segments = shaft == nullptr ? nullptr : fusionMember(*shaft, "segments");
    if (segments != nullptr && segments->is_array() && !segments->empty()) {
      g.sd = jsonNumber((*segments)[0], "lower-diameter", g.f);
    }
  }
  return g;
}

// Drills, reamers and countersinks, with their point angles; null for another kind.
ToolPtr fusionHoleTool(const std::string& name, const std::string& type, const Json& geo,
                       const Dimensions& g) {
  if (type == "drill" || type == "spot drill" || type == "center drill") {
    ToolPtr t = newTool(name, tkDrill, g.d);
    // The test is for the key, not its value, so an angle given as 0 stays 0 and only a missing
    // one becomes 118.
    t->includedAngle = fusionMember(geo, "SIG") != nullptr ? jsonNumber(geo, "SIG", 1) : 118;
    return t;
  }
  if (type == "reamer") {
    ToolPtr t = newTool(name, tkDrill, g.d);
    // A reamer is kept as a drill with a flat end, which is what 180 degrees means.
    t->includedAngle = 180;
    return t;
  }
  if (type == "counter sink") {
    ToolPtr t = newTool(name, tkVBit, g.d);
    const double sig = jsonNumber(geo, "SIG", 1);
    // The point angle comes first, then twice the taper per side, then 90. With no point angle and
    // a taper of 41, the result is 82.
    t->includedAngle = sig > 0 ? sig : (g.ta > 0 ? 2 * g.ta : 90);
    return t;
  }
  return nullptr;
}

ToolPtr fusionThreadMill(const std::string& name, const Json& geo, const Dimensions& g) {
  ToolPtr t = newTool(name, tkThreadMill, g.d);
  const double angle = jsonNumber(geo, "thread-profile-angle", 1);
  t->includedAngle = angle > 0 ? angle : 60;
  // The keys are tried in this order and the first positive pitch is used, so the order decides
  // when several are present.
  for (const char* key : {"thread-pitch", "TP", "TPX", "TPN"}) {
    if (jsonNumber(geo, key, g.f) > 0) {
      t->threadPitch = jsonNumber(geo, key, g.f);
      break;
    }
  }
  const std::int64_t teeth = intMember(geo, "NT", 0);
  // A count below one leaves the value newTool gave.
  if (teeth >= 1) t->threadTeeth = teeth;
  return t;
}

ToolPtr fusionRadiusMill(const std::string& name, const Json& geo, const Dimensions& g) {
  const std::vector<Vec2> profile =
      cornerRoundProfile(g.d, g.r > 0 ? g.r : 0.25 * g.d, jsonNumber(geo, "tip-length", g.f), g.l);
  ToolPtr t = formTool(name, profile);
  t->diameter = 2 * profile.back().x;
  if (g.s > 0) t->shankDiameter = g.s;
  return t;
}

// A form mill's section cut at its flute length; null with the reason when it gives none.
ToolPtr fusionFormMill(const std::string& name, const Json& geo, const Dimensions& g,
                       std::string& skipped) {
  std::vector<Vec2> points;
  try {
    points = fusionProfilePoints(fusionMember(geo, "profile"), g.f);
  } catch (const ValueError& e) {
    // Caught here so that one bad section costs one tool and not the whole library.
    skipped = "its form mill section does not read (" + std::string(e.what()) + ")";
    return nullptr;
  }
  const auto [kept, above] = cutProfileAt(std::move(points), g.l);
  ToolPtr t = newTool(name, tkFormTool, g.d);
  setProfile(*t, kept);
  if (!hasFormProfile(*t)) {
    skipped = "a form mill with no section";
    return nullptr;
  }
  // The width just above the cut is the best measure of the shank; the shaft diameter is used only
  // when nothing lies above it.
  t->shankDiameter = above > 0 ? above : (g.s > 0 ? g.s : 0);
  return t;
}

// Why a kind Torlen reads no tool of is skipped: empty for the kinds passed over in silence.
std::string fusionSkipReason(const std::string& type) {
  // An empty reason makes convertFusionTool skip the entry without a warning.
  if (type == "probe" || type == "holder") return {};
  if (type == "boring bar") return "a boring bar needs a boring head, which Torlen does not drive";
  if (type == "tap right hand" || type == "tap left hand")
    return "Torlen does not cut with taps (a thread mill cuts the thread)";
  if (type.starts_with("circle segment ") &&
      (type == "circle segment barrel" || type == "circle segment lens" ||
       type == "circle segment oval" || type == "circle segment taper"))
    return "a five-axis barrel cutter, which Torlen's three-axis toolpaths cannot use";
  if (type == "plasma cutter" || type == "waterjet") return "Torlen has no " + type + " tools";
  // Covers every type with this beginning, so lathe tools need no list of their own.
  if (type.starts_with("turning")) return "a lathe tool";
  return "a Fusion \"" + type + "\" has no Torlen kind";
}

// The Torlen tool of a Fusion kind; null, with the reason in skipped, for one it does not read.
ToolPtr fusionToolOfKind(const std::string& name, const std::string& type, const Json& tool,
                         const Json& geo, const Dimensions& g, std::string& skipped) {
  if (type == "flat end mill" || type == "face mill" || type == "counter bore")
    return newTool(name, tkEndMill, g.d);
  if (type == "ball end mill") return newTool(name, tkBallNose, g.d);
  if (type == "bull nose end mill") {
    ToolPtr t = newTool(name, tkRadiusedEndMill, g.d);
    t->cornerRadius = g.r;
    return t;
  }
  // Gives null for a type that is not a hole tool, and the checks below go on.
  if (ToolPtr t = fusionHoleTool(name, type, geo, g)) return t;
  if (type == "engrave mill" || type == "chamfer mill") {
    const double tip = jsonNumber(geo, "tip-diameter", g.f);
    // A flat at the tip makes it an engraving tool; without one it is a V-bit. The taper is per
    // side, so it is doubled.
    ToolPtr t = newTool(name, tip > 0 ? tkEngraving : tkVBit, g.d);
    t->tipDiameter = tip;
    t->includedAngle = 2 * g.ta;
    return t;
  }
  if (type == "thread mill") return fusionThreadMill(name, geo, g);
  if (type == "laser cutter") {
    const double kerf = jsonNumber(geo, "CW", g.f);
    // The beam width serves as the diameter, with 0.1 mm when none is given.
    return newTool(name, tkLaser, kerf > 0 ? kerf : 0.1);
  }
  if (type == "tapered mill") return taperedMill(name, tool, g);
  if (type == "radius mill") return fusionRadiusMill(name, geo, g);
  if (type == "form mill") return fusionFormMill(name, geo, g, skipped);
  if (type == "slot mill" || type == "lollipop mill" || type == "dovetail mill")
    return slotLikeMill(name, type, g);
  skipped = fusionSkipReason(type);
  return nullptr;
}

// What every kind shares: a name when it has none, units, flutes, lengths and tool number.
void setFusionCommon(Tool& t, const Json& tool, const Json& geo, const Dimensions& g) {
  // An exact comparison works because f was set from this same constant and not calculated.
  const bool inch = g.f == kMmPerInch;
  if (t.name.empty()) {
    // The size is named in the library's own unit, so a 6.35 mm cutter from an inch library is
    // named by 0.25.
    t.name = std::string(toolKindName(t.kind)) + " " +
             (inch ? trimmedNumber(g.d / kMmPerInch, 4) + "\"" : trimmedNumber(g.d, 3) + "mm");
  }
  t.inchUnits = inch;
  t.numFlutes = intMember(geo, "NOF", 2);
  // Form tools are left out because their builders have already set the shank and neck from the
  // section, and these lines would overwrite them.
  if (t.kind != tkFormTool) {
    t.fluteLength = g.l;
    t.shankDiameter = g.s;
    // There is a neck only when the shoulder goes on past the flutes and is narrower than the
    // wider of cutter and shank. With shoulder length 30, flute length 20, shoulder diameter 5 and
    // a 6 mm cutter and shank, the neck is 10.
    if (g.sl > g.l && g.l > 0 && g.sd > 0 && g.sd < std::max(g.d, g.s) - 1e-6) {
      t.neckLength = g.sl - g.l;
    }
  }
  t.overallLength = jsonNumber(geo, "OAL", g.f);
  if (const Json* post = fusionMember(tool, "post-process");
      post != nullptr && fusionMember(*post, "number")) {
    // A number that is present but not an integer sets 0.
    t.toolNumber = intMember(*post, "number", 0);
  }
}

// The start-value presets as rates, each for the materials its name maps to.
void addFusionPresets(Tool& t, const Json& tool, const Dimensions& g) {
  const Json* start = fusionMember(tool, "start-values");
  const Json* presets = start == nullptr ? nullptr : fusionMember(*start, "presets");
  if (presets == nullptr || !presets->is_array() || presets->empty()) return;
  t.feedUnits = g.f == kMmPerInch ? fuInchPerMin : fuMmPerMin;
  for (const Json& preset : *presets) {
    ToolRate rate;
    rate.spindleSpeed = jsonNumber(preset, "n", 1);
    rate.feedRate = jsonNumber(preset, "v_f", 1);
    // The three fallbacks depend on the key being absent, so a value given as 0 is kept. A feed of
    // 900 with no plunge gives 300, and a 6 mm tool gets a pass depth of 6 and a stepover of 2.4.
    rate.plungeRate = fusionMember(preset, "v_f_plunge") != nullptr
                          ? jsonNumber(preset, "v_f_plunge", 1)
                          : rate.feedRate / 3;
    rate.passDepth = fusionMember(preset, "stepdown") != nullptr
                         ? jsonNumber(preset, "stepdown", g.f)
                         : t.diameter;
    rate.stepover = fusionMember(preset, "stepover") != nullptr
                        ? jsonNumber(preset, "stepover", g.f)
                        : 0.4 * t.diameter;
    const std::string presetName = textMember(preset, "name");
    std::vector<std::string> materials = mapMaterials(presetName);
    // A preset whose name maps to no material keeps its own name, which may be empty;
    // convertFusionTool calls removeUnnamedRates after this.
    if (materials.empty()) materials.push_back(presetName);
    addRates(t, materials, rate);
  }
}

}  // namespace

std::optional<ImportItem> convertFusionTool(const nlohmann::ordered_json& tool,
                                            std::vector<std::string>& warnings) {
  const std::string type = textMember(tool, "type");
  const std::string name = collapseSpaces(textMember(tool, "description"));
  const Json* geometry = fusionMember(tool, "geometry");
  if (geometry == nullptr || !geometry->is_object()) {
    // Probes and holders are passed over silently here too, as in fusionSkipReason.
    if (type != "probe" && type != "holder") warnings.push_back(name + ": no geometry");
    return std::nullopt;
  }
  const Json& geo = *geometry;
  const Dimensions g = fusionDimensions(tool, geo);
  std::string skipped;
  const ToolPtr t = fusionToolOfKind(name, type, tool, geo, g, skipped);
  if (!t) {
    if (!skipped.empty()) warnings.push_back(name + ": " + skipped);
    return std::nullopt;
  }
  setFusionCommon(*t, tool, geo, g);
  addFusionPresets(*t, tool, g);
  removeUnnamedRates(*t);
  // Runs after setFusionCommon, which would otherwise overwrite the flute length with the
  // library's value.
  fitFluteToCone(*t);
  const std::string link = textMember(tool, "product-link");
  // Uses the library's description, not the name setFusionCommon may have made up.
  t->notes = link.empty() ? name : name + "\n" + link;

  ImportItem item;
  item.tool = t;
  item.productId = textMember(tool, "product-id");
  item.description = name;
  item.productLink = link;
  item.kindText = type;
  return item;
}

void fusionToolLibrary(std::span<const std::uint8_t> data, ToolImportResult& result) {
  // Emptied before parsing, so a library that throws leaves no tools from an earlier read.
  result = {};
  const Json document = fusionJson(data);
  // The list may be under "data" in an object or be the whole document.
  const Json* list = document.is_object() ? fusionMember(document, "data") : &document;
  if (list == nullptr || !list->is_array()) throw ValueError("not a Fusion 360 tool library");
  for (const Json& tool : *list) {
    // Warnings go straight into the result, in the order of the entries, while skipped entries add
    // no item.
    if (std::optional<ImportItem> item = convertFusionTool(tool, result.warnings)) {
      result.items.push_back(std::move(*item));
    }
  }
}

}  // namespace torlen
