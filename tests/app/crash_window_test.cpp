// The report window and caught errors in real frames of the program's main window: clicks go
// in as input events at the places the frame drew the buttons.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "app_fixture.h"
#include "base/date_text.h"
#include "dialogs/common/common.h"
#include "platform/dialogs/dialogs_steps.h"
#include "service/crash/crash_steps.h"
#include "state/toolpathform/feature_keys.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "ui/widgets/trail.h"

namespace torlen {
namespace {

using test::AppEnvironment;
using test::AppTest;
using test::FakeClock;
using test::QueuedEvents;

namespace fs = std::filesystem;

// Drives the crash report window through whole passes of the main loop and checks what each pass
// drew. Cases put reports in the crash folder or report errors directly, then step with frame()
// and click(). SetUp puts the shell and the crash code on one fake clock, so the time between two
// errors is exactly what a case adds to it. Text reaches shows() by two ways, the widget map and
// the label hook. The hook and the crash clock both refer to this object, so neither may be used
// after it is gone.
class CrashWindowTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // No portal and no zenity: a file is asked for in the program's own chooser.
    noBus.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/torlen-test-bus");
    noZenity.emplace("PATH", emptyBin.path().string());
    // Comes after both variables are changed, and in TearDown after both are restored, so that a
    // backend found under one environment is not kept for the other.
    forgetDialogBackend();
    clock.install();
    // The state was started on the real clock: a status shown before the first frame is timed
    // from the fake one, whatever the machine's uptime.
    app->wallClock = clock.now;
    CrashSetupSteps steps;
    // Reads the same fake clock as the shell, so adding to clock.now also moves the crash code's
    // idea of how far apart errors are.
    steps.clock = [this] { return clock.now; };
    steps.identity = ScrubIdentity{"/home/scrubtest-home", "scrubtest-user", "scrubtest-host"};
    setCrashSetupSteps(std::move(steps));
    initCrashReports(app->settingsDir, "1.1.2");
    resetReportContext();
    events.install();
    app->ui->collectLabels = true;
    app->ui->labelHook = [this](std::string_view, std::string_view label) {
      // The label is only a view, so its text is copied to outlive the frame.
      drawn.emplace_back(label);
    };
  }
  void TearDown() override {
    setCrashSetupSteps({});
    resetUiTrail();
    noZenity.reset();
    noBus.reset();
    forgetDialogBackend();
    AppTest::TearDown();
  }

  fs::path folder() const { return crashReportsFolder(); }

  // Writes a report as an earlier run would have left it. The name goes into both the id and the
  // file name, so a case can look for the file later.
  void earlierReport(const std::string& name, const std::string& time, const std::string& what) {
    CrashReport report;
    report.id = name + "0000000000000000000000000000";
    report.kind = "signal";
    report.error_type = "SIGSEGV";
    report.message = what;
    report.time = time;
    ASSERT_TRUE(writeCrashReport((folder() / ("crash-1-" + name + ".json")).string(), report));
  }

  // One frame, a second on; the labels it drew.
  void frame() {
    // The clock moves before the pass, and the redraw is requested because a pass may have no
    // event to draw for. Clearing the list keeps an earlier frame's labels from satisfying
    // shows().
    clock.now += 1;
    drawn.clear();
    app->redrawRequest = true;
    ASSERT_TRUE(mainLoop(*app, loop));
  }

  // A label, paragraph or button of that text in the last frame.
  bool shows(const std::string& text) const {
    // The whole text must match; part of a longer label does not count.
    return app->ui->labelTexts.count(text) ||
           std::find(drawn.begin(), drawn.end(), text) != drawn.end();
  }

  // Presses and lets go of the widget labelled text, then draws the frame after.
  void click(const std::string& text) {
    // A failed assertion here leaves only this helper, and the case carries on.
    ASSERT_TRUE(app->ui->labelTexts.count(text)) << text;
    const UiRect r = app->ui->labelTexts.at(text);
    const double x = r.x + r.w / 2, y = r.y + r.h / 2;
    // Move, press and release each get a frame of their own, since a pass takes all queued events
    // at once. The fourth frame has no events and draws the result. One click therefore puts the
    // clock on by four seconds.
    events.next = {test::move(x, y)};
    frame();
    events.next = {test::button(ieMouseDown, x, y)};
    frame();
    events.next = {test::button(ieMouseUp, x, y)};
    frame();
    frame();
  }

  test::TempDir emptyBin;
  std::optional<test::ScopedEnv> noBus, noZenity;
  FakeClock clock;
  QueuedEvents events;
  MainLoop loop = newMainLoop({});
  std::vector<std::string> drawn;
};

// A report waits behind the end-user agreement and shows once the user has agreed.
TEST_F(CrashWindowTest, TheReportWaitsWhileTheAgreementIsShown) {
  earlierReport("aaaaaaaa", "2026-03-01T10:00:00Z", "waiting");
  app->crashReport.pendingReports.clear();
  offerEarlierReports(*app);
  // Takes back the acceptance that the fixture gave, so the agreement page comes up.
  app->settings.eulaAccepted.clear();
  frame();
  frame();
  EXPECT_TRUE(app->agreement.window->open);
  EXPECT_FALSE(app->crashReport.reportWindow->open);
  EXPECT_FALSE(reportWindowDue(*app, false));
  click("I Agree");
  EXPECT_FALSE(app->agreement.window->open);
  EXPECT_TRUE(app->crashReport.reportWindow->open);
  EXPECT_TRUE(shows("SIGSEGV: waiting"));
}

TEST_F(CrashWindowTest, ReportsShowNewestFirstAndMoveOn) {
  // The dates follow neither the order of writing nor that of the names: b, c, a is expected, so
  // only sorting by time passes.
  earlierReport("aaaaaaaa", "2026-03-01T10:00:00Z", "oldest");
  earlierReport("bbbbbbbb", "2026-03-03T10:00:00Z", "newest");
  earlierReport("cccccccc", "2026-03-02T10:00:00Z", "middle");
  app->crashReport.pendingReports.clear();
  offerEarlierReports(*app);
  frame();
  frame();
  ASSERT_TRUE(app->crashReport.reportWindow->open);
  // The expected date goes through the program's own formatting, because the local time depends on
  // the machine's zone.
  EXPECT_TRUE(shows("Torlen closed unexpectedly on " +
                    formatWhenAt(toLocalTime(parseUtcStamp("2026-03-03T10:00:00Z"))) +
                    ". Sending the report helps us find and fix what went wrong."));
  EXPECT_TRUE(shows("SIGSEGV: newest"));
  EXPECT_TRUE(shows("(2 more after this one.)"));
  click("Don't send");
  EXPECT_TRUE(shows("SIGSEGV: middle"));
  EXPECT_TRUE(shows("(1 more after this one.)"));
  // Declining a report deletes its file as well as moving on to the next.
  EXPECT_FALSE(fs::exists(folder() / "crash-1-bbbbbbbb.json"));
  click("Don't send");
  EXPECT_TRUE(shows("SIGSEGV: oldest"));
  EXPECT_FALSE(shows("(1 more after this one.)"));
  // Saves without going through the file chooser. Once saved, the report offers Close in place of
  // Send report.
  saveCurrentReport(*app, (AppEnvironment::home() / "saved.torlencrash").string());
  frame();
  EXPECT_TRUE(shows("Close"));
  EXPECT_FALSE(shows("Send report"));
  click("Close");
  EXPECT_FALSE(app->crashReport.reportWindow->open);
  EXPECT_TRUE(app->crashReport.pendingReports.empty());
}

TEST_F(CrashWindowTest, TheCloseBoxBringsItBackAndStartPagesKeepItShut) {
  earlierReport("aaaaaaaa", "2026-03-01T10:00:00Z", "boom");
  app->crashReport.pendingReports.clear();
  offerEarlierReports(*app);
  app->splash.startTime = clock.now;  // the splash shows
  frame();
  EXPECT_FALSE(app->crashReport.reportWindow->open);
  app->splash.startTime = 0;
  app->confirmPrompt.window->open = true;
  frame();
  EXPECT_FALSE(app->crashReport.reportWindow->open);
  app->confirmPrompt.window->open = false;
  frame();
  frame();
  ASSERT_TRUE(app->crashReport.reportWindow->open);
  app->crashReport.reportWindow->open = false;  // what the close box does
  // Moved off its place so that the reopened window must be centred again: (1500 - 600) / 2 = 450.
  app->crashReport.reportWindow->x = 10;
  frame();
  frame();
  EXPECT_TRUE(app->crashReport.reportWindow->open);
  EXPECT_DOUBLE_EQ(app->crashReport.reportWindow->x, (1500 - 600) / 2);
}

TEST_F(CrashWindowTest, ShowTheReportShowsWhatWouldBeSent) {
  earlierReport("aaaaaaaa", "2026-03-01T10:00:00Z", "boom");
  app->crashReport.pendingReports.clear();
  offerEarlierReports(*app);
  frame();
  frame();
  click("Show the report");
  ASSERT_TRUE(app->crashReport.showReportText);
  EXPECT_EQ(app->crashReport.reportWindow->height, 720);
  // An empty description is left out of the report. Once typed, " cutting " appears without its
  // outer spaces.
  EXPECT_FALSE(shows("  \"description\": \"cutting\","));
  app->crashReport.reportDescription = " cutting ";
  app->crashReport.reportEmail = "me@example.org";
  frame();
  EXPECT_TRUE(shows("  \"description\": \"cutting\","));
  EXPECT_TRUE(shows("  \"email\": \"me@example.org\""));
  EXPECT_TRUE(shows("  \"message\": \"boom\","));
}

TEST_F(CrashWindowTest, ACaughtErrorOffersAProjectCopyOnlyWithAProject) {
  // The welcome page stands for having no project open, so there is nothing to copy.
  app->showWelcome = true;
  ASSERT_TRUE(reportCaughtError(*app, std::runtime_error("first")));
  frame();
  EXPECT_TRUE(shows("Torlen kept running, but what you were doing may be half finished."));
  EXPECT_FALSE(shows("Save a copy..."));
  EXPECT_EQ(statusLineText(*app),
            "Torlen hit an error and kept running: std::runtime_error: first");
  const std::string file = fs::path(app->crashReport.pendingReports[0].path).filename().string();
  // Finding the prefix at position 0 means the name starts with it: process id, then the first
  // eight characters of this run's report id.
  EXPECT_EQ(file.rfind("caught-" + std::to_string(crashProcessId()) + "-" +
                           baseReport().id.substr(0, 8) + "-",
                       0),
            0u)
      << file;
  EXPECT_TRUE(fs::exists(app->crashReport.pendingReports[0].path));
  app->showWelcome = false;
  frame();
  click("Save a copy...");
  EXPECT_EQ(app->fileChooser.kind, foSaveProjectAs);
  EXPECT_EQ(app->fileChooser.fileName, "untitled (copy).torlen");
  ASSERT_TRUE(app->fileChooser.window);
  // Closes the chooser so that the second click reaches the report window and asks for a new name.
  app->fileChooser.window->open = false;
  app->doc->filePath = (AppEnvironment::home() / "sign.torlen").string();
  frame();
  click("Save a copy...");
  EXPECT_EQ(app->fileChooser.fileName, "sign (copy).torlen");
}

TEST_F(CrashWindowTest, QuickErrorsCloseTheFormThenEndTheRun) {
  app->dock.activeFeature = fkPocket;
  ASSERT_TRUE(reportCaughtError(*app, std::runtime_error("one")));
  EXPECT_EQ(app->dock.activeFeature, fkPocket);
  EXPECT_EQ(uiTrail().back(), "Error: std::runtime_error");
  clock.now += 10;
  ASSERT_TRUE(reportCaughtError(*app, std::logic_error("two")));
  EXPECT_EQ(app->dock.activeFeature, fkNone);
  ASSERT_EQ(app->crashReport.pendingReports.size(), 2u);
  // The newest error is put first, so the second one is at index 0.
  EXPECT_EQ(app->crashReport.pendingReports[0].report.error_type, "std::logic_error");
  EXPECT_NE(app->crashReport.pendingReports[0].report.id,
            app->crashReport.pendingReports[1].report.id);
  // Another run's caught file, with the same process id, stays.
  const fs::path other =
      folder() / ("caught-" + std::to_string(crashProcessId()) + "-00000000-11111111.json");
  ASSERT_TRUE(writeCrashReport(other.string(), CrashReport{}));
  app->crashReport.pendingReports.push_back({other.string(), CrashReport{}});
  // The paths are copied before the third error, which may change the pending list.
  const std::vector<std::string> ours = {app->crashReport.pendingReports[0].path,
                                         app->crashReport.pendingReports[1].path};
  // The third error comes 15 s after the first. False means the run must end, and this run's own
  // caught files are deleted.
  clock.now += 5;
  EXPECT_FALSE(reportCaughtError(*app, std::runtime_error("three")));
  for (const std::string& path : ours) EXPECT_FALSE(fs::exists(path)) << path;
  EXPECT_TRUE(fs::exists(other));
}

TEST_F(CrashWindowTest, ErrorsFifteenSecondsApartGoOn) {
  // Errors fall at 0, 15, 30 and 45 s. Each after the first is near enough to the one before to
  // close the form, but three in a row span 30 s, so the run goes on.
  for (int i = 0; i < 4; ++i) {
    app->dock.activeFeature = fkPocket;
    ASSERT_TRUE(reportCaughtError(*app, std::runtime_error("again"))) << i;
    if (i > 0) {
      EXPECT_EQ(app->dock.activeFeature, fkNone) << i;
    }
    clock.now += 15;
  }
}

TEST_F(CrashWindowTest, TheContextFollowsTheProgram) {
  app->showWelcome = true;
  app->settings.uiScale = 1.25;
  // Uptime drops the fraction: 754.9 gives 754 s, not 755.
  auto pairs = reportContextPairs(*app, appStartTime() + 754.9);
  std::vector<std::pair<std::string, std::string>> expected = {
      {"View", "2D"},     {"Page", "Welcome"}, {"Sheets", "1"},       {"Vectors", "0"},
      {"Toolpaths", "0"}, {"Units", "mm"},     {"App scale", "125%"}, {"Uptime", "754 s"}};
  EXPECT_EQ(pairs, expected);
  app->showWelcome = false;
  app->dock.activeFeature = fkPocket;
  app->settings.uiScale = 1.333;
  app->settings.inches = true;
  pairs = reportContextPairs(*app, appStartTime());
  // With a form open, the second pair names the form instead of the page.
  EXPECT_EQ(pairs[1], std::make_pair(std::string("Form"), std::string("Pocket")));
  EXPECT_EQ(pairs[pairs.size() - 3], std::make_pair(std::string("Units"), std::string("inches")));
  EXPECT_EQ(pairs[pairs.size() - 2], std::make_pair(std::string("App scale"), std::string("133%")));
  app->dock.activeFeature = fkJobSetup;
  EXPECT_EQ(reportContextPairs(*app, appStartTime())[1].second, "JobSetup");
}

}  // namespace
}  // namespace torlen
