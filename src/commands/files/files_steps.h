#pragma once

// The steps of G-code output and vector export that tests call.

#include <string>
#include <vector>

#include "commands/files/files.h"
#include "vectorio/lightburn/lightburn.h"

namespace torlen {

// The path with "_T" and the tool number of the group's first toolpath before its extension:
// part.nc with tool 3 gives part_T3.nc in the same folder.
std::string perToolFilePath(const std::string& path, const std::vector<ToolpathPtr>& group);
// One LightBurn layer per document layer that holds exported objects, in layer order, at most
// 30 (the shapes of later layers join the 30th), with the setting of the first laser toolpath
// cutting the layer, further ones as sub-layers, manual tab points, and priorities ranking the
// layers by their first laser toolpath. Objects whose layer id no layer has count as on the
// first layer. mergedLayers, when given, receives how many layers joined the 30th.
std::vector<LbrnExportLayer> lbrnLayers(const AppState& app,
                                        const std::vector<DocObjectPtr>& objects,
                                        std::int64_t* mergedLayers = nullptr);
// The cut-order options of the first Laser Cut toolpath, else the defaults.
LbrnOptimize lbrnOptimize(const AppState& app);
// Fills the setting from a Laser Cut or Laser Fill toolpath; false for any other.
bool cutSettingFromToolpath(const Toolpath& toolpath, LbrnCutSetting& setting);

}  // namespace torlen
