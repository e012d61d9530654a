#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <thread>

#include "app/loop/dialog_answers.h"
#include "app/loop/loop_steps.h"
#include "app/loop/main_loop.h"
#include "app/topwindows/topwindows.h"
#include "app_fixture.h"
#include "commands/files/files.h"
#include "dialogs/app/app_dialogs.h"
#include "help/printmanual/printmanual.h"
#include "help/viewer/viewer.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "platform/exposures.h"
#include "platform/x11/x11.h"
#include "paperwork/notes/notes.h"
#include "state/dock/dock.h"
#include "state/dock/dock_ids.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "ui/widgets/windows.h"

namespace torlen::test {
void xCoverAndUncover(int x, int y, int width, int height);  // x_windows.cpp
std::vector<unsigned long> xWindowPixels(unsigned long window);
}  // namespace torlen::test

namespace torlen {
namespace {

using test::AppTest;
using test::eventOf;
using test::FakeClock;
using test::QueuedEvents;
namespace fs = std::filesystem;

class MainLoopTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    clock.install();
    // The state was started on the real clock: a status shown before the first frame is timed
    // from the fake one, whatever the machine's uptime.
    app->wallClock = clock.now;
    events.install();
  }

  // One pass of the loop, the clock moved on by seconds first; whether it drew a frame.
  bool pass(double seconds = 0.001) {
    clock.now += seconds;
    const std::int64_t before = app->frameValues.framesDrawn;
    EXPECT_TRUE(mainLoop(*app, loop));
    return app->frameValues.framesDrawn > before;
  }

  // Passes until one draws nothing; the clock then reads the last frame's time. The help book
  // loads on a worker from the first frame and asks for frames until it is in, however quickly
  // the frames go: it is waited for first.
  void settle() {
    ASSERT_TRUE(mainLoop(*app, loop));
    waitForManualWork(*app, 60);
    double drawnAt = clock.now;
    for (int i = 0; i < 50; ++i) {
      if (!pass()) {
        clock.now = drawnAt;
        return;
      }
      drawnAt = clock.now;
    }
    FAIL() << "the loop kept drawing with nothing to do";
  }

  FakeClock clock;
  QueuedEvents events;
  MainLoop loop = newMainLoop({});
};

TEST_F(MainLoopTest, SixtyFiveIdleMillisecondsDrawNothingAndSixtySixDrawAnIdleFrame) {
  settle();
  const double drawnAt = clock.now;
  clock.sleeps.clear();
  const std::int64_t idle = app->frameValues.idlePasses;
  clock.now = drawnAt + 0.065;
  EXPECT_FALSE(pass(0));
  EXPECT_EQ(app->frameValues.idlePasses, idle + 1);
  ASSERT_FALSE(clock.sleeps.empty());
  EXPECT_EQ(clock.sleeps.back(), 4);
  clock.now = drawnAt + 0.066;
  EXPECT_TRUE(pass(0));
  EXPECT_TRUE(app->frameValues.idleRedraw);
}

TEST_F(MainLoopTest, AStallAndAClockThatIsNotANumberBothGiveATenthOfASecond) {
  EXPECT_EQ(frameTimeStep(103, 100), 0.1);
  EXPECT_EQ(frameTimeStep(std::numeric_limits<double>::quiet_NaN(), 100), 0.1);
  EXPECT_NEAR(frameTimeStep(100.05, 100), 0.05, 1e-9);

  settle();
  EXPECT_TRUE(pass(3));
  EXPECT_DOUBLE_EQ(app->ui->dt, 0.1);

  events.next = {eventOf(ieFocusGained)};
  clock.now = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(pass(0));
  EXPECT_DOUBLE_EQ(app->ui->dt, 0.1);
}

TEST_F(MainLoopTest, ThreeFramesFollowAnyInput) {
  settle();
  InputEvent move = eventOf(ieMouseMove);
  move.x = 5;
  move.y = 700;
  events.next = {move};
  EXPECT_TRUE(pass());
  EXPECT_TRUE(pass());
  EXPECT_TRUE(pass());
  EXPECT_FALSE(pass());
}

TEST_F(MainLoopTest, AFrameLikeTheOneOnScreenIsLeftOutUntilTheWindowLosesIt) {
  app->showWelcome = false;
  settle();
  const Renderer2D& r = *app->ui->renderer;
  const auto frameLeftOut = [&] {
    app->redrawRequest = true;
    EXPECT_TRUE(pass());
    return r.frameUnchanged;
  };
  EXPECT_TRUE(frameLeftOut());
  // Uncovered, the window has lost what it showed: the same frame is drawn again, once.
  const std::int64_t exposures = windowExposures();
  test::xCoverAndUncover(20, 20, 200, 150);
  EXPECT_TRUE(test::waitUntil([&] {
    pollWindowEvents(*app->window);
    return windowExposures() > exposures;
  }));
  EXPECT_FALSE(frameLeftOut());
  EXPECT_TRUE(frameLeftOut());
}

// The Run tab's source row measures its three choices on the first frame it is drawn and stacks
// them from then on, which moves "Build job from toolpaths" down by two rows. The frame the loop
// presents is already the stacked one, so a press aimed at the button finds it there.
TEST_F(MainLoopTest, AFrameWhoseLayoutMovedIsRunAgainBeforeItIsPresented) {
  app->showWelcome = false;
  app->settings.rightPanelOpen = true;
  app->ui->collectLabels = true;
  settle();
  showPanel(*app, kRunPanelId);
  const std::int64_t settleRuns = app->frameValues.settleRuns;
  app->redrawRequest = true;
  ASSERT_TRUE(pass());
  EXPECT_GT(app->frameValues.settleRuns, settleRuns);
  const std::int64_t afterFirst = app->frameValues.settleRuns;
  const auto shown = [&](const char* label) {
    const auto found = app->ui->labelTexts.find(label);
    return found == app->ui->labelTexts.end() ? UiRect{} : found->second;
  };
  const UiRect first = shown("Build job from toolpaths");
  ASSERT_GT(first.w, 0);
  for (int i = 0; i < 3; ++i) {
    app->redrawRequest = true;
    ASSERT_TRUE(pass());
    const UiRect later = shown("Build job from toolpaths");
    EXPECT_EQ(later.x, first.x);
    EXPECT_EQ(later.y, first.y);
  }
  // Once laid out, the page's frames are run once each.
  EXPECT_EQ(app->frameValues.settleRuns, afterFirst);
}

// Oracle: the X server's copy of the window (XGetImage). The window keeps its picture: a frame
// where only a hovered button changed draws and shows a small part of it, and the window then
// shows what a whole redraw gives; an uncovered window is drawn whole.
TEST_F(MainLoopTest, AFrameDrawsOnlyWhatChangedAndTheWindowShowsWhatAWholeRedrawGives) {
  app->showWelcome = false;
  settle();
  ASSERT_TRUE(keepsWindowPicture(*app->window));
  const Renderer2D& r = *app->ui->renderer;
  const std::int64_t area = app->window->width * app->window->height;
  const auto drawn = [&] {
    std::int64_t pixels = 0;
    for (const GpuRect& rect : r.damage) pixels += rect.width * rect.height;
    return pixels;
  };
  events.next = {test::move(60, 40)};  // over a toolbar button
  EXPECT_TRUE(pass());
  EXPECT_FALSE(r.damageWhole);
  EXPECT_GT(drawn(), 0);
  EXPECT_LT(drawn(), area / 20);
  settle();
  hasInputFocus(*app->window);  // a round trip: the server has shown what the program sent
  const std::vector<unsigned long> shown = test::xWindowPixels(app->window->native->native);
  ASSERT_EQ(static_cast<std::int64_t>(shown.size()), area);

  const std::int64_t exposures = windowExposures();
  test::xCoverAndUncover(20, 20, 200, 150);
  EXPECT_TRUE(test::waitUntil([&] {
    pollWindowEvents(*app->window);
    return windowExposures() > exposures;
  }));
  app->redrawRequest = true;
  EXPECT_TRUE(pass());
  EXPECT_TRUE(r.damageWhole);
  EXPECT_EQ(drawn(), area);
  hasInputFocus(*app->window);
  const std::vector<unsigned long> whole = test::xWindowPixels(app->window->native->native);
  std::size_t amiss = 0;
  for (std::size_t i = 0; i < whole.size() && i < shown.size(); ++i) amiss += whole[i] != shown[i];
  EXPECT_EQ(amiss, 0u);
}

// With the Project Notes window open, its caret in the text and nothing typed, the loop draws
// only its idle frames (every 66 ms); of those, only the frames where the caret's blink turned
// show anything new. Before, the caret asked for a frame every frame and the loop never rested.
TEST_F(MainLoopTest, TheNotesWindowLeftOpenDrawsOnlyIdleFramesAndTheCaretStillBlinks) {
  app->showWelcome = false;
  app->settings.ownWindows = false;
  app->doc->notes = "## Plan\n\n- [ ] cut the sign\n- [x] sand it\n\n**bold** text\n";
  openNotesWindow(*app);
  settle();
  ASSERT_TRUE(hasFocus(*app->ui, app->projectNotes.editorId));
  const Renderer2D& r = *app->ui->renderer;
  std::int64_t frames = 0, shown = 0;
  for (int i = 0; i < 2000; ++i) {  // two seconds in passes of a millisecond
    if (!pass()) continue;
    frames += 1;
    if (!r.frameUnchanged) shown += 1;
  }
  EXPECT_LE(frames, 2000 / 66 + 1);
  EXPECT_GE(frames, 2000 / 66 - 1);
  // The blink turns every half second: four times in two seconds, each seen in one frame.
  EXPECT_GE(shown, 3);
  EXPECT_LE(shown, 5);
}

TEST_F(MainLoopTest, AutosaveAndTheStatusLineCountWallTimeWhenFramesAreSlow) {
  app->showWelcome = false;
  app->settings.autosaveMinutes = 0.25;
  settle();
  app->doc->changed = true;
  // Frames 0.4 s apart: the capped frame step is a quarter of that, which would take a minute.
  double savedAfter = 0;
  for (int i = 1; i <= 160 && savedAfter == 0; ++i) {
    EXPECT_TRUE(pass(0.4));
    waitForAutosave(*app);  // written by the autosave worker
    if (autosaveExists(*app)) savedAfter = 0.4 * i;
  }
  EXPECT_GE(savedAfter, 15);
  EXPECT_LE(savedAfter, 16);
  pass(0.4);  // the next frame tells of the write
  EXPECT_EQ(statusLineText(*app), "Autosaved");
  for (int i = 0; i < 29; ++i) pass(0.4);  // 11.6 s
  EXPECT_EQ(statusLineText(*app), "Autosaved");
  pass(0.4);
  pass(0.4);  // 12.4 s
  EXPECT_EQ(statusLineText(*app), "");
  deleteAutosave(*app);
}

TEST(EventsForThisPass, PointerEventsAfterAPressOrReleaseWaitForTheNextPass) {
  struct Case {
    std::vector<InputEventKind> kinds;
    std::size_t taken;
  };
  const Case cases[] = {
      {{}, 0},
      {{ieMouseMove, ieMouseMove, ieKeyDown, ieWheel}, 4},
      {{ieMouseMove, ieMouseDown, ieMouseMove, ieMouseUp}, 2},
      {{ieMouseDown, ieDoubleClick, ieMouseUp}, 2},  // the double click goes with its press
      {{ieMouseDown, ieMouseUp}, 1},
      {{ieMouseUp, ieKeyDown, ieText, ieWheel}, 1},
      {{ieKeyDown, ieMouseMove, ieMouseDown}, 2},  // what was typed before the press goes first
  };
  for (const Case& c : cases) {
    std::vector<InputEvent> events;
    for (InputEventKind kind : c.kinds) events.push_back(eventOf(kind));
    EXPECT_EQ(eventsForThisPass(events), c.taken) << c.kinds.size();
  }
}

TEST_F(MainLoopTest, APressActsWhereItHappenedAndTheMovesAfterItComeNextPass) {
  settle();
  events.next = {test::move(300, 200), test::button(ieMouseDown, 300, 200, 1), test::move(600, 400),
                 test::move(700, 450)};
  EXPECT_TRUE(pass());
  EXPECT_EQ(app->ui->pressPos.x, 300);
  EXPECT_EQ(app->ui->mouse.x, 300);  // the frame saw the press where it was
  EXPECT_EQ(loop.heldEvents.size(), 2u);
  EXPECT_TRUE(pass());  // the held moves draw a frame of their own
  EXPECT_EQ(app->ui->mouse.x, 700);
  EXPECT_TRUE(loop.heldEvents.empty());
  events.next = {test::button(ieMouseUp, 700, 450, 1)};
  EXPECT_TRUE(pass());
  EXPECT_FALSE(app->ui->buttonsHeld[1]);
}

// The machine's keys reach the link in the pass that polled them, ahead of typing that waits
// behind a Tab for the next frame. The link is marked running without its thread, so what was
// posted stays in its queue to be read.
TEST_F(MainLoopTest, TheMachineKeysReachTheLinkInThePassThatPolledThem) {
  settle();
  ControllerLink link;
  {
    std::lock_guard held(link.lock);
    link.running = true;
  }
  app->machine.link = &link;
  const auto posted = [&] {
    std::lock_guard held(link.lock);
    std::vector<LinkCommandKind> kinds;
    for (const LinkCommand& c : link.commands) kinds.push_back(c.kind);
    link.commands.clear();
    return kinds;
  };
  struct Case {
    const char* what;
    InputEvent event;
    std::int64_t jogButton;
    LinkCommandKind sent;
  };
  const Case cases[] = {
      {"Pause holds", test::key(ieKeyDown, keyPause), 0, lcHold},
      {"Shift+Pause stops", test::key(ieKeyDown, keyPause, keyModShift), 0, lcStop},
      {"a hold-to-jog's release", test::button(ieMouseUp, 40, 40), 7, lcJogCancel},
      {"losing the keyboard while jogging", eventOf(ieFocusLost), 7, lcJogCancel},
  };
  for (const Case& c : cases) {
    ControllerState& copy = app->machine.controller;
    copy.conn = csConnected;
    copy.job = jsRunning;
    app->machine.heldJogButton = c.jogButton;
    events.next = {test::typed('1'), test::key(ieKeyDown, keyTab), test::typed('2'), c.event};
    EXPECT_TRUE(pass());
    EXPECT_EQ(posted(), std::vector<LinkCommandKind>{c.sent}) << c.what;
    EXPECT_FALSE(loop.heldEvents.empty()) << c.what;  // the typing after the Tab waits
    EXPECT_EQ(app->machine.heldJogButton, 0) << c.what;
    for (int i = 0; i < 4 && !loop.heldEvents.empty(); ++i) EXPECT_TRUE(pass()) << c.what;
    EXPECT_TRUE(loop.heldEvents.empty()) << c.what;
    EXPECT_TRUE(posted().empty()) << c.what;  // nothing twice
  }
  app->machine.link = nullptr;
  std::lock_guard held(link.lock);
  link.running = false;
}

TEST_F(MainLoopTest, TheSplashHoldsOffDropsAndKeysButNotTheCloseButton) {
  ASSERT_TRUE(mainLoop(*app, loop));
  app->splash.startTime = clock.now;
  ASSERT_TRUE(splashCoversInput(*app));
  InputEvent drop = eventOf(ieFileDrop);
  drop.path = "/tmp/drawing.svg";
  InputEvent key = eventOf(ieKeyDown);
  key.key = keyN;
  key.mods = keyModCtrl;
  events.next = {drop, key, eventOf(ieKeyUp)};
  EXPECT_TRUE(pass());
  EXPECT_TRUE(pass());
  EXPECT_EQ(statusLineText(*app), "");  // neither "Opening files" nor "Job Setup"
  EXPECT_FALSE(app->quitRequested);

  // Without the splash the same two would both answer.
  removeSplashCoveredInput(events.next);
  std::vector<InputEvent> kept = {drop, key, eventOf(ieClose), eventOf(ieFocusGained)};
  removeSplashCoveredInput(kept);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].kind, ieClose);

  window().closeRequested = true;
  clock.now += 0.001;
  EXPECT_FALSE(mainLoop(*app, loop));  // the pass took the close, then the loop shut down
  EXPECT_TRUE(app->quitRequested);
  EXPECT_EQ(loop.state, -1);
}

TEST_F(MainLoopTest, AMinimisedWindowIsRestoredWhileUnsavedChangesAreAsked) {
  settle();
  const std::int64_t width = window().width;
  const std::vector<unsigned long> found = test::processWindows("Torlen");
  ASSERT_EQ(found.size(), 1u);
  const auto viewable = [&] { return test::xWindowViewable(found[0]); };
  test::xShowWindow(found[0], false);
  ASSERT_FALSE(viewable());

  window().width = 1;  // what the platform reports for a minimised window
  clock.sleeps.clear();
  EXPECT_FALSE(pass());
  ASSERT_FALSE(clock.sleeps.empty());
  EXPECT_EQ(clock.sleeps.back(), 30);
  EXPECT_FALSE(viewable());

  app->unsavedPrompt.question->open = true;
  EXPECT_FALSE(pass());
  EXPECT_TRUE(test::waitUntil(viewable));

  test::xShowWindow(found[0], true);
  window().width = width;
  app->unsavedPrompt.question->open = false;
}

TEST_F(MainLoopTest, AProjectFirstOnTheCommandLineOpensAlone) {
  const fs::path folder = test::AppEnvironment::home() / "paths";
  fs::create_directories(folder);
  const std::string project = (folder / "A.TORLEN").string();
  const std::string picture = (folder / "b.png").string();
  std::ofstream(project) << "{}";
  std::ofstream(picture) << "png";
  loop = newMainLoop({project, picture});
  ASSERT_TRUE(mainLoop(*app, loop));
  EXPECT_EQ(loop.commandPaths, (std::vector<std::string>{project, picture}));
  // The project's load is asked for and the picture is not imported.
  test::expectOpenFailed(*app, "A.TORLEN");

  const std::string three[] = {"/p/sign.torlen", "/p/a.svg", "/p/b.png"};
  EXPECT_EQ(openedOnlyNote(three), "Opened only sign.torlen: 2 other files were not opened");
  EXPECT_EQ(openedOnlyNote(std::span(three, 2)),
            "Opened only sign.torlen: 1 other file was not opened");
  EXPECT_TRUE(isProjectFile("A.TORLEN"));
  EXPECT_FALSE(isProjectFile("a.torlenjob"));
}

TEST_F(MainLoopTest, CommandLinePathsAreRegularFilesMadeAbsolute) {
  const fs::path folder = test::AppEnvironment::home() / "arguments";
  fs::create_directories(folder / "sub");
  std::ofstream(folder / "a.svg") << "<svg/>";
  fs::create_symlink(folder / "a.svg", folder / "link.svg");
  const std::string arguments[] = {(folder / "a.svg").string(), (folder / "sub").string(),
                                   (folder / "missing.svg").string(), "--flag",
                                   (folder / "link.svg").string()};
  EXPECT_EQ(
      existingFileArguments(arguments),
      (std::vector<std::string>{(folder / "a.svg").string(), (folder / "link.svg").string()}));
}

TEST_F(MainLoopTest, TheLoopsOwnEventKindsAreTakenByTheLoop) {
  ASSERT_TRUE(mainLoop(*app, loop));
  InputEvent open = eventOf(ieOpenRequest);
  open.path = "/tmp/sign.torlen";
  handleLoopEvent(*app, open);
  test::expectOpenFailed(*app, "sign.torlen");

  InputEvent other = eventOf(ieOpenRequest);
  other.path = "/tmp/drawing.svg";
  handleLoopEvent(*app, other);  // queued, and imported at once: the file is not there
  EXPECT_EQ(statusLineText(*app), "Import failed: drawing.svg not found");

  app->fileChooser.systemDialogPending = true;
  InputEvent answer = eventOf(ieDialogAnswer);
  answer.path = "/tmp/chosen.torlen";
  handleLoopEvent(*app, answer);
  EXPECT_FALSE(app->fileChooser.systemDialogPending);
  EXPECT_EQ(app->fileChooser.chosenPath, "/tmp/chosen.torlen");
  app->fileChooser.systemDialogPending = true;
  handleLoopEvent(*app, eventOf(ieDialogAnswer));  // cancelled: the chosen path stays
  EXPECT_FALSE(app->fileChooser.systemDialogPending);
  EXPECT_EQ(app->fileChooser.chosenPath, "/tmp/chosen.torlen");

  // With no job, leaving the screen and the job requests change nothing but ask for a frame.
  handleLoopEvent(*app, eventOf(ieLeftScreen));
  EXPECT_EQ(statusLineText(*app), "Import failed: drawing.svg not found");
  app->redrawRequest = false;
  InputEvent request = eventOf(ieJobRequest);
  request.value = 3;
  handleLoopEvent(*app, request);
  EXPECT_TRUE(app->redrawRequest);
}

TEST_F(MainLoopTest, TheLockIsStampedAfterAQuarterSecondAndTheSystemThemeReadEveryTwo) {
  settle();
  app->settings.themeMode = 2;
  const double entered = loop.lockStampTime;
  clock.now = entered + 0.249;
  pass(0);
  EXPECT_EQ(loop.lockStampTime, entered);
  clock.now = entered + 0.251;
  pass(0);
  EXPECT_EQ(loop.lockStampTime, entered + 0.251);
  const double themeRead = loop.themePollTime;
  clock.now = themeRead + 1.999;
  pass(0);
  EXPECT_EQ(loop.themePollTime, themeRead);
  clock.now = themeRead + 2.001;
  pass(0);
  EXPECT_EQ(loop.themePollTime, themeRead + 2.001);
}

TEST_F(MainLoopTest, ShutdownSavesTheSettingsAndLetsGoOfTheLock) {
  ASSERT_TRUE(mainLoop(*app, loop));
  app->settings.uiScale = 1.25;
  app->quitRequested = true;
  EXPECT_FALSE(mainLoop(*app, loop));
  std::ifstream saved(fs::path(app->settingsDir) / "settings.json");
  std::stringstream text;
  text << saved.rdbuf();
  EXPECT_NE(text.str().find("1.25"), std::string::npos);
}

// A run that ends without closing its job leaves the autosave to the next start's offer; a job
// closed to the welcome page with "Don't save", clicked on real frames, leaves nothing.
TEST_F(MainLoopTest, AJobClosedWithDontSaveIsNotOfferedForRecovery) {
  const auto restart = [&] {
    releaseApp(app);
    app = test::startAgreedApp();
    app->splash.startTime = 0;
  };
  const auto offered = [&] {
    const ConfirmPromptState& prompt = app->confirmPrompt;
    return prompt.window && prompt.window->open && prompt.confirmAction == "recover";
  };
  app->doc->changed = true;
  ASSERT_TRUE(autosaveProject(*app));
  restart();
  EXPECT_TRUE(offered());
  runConfirmAction(*app, answerConfirm(*app, false));

  settle();
  app->showWelcome = false;
  app->ui->collectLabels = true;
  app->doc->changed = true;
  ASSERT_TRUE(autosaveProject(*app));
  closeJobAsking(*app, "close", false);
  ASSERT_TRUE(app->unsavedPrompt.question->open);
  for (int i = 0; i < 4; ++i) pass(0.1);
  const auto& labels = app->ui->labelTexts;
  const auto at = labels.find("Don't save");
  ASSERT_NE(at, labels.end());
  const double x = at->second.x + at->second.w / 2, y = at->second.y + at->second.h / 2;
  events.next = {test::move(x, y), test::button(ieMouseDown, x, y, 1)};
  pass();
  events.next = {test::button(ieMouseUp, x, y, 1)};
  pass();
  EXPECT_FALSE(app->unsavedPrompt.question->open);
  EXPECT_TRUE(app->showWelcome);
  EXPECT_FALSE(app->doc->changed);
  EXPECT_FALSE(autosaveExists(*app));
  restart();
  EXPECT_FALSE(offered());
  EXPECT_FALSE(autosaveExists(*app));
}

// A new job in place of an open one, after "Don't save", leaves no autosave behind; from the
// welcome page the file may be a recovery not answered yet, and stays.
TEST_F(MainLoopTest, ANewJobAfterDontSaveDropsTheOldAutosaveButNotFromTheWelcomePage) {
  settle();
  app->ui->collectLabels = true;
  const auto click = [&](const std::string& label) {
    for (int i = 0; i < 4; ++i) pass(0.1);
    const auto& labels = app->ui->labelTexts;
    const auto at = labels.find(label);
    ASSERT_NE(at, labels.end()) << label;
    const double x = at->second.x + at->second.w / 2, y = at->second.y + at->second.h / 2;
    events.next = {test::move(x, y), test::button(ieMouseDown, x, y, 1)};
    pass();
    events.next = {test::button(ieMouseUp, x, y, 1)};
    pass();
  };

  app->doc->changed = true;
  ASSERT_TRUE(autosaveProject(*app));  // as if left by a run that did not close normally
  app->doc->changed = false;
  closeJobAsking(*app, "new", false);  // from the welcome page: nothing to ask
  ASSERT_TRUE(app->jobSetup.isNew);
  click("OK");
  EXPECT_FALSE(app->showWelcome);
  EXPECT_TRUE(autosaveExists(*app));

  app->doc->changed = true;
  ASSERT_TRUE(autosaveProject(*app));
  closeJobAsking(*app, "new", false);
  ASSERT_TRUE(app->unsavedPrompt.question->open);
  click("Don't save");
  EXPECT_TRUE(autosaveExists(*app));  // until the new job is made
  click("OK");
  EXPECT_FALSE(app->showWelcome);
  EXPECT_FALSE(app->doc->changed);
  EXPECT_FALSE(autosaveExists(*app));
}

TEST_F(MainLoopTest, AShutdownThatCannotWriteTheSettingsSaysSoOnStandardError) {
  ASSERT_TRUE(mainLoop(*app, loop));
  const fs::path settings = fs::path(app->settingsDir) / "settings.json";
  std::error_code ignored;
  fs::remove(settings, ignored);
  fs::create_directories(settings / "in the way");  // a folder where the file goes
  app->settings.gridSpacing = 3.5;                  // something to write
  app->quitRequested = true;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(mainLoop(*app, loop));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Torlen: shutdown: settings.json: "), std::string::npos) << said;
  fs::remove_all(settings, ignored);
}

}  // namespace
}  // namespace torlen

#include <dlfcn.h>

#include "app/topwindows/topwindows.h"
#include "dialogs/formtool/formtool.h"
#include "gpu/gl/gl.h"
#include "gpu/gl/gl_steps.h"

namespace torlen {
namespace {

// Each framebuffer name deleted, with the GLX drawable current at the time (libGL's own
// glXGetCurrentDrawable).
using CurrentDrawable = unsigned long (*)();
CurrentDrawable gCurrentDrawable = nullptr;
void (*gDeleteFramebuffers)(gl::GLsizei, const gl::GLuint*) = nullptr;
std::vector<std::pair<gl::GLuint, unsigned long>> gFramebuffersDeleted;

void recordFramebufferDeletes(gl::GLsizei n, const gl::GLuint* names) {
  for (gl::GLsizei i = 0; i < n; ++i)
    gFramebuffersDeleted.emplace_back(names[i], gCurrentDrawable());
  gDeleteFramebuffers(n, names);
}

// WM_DELETE_WINDOW to the X window, as a window manager's close button sends it. A round trip
// before the sender exits: with only a flush the message was now and then never delivered on a
// busy machine (the designer's close waited in vain, about one run in fifty).
void sendDeleteWindow(const std::string& id) {
  test::runOrFail(
      "/usr/bin/python3 -c 'import sys\n"
      "from Xlib import X, display, protocol\n"
      "d = display.Display()\n"
      "w = d.create_resource_object(\"window\", int(sys.argv[1]))\n"
      "m = protocol.event.ClientMessage(window=w, client_type=d.intern_atom(\"WM_PROTOCOLS\"),\n"
      "    data=(32, [d.intern_atom(\"WM_DELETE_WINDOW\"), X.CurrentTime, 0, 0, 0]))\n"
      "w.send_event(m, event_mask=X.NoEventMask)\n"
      "d.sync()' " +
      id);
}

// Oracle: openbox manages the Form Tool Designer's own OS window; xdotool resizes and moves it,
// and python3-xlib (the system python3) sends it WM_DELETE_WINDOW as a window manager's close
// button does.
class DesignerOwnWindowTest : public MainLoopTest {
 protected:
  static void SetUpTestSuite() { wmPid = test::startProgram("openbox --sm-disable"); }
  static void TearDownTestSuite() { test::stopProgram(wmPid); }

  // Passes of the loop until done, with the window manager's and the X server's replies
  // coming between them.
  bool passUntil(const std::function<bool()>& done) {
    return test::waitUntil([&] {
      pass(0.02);
      return done();
    });
  }

  static inline int wmPid = -1;
};

TEST_F(DesignerOwnWindowTest, ClosedByTheWindowManagerItLeavesTheToolAndFreesThePreview) {
  app->settings.ownWindows = true;
  app->settings.spinTools = false;
  ToolPtr mill = newTool("End Mill 6mm", tkEndMill, 6);
  mill->fluteLength = 12;
  app->tools.push_back(mill);
  gl::glHadError();  // what earlier cases left
  const std::int64_t madeBefore = gl::glFramebuffersMade();
  openFormToolDesigner(*app, mill);
  FormDesigner& d = formDesigner(*app);
  TopWindowRef shown;
  ASSERT_TRUE(passUntil([&] {
    shown = findTopWindow(*app, formToolWindow(*app));
    return shown && d.msaaTarget;
  }));
  EXPECT_EQ(shown->window->title, "Form Tool Designer: End Mill 6mm");
  EXPECT_EQ(gl::glFramebuffersMade() - madeBefore, 2);
  EXPECT_FALSE(gl::glHadError()) << "after opening";
  const std::string id = std::to_string(shown->window->native->native);
  ASSERT_TRUE(passUntil([&] {
    return test::runCommand("xprop -id " + id + " _NET_FRAME_EXTENTS").output.find(" = ") !=
           std::string::npos;
  })) << "openbox did not frame the window (scripts/setup installs it)";

  // Passes until ten in a row made no render target; the targets made since opening.
  const auto settled = [&] {
    std::int64_t last = -1;
    int still = 0;
    EXPECT_TRUE(passUntil([&] {
      const std::int64_t now = gl::glFramebuffersMade();
      still = now == last ? still + 1 : 0;
      last = now;
      return still >= 10;
    }));
    return last - madeBefore;
  };

  // A new size makes both targets anew (the layout may settle over two frames).
  const std::int64_t opened = settled();
  const std::int64_t sideBefore = d.msaaTarget->width;
  test::runOrFail("xdotool windowsize " + id + " 900 620");
  ASSERT_TRUE(passUntil([&] { return shown->window->width == 900; }));
  const std::int64_t resized = settled();
  EXPECT_GE(resized, opened + 2);
  EXPECT_EQ(resized % 2, 0);
  EXPECT_NE(d.msaaTarget->width, sideBefore);
  EXPECT_FALSE(gl::glHadError()) << "after the resize";

  // A move keeps them.
  const GpuFramebuffer target = d.msaaTarget;
  const auto atX = [&] {
    const std::string info = test::runCommand("xwininfo -id " + id).output;
    const std::size_t at = info.find("Absolute upper-left X:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 22);
  };
  const int x0 = atX();
  test::runOrFail("xdotool windowmove " + id + " " + std::to_string(x0 + 37) + " 50");
  ASSERT_TRUE(passUntil([&] { return atX() != x0; }));
  EXPECT_EQ(settled(), resized);
  EXPECT_EQ(d.msaaTarget, target);
  EXPECT_FALSE(gl::glHadError()) << "after the move";

  const GpuFramebuffer resolve = d.resolveTarget;
  const gl::GLuint names[] = {static_cast<const gl::GlFramebuffer&>(*target).framebuffer,
                              static_cast<const gl::GlFramebuffer&>(*resolve).framebuffer};
  void* libGL = ::dlopen("libGL.so.1", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_TRUE(libGL);
  gCurrentDrawable = reinterpret_cast<CurrentDrawable>(::dlsym(libGL, "glXGetCurrentDrawable"));
  ASSERT_TRUE(gCurrentDrawable);
  gFramebuffersDeleted.clear();
  gDeleteFramebuffers = gl::glDeleteFramebuffers;
  gl::glDeleteFramebuffers = recordFramebufferDeletes;
  const unsigned long designerDrawable = shown->window->native->glxWindow;
  sendDeleteWindow(id);
  const bool closed = passUntil([&] { return !formToolWindow(*app)->open; });
  gl::glDeleteFramebuffers = gDeleteFramebuffers;
  ::dlclose(libGL);
  ASSERT_TRUE(closed);
  // Both targets were deleted with the designer's window current, and the main window's is
  // current again.
  for (const gl::GLuint name : names) {
    const auto deleted = std::find_if(gFramebuffersDeleted.begin(), gFramebuffersDeleted.end(),
                                      [&](const auto& entry) { return entry.first == name; });
    ASSERT_NE(deleted, gFramebuffersDeleted.end()) << name;
    EXPECT_EQ(deleted->second, designerDrawable) << name;
  }
  EXPECT_EQ(gCurrentDrawable(), window().native->glxWindow);
  // Freed (their GL names given back), not only let go; the renderer stays for the run.
  EXPECT_FALSE(d.msaaTarget);
  EXPECT_FALSE(d.resolveTarget);
  EXPECT_FALSE(d.mesh);
  EXPECT_TRUE(d.meshKey.empty());
  EXPECT_TRUE(d.renderer);
  EXPECT_EQ(static_cast<const gl::GlFramebuffer&>(*target).framebuffer, 0u);
  EXPECT_EQ(static_cast<const gl::GlFramebuffer&>(*resolve).framebuffer, 0u);
  EXPECT_EQ(mill->kind, tkEndMill);
  EXPECT_TRUE(mill->profile.empty());
  EXPECT_TRUE(passUntil([&] { return app->ownWindows.empty(); }));
  EXPECT_FALSE(gl::glHadError()) << "after the close";
}

// Oracle: openbox keeps the OS windows that the main window owns above it, and its
// _NET_CLIENT_LIST_STACKING gives the managed windows from the bottom up; xdotool types into the
// window that has the focus, as a user at the keyboard does.
// The Help window of its own, left open, and the main window: each one's idle frame is left out
// when it is the frame that window shows, whatever the other drew in between. Before, every draw
// into one window made the other draw its whole frame again, four times a second.
TEST_F(DesignerOwnWindowTest, AnIdleHelpWindowAndTheMainWindowLeaveOutTheirUnchangedFrames) {
  app->showWelcome = false;
  app->settings.ownWindows = true;
  app->settings.helpPlace = 2;
  settle();
  openHelp(*app);
  TopWindowRef help;
  ASSERT_TRUE(passUntil([&] {
    help = findTopWindowByKey(*app, kHelpPanelId);
    return help && help->framesToDraw == 0 && !help->redraw && !manualBusy();
  }));
  const Renderer2D& main = *app->ui->renderer;
  const Renderer2D& own = *help->renderer;
  // Both drawn again with nothing changed in either: neither draws.
  const auto bothLeftOut = [&] {
    help->redraw = true;
    app->redrawRequest = true;
    pass(0.02);
    return own.frameUnchanged && main.frameUnchanged;
  };
  // The help page may still be filling in its pictures over a few frames.
  ASSERT_TRUE(passUntil(bothLeftOut));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(bothLeftOut()) << i;
  // A change in the main window draws there only; the Help window keeps its frame.
  events.next = {test::move(60, 40)};  // over a toolbar button
  help->redraw = true;
  pass(0.02);
  EXPECT_FALSE(main.frameUnchanged);
  EXPECT_TRUE(own.frameUnchanged);
}

class QuestionOverOwnWindowTest : public MainLoopTest {
 protected:
  static void SetUpTestSuite() { wmPid = test::startProgram("openbox --sm-disable"); }
  static void TearDownTestSuite() { test::stopProgram(wmPid); }

  // No window of the case stays on the server for the next.
  void TearDown() override {
    if (app && !ended) closeAllTopWindows(*app);
    MainLoopTest::TearDown();
  }

  // Passes until done; false also when the loop ended.
  bool passUntil(const std::function<bool()>& done) {
    return test::waitUntil([&] {
             clock.now += 0.02;
             ended = ended || !mainLoop(*app, loop);
             return ended || done();
           }) &&
           !ended;
  }

  // Preferences in a framed OS window of its own that has the keyboard focus.
  TopWindowRef showPreferences() {
    app->showWelcome = false;
    app->settings.ownWindows = true;
    app->dialogWindows.preferences->open = true;
    TopWindowRef shown;
    EXPECT_TRUE(passUntil([&] {
      shown = findTopWindow(*app, app->dialogWindows.preferences);
      return shown && test::runCommand("xprop -id " + xId(*shown) + " _NET_FRAME_EXTENTS")
                              .output.find(" = ") != std::string::npos;
    })) << "openbox did not frame the window (scripts/setup installs it)";
    if (!shown) return nullptr;
    test::runOrFail("xdotool windowactivate --sync " + xId(*shown));
    EXPECT_TRUE(passUntil([&] { return hasInputFocus(*shown->window); }));
    return shown;
  }

  static std::string xId(const TopWindow& w) { return std::to_string(w.window->native->native); }

  // Where each window stands in openbox's stacking order, from the bottom; -1 when not listed.
  static std::ptrdiff_t stackPlace(const TopWindow& w) {
    const std::string listed = test::runCommand("xprop -root _NET_CLIENT_LIST_STACKING").output;
    std::vector<unsigned long> ids;
    for (std::size_t at = listed.find("0x"); at != std::string::npos;
         at = listed.find("0x", at + 2))
      ids.push_back(std::stoul(listed.substr(at), nullptr, 16));
    const auto found = std::find(ids.begin(), ids.end(), w.window->native->native);
    return found == ids.end() ? -1 : found - ids.begin();
  }

  bool ended = false;
  static inline int wmPid = -1;
};

TEST_F(QuestionOverOwnWindowTest, CtrlQInAnOwnWindowAsksAboveItAndTheMainWindowWaits) {
  const TopWindowRef preferences = showPreferences();
  ASSERT_TRUE(preferences);
  app->doc->changed = true;
  test::runOrFail("xdotool key --clearmodifiers ctrl+q");
  const std::shared_ptr<UiWindow> question = app->unsavedPrompt.question;
  TopWindowRef asked;
  ASSERT_TRUE(passUntil([&] {
    asked = findTopWindow(*app, question);
    return asked && stackPlace(*asked) >= 0;
  })) << "no window of its own for the question";
  EXPECT_EQ(app->unsavedPrompt.closeAction, "quit");
  EXPECT_EQ(asked->window->title, "Unsaved changes");
  EXPECT_GT(stackPlace(*asked), stackPlace(*preferences));
  EXPECT_EQ(modalChild(window()), asked->window);
  // The main window draws the question nowhere itself and says where it waits.
  std::vector<std::string> labels;
  app->ui->labelHook = [&](std::string_view, std::string_view label) {
    labels.emplace_back(label);
  };
  app->redrawRequest = true;
  ASSERT_TRUE(passUntil([&] { return !labels.empty(); }));
  EXPECT_EQ(std::find(labels.begin(), labels.end(), "Don't save"), labels.end());

  // Escape in the question (it has the focus) cancels: the window goes, the main window takes
  // input again and the program runs on.
  ASSERT_TRUE(passUntil([&] { return hasInputFocus(*asked->window); }));
  test::runOrFail("xdotool key Escape");
  ASSERT_TRUE(passUntil([&] { return !findTopWindow(*app, question); }));
  EXPECT_FALSE(question->open);
  EXPECT_EQ(app->unsavedPrompt.closeAction, "");
  EXPECT_EQ(modalChild(window()), nullptr);
  EXPECT_FALSE(app->quitRequested);
  EXPECT_TRUE(findTopWindow(*app, app->dialogWindows.preferences));
}

TEST_F(QuestionOverOwnWindowTest, TheCloseButtonAsksAboveAnOwnWindowAndCtrlQThereQuits) {
  const TopWindowRef preferences = showPreferences();
  ASSERT_TRUE(preferences);
  // The main window's close button with unsaved changes: the question comes above Preferences.
  app->doc->changed = true;
  window().closeRequested = true;
  TopWindowRef asked;
  ASSERT_TRUE(passUntil([&] {
    asked = findTopWindow(*app, app->unsavedPrompt.question);
    return asked && stackPlace(*asked) >= 0;
  }));
  EXPECT_GT(stackPlace(*asked), stackPlace(*preferences));
  // Closed by the window manager it is cancelled too.
  sendDeleteWindow(xId(*asked));
  ASSERT_TRUE(passUntil([&] { return !app->unsavedPrompt.question->open; }));
  EXPECT_EQ(app->unsavedPrompt.closeAction, "");

  // With nothing unsaved, Ctrl+Q in Preferences quits.
  app->doc->changed = false;
  test::runOrFail("xdotool windowactivate --sync " + xId(*preferences));
  ASSERT_TRUE(passUntil([&] { return hasInputFocus(*preferences->window); }));
  test::runOrFail("xdotool key --clearmodifiers ctrl+q");
  EXPECT_TRUE(test::waitUntil([&] {
    clock.now += 0.02;
    ended = ended || !mainLoop(*app, loop);
    return ended;
  }));
  EXPECT_TRUE(app->quitRequested);
}

// The job-running question is asked the same way; Escape there keeps the job running.
TEST_F(QuestionOverOwnWindowTest, TheJobQuestionOpensAboveAnOwnWindowToo) {
  const TopWindowRef preferences = showPreferences();
  ASSERT_TRUE(preferences);
  UnsavedPromptState& prompt = app->unsavedPrompt;
  prompt.closeAction = "quit";
  prompt.jobQuestion->open = true;
  TopWindowRef asked;
  ASSERT_TRUE(passUntil([&] {
    asked = findTopWindow(*app, prompt.jobQuestion);
    return asked && stackPlace(*asked) >= 0;
  }));
  EXPECT_EQ(asked->window->title, "A job is running");
  EXPECT_GT(stackPlace(*asked), stackPlace(*preferences));
  ASSERT_TRUE(passUntil([&] { return hasInputFocus(*asked->window); }));
  test::runOrFail("xdotool key Escape");
  ASSERT_TRUE(passUntil([&] { return !findTopWindow(*app, prompt.jobQuestion); }));
  EXPECT_EQ(prompt.closeAction, "");
  EXPECT_EQ(modalChild(window()), nullptr);
  EXPECT_FALSE(app->quitRequested);
}

}  // namespace
}  // namespace torlen
