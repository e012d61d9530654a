/*
 * Checks the state that opening a tool leaves in its form and on the dock. The first opening fills
 * in defaults, later ones keep what the user has set, and a fitting selection can supply the
 * values instead. Most tests therefore open a tool, change a value and open it again on the same
 * app state, so the order of the calls matters. The later tests cover previews that must survive
 * another tool's opening, and the Text page's buttons.
 */
#include "commands/tools/tool_forms.h"

#include <gtest/gtest.h>

#include "commands/command_fixtures.h"
#include "commands/end_tool.h"
#include "commands/tools/text/text.h"
#include "document/object_edit.h"
#include "document/selection.h"
#include "document/stock.h"
#include "draw/draw_fixtures.h"
#include "imaging/trace/trace.h"
#include "pick/pick_fixtures.h"
#include "relief/relief.h"

namespace torlen {
namespace {

// Returns the same shared object the document holds, so a test can still change its settings after
// adding it.
DocObjectPtr addPath(AppState& app, std::vector<Vec2> points, bool closed) {
  auto object = std::make_shared<DocObject>();
  object->path = pathFromPoints(points, closed);
  addObject(*app.doc, object);
  return object;
}

TEST(ToolForms, AddToSelectionTogglesWithItsMessage) {
  AppStateRef app = test::commandApp(100, 100);
  toggleAddToSelection(*app);
  EXPECT_EQ(app->statusMessage,
            "Add to selection on: tap or click vectors and components to add them, or to take "
            "them out again");
  EXPECT_TRUE(multiSelectOn(*app));
  toggleAddToSelection(*app);
  EXPECT_EQ(app->statusMessage, "Add to selection off");
  EXPECT_FALSE(multiSelectOn(*app));
}

TEST(ToolForms, AvoidAreaTakesTheSelectedAreasSettings) {
  AppStateRef app = test::commandApp(100, 100);
  // Nothing is selected and the tool is unused, so the clearance is the built-in default.
  openAvoidArea(*app);
  EXPECT_EQ(app->toolForms.avoidClearance, 3);
  EXPECT_EQ(app->dock.activeFeature, fkAvoidArea);

  const DocObjectPtr plain = addPath(*app, {{0, 0}, {5, 0}, {5, 5}}, true);
  const DocObjectPtr area = addPath(*app, {{10, 10}, {20, 10}, {20, 20}}, true);
  area->avoid = true;
  area->clearance = 5;
  area->passOver = true;
  // The plain path comes first on purpose: the settings must come from the selected avoid area and
  // not simply from the first selected object.
  const std::int64_t ids[] = {plain->id, area->id};
  selectByIds(*app->doc, ids);
  openAvoidArea(*app);
  EXPECT_EQ(app->toolForms.avoidClearance, 5);
  EXPECT_TRUE(app->toolForms.avoidPassOver);
  // The user's value stays once the tool has been used.
  app->toolForms.avoidClearance = 7;
  // With the selection gone there is no area to read from, so a return to the default of 3 would
  // show here.
  deselectAll(*app->doc);
  openAvoidArea(*app);
  EXPECT_EQ(app->toolForms.avoidClearance, 7);
}

TEST(ToolForms, FilletDefaultsFollowTheFirstJobsUnits) {
  AppStateRef app = test::commandApp(100, 100);
  JobSetup job = app->doc->job;
  job.units = unInches;
  test::setCommandJob(*app, job);
  filletDefaults(*app);
  // A reference to the live state, so the checks at the end see what the second call left.
  const FilletToolState& fillet = app->interactiveTools.fillet;
  EXPECT_EQ(fillet.cornerKind, ckRound);
  EXPECT_EQ(fillet.filletRadius, 3.175);
  EXPECT_EQ(fillet.chamferSize, 3.175);
  EXPECT_EQ(fillet.cutterDiameter, 6.35);
  job.units = unMm;
  test::setCommandJob(*app, job);
  filletDefaults(*app);
  EXPECT_EQ(fillet.filletRadius, 3.175);
  EXPECT_EQ(fillet.cutterDiameter, 6.35);
}

TEST(ToolForms, FirstUseDefaultsOfTheOtherTools) {
  AppStateRef app = test::commandApp(100, 100);
  // Set to the opposite of the default, so the check below shows that the call really writes it.
  app->interactiveTools.smartCutJoin = false;
  smartCutDefaults(*app);
  EXPECT_EQ(app->interactiveTools.smartCut.smartCutBy, 0);
  EXPECT_EQ(app->interactiveTools.smartCut.smartCutSelfCross, 1);
  EXPECT_TRUE(app->interactiveTools.smartCutJoin);

  // A value present before the first opening is replaced by the default; the same value set after
  // it must survive the second opening.
  app->traceImage.settings.threshold = 0.9;
  app->view.drawTool = dtCircle;
  openTraceImage(*app);
  EXPECT_EQ(app->traceImage.settings.threshold, defaultTraceOptions().threshold);
  EXPECT_TRUE(app->traceImage.groupResult && app->traceImage.dimImage);
  EXPECT_EQ(app->view.drawTool, dtSelect);
  EXPECT_EQ(app->dock.activeFeature, fkTraceBitmap);
  app->traceImage.settings.threshold = 0.9;
  openTraceImage(*app);
  EXPECT_EQ(app->traceImage.settings.threshold, 0.9);

  // A width of zero or less marks a rope that has not been set up, which is what lets openRope
  // fill in its sizes.
  EXPECT_LE(app->sweepPicks.rope.width, 0);
  openRope(*app);
  EXPECT_EQ(app->sweepPicks.rope.width, 12);
  EXPECT_EQ(app->sweepPicks.rope.height, 6);
  EXPECT_EQ(app->sweepPicks.rope.strands, 3);
  EXPECT_EQ(app->dock.activeFeature, fkRope);

  openReduceHeight(*app);
  EXPECT_EQ(app->toolForms.reduceHeightPercent, 70);
  EXPECT_EQ(app->toolForms.reduceKeepDetail, 3);
  EXPECT_EQ(app->view.activeView, 1);
  // The flag asks for tilting instead of fading; both share one form, and the mode and the page
  // follow the flag.
  openFadeTilt(*app, true);
  EXPECT_EQ(app->toolForms.fadeAmount, 50);
  EXPECT_TRUE(app->toolForms.fadeSmoothBlend);
  EXPECT_EQ(app->toolForms.fadeTiltMode, 1);
  EXPECT_EQ(app->dock.activeFeature, fkTiltFade);

  DimensionSettings dimension;
  // A height of 0 and negative decimals count as not set and are replaced.
  dimension.textHeight = 0;
  dimension.decimals = -1;
  dimensionDefaults(dimension);
  EXPECT_EQ(dimension.textHeight, 5);
  EXPECT_EQ(dimension.arrowSize, 3);
  EXPECT_EQ(dimension.decimals, 2);
}

// Each component tool keeps its own preview, with the original grids saved beside it. Opening
// Smooth must put back the originals of its own preview only; touching the other one would discard
// a preview that is still in use.
TEST(ToolForms, OpeningSmoothLeavesAReduceHeightPreviewAlone) {
  AppStateRef app = test::commandApp(100, 100);
  app->relief = newRelief(100, 100, {0, 0}, 100);
  const ComponentRef reduced = test::commandLeaf(*app->relief, 2, 2, 4, 4);
  const ComponentRef smoothed = test::commandLeaf(*app->relief, 10, 10, 4, 4);
  const HeightGridRef smoothOriginal = smoothed->field;
  // Imitates a running preview. The original field has to be saved before the component gets the
  // flat 4 x 4 grid, or there would be nothing left to restore.
  auto showPreview = [](ComponentPreview& preview, const ComponentRef& c) {
    preview.ids = {c->id};
    preview.saved = {{c->field, c->mask, c->cellX, c->cellY, c->baseHeight}};
    c->field = newHeightGrid(4, 4, {0, 0}, 1, 9);
    preview.grids = {c->field};
    preview.key = "k";
  };
  showPreview(app->componentDialogs.reduceHeight, reduced);
  showPreview(app->componentDialogs.smooth, smoothed);
  const HeightGridRef reducedPreview = reduced->field;
  openSmoothComponents(*app);
  EXPECT_EQ(smoothed->field, smoothOriginal);
  EXPECT_EQ(reduced->field, reducedPreview);
  EXPECT_EQ(app->componentDialogs.reduceHeight.ids, std::vector<std::int64_t>{reduced->id});
  EXPECT_EQ(app->toolForms.smoothStrength, 50);
  EXPECT_TRUE(app->toolForms.smoothKeepOutline);
  EXPECT_EQ(app->dock.activeFeature, fkSmoothComponents);
  EXPECT_EQ(app->view.activeView, 1);
}

// Starts with "Oak" already in the form, so the create button has something to place without any
// typing.
class TextFormButtons : public ::testing::Test {
 protected:
  void SetUp() override {
    test::useDejaVuFonts();
    app = test::drawApp(dtText);
    app->dock.activeFeature = fkText;
    app->drawingForms.textHeight = 10;
    app->drawingForms.text = "Oak";
  }
  void TearDown() override { destroyFontLibrary(); }

  AppStateRef app;
};

// With no usable path selected the button does not fail but switches to picking the curve by a
// click. With one selected it takes the curve at once and leaves picking mode.
TEST_F(TextFormButtons, FollowSelectedVectorWantsAPathOfTwoVertices) {
  const DocObjectPtr text = test::pickText(*app, "Fir", 10, {20, 20});
  const std::int64_t textOnly[] = {text->id};
  selectByIds(*app->doc, textOnly);
  EXPECT_FALSE(followSelectedVector(*app));
  EXPECT_TRUE(app->textTool.pickingCurve);
  EXPECT_EQ(app->statusMessage, "Click the vector the text should follow");

  const DocObjectPtr curve = addPath(*app, {{0, 0}, {100, 0}}, false);
  // The text stands first in the selection and must be passed over for the path.
  const std::int64_t both[] = {text->id, curve->id};
  selectByIds(*app->doc, both);
  app->textTool.align = 7;  // clamped to the right end
  EXPECT_TRUE(followSelectedVector(*app));
  EXPECT_TRUE(app->textTool.hasCurve);
  EXPECT_FALSE(app->textTool.pickingCurve);
  EXPECT_EQ(app->textTool.curve.verts.size(), 2u);
  // Right alignment starts at the curve's end, so the position is its whole length of 100.
  EXPECT_NEAR(app->textTool.curvePos, 100, 1e-9);
}

// A place chosen by an earlier click wins; without one the text goes to the middle of the stock.
TEST_F(TextFormButtons, CreateWithoutAPlacePutsTheTextAtTheMaterialsCentre) {
  createTextAtPlace(*app);
  ASSERT_EQ(app->doc->objects.size(), 1u);
  const Rect stock = stockRect(app->doc->job);
  EXPECT_EQ(app->doc->objects[0]->text.anchor,
            (Vec2{(stock.minX + stock.maxX) / 2, (stock.minY + stock.maxY) / 2}));
  EXPECT_EQ(app->textEditing.textEditId, app->doc->objects[0]->id);

  // The first text is still being edited, yet the button must add a second object and not move or
  // rewrite the first.
  app->textTool.startPoint = {12, 34};
  createTextAtPlace(*app);
  ASSERT_EQ(app->doc->objects.size(), 2u);
  EXPECT_EQ(app->doc->objects[1]->text.anchor, (Vec2{12, 34}));
}

}  // namespace
}  // namespace torlen
