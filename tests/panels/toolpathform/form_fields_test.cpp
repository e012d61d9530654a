// Every field of the Thread Milling and Laser Cut forms reaches the stored toolpath: each one is
// set away from its default through the form, then Save for later stores the record.
#include <string>

#include <nlohmann/json.hpp>

#include "panels/toolpathform/form_fixture.h"

namespace torlen {
namespace {

using test::ToolpathFormTest;
using test::UiScript;

// The stored record holds every wanted value, and writes no key that the form left out.
void expectRecord(const nlohmann::ordered_json& p, const nlohmann::ordered_json& want,
                  std::initializer_list<const char*> notEdited) {
  for (const auto& [key, value] : want.items()) {
    ASSERT_TRUE(p.contains(key)) << key;
    if (value.is_number_float())
      EXPECT_NEAR(p[key].get<double>(), value.get<double>(), 1e-9) << key;
    else
      EXPECT_EQ(p[key], value) << key;
  }
  for (const auto& [key, value] : p.items()) {
    bool skipped = false;
    for (const char* k : notEdited) skipped |= key == k;
    EXPECT_TRUE(want.contains(key) || skipped) << key;
  }
}

TEST_F(ToolpathFormTest, EveryThreadMillFieldReachesTheToolpath) {
  useWindow(520, 1300);
  app->dock.activeFeature = fkThreadMill;
  typeInto("Start depth", "0.5");
  typeInto("Cut depth", "8");
  clickAfterLayout("External");
  clickAfterLayout("Left hand");
  clickAfterLayout("Conventional");
  clickAfterLayout("Diameter from the vectors");
  typeInto("Diameter", "7.5");
  clickAfterLayout("Pitch in threads per inch");
  typeInto("Threads per inch", "16");
  typeInto("Thread depth", "0.6");
  typeInRow("Radial passes", 0.5, "3");
  clickAfterLayout("Spring pass");
  selectSquare();
  clickAfterLayout("Save for later");
  ASSERT_FALSE(app->doc->toolpaths.empty()) << app->statusMessage;
  expectRecord(app->doc->toolpaths.back()->params.get()["p"],
               {{"startDepth", 0.5},
                {"cutDepth", 8.0},
                {"side", 1},
                {"hand", 1},
                {"direction", 1},
                {"useVectorSize", false},
                {"diameter", 7.5},
                {"pitch", 25.4 / 16},
                {"tpi", true},
                {"threadDepth", 0.6},
                {"passes", 3},
                {"springPass", true}},
               {});
}

TEST_F(ToolpathFormTest, EveryLaserCutFieldReachesTheToolpath) {
  useWindow(520, 1700);
  app->dock.activeFeature = fkLaserCut;
  useTool(addTool("Diode", tkLaser, 0.2));
  clickAfterLayout("Inside / Left");
  clickAfterLayout("Conventional");
  typeInRow("Passes", 0.5, "3");
  clickAfterLayout("Wobble");
  typeInto("Wobble step", "0.02");
  typeInto("Wobble size", "0.3");
  clickAfterLayout("Perforate");
  typeInto("Cut length", "2");
  typeInto("Skip length", "0.5");
  clickAfterLayout("Tabs");
  typeInto("Tab size", "0.8");
  clickAfterLayout("Space the tabs by distance");
  typeInto("Tab spacing", "40");
  typeInRow("Fewest tabs", 0.5, "2");
  typeInRow("Most tabs", 0.5, "7");
  typeInto("Tab power", "20");
  clickAfterLayout("No tabs on shapes inside others");
  for (const char* box :
       {"Inner shapes first", "Shortest travel between shapes", "Cut open vectors from either end",
        "Start shapes nearest the beam", "Start shapes at a corner", "Remove overlapping lines"})
    clickAfterLayout(box);
  typeInto("Overlap distance", "0.05");
  typeInto("Focus offset", "-0.5");
  typeInto("Preview depth", "0.7");
  selectSquare();
  clickAfterLayout("Save for later");
  ASSERT_FALSE(app->doc->toolpaths.empty()) << app->statusMessage;
  expectRecord(app->doc->toolpaths.back()->params.get()["p"],
               {{"side", 1},
                {"direction", 1},
                {"passes", 3},
                {"zOffset", -0.5},
                {"simDepth", 0.7},
                {"wobble", true},
                {"wobbleStep", 0.02},
                {"wobbleSize", 0.3},
                {"perforate", true},
                {"perfCut", 2.0},
                {"perfSkip", 0.5},
                {"tabs", true},
                {"tabSize", 0.8},
                {"tabCount", 2},
                {"tabsBySpacing", true},
                {"tabSpacing", 40.0},
                {"tabCountMax", 7},
                {"tabPower", 20.0},
                {"skipInnerTabs", true},
                {"innerFirst", false},
                {"shortestTravel", false},
                {"allowReverse", true},
                {"bestStart", true},
                {"startAtCorner", true},
                {"removeOverlaps", true},
                {"overlapDist", 0.05}},
               // Placed by hand with the tab commands, as Profile's are.
               {"manualTabs", "tabPositions"});
}

}  // namespace
}  // namespace torlen
