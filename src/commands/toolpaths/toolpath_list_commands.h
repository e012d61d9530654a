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
// it has no stored form, or with "Edit: the stored settings of <name> are damaged; make the
// toolpath again from its form" when the stored form cannot be read.
FeatureKey editToolpath(AppState& app, const Toolpath& toolpath);
// Moves the toolpath in front of beforeId's (0: after the current sheet and side's last);
// true when the order changed.
bool moveToolpath(AppState& app, std::int64_t toolpathId, std::int64_t beforeId);
// The program text of the toolpaths through the selected post.
std::string gcodePreviewText(AppState& app, const std::vector<ToolpathPtr>& toolpaths);
// A copy named "<name> copy" with a new id, in no calculation group, right after the toolpath.
ToolpathPtr duplicateToolpath(AppState& app, const Toolpath& toolpath);
// Removes the toolpath with the id (no undo step); an id that names none is ignored.
void deleteToolpathById(AppState& app, std::int64_t id);

}  // namespace torlen
