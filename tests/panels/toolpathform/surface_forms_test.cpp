// The 3D Roughing, 3D Finishing, Texture and Photo V-Carve forms in real frames: the rows each
// choice shows, the missing-relief warning, the texture defaults and the picture's line kinds.
#include <memory>
#include <string>
#include <vector>

#include "panels/toolpathform/form_fixture.h"
#include "relief/relief.h"

namespace torlen {
namespace {

using test::ToolpathFormTest;
using test::UiScript;

// Shows each surface form with one setting changed at a time and checks which rows and warnings
// the next frame draws. The tests write most choices straight into the form's parameter records
// and use the widgets where the typing or picking is itself under test. A frame has to run after
// each change, since the shown texts are those of the last frame.
constexpr const char* kNoRelief =
    "No relief components yet. Create a shape or import a model on the Modeling tab.";
constexpr const char* kStepoverWarning =
    "A stepover over 70% of the tool's diameter leaves cusps standing where the rings turn "
    "corners; 40 to 50% is usual.";

TEST_F(ToolpathFormTest, RoughingRowsFollowTheStrategy) {
  useWindow(520, 1200);
  app->dock.activeFeature = fkRough3D;
  RoughingParams& p = app->toolpathForm.rough3d;
  // 80% of the diameter is over the 70% limit, so the stepover warning is due in every case but
  // Adaptive.
  app->toolpathForm.rates.stepover = 0.8 * app->tools[0]->diameter;
  struct Case {
    ClearStrategy strategy;
    ProfilePassOrder pass;
    bool direction, adaptive, ramp, rasterRows;
  };
  // The cut direction disappears in one case only: Raster without a profile pass, where the lines
  // run both ways and no ring is left to have a direction.
  const std::vector<Case> cases = {
      {clOffset, ppNone, true, false, true, false},
      {clRaster, ppLast, true, false, true, true},
      {clRaster, ppNone, false, false, true, true},
      {clAdaptive, ppNone, true, true, false, false},
  };
  for (const Case& c : cases) {
    p.strategy = c.strategy;
    p.profilePass = c.pass;
    form(UiScript().next());
    // Strategy and pass in one number, to tell the failing case in the output.
    const int at = c.strategy * 10 + c.pass;
    EXPECT_EQ(shown("Conventional"), c.direction) << at;
    EXPECT_EQ(shown("Return lift"), c.adaptive) << at;
    EXPECT_EQ(shown("Ramp plunge"), c.ramp) << at;
    EXPECT_EQ(shown(kStepoverWarning), !c.adaptive) << at;
    EXPECT_EQ(shown("Raster angle"), c.rasterRows) << at;
    EXPECT_EQ(shown("Profile pass"), c.rasterRows) << at;
    EXPECT_TRUE(shown(kNoRelief)) << at;
  }
  pickComboItem("Strategy", 1);
  EXPECT_EQ(p.strategy, clRaster);
}

// 3D Finishing's rates typed in one slow frame, a Tab between each: pass depth, stepover, the
// stepover's share (left as it is) and the spindle speed each get their own figures.
TEST_F(ToolpathFormTest, RatesTypedWithTabsInOneFrameLandInTheirFields) {
  useWindow(520, 1200);
  app->dock.activeFeature = fkFinish3D;
  form(UiScript().next());
  const auto it = app->ui->fieldRects.find("Pass depth");
  // Stops the test here if the field was not drawn, as the iterator is dereferenced next.
  ASSERT_NE(it, app->ui->fieldRects.end());
  const UiRect f = it->second;
  UiScript s;
  s.press(f.x + f.w / 2, f.y + f.h / 2).release(f.x + f.w / 2, f.y + f.h / 2);
  s.keyPress(keyA, keyModCtrl).type("1.5").keyPress(keyTab).type("0.4").keyPress(keyTab);
  // The first Tab passes over the stepover's share without typing. The last one leaves the spindle
  // speed, which commits its text within the same frame.
  s.keyPress(keyTab).type("16000").keyPress(keyTab).next();
  form(s);
  const ToolRate& rates = app->toolpathForm.rates;
  EXPECT_NEAR(rates.passDepth, 1.5, 1e-9);
  EXPECT_NEAR(rates.stepover, 0.4, 1e-9);
  EXPECT_NEAR(rates.spindleSpeed, 16000, 1e-9);
}

TEST_F(ToolpathFormTest, BothSurfaceFormsWarnWithoutARelief) {
  window();
  for (const FeatureKey kind : {fkRough3D, fkFinish3D}) {
    app->dock.activeFeature = kind;
    // A fresh relief for each kind, or the component added in the first round would hide the
    // warning in the second. A relief without components has to warn too.
    app->relief = std::make_shared<Relief>();
    form(UiScript().next());
    EXPECT_TRUE(shown(kNoRelief)) << int(kind);
    auto component = std::make_shared<Component>();
    component->id = 1;
    app->relief->components.push_back(component);
    form(UiScript().next());
    EXPECT_FALSE(shown(kNoRelief)) << int(kind);
  }
  // Finishing: the direction only for Offset, the raster angle only for Raster.
  FinishingParams& p = app->toolpathForm.finish3d;
  // The loop ended on 3D Finishing with a component in place, so that form is still the one drawn.
  form(UiScript().next());
  EXPECT_TRUE(shown("Raster angle"));
  EXPECT_FALSE(shown("Conventional"));
  pickComboItem("Strategy", 1);
  ASSERT_EQ(p.strategy, fsOffset);
  form(UiScript().next());
  EXPECT_FALSE(shown("Raster angle"));
  EXPECT_TRUE(shown("Conventional"));
}

TEST_F(ToolpathFormTest, TextureStartsFromItsDefaultsAndStoresAWholeSeed) {
  useWindow(520, 1200);
  app->dock.activeFeature = fkTexture;
  TextureParams& p = app->toolpathForm.texture;
  p = {};  // never set up: max cut depth 0
  // Not the ball nose, so the hint about softer scoops is due.
  useTool(1);
  form(UiScript().next());
  EXPECT_EQ(p.minDepth, 0.5);
  EXPECT_EQ(p.maxDepth, 1.5);
  EXPECT_EQ(p.minLength, 10);
  EXPECT_EQ(p.maxLength, 30);
  EXPECT_EQ(p.maxOverlap, 50);
  EXPECT_EQ(p.variation, 50);
  EXPECT_TRUE(p.useSelection);
  EXPECT_EQ(p.seed, 1);
  EXPECT_TRUE(shown("A ball nose gives the softest scoops."));
  // The fraction is cut off, not rounded: 12.7 is stored as 12, where rounding would give 13.
  typeInto("Random seed", "12.7");
  EXPECT_EQ(p.seed, 12);
  // A typed 0 is raised to 0.01 and so stays apart from the 0 that marks a record never set up.
  typeInto("Max cut depth", "0");
  EXPECT_EQ(p.maxDepth, 0.01);
  useTool(0);  // the ball nose
  form(UiScript().next());
  EXPECT_FALSE(shown("A ball nose gives the softest scoops."));
}

TEST_F(ToolpathFormTest, PhotoVCarveLineKindsShowTheirRows) {
  useWindow(520, 1300);
  app->dock.activeFeature = fkPhotoVCarve;
  PhotoVCarveParams& p = app->toolpathForm.photoVCarve;
  struct Case {
    PhotoLines lines;
    bool angle, wave;
  };
  // Raster, hatch and wave lines have an angle and a row direction, and the wave adds its
  // amplitude and length. Circles, spirals and selected vectors have none of these.
  for (const Case& c : {Case{plRaster, true, false}, Case{plHatch, true, false},
                        Case{plWave, true, true}, Case{plCircles, false, false},
                        Case{plSpiral, false, false}, Case{plSelectedVectors, false, false}}) {
    p.lines = c.lines;
    form(UiScript().next());
    EXPECT_EQ(shown("Line angle"), c.angle) << int(c.lines);
    EXPECT_EQ(shown("Bidirectional (alternate the row direction)"), c.angle) << int(c.lines);
    EXPECT_EQ(shown("Wave amplitude"), c.wave) << int(c.lines);
    EXPECT_EQ(shown("Wave length"), c.wave) << int(c.lines);
    // Selected vectors serve as the lines themselves in the last case, so they are not offered as
    // a boundary.
    EXPECT_EQ(shown("Use selected closed vectors as boundary"), c.lines != plSelectedVectors);
    EXPECT_FALSE(shown("Rest machining"));
  }
  // Relies on the loop ending with the selected vectors as lines; the other kinds have no vectors
  // to follow.
  EXPECT_TRUE(shown("  0 vector(s) to follow (Shift-click them with the image)"));
  EXPECT_TRUE(shown("Select an image in the 2D view (File > Import Image)."));
  // An end mill cuts one width at every depth; a ball nose does not, but is no V-bit.
  useTool(1);
  form(UiScript().next());
  EXPECT_TRUE(
      shown("The selected tool cuts the same width at every depth, so the picture shows "
            "only in the depth. Pick a V-bit."));
  useTool(0);
  form(UiScript().next());
  EXPECT_TRUE(shown("A V-bit gives the crispest tones."));
  // Neither of the two tool hints is due for a V-bit.
  useTool(addTool("V 90", tkVBit, 12));
  form(UiScript().next());
  EXPECT_FALSE(shown("A V-bit gives the crispest tones."));
  EXPECT_EQ(shownContaining(" between lines"), "  2 mm between lines");
}

}  // namespace
}  // namespace torlen
