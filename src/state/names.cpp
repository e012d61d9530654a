/*
 * Maps drawing tools, toolpath kinds, panel ids and Preferences sections to their names and icons
 * through constant tables. Three of the lookups index a table by number and one searches by text.
 * Values outside a table get an empty name or a fallback icon, so callers need no range check of
 * their own.
 */
#include "state/names.h"

#include <array>
#include <utility>

#include "state/dock/dock_ids.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// The names stand in the order of the DrawTool values, so a new tool needs its name at the same
// position. The enum can hold any byte, hence the bound: 16 gives "Fillet", 17 an empty view.
std::string_view drawToolName(DrawTool tool) {
  static constexpr std::array<std::string_view, 17> kNames{
      "Select",    "Node Edit", "Rectangle", "Circle",    "Ellipse", "Polygon",
      "Star",      "Polyline",  "Text",      "Measure",   "Pan",     "Arc",
      "Dimension", "Bezier",    "Freehand",  "Smart Cut", "Fillet"};
  return tool < kNames.size() ? kNames[tool] : std::string_view{};
}

Icon toolpathTypeIcon(const Toolpath& toolpath) {
  static constexpr std::pair<std::string_view, Icon> kIcons[] = {
      {"Pocket", icPocket},        {"Drill", icDrill},
      {"V-Carve", icVCarve},       {"Engrave", icEngrave},
      {"Fluting", icFluting},      {"Inlay", icInlay},
      {"3D Roughing", icRough3D},  {"3D Finishing", icFinish3D},
      {"Texture", icTexture},      {"Prism Carve", icPrism},
      {"Edge Form", icEdgeForm},   {"Laser Cut", icLaser},
      {"Laser Fill", icLaserFill}, {"Laser Picture", icLaserPicture},
      {"Moulding", icMoulding},    {"Thread Mill", icThreadMill},
      {"Chamfer", icChamfer},      {"Photo V-Carve", icPhotoVCarve},
  };
  for (const auto& [kind, icon] : kIcons)
    if (toolpath.opKind == kind) return icon;
  return icProfile;
}

// The range test comes before indexing so that negative ids, too, reach the Help or folder icon.
Icon panelIcon(std::int64_t panelId) {
  static constexpr std::array<Icon, kBuiltInPanelCount> kIcons{
      icSelect, icShape, icLayer, icClipart, icProfile, icMachine, icPlay, icConsole};
  if (panelId >= 0 && panelId < kBuiltInPanelCount) return kIcons[panelId];
  return panelId == kHelpPanelId ? icHelp : icFolder;
}

std::string_view prefsSectionName(std::uint8_t section) {
  static constexpr std::array<std::string_view, 9> kSections{
      "General", "Appearance",   "Drawing and views", "Toolpaths",          "Preview",
      "Machine", "Setup sheets", "Quote rates",       "Quotes and invoices"};
  return section < kSections.size() ? kSections[section] : std::string_view{};
}

}  // namespace torlen
