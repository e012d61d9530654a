#include "machinejobs/machineview/machineview.h"

namespace torlen {

StockSimObject* jobPreviewSim(AppState&) { return nullptr; }
std::int64_t liveCutLine(const AppState&) { return -1; }

}  // namespace torlen
