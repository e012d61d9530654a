#pragma once

// The commands behind the toolpath list's rows and the G-code preview.

#include <cstdint>
#include <string>
#include <vector>

#include "state/toolpathform/feature_keys.h"
#include "toolpaths/toolpath.h"

namespace torlen {

struct AppState;

// Loads the toolpath's stored form into the form state and selects its sources; fkNone when
// it has no stored form.
FeatureKey editToolpath(AppState& app, const Toolpath& toolpath);
// Moves the toolpath in front of beforeId's (0: after the current sheet and side's last);
// true when the order changed.
bool moveToolpath(AppState& app, std::int64_t toolpathId, std::int64_t beforeId);
// The program text of the toolpaths through the selected post.
std::string gcodePreviewText(AppState& app, const std::vector<ToolpathPtr>& toolpaths);

}  // namespace torlen
