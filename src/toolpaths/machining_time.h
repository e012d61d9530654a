#pragma once

#include <string>

#include "toolpaths/toolpath.h"

namespace torlen {

// The machining time estimate: distance over rate, no acceleration.

// The rapid rate every operation and the cut-order pass time a finished toolpath with, mm/min.
inline constexpr double kDefaultRapidRate = 3000;

// Seconds to run the moves: rapids at rapidRate, moves with a feed at it, other plunges and
// straight-down feeds at the tool's plunge rate, the rest at its feed rate; dwells added. A
// rate that is not a number or not above 1 counts as 1 mm/min; a dwell that is negative or not
// a number adds nothing.
double toolpathSeconds(const Toolpath& toolpath, double rapidRate);
// toolpathSeconds stored in seconds, and returned.
double updateToolpathSeconds(Toolpath& toolpath, double rapidRate);

// "1h 2m 5s", "2m 5s", "59s": rounded half up to whole seconds; NaN and negative values give
// "0s", and huge ones are held to the largest 64-bit count.
std::string formatDuration(double seconds);

}  // namespace torlen
