// The Edge Form, Chamfer and Moulding forms in real frames: Chamfer's angle from the V-bit and
// its held dimension, Edge Form's plunge rows, Moulding's rails, fit and corner counts.
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "panels/toolpathform/form_fixture.h"
#include "toolpaths/chamfer/chamfer_params.h"

namespace torlen {
namespace {

using test::ToolpathFormTest;
using test::UiDriver;
using test::UiScript;

// Runs the Chamfer, Edge Form and Moulding forms in scripted frames and checks both the text they
// show and the parameters they change. A test chooses the active feature, keeps a reference to
// that form's parameters, and then types or clicks through the rows' labels. What is shown belongs
// to the last frames drawn, so a change made directly in the state needs another form() call
// before the text is checked. One test goes on to calculate a toolpath from the form.
TEST_F(ToolpathFormTest, ChamferAngleComesFromTheVBitOrIsTyped) {
  UiContext& ctx = useWindow(520, 1200);
  app->dock.activeFeature = fkChamfer;
  ChamferParams& p = app->toolpathForm.chamfer;
  useTool(addTool("V 90", tkVBit, 12));
  p.keep = ckDepth;
  p.depth = 2;
  // The frames are run here and not through form() because the picture is needed for its pixels.
  // The reported texts are cleared each frame, so only those of the last one remain.
  const auto& picture = UiDriver::get().run(UiScript().next(), [&](UiContext&, int) {
    reported.clear();
    beginArea(ctx, UiRect{10, 10, 480, 2000});
    toolpathForm(*app);
    endArea(ctx);
  });
  EXPECT_TRUE(shown("  From vertical: half the V-bit's 90°"));
  EXPECT_EQ(shownStarting("  Max cut depth"), "  Max cut depth 2 mm, 1 pass");
  // The angle row is disabled: its label in the disabled colour, typing changes nothing.
  const UiRect angleLabel = rectOf("Angle");
  EXPECT_GT(picture.count(ctx.theme.disabledTextColor, angleLabel, 8), 0);
  // Typing goes to the disabled row on purpose: the angle stays at 45, half of the V-bit's 90, and
  // not 30.
  typeInto("Angle", "30");
  EXPECT_EQ(p.angle, 45);
  // At 45 degrees from vertical the width equals the depth, 2 x tan 45 = 2.
  EXPECT_DOUBLE_EQ(
      chamferSize(p, chamferAngle(app->tools[app->toolpathForm.toolIdx].get(), p)).width, 2);

  useTool(addTool("V 60.5", tkVBit, 12, 60.5));
  form(UiScript().next());
  EXPECT_TRUE(shown("  From vertical: half the V-bit's 60.5°"));

  // An end mill leaves the angle to the user; the depth is held, then the width.
  useTool(1);
  // The dimension typed last becomes the held one, and the other follows from the angle: at 45
  // degrees a depth of 2.5 gives a width of 2.5.
  typeInto("Cut depth", "2.5");
  EXPECT_EQ(p.keep, ckDepth);
  EXPECT_DOUBLE_EQ(p.width, 2.5);
  typeInto("Width", "3");
  EXPECT_EQ(p.keep, ckWidth);
  EXPECT_DOUBLE_EQ(p.depth, 3);
  // The width was typed last, so it stays 3 and the depth gives way: 3 / tan 60 is about 1.73.
  typeInto("Angle", "60");
  EXPECT_EQ(p.angle, 60);
  EXPECT_DOUBLE_EQ(p.width, 3);
  EXPECT_NEAR(p.depth, 3 / std::tan(60 * std::numbers::pi / 180), 1e-12);
  form(UiScript().next());
  EXPECT_EQ(shownStarting("This tool touches the slope at one point"),
            "This tool touches the slope at one point, so it works down the face in passes " +
                lengthText(app->toolpathForm.rates.stepover, *app) +
                " apart along it (the Stepover in Tool Settings) and leaves small steps. A V-bit "
                "of the chamfer's angle cuts it in one pass.");
  // The expected depth and pass count come from the planner, given the tool with the form's own
  // rates, so the text is compared with what would really be cut.
  const ChamferPlan plan =
      planChamfer(toolWithRates(*app, 1, app->toolpathForm.rates, true).get(), p);
  // The text checked next uses the plural, which is right only for more than one pass.
  ASSERT_GT(plan.passCount, 1);
  EXPECT_EQ(shownStarting("  Max cut depth"), "  Max cut depth " + lengthText(plan.maxDepth, *app) +
                                                  ", " + std::to_string(plan.passCount) +
                                                  " passes");

  useTool(addTool("Laser", tkLaser, 0.2));
  form(UiScript().next());
  EXPECT_TRUE(
      shown("A laser cannot cut a chamfer. Pick a V-bit, or another milling tool and set "
            "the angle."));
}

TEST_F(ToolpathFormTest, ChamferCutsTheDepthItStates) {
  useWindow(520, 1200);
  app->dock.activeFeature = fkChamfer;
  useTool(addTool("V 90", tkVBit, 12));
  typeInto("Cut depth", "2");
  form(UiScript().next());
  EXPECT_EQ(app->toolpathForm.chamfer.keep, ckDepth);
  EXPECT_EQ(shownStarting("  Max cut depth"), "  Max cut depth 2 mm, 1 pass");
  EXPECT_DOUBLE_EQ(app->toolpathForm.chamfer.width, 2);
  selectSquare();
  const ToolpathPtr t = calculate();
  ASSERT_TRUE(t) << app->statusMessage;
  // The depth stated in the form has to be the depth of the calculated moves, measured here from a
  // stock top at 0.
  EXPECT_NEAR(deepestZ(*t), -2, 1e-6);
}

TEST_F(ToolpathFormTest, EdgeFormPlungeSwapsTheLeadForTheExitHole) {
  window();
  app->dock.activeFeature = fkEdgeForm;
  EdgeFormParams& p = app->toolpathForm.edgeForm;
  // A value other than the default, so that the end of the test can tell whether it survived while
  // its row was hidden.
  typeInto("Lead in / out", "7");
  form(UiScript().next());
  EXPECT_TRUE(
      shown("The selected tool is not a form tool. Pick a form tool (Tool Database: "
            "Form Tool, Design profile...) for the edge's shape."));
  EXPECT_FALSE(shown("Lift out at the far end too: a hole at both ends (O—O)"));
  clickAfterLayout("Plunge at the start (keyhole slot: down, along, back and up through the hole)");
  ASSERT_TRUE(p.plunge);
  // The click changes the parameter, but which rows are shown is settled when the form is drawn,
  // hence one more frame before looking.
  form(UiScript().next());
  EXPECT_FALSE(shown("Lead in / out"));
  EXPECT_TRUE(shown("Lift out at the far end too: a hole at both ends (O—O)"));
  clickAfterLayout("Plunge at the start (keyhole slot: down, along, back and up through the hole)");
  form(UiScript().next());
  EXPECT_TRUE(shown("Lead in / out"));
  // Switching to plunge only hides the lead and does not reset it, so switching back brings the 7
  // up again.
  EXPECT_EQ(p.lead, 7);
  clickAfterLayout("On the line (slot)");
  EXPECT_EQ(p.side, csOnLine);
}

TEST_F(ToolpathFormTest, MouldingNamesItsRailsAndChecksTheFit) {
  UiContext& ctx = useWindow(520, 1300);
  app->dock.activeFeature = fkMoulding;
  MouldingParams& p = app->toolpathForm.moulding;
  // Turned on with no clearance tool chosen, which is what brings up the warning.
  p.useClearance = true;
  const auto& picture = UiDriver::get().run(UiScript().next(), [&](UiContext&, int) {
    reported.clear();
    beginArea(ctx, UiRect{10, 10, 480, 2000});
    toolpathForm(*app);
    endArea(ctx);
  });
  const std::string hint =
      "Select the drive rail(s), then the profile last. The profile's start point hangs on the "
      "rail's start point, off to the right of an open rail and outside a closed one.";
  const std::string warning = "Pick the clearance tool (usually a larger end mill).";
  ASSERT_TRUE(shown(hint));
  ASSERT_TRUE(shown(warning));
  // The icon left of each paragraph: the hint's in the accent colour, the warning's in the
  // danger colour.
  const auto icon = [&](const std::string& text) {
    // The icon sits in the 28 px to the left of the text. Each colour is counted in both places,
    // so swapped icons would fail too.
    const UiRect r = rectOf(text);
    return UiRect{r.x - 28, r.y, 28, 22};
  };
  EXPECT_GT(picture.count(ctx.theme.accentColor, icon(hint), 8), 10);
  EXPECT_EQ(picture.count(ctx.theme.dangerColor, icon(hint), 8), 0);
  EXPECT_GT(picture.count(ctx.theme.dangerColor, icon(warning), 8), 10);
  EXPECT_EQ(picture.count(ctx.theme.accentColor, icon(warning), 8), 0);
  p.useClearance = false;
  form(UiScript().next());
  EXPECT_TRUE(shown("Reverse Rail"));
  EXPECT_TRUE(shown("Gap above"));  // the rest of the form still draws
  // With no vectors selected there is no profile to measure, so no cut depth is given.
  EXPECT_FALSE(shownStarting("Cut Depth: ").size());

  auto profile = std::make_shared<DocObject>();
  profile->id = app->doc->nextId++;
  // An open line from x = 100 to 110 and y = 0 to 5, which gives the 10 mm width and 5 mm height
  // shown below.
  profile->path = test::commandPolygon({{100, 0}, {104, 5}, {110, 5}}, false);
  app->doc->objects.push_back(profile);
  const DocObjectPtr second = scene.addSquare({70, 20}, 10, 10);
  // The order of the ids matters: the last one is the profile and all those before it are rails.
  selectByIds(*app->doc, std::vector<std::int64_t>{scene.square->id, profile->id});
  form(UiScript().next());
  EXPECT_TRUE(shown("  1 rail, profile 10 mm wide, 5 mm high"));
  EXPECT_TRUE(shown("Cut Depth: 5 mm"));
  EXPECT_EQ(shownContaining("does not fit"), "");
  selectByIds(*app->doc, std::vector<std::int64_t>{scene.square->id, second->id, profile->id});
  form(UiScript().next());
  EXPECT_TRUE(shown("  2 rails, profile 10 mm wide, 5 mm high"));

  // From the bottom, 15 mm up: the top stands 2 mm above the 18 mm board.
  clickAfterLayout("Gap Below Toolpath");
  ASSERT_EQ(p.position, mpFromBottom);
  // 15 mm below the profile plus its own 5 mm makes 20 mm, more than the board has.
  typeInto("Gap below", "15");
  // Rest machining adds a sentence to the warning but does not remove it; the same check with it
  // off expects the shorter text.
  app->toolpathForm.rest = true;
  form(UiScript().next());
  EXPECT_EQ(shownContaining("does not fit"),
            "The profile does not fit in the material. Change the gap, the material thickness "
            "(Job Setup) or the profile vector. With Rest machining the part above the material "
            "top is left out.");
  app->toolpathForm.rest = false;
  form(UiScript().next());
  EXPECT_EQ(shownContaining("does not fit"),
            "The profile does not fit in the material. Change the gap, the material thickness "
            "(Job Setup) or the profile vector.");

  // A closed profile; the clearance rows.
  selectByIds(*app->doc, std::vector<std::int64_t>{profile->id, second->id});
  form(UiScript().next());
  EXPECT_TRUE(shown("The profile (the last selected vector) must be an open vector."));
  EXPECT_FALSE(shown("Clearance tool"));
  clickAfterLayout("Use Larger Area Clearance Tool");
  form(UiScript().next());
  EXPECT_TRUE(shown("Clearance tool"));
  EXPECT_TRUE(shown("Pick the clearance tool (usually a larger end mill)."));
}

}  // namespace
}  // namespace torlen
