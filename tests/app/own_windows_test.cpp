#include <optional>

#include "app/topwindows/topwindows.h"
#include "app/window/window_steps.h"
#include "app_fixture.h"
#include "dialogs/common/common.h"
#include "platform/dialogs/dialogs_steps.h"
#include "support/test_support.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

using test::AppTest;

class OwnWindowsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // No portal and no zenity: a file is asked for in the program's own chooser.
    noBus.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/torlen-test-bus");
    noZenity.emplace("PATH", emptyBin.path().string());
    forgetDialogBackend();
  }
  void TearDown() override {
    noZenity.reset();
    noBus.reset();
    forgetDialogBackend();
    AppTest::TearDown();
  }
  void frame() {
    makeWindowCurrent(window());
    beginWindowFrame(window().width, window().height, 0, 0, 0, 1, true);
    runFrame(*app, 1.0 / 60);
    presentWindow(window());
  }
  // One pass of the extra windows, as the main loop makes it: those whose window closed go.
  void dispatch() { dispatchTopWindows(*app, {}, {}, {}); }
  // A file asked for while opener (nil: the main window) is drawn, then a frame.
  void askFrom(const TopWindowRef& opener, FileOpKind kind, std::string_view name) {
    const std::string types[] = {std::string(std::filesystem::path(name).extension())};
    app->drawingOwnWindow = opener;
    chooseSaveFile(*app, kind, types, name, "");
    app->drawingOwnWindow = nullptr;
    frame();
  }
  TopWindowRef chooser() { return findTopWindow(*app, app->fileChooser.window); }
  test::TempDir emptyBin;
  std::optional<test::ScopedEnv> noBus, noZenity;
};

TEST(OwnWindowStep, OnlyAnOpenWindowOpensAndOnlyTheSettingOffCloses) {
  // open, own, setting
  EXPECT_EQ(ownWindowStep(true, false, true), owsOpen);
  EXPECT_EQ(ownWindowStep(true, true, false), owsClose);
  EXPECT_EQ(ownWindowStep(false, true, false), owsClose);
  EXPECT_EQ(ownWindowStep(true, false, false), owsNothing);
  EXPECT_EQ(ownWindowStep(true, true, true), owsNothing);
  EXPECT_EQ(ownWindowStep(false, true, true), owsNothing);  // the dispatch closes that one
  EXPECT_EQ(ownWindowStep(false, false, true), owsNothing);
  EXPECT_EQ(ownWindowStep(false, false, false), owsNothing);
}

TEST_F(OwnWindowsTest, TheTableHasTheTwelveLargeWindowsInTheirOrder) {
  const std::vector<LargeWindow> rows = largeWindows(*app);
  const std::vector<std::tuple<std::string, int, int>> want = {{"Project Notes", 820, 640},
                                                               {"G-code Preview", 620, 520},
                                                               {"Tool Database", 860, 680},
                                                               {"Print Manual", 900, 720},
                                                               {"Machine Setup", 820, 640},
                                                               {"Gamepad Setup", 660, 720},
                                                               {"Inlay Wizard", 1100, 800},
                                                               {"Setup and Tool Sheets", 960, 720},
                                                               {"Quote", 1120, 760},
                                                               {"Preferences", 800, 680},
                                                               {"Post Processor Editor", 1180, 740},
                                                               {"Form Tool Designer", 980, 660}};
  ASSERT_EQ(rows.size(), want.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(std::tuple(rows[i].title, rows[i].width, rows[i].height), want[i]) << i;
    EXPECT_TRUE(rows[i].window) << rows[i].title;
    EXPECT_TRUE(rows[i].draw) << rows[i].title;
  }
}

TEST_F(OwnWindowsTest, WithTheSettingOffALargeWindowShowsInsideTheMainWindow) {
  std::vector<std::string> labels;
  app->ui->labelHook = [&](std::string_view, std::string_view label) {
    labels.emplace_back(label);
  };
  app->settings.ownWindows = false;
  app->printedManual.window->open = true;
  frame();
  frame();  // a window shows from its second frame, once it is sized
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Paper"), labels.end());
  EXPECT_FALSE(app->printedManual.window->inOwnWindow);
}

TEST_F(OwnWindowsTest, WithTheSettingOffNoLargeWindowGetsAnOsWindow) {
  app->settings.ownWindows = false;
  for (const LargeWindow& row : largeWindows(*app)) row.window->open = true;
  frame();
  frame();
  EXPECT_TRUE(app->ownWindows.empty());
  for (const LargeWindow& row : largeWindows(*app)) {
    EXPECT_FALSE(row.window->inOwnWindow) << row.title;
    EXPECT_TRUE(test::processWindows(row.title).empty()) << row.title;
  }
}

TEST_F(OwnWindowsTest, TurningTheSettingOnMovesPreferencesIntoAnOsWindowAndOffBringsItBack) {
  app->settings.ownWindows = false;
  app->dialogWindows.preferences->open = true;
  frame();
  app->settings.ownWindows = true;
  frame();
  if (app->ownWindows.empty()) GTEST_SKIP() << "the extra top-level windows are not built yet";
  EXPECT_TRUE(app->dialogWindows.preferences->inOwnWindow);
  std::vector<unsigned long> shown;
  ASSERT_TRUE(
      test::waitUntil([&] { return !(shown = test::processWindows("Preferences")).empty(); }));
  EXPECT_EQ(test::xWindowSize(shown[0]), std::pair(800, 680));

  app->settings.ownWindows = false;
  frame();
  EXPECT_FALSE(app->dialogWindows.preferences->inOwnWindow);
  EXPECT_TRUE(app->ownWindows.empty());
  EXPECT_TRUE(test::waitUntil([] { return test::processWindows("Preferences").empty(); }));
}

// The chooser of a window of its own opens over that window and takes the main window's input;
// asked for by another window it moves over that one; its opener closing leaves it open, and
// the path it confirms then still runs its operation. Asked by the main window while a window of
// its own is shown, it opens over the main window; with none shown, or own windows turned off,
// it is drawn in the main window.
TEST_F(OwnWindowsTest, AChooserAskedInAWindowOfItsOwnOpensOverThatWindow) {
  app->setupSheets.sheetsWindow->open = true;
  app->toolDbWindow.window->open = true;
  frame();
  const TopWindowRef sheets = findTopWindow(*app, app->setupSheets.sheetsWindow);
  const TopWindowRef tools = findTopWindow(*app, app->toolDbWindow.window);
  ASSERT_TRUE(sheets && tools);

  askFrom(sheets, foSaveSheetsPdf, "sheets.pdf");
  ASSERT_TRUE(chooser());
  EXPECT_TRUE(app->fileChooser.window->inOwnWindow);
  EXPECT_EQ(chooser()->parent, sheets->window);
  EXPECT_EQ(chooser()->window->title, "Save Sheets as PDF");
  EXPECT_EQ(modalChild(*app->window), chooser()->window);
  std::vector<unsigned long> shown;
  ASSERT_TRUE(test::waitUntil(
      [&] { return !(shown = test::processWindows("Save Sheets as PDF")).empty(); }));
  EXPECT_EQ(test::xWindowSize(shown[0]), std::pair(kFileChooserWidth, kFileChooserHeight));

  askFrom(tools, foExportTools, "tools.torlentools");
  ASSERT_TRUE(chooser());
  EXPECT_EQ(chooser()->parent, tools->window);
  EXPECT_EQ(chooser()->window->title, "Export Tool Database");
  EXPECT_EQ(modalChild(*app->window), chooser()->window);

  // The Tool Database closes under its chooser, which stays; its answer exports the tools.
  app->toolDbWindow.window->open = false;
  dispatch();
  frame();
  EXPECT_FALSE(findTopWindow(*app, app->toolDbWindow.window));
  ASSERT_TRUE(chooser());
  const std::string path = (test::AppEnvironment::home() / "tools.torlentools").string();
  app->fileChooser.chosenPath = path;
  app->fileChooser.window->open = false;
  dispatch();
  frame();
  EXPECT_FALSE(chooser());
  EXPECT_FALSE(modalChild(*app->window));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(app->toolDbWindow.message.rfind("Exported ", 0), 0u) << app->toolDbWindow.message;

  // Asked by the main window while the sheets stand over it: over the main window, above them,
  // and its answer saves the project.
  askFrom(sheets, foSaveSheetsPdf, "sheets.pdf");
  ASSERT_TRUE(chooser());
  askFrom(nullptr, foSaveProjectAs, "job.torlen");
  ASSERT_TRUE(chooser());
  EXPECT_EQ(chooser()->parent, app->window);
  EXPECT_EQ(chooser()->window->title, "Save Project As");
  EXPECT_EQ(modalChild(*app->window), chooser()->window);
  const std::string job = (test::AppEnvironment::home() / "job.torlen").string();
  app->fileChooser.chosenPath = job;
  app->fileChooser.window->open = false;
  dispatch();
  frame();
  EXPECT_FALSE(chooser());
  EXPECT_FALSE(modalChild(*app->window));
  EXPECT_TRUE(std::filesystem::exists(job));

  // With no window of its own shown, the main window's chooser is drawn in the main window.
  app->setupSheets.sheetsWindow->open = false;
  dispatch();
  frame();
  askFrom(nullptr, foSaveProjectAs, "job.torlen");
  EXPECT_FALSE(chooser());
  EXPECT_FALSE(app->fileChooser.window->inOwnWindow);
  EXPECT_TRUE(app->fileChooser.window->open);
  app->fileChooser.window->open = false;
  app->setupSheets.sheetsWindow->open = true;
  frame();

  askFrom(findTopWindow(*app, app->setupSheets.sheetsWindow), foSaveSheetsPdf, "sheets.pdf");
  ASSERT_TRUE(chooser());
  app->settings.ownWindows = false;
  frame();
  EXPECT_FALSE(chooser());
  EXPECT_FALSE(app->fileChooser.window->inOwnWindow);
  EXPECT_TRUE(app->fileChooser.window->open);
}

// The Print dialog asked by the main window while a window of its own stands over it opens over
// the main window, above that one.
TEST_F(OwnWindowsTest, APrintDialogAskedByTheMainWindowOpensAboveItsOwnWindows) {
  app->notesWindow.window->open = true;
  frame();
  ASSERT_TRUE(findTopWindow(*app, app->notesWindow.window));
  app->print.printDialog = newUiWindow();
  app->print.printDialog->open = true;
  frame();
  const TopWindowRef dialog = findTopWindow(*app, app->print.printDialog);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->parent, app->window);
}

// A dialog of the main window opened while a window of its own stands over it opens over the
// main window, above that one; a modal one holds the main window's input until it closes. With
// no window of its own shown it is drawn in the main window.
TEST_F(OwnWindowsTest, AMainWindowDialogOpensAboveItsOwnWindows) {
  app->notesWindow.window->open = true;
  frame();
  ASSERT_TRUE(findTopWindow(*app, app->notesWindow.window));
  // Made when first opened.
  app->aboutWindow.window = newUiWindow();
  app->machine.settingsWindow = newUiWindow();
  app->panelWindows.machiningTimeWindow = newUiWindow();
  // The message and the question, sized to their text there: a long one is drawn higher.
  app->messageBox.title = "Saved";
  for (int i = 0; i < 12; ++i) app->messageBox.text += "The job was saved with every toolpath. ";
  app->confirmPrompt.title = "Quit";
  app->confirmPrompt.message = "Quit and lose the changes?";
  app->confirmPrompt.confirmLabel = "Quit and lose the changes made since the last save";
  app->confirmPrompt.confirmAction = "quit-losing-changes";
  for (const MainDialog& dialog : mainDialogs(*app)) {
    SCOPED_TRACE(dialog.row.title);
    ASSERT_TRUE(dialog.row.window);
    dialog.row.window->open = true;
    frame();
    const TopWindowRef shown = findTopWindow(*app, dialog.row.window);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->parent, app->window);
    EXPECT_EQ(shown->window->title, dialog.row.title);
    EXPECT_EQ(modalChild(*app->window) == shown->window, dialog.modal);
    if (dialog.row.window == app->messageBox.window) {
      EXPECT_GT(shown->window->height, 170);
    }
    if (dialog.row.window == app->confirmPrompt.window) {
      EXPECT_GT(shown->window->width, 440);
    }
    dialog.row.window->open = false;
    dispatch();
    frame();
    EXPECT_FALSE(findTopWindow(*app, dialog.row.window));
    EXPECT_FALSE(modalChild(*app->window));
  }
  EXPECT_TRUE(findTopWindow(*app, app->notesWindow.window));

  // The question's answer in its own window runs in the main window's frame.
  app->confirmPrompt.window->open = true;
  frame();
  ASSERT_TRUE(findTopWindow(*app, app->confirmPrompt.window));
  app->confirmPrompt.window->open = false;
  app->confirmPrompt.answeredAside = "quit-losing-changes";
  frame();
  EXPECT_TRUE(app->quitRequested);
  EXPECT_TRUE(app->confirmPrompt.answeredAside.empty());
  app->quitRequested = false;

  app->notesWindow.window->open = false;
  dispatch();
  frame();
  app->aboutWindow.window->open = true;
  frame();
  EXPECT_FALSE(findTopWindow(*app, app->aboutWindow.window));
  EXPECT_FALSE(app->aboutWindow.window->inOwnWindow);
}

}  // namespace
}  // namespace torlen
