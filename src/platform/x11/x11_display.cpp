/*
 * Loads the X libraries at run time into tables of function pointers and keeps the process's
 * single X connection. The table accessors load their libraries on first use, and connection()
 * then opens the display, interns the atoms, picks an input method and probes the extensions
 * before it publishes the result in gConnection. The property and message helpers run their
 * requests inside an error trap, which relies on the error handler installed before the display
 * was opened. Tables, connection and trap state are plain globals without locks, so calls belong
 * on one thread. The display scale is parsed from resource text by a function that needs no
 * connection.
 */
#include "platform/x11/x11_display.h"

#include <unistd.h>

#include <X11/keysym.h>

#include <charconv>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/utf8.h"
#include "platform/system_library.h"
#include "platform/x11/x11_steps.h"

namespace torlen::x11 {

namespace {

XlibFunctions gXlib;
GlxFunctions gGlx;
XiFunctions gXi;
XcursorFunctions gXcursor;
XfixesFunctions gXfixes;
XrandrFunctions gXrandr;
bool gRequiredLoaded = false;
bool gXlibAvailable = false;
bool gXlibTried = false;
bool gOptionalTried = false;

// The slot macros take both the symbol name and the address to fill from one identifier, so they
// cannot drift apart: XFree gives {"XFree", &gXlib.XFree}. The trailing comma lets the expansions
// follow one another as list elements.
#define TORLEN_XLIB_SLOT(name) FunctionSlot{#name, reinterpret_cast<void**>(&gXlib.name)},
#define TORLEN_GLX_SLOT(name) FunctionSlot{#name, reinterpret_cast<void**>(&gGlx.name)},
#define TORLEN_XI_SLOT(name) FunctionSlot{#name, reinterpret_cast<void**>(&gXi.name)},
#define TORLEN_XCURSOR_SLOT(name) FunctionSlot{#name, reinterpret_cast<void**>(&gXcursor.name)},
#define TORLEN_XFIXES_SLOT(name) FunctionSlot{#name, reinterpret_cast<void**>(&gXfixes.name)},
#define TORLEN_XRANDR_SLOT(name) FunctionSlot{#name, reinterpret_cast<void**>(&gXrandr.name)},

LibrarySpec xlibSpec() { return {"libX11.so.6", {TORLEN_XLIB_FUNCTIONS(TORLEN_XLIB_SLOT)}}; }
LibrarySpec glxSpec() { return {"libGL.so.1", {TORLEN_GLX_FUNCTIONS(TORLEN_GLX_SLOT)}}; }
LibrarySpec xiSpec() { return {"libXi.so.6", {TORLEN_XI_FUNCTIONS(TORLEN_XI_SLOT)}}; }
LibrarySpec xfixesSpec() {
  return {"libXfixes.so.3", {TORLEN_XFIXES_FUNCTIONS(TORLEN_XFIXES_SLOT)}};
}
LibrarySpec xrandrSpec() {
  return {"libXrandr.so.2", {TORLEN_XRANDR_FUNCTIONS(TORLEN_XRANDR_SLOT)}};
}
LibrarySpec xcursorSpec() {
  return {"libXcursor.so.1", {TORLEN_XCURSOR_FUNCTIONS(TORLEN_XCURSOR_SLOT)}};
}

// The flags are set only after both libraries have loaded. While loading is still under way
// xlibIfAvailable() therefore sees gXlibAvailable as false and makes its own attempt at libX11.
void loadRequired() {
  if (gRequiredLoaded) return;
  const LibrarySpec libraries[] = {xlibSpec(), glxSpec()};
  loadRequiredLibraries(libraries);
  gRequiredLoaded = true;
  gXlibAvailable = true;
}

void loadOptional() {
  if (gOptionalTried) return;
  // Set before the attempts and never cleared, so a library that fails to load is not tried again.
  // The results are ignored here; callers find out by testing a table entry for null.
  gOptionalTried = true;
  loadOptionalLibrary(xiSpec());
  loadOptionalLibrary(xcursorSpec());
  loadOptionalLibrary(xfixesSpec());
  loadOptionalLibrary(xrandrSpec());
}

Connection* gConnection = nullptr;
int gTrapDepth = 0;
// The first error code since the outermost trap began, 0 when there was none. Later errors do not
// replace it, as they are often just consequences of the first.
int gTrappedCode = 0;
// Pairs of error code and major request code already written. The same error code from two
// different requests gives two lines, a repeat of either gives none.
std::set<std::pair<int, int>> gReportedErrors;

// Replaces Xlib's default handler, which would end the process on a protocol error. Xlib ignores
// the returned value.
int onXError(Display* display, XErrorEvent* error) {
  if (gTrapDepth > 0) {
    if (gTrappedCode == 0) gTrappedCode = error->error_code;
    return 0;
  }
  // Unexpected protocol errors are written once per kind, then only counted.
  if (!gReportedErrors.insert({error->error_code, error->request_code}).second) return 0;
  char text[256] = "";
  gXlib.XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "Torlen: display: X error %d (%s) in request %d.%d\n", error->error_code,
               text, error->request_code, error->minor_code);
  return 0;
}

// Xlib ends the process itself if this handler returns. Leaving through _exit skips exit handlers
// and static destructors, which could otherwise call X on the dead connection.
int onIOError(Display*) {
  static const char kLine[] = "Torlen: display: the connection to the X server was lost\n";
  ssize_t ignored = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
  (void)ignored;
  ::_exit(1);
}

// False means the atom is created when the server does not know it yet, so a name no other client
// has used still gets a valid atom.
Atom atom(Display* display, const char* name) { return gXlib.XInternAtom(display, name, False); }

// Each atom costs a round trip to the server, so this runs once per connection and the results are
// kept there. A field added to Atoms needs a line here too, or it stays 0, which is None.
Atoms internAtoms(Display* d) {
  Atoms a{};
  a.wmProtocols = atom(d, "WM_PROTOCOLS");
  a.wmDeleteWindow = atom(d, "WM_DELETE_WINDOW");
  a.wmState = atom(d, "WM_STATE");
  a.wmChangeState = atom(d, "WM_CHANGE_STATE");
  a.netWmPing = atom(d, "_NET_WM_PING");
  a.netWmName = atom(d, "_NET_WM_NAME");
  a.netWmPid = atom(d, "_NET_WM_PID");
  a.netWmIcon = atom(d, "_NET_WM_ICON");
  a.netWmState = atom(d, "_NET_WM_STATE");
  a.netWmStateMaxVert = atom(d, "_NET_WM_STATE_MAXIMIZED_VERT");
  a.netWmStateMaxHorz = atom(d, "_NET_WM_STATE_MAXIMIZED_HORZ");
  a.netWmStateHidden = atom(d, "_NET_WM_STATE_HIDDEN");
  a.netActiveWindow = atom(d, "_NET_ACTIVE_WINDOW");
  a.netSupported = atom(d, "_NET_SUPPORTED");
  a.utf8String = atom(d, "UTF8_STRING");
  a.resourceManager = atom(d, "RESOURCE_MANAGER");
  a.clipboard = atom(d, "CLIPBOARD");
  a.xdndAware = atom(d, "XdndAware");
  a.xdndEnter = atom(d, "XdndEnter");
  a.xdndPosition = atom(d, "XdndPosition");
  a.xdndStatus = atom(d, "XdndStatus");
  a.xdndLeave = atom(d, "XdndLeave");
  a.xdndDrop = atom(d, "XdndDrop");
  a.xdndFinished = atom(d, "XdndFinished");
  a.xdndSelection = atom(d, "XdndSelection");
  a.xdndTypeList = atom(d, "XdndTypeList");
  a.xdndActionCopy = atom(d, "XdndActionCopy");
  a.uriList = atom(d, "text/uri-list");
  a.dropProperty = atom(d, "TORLEN_DROP");
  a.targets = atom(d, "TARGETS");
  a.timestamp = atom(d, "TIMESTAMP");
  a.incr = atom(d, "INCR");
  a.text = atom(d, "TEXT");
  a.textPlainUtf8 = atom(d, "text/plain;charset=utf-8");
  a.clipboardManager = atom(d, "CLIPBOARD_MANAGER");
  a.saveTargets = atom(d, "SAVE_TARGETS");
  a.clipboardProperty = atom(d, "TORLEN_CLIPBOARD");
  a.multiple = atom(d, "MULTIPLE");
  a.gtkThemeVariant = atom(d, "_GTK_THEME_VARIANT");
  return a;
}

XIM openInputMethod(Display* d) {
  // The input method the user's XMODIFIERS names; when that server is not running, Xlib's own
  // (dead keys and Compose).
  gXlib.XSetLocaleModifiers("");
  // The modifiers must be set before this call, since Xlib picks the input method from them when
  // opening. The result is null when the second attempt fails as well.
  XIM im = gXlib.XOpenIM(d, nullptr, nullptr, nullptr);
  if (!im) {
    gXlib.XSetLocaleModifiers("@im=none");
    im = gXlib.XOpenIM(d, nullptr, nullptr, nullptr);
  }
  return im;
}

// The XInput major opcode when the server offers 2.1 or later, else -1; touch is set when it
// offers 2.2 (touch events). The client asks for 2.2 once: the server keeps the first version.
int xinputOpcode(Display* d, bool& touch) {
  touch = false;
  // Going through xi() loads the optional libraries, which is why gXi can be used directly below.
  if (!xi().XIQueryVersion) return -1;
  int opcode = 0, event = 0, error = 0;
  if (!gXlib.XQueryExtension(d, "XInputExtension", &opcode, &event, &error)) return -1;
  // These carry the wanted version in and the server's answer out. An answer of 2.0 gives -1, 2.1
  // gives the opcode without touch, and 2.2 gives both.
  int major = 2, minor = 2;
  if (gXi.XIQueryVersion(d, &major, &minor) != Success) return -1;
  if (major < 2 || (major == 2 && minor < 1)) return -1;
  // The test of minor alone is enough for major 2, because the line above has already turned away
  // lower major versions.
  touch = major > 2 || minor >= 2;
  return opcode;
}

// The server assigns extension event numbers at run time, so XFixes events are recognised by their
// offset from this base.
int xfixesEventBase(Display* d) {
  if (!xfixes().XFixesQueryExtension) return -1;
  int event = 0, error = 0;
  if (!gXfixes.XFixesQueryExtension(d, &event, &error)) return -1;
  return event;
}

}  // namespace

const XlibFunctions& xlib() {
  loadRequired();
  return gXlib;
}

const GlxFunctions& glx() {
  loadRequired();
  return gGlx;
}

const XiFunctions& xi() {
  loadOptional();
  return gXi;
}

const XcursorFunctions& xcursor() {
  loadOptional();
  return gXcursor;
}

const XfixesFunctions& xfixes() {
  loadOptional();
  return gXfixes;
}

const XrandrFunctions& xrandr() {
  loadOptional();
  return gXrandr;
}

// Tries libX11 at most once on its own, but a later successful loadRequired() still makes the
// table available through gXlibAvailable.
const XlibFunctions* xlibIfAvailable() {
  if (!gXlibAvailable && !gXlibTried) {
    gXlibTried = true;
    gXlibAvailable = loadOptionalLibrary(xlibSpec());
  }
  return gXlibAvailable ? &gXlib : nullptr;
}

Connection* openConnection() { return gConnection; }

void installErrorHandlers(const XlibFunctions& x) {
  x.XSetErrorHandler(onXError);
  x.XSetIOErrorHandler(onIOError);
}

Connection& connection() {
  if (gConnection) return *gConnection;
  const XlibFunctions& x = xlib();
  // Only the character type follows the user's locale, so numbers keep the C form.
  std::setlocale(LC_CTYPE, "");
  // Installed before the display is opened, so that errors from the very first requests already
  // reach these handlers.
  installErrorHandlers(x);
  Display* d = x.XOpenDisplay(nullptr);
  if (!d) {
    const char* name = std::getenv("DISPLAY");
    throw OSError(std::string("cannot open the X display") +
                  (name && *name ? std::string(" ") + name : std::string(" (DISPLAY is not set)")));
  }
  // Held locally until setup is done. Until then openConnection() returns null, and a helper that
  // calls connection() from here would start opening a second display.
  auto c = std::make_unique<Connection>();
  c->display = d;
  c->screen = DefaultScreen(d);
  c->root = RootWindow(d, c->screen);
  c->atoms = internAtoms(d);
  // Depends on the setlocale call above: without it Xlib would see the plain C locale. inputMethod
  // stays null when the locale is not supported.
  if (x.XSupportsLocale()) c->inputMethod = openInputMethod(d);
  // Held keys send presses only; a repeat is a press of a key already down.
  x.XkbSetDetectableAutoRepeat(d, True, nullptr);
  // Which modifier bit carries Num Lock depends on the keyboard mapping, so it is asked for rather
  // than assumed.
  c->numLockMask = x.XkbKeysymToModifiers(d, XK_Num_Lock);
  c->xiOpcode = xinputOpcode(d, c->touch);
  c->xfixesEvent = xfixesEventBase(d);
  if (c->xiOpcode >= 0) {
    c->smoothScroll = readScrollValuators(*c);
    // Devices that come, go or change their valuators.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_DeviceChanged);
    XISetMask(bits, XI_HierarchyChanged);
    XIEventMask mask{XIAllDevices, static_cast<int>(sizeof bits), bits};
    // Selected on the root for XIAllDevices, which hierarchy events require as they concern no
    // single device.
    gXi.XISelectEvents(d, c->root, &mask, 1);
  }
  // Changes of RESOURCE_MANAGER (Xft.dpi) arrive as root property events.
  x.XSelectInput(d, c->root, PropertyChangeMask);
  gConnection = c.release();
  // Must follow the assignment above, because readDisplayScale reaches readProperty, which calls
  // connection() again and has to find it open.
  gConnection->scale = readDisplayScale(*gConnection);
  return *gConnection;
}

void beginErrorTrap() {
  Connection* c = openConnection();
  // Errors of requests sent earlier arrive during this sync, before the depth rises, so an
  // outermost trap does not take the blame for them.
  if (c) gXlib.XSync(c->display, False);
  if (gTrapDepth++ == 0) gTrappedCode = 0;
}

int endErrorTrap() {
  Connection* c = openConnection();
  // X reports errors asynchronously, so this sync brings in those of the trapped requests while
  // the depth is still above 0. Nested traps share one code: an inner end returns the first error
  // since the outermost begin, and only the outermost end clears it.
  if (c) gXlib.XSync(c->display, False);
  int code = gTrappedCode;
  if (--gTrapDepth == 0) gTrappedCode = 0;
  return code;
}

// A window that has vanished gives an empty string, since its error is caught by the trap. format
// and actualType are written on failure too, as 0 and None if nothing came back.
std::string readProperty(Window window, Atom property, Atom type, int* format, Atom* actualType) {
  Connection& c = connection();
  Atom actual = None;
  int actualFormat = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  beginErrorTrap();
  // The length counts 32-bit units, and dividing LONG_MAX by 4 keeps it from overflowing when
  // turned into bytes. It asks for the whole property in one call.
  int status = gXlib.XGetWindowProperty(c.display, window, property, 0, LONG_MAX / 4, False, type,
                                        &actual, &actualFormat, &count, &after, &data);
  int error = endErrorTrap();
  std::string out;
  if (status == Success && error == 0 && data && actual != None &&
      (type == AnyPropertyType || actual == type)) {
    // Xlib hands out 32-bit items as longs, whatever their size. With 8-byte longs, three such
    // items fill 24 bytes, while three 16-bit items fill 6.
    std::size_t itemSize = actualFormat == 32 ? sizeof(long) : std::size_t(actualFormat / 8);
    out.assign(reinterpret_cast<const char*>(data), count * itemSize);
  }
  if (data) gXlib.XFree(data);
  if (format) *format = actualFormat;
  if (actualType) *actualType = actual;
  return out;
}

// data may hold at most five values, the room in data.l; those not given are sent as zero.
void sendClientMessage(Connection& c, Window target, Window about, Atom type,
                       std::initializer_list<long> data, long mask) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = about;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  int i = 0;
  for (long value : data) event.xclient.data.l[i++] = value;
  beginErrorTrap();
  gXlib.XSendEvent(c.display, target, False, mask, &event);
  endErrorTrap();
}

std::string latin1Of(std::string_view utf8) {
  std::string out;
  // The first 256 code points equal Latin-1, so U+00E9 becomes the byte E9, while U+20AC becomes
  // '?'.
  for (char32_t c : decodeUtf8(utf8)) out += c < 256 ? static_cast<char>(c) : '?';
  return out;
}

double readDisplayScale(Connection& c) {
  return scaleFromResources(readProperty(c.root, c.atoms.resourceManager, XA_STRING));
}

}  // namespace torlen::x11

namespace torlen {

// Reads lines of the form "key: value" and returns 1.0 when Xft.dpi does not occur.
// "Xft.dpi:\t144" gives 144 / 96 = 1.5.
double scaleFromResources(std::string_view resources) {
  constexpr std::string_view kBlank = " \t";
  double scale = 1.0;
  std::size_t at = 0;
  while (at < resources.size()) {
    std::size_t end = resources.find('\n', at);
    if (end == std::string_view::npos) end = resources.size();
    std::string_view line = resources.substr(at, end - at);
    at = end + 1;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    auto trim = [&](std::string_view s) {
      std::size_t first = s.find_first_not_of(kBlank);
      if (first == std::string_view::npos) return std::string_view();
      return s.substr(first, s.find_last_not_of(kBlank) - first + 1);
    };
    if (trim(key) != "Xft.dpi") continue;
    value = trim(value);
    double dpi = 0;
    // from_chars ignores the locale, so the decimal point is always a dot. The whole value must be
    // a number: "120px" stops at the p and gives 1.0, even if an earlier line was valid. The
    // accepted range limits the scale to 0.25 up to 25.
    auto [end2, ec] = std::from_chars(value.data(), value.data() + value.size(), dpi);
    // A later entry replaces an earlier one, as the resource database does.
    if (ec == std::errc() && end2 == value.data() + value.size() && dpi >= 24 && dpi <= 2400)
      scale = dpi / 96.0;
    else
      scale = 1.0;
  }
  return scale;
}

void* nativeDisplay() { return x11::connection().display; }

// Tells whether some active CRTC runs a mode with real timings. Whenever RandR 1.3 or the screen
// resources cannot be had, the answer is true; false needs a successful query that found no such
// mode.
bool displayRefreshes() {
  x11::Connection& c = x11::connection();
  const x11::XrandrFunctions& r = x11::xrandr();
  int event = 0, error = 0, major = 0, minor = 0;
  if (!r.XRRQueryExtension || !r.XRRQueryExtension(c.display, &event, &error) ||
      !r.XRRQueryVersion(c.display, &major, &minor) || (major == 1 && minor < 3))
    return true;
  // This call needs RandR 1.3, hence the version test above. It returns what the server already
  // knows without probing the outputs again.
  XRRScreenResources* resources = r.XRRGetScreenResourcesCurrent(c.display, c.root);
  if (!resources) return true;
  bool refreshes = false;
  for (int k = 0; k < resources->ncrtc && !refreshes; ++k) {
    XRRCrtcInfo* crtc = r.XRRGetCrtcInfo(c.display, resources, resources->crtcs[k]);
    if (!crtc) continue;
    for (int m = 0; m < resources->nmode; ++m) {
      const XRRModeInfo& mode = resources->modes[m];
      // A CRTC that is switched off has mode 0. The clock and both totals must be nonzero because
      // the refresh rate is dotClock / (hTotal * vTotal).
      if (crtc->mode != 0 && mode.id == crtc->mode && mode.dotClock > 0 && mode.hTotal > 0 &&
          mode.vTotal > 0)
        refreshes = true;
    }
    r.XRRFreeCrtcInfo(crtc);
  }
  r.XRRFreeScreenResources(resources);
  return refreshes;
}

}  // namespace torlen
