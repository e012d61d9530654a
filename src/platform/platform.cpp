/*
 * Carries the program's window calls over to X11 and the desktop. Most functions forward to the
 * native window when there is one and otherwise do nothing or return a neutral value. State flows
 * back through pollWindowEvents, which drains the native events, drops those a modal child blocks
 * and records size, pointer, focus, scale and close requests in OsWindow. A window with a parent
 * uses the parent's clipboard window and leaves the first-present hook alone.
 */
#include "platform/platform.h"

#include "base/errors.h"
#include "platform/desktop/desktop.h"
#include "platform/x11/x11.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

namespace torlen {

namespace {

// Set during static initialization, so elapsedSeconds counts from about the program's start; the
// steady clock ignores changes to the system time.
const std::chrono::steady_clock::time_point gStart = std::chrono::steady_clock::now();
std::function<void()> gAfterFirstPresent;

// Kinds that are dropped silently behind a modal child. Resize, scale and focus events must pass,
// or the window's recorded state would fall behind, and so must ieCaptureLost, which ends held
// buttons.
bool blockedByModal(InputEventKind kind) {
  switch (kind) {
    case ieMouseMove:
    case ieMouseUp:
    case ieWheel:
    case ieKeyUp:
    case ieText:
    case ieFileDrop:
    case ieTouchScroll:
    case ieRotate:
      return true;
    default:
      return false;
  }
}

// The clipboard's owner and requestor: the window's owner when it has one.
X11Window* clipboardWindow(OsWindow& w) {
  // A selection in X11 belongs to a window and ends with it, so text copied in a child window is
  // held by the parent and outlives the child. Only one level of parents is followed.
  OsWindow& main = w.parent ? *w.parent : w;
  return main.native && main.native->native ? main.native.get() : nullptr;
}

// Input that, on a window behind a modal child, brings the child to the front.
bool activatesModal(InputEventKind kind) {
  return kind == ieClose || kind == ieMouseDown || kind == ieDoubleClick || kind == ieKeyDown;
}

}  // namespace

OsWindowRef openOsWindow(std::string_view title, int width, int height, bool maximized) {
  auto w = std::make_shared<OsWindow>();
  w->title = title;
  // The native window may get another size than asked for, so size and scale are read back from
  // it.
  w->native = createNativeWindow(title, width, height, maximized);
  w->width = w->native->width;
  w->height = w->native->height;
  w->scale = w->native->scale;
  return w;
}

OsWindowRef openChildOsWindow(const OsWindowRef& parent, std::string_view title, int width,
                              int height, const OsWindowRef& above) {
  auto w = std::make_shared<OsWindow>();
  w->title = title;
  w->parent = parent;
  w->scale = parent->scale;
  // Checked before the native call, which needs the parent's window; parent itself must not be
  // null.
  if (!parent->native) throw OSError("the owner window has no native window");
  w->native =
      createChildWindow(parent->native, title, width, height, above ? above->native : nullptr);
  w->width = w->native->width;
  w->height = w->native->height;
  w->scale = w->native->scale;
  return w;
}

void waitForWindowInput(OsWindow& w, double milliseconds) {
  if (w.native) {
    waitForNativeInput(*w.native, milliseconds);
  } else if (milliseconds > 0) {
    // Sleeping keeps a caller's loop from spinning when there is no window to wait on. The cap of
    // 1e9 ms, about 11.6 days, is 1e18 ns and still fits a 64-bit nanosecond count.
    std::this_thread::sleep_for(
        std::chrono::duration<double, std::milli>(std::min(milliseconds, 1e9)));
  }
}

WindowKeyWatch watchWindowKeys(OsWindow& w, std::vector<KeyCode> keys,
                               std::function<void(KeyCode, std::uint8_t)> onKey) {
  if (!w.native) return nullptr;
  return watchNativeKeys(*w.native, std::move(keys), std::move(onKey));
}

void closeOsWindow(OsWindow& w) {
  if (!w.native) return;
  // Must come before the destruction: the clipboard's content is served by this window and would
  // vanish with it.
  handClipboardToManager(*w.native);
  destroyNativeWindow(*w.native);
}

std::vector<InputEvent> pollWindowEvents(OsWindow& w) {
  std::vector<InputEvent> events;
  if (w.native) events = pumpNativeWindow(*w.native);
  // The lock keeps the child alive until the function returns; a child already gone counts as
  // none.
  OsWindowRef child = w.modalChild.lock();
  if (child && !events.empty()) {
    bool raise = false;
    std::vector<InputEvent> kept;
    for (InputEvent& e : events) {
      // These events are taken out as well as raising the child. A batch of ieMouseMove,
      // ieMouseDown and ieResize leaves just ieResize, and the child is raised once.
      if (activatesModal(e.kind))
        raise = true;
      else if (!blockedByModal(e.kind))
        kept.push_back(std::move(e));
    }
    events = std::move(kept);
    if (raise && child->native) raiseNativeWindow(*child->native);
  }
  // Runs on the filtered list, so a blocked ieClose does not set closeRequested here and blocked
  // mouse moves leave the pointer position as it was.
  for (const InputEvent& e : events) {
    switch (e.kind) {
      case ieClose:
        w.closeRequested = true;
        break;
      case ieResize:
        w.width = e.width;
        w.height = e.height;
        break;
      case ieMouseMove:
      case ieMouseDown:
      case ieMouseUp:
      case ieWheel:
      case ieTouchScroll:
      case ieRotate:
        w.pointerX = e.x;
        w.pointerY = e.y;
        break;
      case ieFocusGained:
        w.focused = true;
        break;
      case ieFocusLost:
        w.focused = false;
        break;
      case ieScaleChanged:
        w.scale = e.scale;
        break;
      default:
        break;
    }
  }
  // The request is moved, not copied: with the native flag reset, a caller that clears
  // closeRequested does not see the same request again at the next poll.
  if (w.native && w.native->closeRequested) {
    w.closeRequested = true;
    w.native->closeRequested = false;
  }
  return events;
}

void presentWindow(OsWindow& w) {
  if (w.native) swapNativeWindow(*w.native);
  // The exchange empties the hook before calling it, so it runs once, and a new hook set from
  // inside it is not lost.
  if (!w.parent && gAfterFirstPresent) std::exchange(gAfterFirstPresent, nullptr)();
}

bool windowShowsParts(const OsWindow& w) { return w.native && nativeCopiesSubBuffer(*w.native); }

void presentWindowRects(OsWindow& w, std::span<const WindowRect> rects) {
  if (!w.native) return;
  for (const WindowRect& r : rects)
    copyNativeSubBuffer(*w.native, static_cast<int>(r.x), static_cast<int>(r.y),
                        static_cast<int>(r.width), static_cast<int>(r.height));
  // One flush after the last rectangle covers all the copies.
  flushNativeCopies();
  // The first frame may come by this path instead of presentWindow, so the hook is run here too.
  if (!w.parent && gAfterFirstPresent) std::exchange(gAfterFirstPresent, nullptr)();
}

void makeWindowCurrent(OsWindow& w) {
  if (w.native) makeNativeWindowCurrent(*w.native);
}

// Goes by the size last recorded: 1 x 600 counts as minimized, 2 x 2 does not.
bool isMinimized(const OsWindow& w) { return w.width < 2 || w.height < 2; }

double elapsedSeconds() {
  auto since = std::chrono::steady_clock::now() - gStart;
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()) /
         1e9;
}

std::string windowTitle(const OsWindow& w) { return w.title; }

void setWindowTitle(OsWindow& w, std::string_view title) {
  // An unchanged title costs no native call, so callers may set it as often as they like.
  if (title == w.title) return;
  w.title = title;
  if (w.native) setNativeTitle(*w.native, title);
}

// Only the PNG is used; the size and the raw pixels are ignored.
void setWindowIcon(OsWindow& w, int, int, std::span<const std::uint8_t>,
                   std::span<const std::uint8_t> png) {
  if (w.native) setNativeIcon(*w.native, png);
}

void setCursor(OsWindow& w, CursorShape shape) {
  if (shape == w.cursor) return;
  w.cursor = shape;
  if (w.native) setNativeCursor(*w.native, shape);
}

void bringToFront(OsWindow& w) {
  if (w.native) raiseNativeWindow(*w.native);
}

bool hasInputFocus(const OsWindow& w) {
  // Asks the native window directly, since w.focused is only as recent as the last poll; the field
  // serves when there is no native window.
  return w.native ? nativeHasInputFocus(*w.native) : w.focused;
}

std::function<void()> bringToFrontCallback(const OsWindowRef& w) {
  // The copied reference keeps the OsWindow alive for as long as the callback exists.
  return [w] { bringToFront(*w); };
}

void restoreWindow(OsWindow& w) {
  if (w.native) restoreNativeWindow(*w.native);
}

OsWindowRef modalChild(const OsWindow& w) { return w.modalChild.lock(); }

void setModalChild(OsWindow& w, const OsWindowRef& child) {
  if (child == w.modalChild.lock()) return;
  w.modalChild = child;
  // Any child disables input to the native window, and null enables it again.
  if (w.native) enableNativeWindow(*w.native, child == nullptr);
}

void setDarkTitleBar(OsWindow& w, bool dark) {
  if (w.native) setNativeThemeVariant(*w.native, dark);
}

void setThemePreference(OsWindow&, int) {}
bool systemPrefersDark() { return desktopPrefersDark(); }
bool systemThemeReadable() { return desktopThemeReadable(); }
bool supportsMultipleWindows() { return true; }

void textInputActive(OsWindow& w, bool active) {
  if (active) ++w.textInputRequests;
}

int textInputChanged(OsWindow& w) { return static_cast<int>(++w.textInputRequests); }

void setTextInputState(OsWindow& w, std::string_view text, std::int64_t value, void* data) {
  w.inputText = text;
  w.inputValue = value;
  // Stored as a bare pointer: ownership stays with the caller.
  w.inputData = data;
}

void flushTextInput(OsWindow&) {}

void setTouchRegionTest(OsWindow& w, std::function<bool(double x, double y)> test) {
  // The test goes to the native window's gesture recognizer, so without a native window it is
  // dropped.
  if (w.native) w.native->gestures.scrollTest = std::move(test);
}

bool setKeepAwake(OsWindow& w, bool on, std::string_view reason, std::int64_t, std::int64_t,
                  int mode) {
  // Switching off is passed on as mode 0, and a missing native window as id 0.
  return setKeepAwakeMode(on ? mode : 0, reason, w.native ? w.native->native : 0);
}

void setClipboardText(OsWindow& w, std::string_view text) {
  if (X11Window* native = clipboardWindow(w)) setNativeClipboardText(*native, text);
}

std::string getClipboardText(OsWindow& w) {
  X11Window* native = clipboardWindow(w);
  return native ? nativeClipboardText(*native) : "";
}

bool clipboardHasFiles(OsWindow& w) {
  X11Window* native = clipboardWindow(w);
  return native && nativeClipboardHasFiles(*native);
}

bool clipboardHasImage(OsWindow& w) {
  X11Window* native = clipboardWindow(w);
  return native && nativeClipboardHasImage(*native);
}

bool clipboardHasSvg(OsWindow& w) {
  X11Window* native = clipboardWindow(w);
  return native && nativeClipboardHasSvg(*native);
}

void clearClipboard(OsWindow& w) {
  if (X11Window* native = clipboardWindow(w)) clearNativeClipboard(*native);
}

std::vector<std::string> clipboardFiles(OsWindow& w) {
  X11Window* native = clipboardWindow(w);
  return native ? nativeClipboardFiles(*native) : std::vector<std::string>{};
}

std::vector<std::uint8_t> clipboardImage(OsWindow& w) {
  X11Window* native = clipboardWindow(w);
  if (!native) return {};
  std::string bytes = nativeClipboardImage(*native);
  // The bytes are copied unchanged from the string, so an empty string gives an empty vector.
  return {bytes.begin(), bytes.end()};
}

std::string clipboardSvg(OsWindow& w) {
  X11Window* native = clipboardWindow(w);
  return native ? nativeClipboardSvg(*native) : "";
}

void reportFatal(std::string_view where, std::string_view message) {
  // The line first: the box waits for the user, and the run may end before anyone closes it.
  std::string line = "Torlen: " + std::string(where) + ": " + std::string(message) + "\n";
  // Written by length, so percent signs or zero bytes in the message go out as they are.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  showErrorBox(where, message);
}

std::string platformName() { return "X11"; }
void platformStartHook() {}
std::string restoreRecentPath(std::string_view path) { return std::string(path); }

// Replaces a hook still waiting; an empty function cancels it. Set after the first frame, it runs
// at the next present of a window without a parent.
void setAfterFirstPresent(std::function<void()> hook) { gAfterFirstPresent = std::move(hook); }

}  // namespace torlen
