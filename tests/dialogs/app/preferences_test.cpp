// Preferences on real frames in a window (the UI driver): the page list or drop-down, the
// controls of each page and the settings they write. Oracles: jq reads settings.json and
// machines.json as saved; a desktop portal's Settings written with python3-gi answers the theme
// on a dbus-daemon of the test's own.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../common/dialog_fixture.h"
#include "dialogs/app/app_dialogs.h"
#include "dialogs/app/app_dialogs_steps.h"
#include "dialogs/common/common.h"
#include "gpu/start/start.h"
#include "machine/controllerlink/controllerlink.h"
#include "machine/controllerlink/controllerlink_steps.h"
#include "machine/machineprofiles/machineprofiles.h"
#include "platform/desktop/desktop_steps.h"
#include "paperwork/quote_rates.h"
#include "state/settings/settings.h"
#include "support/x_server.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiScript;

// Drives the preferences window with real clicks and keys, then checks the settings in memory, the
// JSON files as jq reads them, and the drawn labels and pixels. A test calls start, changes
// app->settings if it needs to, and then calls openOn, whose frames give the label and field
// rectangles that the click, type and pick helpers look up. Those helpers draw further frames
// themselves, so their results can be checked right after the call. The theme tests extend the
// fixture with a message bus and portal of their own.
class PreferencesTest : public test::DialogTest {
 protected:
  UiContext& start(int width = 1000, int height = 760) {
    UiContext& ctx = useWindow(width, height);
    ctx.collectLabels = true;
    return ctx;
  }
  // The returned picture is a reference to the driver's current one, so a test that compares two
  // states copies the pixels out before it draws again.
  const test::UiPicture& prefs(const UiScript& script = UiScript().next()) {
    return frames(script, [&] { preferencesWindow(*app); });
  }
  // The two frames are needed before any lookup: field and labelled only read rectangles that a
  // drawn frame has recorded.
  void openOn(std::int64_t page) {
    openPreferences(*app, false, page);
    prefs(UiScript().next(2));
  }
  // Throws when no field of that label has been recorded, while labelled answers a missing text
  // with an empty rectangle. Absence is therefore tested with labelled(...).w or fieldRects.count,
  // not with this.
  UiRect field(const std::string& label) { return UiDriver::get().ctx().fieldRects.at(label); }
  UiRect labelled(const std::string& text) {
    const auto& labels = UiDriver::get().ctx().labelTexts;
    const auto at = labels.find(text);
    return at == labels.end() ? UiRect{} : at->second;
  }
  // The ASSERT leaves only this helper, not the calling test, so after a label is not found the
  // test runs on without the click.
  void clickLabel(const std::string& text) {
    const UiRect r = labelled(text);
    ASSERT_GT(r.w, 0) << text;
    prefs(UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next());
  }
  // The click gives the field the focus, Ctrl+A selects the old value so that the typed text
  // replaces it instead of joining it, and Enter commits it. The text must go in before the frame
  // that carries Enter.
  void typeInto(const std::string& label, const std::string& text) {
    const UiRect r = field(label);
    prefs(UiScript()
              .click(r.x + r.w / 2, r.y + r.h / 2)
              .next()
              .keyPress(keyA, keyModCtrl)
              .type(text)
              .next()
              .keyPress(keyEnter)
              .next());
  }
  // Row i of the list opened under the drop-down's field.
  void pick(const std::string& list, int i) {
    // The first click opens the list and the second, a frame later, hits the row. The first row
    // starts 6 px under the field, and the added half aims at a row's middle: i = 2 lands 2.5 row
    // heights below that start.
    const UiRect f = field(list);
    const double y = f.y + f.h + 2 + 4 + (i + 0.5) * boxPx(UiDriver::get().ctx());
    prefs(UiScript().click(f.x + f.w / 2, f.y + f.h / 2).next().click(f.x + 30, y).next());
  }
  std::filesystem::path settingsFile() const {
    return std::filesystem::path(app->settingsDir) / "settings.json";
  }
  // Reads the file through jq, so the check doesn't rest on the program's own reader. If jq fails,
  // the failure is recorded and an empty object is returned, which spares the caller a parse error
  // on jq's message.
  nlohmann::ordered_json savedSettings() const {
    const test::CommandResult read = test::runCommand("jq -c . '" + settingsFile().string() + "'");
    EXPECT_EQ(read.exitCode, 0) << read.output;
    return nlohmann::ordered_json::parse(read.exitCode == 0 ? read.output : "{}");
  }
};

// The keys that a content width chooses between: the list's items or the "Page" drop-down.
TEST_F(PreferencesTest, PageListFromFiveHundredSixtyPixels) {
  start();
  openOn(0);
  UiWindow& win = *app->dialogWindows.preferences;
  // The content's left edge lies 4 px left of the list's items; the right margin matches it.
  const double margin = labelled("General").x - 4 - win.x;
  ASSERT_GT(margin, 0);
  struct Case {
    double content;
    bool list;
  };
  // 559 and 560 sit on either side of the switch. The window is wider than its content by the
  // margin on both sides, so a content of 560 needs a width of 560 + 2 * margin.
  for (const Case& c : {Case{559, false}, Case{560, true}, Case{700, true}}) {
    win.width = c.content + 2 * margin;
    // Both maps are emptied because the checks below test for absence: an entry recorded at the
    // previous width would count as still shown.
    UiDriver::get().ctx().labelTexts.clear();
    UiDriver::get().ctx().fieldRects.clear();
    prefs(UiScript().next(2));
    EXPECT_EQ(labelled("Appearance").w > 0, c.list) << c.content;
    EXPECT_EQ(UiDriver::get().ctx().fieldRects.count("Page") == 1, !c.list) << c.content;
  }
  // The drop-down picks a page, which keeps its own scroll area.
  win.width = 500;
  // A 500 px window leaves less than 560 for the content, so the drop-down is showing. These
  // frames record its rectangle before pick looks it up. Its rows follow the page numbers, so row
  // 5 is page 5.
  prefs(UiScript().next(2));
  pick("Page", 5);
  EXPECT_EQ(app->dialogWindows.preferencesPage, 5);
  prefs(UiScript().next());
  EXPECT_GT(labelled("Add the demo machines").w, 0);
}

// Preferences has no Cancel, so every way of closing it saves what is in effect.
TEST_F(PreferencesTest, EveryWayOfClosingSavesTheSettings) {
  // The three ways are the Close button, the cross in the title bar's right corner, and the
  // window's open flag being cleared from outside.
  for (int way = 0; way < 3; ++way) {
    start();
    std::filesystem::remove(settingsFile());
    // The remembered last write is cleared together with the file, so each round starts as if
    // nothing had been saved and the file found at the end belongs to this round.
    app->settingsFile.lastWritten.clear();
    openOn(3);
    clickLabel("Merge straight runs into one move");
    const UiWindow& win = *app->dialogWindows.preferences;
    if (way == 0)
      clickLabel("Close");
    else if (way == 1)
      prefs(UiScript().click(win.x + win.width - 18, win.y + 16).next());
    else
      app->dialogWindows.preferences->open = false;  // as the window manager's close does
    // Needed above all for the third way: the flag was cleared between frames, so the window code
    // first meets the closed window in this one.
    prefs();
    EXPECT_FALSE(win.open) << way;
    ASSERT_TRUE(std::filesystem::exists(settingsFile())) << way;
    EXPECT_FALSE(savedSettings()["pathOpt"]["mergeLines"].get<bool>()) << way;
    // The settings outlive the round. Left at false, the next round's click would turn the option
    // on and the check for false would fail.
    app->settings.pathOpt.mergeLines = true;
  }
}

// crashReports is on by default, so one click makes it false and the saved value can be told from
// the default. The import button itself only closes, saves and sets a flag that asks for the other
// window.
TEST_F(PreferencesTest, ImportAndExportSettingsClosesAndSaves) {
  start();
  openOn(0);
  clickLabel("Offer to send a report after Torlen closes unexpectedly");
  clickLabel("Import and Export Settings...");
  EXPECT_FALSE(app->dialogWindows.preferences->open);
  EXPECT_EQ(savedSettings()["crashReports"], false);
  EXPECT_TRUE(app->dialogWindows.settingsTransferAsked) << "the window is asked for";
}

// Every key of the nine pages with its default, as jq reads the file after "Close".
TEST_F(PreferencesTest, CloseWritesEveryKeyWithItsDefault) {
  start();
  openOn(0);
  clickLabel("Close");
  struct Case {
    const char* path;
    const char* value;
  };
  // Values are compared as the text jq prints in compact form, so strings keep their quotes, and
  // for pathOpt the order of its keys is part of the check. A new default or a new pathOpt key
  // needs its line changed here.
  const Case cases[] = {
      {".inches", "false"},
      {".speedUnits", "\"mm/min\""},
      {".autosaveMinutes", "2"},
      {".filePreviews", "true"},
      {".checkUpdates", "true"},
      {".majorUpdates", "true"},
      {".crashReports", "true"},
      {".themeMode", "2"},
      {".uiScale", "1"},
      {".ownWindows", "true"},
      {".hoverHelp", "true"},
      {".nodeHints", "true"},
      {".graphics", "\"\""},
      {".gridSpacing", "10"},
      {".recentFontCount", "5"},
      {".switchTabOnPick", "false"},
      {".viewCube", "true"},
      {".antialias3D", "true"},
      {".showToolpaths2D", "true"},
      {".showToolpaths3D", "false"},
      {".showToolpathsMachine", "true"},
      {".showToolpathArrows", "true"},
      {".previewAfterCalc", "true"},
      {".pathOpt", R"({"stayDown":true,"lowLifts":true,"areaFirst":true,"partsFirst":true,)"
                   R"("rapidDown":true,"mergeLines":true,"fitArcs":true,"gap":2})"},
      {".rapidRate", "3000"},
      {".simResolution", "1536"},
      {".showToolInPreview", "true"},
      {".spinTools", "true"},
      {".jobAwake", "1"},
      {".consoleLogMB", "20"},
      {".companyName", "\"\""},
      {".companyAddress", "\"\""},
      {".companyPhone", "\"\""},
      {".companyEmail", "\"\""},
      {".companyWeb", "\"\""},
      {".companyLogo", "\"\""},
      {".sheetFooter", "\"\""},
      {".sheetPaper", "0"},
      {".sheetLandscape", "false"},
      {".quoting.prefix", "\"Q-\""},
      {".quoting.nextNumber", "1"},
      {".quoting.footer", "\"\""},
      {".quoting.invoicePrefix", "\"INV-\""},
      {".quoting.nextInvoice", "1"},
      {".quoting.detail", "\"One price for the parts\""},
      {".quoting.setupApart", "true"},
      {".quoting.showDrawings", "true"},
      {".quoting.showRenders", "true"},
      {".quoting.showToolpaths", "false"},
      {".quoting.showSignature", "true"},
      {".quoting.showBreakdown", "false"},
      {".quoting.rates.machineRate", "20"},
      {".quoting.rates.labourRate", "35"},
      {".quoting.rates.designRate", "50"},
      {".quoting.rates.overheadRate", "10"},
      {".quoting.rates.toolPrice", "30"},
      {".quoting.rates.toolLife", "20"},
      {".quoting.rates.wastePercent", "15"},
      {".quoting.rates.markup", "30"},
      {".quoting.rates.minimumCharge", "0"},
      {".quoting.rates.roundTo", "0"},
      {".quoting.rates.depositPercent", "50"},
      {".quoting.rates.timeAllowance", "10"},
      {".quoting.rates.loadMinutes", "5"},
      {".quoting.rates.toolChangeMinutes", "3"},
      {".quoting.rates.attendance", "25"},
      {".quoting.rates.currency", "\"CAD\""},
      {".quoting.rates.symbol", "\"$\""},
      {".quoting.rates.taxName", "\"HST\""},
      {".quoting.rates.taxRate", "13"},
      {".quoting.rates.taxNumber", "\"\""},
      {".quoting.rates.tax2Name", "\"\""},
      {".quoting.rates.tax2Rate", "0"},
      {".quoting.rates.validDays", "30"},
      {".quoting.rates.paymentDays", "30"},
      {".quoting.rates.payInfo", "\"\""},
      {".quoting.rates.terms",
       "\"The price is for the work as drawn and described in this quote. A change to the "
       "design, the material or the quantity may change it.\""},
  };
  // One jq run: each path's value on a line of its own.
  std::string program;
  // Joins the paths with commas, none before the first: ".inches, .speedUnits, ...". jq then
  // prints the values in the order of the cases.
  for (const Case& c : cases) program += std::string(program.empty() ? "" : ", ") + c.path;
  const test::CommandResult read =
      test::runCommand("jq -c '" + program + "' '" + settingsFile().string() + "'");
  ASSERT_EQ(read.exitCode, 0) << read.output;
  // Marks the start of the current line in jq's output. With "false" first, the newline is found
  // at 5, the text is characters 0 to 4, and the next line starts at 6. A line break inside a
  // string can't upset the count, since jq prints it escaped.
  std::size_t at = 0;
  for (const Case& c : cases) {
    const std::size_t end = read.output.find('\n', at);
    ASSERT_NE(end, std::string::npos) << c.path;
    EXPECT_EQ(read.output.substr(at, end - at), c.value) << c.path;
    at = end + 1;
  }
}

// A tick box changes its own key and no other (the section times aside, which every save
// stamps).
TEST_F(PreferencesTest, EachControlChangesItsOwnKeyOnly) {
  struct Case {
    std::int64_t page;
    const char* tick;
    const char* pointer;
  };
  // The pointer is the JSON Pointer that the diff reports, so a nested key is written with
  // slashes: "/pathOpt/rapidDown".
  const Case cases[] = {
      {0, "Check for updates when Torlen starts", "/checkUpdates"},
      {0, "Offer to send a report after Torlen closes unexpectedly", "/crashReports"},
      {1, "Show node editing hints in the view", "/nodeHints"},
      {2, "Switch tab to the picked object", "/switchTabOnPick"},
      {2, "In the 3D view and the preview", "/showToolpaths3D"},
      {3, "Rapid down to just above the material", "/pathOpt/rapidDown"},
      {4, "Show the cutters turning while they cut", "/spinTools"},
      {8, "Signature line", "/quoting/showSignature"},
      {8, "Cost breakdown for the shop", "/quoting/showBreakdown"},
  };
  start();
  openOn(0);
  // This first save puts every key in the file. Without it the first case would have no full file
  // to compare with, and keys written for the first time would show up in its diff.
  clickLabel("Close");
  for (const Case& c : cases) {
    // The file as the previous case left it. Changes pile up from case to case, and each is
    // compared only with the state just before it.
    nlohmann::ordered_json before = savedSettings();
    before.erase("sectionTimes");
    openOn(c.page);
    // Tall enough for the whole page.
    app->dialogWindows.preferences->height = 740;
    prefs(UiScript().next(2));
    clickLabel(c.tick);
    clickLabel("Close");
    nlohmann::ordered_json after = savedSettings();
    after.erase("sectionTimes");
    // The diff is a JSON Patch, an array of operations. One changed tick gives a single entry,
    // such as a replace at "/checkUpdates"; a second entry means the control touched another key.
    // The size is asserted first because patch[0] is read next.
    const nlohmann::ordered_json patch = nlohmann::ordered_json::diff(before, after);
    ASSERT_EQ(patch.size(), 1u) << c.tick << ": " << patch.dump();
    EXPECT_EQ(patch[0]["path"], c.pointer) << c.tick;
  }
}

// Distance moves a speed unit of the other family into its own: per minute.
TEST_F(PreferencesTest, DistanceMovesTheSpeedUnits) {
  struct Case {
    bool inches;
    FeedUnits speed;
    int distance;
    FeedUnits after;
  };
  // Item 0 of the list is millimetres and item 1 inches. Millimetres per second becomes inches per
  // minute on a move to inches, not inches per second. The last case picks the distance already in
  // use, and the speed unit stays as it was.
  const Case cases[] = {
      {false, fuMmPerSec, 1, fuInchPerMin},
      {true, fuInchPerMin, 0, fuMmPerMin},
      {true, fuInchPerSec, 0, fuMmPerMin},
      {false, fuMmPerSec, 0, fuMmPerSec},
  };
  for (const Case& c : cases) {
    start();
    app->settings.inches = c.inches;
    app->settings.speedUnits = c.speed;
    openOn(0);
    pick("Distance", c.distance);
    EXPECT_EQ(app->settings.inches, c.distance == 1);
    EXPECT_EQ(app->settings.speedUnits, c.after) << c.inches << " " << c.distance;
  }
}

// A stored scale shows as the nearest entry (ties to the earlier); "Default" is off at exactly 1.
TEST_F(PreferencesTest, AppScaleShowsTheNearestEntry) {
  // Opens the page with the given scale stored and copies the field's pixels, 2 px inside its edge
  // so that the border is left out. The test thus compares what is shown without having to read
  // the text.
  const auto shownScale = [&](double stored) {
    start();
    app->settings.uiScale = stored;
    openOn(1);
    const test::UiPicture& pic = prefs();
    const UiRect f = field("App scale");
    std::vector<test::Rgba> pixels;
    for (double y = f.y + 2; y < f.y + f.h - 2; ++y)
      for (double x = f.x + 2; x < f.x + f.w - 2; ++x) pixels.push_back(pic.at(x, y));
    return pixels;
  };
  const auto same = [](const std::vector<test::Rgba>& a, const std::vector<test::Rgba>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b) return false;
    return true;
  };
  // 1.17 is 0.07 from 1.1 and 0.08 from 1.25, so 1.1 is nearer. 1.375 is a true tie, 0.125 from
  // both 1.25 and 1.5, and these values are exact in binary. The check against 1.5 also shows that
  // the pixels of two entries do differ.
  EXPECT_TRUE(same(shownScale(1.17), shownScale(1.1)));
  EXPECT_TRUE(same(shownScale(1.375), shownScale(1.25)));
  EXPECT_FALSE(same(shownScale(1.375), shownScale(1.5)));
  EXPECT_EQ(uiScaleLabels()[3], "100% (default)");

  // 1.0000001 would show as the 100% entry, yet the button must still work for it, so the enabled
  // state can't be taken from the entry shown.
  for (const double stored : {1.0, 1.0000001, 1.5}) {
    start();
    app->settings.uiScale = stored;
    openOn(1);
    // Cleared after the page is open, so that only the frames of the click can set it. At exactly
    // 1 the button is disabled and the flag stays false.
    app->redrawRequest = false;
    clickLabel("Default");
    EXPECT_EQ(app->settings.uiScale, 1.0);
    EXPECT_EQ(app->redrawRequest, stored != 1.0) << stored;
  }
}

TEST_F(PreferencesTest, ClearanceIsDisabledOnlyWithBothOptionsOff) {
  struct Case {
    bool lowLifts, rapidDown;
    double gap;
  };
  // With both options off the field takes no input, so the typed 5 is ignored and the gap stays at
  // 2. Either option alone is enough to enable it. The gap is put back to 2 in each round because
  // the round before may have left 5.
  for (const Case& c :
       {Case{true, true, 5}, Case{true, false, 5}, Case{false, true, 5}, Case{false, false, 2}}) {
    start();
    app->settings.pathOpt.lowLifts = c.lowLifts;
    app->settings.pathOpt.rapidDown = c.rapidDown;
    app->settings.pathOpt.gap = 2;
    openOn(3);
    typeInto("Clearance above the material", "5");
    EXPECT_EQ(app->settings.pathOpt.gap, c.gap) << c.lowLifts << c.rapidDown;
  }
}

// The same click is made twice, first with the box disabled and then enabled. The second one turns
// the option off, which proves that the click hits the box and that the first had no effect
// because the box was disabled.
TEST_F(PreferencesTest, MajorVersionsKeepsItsValueWhileDisabled) {
  start();
  app->settings.checkUpdates = false;
  openOn(0);
  clickLabel("Tell me about new major versions");
  EXPECT_TRUE(app->settings.majorUpdates);
  clickLabel("Check for updates when Torlen starts");
  clickLabel("Tell me about new major versions");
  EXPECT_TRUE(app->settings.checkUpdates);
  EXPECT_FALSE(app->settings.majorUpdates);
}

TEST_F(PreferencesTest, TypedNumbersAreHeldToTheirRanges) {
  start();
  openOn(5);
  typeInto("Console log file", "1500");
  EXPECT_EQ(app->settings.consoleLogMB, 1000);
  {
    ConsoleLog& log = programConsoleLog();
    // The log is read under its own lock, and the inner block lets go of it before the next frames
    // run. The limit is kept in bytes: 1000 * 1048576 = 1,048,576,000.
    std::lock_guard held(log.lock);
    EXPECT_EQ(log.limit, 1000LL * 1048576);  // the log restarted with the new limit
  }
  openOn(2);
  typeInto("Recent fonts shown", "7.9");
  EXPECT_EQ(app->settings.recentFontCount, 7);  // the fraction is dropped
  typeInto("Recent fonts shown", "50");
  EXPECT_EQ(app->settings.recentFontCount, 20);
}

// The tick box registers the file manager's previews in XDG_DATA_HOME at once and saves;
// without update-mime-database the status line says why it failed.
TEST_F(PreferencesTest, FilePreviewsRegisterAndUnregisterAtOnce) {
  const std::filesystem::path data = home->path() / "data";
  // Must be set before the first click, since the tick box writes its files at once. It keeps them
  // in the test's own folder instead of the user's data folder.
  test::ScopedEnv dataEnv("XDG_DATA_HOME", data.string());
  const std::filesystem::path package = data / "mime" / "packages" / "torlen.xml";
  const std::filesystem::path entry = data / "thumbnailers" / "torlen.thumbnailer";
  start();
  app->settings.filePreviews = false;
  openOn(0);
  // The setting becomes true even though the registration fails here, so the later clicks start
  // from a ticked box.
  clickLabel("Show file previews in the file manager");
  EXPECT_TRUE(app->settings.filePreviews);
  EXPECT_TRUE(statusLineText(*app).starts_with("File previews: ")) << statusLineText(*app);

  std::filesystem::create_symlink("/usr/bin/update-mime-database",
                                  bin->path() / "update-mime-database");
  // The failed try left the box ticked: the first click unticks it, and the second ticks it again
  // and registers, now with the tool in place.
  clickLabel("Show file previews in the file manager");
  clickLabel("Show file previews in the file manager");
  EXPECT_EQ(statusLineText(*app), "The file manager shows previews of Torlen files");
  EXPECT_TRUE(std::filesystem::exists(package));
  EXPECT_TRUE(std::filesystem::exists(entry));
  // This cache is made by update-mime-database itself, so its presence shows that the tool ran and
  // not merely that the package file was written.
  EXPECT_TRUE(std::filesystem::exists(data / "mime" / "mime.cache"));
  EXPECT_EQ(savedSettings()["filePreviews"], true);

  clickLabel("Show file previews in the file manager");
  EXPECT_EQ(statusLineText(*app), "The file manager no longer shows previews of Torlen files");
  EXPECT_FALSE(std::filesystem::exists(package));
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(savedSettings()["filePreviews"], false);
}

// With back ends to choose from, a choice stores its key, lets a back end that failed be
// tried again and saves at once; the automatic item stores the empty text.
TEST_F(PreferencesTest, DrawWithStoresTheBackEndsKey) {
  // Emptied so that a rectangle from an earlier frame can't stand in for the section, whose
  // absence is also a valid result below.
  start().fieldRects.clear();
  openOn(1);
  // With one back end there is nothing to choose, and the section is absent.
  const bool choice = availableGraphicsApis().size() > 1;
  ASSERT_EQ(UiDriver::get().ctx().fieldRects.count("Draw with") == 1, choice);
  if (!choice) return;
  // Leaves a record of a failed back end, so that the empty list checked after the pick shows that
  // the choice cleared it.
  markBackendFailed(gaVulkan);
  pick("Draw with", 2);
  // Row 0 is the automatic item, so the list is one ahead of the back ends: row 2 is
  // availableGraphicsApis()[1].
  EXPECT_EQ(app->settings.graphics, graphicsApiKey(availableGraphicsApis()[1]));
  EXPECT_TRUE(readFailedBackends().empty());
  EXPECT_EQ(savedSettings()["graphics"], app->settings.graphics);
  pick("Draw with", 0);
  EXPECT_EQ(app->settings.graphics, "");
  EXPECT_EQ(savedSettings()["graphics"], "");
}

TEST(PreferencesTexts, KeepAwakeTextsSayWhatTheDesktopHoldsOff) {
  const std::string head = "From Start until the job ends or is stopped, held too: ";
  EXPECT_EQ(keepAwakeText(1), head +
                                  "the computer does not go to sleep: Torlen asks the desktop to "
                                  "hold sleep off while the job runs. The screen may still turn "
                                  "off.");
  EXPECT_EQ(keepAwakeText(2), head +
                                  "neither the computer nor its screen goes to sleep: Torlen asks "
                                  "the desktop to hold off sleep and the screen saver while the "
                                  "job runs.");
  // A stored number outside 0 to 2 reads as the last entry, on both sides of the range. Page names
  // end at 8, and a number past them gives an empty text.
  EXPECT_EQ(keepAwakeText(7), keepAwakeText(2));
  EXPECT_EQ(keepAwakeText(-1), keepAwakeText(2));
  EXPECT_TRUE(keepAwakeText(0).starts_with(head + "the computer sleeps"));
  EXPECT_EQ(prefsPageName(8), "Quotes and invoices");
  EXPECT_EQ(prefsPageName(9), "");
}

// A stored 7 shows the third entry: the same pixels as a stored 2.
TEST_F(PreferencesTest, AStoredJobAwakeOutOfRangeShowsTheLastEntry) {
  const auto shownAwake = [&](std::int64_t stored) {
    start();
    app->settings.jobAwake = stored;
    openOn(5);
    const test::UiPicture& pic = prefs();
    const UiRect f = field("While a job runs");
    int dark = 0;
    for (double y = f.y + 2; y < f.y + f.h - 2; ++y)
      for (double x = f.x + 2; x < f.x + f.w - 2; ++x) dark += pic.at(x, y).r < 128 ? 1 : 0;
    return dark;
  };
  EXPECT_EQ(shownAwake(7), shownAwake(2));
  EXPECT_NE(shownAwake(7), shownAwake(1));
}

TEST_F(PreferencesTest, AddingTheDemoMachinesAddsOnlyTheMissingOne) {
  start();
  // Starting with one of the two shows that the button adds only what is missing: two machines
  // afterwards, not three, with the existing one still first.
  app->machines = {demoCncProfile()};
  openOn(5);
  clickLabel("Add the demo machines");
  ASSERT_EQ(app->machines.size(), 2u);
  const test::CommandResult names =
      test::runCommand("jq -r '.[].name' '" +
                       (std::filesystem::path(app->settingsDir) / "machines.json").string() + "'");
  EXPECT_EQ(names.output, "Demo CNC\nDemo Laser\n");
  EXPECT_EQ(statusLineText(*app), "Demo CNC and Demo Laser are in the machine list");
  clickLabel("Add the demo machines");  // disabled now
  EXPECT_EQ(app->machines.size(), 2u);
}

// The closed drop-down's text: how far its ink reaches from the field's left, the chevron's
// end of the field left out.
double shownTextWidth(const test::UiPicture& pic, const UiRect& field) {
  const test::Rgba want = pic.at(field.x + 3, field.y + field.h / 2);  // the field's own fill
  // Both ends start reversed, so the first pixel of ink sets them both, and a field without ink
  // leaves right below left and gives 0.
  double left = field.x + field.w, right = field.x;
  for (double y = field.y + 3; y < field.y + field.h - 3; ++y)
    for (double x = field.x + 4; x < field.x + field.w - 28; ++x) {
      const test::Rgba p = pic.at(x, y);
      // The three channel differences are added up, and less than 60 counts as background. On a
      // white fill a pixel of 240, 240, 240 differs by 45 and is skipped, while 230, 230, 230
      // differs by 75 and counts as ink.
      if (std::abs(p.r - want.r) + std::abs(p.g - want.g) + std::abs(p.b - want.b) < 60) continue;
      left = std::min(left, x);
      right = std::max(right, x + 1);
    }
  return right > left ? right - left : 0;
}

class PreferencesThemeTest : public PreferencesTest {
 protected:
  // The portal is stopped before the bus it talks on, and the bus address is put back before the
  // remembered theme is dropped, so no later read sees this test's answer. The base class comes
  // last because its home folder holds the socket. A pid still at -1 was never started and is
  // skipped.
  void TearDown() override {
    if (portalPid > 0) test::stopProgram(portalPid);
    if (busPid > 0) test::stopProgram(busPid);
    busEnv.reset();
    forgetDesktopTheme();
    PreferencesTest::TearDown();
  }
  // A bus of the test's own with the portal answering scheme.
  void startPortal(int scheme) {
    const std::filesystem::path socket = home->path() / "bus";
    const std::filesystem::path config = home->path() / "bus.conf";
    const std::string text = "<busconfig><type>session</type><listen>unix:path=" + socket.string() +
                             "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
                             "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>";
    test::writeFile(config, Bytes(text.begin(), text.end()));
    busPid = test::startProgram("/usr/bin/dbus-daemon --nofork --nopidfile --config-file=" +
                                test::shellQuote(config.string()));
    // The socket file appears once the daemon listens. Going on earlier would let the portal try
    // to connect to a bus that isn't there yet.
    ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(socket); }))
        << "dbus-daemon did not start";
    // Set before the portal is started, so that its process inherits the address and joins this
    // bus.
    busEnv.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket.string());
    const char* source = std::getenv("TORLEN_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::filesystem::path ready = home->path() / "portal-ready";
    portalPid = test::startProgram(
        std::string(test::kSystemPython) + " " +
        test::shellQuote(std::string(source) + "/tests/dialogs/app/portal_settings.py") + " " +
        std::to_string(scheme) + " " + test::shellQuote(ready.string()));
    // The script is handed this path and the test waits for the file, so the program doesn't ask
    // for the theme before the portal can answer.
    ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(ready); }))
        << "the portal did not start (python3-gi)";
    // The theme may have been asked for before the bus existed. Dropping the remembered result
    // makes the next read go to the portal.
    forgetDesktopTheme();
  }
  double themeTextWidth() {
    const test::UiPicture& pic = prefs();
    return shownTextWidth(pic, field("Theme"));
  }
  int busPid = -1, portalPid = -1;
  // Optional because its life doesn't follow a scope: it begins in startPortal once the bus is up
  // and ends in TearDown.
  std::optional<test::ScopedEnv> busEnv;
};

// Without a bus the system's theme cannot be read, and the third item says so; with the
// portal it reads plainly, and a dark answer draws the window in the Dark theme's colours.
TEST_F(PreferencesThemeTest, FollowingTheSystemReadsThePortal) {
  UiContext& ctx = start();
  forgetDesktopTheme();
  app->settings.themeMode = 2;
  openOn(1);
  // The item shown is recognised by its width: the ink found in the pixels against the computed
  // width of the expected text. The two are measured differently, hence the 3 px of tolerance.
  EXPECT_NEAR(themeTextWidth(),
              textWidth(ctx, "Follow the system (not readable here)", textPx(ctx), false), 3);

  // In the desktop portal's colour-scheme setting, 1 means that dark is preferred.
  startPortal(1);
  // Moves away from mode 2 and applies that, so the pick below is a real change and the dark
  // colours come from it.
  app->settings.themeMode = 0;
  applyTheme(*app, true);
  prefs(UiScript().next(2));
  pick("Theme", 2);
  EXPECT_EQ(app->settings.themeMode, 2);
  EXPECT_TRUE(app->settings.darkTheme);
  EXPECT_EQ(savedSettings()["themeMode"], 2);  // saved at once
  EXPECT_NEAR(themeTextWidth(), textWidth(ctx, "Follow the system", textPx(ctx), false), 3);
  // A probe of the window's panel, below the page list.
  const UiWindow& win = *app->dialogWindows.preferences;
  const test::UiPicture& pic = prefs();
  EXPECT_TRUE(pic.near(win.x + 40, win.y + win.height - 80, darkTheme().panelFill, 2))
      << test::describe(pic.at(win.x + 40, win.y + win.height - 80));
}

}  // namespace
}  // namespace torlen
