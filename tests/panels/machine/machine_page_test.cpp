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
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/file_io.h"
#include "dialogs/tooldb/tooldb.h"
#include "geometry/path/shapes.h"
#include "machine/controllerlink/controllerlink.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "machine/grblprotocol/grblprotocol.h"
#include "machine/machinejob/machinejob.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "machinejobs/probing/probing.h"
#include "machinejobs/probing/touch_plate_animation.h"
#include "panels/machine/machine.h"
#include "panels/machinewindows/machinewindows.h"
#include "panels/panels_fixture.h"
#include "post/builtin_posts.h"
#include "post/post.h"
#include "post/post_loading.h"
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

constexpr UiRect kMachinePage{10, 10, 380, 1100};
// The clock rate of the cases whose long series of jogs and commands wait for the machine.
constexpr double kFastRate = 20;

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
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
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
    // The cases read the panel's texts and rectangles, never its pixels.
    test::UiDriver::get().setPictures(false);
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
    beginArea(*app->ui, kMachinePage);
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
    if (windows) {
      probeWizardWindow(*app);
      controllerSettingsWindow(*app);
    }
  }
  void console() {
    beginArea(*app->ui, kMachinePage);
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
  // Frames until the test holds, at most 60 s.
  bool drawUntil(const std::function<bool()>& done, bool consoleTab = false) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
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
    const double x = kMachinePage.x + kMachinePage.w - 60, y = r.y + r.h / 2;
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
  // The link's and the controllers' clocks run five times as fast; a case with a long series of
  // moves sets a faster rate. The silence limit is five seconds of the wall clock at the fastest.
  std::shared_ptr<test::ClockRate> rate = std::make_shared<test::ClockRate>(5);
  ControllerLink link{
      LinkOptions{test::rateLinkClock(rate), test::rateSimClock(rate), &log, 10, 5 * kFastRate}};
  std::unique_ptr<test::SimPeer> peer;
  bool runTab = false;                // the Run tab in place of the Machine tab
  std::vector<std::string> sections;  // only these sections of the tab, when given
  bool machineView = false;           // the Machine view's overlay beside the panel
  bool windows = false;               // the probe wizard and Controller Settings while open
};

TEST_F(MachinePanel, TheDemoMachineConnectsFromTheSectionAndItsStateIsShown) {
  draw();
  EXPECT_TRUE(shown("Built-in simulator: no machine is attached"));
  EXPECT_TRUE(shown("Not connected"));
  EXPECT_FALSE(shown("Hold"));
  EXPECT_FALSE(shown("not available yet"));  // every section of the tab is built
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

// At the panel's narrowest (120 pixels: 103 for the sections inside its margins and scroll
// bar), at its default (260) and wider, no button of the Machine tab has its label cut, none
// leaves the panel or lies over another; nor do the Machine view's overlay buttons in a view at
// its narrowest (160), which the overlay never leaves.
TEST_F(MachinePanel, NoButtonOfTheMachineTabIsCutOrCoveredAtAnyPanelWidth) {
  press("Connect");
  ASSERT_TRUE(connected());
  ASSERT_TRUE(drawUntil([&] { return app->machine.controller.status.state == msIdle; }));
  UiContext& ui = *app->ui;
  ui.collectButtons = true;
  const auto check = [&](double left, double width) {
    const std::vector<UiContext::ShownButton>& buttons = ui.shownButtons;
    EXPECT_FALSE(buttons.empty());
    for (const UiContext::ShownButton& b : buttons) {
      EXPECT_FALSE(b.cut) << b.label;
      EXPECT_GE(b.rect.x, left - 0.5) << b.label;
      EXPECT_LE(b.rect.x + b.rect.w, left + width + 0.5) << b.label;
      for (const UiContext::ShownButton& o : buttons) {
        const bool apart =
            b.rect.x + b.rect.w <= o.rect.x + 0.5 || o.rect.x + o.rect.w <= b.rect.x + 0.5 ||
            b.rect.y + b.rect.h <= o.rect.y + 0.5 || o.rect.y + o.rect.h <= b.rect.y + 0.5;
        EXPECT_TRUE(&o == &b || apart) << b.label << " over " << o.label;
      }
    }
  };
  for (const double width : {103.0, 243.0, 380.0}) {
    for (const char* key :
         {"mcconn", "mcstatus", "mcjog", "mcprobe", "mcspindle", "mcov", "mcmacros"}) {
      SCOPED_TRACE(std::string(key) + " " + std::to_string(width));
      frames(
          UiScript(),
          [&] {
            runStateMonitor(*app);
            beginArea(ui, UiRect{10, 10, width, 1100});
            app->dock.soloSection = key;
            machinePage(*app);
            app->dock.soloSection.clear();
            endArea(ui);
          },
          3);  // a row's cells settle from the widths the frame before noted
      check(10, width);
    }
  }
  frames(
      UiScript(),
      [&] {
        drawMachineViewOverlay(*app, UiRect{10, 10, 160, 600});
      },
      3);
  check(10, 160);
  ui.collectButtons = false;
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
  peer = std::make_unique<test::SimPeer>(fd, test::rateSimClock(rate));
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
  // Two reports sent after the hold reached the controller, so the state below is the held one.
  const std::int64_t reportsBefore = app->machine.controller.statusCount;
  ASSERT_TRUE(drawUntil([&] { return app->machine.controller.statusCount >= reportsBefore + 2; }));

  // Stop during a typed move: the hold, then the reset. Stop is pressed once: the reset of a
  // second press, sent once the hold has ended, would fall after the move typed below.
  bool stopPressed = false;
  ASSERT_TRUE(drawUntil([&] {
    if (app->machine.controller.status.state == msHold && !stopPressed) {
      press("Stop");
      stopPressed = true;
    }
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
  peer = std::make_unique<test::SimPeer>(fd, test::rateSimClock(rate));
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
  peer = std::make_unique<test::SimPeer>(fd, test::rateSimClock(rate));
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
        beginArea(*app->ui, kMachinePage);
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
        EXPECT_TRUE(shown(
            "ALARM (the controller gave no number): locked until homed ($H) or unlocked ($X)"));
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

  // The Console tab's list follows lines joining at the end, leaving at the front, a clear and
  // a filter changed, frame after frame.
  app->settings.consoleShowStatus = false;
  app->settings.consoleShowOk = true;
  for (int round = 0; round < 6; ++round) {
    draw({}, true);
    ASSERT_TRUE(app->machine.consoleView);
    EXPECT_EQ(app->machine.consoleView->shown.ids, shownConsoleIds(*app)) << "round " << round;
    lines.insert(lines.end(), stream.begin() + round, stream.end());
    for (int k = 0; k < round % 3 && !lines.empty(); ++k) {
      lines.pop_front();
      ++app->machine.consoleDropped;
    }
    if (round == 3) app->settings.consoleShowStatus = true;
    if (round == 4) {
      app->machine.consoleDropped += static_cast<std::int64_t>(lines.size());
      lines.clear();
    }
  }
  draw({}, true);
  EXPECT_EQ(app->machine.consoleView->shown.ids, shownConsoleIds(*app));

  // The ticks change the settings and save them.
  lines.clear();
  app->machine.consoleDropped = 1001 + 8;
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
    peer = std::make_unique<test::SimPeer>(fd, test::rateSimClock(rate));
    ASSERT_TRUE(connected());
    ASSERT_TRUE(idle());
  }
  // Idle with nothing in flight and every jog taken: a report of Idle alone can be the one from
  // before the last command.
  bool idle() {
    return drawUntil([&] {
      const ControllerState& c = app->machine.controller;
      return c.status.state == msIdle && c.inFlight == 0 && jogsSettled(c, link);
    });
  }
  // The panel's view agrees with the simulated controller at rest: the controller stands still
  // with every line it received answered, and the panel shows a report it made since then, with
  // its state and position, nothing in flight and every jog ended. An Idle report with nothing
  // in flight alone can be one from before the last command reached the controller.
  bool viewAgreesAtRest() {
    const test::SimPeer::Rest rest = peer->rest();
    const ControllerState& c = app->machine.controller;
    if (rest.state.empty() || c.statusCount <= rest.reportsBefore ||
        machineStateName(c.status.state) != rest.state || c.inFlight != 0 || !jogsSettled(c, link))
      return false;
    const SimPoint at = peer->machinePosition();
    for (std::size_t a = 0; a < 3; ++a)
      if (std::abs(c.status.machinePos[a] - at[a]) > 0.0015) return false;
    return true;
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
  rate->set(kFastRate);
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

  // The section's last button opens Gamepad Setup.
  press("Gamepad...");
  ASSERT_TRUE(app->gamepad.setupWindow);
  EXPECT_TRUE(app->gamepad.setupWindow->open);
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

// A program whose T3 is in no library tool waits for its pick as the tool in the spindle does.
TEST_F(MachineControls, AProgramsToolMissingFromTheLibraryWaitsForItsPick) {
  connectRouter();
  app->tools = {newTool("End Mill 6mm", tkEndMill, 6)};
  app->tools[0]->toolNumber = 5;
  MachineJob job;
  job.name = "t3.nc";
  job.source = jsrProgramFile;
  auto toolpath = newToolpath("t3.nc", "program", nullptr);
  toolpath->moves = {{mkRapid, 0, 0, 5}, {mkFeed, 10, 0, -1}};
  job.toolpaths = {toolpath};
  job.programTools = {3};
  job.programToolKnown = {false};
  job.program = {"G21 G90", "T3 M6", "G0 Z5", "G1 X10 Z-1 F300"};
  for (std::size_t i = 0; i < job.program.size(); ++i) {
    job.lines.push_back({job.program[i], 0});
    job.programLines.push_back(static_cast<std::int64_t>(i));
  }
  app->machine.machineJob = job;
  runTab = true;
  sections.clear();
  draw();
  EXPECT_TRUE(shown("T3"));
  EXPECT_TRUE(shown("To pick: T3"));
  EXPECT_TRUE(shown("Pick the tool for T3 (Job section)"));
  std::size_t from = received().size();
  press("Start");
  EXPECT_EQ(app->statusMessage, "Pick the tool for T3 on the Run tab first");
  draw();
  EXPECT_EQ(lineBytes(received(from)).find("G1 X10"), std::string::npos);

  pickProgramTool(*app, 3, 0);
  EXPECT_EQ(libraryIndexOfTool(*app, 3), 0);
  EXPECT_EQ(app->machine.machineJob.toolpaths[0]->tool->name, "End Mill 6mm");
  draw();
  EXPECT_FALSE(shown("To pick: T3"));
  from = received().size();
  press("Start");
  EXPECT_TRUE(peerGot("G1 X10 Z-1 F300\n", from)) << received(from) << app->statusMessage;
}

// At rest: nothing in flight, every jog and its cancel taken, and two reports agreeing on where
// the machine stands.
bool settledAt(MachineSideState& m, ControllerLink& link, std::int64_t& quietSince,
               std::array<double, 6>& restAt) {
  const ControllerState& c = m.controller;
  if (c.status.state != msIdle || c.inFlight != 0 || !jogsSettled(c, link)) {
    quietSince = -1;
    return false;
  }
  if (quietSince < 0 || c.status.machinePos != restAt) {
    quietSince = c.statusCount;
    restAt = c.status.machinePos;
    return false;
  }
  return c.statusCount >= quietSince + 1;
}

// A seeded series of pad presses and holds against the travel's ends, with soft limits on: the
// machine never leaves the travel.
TEST_F(MachineControls, PadPressesNeverTakeTheMachinePastTheSoftLimits) {
  connectRouter([](MachineProfile& p) {
    p.jogFeedXY = 20000;
    p.jogFeedZ = 20000;
    p.jogSteps = {1, 10, 100, 400};
  });
  rate->set(kFastRate);
  for (const char* setting :
       {"$110=20000", "$111=20000", "$112=20000", "$120=4000", "$121=4000", "$122=4000"})
    sendGcode(*app, setting);
  sections = {"mcjog"};
  const auto settle = [&] {
    std::int64_t quietSince = -1;
    std::array<double, 6> restAt{};
    return drawUntil([&] { return settledAt(app->machine, link, quietSince, restAt); });
  };
  ASSERT_TRUE(settle());
  // Never homed: the travel is not known, and the Jog section says so.
  ASSERT_FALSE(softLimitsActive(*app));
  draw();
  EXPECT_TRUE(shown("Soft limits are not known until the machine is homed: jogs are not limited"));
  homeMachine(*app);
  ASSERT_TRUE(drawUntil([&] { return softLimitsActive(*app); }));
  ASSERT_TRUE(settle());
  const TravelBox travel = travelBox(*app);
  ASSERT_EQ(travel.min, (std::array<double, 3>{-800, -760, -100}));
  draw();
  EXPECT_TRUE(shown("Soft limits: jogs stop at the travel's end"));
  const char* const buttons[] = {"X+", "X-", "Y+", "Y-", "Z+", "Z-"};
  std::array<UiRect, 6> rects{};
  for (std::size_t i = 0; i < 6; ++i) {
    rects[i] = rectOf(buttons[i]);
    ASSERT_GT(rects[i].w, 0) << buttons[i];
  }
  std::mt19937 random(20261231);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  int atAnEnd = 0;
  for (int i = 0; i < 300; ++i) {
    const UiRect r = rects[static_cast<std::size_t>(pick(6))];
    const double x = r.x + r.w / 2, y = r.y + r.h / 2;
    app->machine.continuousJog = pick(10) < 3;
    if (app->machine.continuousJog) {
      UiScript hold;
      hold.press(x, y).next();
      for (int k = pick(4); k > 0; --k) hold.next();
      hold.release(x, y).next();
      draw(hold);
    } else {
      app->machine.jogStepIndex = pick(4);
      draw(UiScript().click(x, y).next());
    }
    ASSERT_TRUE(settle()) << i;
    const auto& at = app->machine.controller.status.machinePos;
    for (std::size_t a = 0; a < 3; ++a) {
      ASSERT_GE(at[a], travel.min[a] - 0.01) << i << " axis " << a;
      ASSERT_LE(at[a], travel.max[a] + 0.01) << i << " axis " << a;
      if (std::abs(at[a] - travel.min[a]) < 0.01 || std::abs(at[a] - travel.max[a]) < 0.01)
        ++atAnEnd;
    }
  }
  EXPECT_GT(atAnEnd, 100);  // the series spent its time at the ends, not in the middle
  for (const SimPoint& p : peer->drivenPath())
    for (std::size_t a = 0; a < 3; ++a)
      ASSERT_TRUE(p[a] >= travel.min[a] - 0.01 && p[a] <= travel.max[a] + 0.01) << a << " " << p[a];
}

// The start-path text shows on the Run tab while the way from the tool to the home position
// crosses an avoid area, and Start refuses with its status line.
TEST_F(MachineControls, TheRunTabShowsTheStartPathRefusal) {
  connectRouter([](MachineProfile& p) { p.keepOutAvoid = true; });
  runTab = true;
  sections.clear();
  for (const BuiltInPost& post : builtInPosts())
    if (post.fileName == "Grbl_mm.pp")
      app->posts = {buildPostFromText(post.text, std::string(post.fileName), {})};
  ASSERT_EQ(app->posts.size(), 1u);
  app->postIndex = 0;
  auto area = std::make_shared<DocObject>();
  area->id = 1;
  area->path = rectPath(140, 90, 40, 40);
  area->avoid = true;
  app->doc->objects = {area};
  app->toolpathForm.safeZ = 5;
  // The tool at work X 300 Y 200: the way to the home position at 0, 0 crosses the area.
  sendGcode(*app, "G10 L20 P1 X300 Y200 Z0");
  ASSERT_TRUE(drawUntil([&] {
    const auto& work = app->machine.controller.status.workPos;
    return std::abs(work[0] - 300) < 1e-6 && std::abs(work[1] - 200) < 1e-6;
  }));
  MachineJob job;
  job.name = "profile";
  job.source = jsrToolpaths;
  job.toolpaths = {newToolpath("Profile", "Profile", newTool("Six", tkEndMill, 6))};
  job.toolpaths[0]->homeX = job.toolpaths[0]->homeY = 0;
  job.toolpaths[0]->homeZ = 0;
  job.avoidAreas = {AvoidArea{}};
  job.program = {"G21 G90", "G0 X0 Y0", "G1 X1 F300"};
  for (std::size_t i = 0; i < job.program.size(); ++i) {
    job.lines.push_back({job.program[i], 0});
    job.programLines.push_back(static_cast<std::int64_t>(i));
  }
  app->machine.machineJob = job;
  app->machine.stockPlaced = true;
  draw();
  const std::string path =
      "The job starts by going straight from the tool to the home position, and that crosses an "
      "avoid area, so Start won't run it. Jog the tool clear of the area, towards the home "
      "position, first.";
  EXPECT_TRUE(shown(path));
  const std::size_t from = received().size();
  press("Start");
  EXPECT_EQ(app->statusMessage, "Not started: avoid area (see Run tab)");
  draw();
  EXPECT_EQ(lineBytes(received(from)).find("G1 X1"), std::string::npos);
}

// The Run tab says why Start would refuse before it is pressed: a job past the travel at the
// current work zero.
TEST_F(MachineControls, TheRunTabShowsTheSoftLimitsRefusal) {
  connectRouter([](MachineProfile& p) { p.travel = {400, 0, 0}; });
  homeMachine(*app);  // the travel is known once homed
  ASSERT_TRUE(drawUntil([&] { return softLimitsActive(*app); }));
  runTab = true;
  sections.clear();
  MachineJob job;
  job.name = "profile";
  job.program = {"G21 G90", "G0 X0 Y0", "G1 X1 F300"};
  for (std::size_t i = 0; i < job.program.size(); ++i) {
    job.lines.push_back({job.program[i], 0});
    job.programLines.push_back(static_cast<std::int64_t>(i));
  }
  job.bounds = {0, -100, -5, 300, 0, 0};
  app->machine.machineJob = job;
  std::size_t from = received().size();
  // The job's X 0 .. 300 from work X -50: past the 400 mm travel's end at 0.
  sendGcode(*app, "G10 L2 P1 X-50 Y0 Z0");
  ASSERT_TRUE(drawUntil([&] {
    const auto& wco = app->machine.controller.wco;
    return std::abs(wco[0] + 50) < 1e-6 && std::abs(wco[1]) < 1e-6;
  }));
  draw();
  EXPECT_TRUE(shown("Outside the machine travel: X -50 .. 250 (travel -400 .. 0)"));
  press("Start");
  EXPECT_EQ(app->statusMessage, "Not started: soft limits (see Run tab)");
  draw();
  EXPECT_EQ(lineBytes(received(from)).find("G1 X1"), std::string::npos);
  // Inside the travel the tab says so, and Start runs.
  sendGcode(*app, "G10 L2 P1 X-350 Y0 Z0");
  ASSERT_TRUE(drawUntil([&] { return std::abs(app->machine.controller.wco[0] + 350) < 1e-6; }));
  draw();
  EXPECT_TRUE(shown("The job stays inside the machine travel at the current work zero."));
  from = received().size();
  press("Start");
  EXPECT_TRUE(peerGot("G1 X1 F300\n", from)) << app->statusMessage;
}

// Which controls reach the controller in each state: a table of the state and, per button,
// whether its bytes go out. A refused or disabled control leaves the record unchanged.
TEST_F(MachineControls, TheGuardsAcrossTheMachineStates) {
  connectRouter();
  struct Button {
    const char* text;
    std::string bytes;
  };
  const Button buttons[] = {
      {"X+", "$J=G91 G21 X"}, {"Go X", "$J=G90 G21 X"}, {"Zero X", "G10 L20 P0 X0"},
      {"CW", "M3 S"},         {"Park", "G0 Z5\n"},      {"Flood", "\xA0"},
      {"Feed +10 %", "\x91"}, {"Unlock", "$X\n"},       {"Home", "$H\n"},
  };
  const auto until = [&](JobState job, MachineState state) {
    ASSERT_TRUE(drawUntil([&] {
      return app->machine.controller.job == job && app->machine.controller.status.state == state;
    })) << machineStateName(app->machine.controller.status.state)
        << " " << app->statusMessage << " " << received();
  };
  // A move of a minute or more towards the farther end of X's travel (-400 .. 0), so that the
  // machine is still moving however long the presses of a case take on a loaded machine. The
  // states a move holds run at the slower rate, the rest at the fast one.
  const auto longMove = [&] {
    rate->set(5);
    const bool towardsMinus = app->machine.controller.status.machinePos[0] > -200;
    sendGcode(*app, towardsMinus ? "G91\nG1 X-150 F150\nG90" : "G91\nG1 X150 F150\nG90");
  };
  struct Case {
    const char* state;
    std::function<void()> enter;
    const char* sends;  // per button: y sent, n not
  };
  const Case cases[] = {
      // A probe that finds nothing ends in an alarm.
      {"Alarm",
       [&] {
         sendGcode(*app, "G91\nG38.2 Z-2 F3000\nG90");
         until(jsIdle, msAlarm);
       },
       "nnnnnyyyy"},
      {"Idle", [] {}, "yyyyyyyyy"},
      {"Run",
       [&] {
         longMove();
         until(jsIdle, msRun);
       },
       "nnnnnyynn"},
      {"Hold",
       [&] {
         longMove();
         until(jsIdle, msRun);
         holdMachine(*app);
         until(jsIdle, msHold);
       },
       "nnnnnyynn"},
      {"a job Running",
       [&] {
         rate->set(5);
         postStartJob({"G21 G90", "G1 X-300 F300", "G1 X0"}, 7, link);
         until(jsRunning, msRun);
       },
       "nnnnnyynn"},
      {"a job Paused at rest",
       [&] {
         postStartJob({"G21 G90", "G1 X-2 F3000",
                       std::string(1, kPausePointByte) + "Tool change: load T2", "G0 X0"},
                      8, link);
         // At rest once the move before the pause point has ended.
         std::int64_t quietSince = -1;
         std::array<double, 6> restAt{};
         ASSERT_TRUE(drawUntil([&] {
           return settledAt(app->machine, link, quietSince, restAt) && jobPausedAtRest(*app);
         }));
       },
       "yyyyyyyyy"},
  };
  const auto rest = [&] {
    rate->set(kFastRate);
    if (jobActive(*app)) stopJob(*app);
    ASSERT_TRUE(drawUntil([&] { return !jobActive(*app); }));
    if (app->machine.controller.status.state != msIdle) stopMachine(*app);
    bool unlocked = false;
    ASSERT_TRUE(drawUntil([&] {
      const MachineState s = app->machine.controller.status.state;
      if (s == msAlarm && !unlocked) {
        sendGcode(*app, "$X");
        unlocked = true;
      }
      return s == msIdle && viewAgreesAtRest();
    }));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    rest();
    c.enter();
    for (std::size_t b = 0; b < std::size(buttons); ++b) {
      SCOPED_TRACE(buttons[b].text);
      const std::size_t from = received().size();
      press(buttons[b].text);
      const bool lines = static_cast<unsigned char>(buttons[b].bytes[0]) < 0x80;
      const auto got = [&] {
        const std::string bytes = lines ? lineBytes(received(from)) : received(from);
        return bytes.find(buttons[b].bytes) != std::string::npos;
      };
      if (c.sends[b] == 'y') {
        EXPECT_TRUE(drawUntil(got)) << received(from) << app->statusMessage;
        // The command ends before the next button, in the state it leaves.
        if (c.sends[0] == 'y') {
          ASSERT_TRUE(drawUntil([&] {
            const MachineState s = app->machine.controller.status.state;
            return (s == msIdle || s == msAlarm) && viewAgreesAtRest();
          }));
        }
      } else {
        draw(UiScript().wait(0.05).next());
        draw();
        EXPECT_FALSE(got()) << received(from);
      }
    }
  }
  rest();
  // Disconnected, every control is disabled: the presses leave no trace. The peer has read all
  // that came before the connection closed.
  postDisconnect(link);
  ASSERT_TRUE(drawUntil(
      [&] { return app->machine.controller.conn == csDisconnected && peer->closedByProgram(); }));
  const std::size_t from = received().size();
  for (const Button& b : buttons) press(b.text);
  draw();
  EXPECT_EQ(received(from), "");
}

// Flood and mist: the real-time toggles reach the Python fake controller, which reports the
// coolant it now runs; they act while held too.
TEST_F(MachinePanel, TheCoolantTogglesReachTheFakeController) {
  test::FakeController fake({});
  MachineProfile profile = newMachineProfile("Router");
  profile.conn = ckNetwork;
  profile.host = "127.0.0.1";
  profile.tcpPort = fake.port;
  app->machines = {profile};
  sections = {"mcconn", "mcspindle"};
  draw();
  press("Connect");
  ASSERT_TRUE(connected());
  const std::string& accessories = app->machine.controller.status.accessories;
  const struct {
    const char* button;
    const char* reported;
  } steps[] = {{"Flood", "F"}, {"Mist", "FM"}, {"Flood", "M"}, {"Mist", ""}};
  for (const auto& step : steps) {
    press(step.button);
    EXPECT_TRUE(drawUntil([&] { return accessories == step.reported; }))
        << step.button << " " << accessories;
  }
  holdMachine(*app);
  ASSERT_TRUE(drawUntil([&] { return app->machine.controller.status.state == msHold; }));
  press("Flood");
  EXPECT_TRUE(drawUntil([&] { return accessories == "F"; }));
  // The fake took the bytes in order, and nothing but them from 0x80 up.
  EXPECT_EQ(fake.realtimeBytes(), "\xA0\xA1\xA0\xA1\xA0");
}

// The tool-change prompt on Demo CNC's plate: "Tool changed", "Probe Z" and "Complete the tool
// change" take the paused job back to Running.
TEST_F(MachinePanel, TheToolChangePromptProbesTheNewToolAndResumes) {
  runTab = true;
  sections = {"mcconn", "runrun"};
  app->tools = {newTool("End Mill 6mm", tkEndMill, 6)};
  draw();
  press("Connect");
  ASSERT_TRUE(connected());
  ASSERT_TRUE(drawUntil([&] { return app->machine.controller.status.state == msIdle; }));
  MachineJob job;
  job.name = "tool change";
  std::vector<std::string> lines = {"G21 G90", "G0 Z20", "M0 (Tool change: load T2)"};
  for (int i = 1; i <= 30; ++i) lines.push_back("G1 X" + std::to_string(i) + " F300");
  makeJobLines(job, lines, {}, {}, true, true, false);
  indexMachineJob(job, 3000, MotionLimits{});
  app->machine.machineJob = job;
  press("Start");
  std::int64_t quietSince = -1;
  std::array<double, 6> restAt{};
  ASSERT_TRUE(drawUntil([&] {
    return settledAt(app->machine, link, quietSince, restAt) && atToolChangePause(*app);
  })) << app->statusMessage;
  draw();
  EXPECT_TRUE(shown("Complete the tool change"));
  EXPECT_FALSE(shown("Probe Z"));
  press("Tool changed");
  EXPECT_EQ(app->machine.tcProbeState, 1);
  draw();
  EXPECT_FALSE(shown("Tool changed"));
  press("Probe Z");
  ASSERT_TRUE(drawUntil([&] { return app->machine.tcProbeState == 2; })) << app->statusMessage;
  EXPECT_EQ(app->machine.controller.job, jsPaused);
  // The zero, the retract and the offsets' read-back end before the change is completed.
  quietSince = -1;
  ASSERT_TRUE(drawUntil(
      [&] { return settledAt(app->machine, link, quietSince, restAt) && jobPausedAtRest(*app); }));
  press("Complete the tool change");
  EXPECT_TRUE(drawUntil([&] { return app->machine.controller.job == jsRunning; }));
  EXPECT_EQ(app->machine.tcProbeState, 0);
  draw();
  EXPECT_FALSE(shown("Complete the tool change"));
  stopJob(*app);
}

// The console lines since `from` (an id: consoleDropped + index) of a kind that begin with a
// prefix.
std::vector<std::string> consoleSince(const AppState& app, std::int64_t from, ConsoleKind kind,
                                      const std::string& prefix) {
  std::vector<std::string> out;
  const MachineSideState& m = app.machine;
  for (std::size_t i = 0; i < m.consoleLines.size(); ++i)
    if (m.consoleDropped + static_cast<std::int64_t>(i) >= from && m.consoleLines[i].kind == kind &&
        m.consoleLines[i].text.starts_with(prefix))
      out.push_back(m.consoleLines[i].text);
  return out;
}

// The wizard's "Probe XYZ" on Demo CNC: the G38.2 lines the controller gets probe the axes of
// the animation's probing moves, in their order and directions, and each touches.
TEST_F(MachinePanel, TheWizardProbesWhatItsAnimationShows) {
  useWindow(1100, 1000);
  sections = {"mcconn", "mcprobe"};
  app->settings.probeX = app->settings.probeY = app->settings.probeZ = true;
  app->machine.probing.probeToolDia = 6;
  draw();
  EXPECT_TRUE(shown("Probe XYZ"));
  EXPECT_TRUE(shown("The plate goes on the front left corner: the job's origin (Job Setup)."));
  press("Connect");
  ASSERT_TRUE(connected());
  ASSERT_TRUE(drawUntil([&] { return app->machine.controller.status.state == msIdle; }));
  windows = true;
  press("Probe wizard...");
  ASSERT_TRUE(app->machine.probeWizardWindow && app->machine.probeWizardWindow->open);
  sections = {"mcconn"};
  draw();
  EXPECT_TRUE(shown("Hook the plate over the front left corner"));
  EXPECT_TRUE(shown("Play") || shown("Pause"));
  const ProbeAnimation a =
      buildProbeAnimation(wizardProbeOptions(*app), touchPlateSettings(machineProbeScene(*app)));
  std::vector<std::string> animated;
  for (const ProbeFrame& f : a.frames)
    if (f.probe) {
      const auto k = static_cast<std::size_t>(f.axis);
      animated.push_back(std::string(1, "XYZ"[k]) + (f.to[k] < f.from[k] ? "-" : "+"));
    }
  ASSERT_FALSE(animated.empty());
  const std::int64_t from =
      app->machine.consoleDropped + static_cast<std::int64_t>(app->machine.consoleLines.size());
  press("Probe XYZ");
  ASSERT_TRUE(app->machine.probing.running) << app->statusMessage;
  ASSERT_TRUE(drawUntil([&] { return !app->machine.probing.running; }));
  std::vector<std::string> sent;
  for (const std::string& line : consoleSince(*app, from, clSent, "G38.2 ")) {
    const std::string word = line.substr(6, line.find(' ', 6) - 6);
    sent.push_back(word.substr(0, 1) + (word.size() > 1 && word[1] == '-' ? "-" : "+"));
  }
  EXPECT_EQ(sent, animated);
  const std::vector<std::string> touches = consoleSince(*app, from, clReceived, "[PRB:");
  ASSERT_EQ(touches.size(), sent.size());
  for (const std::string& t : touches) EXPECT_TRUE(t.ends_with(":1]")) << t;
  press("Close");
  EXPECT_FALSE(app->machine.probeWizardWindow->open);
}

// Controller Settings against the grblHAL fake: its $ES names, Apply of two values sent as they
// are, a value it refuses listed as not taken, Export read back, Import staged for review only,
// and Apply refused while a job runs.
TEST_F(MachinePanel, ControllerSettingsReadApplyExportAndImport) {
  useWindow(1000, 1000);
  test::FakeController fake({"--hal", "--refuse-setting", "20", "--settings",
                             "13=0;20=0;22=1;110=5000.000;120=200;130=800;131=760"});
  MachineProfile profile = newMachineProfile("Fake");
  profile.conn = ckNetwork;
  profile.host = "127.0.0.1";
  profile.tcpPort = fake.port;
  app->machines = {profile};
  sections = {"mcconn"};
  windows = true;
  draw();
  press("Connect");
  ASSERT_TRUE(connected());
  ASSERT_TRUE(drawUntil([&] {
    return app->machine.controllerSettingInfo.size() >= 7 &&
           app->machine.controller.status.state == msIdle;
  }));
  press("Controller settings...");
  ASSERT_TRUE(app->machine.settingsWindow && app->machine.settingsWindow->open);
  draw();
  for (const char* number : {"13", "20", "22", "110", "120", "130", "131"}) {
    EXPECT_TRUE(shown(std::string("$") + number)) << number;
    EXPECT_TRUE(shown(std::string("Fake setting ") + number)) << number;
  }
  EXPECT_EQ(shownSettingNumbers(*app, "fake setting 13").size(), 3u);  // 13, 130 and 131
  EXPECT_EQ(shownSettingNumbers(*app, "$11").size(), 1u);

  // Typed into the field, and refused at the field when out of range or holding a line end.
  EXPECT_TRUE(stageSettingEdit(*app, 110, "4000"));
  EXPECT_TRUE(stageSettingEdit(*app, 120, "300"));
  EXPECT_FALSE(stageSettingEdit(*app, 130, "200000"));
  EXPECT_EQ(app->statusMessage, "Out of range: 0 .. 100000");
  EXPECT_FALSE(stageSettingEdit(*app, 131, "0\r$RST=*"));
  EXPECT_EQ(app->statusMessage, "A setting value is one line");
  draw();
  EXPECT_TRUE(shown("Apply 2 change(s)"));
  const std::int64_t version = app->machine.controller.settingsVersion;
  press("Apply 2 change(s)");
  EXPECT_TRUE(app->machine.pendingSettingEdits.empty());
  ASSERT_TRUE(drawUntil([&] { return app->machine.settingsSeen > version; }));
  EXPECT_EQ(app->machine.controllerSettings.at(110), "4000");
  EXPECT_EQ(app->machine.controllerSettings.at(120), "300");
  EXPECT_TRUE(app->machine.settingsNotTaken.empty());

  ASSERT_TRUE(stageSettingEdit(*app, 20, "1"));
  const std::int64_t again = app->machine.controller.settingsVersion;
  ASSERT_TRUE(applySettingEdits(*app));
  ASSERT_TRUE(drawUntil([&] { return app->machine.settingsSeen > again; }));
  draw();
  const std::string refused = "$20 is still 0 (the controller refused 1: see the Console)";
  ASSERT_EQ(app->machine.settingsNotTaken, std::vector<std::string>{refused});
  EXPECT_TRUE(shown(refused));

  // Export, read by Python.
  const std::string file = (dir.path() / "settings.txt").string();
  exportControllerSettings(*app, file);
  EXPECT_EQ(app->statusMessage, "Saved controller settings to settings.txt");
  EXPECT_EQ(test::runOrFail(std::string(test::kSystemPython) +
                            " -c \"import sys; print(open(sys.argv[1], newline='').read(), "
                            "end='')\" " +
                            test::shellQuote(file)),
            "$13=0\n$20=0\n$22=1\n$110=4000\n$120=300\n$130=800\n$131=760\n");

  // Import: three differing values, two numbers the controller lacks, comments, G-code, CR LF,
  // a number written otherwise and a value with a CR inside.
  const std::string imported = (dir.path() / "import.txt").string();
  writeFileAtomic(imported,
                  "(saved from the router)\r\n$13=1\r\n  $22=3  \n$110=4000.000\n"
                  "$120=250\n; comment\nG0 X10\n$$\n$RST=*\n$N0=G54\n$J=X1\n"
                  "$900=1\n$901=2\n$130=7\r99\n$131=700\n");
  importControllerSettings(*app, imported);
  EXPECT_EQ(app->statusMessage, "4 setting(s) differ from the controller: review and apply them");
  const std::map<std::int64_t, std::string> staged = {
      {13, "1"}, {22, "3"}, {120, "250"}, {131, "700"}};
  EXPECT_EQ(app->machine.pendingSettingEdits, staged);
  EXPECT_EQ(app->machine.importedMissing, 2);
  EXPECT_NE(app->machine.settingsFieldError.find("A setting value is one line"), std::string::npos);
  draw();
  EXPECT_TRUE(shown("2 setting(s) of the file are not on this controller"));

  // While a job runs nothing is written.
  app->machine.controller.job = jsRunning;
  EXPECT_FALSE(applySettingEdits(*app));
  EXPECT_EQ(app->statusMessage, "Not written: a job is running");
  app->machine.controller.job = jsIdle;
  app->machine.controller.status.state = msHold;
  EXPECT_FALSE(applySettingEdits(*app));
  EXPECT_EQ(app->statusMessage, "Not written: the machine is " + machineStateText(*app));

  disconnectMachine(*app);
  ASSERT_TRUE(drawUntil([&] { return app->machine.controller.conn == csDisconnected; }));
  const std::vector<std::string> record = fake.finish();
  std::vector<std::string> writes;
  for (const std::string& line : record)
    if (line.size() > 1 && line[0] == '$' && std::isdigit(static_cast<unsigned char>(line[1])))
      writes.push_back(line);
  // The two applied, then the refused one: nothing of the import.
  EXPECT_EQ(writes, (std::vector<std::string>{"$110=4000", "$120=300", "$20=1"}));
}

TEST(ControllerSettingsFile, OnlySettingLinesAreReadAndLargeFilesRefused) {
  const SettingsFile file = readSettingsFile(
      "$0=10\r\n $1 = 25\n$2=a\rb\n$$\n$RST=*\n$N0=G54\n$J=X1\n$x=1\n$=3\nG0 X1\n"
      "(note)\n$100=250.000");
  // "$1 = 25" is no setting line.
  ASSERT_EQ(file.entries.size(), 3u) << file.error;
  EXPECT_EQ(file.entries[0].number, 0);
  EXPECT_EQ(file.entries[0].value, "10");
  EXPECT_EQ(file.entries[1].number, 2);
  EXPECT_EQ(file.entries[1].value, "a\rb");  // refused later: a CR inside stays in the value
  EXPECT_EQ(file.entries[2].number, 100);
  EXPECT_EQ(file.entries[2].value, "250.000");
  std::string many;
  for (int i = 0; i < 10001; ++i) many += "$1=1\n";
  EXPECT_EQ(readSettingsFile(many).error, "the file is too large for a settings file");
  EXPECT_TRUE(readSettingsFile(std::string((1 << 20) + 1, ' ')).entries.empty());
  EXPECT_FALSE(readSettingsFile(std::string((1 << 20) + 1, ' ')).error.empty());

  EXPECT_TRUE(sameSettingValue("5000", "5000.000"));
  EXPECT_TRUE(sameSettingValue(" abc ", "abc"));
  EXPECT_FALSE(sameSettingValue("0x10", "16"));
  EXPECT_FALSE(sameSettingValue("5000", "5000.5"));
  SettingInfo range;
  range.minimum = "1";
  range.maximum = "10";
  EXPECT_EQ(settingValueRefusal(range, "11"), "Out of range: 1 .. 10");
  EXPECT_EQ(settingValueRefusal(range, "5"), "");
  EXPECT_EQ(settingValueRefusal({}, "1\n$RST=*"), "A setting value is one line");
  EXPECT_EQ(settingValueRefusal({}, std::string("a\0b", 3)), "A setting value is one line");
  EXPECT_EQ(settingValueRefusal({}, "my router; spindle 24k"), "");
}

}  // namespace
}  // namespace torlen
