// The on-canvas text editor in real frames of the program: its window on the tests' X server,
// the UI context taking scripted key events, the real text editor and the frame's shortcuts.
#include <filesystem>

#include "app_fixture.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/tools/text/text.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/undo.h"
#include "geometry/path/path_build.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "ui/texteditor/texteditor.h"

namespace torlen {
namespace {

// Drives the editor by whole frames: events are queued into the UI context, and a frame then lets
// the tool's field, the editor and the shortcuts act on them. Many cases run one more frame before
// checking, so that a change made late in one frame has reached the other side.
class TextEditKeysTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The fixture starts with the welcome showing.
    app->showWelcome = false;
  }
  void frame() {
    makeWindowCurrent(window());
    beginWindowFrame(window().width, window().height, 0, 0, 0, 1, true);
    // A fixed time step keeps the frames independent of how fast the test runs.
    runFrame(*app, 1.0 / 60);
  }
  void send(const InputEvent& e) { feedInputEvent(*app->ui, e); }
  // The release is queued after the frame, so the next frame is the one that sees it.
  void press(KeyCode k, std::uint8_t mods = 0) {
    send(test::key(ieKeyDown, k, mods));
    frame();
    // Released with the modifiers.
    send(test::key(ieKeyUp, k, 0));
  }
  // All characters arrive in a single frame. Each char is widened by itself, so only ASCII text
  // comes through as meant.
  void type(std::string_view text) {
    for (const char c : text) send(test::typed(static_cast<char32_t>(c)));
    frame();
  }
  // A text object "Pine", then a document change after it: a path renamed under "Rename".
  DocObjectPtr addPineAndRename() {
    Document& doc = *app->doc;
    auto text = std::make_shared<DocObject>();
    text->kind = okText;
    text->text.text = "Pine";
    text->text.size = 10;
    addObject(doc, text);
    auto path = std::make_shared<DocObject>();
    path->path = pathFromPoints(std::vector<Vec2>{{0, 0}, {5, 5}}, false);
    path->name = "before";
    addObject(doc, path);
    pathId = path->id;
    // The step is pushed before the name changes, so undoing it brings back "before".
    pushUndo(doc, "Rename");
    path->name = "after";
    return text;
  }
  // Looked up by id each time, so no pointer has to stay valid across an undo or redo.
  std::string pathName() { return objectById(*app->doc, pathId)->name; }
  std::int64_t pathId = 0;
};

TEST_F(TextEditKeysTest, TypingReachesTheToolsFieldAndTheFieldReachesTheEditor) {
  app->dock.activeFeature = fkText;
  app->view.drawTool = dtText;
  // Set by hand in place of a click on the canvas.
  app->textEditing.newTextPending = true;
  frame();
  type("Oak");
  frame();
  EXPECT_EQ(app->drawingForms.text, "Oak");
  EXPECT_EQ(app->ui->focusId, kCanvasTextFocusId);
  // The other direction: text written straight into the field must replace what the editor holds.
  app->drawingForms.text = "Elm";
  frame();
  EXPECT_EQ(editorText(textEditor(*app)), "Elm");
}

// The undo steps stack up as "Rename" and then "Edit text", with the editor's own undo in front of
// both. Three presses of Ctrl+Z therefore take back the typed "s", the edit's step and the rename,
// in that order, and the text stays open for editing throughout.
TEST_F(TextEditKeysTest, CtrlZUndoesTheTypingThenTheDocumentAndTheEditGoesOn) {
  const DocObjectPtr text = addPineAndRename();
  beginTextEdit(*app, *text);
  EXPECT_EQ(app->dock.activeFeature, fkText);
  frame();
  type("s");
  frame();
  EXPECT_EQ(app->drawingForms.text, "Pines");
  EXPECT_EQ(undoLabel(*app->doc), "Edit text");  // the whole edit is one step
  press(keyZ, keyModCtrl);
  frame();
  EXPECT_EQ(app->drawingForms.text, "Pine");
  EXPECT_EQ(pathName(), "after");
  // The editor's undo is spent: the document's steps come next, the edit's own first.
  press(keyZ, keyModCtrl);
  frame();
  EXPECT_EQ(undoLabel(*app->doc), "Rename");
  EXPECT_EQ(pathName(), "after");
  press(keyZ, keyModCtrl);
  frame();
  EXPECT_EQ(pathName(), "before");
  EXPECT_EQ(app->textEditing.textEditId, text->id);
  EXPECT_TRUE(isEditingTextOnCanvas(*app));
  // With the editor's own redo spent too, Ctrl+Y redoes the document's change.
  press(keyY, keyModCtrl);
  frame();
  EXPECT_EQ(pathName(), "after");
  EXPECT_EQ(app->textEditing.textEditId, text->id);
  type("!");
  frame();
  EXPECT_EQ(app->drawingForms.text, "Pine!");
  EXPECT_EQ(objectById(*app->doc, text->id)->text.text, "Pine!");
  // Undo and redo with no extra frame between them must cancel out, leaving the typed "!" in
  // place.
  press(keyZ, keyModCtrl);
  press(keyY, keyModCtrl);
  frame();
  EXPECT_EQ(app->drawingForms.text, "Pine!");
}

TEST_F(TextEditKeysTest, OnlyTheFileShortcutsReachTheProgram) {
  test::TempDir dir;
  const std::string file = (dir / "edit.torlen").string();
  app->doc->filePath = file;
  const DocObjectPtr text = addPineAndRename();
  // Selected so that a Delete reaching the document would have something to remove.
  objectById(*app->doc, pathId)->selected = true;
  beginTextEdit(*app, *text);
  frame();
  // Emptied first, so that any message found later comes from the keys pressed below.
  showStatus(*app, "");
  press(keyA, keyModCtrl);
  press(keyDelete);
  frame();
  // Ctrl+A and Delete acted inside the editor: its text is gone, while the selected path is still
  // there.
  EXPECT_EQ(app->drawingForms.text, "");
  EXPECT_TRUE(objectById(*app->doc, pathId));
  EXPECT_EQ(statusLineText(*app), "");
  press(keyS, keyModCtrl);
  frame();
  EXPECT_TRUE(std::filesystem::exists(file));
}

// The first Escape only clears the guard and the edit goes on; the second ends the edit, closes
// the feature and gives up the keyboard focus.
TEST_F(TextEditKeysTest, EscapeWithTheGuardSetIsSwallowedOnce) {
  const DocObjectPtr text = addPineAndRename();
  beginTextEdit(*app, *text);
  app->textEditing.escapeGuard = true;
  frame();
  press(keyEscape);
  frame();
  EXPECT_TRUE(isEditingTextOnCanvas(*app));
  EXPECT_FALSE(app->textEditing.escapeGuard);
  press(keyEscape);
  frame();
  EXPECT_FALSE(isEditingTextOnCanvas(*app));
  EXPECT_EQ(app->dock.activeFeature, fkNone);
  EXPECT_EQ(app->ui->focusId, 0u);
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

class TextToolTypingTest : public TextEditKeysTest {};

TEST_F(TextToolTypingTest, TypingAfterAClickCreatesTheTextThereWithOneStep) {
  app->dock.activeFeature = fkText;
  app->view.drawTool = dtText;
  app->drawingForms.textHeight = 10;
  frame();
  // The click alone adds no object; it only fixes where the text will go, here 40, 30.
  textToolClick(*app, {40, 30}, {40, 30}, 0.5, false, false);
  EXPECT_TRUE(app->doc->objects.empty());
  type("O");
  // Typed in a later frame than the "O", so it must extend the object already created. A second
  // object or a second undo step would fail the checks below.
  type("ak");
  frame();
  ASSERT_EQ(app->doc->objects.size(), 1u);
  const DocObject& text = *app->doc->objects[0];
  EXPECT_EQ(text.kind, okText);
  EXPECT_EQ(text.text.text, "Oak");
  EXPECT_EQ(text.text.anchor, (Vec2{40, 30}));
  EXPECT_FALSE(text.outlines.empty());
  EXPECT_EQ(app->doc->undoSteps.size(), 1u);
  EXPECT_EQ(undoLabel(*app->doc), "Create text");
}

}  // namespace
}  // namespace torlen
