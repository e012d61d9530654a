// The Machine tab's Connection and Status sections and the Console tab on real frames, against
// the simulated controller through the controller link. Oracles: the bytes the simulated
// controller received at the far end of a pty pair made by socat (typed into the port field as a
// user types /dev/rfcomm0) or of a TCP connection, the Python fake controller's record, and the
// protocol's own status report reader for the table of states.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "machine/controllerlink/controllerlink.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "machine/grblprotocol/grblprotocol.h"
#include "machine/machinejob/machinejob.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "panels/machine/machine.h"
#include "panels/panels_fixture.h"
#include "state/settings/settings.h"
#include "state/units/units.h"
#include "support/fake_controller.h"
#include "support/loopback.h"
#include "support/sim_peer.h"
#include "support/test_support.h"
#include "ui/logview/logview.h"

extern char** environ;

namespace torlen {
namespace {

using test::UiScript;

constexpr UiRect kPanel{10, 10, 380, 1100};

// A linked pair of pseudo-terminals from socat: the program opens `port`, the peer the other
// end.
class PtyPair {
 public:
  explicit PtyPair(const std::filesystem::path& dir)
      : peerPath((dir / "peer").string()), port((dir / "ttyCNC").string()) {
    std::vector<std::string> words = {"socat", "pty,raw,echo=0,link=" + peerPath,
                                      "pty,raw,echo=0,link=" + port};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    EXPECT_EQ(::posix_spawnp(&pid_, "socat", nullptr, nullptr, argv.data(), environ), 0);
    // socat makes both links once both terminals are open.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until &&
           !(std::filesystem::exists(peerPath) && std::filesystem::exists(port)))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~PtyPair() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  int openPeer() const {
    const int fd = ::open(peerPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      termios t{};
      ::tcgetattr(fd, &t);
      ::cfmakeraw(&t);
      ::tcsetattr(fd, TCSANOW, &t);
    }
    return fd;
  }
  std::string peerPath, port;

 private:
  pid_t pid_ = -1;
};

class MachinePanel : public test::PanelTest {
 protected:
  void SetUp() override {
    test::PanelTest::SetUp();
    useWindow(400, 1120);
    app->settingsDir = dir.path().string();
    app->machine.link = &link;
    app->machine.consoleView = newLogViewState();
    app->machines = {demoCncProfile(), demoLaserProfile()};
  }
  void TearDown() override {
    postDisconnect(link);
    stopLink(link);
    peer.reset();
    test::PanelTest::TearDown();
  }

  void page() {
    beginArea(*app->ui, kPanel);
    machinePage(*app);
    endArea(*app->ui);
  }
  void console() {
    beginArea(*app->ui, kPanel);
    app->dock.soloSection = "console";
    consolePage(*app);
    app->dock.soloSection.clear();
    endArea(*app->ui);
  }
  // Frames of the monitor and the panel; the last frame's texts are kept.
  void draw(const UiScript& script = UiScript(), bool consoleTab = false) {
    frames(script, [&] {
      runStateMonitor(*app);
      consoleTab ? console() : page();
    });
  }
  // Frames until the test holds, at most 30 s.
  bool drawUntil(const std::function<bool()>& done, bool consoleTab = false) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
      draw(UiScript(), consoleTab);
      if (done()) return true;
    }
    return false;
  }
  void press(const std::string& text, bool consoleTab = false) {
    draw(UiScript(), consoleTab);
    const UiRect r = rectOf(text);
    ASSERT_GT(r.w, 0) << text;
    draw(UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next(), consoleTab);
  }
  // Clicks into the field right of a row's label, replaces its text and presses Enter.
  void typeInto(const std::string& rowLabel, const std::string& text) {
    draw();
    const UiRect r = rectOf(rowLabel);
    ASSERT_GT(r.w, 0) << rowLabel;
    const double x = kPanel.x + kPanel.w - 60, y = r.y + r.h / 2;
    draw(UiScript()
             .click(x, y)
             .next()
             .keyPress(keyA, keyModCtrl)
             .type(text)
             .next()
             .keyPress(keyEnter)
             .next());
  }
  bool connected() {
    return drawUntil(
        [&] { return isConnected(*app) && app->machine.controller.settingsVersion > 0; });
  }
  // The peer's bytes after `from`.
  std::string received(std::size_t from = 0) { return peer->bytes().substr(from); }
  bool peerGot(const std::string& bytes, std::size_t from = 0) {
    return drawUntil([&] { return received(from).find(bytes) != std::string::npos; });
  }

  test::TempDir dir;
  test::ScopedEnv stateHome{"XDG_STATE_HOME", dir.path().string()};
  ConsoleLog log{true};
  ControllerLink link{LinkOptions{test::scaledLinkClock(5), test::scaledSimClock(5), &log, 10, 25}};
  std::unique_ptr<test::SimPeer> peer;
};

TEST_F(MachinePanel, TheDemoMachineConnectsFromTheSectionAndItsStateIsShown) {
  draw();
  EXPECT_TRUE(shown("Built-in simulator: no machine is attached"));
  EXPECT_TRUE(shown("Not connected"));
  EXPECT_FALSE(shown("Hold"));
  EXPECT_TRUE(shown("not available yet"));  // the sections still to come keep their place
  press("Connect");
  ASSERT_TRUE(connected());
  ASSERT_TRUE(drawUntil([&] { return app->machine.controller.status.state == msIdle; }));
  const std::string status = "Connected: Grbl 1.1h on Demo CNC (built-in simulator)";
  EXPECT_TRUE(shown(status));
  EXPECT_TRUE(shown("Idle"));
  EXPECT_TRUE(shown("Disconnect"));
  EXPECT_TRUE(shown("Reset"));
  EXPECT_TRUE(shown("Hold"));
  EXPECT_TRUE(shown("Stop"));
  EXPECT_FALSE(shown("Unlock"));
  const ControllerState& c = app->machine.controller;
  EXPECT_TRUE(shown("X " + formatDisplayLength(*app, c.status.workPos[0], 3)));
  EXPECT_TRUE(shown("Z " + formatDisplayLength(*app, c.status.machinePos[2], 3)));
  EXPECT_TRUE(shown(std::string(workOffsetName(c.wcs))));

  // The profile stays while connected: the monitor writes this machine's values into it.
  const MachineProfile laserBefore = app->machines[1];
  EXPECT_FALSE(selectMachine(*app, 1));
  EXPECT_EQ(app->statusMessage, "Disconnect before choosing another machine");
  EXPECT_EQ(app->machine.selectedMachine, 0);
  draw();
  EXPECT_EQ(app->machines[1], laserBefore);
  const auto stored = loadMachines(machinesFile(*app)).profiles;
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].wcs, laserBefore.wcs);
  EXPECT_EQ(stored[1].motion, laserBefore.motion);

  press("Disconnect");
  ASSERT_TRUE(drawUntil([&] { return app->machine.controller.conn == csDisconnected; }));
  EXPECT_TRUE(selectMachine(*app, 1));
  EXPECT_EQ(app->settings.lastMachine, "Demo Laser");
}

// The port typed as a path, the baud, Connect, Reset, Hold, Stop and the console's "$$", each
// read back from the bytes the controller at the far end of the pty received.
TEST_F(MachinePanel, ATypedSerialPathConnectsAndTheButtonsReachThePeer) {
  PtyPair pty(dir.path());
  ASSERT_TRUE(std::filesystem::exists(pty.port));
  app->machines = {newMachineProfile("Router")};
  app->machines[0].baud = 250001;
  draw();
  EXPECT_TRUE(shown("250001 (not supported)"));
  app->machines[0].baud = 115200;
  const int fd = pty.openPeer();
  ASSERT_GE(fd, 0);
  peer = std::make_unique<test::SimPeer>(fd, test::scaledSimClock(5));
  typeInto("Port", "  " + pty.port + " ");
  EXPECT_EQ(app->machines[0].port, pty.port);
  EXPECT_EQ(loadMachines(machinesFile(*app)).profiles[0].port, pty.port);
  press("Connect");
  ASSERT_TRUE(connected());
  draw();
  EXPECT_TRUE(shown("Connected: Grbl 1.1h on " + pty.port + " @ 115200"));

  std::size_t from = received().size();
  press("Reset");
  EXPECT_TRUE(peerGot(std::string(1, '\x18'), from));
  ASSERT_TRUE(drawUntil([&] { return app->machine.controller.status.state == msIdle; }));

  from = received().size();
  press("Hold");
  EXPECT_TRUE(peerGot("!", from));

  // Stop during a typed move: the hold, then the reset.
  ASSERT_TRUE(drawUntil([&] {
    if (app->machine.controller.status.state == msHold) press("Stop");
    return app->machine.controller.status.state == msIdle ||
           app->machine.controller.status.state == msAlarm;
  }));
  sendGcode(*app, "$X");
  ASSERT_TRUE(drawUntil([&] { return app->machine.controller.status.state == msIdle; }));
  sendGcode(*app, "G1 X200 F300");
  ASSERT_TRUE(drawUntil([&] { return app->machine.controller.status.state == msRun; }));
  from = received().size();
  press("Stop");
  ASSERT_TRUE(peerGot(std::string(1, '\x18'), from));
  const std::string stop = received(from);
  EXPECT_LT(stop.find('!'), stop.find('\x18')) << stop;

  // The console's command reaches the peer as one line.
  ASSERT_TRUE(drawUntil([&] {
    return app->machine.controller.status.state == msIdle ||
           app->machine.controller.status.state == msAlarm;
  }));
  from = received().size();
  draw(UiScript(), true);
  const UiRect field = rectOf("Command, then Enter");
  ASSERT_GT(field.w, 0);
  draw(UiScript()
           .click(field.x + 10, field.y + field.h / 2)
           .next()
           .type("$$")
           .next()
           .keyPress(keyEnter)
           .next(),
       true);
  EXPECT_TRUE(peerGot("$$\n", from));
  EXPECT_TRUE(app->machine.consoleCommand.empty());
}

// Hold while jogging sends the jog cancel too.
TEST_F(MachinePanel, HoldWhileJoggingCancelsTheJog) {
  test::Listener listener;
  MachineProfile profile = newMachineProfile("Router");
  profile.conn = ckNetwork;
  profile.host = "127.0.0.1";
  profile.tcpPort = listener.port;
  app->machines = {profile};
  draw();
  EXPECT_TRUE(shown("Find on the network..."));
  press("Connect");
  const int fd = listener.accept();
  ASSERT_GE(fd, 0);
  peer = std::make_unique<test::SimPeer>(fd, test::scaledSimClock(5));
  ASSERT_TRUE(connected());
  ASSERT_TRUE(drawUntil([&] { return app->machine.controller.status.state == msIdle; }));
  sendGcode(*app, "$J=G91 G21 X-300 F500");
  ASSERT_TRUE(drawUntil([&] { return app->machine.controller.status.state == msJog; }));
  const std::size_t from = received().size();
  press("Hold");
  EXPECT_TRUE(peerGot("!", from));
  EXPECT_TRUE(peerGot("\x85", from));
}

// A command typed while a job streams never reaches the controller; typed again at the job's
// tool-change pause, at rest, it does, between the program's lines.
TEST_F(MachinePanel, ATypedCommandWaitsForTheJobToPause) {
  test::Listener listener;
  MachineProfile profile = newMachineProfile("Router");
  profile.conn = ckNetwork;
  profile.host = "127.0.0.1";
  profile.tcpPort = listener.port;
  app->machines = {profile};
  connectMachine(*app);
  const int fd = listener.accept();
  ASSERT_GE(fd, 0);
  peer = std::make_unique<test::SimPeer>(fd, test::scaledSimClock(5));
  ASSERT_TRUE(connected());
  ASSERT_TRUE(drawUntil([&] { return app->machine.controller.status.state == msIdle; }));
  const std::size_t from = received().size();
  const std::vector<std::string> program = {
      "G21 G90", "G1 X100 F400", std::string(1, kPausePointByte) + "Tool change: load T2", "G1 Y40",
      "G1 X0"};
  postStartJob(program, 1, link);
  // The move takes 15 s of the simulator's time, 3 s here: the link may reach the pause point
  // first, the machine still running.
  ASSERT_TRUE(drawUntil(
      [&] {
        const ControllerState& c = app->machine.controller;
        return c.job == jsRunning || (c.job == jsPaused && c.status.state == msRun);
      },
      true));

  const auto typeCommand = [&](const std::string& text) {
    draw(UiScript(), true);
    const UiRect field = rectOf("Command, then Enter");
    ASSERT_GT(field.w, 0);
    draw(UiScript()
             .click(field.x + 10, field.y + field.h / 2)
             .next()
             .keyPress(keyA, keyModCtrl)
             .type(text)
             .next()
             .keyPress(keyEnter)
             .next(),
         true);
  };
  // While the link streams, or once it waits at the pause point with the machine still running
  // the moves before it.
  typeCommand("G0 X0");
  const std::string refusal = app->statusMessage;
  EXPECT_TRUE(refusal == "Not sent: a job is running (pause it first)" ||
              refusal == "Still moving; please wait")
      << refusal;
  EXPECT_EQ(app->machine.consoleCommand, "G0 X0");

  // At the pause at rest the line goes out.
  ASSERT_TRUE(drawUntil(
      [&] {
        const ControllerState& c = app->machine.controller;
        return c.job == jsPaused && c.status.state == msIdle;
      },
      true))
      << jobStateText(app->machine.controller.job) << " " << machineStateText(*app);
  typeCommand("G0 Z5");
  EXPECT_TRUE(app->machine.consoleCommand.empty());
  EXPECT_TRUE(peerGot("G0 Z5\n", from));
  stopJob(*app);
  ASSERT_TRUE(drawUntil([&] { return app->machine.controller.job != jsPaused; }, true));
  std::string lines;
  for (char ch : received(from))
    if (!test::isRealtimeByte(static_cast<unsigned char>(ch))) lines += ch;
  EXPECT_EQ(lines.find("G0 X0"), std::string::npos) << lines;
  EXPECT_LT(lines.find("G1 X100 F400"), lines.find("G0 Z5")) << lines;
}

TEST_F(MachinePanel, TheConsoleRefusesWhileTheMachineMoves) {
  struct Case {
    ConnState conn;
    JobState job;
    MachineState state;
    std::int64_t subState;
    std::string refusal;
  };
  const std::string held =
      "Not sent: the job's lines wait in the controller (resume or stop it first)";
  const Case cases[] = {
      {csDisconnected, jsIdle, msDisconnected, -1, "Not sent: not connected"},
      {csConnected, jsRunning, msRun, -1, "Not sent: a job is running (pause it first)"},
      {csConnected, jsStopping, msIdle, -1, "Not sent: a job is running (pause it first)"},
      {csConnected, jsIdle, msRun, -1, "Still moving; please wait"},
      {csConnected, jsIdle, msJog, -1, "Still moving; please wait"},
      {csConnected, jsIdle, msHome, -1, "Still moving; please wait"},
      {csConnected, jsPaused, msHold, 1, "Still moving; please wait"},
      {csConnected, jsPaused, msHold, 0, held},
      {csConnected, jsPaused, msIdle, -1, ""},
      {csConnected, jsIdle, msHold, 0, ""},
      {csConnected, jsIdle, msAlarm, -1, ""},
      {csConnected, jsIdle, msIdle, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal + " " + std::to_string(c.state));
    app->machine.controller.conn = c.conn;
    app->machine.controller.job = c.job;
    app->machine.controller.status.state = c.state;
    app->machine.controller.status.subState = c.subState;
    EXPECT_EQ(consoleRefusal(*app), c.refusal);
  }
}

// The state, alarm, positions, inputs and job line of the Status section for each state a
// controller reports, read by the protocol's own parser from a report as the controller sends
// it; in mm and in inches.
TEST_F(MachinePanel, TheStatusSectionShowsEachReportedState) {
  struct Case {
    std::string report;
    std::int64_t alarm;
  };
  const Case cases[] = {
      {"<Idle|MPos:-10.000,-20.500,-3.250|WPos:5.000,6.125,7.000|FS:0,0>", 0},
      {"<Run|MPos:-100.000,-2.000,-1.000|WPos:0.000,98.000,0.000|FS:1500,12000|Pn:XP>", 0},
      {"<Hold:0|MPos:-1.000,-2.000,-3.000|WPos:-1.000,-2.000,-3.000|FS:0,0>", 0},
      {"<Hold:1|MPos:-1.000,-2.000,-3.000|WPos:-1.000,-2.000,-3.000|FS:0,0>", 0},
      {"<Jog|MPos:-5.000,0.000,0.000|WPos:-5.000,0.000,0.000|FS:500,0>", 0},
      {"<Alarm|MPos:0.000,0.000,0.000|WPos:0.000,0.000,0.000|FS:0,0|Pn:Z>", 1},
      {"<Alarm|MPos:0.000,0.000,0.000|WPos:0.000,0.000,0.000|FS:0,0>", -1},
      {"<Door:1|MPos:0.000,0.000,0.000|WPos:0.000,0.000,0.000|FS:0,0|Pn:D>", 0},
      {"<Check|MPos:0.000,0.000,0.000|WPos:0.000,0.000,0.000|FS:0,0>", 0},
      {"<Home|MPos:0.000,0.000,0.000|WPos:0.000,0.000,0.000|FS:0,0>", 0},
      {"<Sleep|MPos:0.000,0.000,0.000|WPos:0.000,0.000,0.000|FS:0,0>", 0},
  };
  app->machine.link = nullptr;
  for (bool inches : {false, true}) {
    app->settings.inches = inches;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.report);
      const ControllerResponse response = parseResponseLine(c.report);
      ASSERT_EQ(response.kind, rkStatus);
      ControllerState& state = app->machine.controller;
      state.conn = csConnected;
      state.status = response.status;
      state.alarm = c.alarm;
      state.alarmDescription = c.alarm > 0 ? alarmText(c.alarm) : "";
      state.wcs = 1;
      frames(UiScript(), [&] {
        beginArea(*app->ui, kPanel);
        statusSection(*app);
        endArea(*app->ui);
      });
      std::string name(machineStateName(state.status.state));
      if (state.status.subState >= 0) name += ":" + std::to_string(state.status.subState);
      EXPECT_TRUE(shown(name)) << name;
      const bool alarm = state.status.state == msAlarm;
      EXPECT_EQ(shown("Unlock"), alarm);
      if (state.status.state != msHome) {
        EXPECT_EQ(shown("Home"), alarm);
      }
      if (c.alarm > 0) {
        EXPECT_TRUE(shown("ALARM:1 " + alarmText(1)));
      }
      if (c.alarm < 0) {
        EXPECT_TRUE(shown("ALARM"));
      }
      for (int axis = 0; axis < 3; ++axis) {
        const std::string letter(1, axisLetter(axis));
        EXPECT_TRUE(shown(letter + " " + formatDisplayLength(*app, state.status.workPos[axis], 3)));
        EXPECT_TRUE(
            shown(letter + " " + formatDisplayLength(*app, state.status.machinePos[axis], 3)));
      }
      EXPECT_TRUE(shown("G55"));
      EXPECT_TRUE(shown(formatFeedRate(*app, state.status.feed)));
      if (!state.status.pins.empty()) {
        EXPECT_TRUE(shown(inputPinsText(state.status.pins)));
      }
      EXPECT_TRUE(shown("Hold"));
    }
  }
  EXPECT_EQ(formatDisplayLength(*app, 10, 3), "0.3937 in");
  EXPECT_EQ(inputPinsText("XYZADHRSPE"),
            "X limit, Y limit, Z limit, A limit, Door, Hold, Reset, Cycle start, Probe, E");
}

// The filters over a recorded stream, by id, also once lines were cut from the front.
TEST_F(MachinePanel, TheConsoleFiltersKeepTheirLinesById) {
  const std::vector<ConsoleLine> stream = {
      {clSent, "?", 0, true},
      {clReceived, "<Idle|MPos:0,0,0|FS:0,0>", 0, true},
      {clSent, "$$", 0, false},
      {clReceived, "$110=5000", 0, false},
      {clReceived, "ok", 0, false},
      {clError, "error:20 (Unsupported command)", 0, false},
      {clInfo, "Connected to Router", 0, false},
      {clReceived, "ok ", 0, false},
  };
  struct Case {
    bool status, ok;
    std::vector<std::int64_t> ids;
  };
  const Case cases[] = {
      {false, false, {2, 3, 5, 6, 7}},
      {true, false, {0, 1, 2, 3, 5, 6, 7}},
      {false, true, {2, 3, 4, 5, 6, 7}},
      {true, true, {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  auto& lines = app->machine.consoleLines;
  for (std::int64_t cut : {0, 1001}) {
    lines.clear();
    app->machine.consoleDropped = 0;
    for (std::int64_t i = 0; i < cut; ++i) lines.push_back({clInfo, "old", 0, false});
    lines.insert(lines.end(), stream.begin(), stream.end());
    lines.erase(lines.begin(), lines.begin() + cut);
    app->machine.consoleDropped = cut;
    for (const Case& c : cases) {
      app->settings.consoleShowStatus = c.status;
      app->settings.consoleShowOk = c.ok;
      std::vector<std::int64_t> want;
      for (std::int64_t id : c.ids) want.push_back(id + cut);
      EXPECT_EQ(shownConsoleIds(*app), want) << c.status << c.ok << " cut " << cut;
    }
  }

  // The ticks change the settings and save them.
  app->settings.consoleShowStatus = app->settings.consoleShowOk = false;
  press("Status reports", true);
  EXPECT_TRUE(app->settings.consoleShowStatus);
  press("ok replies", true);
  EXPECT_TRUE(app->settings.consoleShowOk);
  const Bytes bytes = test::readFile(dir.path() / "settings.json");
  const std::string saved(bytes.begin(), bytes.end());
  EXPECT_NE(saved.find("\"consoleShowOk\": true"), std::string::npos);
  press("Clear", true);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(app->machine.consoleDropped, 1001 + 8);
}

}  // namespace
}  // namespace torlen
