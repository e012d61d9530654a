// The requests to close, replace or quit a job and the questions they ask, on real frames in a
// window (the UI driver). The job-running question runs while the demo controller (the
// simulated controller inside the link's I/O thread, std::thread) streams a long job.
#include <chrono>
#include <string>
#include <thread>

#include "../common/dialog_fixture.h"
#include "dialogs/app/app_dialogs.h"
#include "dialogs/app/app_dialogs_steps.h"
#include "machine/controllerlink/controllerlink.h"

namespace torlen {
namespace {

using namespace std::chrono_literals;
using test::UiDriver;
using test::UiScript;

// Shared by the tests below: an unchanged new document, helpers that draw both questions, and
// clicks on buttons found by their text.
class CloseJobTest : public test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    app->doc = newDocument();
    app->doc->job = defaultJobSetup();
    app->doc->changed = false;
    // Hidden at the start, so that closing the job can be seen to bring the welcome screen back.
    app->showWelcome = false;
  }
  UiContext& start() {
    UiContext& ctx = useWindow(900, 600);
    // Without this the context records no text rectangles, and labelled and clickLabel would find
    // nothing.
    ctx.collectLabels = true;
    return ctx;
  }
  // Draws both questions in each frame, as either may be open. A dialog returns its answer just in
  // the frame of the click and an empty text otherwise, so the last non-empty one is kept; tests
  // clear it before asking again.
  const test::UiPicture& questions(const UiScript& script) {
    return frames(script, [&] {
      const std::string unsaved = unsavedChangesDialog(*app);
      if (!unsaved.empty()) answer = unsaved;
      const std::string job = jobQuitDialog(*app);
      if (!job.empty()) answer = job;
    });
  }
  // A question opened anew takes a few frames to measure its content and settle in place.
  void settle() { questions(UiScript().next(4)); }
  // Gives an empty rectangle for text that was not drawn, so a width above 0 means the button is
  // on screen.
  UiRect labelled(const std::string& text) {
    const auto& labels = UiDriver::get().ctx().labelTexts;
    const auto at = labels.find(text);
    return at == labels.end() ? UiRect{} : at->second;
  }
  // The frame after the click lets its effect show. The assert leaves only this helper, not the
  // calling test.
  void clickLabel(const std::string& text) {
    const UiRect r = labelled(text);
    ASSERT_GT(r.w, 0) << text;
    questions(UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next());
  }
  std::string answer;
};

TEST(CloseJobTexts, RequestsAreNamed) {
  struct Case {
    const char* request;
    const char* description;
  };
  // The name shown for an opened file is what follows the last slash or backslash, whichever the
  // path uses.
  const Case cases[] = {
      {"quit", "Closing Torlen"},
      {"close", "Closing the job"},
      {"new", "Starting a new job"},
      {"open:/home/me/work/sign.torlen", "Opening sign.torlen"},
      {"open:C:\\work\\sign.torlen", "Opening sign.torlen"},
  };
  for (const Case& c : cases) EXPECT_EQ(jobRequestDescription(c.request), c.description);
  EXPECT_EQ(jobQuitText("close").substr(0, 69),
            "A job is streaming to the machine. Closing the job stops the stream: ");
}

TEST_F(CloseJobTest, WithoutChangesTheRequestRunsAtOnce) {
  // With no unsaved changes and no running job nothing is asked, and each request takes effect
  // within the call.
  closeJobAsking(*app, "new", false);
  EXPECT_TRUE(app->jobSetup.window->open);
  EXPECT_TRUE(app->jobSetup.isNew);
  closeJobAsking(*app, "open:/tmp/sign.torlen", false);
  // Opening only hands the path on here; no file of that name is needed.
  EXPECT_EQ(app->unsavedPrompt.openPath, "/tmp/sign.torlen");
  app->doc->job.name = "Sign";
  // Kept to tell the old document from the new one that closing puts in its place.
  const DocumentPtr before = app->doc;
  closeJobAsking(*app, "close", false);
  EXPECT_NE(app->doc, before);
  EXPECT_EQ(app->doc->job.name, "Untitled");
  EXPECT_TRUE(app->showWelcome);
  EXPECT_FALSE(app->quitRequested);
  closeJobAsking(*app, "quit", false);
  EXPECT_TRUE(app->quitRequested);
  EXPECT_FALSE(app->unsavedPrompt.question->open);
  EXPECT_TRUE(app->unsavedPrompt.closeAction.empty());
}

// The questions are not drawn or answered between the cases, so each new request replaces the one
// waiting before it. The text names the file without its folder, or the job where it has no file.
TEST_F(CloseJobTest, UnsavedChangesAskFirst) {
  struct Case {
    const char* request;
    const char* file;
    const char* text;
  };
  const Case cases[] = {
      {"quit", "", "Save the changes to Untitled before closing Torlen?"},
      {"close", "/jobs/sign.torlen", "Save the changes to sign.torlen before closing the job?"},
      {"new", "", "Save the changes to Untitled before starting a new job?"},
      {"open:/jobs/box.torlen", "/jobs/sign.torlen",
       "Save the changes to sign.torlen before opening box.torlen?"},
  };
  for (const Case& c : cases) {
    app->doc->filePath = c.file;
    app->doc->changed = true;
    closeJobAsking(*app, c.request, false);
    EXPECT_TRUE(app->unsavedPrompt.question->open);
    EXPECT_EQ(app->unsavedPrompt.closeAction, c.request);
    EXPECT_EQ(unsavedChangesText(*app, c.request), c.text);
    EXPECT_FALSE(app->quitRequested);
    EXPECT_FALSE(app->jobSetup.window->open);
  }
}

// Each way out of the question: its answer, and whether the request still waits.
TEST_F(CloseJobTest, UnsavedQuestionAnswers) {
  // Save and discard leave the request waiting, because the caller still has work to do before it
  // can run. Cancelling in any of the three ways drops it. The question itself never quits.
  struct Case {
    const char* how;
    const char* answer;
    bool waits;
  };
  const Case cases[] = {{"Save", "save", true},
                        {"Don't save", "discard", true},
                        {"Cancel", "", false},
                        {"Escape", "", false},
                        {"close button", "", false}};
  for (const Case& c : cases) {
    start();
    answer.clear();
    app->doc->changed = true;
    closeJobAsking(*app, "quit", false);
    settle();
    const UiWindow& win = *app->unsavedPrompt.question;
    if (std::string(c.how) == "Escape")
      questions(UiScript().keyPress(keyEscape).next());
    else if (std::string(c.how) == "close button")
      questions(UiScript().click(win.x + win.width - 18, win.y + 16).next());
    else
      clickLabel(c.how);
    EXPECT_FALSE(win.open) << c.how;
    EXPECT_EQ(answer, c.answer) << c.how;
    EXPECT_EQ(app->unsavedPrompt.closeAction, c.waits ? "quit" : "") << c.how;
    EXPECT_FALSE(app->quitRequested);
  }
  // What the shell does after "Don't save".
  app->unsavedPrompt.closeAction = "quit";
  // Runs the waiting request and clears it, so it cannot run twice.
  performCloseAction(*app);
  EXPECT_TRUE(app->quitRequested);
  EXPECT_TRUE(app->unsavedPrompt.closeAction.empty());
}

// Adds a live link with a job streaming, so that the job question comes into play. The controller
// works on its own thread, and the tests follow it through snapshots.
class RunningJobTest : public CloseJobTest {
 protected:
  void SetUp() override {
    CloseJobTest::SetUp();
    takeConsoleLines();
    ConnectionParams demo;
    demo.demo = true;
    postConnect(demo);
    // The job is posted only after the link is up and settings have arrived. A fatal failure here
    // makes the framework skip the test body, but TearDown still runs.
    ASSERT_TRUE(waitForLink(
        [](const ControllerState& s) { return s.conn == csConnected && s.settingsVersion > 0; }));
    // Absolute moves in mm around a 200 x 150 rectangle: 700 mm at 100 mm/min is seven minutes of
    // motion, far longer than a test needs.
    postStartJob({"G21 G90", "G1 X200 F100", "G1 Y150", "G1 X0", "G1 Y0"}, 1);
    ASSERT_TRUE(waitForLink([](const ControllerState& s) { return s.job == jsRunning; }));
  }
  void TearDown() override {
    // The link outlives a single test, so the job is ended first, then the connection, each waited
    // for. The next test would otherwise start with this one's job still streaming.
    postStop();
    waitForLink([](const ControllerState& s) { return s.job != jsRunning && s.job != jsStopping; });
    postDisconnect();
    waitForLink([](const ControllerState& s) { return s.conn == csDisconnected; });
    CloseJobTest::TearDown();
  }
  // Polls a fresh snapshot every 2 ms and gives up with false after 60 seconds. The condition is
  // tested before the deadline, so a state already reached returns at once.
  template <class Predicate>
  bool waitForLink(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done(controllerSnapshot())) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
  // Reads the last drawn picture, so a change of state needs settle() before it can show here.
  bool saveEnabled(UiContext& ctx) {
    // A disabled button is drawn in the disabled fill, an enabled primary one in the accent.
    const UiRect r = labelled("Save to resume later...");
    return UiDriver::get().picture().count(ctx.theme.accentColor, r, 3) > 0;
  }
};

TEST_F(RunningJobTest, TheJobQuestionComesFirstAndNamesTheRequest) {
  struct Case {
    const char* request;
    const char* stop;
  };
  for (const Case& c : {Case{"quit", "Stop the job and close"}, Case{"close", "Stop the job"},
                        Case{"open:/jobs/sign.torlen", "Stop the job"}}) {
    start();
    // Both questions would apply now; the one about the job must come first and alone.
    app->doc->changed = true;
    closeJobAsking(*app, c.request, false);
    EXPECT_TRUE(app->unsavedPrompt.jobQuestion->open);
    EXPECT_FALSE(app->unsavedPrompt.question->open);
    settle();
    EXPECT_GT(labelled(c.stop).w, 0) << c.request;
    // A second request while the question is open is ignored.
    closeJobAsking(*app, "new", false);
    // Unlike the question about unsaved changes, this one holds on to its first request.
    EXPECT_EQ(app->unsavedPrompt.closeAction, c.request);
    // Declining drops the request and gives no answer, so the caller has nothing to act on and the
    // job streams on.
    clickLabel("Keep running");
    EXPECT_FALSE(app->unsavedPrompt.jobQuestion->open);
    EXPECT_TRUE(app->unsavedPrompt.closeAction.empty());
    EXPECT_EQ(answer, "");
  }
  EXPECT_EQ(controllerSnapshot().job, jsRunning);
  EXPECT_FALSE(app->quitRequested);
}

TEST_F(RunningJobTest, EscapeKeepsRunningAndStopAndSaveAnswer) {
  UiContext& ctx = start();
  closeJobAsking(*app, "quit", false);
  settle();
  EXPECT_TRUE(saveEnabled(ctx));
  questions(UiScript().keyPress(keyEscape).next());
  EXPECT_FALSE(app->unsavedPrompt.jobQuestion->open);
  EXPECT_TRUE(app->unsavedPrompt.closeAction.empty());
  EXPECT_EQ(controllerSnapshot().job, jsRunning);

  // A save already under way disables saving again.
  closeJobAsking(*app, "quit", false);
  // Set by hand to stand for the save in progress; back at 0 the button works again.
  app->unsavedPrompt.quitWithJob = 3;
  settle();
  EXPECT_FALSE(saveEnabled(ctx));
  clickLabel("Save to resume later...");
  EXPECT_TRUE(app->unsavedPrompt.jobQuestion->open);
  EXPECT_EQ(answer, "");
  app->unsavedPrompt.quitWithJob = 0;
  settle();
  clickLabel("Save to resume later...");
  EXPECT_EQ(answer, "save");
  EXPECT_FALSE(app->unsavedPrompt.jobQuestion->open);
  // Saving is only the answer; the request to quit waits until the save is done.
  EXPECT_EQ(app->unsavedPrompt.closeAction, "quit");

  answer.clear();
  closeJobAsking(*app, "close", false);
  settle();
  clickLabel("Stop the job");
  EXPECT_EQ(answer, "stop");
  EXPECT_EQ(app->unsavedPrompt.closeAction, "close");
  // Once the job is out of the way the request comes back forced: unsaved changes ask now.
  app->doc->changed = true;
  // The last argument passes over the job question, otherwise the same question would be asked in
  // a circle.
  closeJobAsking(*app, "close", true);
  EXPECT_TRUE(app->unsavedPrompt.question->open);
  EXPECT_FALSE(app->unsavedPrompt.jobQuestion->open);
}

TEST_F(RunningJobTest, SavingIsDisabledWhileTheJobStops) {
  UiContext& ctx = start();
  closeJobAsking(*app, "quit", false);
  postStop();
  settle();
  // The link may still report running, or be done already, so this is checked only if the stopping
  // state is caught.
  if (controllerSnapshot().job == jsStopping) {
    EXPECT_FALSE(saveEnabled(ctx));
  }
  // The stop is the link thread's to take up: until it does, the job still runs.
  ASSERT_TRUE(waitForLink(
      [](const ControllerState& s) { return s.job != jsRunning && s.job != jsStopping; }));
  settle();
  // With the job over there is nothing to resume, so saving stays disabled.
  EXPECT_FALSE(saveEnabled(ctx));
}

}  // namespace
}  // namespace torlen
