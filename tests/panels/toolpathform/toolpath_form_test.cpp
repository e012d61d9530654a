// The toolpath form in real frames: typed values, picked tools and the buttons reach the form
// state and the calculation worker. Oracle for the cut loops: shapely's buffer of the rectangle.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "panels/passes/passes.h"
#include "panels/toolpathform/form_fixture.h"
#include "panels/toolpathform/toolpathform.h"
#include "state/app/app.h"
#include "state/stores/stores.h"
#include "state/units/units.h"

namespace torlen {
namespace {

using test::ToolpathFormTest;
using test::UiScript;

double lowestCutZ(const Toolpath& t) {
  double z = INFINITY;
  for (const Move& m : t.moves)
    if (m.kind != mkRapid) z = std::min(z, m.z);
  return z;
}

// The first run of cutting moves at the lowest level, arcs in 2 degree steps.
std::vector<Vec2> lastLevelLoop(const Toolpath& t) {
  const double bottom = lowestCutZ(t);
  std::vector<Vec2> points;
  Vec2 at{0, 0};
  for (const Move& m : t.moves) {
    const bool onLevel = m.kind != mkRapid && m.kind != mkPlunge && std::abs(m.z - bottom) < 1e-6;
    if (!onLevel) {
      if (!points.empty()) break;
      at = {m.x, m.y};
      continue;
    }
    if (points.empty()) points.push_back(at);
    if (m.kind == mkArcCW || m.kind == mkArcCCW) {
      const double r = std::hypot(at.x - m.cx, at.y - m.cy);
      const double a0 = std::atan2(at.y - m.cy, at.x - m.cx);
      double sweep = std::atan2(m.y - m.cy, m.x - m.cx) - a0;
      if (m.kind == mkArcCCW && sweep <= 0) sweep += 2 * std::numbers::pi;
      if (m.kind == mkArcCW && sweep >= 0) sweep -= 2 * std::numbers::pi;
      const int steps = std::max(1, static_cast<int>(std::abs(sweep) / (std::numbers::pi / 90)));
      for (int i = 1; i < steps; ++i) {
        const double a = a0 + sweep * i / steps;
        points.push_back({m.cx + r * std::cos(a), m.cy + r * std::sin(a)});
      }
    }
    at = {m.x, m.y};
    points.push_back(at);
  }
  return points;
}

TEST_F(ToolpathFormTest, CalculateCutsTheTypedDepthWithThePickedToolAndSide) {
  window();
  setInches(*app, 1);
  selectSquare();
  typeInto("Cut depth", "0.25");
  EXPECT_NEAR(app->toolpathForm.profile.cutDepth, 6.35, 1e-12);

  // The combo's search narrows the list; Enter picks the 6 mm mill and its rates.
  form(UiScript().next());
  const UiRect toolLabel = rectOf("Tool");
  UiScript pick;
  pick.click(toolLabel.x + 60 + 40, toolLabel.y + toolLabel.h / 2).next(2);
  pick.type("End").next().keyPress(keyEnter).next();
  form(pick);
  ASSERT_EQ(app->toolpathForm.toolIdx, 1);
  EXPECT_FALSE(app->toolpathForm.ratesCustom);
  EXPECT_EQ(app->toolpathForm.rates.passDepth, findToolRate(*app->tools[1], "").passDepth);

  struct Case {
    const char* side;
    const char* direction;
    double offset;
  };
  const std::vector<Case> cases = {{"Outside / Right", "Climb", 3},
                                   {"Inside / Left", "Climb", -3},
                                   {"On the line", "Climb", 0},
                                   {"Outside / Right", "Conventional", 3}};
  nlohmann::json input;
  input["rect"] = {20, 20, 40, 30};
  for (const Case& c : cases) {
    formAfterLayout(clickOn(c.side));
    formAfterLayout(clickOn(c.direction));
    const ToolpathPtr t = calculate();
    ASSERT_TRUE(t) << c.side << ": " << app->statusMessage;
    EXPECT_NEAR(lowestCutZ(*t), -6.35, 1e-9) << c.side;
    ASSERT_TRUE(t->tool);
    EXPECT_EQ(t->tool->id, 1);
    EXPECT_EQ(t->tool->name, "End mill");
    EXPECT_EQ(t->tool->diameter, 6);
    nlohmann::json points = nlohmann::json::array();
    for (Vec2 p : lastLevelLoop(*t)) points.push_back({p.x, p.y});
    input["cases"].push_back({{"offset", c.offset}, {"points", points}});
  }
  const Bytes code = test::readFile(std::string(std::getenv("TORLEN_SOURCE_DIR")) +
                                    "/tests/panels/toolpathform/loop_oracle.py");
  const nlohmann::json out =
      test::runCommandOracle(std::string(code.begin(), code.end()).c_str(), input);
  ASSERT_EQ(out.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_LT(out[i]["hausdorff"].get<double>(), 0.01) << cases[i].side;
  // Climb and conventional run the outside loop in opposite senses.
  EXPECT_NE(out[0]["ccw"].get<bool>(), out[3]["ccw"].get<bool>());

  // The next form of the kind starts from the remembered values.
  EXPECT_EQ(formStateJson(*app, app->toolpathForm, fkProfile)["toolId"], 1);
  EXPECT_EQ(app->formCache.choices[fkProfile].toolIdx, 1);
}

}  // namespace
}  // namespace torlen
