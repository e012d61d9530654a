// Oracles: the simulated controller served on a real pseudo-terminal pair
// (openpty) and on a real TCP connection on 127.0.0.1 by a peer thread that
// records every byte and counts the receive buffer; and in process.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "machine/controllerlink/controllerlink.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "support/loopback.h"
#include "support/sim_peer.h"

namespace torlen {
namespace {

using namespace std::chrono_literals;
using test::SimPeer;

enum class Wire { demo, pty, tcp };

std::string wireName(const testing::TestParamInfo<Wire>& info) {
  switch (info.param) {
    case Wire::demo:
      return "Demo";
    case Wire::pty:
      return "Pty";
    case Wire::tcp:
      return "Tcp";
  }
  return "";
}

// Link time runs 5 times and controller time 20 times as fast as the wall
// clock, so moves, greetings and the 1 s stop wait pass quickly.
constexpr double kLinkScale = 5;
constexpr double kSimScale = 20;

class LinkOverWire : public testing::TestWithParam<Wire> {
 protected:
  ~LinkOverWire() override {
    stopLink(link);
    peer.reset();
  }

  // Connects and waits for the first Idle report.
  void connect() {
    ConnectionParams p;
    switch (GetParam()) {
      case Wire::demo:
        p.demo = true;
        postConnect(p, link);
        break;
      case Wire::pty:
        pty = std::make_unique<test::Pty>();
        peer = std::make_unique<SimPeer>(std::exchange(pty->master, -1),
                                         test::scaledSimClock(kSimScale));
        p.port = pty->slave;
        postConnect(p, link);
        break;
      case Wire::tcp: {
        p.network = true;
        p.host = "127.0.0.1";
        p.tcpPort = listener.port;
        postConnect(p, link);
        const int fd = listener.accept();
        ASSERT_GE(fd, 0);
        peer = std::make_unique<SimPeer>(fd, test::scaledSimClock(kSimScale));
        break;
      }
    }
    waitFor("connected and idle", [](const ControllerState& s) {
      return s.conn == csConnected && s.status.state == msIdle && s.settingsVersion > 0;
    });
  }

  template <typename Predicate>
  ControllerState waitFor(const char* what, Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
      ControllerState s = controllerSnapshot(link);
      if (done(s)) return s;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "timed out waiting until " << what << "; job " << jobStateText(s.job)
                      << " '" << s.jobMessage << "' conn " << connStateText(s.conn);
        return s;
      }
      std::this_thread::sleep_for(1ms);
    }
  }

  ControllerState waitForJob(JobState state) {
    return waitFor(jobStateText(state).c_str(),
                   [state](const ControllerState& s) { return s.job == state; });
  }

  // The program lines the controller received, in order: real-time bytes,
  // command lines and the connect's blank lines left out.
  std::vector<std::string> programLinesReceived() {
    std::vector<std::string> lines;
    std::string line;
    for (char c : peer ? peer->bytes() : std::string()) {
      if (test::isRealtimeByte(static_cast<unsigned char>(c))) continue;
      if (c != '\n') {
        line += c;
        continue;
      }
      if (!line.empty() && line != "\r" && line[0] != '$' && line != "G54") lines.push_back(line);
      line.clear();
    }
    return lines;
  }

  test::Listener listener;
  std::unique_ptr<test::Pty> pty;
  std::unique_ptr<SimPeer> peer;
  ConsoleLog log{true};
  ControllerLink link{
      LinkOptions{test::scaledLinkClock(kLinkScale), test::scaledSimClock(kSimScale), &log, 10}};
};

// Moves of 1 mm with comments that hold real-time bytes, an empty line and a
// pause point.
std::vector<std::string> testProgram(int count) {
  std::vector<std::string> lines = {"G21 G90 (start ~ here!)", "F3000"};
  for (int i = 0; i < count; ++i) {
    lines.push_back("G1 X" + std::to_string(i % 10) + " Y" + std::to_string(i % 7) +
                    " (\xe2\x80\x94 \xc3\x84 \xc4\x9e ?)");
    if (i == count / 2) {
      lines.push_back("");
      lines.push_back(
          "\x01"
          "Check the clamps");
    }
  }
  return lines;
}

TEST_P(LinkOverWire, StreamsEveryLineOnceInOrderWithinTheWindow) {
  connect();
  const std::vector<std::string> program = testProgram(200);
  postStartJob(program, 1, link);
  waitForJob(jsPaused);
  EXPECT_EQ(controllerSnapshot(link).pauseReason, "Check the clamps");
  postResume(link);
  const ControllerState s = waitForJob(jsDone);
  EXPECT_EQ(s.jobTotal, 202);
  EXPECT_EQ(s.jobAcked, s.jobTotal);
  EXPECT_EQ(s.jobSent, s.jobTotal);
  EXPECT_EQ(s.jobErrors, 0);
  // The blanked comments changed neither the feed override nor the door.
  EXPECT_EQ(s.status.ovFeed, 100);
  EXPECT_EQ(s.status.state, msIdle);
  if (!peer) return;
  std::vector<std::string> expected;
  for (const std::string& line : program) {
    if (!line.empty() && line[0] != '\x01') expected.push_back(lineForWire(line));
  }
  EXPECT_EQ(programLinesReceived(), expected);
  EXPECT_LE(peer->maxInFlight(), 128);
  EXPECT_GT(peer->maxInFlight(), 100);  // the window is kept full
}

TEST_P(LinkOverWire, AnErrorPausesAndResumeSkipsTheLine) {
  connect();
  postStartJob({"G1 X1 F3000", "M100", "G1 X2"}, 2, link);
  const ControllerState paused = waitForJob(jsPaused);
  EXPECT_EQ(paused.lastErrorLine, 1);
  EXPECT_EQ(paused.jobMessage, "line 2 'M100': error:20 " + errorText(20));
  postResume(link);
  const ControllerState done = waitForJob(jsDone);
  EXPECT_EQ(done.jobAcked, 2);
  EXPECT_EQ(done.jobErrors, 1);

  postStartJob({"M100", "G1 X2"}, 3, link);
  waitForJob(jsPaused);
  postStop(link);
  waitForJob(jsStopped);
}

TEST_P(LinkOverWire, HoldResumeAndStopWhileMoving) {
  connect();
  std::vector<std::string> program = {"F600"};
  for (int i = 0; i < 40; ++i) program.push_back(i % 2 ? "G1 X0" : "G1 X10");
  postStartJob(program, 4, link);
  waitFor("moving", [](const ControllerState& s) { return s.status.state == msRun; });
  postHold(link);
  ControllerState s = waitForJob(jsPaused);
  EXPECT_EQ(s.pauseReason, "Paused by the operator");
  waitFor("held", [](const ControllerState& s) { return s.status.state == msHold; });
  postResume(link);
  waitFor("moving again", [](const ControllerState& s) { return s.status.state == msRun; });
  // The simulated controller stays in Hold:1, so the reset follows after 1 s.
  postStop(link);
  waitForJob(jsStopping);
  s = waitForJob(jsStopped);
  EXPECT_EQ(s.jobMessage, "controller reset");
  if (!peer) return;
  const std::string bytes = peer->bytes();
  const std::size_t hold = bytes.rfind('!');
  ASSERT_NE(hold, std::string::npos);
  EXPECT_NE(bytes.find('\x18', hold), std::string::npos);
}

TEST_P(LinkOverWire, AbortAndTheRealTimeResetStopTheJob) {
  connect();
  std::vector<std::string> program = {"F600"};
  for (int i = 0; i < 40; ++i) program.push_back(i % 2 ? "G1 X0" : "G1 X10");
  postStartJob(program, 5, link);
  waitFor("moving", [](const ControllerState& s) { return s.status.state == msRun; });
  postAbort(link);
  waitForJob(jsStopped);
  waitFor("idle", [](const ControllerState& s) { return s.status.state == msIdle; });
  postStartJob(program, 6, link);
  waitFor("moving", [](const ControllerState& s) { return s.job == jsRunning; });
  postRealtime(0x18, link);
  const ControllerState s = waitForJob(jsStopped);
  EXPECT_EQ(s.jobMessage, "");  // ended by the reset itself, not by the greeting after it
}

TEST_P(LinkOverWire, AFailedProbeFailsTheJobWithItsAlarm) {
  connect();
  postStartJob({"G38.2 Z24 F600", "G1 X1"}, 7, link);  // 1 mm, within no surface
  const ControllerState s = waitForJob(jsFailed);
  EXPECT_EQ(s.jobMessage, "ALARM:5 " + alarmText(5));
  EXPECT_EQ(s.alarm, 5);
}

TEST_P(LinkOverWire, JogsAndCancel) {
  connect();
  std::atomic<bool> posting{true};
  std::int64_t lowest = 0;
  std::thread watcher([&] {
    while (posting) lowest = std::min(lowest, pendingJogs(link));
  });
  for (int i = 0; i < 20; ++i) postJog("$J=G91 X1 F60", link);
  waitFor("jogging", [](const ControllerState& s) { return s.status.state == msJog; });
  postJogCancel(link);
  waitFor("idle", [](const ControllerState& s) { return s.status.state == msIdle; });
  posting = false;
  watcher.join();
  EXPECT_EQ(lowest, 0);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (pendingJogs(link) != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(pendingJogs(link), 0);
  // Not all twenty jogs ran: the queued ones went with the cancel.
  EXPECT_LT(controllerSnapshot(link).status.machinePos[0], -600 + 19);
  if (peer) {
    EXPECT_NE(peer->bytes().find('\x85'), std::string::npos);
  }
}

TEST_P(LinkOverWire, ALostConnectionFailsTheJobAndAReconnectRunsAgain) {
  if (GetParam() == Wire::demo) GTEST_SKIP() << "the simulator cannot drop the link";
  connect();
  std::vector<std::string> program = {"F600"};
  for (int i = 0; i < 40; ++i) program.push_back(i % 2 ? "G1 X0" : "G1 X10");
  postStartJob(program, 8, link);
  waitFor("moving", [](const ControllerState& s) { return s.status.state == msRun; });
  peer->hangUp(GetParam() == Wire::tcp);
  const ControllerState s =
      waitFor("disconnected", [](const ControllerState& s) { return s.conn == csDisconnected; });
  EXPECT_EQ(s.job, jsFailed);
  // The port is gone: the hold and reset the link tries cannot reach the controller.
  EXPECT_EQ(s.jobMessage, "Connection lost; feed hold and reset could not be sent");
  const std::string where = GetParam() == Wire::tcp ? "127.0.0.1:" + std::to_string(listener.port)
                                                    : pty->slave + " @ 115200";
  EXPECT_TRUE(s.connectError.starts_with("Connection lost: ")) << s.connectError;
  EXPECT_NE(s.connectError.find(where), std::string::npos) << s.connectError;
  peer.reset();
  connect();
  postStartJob({"G1 X1 F3000", "G1 X2"}, 9, link);
  EXPECT_EQ(waitForJob(jsDone).jobAcked, 2);
}

TEST_P(LinkOverWire, UserDisconnectDuringAJob) {
  connect();
  std::vector<std::string> program = {"F600"};
  for (int i = 0; i < 40; ++i) program.push_back(i % 2 ? "G1 X0" : "G1 X10");
  postStartJob(program, 10, link);
  waitFor("running", [](const ControllerState& s) { return s.jobAcked > 0; });
  postDisconnect(link);
  const ControllerState s = waitForJob(jsFailed);
  EXPECT_EQ(s.jobMessage, "Disconnected during the job; Torlen sent feed hold and reset");
  EXPECT_EQ(s.conn, csDisconnected);
  bool said = false;
  for (const ConsoleLine& l : takeConsoleLines(link))
    said = said || l.text == "Disconnected; Torlen sent feed hold and reset";
  EXPECT_TRUE(said);
  if (peer) {
    // The machine is stopped before the port closes: feed hold, then reset, the last bytes.
    // A pty or a socket may still hold the last bytes when the link has closed its end.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::string wire = peer->bytes();
    while (!wire.ends_with('\x18') && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
      wire = peer->bytes();
    }
    const std::size_t hold = wire.find('!', wire.rfind('\n'));
    ASSERT_NE(hold, std::string::npos);
    EXPECT_EQ(wire.find('\x18', hold), wire.size() - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, LinkOverWire,
                         testing::Values(Wire::demo, Wire::pty, Wire::tcp), wireName);

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// The program's link lives in storage that is never released; the shell's
// disconnect and stopLink end its thread before exit.
TEST(ProgramLink, ShutsDownByDisconnectAndStop) {
  ConnectionParams demo;
  demo.demo = true;
  postConnect(demo);
  postDisconnect();
  stopLink();
  const ControllerState s = controllerSnapshot();
  EXPECT_EQ(s.conn, csDisconnected);
  EXPECT_FALSE(programLink().running);
  bool disconnected = false;
  for (const ConsoleLine& l : takeConsoleLines())
    disconnected = disconnected || l.text == "Disconnected";
  EXPECT_TRUE(disconnected);
  EXPECT_GE(linkClock(), 0);
}

}  // namespace
}  // namespace torlen
