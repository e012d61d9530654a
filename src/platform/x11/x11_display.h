#pragma once

// The X connection and the tables of X functions, shared by the files of this folder only.
// The system headers are included for their types and constants; every function is called
// through a table filled by looking it up by name, so nothing links libX11 or libGL.

#include "platform/x11/x11.h"
#include "platform/x11/x11_steps.h"

#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

// X.h names a QueryBestSize class so; the program's cursor enumeration takes the name.
#undef CursorShape

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace torlen::x11 {

#define TORLEN_XLIB_FUNCTIONS(F)                                                                   \
  F(XOpenDisplay)                                                                                  \
  F(XCloseDisplay)                                                                                 \
  F(XSetErrorHandler)                                                                              \
  F(XSetIOErrorHandler)                                                                            \
  F(XGetErrorText)                                                                                 \
  F(XInternAtom) F(XCreateWindow) F(XCreateColormap) F(XDestroyWindow) F(XMapWindow) F(XMapRaised) \
      F(XRaiseWindow) F(XSetInputFocus) F(XResizeWindow) F(XGetGeometry) F(XChangeProperty) F(     \
          XDeleteProperty) F(XGetWindowProperty) F(XFree) F(XSetWMProtocols) F(XAllocSizeHints)    \
          F(XSetWMNormalHints) F(XAllocClassHint) F(XSetClassHint) F(XSetTransientForHint) F(      \
              XStoreName) F(XSelectInput) F(XPending) F(XNextEvent) F(XPeekEvent)                  \
              F(XCheckTypedWindowEvent) F(XFlush) F(XSync) F(XSendEvent) F(XConnectionNumber) F(   \
                  XDefineCursor) F(XCreateFontCursor) F(XCreateBitmapFromData)                     \
                  F(XCreatePixmapCursor) F(XFreePixmap) F(XFreeCursor) F(XFilterEvent) F(          \
                      XSetLocaleModifiers) F(XSupportsLocale) F(XOpenIM) F(XCloseIM) F(XCreateIC)  \
                      F(XDestroyIC) F(XSetICFocus) F(XUnsetICFocus) F(Xutf8LookupString)           \
                          F(XkbSetDetectableAutoRepeat) F(XkbKeycodeToKeysym)                      \
                              F(XkbKeysymToModifiers) F(XGetEventData) F(XFreeEventData)           \
                                  F(XQueryExtension) F(XConvertSelection) F(XTranslateCoordinates) \
                                      F(XLoadQueryFont) F(XFreeFont) F(XCreateGC) F(XFreeGC)       \
                                          F(XSetForeground) F(XSetFont) F(XDrawString) F(          \
                                              XFillRectangle) F(XDrawRectangle) F(XClearWindow)    \
                                              F(XTextWidth) F(XGetICValues) F(XLookupString)       \
                                                  F(XMoveResizeWindow) F(XRefreshKeyboardMapping)  \
                                                      F(XSetSelectionOwner) F(XGetSelectionOwner)  \
                                                          F(XMaxRequestSize)                       \
                                                              F(XExtendedMaxRequestSize) F(XGetInputFocus)

#define TORLEN_GLX_FUNCTIONS(F)                                                               \
  F(glXChooseFBConfig)                                                                        \
  F(glXGetVisualFromFBConfig)                                                                 \
  F(glXCreateNewContext)                                                                      \
  F(glXMakeContextCurrent)                                                                    \
  F(glXDestroyContext)                                                                        \
  F(glXSwapBuffers) F(glXGetProcAddressARB) F(glXQueryExtensionsString) F(glXGetClientString) \
      F(glXCreateWindow) F(glXDestroyWindow) F(glXGetCurrentContext) F(glXGetCurrentDrawable)

#define TORLEN_XI_FUNCTIONS(F) \
  F(XIQueryVersion) F(XISelectEvents) F(XIQueryDevice) F(XIFreeDeviceInfo)

#define TORLEN_XCURSOR_FUNCTIONS(F) F(XcursorLibraryLoadCursor)

#define TORLEN_XFIXES_FUNCTIONS(F) F(XFixesQueryExtension) F(XFixesSelectSelectionInput)

#define TORLEN_XRANDR_FUNCTIONS(F)                                                               \
  F(XRRQueryExtension)                                                                           \
  F(XRRQueryVersion) F(XRRGetScreenResourcesCurrent) F(XRRFreeScreenResources) F(XRRGetCrtcInfo) \
      F(XRRFreeCrtcInfo)

#define TORLEN_DECLARE_SLOT(name) decltype(&::name) name = nullptr;
struct XlibFunctions {
  TORLEN_XLIB_FUNCTIONS(TORLEN_DECLARE_SLOT)
};
struct GlxFunctions {
  TORLEN_GLX_FUNCTIONS(TORLEN_DECLARE_SLOT)
};
struct XiFunctions {
  TORLEN_XI_FUNCTIONS(TORLEN_DECLARE_SLOT)
};
struct XcursorFunctions {
  TORLEN_XCURSOR_FUNCTIONS(TORLEN_DECLARE_SLOT)
};
struct XfixesFunctions {
  TORLEN_XFIXES_FUNCTIONS(TORLEN_DECLARE_SLOT)
};
struct XrandrFunctions {
  TORLEN_XRANDR_FUNCTIONS(TORLEN_DECLARE_SLOT)
};
#undef TORLEN_DECLARE_SLOT

// The tables; libX11 and libGL are required, libXi and libXcursor optional (their tables stay
// empty when absent). Loading happens once; a required library or function that is missing
// ends the process as the loader says.
const XlibFunctions& xlib();
const GlxFunctions& glx();
const XiFunctions& xi();  // XIQueryVersion is nil when absent
const XcursorFunctions& xcursor();
const XfixesFunctions& xfixes();  // XFixesQueryExtension is nil when libXfixes is absent
const XrandrFunctions& xrandr();  // XRRQueryExtension is nil when libXrandr is absent
// The Xlib table when libX11 can be loaded, else nil; never ends the process (the error box
// uses it, also while the required libraries are being loaded).
const XlibFunctions* xlibIfAvailable();

struct Atoms {
  Atom wmProtocols, wmDeleteWindow, wmState, wmChangeState, netWmPing, netWmName, netWmPid,
      netWmIcon, netWmState, netWmStateMaxVert, netWmStateMaxHorz, netWmStateHidden,
      netActiveWindow, netSupported, utf8String, resourceManager, clipboard;
  Atom xdndAware, xdndEnter, xdndPosition, xdndStatus, xdndLeave, xdndDrop, xdndFinished,
      xdndSelection, xdndTypeList, xdndActionCopy, uriList, dropProperty;
  Atom targets, timestamp, incr, text, textPlainUtf8, clipboardManager, saveTargets,
      clipboardProperty, multiple, gtkThemeVariant;
};

// One X connection per process, served on the UI thread.
struct Connection {
  Display* display = nullptr;
  int screen = 0;
  Window root = 0;
  Atoms atoms{};
  XIM inputMethod = nullptr;
  int xiOpcode = -1;     // XInput 2.1 major opcode, -1 when not offered
  bool touch = false;    // XInput 2.2 is offered: touch events can be selected
  int xfixesEvent = -1;  // the XFixes event base, -1 when not offered
  // Pointer input comes through XInput 2.1 (smooth scrolling) when a device has scroll
  // valuators; else through the core events, whose buttons 4 to 7 are the wheel.
  bool smoothScroll = false;
  std::unordered_map<int, std::vector<ScrollValuator>> scrollValuators;  // by source device
  std::unordered_set<int> directTouchDevices;  // touch screens; touchpads are not among them
  GLXFBConfig fbConfig = nullptr;
  XVisualInfo* visual = nullptr;
  Colormap colormap = 0;
  Time lastEventTime = CurrentTime;
  double scale = 1.0;  // the desktop's display scale, from Xft.dpi
  unsigned numLockMask = 0;
  std::unordered_map<Window, X11WindowRef> windows;  // the handle table
};

// The connection, opened on first use (with the locale's input method and the root's
// property events). Raises OSError when no display can be opened.
Connection& connection();
// The connection when it is open, else nil; opens nothing.
Connection* openConnection();

// Installs the program's X error handlers (protocol errors are recorded or written once, a lost
// connection ends the program); connection() does this itself.
void installErrorHandlers(const XlibFunctions& x);

// Protocol errors: between beginErrorTrap and endErrorTrap they are counted, not written;
// endErrorTrap syncs and returns the first one's error code (0 when none).
void beginErrorTrap();
int endErrorTrap();

// The display scale the root's RESOURCE_MANAGER gives now.
double readDisplayScale(Connection& c);

// Reads a whole property; empty when it is absent or has another type (AnyPropertyType takes
// any). format receives its format (8, 16 or 32); 32-bit items come back as longs.
std::string readProperty(Window window, Atom property, Atom type, int* format = nullptr,
                         Atom* actualType = nullptr);

// The scroll valuators of every pointer device, read again (x11_events.cpp); true when one
// has any.
bool readScrollValuators(Connection& c);
// Selects a window's XInput 2 pointer events (smooth scrolling), touch events, or both.
void selectPointerEvents(Connection& c, Window window, bool pointer, bool touch);

// Sends a 32-bit client message about window `about` to `target`, with the event mask the
// receiver selects (NoEventMask: to the target's owner); errors of a vanished target are
// ignored.
void sendClientMessage(Connection& c, Window target, Window about, Atom type,
                       std::initializer_list<long> data, long mask = NoEventMask);

// Latin-1 for STRING-typed text (WM_NAME, the core font); other characters become '?'.
std::string latin1Of(std::string_view utf8);

// Handles every event waiting on the connection (x11_events.cpp).
void dispatchPending(Connection& c);
// The key modifiers (keyModShift ...) an event's state holds (x11_events.cpp).
std::uint8_t keyModsOfState(unsigned state);

// Sets the swap interval of w's drawable (x11_gl.cpp).
void setSwapInterval(Connection& c, X11Window& w, int interval);
// GLX_MESA_copy_sub_buffer for the window: whether it is offered, and one rectangle's copy
// (pixels from the bottom-left corner; nothing when not offered).
bool copiesSubBuffer(Connection& c, X11Window& w);
void copySubBuffer(Connection& c, X11Window& w, int x, int y, int width, int height);

}  // namespace torlen::x11
