#pragma once

#include <array>
#include <cstdint>

#include "machinejobs/jobfiles/jobfiles.h"

namespace torlen {

// The worker's side of the slot as the UI thread reads it.

// Moves a finished result out of the slot; false while none is ready.
bool takeFileJobResult(AppState& app, FileJobResult& result);
// progressDone, progressTotal and progressPhase.
std::array<std::int64_t, 3> fileJobProgressValues(const AppState& app);
bool fileJobResultWaiting(const AppState& app);

}  // namespace torlen
