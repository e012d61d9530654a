/*
 * Creates, shows, drives and destroys the X windows that the program draws in through GLX or a
 * Vulkan surface. createNativeWindow makes the window that owns the GL context, and
 * createChildWindow borrows that context and the connection's framebuffer configuration, so it
 * needs an open owner. A new window is entered in the connection's window map at once, and a later
 * failing step has to undo that through giveUp or releaseNative. For each frame
 * makeNativeWindowCurrent comes before the drawing, and swapNativeWindow or copyNativeSubBuffer
 * shows the result. A native id of 0 marks a closed window, on which the calls that need the
 * server return without effect.
 */
#include <poll.h>
#include <unistd.h>

#include <X11/cursorfont.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "gpu/gpu_errors.h"
#include "gpu/graphics_api.h"
#include "imaging/png/png.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_gl.h"
#include "platform/x11/x11_steps.h"

namespace torlen {

namespace {

using x11::Connection;

// Read by makeWindow for each new window, so a change does not reach windows that already exist.
bool gPreferXInputPointer = false;

// waitForMap depends on StructureNotifyMask, without which no MapNotify would arrive. XSelectInput
// replaces a client's whole mask, so makeWindow passes this one again when it adds the input
// method's events.
constexpr long kEventMask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | EnterWindowMask | LeaveWindowMask |
                            FocusChangeMask | StructureNotifyMask | PropertyChangeMask |
                            ExposureMask;
// X's window size limit.
constexpr std::int64_t kMaxWindowSide = 32767;
// The largest icon sent (in pixels): its property stays well inside one request.
constexpr std::int64_t kMaxIconPixels = std::int64_t{1} << 20;

// Rounds toward zero: 641 at scale 1.25 is 801.25 and gives 801. The 64-bit result lets checkSize
// refuse a product that would not fit an int.
std::int64_t physicalSide(int side, double scale) {
  return static_cast<std::int64_t>(std::trunc(static_cast<double>(side) * scale));
}

// Runs before makeWindow, so a refused size leaves no window behind, and the later casts to
// unsigned cannot change the value.
void checkSize(std::int64_t width, std::int64_t height) {
  if (width < 1 || width > kMaxWindowSide || height < 1 || height > kMaxWindowSide)
    throw OSError("window size " + std::to_string(width) + " x " + std::to_string(height) +
                  " is outside 1 to 32767 pixels");
}

// Xlib takes format 32 data as an array of C long, even where long has 64 bits. The values must
// therefore be longs and not 32-bit integers.
void setCardinals(Connection& c, Window window, Atom property, Atom type,
                  const std::vector<long>& values, int mode = PropModeReplace) {
  x11::xlib().XChangeProperty(c.display, window, property, type, 32, mode,
                              reinterpret_cast<const unsigned char*>(values.data()),
                              static_cast<int>(values.size()));
}

// Writes the title twice: as UTF-8 for window managers that follow EWMH, and as Latin-1 in
// WM_NAME, whose STRING type cannot carry other characters.
void setTitleProperties(Connection& c, Window window, std::string_view title) {
  const x11::XlibFunctions& x = x11::xlib();
  x.XChangeProperty(c.display, window, c.atoms.netWmName, c.atoms.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
  std::string plain = x11::latin1Of(title);
  x.XChangeProperty(c.display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
}

// Waits for the window to be mapped (a window manager maps it after its own work); the
// MapNotify is taken from the queue, every other event stays.
void waitForMap(Connection& c, Window window) {
  const x11::XlibFunctions& x = x11::xlib();
  // Without a limit, a window manager that never maps the window would hang the caller. After five
  // seconds the wait ends silently and the caller goes on with the size the window has.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  XEvent event;
  while (!x.XCheckTypedWindowEvent(c.display, window, MapNotify, &event)) {
    if (std::chrono::steady_clock::now() > deadline) return;
    // Sleeps until the connection has data, but at most 20 ms, so that the deadline is checked on
    // a silent connection too.
    pollfd fd{x.XConnectionNumber(c.display), POLLIN, 0};
    ::poll(&fd, 1, 20);
  }
}

void readSize(Connection& c, X11Window& w) {
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  // If the query fails, the size from makeWindow stays. swappedWidth and swappedHeight are left
  // alone, so makeNativeWindowCurrent can notice that the window manager chose another size.
  if (x11::xlib().XGetGeometry(c.display, w.native, &root, &x, &y, &width, &height, &border,
                               &depth)) {
    w.width = width;
    w.height = height;
  }
}

// Frees what belongs to the X window itself and sends the destroy request. The GLX window and an
// owned context are not touched here: giveUp and destroyNativeWindow release them first, while the
// X window still exists.
void releaseNative(Connection& c, X11Window& w) {
  const x11::XlibFunctions& x = x11::xlib();
  if (w.inputContext) x.XDestroyIC(static_cast<XIC>(w.inputContext));
  w.inputContext = nullptr;
  for (auto& [shape, cursor] : w.cursorCache) x.XFreeCursor(c.display, cursor);
  w.cursorCache.clear();
  w.cursor = 0;
  Window window = w.native;
  w.native = 0;
  // The map may hold the last reference to w; keep holds the object until this function returns.
  // The count test stops operator[] from adding an empty entry for an unknown window.
  X11WindowRef keep = c.windows.count(window) ? c.windows[window] : nullptr;
  c.windows.erase(window);
  x.XDestroyWindow(c.display, window);
  x.XFlush(c.display);
}

// Undoes a half-made window and reports the failure as GpuStartError. It destroys the context
// outright, so it suits only a window that owns its context, never one from createChildWindow.
[[noreturn]] void giveUp(Connection& c, X11Window& w, const std::string& message) {
  const x11::GlxFunctions& g = x11::glx();
  if (w.glContext) {
    // GLX puts off destroying a context that is still current, so it is released first.
    g.glXMakeContextCurrent(c.display, None, None, nullptr);
    g.glXDestroyContext(c.display, static_cast<GLXContext>(w.glContext));
    w.glContext = nullptr;
  }
  if (w.glxWindow) g.glXDestroyWindow(c.display, w.glxWindow);
  w.glxWindow = 0;
  releaseNative(c, w);
  throw GpuStartError(message);
}

// Makes the window unmapped, with its properties, size hints and input selection in place, so that
// the window manager finds them when the window is mapped. With useGl, chooseFramebufferConfig
// must have succeeded before, as the visual and colormap come from it.
X11WindowRef makeWindow(Connection& c, std::int64_t width, std::int64_t height, bool useGl,
                        std::string_view title, std::int64_t minWidth, std::int64_t minHeight) {
  const x11::XlibFunctions& x = x11::xlib();
  Visual* visual = useGl ? c.visual->visual : DefaultVisual(c.display, c.screen);
  int depth = useGl ? c.visual->depth : DefaultDepth(c.display, c.screen);
  XSetWindowAttributes attributes{};
  // No background: the server never erases, every pixel comes from the frame loop.
  attributes.background_pixmap = None;
  // A visual or depth other than the parent's needs its own border pixel and colormap; the
  // inherited defaults would make the server refuse the window with BadMatch.
  attributes.border_pixel = 0;
  attributes.colormap = useGl ? c.colormap : DefaultColormap(c.display, c.screen);
  attributes.event_mask = kEventMask;
  // Xlib hands out a window id before the server has accepted the request, so a refusal shows only
  // through the error trap.
  x11::beginErrorTrap();
  Window window =
      x.XCreateWindow(c.display, c.root, 0, 0, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, depth, InputOutput, visual,
                      CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask, &attributes);
  int error = x11::endErrorTrap();
  if (!window || error) {
    if (window) x.XDestroyWindow(c.display, window);
    throw OSError("XCreateWindow failed: " + std::to_string(error), error);
  }
  auto w = std::make_shared<X11Window>();
  w->native = window;
  // The swapped size starts equal to the size asked for; makeNativeWindowCurrent compares the two
  // to find a resize.
  w->width = w->swappedWidth = width;
  w->height = w->swappedHeight = height;
  w->minWidth = minWidth;
  w->minHeight = minHeight;
  c.windows[window] = w;

  XClassHint* classHint = x.XAllocClassHint();
  classHint->res_name = const_cast<char*>("torlen");
  classHint->res_class = const_cast<char*>("TorlenWindowClass");
  x.XSetClassHint(c.display, window, classHint);
  x.XFree(classHint);
  setTitleProperties(c, window, title);
  // With WM_DELETE_WINDOW a close request arrives as a message; without it the window manager may
  // cut the whole connection. The ping lets it ask whether the program still responds.
  Atom protocols[] = {c.atoms.wmDeleteWindow, c.atoms.netWmPing};
  x.XSetWMProtocols(c.display, window, protocols, 2);
  setCardinals(c, window, c.atoms.netWmPid, XA_CARDINAL, {static_cast<long>(::getpid())});
  setCardinals(c, window, c.atoms.xdndAware, XA_ATOM, {5});
  XSizeHints* hints = x.XAllocSizeHints();
  // The flags tell the window manager which fields are filled in; without PMinSize it would ignore
  // the minimum.
  hints->flags = PMinSize;
  hints->min_width = static_cast<int>(minWidth);
  hints->min_height = static_cast<int>(minHeight);
  x.XSetWMNormalHints(c.display, window, hints);
  x.XFree(hints);

  // XInput pointer events are taken when smooth scrolling is there, or when they are preferred and
  // the extension was found (xiOpcode not negative).
  x11::selectPointerEvents(c, window, c.smoothScroll || (gPreferXInputPointer && c.xiOpcode >= 0),
                           c.touch);
  if (c.inputMethod) {
    XIC ic = x.XCreateIC(c.inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                         XNClientWindow, window, XNFocusWindow, window, nullptr);
    if (ic) {
      w->inputContext = ic;
      // An input method may need events that the window does not select. They are added to
      // kEventMask, since this call replaces the earlier selection.
      long filterMask = 0;
      x.XGetICValues(ic, XNFilterEvents, &filterMask, nullptr);
      x.XSelectInput(c.display, window, kEventMask | filterMask);
    }
  }
  return w;
}

// The order matters: a window manager may maximize or tile the window while mapping it, so a size
// read earlier could be only the one asked for.
void mapAndReadSize(Connection& c, X11Window& w) {
  x11::xlib().XMapWindow(c.display, w.native);
  waitForMap(c, w.native);
  readSize(c, w);
}

// Tries the cursor theme first and falls back to the X cursor font when the theme library or the
// themed cursor is not there. The caller owns the result; setNativeCursor caches it and
// releaseNative frees it.
Cursor loadCursor(Connection& c, CursorShape shape) {
  struct CursorName {
    const char* theme;
    unsigned font;
  };
  // Indexed by the CursorShape value, so the rows must keep the order of that enum up to curWait.
  static constexpr CursorName kNames[] = {
      {"default", XC_left_ptr},
      {"text", XC_xterm},
      {"crosshair", XC_crosshair},
      {"pointer", XC_hand2},
      {"ew-resize", XC_sb_h_double_arrow},
      {"ns-resize", XC_sb_v_double_arrow},
      {"move", XC_fleur},
      {"nwse-resize", XC_bottom_right_corner},
      {"nesw-resize", XC_bottom_left_corner},
      {"wait", XC_watch},
  };
  const x11::XlibFunctions& x = x11::xlib();
  if (shape == curNone) {
    // None would mean the parent's cursor: hide the pointer with an empty 1 x 1 one.
    static const char kEmpty[1] = {0};
    // The blank bitmap is both picture and mask, and a mask without set bits draws no pixel. The
    // pixmap can be freed at once because the cursor does not need it after creation.
    Pixmap blank = x.XCreateBitmapFromData(c.display, c.root, kEmpty, 1, 1);
    XColor black{};
    Cursor cursor = x.XCreatePixmapCursor(c.display, blank, blank, &black, &black, 0, 0);
    x.XFreePixmap(c.display, blank);
    return cursor;
  }
  const CursorName& name = kNames[shape <= curWait ? shape : curArrow];
  Cursor cursor = 0;
  if (x11::xcursor().XcursorLibraryLoadCursor)
    cursor = x11::xcursor().XcursorLibraryLoadCursor(c.display, name.theme);
  if (!cursor) cursor = x.XCreateFontCursor(c.display, name.font);
  return cursor;
}

// Asks the server for the window's present state. The older WM_STATE is tried first, then the EWMH
// state list for its hidden atom, as a window manager may show a minimized window in either.
bool isIconic(Connection& c, X11Window& w) {
  int format = 0;
  std::string state = x11::readProperty(w.native, c.atoms.wmState, c.atoms.wmState, &format);
  // Format 32 data comes back as C longs, the first of which is the state. It is copied out
  // because the string holds plain bytes, not long objects.
  if (format == 32 && state.size() >= sizeof(long)) {
    long value = 0;
    std::memcpy(&value, state.data(), sizeof value);
    if (value == IconicState) return true;
  }
  std::string netState = x11::readProperty(w.native, c.atoms.netWmState, XA_ATOM, &format);
  // Steps through whole longs only: with 8-byte longs, 24 bytes are three atoms, and a shorter
  // rest at the end is ignored.
  for (std::size_t at = 0; format == 32 && at + sizeof(long) <= netState.size();
       at += sizeof(long)) {
    long value = 0;
    std::memcpy(&value, netState.data() + at, sizeof value);
    if (static_cast<Atom>(value) == c.atoms.netWmStateHidden) return true;
  }
  return false;
}

// Looks the feature up in the list that an EWMH window manager keeps on the root window. An empty
// list gives false, and raiseNativeWindow then does the work itself.
bool windowManagerSupports(Connection& c, Atom feature) {
  int format = 0;
  std::string list = x11::readProperty(c.root, c.atoms.netSupported, XA_ATOM, &format);
  for (std::size_t at = 0; format == 32 && at + sizeof(long) <= list.size(); at += sizeof(long)) {
    long value = 0;
    std::memcpy(&value, list.data() + at, sizeof value);
    if (static_cast<Atom>(value) == feature) return true;
  }
  return false;
}

// A request to the window manager, which selects these on the root.
void sendToRoot(Connection& c, Window window, Atom type, std::initializer_list<long> data) {
  x11::sendClientMessage(c, c.root, window, type, data,
                         SubstructureRedirectMask | SubstructureNotifyMask);
}

void startVulkanSurface(Connection& c, X11Window& w, bool paced) {
  // The hooks join this layer to the Vulkan back end, and an unset makeSurface means there is
  // none. The surface takes its size from w, so w.width and w.height must be set before the call.
  WindowSurfaceHooks& hooks = windowSurfaceHooks();
  if (!hooks.makeSurface) throw ValueError("this build has no Vulkan back end");
  w.surface = hooks.makeSurface(c.display, w.native, static_cast<int>(w.width),
                                static_cast<int>(w.height), paced);
  if (hooks.use) hooks.use(w.surface);
}

}  // namespace

void preferXInputPointer(bool prefer) { gPreferXInputPointer = prefer; }

// With OpenGL, the context, GLX window and driver check all come before the mapping, so a failed
// start never shows a window. The Vulkan surface is made after the mapping, when the real size is
// known.
X11WindowRef createNativeWindow(std::string_view title, int width, int height, bool maximized) {
  Connection& c = x11::connection();
  bool useGl = graphicsApi() != gaVulkan;
  double scale = x11::readDisplayScale(c);
  c.scale = scale;
  // 1280 x 800 at scale 1.5 becomes 1920 x 1200 pixels.
  std::int64_t pixelWidth = physicalSide(width, scale), pixelHeight = physicalSide(height, scale);
  checkSize(pixelWidth, pixelHeight);
  if (useGl && !x11::chooseFramebufferConfig(c))
    throw GpuStartError("The X server has no OpenGL drawing for this window (no pixel format).");
  X11WindowRef w = makeWindow(c, pixelWidth, pixelHeight, useGl, title, 640, 480);
  w->scale = scale;
  // Before the mapping, the state is written straight into the property, where the window manager
  // looks for the initial state. Once mapped, a change has to be asked for by message, as
  // restoreNativeWindow does.
  if (maximized)
    setCardinals(c, w->native, c.atoms.netWmState, XA_ATOM,
                 {static_cast<long>(c.atoms.netWmStateMaxVert),
                  static_cast<long>(c.atoms.netWmStateMaxHorz)});
  if (useGl) {
    const x11::GlxFunctions& g = x11::glx();
    GLXContext context = x11::createGlContext(c);
    if (!context)
      giveUp(c, *w, "The X server could not start OpenGL for this window (no context).");
    w->glContext = context;
    x11::beginErrorTrap();
    w->glxWindow = g.glXCreateWindow(c.display, c.fbConfig, w->native, nullptr);
    int error = x11::endErrorTrap();
    // The context is made current only if the GLX window was created without an error.
    // glDriverProblem below needs it current.
    if (!w->glxWindow || error ||
        !g.glXMakeContextCurrent(c.display, w->glxWindow, w->glxWindow, context))
      giveUp(c, *w, "The X server could not start OpenGL for this window (no context).");
    std::string problem = x11::glDriverProblem();
    if (!problem.empty()) giveUp(c, *w, problem);
    const char* unpaced = std::getenv("TORLEN_UNPACED");
    // Only the exact value 1 turns the wait for the vertical blank off; an unset variable or other
    // text keeps an interval of 1.
    setSwapInterval(c, *w, unpaced && std::string_view(unpaced) == "1" ? 0 : 1);
  }
  setNativeCursor(*w, curArrow);
  mapAndReadSize(c, *w);
  if (!useGl) {
    try {
      // The main window's presents wait for the display's refresh where it has one; on a
      // server without (Xvfb) they would wait for a timer standing in for it.
      startVulkanSurface(c, *w, displayRefreshes());
    } catch (const std::runtime_error& e) {
      // An ordinary error: this back end cannot start here, the next one may.
      giveUp(c, *w, e.what());
    } catch (...) {
      // Other exceptions keep their type, but the window must still leave the connection's map and
      // the server before they go on.
      releaseNative(c, *w);
      throw;
    }
  }
  return w;
}

// Makes a further window that draws with the owner's context and scale. As the owner's destruction
// also destroys the context, a child has to be destroyed before the window that owns it.
X11WindowRef createChildWindow(const X11WindowRef& owner, std::string_view title, int width,
                               int height, const X11WindowRef& above) {
  Connection& c = x11::connection();
  if (!owner || !owner->native) throw OSError("the owner window is closed");
  bool useGl = graphicsApi() != gaVulkan;
  std::int64_t pixelWidth = physicalSide(width, owner->scale);
  std::int64_t pixelHeight = physicalSide(height, owner->scale);
  checkSize(pixelWidth, pixelHeight);
  // The configuration is not chosen here: the shared context was made with c.fbConfig, and this
  // window's drawable has to match it.
  if (useGl && !c.fbConfig) throw OSError("the owner window has no OpenGL drawing");
  X11WindowRef w = makeWindow(c, pixelWidth, pixelHeight, useGl, title, 320, 240);
  w->scale = owner->scale;
  // Tells destroyNativeWindow to leave the context alone, since other windows still draw with it.
  w->sharesContext = true;
  w->glContext = owner->glContext;
  // Set before the window is mapped, so that the window manager places it over that window.
  x11::xlib().XSetTransientForHint(c.display, w->native,
                                   above && above->native ? above->native : owner->native);
  if (useGl) {
    x11::beginErrorTrap();
    w->glxWindow = x11::glx().glXCreateWindow(c.display, c.fbConfig, w->native, nullptr);
    int error = x11::endErrorTrap();
    if (!w->glxWindow || error) {
      releaseNative(c, *w);
      throw OSError("glXCreateWindow failed: " + std::to_string(error), error);
    }
    // GLX keeps the interval per drawable: a paced extra window would add a second wait for
    // the vertical blank to every frame.
    setSwapInterval(c, *w, 0);
  }
  setNativeCursor(*w, curArrow);
  if (!useGl) {
    try {
      // Not paced, for the same reason as the swap interval of 0 above. The window is not mapped
      // yet, so the surface starts with the size asked for.
      startVulkanSurface(c, *w, false);
    } catch (...) {
      releaseNative(c, *w);
      throw;
    }
  }
  // Mapped last, so a failure in the steps above never flashes a window on the screen.
  mapAndReadSize(c, *w);
  return w;
}

// Takes things down in the reverse order of their dependence: surface, GLX window and context
// before the X window under them. A second call finds native at 0 and returns.
void destroyNativeWindow(X11Window& w) {
  Connection* c = x11::openConnection();
  if (!c || !w.native) return;
  if (w.surface) {
    if (windowSurfaceHooks().destroy) windowSurfaceHooks().destroy(w.surface);
    w.surface.reset();
  }
  const x11::GlxFunctions& g = x11::glx();
  // Needed for child windows too: the shared context would otherwise stay bound to a drawable that
  // is about to go.
  if (w.glxWindow && g.glXGetCurrentDrawable() == w.glxWindow)
    g.glXMakeContextCurrent(c->display, None, None, nullptr);
  if (!w.sharesContext && w.glContext) {
    // The context can still be current on another window's drawable, which the check above does
    // not catch.
    if (g.glXGetCurrentContext() == w.glContext)
      g.glXMakeContextCurrent(c->display, None, None, nullptr);
    g.glXDestroyContext(c->display, static_cast<GLXContext>(w.glContext));
  }
  w.glContext = nullptr;
  if (w.glxWindow) g.glXDestroyWindow(c->display, w.glxWindow);
  w.glxWindow = 0;
  releaseNative(*c, w);
}

void makeNativeWindowCurrent(X11Window& w) {
  Connection* c = x11::openConnection();
  if (!c || !w.native) return;
  if (w.surface) {
    if (windowSurfaceHooks().use) windowSurfaceHooks().use(w.surface);
  } else if (w.glContext) {
    const x11::GlxFunctions& g = x11::glx();
    g.glXMakeContextCurrent(c->display, w.glxWindow, w.glxWindow,
                            static_cast<GLXContext>(w.glContext));
    // Mesa's software drawables take the window's new size at a buffer swap only. A window that
    // shows its frames through copySubBuffer swaps no more: resized, it would go on drawing into
    // a back buffer of its old size, and its copies past that size would fail, leaving the rest
    // of the window unpainted. Once resized, its back buffer, which holds the picture the window
    // shows, is swapped before the next frame: the window shows the same, and that frame draws at
    // the new size.
    if ((w.swappedWidth != w.width || w.swappedHeight != w.height) && x11::copiesSubBuffer(*c, w))
      g.glXSwapBuffers(c->display, w.glxWindow);
    // Noted right away, so one resize costs one extra swap: going from 800 x 600 to 1000 x 700
    // swaps before the next frame, and the frames after it find equal sizes.
    w.swappedWidth = w.width;
    w.swappedHeight = w.height;
  }
}

void swapNativeWindow(X11Window& w) {
  Connection* c = x11::openConnection();
  if (!c || !w.native) return;
  if (w.surface) {
    if (windowSurfaceHooks().present) windowSurfaceHooks().present(w.surface);
  } else if (w.glxWindow) {
    x11::glx().glXSwapBuffers(c->display, w.glxWindow);
    // This swap already brought the drawable to the new size, so makeNativeWindowCurrent need not
    // swap again for it.
    w.swappedWidth = w.width;
    w.swappedHeight = w.height;
  }
}

// Ask this before relying on copyNativeSubBuffer, which does nothing, without an error, where the
// answer is false: a closed window, a Vulkan surface or a driver without the extension.
bool nativeCopiesSubBuffer(X11Window& w) {
  Connection* c = x11::openConnection();
  return c && w.native && x11::copiesSubBuffer(*c, w);
}

// The rectangle goes to GLX as it is, and GLX counts y from the window's lower edge, unlike X.
void copyNativeSubBuffer(X11Window& w, int x, int y, int width, int height) {
  Connection* c = x11::openConnection();
  if (c && w.native) x11::copySubBuffer(*c, w, x, y, width, height);
}

void flushNativeCopies() {
  // The copy calls above do not flush the connection, so a frame can make several and send them
  // with one flush.
  if (Connection* c = x11::openConnection()) x11::xlib().XFlush(c->display);
}

void raiseNativeWindow(X11Window& w) {
  Connection* c = x11::openConnection();
  if (!c || !w.native) return;
  const x11::XlibFunctions& x = x11::xlib();
  // The stored flag is tested first because isIconic has to ask the server. Mapping an iconic
  // window asks the window manager to bring it back.
  if (w.iconic || isIconic(*c, w)) x.XMapRaised(c->display, w.native);
  if (windowManagerSupports(*c, c->atoms.netActiveWindow)) {
    // By EWMH, 1 says that an application asks, and the time of the last event lets the window
    // manager judge whether the request is recent enough to take the focus.
    sendToRoot(*c, w.native, c->atoms.netActiveWindow, {1, static_cast<long>(c->lastEventTime), 0});
  } else {
    // XSetInputFocus fails with BadMatch while the window is not viewable, for instance when its
    // mapping is still pending; the trap keeps that from being treated as fatal.
    x11::beginErrorTrap();
    x.XRaiseWindow(c->display, w.native);
    x.XSetInputFocus(c->display, w.native, RevertToParent, CurrentTime);
    x11::endErrorTrap();
  }
  x.XFlush(c->display);
}

bool nativeHasInputFocus(X11Window& w) {
  Connection* c = x11::openConnection();
  if (!c || !w.native) return false;
  Window focus = 0;
  int revert = 0;
  // Asks the server instead of counting focus events, so the answer does not wait for events still
  // in the queue. No focus, or focus that follows the pointer, compares unequal and gives false.
  x11::xlib().XGetInputFocus(c->display, &focus, &revert);
  return focus == w.native;
}

void restoreNativeWindow(X11Window& w) {
  Connection* c = x11::openConnection();
  if (!c || !w.native) return;
  const x11::XlibFunctions& x = x11::xlib();
  // Mapping brings a minimized window back; the message after it takes off both maximized states
  // in one request, so the window does not pass through a half-maximized size.
  x.XMapRaised(c->display, w.native);
  constexpr long kRemove = 0;
  sendToRoot(*c, w.native, c->atoms.netWmState,
             {kRemove, static_cast<long>(c->atoms.netWmStateMaxVert),
              static_cast<long>(c->atoms.netWmStateMaxHorz), 1});
  x.XFlush(c->display);
}

// Only records the state. X has no disabled windows, so the server goes on sending input and the
// code that handles it has to look at this flag.
void enableNativeWindow(X11Window& w, bool enabled) { w.enabled = enabled; }

void setNativeTitle(X11Window& w, std::string_view title) {
  Connection* c = x11::openConnection();
  if (!c || !w.native) return;
  setTitleProperties(*c, w.native, title);
  x11::xlib().XFlush(c->display);
}

void setNativeIcon(X11Window& w, std::span<const std::uint8_t> png) {
  Connection* c = x11::openConnection();
  if (!c || !w.native || png.empty()) return;
  ImagePtr image;
  try {
    image = decodePng(png);
  } catch (const ValueError&) {
    // An icon that cannot be decoded is no reason to fail; the window keeps the one it has.
    return;
  }
  // An image of 1024 x 1024 just fits the limit.
  if (!image || image->width * image->height > kMaxIconPixels) return;
  std::vector<long> values;
  values.reserve(static_cast<std::size_t>(2 + image->width * image->height));
  values.push_back(static_cast<long>(image->width));
  values.push_back(static_cast<long>(image->height));
  const std::uint8_t* p = image->pixels.data();
  // Reorders RGBA bytes into one ARGB number per pixel after the width and height: 11 22 33 FF in
  // hex becomes FF112233. The unsigned casts keep an alpha above 127 from shifting into a sign
  // bit.
  for (std::int64_t i = 0; i < image->width * image->height; ++i, p += 4)
    values.push_back(static_cast<long>((std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) |
                                       (std::uint32_t{p[1]} << 8) | p[2]));
  setCardinals(*c, w.native, c->atoms.netWmIcon, XA_CARDINAL, values);
  x11::xlib().XFlush(c->display);
}

void setNativeCursor(X11Window& w, CursorShape shape) {
  Connection* c = x11::openConnection();
  if (!c || !w.native) return;
  if (shape > curNone) shape = curArrow;
  // Each shape is loaded once per window and then reused; releaseNative frees the cached cursors.
  auto found = w.cursorCache.find(shape);
  if (found == w.cursorCache.end())
    found = w.cursorCache.emplace(shape, loadCursor(*c, shape)).first;
  // Setting the same cursor again would only cost a request and a flush.
  if (found->second == w.cursor) return;
  w.cursor = found->second;
  // The server shows the window's cursor whenever the pointer is over it.
  x11::xlib().XDefineCursor(c->display, w.native, w.cursor);
  x11::xlib().XFlush(c->display);
}

void setNativeThemeVariant(X11Window& w, bool dark) {
  Connection* c = x11::openConnection();
  if (!c || !w.native) return;
  std::string_view variant = dark ? "dark" : "light";
  // The variant is a hint for window managers that draw the title bar in the GTK theme, so an
  // error while setting it is trapped and dropped.
  x11::beginErrorTrap();
  x11::xlib().XChangeProperty(
      c->display, w.native, c->atoms.gtkThemeVariant, c->atoms.utf8String, 8, PropModeReplace,
      reinterpret_cast<const unsigned char*>(variant.data()), static_cast<int>(variant.size()));
  x11::endErrorTrap();
}

}  // namespace torlen
