#pragma once

#include <cstdint>

namespace torlen {

struct AppState;
struct StockSimObject;

// Stand-in until the job preview lands: the simulated stock of the job preview; none yet.
StockSimObject* jobPreviewSim(AppState& app);
// Stand-in until the live cut lands: the index in the job's lines of the line whose move the
// preview follows while it tracks the machine; -1 (not tracking) yet.
std::int64_t liveCutLine(const AppState& app);

}  // namespace torlen
