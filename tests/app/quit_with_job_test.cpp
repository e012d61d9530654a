// Quitting, opening a project and leaving the screen while the demo controller (the simulated
// controller inside the link's I/O thread, std::thread) streams a long job.

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "app/loop/loop_steps.h"
#include "app_fixture.h"
#include "dialogs/app/app_dialogs.h"
#include "dialogs/common/common.h"
#include "machine/grblprotocol/grblprotocol.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "platform/desktop/desktop_steps.h"
#include "platform/dialogs/dialogs_steps.h"
#include "support/test_support.h"
#include "support/x_server.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

using namespace std::chrono_literals;
using test::AppTest;

// Several minutes of cutting with the spindle and the flood coolant on.
const std::vector<std::string> kLongJob = {"G21 G90",    "M3 S12000",  "M8",    "G1 X200 F300",
                                           "G1 Y150",    "G1 X0",      "G1 Y0", "G1 X200 Y150",
                                           "G1 X0 Y150", "G1 X200 Y0", "M9",    "M5"};

class QuitWithJobTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // No portal and no zenity: the job file is asked for in the program's own chooser.
    noBus.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/torlen-test-bus");
    noZenity.emplace("PATH", emptyBin.path().string());
    forgetDialogBackend();
    takeConsoleLines();  // what earlier cases left
    ConnectionParams demo;
    demo.demo = true;
    postConnect(demo);
    waitFor("connected and idle", [](const ControllerState& s) {
      return s.conn == csConnected && s.status.state == msIdle && s.settingsVersion > 0;
    });
    // The job the state shows is the one the link runs, so that it can be saved.
    app->machine.machineJob = {};
    app->machine.machineJob.name = "long";
    makeJobLines(app->machine.machineJob, kLongJob, {}, {}, true, true, false);
    indexMachineJob(app->machine.machineJob, 3000, MotionLimits{});
    postStartJob(app->machine.machineJob.program, 1);
    waitFor("cutting", [](const ControllerState& s) {
      return s.job == jsRunning && s.status.state == msRun && s.status.spindle > 0;
    });
    ASSERT_EQ(machineJobState(*app), 1);
  }

  void TearDown() override {
    noZenity.reset();
    noBus.reset();
    forgetDialogBackend();
    AppTest::TearDown();
  }

  // Waits for the link's state, running the frame's machine phase on the way.
  template <class Predicate>
  ControllerState waitFor(const char* what, Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
      ControllerState s = controllerSnapshot();
      runStateMonitor(*app);  // a copy at least as new as s
      if (done(s)) return s;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "timed out waiting until " << what << "; job " << jobStateText(s.job);
        return s;
      }
      std::this_thread::sleep_for(2ms);
    }
  }

  // The frame's part of quitting with a job, once every 10 ms, until done or 20 s have passed.
  template <class Predicate>
  void stepUntil(const char* what, Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "timed out waiting until " << what << "; quit state "
                      << app->unsavedPrompt.quitWithJob;
        return;
      }
      runStateMonitor(*app);
      quitWithRunningJob(*app);
      std::this_thread::sleep_for(10ms);
    }
  }

  // The question answered as its window answers: the window closes.
  void answer(std::string_view choice) {
    app->unsavedPrompt.jobQuestion->open = false;
    answerJobQuestion(*app, choice);
  }

  void holdUntilTheFileIsAsked() {
    app->statusMessage.clear();
    answer("save");
    EXPECT_EQ(app->unsavedPrompt.quitWithJob, 1);
    stepUntil("the job file is asked for", [&] { return app->unsavedPrompt.quitWithJob == 2; });
    EXPECT_TRUE(fileChooserOpen(*app));
    EXPECT_EQ(app->fileChooser.kind, foSaveJob);
    EXPECT_EQ(machineJobState(*app), 2);
    heldAt = waitFor("the machine held", [](const ControllerState& s) {
               return s.status.state == msHold && s.status.hasFeed && s.status.feed == 0;
             }).status;
  }

  // The job file written by the job file worker, whose result moves the state on to 4.
  void jobFileWritten() {
    const auto path = test::AppEnvironment::home() / "rest.torlenjob";
    std::filesystem::remove(path);
    jobFileChosen(*app, path.string());
    EXPECT_EQ(app->unsavedPrompt.quitWithJob, 3);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (app->unsavedPrompt.quitWithJob == 3 && std::chrono::steady_clock::now() < deadline) {
      runStateMonitor(*app);
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(app->unsavedPrompt.quitWithJob, 4);
    EXPECT_EQ(statusLineText(*app),
              "Job saved to rest.torlenjob; Load saved job... carries on from the point");
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(machineJobState(*app), 2);  // still held: the quit flow decides what comes next
  }

  // After the machine is stopped for the end: the last report before the link went shows the
  // spindle and the coolant off, at the position the hold kept.
  void expectStoppedWhereItHeld() {
    stopMachineForExit(*app);
    MachineStatus last;
    bool found = false, disconnected = false;
    // The console as the machine phase took it, then what came after.
    std::vector<ConsoleLine> console(app->machine.consoleLines.begin(),
                                     app->machine.consoleLines.end());
    for (ConsoleLine& line : takeConsoleLines()) console.push_back(std::move(line));
    for (const ConsoleLine& line : console) {
      if (line.text == "Disconnected") disconnected = true;
      if (disconnected || line.kind != clReceived || !line.isPoll) continue;
      last = parseStatusReport(line.text, false);
      found = true;
    }
    EXPECT_TRUE(disconnected);
    ASSERT_TRUE(found);
    EXPECT_NE(last.state, msRun);
    EXPECT_NE(last.state, msHold);
    EXPECT_EQ(last.spindle, 0);
    for (char accessory : {'S', 'C', 'F', 'M'})
      EXPECT_EQ(last.accessories.find(accessory), std::string::npos) << last.accessories;
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_NEAR(last.machinePos[axis], heldAt.machinePos[axis], 1e-3) << axis;
    EXPECT_EQ(controllerSnapshot().conn, csDisconnected);
  }

  MachineStatus heldAt;
  test::TempDir emptyBin;
  std::optional<test::ScopedEnv> noBus, noZenity;
};

TEST_F(QuitWithJobTest, SaveThenCancelKeepsTheJobHeldAndTorlenOpen) {
  closeJobAsking(*app, "quit", false);
  EXPECT_TRUE(app->unsavedPrompt.jobQuestion->open);
  EXPECT_FALSE(app->quitRequested);
  holdUntilTheFileIsAsked();
  app->fileChooser.window->open = false;  // the chooser cancelled, no path chosen
  quitWithRunningJob(*app);
  EXPECT_EQ(app->unsavedPrompt.quitWithJob, 0);
  EXPECT_EQ(statusLineText(*app), "Not saved: the job is held and Torlen stays open");
  EXPECT_EQ(machineJobState(*app), 2);
  EXPECT_FALSE(app->quitRequested);
  expectStoppedWhereItHeld();
}

TEST_F(QuitWithJobTest, SaveWithAFileWhileQuittingQuitsWithoutASecondQuestion) {
  closeJobAsking(*app, "quit", false);
  holdUntilTheFileIsAsked();
  jobFileWritten();
  quitWithRunningJob(*app);
  EXPECT_TRUE(app->quitRequested);
  EXPECT_FALSE(app->unsavedPrompt.jobQuestion->open);
  EXPECT_FALSE(app->unsavedPrompt.question->open);
  // The shutdown finds the job held and stops it before the link goes.
  EXPECT_TRUE(jobActive(*app));
  expectStoppedWhereItHeld();
}

TEST_F(QuitWithJobTest, SaveWhileOpeningAProjectStopsTheHeldJobThenOpens) {
  closeJobAsking(*app, "open:/tmp/sign.torlen", false);
  EXPECT_TRUE(app->unsavedPrompt.jobQuestion->open);
  holdUntilTheFileIsAsked();
  jobFileWritten();
  quitWithRunningJob(*app);
  EXPECT_EQ(app->unsavedPrompt.quitWithJob, 5);
  stepUntil("the project is opened", [&] { return app->unsavedPrompt.quitWithJob == 0; });
  EXPECT_FALSE(jobActive(*app));
  EXPECT_EQ(app->calcQueue.openFileName, "sign.torlen");  // the open was handed on
  EXPECT_FALSE(app->quitRequested);
  waitFor("disconnected", [](const ControllerState& s) { return s.conn == csDisconnected; });
  expectStoppedWhereItHeld();
}

TEST_F(QuitWithJobTest, StopWhileOpeningOpensOnlyAfterTheJobEndedAndTheMachineIsDisconnected) {
  closeJobAsking(*app, "open:/tmp/sign.torlen", false);
  app->statusMessage.clear();
  answer("stop");
  EXPECT_EQ(app->unsavedPrompt.quitWithJob, 5);
  bool openedEarly = false;
  stepUntil("the project is opened", [&] {
    if (jobActive(*app) && !statusLineText(*app).empty()) openedEarly = true;
    return app->unsavedPrompt.quitWithJob == 0;
  });
  EXPECT_FALSE(openedEarly);
  EXPECT_EQ(app->calcQueue.openFileName, "sign.torlen");  // the open was handed on
  const ControllerState s =
      waitFor("disconnected", [](const ControllerState& s) { return s.conn == csDisconnected; });
  EXPECT_EQ(s.conn, csDisconnected);
}

TEST_F(QuitWithJobTest, StopWhileQuittingQuitsAtOnceAndTheShutdownStopsTheMachine) {
  closeJobAsking(*app, "quit", false);
  const MachineStatus cutting = controllerSnapshot().status;
  answer("stop");
  EXPECT_TRUE(app->quitRequested);
  heldAt = waitFor("the stop's hold", [](const ControllerState& s) {
             return s.status.state == msHold || s.job == jsStopped;
           }).status;
  if (heldAt.state != msHold) heldAt = cutting;
  stopMachineForExit(*app);
  EXPECT_FALSE(jobActive(*app));
  EXPECT_EQ(controllerSnapshot().conn, csDisconnected);
}

TEST_F(QuitWithJobTest, LeavingTheScreenHoldsTheJobAndTheJobRequestsPauseResumeAndStop) {
  InputEvent left;
  left.kind = ieLeftScreen;
  handleLoopEvent(*app, left);
  EXPECT_EQ(statusLineText(*app), "Torlen left the screen: the job is held (Resume carries on)");
  waitFor("held", [](const ControllerState& s) { return s.job == jsPaused; });

  InputEvent request;
  request.kind = ieJobRequest;
  request.value = 2;
  handleLoopEvent(*app, request);
  waitFor("running again", [](const ControllerState& s) { return s.job == jsRunning; });
  request.value = 1;
  handleLoopEvent(*app, request);
  waitFor("paused", [](const ControllerState& s) { return s.job == jsPaused; });
  request.value = 3;
  handleLoopEvent(*app, request);
  waitFor("stopped", [](const ControllerState& s) { return s.job == jsStopped; });
}

TEST_F(QuitWithJobTest, ThePauseKeyHoldsAndShiftPauseStopsWhateverHasTheFocus) {
  app->ui->focusId = 12345;  // a text field has the keyboard
  InputEvent key;
  key.kind = ieKeyDown;
  key.key = keyPause;
  handleLoopEvent(*app, key);
  waitFor("held", [](const ControllerState& s) { return s.job == jsPaused; });
  key.mods = keyModShift;
  handleLoopEvent(*app, key);
  waitFor("stopped", [](const ControllerState& s) { return s.job == jsStopped; });
  EXPECT_EQ(app->ui->focusId, 12345u);
}

TEST_F(QuitWithJobTest, AnErrorThatEndsTheRunStopsTheMachineFirst) {
  // What runProgram does before an error leaves it.
  stopMachineForExit(*app);
  EXPECT_FALSE(jobActive(*app));
  EXPECT_EQ(controllerSnapshot().conn, csDisconnected);
  bool stopped = false;
  for (const ConsoleLine& line : takeConsoleLines())
    if (!line.isPoll && line.kind == clReceived && line.text.find("Grbl") != std::string::npos)
      stopped = true;  // the greeting after the reset
  EXPECT_TRUE(stopped);
}

// The Machine page's "While a job runs" as the shell holds it while the job streams. Oracles:
// python-dbusmock's logind on a system bus and a mocked desktop screen saver on a user bus,
// each a dbus-daemon of the test's own, with their call logs.
TEST_F(QuitWithJobTest, TheJobHoldsOffWhatWhileAJobRunsSays) {
  test::ScopedEnv path("PATH", "/usr/bin:/bin");  // the buses and the mocks start through sh
  test::TempDir buses;
  std::vector<int> pids;
  const auto busAt = [&](const std::string& name) {
    const std::string socket = (buses.path() / name).string();
    pids.push_back(
        test::startProgram("/usr/bin/dbus-daemon --session --nofork --nopidfile "
                           "--address=unix:path=" +
                           socket));
    EXPECT_TRUE(test::waitUntil([&] { return std::filesystem::exists(socket); }));
    return "unix:path=" + socket;
  };
  const std::string system = busAt("system"), session = busAt("session");
  test::ScopedEnv systemEnv("DBUS_SYSTEM_BUS_ADDRESS", system);
  test::ScopedEnv sessionEnv("DBUS_SESSION_BUS_ADDRESS", session);
  const auto send = [](const std::string& bus, const std::string& rest) {
    return test::runCommand("/usr/bin/dbus-send --print-reply --bus=" + bus + " " + rest + " 2>&1")
        .output;
  };
  const auto mock = [&](const std::string& bus, const std::string& args,
                        const std::string& service) {
    const std::filesystem::path log = buses.path() / (service + ".log");
    pids.push_back(test::startProgram(
        "env DBUS_SESSION_BUS_ADDRESS=" + bus + " DBUS_SYSTEM_BUS_ADDRESS=" + bus + " " +
        test::kSystemPython + " -m dbusmock -l " + test::shellQuote(log.string()) + " " + args));
    EXPECT_TRUE(test::waitUntil([&] {
      return send(bus,
                  "--dest=org.freedesktop.DBus /org/freedesktop/DBus "
                  "org.freedesktop.DBus.NameHasOwner string:" +
                      service)
                 .find("boolean true") != std::string::npos;
    })) << "python-dbusmock did not start";
    return log;
  };
  const std::filesystem::path logind = mock(system, "--system -t logind", "org.freedesktop.login1");
  const std::filesystem::path saver =
      mock(session,
           "--session org.freedesktop.ScreenSaver /org/freedesktop/ScreenSaver "
           "org.freedesktop.ScreenSaver",
           "org.freedesktop.ScreenSaver");
  struct Method {
    const char *name, *in, *out, *code;
  };
  for (const Method& m :
       {Method{"Inhibit", "ss", "u", "ret = 77"}, Method{"UnInhibit", "u", "", ""}})
    EXPECT_EQ(
        send(session,
             std::string("--dest=org.freedesktop.ScreenSaver /org/freedesktop/ScreenSaver "
                         "org.freedesktop.DBus.Mock.AddMethod string:org.freedesktop.ScreenSaver "
                         "string:") +
                 m.name + " string:" + m.in + " string:" + m.out + " " +
                 test::shellQuote(std::string("string:") + m.code))
            .find("Error"),
        std::string::npos)
        << m.name;
  const auto logOf = [](const std::filesystem::path& path) {
    if (!std::filesystem::exists(path)) return std::string();
    const Bytes bytes = test::readFile(path);
    return std::string(bytes.begin(), bytes.end());
  };
  forgetKeepAwake();

  ASSERT_TRUE(jobActive(*app));
  app->settings.jobAwake = 1;
  updateKeepAwake(*app);
  EXPECT_NE(logOf(logind).find("Inhibit \"sleep"), std::string::npos) << logOf(logind);
  EXPECT_EQ(logOf(saver).find(" Inhibit "), std::string::npos) << logOf(saver);
  app->settings.jobAwake = 2;
  updateKeepAwake(*app);
  EXPECT_NE(logOf(saver).find(" Inhibit "), std::string::npos) << logOf(saver);

  forgetKeepAwake();
  for (auto it = pids.rbegin(); it != pids.rend(); ++it) test::stopProgram(*it);
}

}  // namespace
}  // namespace torlen
