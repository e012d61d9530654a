// Oracle: tests/support/fake_controller.py, a scripted controller in Python
// (standard library only) that keeps a receive buffer, drops bytes past it
// as firmware does, and records the lines it took.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "machine/controllerlink/controllerlink.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "support/fake_controller.h"
#include "support/sim_peer.h"
#include "support/test_support.h"

extern char** environ;

namespace torlen {
namespace {

using test::FakeController;

using namespace std::chrono_literals;

// Link time runs 50 times as fast: the 10 s allowance of a lost line is 0.2 s.
class LinkWithFake : public testing::Test {
 protected:
  // Returns once the settings are read and the controller reports idle, so a job can be posted
  // right after it. With rx 0 the link finds the buffer size itself.
  void connect(FakeController& fake, std::int64_t rx = 0) {
    ConnectionParams p;
    p.network = true;
    p.host = "127.0.0.1";
    p.tcpPort = fake.port;
    p.rxBuffer = rx;
    postConnect(p, link);
    waitFor("connected", [](const ControllerState& s) {
      return s.conn == csConnected && s.settingsVersion > 0 && s.status.state == msIdle;
    });
  }
  // Polls snapshots for up to a minute of real time, not of the faster link time. On a timeout it
  // records a failure and returns the last state, so the caller carries on to its own checks.
  template <typename Predicate>
  ControllerState waitFor(const char* what, Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
      ControllerState s = controllerSnapshot(link);
      if (done(s)) return s;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "timed out waiting until " << what << "; job " << jobStateText(s.job)
                      << " '" << s.pauseReason << "'";
        return s;
      }
      std::this_thread::sleep_for(1ms);
    }
  }
  ControllerState waitForJob(JobState state) {
    // The temporary string lives until the whole expression ends, so its pointer stays good
    // throughout waitFor.
    return waitFor(jobStateText(state).c_str(),
                   [state](const ControllerState& s) { return s.job == state; });
  }
  // Disconnects, so that the fake ends, and gives the program lines it took.
  std::vector<std::string> finish(FakeController& fake) {
    // The disconnection comes first because the fake ends on it, and fake.finish collects what it
    // recorded. Tests that loop connect the same link again afterwards.
    postDisconnect(link);
    stopLink(link);
    std::vector<std::string> lines = fake.finish();
    // Lines starting with $ are not part of the test programs; the fake's two closing figures stay
    // in the list.
    std::erase_if(lines, [](const std::string& l) { return l.starts_with("$"); });
    return lines;
  }

  // Declared before link, which keeps its address: members are destroyed in reverse order, so the
  // log outlives the link.
  ConsoleLog log{true};
  ControllerLink link{LinkOptions{test::scaledLinkClock(50), {}, &log, 10}};
};

std::vector<std::string> variedProgram() {
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i) {
    // The run of 0 to 39 zeros varies the line length, from 15 bytes with the newline at i = 0 to
    // 56 at i = 119.
    lines.push_back("G1 X" + std::to_string(i) + " Y" + std::string(i % 40, '0') + "1 F1000");
  }
  return lines;
}

TEST_F(LinkWithFake, TheWindowNeverOverflowsTheControllersBuffer) {
  struct Case {
    bool hal;
    std::int64_t profileRx;
    std::int64_t rx;
  };
  // The first two cases leave the size to the link, which must arrive at 128 or 1024; the third
  // gives it in the connection parameters.
  for (const Case c : {Case{false, 0, 128}, Case{true, 0, 1024}, Case{false, 256, 256}}) {
    std::vector<std::string> options = {"--rx", std::to_string(c.rx)};
    if (c.hal) options.push_back("--hal");
    FakeController fake(options);
    connect(fake, c.profileRx);
    EXPECT_EQ(controllerSnapshot(link).rxBuffer, c.rx);
    const std::vector<std::string> program = variedProgram();
    postStartJob(program, 1, link);
    const ControllerState s = waitForJob(jsDone);
    EXPECT_EQ(s.jobAcked, 300);
    std::vector<std::string> taken = finish(fake);
    // The record ends with the fullest the buffer got and the count of dropped bytes, taken off
    // from the back. Without them back() would be called on an empty list.
    ASSERT_GE(taken.size(), 2u);
    const std::string dropped = taken.back();
    taken.pop_back();
    const std::string most = taken.back();
    taken.pop_back();
    EXPECT_EQ(dropped, "dropped 0") << c.rx;
    EXPECT_LE(std::atoll(most.c_str() + 4), c.rx) << most;
    // A line needs at most 56 bytes, so while more lines wait, a well-filled window leaves fewer
    // than 60 bytes free.
    EXPECT_GT(std::atoll(most.c_str() + 4), c.rx - 60) << most;  // kept nearly full
    EXPECT_EQ(taken, program);
  }
}

TEST_F(LinkWithFake, ASwallowedAnswerPausesTheJobAndResumeFinishesIt) {
  FakeController fake({"--swallow", "G1 X2 F1000"});
  connect(fake);
  std::vector<std::string> program;
  for (int i = 0; i < 5; ++i) program.push_back("G1 X" + std::to_string(i) + " F1000");
  postStartJob(program, 1, link);
  const ControllerState paused = waitForJob(jsPaused);
  EXPECT_EQ(paused.pauseReason,
            "1 program line was not answered by the controller, from line 5: they may not have "
            "run. Resume carries on.");
  // The unanswered line is counted too, so Resume has nothing left to send and the job can end.
  EXPECT_EQ(paused.jobAcked, 5);
  postResume(link);
  waitForJob(jsDone);
  finish(fake);
}

TEST_F(LinkWithFake, EveryLineRunsOnceAfterAnErrorOnEachDialect) {
  for (bool hal : {false, true}) {
    std::vector<std::string> options = {"--fail", "M7", "--line-ms", "2"};
    if (hal) options.push_back("--hal");
    FakeController fake(options);
    connect(fake);
    std::vector<std::string> program = {"G1 X1 F1000", "M7"};
    for (int i = 0; i < 30; ++i) program.push_back("G1 X" + std::to_string(i % 9));
    postStartJob(program, 1, link);
    const ControllerState paused = waitForJob(jsPaused);
    EXPECT_EQ(paused.jobErrors, 1);
    postResume(link);
    const ControllerState done = waitForJob(jsDone);
    EXPECT_EQ(done.jobAcked, 31);
    EXPECT_EQ(done.jobErrors, 1);
    std::vector<std::string> expected = program;
    // Of the 32 lines only the refused M7 may be missing. Comparing the whole list also catches a
    // line that ran twice or out of order after Resume.
    expected.erase(expected.begin() + 1);
    std::vector<std::string> taken = finish(fake);
    ASSERT_GE(taken.size(), 2u);
    EXPECT_EQ(taken.back(), "dropped 0");
    taken.resize(taken.size() - 2);  // the buffer figures
    EXPECT_EQ(taken, expected) << (hal ? "grblHAL" : "Grbl");
  }
}

TEST_F(LinkWithFake, GrblHalToolChangesAndTheDoor) {
  for (std::string mode : {"0", "1"}) {
    FakeController fake({"--hal", "--tool-mode", mode, "--door", "G1 X3"});
    connect(fake);
    // The entry starting with \x01 pauses the job before M6 is sent and is not sent itself, so six
    // entries give five acknowledged lines.
    postStartJob({"\x01Tool change: T2", "M6 T2", "G1 X1 F100", "G1 X2", "G1 X3", "G1 X4"}, 1,
                 link);
    waitForJob(jsPaused);
    postResume(link);
    if (mode == "1") {
      // The reason is checked along with the state, because a snapshot taken just after postResume
      // may still show the first pause.
      const ControllerState s = waitFor("tool hold", [](const ControllerState& s) {
        return s.job == jsPaused && s.pauseReason.starts_with("Tool change: the controller");
      });
      EXPECT_EQ(s.pauseReason,
                "Tool change: the controller holds for it (M6). Change the tool, then Resume.");
      postResume(link);
    }
    // Waiting for the door state as well keeps an earlier pause from being taken for this one.
    const ControllerState door = waitFor("door", [](const ControllerState& s) {
      return s.job == jsPaused && s.status.state == msDoor;
    });
    EXPECT_EQ(door.pauseReason, "The safety door is open: close it, then Resume.");
    postResume(link);
    EXPECT_EQ(waitForJob(jsDone).jobAcked, 5);
    const std::vector<std::string> taken = finish(fake);
    // Resuming after the hold must carry on behind M6, not send the tool change again.
    EXPECT_EQ(std::count(taken.begin(), taken.end(), "M6 T2"), 1);
  }
}

}  // namespace
}  // namespace torlen
