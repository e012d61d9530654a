#pragma once

// The touch-gesture recognizer: the touch contacts of one window become mouse, wheel, scroll
// and rotation events. Distances are client pixels times the window's scale; times are seconds
// on the platform clock, a negative time standing for a missing time stamp.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "geometry/core/core.h"
#include "platform/input_event.h"

namespace torlen {

enum GestureState : std::uint8_t {
  gsIdle = 0,
  gsTouched = 1,    // one contact down, not moved beyond the slop
  gsDragging = 2,   // one contact dragging with the left button down
  gsScrolling = 3,  // a vertical touch scroll (one finger, or the centre of two)
  gsPinching = 4,   // two contacts: middle-button drag, zoom and rotation
  gsFinished = 5,   // the gesture has ended; waiting for every contact to lift
};

struct GestureRecognizer {
  double scale = 1.0;
  // The contacts that are down with their last positions, in the order they came down.
  std::vector<std::pair<std::int64_t, Vec2>> touches;
  std::int64_t primaryId = -1;
  GestureState state = gsIdle;
  Vec2 downPos;
  double downTime = 0;
  Vec2 pinchCentre;
  double pinchDistance = 1;
  std::int64_t pinchIds[2] = {-1, -1};
  double pinchAngle = 0;
  double rotationSum = 0;
  bool rotating = false;
  std::vector<InputEvent> events;
  std::vector<InputEvent> deferred;  // held back to the tick after next
  // True when a point lies over an area that scrolls by touch; installed by the UI.
  std::function<bool(double x, double y)> scrollTest;
  Vec2 scrollAnchor;
  double scrollLastY = 0;
  int scrollFingers = 0;
  double scrollLastTime = 0;
  double scrollVelocity = 0;
  double flingVelocity = 0;
  double flingLastTime = 0;
  bool caughtFling = false;
  std::int64_t lastMovedId = -1;
  bool repeatPending = false;
  double lastTapTime = -1;
  Vec2 lastTapPos;
  int leaveCountdown = 0;
  int leaveAfter = 0;
  bool deferMoves = false;
};

void initGestures(GestureRecognizer& g, double scale);
void touchDown(GestureRecognizer& g, std::int64_t id, double x, double y, double time);
void touchMove(GestureRecognizer& g, std::int64_t id, double x, double y, double time);
void touchUp(GestureRecognizer& g, std::int64_t id, double x, double y, double time);
// A cancelled contact, a lost capture or focus: a held button is released at once.
void cancelTouches(GestureRecognizer& g);
// Once per pump, before gestureTick: the last moved contact's step with the repeat flag.
void repeatLastTouch(GestureRecognizer& g, double time);
// Once per pump: the events made since the last tick.
std::vector<InputEvent> gestureTick(GestureRecognizer& g, double time);

}  // namespace torlen
