#pragma once

// The platform interface: the only way the rest of the program reaches its windows and the
// desktop.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cursor_shape.h"
#include "platform/input_event.h"

namespace torlen {

// The native window and key watch of the X11 layer beneath (platform/x11/x11.h).
struct X11Window;
struct X11KeyWatch;

struct OsWindow;
using OsWindowRef = std::shared_ptr<OsWindow>;

// One window of the program. An OsWindow can exist without a native window (for the layers
// above, such as the UI's tests): its fields and bookkeeping work and native calls do nothing,
// as for one that outlives its native window.
struct OsWindow {
  std::shared_ptr<X11Window> native;
  std::int64_t width = 0, height = 0;  // client size in physical pixels
  double scale = 1.0;
  bool closeRequested = false;  // never cleared here
  double pointerX = 0, pointerY = 0;
  bool focused = true;
  CursorShape cursor = curArrow;
  std::string title;
  OsWindowRef parent;                  // the owner of an extra window; nil for the main window
  std::weak_ptr<OsWindow> modalChild;  // held weakly: the child holds its parent
  std::int64_t textInputRequests = 0;
  std::string inputText;
  std::int64_t inputValue = 0;
  void* inputData = nullptr;
};

// The main window; width and height in 96-dpi units. Passes on OSError and GpuStartError.
OsWindowRef openOsWindow(std::string_view title, int width, int height, bool maximized);
// An extra window owned by parent, drawn with its context, kept by the window manager above
// above (parent when it is nil; an extra window's dialog stays over it so). Passes on OSError.
OsWindowRef openChildOsWindow(const OsWindowRef& parent, std::string_view title, int width,
                              int height, const OsWindowRef& above = nullptr);
void closeOsWindow(OsWindow& w);
// The window's events since the last poll, in arrival order; while a modal child is open the
// owner's input is dropped and a click or close brings the child to the front.
std::vector<InputEvent> pollWindowEvents(OsWindow& w);
// Keys that must act when they are pressed, not when a frame gets to them: onKey(key,
// modifiers) runs on a thread of the watch's own for each press of one of keys in w (repeats
// left out), and w's events still carry the key. The watch lasts as long as its handle; nil
// without a native window or a second connection to the window system.
using WindowKeyWatch = std::shared_ptr<X11KeyWatch>;
WindowKeyWatch watchWindowKeys(OsWindow& w, std::vector<KeyCode> keys,
                               std::function<void(KeyCode, std::uint8_t)> onKey);
// Returns when input for any of the program's windows has come or the time has passed.
void waitForWindowInput(OsWindow& w, double milliseconds);
void presentWindow(OsWindow& w);
// A rectangle of a window's back buffer, in pixels from its bottom-left corner.
struct WindowRect {
  std::int64_t x = 0, y = 0, width = 0, height = 0;
};
// The window can show parts of a frame with presentWindowRects: its back buffer then keeps its
// picture from frame to frame, as long as presentWindow is not called.
bool windowShowsParts(const OsWindow& w);
// Shows these rectangles of the back buffer in the window, the rest showing what it did.
void presentWindowRects(OsWindow& w, std::span<const WindowRect> rects);
void makeWindowCurrent(OsWindow& w);
bool isMinimized(const OsWindow& w);
// Seconds on the monotonic clock since the platform layer started; any thread may call it.
double elapsedSeconds();
std::string windowTitle(const OsWindow& w);
void setWindowTitle(OsWindow& w, std::string_view title);
// Only the PNG bytes are used here.
void setWindowIcon(OsWindow& w, int width, int height, std::span<const std::uint8_t> rgba,
                   std::span<const std::uint8_t> png);
void setCursor(OsWindow& w, CursorShape shape);
void bringToFront(OsWindow& w);
// Whether the window has the keyboard now, asked of the window system: `focused` follows the
// focus events, which can be a poll behind. Without a native window, `focused`.
bool hasInputFocus(const OsWindow& w);
// bringToFront as a callback that holds the window.
std::function<void()> bringToFrontCallback(const OsWindowRef& w);
void restoreWindow(OsWindow& w);
OsWindowRef modalChild(const OsWindow& w);
void setModalChild(OsWindow& w, const OsWindowRef& child);
void setDarkTitleBar(OsWindow& w, bool dark);
void setThemePreference(OsWindow& w, int theme);
bool systemPrefersDark();
bool systemThemeReadable();
bool supportsMultipleWindows();
void textInputActive(OsWindow& w, bool active);
int textInputChanged(OsWindow& w);
void setTextInputState(OsWindow& w, std::string_view text, std::int64_t value, void* data);
void flushTextInput(OsWindow& w);
void setTouchRegionTest(OsWindow& w, std::function<bool(double x, double y)> test);
// The keep-awake mode (desktop/desktop.h) becomes mode when on, else 0; reason is shown by the
// desktop's inhibitor list. Returns whether the mode is in force.
bool setKeepAwake(OsWindow& w, bool on, std::string_view reason, std::int64_t a, std::int64_t b,
                  int mode);

// The system clipboard, owned and read through w's main window (w's owner for an extra window).
// Text is written; text, file lists, PNG or BMP images and SVG drawings are read. Nothing
// raises: what cannot be had is empty.
void setClipboardText(OsWindow& w, std::string_view text);
std::string getClipboardText(OsWindow& w);
bool clipboardHasFiles(OsWindow& w);
bool clipboardHasImage(OsWindow& w);
bool clipboardHasSvg(OsWindow& w);
// Empties the system clipboard, so that Paste takes the program's own.
void clearClipboard(OsWindow& w);
std::vector<std::string> clipboardFiles(OsWindow& w);
// PNG file bytes, or a BMP file; the caller tells them apart by their first bytes.
std::vector<std::uint8_t> clipboardImage(OsWindow& w);
std::string clipboardSvg(OsWindow& w);
// Opens an http, https or mailto URL, or the absolute path of an existing file or folder, with
// the desktop's handler (xdg-open), without waiting for it. An empty text opens nothing.
// Raises OSError "Torlen does not open links of this kind: " + scheme for anything else, and
// "cannot open links: xdg-open was not found" when the handler is missing.
void openUrl(std::string_view url);
// Writes "Torlen: " + where + ": " + message on standard error, then shows a message box with
// caption where and the message until the user closes it. The caller exits afterwards.
void reportFatal(std::string_view where, std::string_view message);
std::string platformName();
void platformStartHook();
std::string restoreRecentPath(std::string_view path);

// Called once after the main window's next present (the back-end choice learns that the main
// window has shown a frame); nil for none.
void setAfterFirstPresent(std::function<void()> hook);

}  // namespace torlen
