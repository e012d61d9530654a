// Oracle: CSV files in Carbide Create's columns; the expected tools follow from its rules.
#include <gtest/gtest.h>

#include <cmath>

#include "base/bytes.h"
#include "support/error_text.h"
#include "tools/toolimport/toolimport_steps.h"

namespace torlen {
namespace {

// Passes the text on byte for byte, so a byte order mark or Latin-1 reaches the importer as it
// would from a file.
ToolImportResult readCsv(const std::string& text) {
  ToolImportResult result;
  carbideCreateToolDatabase(Bytes(text.begin(), text.end()), result);
  return result;
}

constexpr const char* kHeader =
    "\"Name\",\"Type\",\"Metric\",\"Diameter\",\"CornerRadius\",\"FluteLength\","
    "\"ShaftDiameter\",\"Angle\",\"NumFlutes\",\"Number\",\"3DStepover\",\"RPM\",\"FeedRate\","
    "\"PlungeRate\",\"Depth\",\"Material\",\"Notes\",\"URL\",\"Model\",\"Vendor\"\r\n";

// Ten rows give seven tools and two warnings: the row with neither name nor size is dropped
// without one. For type ball the corner radius decides: 3 on a diameter of 6 is a full ball, 1 a
// rounded corner, and 0.25 with an angle a taper.
TEST(CarbideImport, KindsFromTypeAndSizes) {
  // The byte order mark has to be skipped, or the first column would not be found by its name.
  const std::string text = std::string("\xEF\xBB\xBF") + kHeader +
                           "Ball 6,BALL,1,6,3,20,6,,2,1,10,18000,1000,300,1,MDF,,,,\r\n"
                           "Radiused,ball,1,6,1,20,6,,2,2,10,18000,1000,300,1,,,,,\r\n"
                           "Form,,1,6,5,20,6,,2,3,10,18000,1000,300,1,,,,,\r\n"
                           "Tapered,ball,1,6.35,0.25,20,6.35,15,2,4,10,18000,1000,300,1,,,,,\r\n"
                           "\"Quarter \"\"inch\"\"\",end,0,0.25,0,1,0.25,,2,5,10,60,40,10,0.1,"
                           "Steel,Notes here,http://x,M-1,Acme / Tools\r\n"
                           ",vee,1,12.7,0,0,6.35,60,2,1e30,,18000,1000,300,3,,,,,\r\n"
                           "Drill it,drill,1,3,0,10,3,,2,7,,,,,,,,,,\r\n"
                           ",end,1,0,0,,,,,,,,,,,,,,,\r\n"
                           "No size,end,1,0,0,,,,,,,,,,,,,,,\r\n"
                           "Big,end,1,6,0,10,6,,1e300,nan,,,,,,,,,,\r\n";
  const ToolImportResult result = readCsv(text);
  EXPECT_EQ(result.warnings,
            (std::vector<std::string>{"Drill it: a Carbide Create \"drill\" has no Torlen kind",
                                      "No size: no diameter"}));
  ASSERT_EQ(result.items.size(), 7u);
  const Tool &ball = *result.items[0].tool, &radiused = *result.items[1].tool,
             &form = *result.items[2].tool, &tapered = *result.items[3].tool,
             &quarter = *result.items[4].tool, &vee = *result.items[5].tool,
             &big = *result.items[6].tool;
  EXPECT_EQ(ball.kind, tkBallNose);
  EXPECT_DOUBLE_EQ(ball.stepover, 0.6);
  ASSERT_EQ(ball.rates.size(), 1u);
  EXPECT_EQ(ball.rates[0].material, "MDF");
  EXPECT_EQ(radiused.kind, tkRadiusedEndMill);
  EXPECT_EQ(radiused.cornerRadius, 1);
  EXPECT_EQ(form.kind, tkFormTool);
  // The corner radius 5 exceeds the tool radius 3, so the full width is 2 * (3 + 5) = 16, not the
  // 6 of the diameter column.
  EXPECT_DOUBLE_EQ(form.diameter, 2 * (3 + 5.0));
  EXPECT_EQ(tapered.kind, tkTaperedBallNose);
  EXPECT_DOUBLE_EQ(tapered.diameter, 6.35);
  EXPECT_DOUBLE_EQ(tapered.tipDiameter, 0.5);
  EXPECT_DOUBLE_EQ(tapered.includedAngle, 15);

  EXPECT_EQ(quarter.name, "Quarter \"inch\"");
  EXPECT_EQ(quarter.kind, tkEndMill);
  EXPECT_DOUBLE_EQ(quarter.diameter, 6.35);
  EXPECT_TRUE(quarter.inchUnits);
  EXPECT_EQ(quarter.feedUnits, fuInchPerMin);
  // The 3DStepover of 10 acts as a percentage for the ball nose, 0.6 on 6; this end mill gets 0.4
  // of its diameter instead.
  EXPECT_DOUBLE_EQ(quarter.stepover, 0.4 * 6.35);
  EXPECT_TRUE(quarter.rates.empty());  // Steel maps to no material
  EXPECT_EQ(quarter.feedRate, 40);
  EXPECT_EQ(quarter.notes, "Quarter \"inch\"\nNotes here\nhttp://x");
  // The slash is replaced by U+2215, so the folder text holds no path separator.
  EXPECT_EQ(result.items[4].folder, "Acme \u2215 Tools");
  EXPECT_EQ(result.items[4].productId, "M-1");
  EXPECT_EQ(result.items[4].productLink, "http://x");
  EXPECT_EQ(result.items[4].kindText, "Carbide Create end");

  EXPECT_EQ(vee.name, "V-Bit 12.7mm");
  EXPECT_EQ(vee.kind, tkVBit);
  EXPECT_EQ(vee.toolNumber, 1);  // 1e30 is no whole number: newTool's stays
  // The row's flute length is 0, so it follows from the cone: 6.35 / tan 30, about 11.0.
  EXPECT_NEAR(vee.fluteLength, 6.35 / std::tan(30 * M_PI / 180), 1e-9);
  // 1e300 flutes and a number of nan cannot become integers, so newTool's values stay.
  EXPECT_EQ(big.numFlutes, 2);
  EXPECT_EQ(big.toolNumber, 1);
}

TEST(CarbideImport, EncodingsAndRefusals) {
  // The bytes 0xE9 and 0xB0 are not valid UTF-8 where they stand, so the text has to be read as
  // Latin-1.
  const std::string latin = std::string(kHeader) + "Caf\xE9 90\xB0,vee,1,6,0,,,90,,,,,,,,,,,,\n";
  const ToolImportResult result = readCsv(latin);
  ASSERT_EQ(result.items.size(), 1u);
  EXPECT_EQ(result.items[0].tool->name, "Caf\u00E9 90\u00B0");
  // A header with no rows is an empty library; wrong or missing columns are refused.
  EXPECT_TRUE(readCsv(kHeader).items.empty());
  EXPECT_EQ(test::valueErrorOf([] { readCsv("name,diameter\n1,2\n"); }),
            "not a Carbide Create tool library");
  EXPECT_EQ(test::valueErrorOf([] { readCsv(""); }), "not a Carbide Create tool library");
}

}  // namespace
}  // namespace torlen
