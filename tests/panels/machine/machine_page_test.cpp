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

#include "dialogs/tooldb/tooldb.h"
#include "machine/controllerlink/controllerlink.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "machine/grblprotocol/grblprotocol.h"
#include "machine/machinejob/machinejob.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "panels/machine/machine.h"
#include "panels/panels_fixture.h"
#include "state/settings/settings.h"
#include "state/units/units.h"
#include "support/fake_controller.h"
#include "support/loopback.h"
#include "support/sim_peer.h"
#include "support/test_support.h"
#include "toolpaths/toolpath.h"
#include "tools/tool.h"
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
    if (!sections.empty()) {
      for (const std::string& key : sections) {
        app->dock.soloSection = key;
        runTab ? runPage(*app) : machinePage(*app);
      }
      app->dock.soloSection.clear();
    } else {
      runTab ? runPage(*app) : machinePage(*app);
    }
    endArea(*app->ui);
    if (machineView) drawMachineViewOverlay(*app, UiRect{400, 0, 480, 400});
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
  bool runTab = false;                // the Run tab in place of the Machine tab
  std::vector<std::string> sections;  // only these sections of the tab, when given
  bool machineView = false;           // the Machine view's overlay beside the panel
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
  EXPECT_GT(order("Unlock"), order("Jog"));  // the Jog section's, not the alarm's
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

namespace torlen {
namespace {

// The peer's bytes from `from` without the real-time bytes, and how often a text occurs in them.
std::string lineBytes(const std::string& bytes) {
  std::string lines;
  for (char ch : bytes)
    if (!test::isRealtimeByte(static_cast<unsigned char>(ch))) lines += ch;
  return lines;
}
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

class MachineControls : public MachinePanel {
 protected:
  // A router over loopback TCP to the simulated controller, connected and Idle.
  void connectRouter(const std::function<void(MachineProfile&)>& edit = {}) {
    MachineProfile profile = newMachineProfile("Router");
    profile.conn = ckNetwork;
    profile.host = "127.0.0.1";
    profile.tcpPort = listener.port;
    profile.macros = {{"Park", "G0 Z5 ; lift\n\nG0 X0 Y0"}};
    if (edit) edit(profile);
    app->machines = {profile};
    // The sections the tests press, so that all of them fit in the window.
    sections = {"mcconn", "mcjog", "mcspindle", "mcov", "mcmacros"};
    draw();
    press("Connect");
    const int fd = listener.accept();
    ASSERT_GE(fd, 0);
    peer = std::make_unique<test::SimPeer>(fd, test::scaledSimClock(5));
    ASSERT_TRUE(connected());
    ASSERT_TRUE(idle());
  }
  bool idle() {
    return drawUntil([&] { return app->machine.controller.status.state == msIdle; });
  }
  InputEvent keyEvent(InputEventKind kind, KeyCode key, bool repeat = false) {
    InputEvent e;
    e.kind = kind;
    e.key = key;
    e.repeat = repeat;
    return e;
  }
  test::Listener listener;
};

// Each button's bytes at the controller, in a table of button and what it sends.
TEST_F(MachineControls, EachButtonSendsItsCommandOrByte) {
  connectRouter();
  typeInto("Speed", "12000");
  EXPECT_EQ(app->machine.spindleSpeed, 12000);
  struct Case {
    std::string button;
    std::string bytes;
  };
  const Case cases[] = {
      {"Zero X", "G10 L20 P0 X0\n$#\n"},
      {"Zero Y", "G10 L20 P0 Y0\n$#\n"},
      {"Zero Z", "G10 L20 P0 Z0\n$#\n"},
      {"Zero X Y", "G10 L20 P0 X0 Y0\n$#\n"},
      {"CW", "M3 S12000\n"},
      {"CCW", "M4 S12000\n"},
      {"Off", "M5\n"},
      {"Flood", "\xA0"},
      {"Mist", "\xA1"},
      {"Feed -10 %", "\x92"},
      {"Feed -1 %", "\x94"},
      {"Feed 100 %", "\x90"},
      {"Feed +1 %", "\x93"},
      {"Feed +10 %", "\x91"},
      {"Rapid 25 %", "\x97"},
      {"Rapid 50 %", "\x96"},
      {"Rapid 100 %", "\x95"},
      {"Spindle -10 %", "\x9B"},
      {"Spindle -1 %", "\x9D"},
      {"Spindle 100 %", "\x99"},
      {"Spindle +1 %", "\x9C"},
      {"Spindle +10 %", "\x9A"},
      {"Park", "G0 Z5\nG0 X0 Y0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    ASSERT_TRUE(idle());
    const std::size_t from = received().size();
    press(c.button);
    // Lines are compared without the status polls that may fall between them.
    const bool lines = c.bytes.back() == '\n';
    EXPECT_TRUE(drawUntil([&] {
      const std::string got = lines ? lineBytes(received(from)) : received(from);
      return got.find(c.bytes) != std::string::npos;
    })) << received(from);
  }
  // The percentages the controller reports stand beside the rows.
  ASSERT_TRUE(drawUntil([&] { return app->machine.controller.status.hasOverrides; }));
  draw();
  EXPECT_TRUE(shown(std::to_string(app->machine.controller.status.ovFeed) + " %"));
  EXPECT_FALSE(shown("Spindle stop"));  // only while held
  ASSERT_TRUE(idle());
  sendGcode(*app, "G1 X200 F300");
  ASSERT_TRUE(drawUntil([&] { return app->machine.controller.status.state == msRun; }));
  holdMachine(*app);
  ASSERT_TRUE(drawUntil([&] { return app->machine.controller.status.state == msHold; }));
  const std::size_t from = received().size();
  press("Spindle stop");
  EXPECT_TRUE(peerGot("\x9E", from));
}

// A step jog, Move-to and hold to jog through the pad; while a job runs the pad sends nothing.
TEST_F(MachineControls, ThePadJogsByStepsMovesToAndHoldsToJog) {
  connectRouter();
  std::size_t from = received().size();
  press("Y+");
  EXPECT_TRUE(peerGot("$J=G91 G21 Y0.1 F", from)) << received(from);
  ASSERT_TRUE(idle());

  typeInto("Move to X", "25");
  from = received().size();
  draw();
  const UiRect go = rectOf("Go X");
  ASSERT_GT(go.w, 0);
  draw(UiScript().click(go.x + go.w / 2, go.y + go.h / 2).next());
  EXPECT_TRUE(peerGot("$J=G90 G21 X", from)) << received(from);
  ASSERT_TRUE(idle());
  EXPECT_NEAR(app->machine.controller.status.workPos[0], 25, 0.01);

  press("Hold to jog");
  ASSERT_TRUE(app->machine.continuousJog);
  draw();
  const UiRect pad = rectOf("X-");
  ASSERT_GT(pad.w, 0);
  from = received().size();
  draw(UiScript().press(pad.x + pad.w / 2, pad.y + pad.h / 2).next());
  EXPECT_TRUE(peerGot("$J=G91 G21 X-", from)) << received(from);
  EXPECT_TRUE(drawUntil([&] { return app->machine.controller.status.state == msJog; }));
  EXPECT_EQ(received(from).find('\x85'), std::string::npos);
  draw(UiScript().release(pad.x + pad.w / 2, pad.y + pad.h / 2).next());
  EXPECT_TRUE(peerGot("\x85", from));
  ASSERT_TRUE(idle());

  // A running job disables the pad: a press leaves the record unchanged.
  postStartJob({"G21 G90", "G1 Z-1 F60", "G1 Z0"}, 1, link);
  ASSERT_TRUE(drawUntil([&] { return app->machine.controller.job == jsRunning; }));
  from = received().size();
  press("X+");
  press("Go X");
  draw();
  EXPECT_EQ(lineBytes(received(from)).find("$J="), std::string::npos);
  stopJob(*app);
}

// Held keys in the Machine view: one jog per press in step mode, whatever the repeats; hold to
// jog runs until the key is let go.
TEST_F(MachineControls, KeysJogOncePerPressAndHeldKeysUntilTheRelease) {
  connectRouter([](MachineProfile& p) { p.keyboardJog = true; });
  app->view.activeView = 2;
  machineView = true;
  draw();
  EXPECT_TRUE(shown("Keys: arrows X Y, Page Up/Down Z, step " + formatLength4(*app, 0.1)));
  const auto holdKey = [&](KeyCode key) {
    UiScript script;
    script.add(keyEvent(ieKeyDown, key)).next();
    for (int i = 0; i < 40; ++i) script.add(keyEvent(ieKeyDown, key, true)).next();
    script.add(keyEvent(ieKeyUp, key)).next();
    draw(script);
  };
  std::size_t from = received().size();
  holdKey(keyRight);
  ASSERT_TRUE(idle());
  EXPECT_EQ(occurrences(lineBytes(received(from)), "$J="), 1u) << received(from);

  app->machine.continuousJog = true;
  from = received().size();
  holdKey(keyPageDown);
  ASSERT_TRUE(peerGot("\x85", from));
  ASSERT_TRUE(idle());
  const std::string bytes = received(from);
  EXPECT_EQ(occurrences(lineBytes(bytes), "$J="), 1u) << bytes;
  EXPECT_EQ(occurrences(bytes, "\x85"), 1u);
  EXPECT_EQ(app->machine.heldJogKey, 0);

  // Page Up held: Z rises while it is down, and stops with the release.
  const double z0 = app->machine.controller.status.machinePos[2];
  from = received().size();
  draw(UiScript().add(keyEvent(ieKeyDown, keyPageUp)).next());
  EXPECT_TRUE(drawUntil([&] { return app->machine.controller.status.machinePos[2] > z0 + 0.5; }));
  EXPECT_EQ(received(from).find('\x85'), std::string::npos);
  draw(UiScript().add(keyEvent(ieKeyUp, keyPageUp)).next());
  EXPECT_TRUE(peerGot("\x85", from));
  ASSERT_TRUE(idle());
  const double stopped = app->machine.controller.status.machinePos[2];
  draw(UiScript().wait(0.2).next());
  EXPECT_EQ(app->machine.controller.status.machinePos[2], stopped);

  // A text field holding the keys keeps them from the machine.
  app->machine.continuousJog = false;
  app->ui->focusId = 42;
  from = received().size();
  draw(UiScript().keyPress(keyLeft).next());
  draw();
  EXPECT_EQ(lineBytes(received(from)).find("$J="), std::string::npos);
  app->ui->focusId = 0;
}

// A program without T words waits for a pick of the tool in the spindle; the pick makes the job
// startable, and the picked tool stays itself when the library shifts under it.
TEST_F(MachineControls, APickForTheToolInTheSpindleLetsTheProgramStart) {
  connectRouter();
  app->tools = {newTool("Ball 3mm", tkBallNose, 3), newTool("End Mill 6mm", tkEndMill, 6)};
  app->tools[1]->toolNumber = 3;
  MachineJob job;
  job.name = "plain.nc";
  job.source = jsrProgramFile;
  auto toolpath = newToolpath("plain.nc", "program", nullptr);
  toolpath->moves = {{mkRapid, 0, 0, 5}, {mkFeed, 10, 0, -1}};
  job.toolpaths = {toolpath};
  job.programTools = {-1};
  job.programToolKnown = {false};
  job.lines = {{"G21 G90", 0}, {"G0 Z5", 0}, {"G1 X10 Z-1 F300", 0}};
  job.program = {"G21 G90", "G0 Z5", "G1 X10 Z-1 F300"};
  job.programLines = {0, 1, 2};
  app->machine.machineJob = job;
  runTab = true;
  sections.clear();
  draw();
  EXPECT_TRUE(shown("The tool in the spindle at the start"));
  EXPECT_TRUE(shown("To pick: The tool in the spindle at the start"));
  EXPECT_TRUE(shown("Pick the tool for the first (Job section)"));
  press("Start");
  EXPECT_EQ(app->statusMessage, "Pick the tool for the first on the Run tab first");

  pickProgramTool(*app, -1, 1);
  EXPECT_TRUE(pendingToolPicks(*app).empty());
  EXPECT_EQ(libraryIndexOfTool(*app, -1), 1);
  EXPECT_EQ(app->machine.machineJob.toolpaths[0]->tool->name, "End Mill 6mm");
  EXPECT_FALSE(app->machine.jobPreviewReady);
  draw();
  EXPECT_FALSE(shown("To pick: The tool in the spindle at the start"));

  // A tool copied in before the picked one, then a tool above it deleted: the pick follows.
  const Tool* picked = app->tools[1].get();
  insertLibraryTool(*app, 0, newTool("V-bit 60", tkVBit, 12));
  EXPECT_EQ(app->tools[static_cast<std::size_t>(libraryIndexOfTool(*app, -1))].get(), picked);
  removeLibraryTools(*app, {true, true, false});
  EXPECT_EQ(app->tools[static_cast<std::size_t>(libraryIndexOfTool(*app, -1))].get(), picked);
  // Deleting the picked tool makes the row wait again.
  removeLibraryTools(*app, {true});
  EXPECT_EQ(libraryIndexOfTool(*app, -1), -1);
  EXPECT_EQ(pendingToolPicks(*app).size(), 1u);
  app->tools.push_back(newTool("End Mill 6mm", tkEndMill, 6));
  pickProgramTool(*app, -1, 0);

  const std::size_t from = received().size();
  press("Start");
  EXPECT_TRUE(peerGot("G1 X10 Z-1 F300\n", from)) << received(from) << app->statusMessage;
}

// "Line A of N" and the remaining time follow the link's counts of the same frame.
TEST_F(MachineControls, TheRunSectionShowsTheLinksProgress) {
  connectRouter();
  runTab = true;
  sections.clear();
  std::vector<std::string> program = {"G21 G90"};
  for (int i = 1; i <= 40; ++i) program.push_back("G1 X" + std::to_string(i) + " F600");
  MachineJob job;
  job.name = "steps";
  job.program = program;
  for (std::size_t i = 0; i < program.size(); ++i) {
    job.lines.push_back({program[i], -1});
    job.programLines.push_back(static_cast<std::int64_t>(i));
  }
  app->machine.machineJob = job;
  press("Start");
  int seen = 0;
  ASSERT_TRUE(drawUntil([&] {
    const ControllerState& c = app->machine.controller;
    if (c.job == jsRunning && c.jobAcked > 0) {
      EXPECT_TRUE(
          shown("Line " + std::to_string(c.jobAcked) + " of " + std::to_string(c.jobTotal)));
      ++seen;
    }
    return c.job == jsDone && seen > 0;
  }));
}

}  // namespace
}  // namespace torlen
