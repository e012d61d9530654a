#pragma once

// The user's preferences and remembered choices: one plain record, copied by assignment (its two
// JSON values are then shared read-only until one side is given a new value) and released with
// its owner.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_value.h"
#include "sheets/quote_rates.h"
#include "state/settings/gamepad_settings.h"
#include "toolpaths/cutorder/cut_order_options.h"

namespace torlen {

// The speed units of tools/tool.h (0 mm/min, 1 mm/sec, 2 inch/min, 3 inch/sec).
enum FeedUnits : std::uint8_t;

// What a new quote or invoice starts with.
struct QuoteSettings {
  QuoteRates rates;
  std::string prefix = "Q-";
  std::int64_t nextNumber = 1;  // at least 1
  std::string invoicePrefix = "INV-";
  std::int64_t nextInvoice = 1;  // at least 1
  QuoteDetail detail = qdOnePrice;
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

}  // namespace torlen
