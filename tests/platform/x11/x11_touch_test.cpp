// Recorded XInput 2.2 touch events (XIDeviceEvent fields) fed to a window's recognizer. Xvfb
// has no touch devices, so the server's side of touch input is not exercised here.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/x11/x11.h"
#include "platform/x11/x11_steps.h"

namespace torlen {
namespace {

constexpr int kBegin = 18, kUpdate = 19, kEnd = 20, kPendingEnd = 1 << 16;

std::string kinds(const std::vector<InputEvent>& events) {
  std::string out;
  for (const InputEvent& e : events) {
    if (!out.empty()) out += " ";
    switch (e.kind) {
      case ieMouseMove:
        out += "move";
        break;
      case ieMouseDown:
        out += "down" + std::to_string(e.button);
        break;
      case ieMouseUp:
        out += "up" + std::to_string(e.button);
        break;
      default:
        out += "other";
    }
  }
  return out;
}

TEST(TouchEventTest, TouchScreenEventsBecomeRecognizerCallsOnTheirOwnTimes) {
  X11Window w;
  w.scale = 1.5;
  // Server times in milliseconds; the first contact ties them to the platform clock (10 s).
  feedTouchEvent(w, {kBegin, 7, 100, 100, 5000, 0, true}, 10.0);
  EXPECT_EQ(w.gestures.scale, 1.5);
  EXPECT_DOUBLE_EQ(w.gestures.downTime, 10.0);
  feedTouchEvent(w, {kUpdate, 7, 140, 100, 5040, 0, true}, 10.3);
  EXPECT_EQ(kinds(gestureTick(w.gestures, 10.05)), "move move down1");
  // Another client takes the touch: the drag ends at once.
  feedTouchEvent(w, {kEnd, 7, 140, 100, 5060, kPendingEnd, true}, 10.4);
  EXPECT_EQ(kinds(gestureTick(w.gestures, 10.1)), "move up1");
  EXPECT_TRUE(w.gestures.touches.empty());

  // A hold: 0.6 s of server time after its begin is a right click.
  feedTouchEvent(w, {kBegin, 8, 50, 60, 9000, 0, true}, 20.0);
  gestureTick(w.gestures, 20.01);
  EXPECT_EQ(kinds(gestureTick(w.gestures, 20.6)), "move down3");
  feedTouchEvent(w, {kEnd, 8, 50, 60, 9700, 0, true}, 20.7);
  EXPECT_EQ(kinds(gestureTick(w.gestures, 20.71)), "up3");
}

TEST(TouchEventTest, TouchpadEventsAreLeftToThePointer) {
  X11Window w;
  feedTouchEvent(w, {kBegin, 3, 10, 10, 100, 0, false}, 1.0);
  feedTouchEvent(w, {kEnd, 3, 10, 10, 150, 0, false}, 1.1);
  EXPECT_TRUE(gestureTick(w.gestures, 1.2).empty());
  EXPECT_TRUE(w.gestures.touches.empty());
}

}  // namespace
}  // namespace torlen
