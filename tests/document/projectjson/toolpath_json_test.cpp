/*
 * Checks that a toolpath survives the trip to JSON and back, and what the reader makes of
 * malformed nodes. Move data travels as base64 text: one byte per move for its kind, three doubles
 * for its end point, and sparse records, led by a move index, for arcs, feeds, powers and dwells.
 * The tests write a toolpath built in memory and read it back, or edit a node and hand it to the
 * reader. A move list that can't be used doesn't make the load fail; it leaves no moves and marks
 * the toolpath stale.
 */
#include "document/projectjson/toolpath_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/errors.h"
#include "tools/tool.h"
#include "tools/tool_json.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

ToolpathPtr threeMoves() {
  ToolpathPtr tp = newToolpath("Profile 1", "Profile", newTool("End Mill 6", tkEndMill, 6));
  tp->moves = {
      {mkRapid, 0, 0, 5}, {mkFeed, 10, 0, -1, 0, 0, 1200}, {mkArcCW, 10, 10, -1, 10, 5, 1200}};
  tp->seconds = 12.5;
  return tp;
}

// Takes n apart from kinds and pts so that a case can make them disagree. The default extra is a
// null Json, not an object, so nothing is merged; an object's keys are added to moves or replace
// those already there.
Json withMoves(std::int64_t n, const Bytes& kinds, std::vector<double> pts, Json extra = {}) {
  Json moves = {{"n", n}, {"kinds", encodeBase64(kinds)}, {"pts", floatsToBase64(pts)}};
  if (extra.is_object()) moves.update(extra);
  return {{"tool", toolToJson(*newTool("t", tkEndMill, 3))}, {"moves", moves}};
}

TEST(ToolpathJson, ThreeMoveExample) {
  const ToolpathPtr tp = threeMoves();
  const Json moves = movesToJson(*tp);
  EXPECT_EQ(moves["n"], 3);
  // Kinds 0, 1 and 3 are the bytes 00 01 03, which base64 turns into AAED.
  EXPECT_EQ(moves["kinds"], "AAED");
  // Three moves of three 8-byte doubles are 72 bytes, and 72 / 3 * 4 = 96 characters.
  EXPECT_EQ(moves["pts"].get<std::string>().size(), 96u);
  // Move 2 is the one arc: its index, then the centre 10, 5. In feeds the rapid, move 0, gets no
  // record.
  EXPECT_EQ(floatsFromBase64(moves["arcs"].get<std::string>()), (std::vector<double>{2, 10, 5}));
  EXPECT_EQ(floatsFromBase64(moves["feeds"].get<std::string>()),
            (std::vector<double>{1, 1200, 2, 1200}));
  EXPECT_FALSE(moves.contains("powers"));
  EXPECT_FALSE(moves.contains("dwells"));
  std::vector<std::string> keys;
  const Json node = toolpathToJson(*tp);
  for (const auto& [key, value] : node.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "opKind", "tool", "visible", "enabled",
                                            "color", "params", "sourceIds", "safeZ", "homeX",
                                            "homeY", "homeZ", "side", "sourceHash", "projected",
                                            "rested", "spoilBoard", "moves"}));
  const ToolpathPtr back = toolpathFromJson(toolpathToJson(*tp));
  ASSERT_EQ(back->moves.size(), 3u);
  EXPECT_EQ(back->moves[2].cx, 10);
  EXPECT_EQ(back->moves[2].cy, 5);
  EXPECT_EQ(back->moves[1].feed, 1200);
  EXPECT_EQ(back->seconds, 12.5);
  EXPECT_FALSE(back->movesStale);
}

TEST(ToolpathJson, MovesThatCannotBeUsedAreStale) {
  const std::vector<double> nine(9, 1.0);
  struct Case {
    const char* name;
    Json node;
    std::size_t moves;
    bool stale;
  };
  // Nine doubles take 72 bytes. With five more, the 77 bytes still hold nine whole doubles, and
  // the rest is ignored.
  Bytes pts = decodeBase64(floatsToBase64(nine));
  pts.resize(pts.size() + 5, 0xAB);
  Json extraBytes = withMoves(3, {0, 1, 2}, {});
  extraBytes["moves"]["pts"] = encodeBase64(pts);
  Json badPts = withMoves(3, {0, 1, 2}, nine);
  badPts["moves"]["pts"] = "%%%";
  Json badFeeds = withMoves(3, {0, 1, 2}, nine, {{"feeds", "not base64!"}});
  // With restEmptied set, an empty move list is a valid result, so this node is not stale, unlike
  // the one that just lacks moves.
  Json restEmptied = {{"tool", Json::object()}, {"restEmptied", true}};
  const Case cases[] = {
      {"good", withMoves(3, {0, 1, 2}, nine), 3, false},
      {"five extra bytes", extraBytes, 3, false},
      {"four kinds", withMoves(3, {0, 1, 2, 0}, nine), 0, true},
      {"n 0", withMoves(0, {}, {}), 0, true},
      {"kind 7 at move 2", withMoves(3, {0, 1, 7}, nine), 0, true},
      {"points not base64", badPts, 0, true},
      {"feeds not base64", badFeeds, 0, true},
      {"no moves", {{"tool", Json::object()}}, 0, true},
      {"rest emptied", restEmptied, 0, false},
  };
  for (const Case& c : cases) {
    const ToolpathPtr tp = toolpathFromJson(c.node);
    EXPECT_EQ(tp->moves.size(), c.moves) << c.name;
    EXPECT_EQ(tp->movesStale, c.stale) << c.name;
    if (c.stale) {
      EXPECT_EQ(tp->seconds, 0) << c.name;
    }
  }
  // The tool key is required: a node with nothing but an empty tool object loads above, while one
  // without the key throws.
  EXPECT_THROW(toolpathFromJson(Json::object()), KeyError);
}

// Record indices are doubles and are cut towards zero: 2.9 is move 2, while -0.5 and -1e-300 are
// move 0. Records with index 3, -1, nan, infinity or 1e300 are skipped and the moves are kept. The
// lone 7 that ends arcs is too short for a record.
TEST(ToolpathJson, IndicesOfArcsFeedsPowersAndDwells) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Json node =
      withMoves(3, {3, 4, 1}, std::vector<double>(9, 0.0),
                {{"arcs", floatsToBase64(std::vector<double>{2.9, 1, 2, -0.5, 3, 4, 3, 9, 9, nan, 9,
                                                             9, -inf, 9, 9, 1e300, 9, 9, 7})},
                 {"feeds", floatsToBase64(std::vector<double>{1, 100, 1, 200, -1, 9, 3, 9})},
                 {"powers", floatsToBase64(std::vector<double>{0, 80, inf, 9})},
                 {"dwells", floatsToBase64(std::vector<double>{2.5, 0.25, -1e-300, 0.5})}});
  const ToolpathPtr tp = toolpathFromJson(node);
  ASSERT_EQ(tp->moves.size(), 3u);
  EXPECT_EQ(tp->moves[2].cx, 1);
  EXPECT_EQ(tp->moves[0].cx, 3);
  EXPECT_EQ(tp->moves[1].cx, 0);
  EXPECT_EQ(tp->moves[1].feed, 200);  // the later pair wins
  EXPECT_EQ(tp->moves[0].power, 80);
  EXPECT_EQ(tp->moves[2].dwell, 0.25);
  EXPECT_EQ(tp->moves[0].dwell, 0.5);
}

TEST(ToolpathJson, ConditionalKeysAndTexts) {
  ToolpathPtr tp = newToolpath("a", "b", nullptr);
  tp->spoilBoard = sbCut;
  // So close to the int64 minimum, a detour through double would lose the 5.
  tp->sourceHash = std::numeric_limits<std::int64_t>::min() + 5;
  tp->burnDepth = std::nan("");
  const Json node = toolpathToJson(*tp);
  EXPECT_FALSE(node.contains("spoilBoard"));
  EXPECT_TRUE(node["tool"].is_null());
  // JSON has no number for NaN, so it is written as text, which reads back as 0.
  EXPECT_EQ(node["burnDepth"], "nan");
  const ToolpathPtr back = toolpathFromJson(node);
  EXPECT_EQ(back->tool, nullptr);
  EXPECT_EQ(back->sourceHash, tp->sourceHash);
  EXPECT_EQ(back->burnDepth, 0);
  Json stop = node;
  // The text is matched with its case, so STOP is not stop. In color one entry that is no number
  // drops the whole array; 1 and 3 aren't taken either.
  stop["spoilBoard"] = "STOP";
  stop["color"] = Json::parse(R"([1, "x", 3])");
  EXPECT_EQ(toolpathFromJson(stop)->spoilBoard, sbCut);
  EXPECT_EQ(toolpathFromJson(stop)->color, (std::array<float, 3>{0.2f, 0.5f, 1.0f}));
  stop["spoilBoard"] = "stop";
  // An id that can't be used becomes 0 and keeps its place: 2.0 is a float, and
  // 18446744073709551615 is above the int64 maximum.
  stop["sourceIds"] = Json::parse(R"([4, 2.0, 18446744073709551615, -3])");
  EXPECT_EQ(toolpathFromJson(stop)->spoilBoard, sbStop);
  EXPECT_EQ(toolpathFromJson(stop)->sourceIds, (std::vector<std::int64_t>{4, 0, 0, -3}));
}

// Reading takes power and speed out of p and puts them both on the tool and in form.rates, where
// speed is called feedRate; ratesCustom is turned on. The passes value stays in p.
TEST(ToolpathJson, CuttingDataMovesOutOfTheParameters) {
  Json node = {{"tool", toolToJson(*newTool("Laser", tkLaser, 0.2))},
               {"params", Json::parse(R"({"op": "lasercut", "p": {"power": 80, "speed": 600,
                                         "passes": 2}, "form": {"ratesCustom": false}})")}};
  ToolpathPtr tp = toolpathFromJson(node);
  const Json& params = tp->params.get();
  EXPECT_EQ(params["p"], Json::parse(R"({"passes": 2})"));
  EXPECT_EQ(params["form"]["ratesCustom"], true);
  EXPECT_EQ(params["form"]["rates"]["power"], 80.0);
  EXPECT_EQ(params["form"]["rates"]["feedRate"], 600.0);
  EXPECT_EQ(tp->tool->power, 80);
  EXPECT_EQ(tp->tool->feedRate, 600);

  // A tool in mm/sec takes the speed in its own unit.
  Tool perSecond = *newTool("Laser", tkLaser, 0.2);
  perSecond.feedUnits = fuMmPerSec;
  node["tool"] = toolToJson(perSecond);
  // The speed in p is per minute, so this tool gets 600 / 60 = 10. The interval becomes the tool's
  // stepover. A node without a form doesn't gain one.
  node["params"] = Json::parse(R"({"op": "laserfill", "p": {"interval": 0.1, "speed": 600}})");
  tp = toolpathFromJson(node);
  EXPECT_EQ(tp->tool->feedRate, 10);
  EXPECT_EQ(tp->tool->stepover, 0.1);
  EXPECT_FALSE(tp->params.get().contains("form"));

  // A stepover of 0 is removed from p but not copied, so the tool keeps its own.
  node["params"] = Json::parse(R"({"op": "pocket", "p": {"stepover": 0, "depth": 3}})");
  tp = toolpathFromJson(node);
  EXPECT_EQ(tp->params.get(), Json::parse(R"({"op": "pocket", "p": {"depth": 3}})"));
  EXPECT_EQ(tp->tool->stepover, perSecond.stepover);
}

}  // namespace
}  // namespace torlen
