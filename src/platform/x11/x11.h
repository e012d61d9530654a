#pragma once

// Native windows on X11: the main window with its OpenGL 3.3 core context, extra windows that
// draw with it, their input events, cursors, icons and an error message box.

#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/window_surface.h"
#include "platform/cursor_shape.h"
#include "platform/gestures/gestures.h"
#include "platform/input_event.h"

union _XEvent;

namespace torlen {

// One native window. Held by its OsWindow and by the handle table, which lets go of it in
// destroyNativeWindow; after that the record keeps its last values and native calls on it do
// nothing.
struct X11Window {
  unsigned long native = 0;     // the X window; 0 once destroyed
  unsigned long glxWindow = 0;  // its GLX drawable; 0 under Vulkan
  WindowSurface surface;        // the Vulkan presentation surface; nil under OpenGL
  void* glContext = nullptr;    // the window's GLXContext; an extra window holds the main one's
  std::int64_t width = 0, height = 0;  // client size in physical pixels
  double scale = 1.0;                  // display scale, dots per inch / 96
  bool closeRequested = false;         // set by a close request; read and cleared by the poll
  std::vector<InputEvent> events;      // waiting for the next pump
  std::map<CursorShape, unsigned long> cursorCache;
  unsigned long cursor = 0;  // shown over the client area
  std::int64_t captureCount = 0;
  bool sharesContext = false;                // extra windows: the context is not theirs to delete
  std::int64_t minWidth = 0, minHeight = 0;  // smallest client size; 0 means 640 x 480
  GestureRecognizer gestures;
  double touchClock = 0;  // platform-clock seconds at server time 0, set by each first contact

  void* inputContext = nullptr;  // XIC on the locale's input method; nil without one
  struct Click {
    std::uint8_t button = 0;  // 0: the next press starts a new count
    unsigned long time = 0;
    double x = 0, y = 0;
  } lastPress;
  std::bitset<256> keysDown;  // X key codes held
  struct Drop {
    unsigned long source = 0;  // the XDND source window; 0 when no drag is over us
    int version = 0;
    bool offersUriList = false;
    unsigned long time = 0;
  } drop;
  bool enabled = true;
  bool iconic = false;  // unmapped by the window manager
  // The client size at the GLX drawable's making or its last buffer swap: the size Mesa's
  // software drawables last read, as they read it again at a swap only.
  std::int64_t swappedWidth = 0, swappedHeight = 0;
};

using X11WindowRef = std::shared_ptr<X11Window>;

// The main window; width and height are the wanted client size in 96-dpi units. Raises
// OSError ("cannot open the X display", "window size W x H is outside 1 to 32767 pixels") or
// GpuStartError (no OpenGL for the window, the driver check's reason, or no Vulkan surface).
X11WindowRef createNativeWindow(std::string_view title, int width, int height, bool maximized);
// An extra top-level window owned by owner, drawn with the owner's context, which the window
// manager keeps above above (the owner when none is given). Raises OSError.
X11WindowRef createChildWindow(const X11WindowRef& owner, std::string_view title, int width,
                               int height, const X11WindowRef& above = nullptr);
void destroyNativeWindow(X11Window& w);
void makeNativeWindowCurrent(X11Window& w);
void swapNativeWindow(X11Window& w);
// The window can show parts of its back buffer (GLX_MESA_copy_sub_buffer); false under Vulkan.
bool nativeCopiesSubBuffer(X11Window& w);
// Shows one rectangle of the back buffer, pixels from the bottom-left corner; the back buffer
// keeps its picture.
void copyNativeSubBuffer(X11Window& w, int x, int y, int width, int height);
// Sends what the copies asked to the X server.
void flushNativeCopies();
void raiseNativeWindow(X11Window& w);
// Whether the X server gives the keyboard to this window now (a round trip).
bool nativeHasInputFocus(X11Window& w);
void restoreNativeWindow(X11Window& w);
void enableNativeWindow(X11Window& w, bool enabled);
void setNativeTitle(X11Window& w, std::string_view title);
// Empty or undecodable PNG bytes leave the icon as it was.
void setNativeIcon(X11Window& w, std::span<const std::uint8_t> png);
void setNativeCursor(X11Window& w, CursorShape shape);
// A message window with an OK button of the program's own; blocks until it is closed. Without
// a display nothing is shown.
void showErrorBox(std::string_view caption, std::string_view text);

// The OpenGL entry-point resolver: a function pointer, or nil.
using GlProc = void (*)();
GlProc glProcAddress(const char* name);

// Watches w's key presses on an X connection and a thread of their own (x11_key_watch.cpp):
// onKey(key, modifiers) runs on that thread when one of keys is pressed (a held key's repeats
// not again), while the UI thread may be busy with a frame; the window still gets the key in
// its own events. Letting go of the handle ends the thread. Nil when no connection opens.
struct X11KeyWatch;
std::shared_ptr<X11KeyWatch> watchNativeKeys(X11Window& w, std::vector<KeyCode> keys,
                                             std::function<void(KeyCode, std::uint8_t)> onKey);
// Empties the X queue (events of every window go to their own queues) and returns w's events.
std::vector<InputEvent> pumpNativeWindow(X11Window& w);
// Returns when the X connection has input or the time has passed; within 4 ms while w's touch
// recognizer is under way, as it makes events from the time alone.
void waitForNativeInput(X11Window& w, double milliseconds);

// Serves the X connection while a blocking dialog is open: pings and selection requests are
// answered and size changes queue as usual; input to the program's windows, close requests
// included, is dropped (Windows keeps the owner of such a dialog disabled).
void serveWindowsWhileBlocked();

// Selection traffic that is not a drop's (requests, clears, notifications, INCR property
// changes) goes to this hook, which the clipboard installs. Without it a request is refused.
void setSelectionEventHook(std::function<void(const _XEvent&)> hook);

// The CLIPBOARD selection, with w (the main window, or the owner of an extra one) as owner and
// requestor (x11_clipboard.cpp). A read waits for the owner at most 2 seconds while the
// connection is served, takes INCR transfers whole, and gives the empty result past 256 MiB.
// The text is cut at its first NUL; text read from others is UTF-8 with U+FFFD for bad bytes.
void setNativeClipboardText(X11Window& w, std::string_view text);
// Takes the clipboard with no content: other programs get nothing.
void clearNativeClipboard(X11Window& w);
std::string nativeClipboardText(X11Window& w);
std::vector<std::string> nativeClipboardFiles(X11Window& w);  // text/uri-list or a file manager's
std::string nativeClipboardImage(X11Window& w);               // PNG first, else BMP file bytes
std::string nativeClipboardSvg(X11Window& w);
// From the owner's TARGETS, read once per owner change.
bool nativeClipboardHasFiles(X11Window& w);
bool nativeClipboardHasImage(X11Window& w);
bool nativeClipboardHasSvg(X11Window& w);
// When w owns the clipboard, asks the desktop's clipboard manager to keep the content,
// waiting at most 1 second; called before w goes away.
void handClipboardToManager(X11Window& w);

// Tells the window manager which title-bar variant to draw (_GTK_THEME_VARIANT).
void setNativeThemeVariant(X11Window& w, bool dark);

// The X Display of the connection, opened on first use (for the Vulkan surface and the
// clipboard). Raises OSError when no display can be opened.
void* nativeDisplay();

}  // namespace torlen
