// The V-bit forms in real frames: what V-Carve states is what it cuts, and the Inlay form's
// labels, clearing combo and depth checks follow the tool.
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "panels/toolpathform/form_fixture.h"

namespace torlen {
namespace {

using test::ToolpathFormTest;
using test::UiScript;

TEST_F(ToolpathFormTest, VCarveStatesTheFlatFloorItCuts) {
  window();
  app->dock.activeFeature = fkVCarve;
  useTool(addTool("V 90", tkVBit, 12));
  form(UiScript().next());
  EXPECT_FALSE(shown("Clear"));
  EXPECT_FALSE(shown("Clear strategy"));
  EXPECT_FALSE(
      shown("The selected tool is not a V-bit. Pick a V-bit or engraving tool for "
            "V-carving."));
  clickAfterLayout("Flat depth");
  ASSERT_TRUE(app->toolpathForm.vcarve.useFlatDepth);
  typeInto("Flat depth", "2");
  form(UiScript().next());
  EXPECT_TRUE(shown("Clear strategy"));
  EXPECT_EQ(shownStarting("Measured from"), "");  // start depth 0
  typeInto("Start depth", "1");
  form(UiScript().next());
  EXPECT_EQ(shownStarting("Measured from"),
            "Measured from the start depth: the flat floor is 3 mm below the material surface.");
  selectSquare();
  const ToolpathPtr t = calculate();
  ASSERT_TRUE(t) << app->statusMessage;
  EXPECT_NEAR(deepestZ(*t), -3, 1e-6);

  // Deeper than the 18 mm board: the spoilboard warning names the floor, or the cone's end
  // when the cone ends above the flat depth.
  typeInto("Flat depth", "19.5");
  form(UiScript().next());
  EXPECT_EQ(shownContaining("spoilboard"), "");  // the 12 mm bit ends 7 mm down
  useTool(addTool("V 90 large", tkVBit, 60));
  form(UiScript().next());
  EXPECT_EQ(shownStarting("The flat floor is"),
            "The flat floor is 20.5 mm down (the start depth plus the flat depth), 2.5 mm below "
            "the bottom of the material, into the spoilboard.");
  app->toolpathForm.vcarve.useFlatDepth = false;
  form(UiScript().next());
  EXPECT_EQ(shownStarting("Wide shapes"),
            "Wide shapes can take the V-bit down to 31 mm, 13 mm below the bottom of the "
            "material. A flat depth keeps them in the material.");
  app->toolpathForm.vcarve.useFlatDepth = true;
  useTool(1);
  form(UiScript().next());
  EXPECT_TRUE(
      shown("The selected tool is not a V-bit. Pick a V-bit or engraving tool for "
            "V-carving."));
  EXPECT_EQ(shownStarting("The flat floor is"), "");
}

TEST_F(ToolpathFormTest, InlayLabelsAndChecksFollowTheTool) {
  useWindow(520, 1300);
  app->dock.activeFeature = fkInlay;
  InlayParams& p = app->toolpathForm.inlay;
  p.kind = ikMale;
  // A raster clearing stored earlier, opened with an end mill: the combo shows Offset, and
  // Offset is what is stored and calculated.
  p.clearanceStrategy = clRaster;
  useTool(1);
  form(UiScript().next());
  EXPECT_TRUE(shown("Pocket depth"));
  EXPECT_TRUE(shown("Extra step depth"));
  EXPECT_FALSE(shown("Gap above surface"));
  EXPECT_TRUE(shown("Clear strategy"));
  EXPECT_EQ(p.clearanceStrategy, clOffset);
  pickComboItem("Clear strategy", 1);
  EXPECT_EQ(p.clearanceStrategy, clAdaptive);
  form(UiScript().next());
  EXPECT_TRUE(shown("Return lift"));
  pickComboItem("Clear strategy", 0);
  EXPECT_EQ(p.clearanceStrategy, clOffset);
  selectSquare();
  clickAfterLayout("Save for later");
  ASSERT_FALSE(app->doc->toolpaths.empty()) << app->statusMessage;
  EXPECT_EQ(app->doc->toolpaths.back()->params.get()["p"]["clearanceStrategy"], 0);

  // A 90 degree V-bit: the cone labels, and the three-item combo only with a clearance tool.
  const std::int64_t vbit = addTool("V 90", tkVBit, 12);
  useTool(vbit);
  app->dock.activeFeature = fkInlay;
  form(UiScript().next());
  EXPECT_TRUE(shown("Flat depth"));
  EXPECT_TRUE(shown("Gap above surface"));
  EXPECT_FALSE(shown("Extra step depth"));
  EXPECT_FALSE(shown("Clear strategy"));
  EXPECT_EQ(shownStarting("  Start depth:"), "  Start depth: 3.4 mm, cut depth: 5.5 mm");
  EXPECT_EQ(shownContaining("not big enough"), "");
  app->toolpathForm.clearanceToolIdx = 2;  // the end mill
  pickComboItem("Clear strategy", 1);
  EXPECT_EQ(p.clearanceStrategy, clRaster);

  // A plug deeper than the cone, and a backing that touches the surface.
  typeInto("Flat depth", "8");
  typeInto("Gap above surface", "0.2");
  form(UiScript().next());
  EXPECT_EQ(shownContaining("not big enough"),
            "The V-bit is not big enough to cut 7.7 mm deep (its cone ends at 6 mm). Use a "
            "shallower pocket or a larger V-bit.");
  EXPECT_TRUE(
      shown("Raise Gap above surface (about 2 mm) so the piece wedges into the pocket "
            "before its backing touches the surface."));

  // A V-bit without an angle is no cone tool.
  useTool(addTool("V 0", tkEngraving, 3, 0));
  form(UiScript().next());
  EXPECT_TRUE(shown("Pocket depth"));
  EXPECT_TRUE(shown("Pick a V-bit with an included angle for a chamfered inlay."));
}

TEST_F(ToolpathFormTest, FlutingShowsTheRampLengthOnlyForEndRamps) {
  window();
  app->dock.activeFeature = fkFluting;
  FlutingParams& p = app->toolpathForm.fluting;
  for (const auto& [ramp, shows] : {std::pair{frNone, false},
                                    {frStart, true},
                                    {frEnd, true},
                                    {frBothEnds, true},
                                    {frFullLength, false}}) {
    p.ramp = ramp;
    form(UiScript().next());
    EXPECT_EQ(shown("Ramp length"), shows) << int(ramp);
  }
  pickComboItem("Ramp", 1);
  EXPECT_EQ(p.ramp, frStart);
  clickAfterLayout("Reverse");
  EXPECT_EQ(p.direction, cdConventional);
}

}  // namespace
}  // namespace torlen
