/*
 * Maps the fraction an operation reports into the calling thread's sub-range, stores it as
 * thousandths, then checks whether a stop was asked for. The range, the bound control and the
 * worker mark are thread-local, so nested OpSubRange scopes on one thread do not disturb another.
 * Threads without a control share one atomic progress value and one stop flag.
 */
#include "toolpaths/progress.h"

#include <atomic>
#include <cmath>

namespace torlen {
namespace {

std::atomic<bool> opStopRequested{false};
std::atomic<std::int64_t> opProgressValue{0};

thread_local bool isOpWorker = false;
thread_local OpControl* boundControl = nullptr;
thread_local double rangeStart = 0;
thread_local double rangeShrink = 0;  // 1 - width, so a fresh thread covers [0, 1]

// clamp(v, 0, 1) with NaN as 0.
double unitClamp(double v) {
  if (!(v > 0)) return 0;
  return v < 1 ? v : 1;
}

}  // namespace

void checkOpStop(double fraction) {
  double overall = unitClamp(rangeStart + (1 - rangeShrink) * unitClamp(fraction));
  // overall lies in [0, 1], so the thousandths convert safely.
  const auto thousandths = static_cast<std::int64_t>(std::trunc(overall * 1000));
  if (boundControl)
    boundControl->progress.exchange(thousandths);
  else
    opProgressValue.exchange(thousandths);
  // The progress is stored first, so the value stands even when this throws.
  checkOpStopRequest();
}

void progressLerp(double from, double to, double t) {
  checkOpStop(from + (to - from) * unitClamp(t));
}

void checkOpStopRequest() {
  if (boundControl) {
    if (boundControl->stop.load()) throw OpStopped();
    return;
  }
  if (isOpWorker && opStopRequested.load()) throw OpStopped();
}

void bindOpControl(OpControl* control) { boundControl = control; }

void markOpWorker() { isOpWorker = true; }

void setOpStop(bool flag) { opStopRequested.exchange(flag); }

std::int64_t takeOpProgress() { return opProgressValue.exchange(0); }

double opProgress() { return static_cast<double>(opProgressValue.load()) / 1000; }

OpRange currentOpRange() { return {rangeStart, rangeShrink}; }

OpSubRange::OpSubRange(double a, double b) : saved_{rangeStart, rangeShrink} {
  double width = 1 - rangeShrink;
  // From start 0.2 and width 0.4, entering [0.5, 1] gives start 0.4 and shrink 0.8, so a reported
  // 0.5 lands near 0.5 overall.
  rangeStart = rangeStart + a * width;
  rangeShrink = 1 - (b - a) * width;
}

OpSubRange::~OpSubRange() {
  rangeStart = saved_.start;
  rangeShrink = saved_.shrink;
}

}  // namespace torlen
