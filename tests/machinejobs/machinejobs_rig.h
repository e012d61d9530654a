#pragma once

// A state of its own with its own controller link on a scaled clock, and frames of the
// run-state monitor.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "machine/controllerlink/controllerlink_steps.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "state/app_state.h"
#include "support/loopback.h"
#include "support/sim_peer.h"
#include "support/test_support.h"

namespace torlen::test {

// As the link reports once every jog posted to it has ended.
inline void settleJogs(AppState& app) {
  ControllerState& c = app.machine.controller;
  c.jogsTaken = machineLink(app).jogsPosted.load();
  c.jogCancelsTaken = machineLink(app).jogCancelsPosted.load();
  c.jogsMoving = false;
}

// Connected and idle at the machine position, with the work offset; the demo controller's
// travel 800 x 760 x 100 with homing on, its axes running downward from 0.
inline void standIdleAt(AppState& app, std::array<double, 3> machine,
                        std::array<double, 3> wco = {}) {
  ControllerState& c = app.machine.controller;
  c.conn = csConnected;
  c.status.state = msIdle;
  settleJogs(app);
  c.status.hasMachinePos = c.status.hasWorkPos = true;
  for (int i = 0; i < 3; ++i) {
    c.status.machinePos[i] = machine[i];
    c.wco[i] = wco[i];
    c.status.workPos[i] = machine[i] - wco[i];
  }
  app.machine.controllerSettings = {{22, "1"}, {130, "800"}, {131, "760"}, {132, "100"}};
  app.machine.homed = true;
  app.machine.axisDirection = {-1, -1, -1};
  if (app.machines.empty()) app.machines = {newMachineProfile("Router")};
  if (!app.doc) app.doc = newDocument();
}

struct MachineRig {
  // silenceLimit on the link's clock: five seconds of it by default. The link waits for input at
  // most longestWaitMs of the wall clock before it polls.
  explicit MachineRig(double scale = 5, double silenceLimit = kSilenceLimit,
                      std::int64_t longestWaitMs = 10)
      : link(LinkOptions{scaledLinkClock(scale), scaledSimClock(scale), &log, longestWaitMs,
                         silenceLimit}) {
    app.settingsDir = dir.path().string();
    app.machine.link = &link;
  }
  ~MachineRig() {
    if (testing::Test::HasFailure())
      for (const std::string& m : messages) std::printf("status: %s\n", m.c_str());
    if (testing::Test::HasFailure())
      for (const ConsoleLine& l : app.machine.consoleLines)
        if (!l.isPoll) std::printf("console: %s\n", l.text.c_str());
    postDisconnect(link);
    stopLink(link);
  }

  // Runs monitor frames at about 60 Hz until the test holds or 60 s have passed; every status
  // message shown on the way is kept in order.
  bool framesUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      frame();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    return false;
  }
  void frame() {
    const std::string before = app.statusMessage;
    app.statusMessage.clear();
    runStateMonitor(app);
    if (!app.statusMessage.empty())
      messages.push_back(app.statusMessage);
    else
      app.statusMessage = before;
  }
  void connectDemo(std::string name = "Demo CNC") {
    app.machines = {demoCncProfile(), demoLaserProfile()};
    app.machine.selectedMachine = name == "Demo CNC" ? 0 : 1;
    connectMachine(app);
    messages.push_back(app.statusMessage);
  }
  bool connected() {
    return framesUntil(
        [&] { return isConnected(app) && app.machine.controller.settingsVersion > 0; });
  }
  std::size_t count(const std::string& prefix) const {
    std::size_t n = 0;
    for (const std::string& m : messages) n += m.starts_with(prefix);
    return n;
  }

  TempDir dir;
  ScopedEnv stateHome{"XDG_STATE_HOME", dir.path().string()};  // the logs folder
  ConsoleLog log{true};
  ControllerLink link;
  AppStateRef state = newAppState(nullptr);
  AppState& app = *state;
  std::vector<std::string> messages;
};

// The simulated controller at the far end of a TCP connection on 127.0.0.1, recording every byte
// it receives; both clocks run `scale` times as fast, and the link gives the peer up only after
// five seconds of the wall clock without a byte (a loaded machine can stall both ends for long).
struct SimPeerRig {
  explicit SimPeerRig(double scale = 5) : rig(scale, 5 * scale) {
    MachineProfile profile = newMachineProfile("Router");
    profile.conn = ckNetwork;
    profile.host = "127.0.0.1";
    profile.tcpPort = listener.port;
    rig.app.machines = {profile};
    rig.app.doc = newDocument();
    connectMachine(rig.app);
    const int fd = listener.accept();
    if (fd >= 0) peer = std::make_unique<SimPeer>(fd, scaledSimClock(scale));
  }
  ~SimPeerRig() {
    postDisconnect(rig.link);
    stopLink(rig.link);
  }
  // The bytes the peer received after `from`, real-time bytes left out.
  std::string linesAfter(std::size_t from) {
    std::string out;
    const std::string all = peer->bytes();
    for (std::size_t i = from; i < all.size(); ++i)
      if (!isRealtimeByte(static_cast<unsigned char>(all[i]))) out += all[i];
    return out;
  }
  // Idle, with nothing in flight or queued, and a status report made after the last answer, so
  // the work offsets a command changed are the ones the state holds.
  bool idle() {
    std::int64_t quietSince = -1;
    return rig.framesUntil([&] {
      const ControllerState& c = rig.app.machine.controller;
      if (c.status.state != msIdle || c.inFlight != 0 || !jogsSettled(c, rig.link)) {
        quietSince = -1;
        return false;
      }
      if (quietSince < 0) quietSince = c.statusCount;
      return c.statusCount >= quietSince + 2;
    });
  }

  MachineRig rig;
  Listener listener;
  std::unique_ptr<SimPeer> peer;
};

}  // namespace torlen::test
