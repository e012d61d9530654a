// Oracle: the X server (Xvfb) and xdotool moving the real pointer and typing: the frame order
// runs end to end on a platform window, input events folded into the UI context.
#include <chrono>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "platform/x11/x11.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

// The one registration of the program: the X server and the driver's window.
const auto* kUi = testing::AddGlobalTestEnvironment(new test::UiDriverEnvironment);

struct Seen {
  bool hovered = false, pressed = false, clicked = false, doubled = false, keyQ = false,
       typedQ = false;
  Vec2 mouse;
};

TEST(UiWindow, PointerClicksAndKeysReachTheFrame) {
  test::UiDriver& driver = test::UiDriver::get();
  driver.setUp(300, 200);
  OsWindow* w = &driver.window();
  const UiRect cell{50, 50, 100, 40};
  Seen seen;
  auto last = std::chrono::steady_clock::now();
  const auto frame = [&] {
    const auto now = std::chrono::steady_clock::now();
    driver.runWindowFrame(
        [&](UiContext& c, int) {
          const Interaction i = interact(c, widgetId(c, "cell"), cell);
          fillRoundRect(*c.renderer, cell, 4, i.hovered ? c.theme.hoverFill : c.theme.buttonFill);
          drawUiText(c, "Cell", cell, c.theme.textColor, 0.5, 0, false);
          seen.hovered |= i.hovered;
          seen.pressed |= i.pressed;
          seen.clicked |= i.clicked;
          seen.doubled |= c.doubleClicked[1];
          seen.keyQ |= keyPressed(c, keyQ, 0, true);
          for (std::int64_t t : c.typedText) seen.typedQ |= t == 'q';
          seen.mouse = c.mouse;
        },
        std::chrono::duration<double>(now - last).count());
    last = now;
  };
  const auto until = [&](auto done) {
    return test::waitUntil([&] {
      frame();
      return done();
    });
  };
  char id[32];
  std::snprintf(id, sizeof id, "%lu", static_cast<unsigned long>(w->native->native));
  ASSERT_TRUE(until([&] { return w->width > 0; }));
  test::runOrFail(std::string("xdotool mousemove --window ") + id + " 100 70");
  EXPECT_TRUE(until([&] { return seen.hovered; }));
  EXPECT_EQ(seen.mouse.x, 100);
  EXPECT_EQ(seen.mouse.y, 70);
  EXPECT_FALSE(seen.pressed || seen.clicked);
  test::runOrFail("xdotool mousedown 1");
  EXPECT_TRUE(until([&] { return seen.pressed; }));
  EXPECT_FALSE(seen.clicked);
  test::runOrFail("xdotool mouseup 1");
  EXPECT_TRUE(until([&] { return seen.clicked; }));
  EXPECT_FALSE(seen.doubled);
  test::runOrFail("xdotool sleep 0.5 click --repeat 2 --delay 60 1");
  EXPECT_TRUE(until([&] { return seen.doubled; }));
  test::runOrFail(std::string("xdotool key --window ") + id + " q");
  EXPECT_TRUE(until([&] { return seen.keyQ && seen.typedQ; }));
  // The window's touch-scroll test holds the context weakly: a new context frees the old one.
  std::weak_ptr<UiContext> weak = driver.contextRef();
  driver.setUp(300, 200);
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace torlen
