// The toolpath form in real frames: typed values, picked tools and the buttons reach the form
// state and the calculation worker. Oracle for the cut loops: shapely's buffer of the rectangle.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/calc/calc_status.h"
#include "panels/passes/passes.h"
#include "panels/toolpathform/form_fixture.h"
#include "panels/toolpathform/toolpathform.h"
#include "state/app/app.h"
#include "state/stores/stores.h"
#include "state/units/units.h"

namespace torlen {
namespace {

using test::ToolpathFormTest;
using test::UiDriver;
using test::UiScript;

// Works the toolpath form through its widgets and checks what arrives at the other end: the form
// state, the calculated moves and the parameters stored with the toolpath. The two helpers reduce
// a toolpath to its lowest cutting height and to the loop cut there, which an outside script
// compares with the offset rectangle. Most tests follow one path: set up the window, type or
// click, select the square, calculate, then read the result. Texts and field positions come from
// the last frame drawn, so a frame has to run between a change and its check.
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
    // Plunges are left out although they end at the bottom level: they move down to the loop and
    // are no part of its outline.
    const bool onLevel = m.kind != mkRapid && m.kind != mkPlunge && std::abs(m.z - bottom) < 1e-6;
    if (!onLevel) {
      // The first run at this level is complete; later runs, such as a second loop, are not
      // collected.
      if (!points.empty()) break;
      // Remembered even off the level, because the first cutting move starts from this point.
      at = {m.x, m.y};
      continue;
    }
    // A move holds only its end, so the loop's first point is where the tool stood before it.
    if (points.empty()) points.push_back(at);
    if (m.kind == mkArcCW || m.kind == mkArcCCW) {
      const double r = std::hypot(at.x - m.cx, at.y - m.cy);
      const double a0 = std::atan2(at.y - m.cy, at.x - m.cx);
      double sweep = std::atan2(m.y - m.cy, m.x - m.cx) - a0;
      // The difference of two angles can have the wrong sign for the arc's sense. Anticlockwise
      // from 170 to -170 degrees gives -340, and adding 360 makes it the true 20. A difference of
      // 0 becomes a full circle, which is why the comparison includes equality.
      if (m.kind == mkArcCCW && sweep <= 0) sweep += 2 * std::numbers::pi;
      if (m.kind == mkArcCW && sweep >= 0) sweep -= 2 * std::numbers::pi;
      // Pi / 90 is 2 degrees, so a quarter circle is split into about 45 steps. An arc shorter
      // than that still counts as one step, which adds no points between its ends.
      const int steps = std::max(1, static_cast<int>(std::abs(sweep) / (std::numbers::pi / 90)));
      for (int i = 1; i < steps; ++i) {
        const double a = a0 + sweep * i / steps;
        points.push_back({m.cx + r * std::cos(a), m.cy + r * std::sin(a)});
      }
    }
    // The end is taken from the move itself and not from the sampled angle, so rounding does not
    // build up along the loop.
    at = {m.x, m.y};
    points.push_back(at);
  }
  return points;
}

// Follows typed and picked values into the cut: the depth shows in the lowest Z, the tool in the
// copy of its data on the toolpath, and the side in the distance of the loop from the rectangle.
TEST_F(ToolpathFormTest, CalculateCutsTheTypedDepthWithThePickedToolAndSide) {
  window();
  setInches(*app, 1);
  selectSquare();
  typeInto("Cut depth", "0.25");
  // Typed in inches but kept in millimetres: 0.25 * 25.4 = 6.35.
  EXPECT_NEAR(app->toolpathForm.profile.cutDepth, 6.35, 1e-12);

  // The combo's search narrows the list; Enter picks the 6 mm mill and its rates.
  form(UiScript().next());
  const UiRect toolLabel = rectOf("Tool");
  UiScript pick;
  // The combo starts 60 px right of the row's label, so this lands 40 px inside it. The two frames
  // let the list open before the search text is typed.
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
  // The offset is the tool's radius with a sign: the 6 mm mill runs 3 mm outside, 3 mm inside or
  // on the line. The last case repeats the first in the other direction.
  const std::vector<Case> cases = {{"Outside / Right", "Climb", 3},
                                   {"Inside / Left", "Climb", -3},
                                   {"On the line", "Climb", 0},
                                   {"Outside / Right", "Conventional", 3}};
  nlohmann::json input;
  // Has to be the same rectangle that selectSquare selects, or every distance the script measures
  // would be off.
  input["rect"] = {20, 20, 40, 30};
  for (const Case& c : cases) {
    clickAfterLayout(c.side);
    clickAfterLayout(c.direction);
    const ToolpathPtr t = calculate();
    ASSERT_TRUE(t) << c.side << ": " << app->statusMessage;
    EXPECT_NEAR(lowestCutZ(*t), -6.35, 1e-9) << c.side;
    ASSERT_TRUE(t->tool);
    EXPECT_EQ(t->tool->id, 1);
    EXPECT_EQ(t->tool->name, "End mill");
    EXPECT_EQ(t->tool->diameter, 6);
    nlohmann::json points = nlohmann::json::array();
    for (Vec2 p : lastLevelLoop(*t)) points.push_back({p.x, p.y});
    // One entry for each case and in the same order, as the results below are matched by index.
    input["cases"].push_back({{"offset", c.offset}, {"points", points}});
  }
  const Bytes code = test::readFile(std::string(std::getenv("TORLEN_SOURCE_DIR")) +
                                    "/tests/panels/toolpathform/loop_oracle.py");
  const nlohmann::json out =
      test::runCommandOracle(std::string(code.begin(), code.end()).c_str(), input);
  ASSERT_EQ(out.size(), cases.size());
  // The Hausdorff distance is the largest gap between the two outlines, so a single stray point
  // fails the case. The limit of 0.01 mm leaves room for arcs sampled as chords.
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_LT(out[i]["hausdorff"].get<double>(), 0.01) << cases[i].side;
  // Climb and conventional run the outside loop in opposite senses.
  EXPECT_NE(out[0]["ccw"].get<bool>(), out[3]["ccw"].get<bool>());

  // The next form of the kind starts from the remembered values.
  EXPECT_EQ(formStateJson(*app, app->toolpathForm, fkProfile)["toolId"], 1);
  EXPECT_EQ(app->formCache.choices[fkProfile].toolIdx, 1);
}

// Goes through the form kinds and checks title, id and the rows that depend on the kind, then the
// fallback for kinds that have no form, and last the colour of the selection count.
TEST_F(ToolpathFormTest, EachKindHasItsTitleHelpAndAnchor) {
  UiContext& ctx = window();
  struct Case {
    FeatureKey kind;
    const char* id;
    const char* title;
    // Whether the form counts selected vectors; the 3D and picture forms do not.
    bool count;
  };
  const std::vector<Case> cases = {
      {fkProfile, "profile", "Profile Toolpath", true},
      {fkPocket, "pocket", "Pocket Toolpath", true},
      {fkDrill, "drill", "Drilling Toolpath", true},
      {fkVCarve, "vcarve", "V-Carve / Engraving Toolpath", true},
      {fkEngrave, "engrave", "Quick Engrave", true},
      {fkRough3D, "rough-3d", "3D Roughing Toolpath", false},
      {fkFinish3D, "finish-3d", "3D Finishing Toolpath", false},
      {fkFluting, "fluting", "Fluting Toolpath", true},
      {fkPrism, "prism", "Prism Carving", true},
      {fkInlay, "inlay", "Inlay Toolpath", true},
      {fkTexture, "texture", "Texture Toolpath", true},
      {fkLaserCut, "laser-cut", "Laser Cut", true},
      {fkLaserFill, "laser-fill", "Laser Fill", true},
      {fkLaserPicture, "laser-picture", "Laser Picture", false},
      {fkEdgeForm, "edge-form", "Edge Form Toolpath", true},
      {fkMoulding, "moulding", "Moulding Toolpath", true},
      {fkThreadMill, "thread-mill", "Thread Milling Toolpath", true},
      {fkChamfer, "chamfer", "Chamfer Toolpath", true},
      {fkPhotoVCarve, "photo-vcarve", "Photo V-Carve", false},
  };
  for (const Case& c : cases) {
    app->dock.activeFeature = c.kind;
    EXPECT_EQ(toolpathFormId(c.kind), c.id);
    form(UiScript().next());
    EXPECT_TRUE(shown(c.title)) << c.id;
    // The id is also the scope of the form's widgets, so changing one changes how the fields are
    // found.
    EXPECT_EQ(scopeOf("Name"), c.id);
    EXPECT_EQ(shown("  0 vector(s) selected"), c.count) << c.id;
    // The three laser forms and the two 3D forms have no row for cutting past the material's
    // bottom.
    const bool laserOr3d = c.kind == fkRough3D || c.kind == fkFinish3D || c.kind == fkLaserCut ||
                           c.kind == fkLaserFill || c.kind == fkLaserPicture;
    EXPECT_EQ(shown("Past the material bottom"), !laserOr3d) << c.id;
  }
  // A feature that is no toolpath gets the general id and an empty title instead of an error.
  EXPECT_EQ(toolpathFormId(fkRect), "toolpaths");
  EXPECT_EQ(toolpathFormId(fkModelTabs), "toolpaths");
  EXPECT_EQ(toolpathFormTitle(fkRect), "");
  EXPECT_EQ(toolpathFormHelp(fkProfile),
            "Cuts along the selected vectors on the outside, inside or on the line.");
  EXPECT_EQ(toolpathFormHelp(fkPocket), "Clears the area inside the selected closed vectors.");
  EXPECT_EQ(toolpathFormHelp(fkDrill), "Drills at the centre of each selected vector.");

  // The count is dim at 0 and in the text colour once a vector is selected.
  app->dock.activeFeature = fkProfile;
  // The pixels of the frame are needed here, so the form is drawn through the driver, which
  // returns them.
  const auto& zero = UiDriver::get().run(UiScript().next(), [&](UiContext&, int) {
    beginArea(ctx, UiRect{10, 10, 480, 2000});
    toolpathForm(*app);
    endArea(ctx);
  });
  const UiRect note = rectOf("  0 vector(s) selected");
  EXPECT_GT(zero.count(ctx.theme.dimTextColor, note, 8), 0);
  // Checked both ways: a note drawn partly in the normal text colour would pass the line above.
  EXPECT_EQ(zero.count(ctx.theme.textColor, note, 8), 0);
  selectSquare();
  const auto& one = UiDriver::get().run(UiScript().next(), [&](UiContext&, int) {
    beginArea(ctx, UiRect{10, 10, 480, 2000});
    toolpathForm(*app);
    endArea(ctx);
  });
  EXPECT_GT(one.count(ctx.theme.textColor, rectOf("  1 vector(s) selected"), 8), 0);
}

// Takes the buttons through the states of a calculation: idle, editing an existing toolpath,
// running, closed while running, and cancelled. The toolpath count at the end shows which of the
// two jobs was stored.
TEST_F(ToolpathFormTest, ButtonsFollowTheCalculation) {
  UiContext& ctx = window();
  form(UiScript().next());
  EXPECT_TRUE(shown("Calculate"));
  // Any id other than 0 makes the form an edit of an existing toolpath, and that alone changes the
  // button's text.
  app->toolpathForm.toolpathId = 42;
  form(UiScript().next());
  EXPECT_TRUE(shown("Recalculate"));
  app->toolpathForm.toolpathId = 0;

  // A running calculation: Cancel in the danger fill; Save for later does nothing.
  selectSquare();
  clickAfterLayout("Calculate");
  ASSERT_TRUE(app->calcQueue.calcRunning);
  // The pointer is moved out of the form first, so the button is drawn in its plain fill and not
  // in a hover colour.
  const auto& busy = UiDriver::get().run(UiScript().moveTo(2, 2).next(), [&](UiContext&, int) {
    beginArea(ctx, UiRect{10, 10, 480, 2000});
    toolpathForm(*app);
    endArea(ctx);
  });
  EXPECT_TRUE(shown("Cancel calculation"));
  EXPECT_FALSE(shown("Calculate"));
  // Sampled 3 px inside the left edge, in the fill and clear of the centred text.
  const UiRect cancel = rectOf("Cancel calculation");
  EXPECT_TRUE(busy.near(cancel.x + 3, cancel.y + cancel.h / 2, ctx.theme.dangerColor, 3))
      << test::describe(busy.at(cancel.x + 3, cancel.y + cancel.h / 2));
  // Emptied first, so that a message from the press would show up in the check.
  app->statusMessage.clear();
  clickAfterLayout("Save for later");
  EXPECT_EQ(app->statusMessage, "");
  // Close leaves the calculation running; its result is stored.
  clickAfterLayout("Close");
  EXPECT_EQ(app->dock.activeFeature, fkNone);
  EXPECT_TRUE(app->calcQueue.calcRunning);
  ASSERT_TRUE(scene.runCalcFrames());
  EXPECT_EQ(app->doc->toolpaths.size(), 1u);

  // Cancel stops the job and disables itself until the calculation ends.
  app->dock.activeFeature = fkProfile;
  clickAfterLayout("Calculate");
  ASSERT_TRUE(app->calcQueue.calcRunning);
  clickAfterLayout("Cancel calculation");
  EXPECT_TRUE(isCancellingCalculation(*app));
  ASSERT_TRUE(scene.runCalcFrames());
  // Still the one toolpath from the first calculation: the cancelled job added nothing.
  EXPECT_EQ(app->doc->toolpaths.size(), 1u);
}

TEST_F(ToolpathFormTest, TypedValuesAreClampedAndBadTextChangesNothing) {
  window();
  ProfileParams& p = app->toolpathForm.profile;
  // No number, no finite result, and a number far out of range: all three are refused, and the
  // depth stays at its starting value of 3. The -200 below is different: it is a usable number and
  // is clamped to the limit of -100.
  for (const char* bad : {"abc", "1/0", "1e13"}) {
    typeInto("Cut depth", bad);
    EXPECT_EQ(p.cutDepth, 3) << bad;
  }
  typeInto("Allowance offset", "-200");
  EXPECT_EQ(p.allowance, -100);
  setInches(*app, 1);
  // A unit typed with the number wins over the display unit: 6mm stays 6 while the form shows
  // inches.
  typeInto("Cut depth", "6mm");
  EXPECT_NEAR(p.cutDepth, 6, 1e-12);
  setInches(*app, 0);

  // Tabs: the count clamps, and unticking hides the rows but keeps their values.
  clickAfterLayout("Add tabs to toolpath");
  ASSERT_TRUE(p.tabs.enabled);
  // The count is held between 1 and 100, so 0 becomes 1 and 101 becomes 100.
  typeInRow("Tabs per vector", 0.5, "0");
  EXPECT_EQ(p.tabs.count, 1);
  typeInRow("Tabs per vector", 0.5, "101");
  EXPECT_EQ(p.tabs.count, 100);
  typeInto("Tab length", "12");
  clickAfterLayout("Add tabs to toolpath");
  form(UiScript().next());
  EXPECT_FALSE(shown("Tabs per vector"));
  EXPECT_FALSE(shown("Tab thickness"));
  EXPECT_EQ(p.tabs.count, 100);
  EXPECT_EQ(p.tabs.length, 12);

  // Escape drops an edit; leaving the field with a changed text commits it.
  form(UiScript().next());
  const double before = p.cutDepth;
  const UiRect depth = app->ui->fieldRects.at("Cut depth");
  UiScript escape;
  escape.click(depth.x + depth.w / 2, depth.y + depth.h / 2).next();
  // Ctrl+A selects the old text, so the typed digit replaces it instead of being added to it.
  escape.keyPress(keyA, keyModCtrl).type("9").next().keyPress(keyEscape).next();
  form(escape);
  EXPECT_EQ(p.cutDepth, before);
  const UiRect start = app->ui->fieldRects.at("Start depth");
  UiScript leave;
  leave.click(depth.x + depth.w / 2, depth.y + depth.h / 2).next();
  leave.keyPress(keyA, keyModCtrl).type("7").next();
  // No Enter here: the click into another field is what commits the 7.
  leave.click(start.x + start.w / 2, start.y + start.h / 2).next();
  form(leave);
  EXPECT_EQ(p.cutDepth, 7);
}

TEST_F(ToolpathFormTest, PocketShowsItsStrategysRows) {
  window();
  app->dock.activeFeature = fkPocket;
  app->toolpathForm.toolIdx = 1;  // 6 mm
  const std::string cusps =
      "A stepover over 70% of the tool's diameter leaves cusps standing where the rings turn "
      "corners; 40 to 50% is usual.";
  struct Case {
    const char* strategy;
    double stepover;
    bool angle, rasterNote, profilePass, warning;
  };
  // 70% of the 6 mm tool is 4.2 mm, so a stepover of 4.5 (75%) warns and 4.0 (67%) does not.
  // Adaptive shows no warning even at 4.5.
  const std::vector<Case> cases = {
      {"Offset", 4.5, false, false, true, true},
      {"Offset", 4.0, false, false, true, false},
      {"Raster", 4.5, true, true, true, true},
      {"Adaptive", 4.5, false, false, false, false},
  };
  for (const Case& c : cases) {
    clickAfterLayout(c.strategy);
    app->toolpathForm.rates.stepover = c.stepover;
    form(UiScript().next());
    EXPECT_EQ(shown("Raster angle"), c.angle) << c.strategy;
    EXPECT_EQ(shown("  (the direction of the profile pass: the lines run both ways)"),
              c.rasterNote);
    // Adaptive swaps rows: it has a return lift where the other strategies have a profile pass and
    // a ramp.
    EXPECT_EQ(shown("Profile pass"), c.profilePass) << c.strategy;
    EXPECT_EQ(shown("Ramp plunge"), c.profilePass) << c.strategy;
    EXPECT_EQ(shown("Return lift"), !c.profilePass) << c.strategy;
    EXPECT_EQ(shown(cusps), c.warning) << c.strategy << " " << c.stepover;
  }
  EXPECT_TRUE(shown("Clear"));
}

// Reads the pecks back from the moves: 10 mm in steps of 2 has to reach five new depths, with the
// dwell found at the bottom.
TEST_F(ToolpathFormTest, DrillPecksAndDwellsAsTyped) {
  window();
  app->dock.activeFeature = fkDrill;
  app->toolpathForm.toolIdx = 1;
  applyToolRates(*app);
  typeInto("Cut depth", "10");
  typeInto("Peck depth", "2");
  typeInto("Dwell", "0.5");
  const DrillParams& d = app->toolpathForm.drill;
  EXPECT_EQ(d.cutDepth, 10);
  EXPECT_EQ(d.peckDepth, 2);
  EXPECT_EQ(d.dwell, 0.5);
  EXPECT_FALSE(shown("Edit the passes"));
  selectSquare();
  const ToolpathPtr t = calculate();
  ASSERT_TRUE(t) << app->statusMessage;
  std::vector<double> downTo;
  double dwell = 0;
  double z = 0;
  for (const Move& m : t->moves) {
    // Only a depth below the deepest so far counts. Going back down to -2 after a retract adds
    // nothing, while the cut on to -4 does.
    if (m.kind != mkRapid && m.z < z - 1e-9 && (downTo.empty() || m.z < downTo.back() - 1e-9))
      downTo.push_back(m.z);
    // The hole's bottom is at Z -10, so m.z + 10 is 0 there; dwells at other heights are not
    // looked at.
    if (std::abs(m.z + 10) < 1e-9) dwell = std::max(dwell, m.dwell);
    z = m.z;
  }
  EXPECT_EQ(downTo, (std::vector<double>{-2, -4, -6, -8, -10}));
  EXPECT_EQ(dwell, 0.5);
}

// Changes the profile settings through the widgets and compares them with the parameters stored on
// the toolpath. Each typed or clicked value has to differ from its default, or a field that never
// arrives would go unnoticed.
TEST_F(ToolpathFormTest, EveryProfileFieldReachesTheToolpath) {
  useWindow(520, 1400);  // tabs, leads and the finishing pass open
  app->toolpathForm.toolIdx = 1;
  applyToolRates(*app);
  typeInto("Start depth", "0.5");
  typeInto("Cut depth", "4");
  clickAfterLayout("Inside / Left");
  clickAfterLayout("Conventional");
  typeInto("Allowance offset", "0.125");
  clickAfterLayout("Reverse direction");
  clickAfterLayout("Separate finishing pass");
  typeInto("Finishing allowance", "0.3");
  clickAfterLayout("Reverse finishing pass");
  clickAfterLayout("Add tabs to toolpath");
  typeInRow("Tabs per vector", 0.5, "3");
  typeInto("Tab length", "6");
  typeInto("Tab thickness", "1.5");
  // The box starts ticked, so this click turns the ramps off and false is expected below.
  clickAfterLayout("3D tabs (ramped)");
  // A combo opens its list of rows under it: "Linear" and "Arc" are its second and third.
  for (const auto& [combo, item] : {std::pair{"Ramp plunge", 1}, {"Lead in/out", 2}}) {
    // The rows opened above have moved the fields, so a frame is drawn before their positions are
    // read.
    form(UiScript().next());
    const UiRect field = app->ui->fieldRects.at(combo);
    form(UiScript().click(field.x + 20, field.y + field.h / 2).next(2));
    // The list starts 6 px under the field, and adding half a row aims at the item's middle: item
    // 1 is clicked 1.5 rows down, item 2 at 2.5.
    const double rowY = field.y + field.h + 2 + 4 + (item + 0.5) * boxPx(*app->ui);
    form(UiScript().click(field.x + 20, rowY).next());
  }
  typeInto("Ramp distance", "7");
  typeInto("Lead length/radius", "2.5");
  selectSquare();
  const ToolpathPtr t = calculate();
  ASSERT_TRUE(t) << app->statusMessage;

  const nlohmann::ordered_json& p = t->params.get()["p"];
  // Choices are stored as numbers counted from 0 in the order shown: side 1 is Inside / Left,
  // direction 1 is Conventional, ramp kind 1 is Linear and lead kind 2 is Arc.
  const nlohmann::ordered_json want = {
      {"startDepth", 0.5},
      {"cutDepth", 4},
      {"side", 1},
      {"direction", 1},
      {"allowance", 0.125},
      {"tabs",
       {{"enabled", true}, {"count", 3}, {"length", 6}, {"height", 1.5}, {"ramped", false}}},
      {"ramp", {{"kind", 1}, {"distance", 7}}},
      {"lead", {{"kind", 2}, {"length", 2.5}}},
      {"reverse", true},
      {"finish", {{"enabled", true}, {"allowance", 0.3}, {"reverse", true}}},
  };
  // Groups such as the tabs are compared key by key, so an inner key that is not listed here does
  // not fail the test. The loop after this one looks for unlisted keys at the top level only.
  for (const auto& [key, value] : want.items()) {
    ASSERT_TRUE(p.contains(key)) << key;
    if (!value.is_object()) {
      EXPECT_EQ(p[key], value) << key;
      continue;
    }
    for (const auto& [inner, v] : value.items()) EXPECT_EQ(p[key][inner], v) << key << "." << inner;
  }
  // Every key the record writes is edited here, but the pass depth and the passes plan (the
  // Edit Passes window's).
  for (const auto& [key, value] : p.items())
    EXPECT_TRUE(want.contains(key) || key == "passDepth" || key == "passes") << key;
}

}  // namespace
}  // namespace torlen
