/*
 * Table-driven checks of the pure steps that turn X11 input and settings into the program's own
 * values: keysyms, typed text, double clicks, scroll valuators and display scale. The cases pass
 * plain values, so no X server connection is opened. Rows are independent except in the scroll
 * test, where the axes carry state from one step to the next.
 */
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include "platform/x11/x11_steps.h"

namespace torlen {
namespace {

TEST(KeysymTest, KeysFollowTheTable) {
  struct Case {
    unsigned long keysym;
    KeyCode key;
  };
  // With Num Lock the keypad sends digit keysyms, which keep their own keypad codes; without it,
  // it sends navigation keysyms such as XK_KP_End, which share the code of the ordinary key.
  // XK_ISO_Left_Tab is what Shift+Tab usually produces, so it must still count as Tab.
  const Case cases[] = {
      {XK_a, keyA},
      {XK_z, keyZ},
      {XK_Q, keyQ},
      {XK_0, key0},
      {XK_9, key9},
      {XK_F1, keyF1},
      {XK_F12, keyF12},
      {XK_F13, keyNone},
      {XK_Return, keyEnter},
      {XK_KP_Enter, keyKpEnter},
      {XK_KP_0, keyKp0},
      {XK_KP_9, keyKp9},
      {XK_KP_End, keyEnd},
      {XK_KP_Delete, keyDelete},
      {XK_KP_Decimal, keyKpDecimal},
      {XK_KP_Add, keyKpAdd},
      {XK_KP_Divide, keyKpDivide},
      {XK_ISO_Left_Tab, keyTab},
      {XK_Shift_R, keyShift},
      {XK_Control_L, keyControl},
      {XK_Alt_L, keyAlt},
      {XK_Super_R, keySuper},
      {XK_Prior, keyPageUp},
      {XK_Next, keyPageDown},
      {XK_grave, keyGrave},
      {XK_apostrophe, keyApostrophe},
      {XK_slash, keySlash},
      {XK_Cyrillic_es, keyNone},
      {XK_dead_acute, keyNone},
      {0, keyNone},
  };
  for (const Case& c : cases) EXPECT_EQ(keyCodeForKeysym(c.keysym), c.key) << std::hex << c.keysym;
}

TEST(TypedRunesTest, KeepsPrintableCodePointsOnly) {
  EXPECT_EQ(typedRunes("A\xC3\xA9\xF0\x9F\x98\x80"), (std::vector<char32_t>{'A', 0xE9, 0x1F600}));
  // Control characters, DEL, ill-formed bytes and an encoded surrogate give nothing; a typed
  // U+FFFD is kept.
  EXPECT_EQ(typedRunes("\x03\x7F\x1B"), std::vector<char32_t>{});
  // The literals are split because a hex escape takes in every hex digit after it: "\xFFb" would
  // be read as one escape.
  EXPECT_EQ(typedRunes("\xFF"
                       "b\xED\xA0\x80"
                       "c\xEF\xBF\xBD"),
            (std::vector<char32_t>{'b', 'c', 0xFFFD}));
}

TEST(DoubleClickTest, SameButtonWithinTimeAndDistance) {
  struct Case {
    std::uint8_t previous;
    unsigned long previousTime;
    double px, py;
    std::uint8_t button;
    unsigned long time;
    double x, y;
    bool isDouble;
  };
  // The limits are inclusive: 500 ms passes and 501 fails. Distance is judged per axis, as (4, -4)
  // passes although its diagonal is longer than the 5 that fails. In the wrapped row, 0x10 -
  // 0xFFFFFF00 is 0x110, or 272 ms, only when reduced to 32 bits.
  const Case cases[] = {
      {1, 1000, 10, 10, 1, 1500, 14, 6, true},
      {1, 1000, 10, 10, 1, 1501, 10, 10, false},
      {1, 1000, 10, 10, 1, 1100, 15, 10, false},
      {1, 1000, 10, 10, 3, 1100, 10, 10, false},
      {0, 1000, 10, 10, 1, 1100, 10, 10, false},
      // The 32-bit server time wraps between the presses.
      {1, 0xFFFFFF00ul, 10, 10, 1, 0x10, 10, 10, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isDoubleClick(c.previous, c.previousTime, c.px, c.py, c.button, c.time, c.x, c.y),
              c.isDouble)
        << c.time << " " << c.x;
}

TEST(SmoothScrollTest, ValuatorChangesBecomeNotches) {
  std::vector<ScrollValuator> axes(2);
  axes[0].number = 2;
  axes[0].vertical = true;
  axes[0].increment = 15;
  axes[1].number = 3;
  axes[1].vertical = false;
  axes[1].increment = -120;  // a device whose positive direction is left
  struct Step {
    std::vector<std::pair<int, double>> changed;
    double dx, dy;
  };
  // Order matters, since each value is compared with the axis's last one. 307.5 after 315 is -7.5
  // / 15 = -0.5, and vertical notches flip sign, giving 0.5. Horizontal ones do not: 30 / -120 =
  // -0.25.
  const Step steps[] = {
      {{{0, 10}, {2, 300}}, 0, 0},  // first values: nothing to compare with
      {{{2, 315}}, 0, -1},          // one notch down, towards the user
      {{{2, 307.5}}, 0, 0.5},       // half a notch up
      {{{3, 0}}, 0, 0},
      {{{3, 30}, {2, 307.5}}, -0.25, 0},
      {{{1, 5}}, 0, 0},  // a valuator that does not scroll
  };
  for (const Step& step : steps) {
    WheelNotches got = wheelFromValuators(axes, step.changed);
    EXPECT_EQ(got.dx, step.dx);
    EXPECT_EQ(got.dy, step.dy);
  }
}

TEST(DisplayScaleTest, ComesFromXftDpi) {
  struct Case {
    const char* resources;
    double scale;
  };
  // Scale is dpi / 96, so 144 gives 1.5. Out-of-range or malformed values fall back to 1.0, and
  // the last duplicate wins.
  const Case cases[] = {
      {"Xft.dpi:\t144\n", 1.5},
      {"Xft.antialias:\t1\nXft.dpi:  120.0  \nXft.hinting:\t1\n", 1.25},
      {"Xft.dpi:\t96", 1.0},
      {"", 1.0},
      {"*dpi:\t144\n", 1.0},
      {"Xft.dpi:\t23\n", 1.0},
      {"Xft.dpi:\t2400\n", 25.0},
      {"Xft.dpi:\t2401\n", 1.0},
      {"Xft.dpi:\tlarge\n", 1.0},
      {"Xft.dpi:\t144dpi\n", 1.0},
      {"Xft.dpi:\t144\nXft.dpi:\t192\n", 2.0},
  };
  for (const Case& c : cases) EXPECT_EQ(scaleFromResources(c.resources), c.scale) << c.resources;
}

}  // namespace
}  // namespace torlen
