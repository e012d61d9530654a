#include <X11/keysym.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "base/utf8.h"
#include "platform/exposures.h"
#include "platform/platform.h"

#include "platform/x11/x11_display.h"
#include "platform/x11/x11_dnd.h"
#include "platform/x11/x11_steps.h"

namespace torlen {

namespace {

using x11::Connection;

std::function<void(const XEvent&)> gSelectionHook;

std::atomic<std::int64_t>& exposures() {
  static std::atomic<std::int64_t> count{0};
  return count;
}

// The modifier bit a modifier key itself holds.
std::uint8_t modOfKey(KeyCode key) {
  switch (key) {
    case keyShift:
      return keyModShift;
    case keyControl:
      return keyModCtrl;
    case keyAlt:
      return keyModAlt;
    case keySuper:
      return keyModSuper;
    default:
      return 0;
  }
}

void push(X11Window& w, InputEvent event) { w.events.push_back(std::move(event)); }

void push(X11Window& w, InputEventKind kind) {
  InputEvent event;
  event.kind = kind;
  w.events.push_back(std::move(event));
}

// The key of an X key code: the unshifted keysym of the active layout, so letters follow the
// layout; when that layout's keysym has no key (Cyrillic, Greek), the first layout that gives
// one, so shortcuts work under any layout. Keypad keys give digits with Num Lock on and the
// navigation keys with it off.
KeyCode keyOf(Connection& c, const XKeyEvent& event) {
  const x11::XlibFunctions& x = x11::xlib();
  auto code = static_cast<::KeyCode>(event.keycode);
  int group = static_cast<int>((event.state >> 13) & 3);
  KeySym keysym = x.XkbKeycodeToKeysym(c.display, code, group, 0);
  if (IsKeypadKey(keysym) && (event.state & c.numLockMask)) {
    KeySym numeric = x.XkbKeycodeToKeysym(c.display, code, group, 1);
    if (IsKeypadKey(numeric)) keysym = numeric;
  }
  KeyCode key = keyCodeForKeysym(keysym);
  for (int other = 0; key == keyNone && other < 4; ++other)
    key = keyCodeForKeysym(x.XkbKeycodeToKeysym(c.display, code, other, 0));
  return key;
}

std::string lookUpText(X11Window& w, XKeyEvent& event) {
  const x11::XlibFunctions& x = x11::xlib();
  std::string text(64, '\0');
  KeySym keysym = NoSymbol;
  if (w.inputContext) {
    Status status = 0;
    auto ic = static_cast<XIC>(w.inputContext);
    int n = x.Xutf8LookupString(ic, &event, text.data(), static_cast<int>(text.size()), &keysym,
                                &status);
    if (status == XBufferOverflow) {
      text.assign(static_cast<std::size_t>(n) + 1, '\0');
      n = x.Xutf8LookupString(ic, &event, text.data(), static_cast<int>(text.size()), &keysym,
                              &status);
    }
    if (status != XLookupChars && status != XLookupBoth) return "";
    text.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return text;
  }
  // No input method: the core lookup gives Latin-1 bytes, which are the first 256 code points.
  int n = x.XLookupString(&event, text.data(), static_cast<int>(text.size()), &keysym, nullptr);
  std::string utf8;
  for (int i = 0; i < n; ++i) appendUtf8(utf8, static_cast<unsigned char>(text[i]));
  return utf8;
}

void keyPress(Connection& c, X11Window& w, XKeyEvent& event) {
  // Key code 0 is the input method handing over composed text: it has no key of its own.
  if (event.keycode != 0) {
    KeyCode key = keyOf(c, event);
    InputEvent down;
    down.kind = ieKeyDown;
    down.key = key;
    down.mods = x11::keyModsOfState(event.state) | modOfKey(key);
    down.repeat = w.keysDown.test(event.keycode & 0xFF);
    w.keysDown.set(event.keycode & 0xFF);
    push(w, down);
  }
  std::uint8_t mods = x11::keyModsOfState(event.state);
  for (char32_t rune : typedRunes(lookUpText(w, event))) {
    InputEvent text;
    text.kind = ieText;
    text.rune = rune;
    text.mods = mods;
    push(w, text);
  }
}

void keyRelease(Connection& c, X11Window& w, XKeyEvent& event) {
  // A release whose press the input method took has no press to end.
  if (!w.keysDown.test(event.keycode & 0xFF)) return;
  w.keysDown.reset(event.keycode & 0xFF);
  KeyCode key = keyOf(c, event);
  InputEvent up;
  up.kind = ieKeyUp;
  up.key = key;
  up.mods = static_cast<std::uint8_t>(x11::keyModsOfState(event.state) & ~modOfKey(key));
  push(w, up);
}

// X buttons 1 to 3 are left, middle, right; 8 and 9 the extra buttons; 0 for the others.
std::uint8_t buttonOf(unsigned xButton) {
  if (xButton >= 1 && xButton <= 3) return static_cast<std::uint8_t>(xButton);
  if (xButton == 8) return 4;
  if (xButton == 9) return 5;
  return 0;
}

void buttonPress(X11Window& w, const XButtonEvent& event) {
  InputEvent e;
  e.x = event.x;
  e.y = event.y;
  e.mods = x11::keyModsOfState(event.state);
  // Buttons 4 to 7 are the wheel (up, down, left, right): one notch each, press only.
  if (event.button >= 4 && event.button <= 7) {
    e.kind = ieWheel;
    if (event.button == 4) e.dy = 1;
    if (event.button == 5) e.dy = -1;
    if (event.button == 6) e.dx = -1;
    if (event.button == 7) e.dx = 1;
    push(w, e);
    return;
  }
  std::uint8_t button = buttonOf(event.button);
  if (button == 0) return;
  ++w.captureCount;
  e.kind = ieMouseDown;
  e.button = button;
  push(w, e);
  X11Window::Click& last = w.lastPress;
  if (isDoubleClick(last.button, last.time, last.x, last.y, button, event.time, e.x, e.y)) {
    e.kind = ieDoubleClick;
    push(w, e);
    last = {};  // the next press starts a new count
  } else {
    last = {button, event.time, e.x, e.y};
  }
}

void buttonRelease(X11Window& w, const XButtonEvent& event) {
  std::uint8_t button = buttonOf(event.button);
  if (button == 0) return;
  // The server's implicit grab holds the pointer while a button is down.
  if (--w.captureCount <= 0) w.captureCount = 0;
  InputEvent e;
  e.kind = ieMouseUp;
  e.button = button;
  e.x = event.x;
  e.y = event.y;
  e.mods = x11::keyModsOfState(event.state);
  push(w, e);
}

// The server ended the implicit grab of a held button: its release goes elsewhere or nowhere.
void captureLost(X11Window& w) {
  if (w.captureCount <= 0) return;
  w.captureCount = 0;
  push(w, ieCaptureLost);
}

void motion(Connection& c, X11Window& w, const XMotionEvent& event) {
  // Moves with nothing between them merge into the last, as Windows delivers them.
  const x11::XlibFunctions& x = x11::xlib();
  if (x.XPending(c.display) > 0) {
    XEvent next;
    x.XPeekEvent(c.display, &next);
    if (next.type == MotionNotify && next.xmotion.window == event.window) return;
  }
  InputEvent e;
  e.kind = ieMouseMove;
  e.x = event.x;
  e.y = event.y;
  e.mods = x11::keyModsOfState(event.state);
  push(w, e);
}

void resized(X11Window& w, std::int64_t width, std::int64_t height) {
  if (width == w.width && height == w.height) return;
  w.width = width;
  w.height = height;
  if (w.surface && width > 0 && height > 0 && windowSurfaceHooks().resize)
    windowSurfaceHooks().resize(w.surface, static_cast<int>(width), static_cast<int>(height));
  InputEvent e;
  e.kind = ieResize;
  e.width = width;
  e.height = height;
  push(w, e);
}

void scaleChanged(Connection& c) {
  double scale = x11::readDisplayScale(c);
  if (scale == c.scale) return;
  const x11::XlibFunctions& x = x11::xlib();
  for (auto& [window, w] : c.windows) {
    // The window keeps its size in 96-dpi units.
    double ratio = scale / w->scale;
    long width = std::lround(static_cast<double>(w->width) * ratio);
    long height = std::lround(static_cast<double>(w->height) * ratio);
    if (width >= 1 && height >= 1 && width <= 32767 && height <= 32767)
      x.XResizeWindow(c.display, window, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    w->scale = scale;
    InputEvent e;
    e.kind = ieScaleChanged;
    e.scale = scale;
    push(*w, e);
  }
  c.scale = scale;
}

void clientMessage(Connection& c, X11Window& w, XClientMessageEvent& message) {
  if (message.message_type == c.atoms.wmProtocols) {
    Atom protocol = static_cast<Atom>(message.data.l[0]);
    if (protocol == c.atoms.wmDeleteWindow) {
      // A window behind a modal child takes the close button as Windows takes a click on a
      // disabled window: no close, and the poll's filter brings the child to the front.
      if (w.enabled) w.closeRequested = true;
      push(w, ieClose);
    } else if (protocol == c.atoms.netWmPing) {
      message.window = c.root;
      XEvent reply{};
      reply.xclient = message;
      x11::xlib().XSendEvent(c.display, c.root, False,
                             SubstructureNotifyMask | SubstructureRedirectMask, &reply);
    }
    return;
  }
  x11::handleDndMessage(c, w, message);
}

void refuseSelectionRequest(Connection& c, const XSelectionRequestEvent& request) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = None;
  reply.xselection.time = request.time;
  x11::beginErrorTrap();
  x11::xlib().XSendEvent(c.display, request.requestor, False, NoEventMask, &reply);
  x11::endErrorTrap();
}

void noteTime(Connection& c, const XEvent& event) {
  switch (event.type) {
    case KeyPress:
    case KeyRelease:
      c.lastEventTime = event.xkey.time;
      break;
    case ButtonPress:
    case ButtonRelease:
      c.lastEventTime = event.xbutton.time;
      break;
    case MotionNotify:
      c.lastEventTime = event.xmotion.time;
      break;
    case EnterNotify:
    case LeaveNotify:
      c.lastEventTime = event.xcrossing.time;
      break;
    case PropertyNotify:
      c.lastEventTime = event.xproperty.time;
      break;
    default:
      break;
  }
}

// XInput 2 pointer events (smooth scrolling on): buttons, moves with their scroll valuators,
// crossings.
void pointerEvent(Connection& c, XGenericEventCookie& cookie) {
  const auto& x = x11::xlib();
  if (!x.XGetEventData(c.display, &cookie)) return;
  int type = cookie.evtype;
  if (type == XI_DeviceChanged || type == XI_HierarchyChanged) {
    x11::readScrollValuators(c);
    if (type == XI_HierarchyChanged) {
      auto* e = static_cast<XIHierarchyEvent*>(cookie.data);
      // A touch screen that goes away takes its contacts with it.
      if (e->flags & (XISlaveRemoved | XIDeviceDisabled))
        for (auto& [window, w] : c.windows) cancelTouches(w->gestures);
    }
  } else if (type == XI_TouchBegin || type == XI_TouchUpdate || type == XI_TouchEnd) {
    auto* e = static_cast<XIDeviceEvent*>(cookie.data);
    c.lastEventTime = e->time;
    auto found = c.windows.find(e->event);
    if (found != c.windows.end()) {
      TouchEventRecord record{type,
                              e->detail,
                              e->event_x,
                              e->event_y,
                              e->time,
                              e->flags,
                              c.directTouchDevices.count(e->sourceid) > 0};
      feedTouchEvent(*found->second, record, elapsedSeconds());
    }
  } else if (type == XI_Motion || type == XI_ButtonPress || type == XI_ButtonRelease) {
    auto* e = static_cast<XIDeviceEvent*>(cookie.data);
    c.lastEventTime = e->time;
    auto found = c.windows.find(e->event);
    if (found != c.windows.end()) {
      X11Window& w = *found->second;
      XButtonEvent core{};
      core.window = e->event;
      core.x = static_cast<int>(e->event_x);
      core.y = static_cast<int>(e->event_y);
      core.state = static_cast<unsigned>(e->mods.effective);
      core.time = e->time;
      core.button = static_cast<unsigned>(e->detail);
      if (type == XI_Motion) {
        std::vector<std::pair<int, double>> changed;
        const double* value = e->valuators.values;
        for (int i = 0; i < e->valuators.mask_len * 8; ++i)
          if (XIMaskIsSet(e->valuators.mask, i)) changed.emplace_back(i, *value++);
        auto axes = c.scrollValuators.find(e->sourceid);
        WheelNotches turn;
        if (axes != c.scrollValuators.end()) turn = wheelFromValuators(axes->second, changed);
        InputEvent move;
        move.x = e->event_x;
        move.y = e->event_y;
        move.mods = x11::keyModsOfState(core.state);
        if (turn.dx != 0 || turn.dy != 0) {
          move.kind = ieWheel;
          move.dx = turn.dx;
          move.dy = turn.dy;
          push(w, move);
        } else {
          move.kind = ieMouseMove;
          push(w, move);
        }
      } else if (e->detail >= 4 && e->detail <= 7 && (e->flags & XIPointerEmulated)) {
        // The server's button form of a smooth scroll, already counted from the valuators.
      } else if (type == XI_ButtonPress) {
        buttonPress(w, core);
      } else {
        buttonRelease(w, core);
      }
    }
  } else if (type == XI_Enter || type == XI_Leave) {
    auto* e = static_cast<XIEnterEvent*>(cookie.data);
    // Scrolled elsewhere meanwhile: the next values start afresh.
    for (auto& [device, axes] : c.scrollValuators)
      for (ScrollValuator& axis : axes) axis.hasLast = false;
    auto found = c.windows.find(e->event);
    if (type == XI_Leave && e->mode == XINotifyNormal && found != c.windows.end())
      push(*found->second, ieMouseLeave);
    if (type == XI_Leave && e->mode == XINotifyUngrab && found != c.windows.end())
      captureLost(*found->second);
  }
  x.XFreeEventData(c.display, &cookie);
}

void handleEvent(Connection& c, XEvent& event) {
  if (event.type == GenericEvent && event.xcookie.extension == c.xiOpcode) {
    pointerEvent(c, event.xcookie);
    return;
  }
  noteTime(c, event);
  if (event.type == PropertyNotify && event.xproperty.window == c.root) {
    if (event.xproperty.atom == c.atoms.resourceManager) scaleChanged(c);
    return;
  }
  if (event.type == MappingNotify) {
    // A changed keyboard map (another layout, or a program that binds a spare key code).
    x11::xlib().XRefreshKeyboardMapping(&event.xmapping);
    return;
  }
  if (event.type == SelectionRequest && !gSelectionHook) {
    refuseSelectionRequest(c, event.xselectionrequest);
    return;
  }
  if (c.xfixesEvent >= 0 && event.type == c.xfixesEvent + XFixesSelectionNotify) {
    if (gSelectionHook) gSelectionHook(event);
    return;
  }
  auto found = c.windows.find(event.xany.window);
  if (found == c.windows.end()) {
    // Requests, clears and the property changes of another program's window during an INCR
    // transfer to it.
    if ((event.type == SelectionRequest || event.type == SelectionClear ||
         event.type == PropertyNotify) &&
        gSelectionHook)
      gSelectionHook(event);
    return;
  }
  X11Window& w = *found->second;
  switch (event.type) {
    case KeyPress:
      keyPress(c, w, event.xkey);
      break;
    case KeyRelease:
      keyRelease(c, w, event.xkey);
      break;
    case ButtonPress:
      buttonPress(w, event.xbutton);
      break;
    case ButtonRelease:
      buttonRelease(w, event.xbutton);
      break;
    case MotionNotify:
      motion(c, w, event.xmotion);
      break;
    case LeaveNotify:
      if (event.xcrossing.mode == NotifyNormal) push(w, ieMouseLeave);
      // After a release of ours the count is 0 already: this one ends a grab without it.
      if (event.xcrossing.mode == NotifyUngrab) captureLost(w);
      break;
    case FocusIn:
      if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab) break;
      if (event.xfocus.detail == NotifyPointer) break;
      if (w.inputContext) x11::xlib().XSetICFocus(static_cast<XIC>(w.inputContext));
      push(w, ieFocusGained);
      break;
    case FocusOut:
      // Another program grabbed the keyboard (a locker, a launcher): a held button's release
      // may never come, so it counts as released.
      if (event.xfocus.mode == NotifyGrab) captureLost(w);
      if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab) break;
      if (event.xfocus.detail == NotifyPointer) break;
      if (w.inputContext) x11::xlib().XUnsetICFocus(static_cast<XIC>(w.inputContext));
      w.keysDown.reset();
      cancelTouches(w.gestures);
      push(w, ieFocusLost);
      break;
    case ConfigureNotify:
      resized(w, event.xconfigure.width, event.xconfigure.height);
      break;
    case Expose:
      // One event for the last of a run of uncovered rectangles.
      if (event.xexpose.count == 0) exposures().fetch_add(1, std::memory_order_relaxed);
      break;
    case UnmapNotify:
      // The window manager unmaps an iconified window: a size of 0 x 0, as Windows reports. The
      // server ends the grab of a window that is no longer viewable.
      w.iconic = true;
      captureLost(w);
      resized(w, 0, 0);
      break;
    case MapNotify:
      if (w.iconic) {
        w.iconic = false;
        Window root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        if (x11::xlib().XGetGeometry(c.display, w.native, &root, &x, &y, &width, &height, &border,
                                     &depth))
          resized(w, width, height);
      }
      break;
    case ClientMessage:
      clientMessage(c, w, event.xclient);
      break;
    case SelectionNotify:
      if (!x11::handleDropSelection(c, w, event.xselection) && gSelectionHook)
        gSelectionHook(event);
      break;
    case SelectionRequest:
    case SelectionClear:
    case PropertyNotify:
      if (gSelectionHook) gSelectionHook(event);
      break;
    default:
      break;
  }
}

}  // namespace

namespace x11 {

std::uint8_t keyModsOfState(unsigned state) {
  std::uint8_t mods = 0;
  if (state & ShiftMask) mods |= keyModShift;
  if (state & ControlMask) mods |= keyModCtrl;
  if (state & Mod1Mask) mods |= keyModAlt;
  if (state & Mod4Mask) mods |= keyModSuper;
  return mods;
}

bool readScrollValuators(Connection& c) {
  c.scrollValuators.clear();
  c.directTouchDevices.clear();
  const XiFunctions& f = xi();
  if (c.xiOpcode < 0) return false;
  int count = 0;
  XIDeviceInfo* devices = f.XIQueryDevice(c.display, XIAllDevices, &count);
  bool any = false;
  for (int i = 0; devices && i < count; ++i) {
    for (int k = 0; k < devices[i].num_classes; ++k) {
      if (devices[i].classes[k]->type == XITouchClass &&
          reinterpret_cast<XITouchClassInfo*>(devices[i].classes[k])->mode == XIDirectTouch)
        c.directTouchDevices.insert(devices[i].deviceid);
      if (devices[i].classes[k]->type != XIScrollClass) continue;
      auto* scroll = reinterpret_cast<XIScrollClassInfo*>(devices[i].classes[k]);
      ScrollValuator axis;
      axis.number = scroll->number;
      axis.vertical = scroll->scroll_type == XIScrollTypeVertical;
      axis.increment = scroll->increment;
      c.scrollValuators[devices[i].deviceid].push_back(axis);
      any = true;
    }
  }
  if (devices) f.XIFreeDeviceInfo(devices);
  return any;
}

void selectPointerEvents(Connection& c, Window window, bool pointer, bool touch) {
  // Selected here, pointer events replace the core button, motion and crossing events of the
  // window, and touch events the server's pointer emulation of a touch screen.
  if (!pointer && !touch) return;
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  if (pointer) {
    XISetMask(bits, XI_Motion);
    XISetMask(bits, XI_ButtonPress);
    XISetMask(bits, XI_ButtonRelease);
    XISetMask(bits, XI_Enter);
    XISetMask(bits, XI_Leave);
  }
  if (touch) {
    XISetMask(bits, XI_TouchBegin);
    XISetMask(bits, XI_TouchUpdate);
    XISetMask(bits, XI_TouchEnd);
  }
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  xi().XISelectEvents(c.display, window, &mask, 1);
}

}  // namespace x11

void setSelectionEventHook(std::function<void(const _XEvent&)> hook) {
  gSelectionHook = std::move(hook);
}

namespace x11 {

void dispatchPending(Connection& c) {
  const x11::XlibFunctions& x = x11::xlib();
  while (x.XPending(c.display) > 0) {
    XEvent event;
    x.XNextEvent(c.display, &event);
    // The input method takes what belongs to a dead key or a Compose sequence.
    if (x.XFilterEvent(&event, None)) continue;
    handleEvent(c, event);
  }
}

}  // namespace x11

std::int64_t windowExposures() { return exposures().load(std::memory_order_relaxed); }

namespace {

bool isInput(InputEventKind kind) {
  switch (kind) {
    case ieResize:
    case ieFocusGained:
    case ieFocusLost:
    case ieMouseLeave:
    case ieScaleChanged:
    case ieCaptureLost:
      return false;
    default:
      return true;
  }
}

}  // namespace

std::vector<InputEvent> pumpNativeWindow(X11Window& w) {
  if (Connection* c = x11::openConnection()) x11::dispatchPending(*c);
  GestureRecognizer& g = w.gestures;
  g.scale = w.scale;
  double now = elapsedSeconds();
  repeatLastTouch(g, now);
  std::vector<InputEvent> touch = gestureTick(g, now);
  std::vector<InputEvent> events = std::exchange(w.events, {});
  events.insert(events.end(), std::make_move_iterator(touch.begin()),
                std::make_move_iterator(touch.end()));
  return events;
}

void waitForNativeInput(X11Window& w, double milliseconds) {
  const GestureRecognizer& g = w.gestures;
  if (g.state != gsIdle || !g.touches.empty() || g.repeatPending || !g.deferred.empty() ||
      !g.events.empty() || g.flingVelocity != 0 || g.leaveCountdown > 0)
    milliseconds = std::min(milliseconds, 4.0);
  if (!w.events.empty() || !(milliseconds > 0)) return;
  const int timeout = static_cast<int>(std::ceil(std::min(milliseconds, 1e9)));
  Connection* c = x11::openConnection();
  if (!c) {
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout));
    return;
  }
  const x11::XlibFunctions& x = x11::xlib();
  // XPending sends what is queued and reads what has come; nothing then is left unread.
  if (x.XPending(c->display) > 0) return;
  pollfd fd{x.XConnectionNumber(c->display), POLLIN, 0};
  ::poll(&fd, 1, timeout);
}

void serveWindowsWhileBlocked() {
  Connection* c = x11::openConnection();
  if (!c) return;
  struct Held {
    X11WindowRef window;
    std::size_t queued;
    bool enabled;
  };
  std::vector<Held> held;
  for (auto& [id, w] : c->windows) {
    held.push_back({w, w->events.size(), w->enabled});
    w->enabled = false;
  }
  x11::dispatchPending(*c);
  for (Held& h : held) {
    X11Window& w = *h.window;
    w.enabled = h.enabled;
    std::vector<InputEvent> kept(w.events.begin(), w.events.begin() + h.queued);
    for (std::size_t i = h.queued; i < w.events.size(); ++i)
      if (!isInput(w.events[i].kind)) kept.push_back(std::move(w.events[i]));
    w.events = std::move(kept);
  }
}

}  // namespace torlen
