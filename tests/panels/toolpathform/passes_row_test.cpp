// The passes line and the pass-depth checks of the toolpath form, in real frames.
#include <string>
#include <vector>

#include "panels/passes/passes.h"
#include "panels/toolpathform/form_fixture.h"
#include "state/units/units.h"

namespace torlen {
namespace {

using test::ToolpathFormTest;
using test::UiScript;

// A depth of 10000 at 0.001 a pass would need ten million passes. The form has to show the refusal
// as text and still draw the rest, down to the Calculate button.
TEST_F(ToolpathFormTest, PassesRowShowsARefusedPlanAndTheFrameCompletes) {
  window();
  ProfileParams& p = app->toolpathForm.profile;
  p.cutDepth = 10000;
  p.passDepth = 0.001;
  // Asks for the plan outside the form to get the exact refusal text, so its wording is not
  // repeated here.
  const PassDepthList list = passDepthList(passContext(*app, fkProfile));
  ASSERT_FALSE(list.refusal.empty());
  EXPECT_NO_THROW(form(UiScript().next()));
  EXPECT_TRUE(shown(list.refusal));
  EXPECT_TRUE(shown("Calculate"));
  // A plan the engine takes shows its summary as the link to Edit Passes.
  p.cutDepth = 6;
  // 6 mm at 2 mm a pass gives the 3 passes expected below, and the refusal must be gone.
  p.passDepth = 2;
  form(UiScript().next());
  EXPECT_TRUE(shown("  3 passes of 2.00 mm")) << shownStarting("  ");
  EXPECT_FALSE(shown(list.refusal));
}

// Each case draws only the checks, for a 6 mm cutter with 12 mm of flute, and looks for the two
// warnings separately.
TEST_F(ToolpathFormTest, PassDepthChecksWarnAtTheFluteAndTheShank) {
  window();
  struct Case {
    ToolKind kind;
    double shank;
    double depth, pass;
    bool inches;
    std::string flute, shankText;  // the warnings expected; empty for none
  };
  const std::string rubs =
      "The cut goes 20 mm deep but the tool reaches only 12 mm below its 6 mm shank: the shank "
      "rubs the walls unless the material around the cut is cleared first. The toolpath is "
      "checked once calculated.";
  // Both limits are exclusive: a pass or a depth of exactly 12 is accepted. A shank as wide as the
  // cutter rubs, a wider one hits, and a thinner one gives no warning; a laser gets neither check.
  // In inches, 20 / 25.4 is shown as 0.7874 and 8 / 25.4 as 0.315.
  const std::vector<Case> cases = {
      {tkEndMill, 6, 1, 12, false, "", ""},
      {tkEndMill, 6, 1, 12.01, false,
       "The pass depth (12.01 mm) is more than the tool's flute length (12 mm): each pass buries "
       "the flutes. Use a smaller pass depth.",
       ""},
      {tkEndMill, 6, 12, 0, false, "", ""},
      {tkEndMill, 6, 20, 0, false, "", rubs},
      {tkEndMill, 8, 20, 0, false, "",
       "The cut goes 20 mm deep but the tool reaches only 12 mm below its 8 mm shank: the shank "
       "hits the walls unless the material around the cut is cleared first. The toolpath is "
       "checked once calculated."},
      {tkEndMill, 4, 20, 0, false, "", ""},
      {tkLaser, 6, 20, 20, false, "", ""},
      {tkEndMill, 8, 20, 0, true, "",
       "The cut goes 0.7874 in deep but the tool reaches only 0.4724 in below its 0.315 in "
       "shank: the shank hits the walls unless the material around the cut is cleared first. "
       "The toolpath is checked once calculated."},
  };
  for (const Case& c : cases) {
    ToolPtr tool = newTool("Cutter", c.kind, 6);
    tool->fluteLength = 12;
    tool->shankDiameter = c.shank;
    // Set anew for each case, because the setting lives in app and would otherwise carry over to
    // the next one.
    app->settings.inches = c.inches;
    frames(UiScript().next(), [&] {
      beginArea(*app->ui, UiRect{10, 10, 480, 600});
      passDepthChecks(*app, tool.get(), c.depth, c.pass);
      endArea(*app->ui);
    });
    EXPECT_EQ(shownStarting("The pass depth"), c.flute) << c.depth << " " << c.pass;
    EXPECT_EQ(shownStarting("The cut goes"), c.shankText) << c.shank << " " << c.depth;
  }
}

}  // namespace
}  // namespace torlen
