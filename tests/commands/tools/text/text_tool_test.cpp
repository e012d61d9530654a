// Oracle: Python's json module reads back the recent fonts that settings.json holds.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../draw/draw_fixtures.h"
#include "../pick/pick_fixtures.h"
#include "commands/edit/edit.h"
#include "commands/job/job.h"
#include "commands/tools/draw/draw.h"
#include "commands/tools/text/text.h"
#include "document/object_edit.h"
#include "document/undo.h"
#include "geometry/path/shapes.h"

namespace torlen {
namespace {

// Gives each test an open Text page and a known font, with no text typed, so a test chooses for
// itself whether a click finds text to place.
class TextTool : public ::testing::Test {
 protected:
  void SetUp() override {
    test::useDejaVuFonts();
    app = test::drawApp(dtText);
    app->dock.activeFeature = fkText;
    app->drawingForms.textHeight = 10;
  }
  void TearDown() override { destroyFontLibrary(); }

  AppStateRef app;
};

// A click with an empty form only notes the place. The object and its undo step appear when
// syncTextTool finds typed text, so a click followed by no typing leaves neither behind.
TEST_F(TextTool, AClickOnEmptyCanvasWaitsForTypingThenCreatesThereWithOneStep) {
  textToolClick(*app, {40, 30}, {40, 30}, 0.5, false, false);
  EXPECT_TRUE(app->doc->objects.empty());
  EXPECT_FALSE(canUndo(*app->doc));
  EXPECT_TRUE(app->textEditing.newTextPending);
  // Taken after the click and before the first letter, so the undo at the end must bring back
  // exactly this state.
  const std::string before = test::projectText(*app);
  app->drawingForms.text = "Oak";
  syncTextTool(*app);
  ASSERT_EQ(app->doc->objects.size(), 1u);
  const DocObject& text = *app->doc->objects[0];
  EXPECT_EQ(text.kind, okText);
  EXPECT_EQ(text.text.text, "Oak");
  EXPECT_EQ(text.text.anchor, (Vec2{40, 30}));
  EXPECT_TRUE(text.selected);
  EXPECT_EQ(app->textEditing.textEditId, text.id);
  EXPECT_EQ(undoLabel(*app->doc), "Create text");
  // The edit keeps the serial of the step it made, which ties later typing to that step.
  EXPECT_EQ(app->textEditing.textEditSerial, lastUndoSerial(*app->doc));
  // More typing edits the same text.
  app->drawingForms.text = "Oak tree";
  createOrUpdateText(*app, textRecordFromTool(*app, {40, 30}), {40, 30}, false, false);
  EXPECT_EQ(app->doc->objects[0]->text.text, "Oak tree");
  EXPECT_EQ(undoLabel(*app->doc), "Create text");
  // One undo takes back the creation and the longer text together.
  undo(*app->doc);
  EXPECT_EQ(test::projectText(*app), before);
}

// syncTextTool may be called again and again, so it has to compare the form with the object:
// unchanged text adds no step, and a run of changes shares one.
TEST_F(TextTool, EditingATextRebuildsItOncePerChangeUnderOneStep) {
  const DocObjectPtr text = test::pickText(*app, "Fir", 10, {20, 20});
  const std::string before = test::projectText(*app);
  beginTextEdit(*app, *text);
  syncTextTool(*app);  // nothing changed yet
  EXPECT_FALSE(canUndo(*app->doc));
  app->drawingForms.text = "Firs";
  syncTextTool(*app);
  EXPECT_EQ(text->text.text, "Firs");
  app->drawingForms.text = "First";
  syncTextTool(*app);
  // A repeated call with the same text must change nothing.
  syncTextTool(*app);
  EXPECT_EQ(text->text.text, "First");
  EXPECT_EQ(app->doc->undoSteps.size(), 1u);
  EXPECT_EQ(undoLabel(*app->doc), "Edit text");
  undo(*app->doc);
  EXPECT_EQ(test::projectText(*app), before);
}

TEST_F(TextTool, AClickOnEmptyCanvasEndsTheEditAndClearsTheText) {
  // With text already in the form, the first click creates the object at once instead of waiting.
  app->drawingForms.text = "Elm";
  textToolClick(*app, {10, 10}, {10, 10}, 0.5, false, false);
  ASSERT_EQ(app->doc->objects.size(), 1u);
  // This click lands away from the text. It ends the edit and empties the form, so no second
  // object is made, and it keeps the new place for the next text.
  textToolClick(*app, {150, 90}, {150, 90}, 0.5, false, false);
  EXPECT_EQ(app->textEditing.textEditId, 0);
  EXPECT_TRUE(app->drawingForms.text.empty());
  EXPECT_EQ(app->doc->objects.size(), 1u);
  EXPECT_EQ(app->textTool.startPoint, (Vec2{150, 90}));
}

TEST_F(TextTool, AnUninstalledFamilyFallsBackToTheDefaultFont) {
  app->drawingForms.textFont = "No Such Family";
  app->drawingForms.text = "Ash";
  createTextAt(*app, {5, 5});
  ASSERT_EQ(app->doc->objects.size(), 1u);
  EXPECT_EQ(app->doc->objects[0]->text.fontFamily, defaultFontFamily(fontLibrary()));
  EXPECT_FALSE(app->doc->objects[0]->outlines.empty());
}

TEST_F(TextTool, PickingTheCurveTakesOnlyPathsOfTwoVerticesOrMore) {
  app->textTool.pickingCurve = true;
  // A path of one vertex has no direction to follow, so a click on it leaves picking on and
  // repeats the prompt.
  addPathObject(*app->doc, pathFromPoints(std::vector<Vec2>{{0, 0}}, false), "Dot");
  textToolClick(*app, {0, 0}, {0, 0}, 0.5, false, false);
  EXPECT_TRUE(app->textTool.pickingCurve);
  EXPECT_EQ(app->statusMessage, "Click the vector the text should follow (Esc: cancel)");
  addPathObject(*app->doc, rectPath(50, 50, 40, 10), "Box");
  app->textTool.align = 1;
  textToolClick(*app, {70, 50}, {70, 50}, 0.5, false, false);
  EXPECT_FALSE(app->textTool.pickingCurve);
  EXPECT_TRUE(app->textTool.hasCurve);
  // The start position comes from the alignment and not from the clicked point: the box is 2 x (40
  // + 10) = 100 around, and alignment 1 stands for its middle.
  EXPECT_NEAR(app->textTool.curvePos, 50, 1e-9);  // half of 100
}

// The drag moves the text by the distance travelled along the curve since the grab. On a closed
// curve the shorter way round counts: from 95 to 5 is 10 forwards and not 90 back, so 40 becomes
// 50.
TEST_F(TextTool, TheGrabberCrossesTheStartOfAClosedCurveForwards) {
  // A closed square of length 100 starting at (0, 0) and running anticlockwise.
  setTextCurve(*app, rectPath(0, 0, 25, 25));
  app->textTool.curvePos = 40;
  // The last side runs down from (0, 25) to (0, 0), so (0, 5) lies at 75 + 20 = 95.
  grabTextOnCurve(*app, {0, 5});  // 95 along
  EXPECT_NEAR(app->textPlacing.curveGrab, 95, 1e-9);
  dragTextOnCurve(*app, {5, 0});  // 5 along
  EXPECT_NEAR(app->textTool.curvePos, 50, 1e-9);
  EXPECT_EQ(app->statusMessage, "Position on curve 50 mm of 100 mm");
  dragTextOnCurve(*app, {0, 5});  // back by 10
  EXPECT_NEAR(app->textTool.curvePos, 40, 1e-9);
}

TEST_F(TextTool, RecentFontsKeepTheNewestFirstAndAreSaved) {
  test::TempDir dir;
  // The settings go to a temporary folder, which keeps the test away from the user's own. The
  // subfolder is not made here, so saving has to create it.
  app->settingsDir = (dir / "Torlen").string();
  app->settings.recentFontCount = 3;
  app->settings.recentFonts = {"A", "B", "C"};
  // A font already in the list moves to the front without a duplicate. A new one pushes out the
  // oldest when the limit of 3 is reached, here "C".
  rememberFont(*app, "B");
  EXPECT_EQ(app->settings.recentFonts, (std::vector<std::string>{"B", "A", "C"}));
  rememberFont(*app, "D");
  EXPECT_EQ(app->settings.recentFonts, (std::vector<std::string>{"D", "B", "A"}));
  // An empty name is ignored: the saved list still starts with "D".
  rememberFont(*app, "");
  const nlohmann::json saved = test::runCommandOracle(R"(
import json, sys, os
folder = json.load(open(sys.argv[1]))["folder"]
print(json.dumps(json.load(open(os.path.join(folder, "settings.json")))["recentFonts"]))
)",
                                                      {{"folder", app->settingsDir}});
  EXPECT_EQ(saved, nlohmann::json({"D", "B", "A"}));
}

// Texts with equal keys count as the same, so every setting must reach the key in a form that
// cannot run into its neighbour. Joining text and family with a bare "|" could make "a|b" look
// like "a" followed by "b".
TEST(TextSettingsKey, DifferentSettingsNeverShareAKey) {
  TextSettings a;
  a.text = "a|b";
  TextSettings b = a;
  b.text = "a";
  b.fontFamily = "b";
  EXPECT_NE(textSettingsKey(a), textSettingsKey(b));
  b = a;
  EXPECT_EQ(textSettingsKey(a), textSettingsKey(b));
  b.curve = rectPath(0, 0, 1, 1);
  EXPECT_NE(textSettingsKey(a), textSettingsKey(b));
  b = a;
  // This is the next double above 10, a difference lost by a key that prints fewer than 17 digits.
  b.size = 10.000000000000002;
  EXPECT_NE(textSettingsKey(a), textSettingsKey(b));
}

}  // namespace
}  // namespace torlen
