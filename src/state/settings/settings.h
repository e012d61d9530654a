#pragma once

// The user's preferences and remembered choices: one plain record, copied by assignment (its two
// JSON values are then shared read-only until one side is given a new value) and released with
// its owner.

#include <array>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_value.h"
#include "paperwork/quote_rates.h"
#include "state/settings/gamepad_settings.h"
#include "toolpaths/cutorder/cut_order_options.h"

namespace torlen {

// The speed units of tools/tool.h (0 mm/min, 1 mm/sec, 2 inch/min, 3 inch/sec).
enum FeedUnits : std::uint8_t;

// What a new quote or invoice starts with.
struct QuoteSettings {
  QuoteRates rates = defaultQuoteRates();
  std::string prefix = "Q-";
  std::int64_t nextNumber = 1;  // at least 1
  std::string invoicePrefix = "INV-";
  std::int64_t nextInvoice = 1;  // at least 1
  PricingDetail detail = pdOnePrice;
  bool setupApart = true;
  bool showDrawings = true;
  bool showRenders = true;
  bool showToolpaths = false;
  bool showBreakdown = false;
  bool showSignature = true;
  std::string footer;
};

// Lengths in mm and rates in mm/min whatever the display units. The defaults are those of
// initSettings but for the JSON values and the groups of other subsystems.
struct Settings {
  bool darkTheme = false;
  std::int64_t themeMode = 2;  // 0 light, 1 dark, 2 follow the system
  bool showGrid = true;
  bool snapGrid = false;
  bool snapObjects = true;
  double gridSpacing = 10.0;
  std::string lastPost;
  std::vector<std::string> recentFiles;  // most recent first, at most 8
  std::string eulaAccepted;
  std::int64_t simResolution = 1536;  // a stock-resolution preset
  bool simResolutionChosen = false;
  double rapidRate = 3000.0;
  std::string lastDir;
  bool showRulers = true;
  double autosaveMinutes = 2.0;  // 0: off
  double consoleLogMB = 20.0;    // 0: no log file
  bool simColorCuts = false;
  bool simSolidSides = true;
  bool antialias3D = true;
  bool viewCube = true;
  double uiScale = 1.0;  // an app-scale preset
  bool simBothSides = true;
  bool leftPanelOpen = true;
  bool filePreviews = true;
  bool checkUpdates = true;
  std::string skippedVersion;
  std::string graphics;  // lower-case back-end name; empty: automatic
  std::string softwareWarned;
  bool majorUpdates = true;
  bool crashReports = true;
  double lastUpdateCheck = 0.0;  // seconds since 1970; 0: never
  std::int64_t jobAwake = 1;     // 0 sleep as usual, 1 computer awake, 2 computer and screen
  bool ownWindows = true;
  std::int64_t helpPlace = 2;  // 1 side panel, 2 own window
  bool rightPanelOpen = true;
  bool showToolpaths2D = true;
  bool showToolpaths3D = false;
  bool showToolpathsMachine = true;
  bool showToolpathArrows = true;
  bool showToolInPreview = true;
  bool spinTools = true;
  bool hoverHelp = true;
  bool nodeHints = true;
  bool showVectors3D = true;
  bool showImages3D = true;
  bool switchTabOnPick = false;
  bool previewAfterCalc = true;
  std::string dockLayout;  // compact JSON; empty: the default layout
  std::vector<std::string> toolbar;
  JsonValue lastForms;  // null: absent
  std::vector<std::string> toolbarHidden;
  JsonValue sectionTimes;  // null: absent
  std::int64_t toolbarVersion = 1;
  std::vector<std::string> recentFonts;
  std::int64_t recentFontCount = 5;
  std::vector<std::string> toolFolders;
  std::vector<std::string> toolFoldersClosed;
  std::int64_t toolDbUnits = 0;  // 0 each tool's own, 1 mm, 2 inches
  bool showComponents2D = true;
  bool showOtherSide = true;
  bool inches = false;
  FeedUnits speedUnits = FeedUnits{0};
  std::int64_t toolChangeMode = 1;  // 0 file per tool, 1 the post's change, 2 pause
  bool toolChangePark = false;
  double toolChangeX = 0.0;
  double toolChangeY = 0.0;
  double toolChangeZ = 50.0;
  std::string toolChangeExtra;  // lines separated by "|"
  bool probeAtStart = false;
  bool probeAtChanges = false;
  bool probeChangesZOnly = true;
  bool probeX = true;
  bool probeY = true;
  bool probeZ = true;
  bool probeCentreMark = false;
  std::int64_t probeCorner = 0;
  double probePlateX = 10.0;
  double probePlateY = 10.0;
  double probePlateZ = 9.0;
  double probeFeed = 100.0;
  double probeDistance = 25.0;
  std::int64_t toolLibraryVersion = 0;
  std::string companyName;
  std::string companyAddress;  // ";" starts a new line
  std::string companyPhone;
  std::string companyEmail;
  std::string companyWeb;
  std::string companyLogo;  // PNG path; empty: the built-in logo
  std::string sheetFooter;
  std::int64_t sheetPaper = 0;  // 0 A4, 1 Letter
  bool sheetLandscape = false;
  QuoteSettings quoting;
  std::string lastMachine;
  bool demoMachinesAdded = false;
  bool localNetworkAsked = false;
  bool consoleShowStatus = false;
  bool consoleShowOk = false;
  GamepadSettings gamepad;
  CutOrderOptions pathOpt;
  // Top-level keys of settings.json that this version does not read (a newer version's), with
  // their values in file order; written back after the known keys.
  JsonValue otherKeys;
};

// What the settings file's reader and writer keep between calls.
struct SettingsFileState {
  std::string lastWritten;  // the text of the last save; the same text is not written again
  // The file on disk could not be read nor set aside: it is left alone for the whole run.
  bool saveOff = false;
};

// Every field at its default: the JSON values absent (null), the groups from their owners.
void initSettings(Settings& settings);
void defaultQuoteSettings(QuoteSettings& quoting);

struct SimResolutionPreset {
  std::int64_t size;  // grid cells along the longer side
  std::string_view name;
};

// 768 "Low", 1536 "Standard", 2048 "High", 4096 "Very high".
std::span<const SimResolutionPreset> simResolutionPresets();
// 0.7, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5; index 3 is the default.
std::span<const double> uiScalePresets();

// The index of the nearest stock-resolution preset; a tie keeps the smaller. Any int64.
std::int64_t simResolutionIndex(std::int64_t size);
// "Low (768)", "Standard (1536)", "High (2048)", "Very high (4096)".
std::vector<std::string> simResolutionLabels();
// The index of the nearest app-scale preset; a tie keeps the one met first, NaN gives 3.
std::int64_t uiScaleIndex(double scale);

// ---- settings.json ----

struct AppState;

// The 99 keys in their fixed order, then the kept unknown keys. Non-finite numbers are the
// strings "nan", "inf" and "-inf".
nlohmann::ordered_json settingsToJson(const Settings& settings);
// initSettings, then every key by its rule: a missing key or a value of another kind gives the
// default, numbers are snapped, clamped or range-checked, older keys are brought up to date.
// Any node is taken; one that is not an object gives the defaults with themeMode 0.
void settingsFromJson(const nlohmann::ordered_json& node, Settings& settings);
// Reads <settingsDir>/settings.json into the state's settings; the defaults hold when there is
// none. A file that is not a JSON object is renamed to settings.json.bad; one that cannot be
// read (or renamed) is left alone and saving is off for the run. Either way the user is told
// once, in a message box and the status line. Then the section hashes are remembered.
void loadSettings(AppState& app);
// Stamps the section times and writes settings.json atomically, unless its text is the one
// written last or saving is off. Gives why the file does not hold the settings (empty when it
// does); the settings in memory stay. Only shutdown says so: elsewhere failures are silent.
std::string saveSettings(AppState& app);
// Moves the time of each of the six sections whose content changed since the last load or save
// to now (seconds since 1970); sectionTimes gets a new node.
void stampSectionTimes(Settings& settings, double now);
void rememberSettingsHashes(const Settings& settings);

// The toolbar's zoom entries moved into a group of their own right after the last view entry
// ("view2d" or "view3d"), between separators, the separators then tidied. A list without a
// view entry or without a zoom entry stays as it is.
void migrateToolbarZoom(std::vector<std::string>& toolbar);

// ---- Settings sections, item hashes and uids ----

// The eight sections of a settings archive, in the order they are written.
enum SettingsSectionKind : std::uint8_t {
  sskPreferences = 0,
  sskLayout = 1,
  sskSheets = 2,
  sskMachines = 3,
  sskPosts = 4,
  sskTools = 5,
  sskMaterials = 6,
  sskClipart = 7,
};
inline constexpr int kSettingsSectionCount = 8;
// A set of sections: bit k stands for the section of kind k.
using SettingsSectionSet = std::uint8_t;
constexpr SettingsSectionSet sectionBit(SettingsSectionKind kind) {
  return static_cast<SettingsSectionSet>(1u << kind);
}

// "preferences", "layout", "sheets", "machines", "posts", "tools", "materials", "clipart";
// empty for any other value.
std::string_view sectionId(SettingsSectionKind kind);
// "Preferences", "Toolbar and panel layout", ... "My clipart"; empty for any other value.
std::string_view sectionTitle(SettingsSectionKind kind);
// The kind whose id the text is exactly; none for any other text.
std::optional<SettingsSectionKind> parseSectionId(std::string_view text);
// "sections/" + id + ".json".
std::string sectionFileName(SettingsSectionKind kind);
// The settings.json keys of a section, in order; none for materials, clip art and any other
// value.
std::span<const std::string_view> sectionSettingKeys(SettingsSectionKind kind);
// A new object of the section's keys that settings has, in the section's order, each with the
// same value; empty when settings is not an object.
nlohmann::ordered_json sectionSettings(SettingsSectionKind kind,
                                       const nlohmann::ordered_json& settings);

// The process-wide table of content hashes, under "<word>:<name>". Any thread.
void rememberItemHash(std::string_view word, std::string_view name, std::string_view text);
// When the text's hash differs from the one remembered (or none is), remembers it and sets
// modified to now; otherwise changes nothing.
void stampItem(std::string_view word, std::string_view name, std::string_view text,
               double& modified, double now);
// Empties the table, as it is when a run starts: for tests that run several installations one
// after another in one process.
void forgetItemHashes();

// The first 32 hexadecimal digits of the SHA-256 of "torlen-item|<word>|<name>".
std::string itemUid(std::string_view word, std::string_view name);
// A uid of the same form that no other call gives.
std::string freshUid();
// Makes the uids unique in order: a non-empty uid not seen before stays; an empty one becomes
// itemUid of nameOf(index) unless that was seen; a repeated uid, or a derived one seen before,
// becomes a fresh uid.
void ensureUids(std::span<std::string* const> uids, std::string_view word,
                const std::function<std::string(std::size_t index)>& nameOf);

// ensureUids over records or references to records with a uid field; nameOf takes the record.
template <class Item, class NameOf>
void ensureUids(std::vector<Item>& items, std::string_view word, NameOf nameOf) {
  auto record = [](Item & item) -> auto& {
    if constexpr (requires { item->uid; })
      return *item;
    else
      return item;
  };
  std::vector<std::string*> uids;
  uids.reserve(items.size());
  for (Item& item : items) uids.push_back(&record(item).uid);
  ensureUids(std::span<std::string* const>(uids), word,
             [&](std::size_t index) -> std::string { return nameOf(record(items[index])); });
}

}  // namespace torlen
