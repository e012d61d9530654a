// F1 help and help cards in the running program, on the fixture manual through TORLEN_HELP:
// the card's delay and place read back from the screen, F1 over a label, over nothing and over
// a menu item, and the labels file's lines.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/loop/frame.h"
#include "app_fixture.h"
#include "help/context/context.h"
#include "help/context/context_steps.h"
#include "help/printmanual/printmanual.h"
#include "help/search/search.h"
#include "help/viewer/viewer.h"
#include "state/dock/dock.h"
#include "state/dock/dock_ids.h"
#include "support/test_support.h"
#include "ui/widgets/menus.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;

// Drives label help in a live program window, using two kinds of frame: a hand-made one holding a
// single label or menu, and the program's whole frame. Input is fed first and takes effect in the
// next frame drawn, so each case feeds, draws and then checks. Results come from the viewer's
// state, from the dock and from the frame's pixels. Set-up points the environment at the fixture
// manual before the program starts and keeps the index of the topic that the cases expect. The
// last case needs no window and checks the collected label lines.
class HelpContextTest : public test::AppTest {
 protected:
  void SetUp() override {
    const fs::path manual =
        fs::path(std::getenv("TORLEN_SOURCE_DIR")) / "tests/fixtures/help/manual";
    ::setenv("TORLEN_HELP", manual.c_str(), 1);
    AppTest::SetUp();
    app->settings.ownWindows = false;
    speed = topicIndexById(*ensureHelpBook(*app), "prefs-speed");
  }
  void TearDown() override {
    // The manual's jobs end while the app that takes their results still exists; only then are the
    // workers stopped and the app taken down.
    if (app) waitForManualWork(*app, 60);
    stopManualBuild();
    stopHelpSearch();
    AppTest::TearDown();
    ::unsetenv("TORLEN_HELP");
  }

  void feed(const InputEvent& e) { feedInputEvent(*app->ui, e); }
  void pointerAt(double x, double y) {
    InputEvent e = test::eventOf(ieMouseMove);
    e.x = x;
    e.y = y;
    feed(e);
  }
  void pressF1() {
    InputEvent e = test::eventOf(ieKeyDown);
    e.key = keyF1;
    feed(e);
  }

  // One frame of the main window in which the label "Speed" of the Preferences sits at rect,
  // then the card and F1 as the shell runs them; the pixels before the present when asked.
  std::vector<std::uint8_t> labelFrame(double dt, const UiRect& rect, bool read = false) {
    UiContext& ui = *app->ui;
    makeWindowCurrent(window());
    beginWindowFrame(window().width, window().height, 1, 1, 1, 1, true);
    beginUiFrame(ui, dt);
    // The scope is set before the label is reported: scope and text together lead to the topic.
    // The card and F1 follow within the same frame, as they act on the label under the pointer.
    ui.labelContext = "prefs";
    reportLabel(ui, "Speed", rect);
    drawHelpCard(*app);
    helpF1Key(*app);
    endUiFrame(ui);
    // Read before the present, since the back buffer's content is not defined after a swap.
    std::vector<std::uint8_t> pixels = read ? readBack() : std::vector<std::uint8_t>{};
    presentWindow(window());
    return pixels;
  }

  // The whole program's frame.
  void frame() {
    makeWindowCurrent(window());
    beginWindowFrame(window().width, window().height, 0, 0, 0, 1, true);
    runFrame(*app, 1.0 / 60);
    presentWindow(window());
  }

  bool accentAt(const std::vector<std::uint8_t>& pixels, double x, double y) {
    // Four bytes a pixel, rows from the top: the point (152, 108) in a window 1280 wide is at (108
    // * 1280 + 152) * 4 = 553568. Fractions are cut off.
    const std::size_t at =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(window().width) +
         static_cast<std::size_t>(x)) *
        4;
    // Each channel may differ by 2, which leaves room for rounding in the blend.
    const auto near = [&](int c, int want) { return std::abs(pixels[at + c] - want) <= 2; };
    return near(0, 0x2D) && near(1, 0x7F) && near(2, 0xE0);
  }

  std::int64_t speed = -1;
};

TEST_F(HelpContextTest, TheCardComesAfterAPauseBesideTheLabel) {
  ASSERT_GE(speed, 0);
  UiContext& ui = *app->ui;
  const double W = static_cast<double>(window().width), s = ui.scale;
  const double cw = std::min(380 * s, W - 16 * s);
  struct Case {
    const char* name;
    UiRect label;
    double pointerX, cardX, cardY;
  };
  // Beside a label the card keeps a gap of 10 and starts 4 above it: the label ending at 140 gives
  // x 150, and y is 100 - 4 = 96. On the left the card's right edge is at W - 150. A label as wide
  // as the window leaves no side free, so the card goes 6 below it (124 + 6 = 130) and 12 right of
  // the pointer (300 + 12 = 312).
  const Case cases[] = {
      {"right", {20, 100, 120, 24}, 60, 150, 96},
      {"left", {W - 140, 100, 120, 24}, W - 80, W - 150 - cw, 96},
      {"below", {0, 100, W, 24}, 300, 312, 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pointerAt(c.pointerX, 112);
    labelFrame(1.0 / 60, c.label);
    // The pause is pinned between two steps: no card after 0.59 s more, a card after a further
    // 0.02 s.
    const std::vector<std::uint8_t> early = labelFrame(0.59, c.label, true);
    EXPECT_EQ(app->helpViewer.helpCardTopic, -1);
    EXPECT_FALSE(accentAt(early, c.cardX + 2 * s, c.cardY + 12 * s));
    const std::vector<std::uint8_t> shown = labelFrame(0.02, c.label, true);
    EXPECT_EQ(app->helpViewer.helpCardTopic, speed);
    EXPECT_TRUE(accentAt(shown, c.cardX + 2 * s, c.cardY + 12 * s));
    // A frame with the pointer away ends the hover, so the next place starts its pause from
    // nothing.
    pointerAt(kPointerAway, kPointerAway);
    labelFrame(1.0 / 60, c.label);
  }

  // A window narrower than the card's margins shows none.
  pointerAt(30, 112);
  labelFrame(1.0 / 60, {20, 100, 20, 24});
  labelFrame(0.7, {20, 100, 20, 24});
  ASSERT_EQ(app->helpViewer.helpCardTopic, speed);
  window().width = 30;
  labelFrame(1.0 / 60, {2, 100, 20, 24});
  EXPECT_EQ(app->helpViewer.helpCardTopic, -1);
  // labelFrame takes the viewport from this field, so the real width must be back before the next
  // frame.
  window().width = static_cast<std::int64_t>(W);

  // The topic the open Help shows has no card of its own.
  app->settings.helpPlace = 1;
  showHelpTopic(*app, speed);
  // 0.7 s is past the pause, so only the topic already being open keeps the card away.
  labelFrame(0.7, {20, 100, 120, 24});
  EXPECT_EQ(app->helpViewer.helpCardTopic, -1);
}

TEST_F(HelpContextTest, WithHoverHelpOffF1StillOpensTheTopic) {
  ASSERT_GE(speed, 0);
  app->settings.helpPlace = 1;
  app->settings.hoverHelp = false;
  const UiRect label{20, 100, 120, 24};
  pointerAt(60, 112);
  labelFrame(1.0 / 60, label);
  // Long enough for a card if hover help were on; the label must still be known to F1 afterwards.
  labelFrame(0.7, label);
  EXPECT_EQ(app->helpViewer.helpCardTopic, -1);
  EXPECT_FALSE(isHelpShown(*app));
  pressF1();
  labelFrame(1.0 / 60, label);
  EXPECT_TRUE(panelShown(*app, kHelpPanelId));
  EXPECT_EQ(app->helpViewer.helpTopic, speed);
}

TEST_F(HelpContextTest, F1OverNothingTogglesTheSidePanelsHelp) {
  app->settings.helpPlace = 1;
  pointerAt(kPointerAway, kPointerAway);
  frame();
  ASSERT_FALSE(panelShown(*app, kHelpPanelId));
  pressF1();
  frame();
  EXPECT_TRUE(panelShown(*app, kHelpPanelId));
  pointerAt(kPointerAway, kPointerAway);
  frame();
  pressF1();
  frame();
  EXPECT_FALSE(isHelpShown(*app));
}

TEST_F(HelpContextTest, F1OverAMenuItemClosesTheMenuAndOpensItsTopic) {
  ASSERT_GE(speed, 0);
  app->settings.helpPlace = 1;
  UiContext& ui = *app->ui;
  bool open = false;
  // Frame 0 opens the menu and later frames only continue it. The captured flag tells whether the
  // menu was open in the latest frame.
  const auto menuFrame = [&](int f) {
    makeWindowCurrent(window());
    beginWindowFrame(window().width, window().height, 1, 1, 1, 1, true);
    beginUiFrame(ui, 1.0 / 60);
    if (f == 0) openContextMenu(ui, "helpmenu", {40, 40});
    open = beginContextMenu(ui, "helpmenu", 0, false);
    if (open) {
      menuItem(ui, "Speed", "", true, false, icNone, false);
      endMenu(ui);
    }
    drawHelpCard(*app);
    helpF1Key(*app);
    endUiFrame(ui);
    presentWindow(window());
  };
  menuFrame(0);
  ASSERT_TRUE(open);
  ASSERT_FALSE(ui.menuItems.empty());
  // The item's place is known only after a frame has drawn it, so the pointer moves there for
  // frame 1 and F1 comes in frame 2.
  const UiRect item = ui.menuItems.back().rect;
  pointerAt(item.x + item.w / 2, item.y + item.h / 2);
  menuFrame(1);
  EXPECT_EQ(ui.helpIndex, speed);
  EXPECT_TRUE(ui.helpOnMenuItem);
  pressF1();
  menuFrame(2);
  EXPECT_EQ(ui.popupId, 0u);
  EXPECT_TRUE(panelShown(*app, kHelpPanelId));
  EXPECT_EQ(app->helpViewer.helpTopic, speed);
}

TEST(HelpLabels, LinesAreWrittenOncePerRunWithBreaksAsBackslashN) {
  EXPECT_EQ(helpLabelLine("manual", "Paper"), "manual\tPaper");
  // A carriage return with its line feed counts as one break, so four parts give three escapes.
  EXPECT_EQ(helpLabelLine("job", "a\r\nb\rc\nd"), "job\ta\\nb\\nc\\nd");

  const fs::path file = test::AppEnvironment::home() / "labels.tsv";
  fs::remove(file);
  HelpLabelCollector collector;
  collector.path = file.string();
  collectHelpLabel(collector, "manual", "Paper");
  collectHelpLabel(collector, "manual", "Paper");
  collectHelpLabel(collector, "manual", "Two\nlines");
  HelpLabelCollector second;  // the next run appends
  second.path = file.string();
  collectHelpLabel(second, "manual", "Paper");
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  // Four calls give three lines: the first collector drops its repeat, while the second has its
  // own memory and appends the pair again.
  EXPECT_EQ(text.str(), "manual\tPaper\nmanual\tTwo\\nlines\nmanual\tPaper\n");
  fs::remove(file);

  // A file that cannot be opened is ignored.
  HelpLabelCollector broken;
  broken.path = (test::AppEnvironment::home() / "no such folder" / "labels.tsv").string();
  collectHelpLabel(broken, "manual", "Paper");
  // The label counts as written even though no file took it.
  EXPECT_EQ(broken.written.size(), 1u);
}

}  // namespace
}  // namespace torlen
