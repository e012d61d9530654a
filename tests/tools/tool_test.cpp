/*
 * Checks the tool record and the free functions that work on it: defaults, cloning, names and
 * their parsing, feed units, rates per material and comparisons. Feed rates stay in the tool's own
 * units and are converted on request or when the unit system is switched, while lengths stay in
 * millimetres. The tests build a tool with newTool, change its fields directly and read back the
 * result; in the longer ones the steps build on each other, so their order matters.
 */
#include "tools/tool.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tools/tool_outline.h"

namespace torlen {
namespace {

TEST(Tool, NewToolHoldsItsDefaults) {
  ToolPtr tool = newTool("End Mill 6mm", tkEndMill, 6);
  EXPECT_EQ(tool->name, "End Mill 6mm");
  EXPECT_EQ(tool->kind, tkEndMill);
  EXPECT_EQ(tool->diameter, 6);
  // For a diameter of 6 the pass depth is the diameter itself, the stepover 0.4 of it and the
  // flute length three times it.
  EXPECT_EQ(tool->passDepth, 6);
  EXPECT_DOUBLE_EQ(tool->stepover, 2.4);
  EXPECT_EQ(tool->fluteLength, 18);
  EXPECT_EQ(tool->numFlutes, 2);
  EXPECT_EQ(tool->includedAngle, 90);
  EXPECT_EQ(tool->spindleSpeed, 18000);
  EXPECT_EQ(tool->feedRate, 1500);
  EXPECT_EQ(tool->plungeRate, 500);
  EXPECT_EQ(tool->feedUnits, fuMmPerMin);
  EXPECT_EQ(tool->toolNumber, 1);
  EXPECT_EQ(tool->id, 0);
  EXPECT_FALSE(tool->inchUnits || tool->shankGuessed);
  EXPECT_EQ(tool->tipDiameter + tool->cornerRadius + tool->power + tool->focalLength +
                tool->shankDiameter + tool->neckLength + tool->overallLength + tool->threadPitch +
                tool->price + tool->lifeHours,
            0);
  EXPECT_TRUE(tool->rates.empty() && tool->profile.empty() && tool->notes.empty());
  EXPECT_EQ(tool->outlineCache, nullptr);
}

TEST(Tool, CloneCopiesEveryFieldAndSharesTheOutline) {
  ToolPtr tool = newTool("Cove", tkFormTool, 10);
  tool->profile = {{0, 0}, {5, 0}, {5, 4}};
  tool->rates = {{"Oak", 1, 2, 3, 4, 5, 6}};
  tool->uid = "u-1";
  tool->modified = 12.5;
  buildToolOutline(*tool);
  ToolPtr clone = cloneTool(*tool);
  EXPECT_NE(clone, tool);
  EXPECT_EQ(clone->uid, "u-1");
  EXPECT_EQ(clone->modified, 12.5);
  // Compares pointers: the clone holds the same outline object, not an equal copy. The profile and
  // rates edited below are copies of its own.
  EXPECT_EQ(clone->outlineCache, tool->outlineCache);
  clone->profile[1].x = 6;
  clone->rates[0].material = "Pine";
  clone->name = "Other";
  EXPECT_EQ(tool->profile[1].x, 5);
  EXPECT_EQ(tool->rates[0].material, "Oak");
  EXPECT_EQ(tool->name, "Cove");
}

TEST(Tool, NamesAndParsing) {
  const std::pair<ToolKind, const char*> kinds[] = {
      {tkEndMill, "End Mill"},    {tkBallNose, "Ball Nose"},
      {tkVBit, "V-Bit"},          {tkTaperedBallNose, "Tapered Ball Nose"},
      {tkEngraving, "Engraving"}, {tkRadiusedEndMill, "Radiused End Mill"},
      {tkDrill, "Drill"},         {tkThreadMill, "Thread Mill"},
      {tkFormTool, "Form Tool"},  {tkLaser, "Laser"},
  };
  for (auto [kind, name] : kinds) {
    EXPECT_EQ(toolKindName(kind), name);
    EXPECT_EQ(parseToolKind(name), kind);
  }
  const std::pair<FeedUnits, const char*> units[] = {{fuMmPerMin, "mm/min"},
                                                     {fuMmPerSec, "mm/sec"},
                                                     {fuInchPerMin, "inch/min"},
                                                     {fuInchPerSec, "inch/sec"}};
  for (auto [unit, name] : units) {
    EXPECT_EQ(feedUnitsName(unit), name);
    EXPECT_EQ(parseFeedUnits(name), unit);
  }
  // Names match byte for byte; anything else falls back.
  for (const char* text : {"end mill", "v-bit", "V-Bit ", "", "Laser\n"}) {
    EXPECT_EQ(parseToolKind(text), tkEndMill) << text;
  }
  EXPECT_EQ(parseFeedUnits("MM/SEC"), fuMmPerMin);
  EXPECT_EQ(parseFeedUnits("inch/minute"), fuMmPerMin);
  // Ten kinds and four units are listed above; 10 and 4 lie outside them and get an empty name
  // instead of an error.
  EXPECT_EQ(toolKindName(static_cast<ToolKind>(10)), "");
  EXPECT_EQ(feedUnitsName(static_cast<FeedUnits>(4)), "");
}

TEST(Tool, RatesConvertThroughTheirFactors) {
  // The factor is the number of mm/min in one unit: an inch per second is 25.4 * 60 = 1524.
  const std::pair<FeedUnits, double> factors[] = {
      {fuMmPerMin, 1}, {fuMmPerSec, 60}, {fuInchPerMin, 25.4}, {fuInchPerSec, 1524}};
  for (auto [units, factor] : factors) {
    EXPECT_EQ(rateToMmMin(10, units), 10 * factor);
    EXPECT_EQ(rateFromMmMin(10 * factor, units), 10);
  }
  ToolPtr tool = newTool("T", tkEndMill, 6);
  tool->feedUnits = fuMmPerSec;
  tool->feedRate = 20;
  tool->plungeRate = 5;
  EXPECT_EQ(feedRateMmMin(*tool), 1200);
  EXPECT_EQ(plungeRateMmMin(*tool), 300);
  // Only the length part changes with the system; per minute and per second are kept, and a unit
  // already in the system comes back as it is.
  EXPECT_EQ(feedUnitsForSystem(fuMmPerMin, true), fuInchPerMin);
  EXPECT_EQ(feedUnitsForSystem(fuInchPerMin, false), fuMmPerMin);
  EXPECT_EQ(feedUnitsForSystem(fuMmPerSec, true), fuInchPerSec);
  EXPECT_EQ(feedUnitsForSystem(fuInchPerSec, false), fuMmPerSec);
  EXPECT_EQ(feedUnitsForSystem(fuInchPerSec, true), fuInchPerSec);
}

TEST(Tool, SetInchUnitsKeepsTheSpeedExactly) {
  ToolPtr tool = newTool("T", tkEndMill, 6);
  tool->feedUnits = fuMmPerSec;
  // 25.4 and 50.8 mm/s are exactly 1 and 2 inch/s, so an error in the last bit shows.
  tool->feedRate = 25.4;
  tool->plungeRate = 50.8;
  tool->rates = {{"Oak", 3, 2.4, 18000, 254, 127, 0}};
  setInchUnits(*tool, true);
  // Multiplying by 1/25.4 gives 0.9999999999999999 here; dividing gives 1.
  EXPECT_TRUE(tool->inchUnits);
  EXPECT_EQ(tool->feedUnits, fuInchPerSec);
  EXPECT_EQ(tool->feedRate, 1.0);
  EXPECT_EQ(tool->plungeRate, 2.0);
  // The rates per material are in the tool's feed units, so they must be converted in the same
  // step: 254 / 25.4 = 10.
  EXPECT_EQ(tool->rates[0].feedRate, 10.0);
  EXPECT_EQ(tool->rates[0].plungeRate, 5.0);
  EXPECT_EQ(tool->rates[0].passDepth, 3);  // lengths stay in mm
  EXPECT_EQ(tool->diameter, 6);

  setInchUnits(*tool, true);  // already inch: nothing changes
  EXPECT_EQ(tool->feedRate, 1.0);
  EXPECT_EQ(tool->feedUnits, fuInchPerSec);

  setInchUnits(*tool, false);
  EXPECT_FALSE(tool->inchUnits);
  EXPECT_EQ(tool->feedUnits, fuMmPerSec);
  EXPECT_EQ(tool->feedRate, 25.4);
  EXPECT_EQ(tool->rates[0].feedRate, 254);

  ToolPtr perMinute = newTool("M", tkEndMill, 6);
  perMinute->feedUnits = fuInchPerMin;
  perMinute->feedRate = 60;
  setInchUnits(*perMinute, false);
  EXPECT_EQ(perMinute->feedUnits, fuMmPerMin);
  EXPECT_EQ(perMinute->feedRate, 1524);
}

TEST(Tool, RatesPerMaterialIgnoreAsciiCase) {
  ToolPtr tool = newTool("T", tkEndMill, 6);
  tool->power = 7;
  // The material comes from the argument, not from the record's own first field, which is empty
  // here and holds a different word further down.
  setToolRate(*tool, "HARDWOOD", {"", 2, 1, 16000, 900, 300, 0});
  setToolRate(*tool, "MDF", {"", 3, 1.5, 18000, 1200, 400, 0});
  setToolRate(*tool, "Acrylic", {"", 1, 1, 20000, 800, 200, 0});
  EXPECT_EQ(toolRateIndex(*tool, "hardwood"), 0);
  EXPECT_EQ(toolRateIndex(*tool, "Pine"), -1);
  EXPECT_EQ(findToolRate(*tool, "hardWood").feedRate, 900);

  // A material without an entry gets the tool's own numbers under an empty name, so a lookup needs
  // no separate failure case.
  ToolRate own = findToolRate(*tool, "Pine");
  EXPECT_EQ(own.material, "");
  EXPECT_EQ(own.passDepth, 6);
  EXPECT_EQ(own.feedRate, 1500);
  EXPECT_EQ(own.power, 7);

  // Replacing takes the new spelling and numbers and keeps the place.
  setToolRate(*tool, "mdf", {"ignored", 4, 2, 17000, 1000, 350, 5});
  ASSERT_EQ(tool->rates.size(), 3u);
  EXPECT_EQ(tool->rates[1].material, "mdf");
  EXPECT_EQ(tool->rates[1].feedRate, 1000);
  EXPECT_EQ(tool->rates[1].power, 5);

  // Removal ignores case and keeps the order of the rest; a material that is not listed changes
  // nothing.
  removeToolRate(*tool, "HardWood");
  removeToolRate(*tool, "Pine");
  ASSERT_EQ(tool->rates.size(), 2u);
  EXPECT_EQ(tool->rates[0].material, "mdf");
  EXPECT_EQ(tool->rates[1].material, "Acrylic");

  // The rate's power of 0 overwrites the tool's 7 as well: zero is copied, not read as unset.
  applyToolRate(*tool, tool->rates[1]);
  EXPECT_EQ(tool->passDepth, 1);
  EXPECT_EQ(tool->spindleSpeed, 20000);
  EXPECT_EQ(tool->feedRate, 800);
  EXPECT_EQ(tool->plungeRate, 200);
  EXPECT_EQ(tool->power, 0);
}

TEST(Tool, StepoverPercent) {
  ToolPtr tool = newTool("T", tkEndMill, 6);
  EXPECT_DOUBLE_EQ(stepoverPercent(*tool), 40);
  // Dividing by 0 or NaN would give infinity or NaN, so for such a diameter the percentage is 0
  // instead.
  tool->diameter = 0;
  EXPECT_EQ(stepoverPercent(*tool), 0);
  tool->diameter = std::nan("");
  EXPECT_EQ(stepoverPercent(*tool), 0);
}

TEST(Tool, Comparisons) {
  ToolPtr a = newTool("End Mill", tkEndMill, 6);
  // The 5e-7 difference is within the tolerance and the 2e-6 one below is beyond it, so the limit
  // lies between them.
  ToolPtr b = newTool("End Mill", tkEndMill, 6 + 5e-7);
  ToolPtr c = newTool("End Mill 2", tkEndMill, 6);
  EXPECT_TRUE(sameKindAndDiameter(a.get(), b.get()));
  EXPECT_FALSE(sameKindAndDiameter(a.get(), nullptr));
  EXPECT_FALSE(sameKindAndDiameter(nullptr, a.get()));
  b->diameter = 6 + 2e-6;
  EXPECT_FALSE(sameKindAndDiameter(a.get(), b.get()));
  b->diameter = 6;
  b->kind = tkBallNose;
  EXPECT_FALSE(sameKindAndDiameter(a.get(), b.get()));
  // Kind and diameter match here; the name alone tells the tools apart.
  EXPECT_FALSE(sameTool(a.get(), c.get()));
  c->name = "End Mill";
  EXPECT_TRUE(sameTool(a.get(), c.get()));

  // Data: all but id and folder.
  ToolPtr d = cloneTool(*a);
  d->id = 42;
  d->folder = "Imported";
  EXPECT_TRUE(sameToolData(*a, *d));
  d->notes = "sharp";
  EXPECT_FALSE(sameToolData(*a, *d));
  d->notes.clear();
  // The uid does not count either, so two records with different uids can hold the same data.
  d->uid = "not in the JSON";
  EXPECT_TRUE(sameToolData(*a, *d));
  d->rates.push_back({"Oak", 1, 1, 1, 1, 1, 1});
  EXPECT_FALSE(sameToolData(*a, *d));
  // A text with bytes that are not UTF-8 compares without raising.
  d->rates.clear();
  d->name = "End Mill \xff";
  // The stray byte 0xFF still counts as a difference until both names carry it.
  EXPECT_FALSE(sameToolData(*a, *d));
  a->name = d->name;
  EXPECT_TRUE(sameToolData(*a, *d));
}

}  // namespace
}  // namespace torlen
