// Key order and kinds: Python's json module (json_key_kinds.h).

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>

#include "support/test_support.h"
#include "toolpaths/json_key_kinds.h"
#include "toolpaths/params/params.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// Each writer's output goes through jsonKeyKinds, which gives back one string per object: its keys
// in written order, each with a kind letter. Comparing whole strings means that an added key, a
// moved key or a float written as an integer fails the test. Nested objects are looked up as
// "case.key", such as "profileFull.tabs".
TEST(ParamsJson, WritersKeepKeyOrderKindsAndConditionalKeys) {
  ProfileParams profile = defaultProfileParams();
  ProfileParams profileFull = profile;
  profileFull.passes.mode = pmEvenCount;
  profileFull.passes.count = 3;
  profileFull.finish.allowance = 0.3;  // alone makes "finish" appear
  profileFull.tabs.positions = {{7, 0.25}};
  profileFull.lead.positions = {{7, 0.5, 0.75}};
  ProfileParams profileHidden = profile;  // mode 0 without a last pass: no "passes"
  // The mode stays as copied from the default, so this count and these depths are expected to
  // vanish from the output: the test wants exactly the key string of the plain profile.
  profileHidden.passes.count = 5;
  profileHidden.passes.depths = {1, 2};
  PocketParams pocket = defaultPocketParams();
  PocketParams pocketFull = pocket;
  // The adaptive strategy is what makes "adaptive" appear; the plain pocket lacks the key. The
  // same holds for the V-carve record below, which has no clearance tool and so shows "adaptive"
  // but no "clearanceTool".
  pocketFull.strategy = clAdaptive;
  pocketFull.clearanceTool = newTool("Big", tkEndMill, 12);
  pocketFull.passes.lastPass = 0.5;
  pocketFull.finish.enabled = true;
  VCarveParams vcarve = defaultVCarveParams();
  vcarve.clearanceStrategy = clAdaptive;
  InlayParams inlay = defaultInlayParams();
  FlutingParams fluting = defaultFlutingParams();
  // A mode other than the default is needed for the fluting writer to put out "passes"; its
  // expected string below ends with that key.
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
  // Indexing the map with a name that was not produced yields an empty string, so a misspelt case
  // or a missing sub-object shows up as a failed comparison and not as an exception.
  std::map<std::string, std::string> seen = test::jsonKeyKinds(cases);
  // The letters stand for float, integer, bool, object and array. A depth with a whole value must
  // still be written as a float: the default cutDepth is 6 and has to come out as "f".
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
  // The optional keys follow the fixed ones in this order, whichever of them are present.
  EXPECT_EQ(seen["pocketFull"], pocketKeys + " clearanceTool:o passes:o finish:o adaptive:o");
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

// The fields are set away from their defaults where possible (cutDepth 12.5 against 6, for
// instance), so a reader that ignored the stored value and fell back would be caught.
TEST(ParamsJson, RecordsSurviveAWriteAndARead) {
  ProfileParams p = defaultProfileParams();
  p.cutDepth = 12.5;
  p.side = csInside;
  p.tabs.enabled = true;
  p.tabs.positions = {{3, 0.125}, {4, 0.5}};
  p.lead.kind = lkArc;
  p.lead.positions = {{3, 0.25, 1.5}};
  // Planning by hand is enough to have the plan written; with the default mode and no last pass
  // the depths would be lost on the way.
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

  // Only the tool is changed here, so "adaptive" and "passes" are left out by the writer and the
  // checks below see what the reader fills in for them.
  PocketParams pocket = defaultPocketParams();
  pocket.clearanceTool = newTool("Big", tkEndMill, 12);
  PocketParams back = pocketParamsFromJson(pocketParamsToJson(pocket));
  ASSERT_TRUE(back.clearanceTool);
  EXPECT_EQ(back.clearanceTool->diameter, 12);
  EXPECT_EQ(back.adaptive.lift, 0.25);
  EXPECT_EQ(back.adaptive.helixAngle, 5);
  EXPECT_EQ(back.passes.mode, pmFromPassDepth);
  // This is not the value that was written from: a default pocket holds a count of 0, but the plan
  // is left out and an absent plan reads with a count of 1.
  EXPECT_EQ(back.passes.count, 1);

  TextureParams t = textureParamsFromJson(textureParamsToJson(defaultTextureParams()));
  EXPECT_EQ(t.maxDepth, 1.5);
  EXPECT_TRUE(t.useSelection);
  EXPECT_EQ(t.seed, 1);
}

// Each row pairs a JSON text with checks on what the readers make of it. Out-of-range numbers are
// clamped, values of the wrong kind count as absent, and one bad field leaves its neighbours
// alone. Several rows feed the same text to different readers, which pick out their own keys.
TEST(ParamsJson, StoredObjectsReadByTheForgivingRules) {
  struct Case {
    const char* json;
    std::function<void(const Json&)> check;
  };
  // Sides run from 0 to 2, so 7 becomes 2 and -5 becomes 0. The value 256 checks that clamping
  // comes before any narrowing: cut to one byte first, it would be 0 instead of 2. A float such as
  // 1.0 is not taken as an integer, even though its value is whole.
  std::vector<Case> cases = {
      {R"({"side": 7})", [](const Json& j) { EXPECT_EQ(profileParamsFromJson(j).side, 2); }},
      {R"({"side": 256})", [](const Json& j) { EXPECT_EQ(profileParamsFromJson(j).side, 2); }},
      {R"({"side": -5})", [](const Json& j) { EXPECT_EQ(profileParamsFromJson(j).side, 0); }},
      {R"({"side": 1.0})", [](const Json& j) { EXPECT_EQ(profileParamsFromJson(j).side, 0); }},
      {R"({"side": 18446744073709551615, "direction": 9223372036854775807})",
       [](const Json& j) {
         // The side is 2^64 - 1, while the direction is 2^63 - 1, the largest value an int64
         // holds. The latter therefore counts as an integer and is clamped to the last direction,
         // 1; narrowed to 32 bits before the clamp it would turn into -1 and end as 0.
         ProfileParams p = profileParamsFromJson(j);
         EXPECT_EQ(p.side, 0);  // above int64: absent
         EXPECT_EQ(p.direction, 1);
       }},
      {R"({"cutDepth": 9, "startDepth": "2", "reverse": 1})",
       [](const Json& j) {
         // Integers are accepted for floats, but nothing else is converted: the string "2" is not
         // parsed and the number 1 is not taken as true.
         ProfileParams p = profileParamsFromJson(j);
         EXPECT_EQ(p.cutDepth, 9);  // an integer in a float field
         EXPECT_EQ(p.startDepth, 0);
         EXPECT_FALSE(p.reverse);
       }},
      {R"([1, 2])",
       [](const Json& j) {
         // A node that is not an object gives the operation's whole default record.
         EXPECT_EQ(profileParamsFromJson(j).cutDepth, 6);
         EXPECT_EQ(pocketParamsFromJson(j).cutDepth, 5);
         EXPECT_EQ(textureParamsFromJson(j).seed, 1);
       }},
      {R"({"passes": {"mode": 9, "count": 0, "lastPass": -1, "depths": {}}})",
       [](const Json& j) {
         // The mode is clamped to the last one, the count is raised to at least 1 and the last
         // pass to at least 0. An object in place of the depth array gives an empty list.
         PassPlan p = profileParamsFromJson(j).passes;
         EXPECT_EQ(p.mode, pmByHand);
         EXPECT_EQ(p.count, 1);
         EXPECT_EQ(p.lastPass, 0);
         EXPECT_TRUE(p.depths.empty());
       }},
      {R"({"passes": {"count": 2.5, "depths": [1, "x", 3.5]}})",
       [](const Json& j) {
         // A depth of the wrong kind becomes 0 but keeps its place, so the entries after it do not
         // shift: 3.5 stays third.
         PassPlan p = profileParamsFromJson(j).passes;
         EXPECT_EQ(p.count, 1);
         EXPECT_EQ(p.depths, (std::vector<double>{1, 0, 3.5}));
       }},
      {R"({})",
       [](const Json& j) {
         // An empty object still gets defaults for its missing sub-objects, while the missing bool
         // "mirror" reads as false. That differs from a node that is no object at all, where the
         // default record is returned with mirror set.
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
         // The helix angle is held between 0.5 and 45 degrees and the lift at 0 or more; the next
         // row tests the lower end of the angle with 0.1.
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
         // Position entries are kept even when incomplete or not objects, so three entries in give
         // three out, and the last one, 7, reads with id 0. Inside a tabs object that is present,
         // the missing length still takes its default of 8.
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
         // "passes" is a plain number for an edge form, where 0 is raised to 1. The other keys are
         // clamped by the reader that owns them.
         EXPECT_EQ(drillParamsFromJson(j).dwell, 0);
         EXPECT_EQ(edgeFormParamsFromJson(j).passes, 1);
         EXPECT_EQ(flutingParamsFromJson(j).ramp, frFullLength);
         EXPECT_EQ(inlayParamsFromJson(j).kind, ikMale);
       }},
      {R"({"rasterAngle": -90, "angle": 360})",
       [](const Json& j) {
         // Angles are wrapped into the range from 0 up to but not including 360, not clamped: -90
         // + 360 = 270, and 360 itself becomes 0.
         EXPECT_EQ(pocketParamsFromJson(j).rasterAngle, 270);
         EXPECT_EQ(textureParamsFromJson(j).angle, 0);
       }},
      {R"({"rasterAngle": 725.5, "angle": -1e-20})",
       [](const Json& j) {
         // Two full turns come off: 725.5 - 720 = 5.5.
         EXPECT_EQ(pocketParamsFromJson(j).rasterAngle, 5.5);
         EXPECT_EQ(textureParamsFromJson(j).angle, 0);  // 360 - 1e-20 rounds to 360
       }},
      {R"({"rasterAngle": "inf", "passes": "x", "finish": null, "adaptive": [], "ramp": "kind"})",
       [](const Json& j) {
         // Sub-objects of the wrong kind, null included, read just as if they were absent.
         PocketParams p = pocketParamsFromJson(j);
         EXPECT_EQ(p.rasterAngle, 0);
         EXPECT_EQ(p.passes.count, 1);
         EXPECT_EQ(p.finish.allowance, 0.25);
         EXPECT_EQ(p.adaptive.helixAngle, 5);
         EXPECT_EQ(p.ramp.distance, 10);
       }},
      {R"({"clearanceTool": {"diameter": "wide"}, "strategy": 2})",
       [](const Json& j) {
         // A damaged tool object is still read as a tool: reported, not dropped as none.
         ASSERT_TRUE(pocketParamsFromJson(j).clearanceTool);
         ASSERT_TRUE(vCarveParamsFromJson(j).clearanceTool);
         ASSERT_TRUE(inlayParamsFromJson(j).clearanceTool);
         EXPECT_EQ(pocketParamsFromJson(j).clearanceTool->diameter, 0);
       }},
      {R"({"clearanceTool": [], "passes": {"mode": 1, "count": 99999999999999999999}})",
       [](const Json& j) {
         // An array is not taken as a tool, unlike the object with a bad diameter above. The mode
         // beside the unusable count is still honoured.
         PocketParams p = pocketParamsFromJson(j);
         EXPECT_FALSE(p.clearanceTool);
         EXPECT_EQ(p.passes.mode, pmEvenCount);
         EXPECT_EQ(p.passes.count, 1);  // beyond 64 bits: not an integer
       }},
      {R"("text")",
       [](const Json& j) {
         // A bare string is valid JSON but no object, so the default records come back; mirror is
         // true here, whereas an empty object gives false.
         EXPECT_EQ(vCarveParamsFromJson(j).sampling, 0);
         EXPECT_EQ(inlayParamsFromJson(j).depth, 4);
         EXPECT_TRUE(inlayParamsFromJson(j).mirror);
         EXPECT_EQ(flutingParamsFromJson(j).ramp, frBothEnds);
       }},
      {R"({"finish": {"allowance": -0.5, "enabled": true}})",
       [](const Json& j) {
         // The clamp leaves an allowance of 0, and a pass with nothing to take off is not wanted
         // even though it is enabled.
         FinishPass f = profileParamsFromJson(j).finish;
         EXPECT_EQ(f.allowance, 0);
         EXPECT_FALSE(finishPassWanted(f));
       }},
  };
  // The trace puts the JSON text into any failure message. Json::parse throws on malformed text,
  // so the rows must be well-formed JSON, however odd their contents.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    c.check(Json::parse(c.json));
  }
  EXPECT_EQ(profileParamsFromJson(Json()).cutDepth, 6);  // an absent node
}

// Random records of every operation: what is written reads back field by field, floats bit for
// bit, but for the sub-objects the writers leave out, which read as their defaults.
TEST(ParamsJson, RandomRecordsRoundTripBitForBit) {
  // The fixed seed repeats the same records from run to run. All values come from this one
  // generator, so adding or removing a draw changes the records that follow it.
  std::mt19937_64 rng(23);
  // The ranges respect the readers' limits, or clamping would break the exact comparison: len may
  // be negative and is for fields read unclamped, pos is for those that must not fall below 0, and
  // angle stays below 360 so that wrapping leaves it alone.
  std::uniform_real_distribution<double> len(-50, 50), pos(0, 50), angle(0, 360);
  std::uniform_int_distribution<int> pick(0, 4);
  // The draws 0, 2 and 4 count as true, so a flag is set three times in five.
  auto flag = [&] { return pick(rng) % 2 == 0; };
  // The count is 1 to 5, above the reader's floor of 1. The last pass is 0 in two draws out of
  // five, so that plans the writer leaves out occur along with those it stores.
  auto plan = [&] {
    PassPlan p;
    p.mode = static_cast<PassMode>(pick(rng) % 3);
    p.count = 1 + pick(rng);
    p.lastPass = pick(rng) < 2 ? 0 : pos(rng);
    for (int i = pick(rng); i > 0; --i) p.depths.push_back(len(rng));
    return p;
  };
  auto read = [](PassPlan p) {  // what a reader gives when the writer left "passes" out
    // For example, the default mode with count 4, last pass 0 and two depths is expected back with
    // count 1 and no depths. The condition has to match the one the writers use.
    if (p.mode == pmFromPassDepth && !(p.lastPass > 0)) p = PassPlan{pmFromPassDepth, 1, 0, {}};
    return p;
  };
  auto expectPlan = [](const PassPlan& a, const PassPlan& b) {
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.lastPass), std::bit_cast<std::uint64_t>(b.lastPass));
    EXPECT_EQ(a.depths, b.depths);
  };
  // Comparing the bits is stricter than ==: it tells 0.0 from -0.0 and would show a loss in the
  // last digit of the written number.
  auto same = [](double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    PocketParams p;
    p.startDepth = len(rng);
    p.cutDepth = len(rng);
    p.passDepth = len(rng);
    p.strategy = static_cast<ClearStrategy>(pick(rng) % 3);
    p.rasterAngle = angle(rng);
    p.direction = static_cast<CutDirection>(pick(rng) % 2);
    p.allowance = len(rng);
    p.profilePass = static_cast<ProfilePassOrder>(pick(rng) % 3);
    p.ramp = {static_cast<RampKind>(pick(rng) % 3), len(rng)};
    if (flag()) p.clearanceTool = newTool("Big", tkEndMill, pos(rng));
    p.clearanceStepover = len(rng);
    p.passes = plan();
    // Two rounds in five use the default finish pass, which must come back the same whether the
    // writer stores it or the reader supplies it.
    p.finish = pick(rng) < 2 ? defaultFinishPass() : FinishPass{flag(), pos(rng), flag()};
    // The angle stays within the reader's limits: 0.5 + 50 * 0.89 = 45 is the upper bound.
    p.adaptive = {pos(rng), 0.5 + pos(rng) * 0.89};
    PocketParams q = pocketParamsFromJson(pocketParamsToJson(p));
    for (auto [a, b] : {std::pair{p.startDepth, q.startDepth},
                        {p.cutDepth, q.cutDepth},
                        {p.passDepth, q.passDepth},
                        {p.rasterAngle, q.rasterAngle},
                        {p.allowance, q.allowance},
                        {p.ramp.distance, q.ramp.distance},
                        {p.clearanceStepover, q.clearanceStepover},
                        {p.finish.allowance, q.finish.allowance}})
      EXPECT_TRUE(same(a, b)) << a << " read as " << b;
    EXPECT_EQ(q.strategy, p.strategy);
    EXPECT_EQ(q.direction, p.direction);
    EXPECT_EQ(q.profilePass, p.profilePass);
    EXPECT_EQ(q.ramp.kind, p.ramp.kind);
    // The negations compare only whether a tool is present, since reading makes a new one. The
    // assertion must come before the diameters, because the pointer is followed there.
    ASSERT_EQ(!q.clearanceTool, !p.clearanceTool);
    if (p.clearanceTool) {
      EXPECT_TRUE(same(q.clearanceTool->diameter, p.clearanceTool->diameter));
    }
    expectPlan(q.passes, read(p.passes));
    EXPECT_EQ(q.finish.enabled, p.finish.enabled);
    EXPECT_EQ(q.finish.reverse, p.finish.reverse);
    // The settings are stored only with the adaptive strategy; otherwise the random ones are
    // dropped and the defaults are expected.
    AdaptiveSettings a = p.strategy == clAdaptive ? p.adaptive : defaultAdaptiveSettings();
    EXPECT_TRUE(same(q.adaptive.lift, a.lift));
    EXPECT_TRUE(same(q.adaptive.helixAngle, a.helixAngle));

    VCarveParams v;
    v.startDepth = len(rng);
    v.useFlatDepth = flag();
    v.flatDepth = len(rng);
    if (flag()) v.clearanceTool = newTool("Mill", tkEndMill, pos(rng));
    v.clearanceStrategy = static_cast<ClearStrategy>(pick(rng) % 3);
    v.sampling = len(rng);
    v.clearFromTop = true;  // never stored
    v.adaptive = {pos(rng), 0.5 + pos(rng) * 0.89};
    VCarveParams w = vCarveParamsFromJson(vCarveParamsToJson(v));
    EXPECT_TRUE(same(w.startDepth, v.startDepth) && same(w.flatDepth, v.flatDepth) &&
                same(w.sampling, v.sampling));
    EXPECT_EQ(w.useFlatDepth, v.useFlatDepth);
    EXPECT_EQ(w.clearanceStrategy, v.clearanceStrategy);
    EXPECT_EQ(!w.clearanceTool, !v.clearanceTool);
    EXPECT_FALSE(w.clearFromTop);
    a = v.clearanceStrategy == clAdaptive ? v.adaptive : defaultAdaptiveSettings();
    EXPECT_TRUE(same(w.adaptive.lift, a.lift) && same(w.adaptive.helixAngle, a.helixAngle));

    ProfileParams f;
    f.startDepth = len(rng);
    f.side = static_cast<CutSide>(pick(rng) % 3);
    // The values follow the field order of the record. Exactly one tab position, and one lead
    // position below, is made so that the first entry can be compared after reading.
    f.tabs = {flag(), 1 + pick(rng), pos(rng), pos(rng), flag(), flag(), {{pick(rng), pos(rng)}}};
    f.lead = {static_cast<LeadKind>(pick(rng) % 3), pos(rng), {{pick(rng), pos(rng), pos(rng)}}};
    f.reverse = flag();
    f.passes = plan();
    ProfileParams g = profileParamsFromJson(profileParamsToJson(f));
    EXPECT_TRUE(same(g.startDepth, f.startDepth));
    EXPECT_EQ(g.side, f.side);
    EXPECT_EQ(g.tabs.count, f.tabs.count);
    EXPECT_TRUE(same(g.tabs.height, f.tabs.height) &&
                same(g.tabs.positions[0].t, f.tabs.positions[0].t));
    EXPECT_TRUE(same(g.lead.positions[0].out, f.lead.positions[0].out));
    EXPECT_EQ(g.reverse, f.reverse);
    expectPlan(g.passes, read(f.passes));

    // Braced lists are evaluated from left to right, so the draws reach the fields in a fixed
    // order. The dwell is drawn from pos because its reader raises negative values to 0.
    DrillParams d{len(rng), len(rng), len(rng), len(rng), pos(rng)};
    DrillParams e = drillParamsFromJson(drillParamsToJson(d));
    EXPECT_TRUE(same(e.startDepth, d.startDepth) && same(e.peckDepth, d.peckDepth) &&
                same(e.retractGap, d.retractGap) && same(e.dwell, d.dwell));
    FlutingParams fl{len(rng),
                     len(rng),
                     len(rng),
                     static_cast<FlutingRamp>(pick(rng)),
                     len(rng),
                     flag(),
                     static_cast<CutDirection>(pick(rng) % 2),
                     plan()};
    FlutingParams fm = flutingParamsFromJson(flutingParamsToJson(fl));
    EXPECT_TRUE(same(fm.rampLength, fl.rampLength));
    EXPECT_EQ(fm.ramp, fl.ramp);
    EXPECT_EQ(fm.smooth, fl.smooth);
    expectPlan(fm.passes, read(fl.passes));
    PrismParams pr{len(rng), len(rng), len(rng), static_cast<CutDirection>(pick(rng) % 2), plan()};
    PrismParams ps = prismCarveParamsFromJson(prismCarveParamsToJson(pr));
    EXPECT_TRUE(same(ps.depth, pr.depth));
    EXPECT_EQ(ps.direction, pr.direction);
    expectPlan(ps.passes, read(pr.passes));
    // The pass count starts at 1, as 0 would be raised to 1 on reading and the records would
    // differ.
    EdgeFormParams ed{len(rng),
                      len(rng),
                      1 + pick(rng),
                      static_cast<CutSide>(pick(rng) % 3),
                      static_cast<CutDirection>(pick(rng) % 2),
                      len(rng),
                      len(rng),
                      flag(),
                      flag(),
                      flag(),
                      len(rng)};
    EdgeFormParams ee = edgeFormParamsFromJson(edgeFormParamsToJson(ed));
    // Comparing the two texts covers all the written keys at once. A field the writer forgot would
    // be missing from both texts, so the next line also checks two fields against the original
    // record.
    EXPECT_EQ(edgeFormParamsToJson(ee).dump(), edgeFormParamsToJson(ed).dump());
    EXPECT_TRUE(same(ee.clearEvery, ed.clearEvery) && same(ee.lead, ed.lead));
    InlayParams in;
    in.kind = static_cast<InlayKind>(pick(rng) % 2);
    in.depth = len(rng);
    in.stepWidth = len(rng);
    in.mirror = flag();
    in.clearanceStrategy = static_cast<ClearStrategy>(pick(rng) % 3);
    InlayParams io = inlayParamsFromJson(inlayParamsToJson(in));
    EXPECT_EQ(io.kind, in.kind);
    EXPECT_EQ(io.mirror, in.mirror);
    EXPECT_TRUE(same(io.depth, in.depth) && same(io.stepWidth, in.stepWidth));
    // The seed uses all 64 bits and may be negative, so it must travel as an integer: a double
    // holds only 53 bits exactly and would change most such seeds.
    TextureParams t{len(rng),
                    len(rng),
                    len(rng),
                    len(rng),
                    len(rng),
                    len(rng),
                    len(rng),
                    angle(rng),
                    len(rng),
                    flag(),
                    static_cast<std::int64_t>(rng())};
    TextureParams u = textureParamsFromJson(textureParamsToJson(t));
    EXPECT_TRUE(same(u.angle, t.angle) && same(u.variation, t.variation));
    EXPECT_EQ(u.seed, t.seed);
    EngraveParams en{len(rng)};
    EXPECT_TRUE(same(engraveParamsFromJson(engraveParamsToJson(en)).depth, en.depth));
  }
}

// The table covers the six pairs of side and direction. Conventional gives the opposite of climb,
// inside the opposite of outside, and a cut on the line behaves like an inside one. Setting
// reverse must then flip whatever the pair gave.
TEST(ParamsJson, RunDirectionAndSideNormal) {
  struct Case {
    CutSide side;
    CutDirection direction;
    bool reversed;
  };
  for (Case c : {Case{csOutside, cdClimb, false}, Case{csOutside, cdConventional, true},
                 Case{csInside, cdClimb, true}, Case{csInside, cdConventional, false},
                 Case{csOnLine, cdClimb, true}, Case{csOnLine, cdConventional, false}}) {
    ProfileParams p;
    p.side = c.side;
    p.direction = c.direction;
    EXPECT_EQ(profileRunsReversed(p), c.reversed) << int(c.side) << int(c.direction);
    p.reverse = true;
    EXPECT_EQ(profileRunsReversed(p), !c.reversed) << int(c.side) << int(c.direction);
  }
  // For the unit direction (0.6, 0.8) the left normal is (-0.8, 0.6) and the right one (0.8,
  // -0.6). Equal flags give the left normal and differing flags the right. Exact comparison works
  // because the components are only swapped and negated.
  Vec2 d{0.6, 0.8};
  EXPECT_EQ(sideNormal(true, d, true), (Vec2{-0.8, 0.6}));
  EXPECT_EQ(sideNormal(false, d, false), (Vec2{-0.8, 0.6}));
  EXPECT_EQ(sideNormal(true, d, false), (Vec2{0.8, -0.6}));
  EXPECT_EQ(sideNormal(false, d, true), (Vec2{0.8, -0.6}));
}

// A record built without its default function is not the default: a fresh texture has maxDepth 0,
// while defaultTextureParams gives 1.5.
TEST(ParamsJson, FreshRecordsAndDefaults) {
  TextureParams fresh;
  EXPECT_EQ(fresh.maxDepth, 0);
  EXPECT_EQ(defaultTextureParams().maxLength, 30);
  EXPECT_EQ(defaultProfileParams().tabs.count, 4);
  EXPECT_EQ(defaultProfileParams().lead.length, 3);
  EXPECT_EQ(defaultFlutingParams().ramp, frBothEnds);
  EXPECT_EQ(defaultFinishPass().allowance, 0.25);
  EXPECT_EQ(defaultAdaptiveSettings().helixAngle, 5);
  // The 0 holds only for the record in memory; written out and read back, the count becomes 1.
  EXPECT_EQ(defaultPocketParams().passes.count, 0);
}

}  // namespace
}  // namespace torlen
