#pragma once

// Steps of the X11 window layer that its tests call.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/input_event.h"
#include "platform/x11/x11.h"

namespace torlen {

// The key of a keysym of the active layout's first level; keyNone when it has none.
KeyCode keyCodeForKeysym(unsigned long keysym);

// Whether a screen of the display refreshes at a rate a present can wait for: a CRTC that
// shows a mode whose pixel clock and totals give one (RandR 1.3). A server without RandR 1.3
// counts as refreshing; one whose CRTCs are all off or show modes without a rate (Xvfb's) does
// not. Opens the connection.
bool displayRefreshes();

// The display scale that an X resource text (RESOURCE_MANAGER) gives: Xft.dpi / 96, or 1.0
// when Xft.dpi is absent, unreadable or outside 24 to 2400.
double scaleFromResources(std::string_view resources);

// The code points of typed UTF-8 text that become ieText: ill-formed bytes, surrogates,
// control characters (below 32) and 127 are dropped.
std::vector<char32_t> typedRunes(std::string_view utf8);

// Whether a press is the second of a double click after the previous press of a window:
// the same button within 500 ms and 4 pixels.
bool isDoubleClick(std::uint8_t previousButton, unsigned long previousTime, double previousX,
                   double previousY, std::uint8_t button, unsigned long time, double x, double y);

// One XInput 2.1 scroll valuator of a pointer device.
struct ScrollValuator {
  int number = 0;        // the valuator's index in the device's events
  bool vertical = true;  // else horizontal
  double increment = 1;  // the valuator change of one wheel notch; > 0 means down or right
  double last = 0;       // the value last seen
  bool hasLast = false;  // false until a first value, and again after the pointer re-enters
};

struct WheelNotches {
  double dx = 0, dy = 0;  // dy > 0 is away from the user, dx > 0 to the right
};

// The wheel turn of one motion event: changed maps valuator numbers to their new values; the
// device's valuators remember them for the next event.
WheelNotches wheelFromValuators(std::vector<ScrollValuator>& valuators,
                                const std::vector<std::pair<int, double>>& changed);

// From now on new windows take their pointer input from XInput 2.1 also when no device has
// scroll valuators (false: only when one has); nothing without XInput 2.1.
void preferXInputPointer(bool prefer);

// The fields of one XInput 2.2 touch event (XIDeviceEvent) that the gesture recognizer uses.
struct TouchEventRecord {
  int evtype = 0;            // XI_TouchBegin 18, XI_TouchUpdate 19, XI_TouchEnd 20
  int detail = 0;            // the touch id
  double x = 0, y = 0;       // event position in window pixels
  unsigned long time = 0;    // server time, milliseconds
  int flags = 0;             // XITouchPendingEnd (1 << 16): another client took the touch
  bool directTouch = false;  // from a touch screen; touchpads send pointer events instead
};

// Feeds one touch event to w's recognizer: begin, update and end become touchDown, touchMove
// and touchUp at the event's time on the platform clock (now is that clock when the event is
// read); an end with the pending-end flag cancels the touches; events of other devices are
// ignored.
void feedTouchEvent(X11Window& w, const TouchEventRecord& event, double now);

// Another program's clipboard content larger than bytes is abandoned (0: the usual 256 MiB).
void setClipboardTransferLimit(std::size_t bytes);

// From now on the resolver gives filter(name, its own answer); an empty filter gives the answer
// unchanged. Tests withhold or replace entry points with it.
using GlProcFilter = std::function<GlProc(const char* name, GlProc answer)>;
void setGlProcFilter(GlProcFilter filter);

}  // namespace torlen
