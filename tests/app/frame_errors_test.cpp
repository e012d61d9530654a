#include <stdexcept>

#include "app_fixture.h"
#include "gpu/gpu_errors.h"
#include "service/crash/crash_steps.h"
#include "simulation/stock/stock_sim.h"

namespace torlen {
namespace {

using test::AppTest;
using test::FakeClock;
using test::QueuedEvents;

// Errors thrown from inside a frame: the widget labelled trigger raises the next error given, by
// default the welcome page's "Open..." button, halfway through the page (its "New job..." button
// already drawn).
class FrameErrorTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    clock.install();
    // The state was started on the real clock: a status shown before the first frame is timed
    // from the fake one, whatever the machine's uptime.
    app->wallClock = clock.now;
    CrashSetupSteps steps;
    steps.clock = [this] { return clock.now; };
    setCrashSetupSteps(std::move(steps));
    events.install();
    app->ui->labelHook = [this](std::string_view, std::string_view label) {
      if (label != trigger || !next) return;
      std::exception_ptr error = std::exchange(next, nullptr);
      std::rethrow_exception(error);
    };
    ASSERT_TRUE(mainLoop(*app, loop));
  }

  // A frame is asked for and drawn with the clock one second on.
  void frame() {
    clock.now += 1;
    app->redrawRequest = true;
    ASSERT_TRUE(mainLoop(*app, loop));
  }

  template <class Error>
  void raiseInNextFrame(const Error& error) {
    next = std::make_exception_ptr(error);
  }

  FakeClock clock;
  QueuedEvents events;
  MainLoop loop = newMainLoop({});
  std::exception_ptr next;
  std::string trigger = "Open...";

  void TearDown() override {
    setCrashSetupSteps({});
    AppTest::TearDown();
  }
};

TEST_F(FrameErrorTest, AGpuOutOfMemoryDuringAPreviewLowersTheResolutionQuietly) {
  app->settings.simResolution = 4096;
  app->simulation.playing = true;
  app->simulation.speed = 2000;
  app->simulation.ids = {7};
  raiseInNextFrame(GpuMemoryError("out of video memory"));
  frame();
  EXPECT_TRUE(app->crashReport.pendingReports.empty());
  EXPECT_EQ(app->settings.simResolution, 2048);
  EXPECT_TRUE(app->settings.simResolutionChosen);
  EXPECT_EQ(app->simulation.speed, 8000);
  EXPECT_TRUE(app->simulation.speedScaled);
  EXPECT_FALSE(app->simulation.playing);
  EXPECT_TRUE(app->simulation.ids.empty());
  EXPECT_EQ(app->simulation.notice,
            "The graphics memory ran out at Very high (4096), so the resolution went down to High "
            "(2048). Play or Preview again to see the stock at it.");
  EXPECT_EQ(statusLineText(*app),
            "Graphics memory full at Very high (4096): the stock resolution went down to High "
            "(2048)");
  EXPECT_TRUE(app->crashReport.caughtErrorTimes.empty());
  EXPECT_FALSE(app->messageBox.window->open);
  frame();  // the loop goes on
  EXPECT_FALSE(next);
}

// The machine view's job preview stock holds graphics memory as well: it is dropped with the
// preview's, to be built again at the lower resolution.
TEST_F(FrameErrorTest, AGpuOutOfMemoryDropsTheMachineViewsJobPreviewStock) {
  app->settings.simResolution = 2048;
  app->machine.jobPreviewSim = newStockSim({0, 0}, 100, 50, 0, 10, 256);
  app->machine.jobPreviewReady = true;
  app->machine.jobPreviewKey = "job";
  app->view3D.jobSim = newStockSim({0, 0}, 100, 50, 0, 10, 256);
  app->view3D.jobSimShown = true;
  raiseInNextFrame(GpuMemoryError("out of video memory"));
  frame();
  EXPECT_TRUE(app->crashReport.pendingReports.empty());
  EXPECT_EQ(app->settings.simResolution, 1536);
  EXPECT_FALSE(app->machine.jobPreviewSim);
  EXPECT_FALSE(app->machine.jobPreviewReady);
  EXPECT_TRUE(app->machine.jobPreviewKey.empty());
  EXPECT_FALSE(app->view3D.jobSim);
  EXPECT_FALSE(app->view3D.jobSimShown);
}

// At the lowest preset, or with no simulation in use, the error is reported as any other.
TEST_F(FrameErrorTest, AGpuOutOfMemoryItCannotHelpIsReported) {
  struct Case {
    std::int64_t resolution;
    bool playing;
  };
  for (const Case c : {Case{768, true}, Case{4096, false}}) {
    app->settings.simResolution = c.resolution;
    app->simulation.playing = c.playing;
    app->crashReport.caughtErrorTimes.clear();
    app->crashReport.pendingReports.clear();
    raiseInNextFrame(GpuMemoryError("out of video memory"));
    frame();
    ASSERT_EQ(app->crashReport.pendingReports.size(), 1u) << c.resolution;
    EXPECT_EQ(app->crashReport.pendingReports[0].report.message, "out of video memory");
    EXPECT_EQ(app->settings.simResolution, c.resolution);
    EXPECT_EQ(app->crashReport.caughtErrorTimes.size(), 1u);
    clock.now += 30;
  }
}

// A frame that fails every time for the same cause is one error: reported once, and the run goes
// on however often it repeats; another cause is reported and counted as before.
TEST_F(FrameErrorTest, TheSameErrorEveryFrameIsReportedOnceAndNeverEndsTheRun) {
  for (int i = 0; i < 12; ++i) {
    raiseInNextFrame(GpuMemoryError("The GPU is out of memory, for a texture of 1000 x 786"));
    frame();
  }
  EXPECT_EQ(app->crashReport.pendingReports.size(), 1u);
  EXPECT_EQ(app->crashReport.caughtErrorTimes.size(), 1u);
  raiseInNextFrame(std::runtime_error("another"));
  frame();
  EXPECT_EQ(app->crashReport.pendingReports.size(), 2u);
  EXPECT_EQ(app->crashReport.caughtErrorTimes.size(), 2u);
}

// Out of memory in the 3D view with no simulation to make smaller: its targets lose their
// multisampling, then half their size, each step said in the status line; only then is the error
// reported.
TEST_F(FrameErrorTest, AGpuOutOfMemoryInThe3DViewMakesItsTargetsSmallerFirst) {
  app->settings.simResolution = 768;
  app->view.activeView = 1;
  for (const char* said : {"Graphics memory full: the 3D view draws without multisampling",
                           "Graphics memory full: the 3D view draws at half its size"}) {
    raiseInNextFrame(GpuMemoryError("out of video memory"));
    frame();
    EXPECT_TRUE(app->crashReport.pendingReports.empty());
    EXPECT_EQ(statusLineText(*app), said);
  }
  EXPECT_EQ(app->view3D.gpuMemoryStep, 2);
  raiseInNextFrame(GpuMemoryError("out of video memory"));
  frame();
  EXPECT_EQ(app->crashReport.pendingReports.size(), 1u);
}

TEST_F(FrameErrorTest, TwoErrorsASecondApartAreBothReportedAndAThirdWithinTwentySecondsEndsTheRun) {
  raiseInNextFrame(std::runtime_error("first"));
  frame();
  raiseInNextFrame(std::runtime_error("second"));
  frame();
  ASSERT_EQ(app->crashReport.pendingReports.size(), 2u);
  EXPECT_EQ(app->crashReport.pendingReports[0].report.message, "second");
  EXPECT_EQ(app->crashReport.pendingReports[1].report.message, "first");
  EXPECT_EQ(statusLineText(*app),
            "Torlen hit an error and kept running: std::runtime_error: second");
  raiseInNextFrame(std::runtime_error("third"));
  clock.now += 1;
  app->redrawRequest = true;
  EXPECT_THROW(mainLoop(*app, loop), std::runtime_error);
}

TEST_F(FrameErrorTest, ErrorsTwentySecondsApartNeverEndTheRun) {
  for (int i = 0; i < 4; ++i) {
    raiseInNextFrame(std::runtime_error("again"));
    frame();
    clock.now += 20;
  }
  EXPECT_EQ(app->crashReport.caughtErrorTimes.size(), 1u);
}

TEST_F(FrameErrorTest, ALostDeviceEndsTheRun) {
  raiseInNextFrame(GpuLostError("device lost"));
  clock.now += 1;
  app->redrawRequest = true;
  EXPECT_THROW(mainLoop(*app, loop), GpuLostError);
}

// One frame as the loop draws it, read back before it is presented; false when it failed.
bool drawnFrame(AppState& app, std::vector<std::uint8_t>& pixels) {
  OsWindow& window = *app.window;
  makeWindowCurrent(window);
  const Color& background = app.ui->theme.disabledFill;
  beginWindowFrame(window.width, window.height, background.r, background.g, background.b, 1, true);
  try {
    runFrame(app, 1.0 / 60);
  } catch (...) {
    EXPECT_TRUE(recoverFromFrameError(app, std::current_exception()));
    return false;
  }
  pixels.resize(static_cast<std::size_t>(window.width * window.height * 4));
  readScreenPixels(0, 0, window.width, window.height, pixels);
  return true;
}

TEST_F(FrameErrorTest, TheFrameAfterAnErrorDrawsAsAFrameWithoutOne) {
  std::vector<std::uint8_t> clean, after;
  // The error comes from inside a floating window.
  trigger = "Tell me about new major versions";
  app->settings.ownWindows = false;
  app->dialogWindows.preferences->open = true;
  ASSERT_TRUE(drawnFrame(*app, clean));
  ASSERT_TRUE(drawnFrame(*app, clean));
  ASSERT_TRUE(drawnFrame(*app, clean));

  raiseInNextFrame(std::runtime_error("halfway"));
  EXPECT_FALSE(drawnFrame(*app, after));
  // The report it made is dropped, so that its window does not cover the comparison.
  dismissCurrentReport(*app);
  EXPECT_EQ(app->ui->windowStack.size(), 0u);
  EXPECT_EQ(app->ui->idStack.size(), 0u);
  // The report's status message aside, the frames after must equal the clean one.
  app->statusMessage.clear();
  app->ui->labelHook = nullptr;
  // A floating window missed in a frame is placed anew and shows again from the frame after.
  ASSERT_TRUE(drawnFrame(*app, after));
  ASSERT_TRUE(drawnFrame(*app, after));
  ASSERT_EQ(after.size(), clean.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < clean.size(); ++i) differing += clean[i] != after[i];
  EXPECT_EQ(differing, 0u);
}

}  // namespace
}  // namespace torlen
