// The tool-form dispatcher on real frames: which features have a form, the help scope the
// forms are drawn under, and a form that raises.
#include <string>

#include "base/errors.h"
#include "panels/panels.h"
#include "panels/panels_fixture.h"

namespace torlen {
namespace {

using test::UiScript;

class ToolFormDispatch : public test::PanelTest {
 protected:
  // Whether the form was drawn and its title shown in any of the frames: a form may leave its
  // tool by its own rule after a frame (Fillet and Smart Cut without their pointer tool).
  bool draw(FeatureKey key) {
    app->dock.activeFeature = key;
    bool drawn = false;
    titleSeen = false;
    frames(UiScript().moveTo(590, 590).next(), [&] {
      beginArea(*app->ui, UiRect{10, 10, 380, 580});
      drawn = drawToolForm(*app) || drawn;
      titleSeen = titleSeen || shown(toolFormTitle(key));
      endArea(*app->ui);
    });
    return drawn;
  }
  bool titleSeen = false;
};

TEST_F(ToolFormDispatch, EveryFeatureButNoneJobSetupAndComponentEditingHasAForm) {
  useWindow(600, 600);
  for (std::int64_t k = 0; k < kFeatureKeyCount; ++k) {
    const auto key = static_cast<FeatureKey>(k);
    const bool formless = key == fkNone || key == fkJobSetup || key == fkComponentEdit;
    // Fillet and Smart Cut keep their forms only while their pointer tools are on.
    app->view.drawTool = key == fkFillet ? dtFillet : key == fkSmartCut ? dtSmartCut : dtSelect;
    EXPECT_EQ(draw(key), !formless) << featureKeyText(k);
    EXPECT_EQ(toolFormTitle(key).empty(), formless) << featureKeyText(k);
    EXPECT_EQ(titleSeen, !formless) << featureKeyText(k);
  }
  EXPECT_EQ(kVectorToolFeatures.count(), 13u);
  EXPECT_TRUE(isVectorToolFeature(fkAvoidArea));
  EXPECT_FALSE(isVectorToolFeature(fkRect));
  EXPECT_FALSE(isVectorToolFeature(kFeatureKeyCount));
}

TEST_F(ToolFormDispatch, ComponentFormsAreDrawnUnderTheModelingHelp) {
  useWindow(600, 600);
  ASSERT_TRUE(draw(fkSmoothComponents));
  EXPECT_EQ(scopeOf("Smooth Components"), "modeling");
  ASSERT_TRUE(draw(fkRect));
  EXPECT_EQ(scopeOf("Draw Rectangle"), "drawing");
  ASSERT_TRUE(draw(fkSaveToolpaths));
  EXPECT_EQ(scopeOf("Save Toolpaths"), "save-toolpaths");
}

TEST_F(ToolFormDispatch, AFormThatRaisesIsLeftSoItsErrorComesOnce) {
  useWindow(600, 600);
  // Outside a layout area every widget raises, as a form over damaged data would in every
  // frame; the error still reaches the caller, but the tool is left.
  app->dock.activeFeature = fkSaveToolpaths;
  EXPECT_THROW(drawToolForm(*app), IndexError);
  EXPECT_EQ(app->dock.activeFeature, fkNone);
  EXPECT_FALSE(drawToolForm(*app));
}

}  // namespace
}  // namespace torlen
