/*
 * Tests the text describing the selection's size, the synchronising of the text tool with the
 * document, and the progress figure of a running job. The text tests share a scene in which a text
 * is already being edited; they change the page, the tool, the form or the object, then call
 * syncTextTool and look at what it did. The edit is tracked by object id, with 0 for none, so each
 * test follows that id along with the document's objects.
 */
#include <gtest/gtest.h>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/job/job.h"
#include "document/object_edit.h"
#include "document/selection.h"
#include "toolpaths/progress.h"

namespace torlen {
namespace {

TEST(SelectionSize, GivesTheSizeOfTheSelectedVectorsAndComponents) {
  AppStateRef appRef = test::commandApp(300, 200);
  AppState& app = *appRef;
  EXPECT_EQ(selectionSizeText(app), "");
  auto o = std::make_shared<DocObject>();
  o->id = app.doc->nextId++;
  // The rectangle runs from 10 to 130 and from 10 to 90, which gives the 120 x 80 expected below.
  o->path = test::commandPolygon({{10, 10}, {130, 10}, {130, 90}, {10, 90}});
  app.doc->objects.push_back(o);
  // An object that is in the document but not selected adds nothing.
  EXPECT_EQ(selectionSizeText(app), "");
  const std::vector<std::int64_t> ids = {o->id};
  selectByIds(*app.doc, ids);
  EXPECT_EQ(selectionSizeText(app), "Selected: 120 mm x 80 mm");

  syncRelief(app);
  ComponentRef c = test::commandLeaf(*app.relief, 50, 50, 20, 20);
  // The component lies within the rectangle, so width and height stay 120 x 80 and only its height
  // of 6.5 is added.
  for (float& v : c->field->data) v = 6.5f;
  app.componentSelection.ids = {c->id};
  app.componentSelection.primary = c->id;
  EXPECT_EQ(selectionSizeText(app), "Selected: 120 mm x 80 mm x 6.5 mm");

  JobSetup job = app.doc->job;
  job.units = unInches;
  setJobSetup(*app.doc, job);
  // Divided by 25.4 and rounded to two places: 120 gives 4.72, 80 gives 3.15 and 6.5 gives 0.26.
  EXPECT_EQ(selectionSizeText(app), "Selected: 4.72 in x 3.15 in x 0.26 in");
}

// A document with one text, open for editing on the text page, with the form holding the same
// words, so a first sync has nothing to change.
struct TextToolScene {
  AppStateRef app = test::commandApp(300, 200);
  DocObjectPtr text = std::make_shared<DocObject>();

  TextToolScene() {
    text->kind = okText;
    text->text.text = "Oak";
    text->text.size = 10;
    addObject(*app->doc, text);
    app->dock.activeFeature = fkText;
    app->view.drawTool = dtText;
    // The id is read after addObject, since the scene does not set one itself.
    app->textEditing.textEditId = text->id;
    app->drawingForms.text = "Oak";
  }
};

TEST(SyncTextTool, LeavingTheTextPageOrModeEndsTheEdit) {
  for (const bool leavePage : {true, false}) {
    TextToolScene scene;
    AppState& app = *scene.app;
    app.textTool.pickingCurve = true;
    // With page and tool still in place, a sync must leave both the edit and the curve picking
    // alone.
    syncTextTool(app);
    EXPECT_EQ(app.textEditing.textEditId, scene.text->id);
    EXPECT_TRUE(app.textTool.pickingCurve);
    if (leavePage)
      app.dock.activeFeature = fkNone;
    else
      app.view.drawTool = dtSelect;
    syncTextTool(app);
    EXPECT_EQ(app.textEditing.textEditId, 0);
    EXPECT_FALSE(app.textTool.pickingCurve);
    EXPECT_EQ(app.doc->objects.size(), 1u);
  }
}

// Typing into a text that follows a curve, centred, keeps its curve, place and alignment, even
// when the tool last held another text's settings.
TEST(SyncTextTool, AnEditedTextKeepsItsCurveAndAlignment) {
  TextToolScene scene;
  AppState& app = *scene.app;
  // The scene's own edit is dropped so that beginTextEdit starts from a closed state.
  app.textEditing.textEditId = 0;
  TextSettings& t = scene.text->text;
  t.align = taCenter;
  t.onCurve = true;
  t.curve = test::commandPolygon({{0, 0}, {80, 0}, {80, 40}, {0, 40}});
  t.curvePos = 12.5;
  t.hasCurvePos = true;
  t.curveOffset = 2;
  // The tool is given settings opposite to the text's. If beginTextEdit did not load the text's
  // own, the next sync would write these over them.
  app.textTool.hasCurve = false;
  app.textTool.align = taLeft;
  beginTextEdit(app, *scene.text);
  syncTextTool(app);
  app.drawingForms.text = "Oak leaf";
  // Only this second sync has new words to write; the one before it checks that merely opening the
  // text alters nothing.
  syncTextTool(app);
  EXPECT_EQ(t.text, "Oak leaf");
  EXPECT_EQ(t.align, taCenter);
  EXPECT_TRUE(t.onCurve);
  EXPECT_EQ(t.curve.verts.size(), 4u);
  EXPECT_EQ(t.curvePos, 12.5);
  EXPECT_TRUE(t.hasCurvePos);
  EXPECT_EQ(t.curveOffset, 2);
}

TEST(SyncTextTool, AnEditedTextThatIsGoneEndsItsEdit) {
  TextToolScene scene;
  AppState& app = *scene.app;
  removeObject(*app.doc, scene.text->id);
  syncTextTool(app);
  EXPECT_EQ(app.textEditing.textEditId, 0);

  TextToolScene again;
  // Here the object still exists under its id but is no longer a text, which must end the edit
  // just as removal does.
  again.text->kind = okPath;
  syncTextTool(*again.app);
  EXPECT_EQ(again.app->textEditing.textEditId, 0);
}

TEST(SyncTextTool, APlacedTextWaitsForTheTextTool) {
  TextToolScene scene;
  AppState& app = *scene.app;
  app.textEditing.textEditId = 0;
  app.textEditing.newTextPending = true;
  app.drawingForms.text = "";
  // An empty form is no error while a new text is pending: no message, no object, and the tool
  // goes on waiting.
  syncTextTool(app);
  EXPECT_EQ(app.statusMessage, "");
  EXPECT_EQ(app.doc->objects.size(), 1u);
  app.drawingForms.text = "Elm";
  app.textTool.startPoint = {40, 50};
  syncTextTool(app);
  ASSERT_EQ(app.doc->objects.size(), 2u);
  const DocObject& made = *app.doc->objects.back();
  EXPECT_EQ(made.text.text, "Elm");
  EXPECT_EQ(made.text.anchor, (Vec2{40, 50}));
  // The new text becomes the edited one, so further typing changes it and does not place another.
  EXPECT_EQ(app.textEditing.textEditId, made.id);
  EXPECT_FALSE(app.textEditing.newTextPending);
}

TEST(CommandJobProgress, ReadsTheWorkersProgress) {
  // Progress is shared between tests, so it is cleared first, and again at the end to keep 0.25
  // from reaching the next test.
  takeOpProgress();
  EXPECT_EQ(commandJobProgress(), 0);
  checkOpStop(0.25);
  EXPECT_NEAR(commandJobProgress(), 0.25, 1e-3);
  takeOpProgress();
}

}  // namespace
}  // namespace torlen
