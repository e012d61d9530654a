// Oracles: the simulated controller speaking Grbl 1.1h or grblHAL, served by
// a peer thread that records every byte and counts the receive buffer, on a
// pseudo-terminal pair linked by Debian's socat and on a real TCP connection
// on 127.0.0.1, and in process; the link's steps on a clock the test sets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "link_rig.h"
#include "machine/controllerlink/controllerlink.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "support/loopback.h"
#include "support/sim_peer.h"
#include "support/test_support.h"

namespace torlen {
namespace {

using namespace std::chrono_literals;
using test::kHalGreeting;
using test::kIdle;
using test::LinkRig;

enum class FaultWire { demo, socat, tcp };

const char* faultWireName(FaultWire wire) {
  return wire == FaultWire::demo ? "demo" : wire == FaultWire::socat ? "socat" : "tcp";
}

// Link and controller time run 20 times as fast as the wall clock: the 5 s
// of silence take 0.25 s.
constexpr double kScale = 20;

// A link connected to the simulated controller over one wire, its I/O
// thread running.
class FirmwareRig {
 public:
  FirmwareRig(FaultWire wire, bool hal) : wire_(wire) {
    ConnectionParams p;
    switch (wire) {
      case FaultWire::demo:
        p.demo = true;
        if (hal) p.firmware = fcGrblHal;  // the demo controller speaks what it is told
        postConnect(p, link);
        break;
      case FaultWire::socat: {
        socat = std::make_unique<test::Socat>(dir);
        const int fd = ::open(socat->a.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        peer = std::make_unique<test::SimPeer>(fd, test::scaledSimClock(kScale), hal);
        p.port = socat->b;
        postConnect(p, link);
        break;
      }
      case FaultWire::tcp: {
        p.network = true;
        p.host = "127.0.0.1";
        p.tcpPort = listener.port;
        postConnect(p, link);
        const int fd = listener.accept();
        EXPECT_GE(fd, 0);
        peer = std::make_unique<test::SimPeer>(fd, test::scaledSimClock(kScale), hal);
        break;
      }
    }
    const ControllerState s = waitFor("connected and idle", [](const ControllerState& s) {
      return s.conn == csConnected && s.status.state == msIdle && s.settingsVersion > 0;
    });
    EXPECT_EQ(s.firmware, hal ? fwGrblHal : fwGrbl) << faultWireName(wire);
  }
  FirmwareRig(const FirmwareRig&) = delete;
  FirmwareRig& operator=(const FirmwareRig&) = delete;
  ~FirmwareRig() {
    stopLink(link);
    peer.reset();
  }

  template <typename Predicate>
  ControllerState waitFor(const char* what, Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
      ControllerState s = controllerSnapshot(link);
      if (done(s)) return s;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << faultWireName(wire_) << ": timed out waiting until " << what << "; job "
                      << jobStateText(s.job) << " '" << s.pauseReason << "' conn "
                      << connStateText(s.conn);
        return s;
      }
      std::this_thread::sleep_for(1ms);
    }
  }
  ControllerState waitForJob(JobState state) {
    return waitFor(jobStateText(state).c_str(),
                   [state](const ControllerState& s) { return s.job == state; });
  }
  std::vector<std::string> consoleTexts(ConsoleKind kind) {
    std::vector<std::string> texts;
    for (const ConsoleLine& l : takeConsoleLines(link)) {
      if (l.kind == kind) texts.push_back(l.text);
    }
    return texts;
  }
  // The lines the controller received from the one equal to `first` on,
  // real-time bytes left out; empty lines kept.
  std::vector<std::string> linesFrom(const std::string& first) {
    std::vector<std::string> lines;
    std::string line;
    bool started = false;
    for (char c : peer->bytes()) {
      if (test::isRealtimeByte(static_cast<unsigned char>(c))) continue;
      if (c != '\n') {
        line += c;
        continue;
      }
      started = started || line == first;
      if (started) lines.push_back(line);
      line.clear();
    }
    return lines;
  }

  test::TempDir dir;
  std::unique_ptr<test::Socat> socat;
  test::Listener listener;
  std::unique_ptr<test::SimPeer> peer;
  ConsoleLog log{true};
  ControllerLink link{
      LinkOptions{test::scaledLinkClock(kScale), test::scaledSimClock(kScale), &log, 10}};

 private:
  FaultWire wire_;
};

// A dwell, during which every following line reaches the controller's
// buffer, then a line the controller refuses, then `after` short rapids.
std::vector<std::string> failingProgram(int after) {
  std::vector<std::string> lines = {"G4 P2", "M100"};
  for (int i = 0; i < after; ++i) lines.push_back(i % 2 ? "X2" : "X1");
  return lines;
}

std::string failedLineText() { return "line 2 'M100': error:20 " + errorText(20); }

TEST(LinkFirmwareErrors, AnErrorMidJobOnEachDialectThenResume) {
  struct Case {
    FaultWire wire;
    bool hal;
    int after;  // lines in flight behind the failed one
  };
  std::vector<Case> cases;
  for (bool hal : {false, true}) {
    for (int after : {0, 1, 36}) cases.push_back({FaultWire::socat, hal, after});
    cases.push_back({FaultWire::tcp, hal, 36});
    cases.push_back({FaultWire::demo, hal, 36});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(faultWireName(c.wire)) + (c.hal ? " grblHAL " : " Grbl ") +
                 std::to_string(c.after));
    FirmwareRig rig(c.wire, c.hal);
    const std::vector<std::string> program = failingProgram(c.after);
    postStartJob(program, 1, rig.link);
    // grblHAL rejects every line behind the failed one; Grbl runs them.
    const int sentAfterAnswers = c.hal ? 2 : c.after + 2;
    const ControllerState paused = rig.waitFor("paused with every answer in", [&](auto& s) {
      return s.job == jsPaused && s.jobSent == sentAfterAnswers;
    });
    std::string reason = "Error on " + failedLineText();
    if (c.hal && c.after > 0) {
      reason += ". Resume skips that line (" +
                (c.after == 1 ? std::string("1 line after it was")
                              : std::to_string(c.after) + " lines after it were") +
                " not run and will be sent again), Stop ends the job.";
    } else {
      reason += ". Resume skips it, Stop ends the job.";
    }
    EXPECT_EQ(paused.pauseReason, reason);
    EXPECT_EQ(paused.lastErrorLine, 1);
    EXPECT_EQ(paused.jobErrors, 1);
    // The rejected lines are not further failures.
    EXPECT_EQ(rig.consoleTexts(clError), std::vector<std::string>{failedLineText()});

    postResume(rig.link);
    const ControllerState done = rig.waitForJob(jsDone);
    EXPECT_EQ(done.jobAcked, c.after + 1);
    EXPECT_EQ(done.jobErrors, 1);
    EXPECT_EQ(done.jobSent, done.jobTotal);
    const double endX = c.after == 0 ? 0 : c.after % 2 ? 1 : 2;
    EXPECT_NEAR(done.status.machinePos[0] - done.wco[0], endX, 1e-3);
    if (!rig.peer) continue;
    // On the wire: the latch cleared by an empty line, then the rejected
    // lines once more, in order.
    std::vector<std::string> expected = program;
    if (c.hal && c.after > 0) {
      expected.emplace_back();
      expected.insert(expected.end(), program.begin() + 2, program.end());
    }
    EXPECT_EQ(rig.linesFrom("G4 P2"), expected);
    EXPECT_LE(rig.peer->maxInFlight(), c.hal ? 1023 : 127);
  }
}

TEST(LinkFirmwareErrors, StopAfterAnErrorEndsTheJobAndTheNextOneRuns) {
  for (bool hal : {false, true}) {
    SCOPED_TRACE(hal ? "grblHAL" : "Grbl");
    FirmwareRig rig(FaultWire::tcp, hal);
    postStartJob(failingProgram(36), 1, rig.link);
    rig.waitFor("paused with every answer in", [&](const ControllerState& s) {
      return s.job == jsPaused && s.jobSent == (hal ? 2 : 38);
    });
    postStop(rig.link);
    rig.waitForJob(jsStopped);
    rig.waitFor("idle", [](const ControllerState& s) { return s.status.state == msIdle; });
    // The soft reset of the stop cleared grblHAL's latch.
    postStartJob({"X3"}, 2, rig.link);
    const ControllerState done = rig.waitForJob(jsDone);
    EXPECT_EQ(done.jobAcked, 1);
    EXPECT_EQ(done.jobErrors, 0);
  }
}

TEST(LinkFirmwareErrors, ResumeClearsTheLatchBeforeSendingAgain) {
  LinkRig rig;
  rig.connect({}, kHalGreeting);
  rig.startJob({"G1 X1", "G255", "G1 X2", "G1 X3"});
  rig.step();
  EXPECT_EQ(rig.received(), "G1 X1\nG255\nG1 X2\nG1 X3\n");
  rig.reply("ok\r\nerror:20\r\nerror:20\r\n");
  EXPECT_EQ(rig.received(), "!");
  EXPECT_EQ(rig.state().pauseReason,
            "Error on line 2 'G255': error:20 " + errorText(20) +
                ". Resume skips that line (1 line after it was not run and will be sent again), "
                "Stop ends the job.");
  rig.reply("error:20\r\n");
  EXPECT_TRUE(rig.state().pauseReason.find("(2 lines after it were not run") != std::string::npos)
      << rig.state().pauseReason;
  rig.run(lcResume);
  rig.step();
  EXPECT_EQ(rig.received(), "~\n");  // nothing but the empty line until it is answered
  rig.step();
  EXPECT_EQ(rig.received(), "");
  rig.reply("ok\r\n");
  EXPECT_EQ(rig.received(), "G1 X2\nG1 X3\n");
  rig.reply("ok\r\nok\r\n");
  rig.reply(kIdle);
  EXPECT_EQ(rig.state().job, jsDone);
  EXPECT_EQ(rig.state().jobAcked, 3);
  EXPECT_EQ(rig.state().jobErrors, 1);
}

// What the link sends a controller it gives up on, from its last line on: feed hold, status
// queries while it waits for the hold, then soft reset and nothing after it.
void expectHoldThenResetLast(std::string wire);

// The peer's bytes once the reset reached it (a pty or a socket may still hold it when the link
// has closed its end).
std::string wireWithReset(test::SimPeer& peer) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  std::string wire = peer.bytes();
  while (wire.find('\x18', wire.rfind('!') == std::string::npos ? 0 : wire.rfind('!')) ==
             std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
    wire = peer.bytes();
  }
  return wire;
}

void expectHoldThenResetLast(std::string wire) {
  const std::size_t lastLine = wire.rfind('\n');
  const std::size_t hold = wire.find('!', lastLine == std::string::npos ? 0 : lastLine);
  ASSERT_NE(hold, std::string::npos) << "no feed hold after the last line";
  const std::size_t reset = wire.find('\x18', hold);
  ASSERT_NE(reset, std::string::npos) << "no soft reset after the feed hold";
  EXPECT_EQ(reset, wire.size() - 1) << "bytes after the reset";
  for (std::size_t i = hold + 1; i < reset; ++i) EXPECT_EQ(wire[i], '?') << "at " << i;
}

constexpr std::string_view kGivenUpText =
    "The controller stopped answering; Torlen sent feed hold and reset";

TEST(LinkSilence, AQuietControllerIsStoppedAndGivenUpDuringAJobAndWhileIdle) {
  for (FaultWire wire : {FaultWire::socat, FaultWire::tcp}) {
    for (bool job : {true, false}) {
      SCOPED_TRACE(std::string(faultWireName(wire)) + (job ? " job" : " idle"));
      FirmwareRig rig(wire, false);
      std::int64_t acked = 0;
      constexpr int kMoves = 400;
      if (job) {
        // Steps of 1 mm at F600: the whole program takes 40 s of the controller's clock.
        std::vector<std::string> program = {"G1 F600 X0"};
        for (int i = 1; i <= kMoves; ++i) program.push_back("X" + std::to_string(i));
        postStartJob(program, 1, rig.link);
        acked = rig.waitFor("running", [](const ControllerState& s) { return s.jobAcked > 2; })
                    .jobAcked;
      }
      // The controller goes on running its planner, answering nothing.
      rig.peer->goSilent();
      const ControllerState s = rig.waitFor(
          "disconnected", [](const ControllerState& s) { return s.conn == csDisconnected; });
      EXPECT_EQ(s.connectError, kGivenUpText);
      const std::vector<std::string> errors = rig.consoleTexts(clError);
      EXPECT_NE(std::find(errors.begin(), errors.end(), kGivenUpText), errors.end());
      expectHoldThenResetLast(wireWithReset(*rig.peer));
      if (job) {
        EXPECT_EQ(s.job, jsFailed);
        EXPECT_EQ(s.jobMessage, kGivenUpText);
        EXPECT_GE(s.jobAcked, acked);  // the last acknowledged line is kept
        EXPECT_LT(s.jobAcked, s.jobTotal);
        // Stopped where it was, far from the program's end, its planner emptied.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (rig.peer->rest().state.empty() && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(1ms);
        EXPECT_EQ(rig.peer->rest().state, "Idle");
        EXPECT_LT(rig.peer->machinePosition()[0], kMoves / 2);
      }
    }
  }
}

TEST(LinkSilence, AnyByteRestartsTheWait) {
  LinkRig rig;
  rig.connect();
  rig.t += 4.9;
  rig.reply(kIdle);
  rig.t += 4.9;
  rig.step();
  EXPECT_EQ(rig.state().conn, csConnected);
  rig.t += 0.2;
  rig.step();
  EXPECT_EQ(rig.state().conn, csDisconnected);
  EXPECT_EQ(rig.state().connectError, kGivenUpText);
  expectHoldThenResetLast(rig.received());
}

TEST(LinkSilence, TheJobsLongestDwellOrProbeIsWaitedFor) {
  // A dwell of 8 s and a probe of 20 mm at F100 (12 s) in the job: the silence allowed grows by
  // the longest of them.
  struct Case {
    std::vector<std::string> program;
    double quietFor;  // seconds the controller stays quiet, still connected after it
  };
  const Case cases[] = {
      {{"M3 S10000", "G4 P8", "G1 X10 F600"}, 12.9},
      {{"G91", "G38.2 Z-20 F100", "G90"}, 16.9},
      {{"G1 X10 F600", "G4 P0.4"}, 5.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program[1]);
    LinkRig rig;
    rig.connect();
    rig.startJob(c.program);
    rig.step();
    rig.t += c.quietFor;
    rig.step();
    EXPECT_EQ(rig.state().conn, csConnected);
    rig.t += 0.2;
    rig.step();
    EXPECT_EQ(rig.state().conn, csDisconnected);
    EXPECT_EQ(rig.state().jobMessage, kGivenUpText);
  }
}

TEST(LinkSilence, AReportWhileThePlannerIsFullCountsAsAnAnswer) {
  // No line is answered for 12 s, the planner being full, but the status queries are.
  LinkRig rig;
  rig.connect();
  std::vector<std::string> program;
  for (int i = 0; i < 60; ++i) program.push_back("G1 X" + std::to_string(i) + " F60");
  rig.startJob(program);
  rig.step();
  for (int i = 0; i < 12; ++i) {
    rig.t += 1;
    rig.reply(test::kRun);
  }
  EXPECT_EQ(rig.state().conn, csConnected);
  EXPECT_EQ(rig.state().job, jsRunning);
}

TEST(LinkSilence, TheUsersDisconnectDuringAJobStopsTheMachine) {
  LinkRig rig;
  rig.connect();
  rig.startJob({"G1 X10 F600", "G1 X20"});
  rig.step();
  rig.reply(test::kRun);
  rig.received();
  rig.run(lcDisconnect);
  const std::string text = "Disconnected during the job; Torlen sent feed hold and reset";
  EXPECT_EQ(rig.state().conn, csDisconnected);
  EXPECT_EQ(rig.state().jobMessage, text);
  expectHoldThenResetLast(rig.received());
  const std::vector<std::string> info = rig.consoleTexts(clInfo);
  EXPECT_NE(std::find(info.begin(), info.end(), "Disconnected; Torlen sent feed hold and reset"),
            info.end());
}

TEST(LinkSilence, AWriteErrorStillTriesHoldAndReset) {
  LinkRig rig;
  rig.connect();
  rig.startJob({"G1 X10 F600", "G1 X20"});
  rig.step();
  rig.received();
  // The controller's end goes away: the next write fails, and the link says the stop could not
  // be sent.
  ::shutdown(rig.peer, SHUT_RDWR);
  for (int i = 0; i < 50 && rig.state().conn == csConnected; ++i) {
    rig.t += 0.2;
    try {
      rig.run(lcGcode, "G0 X0");
      rig.step();
    } catch (const std::runtime_error& e) {
      disconnectLink(rig.link, std::string("Connection lost: ") + e.what());
    }
  }
  ASSERT_EQ(rig.state().conn, csDisconnected);
  EXPECT_TRUE(rig.state().connectError.starts_with("Connection lost: "))
      << rig.state().connectError;
  EXPECT_TRUE(rig.state().connectError.ends_with("; feed hold and reset could not be sent") ||
              rig.state().connectError.ends_with("; Torlen sent feed hold and reset"))
      << rig.state().connectError;
}

TEST(LinkSilence, TheSilentDemoControllerIsGivenUp) {
  double t = 0;
  SimTime simNow = 0;
  ConsoleLog log{true};
  ControllerLink link{LinkOptions{[&] { return t; }, [&] { return simNow; }, &log, 10}};
  LinkCommand connect;
  connect.params.demo = true;
  runCommand(link, connect);
  simNow += 100000;  // the greeting is due
  serviceLink(link);
  ASSERT_EQ(link.work.state.conn, csConnected);
  link.work.transport->simulator->silent = true;
  t += 4.5;
  serviceLink(link);
  EXPECT_EQ(link.work.state.conn, csConnected);
  t += 0.6;
  serviceLink(link);
  EXPECT_EQ(link.work.state.conn, csDisconnected);
  EXPECT_EQ(link.work.state.connectError, kGivenUpText);
}

TEST(LinkWindow, TakenFromWhatTheControllerSays) {
  struct Case {
    bool hal;
    std::int64_t configured;
    std::string says;  // lines the controller sends while nothing is in flight
    std::int64_t window;
  };
  const Case cases[] = {
      {false, 0, "", 127},
      {false, 0, "[OPT:V,15,128]\r\n<Idle|MPos:0,0,0|Bf:15,128>\r\n", 127},
      {true, 0, "", 1023},
      {true, 0, "[OPT:VNMHL,35,1024,3,0]\r\n<Idle|MPos:0,0,0|Bf:100,1023>\r\n", 1023},
      {true, 1024, "[OPT:VNMHL,35,1024,3,0]\r\n", 1023},
      {false, 256, "<Idle|MPos:0,0,0|Bf:15,200>\r\n", 200},
      {false, 256, "<Run|MPos:0,0,0|Bf:15,100>\r\n", 256},  // only an idle count says the size
      {true, 0, "<Idle|MPos:0,0,0|Bf:100,4>\r\n", 1023},    // not believed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    LinkRig rig;
    ConnectionParams p;
    p.rxBuffer = c.configured;
    rig.connect(p, c.hal ? kHalGreeting : test::kGrblGreeting);
    if (!c.says.empty()) rig.reply(c.says);
    EXPECT_EQ(windowSize(rig.work()), c.window);
    // The window is filled to the byte and no further.
    rig.run(lcGcode, std::string(static_cast<std::size_t>(c.window - 3), 'G'));
    rig.run(lcGcode, "G");
    rig.run(lcGcode, "G");
    rig.step();
    EXPECT_EQ(bytesInFlight(rig.work()), c.window);
  }
}

TEST(LinkWindow, GrblHalsBufferIsNeverOverrun) {
  FirmwareRig rig(FaultWire::socat, true);
  std::vector<std::string> program;
  for (int i = 0; i < 300; ++i) {
    program.push_back(std::string(i % 2 ? "G1 X0.0000000000" : "G1 X0.0100000000") +
                      " Y0.0000000000 Z25.0000000000 F1000.000000");
  }
  postStartJob(program, 1, rig.link);
  EXPECT_EQ(rig.waitForJob(jsDone).jobAcked, 300);
  EXPECT_LE(rig.peer->maxInFlight(), 1023);
  EXPECT_GT(rig.peer->maxInFlight(), 1023 - 60);  // kept nearly full
}

}  // namespace
}  // namespace torlen
