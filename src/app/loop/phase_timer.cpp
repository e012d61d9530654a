#include "app/loop/phase_timer.h"

#include <algorithm>
#include <string>

#include "app/shell_clock.h"

namespace torlen {

void beginPhases(PhaseTimer& timer) {
  timer.position = 0;
  timer.lastMark = shellNow();
}

void endPhase(PhaseTimer& timer, std::string_view label) {
  const double now = shellNow();
  const double elapsed = (now - timer.lastMark) * 1000;
  const auto at = static_cast<std::size_t>(timer.position);
  if (at < timer.names.size() && timer.names[at] == label) {
    timer.ms[at] = 0.9 * timer.ms[at] + 0.1 * elapsed;
    timer.position += 1;
  } else {
    timer.names.resize(std::min(at, timer.names.size()));
    timer.ms.resize(timer.names.size());
    timer.names.emplace_back(label);
    timer.ms.push_back(elapsed);
    timer.position = static_cast<std::int64_t>(timer.names.size());
  }
  timer.lastMark = now;
}

void restartPhaseClock(PhaseTimer& timer) { timer.lastMark = shellNow(); }

}  // namespace torlen
