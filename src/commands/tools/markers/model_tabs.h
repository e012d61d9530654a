#pragma once

// The model tab edits of the views beyond those of markers.h.

#include <cstdint>

namespace torlen {

struct AppState;

// Gives the tab the bottom and top z (mm, work coordinates) on the active side: its top depth
// and its thickness follow.
void setModelTabZRange(AppState& app, std::int64_t tab, double bottom, double top);

}  // namespace torlen
