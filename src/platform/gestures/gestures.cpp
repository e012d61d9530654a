/*
 * Runs the state machine in GestureRecognizer that decides what a set of touches means. touchDown,
 * touchMove and touchUp update the contacts and queue events; moveStep chooses between scroll and
 * drag and carries on the gesture under way. Each pump calls repeatLastTouch, which drives the
 * two-finger gestures, and then gestureTick, which adds fling, long-press and leave events and
 * hands the queue out. Events in deferred go out one tick later than those in events, so that a
 * press and what follows it can land in separate ticks.
 */
#include "platform/gestures/gestures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace torlen {

namespace {

constexpr double kSlop = 12;  // pixels at scale 1
constexpr double kHoldSeconds = 0.55;
constexpr double kDoubleTapSeconds = 0.35;
constexpr double kDoubleTapDistance = 30;
constexpr double kZoomThreshold = 0.01;               // a change of distance by more than 1 %
constexpr double kLnWheelStep = 0.13976194237515863;  // ln(1.15): one wheel step
constexpr double kRotationStart = 0.2;                // radians
constexpr double kFlingWindow = 0.1;    // seconds from the last scroll step to the lift
constexpr double kFlingStart = 150;     // pixels per second at scale 1
constexpr double kFlingDecay = 0.4;     // seconds
constexpr double kFlingMaxStep = 0.05;  // seconds
constexpr double kFlingStop = 20;       // pixels per second at scale 1
constexpr double kFlingCatch = 75;      // pixels per second at scale 1

InputEvent touchPointerEvent(InputEventKind kind, Vec2 at, std::uint8_t button = 0) {
  InputEvent e;
  e.kind = kind;
  e.x = at.x;
  e.y = at.y;
  e.button = button;
  e.touch = true;
  return e;
}

InputEvent touchStepEvent(InputEventKind kind, Vec2 at, double dx, double dy, bool repeat) {
  InputEvent e;
  e.kind = kind;
  e.x = at.x;
  e.y = at.y;
  e.dx = dx;
  e.dy = dy;
  e.repeat = repeat;
  return e;
}

double contactDistance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

Vec2* findContact(GestureRecognizer& g, std::int64_t id) {
  for (auto& [key, at] : g.touches)
    if (key == id) return &at;
  return nullptr;
}

struct TwoContacts {
  Vec2 centre;
  double distance = 0;
};

// Fewer than two contacts give distance 0, which pinchStep takes as nothing to do. Otherwise the
// distance is at least 1, which keeps the ratio and logarithm in pinchStep finite.
TwoContacts firstTwo(const GestureRecognizer& g) {
  if (g.touches.size() < 2) return {};
  Vec2 a = g.touches[0].second, b = g.touches[1].second;
  return {{(a.x + b.x) / 2, (a.y + b.y) / 2}, std::max(1.0, contactDistance(a, b))};
}

double pinchAngleOf(GestureRecognizer& g) {
  Vec2 first, second;
  if (Vec2* at = findContact(g, g.pinchIds[0])) first = *at;
  if (Vec2* at = findContact(g, g.pinchIds[1])) second = *at;
  return std::atan2(second.y - first.y, second.x - first.x);
}

// Without an installed test the answer is false, so a moving finger drags and two fingers pinch.
bool scrollsAt(const GestureRecognizer& g, Vec2 at) {
  return g.scrollTest && g.scrollTest(at.x, at.y);
}

// The new contact must already be in touches, since centre, distance and angle are read from
// there. The middle button goes down at the centre and stays down until a pinch finger lifts or
// the touches are cancelled.
void startPinch(GestureRecognizer& g, std::int64_t newId) {
  TwoContacts two = firstTwo(g);
  g.state = gsPinching;
  g.leaveAfter = 2;
  g.pinchDistance = two.distance;
  g.pinchCentre = two.centre;
  g.pinchIds[0] = g.primaryId;
  g.pinchIds[1] = newId;
  g.pinchAngle = pinchAngleOf(g);
  g.rotationSum = 0;
  g.rotating = false;
  g.events.push_back(touchPointerEvent(ieMouseMove, two.centre));
  g.events.push_back(touchPointerEvent(ieMouseDown, two.centre, 2));
}

void scrollStep(GestureRecognizer& g, double y, double t) {
  double moved = y - g.scrollLastY;
  if (moved == 0) return;
  g.scrollLastY = y;
  g.events.push_back(touchStepEvent(ieTouchScroll, g.scrollAnchor, 0, moved, true));
  // Steps with the same time stamp still scroll but leave the velocity alone, which also avoids a
  // division by zero. A missing time arrives from moveStep as scrollLastTime and is treated the
  // same way.
  if (t - g.scrollLastTime > 0.0001) {
    double v = moved / (t - g.scrollLastTime);
    // The newest step weighs more: 200 after 100 gives 0.6 * 200 + 0.4 * 100 = 160.
    if (g.scrollVelocity != 0) v = 0.6 * v + 0.4 * g.scrollVelocity;
    g.scrollVelocity = v;
    g.scrollLastTime = t;
  }
}

void pinchStep(GestureRecognizer& g) {
  TwoContacts two = firstTwo(g);
  if (two.distance <= 0) return;
  Vec2 c = two.centre;
  g.events.push_back(touchPointerEvent(ieMouseMove, c));
  // pinchDistance stays put until a wheel event is sent, so a slow spread adds up until it passes
  // the threshold. From 200 to 230 the ratio is 1.15, one wheel step.
  if (std::abs(two.distance / g.pinchDistance - 1) > kZoomThreshold) {
    g.events.push_back(touchStepEvent(
        ieWheel, c, 0, std::log(two.distance / g.pinchDistance) / kLnWheelStep, false));
    g.pinchDistance = two.distance;
  }
  g.pinchCentre = c;
  double angle = pinchAngleOf(g);
  double turn = angle - g.pinchAngle;
  // The angle jumps at pi: from 3.1 to -3.1 is -6.2, which becomes a turn of about 0.083.
  if (turn > std::numbers::pi) turn -= 2 * std::numbers::pi;
  if (turn < -std::numbers::pi) turn += 2 * std::numbers::pi;
  g.pinchAngle = angle;
  if (g.rotating) {
    if (turn != 0) g.events.push_back(touchStepEvent(ieRotate, c, turn, 0, true));
    return;
  }
  g.rotationSum += turn;
  if (std::abs(g.rotationSum) > kRotationStart) {
    g.rotating = true;
    // The part up to the threshold is left out, so a sum of 0.25 starts with 0.05 instead of a
    // jump.
    double first =
        g.rotationSum < 0 ? g.rotationSum + kRotationStart : g.rotationSum - kRotationStart;
    g.events.push_back(touchStepEvent(ieRotate, c, first, 0, false));
  }
}

void moveStep(GestureRecognizer& g, std::int64_t id, double x, double y, double t, bool repeat) {
  g.lastMovedId = id;
  // A real move arms one repeat and the repeat disarms it, so many moves in one pump give a single
  // two-finger step.
  g.repeatPending = !repeat;
  if (t < 0) t = g.scrollLastTime;
  double s = g.scale;
  bool primary = id == g.primaryId;
  switch (g.state) {
    case gsTouched: {
      if (!primary || contactDistance({x, y}, g.downPos) <= kSlop * s) return;
      bool vertical = std::abs(y - g.downPos.y) >= std::abs(x - g.downPos.x);
      if (vertical && scrollsAt(g, g.downPos)) {
        g.state = gsScrolling;
        g.scrollFingers = 1;
        g.scrollVelocity = 0;
        g.scrollAnchor = g.downPos;
        g.scrollLastTime = t;
        // The slop itself is not scrolled.
        g.scrollLastY = y > g.downPos.y ? g.downPos.y + kSlop * s : g.downPos.y - kSlop * s;
        g.events.push_back(touchStepEvent(ieTouchScroll, g.scrollAnchor, 0, 0, false));
        // Pulled straight down from 100 to 115 at scale 1, this sends 3.
        scrollStep(g, y, t);
      } else {
        g.state = gsDragging;
        g.leaveAfter = 2;
        g.events.push_back(touchPointerEvent(ieMouseMove, g.downPos));
        g.events.push_back(touchPointerEvent(ieMouseDown, g.downPos, 1));
        // The press goes out in the coming tick at the point first touched, and moves are held
        // back until gestureTick clears this flag.
        g.deferMoves = true;
        g.deferred.push_back(touchPointerEvent(ieMouseMove, {x, y}));
      }
      return;
    }
    case gsDragging:
      if (primary)
        (g.deferMoves ? g.deferred : g.events).push_back(touchPointerEvent(ieMouseMove, {x, y}));
      return;
    case gsScrolling:
      if (g.scrollFingers == 1) {
        if (primary) scrollStep(g, y, t);
      } else if (repeat) {
        // Two fingers scroll by their centre, once per pump.
        Vec2 c = firstTwo(g).centre;
        if (c.y != g.scrollLastY) scrollStep(g, c.y, t);
      }
      return;
    case gsPinching:
      if (repeat) pinchStep(g);
      return;
    case gsIdle:
    case gsFinished:
      return;
  }
}

}  // namespace

void initGestures(GestureRecognizer& g, double scale) {
  // The test is taken out first, as the reset below would wipe it.
  auto test = std::move(g.scrollTest);
  g = GestureRecognizer{};
  g.scale = scale;
  g.scrollTest = std::move(test);
}

void touchDown(GestureRecognizer& g, std::int64_t id, double x, double y, double t) {
  if (Vec2* at = findContact(g, id)) {
    *at = {x, y};
    return;
  }
  g.touches.emplace_back(id, Vec2{x, y});
  double s = g.scale;
  if (g.touches.size() == 1) {
    g.primaryId = id;
    g.state = gsTouched;
    // This must be read before the fling is stopped. A slower fling stops too, but the tap then
    // still clicks.
    g.caughtFling = std::abs(g.flingVelocity) > kFlingCatch * s;
    g.flingVelocity = 0;
    g.downPos = {x, y};
    g.downTime = t;
    // Calls off a leave still due from the previous gesture.
    g.leaveCountdown = g.leaveAfter = 0;
    g.events.push_back(touchPointerEvent(ieMouseMove, {x, y}));
  } else if (g.touches.size() == 2) {
    if (g.state == gsTouched) {
      TwoContacts two = firstTwo(g);
      if (scrollsAt(g, two.centre)) {
        g.state = gsScrolling;
        g.scrollFingers = 2;
        g.scrollAnchor = two.centre;
        g.scrollLastY = two.centre.y;
        g.scrollLastTime = t;
        g.scrollVelocity = 0;
        g.events.push_back(touchStepEvent(ieTouchScroll, two.centre, 0, 0, false));
      } else {
        startPinch(g, id);
      }
    } else if (g.state == gsDragging) {
      Vec2* at = findContact(g, g.primaryId);
      g.events.push_back(touchPointerEvent(ieMouseUp, at ? *at : Vec2{}, 1));
      startPinch(g, id);
    }
  }
}

void touchMove(GestureRecognizer& g, std::int64_t id, double x, double y, double t) {
  Vec2* at = findContact(g, id);
  if (!at) return;
  *at = {x, y};
  moveStep(g, id, x, y, t, false);
}

void touchUp(GestureRecognizer& g, std::int64_t id, double x, double y, double t) {
  Vec2* at = findContact(g, id);
  if (!at) return;
  *at = {x, y};
  double s = g.scale;
  bool primary = id == g.primaryId;
  switch (g.state) {
    case gsTouched:
      if (!primary) break;
      if (g.caughtFling) {
        // The tap that stopped a fling clicks nothing.
        g.leaveAfter = 1;
        break;
      }
      g.events.push_back(touchPointerEvent(ieMouseMove, g.downPos));
      g.events.push_back(touchPointerEvent(ieMouseDown, g.downPos, 1));
      if (t >= 0 && g.lastTapTime >= 0 && t - g.lastTapTime < kDoubleTapSeconds &&
          contactDistance(g.downPos, g.lastTapPos) < kDoubleTapDistance * s) {
        g.events.push_back(touchPointerEvent(ieDoubleClick, g.downPos, 1));
        // With -1 a third quick tap starts anew instead of counting as another double click.
        g.lastTapTime = -1;
      } else {
        g.lastTapTime = t;
        g.lastTapPos = g.downPos;
      }
      g.deferred.push_back(touchPointerEvent(ieMouseUp, g.downPos, 1));
      // The press goes out in the first tick, the release in the second, the leave in the third.
      g.leaveAfter = 3;
      g.state = gsFinished;
      break;
    case gsDragging: {
      if (!primary) break;
      // While the press has not gone out yet, the release must wait behind the held moves, and the
      // leave comes one tick later.
      auto& into = g.deferMoves ? g.deferred : g.events;
      into.push_back(touchPointerEvent(ieMouseMove, {x, y}));
      into.push_back(touchPointerEvent(ieMouseUp, {x, y}, 1));
      if (g.deferMoves) g.leaveAfter = 3;
      g.state = gsFinished;
      break;
    }
    case gsScrolling:
      // With one finger scrolling, extra fingers may lift without effect; with two, any lift ends
      // the scroll.
      if (g.scrollFingers == 1 && !primary) break;
      if (t >= 0 && t - g.scrollLastTime < kFlingWindow &&
          std::abs(g.scrollVelocity) >= kFlingStart * s) {
        g.flingVelocity = g.scrollVelocity;
        g.flingLastTime = g.scrollLastTime;
      }
      g.state = gsFinished;
      break;
    case gsPinching:
      // A third finger is no part of the pinch: lifting it ends nothing.
      if (id != g.pinchIds[0] && id != g.pinchIds[1]) break;
      g.events.push_back(touchPointerEvent(ieMouseUp, g.pinchCentre, 2));
      g.state = gsFinished;
      break;
    case gsIdle:
    case gsFinished:
      break;
  }
  std::erase_if(g.touches, [&](const auto& entry) { return entry.first == id; });
  // A gesture that ended stays finished until the last finger is up, so fingers left over start
  // nothing new.
  if (g.touches.empty()) {
    g.state = gsIdle;
    g.primaryId = -1;
    if (g.leaveAfter > 0) {
      g.leaveCountdown = g.leaveAfter;
      g.leaveAfter = 0;
    }
  }
}

void cancelTouches(GestureRecognizer& g) {
  if (g.state == gsDragging) {
    Vec2* at = findContact(g, g.primaryId);
    g.events.push_back(touchPointerEvent(ieMouseUp, at ? *at : Vec2{}, 1));
  } else if (g.state == gsPinching) {
    g.events.push_back(touchPointerEvent(ieMouseUp, g.pinchCentre, 2));
  }
  g.flingVelocity = 0;
  g.touches.clear();
  g.state = gsIdle;
  g.primaryId = -1;
}

void repeatLastTouch(GestureRecognizer& g, double t) {
  if (!g.repeatPending) return;
  Vec2* at = findContact(g, g.lastMovedId);
  if (!at) return;
  Vec2 last = *at;
  moveStep(g, g.lastMovedId, last.x, last.y, t, true);
}

std::vector<InputEvent> gestureTick(GestureRecognizer& g, double t) {
  double s = g.scale;
  if (g.flingVelocity != 0) {
    // A late tick counts as at most 0.05 s: at 1000 pixels per second that scrolls 50, and the
    // speed then falls by exp(-0.125) to about 882.
    double dt = std::clamp(t - g.flingLastTime, 0.0, kFlingMaxStep);
    g.flingLastTime = t;
    if (dt > 0) {
      g.events.push_back(
          touchStepEvent(ieTouchScroll, g.scrollAnchor, 0, g.flingVelocity * dt, true));
      g.flingVelocity *= std::exp(-dt / kFlingDecay);
      if (std::abs(g.flingVelocity) < kFlingStop * s) g.flingVelocity = 0;
    }
  }
  // A finger held still clicks button 3 without waiting for the lift; gsFinished keeps this from
  // firing again.
  if (g.state == gsTouched && t - g.downTime > kHoldSeconds && !g.caughtFling) {
    g.events.push_back(touchPointerEvent(ieMouseMove, g.downPos));
    g.events.push_back(touchPointerEvent(ieMouseDown, g.downPos, 3));
    g.deferred.push_back(touchPointerEvent(ieMouseUp, g.downPos, 3));
    g.state = gsFinished;
    g.leaveAfter = 2;
  }
  if (g.leaveCountdown > 0) {
    // The countdown was set when the last contact lifted: 1 sends the leave in the next tick, 3 in
    // the third.
    if (g.leaveCountdown-- == 1) {
      InputEvent leave;
      leave.kind = ieMouseLeave;
      g.events.push_back(leave);
    }
  }
  std::vector<InputEvent> out = std::move(g.events);
  // What was deferred becomes the start of the next tick's queue, ahead of events made in between.
  g.events = std::move(g.deferred);
  g.deferred.clear();
  g.deferMoves = false;
  return out;
}

}  // namespace torlen
