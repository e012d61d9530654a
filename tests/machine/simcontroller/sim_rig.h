#pragma once

#include <string>
#include <string_view>

#include "machine/simcontroller/simcontroller.h"
#include "machine/simcontroller/simcontroller_steps.h"

namespace torlen::test {

// A simulated controller on a clock that the test sets, in microseconds. It
// counts as greeted unless `fresh`, so that replies read without the greeting.
class SimRig {
 public:
  explicit SimRig(bool laser = false, bool fresh = false)
      : now(0), controller(newSimulatedController(laser, [this] { return now; })), c(*controller) {
    c.greeted = !fresh;
  }
  SimRig(const SimRig&) = delete;
  SimRig& operator=(const SimRig&) = delete;

  // Writes the bytes, runs one service step and takes the output.
  std::string send(std::string_view bytes) {
    receiveSimBytes(c, bytes);
    return service();
  }
  std::string service() {
    serviceSimulator(c);
    return takeSimOutput(c, -1);
  }
  // Moves the clock to `t` microseconds and services.
  std::string at(SimTime t) {
    now = t;
    return service();
  }
  std::string status() { return simStatusReport(c); }
  SimPoint machinePos() const {
    return {c.workPos[0] + c.workOffset[0], c.workPos[1] + c.workOffset[1],
            c.workPos[2] + c.workOffset[2]};
  }

  SimTime now = 0;  // declared first: the controller reads it when made
  SimulatedControllerPtr controller;
  SimulatedController& c;
};

inline constexpr SimTime kSecond = 1000000;

}  // namespace torlen::test
