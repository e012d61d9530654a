#pragma once

// Steps of the setup and tool sheets that tests call.

#include <span>
#include <string>
#include <vector>

#include "paperwork/pagekit/pagekit.h"
#include "toolpaths/toolpath.h"
#include "tools/tool.h"

namespace torlen {

struct AppState;

// The Job table's rows of a sheet and side.
std::vector<SheetPair> setupJobPairs(AppState& app, SheetSide sheetSide,
                                     std::span<const ToolpathPtr> toolpaths);
// The seven cell texts of a toolpath's row; index is its 0-based place in the table.
std::vector<std::string> toolpathRowCells(AppState& app, const Toolpath& toolpath,
                                          std::size_t index);

// The toolpaths that share one tool: same number, name and diameter.
struct ToolGroup {
  Tool tool;
  std::vector<ToolpathPtr> toolpaths;
};
std::vector<ToolGroup> toolGroups(std::span<const ToolpathPtr> toolpaths);

// A tool's property rows as the tool sheet lists them for its kind.
std::vector<SheetPair> toolProperties(const AppState& app, const Tool& tool);

}  // namespace torlen
