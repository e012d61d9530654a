/*
 * Splits the settings into named sections and keeps a last-changed time for six of them. Tables
 * and a switch on the section kind give a section's id, title and settings keys, and the keys pick
 * the members that make up its JSON. Stamping turns a section into compact text and lets stampItem
 * compare its hash with the remembered one, so a time moves only when that text changed.
 * rememberSettingsHashes sets this baseline from the same text, which is why loadSettings calls it
 * before the first save.
 */
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/json_fields.h"
#include "state/settings/settings.h"
#include "state/settings/settings_steps.h"

namespace torlen {

namespace {

using Json = nlohmann::ordered_json;

// Indexed by the value of SettingsSectionKind, as is the title table below, so a new kind must add
// its entry to both at the same position.
constexpr std::string_view kSectionIds[] = {"preferences", "layout", "sheets",    "machines",
                                            "posts",       "tools",  "materials", "clipart"};
constexpr std::string_view kSectionTitles[] = {"Preferences",         "Toolbar and panel layout",
                                               "Setup sheet details", "Machines",
                                               "Post processors",     "Tool Database",
                                               "Materials",           "My clipart"};

// The names must match the keys that settingsToJson writes: one it does not write is skipped
// silently when a section is built. A key in no list, such as recentFiles or lastDir, belongs to
// no section, so changing it moves no section time.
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

// Adding or removing a key in one of these four lists stops the build until its count here is
// changed too; the posts and tools lists are not counted.
static_assert(std::size(kPreferencesKeys) == 37 && std::size(kLayoutKeys) == 9 &&
              std::size(kSheetsKeys) == 10 && std::size(kMachinesKeys) == 23);

// The sections settings.json stamps.
constexpr int kStampedSections = 6;

}  // namespace

std::string_view sectionId(SettingsSectionKind kind) {
  return kind < std::size(kSectionIds) ? kSectionIds[kind] : std::string_view();
}

std::string_view sectionTitle(SettingsSectionKind kind) {
  return kind < std::size(kSectionTitles) ? kSectionTitles[kind] : std::string_view();
}

std::optional<SettingsSectionKind> parseSectionId(std::string_view text) {
  // The position in the table is the kind's value, so "sheets", found at 2, gives sskSheets. The
  // comparison is exact: "Sheets" gives none.
  for (std::size_t kind = 0; kind < std::size(kSectionIds); ++kind)
    if (kSectionIds[kind] == text) return static_cast<SettingsSectionKind>(kind);
  return std::nullopt;
}

// For sskPosts this gives "sections/posts.json". A value outside the enum has an empty id and
// would give "sections/.json", so callers need a real kind.
std::string sectionFileName(SettingsSectionKind kind) {
  std::string name = "sections/";
  name += sectionId(kind);
  return name + ".json";
}

// The spans view constant arrays of static storage, so they stay valid for the whole run and
// nothing is copied.
std::span<const std::string_view> sectionSettingKeys(SettingsSectionKind kind) {
  switch (kind) {
    case sskPreferences:
      return kPreferencesKeys;
    case sskLayout:
      return kLayoutKeys;
    case sskSheets:
      return kSheetsKeys;
    case sskMachines:
      return kMachinesKeys;
    case sskPosts:
      return kPostsKeys;
    case sskTools:
      return kToolsKeys;
    default:
      return {};
  }
}

// Walks the section's key list, not the settings, so the list sets the member order and a missing
// key is left out instead of becoming null.
Json sectionSettings(SettingsSectionKind kind, const Json& settings) {
  Json out = Json::object();
  if (!settings.is_object()) return out;
  for (std::string_view key : sectionSettingKeys(kind))
    if (auto it = settings.find(key); it != settings.end()) out[std::string(key)] = *it;
  return out;
}

void stampSectionTimes(Settings& settings, double now) {
  stampSectionTimes(settings, settingsToJson(settings), now);
}

// json must be the JSON of these same settings. No section lists sectionTimes among its keys, so
// writing new times does not itself make a section look changed.
void stampSectionTimes(Settings& settings, const Json& json, double now) {
  const Json& old = settings.sectionTimes.get();
  // A new node: a copy of the settings handed to a worker may still read the old one.
  Json times = old.is_object() ? old : Json::object();
  // The first six kinds are the ones with settings keys; materials and clip art have none.
  for (int section = 0; section < kStampedSections; ++section) {
    const auto kind = static_cast<SettingsSectionKind>(section);
    const std::string name(sectionId(kind));
    double time = jsonReal(times, name, 0);
    // A section without a stored time starts at 0, and one whose time is not finite restarts
    // there.
    if (!std::isfinite(time)) time = 0;
    // time becomes now when the section's text hashes differently from the remembered one;
    // otherwise the value read above goes back unchanged.
    stampItem("settings", name, settingsSectionText(kind, json), time, now);
    times[name] = time;
  }
  settings.sectionTimes.set(std::move(times));
}

std::string settingsSectionText(SettingsSectionKind kind, const Json& json) {
  // The compact text of sectionSettings, without copying the members.
  std::string out = "{";
  if (json.is_object())
    for (std::string_view key : sectionSettingKeys(kind))
      if (auto it = json.find(key); it != json.end()) {
        // A length of 1 is the opening brace alone, so the comma goes before each member but the
        // first.
        if (out.size() > 1) out += ',';
        out += compactJsonText(Json(std::string(key)));
        out += ':';
        out += compactJsonText(*it);
      }
  return out + "}";
}

// Sets the baseline for the next stamp without touching a time. It must hash the same text as
// stampSectionTimes, or the first save would mark unchanged sections as changed.
void rememberSettingsHashes(const Settings& settings) {
  const Json json = settingsToJson(settings);
  for (int section = 0; section < kStampedSections; ++section) {
    const auto kind = static_cast<SettingsSectionKind>(section);
    rememberItemHash("settings", sectionId(kind), settingsSectionText(kind, json));
  }
}

}  // namespace torlen
