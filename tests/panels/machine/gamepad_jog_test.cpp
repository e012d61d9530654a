// Gamepad jogging against the simulated controller at the far end of a TCP connection on
// 127.0.0.1, which records every byte it receives; the pad's input_event records come through
// the reader's pipe seam (tests/support/pad_events.py writes them with python3-evdev's codes).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/machinejobs_rig.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "panels/machine/machine.h"
#include "platform/platform.h"
#include "state/settings/settings.h"
#include "support/pad_pipe.h"

namespace torlen {
namespace {

using test::PipePad;

struct PadRig {
  PadRig() {
    AppState& a = sim.rig.app;
    a.gamepad.folder = (sim.rig.dir.path() / "no-input").string();  // no other pad is found
    a.gamepad.pads.push_back(std::move(*pad.pad));
    a.settings.gamepad = defaultGamepadSettings();
    a.machines[0].jogFeedXY = 3000;
    a.machines[0].softLimits = false;  // wherever the simulator stands, +X is free
  }
  // Loop passes with monitor frames, about 100 a second, until done holds (at most a minute).
  bool passesUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 6000; ++i) {
      pollGamepads(app);
      sim.rig.frame();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void passes(int n) {
    int left = n;
    passesUntil([&] { return --left <= 0; });
  }
  std::string bytes() { return sim.peer->bytes(); }
  // Jog lines the peer received from `from` on.
  std::size_t jogsAfter(std::size_t from) {
    std::size_t n = 0;
    const std::string all = bytes();
    for (std::size_t at = all.find("$J=", from); at != std::string::npos;
         at = all.find("$J=", at + 1))
      ++n;
    return n;
  }
  // The stick let go in some way: the jog cancel reaches the peer and no jog follows it.
  void expectStopped(std::size_t mark, const char* how) {
    EXPECT_TRUE(passesUntil([&] { return bytes().find('\x85', mark) != std::string::npos; }))
        << how;
    passes(10);
    const std::string all = bytes();
    const std::size_t cancel = all.rfind('\x85');
    EXPECT_EQ(all.find("$J=", cancel == std::string::npos ? all.size() : cancel), std::string::npos)
        << how;
  }
  // The stick pushed half way right until a jog goes out after `mark`.
  std::size_t pushRight() {
    const std::size_t mark = bytes().size();
    pad.send("ABS_X=16384 SYN");
    EXPECT_TRUE(passesUntil([&] { return jogsAfter(mark) > 0; }));
    return bytes().size();
  }

  test::SimPeerRig sim{1};
  AppState& app = sim.rig.app;
  PipePad pad;
};

TEST(GamepadJog, TheStickJogsInProportionAndEveryWayOfLettingGoStopsTheMachine) {
  PadRig r;
  ASSERT_TRUE(r.sim.rig.connected());
  ASSERT_TRUE(r.sim.idle());
  GamepadSettings& s = r.app.settings.gamepad;

  // Never enabled: the pad moves nothing, and its Hold sends nothing.
  std::size_t mark = r.bytes().size();
  r.pad.send("ABS_X=16384 SYN BTN_SOUTH=1 SYN BTN_SOUTH=0 SYN");
  r.passes(20);
  EXPECT_EQ(r.bytes().substr(mark).find_first_of("$!"), std::string::npos);

  // Half way right: each jog at the feed of the shaped stick, the jogs following each other.
  s.enabled = true;
  mark = r.bytes().size();
  const double start = r.sim.peer->machinePosition()[0];
  r.passes(150);
  const double n = (16384.0 - (-32768 + 32767) / 2.0) / (32767 - (-32768 + 32767) / 2.0);
  const double past = (n - 0.15) / 0.85;
  const double feed = ((1 - 0.5) * past + 0.5 * past * past * past) * 3000;  // mm/min
  const std::string sent = r.bytes().substr(mark);
  std::size_t jogs = 0;
  for (std::size_t at = sent.find("$J="); at != std::string::npos; at = sent.find("$J=", at + 1)) {
    const std::string line = sent.substr(at, sent.find('\n', at) - at);
    EXPECT_NE(line.find("X"), std::string::npos) << line;
    EXPECT_NEAR(std::stod(line.substr(line.rfind('F') + 1)), feed, feed * 0.01) << line;
    ++jogs;
  }
  EXPECT_GT(jogs, 5u);
  EXPECT_EQ(sent.find('\x85'), std::string::npos);  // no stop between jogs
  EXPECT_GT(r.sim.peer->machinePosition()[0], start + 1);
  r.pad.send("ABS_X=0 SYN");
  r.expectStopped(mark, "released");

  // Turned off, the window's focus gone, the state lost with the stick centred, the pad gone.
  mark = r.pushRight();
  s.enabled = false;
  r.expectStopped(mark, "turned off");
  s.enabled = true;
  r.app.window = std::make_shared<OsWindow>();
  r.app.window->width = 800;
  r.app.window->height = 600;
  mark = r.pushRight();
  r.app.window->focused = false;
  r.expectStopped(mark, "focus lost");
  // Hold still acts without the focus; Start does not.
  mark = r.bytes().size();
  r.pad.send("BTN_START=1 SYN BTN_START=0 SYN BTN_SOUTH=1 SYN BTN_SOUTH=0 SYN");
  EXPECT_TRUE(r.passesUntil([&] { return r.bytes().find('!', mark) != std::string::npos; }));
  EXPECT_EQ(r.bytes().find('~', mark), std::string::npos);
  r.app.window->focused = true;
  mark = r.bytes().size();
  r.pad.send("BTN_START=1 SYN BTN_START=0 SYN");
  EXPECT_TRUE(r.passesUntil([&] { return r.bytes().find('~', mark) != std::string::npos; }));
  ASSERT_TRUE(r.sim.idle());

  // A press that Gamepad Setup takes for an action acts on nothing.
  r.app.gamepad.capture = gaZeroZ;
  mark = r.bytes().size();
  r.pad.send("BTN_SOUTH=1 SYN BTN_SOUTH=0 SYN");
  r.passes(20);
  EXPECT_EQ(r.bytes().find('!', mark), std::string::npos);
  EXPECT_EQ(r.app.gamepad.capture, -1);
  EXPECT_EQ(s.buttons[0], gaZeroZ);

  mark = r.pushRight();
  r.pad.description->current.axes[0] = 0;
  r.pad.send("DROPPED ABS_X=30000 SYN");
  r.expectStopped(mark, "events dropped");
  mark = r.pushRight();
  r.pad.closeWrite();
  r.expectStopped(mark, "unplugged");
  EXPECT_TRUE(r.app.gamepad.pads.empty());
}

// The right stick held up against Z's end of travel with soft limits on: the machine stops at
// the end and stays there, whatever the stick asks, and the release still cancels.
TEST(GamepadJog, HeldAgainstTheTravelsEndTheMachineStaysInside) {
  PadRig r;
  r.app.machines[0].softLimits = true;
  r.app.machines[0].jogFeedZ = 1200;
  r.app.settings.gamepad.enabled = true;
  ASSERT_TRUE(r.sim.rig.connected());
  ASSERT_TRUE(r.sim.idle());
  homeMachine(r.app);  // the travel is known once homed
  ASSERT_TRUE(r.sim.rig.framesUntil([&] { return softLimitsActive(r.app); }));
  ASSERT_TRUE(r.sim.idle());
  const TravelBox travel = travelBox(r.app);
  ASSERT_TRUE(travel.hasZ);
  r.pad.send("ABS_RY=-32767 SYN");
  ASSERT_TRUE(r.passesUntil([&] {
    return std::abs(r.sim.peer->machinePosition()[2] - travel.max[2]) < 0.01;
  })) << r.sim.peer->machinePosition()[2];
  r.passes(60);  // held on at the end
  const std::size_t mark = r.bytes().size();
  r.pad.send("ABS_RY=0 SYN");
  r.expectStopped(mark, "released at the end");
  for (const SimPoint& p : r.sim.peer->drivenPath()) ASSERT_LE(p[2], travel.max[2] + 0.01);
  EXPECT_NEAR(r.app.machine.controller.status.machinePos[2], travel.max[2], 0.01);
}

// Hold and Start on the pad during a streamed job: the job shows Paused, then runs on.
TEST(GamepadJog, HoldAndStartPauseAndResumeAStreamedJob) {
  PadRig r;
  r.app.settings.gamepad.enabled = true;
  ASSERT_TRUE(r.sim.rig.connected());
  ASSERT_TRUE(r.sim.idle());
  std::vector<std::string> program = {"G21 G91"};
  for (int i = 0; i < 60; ++i) program.push_back("G1 X1 F300");
  postStartJob(program, 1, r.sim.rig.link);
  const ControllerState& c = r.app.machine.controller;
  ASSERT_TRUE(r.passesUntil([&] { return c.job == jsRunning && c.status.state == msRun; }));
  std::size_t mark = r.bytes().size();
  r.pad.send("BTN_SOUTH=1 SYN BTN_SOUTH=0 SYN");
  EXPECT_TRUE(r.passesUntil([&] { return c.job == jsPaused && c.status.state == msHold; }));
  EXPECT_NE(r.bytes().find('!', mark), std::string::npos);
  const std::int64_t acked = c.jobAcked;
  mark = r.bytes().size();
  r.pad.send("BTN_START=1 SYN BTN_START=0 SYN");
  EXPECT_TRUE(r.passesUntil([&] { return c.job == jsRunning && c.status.state == msRun; }));
  EXPECT_NE(r.bytes().find('~', mark), std::string::npos);
  EXPECT_TRUE(r.passesUntil([&] { return c.jobAcked > acked; }));
  stopJob(r.app);
}

}  // namespace
}  // namespace torlen
