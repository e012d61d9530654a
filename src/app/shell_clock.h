#pragma once

#include <functional>

namespace torlen {

// The shell's monotonic clock in seconds and its sleep in milliseconds. Tests replace them, so
// that the frame loop's 66 ms, 250 ms, 2 s, 5 s and 20 s rules run without waiting; nil puts
// the real ones back.
double shellNow();
void shellSleep(double milliseconds);
void setShellClock(std::function<double()> clock);
void setShellSleep(std::function<void(double milliseconds)> sleep);
// True while a test's clock or sleep stands in for the real one.
bool shellClockReplaced();

}  // namespace torlen
