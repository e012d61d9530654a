/*
 * Gives the shell its time in seconds and its sleep in milliseconds, each passing through a
 * replaceable function kept in one static object that the readers and setters share.
 */
#include "app/shell_clock.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace torlen {

namespace {

struct ShellClockHooks {
  std::function<double()> clock;
  std::function<void(double)> sleep;
};

// A seam tests set to drive the clock, not application state.
ShellClockHooks& clockHooks() {
  static ShellClockHooks hooks;
  return hooks;
}

}  // namespace

double shellNow() {
  if (clockHooks().clock) return clockHooks().clock();
  // The clock's epoch is arbitrary, so only differences between two readings mean anything.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void shellSleep(double milliseconds) {
  if (clockHooks().sleep) return clockHooks().sleep(milliseconds);
  // Written as a negation so that NaN returns at once too, like zero and negative times.
  if (!(milliseconds > 0)) return;
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(milliseconds));
}

bool shellClockReplaced() { return clockHooks().clock || clockHooks().sleep; }

void setShellClock(std::function<double()> clock) { clockHooks().clock = std::move(clock); }

void setShellSleep(std::function<void(double)> sleep) { clockHooks().sleep = std::move(sleep); }

}  // namespace torlen
