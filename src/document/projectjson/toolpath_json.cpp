/*
 * Converts toolpaths to JSON and back, with their moves packed as base64 columns of raw doubles.
 * On reading, the tool and the parameters come first, then cutting values found in the operation's
 * parameters are moved to the rates, and the moves come last. Moves that are missing or damaged do
 * not fail the load; they only leave the toolpath marked stale. Several fields are written only
 * when they differ from what the reader assumes without them.
 */
#include "document/projectjson/toolpath_json.h"

#include <bit>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>

#include "base/base64.h"
#include "base/errors.h"
#include "base/json_fields.h"
#include "tools/tool.h"
#include "tools/tool_json.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// The column functions copy doubles to and from bytes as they lie in memory; a big-endian machine
// would have to swap the bytes first.
static_assert(std::endian::native == std::endian::little, "columns are stored little-endian");

bool hasToolpathKey(const Json& node, std::string_view key) {
  return node.is_object() && node.find(key) != node.end();
}

// Text that is not base64 raises ValueError, which movesFromJson catches.
std::vector<double> column(const Json& node, std::string_view key) {
  return floatsFromBase64(jsonString(node, key));
}

// A stored index truncated toward zero when that lands within 0..n-1; NaN,
// infinities and huge values are out like any other index.
std::optional<std::size_t> moveIndex(double value, std::size_t n) {
  // The range is tested before the cast because converting NaN or an out-of-range double to an
  // integer is undefined. With n = 4, -0.5 gives 0 and 3.9 gives 3, while -1 and 4 are refused.
  if (!(value > -1.0 && value < static_cast<double>(n))) return std::nullopt;
  return static_cast<std::size_t>(value);
}

// Pairs of (index, value) of one move field.
void setFromPairs(std::vector<Move>& moves, const std::vector<double>& pairs, double Move::*field) {
  // An incomplete pair at the end is ignored, a pair whose index is out of range is skipped, and
  // the last pair wins when an index repeats.
  for (std::size_t i = 0; i + 2 <= pairs.size(); i += 2) {
    if (auto at = moveIndex(pairs[i], moves.size())) moves[*at].*field = pairs[i + 1];
  }
}

// The field of ToolRate that a moved value ends up in.
enum class RateTarget { stepover, passDepth, power, speed };

struct MovedValue {
  std::string_view key;
  RateTarget target;
};

// Lists, per operation, the keys that migrateCuttingData takes out of "p". For the laser
// operations "interval" becomes the stepover. An operation not listed gives an empty list, and its
// parameters stay untouched.
std::vector<MovedValue> movedValues(std::string_view op) {
  using enum RateTarget;
  if (op == "pocket" || op == "finish3d") return {{"stepover", stepover}};
  if (op == "rough3d" || op == "chamfer") return {{"stepover", stepover}, {"passDepth", passDepth}};
  if (op == "lasercut") return {{"power", power}, {"speed", speed}};
  if (op == "laserfill") return {{"interval", stepover}, {"power", power}, {"speed", speed}};
  if (op == "laserpicture") return {{"interval", stepover}, {"speed", speed}};
  return {};
}

}  // namespace

std::string floatsToBase64(std::span<const double> values) {
  return encodeBase64(std::span(reinterpret_cast<const std::uint8_t*>(values.data()),
                                values.size() * sizeof(double)));
}

// Bytes after the last whole double are dropped: 20 bytes give two values. The empty case skips
// memcpy, which must not be given a null pointer even for a size of 0.
std::vector<double> floatsFromBase64(std::string_view text) {
  const Bytes bytes = decodeBase64(text);
  std::vector<double> values(bytes.size() / sizeof(double));
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
  return values;
}

// Kinds and points have an entry for every move; the other columns list just the moves that need
// them, led by the move's index. With three moves of which only the second has a feed of 1200,
// "feeds" holds 1, 1200.
Json movesToJson(const Toolpath& tp) {
  const std::size_t n = tp.moves.size();
  std::vector<std::uint8_t> kinds(n);
  std::vector<double> pts(3 * n);
  std::vector<double> arcs, feeds, powers, dwells;
  for (std::size_t i = 0; i < n; ++i) {
    const Move& m = tp.moves[i];
    const auto index = static_cast<double>(i);
    kinds[i] = m.kind;
    pts[3 * i] = m.x;
    pts[3 * i + 1] = m.y;
    pts[3 * i + 2] = m.z;
    // The centre is stored for arcs alone, as index, cx, cy; for other kinds cx and cy are not
    // saved.
    if (m.kind == mkArcCW || m.kind == mkArcCCW) arcs.insert(arcs.end(), {index, m.cx, m.cy});
    // NaN is not 0 and is kept.
    if (m.feed != 0) feeds.insert(feeds.end(), {index, m.feed});
    if (m.power != 0) powers.insert(powers.end(), {index, m.power});
    if (m.dwell != 0) dwells.insert(dwells.end(), {index, m.dwell});
  }
  Json node = Json::object();
  node["n"] = static_cast<std::int64_t>(n);
  node["kinds"] = encodeBase64(kinds);
  node["pts"] = floatsToBase64(pts);
  node["arcs"] = floatsToBase64(arcs);
  node["feeds"] = floatsToBase64(feeds);
  node["seconds"] = realToJson(tp.seconds);
  if (!powers.empty()) node["powers"] = floatsToBase64(powers);
  if (!dwells.empty()) node["dwells"] = floatsToBase64(dwells);
  return node;
}

// Returns true only once the stored moves are in the toolpath; toolpathFromJson turns false into
// movesStale. The moves are built in a local vector, so a half-read set never reaches tp.
bool movesFromJson(Toolpath& tp, const Json& node) {
  if (!node.is_object()) return false;
  const std::int64_t n = jsonInt(node, "n");
  if (n < 1) return false;
  Bytes kinds;
  std::vector<double> pts, arcs, feeds, powers, dwells;
  // Moves are a cache that is calculated again: a damaged column only makes
  // them stale.
  try {
    kinds = decodeBase64(jsonString(node, "kinds"));
    // The count must agree with the decoded kinds, and all sizes below come from those, so a huge
    // "n" alone allocates nothing.
    if (kinds.size() != static_cast<std::uint64_t>(n)) return false;
    pts = column(node, "pts");
    // Exactly three coordinates per move are required, since the loop below indexes pts without
    // further checks. The sparse columns may have any length.
    if (pts.size() != 3 * kinds.size()) return false;
    arcs = column(node, "arcs");
    feeds = column(node, "feeds");
    powers = column(node, "powers");
    dwells = column(node, "dwells");
  } catch (const ValueError&) {
    return false;
  }
  std::vector<Move> moves(kinds.size());
  for (std::size_t j = 0; j < moves.size(); ++j) {
    // mkArcCCW is the highest kind accepted, so a kind added after it needs this bound raised, or
    // toolpaths that use it would always load as stale.
    if (kinds[j] > mkArcCCW) {
      tp.moves.clear();
      return false;
    }
    moves[j].kind = static_cast<MoveKind>(kinds[j]);
    moves[j].x = pts[3 * j];
    moves[j].y = pts[3 * j + 1];
    moves[j].z = pts[3 * j + 2];
  }
  for (std::size_t i = 0; i + 3 <= arcs.size(); i += 3) {
    if (auto at = moveIndex(arcs[i], moves.size())) {
      moves[*at].cx = arcs[i + 1];
      moves[*at].cy = arcs[i + 2];
    }
  }
  setFromPairs(moves, feeds, &Move::feed);
  setFromPairs(moves, powers, &Move::power);
  setFromPairs(moves, dwells, &Move::dwell);
  tp.moves = std::move(moves);
  touchToolpathMoves(tp);
  tp.seconds = jsonReal(node, "seconds");
  return true;
}

// Moves stepover, pass depth, power and speed from "p" to the rates. A pocket with a "stepover" of
// 3 loses that key and gets rates with stepover 3. Since the keys are gone afterwards, running it
// again changes nothing.
void migrateCuttingData(Toolpath& tp) {
  const Json& original = tp.params.get();
  if (!original.is_object() || !hasToolpathKey(original, "p") || !original["p"].is_object()) return;
  const std::vector<MovedValue> listed = movedValues(jsonString(original, "op"));
  if (listed.empty()) return;
  // Edits go to a copy. The original may refer to what tp.params holds, so it must not be read
  // after params.set.
  Json params = original;
  Json& p = params["p"];
  std::vector<std::pair<RateTarget, double>> remembered;
  bool removed = false;
  for (const MovedValue& entry : listed) {
    auto it = p.find(entry.key);
    if (it == p.end()) continue;
    // Read before the erase, which invalidates the iterator. A value of 0 or less is removed
    // without being carried over.
    const double value = jsonReal(p, entry.key);
    p.erase(it);
    removed = true;
    if (value > 0) remembered.emplace_back(entry.target, value);
  }
  if (removed) tp.params.set(params);
  if (remembered.empty()) return;
  // The starting rate is the form's custom one, else the tool's own, else a default ToolRate. The
  // remembered values then replace only their own fields, so the others keep what applied before.
  const bool custom = hasToolpathKey(params, "form") && params["form"].is_object() &&
                      jsonBool(params["form"], "ratesCustom");
  ToolRate rate;
  if (custom) {
    rate = rateFromJson(hasToolpathKey(params["form"], "rates") ? params["form"]["rates"] : Json());
  } else if (tp.tool) {
    rate = toolOwnRate(*tp.tool);
  }
  // The moved speed is in mm/min and is converted to the tool's feed units; without a tool it
  // stays in mm/min.
  const FeedUnits units = tp.tool ? tp.tool->feedUnits : fuMmPerMin;
  for (auto [target, value] : remembered) {
    switch (target) {
      case RateTarget::stepover:
        rate.stepover = value;
        break;
      case RateTarget::passDepth:
        rate.passDepth = value;
        break;
      case RateTarget::power:
        rate.power = value;
        break;
      case RateTarget::speed:
        rate.feedRate = rateFromMmMin(value, units);
        break;
    }
  }
  // With a form the rates are stored there and marked custom, and the tool is left alone. Without
  // one the tool itself takes them.
  if (hasToolpathKey(params, "form") && params["form"].is_object()) {
    params["form"]["rates"] = rateToJson(rate);
    params["form"]["ratesCustom"] = true;
    tp.params.set(params);
  }
  if (tp.tool) applyToolRate(*tp.tool, rate);
}

Json toolpathToJson(const Toolpath& tp) {
  Json node = Json::object();
  node["id"] = tp.id;
  node["name"] = tp.name;
  node["opKind"] = tp.opKind;
  node["tool"] = tp.tool ? toolToJson(*tp.tool) : Json();
  node["visible"] = tp.visible;
  node["enabled"] = tp.enabled;
  node["color"] =
      Json::array({realToJson(tp.color[0]), realToJson(tp.color[1]), realToJson(tp.color[2])});
  node["params"] = tp.params.get();
  Json& ids = node["sourceIds"] = Json::array();
  for (std::int64_t id : tp.sourceIds) ids.push_back(id);
  node["safeZ"] = realToJson(tp.safeZ);
  node["homeX"] = realToJson(tp.homeX);
  node["homeY"] = realToJson(tp.homeY);
  node["homeZ"] = realToJson(tp.homeZ);
  node["side"] = tp.side;
  node["sourceHash"] = tp.sourceHash;
  node["projected"] = tp.projected;
  node["rested"] = tp.rested;
  // The fields from here to the moves are written only when set; the reader takes a missing one as
  // 0, false or sbCut.
  if (tp.sheet != 0) node["sheet"] = tp.sheet;
  if (tp.colorSet) node["colorSet"] = true;
  if (tp.burnDepth != 0) node["burnDepth"] = realToJson(tp.burnDepth);
  if (tp.avoidLeftOut > 0) node["avoidLeftOut"] = realToJson(tp.avoidLeftOut);
  if (tp.avoidBlocked > 0) node["avoidBlocked"] = tp.avoidBlocked;
  if (tp.liftsInMaterial > 0) node["liftsInMaterial"] = tp.liftsInMaterial;
  if (tp.tabsDropped > 0) node["tabsDropped"] = tp.tabsDropped;
  if (tp.leadsDropped > 0) node["leadsDropped"] = tp.leadsDropped;
  if (tp.restEmptied) node["restEmptied"] = true;
  if (tp.spoilBoard != sbCut) node["spoilBoard"] = spoilBoardName(tp.spoilBoard);
  if (!tp.moves.empty()) node["moves"] = movesToJson(tp);
  return node;
}

ToolpathPtr toolpathFromJson(const Json& node) {
  const Json& toolNode = jsonMember(node, "tool");
  ToolpathPtr tp = newToolpath(jsonString(node, "name"), jsonString(node, "opKind"),
                               toolNode.is_null() ? nullptr : toolFromJson(toolNode));
  tp->id = jsonInt(node, "id");
  tp->visible = jsonBool(node, "visible", true);
  tp->enabled = jsonBool(node, "enabled", true);
  if (hasToolpathKey(node, "color")) {
    const Json& color = node["color"];
    // Anything but three numbers keeps the default colour.
    if (color.is_array() && color.size() >= 3 && color[0].is_number() && color[1].is_number() &&
        color[2].is_number()) {
      for (int i = 0; i < 3; ++i) tp->color[i] = static_cast<float>(color[i].get<double>());
    }
  }
  tp->colorSet = jsonBool(node, "colorSet");
  if (hasToolpathKey(node, "params")) tp->params.set(node["params"]);
  // Must follow both the tool and the parameters, because it reads the one and may change either.
  migrateCuttingData(*tp);
  if (hasToolpathKey(node, "sourceIds") && node["sourceIds"].is_array()) {
    for (const Json& id : node["sourceIds"]) {
      tp->sourceIds.push_back(jsonIntValue(id));
    }
  }
  tp->safeZ = jsonReal(node, "safeZ", 5);
  tp->homeX = jsonReal(node, "homeX");
  tp->homeY = jsonReal(node, "homeY");
  tp->homeZ = jsonReal(node, "homeZ", 20);
  tp->side = jsonInt(node, "side");
  tp->sheet = jsonInt(node, "sheet");
  tp->sourceHash = jsonInt(node, "sourceHash");
  tp->projected = jsonBool(node, "projected");
  tp->rested = jsonBool(node, "rested");
  tp->burnDepth = jsonReal(node, "burnDepth");
  tp->avoidLeftOut = jsonReal(node, "avoidLeftOut");
  tp->avoidBlocked = jsonInt(node, "avoidBlocked");
  tp->liftsInMaterial = jsonInt(node, "liftsInMaterial");
  tp->tabsDropped = jsonInt(node, "tabsDropped");
  tp->leadsDropped = jsonInt(node, "leadsDropped");
  tp->restEmptied = jsonBool(node, "restEmptied");
  // An unknown name reads as sbCut, the same value that a missing key stands for.
  const std::string spoil = jsonString(node, "spoilBoard", spoilBoardName(sbCut));
  tp->spoilBoard = spoil == spoilBoardName(sbAsk)    ? sbAsk
                   : spoil == spoilBoardName(sbStop) ? sbStop
                                                     : sbCut;
  // Here having no moves is the calculated result. The writer stores no "moves" for an empty
  // toolpath, so without this case it would load as stale.
  if (tp->restEmptied) {
    tp->movesStale = false;
  } else if (hasToolpathKey(node, "moves")) {
    tp->movesStale = !movesFromJson(*tp, node["moves"]);
  } else {
    tp->movesStale = true;
  }
  return tp;
}

}  // namespace torlen
