// The option sections of the toolpath form in real frames: the spoilboard warning and choice,
// the model tabs tick box and the laser focus line.
#include <string>
#include <vector>

#include "panels/toolpathform/form_fixture.h"

namespace torlen {
namespace {

using test::ToolpathFormTest;
using test::UiScript;

// The common ending of the warning, which finds it whatever depth it names.
constexpr std::string_view kSpoilboard = "into the spoilboard.";

// The material is 18 mm thick, so a cut of 18.5 goes 0.5 mm below it. The warning text is compared
// in full, and an empty string means that no such text may be shown.
TEST_F(ToolpathFormTest, SpoilboardWarningFollowsTheCutDepthBelowTheMaterial) {
  window();
  struct Case {
    FeatureKey kind;
    double depth;
    bool project;
    std::string warning;
  };
  const std::string half =
      "The cut goes 0.5 mm below the bottom of the material, into the spoilboard.";
  // Besides the plain cases, the table pins two exceptions: a projected toolpath gives no warning
  // at 18.5, and an excess of 0.0000005 mm counts as rounding and not as a cut into the
  // spoilboard.
  const std::vector<Case> cases = {
      {fkProfile, 18, false, ""},   {fkProfile, 18.5, false, half},
      {fkProfile, 18.5, true, ""},  {fkPocket, 18.5, false, half},
      {fkDrill, 18.5, false, half}, {fkDrill, 18.0000005, false, ""},
  };
  for (const Case& c : cases) {
    app->dock.activeFeature = c.kind;
    app->toolpathForm.project = c.project;
    // All three forms get the same depth, so the active feature alone decides which one the
    // warning reads.
    app->toolpathForm.profile.cutDepth = app->toolpathForm.pocket.cutDepth =
        app->toolpathForm.drill.cutDepth = c.depth;
    form(UiScript().next());
    EXPECT_EQ(shownContaining(kSpoilboard), c.warning) << c.kind << " " << c.depth;
  }

  // Stop at the bottom explains itself; the choice travels in the form state.
  app->dock.activeFeature = fkProfile;
  const std::string stop =
      "Every move that would go below the material bottom is raised to it, so the cut ends on "
      "the bottom face and the spoilboard is never touched.";
  form(UiScript().next());
  EXPECT_FALSE(shown(stop));
  // The profile depth is still 18.0000005 from the last case, so the explanation depends on this
  // choice and not on a warning being shown.
  app->toolpathForm.askCutStop = sbStop;
  form(UiScript().next());
  EXPECT_TRUE(shown(stop));
}

// Three conditions are tried in turn under the profile feature of SetUp: no tab at all, a tab on
// another sheet, and the same tab moved to the active sheet. Drilling then hides the box although
// the tab is still there.
TEST_F(ToolpathFormTest, ModelTabsTickOnlyWithTabsOnTheActiveSheet) {
  window();
  form(UiScript().next());
  EXPECT_FALSE(shown("Keep the model tabs"));
  ModelTab tab;
  tab.sheet = 1;
  app->doc->modelTabs.push_back(tab);
  form(UiScript().next());
  EXPECT_FALSE(shown("Keep the model tabs"));
  app->doc->modelTabs.back().sheet = app->doc->activeSheet;
  form(UiScript().next());
  EXPECT_TRUE(shown("Keep the model tabs"));
  app->dock.activeFeature = fkDrill;
  form(UiScript().next());
  EXPECT_FALSE(shown("Keep the model tabs"));
}

// Draws the section by itself instead of the whole form, so the laser is passed in directly and
// never joins the tool library.
TEST_F(ToolpathFormTest, LaserFocusLineByFocalLength) {
  window();
  ToolPtr laser = newTool("Diode", tkLaser, 0.1);
  struct Case {
    double focal;
    std::string line;
  };
  const std::vector<Case> cases = {
      {0,
       "  Z zero at the focus (no focal length set on the tool; set one for a machine with Z "
       "that zeroes on the surface)."},
      {25,
       "  Z zero at the surface: the module runs 25 mm above the focus (the tool's focal "
       "length)."},
  };
  for (const Case& c : cases) {
    // Zero stands for a focal length that is not set and selects the first text.
    laser->focalLength = c.focal;
    frames(UiScript().next(), [&] {
      beginArea(*app->ui, UiRect{10, 10, 480, 600});
      laserFocusSection(*app, *laser);
      endArea(*app->ui);
    });
    EXPECT_EQ(shownStarting("  Z zero"), c.line);
    EXPECT_TRUE(shown("Project onto the machined surface"));
    EXPECT_FALSE(shown("Rest machining"));
  }
  // A milling tool has no focus line but keeps the project option.
  frames(UiScript().next(), [&] {
    beginArea(*app->ui, UiRect{10, 10, 480, 600});
    // Position 1 is the 6 mm end mill, because SetUp puts the ball nose in front of it.
    laserFocusSection(*app, *app->tools[1]);
    endArea(*app->ui);
  });
  EXPECT_EQ(shownStarting("  Z zero"), "");
  EXPECT_TRUE(shown("Project onto the machined surface"));
}

}  // namespace
}  // namespace torlen
