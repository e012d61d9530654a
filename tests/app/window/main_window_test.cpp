// The main window in real frames of the program's own window: geometry, the dock, the toolbar,
// the status bar and the saved arrangement, with scripted pointer input and pixels read back.

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>
#include "app/app_fixture.h"
#include "app/loop/dialog_answers.h"
#include "app/loop/frame.h"
#include "app/window/main_window.h"
#include "app/window/window_steps.h"
#include "commands/calc/calc.h"
#include "commands/calc/calc_status.h"
#include "commands/calc/calc_steps.h"
#include "commands/toolpaths/new_toolpath.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "commands/workers_phase.h"
#include "dialogs/common/common.h"
#include "document/document.h"
#include "document/sheets.h"
#include "document/undo.h"
#include "geometry/path/path_build.h"
#include "gpu/gpu.h"
#include "imaging/compress/zip.h"
#include "imaging/image.h"
#include "machine/controllerlink/controllerlink.h"
#include "machine/discovery/discovery_steps.h"
#include "machinejobs/jobfiles/jobfiles.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "platform/dialogs/dialogs_steps.h"
#include "platform/x11/x11.h"
#include "simulation/scene/renderer.h"
#include "ui/widgets/widget_ids.h"

#include "support/test_support.h"
#include "support/ui_driver.h"
#include "support/x_server.h"
#include "views/view2d/view2d.h"

namespace torlen {
namespace {

using test::AppEnvironment;
using test::AppTest;

// Input comes in two ways. feed() hands over made-up events that the next frame() takes, and
// press, release and click are built from them; realFramesUntil() instead passes on what the X
// server sends after xdotool has moved the real pointer. Many expected positions are fixed numbers
// for a window 1500 pixels wide with a status bar from 876 to 900.
class MainWindowTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    if (!app) return;
    app->showWelcome = false;
  }

  // A frame of the program. Only a frame whose pixels the case reads (drawn) shades them in the
  // window: the others lay out, take input and draw off screen as ever.
  void frame(bool drawn = false) {
    makeWindowCurrent(window());
    test::discardWindowDrawing(!drawn);
    beginWindowFrame(window().width, window().height, 0, 0, 0, 1, true);
    runFrame(*app, 1.0 / 60);
    // The window is made current again so that switching discarding off reaches it, whatever
    // runFrame left current.
    makeWindowCurrent(window());
    test::discardWindowDrawing(false);
    lastFrameDrawn = drawn;
  }
  void feed(const InputEvent& e) { feedInputEvent(*app->ui, e); }
  void moveTo(double x, double y) {
    feed(test::move(x, y));
    frame();
  }
  void press(double x, double y, std::uint8_t b = 1) {
    feed(test::move(x, y));
    feed(test::button(ieMouseDown, x, y, b));
    frame();
  }
  void release(double x, double y, std::uint8_t b = 1) {
    feed(test::move(x, y));
    feed(test::button(ieMouseUp, x, y, b));
    frame();
  }
  // Press and release run a frame each, so a click takes two frames and the button is seen held in
  // between.
  void click(double x, double y, std::uint8_t b = 1) {
    press(x, y, b);
    release(x, y, b);
  }

  test::Rgba pixel(const std::vector<std::uint8_t>& rgba, int x, int y) {
    // The row length is the fixed window width of 1500 pixels, four bytes each, so this fits only
    // a full read-back of that window. Pixel (2, 1) starts at byte (1500 + 2) * 4 = 6008.
    const std::size_t i = (static_cast<std::size_t>(y) * 1500 + static_cast<std::size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }

  // The pointer leads into the list that frames refill, so callers copy the rectangle out before
  // running another frame. A hidden button gives null.
  const ToolbarItem* toolbarItem(std::string_view id) {
    for (const ToolbarItem& item : app->mainWindow.toolbarItems)
      if (item.id == id) return &item;
    return nullptr;
  }

  // Real input: the X server's events of the main window fed into the frame, until done.
  template <class Done>
  bool realFramesUntil(Done done) {
    // Each attempt passes on the waiting events, runs a frame and then asks done(), so the
    // condition sees the state after that frame. The result is false when the wait runs out.
    return test::waitUntil([&] {
      for (const InputEvent& e : pollWindowEvents(window())) feedInputEvent(*app->ui, e);
      frame();
      return done();
    });
  }
  // WIN in the arguments stands for the window's id. The id is written in decimal digits, so a
  // replacement can't bring in a new WIN and the loop comes to an end.
  void xdotool(const std::string& arguments) {
    char id[32];
    std::snprintf(id, sizeof id, "%lu", static_cast<unsigned long>(window().native->native));
    std::string line = "xdotool " + arguments;
    for (std::size_t at = line.find("WIN"); at != std::string::npos; at = line.find("WIN"))
      line.replace(at, 3, id);
    test::runOrFail(line);
  }
  // The pointer moved there by the X server, and seen by the frame.
  void realMove(double x, double y) {
    xdotool("mousemove --window WIN " + std::to_string(static_cast<int>(x)) + " " +
            std::to_string(static_cast<int>(y)));
    // xdotool returning doesn't mean the event has arrived, so frames run until the mouse is
    // within a pixel of the target. The fraction is cut off because xdotool is given whole pixels.
    EXPECT_TRUE(realFramesUntil([&] {
      return std::abs(app->ui->mouse.x - std::floor(x)) < 1 &&
             std::abs(app->ui->mouse.y - std::floor(y)) < 1;
    }));
  }

  // The settings file's inode: a write replaces the file, so a new inode is a new write.
  ino_t settingsInode() {
    struct stat st {};
    const std::string path = app->settingsDir + "/settings.json";
    // Without a file the result is 0, so a first write also shows up as a change.
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }
};

// A difference of 2 in each colour channel is allowed for rounding; alpha is not compared.
bool sameColour(const test::Rgba& a, const test::Rgba& b) {
  return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2;
}

// The widths add up as 240 for the left side, 1000 for the view and 260 for the right, 1500 in
// all. Downwards the view starts at 90 and ends at 90 + 786 = 876, where the status bar begins.
TEST_F(MainWindowTest, TheDefaultLayoutPlacesTheViewBetweenTheSides) {
  frame();
  frame(true);
  const UiRect& view = app->mainWindow.viewRect;
  EXPECT_DOUBLE_EQ(view.x, 240);
  EXPECT_DOUBLE_EQ(view.y, 90);
  EXPECT_DOUBLE_EQ(view.w, 1000);
  EXPECT_DOUBLE_EQ(view.h, 786);
  const std::vector<std::uint8_t> rgba = readBack();
  // The sides' edges and the bars' lines are divider lines (#D3D7DD in the light theme), not
  // the darker outline of buttons and fields.
  const test::Rgba border = test::bytesOf(app->ui->theme.lineColor);
  EXPECT_EQ(test::describe(border), test::describe(test::Rgba{0xD3, 0xD7, 0xDD, 0xFF}));
  // Columns 239 and 1240 are the pixels just outside the view, which covers 240 to 1239.
  for (int y : {300, 600}) {
    EXPECT_TRUE(sameColour(pixel(rgba, 239, y), border)) << test::describe(pixel(rgba, 239, y));
    EXPECT_TRUE(sameColour(pixel(rgba, 1240, y), border)) << test::describe(pixel(rgba, 1240, y));
  }
  // The status bar's top line and the toolbar's bottom line, in the border colour too.
  EXPECT_TRUE(sameColour(pixel(rgba, 700, 876), border)) << test::describe(pixel(rgba, 700, 876));
  EXPECT_TRUE(sameColour(pixel(rgba, 700, 61), border)) << test::describe(pixel(rgba, 700, 61));
  // Both sides drew their stacks: Drawing on the left, Toolpaths on the right.
  EXPECT_TRUE(app->dock.tabRects.count(kDrawingPanelId));
  EXPECT_TRUE(app->dock.tabRects.count(kToolpathsPanelId));
  EXPECT_EQ(app->mainWindow.toolbarItems.size(), 40u);
  EXPECT_TRUE(app->mainWindow.toolbarOverflow.empty());

  // At UI scale 1.5 both sides are 1.5 times as wide.
  app->settings.uiScale = 1.5;
  frame();
  frame();
  // The left side becomes 240 * 1.5 = 360 and the right 260 * 1.5 = 390; the right one is measured
  // as what remains of the 1500 pixels beyond the view.
  EXPECT_NEAR(app->mainWindow.viewRect.x, 360, 1);
  EXPECT_NEAR(1500 - app->mainWindow.viewRect.x - app->mainWindow.viewRect.w, 390, 1);
}

// Bad values are put straight into the live state here; the next case brings them in through the
// settings file. A left width that is no number must fall back to the default 240.
TEST_F(MainWindowTest, SettingsThatAreNoNumbersAndTinyWindowsKeepEveryRectangleSound) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  app->dock.leftWidth = nan;
  app->dock.rightWidth = 1e308;
  app->dockSides[0].front().weight = -std::numeric_limits<double>::infinity();
  app->dockSides[0].push_back({{kClipartPanelId}, 0, nan});
  // The Clipart panel now has a stack of its own, so it is taken out of the first one; otherwise
  // it would be listed twice.
  std::erase(app->dockSides[0].front().panels, kClipartPanelId);
  frame();
  const UiRect& view = app->mainWindow.viewRect;
  EXPECT_TRUE(std::isfinite(view.x) && std::isfinite(view.w));
  EXPECT_DOUBLE_EQ(view.x, 240);
  for (const DockRegion& region : app->mainWindow.dockRegions) {
    EXPECT_TRUE(std::isfinite(region.content.y) && std::isfinite(region.content.h));
    EXPECT_GE(region.content.h, 0);
  }

  // A 200 x 120 window with both sides open, busy with a long message.
  showStatus(*app, std::string(300, 'm'));
  StatusBusy busy;
  busy.calc = true;
  busy.calcLabel = std::string(200, 'c');
  busy.calcFraction = nan;
  UiContext& ui = *app->ui;
  // The frames are put together by hand because the window itself keeps its size: the small size
  // is written into the UI context after beginUiFrame and before the layout reads it. The second
  // round starts from what the first one left behind.
  for (int i = 0; i < 2; ++i) {
    makeWindowCurrent(window());
    beginWindowFrame(window().width, window().height, 0, 0, 0, 1, true);
    beginUiFrame(ui, 1.0 / 60);
    ui.windowWidth = 200;
    ui.windowHeight = 120;
    layoutMainWindow(*app);
    // The bar covers the lowest 24 of the 120 pixels, with a progress fraction that is no number.
    drawStatusBarWith(*app, UiRect{0, 96, 200, 24}, busy);
    endUiFrame(ui);
    EXPECT_GE(app->mainWindow.viewRect.w, 0);
    EXPECT_GE(app->mainWindow.viewRect.h, 0);
  }
}

// The layout is JSON text stored as a string inside the settings JSON. It mixes huge weights, an
// active index of 5 in a stack of two panels, and "nan" and "-inf" as strings, since JSON has no
// such numbers.
TEST_F(MainWindowTest, ASettingsFileWithHugeAndNoNumbersStartsWithSoundSides) {
  const std::string layout =
      R"({"version":2,"sides":[[{"panels":[0,1],"active":0,"weight":1e308},)"
      R"({"panels":[2,3],"active":5,"weight":-1e308}],[{"panels":[4,5,6,7],"active":0,)"
      R"("weight":"-inf"}]],"widths":2,"leftWidth":1e308,"rightWidth":"nan"})";
  nlohmann::json settings = {{"dockLayout", layout}, {"uiScale", "nan"}};
  {
    // The inner block closes the file, so its content is written out before the new app starts and
    // reads it.
    std::ofstream file(app->settingsDir + "/settings.json");
    file << settings.dump();
  }
  releaseApp(app);
  app = test::startAgreedApp();
  app->splash.startTime = 0;
  // SetUp hid the welcome only for the first app, so the new one needs it again.
  app->showWelcome = false;
  frame();
  frame();
  const UiRect& view = app->mainWindow.viewRect;
  EXPECT_TRUE(std::isfinite(view.x) && std::isfinite(view.w) && view.w > 0);
  for (const DockRegion& region : app->mainWindow.dockRegions)
    EXPECT_TRUE(std::isfinite(region.content.h) && region.content.h >= 0);
}

// The Console tab starts on side 1, the right one, and the Layers tab is on side 0. The drag is
// run twice, first cancelled with Escape and then completed, so a cancelled drag is also shown to
// leave the next one working.
TEST_F(MainWindowTest, ATabDroppedOnAnotherStackMovesThereAndASmallMoveOnlySelects) {
  frame();
  const UiRect console = app->dock.tabRects.at(kConsolePanelId);
  const UiRect layers = app->dock.tabRects.at(kLayersPanelId);
  // A 7-pixel move selects the tab and leaves it in place.
  press(console.x + console.w / 2, console.y + console.h / 2);
  moveTo(console.x + console.w / 2 + 7, console.y + console.h / 2);
  release(console.x + console.w / 2 + 7, console.y + console.h / 2);
  EXPECT_EQ(findDockPanel(*app, kConsolePanelId).side, 1);
  EXPECT_TRUE(panelShown(*app, kConsolePanelId));

  // Dragged onto the left stack's tab bar, it joins that stack, and the layout is stored.
  const UiRect c = app->dock.tabRects.at(kConsolePanelId);
  press(c.x + c.w / 2, c.y + c.h / 2);
  moveTo(c.x - 100, c.y + 10);
  // The target is 2 pixels inside the right edge of the Layers tab, which puts the insertion place
  // after it. This move is fed by hand so that its frame can be drawn and read back.
  feed(test::move(layers.x + layers.w - 2, layers.y + layers.h / 2));
  frame(true);
  // The insertion bar after the Layers tab, in the accent colour.
  const std::vector<std::uint8_t> rgba = readBack();
  const test::Rgba accent = test::bytesOf(app->ui->theme.accentColor);
  const int barX = static_cast<int>(layers.x + layers.w), barY = static_cast<int>(layers.y + 14);
  EXPECT_TRUE(sameColour(pixel(rgba, barX, barY), accent))
      << test::describe(pixel(rgba, barX, barY));
  // Escape during a drag cancels it; start again.
  feed(test::key(ieKeyDown, keyEscape));
  frame();
  EXPECT_FALSE(dockDragActive(*app));
  // The button is still down after Escape; letting go over the target must not drop the cancelled
  // tab.
  release(layers.x + layers.w - 2, layers.y + layers.h / 2);
  EXPECT_EQ(findDockPanel(*app, kConsolePanelId).side, 1);

  press(c.x + c.w / 2, c.y + c.h / 2);
  moveTo(c.x - 100, c.y + 10);
  moveTo(layers.x + layers.w - 2, layers.y + layers.h / 2);
  release(layers.x + layers.w - 2, layers.y + layers.h / 2);
  frame();
  EXPECT_EQ(findDockPanel(*app, kConsolePanelId).side, 0);
  EXPECT_NE(app->settings.dockLayout.find("7"), std::string::npos);
}

// A slow frame sees the moves of a drag together with its release: the tab, the section header
// and the toolbar button are still dropped where the pointer let go.
TEST_F(MainWindowTest, ADragWhoseMovesArriveWithTheReleaseStillDrops) {
  frame();
  const UiRect console = app->dock.tabRects.at(kConsolePanelId);
  const UiRect layers = app->dock.tabRects.at(kLayersPanelId);
  press(console.x + console.w / 2, console.y + console.h / 2);
  // This move gets no frame of its own. release() adds another move and the button up, so one
  // frame receives them together and never sees the pointer resting in between.
  feed(test::move(console.x - 100, console.y + 10));
  release(layers.x + layers.w - 2, layers.y + layers.h / 2);
  frame();
  EXPECT_EQ(findDockPanel(*app, kConsolePanelId).side, 0);

  const UiRect g = toolbarItem("grid")->rect;
  press(g.x + g.w / 2, g.y + g.h / 2);
  feed(test::move(g.x + g.w / 2 + 20, g.y + g.h / 2));
  // The toolbar ends at 26 + 36 = 62, so the button is let go 40 pixels below it.
  release(g.x + g.w / 2, 62 + 40);
  EXPECT_EQ(app->settings.toolbarHidden, (std::vector<std::string>{"grid"}));
}

// The number of writes is told from the settings file's inode: none while the splitter moves
// through four positions, a new one after the release, and none in a later frame without changes.
TEST_F(MainWindowTest, TheSplitterStoresTheLayoutOnceAtTheEndOfItsDrag) {
  frame();
  // A second frame lets any write caused by the first layout happen before the inode is noted.
  frame();
  const ino_t before = settingsInode();
  // The splitter is taken at 240, the line between the left side and the view. Dragged to 320 it
  // makes the side 80 pixels wider.
  press(240, 400);
  ino_t seen = settingsInode();
  int writes = 0;
  for (double x : {260.0, 280.0, 300.0, 320.0}) {
    moveTo(x, 400);
    if (settingsInode() != seen) ++writes, seen = settingsInode();
  }
  EXPECT_EQ(writes, 0);
  release(320, 400);
  frame();
  EXPECT_NE(settingsInode(), before);
  EXPECT_NEAR(app->mainWindow.viewRect.x, 320, 1);
  seen = settingsInode();
  frame();
  EXPECT_EQ(settingsInode(), seen);  // an unchanged layout is not written again
}

TEST_F(MainWindowTest, ToolbarButtonsRunTheirCommandsAndADragDownHidesOne) {
  frame();
  // Undo with nothing to undo does nothing.
  const ToolbarItem* undo = toolbarItem("undo");
  ASSERT_NE(undo, nullptr);
  // The status line is emptied first, so any text found after the click would have come from the
  // command.
  showStatus(*app, "");
  // The centre is copied out now, because the item pointer is not to be used once further frames
  // have refilled the list.
  const Vec2 u{undo->rect.x + undo->rect.w / 2, undo->rect.y + undo->rect.h / 2};
  click(u.x, u.y);
  EXPECT_EQ(statusLineText(*app), "");
  // With a step to undo it runs its command.
  pushUndo(*app->doc, "Move");
  frame();
  click(u.x, u.y);
  EXPECT_FALSE(canUndo(*app->doc));
  EXPECT_EQ(redoLabel(*app->doc), "Move");

  // "Grid" toggles the grid.
  const bool grid = app->settings.showGrid;
  const UiRect g = toolbarItem("grid")->rect;
  click(g.x + g.w / 2, g.y + g.h / 2);
  EXPECT_NE(app->settings.showGrid, grid);

  // A press moved 5 by 10 does not drag.
  press(g.x + g.w / 2, g.y + g.h / 2);
  moveTo(g.x + g.w / 2 + 5, g.y + g.h / 2 + 10);
  // The pointer is about 11 pixels away here, farther than in the next move, which does start the
  // drag with 7. It is the distance sideways that counts, with the threshold between 5 and 7.
  EXPECT_FALSE(app->mainWindow.toolbarDragging);
  moveTo(g.x + g.w / 2 + 7, g.y + g.h / 2);
  EXPECT_TRUE(app->mainWindow.toolbarDragging);
  // Released far below the strip: hidden, and stored at once.
  moveTo(g.x + g.w / 2, 62 + 40);
  release(g.x + g.w / 2, 62 + 40);
  EXPECT_EQ(app->settings.toolbarHidden, (std::vector<std::string>{"grid"}));
  frame();
  EXPECT_EQ(toolbarItem("grid"), nullptr);
  std::ifstream saved(app->settingsDir + "/settings.json");
  const std::string text((std::istreambuf_iterator<char>(saved)), {});
  const std::size_t key = text.find("\"toolbarHidden\"");
  ASSERT_NE(key, std::string::npos);
  // The name has to stand before the closing bracket of this list, not just anywhere later in the
  // file. If it were missing, find() would give npos, larger than any position, and the check
  // would fail.
  EXPECT_LT(text.find("\"grid\"", key), text.find(']', key)) << text;

  // The right-click menu's command list puts it back at the end.
  press(20, 40, 3);
  // Button 3 is the right one, pressed here on the strip near its left end.
  release(20, 40, 3);
  EXPECT_TRUE(isPopupOpen(*app->ui, widgetId(*app->ui, "ctxtoolbar")));
}

// Oracle: the X server and xdotool moving the real pointer.
TEST_F(MainWindowTest, RealDragsHideAToolbarButtonAndMoveATab) {
  frame();
  const UiRect g = toolbarItem("grid")->rect;
  realMove(g.x + g.w / 2, g.y + g.h / 2);
  xdotool("mousedown 1");
  // The press travels through the X server, so frames run until the UI sees the button held;
  // moving earlier could make the move arrive before the press is handled.
  EXPECT_TRUE(realFramesUntil([&] { return app->ui->buttonsHeld[1]; }));
  realMove(g.x + g.w / 2 + 20, g.y + g.h / 2);
  realMove(g.x + g.w / 2, 62 + 40);
  xdotool("mouseup 1");
  EXPECT_TRUE(realFramesUntil([&] { return !app->settings.toolbarHidden.empty(); }));
  EXPECT_EQ(app->settings.toolbarHidden, (std::vector<std::string>{"grid"}));

  const UiRect c = app->dock.tabRects.at(kConsolePanelId);
  const UiRect layers = app->dock.tabRects.at(kLayersPanelId);
  realMove(c.x + c.w / 2, c.y + c.h / 2);
  xdotool("mousedown 1");
  // The drag counts as active from the press on, before the pointer has moved.
  EXPECT_TRUE(realFramesUntil([&] { return dockDragActive(*app); }));
  realMove(c.x - 200, c.y + 12);
  realMove(layers.x + layers.w - 2, layers.y + layers.h / 2);
  xdotool("mouseup 1");
  EXPECT_TRUE(realFramesUntil([&] { return findDockPanel(*app, kConsolePanelId).side == 0; }));
  frame();

  // After a restart both arrangements are as they were left.
  releaseApp(app);
  app = test::startAgreedApp();
  app->splash.startTime = 0;
  app->showWelcome = false;
  frame();
  EXPECT_EQ(toolbarItem("grid"), nullptr);
  // The snap button is a control: it shows that the toolbar was drawn and that just the hidden
  // button is missing.
  EXPECT_NE(toolbarItem("snap"), nullptr);
  EXPECT_EQ(findDockPanel(*app, kConsolePanelId).side, 0);
  EXPECT_TRUE(app->dock.tabRects.count(kConsolePanelId));
}

// Looks through the items of the menus drawn in the latest frame. A label that isn't there gives
// an empty rectangle, so callers take a width above 0 as the sign that the right menu is open.
UiRect menuItemRect(const UiContext& ui, std::string_view label) {
  for (const UiContext::MenuItemEntry& item : ui.menuItems)
    if (item.label == label) return item.rect;
  return {};
}

TEST_F(MainWindowTest, TheRightClickMenuResetsAndSparesTheSheetChooser) {
  frame();
  const UiRect g = toolbarItem("grid")->rect;
  click(g.x + g.w / 2, g.y + g.h / 2, 3);
  UiRect hide = menuItemRect(*app->ui, "Hide Button");
  ASSERT_GT(hide.w, 0);
  click(hide.x + hide.w / 2, hide.y + hide.h / 2);
  EXPECT_EQ(app->settings.toolbarHidden, (std::vector<std::string>{"grid"}));
  // An empty list stands for the default order. Hiding a button writes the order out, and
  // resetting empties both lists again.
  EXPECT_FALSE(app->settings.toolbar.empty());

  // Listed unticked now; picking it puts it back at the end.
  click(20, 40, 3);
  // The context menu also lists the buttons by name, so the hidden one can be found there.
  UiRect grid = menuItemRect(*app->ui, "Grid");
  ASSERT_GT(grid.w, 0);
  click(grid.x + grid.w / 2, grid.y + grid.h / 2);
  EXPECT_TRUE(app->settings.toolbarHidden.empty());
  EXPECT_EQ(app->settings.toolbar.back(), "grid");
  frame();
  const UiRect open = toolbarItem("open")->rect;
  click(open.x + open.w / 2, open.y + open.h / 2, 3);
  const UiRect reset = menuItemRect(*app->ui, "Reset Toolbar");
  ASSERT_GT(reset.w, 0);
  click(reset.x + reset.w / 2, reset.y + reset.h / 2);
  EXPECT_TRUE(app->settings.toolbar.empty());
  EXPECT_TRUE(app->settings.toolbarHidden.empty());

  // A right click on the sheet chooser opens no menu.
  app->doc->sheetNames = {"Sheet 1", "Sheet 2", "Sheet 3"};
  app->doc->job.doubleSided = true;
  frame();
  const UiRect chooser = app->mainWindow.sheetChooserRect;
  ASSERT_GT(chooser.w, 0);
  click(chooser.x + chooser.w / 2, chooser.y + chooser.h / 2, 3);
  EXPECT_FALSE(isPopupOpen(*app->ui, widgetId(*app->ui, "ctxtoolbar")));
}

TEST_F(MainWindowTest, ANarrowToolbarListsTheRestUnderMoreButtons) {
  UiContext& ui = *app->ui;
  // Draws nothing but a toolbar 150 pixels wide. The usual frame() would lay it out over the whole
  // window again and no button would be left over.
  const auto narrowFrame = [&] {
    makeWindowCurrent(window());
    beginWindowFrame(window().width, window().height, 0, 0, 0, 1, true);
    beginUiFrame(ui, 1.0 / 60);
    drawToolbar(*app, UiRect{0, 26, 150, 36});
    endUiFrame(ui);
  };
  const auto narrowClick = [&](const UiRect& r) {
    // The press and the release each get a narrow frame; click() can't be used, since it runs full
    // frames.
    for (InputEventKind kind : {ieMouseDown, ieMouseUp}) {
      feed(test::move(r.x + r.w / 2, r.y + r.h / 2));
      feed(test::button(kind, r.x + r.w / 2, r.y + r.h / 2));
      narrowFrame();
    }
  };
  narrowFrame();
  std::vector<std::string> drawn;
  for (const ToolbarItem& item : app->mainWindow.toolbarItems) drawn.push_back(item.id);
  EXPECT_EQ(drawn, (std::vector<std::string>{"new", "open", "save"}));
  const std::vector<std::string>& rest = app->mainWindow.toolbarOverflow;
  // The three drawn buttons and these 28 make up the 31 buttons. The separators, written as "|" in
  // the toolbar order, are left out of the list.
  ASSERT_EQ(rest.size(), 28u);
  EXPECT_EQ(rest.front(), "undo");
  EXPECT_EQ(rest.back(), "machine");
  EXPECT_EQ(std::count(rest.begin(), rest.end(), "|"), 0);

  // "Grid" picked from the list toggles the grid as its button does.
  narrowClick(app->mainWindow.moreButtonRect);
  const bool grid = app->settings.showGrid;
  const UiRect item = menuItemRect(ui, "Grid");
  ASSERT_GT(item.w, 0);
  narrowClick(item);
  EXPECT_NE(app->settings.showGrid, grid);
}

TEST_F(MainWindowTest, TheViewMenuSwitchesTheToolpathLinesOfEachView) {
  frame();
  struct Case {
    const char* label;
    bool Settings::*flag;
  };
  // Each case names a menu item and the setting it switches, as a pointer to the member, so one
  // loop body serves the three views.
  for (const Case& c : {Case{"Toolpaths in 2D view", &Settings::showToolpaths2D},
                        Case{"Toolpaths in 3D view", &Settings::showToolpaths3D},
                        Case{"Toolpaths in Machine view", &Settings::showToolpathsMachine}}) {
    SCOPED_TRACE(c.label);
    const bool before = app->settings.*c.flag;
    bool opened = false;
    // The titles' positions are not known here, so the loop clicks along the menu bar every 15
    // pixels until a menu with "Snap to Grid" is open. A wrong menu is closed with Escape before
    // the next try.
    for (double x = 10; x < 700 && !opened; x += 15) {
      click(x, 12);
      opened = menuItemRect(*app->ui, "Snap to Grid").w > 0;
      if (!opened) {
        feed(test::key(ieKeyDown, keyEscape));
        frame();
      }
    }
    ASSERT_TRUE(opened);
    // Another frame settles the open menu's place before its rectangles are used for a click.
    frame();
    const UiRect r = menuItemRect(*app->ui, c.label);
    ASSERT_GT(r.w, 0);
    click(r.x + r.w / 2, r.y + r.h / 2);
    EXPECT_EQ(app->settings.*c.flag, !before);
  }
}

TEST_F(MainWindowTest, TheMachineMenuConnectsTheChosenProfileAndDisconnects) {
  app->machines = {demoLaserProfile(), demoCncProfile()};
  // The first profile is chosen to begin with, so picking "Demo CNC" has to change the index to 1.
  app->machine.selectedMachine = 0;
  frame();
  // Tries the menu bar from left to right until a menu with a "Connect" item opens, closing the
  // others with Escape, and returns false if none has it.
  auto openMachineMenu = [&] {
    for (double x = 10; x < 700; x += 15) {
      click(x, 12);
      if (menuItemRect(*app->ui, "Connect").w > 0) return true;
      feed(test::key(ieKeyDown, keyEscape));
      frame();
    }
    return false;
  };
  // A failed ASSERT leaves only this lambda, not the case, so the checks after each call still
  // run.
  auto choose = [&](std::string_view label) {
    ASSERT_TRUE(openMachineMenu());
    // A menu taller than the window moves up once its height is known, a frame after it opens.
    frame();
    const UiRect r = menuItemRect(*app->ui, label);
    ASSERT_GT(r.w, 0) << label;
    click(r.x + r.w / 2, r.y + r.h / 2);
  };
  choose("Demo CNC");
  EXPECT_EQ(app->machine.selectedMachine, 1);
  choose("Connect");
  EXPECT_EQ(app->statusMessage, "Connecting to the built-in demo controller...");
  // Connecting goes on while frames run. The loop waits at least 5 ms a round, so its 12000 rounds
  // allow a minute or more, and it stops as soon as the connection stands.
  for (int i = 0; i < 12000 && !isConnected(*app); ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(isConnected(*app));
  // Just the beginning is compared, because the controller's version follows.
  EXPECT_TRUE(app->statusMessage.starts_with("Connected: Grbl ")) << app->statusMessage;
  choose("Disconnect");
  for (int i = 0; i < 12000 && app->machine.controller.conn != csDisconnected; ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(app->statusMessage, "Disconnected from the machine");
}

TEST_F(MainWindowTest, TheMachineMenuOpensTheControllerScanWhichSweepsNothingUnasked) {
  frame();
  bool opened = false;
  for (double x = 10; x < 700 && !opened; x += 15) {
    click(x, 12);
    // The extra frame lets a tall menu settle, and the rectangle is then read again instead of
    // using the one from before the move.
    if (menuItemRect(*app->ui, "Find controllers on the network...").w > 0) frame();
    const UiRect item = menuItemRect(*app->ui, "Find controllers on the network...");
    if (item.w > 0) {
      click(item.x + item.w / 2, item.y + item.h / 2);
      opened = true;
    } else {
      feed(test::key(ieKeyDown, keyEscape));
      frame();
    }
  }
  ASSERT_TRUE(opened);
  ASSERT_TRUE(app->machine.scanWindow);
  EXPECT_TRUE(app->machine.scanWindow->open);
  EXPECT_EQ(app->machine.scanPage, 1);
  frame();
  // The window has been open for a frame, and a scan has neither started nor finished: opening it
  // is not enough to search the network.
  EXPECT_FALSE(scanSnapshot().scanning || scanSnapshot().done);
  feed(test::key(ieKeyDown, keyEscape));
  frame();
  frame();
  EXPECT_FALSE(app->machine.scanWindow->open);
}

TEST_F(MainWindowTest, TheMachineMenuOpensASavedJobAndTheProjectTakesItsStock) {
  // No portal and no zenity: the program's own chooser asks for the file.
  test::TempDir emptyBin;
  // The bus address leads nowhere and PATH holds just an empty folder, so neither the portal nor
  // zenity can be found. Both variables are scoped to this case.
  test::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/torlen-test-bus");
  test::ScopedEnv noZenity("PATH", emptyBin.path().string());
  // The choice of dialog backend is remembered, so it is forgotten here to be made again under the
  // changed environment, and once more at the end so that later cases don't inherit it.
  forgetDialogBackend();
  MachineJob job;
  job.name = "panel";
  job.program = {"G21 G90", "G0 Z5", "G1 X10 F600"};
  // Starts from the document's own setup and changes size, thickness, origin and Z zero, so each
  // of them can be checked after loading.
  JobSetup setup = baseJobSetup(*app->doc);
  setup.width = 420;
  setup.height = 297;
  setup.thickness = 19.05;
  setup.origin = soCenter;
  setup.zZero = zzMachineBed;
  const auto path = emptyBin / "panel.torlenjob";
  const SavedJobFiles files = savedJobFiles(job, 1, "2026-12-18 09:00", setup, {});
  writeZipFile(path, files.files, 6, files.levels);
  frame();
  UiRect item;
  for (double x = 10; x < 700 && item.w <= 0; x += 15) {
    click(x, 12);
    if (menuItemRect(*app->ui, "Open saved job...").w > 0) {
      frame();  // a menu taller than the window moves up a frame after it opens
      item = menuItemRect(*app->ui, "Open saved job...");
    } else {
      feed(test::key(ieKeyDown, keyEscape));
      frame();
    }
  }
  ASSERT_GT(item.w, 0);
  click(item.x + item.w / 2, item.y + item.h / 2);
  EXPECT_TRUE(fileChooserOpen(*app));
  EXPECT_EQ(app->fileChooser.kind, foLoadJob);
  // Writing the path stands for picking the file in the chooser; the frames that follow take it up
  // and load it.
  app->fileChooser.chosenPath = path.string();
  for (int i = 0; i < 12000 && app->machine.savedJobJson.empty(); ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const JobSetup now = baseJobSetup(*app->doc);
  EXPECT_DOUBLE_EQ(now.width, 420);
  EXPECT_DOUBLE_EQ(now.height, 297);
  EXPECT_DOUBLE_EQ(now.thickness, 19.05);
  EXPECT_EQ(now.origin, soCenter);
  EXPECT_EQ(now.zZero, zzMachineBed);
  // Taking over the stock changes the document, so it must be a step the user can undo.
  ASSERT_FALSE(app->doc->undoSteps.empty());
  EXPECT_EQ(app->doc->undoSteps.back().label, "Saved job's stock");
  // The case waits for the file work to end before its temporary folder, which holds the job file,
  // goes out of scope.
  for (int i = 0; i < 12000 && fileJobBusy(*app); ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  forgetDialogBackend();
}

// Without a machine the click must not change to another view. It opens the closed right side and
// brings the panel with the "mcconn" section to the front.
TEST_F(MainWindowTest, TheMachineButtonShowsTheConnectionSectionWithoutAMachine) {
  app->settings.rightPanelOpen = false;
  frame();
  const UiRect m = toolbarItem("machine")->rect;
  click(m.x + m.w / 2, m.y + m.h / 2);
  EXPECT_EQ(app->view.activeView, 0);
  EXPECT_TRUE(app->settings.rightPanelOpen);
  EXPECT_TRUE(panelShown(*app, findPanelOfSection(*app, "mcconn")));
  // The request to scroll to the section is taken up when its panel is drawn.
  frame();
  EXPECT_TRUE(app->dock.revealSection.empty());
}

// The move of 8 pixels is enough to start a drag but stays on the button. The stored list goes
// from empty, meaning the default, to the same default order written out.
TEST_F(MainWindowTest, ADropOnItsOwnPlaceStillStoresTheArrangement) {
  frame();
  ASSERT_TRUE(app->settings.toolbar.empty());
  const UiRect g = toolbarItem("grid")->rect;
  press(g.x + g.w / 2, g.y + g.h / 2);
  moveTo(g.x + g.w / 2 + 8, g.y + g.h / 2);
  release(g.x + g.w / 2 + 8, g.y + g.h / 2);
  EXPECT_EQ(app->settings.toolbar, effectiveToolbar({}, {}));
}

TEST_F(MainWindowTest, AScrollRequestWaitsForItsPanelToBeDrawn) {
  frame();
  app->dock.revealSection = "mcconn";  // on the Machine panel, behind the Toolpaths tab
  frame();
  // The request stays in place through frames that don't draw its panel. If it were dropped there,
  // showing the panel later would not scroll to the section.
  EXPECT_EQ(app->dock.revealSection, "mcconn");
  showPanel(*app, kMachinePanelId);
  frame();
  EXPECT_TRUE(app->dock.revealSection.empty());
}

TEST_F(MainWindowTest, EachFormOpensAtItsOwnScrollPosition) {
  frame();
  // The scroll offset of the dock area that shows the open form.
  auto formScroll = [&]() -> ScrollState* {
    for (const auto& [dockId, content] : app->mainWindow.dockAreaContent) {
      // A dock area's content key ends in a colon and the number of the active feature, which
      // tells the area showing the form. Its scroll state is then found under the id built from
      // "scroll" and the dock's id.
      if (content.ends_with(":" + std::to_string(app->dock.activeFeature)))
        return scrollState(*app->ui, joinedWidgetId(*app->ui, "scroll", dockId)).get();
    }
    return nullptr;
  };
  startToolpathOfKind(*app, fkProfile, "Profile");
  showPanel(*app, kToolpathsPanelId);
  frame();
  frame();
  ScrollState* profile = formScroll();
  ASSERT_NE(profile, nullptr);
  // A position is set by hand in the Profile form; the Pocket form opened next must not take it
  // over.
  profile->offset = 240;
  frame();
  startToolpathOfKind(*app, fkPocket, "Pocket");
  showPanel(*app, kToolpathsPanelId);
  frame();
  frame();
  ScrollState* pocket = formScroll();
  ASSERT_NE(pocket, nullptr);
  EXPECT_EQ(pocket->offset, 0);
  // Back at the Profile form: where it was left, as far as its content reaches.
  startToolpathOfKind(*app, fkProfile, "Profile");
  showPanel(*app, kToolpathsPanelId);
  frame();
  frame();
  // The offset is checked against 0 rather than 240, because a form shorter than that is held at
  // the end of its content.
  EXPECT_GT(formScroll()->offset, 0);
}

// The second section of the Drawing panel is dragged by its header onto the Layers tab, and then
// hidden from its right-click menu. Its key stays the same throughout; what changes is the panel
// that holds it.
TEST_F(MainWindowTest, SectionHeadersMoveToATabAndHideFromTheirMenu) {
  frame();
  const std::vector<std::string> drawing = app->dock.panelSections.at(kDrawingPanelId);
  ASSERT_GE(drawing.size(), 2u);
  const std::string key = drawing[1];
  const UiRect header = app->dock.sectionRects.at(key);
  const UiRect layers = app->dock.tabRects.at(kLayersPanelId);
  press(header.x + 40, header.y + header.h / 2);
  // The first move takes the header far enough to start the drag, and the second brings it over
  // the tab.
  moveTo(header.x + 60, header.y + 40);
  moveTo(layers.x + layers.w / 2, layers.y + layers.h / 2);
  release(layers.x + layers.w / 2, layers.y + layers.h / 2);
  EXPECT_EQ(findPanelOfSection(*app, key), kLayersPanelId);
  EXPECT_TRUE(panelShown(*app, kLayersPanelId));

  // The Layers page's own sections fill the panel; folded, they leave the moved header in view.
  setPanelSectionsOpen(*app, kLayersPanelId, false);
  frame();
  frame();
  const UiRect moved = app->dock.sectionRects.at(key);
  click(moved.x + 40, moved.y + moved.h / 2, 3);
  const UiRect hide = menuItemRect(*app->ui, "Hide section");
  ASSERT_GT(hide.w, 0);
  click(hide.x + hide.w / 2, hide.y + hide.h / 2);
  // A hidden section belongs to no panel, which is reported as -1; it is kept in the hidden list
  // so that it can be brought back.
  EXPECT_EQ(findPanelOfSection(*app, key), -1);
  const std::vector<std::string> hidden = hiddenSectionList(*app);
  EXPECT_NE(std::find(hidden.begin(), hidden.end(), key), hidden.end());
}

TEST_F(MainWindowTest, ATabIsRenamedFromItsMenu) {
  frame();
  const UiRect tab = app->dock.tabRects.at(kLayersPanelId);
  click(tab.x + tab.w / 2, tab.y + tab.h / 2, 3);
  const UiRect rename = menuItemRect(*app->ui, "Rename tab...");
  ASSERT_GT(rename.w, 0);
  click(rename.x + rename.w / 2, rename.y + rename.h / 2);
  frame();
  ASSERT_TRUE(app->dock.panelRename.active);
  // The name ends up as exactly "Mine", so the typed text replaces the old name instead of being
  // added to it. The letters get a frame before Enter confirms them.
  for (char c : std::string("Mine")) feed(test::typed(static_cast<char32_t>(c)));
  frame();
  feed(test::key(ieKeyDown, keyEnter));
  frame();
  frame();
  EXPECT_FALSE(app->dock.panelRename.active);
  EXPECT_EQ(panelName(*app, kLayersPanelId), "Mine");
  EXPECT_NE(app->settings.dockLayout.find("Mine"), std::string::npos);
}

TEST_F(MainWindowTest, TheStatusBarShowsTheModeAndForgetsOldMessages) {
  Document& doc = *app->doc;
  doc.job.doubleSided = true;
  doc.activeSide = 0;
  doc.sheetNames = {"Sheet 1", "Sheet 2"};
  doc.activeSheet = 0;
  doc.job.width = 300;
  doc.job.height = 200;
  doc.job.thickness = 18;
  // The mode text is built straight from the document, so no frame is needed before this check.
  EXPECT_EQ(statusModeText(*app),
            "Mode: Select   Job: 300 mm x 200 mm x 18 mm   Side: Top   Sheet 1 of 2");
  app->view.activeView = 1;
  app->view.pointer3dOver = true;
  // With collectParts set, drawing notes the name and rectangle of each part of the window. The
  // list is cleared by hand before a frame, or parts from earlier frames would still be found.
  app->mainWindow.collectParts = true;
  frame();
  bool position = false;
  for (const auto& [name, rect] : app->mainWindow.partRects) position |= name == "status:position";
  EXPECT_TRUE(position);

  showStatus(*app, "Hello");
  app->mainWindow.partRects.clear();
  frame();
  bool message = false;
  for (const auto& [name, rect] : app->mainWindow.partRects) message |= name == "status:message";
  EXPECT_TRUE(message);
  // The message is made 12.5 seconds old by moving its time back, which avoids waiting; by then it
  // must no longer be drawn.
  app->statusTime = app->wallClock - 12.5;
  app->mainWindow.partRects.clear();
  frame();
  for (const auto& [name, rect] : app->mainWindow.partRects) EXPECT_NE(name, "status:message");

  // With the toolbar's side and sheet choosers at its right end.
  EXPECT_GT(app->mainWindow.sheetChooserRect.w, 0);
  // The chooser is 130 pixels wide and ends 12 pixels before the window's edge, at 1488, so it
  // starts at 1358.
  EXPECT_NEAR(app->mainWindow.sheetChooserRect.x + 130, 1500 - 6 - 6, 1);
}

TEST_F(MainWindowTest, AFarCoordinateStaysInItsStatusField) {
  // The mode field, right of the position's 320 pixels, looks the same whatever X is.
  auto modeField = [&](double x) {
    app->pointer.viewPointer = {x, 5};
    frame(true);
    const std::vector<std::uint8_t> rgba = readBack();
    std::vector<std::uint8_t> band;
    // The band covers 16 rows of 569 pixels, from column 331 on, and leaves out alpha. Text
    // running out of the position field would change some of these pixels.
    for (int y = 880; y < 896; ++y)
      for (int px = 331; px < 900; ++px) {
        const test::Rgba c = pixel(rgba, px, y);
        band.insert(band.end(), {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g),
                                 static_cast<std::uint8_t>(c.b)});
      }
    return band;
  };
  const std::vector<std::uint8_t> near = modeField(5);
  EXPECT_EQ(app->mainWindow.statusPosition, "X: 5 mm    Y: 5 mm");
  const std::vector<std::uint8_t> far = modeField(1e300);
  // Written out in full, 1e300 has 301 digits, much more than the field can show. The text itself
  // stays long; it is the drawing that must keep to the field.
  EXPECT_GT(app->mainWindow.statusPosition.size(), 300u);
  EXPECT_TRUE(near == far);
}

TEST_F(MainWindowTest, ANewTwoDViewIsFittedOnceAndThenLeftAlone) {
  ASSERT_TRUE(view2DNeverFitted(app->view.view2D));
  frame();
  const View2D& view = app->view.view2D;
  EXPECT_FALSE(view2DNeverFitted(view));
  EXPECT_DOUBLE_EQ(view.rect.y, 90);
  EXPECT_DOUBLE_EQ(view.rect.w, 1000);
  // A zoom set by hand must survive the next frame; fitting again would overwrite it.
  app->view.view2D.zoom = 3.5;
  frame();
  EXPECT_DOUBLE_EQ(app->view.view2D.zoom, 3.5);
}

TEST_F(MainWindowTest, TheBusyTextTakesItsPlaceOnceAndLoadingHasNoCancelButton) {
  UiContext& ui = *app->ui;
  // Draws the status bar alone with a made-up busy state, so no real calculation or loading has to
  // run. The recorded parts are cleared first, to hold just this frame's.
  const auto statusFrame = [&](const StatusBusy& busy) {
    app->mainWindow.partRects.clear();
    app->mainWindow.collectParts = true;
    makeWindowCurrent(window());
    beginWindowFrame(window().width, window().height, 0, 0, 0, 1, true);
    beginUiFrame(ui, 1.0 / 60);
    drawStatusBarWith(*app, UiRect{0, 876, 1500, 24}, busy);
    endUiFrame(ui);
  };
  const auto part = [&](std::string_view name) {
    for (const auto& [n, rect] : app->mainWindow.partRects)
      if (n == name) return rect;
    return UiRect{};
  };
  StatusBusy busy;
  busy.calc = true;
  busy.calcLabel = "Calculating";
  busy.calcFraction = 1;
  showStatus(*app, "Calculating 100%");
  statusFrame(busy);
  // The label and the fraction of 1 give "Calculating 100%", the same as the message, so the text
  // is not shown twice. A part that was not drawn comes back with width 0.
  EXPECT_EQ(part("status:message").w, 0);  // the message equals the busy text
  const UiRect bar = part("status:busy");
  ASSERT_GT(bar.w, 0);
  // The full bar in the accent colour, left of the cancel button's 20 pixels.
  const std::vector<std::uint8_t> rgba = readBack();
  const test::Rgba accent = test::bytesOf(ui.theme.accentColor);
  // Column 1395 is the middle of the 150-pixel bar, which ends at 1500 - 10 - 20 = 1470. Row 888
  // is the middle of the status bar.
  EXPECT_TRUE(sameColour(pixel(rgba, 1500 - 10 - 20 - 75, 888), accent))
      << test::describe(pixel(rgba, 1500 - 10 - 20 - 75, 888));

  // Loading as well: "Loading " and the name speak, and the bar moves 20 pixels right.
  busy.loading = true;
  busy.loadingName = "plate.torlen";
  showStatus(*app, "Hello");
  statusFrame(busy);
  EXPECT_GT(part("status:message").w, 0);
  // Without the cancel button the bar ends 10 pixels from the window's edge, at 1490 instead of
  // 1470.
  EXPECT_NEAR(part("status:busy").x + part("status:busy").w, 1500 - 10, 1e-9);
}

// The status bar's calculation bar at 0.34 of ten jobs fills 34 % of its width, and its
// "Cancel calculation" button, pressed in a frame, cancels the calculation that runs.
TEST_F(MainWindowTest, TheCalculationBarShowsItsProgressAndCancels) {
  UiContext& ui = *app->ui;
  const double s = ui.scale;
  const UiRect bar{0, 876, 1500, 24};
  // With a busy state given, the bar shows that; with null, drawStatusBar reads the state from the
  // app, as needed for the real calculation below.
  const auto statusFrame = [&](const StatusBusy* busy) {
    makeWindowCurrent(window());
    beginWindowFrame(window().width, window().height, 0, 0, 0, 1, true);
    beginUiFrame(ui, 1.0 / 60);
    if (busy)
      drawStatusBarWith(*app, bar, *busy);
    else
      drawStatusBar(*app, bar);
    endUiFrame(ui);
  };
  CalcStatusInput in;
  in.busy = true;
  for (int i = 0; i < 10; ++i) {
    in.names.push_back("Pocket " + std::to_string(i + 1));
    in.cancelled.push_back(false);
  }
  in.done = 3;
  // Three jobs are done and the fourth is at 0.4, so the progress is (3 + 0.4) / 10 = 0.34 and the
  // text counts the running job as number 4.
  in.workerProgress = 0.4;
  double highest = 0;
  const CalculationStatus status = calcStatusFrom(in, highest);
  ASSERT_EQ(status.text, "Calculating 4 of 10: Pocket 4");
  StatusBusy busy;
  busy.calc = true;
  busy.calcLabel = status.text;
  busy.calcFraction = status.progress;
  statusFrame(&busy);
  const std::vector<std::uint8_t> rgba = readBack();
  const double barX = 1500 - (150 + 10 + 20) * s;
  // At scale 1 the bar starts at 1500 - 180 = 1320 and its filled part ends at 1320 + 0.34 * 150 =
  // 1371. Three pixels to either side, 1368 must be filled and 1374 still track.
  const int edge = static_cast<int>(std::lround(barX + 0.34 * 150 * s));
  const test::Rgba accent = test::bytesOf(ui.theme.accentColor);
  const test::Rgba track = test::bytesOf(ui.theme.trackColor);
  EXPECT_TRUE(sameColour(pixel(rgba, edge - 3, 888), accent))
      << test::describe(pixel(rgba, edge - 3, 888));
  EXPECT_TRUE(sameColour(pixel(rgba, edge + 3, 888), track))
      << test::describe(pixel(rgba, edge + 3, 888));

  // A real calculation of a stored pocket, cancelled by a press on the button.
  ToolPtr mill = newTool("End mill", tkEndMill, 6);
  mill->id = 1;
  app->tools = {mill};
  app->toolpathForm = startingToolpathParams();
  auto square = std::make_shared<DocObject>();
  square->id = newObjectId(*app->doc);
  square->path = pathFromPoints(std::vector<Vec2>{{20, 20}, {60, 20}, {60, 50}, {20, 50}}, true);
  app->doc->objects.push_back(square);
  ToolpathPtr pocket = newToolpath("Pocket 1", "Pocket", nullptr);
  pocket->id = newObjectId(*app->doc);
  // The toolpath refers to the square by id, so the object needs its id before this line.
  pocket->sourceIds = {square->id};
  app->toolpathForm.name = "Pocket 1";
  const std::vector<ToolpathPtr> one = {pocket};
  writeToolpathParams(*app, one, fmPocket, app->toolpathForm);
  app->doc->toolpaths.push_back(pocket);
  ASSERT_TRUE(recalculateToolpaths(*app, false, false, {}));
  // At scale 1 the button is min(18, 22) = 18 pixels high and wide, so its centre is at 1500 - 6 -
  // 9 = 1485, in the middle row 888.
  const double n = std::max(0.0, std::min(18 * s, 24 - 2 * s));
  const double cx = 1500 - 6 * s - n / 2, cy = 876 + 12;
  feed(test::move(cx, cy));
  // The pointer gets a frame over the button before the press, and the press and the release get
  // one each, as with a real click.
  statusFrame(nullptr);
  feed(test::button(ieMouseDown, cx, cy));
  statusFrame(nullptr);
  feed(test::button(ieMouseUp, cx, cy));
  statusFrame(nullptr);
  // The click only asks for the cancellation: the status says "Cancelling" while the worker may
  // still be running, which is why the case goes on polling.
  EXPECT_TRUE(isCancellingCalculation(*app));
  EXPECT_EQ(calculationStatus(*app).text, "Cancelling");
  double clock = 100;
  EXPECT_TRUE(test::waitUntil(
      [&] {
        // No program frames run here, so polling gets a clock of its own that moves on by 0.05
        // with each call.
        pollWorkers(*app, clock += 0.05);
        return !app->calcQueue.calcRunning;
      },
      std::chrono::seconds(120)));
  // The cancelled calculation must leave no partial moves in the toolpath.
  EXPECT_TRUE(pocket->moves.empty());
  EXPECT_EQ(app->statusMessage, "Calculation cancelled: Pocket 1");
}

// Asked for after a 3D frame, the picture of the view is there to save as "preview.png".
TEST_F(MainWindowTest, SaveImageOffersThePictureOfThe3DView) {
  // No portal and no zenity: the program's own chooser asks for the file.
  test::TempDir emptyBin;
  test::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/torlen-test-bus");
  test::ScopedEnv noZenity("PATH", emptyBin.path().string());
  forgetDialogBackend();
  // The request is made first; the frame that shows the 3D view then takes the picture, clears the
  // request and opens the chooser.
  app->mainWindow.savePreviewRequested = true;
  app->view.activeView = 1;
  frame(true);
  EXPECT_FALSE(app->mainWindow.savePreviewRequested);
  ASSERT_TRUE(app->mainWindow.previewImage);
  const UiRect& view = app->mainWindow.viewRect;
  EXPECT_EQ(app->mainWindow.previewImage->width, static_cast<std::int64_t>(view.w));
  EXPECT_EQ(app->mainWindow.previewImage->height, static_cast<std::int64_t>(view.h));
  EXPECT_NE(statusLineText(*app), "Nothing to save yet");
  EXPECT_TRUE(fileChooserOpen(*app));
  EXPECT_EQ(app->fileChooser.kind, foSaveImage);
  EXPECT_EQ(app->fileChooser.fileName, "preview.png");
  forgetDialogBackend();

  // The chosen file holds the captured pixels (read back by Pillow); the picture is dropped.
  const Image image = *app->mainWindow.previewImage;
  test::TempDir dir;
  const std::filesystem::path file = dir.path() / "preview.png";
  runChosenFile(*app, foSaveImage, file.string());
  EXPECT_EQ(statusLineText(*app), "Saved image preview.png (" + std::to_string(image.width) +
                                      " x " + std::to_string(image.height) + ")");
  EXPECT_FALSE(app->mainWindow.previewImage);
  const std::string mode = image.channels == 4 ? "RGBA" : "RGB";
  const test::CommandResult read = test::runCommand(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; "
      "im = Image.open(sys.argv[1]); sys.stdout.write(im.mode + ' ' + "
      "im.convert('" +
      mode + "').tobytes().hex())\" '" + file.string() + "'");
  static const char kHex[] = "0123456789abcdef";
  std::string expected = mode + " ";
  // Each byte becomes two lower-case hex digits, high half first, as Python's hex() writes them:
  // 200 gives "c8".
  for (const std::uint8_t b : image.pixels) {
    expected += kHex[b >> 4];
    expected += kHex[b & 15];
  }
  // The strings run to millions of characters, so they are compared inside EXPECT_TRUE, and a
  // failure prints just the first 80.
  EXPECT_TRUE(read.output == expected) << read.output.substr(0, 80);

  // A folder that cannot be written says why, and leaves nothing behind.
  app->mainWindow.previewImage = std::make_shared<Image>(image);
  const std::filesystem::path lost = dir.path() / "missing" / "preview.png";
  runChosenFile(*app, foSaveImage, lost.string());
  EXPECT_TRUE(statusLineText(*app).starts_with("Save failed: ")) << statusLineText(*app);
  // The missing folder must not be created by the failed save.
  EXPECT_FALSE(std::filesystem::exists(lost.parent_path()));
}

// Tells whether the section with this key was among those drawn in the latest frame.
bool sectionDrawn(const AppState& app, std::string_view key) {
  const std::vector<std::string>& drawn = app.mainWindow.drawnSections;
  return std::find(drawn.begin(), drawn.end(), key) != drawn.end();
}

TEST_F(MainWindowTest, TheActiveToolsFormTakesThePlaceOfItsHostPanelsSections) {
  frame();
  ASSERT_TRUE(sectionDrawn(*app, "tpops"));
  ASSERT_TRUE(sectionDrawn(*app, "create"));
  // The form goes to the panel shown last. With Toolpaths shown it replaces "tpops" on the right,
  // while "create" on the left stays; showing Drawing turns this round.
  app->dock.activeFeature = fkSaveToolpaths;
  showPanel(*app, kToolpathsPanelId);
  frame();
  EXPECT_FALSE(sectionDrawn(*app, "tpops"));
  EXPECT_TRUE(sectionDrawn(*app, "create"));
  // Started from a section of the other side, the form moves there from the next frame.
  showPanel(*app, kDrawingPanelId);
  frame();
  EXPECT_TRUE(sectionDrawn(*app, "tpops"));
  EXPECT_FALSE(sectionDrawn(*app, "create"));
  // A feature without a form leaves the sections in place.
  app->dock.activeFeature = fkJobSetup;
  frame();
  EXPECT_TRUE(sectionDrawn(*app, "create"));
}

// Edit > Smart Cut and Fillet Corners start their tools with their counters at 0; choosing the
// active one again keeps its counters.
TEST_F(MainWindowTest, TheEditMenuStartsSmartCutAndFilletCorners) {
  frame();
  auto choose = [&](std::string_view label) {
    bool open = false;
    // Looks for the Edit menu by its "Smart Cut" item, clicking along the menu bar and closing
    // each wrong menu with Escape.
    for (double x = 10; x < 400 && !open; x += 15) {
      click(x, 12);
      open = menuItemRect(*app->ui, "Smart Cut").w > 0;
      if (!open) {
        feed(test::key(ieKeyDown, keyEscape));
        frame();
      }
    }
    ASSERT_TRUE(open);
    frame();  // the menu's measured layout
    const UiRect r = menuItemRect(*app->ui, label);
    ASSERT_GT(r.w, 0) << label;
    click(r.x + r.w / 2, r.y + r.h / 2);
  };
  choose("Smart Cut");
  EXPECT_EQ(app->dock.activeFeature, fkSmartCut);
  EXPECT_EQ(app->view.drawTool, dtSmartCut);
  // The counters are set by hand to values other than 0, so a restart would show: choosing Smart
  // Cut again must leave the 3, while changing to the fillet tool must turn its 2 into 0.
  app->interactiveTools.smartCutSectionsRemoved = 3;
  choose("Smart Cut");
  EXPECT_EQ(app->interactiveTools.smartCutSectionsRemoved, 3);
  app->interactiveTools.fillet.filletCount = 2;
  choose("Fillet Corners");
  EXPECT_EQ(app->dock.activeFeature, fkFillet);
  EXPECT_EQ(app->view.drawTool, dtFillet);
  EXPECT_EQ(app->interactiveTools.fillet.filletCount, 0);
}

// "Zoom in" on the toolbar: the 2D view 1.25 times about its centre, the 3D camera to 0.8 of its
// distance.
TEST_F(MainWindowTest, ZoomInZoomsTheShownView) {
  frame();
  View2D& view = app->view.view2D;
  const UiRect& r = app->mainWindow.viewRect;
  const Vec2 middle{r.x + r.w / 2, r.y + r.h / 2};
  // The world point under a screen point, worked out from the view's centre and zoom: at zoom 2,
  // 10 pixels right of the middle are 5 units. The y axis is turned over, since screen rows count
  // downwards. The view is held by reference, so a later call uses the new zoom.
  const auto worldAt = [&](Vec2 p) {
    return Vec2{view.center.x + (p.x - (view.rect.x + view.rect.w / 2)) / view.zoom,
                view.center.y - (p.y - (view.rect.y + view.rect.h / 2)) / view.zoom};
  };
  const double zoom = view.zoom;
  const Vec2 before = worldAt(middle);
  const UiRect in = toolbarItem("zoomin")->rect;
  click(in.x + in.w / 2, in.y + in.h / 2);
  frame();
  EXPECT_NEAR(view.zoom, zoom * 1.25, 1e-9 * zoom);
  const Vec2 after = worldAt(middle);
  // The zoom is about the view's centre, so the world point in the middle must stay where it was.
  EXPECT_NEAR(after.x, before.x, 1e-6);
  EXPECT_NEAR(after.y, before.y, 1e-6);

  app->view.activeView = 1;
  frame();
  ASSERT_TRUE(app->renderer3d);
  const double distance = app->renderer3d->camera.distance;
  // The button's rectangle from the 2D view is used again, as changing the view leaves it in
  // place.
  click(in.x + in.w / 2, in.y + in.h / 2);
  frame();
  EXPECT_NEAR(app->renderer3d->camera.distance, distance * 0.8, 1e-9 * distance);
  EXPECT_EQ(view.zoom, zoom * 1.25) << "the hidden 2D view stays";
}

// The keys the menus show beside their items do what the items do.
TEST_F(MainWindowTest, CtrlTSwitchesTheShownViewsToolpathsAndNLeavesNodeEdit) {
  frame();
  const UiRect& r = app->mainWindow.viewRect;
  moveTo(r.x + r.w / 2, r.y + r.h / 2);
  for (int view : {0, 1}) {
    SCOPED_TRACE(view);
    app->view.activeView = view;
    frame();
    const bool shown2D = app->settings.showToolpaths2D;
    const bool shown3D = app->settings.showToolpaths3D;
    feed(test::key(ieKeyDown, keyT, keyModCtrl));
    feed(test::key(ieKeyUp, keyT, keyModCtrl));
    frame();
    // The same keys act on the view being shown: its flag turns over and the other view's flag
    // keeps its value.
    EXPECT_EQ(app->settings.showToolpaths2D, view == 0 ? !shown2D : shown2D);
    EXPECT_EQ(app->settings.showToolpaths3D, view == 1 ? !shown3D : shown3D);
  }

  app->view.activeView = 0;
  app->view.drawTool = dtNodeEdit;
  frame();
  // Node editing must last through a frame by itself; otherwise the change to the select tool
  // below would prove nothing about the N key.
  ASSERT_EQ(app->view.drawTool, dtNodeEdit);
  feed(test::key(ieKeyDown, keyN));
  feed(test::key(ieKeyUp, keyN));
  frame();
  EXPECT_EQ(app->view.drawTool, dtSelect);
}

}  // namespace
}  // namespace torlen
