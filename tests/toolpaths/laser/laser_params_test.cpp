/*
 * Checks the laser cut, fill and picture parameter records: their defaults, how a cut record is
 * copied and destroyed, and how all three are written to JSON and read back. The expectSame
 * overloads compare two records field by field, and both the round-trip test and the
 * forgiving-read test rely on them. The reading test walks a table that pairs a JSON text with a
 * closure holding its expectations. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

#include "toolpaths/json_key_kinds.h"
#include "toolpaths/laser/laser.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// Compares the 64-bit patterns, which is stricter than ==: 0.0 and -0.0 differ, and a NaN matches
// a NaN of the same pattern. A write that dropped the last digits, turning 0.1 + 0.2 into 0.3,
// would fail here.
bool sameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The fields are listed by hand, so a field added to LaserCutParams goes unchecked until it gets a
// line here. Doubles go through sameBits, everything else through ==.
void expectSame(const LaserCutParams& a, const LaserCutParams& b) {
  EXPECT_EQ(a.side, b.side);
  EXPECT_EQ(a.direction, b.direction);
  EXPECT_EQ(a.passes, b.passes);
  EXPECT_TRUE(sameBits(a.zOffset, b.zOffset));
  EXPECT_TRUE(sameBits(a.simDepth, b.simDepth));
  EXPECT_EQ(a.wobble, b.wobble);
  EXPECT_TRUE(sameBits(a.wobbleStep, b.wobbleStep));
  EXPECT_TRUE(sameBits(a.wobbleSize, b.wobbleSize));
  EXPECT_EQ(a.perforate, b.perforate);
  EXPECT_TRUE(sameBits(a.perfCut, b.perfCut));
  EXPECT_TRUE(sameBits(a.perfSkip, b.perfSkip));
  EXPECT_EQ(a.tabs, b.tabs);
  EXPECT_TRUE(sameBits(a.tabSize, b.tabSize));
  EXPECT_EQ(a.tabCount, b.tabCount);
  EXPECT_EQ(a.tabsBySpacing, b.tabsBySpacing);
  EXPECT_TRUE(sameBits(a.tabSpacing, b.tabSpacing));
  EXPECT_EQ(a.tabCountMax, b.tabCountMax);
  EXPECT_TRUE(sameBits(a.tabPower, b.tabPower));
  EXPECT_EQ(a.skipInnerTabs, b.skipInnerTabs);
  EXPECT_EQ(a.manualTabs, b.manualTabs);
  // Fatal on purpose: it returns before the loop can index past the end of the shorter list. It
  // leaves only this function, so the calling test carries on, but the fields below stay
  // uncompared.
  ASSERT_EQ(a.tabPositions.size(), b.tabPositions.size());
  for (std::size_t i = 0; i < a.tabPositions.size(); ++i) {
    EXPECT_EQ(a.tabPositions[i].id, b.tabPositions[i].id);
    EXPECT_TRUE(sameBits(a.tabPositions[i].t, b.tabPositions[i].t));
  }
  EXPECT_EQ(a.innerFirst, b.innerFirst);
  EXPECT_EQ(a.shortestTravel, b.shortestTravel);
  EXPECT_EQ(a.allowReverse, b.allowReverse);
  EXPECT_EQ(a.bestStart, b.bestStart);
  EXPECT_EQ(a.startAtCorner, b.startAtCorner);
  EXPECT_EQ(a.removeOverlaps, b.removeOverlaps);
  EXPECT_TRUE(sameBits(a.overlapDist, b.overlapDist));
}

// As with the cut overload, a new field needs its own line; the compiler picks the overload from
// the record type.
void expectSame(const LaserFillParams& a, const LaserFillParams& b) {
  EXPECT_TRUE(sameBits(a.angle, b.angle));
  EXPECT_EQ(a.bidirectional, b.bidirectional);
  EXPECT_EQ(a.crosshatch, b.crosshatch);
  EXPECT_EQ(a.outline, b.outline);
  EXPECT_TRUE(sameBits(a.zOffset, b.zOffset));
  EXPECT_TRUE(sameBits(a.simDepth, b.simDepth));
  EXPECT_EQ(a.pattern, b.pattern);
  EXPECT_EQ(a.passes, b.passes);
  EXPECT_TRUE(sameBits(a.angleStep, b.angleStep));
  EXPECT_EQ(a.eachShape, b.eachShape);
  EXPECT_EQ(a.floodFill, b.floodFill);
  EXPECT_TRUE(sameBits(a.rampLength, b.rampLength));
  EXPECT_EQ(a.rampOuter, b.rampOuter);
  EXPECT_TRUE(sameBits(a.minPower, b.minPower));
}

// The two powers are compared as stored, so a record whose minimum and maximum were put in order
// on reading would not match one that holds them swapped.
void expectSame(const LaserPictureParams& a, const LaserPictureParams& b) {
  EXPECT_TRUE(sameBits(a.minPower, b.minPower));
  EXPECT_TRUE(sameBits(a.maxPower, b.maxPower));
  EXPECT_EQ(a.invert, b.invert);
  EXPECT_TRUE(sameBits(a.gamma, b.gamma));
  EXPECT_EQ(a.bidirectional, b.bidirectional);
  EXPECT_EQ(a.skipWhite, b.skipWhite);
  EXPECT_TRUE(sameBits(a.zOffset, b.zOffset));
  EXPECT_TRUE(sameBits(a.simDepth, b.simDepth));
}

TEST(LaserParams, DefaultsAndCopies) {
  LaserCutParams cut = defaultLaserCutParams();
  EXPECT_EQ(cut.side, csOnLine);
  EXPECT_EQ(cut.passes, 1);
  EXPECT_EQ(cut.simDepth, 0);
  // Exact equality is fine for 0.05, because the same decimal literal rounds to the same double on
  // both sides.
  EXPECT_EQ(cut.wobbleStep, 0.05);
  EXPECT_EQ(cut.tabCount, 4);
  EXPECT_EQ(cut.tabCountMax, 10);
  EXPECT_EQ(cut.tabSpacing, 50);
  EXPECT_TRUE(cut.innerFirst);
  EXPECT_TRUE(cut.shortestTravel);
  EXPECT_EQ(cut.overlapDist, 0.025);
  EXPECT_EQ(defaultLaserFillParams().simDepth, 0.3);
  EXPECT_TRUE(defaultLaserFillParams().bidirectional);
  EXPECT_EQ(defaultLaserPictureParams().maxPower, 100);
  EXPECT_TRUE(defaultLaserPictureParams().skipWhite);

  LaserCutParams source = cut;
  source.tabPositions = {{3, 0.5}, {4, 0.75}};
  // The destination starts with an entry of its own, so the expected size of 2 shows that copying
  // replaces the list; appending would give 3.
  LaserCutParams copy = defaultLaserCutParams();
  copy.tabPositions = {{9, 0.1}};
  copyLaserCutParams(copy, source);
  source.tabPositions[0].id = 99;  // the copy owns its own sequence
  EXPECT_EQ(copy.tabPositions.size(), 2u);
  EXPECT_EQ(copy.tabPositions[0].id, 3);
  // The record is a local that is still in scope, so it may be read after this call, which must
  // leave the list empty.
  destroyLaserCutParams(copy);
  EXPECT_TRUE(copy.tabPositions.empty());
}

TEST(LaserParams, WritersKeepKeyOrderAndKinds) {
  LaserCutParams cut = defaultLaserCutParams();
  // The second t is a whole number on purpose: it must still be written as 1.0, so that its kind
  // stays float.
  cut.tabPositions = {{7, 0.25}, {8, 1}};
  // The cut record is written both without and with tab positions, because its keys must not
  // depend on whether the list is empty.
  std::map<std::string, std::string> seen = test::jsonKeyKinds({
      {"cut", laserCutParamsToJson(defaultLaserCutParams())},
      {"cutTabs", laserCutParamsToJson(cut)},
      {"fill", laserFillParamsToJson(defaultLaserFillParams())},
      {"picture", laserPictureParamsToJson(defaultLaserPictureParams())},
  });
  // One key:kind pair for each member in written order, with i for integer, f for float, b for
  // boolean and a for array. Comparing the whole string catches a missing, extra, renamed, moved
  // or retyped key at once.
  const std::string cutKeys =
      "side:i direction:i passes:i zOffset:f simDepth:f wobble:b wobbleStep:f wobbleSize:f "
      "perforate:b perfCut:f perfSkip:f tabs:b tabSize:f tabCount:i tabsBySpacing:b "
      "tabSpacing:f tabCountMax:i tabPower:f skipInnerTabs:b manualTabs:b tabPositions:a "
      "innerFirst:b shortestTravel:b allowReverse:b bestStart:b startAtCorner:b "
      "removeOverlaps:b overlapDist:f";
  // Indexing the map with an absent name would insert an empty string, so a lost record shows up
  // as a plain mismatch.
  EXPECT_EQ(seen["cut"], cutKeys);
  EXPECT_EQ(seen["cutTabs"], cutKeys);
  // Kinds matter because the readers are uneven: an integer is accepted for a double, but a float
  // such as 3.0 is refused for an integer field.
  EXPECT_EQ(seen["fill"],
            "angle:f bidirectional:b crosshatch:b outline:b zOffset:f simDepth:f pattern:i "
            "passes:i angleStep:f eachShape:b floodFill:b rampLength:f rampOuter:b minPower:f");
  EXPECT_EQ(seen["picture"],
            "minPower:f maxPower:f invert:b gamma:f bidirectional:b skipWhite:b zOffset:f "
            "simDepth:f");
  // Positions: {"id": integer, "t": float}, in order; none gives an empty array.
  Json positions = laserCutParamsToJson(cut)["tabPositions"];
  EXPECT_EQ(positions.dump(), R"([{"id":7,"t":0.25},{"id":8,"t":1.0}])");
  EXPECT_EQ(laserCutParamsToJson(defaultLaserCutParams())["tabPositions"].dump(), "[]");
}

// A field that the writer or the reader forgot would come back as its default, so values such as
// passes 7 and innerFirst false are set away from the defaults of 1 and true.
TEST(LaserParams, RecordsSurviveAWriteAndARead) {
  LaserCutParams cut;
  cut.side = csInside;
  cut.direction = cdConventional;
  cut.passes = 7;
  // One third has no finite binary or decimal form, so it survives only if the text carries enough
  // digits to restore the exact double.
  cut.zOffset = -1.0 / 3;
  cut.simDepth = 0.1 + 0.2;
  cut.wobble = true;
  cut.wobbleStep = 0.07;
  // Needs an exponent in the text; a fixed number of decimals would turn it into 0.
  cut.wobbleSize = 1e-300;
  cut.perforate = true;
  cut.perfCut = 2.5;
  cut.perfSkip = 0.3;
  cut.tabs = true;
  cut.tabSize = 1.25;
  // 2^63 - 1 has no exact double, so this value would change if the integer passed through
  // floating point on the way.
  cut.tabCount = std::numeric_limits<std::int64_t>::max();
  cut.tabsBySpacing = true;
  cut.tabSpacing = 33.3;
  cut.tabCountMax = 12;
  cut.tabPower = 12.5;
  cut.skipInnerTabs = true;
  cut.manualTabs = true;
  // Covers a negative id and the smallest int64, and expectSame also checks that the entries keep
  // their order.
  cut.tabPositions = {{-4, 0.1}, {std::numeric_limits<std::int64_t>::min(), 1.0 / 7}};
  cut.innerFirst = false;
  cut.shortestTravel = false;
  cut.allowReverse = true;
  cut.bestStart = true;
  cut.startAtCorner = true;
  cut.removeOverlaps = true;
  cut.overlapDist = 0.0125;
  // Through the text, as the project file stores it.
  expectSame(laserCutParamsFromJson(Json::parse(laserCutParamsToJson(cut).dump())), cut);
  // This one skips the text and reads the JSON value straight from the writer.
  expectSame(laserCutParamsFromJson(laserCutParamsToJson(defaultLaserCutParams())),
             defaultLaserCutParams());

  LaserFillParams fill;
  // The largest double below 360. Reading wraps angles into 0 to 360, and this one must come back
  // untouched, neither rounded up to 360 nor wrapped to 0.
  fill.angle = 359.99999999999994;
  fill.bidirectional = false;
  fill.crosshatch = true;
  fill.outline = true;
  fill.zOffset = 0.5;
  fill.simDepth = 1.0 / 9;
  fill.pattern = lfRings;
  fill.passes = 3;
  // The step keeps its sign, unlike angle, where a stored -90 is read as 270.
  fill.angleStep = -15;
  fill.eachShape = true;
  fill.floodFill = true;
  fill.rampLength = 2.2;
  fill.rampOuter = true;
  fill.minPower = 17.5;
  expectSame(laserFillParamsFromJson(Json::parse(laserFillParamsToJson(fill).dump())), fill);

  LaserPictureParams picture;
  picture.minPower = 80;  // above the maximum: kept, the generator orders them
  picture.maxPower = 20;
  picture.invert = true;
  picture.gamma = 2.2;
  picture.bidirectional = false;
  picture.skipWhite = false;
  picture.zOffset = -0.25;
  picture.simDepth = 0;
  expectSame(laserPictureParamsFromJson(Json::parse(laserPictureParamsToJson(picture).dump())),
             picture);
}

TEST(LaserParams, StoredObjectsReadByTheForgivingRules) {
  // Pairs a text with its expectations; the check receives the parsed value and calls whichever
  // readers it needs.
  struct Case {
    const char* json;
    std::function<void(const Json&)> check;
  };
  // For texts without a usable key: all three readers must return their plain defaults. The cases
  // below use it for an empty object and for values that are not objects at all.
  auto defaults = [](const Json& j) {
    expectSame(laserCutParamsFromJson(j), defaultLaserCutParams());
    expectSame(laserFillParamsFromJson(j), defaultLaserFillParams());
    expectSame(laserPictureParamsFromJson(j), defaultLaserPictureParams());
  };
  // Reads the whole record anew on each call. Cut and fill can read the same object because keys
  // that belong to the other record are ignored.
  auto cut = [](const Json& j) { return laserCutParamsFromJson(j); };
  auto fill = [](const Json& j) { return laserFillParamsFromJson(j); };
  std::vector<Case> cases = {
      {"{}", defaults},
      {"null", defaults},
      {"[1, 2]", defaults},
      {R"("side")", defaults},
      {"3.5", defaults},
      {R"({"side": 7, "direction": 5})",
       [&](const Json& j) {
         // Too large a number is clamped to the last choice. The direction shows it best: 5 gives
         // cdConventional, while the default is cdClimb.
         EXPECT_EQ(cut(j).side, csOnLine);
         EXPECT_EQ(cut(j).direction, cdConventional);
       }},
      {R"({"side": -1})", [&](const Json& j) { EXPECT_EQ(cut(j).side, csOutside); }},
      // Clamped in 64 bits, not wrapped by the byte.
      {R"({"side": 256, "direction": 257})",
       [&](const Json& j) {
         // 256 cut down to a byte would be 0, so the range check has to see the full number to
         // arrive at the top value.
         EXPECT_EQ(cut(j).side, csOnLine);
         EXPECT_EQ(cut(j).direction, cdConventional);
       }},
      {R"({"side": 1.0, "passes": 3.0, "tabCount": "6", "direction": true})",
       [&](const Json& j) {
         EXPECT_EQ(cut(j).side, csOnLine);  // a float is not an integer
         // No conversion between kinds: 3.0 does not become 3 passes, the text "6" does not become
         // 6 tabs, and true does not count as direction 1.
         EXPECT_EQ(cut(j).passes, 1);
         EXPECT_EQ(cut(j).tabCount, 4);
         EXPECT_EQ(cut(j).direction, cdClimb);
       }},
      {R"({"passes": 0, "tabCount": -2, "tabCountMax": 0})",
       [&](const Json& j) {
         // Integers below the range are raised to 1, not replaced by the default: tabCount -2
         // gives 1 rather than 4, and tabCountMax 0 gives 1 rather than 10.
         EXPECT_EQ(cut(j).passes, 1);
         EXPECT_EQ(cut(j).tabCount, 1);
         EXPECT_EQ(cut(j).tabCountMax, 1);
       }},
      // Beyond int64 (unsigned) and beyond 64 bits (parsed as a float): the default.
      {R"({"passes": 18446744073709551615, "tabCount": 123456789012345678901234567890,
           "side": -99999999999999999999999, "pattern": 18446744073709551615})",
       [&](const Json& j) {
         EXPECT_EQ(cut(j).passes, 1);
         EXPECT_EQ(cut(j).tabCount, 4);
         // A plain -1 clamps to csOutside, but this number is too long for an integer and arrives
         // as a float, so the default csOnLine stands.
         EXPECT_EQ(cut(j).side, csOnLine);
         EXPECT_EQ(fill(j).pattern, lfLines);
       }},
      {R"({"passes": 9223372036854775807})",
       [&](const Json& j) { EXPECT_EQ(cut(j).passes, std::numeric_limits<std::int64_t>::max()); }},
      {R"({"zOffset": 2, "overlapDist": null, "tabPower": [5], "wobble": 1, "tabs": "true"})",
       [&](const Json& j) {
         // An integer is good enough for a double, and both records read the shared key zOffset.
         // Null and an array leave the default, and a flag takes neither 1 nor the text "true".
         EXPECT_TRUE(sameBits(cut(j).zOffset, 2.0));
         EXPECT_TRUE(sameBits(fill(j).zOffset, 2.0));
         EXPECT_EQ(cut(j).overlapDist, 0.025);
         EXPECT_EQ(cut(j).tabPower, 0);
         EXPECT_FALSE(cut(j).wobble);
         EXPECT_FALSE(cut(j).tabs);
       }},
      {R"({"zOffset": "nan", "simDepth": {"x": 1}})",
       [&](const Json& j) {
         // Neither text nor an object is read as a number, so each record keeps its own default: 0
         // for this offset and 0.3 for the fill depth.
         EXPECT_EQ(cut(j).zOffset, 0);
         EXPECT_EQ(fill(j).simDepth, 0.3);
       }},
      {R"({"tabPositions": {"id": 12, "t": 0.25}})",
       [&](const Json& j) { EXPECT_TRUE(cut(j).tabPositions.empty()); }},
      {R"({"tabPositions": "12"})",
       [&](const Json& j) { EXPECT_TRUE(cut(j).tabPositions.empty()); }},
      {R"({"tabPositions": [{"id": 12, "t": 0.25}, {}, 5, null,
                            {"id": 1.5, "t": "x"}, {"id": 3, "t": 2}]})",
       [&](const Json& j) {
         // Each array element yields one entry. Elements that are empty, not objects or wrongly
         // typed become id 0 and t 0 instead of being dropped, so the count stays 6 and later
         // entries keep their places.
         std::vector<TabPosition> p = cut(j).tabPositions;
         ASSERT_EQ(p.size(), 6u);
         EXPECT_EQ(p[0].id, 12);
         EXPECT_EQ(p[0].t, 0.25);
         for (int i = 1; i <= 4; ++i) {
           EXPECT_EQ(p[i].id, 0) << i;
           EXPECT_EQ(p[i].t, 0) << i;
         }
         EXPECT_EQ(p[5].id, 3);
         EXPECT_EQ(p[5].t, 2);  // the generator takes the fractional part
       }},
      {R"({"angle": -90})", [&](const Json& j) { EXPECT_EQ(fill(j).angle, 270); }},
      {R"({"angle": 360})", [&](const Json& j) { EXPECT_EQ(fill(j).angle, 0); }},
      {R"({"angle": 725})", [&](const Json& j) { EXPECT_EQ(fill(j).angle, 5); }},
      {R"({"angle": 1e300})",
       [&](const Json& j) {
         // Angles wrap rather than clamp, as 725 - 2 * 360 = 5 shows above. For a number this
         // large only the range is checked, with 360 itself excluded.
         double a = fill(j).angle;
         EXPECT_GE(a, 0);
         EXPECT_LT(a, 360);
       }},
      {R"({"pattern": 4, "passes": -3})",
       [&](const Json& j) {
         EXPECT_EQ(fill(j).pattern, lfRings);
         EXPECT_EQ(fill(j).passes, 1);
       }},
      {R"({"pattern": -1, "passes": 2.0})",
       [&](const Json& j) {
         // A negative pattern clamps to the first one, while 2.0 is a float and leaves passes at
         // 1.
         EXPECT_EQ(fill(j).pattern, lfLines);
         EXPECT_EQ(fill(j).passes, 1);
       }},
      {R"({"minPower": 80, "maxPower": 20, "gamma": -1, "simDepth": -2})",
       [&](const Json& j) {
         LaserPictureParams p = laserPictureParamsFromJson(j);
         EXPECT_EQ(p.minPower, 80);  // nothing clamped here
         EXPECT_EQ(p.maxPower, 20);
         EXPECT_EQ(p.gamma, -1);
         EXPECT_EQ(p.simDepth, -2);
       }},
  };
  for (const Case& c : cases) {
    // Adds the JSON text to any failure inside the check. Without it a failure in the shared
    // defaults closure would not tell which case caused it.
    SCOPED_TRACE(c.json);
    c.check(Json::parse(c.json));
  }
}

}  // namespace
}  // namespace torlen
