#pragma once

// The steps of G-code output, vector export and autosave that tests call.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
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
// Called on the autosave worker once the staging file is written, before it replaces the
// autosave; empty for none.
void setAutosaveWriteHook(AppState& app, std::function<void()> hook);
// The cut-order options of the first Laser Cut toolpath, else the defaults.
LbrnOptimize lbrnOptimize(const AppState& app);
// Fills the setting from a Laser Cut or Laser Fill toolpath; false for any other.
bool cutSettingFromToolpath(const Toolpath& toolpath, LbrnCutSetting& setting);

// ---- LightBurn import with layers and laser toolpaths ----

// tabCount and tabCountMax of an imported Laser Cut are held at this many positions per object.
inline constexpr std::int64_t kMaxLightBurnTabs = 1000;

// The given tab positions of an object, as fractions of its outline's length.
struct LightBurnTabs {
  DocObjectPtr object;
  std::vector<double> fractions;
};

// The working record of one LightBurn import.
struct LightBurnImport {
  std::unordered_map<std::int64_t, std::int64_t> layers;      // cut index to layer id
  std::unordered_map<std::int64_t, LbrnCutSetting> settings;  // by index; the last wins
  AppState* app = nullptr;
  std::vector<std::pair<std::int64_t, DocObjectPtr>> objectPairs;  // (cut index, object to cut)
  std::vector<LightBurnTabs> tabs;
};

// LightBurn's colour of a cut index (clamped into 0..31).
Rgb lightBurnLayerColour(std::int64_t index);
// The layer of a cut index: cached, else the last layer named as the cut setting (or
// defaultCutName), else a new one in the index's colour.
std::int64_t layerForCutIndex(std::int64_t index, LightBurnImport& import);
// The shapes as top-level objects on their layers; fills the object pairs and the tab list.
std::vector<DocObjectPtr> lightBurnShapesToObjects(const std::vector<LbrnShape>& shapes,
                                                   LightBurnImport& import);

}  // namespace torlen
