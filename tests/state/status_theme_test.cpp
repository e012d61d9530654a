// Oracle: xprop reads the title-bar variant that the window manager is told, on the tests'
// private X server.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "base/json_parse.h"
#include "document/document.h"
#include "platform/platform.h"
#include "platform/x11/x11.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "support/x_server.h"
#include "tools/tool.h"
#include "ui/core/context.h"
#include "ui/core/theme.h"

namespace torlen {
namespace {

// Runs while globals are initialised, so the X server environment is registered before the tests
// start. GoogleTest owns the object and deletes it; the pointer only gives the registration call a
// place at namespace scope.
const auto* kStateXServer = testing::AddGlobalTestEnvironment(new test::XServerEnvironment);

// A state with a UI context of its own (no window, no renderer), whose clock runs with frames.
AppStateRef stateWithUi() {
  AppStateRef app = newAppState(nullptr);
  app->ui = std::make_shared<UiContext>();
  app->ui->theme = lightTheme();
  return app;
}

// Advances the UI clock only. The wall clock that times status messages is a field of the state,
// which the caller has to move itself.
void runUiFrames(UiContext& ui, int frames, double dt) {
  for (int i = 0; i < frames; ++i) {
    beginUiFrame(ui, dt);
    endUiFrame(ui);
  }
}

TEST(StatusLine, AMessageShowsForTwelveSecondsOfWallClockHoweverSlowTheFrames) {
  AppStateRef app = stateWithUi();
  app->wallClock = 500;
  showStatus(*app, "Calculated 2 toolpaths in 0.4 s");
  EXPECT_EQ(app->statusTime, 500);
  // Frames of 0.4 s each: the UI clock's capped step adds 0.1 s a frame, the wall clock 0.4 s.
  for (int i = 0; i < 29; ++i) {
    runUiFrames(*app->ui, 1, 0.1);
    app->wallClock += 0.4;
  }
  EXPECT_EQ(statusLineText(*app), "Calculated 2 toolpaths in 0.4 s");  // 11.6 s
  // After these frames the UI clock has moved 31 times 0.1 s, or 3.1 s, while the wall clock has
  // moved 12.4 s. A message timed by the UI clock would still show.
  runUiFrames(*app->ui, 2, 0.1);
  app->wallClock += 0.8;  // 12.4 s
  EXPECT_EQ(statusLineText(*app), "");
  // The same message again restarts the twelve seconds; an empty one clears the line.
  showStatus(*app, "Calculated 2 toolpaths in 0.4 s");
  EXPECT_EQ(statusLineText(*app), "Calculated 2 toolpaths in 0.4 s");
  showStatus(*app, "");
  EXPECT_EQ(statusLineText(*app), "");
}

TEST(StatusLine, AMessageBeforeTheUiExistsIsTimedAlike) {
  AppStateRef app = newAppState(nullptr);
  app->wallClock = 40;
  showStatus(*app, "early");
  EXPECT_EQ(app->statusMessage, "early");
  EXPECT_EQ(app->statusTime, 40);
  app->ui = std::make_shared<UiContext>();
  EXPECT_EQ(statusLineText(*app), "early");
  // That is 12.1 s after the message was shown at 40, just past the limit.
  app->wallClock = 52.1;
  EXPECT_EQ(statusLineText(*app), "");
}

TEST(Theme, TheModeIsClampedAndAnUnchangedThemeIsLeftAlone) {
  struct Case {
    std::int64_t mode;
    bool dark;
  };
  // Modes outside 0 to 2 act as the nearest end: -1 is light like 0, and 9 follows the system like
  // 2. The expected value for those comes from systemPrefersDark, so the test holds on a light or
  // a dark desktop.
  const Case cases[] = {
      {0, false}, {1, true}, {-1, false}, {9, systemPrefersDark()}, {2, systemPrefersDark()}};
  for (const Case& c : cases) {
    AppStateRef app = stateWithUi();
    app->settings.themeMode = c.mode;
    // Starts from the opposite theme, so the unforced call below has something to change.
    app->settings.darkTheme = !c.dark;
    applyTheme(*app, false);
    EXPECT_EQ(app->settings.darkTheme, c.dark) << c.mode;
    EXPECT_EQ(app->ui->theme.name, (c.dark ? darkTheme() : lightTheme()).name) << c.mode;
    EXPECT_TRUE(app->redrawRequest);
    EXPECT_EQ(app->settings.themeMode, c.mode);  // applying does not store the clamped mode
    // Again, without force: nothing to do, no redraw asked for.
    app->redrawRequest = false;
    // A marker: any replacement of the theme would overwrite this name, as the forced call then
    // does.
    app->ui->theme.name = "untouched";
    applyTheme(*app, false);
    EXPECT_FALSE(app->redrawRequest) << c.mode;
    EXPECT_EQ(app->ui->theme.name, "untouched");
    applyTheme(*app, true);
    EXPECT_TRUE(app->redrawRequest);
    EXPECT_EQ(app->ui->theme.name, (c.dark ? darkTheme() : lightTheme()).name);
  }
}

TEST(Theme, SetThemeModeStoresTheClampedModeAndSaves) {
  test::TempDir dir;
  AppStateRef app = stateWithUi();
  app->settingsDir = dir.path().string();
  app->settings.themeMode = 1;
  setThemeMode(*app, 7);
  EXPECT_EQ(app->settings.themeMode, 2);
  EXPECT_EQ(app->settings.darkTheme, systemPrefersDark());
  const Bytes saved = test::readFile(dir / "settings.json");
  // Reads the saved file back, to show that the clamped 2 is stored and not the 7 passed in.
  EXPECT_EQ(parseJson(std::string(saved.begin(), saved.end()))["themeMode"], 2);
  setThemeMode(*app, -1);
  EXPECT_EQ(app->settings.themeMode, 0);
  EXPECT_FALSE(app->settings.darkTheme);
}

TEST(Theme, TheTitleBarsOfTheMainAndOwnWindowsFollowTheTheme) {
  AppStateRef app = stateWithUi();
  app->window = openOsWindow("Main", 240, 120, false);
  auto own = std::make_shared<OwnWindow>();
  own->window = openChildOsWindow(app->window, "Notes", 200, 100);
  app->ownWindows = {own, std::make_shared<OwnWindow>()};  // the second has no window yet
  // Asks the X server through xprop, by the window's id in hexadecimal, so the check covers what
  // was really set on the window.
  auto variant = [](const OsWindow& w) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", w.native->native);
    return test::runCommand(std::string("xprop -id ") + id + " _GTK_THEME_VARIANT").output;
  };
  for (auto [mode, name] : {std::pair{1, "dark"}, {0, "light"}}) {
    app->settings.themeMode = mode;
    // Forced, so both rounds set the title bars whatever theme the state began with.
    applyTheme(*app, true);
    const std::string expected =
        std::string("_GTK_THEME_VARIANT(UTF8_STRING) = \"") + name + "\"\n";
    EXPECT_EQ(variant(*app->window), expected);
    EXPECT_EQ(variant(*own->window), expected);
  }
  // The child window is closed while its parent still exists.
  closeOsWindow(*own->window);
  closeOsWindow(*app->window);
}

TEST(JobHeights, SafeAndHomeHeightsStandOnTheStockTop) {
  AppStateRef app = newAppState(nullptr);
  EXPECT_EQ(app->toolpathForm.safeZ, 5.0);
  EXPECT_EQ(app->toolpathForm.homeZ, 20.0);
  app->doc = newDocument();
  app->doc->job.thickness = 19;
  app->doc->job.zZero = zzMachineBed;
  // With zero on the machine bed the stock thickness is added: 19 + 5 = 24 for the safe height and
  // 19 + 20 = 39 for home. With zero on the material surface the form's heights count as they are.
  EXPECT_EQ(jobSafeZ(*app), 24);
  EXPECT_EQ(jobHomeZ(*app), 39);
  app->doc->job.zZero = zzMaterialSurface;
  EXPECT_EQ(jobSafeZ(*app), 5);
  EXPECT_EQ(jobHomeZ(*app), 20);
}

TEST(IdentityTexts, KeysAndOrders) {
  EXPECT_EQ(nameKey("Shop Router"), "Shop Router");
  // The expected bytes are Ä in UTF-8, unchanged. The space after \x84 also ends the escape, which
  // would otherwise take in a following hex digit.
  EXPECT_EQ(lowerNameKey("MDF Ä 18mm"), "mdf \xC3\x84 18mm");  // only A to Z are lowered
  Tool tool;
  tool.name = "Cutter";
  tool.kind = tkVBit;
  // The diameter is rounded to four decimals and loses its trailing zeros, so 12.70004 and 12.7
  // give the same identity.
  for (auto [diameter, text] : {std::pair{6.0, "Cutter|V-Bit|6"},
                                {3.175, "Cutter|V-Bit|3.175"},
                                {12.70004, "Cutter|V-Bit|12.7"},
                                {0.123456, "Cutter|V-Bit|0.1235"}}) {
    tool.diameter = diameter;
    EXPECT_EQ(toolIdentity(tool), text);
  }
  const double nan = std::nan("");
  EXPECT_EQ(byValueDescending(2, 1), -1);
  EXPECT_EQ(byValueDescending(1, 2), 1);
  EXPECT_EQ(byValueDescending(1, 1), 0);
  // NaN on either side gives 1, so swapping the arguments does not flip the sign as it does for
  // ordinary numbers.
  EXPECT_EQ(byValueDescending(nan, 1), 1);
  EXPECT_EQ(byValueDescending(1, nan), 1);
  // The difference of these two does not fit in 64 bits, so the order has to come from comparing,
  // not subtracting.
  EXPECT_EQ(byNumberDescending(INT64_MAX, INT64_MIN), -1);
  EXPECT_EQ(byNumberDescending(INT64_MIN, INT64_MAX), 1);
  EXPECT_EQ(byNumberDescending(3, 3), 0);
}

}  // namespace
}  // namespace torlen
