// Section headers on real frames in a window (the UI driver).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/app_state.h"
#include "support/ui_driver.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiScript;

// The initialiser runs before main, so the driver environment is registered before gtest starts
// any test. gtest owns the environment afterwards and deletes it, so nothing here may free it.
const auto* kDockUi = testing::AddGlobalTestEnvironment(new test::UiDriverEnvironment);

// One "Jog" header at the top of a 200 px area; the header spans y 10 to 36.
struct HeaderFrame {
  AppState* app = nullptr;
  bool defaultOpen = false;
  // Gets one entry per frame run, so front() is the state before any input took effect and back()
  // the state after the last. The tests pass the struct through std::ref so that the entries land
  // in their own object.
  std::vector<bool> results;
  void operator()(UiContext& c, int) {
    beginArea(c, {10, 10, 200, 300});
    results.push_back(sectionHeader(*app, "Jog", "mcjog", icNone, defaultOpen));
    endArea(c);
  }
};

// Clears layoutDirty after the layout reset, so nothing the reset did to the flag can pass for an
// effect of a header. Panel 5 is the number that a drag or a menu must later report.
AppStateRef headerApp() {
  AppStateRef app = newAppState(nullptr);
  resetDockLayout(*app);
  UiDriver::get().setUp(240, 120);
  app->ui = UiDriver::get().contextRef();
  app->dock.layoutDirty = false;
  app->dock.currentPanelId = 5;
  return app;
}

// An empty script still draws one frame. The default is stored as an entry for the key, but that
// alone is no layout change to save, so layoutDirty stays false.
TEST(SectionHeader, ANewKeyTakesItsDefault) {
  AppStateRef app = headerApp();
  HeaderFrame f{app.get(), false, {}};
  UiDriver::get().run(UiScript(), std::ref(f));
  EXPECT_EQ(f.results, std::vector<bool>{false});
  ASSERT_EQ(app->dock.sectionOpen.size(), 1u);
  EXPECT_EQ(app->dock.sectionOpen[0], (std::pair<std::string, bool>{"mcjog", false}));
  EXPECT_FALSE(app->dock.layoutDirty);
  const UiRect rect = app->dock.sectionRects.at("mcjog");
  EXPECT_EQ(rect.y, 10);
  EXPECT_EQ(rect.h, 26);
}

TEST(SectionHeader, AClickClosesAnOpenSection) {
  AppStateRef app = headerApp();
  // The stored true wins over the frame's defaultOpen of false, which is why the first result is
  // true. The click at y 23 is the middle of the header.
  sectionOpenRef(*app, "mcjog", true);
  HeaderFrame f{app.get(), false, {}};
  UiDriver::get().run(UiScript().moveTo(100, 23).next().click(100, 23).next(), std::ref(f));
  EXPECT_EQ(f.results.front(), true);
  EXPECT_EQ(f.results.back(), false);
  EXPECT_TRUE(app->dock.layoutDirty);
  // The press armed a drag from the header.
  EXPECT_TRUE(app->dock.sectionDrag.active);
  EXPECT_EQ(app->dock.sectionDrag.key, "mcjog");
  EXPECT_EQ(app->dock.sectionDrag.panel, 5);
  EXPECT_EQ(app->dock.sectionDrag.dropPosition, -1);
}

TEST(SectionHeader, AMovedPressStopsTogglingPastSixPixels) {
  // The section starts closed, so a press that still counts as a click ends with true and a dirty
  // layout. 5 px is below the limit and toggles; 7 px is past it and leaves both false.
  for (const auto& [distance, toggles] : {std::pair{5.0, true}, std::pair{7.0, false}}) {
    AppStateRef app = headerApp();
    HeaderFrame f{app.get(), false, {}};
    UiDriver::get().run(UiScript()
                            .moveTo(100, 20)
                            .next()
                            .press(100, 20)
                            .next()
                            .moveTo(100 + distance, 20)
                            .next()
                            .release(100 + distance, 20)
                            .next(),
                        std::ref(f));
    EXPECT_EQ(f.results.back(), toggles) << distance;
    EXPECT_EQ(app->dock.layoutDirty, toggles) << distance;
  }
}

TEST(SectionHeader, RightClickOpensTheMenuUnlessADragIsActive) {
  for (const bool dragging : {false, true}) {
    AppStateRef app = headerApp();
    app->dock.sectionDrag.active = dragging;
    // The drag starts exactly where the click lands, so it has moved by nothing: the active flag
    // alone has to keep the menu shut.
    app->dock.sectionDrag.startX = 100;
    app->dock.sectionDrag.startY = 23;
    HeaderFrame f{app.get(), false, {}};
    // The 3 selects the right button; the other tests leave that argument out.
    UiDriver::get().run(UiScript().moveTo(100, 23).next().click(100, 23, 3).next(), std::ref(f));
    EXPECT_EQ(app->dock.sectionMenu.open, !dragging);
    if (!dragging) {
      EXPECT_EQ(app->dock.sectionMenu.key, "mcjog");
      EXPECT_EQ(app->dock.sectionMenu.panel, 5);
    }
    EXPECT_EQ(f.results.back(), false);  // a right click does not toggle
  }
}

TEST(SectionHeader, ASoloSectionHidesTheOthers) {
  AppStateRef app = headerApp();
  app->dock.soloSection = "console";
  // Open by default, yet both frames must report false, because another section is solo. The
  // hidden header also leaves no entry, no rectangle to drop on, no drag and no pixel that differs
  // from the background.
  HeaderFrame f{app.get(), true, {}};
  const test::UiPicture& pic = UiDriver::get().run(UiScript().click(100, 23), std::ref(f));
  EXPECT_EQ(f.results, (std::vector<bool>{false, false}));
  EXPECT_TRUE(app->dock.sectionOpen.empty());
  EXPECT_TRUE(app->dock.sectionRects.empty());
  EXPECT_FALSE(app->dock.sectionDrag.active);
  const UiRect ink = pic.differing(UiDriver::get().background());
  EXPECT_TRUE(ink.w <= 0 || ink.h <= 0);
}

}  // namespace
}  // namespace torlen
