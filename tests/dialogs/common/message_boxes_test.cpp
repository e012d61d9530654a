// The message and confirmation boxes on real frames in a window (the UI driver); xdotool's real
// pointer answers one question.
#include <cmath>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "dialogs/common/common.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using test::UiScript;

// Runs the message box, confirmation box, inline rename field, preferences opening and diagram
// length text against scripted input, then checks geometry, answers and state kept in app. A box
// test asks its question, runs a few frames with the pointer parked at 2, 2 so that the window is
// laid out, and only then reads its rectangle or looks for the primary button. A click's answer is
// the action string that confirmBox returns from a frame. The last test repeats one click through
// the X server instead of the script.
class Boxes : public test::DialogTest {
 protected:
  // Runs the confirmation box for the script; the answers of every frame, joined.
  std::string confirmFrames(const UiScript& script, int count = 0) {
    // Frames without an answer add nothing, so a result equal to one action also shows that it was
    // returned in exactly one frame.
    std::string answers;
    frames(
        script, [&] { answers += confirmBox(*app); }, count);
    return answers;
  }
  UiRect primaryButton() {
    // The button is found by its accent colour in the last picture drawn, so frames showing the
    // box must have run first.
    return test::dialogColourBox(test::UiDriver::get().picture(), app->ui->theme.accentColor);
  }
  const UiWindow& confirmWindow() { return *app->confirmPrompt.window; }
};

TEST_F(Boxes, ButtonsSizeTheWindowAndAnswerWithTheirActions) {
  UiContext& ctx = useWindow(800, 600);
  struct Case {
    const char* yes;
    const char* no;
    const char* shownYes;
  };
  // Empty labels fall back to "Yes" and "No"; the long label is there to push the window past its
  // smallest width.
  const Case cases[] = {
      {"", "", "Yes"},
      {"Delete", "Cancel", "Delete"},
      {"Delete this folder, its tools and every folder below it", "Cancel",
       "Delete this folder, its tools and every folder below it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shownYes);
    askConfirm(*app, "Delete folder", "Delete the folder Bits?", "tooldb-delete-folder:Bits", c.yes,
               c.no, "");
    EXPECT_EQ(confirmFrames(UiScript().moveTo(2, 2).next(2)), "");
    // A button is its text plus 24 wide but at least 90: a text of 50 would need 74 and so gets
    // 90.
    const double yesW = std::max(90.0, textWidth(ctx, c.shownYes, 0, false) + 24);
    const double noW = std::max(90.0, textWidth(ctx, c.no[0] ? c.no : "No", 0, false) + 24);
    const UiWindow& w = confirmWindow();
    // Two buttons of 90 need 90 + 90 + 60 = 240, so the floor of 440 holds; the window grows once
    // the buttons together pass 380.
    EXPECT_EQ(w.width, std::max(440.0, yesW + noW + 60));
    EXPECT_EQ(w.height, 170);
    // At a width of 440 this gives x = 180, and y is round(430 * 0.4) = 172, a little above the
    // middle.
    EXPECT_EQ(w.x, std::round((800 - w.width) * 0.5));
    EXPECT_EQ(w.y, std::round((600 - 170) * 0.4));
    const UiRect yes = primaryButton();
    // The width is measured from drawn pixels, hence the tolerance.
    EXPECT_NEAR(yes.w, yesW, 1.5);
    // The buttons stand at the footer's right, the primary one first.
    EXPECT_GT(yes.x, w.x + w.width / 2 - yesW);
    // Steps over the gap of 8 and lands 20 inside the second button, which is at least 90 wide.
    const double noX = yes.x + yes.w + 8 + 20;
    EXPECT_LT(noX, w.x + w.width);
    // "No" has no action: it only closes.
    EXPECT_EQ(confirmFrames(UiScript().click(noX, yes.y + yes.h / 2).next()), "");
    EXPECT_FALSE(w.open);
    // The first click closed the box, so it is asked again. The same labels give the same layout,
    // so the button rectangle measured before still holds, and w still refers to the same window
    // object.
    askConfirm(*app, "Delete folder", "Delete the folder Bits?", "tooldb-delete-folder:Bits", c.yes,
               c.no, "");
    confirmFrames(UiScript().moveTo(2, 2).next(2));
    EXPECT_EQ(confirmFrames(UiScript().click(yes.x + 10, yes.y + yes.h / 2).next()),
              "tooldb-delete-folder:Bits");
    EXPECT_FALSE(w.open);
  }
}

TEST_F(Boxes, EscapeAndTheCloseButtonAnswerNothing) {
  useWindow(800, 600);
  // "No" has an action here, so an empty answer shows that dismissing the box is not taken as
  // choosing "No".
  askConfirm(*app, "Unsaved work", "Recover it?", "recovery", "", "", "discard-recovery");
  EXPECT_EQ(confirmFrames(UiScript().moveTo(2, 2).next(2).keyPress(keyEscape).next()), "");
  EXPECT_FALSE(confirmWindow().open);
  askConfirm(*app, "Unsaved work", "Recover it?", "recovery", "", "", "discard-recovery");
  confirmFrames(UiScript().moveTo(2, 2).next(2));
  const UiWindow& w = confirmWindow();
  // The point is 18 in from the right edge and 16 below the top, on the close button in the title
  // bar.
  EXPECT_EQ(confirmFrames(UiScript().click(w.x + w.width - 18, w.y + 16).next()), "");
  EXPECT_FALSE(w.open);
}

TEST_F(Boxes, ASecondQuestionReplacesTheFirst) {
  useWindow(800, 600);
  askConfirm(*app, "Nest", "Keep the nest?", "nest-keep", "Keep", "Undo", "nest-undo");
  confirmFrames(UiScript().moveTo(2, 2).next(2));
  // The first question is still unanswered. Both its actions are non-empty, so either one leaking
  // into the joined answers would be seen.
  askConfirm(*app, "Quit", "Quit Torlen?", "quit", "", "", "");
  confirmFrames(UiScript().moveTo(2, 2).next(2));
  const UiRect yes = primaryButton();
  EXPECT_EQ(confirmFrames(UiScript().click(yes.x + 10, yes.y + yes.h / 2).next()), "quit");
}

TEST_F(Boxes, ADraggedBoxComesBackCentredWhenOpenedAgain) {
  useWindow(800, 600);
  // One frame function runs both boxes, so the two cases below can share it.
  const std::function<void()> both = [&] {
    messageBox(*app);
    confirmBox(*app);
  };
  struct Case {
    const char* name;
    std::function<void()> open;
    std::shared_ptr<UiWindow> window;
    double width;
  };
  const Case cases[] = {
      {"message", [&] { showMessageBox(*app, "Saved", "The project was saved."); },
       app->messageBox.window, 420},
      {"question", [&] { askConfirm(*app, "Quit", "Quit Torlen?", "quit", "", "", ""); },
       app->confirmPrompt.window, 440},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    frames(UiScript().moveTo(2, 2).next(2), both);
    // w follows the live window while x and y keep copies of the first position, which lets the
    // later checks compare the two.
    const UiWindow& w = *c.window;
    const double x = w.x, y = w.y;
    // The message box gives (800 - 420) / 2 = 190, the question 180.
    EXPECT_EQ(x, std::round((800 - c.width) / 2));
    EXPECT_EQ(y, std::round((600 - 170) * 0.4));
    // The press is in the title bar, 14 below the window's top; each move gets its own frame, so
    // the window can follow before the release.
    frames(UiScript()
               .press(x + 60, y + 14)
               .next()
               .moveTo(x + 10, y + 4)
               .next()
               .moveTo(20, 20)
               .next()
               .release(20, 20)
               .next(),
           both);
    EXPECT_NE(w.x, x);
    // Closed through its flag, as no button was pressed; opening it again must not keep the
    // dragged position.
    c.window->open = false;
    c.open();
    const test::UiPicture& pic = frames(UiScript().moveTo(2, 2).next(2), both);
    EXPECT_EQ(w.x, x);
    EXPECT_EQ(w.y, y);
    // The title bar is drawn there again.
    EXPECT_TRUE(pic.near(x + w.width / 2, y + 3, app->ui->theme.titleBarFill, 6))
        << test::describe(pic.at(x + w.width / 2, y + 3));
    c.window->open = false;
  }
}

TEST_F(Boxes, TheMessageBoxClosesOnOk) {
  useWindow(800, 600);
  showMessageBox(*app, "Settings", "settings.json could not be read.");
  frames(UiScript().moveTo(2, 2).next(2), [&] { messageBox(*app); });
  const UiRect ok = primaryButton();
  // The label is short, so the button has its smallest width.
  EXPECT_NEAR(ok.w, 90, 1.5);
  frames(UiScript().click(ok.x + ok.w / 2, ok.y + ok.h / 2).next(), [&] { messageBox(*app); });
  EXPECT_FALSE(app->messageBox.window->open);
}

TEST_F(Boxes, TheRenameFieldAnswersEnterAndAClickElsewhere) {
  UiContext& ctx = useWindow(400, 200);
  std::string name = "Bits";
  std::vector<int> results;
  // Collects one result a frame: 0 while editing goes on, 2 for Enter and 3 for a click elsewhere.
  const auto field = [&] {
    beginArea(ctx, UiRect{10, 10, 300, 100});
    results.push_back(inlineRenameField(*app, 20, name));
    endArea(ctx);
  };
  // A request that the field takes up and clears once it has the focus.
  app->toolDbWindow.renameFocus = true;
  frames(UiScript().next().type("X").next().keyPress(keyEnter).next(), field);
  EXPECT_FALSE(app->toolDbWindow.renameFocus);
  ASSERT_GE(results.size(), 3u);
  // Enter's answer is in the last frame but one; the result after it is not checked.
  EXPECT_EQ(results[results.size() - 2], 2);
  EXPECT_EQ(name, "X");  // the focus selects the whole name, so typing replaces it
  results.clear();
  app->toolDbWindow.renameFocus = true;
  // The area ends at x = 310 and y = 110, so the click falls outside it.
  frames(UiScript().next().click(350, 150).next(), field);
  ASSERT_GE(results.size(), 2u);
  EXPECT_EQ(results.front(), 0);
  EXPECT_EQ(results.back(), 3);
}

TEST_F(Boxes, PreferencesOpenOnTheAskedPage) {
  struct Case {
    bool setupSheets;
    std::int64_t page;
    int shown;
  };
  // From page 2: -1 keeps it, 7 is "Quote rates", the setup sheets win over a page.
  const Case cases[] = {{false, -1, 2}, {false, 7, 7}, {true, 7, 6}, {false, 9, 2}, {true, -1, 6}};
  for (const Case& c : cases) {
    // Page and sized are set again for every case, so no result depends on the one before; opening
    // must clear sized.
    app->dialogWindows.preferencesPage = 2;
    app->dialogWindows.preferences->sized = true;
    openPreferences(*app, c.setupSheets, c.page);
    EXPECT_EQ(app->dialogWindows.preferencesPage, c.shown) << c.setupSheets << " " << c.page;
    EXPECT_TRUE(app->dialogWindows.preferences->open);
    EXPECT_FALSE(app->dialogWindows.preferences->sized);
  }
}

TEST_F(Boxes, DiagramLengthsFollowTheToolDatabaseUnits) {
  ToolPtr inchTool = newTool("Quarter", tkEndMill, 6.35);
  inchTool->inchUnits = true;
  ToolPtr mmTool = newTool("Six", tkEndMill, 6);
  struct Case {
    std::int64_t units;
    const Tool* tool;
    double mm;
    const char* text;
  };
  // Units 0 follow the tool's own inchUnits, 1 gives millimetres and 2 inches whatever the tool
  // says; 5 shows a value outside these. 6.35 / 25.4 is 0.25, and 3.125 is an exact tie that
  // rounds to the even digit, 3.12.
  const Case cases[] = {{0, inchTool.get(), 6.35, "0.2500 in"},
                        {0, mmTool.get(), 6, "6.00 mm"},
                        {1, inchTool.get(), 6.35, "6.35 mm"},
                        {2, mmTool.get(), 25.4, "1.0000 in"},
                        {5, mmTool.get(), 3.125, "3.12 mm"}};
  for (const Case& c : cases) {
    app->settings.toolDbUnits = c.units;
    EXPECT_EQ(formatDiagramLength(*app, c.mm, *c.tool), c.text);
  }
}

// Oracle: xdotool's real pointer presses the question's primary button.
TEST_F(Boxes, XdotoolAnswersTheQuestion) {
  useWindow(800, 600);
  askConfirm(*app, "Quit", "Quit Torlen?", "quit", "Quit", "Cancel", "");
  std::string answer;
  const std::function<void()> box = [&] { answer += confirmBox(*app); };
  // The button can only be measured once the box has been sized and drawn.
  ASSERT_TRUE(windowFramesUntil(box, [&] { return app->confirmPrompt.window->sized; }));
  windowFrames(box, 3);
  const UiRect yes = primaryButton();
  ASSERT_GT(yes.w, 0);
  xdotoolMove(yes.x + yes.w / 2, yes.y + yes.h / 2);
  // Real pointer events arrive through the X server some time later, so the click waits until the
  // app has seen the move; the cast is there because the pointer reports whole pixels.
  ASSERT_TRUE(windowFramesUntil(
      box, [&] { return app->ui->mouse.x == static_cast<int>(yes.x + yes.w / 2); }));
  test::runOrFail("xdotool click 1");
  ASSERT_TRUE(windowFramesUntil(box, [&] { return !answer.empty(); }));
  EXPECT_EQ(answer, "quit");
}

}  // namespace
}  // namespace torlen
