#pragma once

// The Drawing tab's commands on the selected vectors.

#include <cstdint>

namespace torlen {

struct AppState;

// The open paths of the selection, and how many of them can be closed.
struct OpenVectorCounts {
  std::int64_t open = 0;
  std::int64_t closable = 0;
};
OpenVectorCounts countOpenVectors(const AppState& app);
// Closes the closable open paths of the selection under one undo step "Close vectors"; the
// number closed.
std::int64_t closeSelectedVectors(AppState& app);

}  // namespace torlen
