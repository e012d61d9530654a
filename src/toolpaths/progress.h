#pragma once

#include <atomic>
#include <cstdint>

#include "base/errors.h"

namespace torlen {

// Progress and stopping of long operations. An operation reports fractions 0..1 of its own
// work; callers map them into a sub-range of theirs with OpSubRange. One process-wide progress
// value (thousandths) is read by the interface; one process-wide stop flag is honoured only on
// threads that called markOpWorker.

// Stores the progress of the fraction (clamped to [0, 1], NaN as 0) within the thread's current
// sub-range, from any thread; on a worker thread raises OpStopped when a stop is requested.
void checkOpStop(double fraction);
// checkOpStop(from + (to - from) clamp(t, 0, 1)).
void progressLerp(double from, double to, double t);
// Raises OpStopped on a worker thread when a stop is requested, storing no progress: for tight
// loops between progress reports.
void checkOpStopRequest();

// A progress value and stop flag of their own, for a thread that must not share the process-wide
// ones (its reports stay off the calculation's bar and the calculation's Stop does not reach it).
struct OpControl {
  std::atomic<std::int64_t> progress{0};  // thousandths
  std::atomic<bool> stop{false};
};
// Binds the calling thread's reports and stop checks to control; none binds the process-wide
// ones again. A bound thread raises OpStopped on its own flag whether or not it is marked a
// worker. The control must outlive the binding.
void bindOpControl(OpControl* control);

// The calling thread runs calculations and may be stopped.
void markOpWorker();
// Sets or clears the stop request.
void setOpStop(bool flag);
// Sets the progress value to 0 and returns the old value (thousandths).
std::int64_t takeOpProgress();
// The progress value as a fraction.
double opProgress();

// The calling thread's current sub-range: it starts at start and is 1 - shrink wide.
struct OpRange {
  double start = 0;
  double shrink = 0;
};
OpRange currentOpRange();

// Enters the sub-range [a, b] of the thread's current range for its lifetime; the range before
// is back when it ends, also when an error or OpStopped passes.
class OpSubRange {
 public:
  OpSubRange(double a, double b);
  ~OpSubRange();
  OpSubRange(const OpSubRange&) = delete;
  OpSubRange& operator=(const OpSubRange&) = delete;

 private:
  OpRange saved_;
};

}  // namespace torlen
