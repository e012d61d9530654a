#include "platform/x11/x11_display.h"
#include "platform/x11/x11_steps.h"

namespace torlen {

void feedTouchEvent(X11Window& w, const TouchEventRecord& event, double now) {
  if (!event.directTouch) return;
  GestureRecognizer& g = w.gestures;
  g.scale = w.scale;
  double serverSeconds = static_cast<double>(event.time) / 1000;
  // Server times keep their spacing within a gesture; the first contact ties them to the clock.
  if (event.evtype == XI_TouchBegin && g.touches.empty()) w.touchClock = now - serverSeconds;
  double t = w.touchClock + serverSeconds;
  switch (event.evtype) {
    case XI_TouchBegin:
      touchDown(g, event.detail, event.x, event.y, t);
      break;
    case XI_TouchUpdate:
      touchMove(g, event.detail, event.x, event.y, t);
      break;
    case XI_TouchEnd:
      if (event.flags & XITouchPendingEnd)
        cancelTouches(g);
      else
        touchUp(g, event.detail, event.x, event.y, t);
      break;
    default:
      break;
  }
}

}  // namespace torlen
