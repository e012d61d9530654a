// Oracles: the simulated controller at the far end of a TCP connection and of a socat
// pseudo-terminal pair, recording every byte it receives and the path it drives; shapely measures
// that path against the avoid areas grown by the tool radius.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>

#include "geometry/path/shapes.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/machinejobs_rig.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "machinejobs/probing/probing.h"
#include "platform/platform.h"
#include "support/loopback.h"
#include "toolpaths/motion/motion.h"
#include "tools/tool.h"
#include "ui/core/context.h"

namespace torlen {
namespace {

using test::MachineRig;

struct GuardRow {
  const char* name;
  bool connected;
  JobState job;
  MachineState state;
  // What each kind of command gets: "" sent, else the refusal shown ("-" refused silently).
  const char* jog;
  const char* gcode;
  const char* home;
  const char* unlock;
};

struct GuardCommand {
  const char* name;
  MachineAction kind;
  const char* sent;  // what the peer then receives
  std::function<void(AppState&)> run;
};

void fakeGuardState(AppState& app, const GuardRow& row) {
  ControllerState& c = app.machine.controller;
  c.conn = row.connected ? csConnected : csDisconnected;
  c.job = row.job;
  c.status.state = row.state;
}

TEST(MachineGuard, EachCommandIsSentOrRefusedByTheControllersState) {
  const GuardRow rows[] = {
      {"not connected", false, jsIdle, msIdle, "-", "-", "-", "-"},
      {"running", true, jsRunning, msRun, "-", "Still running a job; please wait",
       "Still running a job; please wait", "Still running a job; please wait"},
      {"stopping", true, jsStopping, msIdle, "-", "Still running a job; please wait",
       "Still running a job; please wait", "Still running a job; please wait"},
      {"paused in hold", true, jsPaused, msHold, "-", "Not sent: the machine is Hold",
       "Not sent: the machine is Hold", "Not sent: the machine is Hold"},
      {"alarm", true, jsIdle, msAlarm, "-",
       "The machine is in alarm: unlock ($X) or home ($H) first", "", ""},
      {"jog", true, jsIdle, msJog, "", "Still moving; please wait", "Still moving; please wait",
       "Still moving; please wait"},
      {"door", true, jsIdle, msDoor, "-", "Not sent: the machine is Door",
       "Not sent: the machine is Door", "Not sent: the machine is Door"},
      {"paused at rest", true, jsPaused, msIdle, "", "", "", ""},
      {"idle", true, jsIdle, msIdle, "", "", "", ""},
  };
  const GuardCommand commands[] = {
      {"jog step", maJog, "$J=G91 G21 X0.1 F", [](AppState& a) { jogStep(a, 1, 0, 0); }},
      {"hold-to-jog", maJog, "$J=G91 G21 Y", [](AppState& a) { jogContinuous(a, 0, 1, 0); }},
      {"move to", maJog, "$J=G90 G21 X2 F", [](AppState& a) { moveAxisTo(a, 0, 2); }},
      {"go to zero", maGcode, "G0 X0 Y0\n", goToZero},
      {"frame job", maGcode, "G0 X100 Y0\n", frameJob},
      {"zero Z", maGcode, "G10 L20 P0 Z0\n$#\n",
       [](AppState& a) {
         const std::int64_t z[] = {2};
         setWorkZero(a, z);
       }},
      {"origin at the tool", maGcode, "G10 L20 P0 X0 Y0\n", setOriginAtTool},
      {"spindle on", maGcode, "M4 S1000\n", [](AppState& a) { spindleOn(a, false); }},
      {"spindle off", maGcode, "M5\n", spindleOff},
      {"macro", maGcode, "G4 P0.01\n",
       [](AppState& a) { runMacro(a, currentMachineProfile(a).macros[0]); }},
      {"probe Z", maGcode, "G38.2 Z-25 F100\n", startZProbe},
      {"home", maHome, "$H\n", homeMachine},
      {"unlock", maUnlock, "$X\nG90\n", unlockMachine},
  };
  test::SimPeerRig t(20);
  AppState& app = t.rig.app;
  ASSERT_TRUE(t.peer && t.rig.connected());
  app.machines[0].macros = {{"Dwell", "G4 P0.01 (a short one)\n\n; nothing\n"}};
  app.machine.spindleSpeed = 1000;
  MachineJob job;
  job.program = {"G0 X0"};
  job.bounds = {0, 0, -5, 100, 50, 10};
  job.cutBounds = {0, 0, -5, 100, 50, 0};
  app.machine.machineJob = job;

  for (const GuardRow& row : rows) {
    std::vector<const GuardCommand*> refused;
    ASSERT_TRUE(t.idle()) << row.name;
    const std::size_t before = t.peer->bytes().size();
    for (const GuardCommand& command : commands) {
      const char* wanted = command.kind == maJog     ? row.jog
                           : command.kind == maGcode ? row.gcode
                           : command.kind == maHome  ? row.home
                                                     : row.unlock;
      if (std::string(wanted).empty()) continue;
      fakeGuardState(app, row);
      app.statusMessage.clear();
      command.run(app);
      const std::string shown = std::string(wanted) == "-" ? "" : wanted;
      EXPECT_EQ(app.statusMessage, shown) << row.name << ": " << command.name;
      refused.push_back(&command);
    }
    // Whatever was posted has reached the peer by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(t.linesAfter(before), "") << row.name;

    for (const GuardCommand& command : commands) {
      const char* wanted = command.kind == maJog     ? row.jog
                           : command.kind == maGcode ? row.gcode
                           : command.kind == maHome  ? row.home
                                                     : row.unlock;
      if (!std::string(wanted).empty()) continue;
      ASSERT_TRUE(t.idle()) << row.name << ": " << command.name;
      const std::size_t from = t.peer->bytes().size();
      fakeGuardState(app, row);
      command.run(app);
      const bool arrived = t.rig.framesUntil(
          [&] { return t.linesAfter(from).find(command.sent) != std::string::npos; });
      EXPECT_TRUE(arrived) << row.name << ": " << command.name << " sent " << t.linesAfter(from);
      if (command.kind == maJog) jogCancel(app);
    }
  }
}

// The job's end position, run straight through or with a pause at which the machine is jogged.
SimPoint resumedJobEnd(bool pause, bool jog) {
  MachineRig rig;
  AppState& app = rig.app;
  app.doc = newDocument();
  rig.connectDemo();
  EXPECT_TRUE(rig.connected());
  std::vector<std::string> program = {"G21 G90", "G0 Z2", "G1 X10 F3000"};
  if (pause) program.push_back("M0");
  for (const char* line : {"G91", "G1 X5 Y5", "G90"}) program.emplace_back(line);
  MachineJob job;
  job.name = "resume";
  makeJobLines(job, program, {}, {}, true, true, false);
  indexMachineJob(job, 3000, MotionLimits{});
  app.machine.machineJob = job;
  postStartJob(app.machine.machineJob.program, 1, rig.link);
  auto at = [&](double x, double y, double z) {
    const auto& p = app.machine.controller.status.workPos;
    return machineState(app) == msIdle && std::abs(p[0] - x) < 0.001 &&
           std::abs(p[1] - y) < 0.001 && std::abs(p[2] - z) < 0.001;
  };
  if (pause) {
    EXPECT_TRUE(rig.framesUntil([&] { return jobPausedAtRest(app) && at(10, 0, 2); }));
    if (jog) {
      EXPECT_TRUE(jogBy(app, {0, 30, 8}, 3000));
      EXPECT_TRUE(rig.framesUntil([&] { return at(10, 30, 10); }));
      for (int i = 0; i < 3; ++i) rig.frame();
    }
    resumeJob(app);
  }
  EXPECT_TRUE(rig.framesUntil([&] { return app.machine.lastJob == jsDone; }));
  EXPECT_TRUE(rig.framesUntil([&] { return machineState(app) == msIdle; }));
  const auto& p = app.machine.controller.status.workPos;
  return {p[0], p[1], p[2]};
}

TEST(Resume, AJobMovedAtAPauseGoesOnFromWhereItStopped) {
  const SimPoint straight = resumedJobEnd(false, false);
  EXPECT_NEAR(straight[0], 15, 0.001);
  EXPECT_NEAR(straight[1], 5, 0.001);
  const SimPoint jogged = resumedJobEnd(true, true);
  for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(jogged[axis], straight[axis], 0.01) << axis;
}

TEST(Jogging, HoldToJogEndsWhenTheWindowLosesTheFocusOrIsMinimised) {
  for (const char* how : {"focus", "minimised"}) {
    MachineRig rig;
    AppState& app = rig.app;
    app.ui = std::make_shared<UiContext>();
    app.window = std::make_shared<OsWindow>();
    app.window->width = 800;
    app.window->height = 600;
    app.ui->buttonsHeld[0] = true;
    app.machine.heldJogButton = 7;
    app.machine.jogPending = true;
    rig.frame();
    EXPECT_EQ(app.machine.heldJogButton, 7);  // still held
    if (std::string(how) == "focus")
      app.window->focused = false;
    else
      app.window->width = app.window->height = 0;
    rig.frame();  // X sends no release now: the jog ends anyway
    EXPECT_EQ(app.machine.heldJogButton, 0) << how;
    EXPECT_FALSE(app.machine.jogPending) << how;
  }
}

}  // namespace
}  // namespace torlen
