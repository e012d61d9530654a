// "Edit Passes" and its pass diagram on real frames: lines placed by the depth scale, pointer
// edits, the menu, the controls and Cancel.
#include <cmath>
#include <string>
#include <vector>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include "panels/panels_fixture.h"

#include "panels/passes/passes.h"
#include "panels/passes/passes_steps.h"
#include "support/test_support.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using test::UiScript;

// Drives the pass editor with scripted pointer and keyboard input on real frames, then checks the
// plan stored in the profile form, the editor's selection and drag state, and the drawn pixels. A
// test sets up a window, opens the editor, takes the diagram's frame to turn depths into pixel
// positions, and sends input through run. The plan, the editor state and a held mouse button carry
// over from one run to the next, so a drag can be inspected halfway. Geometry comes from the last
// frame drawn, so a frame has to run before positions are read. The final test replays random
// edits against an external model.
class PassEditor : public test::PanelTest {
 protected:
  // The base class has to run first because it creates app and its document. The form then runs
  // from 0 to 6 mm with a pass depth of 2, so the default plan cuts at 2, 4 and 6. No window
  // exists yet: a test calls useWindow before open.
  void SetUp() override {
    PanelTest::SetUp();
    app->tools = {newTool("End Mill 6mm", tkEndMill, 6)};
    app->dock.activeFeature = fkProfile;
    ProfileParams& p = app->toolpathForm.profile;
    p.startDepth = 0;
    p.cutDepth = 6;
    p.passDepth = 2;
    p.passes = PassPlan{};
    p.finish = FinishPass{};
    app->doc->job.thickness = 30;  // the material bottom stays off the picture
  }
  // Returns a reference into the form, so a test can change the plan behind an open editor.
  // Keeping an earlier plan for comparison needs a copy.
  PassPlan& plan() { return app->toolpathForm.profile.passes; }
  PassEditorState& editor() { return app->panelWindows.passEditor; }
  // The window reference is empty until the editor has been opened and after a test resets it, so
  // it is tested before its open flag is read.
  bool isOpen() const {
    return app->panelWindows.passEditorWindow && app->panelWindows.passEditorWindow->open;
  }
  // Runs the script with the editor redrawn on each frame. A press without a release stays held
  // into the next call, which the drag tests rely on.
  const test::UiPicture& run(const UiScript& script, int count = 0) {
    return frames(
        script, [&] { drawPassEditor(*app); }, count);
  }
  // Parks the pointer in the window's corner, away from the diagram, and draws two frames so that
  // labels and rectangles are there to be read.
  const test::UiPicture& open() {
    openPassEditor(*app, fkProfile);
    return run(UiScript().moveTo(2, 2).next(2));
  }
  // The passes that will be cut, worked out from the plan. They differ from plan().depths, which
  // holds just the hand-placed ones: a by-hand plan of {2, 4} gives 2, 4 and 6 here, as the cut
  // depth is added as the last pass.
  std::vector<double> depths() { return passDepthList(passContext(*app, fkProfile)).depths; }
  // The diagram's frame as the last frame drew it.
  PassDiagramFrame frame() {
    // The rectangle is what the diagram reported when last drawn. An empty one means no diagram
    // was shown, and positions computed from it would be meaningless, hence the width check.
    const UiRect rect = rectOf("Pass diagram");
    EXPECT_GT(rect.w, 0);
    const PassContext pass = passContext(*app, fkProfile);
    return passDiagramFrame(rect, app->ui->scale, pass.cutDepth, app->doc->job.thickness,
                            pass.tool.get());
  }
  // A point on pass line d, right of the cut, over the material.
  Vec2 onLine(const PassDiagramFrame& f, double d) {
    // The 8 px step past the cut's edge puts the point on the part of the line that lies over the
    // material; it grows with the scale as the drawing does.
    return {f.cx + passCutHalfWidth(f, d) + 8 * app->ui->scale, passDepthY(f, d)};
  }
  // Clicks the first widget of the last frame that reported the text (a menu's item before the
  // button of the same name).
  void clickText(const std::string& text) {
    // A menu item and a button can share a text such as "Delete pass"; the first report belongs to
    // the menu. The click lands at most 20 px in from the left. The assertion ends only this
    // helper, so the calling test runs on after a failure.
    const UiRect r = firstRectOf(text);
    ASSERT_GT(r.w, 0) << text;
    run(UiScript().click(r.x + std::min(r.w / 2, 20.0), r.y + r.h / 2).next(2));
  }
};

TEST_F(PassEditor, PassLinesSitAtTheirDepthsAndTheMaterialFollowsTheTheme) {
  for (const bool dark : {false, true}) {
    for (const double scale : {1.0, 1.5}) {
      // Dropping the window from the previous round makes the editor open afresh for this size,
      // scale and theme.
      app->panelWindows.passEditorWindow.reset();
      UiContext& ctx = useWindow(1200, 1000, scale, dark);
      const test::UiPicture& pic = open();
      ASSERT_TRUE(isOpen());
      const PassDiagramFrame f = frame();
      // Side by side at 720 s: the diagram is 330 s wide.
      EXPECT_NEAR(rectOf("Pass diagram").w, 330 * scale, 0.5);
      // A line may land on either side of a pixel boundary, so one pixel up or down is accepted.
      // The check 4 px lower makes sure a thin line was found and not a filled area of the accent
      // colour.
      for (double d : depths()) {
        const Vec2 p = onLine(f, d);
        bool found = false;
        for (int dy = -1; dy <= 1; ++dy)
          found = found || pic.near(p.x, p.y + dy, ctx.theme.accentColor, 40);
        EXPECT_TRUE(found) << d << " at " << p.y << " scale " << scale << ": "
                           << test::describe(pic.at(p.x, p.y));
        EXPECT_FALSE(pic.near(p.x, p.y + 4 * scale, ctx.theme.accentColor, 40)) << d;
      }
      const Color material = dark ? hexColor(0x8A6A45, 1) : hexColor(0xE2C79A, 1);
      // Near the drawing's left edge and 3 px below the 3 mm level, the sample is clear of the cut
      // and of the lines at 2 and 4 mm.
      EXPECT_TRUE(pic.near(f.drawX + 3, passDepthY(f, 3) + 3, material, 3))
          << test::describe(pic.at(f.drawX + 3, passDepthY(f, 3) + 3));
      EXPECT_TRUE(shown("3 passes of 2.00 mm"));
      EXPECT_EQ(scopeOf("3 passes of 2.00 mm"), "passes");
      EXPECT_TRUE(app->redrawRequest);
    }
  }
}

TEST_F(PassEditor, AVBitOf90DegreesIsDrawnAsAVAnd180AsAFlatTool) {
  // Both rounds use the same tool kind and differ only in the included angle; from 179 degrees up
  // the diagram is expected to treat the bit as flat.
  for (const double angle : {90.0, 180.0}) {
    ToolPtr v = newTool("V", tkVBit, 12);
    v->includedAngle = angle;
    app->tools = {v};
    UiContext& ctx = useWindow(1200, 1000);
    const test::UiPicture& pic = open();
    const PassDiagramFrame f = frame();
    EXPECT_EQ(f.vTool, angle < 179);
    // Just above the cut depth the field-coloured cut is narrow for a V, wide when flat.
    const double y = passDepthY(f, 5.5);
    const double halfWidth = passCutHalfWidth(f, 5.5);
    // 5.5 mm is 0.5 mm above the tip at 6 mm. The sides of a 90 degree V spread one for one with
    // height, so the half-width is 0.5 mm in pixels plus 1 px.
    EXPECT_NEAR(halfWidth, angle < 179 ? 0.5 * f.v + 1 : f.flatHalf, 1e-9);
    // A strip one pixel high across the whole drawing: the pixels that are not material belong to
    // the cut, so the count confirms the drawn width and not just the computed one. The 6 px
    // tolerance covers blended edges.
    const UiRect band{std::floor(f.cx - f.drawW / 2), std::floor(y), std::floor(f.drawW), 1};
    const int material = pic.count(hexColor(0xE2C79A, 1), band, 6);
    EXPECT_NEAR(material, f.drawW - 2 * halfWidth, 6) << angle;
    (void)ctx;
  }
}

TEST_F(PassEditor, DragWithAndWithoutShiftAndInInches) {
  useWindow(1200, 1000);
  open();
  PassDiagramFrame f = frame();
  Vec2 p = onLine(f, 2);
  // 3.04 mm should snap to 3.0 on the 0.1 mm grid. The first drag also turns the pass-depth plan
  // into a by-hand one holding {3, 4}, with the cut depth left out of the list.
  const double to = passDepthY(f, 3.04);
  run(UiScript().press(p.x, p.y).next().moveTo(p.x, to).next().moveTo(p.x, to + 0.5).next());
  EXPECT_EQ(plan().mode, pmByHand);
  ASSERT_EQ(plan().depths.size(), 2u);
  EXPECT_NEAR(plan().depths[0], 3.0, 1e-9);
  EXPECT_EQ(editor().dragged, 0);
  EXPECT_EQ(editor().selected, 0);
  run(UiScript().release(p.x, to).next());
  EXPECT_EQ(editor().dragged, -1);

  // Shift: no rounding; then past the cut depth stops 0.01 short.
  f = frame();
  p = onLine(f, 3);
  // 3.37 lies off the 0.1 mm grid. The pointer sits on whole pixels, so the expected depth is read
  // back from the rounded pixel, and the second check proves that no snapping took place.
  const double fine = passDepthY(f, 3.37);
  test::UiScript shifted;
  shifted.add(test::key(ieKeyDown, keyShift)).press(p.x, p.y).next().moveTo(p.x, fine).next();
  run(shifted);
  EXPECT_NEAR(plan().depths[0], passYDepth(f, std::round(fine)), 0.02);
  EXPECT_GT(std::abs(plan().depths[0] * 10 - std::round(plan().depths[0] * 10)), 1e-6);
  // The button is still down from the run before. Without Shift the pass at 3.37 moves beyond the
  // one at 4, so the sorted list becomes {4, 5.99} and the dragged depth is now at index 1.
  run(UiScript().add(test::key(ieKeyUp, keyShift)).moveTo(p.x, passDepthY(f, 9)).next());
  EXPECT_NEAR(plan().depths[1], 5.99, 1e-9);  // sorted past pass 2, held short of 6
  run(UiScript().release(p.x, passDepthY(f, 9)).next());

  // Inches: steps of 0.127 mm.
  app->settings.inches = true;
  plan() = PassPlan{};
  // Draws one frame with the reset plan so that the line at 2 mm is really there to be pressed.
  run(UiScript().next());
  f = frame();
  p = onLine(f, 2);
  run(UiScript()
          .press(p.x, p.y)
          .next()
          .moveTo(p.x, passDepthY(f, 2.6))
          .next()
          .release(p.x, passDepthY(f, 2.6))
          .next());
  ASSERT_FALSE(plan().depths.empty());
  // 2.6 / 0.127 is 20.47, which rounds to 20 steps, so the pass comes to rest at 2.54 mm.
  EXPECT_NEAR(plan().depths[0], 0.127 * std::round(2.6 / 0.127), 1e-9);
}

TEST_F(PassEditor, DoubleClickAddsAndTheMenuDeletesAndRespaces) {
  useWindow(1200, 1000);
  open();
  PassDiagramFrame f = frame();
  const double x = f.cx;
  // 5.02 snaps to 5.0 and joins 2 and 4 in the list. The new pass at index 2 becomes the selected
  // one.
  run(UiScript().doubleClick(x, passDepthY(f, 5.02)).next());
  EXPECT_EQ(plan().mode, pmByHand);
  EXPECT_EQ(plan().depths.size(), 3u);
  EXPECT_NEAR(plan().depths[2], 5.0, 1e-9);
  EXPECT_EQ(editor().selected, 2);

  // Right-click pass 2 (4 mm), then "Delete pass".
  f = frame();
  Vec2 p = onLine(f, 4);
  run(UiScript().click(p.x, p.y, 3).next(2));
  EXPECT_EQ(editor().menuPass, 1);
  EXPECT_EQ(editor().selected, 1);
  EXPECT_EQ(scopeOf("Delete pass"), "passes");
  clickText("Delete pass");
  EXPECT_EQ(plan().depths, (std::vector<double>{2, 5}));
  EXPECT_EQ(editor().selected, -1);

  // "Space evenly" keeps the count; "Use pass depth" goes back to the pass depth.
  run(UiScript().click(x, passDepthY(f, 1), 3).next(2));
  // No line is near 1 mm, so the menu belongs to no pass and offers only the actions on the whole
  // plan.
  EXPECT_EQ(editor().menuPass, -1);
  clickText("Space evenly");
  EXPECT_EQ(plan().mode, pmEvenCount);
  // Two depths, 2 and 5, plus the cut depth make the three passes that are kept.
  EXPECT_EQ(plan().count, 3);
  run(UiScript().click(x, passDepthY(f, 1), 3).next(2));
  clickText("Use pass depth");
  EXPECT_EQ(plan().mode, pmFromPassDepth);
}

// A menu opened for a pass that a plan change then took away does nothing.
TEST_F(PassEditor, StaleIndexesDoNothing) {
  useWindow(1200, 1000);
  plan() = PassPlan{pmByHand, 0, 0, {1, 2, 3, 4}};
  open();
  const PassDiagramFrame f = frame();
  const Vec2 p = onLine(f, 4);
  run(UiScript().click(p.x, p.y, 3).next(2));
  ASSERT_EQ(editor().menuPass, 3);
  // The menu still remembers index 3, but two even passes have only indexes 0 and 1. The click
  // must neither delete another pass nor turn the plan into a by-hand one.
  plan() = PassPlan{pmEvenCount, 2, 0, {}};  // behind the open menu
  clickText("Delete pass");
  EXPECT_EQ(plan().mode, pmEvenCount);
  EXPECT_EQ(plan().count, 2);
  run(UiScript().keyPress(keyEscape).next());  // the disabled item left the menu open
  // A drag held while the count drops.
  plan() = PassPlan{pmByHand, 0, 0, {1, 2, 3, 4}};
  run(UiScript().press(p.x, p.y).next());
  ASSERT_EQ(editor().dragged, 3);
  // Three passes leave 2 as the highest index while the drag still holds 3. Moving and releasing
  // must leave the even plan at 2, 4 and 6.
  plan() = PassPlan{pmEvenCount, 3, 0, {}};
  run(UiScript().moveTo(p.x, passDepthY(f, 1.5)).next().release(p.x, passDepthY(f, 1.5)).next());
  EXPECT_EQ(plan().mode, pmEvenCount);
  EXPECT_EQ(depths(), (std::vector<double>{2, 4, 6}));
}

TEST_F(PassEditor, CancelPutsThePlanAndTheFinishingPassBack) {
  useWindow(1200, 1000);
  // Starts from values that differ from the defaults in mode, count and last pass, so that a
  // Cancel which merely reset the plan would be noticed.
  plan() = PassPlan{pmEvenCount, 4, 0.5, {}};
  app->toolpathForm.profile.finish = FinishPass{true, 0.3, false};
  const PassPlan before = plan();
  const FinishPass finishBefore = app->toolpathForm.profile.finish;
  open();
  PassDiagramFrame f = frame();
  run(UiScript().doubleClick(f.cx, passDepthY(f, 0.7)).next());
  // Positions are taken from depths() again after each edit, because adding or moving a pass
  // changes which depth an index refers to.
  Vec2 p = onLine(f, depths()[1]);
  run(UiScript().press(p.x, p.y).next().moveTo(p.x, p.y + 10).next().release(p.x, p.y + 10).next());
  p = onLine(f, depths()[2]);
  run(UiScript().click(p.x, p.y, 3).next(2));
  clickText("Delete pass");
  clickText("Reverse finishing pass");
  EXPECT_TRUE(app->toolpathForm.profile.finish.reverse);
  EXPECT_EQ(plan().mode, pmByHand);
  clickText("Cancel");
  EXPECT_FALSE(isOpen());
  EXPECT_EQ(plan().mode, before.mode);
  EXPECT_EQ(plan().count, before.count);
  EXPECT_EQ(plan().lastPass, before.lastPass);
  EXPECT_EQ(plan().depths, before.depths);
  EXPECT_EQ(app->toolpathForm.profile.finish.enabled, finishBefore.enabled);
  EXPECT_EQ(app->toolpathForm.profile.finish.allowance, finishBefore.allowance);
  EXPECT_EQ(app->toolpathForm.profile.finish.reverse, finishBefore.reverse);

  // OK keeps the edits.
  open();
  f = frame();
  run(UiScript().doubleClick(f.cx, passDepthY(f, 0.7)).next());
  clickText("OK");
  EXPECT_FALSE(isOpen());
  EXPECT_EQ(plan().mode, pmByHand);
}

TEST_F(PassEditor, ControlsOfTheLastAndTheSelectedPass) {
  useWindow(1200, 1000);
  plan() = PassPlan{pmEvenCount, 1, 0, {}};
  open();
  EXPECT_TRUE(shown("Click a line in the picture to select that pass.") || !shown("Depth"));
  clickText("Set last pass thickness");
  EXPECT_EQ(plan().count, 2);
  // Splitting off a last pass raises the count from 1 to 2. Its thickness is 0.25 · 2 = 0.5 mm,
  // which lies within the limits of 0.1 and 0.25 · 6 = 1.5 and so stays 0.5.
  EXPECT_NEAR(plan().lastPass, std::min(std::max(0.25 * 2, 0.1), 0.25 * 6), 1e-9);
  EXPECT_TRUE(shown("Last pass thickness"));

  // By hand with one pass: no "Last pass thickness".
  plan() = PassPlan{pmByHand, 0, 0, {}};
  run(UiScript().next());
  EXPECT_FALSE(shown("Last pass thickness"));
  EXPECT_FALSE(shown("Set last pass thickness"));

  // The last pass reads as the cut depth and has no depth field.
  plan() = PassPlan{pmByHand, 0, 0, {2, 4}};
  run(UiScript().next());
  const PassDiagramFrame f = frame();
  Vec2 p = onLine(f, 6);
  run(UiScript().click(p.x, p.y).next());
  EXPECT_EQ(editor().selected, 2);
  EXPECT_TRUE(shown("Pass 3 (the cut depth)"));
  EXPECT_FALSE(shown("Depth"));
  // Another pass has one; Delete removes it only while no popup is open.
  p = onLine(f, 2);
  run(UiScript().click(p.x, p.y).next());
  EXPECT_TRUE(shown("Pass 1"));
  EXPECT_TRUE(shown("Depth"));
  // The right-click leaves its menu open, so the Delete key must not reach the plan. After Escape
  // closes the menu, the same key removes the selected pass at 2 mm.
  run(UiScript().click(p.x, p.y, 3).next().keyPress(keyDelete).next());
  EXPECT_EQ(plan().depths, (std::vector<double>{2, 4}));
  run(UiScript().keyPress(keyEscape).next().keyPress(keyDelete).next());
  EXPECT_EQ(plan().depths, (std::vector<double>{4}));
}

// One pass, the cut depth: it can be selected, never dragged, and its menu only adds or respaces.
TEST_F(PassEditor, ASinglePassIsSelectedButNeverDragged) {
  useWindow(1200, 1000);
  plan() = PassPlan{pmEvenCount, 1, 0, {}};
  open();
  ASSERT_EQ(depths(), (std::vector<double>{6}));
  const PassDiagramFrame f = frame();
  const Vec2 p = onLine(f, 6);
  // A pull of 60 px would be an obvious drag on any other line; here the press may only select.
  run(UiScript().press(p.x, p.y).next().moveTo(p.x, p.y - 60).next());
  EXPECT_EQ(editor().selected, 0);
  EXPECT_EQ(editor().dragged, -1);
  run(UiScript().release(p.x, p.y - 60).next());
  EXPECT_EQ(plan().mode, pmEvenCount);
  run(UiScript().click(p.x, p.y, 3).next(2));
  // The line under the pointer is the cut depth, which cannot be deleted, so the menu reports no
  // pass even though the click hit a line.
  EXPECT_EQ(editor().menuPass, -1);
  clickText("Delete pass");  // disabled: the menu stays and nothing changes
  EXPECT_NE(app->ui->popupId, 0u);
  EXPECT_EQ(depths(), (std::vector<double>{6}));
  // Here, at the cut depth, nothing can be added; halfway down it can.
  clickText("Add pass here");
  EXPECT_EQ(plan().mode, pmEvenCount);
  // The menu stayed open after the disabled items, so Escape closes it before the next right-click
  // opens a new one at 3 mm.
  run(UiScript().keyPress(keyEscape).next().click(f.cx, passDepthY(f, 3), 3).next(2));
  clickText("Add pass here");
  EXPECT_EQ(plan().mode, pmByHand);
  EXPECT_EQ(depths(), (std::vector<double>{3, 6}));
}

TEST_F(PassEditor, ANarrowWindowStacks) {
  for (const double scale : {1.0, 1.5}) {
    app->panelWindows.passEditorWindow.reset();
    // Only the width is narrow, 600 px times the scale, while the height stays at 1000. The
    // diagram then takes more than the 330 px it gets side by side, and the summary moves from
    // beside it to below it.
    useWindow(static_cast<int>(600 * scale), 1000, scale);
    open();
    const UiRect diagram = rectOf("Pass diagram");
    EXPECT_GT(diagram.w, 400 * scale) << scale;
    EXPECT_GE(diagram.h, 260 * scale - 0.5) << scale;
    EXPECT_LE(diagram.h, 430 * scale + 0.5) << scale;
    const UiRect summary = rectOf("3 passes of 2.00 mm");
    EXPECT_GT(summary.y, diagram.y + diagram.h) << scale;
  }
}

TEST_F(PassEditor, ClosesWhenTheFormSwitchesOrHasNoPasses) {
  useWindow(1200, 1000);
  open();
  ASSERT_TRUE(isOpen());
  // The editor was opened for the profile form, so making another form active has to close it on
  // the next frame. For drilling, the test requires only that no editor is left open after one
  // frame.
  app->dock.activeFeature = fkPocket;
  run(UiScript().next());
  EXPECT_FALSE(isOpen());
  app->dock.activeFeature = fkDrill;
  openPassEditor(*app, fkDrill);
  run(UiScript().next());
  EXPECT_FALSE(isOpen());
}

// A pass depth the engine refuses: a warning in place of the diagram, the count controls stay.
TEST_F(PassEditor, ARefusedPlanKeepsTheCountControls) {
  useWindow(1200, 1000);
  // 6 mm in steps of 1e-6 mm would be six million passes. With no diagram drawn, frame() cannot be
  // used until "Space evenly" replaces the pass depth with a count.
  app->toolpathForm.profile.passDepth = 1e-6;
  open();
  EXPECT_TRUE(isOpen());
  EXPECT_FALSE(shown("Pass diagram"));
  EXPECT_TRUE(shown("Number of passes"));
  clickText("Space evenly");
  EXPECT_EQ(plan().mode, pmEvenCount);
  EXPECT_TRUE(shown("Pass diagram"));
}

// A cut depth within 0.02 of the start leaves no room to drag: nothing moves.
TEST_F(PassEditor, AnEmptyDragRangeMovesNothing) {
  useWindow(1200, 1000);
  // With 0.01 mm kept free at both ends, the allowed range would run from 6.00 down to 5.99. It is
  // empty, so the pass has to keep its 5.995 exactly.
  app->toolpathForm.profile.startDepth = 5.99;
  plan() = PassPlan{pmByHand, 0, 0, {5.995}};
  open();
  ASSERT_EQ(depths().size(), 2u);
  const PassDiagramFrame f = frame();
  const Vec2 p = onLine(f, 5.995);
  run(UiScript().press(p.x, p.y).next().moveTo(p.x, p.y - 40).next().release(p.x, p.y - 40).next());
  EXPECT_EQ(plan().depths, (std::vector<double>{5.995}));
}

// Oracle: plan_model.py, an independent model of the plan and its edits. Seeded scripts of drags,
// double-clicks, menu items, typed counts and buttons run through real frames; the plan after
// every step equals the model's.
TEST_F(PassEditor, SeededEditScriptsMatchThePlanModel) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  // Checked before the path is built, since making a std::string from a null pointer is undefined.
  ASSERT_NE(source, nullptr);
  const std::string model = std::string(source) + "/tests/panels/passes/plan_model.py";
  UiContext& ctx = useWindow(1200, 1000);
  for (const unsigned seed : {11u, 12u, 13u, 14u}) {
    const bool inches = seed == 13;
    app->settings.inches = inches;
    ProfileParams& form = app->toolpathForm.profile;
    form.startDepth = seed == 12 ? 0.5 : 0;
    form.cutDepth = 8;
    form.passDepth = 2.5;
    form.passes = PassPlan{};
    // The starting point handed to the model. Its plan has to describe the same state as the
    // default PassPlan above, or the two would differ from the first step on.
    nlohmann::ordered_json setup = {{"start", form.startDepth},
                                    {"cut", form.cutDepth},
                                    {"passDepth", form.passDepth},
                                    {"inches", inches},
                                    {"plan",
                                     {{"mode", 0},
                                      {"count", 0},
                                      {"lastPass", 0.0},
                                      {"depths", nlohmann::ordered_json::array()}}}};
    nlohmann::ordered_json steps = nlohmann::ordered_json::array();
    // plans, names and the JSON steps run in parallel: entry k of each describes the same edit. A
    // branch that records a step must add one of each.
    std::vector<PassPlan> plans;
    std::vector<std::string> names;
    open();
    std::mt19937 rng(seed);
    // Sixteen attempts, not sixteen edits: a choice that does not fit the current plan is skipped
    // without recording anything.
    for (int k = 0; k < 16; ++k) {
      const PassDiagramFrame f = frame();
      const std::vector<double> d = depths();
      const auto n = static_cast<int>(d.size());
      // No line but skip lies within reach of y.
      auto clear = [&](double y, double reach, int skip) {
        for (int j = 0; j < n; ++j)
          if (j != skip && std::abs(passDepthY(f, d[static_cast<std::size_t>(j)]) - y) <= reach)
            return false;
        return true;
      };
      const double step = inches ? 0.127 : 0.1;
      // 1 to 78 steps give 0.1 to 7.8 mm, or 0.127 to 9.906 mm in inches. The latter can go beyond
      // the 8 mm cut, which exercises the limit at the bottom as well.
      const double target = step * static_cast<double>(rng() % 78 + 1);
      const double ty = passDepthY(f, target);
      // Picks among all passes but the last, because the cut depth can be neither dragged nor
      // deleted. With a single pass there is nothing to pick and i is -1.
      const int i = n > 1 ? static_cast<int>(rng() % static_cast<unsigned>(n - 1)) : -1;
      const double iy = i >= 0 ? passDepthY(f, d[static_cast<std::size_t>(i)]) : 0;
      const double lineX = i >= 0 ? onLine(f, d[static_cast<std::size_t>(i)]).x : 0;
      const unsigned op = rng() % 8;
      if (op == 0 && i >= 0 && clear(iy, 7, i)) {
        run(UiScript().press(lineX, iy).next());
        ASSERT_EQ(editor().dragged, i);
        // The depth is read back from the pointer's actual position, so the model works from the
        // same pixel as the editor. The press is a step of its own, with its own copy of the plan,
        // ahead of the drag.
        steps.push_back({{"op", "press"}, {"index", i}, {"at", passYDepth(f, ctx.mouse.y)}});
        plans.push_back(plan());
        names.push_back("press");
        run(UiScript().moveTo(lineX, ty).next());
        steps.push_back({{"op", "drag"},
                         {"index", editor().dragged >= 0 ? i : i},
                         {"to", passYDepth(f, ctx.mouse.y)}});
        // The plan after the drag is copied at the end of the loop body, once the button is up, so
        // a release that altered the plan would show.
        run(UiScript().release(lineX, ty).next());
        names.push_back("drag");
      } else if (op == 1 && clear(ty, 8, -1)) {
        run(UiScript().doubleClick(f.cx, ty).next());
        steps.push_back({{"op", "add"}, {"at", passYDepth(f, ctx.mouse.y)}});
        names.push_back("add");
      } else if (op == 2 && i >= 0 && clear(iy, 9, i)) {
        run(UiScript().click(lineX, iy, 3).next(2));
        ASSERT_EQ(editor().menuPass, i);
        clickText("Delete pass");
        steps.push_back({{"op", "delete"}, {"index", i}});
        names.push_back("delete");
      } else if (op == 3 && clear(ty, 9, -1)) {
        run(UiScript().click(f.cx, ty, 3).next(2));
        clickText("Space evenly");
        // A disabled item leaves the menu open, and it would swallow the next edit's clicks. The
        // step is recorded either way, so the model has to agree on the outcome.
        if (ctx.popupId != 0) run(UiScript().keyPress(keyEscape).next());
        steps.push_back({{"op", "even"}});
        names.push_back("even");
      } else if (op == 4) {
        clickText("Use pass depth");
        steps.push_back({{"op", "bydepth"}});
        names.push_back("bydepth");
      } else if (op == 5) {
        const std::int64_t value = static_cast<std::int64_t>(rng() % 12 + 1);
        // Typing the count already in force is skipped before any input is sent.
        if (value == n) continue;
        const UiRect label = firstRectOf("Number of passes");
        ASSERT_GT(label.w, 0);
        // The number field has to be hit 150 px right of the label's left edge, which holds at
        // this window's scale of 1. Ctrl+A then makes the typed digits replace the old value.
        const double fx = label.x + 130 + 20, fy = label.y + label.h / 2;
        UiScript typing;
        typing.click(fx, fy).next().keyPress(keyA, keyModCtrl).type(std::to_string(value));
        typing.next().keyPress(keyEnter).next();
        run(typing);
        steps.push_back({{"op", "count"}, {"value", value}});
        names.push_back("count " + std::to_string(value));
      } else if (op == 6) {
        clickText("Add pass");
        steps.push_back({{"op", "addpass"}});
        names.push_back("addpass");
      } else if (op == 7 && shown("Set last pass thickness")) {
        clickText("Set last pass thickness");
        steps.push_back({{"op", "lastpass"}});
        names.push_back("lastpass");
      } else {
        continue;
      }
      plans.push_back(plan());
    }
    // Guards the pairing by index: a missing entry would compare later plans with the wrong steps.
    ASSERT_EQ(plans.size(), steps.size());
    setup["steps"] = steps;
    test::TempDir dir;
    {
      // The inner block closes the stream, so the script is completely written before the command
      // reads it.
      std::ofstream out(dir / "script.json");
      out << setup.dump();
    }
    const test::CommandResult result =
        test::runCommand(std::string(test::kSystemPython) + " " + test::shellQuote(model) + " < " +
                         test::shellQuote((dir / "script.json").string()));
    ASSERT_EQ(result.exitCode, 0);
    std::istringstream lines(result.output);
    std::string line;
    for (std::size_t k = 0; k < plans.size(); ++k) {
      // The model answers with one JSON line per step, in order; running out of lines fails at the
      // step concerned.
      ASSERT_TRUE(std::getline(lines, line)) << "seed " << seed << " step " << k;
      const nlohmann::json want = nlohmann::json::parse(line);
      const PassPlan& got = plans[k];
      const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(k) +
                                " " + names[k] + ": " + line;
      EXPECT_EQ(static_cast<int>(got.mode), want["mode"].get<int>()) << where;
      EXPECT_EQ(got.count, want["count"].get<std::int64_t>()) << where;
      EXPECT_NEAR(got.lastPass, want["lastPass"].get<double>(), 1e-9) << where;
      const std::vector<double> wantDepths = want["depths"].get<std::vector<double>>();
      // The sizes must agree before the loop indexes both lists.
      ASSERT_EQ(got.depths.size(), wantDepths.size()) << where;
      for (std::size_t j = 0; j < wantDepths.size(); ++j)
        EXPECT_NEAR(got.depths[j], wantDepths[j], 1e-9) << where;
    }
    run(UiScript().next());
    // Closes the editor so that the next seed opens it anew on its own form values.
    clickText("Cancel");
    ASSERT_FALSE(isOpen());
  }
}

}  // namespace
}  // namespace torlen
