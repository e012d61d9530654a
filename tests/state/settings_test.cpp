/*
 * Checks the values a Settings record starts with, the lookup of preset sizes and scales, how
 * records copy, and the names of pricing details. For the starting values, settingsLines turns a
 * record into text and the first test compares that text with kDefaults as one string. A field is
 * therefore covered once it has a line in both, at the same place and spelled alike. The tests
 * share no record: those that need one make their own and fill it with initSettings before relying
 * on its values.
 */
#include "state/settings/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tools/tool.h"

namespace torlen {
namespace {

// The record as "field value" lines, in field order, to hold against the table of defaults.
std::string settingsLines(const Settings& s) {
  // The stream keeps its default format, which the table relies on: a bool prints as 0 or 1, and a
  // floating-point number prints with at most six significant digits and no trailing zeros, so a
  // scale of 1.0 reads "uiScale 1". Setting boolalpha or a precision here would change the text
  // the table is compared with.
  std::ostringstream out;
  // Gives only the number of entries, so an empty list reads "[0]". That is enough for defaults
  // that are empty; a default list with entries would need its contents printed to be checked.
  auto list = [](const std::vector<std::string>& v) {
    return "[" + std::to_string(v.size()) + "]";
  };
  // The name, one space and the value make up a line, and the newline stands before the next name.
  // An empty string thus leaves a space at the end of its line, as in "lastPost ", and the table
  // must keep that space: an editor that trims line ends would make the comparison fail. JSON
  // fields go through dump(), which writes "null" for a value that holds nothing.
  out << "darkTheme " << s.darkTheme << "\nthemeMode " << s.themeMode << "\nshowGrid " << s.showGrid
      << "\nsnapGrid " << s.snapGrid << "\nsnapObjects " << s.snapObjects << "\ngridSpacing "
      << s.gridSpacing << "\nlastPost " << s.lastPost << "\nrecentFiles " << list(s.recentFiles)
      << "\neulaAccepted " << s.eulaAccepted << "\nsimResolution " << s.simResolution
      << "\nsimResolutionChosen " << s.simResolutionChosen << "\nrapidRate " << s.rapidRate
      << "\nlastDir " << s.lastDir << "\nshowRulers " << s.showRulers << "\nautosaveMinutes "
      << s.autosaveMinutes << "\nconsoleLogMB " << s.consoleLogMB << "\nsimColorCuts "
      << s.simColorCuts << "\nsimSolidSides " << s.simSolidSides << "\nantialias3D "
      << s.antialias3D << "\nviewCube " << s.viewCube << "\nuiScale " << s.uiScale
      << "\nsimBothSides " << s.simBothSides << "\nleftPanelOpen " << s.leftPanelOpen
      << "\nfilePreviews " << s.filePreviews << "\ncheckUpdates " << s.checkUpdates
      << "\nskippedVersion " << s.skippedVersion << "\ngraphics " << s.graphics
      << "\nsoftwareWarned " << s.softwareWarned << "\nmajorUpdates " << s.majorUpdates
      << "\ncrashReports " << s.crashReports << "\nlastUpdateCheck " << s.lastUpdateCheck
      << "\njobAwake " << s.jobAwake << "\nownWindows " << s.ownWindows << "\nhelpPlace "
      << s.helpPlace << "\nrightPanelOpen " << s.rightPanelOpen << "\nshowToolpaths2D "
      << s.showToolpaths2D << "\nshowToolpaths3D " << s.showToolpaths3D << "\nshowToolpathsMachine "
      << s.showToolpathsMachine << "\nshowToolpathArrows " << s.showToolpathArrows
      << "\nshowToolInPreview " << s.showToolInPreview << "\nspinTools " << s.spinTools
      << "\nhoverHelp " << s.hoverHelp << "\nnodeHints " << s.nodeHints << "\nshowVectors3D "
      << s.showVectors3D << "\nshowImages3D " << s.showImages3D << "\nswitchTabOnPick "
      << s.switchTabOnPick << "\npreviewAfterCalc " << s.previewAfterCalc << "\ndockLayout "
      << s.dockLayout << "\ntoolbar " << list(s.toolbar) << "\nlastForms "
      << s.lastForms.get().dump() << "\ntoolbarHidden " << list(s.toolbarHidden)
      << "\nsectionTimes " << s.sectionTimes.get().dump() << "\ntoolbarVersion " << s.toolbarVersion
      << "\nrecentFonts " << list(s.recentFonts) << "\nrecentFontCount " << s.recentFontCount
      << "\ntoolFolders " << list(s.toolFolders) << "\ntoolFoldersClosed "
      << list(s.toolFoldersClosed) << "\ntoolDbUnits " << s.toolDbUnits << "\nshowComponents2D "
      << s.showComponents2D << "\nshowOtherSide " << s.showOtherSide << "\ninches " << s.inches
      << "\nspeedUnits " << static_cast<int>(s.speedUnits) << "\ntoolChangeMode "
      << s.toolChangeMode << "\ntoolChangePark " << s.toolChangePark << "\ntoolChangeX "
      << s.toolChangeX << "\ntoolChangeY " << s.toolChangeY << "\ntoolChangeZ " << s.toolChangeZ
      << "\ntoolChangeExtra " << s.toolChangeExtra << "\nprobeAtStart " << s.probeAtStart
      << "\nprobeAtChanges " << s.probeAtChanges << "\nprobeChangesZOnly " << s.probeChangesZOnly
      << "\nprobeX " << s.probeX << "\nprobeY " << s.probeY << "\nprobeZ " << s.probeZ
      << "\nprobeCentreMark " << s.probeCentreMark << "\nprobeCorner " << s.probeCorner
      << "\nprobePlateX " << s.probePlateX << "\nprobePlateY " << s.probePlateY << "\nprobePlateZ "
      << s.probePlateZ << "\nprobeFeed " << s.probeFeed << "\nprobeDistance " << s.probeDistance
      << "\ntoolLibraryVersion " << s.toolLibraryVersion << "\ncompanyName " << s.companyName
      << "\ncompanyAddress " << s.companyAddress << "\ncompanyPhone " << s.companyPhone
      << "\ncompanyEmail " << s.companyEmail << "\ncompanyWeb " << s.companyWeb << "\ncompanyLogo "
      << s.companyLogo << "\nsheetFooter " << s.sheetFooter << "\nsheetPaper " << s.sheetPaper
      << "\nsheetLandscape " << s.sheetLandscape;
  const QuoteSettings& q = s.quoting;
  // The rates become one line of JSON, so the order of the keys in ratesToJson counts as well as
  // their values. A renamed, moved or added rate has to be changed in the table's quoting.rates
  // line too.
  out << "\nquoting.rates " << ratesToJson(q.rates).dump() << "\nquoting.prefix " << q.prefix
      << "\nquoting.nextNumber " << q.nextNumber << "\nquoting.invoicePrefix " << q.invoicePrefix
      << "\nquoting.nextInvoice " << q.nextInvoice << "\nquoting.detail "
      << static_cast<int>(q.detail) << "\nquoting.setupApart " << q.setupApart
      << "\nquoting.showDrawings " << q.showDrawings << "\nquoting.showRenders " << q.showRenders
      << "\nquoting.showToolpaths " << q.showToolpaths << "\nquoting.showBreakdown "
      << q.showBreakdown << "\nquoting.showSignature " << q.showSignature << "\nquoting.footer "
      << q.footer;
  // The gamepad part follows JSON number rules instead of the stream's: nlohmann writes a whole
  // floating-point value with a decimal, which is why the table has "speed":1.0 here but a bare 1
  // for uiScale.
  out << "\nlastMachine " << s.lastMachine << "\ndemoMachinesAdded " << s.demoMachinesAdded
      << "\nlocalNetworkAsked " << s.localNetworkAsked << "\nconsoleShowStatus "
      << s.consoleShowStatus << "\nconsoleShowOk " << s.consoleShowOk << "\ngamepad "
      << gamepadSettingsToJson(s.gamepad).dump();
  const CutOrderOptions& p = s.pathOpt;
  // The seven switches are printed without separators, so their position tells them apart: in
  // "1111111 2" the third digit is areaFirst, the last is fitArcs, and the 2 after the space is
  // the gap.
  out << "\npathOpt " << p.stayDown << p.lowLifts << p.areaFirst << p.partsFirst << p.rapidDown
      << p.mergeLines << p.fitArcs << " " << p.gap << "\n";
  // The text ends in a newline, matching the line break before the closing mark of the raw string
  // in kDefaults.
  return out.str();
}

// The defaults of the settings table, field by field.
constexpr const char* kDefaults = R"(darkTheme 0
themeMode 2
showGrid 1
snapGrid 0
snapObjects 1
gridSpacing 10
lastPost 
recentFiles [0]
eulaAccepted 
simResolution 1536
simResolutionChosen 0
rapidRate 3000
lastDir 
showRulers 1
autosaveMinutes 2
consoleLogMB 20
simColorCuts 0
simSolidSides 1
antialias3D 1
viewCube 1
uiScale 1
simBothSides 1
leftPanelOpen 1
filePreviews 1
checkUpdates 1
skippedVersion 
graphics 
softwareWarned 
majorUpdates 1
crashReports 1
lastUpdateCheck 0
jobAwake 1
ownWindows 1
helpPlace 2
rightPanelOpen 1
showToolpaths2D 1
showToolpaths3D 0
showToolpathsMachine 1
showToolpathArrows 1
showToolInPreview 1
spinTools 1
hoverHelp 1
nodeHints 1
showVectors3D 1
showImages3D 1
switchTabOnPick 0
previewAfterCalc 1
dockLayout 
toolbar [0]
lastForms null
toolbarHidden [0]
sectionTimes null
toolbarVersion 1
recentFonts [0]
recentFontCount 5
toolFolders [0]
toolFoldersClosed [0]
toolDbUnits 0
showComponents2D 1
showOtherSide 1
inches 0
speedUnits 0
toolChangeMode 1
toolChangePark 0
toolChangeX 0
toolChangeY 0
toolChangeZ 50
toolChangeExtra 
probeAtStart 0
probeAtChanges 0
probeChangesZOnly 1
probeX 1
probeY 1
probeZ 1
probeCentreMark 0
probeCorner 0
probePlateX 10
probePlateY 10
probePlateZ 9
probeFeed 100
probeDistance 25
toolLibraryVersion 0
companyName 
companyAddress 
companyPhone 
companyEmail 
companyWeb 
companyLogo 
sheetFooter 
sheetPaper 0
sheetLandscape 0
quoting.rates {"currency":"CAD","symbol":"$","machineRate":20,"labourRate":35,"designRate":50,"overheadRate":10,"toolPrice":30,"toolLife":20,"timeAllowance":10,"attendance":25,"loadMinutes":5,"toolChangeMinutes":3,"wastePercent":15,"markup":30,"minimumCharge":0,"roundTo":0,"taxName":"HST","taxRate":13,"taxNumber":"","tax2Name":"","tax2Rate":0,"validDays":30,"depositPercent":50,"terms":"The price is for the work as drawn and described in this quote. A change to the design, the material or the quantity may change it.","paymentDays":30,"payInfo":""}
quoting.prefix Q-
quoting.nextNumber 1
quoting.invoicePrefix INV-
quoting.nextInvoice 1
quoting.detail 0
quoting.setupApart 1
quoting.showDrawings 1
quoting.showRenders 1
quoting.showToolpaths 0
quoting.showBreakdown 0
quoting.showSignature 1
quoting.footer 
lastMachine 
demoMachinesAdded 0
localNetworkAsked 0
consoleShowStatus 0
consoleShowOk 0
gamepad {"enabled":false,"onlyFocused":true,"deadzone":0.15,"expo":0.5,"speed":1.0,"fine":0.25,"buttons":{"south":"hold","east":"none","c":"none","north":"none","west":"none","z":"none","tl":"none","tr":"fine","tl2":"none","tr2":"none","select":"none","start":"start","mode":"none","thumbl":"none","thumbr":"none"},"calibration":{}}
pathOpt 1111111 2
)";

// Sets a few fields to values other than their defaults first, one each of a bool, a list, a JSON
// value and two nested records. The comparison then shows that initSettings overwrites what a used
// record holds: the prefix goes from "X" back to "Q-" and the gap from 9 to 2.
TEST(Settings, InitSettingsGivesTheTableDefaults) {
  Settings s;
  s.darkTheme = true;
  s.recentFiles = {"/a.tln"};
  s.sectionTimes = JsonValue(nlohmann::ordered_json{{"layout", 5}});
  s.quoting.prefix = "X";
  s.pathOpt.gap = 9;
  initSettings(s);
  EXPECT_EQ(settingsLines(s), kDefaults);
  // The table only shows speedUnits as the number 0; this ties that number to the named unit, so
  // reordering the enum is noticed.
  EXPECT_EQ(s.speedUnits, fuMmPerMin);
}

TEST(Settings, PresetIndices) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // The nearest preset wins, and a size exactly halfway goes to the smaller one. Between 768 and
  // 1536 the middle is 1152, which gives index 0, while 1153 gives 1; 3072 lies halfway between
  // 2048 and 4096 and gives 2, while 3073 gives 3. Sizes beyond the ends take the end preset. The
  // lowest 64-bit values are included because subtracting a preset from them directly would
  // overflow.
  const std::pair<std::int64_t, std::int64_t> sizes[] = {
      {1536, 1}, {1152, 0}, {1153, 1}, {1792, 1}, {3072, 2}, {3073, 3},     {100000, 3},
      {-5, 0},   {768, 0},  {4096, 3}, {kMin, 0}, {kMax, 3}, {kMin + 1, 0}, {kMax - 1, 3}};
  for (auto [size, index] : sizes) EXPECT_EQ(simResolutionIndex(size), index) << size;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Finite scales outside the presets go to an end, so 0.1 gives 0 and 3.0 gives 6. NaN and
  // negative infinity give 3 instead, the index of the normal scale, and not the smallest preset.
  const std::pair<double, std::int64_t> scales[] = {
      {1.0, 3}, {1.2, 5},  {3.0, 6},
      {0.1, 0}, {nan, 3},  {0.75, 0},
      {1.3, 5}, {0.92, 2}, {-std::numeric_limits<double>::infinity(), 3}};
  for (auto [scale, index] : scales) EXPECT_EQ(uiScaleIndex(scale), index) << scale;
  // The labels stand in the order of the indices that simResolutionIndex returns, so index 1 for
  // the default size of 1536 picks "Standard (1536)". A new preset has to go into both at the same
  // place.
  EXPECT_EQ(simResolutionLabels(), (std::vector<std::string>{"Low (768)", "Standard (1536)",
                                                             "High (2048)", "Very high (4096)"}));
  // Fixes what index 3 means, the one that NaN falls back to above: a scale of exactly 1.
  EXPECT_EQ(uiScalePresets()[3], 1.0);
}

// Copying a record shares the JSON behind sectionTimes, whereas set() gives one record a new value
// and leaves the other with the old. The test relies on this order: copy, compare addresses, then
// change the source.
TEST(Settings, CopiesShareJsonUntilOneIsGivenANewValue) {
  Settings source;
  initSettings(source);
  source.sectionTimes = JsonValue(nlohmann::ordered_json{{"layout", 1700000000}});
  source.recentFiles = {"/jobs/a.tln"};
  Settings copy = source;
  // Compares addresses, not contents: equal JSON in two separate objects would fail here.
  EXPECT_EQ(&copy.sectionTimes.get(), &source.sectionTimes.get());
  source.sectionTimes.set(nlohmann::ordered_json{{"layout", 1800000000}});
  // The list is an ordinary vector with its own elements in each record, so the copy still has one
  // entry after this push.
  source.recentFiles.push_back("/jobs/b.tln");
  EXPECT_EQ(copy.sectionTimes.get().dump(), R"({"layout":1700000000})");
  EXPECT_EQ(copy.recentFiles.size(), 1u);
  // Only the target is read after the move, as the state of the moved-from record is not something
  // to rely on.
  Settings moved = std::move(copy);
  EXPECT_EQ(moved.sectionTimes.get().dump(), R"({"layout":1700000000})");
}

TEST(Settings, QuoteDetailNames) {
  EXPECT_EQ(pricingDetailName(pdOnePrice), "One price for the parts");
  EXPECT_EQ(pricingDetailName(pdMaterialMachiningLabour), "Material, machining and labour");
  // A number without a name yields an empty text, not a neighbouring name.
  EXPECT_EQ(pricingDetailName(static_cast<PricingDetail>(2)), "");
}

}  // namespace
}  // namespace torlen
