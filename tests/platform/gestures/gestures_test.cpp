// Traces of touch contacts and pump ticks with the exact events of every tick, at display
// scales 1 and 1.5 (positions and scroll deltas are written in 96-dpi units).
#include "platform/gestures/gestures.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace torlen {
namespace {

// Values are compared as text, so they are cut to four significant digits. Anything under 5e-9 in
// size, including negative zero, prints as "0", so rounding left by the scale cannot give "-0" or
// "1e-14".
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", std::abs(v) < 5e-9 ? 0.0 : v);
  return text;
}

// One event in a line; positions and scroll deltas divided by the scale.
std::string describe(const InputEvent& e, double s) {
  std::string at = number(e.x / s) + "," + number(e.y / s);
  // Pointer kinds note a missing touch flag, while wheel, scroll and rotate note a present one. A
  // wrong flag therefore changes the text in either case.
  std::string touch = e.touch ? "" : " !touch";
  switch (e.kind) {
    case ieMouseMove:
      return "move " + at + touch;
    case ieMouseDown:
      return "down" + std::to_string(e.button) + " " + at + touch;
    case ieMouseUp:
      return "up" + std::to_string(e.button) + " " + at + touch;
    case ieDoubleClick:
      return "double" + std::to_string(e.button) + " " + at + touch;
    case ieWheel:
      // The wheel delta is not divided by the scale because it counts steps, not length; the same
      // goes for the angle in dx of a rotation.
      return "wheel " + at + " " + number(e.dy) + (e.touch ? " touch" : "");
    case ieTouchScroll:
      return "scroll " + at + " " + number(e.dy / s) + (e.repeat ? " r" : "") +
             (e.touch ? " touch" : "");
    case ieRotate:
      return "rotate " + at + " " + number(e.dx) + (e.repeat ? " r" : "") +
             (e.touch ? " touch" : "");
    case ieMouseLeave:
      return e.touch ? "leave touch" : "leave";
    default:
      // No trace expects this word, so an event of another kind fails the tick it appears in.
      return "other";
  }
}

// d, m, u: a contact down, moving, up (id, x, y in units, time); c: cancelTouches;
// t: repeatLastTouch and gestureTick at the time, whose events are joined with "; ".
struct Step {
  char op;
  std::int64_t id;
  double x, y, time;
  // Only 't' steps read this. Left empty on a tick, it demands that the tick gives no events.
  const char* events = "";
};

struct Trace {
  const char* name;
  bool scrolls;  // the scroll test's answer everywhere
  std::vector<Step> steps;
};

Step tick(double time, const char* events) { return {'t', 0, 0, 0, time, events}; }

// Runs one trace on a fresh recognizer and returns a line for each tick that differs, so an empty
// string means success. It goes on after a mismatch, which shows the later ticks too.
std::string runTrace(const Trace& trace, double s) {
  GestureRecognizer g;
  initGestures(g, s);
  if (trace.scrolls) g.scrollTest = [](double, double) { return true; };
  std::string failures;
  for (const Step& step : trace.steps) {
    // Positions are scaled on the way in and describe divides them on the way out, so one expected
    // text serves every scale: 113 goes in as 169.5 at 1.5 and is printed as 113.
    double x = step.x * s, y = step.y * s;
    switch (step.op) {
      case 'd':
        touchDown(g, step.id, x, y, step.time);
        break;
      case 'm':
        touchMove(g, step.id, x, y, step.time);
        break;
      case 'u':
        touchUp(g, step.id, x, y, step.time);
        break;
      case 'c':
        cancelTouches(g);
        break;
      case 't': {
        // This runs before the tick so that whatever it adds is part of the same tick's expected
        // text.
        repeatLastTouch(g, step.time);
        std::string got;
        for (const InputEvent& e : gestureTick(g, step.time))
          got += (got.empty() ? "" : "; ") + describe(e, s);
        // The whole joined text is compared, so an extra, missing or reordered event fails as well
        // as a wrong value.
        if (got != step.events)
          failures +=
              "tick " + number(step.time) + ": got [" + got + "] wanted [" + step.events + "]\n";
        break;
      }
    }
  }
  return failures;
}

// The digit after down or up is the button: 1 for taps and drags, 2 for the pinch, 3 for the hold.
// Positions can be worked out by hand: fingers at 120 and 220 pinch at their centre, 170.
// Scrolling 13 px gives a first delta of 1, and going on from 113 to 120 gives 7. In the
// double-tap trace the third tap comes 0.1 s after the second yet gives a plain down1, as a
// finished double does not pair again.
const std::vector<Trace>& traces() {
  static const std::vector<Trace> kTraces = {
      {"tap: button-up a tick later, leave two ticks after the lift's tick",
       false,
       {{'d', 1, 100, 100, 0.0},
        tick(0.01, "move 100,100"),
        {'u', 1, 104, 100, 0.1},
        tick(0.11, "move 100,100; down1 100,100"),
        tick(0.12, "up1 100,100"),
        tick(0.13, "leave"),
        tick(0.14, "")}},
      {"double tap 0.3 s and 10 px apart, then a single tap",
       false,
       {{'d', 1, 100, 100, 0.0},
        {'u', 1, 100, 100, 0.05},
        tick(0.06, "move 100,100; move 100,100; down1 100,100"),
        tick(0.07, "up1 100,100"),
        {'d', 2, 110, 100, 0.3},
        {'u', 2, 110, 100, 0.35},
        tick(0.36, "move 110,100; move 110,100; down1 110,100; double1 110,100"),
        tick(0.37, "up1 110,100"),
        {'d', 3, 110, 100, 0.4},
        {'u', 3, 110, 100, 0.45},
        tick(0.46, "move 110,100; move 110,100; down1 110,100")}},
      {"hold 0.6 s: a right click, the lift adds nothing",
       false,
       {{'d', 1, 50, 60, 0.0},
        tick(0.3, "move 50,60"),
        tick(0.6, "move 50,60; down3 50,60"),
        tick(0.65, "up3 50,60"),
        {'u', 1, 50, 60, 0.7},
        tick(0.75, ""),
        tick(0.8, "leave")}},
      {"13 px sideways over a scroll area drags",
       true,
       {{'d', 1, 100, 100, 0.0},
        tick(0.01, "move 100,100"),
        {'m', 1, 113, 100, 0.02},
        tick(0.03, "move 100,100; down1 100,100"),
        tick(0.04, "move 113,100; move 113,100"),
        {'m', 1, 120, 100, 0.05},
        tick(0.06, "move 120,100; move 120,100"),
        {'u', 1, 120, 100, 0.07},
        tick(0.08, "move 120,100; up1 120,100"),
        tick(0.09, "leave"),
        tick(0.1, "")}},
      {"13 px down over a scroll area scrolls, its first delta 1",
       true,
       {{'d', 1, 100, 100, 0.0},
        {'m', 1, 100, 113, 0.02},
        tick(0.03, "move 100,100; scroll 100,100 0; scroll 100,100 1 r"),
        {'m', 1, 100, 120, 0.5},
        tick(0.51, "scroll 100,100 7 r"),
        {'u', 1, 100, 120, 0.9},
        tick(1.0, "")}},
      {"13 px down outside a scroll area drags",
       false,
       {{'d', 1, 100, 100, 0.0},
        {'m', 1, 100, 113, 0.02},
        tick(0.03, "move 100,100; move 100,100; down1 100,100"),
        tick(0.04, "move 100,113; move 100,113")}},
      {"a second finger ends the drag and starts the middle-button pinch; a third changes "
       "nothing; lifting one ends it",
       false,
       {{'d', 1, 100, 100, 0.0},
        {'m', 1, 120, 100, 0.02},
        tick(0.03,
             "move 100,100; move "
             "100,100; down1 100,100"),
        {'d', 2, 220, 100, 0.04},
        tick(0.05,
             "move 120,100; move 120,100; up1 120,100; move "
             "170,100; down2 170,100"),
        {'d', 3, 300, 300, 0.06},
        tick(0.07, ""),
        {'u', 3, 300, 300, 0.08},
        tick(0.09, ""),
        {'u', 2, 220, 100, 0.1},
        tick(0.11, "up2 170,100"),
        {'u', 1, 120, 100, 0.12},
        tick(0.13, ""),
        tick(0.14, "leave")}},
      {"two fingers down over a scroll area scroll by their centre, once per pump",
       true,
       {{'d', 1, 100, 100, 0.0},
        {'d', 2, 200, 100, 0.01},
        tick(0.02, "move 100,100; scroll 150,100 0"),
        {'m', 1, 100, 110, 0.03},
        {'m', 2, 200, 110, 0.04},
        tick(0.05, "scroll 150,100 10 r")}},
      {"losing the focus mid-drag sends the button-up at once",
       false,
       {{'d', 1, 100, 100, 0.0},
        {'m', 1, 130, 100, 0.02},
        tick(0.03,
             "move 100,100; move "
             "100,100; down1 100,100"),
        {'m', 1, 140, 100, 0.04},
        {'c', 0, 0, 0, 0},
        tick(0.05, "move 130,100; move 130,100; move 140,100; up1 140,100")}},
  };
  return kTraces;
}

TEST(GestureRecognizerTest, TracesGiveTheExactEventsOfEveryTick) {
  for (double s : {1.0, 1.5})
    for (const Trace& trace : traces())
      EXPECT_EQ(runTrace(trace, s), "") << trace.name << " at scale " << s;
}

// Two fingers on a line: the first fixed at (100, 200), the second at the given distance and
// angle from it.
void placeSecond(GestureRecognizer& g, double distance, double angle, double t) {
  // The angle is in radians. Changing one argument at a time keeps zoom and rotation apart, since
  // the first finger stays put.
  touchMove(g, 2, 100 + distance * std::cos(angle), 200 + distance * std::sin(angle), t);
}

TEST(GestureRecognizerTest, PinchZoomGivesWheelStepsAndTurningGivesRotation) {
  for (double s : {1.0, 1.5}) {
    GestureRecognizer g;
    initGestures(g, s);
    touchDown(g, 1, 100, 200, 0);
    touchDown(g, 2, 200, 200, 0.01);
    // Takes the events of the two touches out of the way, so that the counts below start from a
    // distance of 100 and an angle of 0.
    gestureTick(g, 0.02);
    double wheel = 0, t = 0.02;
    int steps = 0;
    // One frame of 16 ms: moves the second finger, repeats, ticks. Wheel steps are added to the
    // outer counters and only the rotations are returned.
    auto pump = [&](double distance, double angle) {
      t += 0.016;
      placeSecond(g, distance, angle, t);
      repeatLastTouch(g, t);
      std::vector<InputEvent> rotations;
      for (const InputEvent& e : gestureTick(g, t)) {
        if (e.kind == ieWheel) wheel += e.dy, ++steps;
        if (e.kind == ieRotate) rotations.push_back(e);
      }
      return rotations;
    };
    // Each change is well over 1 %, so each gives a step. The logarithms add up to ln(115 / 100) /
    // ln(1.15), exactly 1.
    for (double d : {103.0, 107.0, 111.0, 115.0}) EXPECT_TRUE(pump(d, 0).empty());
    EXPECT_NEAR(wheel, 1.0, 1e-12) << s;
    // Below 1 % nothing, until the changes add up.
    EXPECT_TRUE(pump(115.5, 0).empty());
    EXPECT_EQ(steps, 4);
    // 116.3 is 1.13 % above 115, the distance of the last step, but only 0.69 % above 115.5. A
    // step here shows that the skipped change was not taken as the new base.
    pump(116.3, 0);
    EXPECT_EQ(steps, 5);
    EXPECT_NEAR(wheel, std::log(116.3 / 100) / std::log(1.15), 1e-12);
    // Turning: 0.15 radians give nothing, 0.3 one first step of 0.1, then every change.
    EXPECT_TRUE(pump(116.3, 0.15).empty());
    std::vector<InputEvent> first = pump(116.3, 0.3);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NEAR(first[0].dx, 0.1, 1e-12);
    EXPECT_FALSE(first[0].repeat);
    std::vector<InputEvent> next = pump(116.3, 0.25);
    ASSERT_EQ(next.size(), 1u);
    // 0.25 - 0.3: once turning has begun, even a small change back is reported, with its sign.
    EXPECT_NEAR(next[0].dx, -0.05, 1e-12);
    EXPECT_TRUE(next[0].repeat);
    // Turning at a fixed distance must not add wheel steps.
    EXPECT_EQ(steps, 5);
  }
}

// A flick down at 1000 units per second that lifts within 0.1 s of its last move.
void flick(GestureRecognizer& g, double s) {
  // The first move of 20 units is long enough to start a scroll; the next two cover 10 units in
  // 0.01 s each, which sets the speed of 1000. Callers need a scrollTest that answers true, or the
  // same moves would drag.
  touchDown(g, 1, 100 * s, 100 * s, 0);
  touchMove(g, 1, 100 * s, 120 * s, 0.008);
  touchMove(g, 1, 100 * s, 130 * s, 0.018);
  touchMove(g, 1, 100 * s, 140 * s, 0.028);
  touchUp(g, 1, 100 * s, 140 * s, 0.03);
  gestureTick(g, 0.03);
}

TEST(GestureRecognizerTest, AFlingDecaysAsTheClosedFormUntilBelowTwentyPerSecond) {
  for (double s : {1.0, 1.5}) {
    GestureRecognizer g;
    initGestures(g, s);
    g.scrollTest = [](double, double) { return true; };
    flick(g, s);
    // Ticks 0.1 s apart: each step takes at most 0.05 s at the speed before its decay (the
    // lift's own tick took the first 0.002 s).
    double t = 0.028, elapsed = 0.002;
    std::size_t k = 0;
    for (;; ++k) {
      t += 0.1;
      std::vector<InputEvent> events = gestureTick(g, t);
      // The speed before this tick's decay. On the first tick it is 1000 exp(-0.005) = 995, so the
      // expected delta is 49.75 units.
      double before = 1000 * s * std::exp(-elapsed / 0.4);
      // Tick 31 still sees about 20.6 and scrolls; tick 32 sees about 18.2 and must give nothing
      // at all.
      if (before < 20 * s) {
        EXPECT_TRUE(events.empty()) << "tick " << k;
        break;
      }
      ASSERT_EQ(events.size(), 1u) << "tick " << k;
      EXPECT_EQ(events[0].kind, ieTouchScroll);
      EXPECT_TRUE(events[0].repeat);
      EXPECT_NEAR(events[0].dy, before * 0.05, 1e-9 * s) << "tick " << k;
      elapsed += 0.05;
    }
    // 1000 exp(-T / 0.4) falls below 20 after T = 0.4 ln 50 = 1.565 s: 32 steps of 0.05 s.
    EXPECT_EQ(k, 32u);
  }
}

TEST(GestureRecognizerTest, ATapStopsAFlingAndClicksOnlyWhenTheFlingWasSlow) {
  for (double s : {1.0, 1.5}) {
    GestureRecognizer g;
    initGestures(g, s);
    g.scrollTest = [](double, double) { return true; };
    flick(g, s);
    gestureTick(g, 0.078);  // 1000 -> 882 per second
    // Lands while the fling is still far above 75 per second, so this tap may only stop it.
    touchDown(g, 2, 50 * s, 50 * s, 0.09);
    touchUp(g, 2, 50 * s, 50 * s, 0.12);
    std::string seen;
    // Four ticks leave room for a press, its later release and the leave, so a late click or a
    // further scroll would show up in the text.
    for (double t : {0.13, 0.14, 0.15, 0.2})
      for (const InputEvent& e : gestureTick(g, t)) seen += describe(e, s) + "; ";
    EXPECT_EQ(seen, "move 50,50; leave; ");

    // Slow: decayed below 75 per second, the tap clicks.
    flick(g, s);
    // flick starts again from time 0, so the clock goes back to its last move.
    double t = 0.028;
    while (std::abs(g.flingVelocity) >= 75 * s) gestureTick(g, t += 0.05);
    // The fling has to be slow but still running; at rest, the tap would click without testing the
    // speed limit.
    ASSERT_NE(g.flingVelocity, 0);
    touchDown(g, 3, 50 * s, 50 * s, t + 0.01);
    touchUp(g, 3, 50 * s, 50 * s, t + 0.02);
    seen.clear();
    // A single tick, so the text ends with the press; the release would come a tick later.
    for (const InputEvent& e : gestureTick(g, t + 0.03)) seen += describe(e, s) + "; ";
    EXPECT_EQ(seen, "move 50,50; move 50,50; down1 50,50; ");
  }
}

}  // namespace
}  // namespace torlen
