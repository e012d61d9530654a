// The main window's rules that are numbers only: the dock's widths, stack heights and drop
// targets, the toolbar's list and fit, and the status bar's placement. Oracle for the toolbar
// list: a small Python model of its rule (effective_toolbar.py).

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/window/main_window.h"
#include "app/window/window_steps.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// Both sides are present and open, so a case gives only the window, the two stored widths and the
// side opened last. `last` matters once the window can't hold both sides at their minimums; 0 is
// the left side and 1 the right.
DockWidths bothOpen(double window, double left, double right, std::int64_t last = 1) {
  DockWidthInput in;
  in.windowWidth = window;
  in.leftPresent = in.rightPresent = in.leftOpen = in.rightOpen = true;
  in.leftStored = left;
  in.rightStored = right;
  in.lastOpenedSide = last;
  return dockSideWidths(in);
}

TEST(DockWidths, BothSidesKeepOrShareTheirRoomAboveTheMinimums) {
  struct Case {
    double window, left, right, wantLeft, wantRight;
  };
  // In the second row the sides want 800 but get 740, as the view keeps 160 of the 900. Above the
  // minimums of 240 and 260 they have 160 and 140, so the 60 splits into 60 * 160 / 300 = 32 and
  // 28, which gives 368 and 372.
  const Case cases[] = {
      {1000, 400, 400, 400, 400},  // excess 0
      {900, 400, 400, 368, 372},   // 60 taken from 160 + 140 in proportion
      {1500, 0, 0, 240, 260},      // defaults
      {1500, 900, 10, 520, 260},   // clamped into 240..520 and 260..520
  };
  for (const Case& c : cases) {
    const DockWidths w = bothOpen(c.window, c.left, c.right);
    EXPECT_NEAR(w.left, c.wantLeft, 1e-9) << c.window;
    EXPECT_NEAR(w.right, c.wantRight, 1e-9) << c.window;
    EXPECT_TRUE(w.leftDrawnOpen && w.rightDrawnOpen);
  }
}

// The minimums and the view need 240 + 260 + 160 = 660, more than the 500 here, so one side must
// fold to its strip of 22. The side that stays may take up to 500 - 160 - 22 = 318, and both
// stored widths fit under that.
TEST(DockWidths, ATooNarrowWindowKeepsOnlyTheSideOpenedLast) {
  for (std::int64_t last : {0, 1}) {
    const DockWidths w = bothOpen(500, 240, 260, last);
    EXPECT_EQ(w.leftDrawnOpen, last == 0);
    EXPECT_EQ(w.rightDrawnOpen, last == 1);
    const double strip = last == 0 ? w.right : w.left;
    EXPECT_DOUBLE_EQ(strip, 22);
    // Alone it is cut to the window less the view and the other side's strip.
    EXPECT_DOUBLE_EQ(last == 0 ? w.left : w.right, std::min(last == 0 ? 240.0 : 260.0, 318.0));
  }
}

TEST(DockWidths, StoredWidthsThatAreNoNumbersTakeTheDefaults) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The values of 1e308 are finite and so pass a plain NaN or infinity check, yet the sum of two
  // of them overflows to infinity. The windows of 200 and 0 leave little or less than nothing for
  // the sides, where a plain subtraction would turn negative.
  for (double bad : {nan, inf, -inf, 1e308, -1e308}) {
    for (double window : {1500.0, 200.0, 0.0}) {
      const DockWidths w = bothOpen(window, bad, bad);
      EXPECT_TRUE(std::isfinite(w.left) && std::isfinite(w.right)) << bad;
      EXPECT_GE(w.left, 0);
      EXPECT_GE(w.right, 0);
      EXPECT_TRUE(std::isfinite(w.leftStored) && w.leftStored >= 240 && w.leftStored <= 520);
    }
  }
  // Even with a stored width or a window that makes no sense, the bounds must stay in order:
  // std::clamp, for one, is undefined when low is above high.
  const WidthRange r = dockSplitterRange(0, 200, 1e308, 1);
  EXPECT_LE(r.low, r.high);
  const WidthRange n = dockSplitterRange(1, nan, 100, 1.5);
  EXPECT_LE(n.low, n.high);
}

TEST(DockStacks, WeightsGiveHeightsThatNeverGoBelowTheirFloor) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The weight 0 is raised to the floor of 0.05 and NaN counts as 1, so the shares are about 9.76,
  // 195.12 and 195.12 pixels.
  const std::vector<double> weights = {0, 1, nan};
  const std::vector<double> h = dockStackHeights(weights, 412, 1);
  // 400 free pixels over 0.05 + 1 + 1.
  EXPECT_NEAR(h[0], 0.05 / 2.05 * 400, 1e-9);
  EXPECT_NEAR(h[1], 1 / 2.05 * 400, 1e-9);
  EXPECT_NEAR(h[0] + h[1] + h[2], 400, 1e-9);
  // Here the height of 5 is less than the 12 pixels that the stacks don't share, so the free room
  // must stop at 0 instead of going negative.
  for (double v : dockStackHeights(weights, 5, 1)) EXPECT_GE(v, 0);

  double upper = 1, lower = 1;
  // The weights change in place, and the second call starts from what the first one left. The huge
  // drag stops at the floor of 0.05, and a NaN drag must not disturb that value.
  moveStackSplit(upper, lower, 10000, 400, 2);
  EXPECT_DOUBLE_EQ(lower, 0.05);
  moveStackSplit(upper, lower, nan, 400, 2);
  EXPECT_DOUBLE_EQ(lower, 0.05);
}

TEST(DockDrop, TheRegionUnderThePointerDecidesWhereATabGoes) {
  DockRegion a;
  a.side = 0;
  a.group = 0;
  // The tab centres lie at x = 40 and 120, so a pointer at x = 100 falls between them and gives
  // position 1. The content runs from y = 96 to 396: y = 246 is half way down, y = 100 is about 1
  // % down and y = 390 is 98 % down.
  a.tabBar = {0, 62, 240, 28};
  a.content = {0, 96, 240, 300};
  a.tabs = {{0, 62, 80, 28}, {80, 62, 80, 28}};
  const std::vector<DockRegion> regions = {a};
  const UiRect view{240, 90, 1000, 786};
  const DockEdges edges{false, true, 1, 0};
  struct Case {
    Vec2 point;
    bool valid;
    std::int64_t side, stack, position;
    bool newStack;
  };
  const Case cases[] = {
      {{100, 70}, true, 0, 0, 1, false},    // past the first tab's centre
      {{10, 70}, true, 0, 0, 0, false},     // before it
      {{100, 246}, true, 0, 0, 2, false},   // the middle third appends
      {{100, 100}, true, 0, 0, 0, true},    // the top 30 %: a new stack above
      {{100, 390}, true, 0, 1, 0, true},    // the bottom 30 %: below
      {{1200, 400}, true, 1, 0, 0, true},   // by the right edge of a side without stacks
      {{700, 400}, false, 0, 0, 0, false},  // over the view
  };
  for (const Case& c : cases) {
    const DropTarget t = dropTargetAt(regions, c.point, view, 1, edges);
    EXPECT_EQ(t.valid, c.valid) << c.point.x << "," << c.point.y;
    // Without a valid target the other fields are not compared, so the numbers in that row mean
    // nothing.
    if (!c.valid) continue;
    EXPECT_EQ(t.side, c.side);
    EXPECT_EQ(t.stack, c.stack);
    EXPECT_EQ(t.position, c.position);
    EXPECT_EQ(t.newStack, c.newStack);
  }
}

std::vector<std::string> strings(std::initializer_list<const char*> items) {
  // The braces pick the iterator range constructor: the iterators are pointers to `const char*`,
  // which don't convert to std::string, so they can't be taken as two elements.
  return {items.begin(), items.end()};
}

TEST(ToolbarList, TheOperationsKeepTheirBounds) {
  std::vector<std::string> list = strings({"a", "|", "b", "c"}), hidden;
  // The target is a gap counted before the item is taken out, so gaps 0 and 1 both mean that item
  // 0 stays. A source index outside the list does nothing, while a target past the end, such as 99
  // below, means the end.
  moveToolbarItem(list, 0, 1);  // its own place: nothing
  moveToolbarItem(list, 9, 0);
  EXPECT_EQ(list, strings({"a", "|", "b", "c"}));
  moveToolbarItem(list, 0, 99);
  EXPECT_EQ(list, strings({"|", "b", "c", "a"}));
  moveToolbarItem(list, 3, 0);
  EXPECT_EQ(list, strings({"a", "|", "b", "c"}));
  // The calls run on the same list, so the indexes shift: once the separator is gone, index 0 is
  // still "a" and only "a" reaches `hidden`. Index -1 changes nothing.
  hideToolbarItem(list, hidden, 1);  // a separator is only removed
  hideToolbarItem(list, hidden, 0);
  hideToolbarItem(list, hidden, -1);
  EXPECT_EQ(list, strings({"b", "c"}));
  EXPECT_EQ(hidden, strings({"a"}));
  // Unlike hiding, inserting pulls a bad index to the nearest end: 50 appends and -3 goes to the
  // front.
  insertToolbarSeparator(list, 50);
  insertToolbarSeparator(list, -3);
  EXPECT_EQ(list, strings({"|", "b", "c", "|"}));
  list = strings({"new"});
  hidden = strings({"grid", "snap"});
  // Showing moves an id from `hidden` to the end of the list. An id that is not hidden is not
  // added, so "nosuch" can't get in and "new" doesn't appear twice.
  showToolbarItem(list, hidden, "grid");
  showToolbarItem(list, hidden, "nosuch");
  showToolbarItem(list, hidden, "new");
  EXPECT_EQ(list, strings({"new", "grid"}));
  EXPECT_EQ(hidden, strings({"snap"}));
  EXPECT_EQ(toolbarLabel("nosuch"), "nosuch");
  EXPECT_EQ(toolbarIcon("nosuch"), icNone);
  EXPECT_EQ(toolbarIcon("grid"), icGrid);
}

TEST(ToolbarList, TheShownListFollowsThePythonModel) {
  std::vector<std::string> ids = {"|", "nosuch", "zoomin"};
  for (const ToolbarCommandName& c : toolbarRegistry()) ids.emplace_back(c.id);
  // The fixed seed and the plain `%` give the same cases with every standard library; the results
  // of std::uniform_int_distribution may differ between them.
  std::mt19937 random(7);
  nlohmann::json cases = nlohmann::json::array();
  std::vector<std::vector<std::string>> ours;
  for (int n = 0; n < 60; ++n) {
    std::vector<std::string> order, hidden;
    const int length = n == 0 ? 0 : static_cast<int>(random() % 45);
    // Ids are drawn with replacement, so an order of up to 44 entries can hold duplicates, unknown
    // ids and runs of separators, and may share ids with `hidden`. Case 0 has an empty order.
    for (int i = 0; i < length; ++i) order.push_back(ids[random() % ids.size()]);
    for (int i = 0, k = static_cast<int>(random() % 6); i < k; ++i)
      hidden.push_back(ids[random() % ids.size()]);
    // Both inner lists start with a string and have two elements, so nlohmann::json builds an
    // object here, not an array of arrays.
    cases.push_back({{"order", order}, {"hidden", hidden}});
    ours.push_back(effectiveToolbar(order, hidden));
  }
  nlohmann::json model = nlohmann::json::object();
  std::vector<std::string> registry, defaults;
  // The registry and the default order come from the program itself, so the comparison tests the
  // rule and not a second copy of the tables.
  for (const ToolbarCommandName& c : toolbarRegistry()) registry.emplace_back(c.id);
  for (std::string_view id : defaultToolbarOrder()) defaults.emplace_back(id);
  model["registry"] = registry;
  model["default"] = defaults;
  model["cases"] = cases;
  test::TempDir dir;
  const std::string input = (dir / "cases.json").string();
  const std::string text = model.dump();
  test::writeFile(input, Bytes(text.begin(), text.end()));
  const char* root = std::getenv("TORLEN_SOURCE_DIR");
  // The environment must name the source tree. ASSERT leaves the test here, before a null pointer
  // could reach the std::string constructor below.
  ASSERT_NE(root, nullptr);
  const std::string out = test::runOrFail(
      std::string(test::kSystemPython) + " " +
      test::shellQuote(std::string(root) + "/tests/app/window/effective_toolbar.py") + " " +
      test::shellQuote(input));
  const nlohmann::json theirs = nlohmann::json::parse(out);
  // Answers are matched to cases by index, so the counts must agree before the loop reads
  // `theirs`; an index past the end of a const JSON array is not checked.
  ASSERT_EQ(theirs.size(), ours.size());
  for (std::size_t i = 0; i < ours.size(); ++i)
    EXPECT_EQ(theirs[i].get<std::vector<std::string>>(), ours[i]) << cases[i].dump();
}

TEST(ToolbarFit, ThreeButtonsAndMoreButtonsOnANarrowStrip) {
  const std::vector<std::string> list = effectiveToolbar({}, {});
  // Room for four cells of 28 + 6 from 6: three buttons and the "More buttons" cell.
  const ToolbarFit fit = fitToolbar(list, 6, 6 + 4 * 34, 28, 1, 6);
  EXPECT_TRUE(fit.more);
  int drawn = 0, overflow = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (fit.kind[i] == 1) ++drawn;
    if (fit.kind[i] == 2) {
      // `kind` runs parallel to the list: 1 is drawn, 2 goes behind "More buttons". A separator
      // must not be sent there.
      ++overflow;
      EXPECT_NE(list[i], "|");
    }
  }
  EXPECT_EQ(drawn, 3);
  // Together with the 3 drawn this makes 31 buttons in the list, so a command added to or taken
  // from the default toolbar changes this number.
  EXPECT_EQ(overflow, 28);

  // With "More buttons" taking its cell, room is left after "new" for one button but not for
  // the rule and a button: the rule goes and the button is drawn.
  const std::vector<std::string> four = strings({"new", "|", "open", "save"});
  // Two buttons and the "More buttons" cell take 3 * 28 + 2 * 6 = 96 of the 100. The 4 left over
  // are less than one more gap, so the rule gets kind 0 and "save" overflows.
  const ToolbarFit tight = fitToolbar(four, 0, 100, 28, 1, 6);
  EXPECT_EQ(tight.kind, (std::vector<std::uint8_t>{1, 0, 1, 2}));
  EXPECT_TRUE(tight.more);
}

// A message width of 0 stands for no message at all, and the busy text has a width only while
// `busy` is set.
StatusLayoutInput statusInput(double width, double message, bool busy) {
  StatusLayoutInput in;
  in.bar = {0, 876, width, 24};
  in.positionWidth = 150;
  in.modeWidth = 300;
  in.messageWidth = message;
  in.hasMessage = message > 0;
  in.busy = busy;
  in.busyWidth = busy ? 100 : 0;
  return in;
}

TEST(StatusLayout, FieldsGiveWayInTheirOrder) {
  // Wide: everything.
  StatusLayout lay = statusBarLayout(statusInput(1500, 200, false));
  EXPECT_TRUE(lay.showPosition && lay.showMode && lay.showMessage);
  // Narrow with a long message: the position goes first, then the mode below 40 of room.
  lay = statusBarLayout(statusInput(700, 600, false));
  EXPECT_FALSE(lay.showPosition);
  EXPECT_TRUE(lay.showMessage);
  EXPECT_FALSE(lay.showMode);
  lay = statusBarLayout(statusInput(380, 0, false));
  EXPECT_FALSE(lay.showMode);  // 380 - 10 - 330 = 40 is not more than 40
  // One pixel more leaves 41, which pins the comparison as strictly more than 40.
  lay = statusBarLayout(statusInput(381, 0, false));
  EXPECT_TRUE(lay.showMode);
  // Busy: a message that would get less than 80 is left out.
  lay = statusBarLayout(statusInput(460, 300, true));
  EXPECT_FALSE(lay.showMessage);
  // Tiny and busy: every rectangle stays at a size of 0 or more.
  StatusLayoutInput tiny = statusInput(200, 900, true);
  tiny.bar.h = 10;
  tiny.cancel = true;
  tiny.busyWidth = 2000;
  lay = statusBarLayout(tiny);
  for (const UiRect& r :
       {lay.position, lay.mode, lay.message, lay.busyText, lay.progress, lay.cancel}) {
    EXPECT_GE(r.w, 0);
    EXPECT_GE(r.h, 0);
  }
  EXPECT_GE(lay.busyTextRoom, 0);
}

TEST(StatusBusy, TheFirstBusyThingSpeaksAndBadFractionsShowNoPercent) {
  StatusBusy busy;
  busy.loading = true;
  busy.loadingName = "job.torlen";
  busy.calc = true;
  busy.calcLabel = "Calculating";
  busy.calcFraction = 0.5;
  EXPECT_EQ(statusBusyText(busy), "Loading job.torlen");
  // A fraction of -1 means that there is none to show. Loading has none, and the calculation's 0.5
  // must not leak in while loading speaks.
  EXPECT_EQ(statusBusyFraction(busy), -1);
  busy.loading = false;
  EXPECT_EQ(statusBusyText(busy), "Calculating 50%");
  EXPECT_DOUBLE_EQ(statusBusyFraction(busy), 0.5);
  // Neither value can become a whole percent, as converting NaN or infinity to an integer is
  // undefined in C++. The label then stands alone and the fraction reads as -1.
  for (double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    busy.calcFraction = bad;
    EXPECT_EQ(statusBusyText(busy), "Calculating");
    EXPECT_EQ(statusBusyFraction(busy), -1);
  }
  // A finite fraction above 1 is still usable, so it is held at 100 % instead of being dropped.
  busy.calcFraction = 7;
  EXPECT_EQ(statusBusyText(busy), "Calculating 100%");
  // The reset clears `calc`, which would otherwise still be set beside `simulating`.
  busy = {};
  busy.simulating = true;
  EXPECT_EQ(statusBusyText(busy), "Simulating");
}

}  // namespace
}  // namespace torlen
