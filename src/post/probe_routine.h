#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "post/output_options.h"

namespace torlen {

// The touch-plate probe routine: G38.2 moves onto an L-shaped plate hooked over a stock corner
// (or laid flat), G10 P0 L20 zeroing from the touch points, the zero moved to the job's origin,
// and a closing pause. Lines without line ending or number; none when no axis is probed.
// ValueError "touch-plate probe: ..." when a length or feed it would write is not a finite
// number.
std::vector<std::string> probeRoutine(const ProbeOptions& options, double toolDiameter,
                                      const OutputJob& job, bool inches);

// "Front left", "Front right", "Back left", "Back right"; "" for any other value.
std::string cornerLabel(std::uint8_t corner);
// "right" for corners 1 and 3, else "left"; "back" for corners 2 and 3, else "front".
std::string cornerSideX(const ProbeOptions& options);
std::string cornerSideY(const ProbeOptions& options);
// Where the tool must stand before the routine starts ("" when no axis is probed).
std::string probeStartText(const ProbeOptions& options);

}  // namespace torlen
