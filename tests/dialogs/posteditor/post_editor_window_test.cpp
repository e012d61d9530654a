// The Post Processor Editor on real frames (the UI driver): the checker following each
// keystroke, the issue rows, the preview's pause, the save question on closing, the narrow
// layout, find and the token list.
#include "post_editor_fixture.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiScript;

// Runs the post editor window frame by frame on scripted keys and clicks, then checks the editor's
// state, the texts drawn and the saved file. start() writes a user post named Mine, loads and
// selects it, and opens the window. A test then places the caret, may ask for focus through
// focusSource, and passes its input to editorFrames(), which draws the window once per frame.
// shown() and clickOn() work from the labels of the latest editorFrames() run, so a text must have
// been drawn there before it can be clicked.
class PostEditorWindow : public test::PostEditorTest {
 protected:
  UiContext& start(int width = 1300, int height = 820) {
    UiContext& ctx = useWindow(width, height);
    // Label collection is on before the first frame, as shown() has nothing else to look in.
    ctx.collectLabels = true;
    putUserPost("mine.pp", test::postEditorTestPost("Mine"));
    loadPostProcessors(*app);
    // The post is found by name, since its place in the list depends on which other posts were
    // loaded.
    for (std::size_t i = 0; i < app->posts.size(); ++i)
      if (app->posts[i]->name == "Mine") app->postIndex = static_cast<std::int64_t>(i);
    openPostEditor(*app);
    editorFrames(UiScript().next());
    return ctx;
  }
  // Frames of the window; before each, focus goes to the source when asked.
  const test::UiPicture& editorFrames(const UiScript& script, int count = 0,
                                      const std::function<void(int)>& after = {}) {
    // Labels of the previous run are dropped here. A test that expects a text to be gone after a
    // click runs one more frame first, so that the labels come from the new layout alone.
    UiDriver::get().ctx().labelTexts.clear();
    return UiDriver::get().run(
        script,
        [&](UiContext& ctx, int frame) {
          // Focus is set inside the frame, before the window is drawn, so the script's keys reach
          // the source. The flag is cleared at once: setting focus again in later frames would
          // take it back from a field such as find.
          if (focusSource) {
            setFocus(ctx, editor().editorId);
            focusSource = false;
          }
          postEditorWindow(*app);
          if (after) after(frame);
        },
        count);
  }
  // An empty rectangle stands for a text that was not drawn, so tests read a width above 0 as
  // present and a width of 0 as absent.
  UiRect shown(const std::string& text) {
    const auto& labels = UiDriver::get().ctx().labelTexts;
    const auto at = labels.find(text);
    return at == labels.end() ? UiRect{} : at->second;
  }
  // Clicks the middle of the label. The assertion leaves only this helper, so the calling test
  // goes on after a missing label.
  void clickOn(const std::string& text) {
    const UiRect r = shown(text);
    ASSERT_GT(r.w, 0) << text;
    editorFrames(UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next());
  }
  bool focusSource = false;
};

TEST_F(PostEditorWindow, TheCheckerFollowsEachKeystrokeAndIssuesJumpToTheirLines) {
  start();
  ASSERT_EQ(selectedPostEntry(*app).name, "Mine");
  EXPECT_GT(shown("No problems found.").w, 0);
  setCaret(*editor().source, textPos(6, 0), false);
  focusSource = true;
  editorFrames(UiScript().type("VAR X = [X|A]"));
  // Marked and listed in the frame of the keystrokes.
  ASSERT_EQ(editor().check.issues.size(), 1u);
  EXPECT_EQ(editor().check.issues[0].line, 7);
  ASSERT_EQ(editor().source->lineMarks.size(), 1u);
  EXPECT_EQ(editor().source->lineMarks[0].line, 6);
  EXPECT_EQ(editor().source->lineMarks[0].color.r, UiDriver::get().ctx().theme.dangerColor.r);
  editorFrames(UiScript().next());
  const std::string row =
      "Line 7: VAR definition needs at least 4 fields [id|flags|prefix|format]: VAR X = [X|A]";
  ASSERT_GT(shown(row).w, 0);
  EXPECT_GT(shown("Mine  (changed)").w, 0);
  // The caret is moved to the first line so that the jump after the click can be seen.
  setCaret(*editor().source, textPos(0, 3), false);
  clickOn(row);
  EXPECT_EQ(editor().source->caret, textPos(6, 0));
  // The typed line has 13 characters, so the selection covers all of it, with the caret at its
  // start.
  EXPECT_EQ(editor().source->anchor, textPos(6, 13));
  EXPECT_TRUE(hasFocus(UiDriver::get().ctx(), editor().editorId));
}

TEST_F(PostEditorWindow, AnIssueOfTheWholePostShowsItsMessageAloneAndStaysPut) {
  start();
  setEditorText(*editor().source, "begin RAPID_MOVE\n\"G0\"\nbegin FEED_MOVE\n\"G1\"");
  editorFrames(UiScript().next(2));
  const std::string message = "There is no POST_NAME: the list shows the file's name";
  ASSERT_GT(shown(message).w, 0);
  // A caret with no selection, away from the start of the text: a jump to any line start or a new
  // selection would show.
  setCaret(*editor().source, textPos(2, 3), false);
  clickOn(message);
  EXPECT_EQ(editor().source->caret, textPos(2, 3));
  EXPECT_FALSE(editorHasSelection(*editor().source));
}

TEST_F(PostEditorWindow, ThePreviewChangesOnceAPauseAfterTheLastKey) {
  start();
  // The preview must match the text before typing, or the count of refreshes below would include
  // an earlier one.
  ASSERT_EQ(editor().previewRevision, editor().source->version);
  setCaret(*editor().source, textPos(6, 0), false);
  focusSource = true;
  std::vector<bool> current;
  std::int64_t refreshes = 0, last = editor().previewRevision;
  // Two keys with a frame between them, then eight frames, then the pause. The callback runs after
  // the window is drawn and notes whether the preview has caught up with the text.
  editorFrames(UiScript().type("+").next().type("a").next(8).wait(0.3).next(2), 0, [&](int) {
    current.push_back(editor().previewRevision == editor().source->version);
    if (editor().previewRevision != last) ++refreshes;
    last = editor().previewRevision;
  });
  ASSERT_GE(current.size(), 12u);
  // All but the last three frames must still have the old preview: with 12 frames, indexes 0 to 8
  // are checked.
  for (std::size_t i = 0; i + 3 < current.size(); ++i) EXPECT_FALSE(current[i]) << "frame " << i;
  EXPECT_TRUE(current.back());
  // One refresh in all: the first key must not get a preview of its own.
  EXPECT_EQ(refreshes, 1);
}

TEST_F(PostEditorWindow, ClosingWithUnsavedTextAsksFirst) {
  start();
  setCaret(*editor().source, textPos(6, 0), false);
  focusSource = true;
  editorFrames(UiScript().type("+ note"));
  const std::string text = editorText(*editor().source);
  // The title bar's close button: the window comes back at once with the question.
  const UiWindow& w = *editor().window;
  // The window is open again by the end of the run, so the moment it was closed has to be caught
  // frame by frame.
  bool closed = false;
  // The button is aimed at from the window's top right corner, 18 pixels in and 16 down, since it
  // has no label to look up.
  editorFrames(UiScript().click(w.x + w.width - 18, w.y + 16).next(2), 0,
               [&](int) { closed = closed || !editor().window->open; });
  EXPECT_TRUE(closed);
  EXPECT_TRUE(editor().window->open);
  EXPECT_EQ(editor().mode, peAskSaveClose);
  EXPECT_GT(shown("Save the changes to Mine?").w, 0);
  clickOn("Cancel");
  EXPECT_TRUE(editor().window->open);
  EXPECT_EQ(editor().mode, peIdle);
  EXPECT_EQ(editorText(*editor().source), text);
  // Clearing the flag directly must raise the same question as the button does.
  editor().window->open = false;
  editorFrames(UiScript().next(2));
  clickOn("Don't save");
  editorFrames(UiScript().next(2));
  EXPECT_FALSE(editor().window->open);
  // The file still holds the text that start() wrote, so nothing was saved on the way.
  EXPECT_EQ(fileText(userPath("mine.pp")), test::postEditorTestPost("Mine"));
}

TEST_F(PostEditorWindow, CtrlSSavesAChangedText) {
  start();
  setCaret(*editor().source, textPos(6, 0), false);
  focusSource = true;
  editorFrames(UiScript().type("+ kept").next().keyPress(keyS, 2).next());
  EXPECT_EQ(fileText(userPath("mine.pp")), test::postEditorTestPost("Mine") + "+ kept\n");
  EXPECT_EQ(editor().message, "Saved " + userPath("mine.pp") + ".");
  EXPECT_FALSE(postTextChanged(editor()));
}

TEST_F(PostEditorWindow, ANarrowWindowShowsTheListUntilAPostIsClicked) {
  start(600, 760);
  EXPECT_GT(shown("New...").w, 0);
  // At this width the list and the text take turns: New... belongs to the list, Save to the text's
  // toolbar.
  EXPECT_EQ(shown("Save").w, 0);
  clickOn("Mine");
  // A further run, so that the labels no longer include those of the list that was clicked.
  editorFrames(UiScript().next());
  EXPECT_TRUE(editor().listFolded);
  const UiRect save = shown("Save"), token = shown("Insert token...");
  ASSERT_GT(save.w, 0);
  ASSERT_GT(token.w, 0);
  EXPECT_EQ(shown("New...").w, 0);
  // Three toolbar rows: Save, Revert and Export...; find; tokens and Preview.
  EXPECT_NEAR(shown("Revert").y, save.y, 1);
  EXPECT_NEAR(shown("Export...").y, save.y, 1);
  // The find row lies between the two, so the token list is at least two rows below Save.
  EXPECT_GE(token.y - save.y, 2 * rowPx(UiDriver::get().ctx()));
}

TEST_F(PostEditorWindow, FindFromTheSelection) {
  UiContext& ctx = start();
  // The test post's lines 4 and 6 both read "G?[X]".
  setCaret(*editor().source, textPos(3, 3), false);
  // The line's opening quote is column 0, so columns 3 to 6 cover exactly [X]. The second call
  // extends the selection from the first caret.
  setCaret(*editor().source, textPos(3, 6), true);
  focusSource = true;
  editorFrames(UiScript().keyPress(keyF, 2).next());
  EXPECT_EQ(editor().findText, "[X]");
  editorFrames(UiScript().keyPress(keyF3).next());
  EXPECT_EQ(editor().source->caret.line, 5);
  EXPECT_TRUE(hasFocus(ctx, editor().editorId));
  editorFrames(UiScript().keyPress(keyF3, 1).next());
  EXPECT_EQ(editor().source->caret.line, 3);
  // A selection over two lines leaves the find text as it was.
  setCaret(*editor().source, textPos(1, 0), false);
  setCaret(*editor().source, textPos(2, 2), true);
  focusSource = true;
  editorFrames(UiScript().keyPress(keyF, 2).next());
  EXPECT_EQ(editor().findText, "[X]");
  focusSource = true;  // the find field gives its text back as it loses the focus
  editorFrames(UiScript().next());
  // Set only after the focus has left the find field, which would otherwise write its own text
  // over it.
  editor().findText = "zzz";
  editorFrames(UiScript().keyPress(keyF3).next());
  EXPECT_EQ(editor().message, "\"zzz\" is not in the text.");
  EXPECT_TRUE(editor().messageIsError);
}

TEST_F(PostEditorWindow, SyntaxColoursFollowTheTheme) {
  UiContext& ctx = start();
  setEditorText(*editor().source, "BEGIN HEADER\n+ HIT HIM");  // upright stems: whole pixels
  editor().showPreview = false;  // the preview's G-code words share some of these colours
  struct Kind {
    int dark, light;
  };
  const Kind kinds[] = {{0xD08BEA, 0x9C36B5}, {0x5CC8E0, 0x0F6E8C}, {0x8FB573, 0x5E7F45}};
  // Light comes first because the window starts in that theme; only the dark pass sets one.
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    if (dark) ctx.theme = darkTheme();
    const test::UiPicture& pic = editorFrames(UiScript().next());
    for (const Kind& k : kinds) {
      // Stems of nearly whole coverage; the other theme's colours are far from all of these.
      EXPECT_GT(test::dialogColourBox(pic, hexColor(dark ? k.dark : k.light, 1), 20).w, 0)
          << std::hex << k.light;
      // The tolerance is 1 here against 20 above: smoothed edges may blend towards a colour, but
      // the other theme's exact colour must not occur.
      EXPECT_EQ(test::dialogColourBox(pic, hexColor(dark ? k.light : k.dark, 1), 1).w, 0)
          << std::hex << k.light;
    }
  }
}

TEST_F(PostEditorWindow, TokensOfTheTextThatBuilds) {
  start();
  const auto builds = postTokenItems(editor().check);
  // The prompt, the text's own variable X, and 16 built-in tokens.
  ASSERT_EQ(builds.size(), 1u + 1u + 16u);
  EXPECT_EQ(builds[0].text, "Insert token...");
  EXPECT_EQ(builds[1].text, "[X]  X_POSITION");
  EXPECT_EQ(builds[2].text, "[TOOL_NAME]");
  EXPECT_EQ(builds.back().text, "[TOOLS_USED]");
  // Choosing one inserts it at the caret as one undo step.
  setCaret(*editor().source, textPos(0, 0), false);
  typeEditorText(*editor().source, "ab", 0);
  const std::string before = editorText(*editor().source);
  // Item 0 is the prompt, so index 1 is [X].
  insertPostToken(*app, 1);
  EXPECT_EQ(editorText(*editor().source), "ab[X]" + before.substr(2));
  editorUndo(*editor().source);
  // Undo takes back the token alone and leaves the typed "ab", so the two are not merged into one
  // step.
  EXPECT_EQ(editorText(*editor().source), before);
  // A text that does not build offers the built-in tokens alone.
  setEditorText(*editor().source, "VAR X = [X|A]");
  // No frame is drawn in this test, so the checker has to be run by hand after the text changes.
  runPostChecks(*app);
  const auto broken = postTokenItems(editor().check);
  // The prompt and the 16 built-in tokens; [X] is gone, which moves [TOOL_NAME] up to index 1.
  ASSERT_EQ(broken.size(), 17u);
  EXPECT_EQ(broken[1].text, "[TOOL_NAME]");
}

}  // namespace
}  // namespace torlen
