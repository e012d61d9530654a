// Key order and kinds: Python's json module (json_key_kinds.h).

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "support/test_support.h"
#include "toolpaths/json_key_kinds.h"
#include "toolpaths/params/params.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

TEST(ParamsJson, WritersKeepKeyOrderKindsAndConditionalKeys) {
  ProfileParams profile = defaultProfileParams();
  ProfileParams profileFull = profile;
  profileFull.passes.mode = pmEvenCount;
  profileFull.passes.count = 3;
  profileFull.finish.allowance = 0.3;  // alone makes "finish" appear
  profileFull.tabs.positions = {{7, 0.25}};
  profileFull.lead.positions = {{7, 0.5, 0.75}};
  ProfileParams profileHidden = profile;  // mode 0 without a last pass: no "passes"
  profileHidden.passes.count = 5;
  profileHidden.passes.depths = {1, 2};
  PocketParams pocket = defaultPocketParams();
  PocketParams pocketFull = pocket;
  pocketFull.strategy = clAdaptive;
  pocketFull.clearanceTool = newTool("Big", tkEndMill, 12);
  pocketFull.passes.lastPass = 0.5;
  pocketFull.finish.enabled = true;
  VCarveParams vcarve = defaultVCarveParams();
  vcarve.clearanceStrategy = clAdaptive;
  InlayParams inlay = defaultInlayParams();
  FlutingParams fluting = defaultFlutingParams();
  fluting.passes.mode = pmByHand;
  fluting.passes.depths = {1.5};
  std::vector<std::pair<std::string, Json>> cases = {
      {"profile", profileParamsToJson(profile)},
      {"profileFull", profileParamsToJson(profileFull)},
      {"profileHidden", profileParamsToJson(profileHidden)},
      {"pocket", pocketParamsToJson(pocket)},
      {"pocketFull", pocketParamsToJson(pocketFull)},
      {"drill", drillParamsToJson(defaultDrillParams())},
      {"vcarve", vCarveParamsToJson(vcarve)},
      {"engrave", engraveParamsToJson(defaultEngraveParams())},
      {"fluting", flutingParamsToJson(fluting)},
      {"prism", prismCarveParamsToJson(defaultPrismParams())},
      {"edge", edgeFormParamsToJson(defaultEdgeFormParams())},
      {"inlay", inlayParamsToJson(inlay)},
      {"texture", textureParamsToJson(defaultTextureParams())},
  };
  std::map<std::string, std::string> seen = test::jsonKeyKinds(cases);
  const std::string profileKeys =
      "startDepth:f cutDepth:f passDepth:f side:i direction:i allowance:f tabs:o ramp:o lead:o "
      "reverse:b";
  EXPECT_EQ(seen["profile"], profileKeys);
  EXPECT_EQ(seen["profileHidden"], profileKeys);
  EXPECT_EQ(seen["profileFull"], profileKeys + " passes:o finish:o");
  EXPECT_EQ(seen["profileFull.tabs"],
            "enabled:b count:i length:f height:f ramped:b manual:b positions:a");
  EXPECT_EQ(seen["profileFull.lead"], "kind:i length:f positions:a");
  EXPECT_EQ(seen["profileFull.ramp"], "kind:i distance:f");
  EXPECT_EQ(seen["profileFull.passes"], "mode:i count:i lastPass:f depths:a");
  EXPECT_EQ(seen["profileFull.finish"], "enabled:b allowance:f reverse:b");
  const std::string pocketKeys =
      "startDepth:f cutDepth:f passDepth:f strategy:i rasterAngle:f direction:i allowance:f "
      "profilePass:i ramp:o clearanceStepover:f";
  EXPECT_EQ(seen["pocket"], pocketKeys);
  EXPECT_EQ(seen["pocketFull"], pocketKeys + " clearanceTool:o adaptive:o passes:o finish:o");
  EXPECT_EQ(seen["pocketFull.adaptive"], "lift:f helixAngle:f");
  EXPECT_EQ(seen["drill"], "startDepth:f cutDepth:f peckDepth:f retractGap:f dwell:f");
  EXPECT_EQ(seen["vcarve"],
            "startDepth:f useFlatDepth:b flatDepth:f clearanceStrategy:i sampling:f adaptive:o");
  EXPECT_EQ(seen["engrave"], "depth:f");
  EXPECT_EQ(seen["fluting"],
            "startDepth:f cutDepth:f passDepth:f ramp:i rampLength:f smooth:b direction:i "
            "passes:o");
  EXPECT_EQ(seen["prism"], "startDepth:f depth:f passDepth:f direction:i");
  EXPECT_EQ(seen["edge"],
            "depth:f reach:f passes:i side:i direction:i lead:f allowance:f plunge:b exitHole:b "
            "clearChips:b clearEvery:f");
  EXPECT_EQ(seen["inlay"],
            "kind:i depth:f sideGap:f bottomGap:f stepHeight:f surfaceGap:f stepWidth:f "
            "passDepth:f direction:i mirror:b clearanceStrategy:i");
  EXPECT_EQ(seen["texture"],
            "startDepth:f minDepth:f maxDepth:f minLength:f maxLength:f maxOverlap:f variation:f "
            "angle:f boundaryOffset:f useSelection:b seed:i");
}

TEST(ParamsJson, RecordsSurviveAWriteAndARead) {
  ProfileParams p = defaultProfileParams();
  p.cutDepth = 12.5;
  p.side = csInside;
  p.tabs.enabled = true;
  p.tabs.positions = {{3, 0.125}, {4, 0.5}};
  p.lead.kind = lkArc;
  p.lead.positions = {{3, 0.25, 1.5}};
  p.passes = {pmByHand, 2, 0.5, {2, 4}};
  p.finish = {true, 0.4, true};
  ProfileParams q = profileParamsFromJson(profileParamsToJson(p));
  EXPECT_EQ(q.cutDepth, 12.5);
  EXPECT_EQ(q.side, csInside);
  EXPECT_TRUE(q.tabs.enabled);
  ASSERT_EQ(q.tabs.positions.size(), 2u);
  EXPECT_EQ(q.tabs.positions[1].id, 4);
  EXPECT_EQ(q.tabs.positions[1].t, 0.5);
  ASSERT_EQ(q.lead.positions.size(), 1u);
  EXPECT_EQ(q.lead.positions[0].out, 1.5);
  EXPECT_EQ(q.passes.mode, pmByHand);
  EXPECT_EQ(q.passes.depths, (std::vector<double>{2, 4}));
  EXPECT_TRUE(q.finish.reverse);
  EXPECT_EQ(q.finish.allowance, 0.4);

  PocketParams pocket = defaultPocketParams();
  pocket.clearanceTool = newTool("Big", tkEndMill, 12);
  PocketParams back = pocketParamsFromJson(pocketParamsToJson(pocket));
  ASSERT_TRUE(back.clearanceTool);
  EXPECT_EQ(back.clearanceTool->diameter, 12);
  EXPECT_EQ(back.adaptive.lift, 0.25);
  EXPECT_EQ(back.adaptive.helixAngle, 5);
  EXPECT_EQ(back.passes.mode, pmFromPassDepth);
  EXPECT_EQ(back.passes.count, 1);

  TextureParams t = textureParamsFromJson(textureParamsToJson(defaultTextureParams()));
  EXPECT_EQ(t.maxDepth, 1.5);
  EXPECT_TRUE(t.useSelection);
  EXPECT_EQ(t.seed, 1);
}

TEST(ParamsJson, StoredObjectsReadByTheForgivingRules) {
  struct Case {
    const char* json;
    std::function<void(const Json&)> check;
  };
  std::vector<Case> cases = {
      {R"({"side": 7})", [](const Json& j) { EXPECT_EQ(profileParamsFromJson(j).side, 2); }},
      {R"({"side": 256})", [](const Json& j) { EXPECT_EQ(profileParamsFromJson(j).side, 2); }},
      {R"({"side": -5})", [](const Json& j) { EXPECT_EQ(profileParamsFromJson(j).side, 0); }},
      {R"({"side": 1.0})", [](const Json& j) { EXPECT_EQ(profileParamsFromJson(j).side, 0); }},
      {R"({"side": 18446744073709551615, "direction": 9223372036854775807})",
       [](const Json& j) {
         ProfileParams p = profileParamsFromJson(j);
         EXPECT_EQ(p.side, 0);  // above int64: absent
         EXPECT_EQ(p.direction, 1);
       }},
      {R"({"cutDepth": 9, "startDepth": "2", "reverse": 1})",
       [](const Json& j) {
         ProfileParams p = profileParamsFromJson(j);
         EXPECT_EQ(p.cutDepth, 9);  // an integer in a float field
         EXPECT_EQ(p.startDepth, 0);
         EXPECT_FALSE(p.reverse);
       }},
      {R"([1, 2])",
       [](const Json& j) {
         EXPECT_EQ(profileParamsFromJson(j).cutDepth, 6);
         EXPECT_EQ(pocketParamsFromJson(j).cutDepth, 5);
         EXPECT_EQ(textureParamsFromJson(j).seed, 1);
       }},
      {R"({"passes": {"mode": 9, "count": 0, "lastPass": -1, "depths": {}}})",
       [](const Json& j) {
         PassPlan p = profileParamsFromJson(j).passes;
         EXPECT_EQ(p.mode, pmByHand);
         EXPECT_EQ(p.count, 1);
         EXPECT_EQ(p.lastPass, 0);
         EXPECT_TRUE(p.depths.empty());
       }},
      {R"({"passes": {"count": 2.5, "depths": [1, "x", 3.5]}})",
       [](const Json& j) {
         PassPlan p = profileParamsFromJson(j).passes;
         EXPECT_EQ(p.count, 1);
         EXPECT_EQ(p.depths, (std::vector<double>{1, 0, 3.5}));
       }},
      {R"({})",
       [](const Json& j) {
         PocketParams p = pocketParamsFromJson(j);
         EXPECT_EQ(p.ramp.distance, 10);
         EXPECT_EQ(p.finish.allowance, 0.25);
         EXPECT_EQ(p.passes.count, 1);
         EXPECT_FALSE(p.clearanceTool);
         EXPECT_FALSE(inlayParamsFromJson(j).mirror);  // a fresh record has it set
         EXPECT_TRUE(defaultInlayParams().mirror);
       }},
      {R"({"adaptive": {"helixAngle": 90, "lift": -1}, "strategy": 4, "profilePass": 3})",
       [](const Json& j) {
         PocketParams p = pocketParamsFromJson(j);
         EXPECT_EQ(p.adaptive.helixAngle, 45);
         EXPECT_EQ(p.adaptive.lift, 0);
         EXPECT_EQ(p.strategy, clAdaptive);
         EXPECT_EQ(p.profilePass, ppNone);
       }},
      {R"({"adaptive": {"helixAngle": 0.1}, "clearanceTool": 5, "clearanceStrategy": -1})",
       [](const Json& j) {
         VCarveParams v = vCarveParamsFromJson(j);
         EXPECT_EQ(v.adaptive.helixAngle, 0.5);
         EXPECT_FALSE(v.clearanceTool);
         EXPECT_EQ(v.clearanceStrategy, clOffset);
         EXPECT_FALSE(v.clearFromTop);
       }},
      {R"({"tabs": {"count": 3, "positions": [{"id": 2}, {"t": 0.5}, 7]},
           "lead": {"kind": 5, "positions": "none"}, "ramp": 3})",
       [](const Json& j) {
         ProfileParams p = profileParamsFromJson(j);
         EXPECT_EQ(p.tabs.count, 3);
         EXPECT_EQ(p.tabs.length, 8);
         ASSERT_EQ(p.tabs.positions.size(), 3u);
         EXPECT_EQ(p.tabs.positions[0].id, 2);
         EXPECT_EQ(p.tabs.positions[1].t, 0.5);
         EXPECT_EQ(p.tabs.positions[2].id, 0);
         EXPECT_EQ(p.lead.kind, lkArc);
         EXPECT_TRUE(p.lead.positions.empty());
         EXPECT_EQ(p.ramp.distance, 10);
       }},
      {R"({"dwell": -2, "passes": 0, "ramp": 99, "kind": 4})",
       [](const Json& j) {
         EXPECT_EQ(drillParamsFromJson(j).dwell, 0);
         EXPECT_EQ(edgeFormParamsFromJson(j).passes, 1);
         EXPECT_EQ(flutingParamsFromJson(j).ramp, frFullLength);
         EXPECT_EQ(inlayParamsFromJson(j).kind, ikMale);
       }},
      {R"({"finish": {"allowance": -0.5, "enabled": true}})",
       [](const Json& j) {
         FinishPass f = profileParamsFromJson(j).finish;
         EXPECT_EQ(f.allowance, 0);
         EXPECT_FALSE(finishPassWanted(f));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    c.check(Json::parse(c.json));
  }
  EXPECT_EQ(profileParamsFromJson(Json()).cutDepth, 6);  // an absent node
}

TEST(ParamsJson, FreshRecordsAndDefaults) {
  TextureParams fresh;
  EXPECT_EQ(fresh.maxDepth, 0);
  EXPECT_EQ(defaultTextureParams().maxLength, 30);
  EXPECT_EQ(defaultProfileParams().tabs.count, 4);
  EXPECT_EQ(defaultProfileParams().lead.length, 3);
  EXPECT_EQ(defaultFlutingParams().ramp, frBothEnds);
  EXPECT_EQ(defaultFinishPass().allowance, 0.25);
  EXPECT_EQ(defaultAdaptiveSettings().helixAngle, 5);
  EXPECT_EQ(defaultPocketParams().passes.count, 0);
}

}  // namespace
}  // namespace torlen
