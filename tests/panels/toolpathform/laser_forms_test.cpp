// The laser forms in real frames. Oracle for the cut loop: shapely's buffer of the square by
// half the beam (loop_oracle.py).
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "panels/toolpathform/form_fixture.h"

namespace torlen {
namespace {

using test::ToolpathFormTest;
using test::UiScript;

// Runs the whole path from form to moves: the burnt path of the calculated toolpath is turned into
// a list of points, and the oracle measures how far that loop lies from the exact offset.
TEST_F(ToolpathFormTest, LaserCutOutsideBurnsHalfTheBeamOutAtTheFormsPower) {
  useWindow(520, 1400);
  app->dock.activeFeature = fkLaserCut;
  useTool(addTool("Diode", tkLaser, 0.2));
  form(UiScript().next());
  // The hint to pick a laser tool must be gone, because useTool has just selected one.
  EXPECT_FALSE(shownContaining("Pick a laser tool").size());
  // "On the line" (2) comes first.
  EXPECT_LT(order("On the line"), order("Outside / Right"));
  EXPECT_LT(order("Outside / Right"), order("Inside / Left"));
  clickAfterLayout("Outside / Right");
  ASSERT_EQ(app->toolpathForm.laserCut.side, csOutside);
  // Typed after useTool, which applies the tool's own rates to the form. The value must then turn
  // up in the power of every burning move.
  typeInto("Power", "35");
  ASSERT_EQ(app->toolpathForm.rates.power, 35);
  selectSquare();
  const ToolpathPtr t = calculate();
  ASSERT_TRUE(t) << app->statusMessage;

  // The burn loop: the feed moves with the beam on, from the point where the beam comes on.
  nlohmann::json points = nlohmann::json::array();
  // The end of the previous move, which is where the current one starts. It is updated on rapids
  // too, or the loop would begin at the wrong place.
  Vec2 at{0, 0};
  bool burning = false;
  int burns = 0;
  for (const Move& m : t->moves) {
    const bool burn = m.kind != mkRapid && m.power > 0;
    if (burn) {
      ++burns;
      EXPECT_EQ(m.power, 35);
      // A move stores only its end, so the start is added once when the beam comes on. A rapid to
      // A followed by burns to B and C gives A, B, C.
      if (!burning) points.push_back({at.x, at.y});
      if (m.kind == mkArcCW || m.kind == mkArcCCW) {
        const double r = std::hypot(at.x - m.cx, at.y - m.cy);
        const double a0 = std::atan2(at.y - m.cy, at.x - m.cx);
        // The difference of two atan2 angles can point the wrong way round. A counterclockwise arc
        // from 170° to -170° gives -340°, and adding a full turn makes it 20°. An arc that ends
        // where it starts becomes a full circle.
        double sweep = std::atan2(m.y - m.cy, m.x - m.cx) - a0;
        if (m.kind == mkArcCCW && sweep <= 0) sweep += 2 * std::numbers::pi;
        if (m.kind == mkArcCW && sweep >= 0) sweep -= 2 * std::numbers::pi;
        // Adds the 44 points between the ends; the exact end point follows below. On a quarter
        // turn the steps are 2°.
        for (int i = 1; i < 45; ++i) {
          const double a = a0 + sweep * i / 45;
          points.push_back({m.cx + r * std::cos(a), m.cy + r * std::sin(a)});
        }
      }
      points.push_back({m.x, m.y});
    }
    burning = burn;
    at = {m.x, m.y};
  }
  // A loop around a rectangle needs at least four burning moves.
  ASSERT_GT(burns, 3);
  nlohmann::json input;
  // Corner, width and height of the scene's square. The offset of 0.1 below is half of the 0.2 mm
  // beam.
  input["rect"] = {20, 20, 40, 30};
  input["cases"].push_back({{"offset", 0.1}, {"points", points}});
  // TORLEN_SOURCE_DIR has to be set in the environment, as the path of the script is built from
  // it.
  const Bytes code = test::readFile(std::string(std::getenv("TORLEN_SOURCE_DIR")) +
                                    "/tests/panels/toolpathform/loop_oracle.py");
  const nlohmann::json out =
      test::runCommandOracle(std::string(code.begin(), code.end()).c_str(), input);
  ASSERT_EQ(out.size(), 1u);
  // The limit is a tenth of the offset, so a loop burnt on the line, 0.1 mm away, would fail.
  EXPECT_LT(out[0]["hausdorff"].get<double>(), 0.01);
}

TEST_F(ToolpathFormTest, LaserCutTabRowsFollowTheirChoices) {
  useWindow(520, 1400);
  app->dock.activeFeature = fkLaserCut;
  // A reference into the form state, so the effect of each click can be read from p directly.
  LaserCutParams& p = app->toolpathForm.laserCut;
  form(UiScript().next());
  EXPECT_TRUE(
      shown("Pick a laser tool (its diameter is the beam width, its power the default "
            "power)."));
  EXPECT_FALSE(shown("Tab size"));
  clickAfterLayout("Tabs");
  ASSERT_TRUE(p.tabs);
  form(UiScript().next());
  EXPECT_TRUE(shown("Tabs per shape"));
  EXPECT_FALSE(shown("Tab spacing"));
  clickAfterLayout("Space the tabs by distance");
  form(UiScript().next());
  EXPECT_TRUE(shown("Tab spacing"));
  EXPECT_TRUE(shown("Fewest tabs"));
  EXPECT_TRUE(shown("Most tabs"));
  EXPECT_FALSE(shown("Tabs per shape"));
  // Tabs placed by hand: no spacing or count rows, the hand-placed count instead.
  selectSquare();
  // Placing tabs by hand needs the selection made above, and Done ends it with manualTabs set.
  clickAfterLayout("Set tab positions");
  clickAfterLayout("Done");
  ASSERT_TRUE(p.manualTabs);
  form(UiScript().next());
  EXPECT_FALSE(shown("Space the tabs by distance"));
  EXPECT_FALSE(shown("Tab spacing"));
  EXPECT_FALSE(shown("Fewest tabs"));
  EXPECT_TRUE(shown("Edit tab positions"));
  EXPECT_TRUE(shown("Automatic tabs"));
  // The count is read from the state, so the test does not depend on how many tabs were placed.
  EXPECT_TRUE(shown(std::to_string(p.tabPositions.size()) + " tab(s) placed by hand."));
}

TEST_F(ToolpathFormTest, LaserFillRingsHideTheLineRows) {
  useWindow(520, 1200);
  app->dock.activeFeature = fkLaserFill;
  LaserFillParams& p = app->toolpathForm.laserFill;
  // Set directly in the state before the first frame, which is expected to show the Angle step
  // row.
  p.passes = 3;
  form(UiScript().next());
  for (const char* row : {"Angle", "Crosshatch (a second set at 90°)", "Angle step"})
    EXPECT_TRUE(shown(row)) << row;
  // Hidden while there is no ramp; the ramp length typed below brings it up.
  EXPECT_FALSE(shown("Edge power"));
  pickComboItem("Fill pattern", 1);
  ASSERT_EQ(p.pattern, lfRings);
  form(UiScript().next());
  for (const char* row :
       {"Angle", "Bidirectional (alternate the scan direction)", "Crosshatch (a second set at 90°)",
        "Flood fill (in sections)", "Angle step"})
    EXPECT_FALSE(shown(row)) << row;
  EXPECT_TRUE(shown("Fill each shape on its own"));
  typeInto("Ramp length", "1.5");
  form(UiScript().next());
  EXPECT_TRUE(shown("Edge power"));
  EXPECT_TRUE(shown("Ramp the outer edge too"));
}

TEST_F(ToolpathFormTest, LaserPictureWithoutAnImageKeepsItsRows) {
  useWindow(520, 1000);
  app->dock.activeFeature = fkLaserPicture;
  form(UiScript().next());
  EXPECT_TRUE(shown("Select an image in the 2D view (File > Import Image)."));
  for (const char* row :
       {"Power at white", "Power at black", "Gamma", "Focus offset", "Preview depth"})
    EXPECT_TRUE(shown(row)) << row;
  // An entry above the range is limited to the largest value allowed, so 9 becomes 5.
  typeInto("Gamma", "9");
  EXPECT_EQ(app->toolpathForm.laserPicture.gamma, 5);
}

}  // namespace
}  // namespace torlen
