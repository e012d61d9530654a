// Oracle: the simulated controller, connected in process through the real controller link and
// driven by frames of the run-state monitor.
#include "machinejobs/machinecontrol/machinecontrol.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/bytes.h"
#include "base/date_text.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/machinejobs_rig.h"
#include "support/loopback.h"
#include "toolpaths/machining_time.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using test::MachineRig;

// A job of plain program lines, pause points where a line is an M0.
MachineJob programJob(const std::vector<std::string>& text) {
  MachineJob job;
  job.name = "test";
  makeJobLines(job, text, {}, {}, true, true, false);
  indexMachineJob(job, 3000, MotionLimits{});
  return job;
}

void startRigJob(MachineRig& rig, const std::vector<std::string>& text) {
  rig.app.machine.machineJob = programJob(text);
  postStartJob(rig.app.machine.machineJob.program, 1, rig.link);
}

TEST(MachineProfiles, CurrentProfileIsAddedOrClamped) {
  MachineRig rig;
  AppState& app = rig.app;
  app.machine.selectedMachine = 3;
  EXPECT_EQ(currentMachineProfile(app).name, "My machine");
  EXPECT_EQ(app.machines.size(), 1u);
  EXPECT_EQ(app.machine.selectedMachine, 0);
  app.machines = {newMachineProfile("A"), newMachineProfile("B")};
  app.machine.selectedMachine = 7;
  EXPECT_EQ(currentMachineProfile(app).name, "B");
  EXPECT_EQ(app.machine.selectedMachine, 1);
  app.machine.selectedMachine = -4;
  EXPECT_EQ(currentMachineProfile(app).name, "A");
}

// The estimate follows the answered lines, leaves the current line out while paused, and
// belongs only to the program being streamed.
TEST(RemainingJobSeconds, FollowsTheAnsweredLinesOfTheStreamedProgram) {
  MachineRig rig;
  AppState& app = rig.app;
  app.machine.machineJob.lineSeconds = {10, 20, 30};
  ControllerState& c = app.machine.controller;
  c.jobTotal = 3;
  c.jobAcked = 1;
  c.sinceAck = 2;
  c.jobElapsed = 12;
  struct Case {
    JobState state;
    double paused;
    std::int64_t total;
    double left;
  };
  for (const Case k :
       {Case{jsRunning, 0, 3, 18}, Case{jsStopping, 0, 3, 18}, Case{jsPaused, 2, 3, 20},
        Case{jsIdle, 0, 3, -1}, Case{jsRunning, 0, 4, -1}}) {
    c.job = k.state;
    c.jobPaused = k.paused;
    c.jobTotal = k.total;
    EXPECT_DOUBLE_EQ(remainingJobSeconds(app), k.left) << k.state << " " << k.total;
  }
}

// The new tool is shown up to the first segment of the lines from the next one to send, or to
// the end when none makes a segment; the prompt is cleared either way.
TEST(ToolChange, ContinuingShowsTheNewToolUpToTheNextLinesFirstSegment) {
  MachineRig rig;
  MachineSideState& m = rig.app.machine;
  m.machineJob.programLines = {0, 1, 3, 4};
  m.lineFirstSegment = {0, -1, -1, -1, 7};
  struct Case {
    std::int64_t sent, until;
  };
  for (const Case k : {Case{1, 7}, Case{2, 7}, Case{9, 0}}) {
    m.controller.jobSent = k.sent;
    m.tcTool = newTool("6 mm", tkEndMill, 6);
    m.tcProbeState = 2;
    m.tcProbing = true;
    continueAfterToolChange(rig.app);
    ASSERT_TRUE(m.shownTool);
    EXPECT_EQ(m.shownTool->name, "6 mm");
    EXPECT_EQ(m.shownToolUntil, k.until) << "sent " << k.sent;
    EXPECT_FALSE(m.tcTool);
    EXPECT_EQ(m.tcProbeState, 0);
    EXPECT_FALSE(m.tcProbing);
  }
  m.lineFirstSegment = {0, -1, -1, -1, -1};
  m.controller.jobSent = 3;
  m.tcTool = newTool("3 mm", tkEndMill, 3);
  continueAfterToolChange(rig.app);
  EXPECT_EQ(m.shownToolUntil, -1);
}

TEST(MachineProfiles, StartUpAddsTheDemosOnceAndSelectsTheLastMachine) {
  MachineRig rig;
  AppState& app = rig.app;
  app.settings.lastMachine = "Demo Laser";
  initMachineSide(app);
  ASSERT_EQ(app.machines.size(), 3u);  // "My machine" and the two demos
  EXPECT_EQ(app.machines[app.machine.selectedMachine].name, "Demo Laser");
  EXPECT_TRUE(app.settings.demoMachinesAdded);
  EXPECT_TRUE(std::filesystem::exists(rig.dir / "machines.json"));
  EXPECT_TRUE(app.machine.switchToMachineView);
  EXPECT_TRUE(app.machine.consoleView);

  app.machines.pop_back();
  commitMachines(app);
  initMachineSide(app);  // the demos were added before: a removed one stays removed
  EXPECT_EQ(app.machines.size(), 2u);
}

TEST(MachineProfiles, AFailedWriteOfTheMachinesFileIsShown) {
  MachineRig rig;
  AppState& app = rig.app;
  // A file where the settings folder should be: nothing can be written below it.
  const std::filesystem::path blocker = rig.dir / "blocker";
  test::writeFile(blocker, Bytes{'x'});
  app.settingsDir = blocker.string();
  app.machines = {newMachineProfile("Router")};
  commitMachines(app);
  // Said once each: the profiles first, then the settings that name the machine.
  EXPECT_EQ(app.messageBox.text, "Can't save the machine profiles: cannot create folder " +
                                     blocker.string() +
                                     ": Not a directory. Your changes are kept in this session; "
                                     "free space and try again.");
  EXPECT_TRUE(app.statusMessage.starts_with("Can't save the settings: ")) << app.statusMessage;
  commitMachines(app);
  EXPECT_EQ(app.messageBox.waiting.size(), 1u);
  EXPECT_EQ(app.machines.size(), 1u);  // the profiles in memory stay
}

TEST(Connecting, ConnectingTextsAndRefusals) {
  struct Case {
    ConnectionKind conn;
    const char* port;
    const char* shown;
  };
  const Case cases[] = {
      {ckDemo, "", "Connecting to the built-in demo controller..."},
      {ckNetwork, "", "Connecting to 192.168.1.40:8080..."},
      {ckSerial, "/dev/ttyUSB0", "Connecting to /dev/ttyUSB0..."},
  };
  for (const Case& c : cases) {
    MachineProfile profile = newMachineProfile("M");
    profile.conn = c.conn;
    profile.port = c.port;
    profile.host = "192.168.1.40";
    profile.tcpPort = 8080;
    EXPECT_EQ(connectingText(profile), c.shown);
  }
  MachineRig rig;
  rig.app.machines = {newMachineProfile("Serial without a port")};
  rig.app.machine.consoleLines.push_back({clInfo, "kept", 0, false});
  connectMachine(rig.app);
  EXPECT_EQ(rig.app.statusMessage, "Choose a serial port first");
  EXPECT_EQ(rig.app.machine.consoleLines.size(), 1u);  // nothing cleared or posted
}

// The menu and the Ports list hand over the name of a listed port, which choosing lists anew:
// the name is the caller's no longer (the sanitizer build sees a use after free otherwise).
TEST(Connecting, ChoosingAListedPortKeepsItsName) {
  MachineRig rig;
  AppState& app = rig.app;
  app.machines = {newMachineProfile("Router")};
  // A name longer than a short string's buffer, so that it lives in the listed entry's heap.
  const std::string name = "/dev/serial/by-id/usb-Arduino_Uno_0123456789ABCDEF-if00";
  app.machine.serialPorts = {{name, "Arduino Uno"}};
  chooseSerialPort(app, app.machine.serialPorts.front().port);
  EXPECT_EQ(app.machines.front().port, name);
  EXPECT_EQ(app.statusMessage, "Port " + name + " chosen");
}

TEST(Connecting, StartupLinesChooseTheWorkCoordinateSystem) {
  struct Case {
    std::vector<std::string> startup;
    std::int64_t profileWcs;
    std::int64_t wcs;
  };
  const Case cases[] = {
      {{"G55", "G21", "G57 (fixture)"}, 0, 3},
      {{"G21 G90"}, 3, 3},
      {{}, 2, 2},
      {{"(G59)", "G54"}, 5, 0},
  };
  for (const Case& c : cases) {
    MachineProfile profile = newMachineProfile("M");
    profile.startup = c.startup;
    profile.wcs = c.profileWcs;
    EXPECT_EQ(connectionParamsFromProfile(profile).wcs, c.wcs);
  }
}

TEST(RunStateMonitor, ConnectsOnceKeepsTheMotionSettingsAndDisconnects) {
  MachineRig rig;
  AppState& app = rig.app;
  app.view.activeView = 0;
  rig.connectDemo();
  EXPECT_EQ(rig.messages.front(), "Connecting to the built-in demo controller...");
  ASSERT_TRUE(rig.connected());
  for (int i = 0; i < 5; ++i) rig.frame();
  EXPECT_EQ(rig.count("Connected: Grbl 1.1h"), 1u);
  EXPECT_TRUE(rig.messages[1].ends_with(" on Demo CNC (built-in simulator)")) << rig.messages[1];
  EXPECT_EQ(app.view.activeView, 2);
  EXPECT_TRUE(app.machine.connected);

  // The seven motion settings land in the profile, and the file is written for them once.
  const MachineProfile& profile = app.machines[0];
  ASSERT_EQ(profile.motion.size(), 7u);
  EXPECT_EQ(profile.motion.front().number, 110);
  EXPECT_EQ(profile.motion.back().number, 11);
  EXPECT_EQ(profile.motionSaved, formatIsoDate(dateTimeNow()));
  const std::filesystem::path file = rig.dir / "machines.json";
  const nlohmann::json saved = nlohmann::json::parse(std::ifstream(file));
  EXPECT_EQ(saved[0]["motion"].size(), 7u);
  std::filesystem::remove(file);
  const std::int64_t seen = app.machine.settingsSeen;
  postReadSettings(rig.link);
  ASSERT_TRUE(rig.framesUntil([&] { return app.machine.settingsSeen != seen; }));
  EXPECT_FALSE(std::filesystem::exists(file));  // same values, same day: nothing written

  disconnectMachine(app);
  ASSERT_TRUE(rig.framesUntil([&] { return !isConnected(app); }));
  EXPECT_EQ(rig.messages.back(), "Disconnected from the machine");
  EXPECT_EQ(app.view.activeView, 1);
  EXPECT_EQ(machineState(app), msDisconnected);
}

TEST(RunStateMonitor, TheConsoleIsCutBackToItsNewestLines) {
  MachineRig rig;
  AppState& app = rig.app;
  rig.connectDemo();
  ASSERT_TRUE(rig.connected());
  auto& console = app.machine.consoleLines;
  console.resize(6000, ConsoleLine{clInfo, "old", 0, false});
  const std::int64_t dropped = app.machine.consoleDropped;
  sendGcode(app, "G4 P0");
  ASSERT_TRUE(rig.framesUntil([&] { return console.size() != 6000; }));
  EXPECT_EQ(console.size(), kConsoleKeep);
  EXPECT_GE(app.machine.consoleDropped - dropped, 1001);
  EXPECT_NE(console.back().text, "old");
}

TEST(RunStateMonitor, AJobRunsToItsEndAndAnAlarmSaysWhereItStopped) {
  MachineRig rig;
  AppState& app = rig.app;
  rig.connectDemo();
  ASSERT_TRUE(rig.connected());
  startRigJob(rig, {"G21 G90", "G1 X1 F600", "G0 X0"});
  ASSERT_TRUE(rig.framesUntil([&] { return app.machine.lastJob == jsDone; }));
  EXPECT_EQ(rig.count("Job running"), 1u);
  EXPECT_EQ(rig.messages.back(),
            "Job finished in " + formatDuration(app.machine.controller.jobElapsed));
  EXPECT_EQ(app.machine.machineJob.program.size(), 3u);

  // A probe that touches nothing raises an alarm; the controller reads the lines after a probe
  // only once it ends, and refuses them in alarm.
  postDemoProbe({}, 0, rig.link);
  startRigJob(rig, {"G21 G91", "G1 X1 F600", "G38.2 Z-1 F300", "G1 X1", "G1 X1"});
  ASSERT_TRUE(rig.framesUntil([&] { return app.machine.lastJob == jsFailed; }));
  const std::string& failed = rig.messages.back();
  EXPECT_TRUE(failed.starts_with("Job failed: ALARM:")) << failed;
  EXPECT_TRUE(failed.ends_with("; last line acknowledged: 3 of 5")) << failed;
}

TEST(RunStateMonitor, HoldAndStopReachAMoveThatIsNotAJob) {
  MachineRig rig;
  AppState& app = rig.app;
  rig.connectDemo();
  ASSERT_TRUE(rig.connected());
  sendGcode(app, "G21 G90 G1 X200 F100");
  ASSERT_TRUE(rig.framesUntil([&] { return machineState(app) == msRun; }));
  holdMachine(app);
  ASSERT_TRUE(rig.framesUntil([&] { return machineState(app) == msHold; }));
  stopMachine(app);
  ASSERT_TRUE(rig.framesUntil([&] {
    return machineState(app) != msHold && machineState(app) != msRun && isConnected(app);
  }));
  const double x = app.machine.controller.status.workPos[0];
  EXPECT_LT(x, 200);
  for (int i = 0; i < 10; ++i) rig.frame();
  EXPECT_EQ(app.machine.controller.status.workPos[0], x);  // the reset ended the move
}

// The machine keys on the simulated controller: Pause in the event pump holds the running job
// with the feed hold, Shift+Pause from the key watch's thread stops it; other keys are left to
// the UI.
TEST(MachineKeys, PauseHoldsAndShiftPauseStopsARunningJob) {
  MachineRig rig;
  AppState& app = rig.app;
  rig.connectDemo();
  ASSERT_TRUE(rig.connected());
  startRigJob(rig, {"G21 G90", "G1 X100 F100", "G1 X0"});
  ASSERT_TRUE(rig.framesUntil([&] { return machineState(app) == msRun; }));
  InputEvent key;
  key.kind = ieKeyDown;
  key.key = keyA;
  EXPECT_FALSE(handleMachineInput(app, key));
  key.key = keyPause;
  EXPECT_TRUE(handleMachineInput(app, key));
  ASSERT_TRUE(rig.framesUntil([&] { return app.machine.lastJob == jsPaused; }));
  EXPECT_TRUE(std::ranges::any_of(app.machine.consoleLines, [](const ConsoleLine& l) {
    return l.kind == clSent && l.text == "feed hold (!)";
  }));
  // Shift+Pause as the key watch acts on it: from a thread of its own, on the link's snapshot.
  ControllerLink& link = machineLink(app);
  std::thread([&link] { postMachineKey(controllerSnapshot(link), link, true); }).join();
  ASSERT_TRUE(rig.framesUntil([&] { return app.machine.lastJob == jsStopped; }));
}

TEST(RunStateMonitor, DisconnectingDuringAJobStopsItFirst) {
  MachineRig rig;
  AppState& app = rig.app;
  rig.connectDemo();
  ASSERT_TRUE(rig.connected());
  startRigJob(rig, {"G21 G90", "G1 X100 F100", "G1 X0"});
  ASSERT_TRUE(rig.framesUntil([&] { return machineState(app) == msRun; }));
  connectMachine(app);
  EXPECT_EQ(app.statusMessage, "Still running a job; please wait");
  disconnectMachine(app);
  EXPECT_TRUE(isConnected(app));  // the job ends first
  ASSERT_TRUE(rig.framesUntil([&] { return app.machine.lastConn == csDisconnected; }));
  const auto stopped = std::find_if(
      rig.messages.begin(), rig.messages.end(),
      [](const std::string& m) { return m.starts_with("Job stopped; last line acknowledged: "); });
  ASSERT_NE(stopped, rig.messages.end());
  EXPECT_EQ(rig.messages.back(), "Disconnected from the machine");
}

// A program that waits at an M0 under G91 and carries on with bare coordinates under G1.
TEST(RunStateMonitor, ResumingKeepsTheProgramsModes) {
  struct Case {
    bool ownLift;  // the plain lift "G90 G21" and "G0 Z..", then the resume
    double endX;
  };
  const Case cases[] = {{false, 15}, {true, 5}};
  for (const Case& c : cases) {
    MachineRig rig;
    AppState& app = rig.app;
    rig.connectDemo();
    ASSERT_TRUE(rig.connected());
    startRigJob(rig, {"G21 G90", "G0 Z2", "G91", "G1 X5 F3000", "M0", "X5", "X5"});
    // The lines are answered as they are planned: wait for the machine to stand at the pause.
    ASSERT_TRUE(rig.framesUntil([&] {
      return app.machine.lastJob == jsPaused && machineState(app) == msIdle &&
             std::abs(app.machine.controller.status.workPos[2] - 2) < 0.001;
    }));
    EXPECT_EQ(rig.messages.back(), "Job paused: Program pause (M0)");
    if (c.ownLift) {
      postGcode("G90 G21\nG0 Z10", rig.link);
      postResume(rig.link);
    } else {
      resumeJob(app);
    }
    ASSERT_TRUE(rig.framesUntil([&] { return app.machine.lastJob == jsDone; }));
    ASSERT_TRUE(rig.framesUntil([&] { return machineState(app) == msIdle; }));
    EXPECT_NEAR(app.machine.controller.status.workPos[0], c.endX, 0.001) << c.ownLift;
    EXPECT_NEAR(app.machine.controller.status.workPos[2], 10, 0.001);
  }
}

TEST(RunStateMonitor, APeerThatHangsUpMidJobFailsItWithTheLinesItAnswered) {
  // Oracle: the simulated controller at the far end of a socat pseudo-terminal pair and of a TCP
  // connection on 127.0.0.1, which counts the lines it answered.
  for (const bool tcp : {false, true}) {
    MachineRig rig;
    AppState& app = rig.app;
    test::Socat socat(rig.dir);
    test::Listener listener;
    std::unique_ptr<test::SimPeer> peer;
    MachineProfile profile = newMachineProfile("Router");
    if (tcp) {
      profile.conn = ckNetwork;
      profile.host = "127.0.0.1";
      profile.tcpPort = listener.port;
    } else {
      profile.port = socat.a;
      const int far = ::open(socat.b.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(far, 0);
      peer = std::make_unique<test::SimPeer>(far, test::scaledSimClock(5));
    }
    app.machines = {profile};
    connectMachine(app);
    const std::string target = tcp ? "127.0.0.1:" + std::to_string(listener.port) : socat.a;
    EXPECT_EQ(app.statusMessage, "Connecting to " + target + "...");
    if (tcp) {
      const int fd = listener.accept();
      ASSERT_GE(fd, 0);
      peer = std::make_unique<test::SimPeer>(fd, test::scaledSimClock(5));
    }
    ASSERT_TRUE(rig.connected()) << tcp;
    EXPECT_EQ(rig.count("Connected: Grbl 1.1h"), 1u);

    std::vector<std::string> program = {"G21 G91"};
    for (int i = 0; i < 60; ++i) program.push_back("G1 X1 F600");
    const std::int64_t before = peer->answered();
    startRigJob(rig, program);
    ASSERT_TRUE(rig.framesUntil([&] { return app.machine.controller.jobAcked >= 5; }));
    peer->hangUp(false);
    const std::int64_t answered = peer->answered() - before;
    ASSERT_TRUE(rig.framesUntil([&] { return app.machine.lastJob == jsFailed; })) << tcp;
    const std::string& failed =
        *std::find_if(rig.messages.rbegin(), rig.messages.rend(),
                      [](const std::string& m) { return m.starts_with("Job failed: "); });
    // Through socat the far end going away leaves the port open and silent.
    EXPECT_TRUE(failed.starts_with(tcp ? "Job failed: Connection lost"
                                       : "Job failed: The controller stopped answering"))
        << failed;
    EXPECT_TRUE(
        failed.ends_with("; last line acknowledged: " + std::to_string(answered) + " of 61"))
        << failed << " answered " << answered;
    peer.reset();
  }
}

// The simulated controller served over TCP on 127.0.0.1, recording every byte it receives.
struct TcpPeerRig {
  TcpPeerRig() {
    MachineProfile profile = newMachineProfile("Router");
    profile.conn = ckNetwork;
    profile.host = "127.0.0.1";
    profile.tcpPort = listener.port;
    rig.app.machines = {profile};
    connectMachine(rig.app);
    const int fd = listener.accept();
    if (fd >= 0) peer = std::make_unique<test::SimPeer>(fd, test::scaledSimClock(5));
  }
  ~TcpPeerRig() {
    postDisconnect(rig.link);
    stopLink(rig.link);
  }
  // Where the byte first comes after the position `from` of the peer's record; npos without.
  std::size_t byteAfter(char byte, std::size_t from = 0) { return peer->bytes().find(byte, from); }

  MachineRig rig;
  test::Listener listener;
  std::unique_ptr<test::SimPeer> peer;
};

TEST(MachinePeer, ASwallowedAnswerPausesTheJobWithItsReasonOnce) {
  TcpPeerRig t;
  AppState& app = t.rig.app;
  ASSERT_TRUE(t.peer && t.rig.connected());
  std::vector<std::string> program = {"G21 G91"};
  for (int i = 0; i < 30; ++i) program.push_back("G1 X0.5 F3000");
  t.peer->swallowAnswer(10);
  startRigJob(t.rig, program);
  ASSERT_TRUE(t.rig.framesUntil([&] { return app.machine.lastJob == jsPaused; }));
  for (int i = 0; i < 20; ++i) t.rig.frame();
  EXPECT_EQ(t.rig.count("Job paused: "), 1u);
  const std::string& paused = t.rig.messages.back();
  EXPECT_TRUE(paused.starts_with("Job paused: 1 program line was not answered by the controller"))
      << paused;
}

TEST(MachinePeer, HoldAndStopTheMachineReachThePeerDuringATypedMove) {
  TcpPeerRig t;
  AppState& app = t.rig.app;
  ASSERT_TRUE(t.peer && t.rig.connected());
  sendGcode(app, "G1 X200 F100");
  ASSERT_TRUE(t.rig.framesUntil([&] { return machineState(app) == msRun; }));
  const std::size_t sent = t.peer->bytes().size();
  holdMachine(app);
  ASSERT_TRUE(t.rig.framesUntil([&] { return machineState(app) == msHold; }));
  const std::size_t hold = t.byteAfter('!', sent);
  ASSERT_NE(hold, std::string::npos);
  EXPECT_EQ(app.machine.controller.status.subState, 1);
  stopMachine(app);
  ASSERT_TRUE(t.rig.framesUntil([&] { return t.byteAfter('\x18', hold) != std::string::npos; }));
}

TEST(MachinePeer, DisconnectingDuringAJobHoldsAndResetsBeforeTheClose) {
  TcpPeerRig t;
  AppState& app = t.rig.app;
  ASSERT_TRUE(t.peer && t.rig.connected());
  startRigJob(t.rig, {"G21 G90", "G1 X100 F100", "G1 X0"});
  ASSERT_TRUE(t.rig.framesUntil([&] { return machineState(app) == msRun; }));
  const std::size_t sent = t.peer->bytes().size();
  disconnectMachine(app);
  ASSERT_TRUE(t.rig.framesUntil([&] { return app.machine.lastConn == csDisconnected; }));
  const std::size_t hold = t.byteAfter('!', sent);
  ASSERT_NE(hold, std::string::npos);
  EXPECT_NE(t.byteAfter('\x18', hold), std::string::npos);
  EXPECT_EQ(t.rig.count("Job stopped; last line acknowledged: "), 1u);
  EXPECT_EQ(t.rig.messages.back(), "Disconnected from the machine");
}

TEST(Connecting, TheConsoleLogBeforeTheFirstConnection) {
  MachineRig rig;
  openConsoleLog(rig.app);
  EXPECT_EQ(rig.app.statusMessage, "No console log yet: it starts when you connect");
}

}  // namespace
}  // namespace torlen
