#include <cmath>
#include <nlohmann/json.hpp>

#include "base/json_fields.h"
#include "state/settings/settings.h"
#include "state/settings/settings_steps.h"

namespace torlen {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kSectionNames[] = {"preferences", "layout", "sheets",    "machines",
                                              "posts",       "tools",  "materials", "clipart"};

constexpr std::string_view kPreferencesKeys[] = {"themeMode",
                                                 "showGrid",
                                                 "snapGrid",
                                                 "snapObjects",
                                                 "gridSpacing",
                                                 "simResolution",
                                                 "rapidRate",
                                                 "showRulers",
                                                 "autosaveMinutes",
                                                 "consoleLogMB",
                                                 "simColorCuts",
                                                 "simSolidSides",
                                                 "antialias3D",
                                                 "viewCube",
                                                 "simBothSides",
                                                 "showToolpaths2D",
                                                 "showToolpaths3D",
                                                 "showToolpathArrows",
                                                 "showVectors3D",
                                                 "showImages3D",
                                                 "showToolpathsMachine",
                                                 "showToolInPreview",
                                                 "spinTools",
                                                 "hoverHelp",
                                                 "nodeHints",
                                                 "switchTabOnPick",
                                                 "previewAfterCalc",
                                                 "recentFontCount",
                                                 "showComponents2D",
                                                 "showOtherSide",
                                                 "inches",
                                                 "speedUnits",
                                                 "jobAwake",
                                                 "checkUpdates",
                                                 "majorUpdates",
                                                 "crashReports",
                                                 "pathOpt"};
constexpr std::string_view kLayoutKeys[] = {"uiScale",        "dockLayout",     "toolbar",
                                            "toolbarHidden",  "toolbarVersion", "leftPanelOpen",
                                            "rightPanelOpen", "helpPlace",      "ownWindows"};
constexpr std::string_view kSheetsKeys[] = {
    "companyName", "companyAddress", "companyPhone", "companyEmail",   "companyWeb",
    "companyLogo", "sheetFooter",    "sheetPaper",   "sheetLandscape", "quoting"};
constexpr std::string_view kMachinesKeys[] = {"lastMachine",
                                              "toolChangeMode",
                                              "toolChangePark",
                                              "toolChangeX",
                                              "toolChangeY",
                                              "toolChangeZ",
                                              "probeChangesZOnly",
                                              "toolChangeExtra",
                                              "probeAtStart",
                                              "probeAtChanges",
                                              "probeX",
                                              "probeY",
                                              "probeZ",
                                              "probeCentreMark",
                                              "probeCorner",
                                              "probePlateX",
                                              "probePlateY",
                                              "probePlateZ",
                                              "probeFeed",
                                              "probeDistance",
                                              "consoleShowStatus",
                                              "consoleShowOk",
                                              "gamepad"};
constexpr std::string_view kPostsKeys[] = {"lastPost"};
constexpr std::string_view kToolsKeys[] = {"toolFolders", "toolFoldersClosed", "toolDbUnits",
                                           "toolLibraryVersion", "lastForms"};

static_assert(std::size(kPreferencesKeys) == 37 && std::size(kLayoutKeys) == 9 &&
              std::size(kSheetsKeys) == 10 && std::size(kMachinesKeys) == 23);

// The sections settings.json stamps.
constexpr int kStampedSections = 6;

}  // namespace

std::string_view settingsSectionName(std::int64_t section) {
  return section >= 0 && section < static_cast<std::int64_t>(std::size(kSectionNames))
             ? kSectionNames[section]
             : std::string_view();
}

std::span<const std::string_view> settingsSectionKeys(std::int64_t section) {
  switch (section) {
    case 0:
      return kPreferencesKeys;
    case 1:
      return kLayoutKeys;
    case 2:
      return kSheetsKeys;
    case 3:
      return kMachinesKeys;
    case 4:
      return kPostsKeys;
    case 5:
      return kToolsKeys;
    default:
      return {};
  }
}

Json settingsSectionJson(std::int64_t section, const Json& value) {
  Json out = Json::object();
  if (!value.is_object()) return out;
  for (std::string_view key : settingsSectionKeys(section))
    if (auto it = value.find(key); it != value.end()) out[std::string(key)] = *it;
  return out;
}

void stampSectionTimes(Settings& settings, double now) {
  stampSectionTimes(settings, settingsToJson(settings), now);
}

void stampSectionTimes(Settings& settings, const Json& json, double now) {
  const Json& old = settings.sectionTimes.get();
  // A new node: a copy of the settings handed to a worker may still read the old one.
  Json times = old.is_object() ? old : Json::object();
  for (int section = 0; section < kStampedSections; ++section) {
    const std::string name(settingsSectionName(section));
    double time = jsonReal(times, name, 0);
    if (!std::isfinite(time)) time = 0;
    stampIfChanged("settings", name, settingsSectionText(section, json), time, now);
    times[name] = time;
  }
  settings.sectionTimes.set(std::move(times));
}

std::string settingsSectionText(std::int64_t section, const Json& json) {
  // The compact text of settingsSectionJson, without copying the members.
  std::string out = "{";
  if (json.is_object())
    for (std::string_view key : settingsSectionKeys(section))
      if (auto it = json.find(key); it != json.end()) {
        if (out.size() > 1) out += ',';
        out += compactJsonText(Json(std::string(key)));
        out += ':';
        out += compactJsonText(*it);
      }
  return out + "}";
}

void rememberSettingsHashes(const Settings& settings) {
  const Json json = settingsToJson(settings);
  for (int section = 0; section < kStampedSections; ++section)
    rememberItemHash("settings", settingsSectionName(section), settingsSectionText(section, json));
}

}  // namespace torlen
