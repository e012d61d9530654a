// The component tools' forms on real frames: the notices without a selection, the Rotate form's
// first angle and its quarter turns, the Move form's anchor picker, the Size form's reloads and
// percent target, and the reshape forms' readouts and blend-length warning.
#include <cmath>
#include <string>
#include <vector>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/tools/tool_forms.h"
#include "document/object_edit.h"
#include "document/selection.h"
#include "panels/components/components.h"
#include "panels/components/components_steps.h"
#include "panels/panels_fixture.h"
#include "relief/relief.h"

namespace torlen {
namespace {

using test::UiScript;

// Drives the component tools' forms through scripted frames and checks both what they draw and
// what their buttons do to the relief. A case sets up a component, the selection and the edit
// values directly on the app, draws the form once, then presses buttons found by their text.
// Results are read from the component's grid, the undo list, the status line and the last frame. A
// button can only be pressed after a frame has drawn it, so form comes before press. The window of
// 600 x 1020 is large enough to hold this whole area, which ends at 370 x 1010.
constexpr UiRect kFormArea{10, 10, 360, 1000};

class ComponentForms : public test::PanelTest {
 protected:
  void SetUp() override {
    app = test::commandApp(300, 200, rsLow);
    useWindow(600, 1020);
    syncRelief(*app);
  }
  // A paragraph or label of the last frame.
  bool drawnText(const std::string& text) const { return rectOf(text).w > 0; }
  // Makes the tool active, runs the script's frames and returns what componentForms answered in
  // the last of them. The tool is set once before the frames, so a button that closes the form
  // leaves its change to activeFeature visible to the caller.
  bool form(FeatureKey key, const UiScript& script = UiScript()) {
    app->dock.activeFeature = key;
    bool drawn = false;
    frames(script, [&] {
      beginArea(*app->ui, kFormArea);
      drawn = componentForms(*app);
      endArea(*app->ui);
    });
    return drawn;
  }
  // Clicks the middle of the text's rectangle from the last drawn frame, then runs one more frame.
  // A failed ASSERT returns from this helper only; the calling test carries on.
  void press(FeatureKey key, const std::string& text) {
    const UiRect r = rectOf(text);
    ASSERT_GT(r.w, 0) << text;
    form(key, UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next());
  }
  std::int64_t cellsOf(const ComponentRef& c, bool x) const {
    return x ? c->field->w : c->field->h;
  }
};

TEST_F(ComponentForms, OnlyTheComponentToolsAreDrawn) {
  EXPECT_FALSE(form(fkRect));
  EXPECT_FALSE(form(fkNone));
  for (const FeatureKey key : {fkCompSize, fkCompMove, fkCompAlign, fkCompRotate, fkCompMirror,
                               fkCompCut, fkSmoothComponents, fkReduceHeight, fkTiltFade})
    EXPECT_TRUE(form(key)) << featureKeyText(key);
}

TEST_F(ComponentForms, WithoutASelectionEachFormSaysSoAndActsOnNothing) {
  // Left unselected on purpose: a form that acted on it anyway would leave an undo step or a
  // status message.
  test::commandLeaf(*app->relief, 2, 2, 4, 4);
  for (const FeatureKey key : {fkCompSize, fkCompMove, fkCompRotate}) {
    form(key);
    EXPECT_TRUE(drawnText("Select a component first.")) << featureKeyText(key);
  }
  form(fkCompRotate);
  press(fkCompRotate, "Rotate CW");
  EXPECT_TRUE(app->reliefUndo.modelUndo.empty());
  form(fkCompMove);
  press(fkCompMove, "Apply");
  EXPECT_TRUE(app->statusMessage.empty());
  struct Notice {
    FeatureKey key;
    const char* text;
  };
  for (const Notice n : {Notice{fkSmoothComponents,
                                "Select the components to smooth (Component Tree, 2D or 3D "
                                "view). A group smooths every component in it."},
                         Notice{fkReduceHeight,
                                "Select the components to lower (Component Tree, 2D or 3D view). "
                                "A group lowers every component in it."},
                         Notice{fkTiltFade,
                                "Select the components to fade (Component Tree, 2D or 3D view). A "
                                "group changes every component in it."}}) {
    form(n.key);
    EXPECT_TRUE(drawnText(n.text)) << featureKeyText(n.key);
    EXPECT_TRUE(shown("Close")) << featureKeyText(n.key);
    EXPECT_FALSE(shown("Apply") || shown("Done")) << featureKeyText(n.key);
  }
  form(fkCompCut);
  EXPECT_TRUE(drawnText("Select one component (the one to cut)."));
}

TEST_F(ComponentForms, RotateStartsAtNinetyAndQuarterTurnsAreExact) {
  const ComponentRef c = test::commandLeaf(*app->relief, 20, 20, 10, 20);
  app->componentSelection.ids = {c->id};
  app->componentSelection.primary = c->id;
  form(fkCompRotate);
  EXPECT_EQ(app->componentEdits.rotateAngle, 90);
  press(fkCompRotate, "Rotate CW");
  // Looked up by id rather than read through c, so the checks hold whether the command changes the
  // component or replaces it.
  const ComponentRef turned = findComponent(*app->relief, c->id);
  ASSERT_TRUE(turned);
  // A quarter turn swaps the 10 x 20 cells to exactly 20 x 10, with no cell gained or lost to
  // rounding.
  EXPECT_EQ(cellsOf(turned, true), 20);
  EXPECT_EQ(cellsOf(turned, false), 10);
  EXPECT_EQ(app->reliefUndo.modelUndo.size(), 1u);
  EXPECT_EQ(app->dock.activeFeature, fkCompRotate);  // the form stays for another turn
}

TEST_F(ComponentForms, RelativeMovesHideTheAnchorPicker) {
  form(fkCompMove);
  EXPECT_TRUE(shown("Anchor"));
  app->componentEdits.moveRelative = true;
  // The flag shows only once the form is drawn again, as shown reads the last frame.
  form(fkCompMove);
  EXPECT_FALSE(shown("Anchor"));
}

TEST_F(ComponentForms, SizeFieldsReloadOnTheModeOrTheSelectionAndPercentScalesTheSelection) {
  ComponentPanelEdits edits;
  edits.selWidth = 40;
  edits.selDepth = 20;
  edits.selHeight = 10;
  // The adjacent literals join into the key "7,:10". In the calls below its last digit follows the
  // mode and its leading number the selection; a changed key reloads the fields, an equal one
  // keeps what was typed.
  reloadSizeFields(edits,
                   "7,:1"
                   "0",
                   false);
  EXPECT_EQ(edits.width, 40);
  edits.width = 33;  // typed: kept while the key stays
  reloadSizeFields(edits,
                   "7,:1"
                   "0",
                   false);
  EXPECT_EQ(edits.width, 33);
  reloadSizeFields(edits,
                   "7,:1"
                   "1",
                   true);
  // In percent mode the fields start at 100 each, not at the selection's lengths.
  EXPECT_EQ(edits.width, 100);
  EXPECT_EQ(edits.depthZ, 100);
  edits.width = 50;
  edits.depth = 100;
  edits.depthZ = 200;
  // Percentages of the selection's 40 x 20 x 10: 50 % of 40, 100 % of 20 and 200 % of 10 all come
  // to 20.
  const ComponentSize3D target = sizeFormTarget(edits);
  EXPECT_DOUBLE_EQ(target.width, 20);
  EXPECT_DOUBLE_EQ(target.depth, 20);
  EXPECT_DOUBLE_EQ(target.height, 20);
  reloadSizeFields(edits,
                   "7,:1"
                   "0",
                   false);
  // Back in lengths the field is loaded from the selection again; the 50 typed as a percentage is
  // dropped.
  EXPECT_EQ(edits.width, 40);
  reloadSizeFields(edits,
                   "8,:1"
                   "0",
                   false);  // another selection
  EXPECT_FALSE(edits.percent);
}

TEST_F(ComponentForms, PercentSizesResizeAboutTheAnchorAndHugeSizesAreRefusedInTheStatusLine) {
  // 40 x 20 mm at 10 mm high (heights 9.5 .. 10 from a flat leaf of base 9.5 plus its steps).
  const double cell = app->relief->cell;
  const auto cells = [&](double mm) { return static_cast<std::int64_t>(std::lround(mm / cell)); };
  const ComponentRef c = test::commandLeaf(*app->relief, 10, 10, cells(40), cells(20), 10);
  // Overwrites whatever heights the leaf was made with, so that 200 % has to give 20.
  for (float& v : c->field->data) v = 10;
  app->componentSelection.ids = {c->id};
  app->componentSelection.primary = c->id;
  // The three percentages below differ, so the proportions must not be locked.
  app->componentSelection.keepProportions = false;
  app->transform.componentScaleAnchor = baBottomLeft;
  const Rect before = componentFootprint(*app, *c);
  form(fkCompSize);
  press(fkCompSize, "Percent");
  ASSERT_TRUE(app->componentEdits.percent);
  EXPECT_EQ(app->componentEdits.width, 100);
  // Set after the mode press, because changing the mode reloads the fields and would discard them.
  app->componentEdits.width = 50;
  app->componentEdits.depth = 100;
  app->componentEdits.depthZ = 200;
  form(fkCompSize);
  press(fkCompSize, "Apply");
  const ComponentRef sized = findComponent(*app->relief, c->id);
  ASSERT_TRUE(sized);
  const Rect after = componentFootprint(*app, *sized);
  // The footprint consists of whole cells, so a length can be off by up to one cell.
  EXPECT_NEAR(after.maxX - after.minX, 20, cell);
  EXPECT_NEAR(after.maxY - after.minY, 20, cell);
  EXPECT_NEAR(selectionSize3D(*app).height, 20, 0.01);
  // The bottom-left corner stayed.
  EXPECT_NEAR(after.minX, before.minX, cell);
  EXPECT_NEAR(after.minY, before.minY, cell);
  // A size far past the grid limits: refused in the status line, nothing recorded.
  const std::size_t steps = app->reliefUndo.modelUndo.size();
  form(fkCompSize);
  press(fkCompSize, "Size");
  app->componentEdits.width = 100000;
  form(fkCompSize);
  press(fkCompSize, "Apply");
  // rfind with position 0 can only match at the start, so this tests for a prefix; the reason
  // after the colon is left open.
  EXPECT_EQ(app->statusMessage.rfind("Set component size failed:", 0), 0u) << app->statusMessage;
  EXPECT_EQ(app->reliefUndo.modelUndo.size(), steps);
  // Still the 20 mm of the earlier resize, not the original 40.
  const Rect kept = componentFootprint(*app, *findComponent(*app->relief, c->id));
  EXPECT_NEAR(kept.maxX - kept.minX, 20, cell);
}

TEST_F(ComponentForms, SmoothingPreviewsLiveCloseRestoresTheGridAndApplyIsOneStep) {
  const ComponentRef c = test::commandLeaf(*app->relief, 10, 10, 24, 24, 1);
  // Raises every fifth diagonal to 4 and leaves the rest at 1, to give the smoothing something to
  // change: row 2, column 3 sums to 5 and is raised. The 24 must match the leaf's width.
  for (std::size_t i = 0; i < c->field->data.size(); ++i)
    c->field->data[i] = (i / 24 + i % 24) % 5 == 0 ? 4.0f : 1.0f;
  const std::vector<float> original = c->field->data;
  app->componentSelection.ids = {c->id};
  app->componentSelection.primary = c->id;
  openSmoothComponents(*app);
  app->toolForms.smoothStrength = 100;
  form(fkSmoothComponents);
  EXPECT_TRUE(shown("1 component selected"));
  // The preview writes into the component's own grid while the undo list stays empty.
  EXPECT_NE(findComponent(*app->relief, c->id)->field->data, original);
  EXPECT_TRUE(app->reliefUndo.modelUndo.empty());
  press(fkSmoothComponents, "Close");
  EXPECT_EQ(app->dock.activeFeature, fkNone);
  // Compared float for float: closing must bring back the exact heights, not smooth them in
  // reverse.
  EXPECT_EQ(findComponent(*app->relief, c->id)->field->data, original);
  openSmoothComponents(*app);
  app->toolForms.smoothStrength = 100;
  form(fkSmoothComponents);
  press(fkSmoothComponents, "Apply");
  // The preview had already changed the grid before Apply, yet only one step is recorded.
  ASSERT_EQ(app->reliefUndo.modelUndo.size(), 1u);
  EXPECT_EQ(app->reliefUndo.modelUndo.back().label, "Smooth components");
  EXPECT_NE(findComponent(*app->relief, c->id)->field->data, original);
}

TEST_F(ComponentForms, ReshapeReadoutsAndTheBlendWarning) {
  // Strength 50 on 0.1 mm cells reaches three cells; a strength that is not a number gives 0.
  EXPECT_NEAR(smoothingRadiusMm(50, 0.1), 0.3, 1e-12);
  EXPECT_EQ(smoothingRadiusMm(NAN, 0.1), 0);
  EXPECT_EQ(reduceHeightLine(*app, 20, 70), "  20 mm becomes 14 mm (70 %)");
  // Fading by 30 leaves 70 % of the height, whereas the next line, with true, words the result as
  // a drop in mm.
  EXPECT_EQ(fadeTiltLine(*app, false, 30, 20), "  Past the end point: 70 % of the height");
  EXPECT_EQ(fadeTiltLine(*app, true, 150, 20), "  Past the end point: 20 mm lower");
  app->toolForms.smoothStrength = 50;
  // Matches the cell size in the direct call above, so the form must show the same 0.3 mm. Nothing
  // is selected here, and the readout is drawn all the same.
  app->relief->cell = 0.1;
  form(fkSmoothComponents);
  EXPECT_TRUE(shown("  Over about 0.3 mm"));
  app->fadeLine.start = {10, 10};
  app->fadeLine.end = {10, 10};
  form(fkTiltFade);
  EXPECT_TRUE(drawnText("The start and end points are in the same place: move one of them."));
  // From (10, 10) this is 3 across and 4 up, so the blend length is 5. The two x values differ
  // too, which lets the swap below be seen.
  app->fadeLine.end = {13, 14};
  form(fkTiltFade);
  EXPECT_TRUE(shown("  Blend length 5 mm"));
  press(fkTiltFade, "Swap Points");
  EXPECT_EQ(app->fadeLine.start.x, 13);
  EXPECT_EQ(app->fadeLine.end.x, 10);
}

TEST_F(ComponentForms, CutWithOpenVectorsOnlySaysSoAndStillOffersCut) {
  const ComponentRef c = test::commandLeaf(*app->relief, 2, 2, 4, 4);
  app->componentSelection.ids = {c->id};
  app->componentSelection.primary = c->id;
  // The false makes the path open, so the selection holds a vector but none that can cut.
  DocObjectPtr line = addPathObject(*app->doc, test::commandPolygon({{0, 0}, {50, 50}}, false), "");
  line->selected = true;
  form(fkCompCut);
  EXPECT_TRUE(drawnText("The selected vectors are open. Select closed vectors to cut with."));
  EXPECT_TRUE(shown("Cut"));
  DocObjectPtr square =
      addPathObject(*app->doc, test::commandPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), "");
  square->selected = true;
  form(fkCompCut);
  // The open line is still selected, yet the count is 1: only the closed square is counted.
  EXPECT_TRUE(shown("Cutting " + c->name + " with 1 vector(s)."));
}

}  // namespace
}  // namespace torlen
