/*
 * Tests the helpers that the tool library readers share, each called directly with small values.
 * They cover material names and rate blocks, cone and profile geometry, text repair, and CSV rows
 * with their fields. Much of it pins down what happens with unusable input, such as a NaN bulge,
 * broken UTF-8 or a column beyond the end of a row, where a plain fallback is expected and not an
 * error.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tools/toolimport/toolimport_steps.h"

namespace torlen {
namespace {

using Names = std::vector<std::string>;

// One name can give several materials, and two words for the same one, such as Acrylic and PMMA,
// give it once. An unknown name gives an empty list, which leaves the choice of a fallback to the
// caller.
TEST(ImportShared, MaterialWords) {
  const struct {
    const char* name;
    Names materials;
  } cases[] = {
      {"Hard Wood", {"Softwood", "Hardwood"}},
      {"MDF/Plywood", {"MDF", "Plywood"}},
      {"Aluminium (6061)", {"Aluminium"}},
      {"solid-surface", {"Solid surface"}},
      {"Acrylic, PMMA", {"Acrylic"}},
      {"Corian", {"Solid surface"}},
      {"Steel", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(mapMaterials(c.name), c.materials) << c.name;
}

TEST(ImportShared, RatesFirstBlockGivesTheDefaults) {
  ToolPtr tool = newTool("t", tkEndMill, 6);
  ToolRate first{.material = "",
                 .passDepth = 1,
                 .stepover = 2,
                 .spindleSpeed = 3,
                 .feedRate = 4,
                 .plungeRate = 5,
                 .power = 6};
  ToolRate second = first;
  second.feedRate = 40;
  const Names unnamed = {""}, named = {"Hardwood", "MDF"}, lower = {"hardwood"};
  // The first block added also sets the tool's own values, so the feed stays 4 after the unnamed
  // block is removed and after later blocks bring 40.
  addRates(*tool, unnamed, first);
  addRates(*tool, named, second);
  // Materials are compared without regard to case, so this adds nothing beside Hardwood.
  addRates(*tool, lower, second);
  removeUnnamedRates(*tool);
  ASSERT_EQ(tool->rates.size(), 2u);
  EXPECT_EQ(tool->rates[0].material, "Hardwood");
  EXPECT_EQ(tool->rates[1].material, "MDF");
  EXPECT_EQ(tool->feedRate, 4);
  EXPECT_EQ(tool->power, 0);
}

TEST(ImportShared, ConesFoldersArcsAndProfiles) {
  ToolPtr vbit = newTool("v", tkVBit, 12.7);
  vbit->fluteLength = 3;
  fitFluteToCone(*vbit);
  // A cone 12.7 wide at 90 degrees is 6.35 / tan 45° = 6.35 high, so the flute of 3 is lengthened
  // to that. At 180 degrees the cone has no height and the 3 stays.
  EXPECT_NEAR(vbit->fluteLength, 6.35, 1e-12);
  vbit->includedAngle = 180;
  vbit->fluteLength = 3;
  fitFluteToCone(*vbit);
  EXPECT_EQ(vbit->fluteLength, 3);

  EXPECT_EQ(cleanFolderName("  Metric / Imperial  "), "Metric \u2215 Imperial");

  std::vector<Vec2> points;
  // A bulge of 1 is a half circle, and 180 degrees in steps of 5 make 36 points. The start is not
  // among them, so arcs can be chained without double points.
  arcPoints(points, {0, 0}, {2, 0}, 1);
  ASSERT_EQ(points.size(), 36u);
  for (Vec2 p : points) EXPECT_NEAR(std::hypot(p.x - 1, p.y), 1, 1e-12);
  EXPECT_LT(points[17].y, 0);  // counter-clockwise from (0, 0) to (2, 0) passes below
  points.clear();
  // This arc spans only about 2.3 degrees but is still split into two steps.
  arcPoints(points, {0, 0}, {2, 0}, 0.01);
  EXPECT_EQ(points.size(), 2u);
  // An unusable or tiny bulge leaves a single point, the end of a straight segment.
  for (double bad : {double(NAN), double(INFINITY), 1e-10}) {
    points.clear();
    arcPoints(points, {0, 0}, {2, 0}, bad);
    EXPECT_EQ(points.size(), 1u) << bad;
  }
  points.clear();
  arcPoints(points, {0, 0}, {NAN, 0}, 1);
  EXPECT_EQ(points.size(), 1u);

  // Points 1 to 13 run from x = 3 to (6, 3). With a last argument of 0 the top lies 0.3 × 6 = 1.8
  // higher, at 4.8; otherwise that argument is the height of the top, as with 50 below.
  const std::vector<Vec2> profile = cornerRoundProfile(6, 3, 0, 0);
  ASSERT_EQ(profile.size(), 15u);
  EXPECT_EQ(profile[1].x, 3);
  EXPECT_NEAR(profile[13].x, 6, 1e-12);
  EXPECT_NEAR(profile[13].y, 3, 1e-12);
  EXPECT_NEAR(profile[14].y, 3 + 0.3 * 6, 1e-12);
  EXPECT_EQ(cornerRoundProfile(0, 1, 2, 50).back().y, 50);

  // ED A0 80 encodes a surrogate, which UTF-8 forbids, and each of its three bytes is replaced on
  // its own.
  EXPECT_EQ(validUtf8("ok \xED\xA0\x80 \xFF"), "ok \uFFFD\uFFFD\uFFFD \uFFFD");
  EXPECT_EQ(latin1ToUtf8("\xB0 caf\xE9"), "\u00B0 caf\u00E9");
}

TEST(ImportShared, CsvRowsAndFields) {
  using Rows = std::vector<std::vector<std::string>>;
  // Blank lines give no row, doubled quotes inside a quoted field give one quote, and spaces stay,
  // since trimming is left to csvField.
  EXPECT_EQ(parseCsv("a,\"b,\"\"c\"\"\"\r\n\r\nx, y \n1"),
            (Rows{{"a", "b,\"c\""}, {"x", " y "}, {"1"}}));
  EXPECT_EQ(parseCsv("a\n\n"), (Rows{{"a"}}));
  EXPECT_EQ(parseCsv(""), Rows{});
  const std::unordered_map<std::string, std::size_t> header{{"d", 0}, {"n", 1}, {"far", 9}};
  const std::vector<std::string> fields{" 2.5 ", "x"};
  // The row only points at header and fields, so both have to outlive it.
  const CsvRow row{&header, &fields};
  EXPECT_EQ(csvField(row, "d"), "2.5");
  EXPECT_EQ(csvNumber(row, "d"), 2.5);
  EXPECT_EQ(csvNumber(row, "n"), 0);
  // The header puts this column at index 9 but the row has two fields; short rows read as empty.
  EXPECT_EQ(csvField(row, "far"), "");
  EXPECT_EQ(csvField(row, "missing"), "");
}

}  // namespace
}  // namespace torlen
