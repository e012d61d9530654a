// Oracle: the X server itself (Xvfb with Mesa's software OpenGL): pixels read back with
// XGetImage, properties with xprop and xwininfo, the icon decoded by Pillow.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/gpu_errors.h"
#include "gpu/graphics_api.h"
#include "platform/platform.h"
#include "platform/system_library.h"
#include "platform/x11/x11.h"
#include "platform/x11/x11_steps.h"
#include "support/test_support.h"
#include "support/x_server.h"

// The X headers last: their macros (None, CursorShape) would clash with the names above.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

namespace torlen {
namespace {

// Creates the program's native windows on a live X server and checks them from outside. Most
// checks go through a second connection or through tools such as xprop, which see a change only
// once the program's own connection has sent it, so helpers sync or poll before they read. The
// cases share process-wide state: the root window's RESOURCE_MANAGER property, the GL function
// filter, the graphics API, the surface hooks and the environment, and each case has to hand these
// back as it found them. The death tests at the end run their statements in child processes,
// because those statements end the program.
const auto* kXServer = testing::AddGlobalTestEnvironment(new test::XServerEnvironment);

// The test's own connection, for reading what the server holds.
Display* windowDisplay() {
  // Opened on the first call and kept for the whole process. It is not the connection
  // nativeDisplay() returns, so an XSync here says nothing about requests still queued on the
  // program's side.
  static Display* d = XOpenDisplay(nullptr);
  return d;
}

// Replaces the root window's whole resource string, or deletes it when dpi is null. The property
// belongs to the server, not to a window, so it stays in force for later cases until it is changed
// again.
void setXftDpi(const char* dpi) {
  Display* d = windowDisplay();
  Atom resources = XInternAtom(d, "RESOURCE_MANAGER", False);
  if (!dpi) {
    XDeleteProperty(d, DefaultRootWindow(d), resources);
  } else {
    // For "144" the text is two lines, "Xft.antialias:\t1" and "Xft.dpi:\t144". The entry wanted
    // is not the first, so a reader has to search for it by name.
    std::string text = std::string("Xft.antialias:\t1\nXft.dpi:\t") + dpi + "\n";
    XChangeProperty(d, DefaultRootWindow(d), resources, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
  }
  // Waits until the server has the new value; a window created next over the other connection
  // could otherwise still read the old one.
  XSync(d, False);
}

// F stands only in the return type, so it cannot be deduced and each call spells it out. The cast
// checks nothing: F must match the GL function's real signature.
template <class F>
F gl(const char* name) {
  F f = reinterpret_cast<F>(glProcAddress(name));
  EXPECT_NE(f, nullptr) << name;
  return f;
}

// The back buffer's pixel through glReadPixels, as 0xRRGGBB.
unsigned long glPixel(int x, int y) {
  using ul = unsigned long;
  // One RGBA pixel is exactly four bytes, which also suits GL's default row alignment of four. The
  // zeros make a read that fails come out as black.
  unsigned char rgba[4] = {};
  gl<void (*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*)>("glReadPixels")(
      x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // Widened before shifting; alpha is dropped. Red 255 with no green or blue gives 0xFF0000.
  return (ul{rgba[0]} << 16) | (ul{rgba[1]} << 8) | rgba[2];
}

// Clears w to a colour, checks the back buffer's far corner and presents the frame.
void clearAndPresent(X11Window& w, float r, float g, float b) {
  // GL calls act on whatever context and drawable are current. Windows that share a context also
  // share its viewport, so both are set anew for each frame.
  makeNativeWindowCurrent(w);
  gl<void (*)(GLint, GLint, GLsizei, GLsizei)>("glViewport")(0, 0, static_cast<GLsizei>(w.width),
                                                             static_cast<GLsizei>(w.height));
  gl<void (*)(float, float, float, float)>("glClearColor")(r, g, b, 1.0f);
  gl<void (*)(GLbitfield)>("glClear")(GL_COLOR_BUFFER_BIT);
  // Exact only at the ends: 0 gives 0 and 1 gives 255, the values the cases here use. A half would
  // be cut to 127, which the driver may round differently.
  auto channel = [](float v) { return static_cast<unsigned long>(v * 255); };
  // Must come before the swap, after which the back buffer's contents are undefined. GL counts y
  // from the bottom, so this is the top right pixel.
  EXPECT_EQ(glPixel(static_cast<int>(w.width) - 1, static_cast<int>(w.height) - 1),
            channel(r) << 16 | channel(g) << 8 | channel(b));
  swapNativeWindow(w);
  gl<void (*)()>("glFinish")();
}

// Moves a window of the program so that it overlaps no other (there is no window manager).
void placeAt(const X11Window& w, int x, int y) {
  // Positions matter because XGetImage leaves the pixels under an overlapping window undefined.
  XMoveWindow(windowDisplay(), w.native, x, y);
  XSync(windowDisplay(), False);
}

// The colour the server shows at (x, y) of the window, as 0xRRGGBB.
unsigned long serverPixel(const X11Window& w, int x, int y) {
  Display* d = windowDisplay();
  XSync(d, False);
  XImage* image = XGetImage(d, w.native, x, y, 1, 1, AllPlanes, ZPixmap);
  // Cannot be mistaken for a colour: real results are masked to 24 bits, and this value is larger.
  if (!image) return 0xDEADBEEF;
  unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

// A presented frame reaches the window some time after the swap, so this polls. It returns the
// last colour read rather than a yes or no, so that a failed comparison prints what was really
// there.
unsigned long serverPixelSettled(const X11Window& w, int x, int y, unsigned long want) {
  unsigned long got = 0;
  test::waitUntil([&] { return (got = serverPixel(w, x, y)) == want; });
  return got;
}

std::string xprop(const X11Window& w) {
  return test::runOrFail("xprop -id " + std::to_string(w.native));
}

// The resource string is cleared on both sides of each case, since a leftover DPI would change the
// size of the next window. TearDown also runs after a failed ASSERT, so a filter or variable set
// by a case does not leak into the next.
struct WindowTest : testing::Test {
  void SetUp() override { setXftDpi(nullptr); }
  void TearDown() override {
    setXftDpi(nullptr);
    setGlProcFilter({});
    ::unsetenv("TORLEN_UNPACED");
  }
};

TEST_F(WindowTest, MainContextIsCoreAndItsFramesReachTheServer) {
  X11WindowRef w = createNativeWindow("Torlen", 400, 300, false);
  ASSERT_EQ(w->width, 400);
  ASSERT_EQ(w->height, 300);
  clearAndPresent(*w, 1, 0, 0);
  EXPECT_EQ(serverPixelSettled(*w, 10, 10, 0xFF0000), 0xFF0000u);
  // A second frame in another colour at another spot: blue can only come from this swap, not from
  // what the first one left behind.
  clearAndPresent(*w, 0, 0, 1);
  EXPECT_EQ(serverPixelSettled(*w, 200, 150, 0x0000FF), 0x0000FFu);

  // The context is still current from clearAndPresent, which these queries need.
  GLint major = 0, minor = 0, profile = 0;
  auto getIntegerv = gl<void (*)(GLenum, GLint*)>("glGetIntegerv");
  getIntegerv(GL_MAJOR_VERSION, &major);
  getIntegerv(GL_MINOR_VERSION, &minor);
  getIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  // Folds the version into one number: 3.3 becomes 33 and 4.5 becomes 45.
  EXPECT_GE(major * 10 + minor, 33);
  EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
  destroyNativeWindow(*w);
  // The reference keeps the object alive after the window is gone; the zeroed id is what marks it
  // as destroyed.
  EXPECT_EQ(w->native, 0u);
  // Calls on a destroyed window do nothing.
  setNativeTitle(*w, "gone");
  swapNativeWindow(*w);
}

TEST_F(WindowTest, ExtraWindowDrawsWithTheMainContext) {
  X11WindowRef main = createNativeWindow("Main", 300, 200, false);
  X11WindowRef extra = createChildWindow(main, "Extra", 320, 240);
  EXPECT_TRUE(extra->sharesContext);
  EXPECT_EQ(extra->glContext, main->glContext);
  placeAt(*extra, 600, 0);
  clearAndPresent(*main, 1, 0, 0);
  // Both windows are drawn before either is read. If making the extra window current did not
  // switch the drawable, green would land in the main window and both checks below would fail.
  clearAndPresent(*extra, 0, 1, 0);
  EXPECT_EQ(serverPixelSettled(*extra, 5, 5, 0x00FF00), 0x00FF00u);
  EXPECT_EQ(serverPixelSettled(*main, 5, 5, 0xFF0000), 0xFF0000u);
  std::string props = xprop(*extra);
  char owner[64];
  // The newline ends the id, so a longer id that begins with the same digits does not match.
  std::snprintf(owner, sizeof owner, "WM_TRANSIENT_FOR(WINDOW): window id # 0x%lx\n", main->native);
  EXPECT_NE(props.find(owner), std::string::npos) << props;
  // The extra window goes first; the main context lives on until the main window goes.
  destroyNativeWindow(*extra);
  clearAndPresent(*main, 0, 0, 1);
  EXPECT_EQ(serverPixelSettled(*main, 5, 5, 0x0000FF), 0x0000FFu);
  destroyNativeWindow(*main);
}

TEST_F(WindowTest, FirstContextServesWhenTheCoreContextCannotBeAskedFor) {
  // Set before the window exists, because the context is chosen while it is created. Only this one
  // name is answered with null; other lookups pass through.
  setGlProcFilter([](const char* name, GlProc answer) {
    return std::string_view(name) == "glXCreateContextAttribsARB" ? nullptr : answer;
  });
  X11WindowRef w = createNativeWindow("Torlen", 200, 200, false);
  GLint profile = 0;
  makeNativeWindowCurrent(*w);
  gl<void (*)(GLenum, GLint*)>("glGetIntegerv")(GL_CONTEXT_PROFILE_MASK, &profile);
  // A context too old to know this query leaves profile at its initial 0, which passes as well.
  EXPECT_FALSE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
  clearAndPresent(*w, 0, 1, 0);
  EXPECT_EQ(serverPixelSettled(*w, 5, 5, 0x00FF00), 0x00FF00u);
  destroyNativeWindow(*w);
}

// Mesa's software driver on Xvfb keeps no swap interval (and its glXQueryDrawable of
// GLX_SWAP_INTERVAL_EXT crashes), so the resolver hands out a recorder in its place.
std::map<unsigned long, int> gSwapIntervals;
// A plain function with the GLX signature, since a function pointer cannot carry captures; hence
// the global map. A later call for the same drawable replaces the earlier interval.
void recordSwapInterval(Display*, GLXDrawable drawable, int interval) {
  gSwapIntervals[drawable] = interval;
}

TEST_F(WindowTest, SwapIntervalFollowsTorlenUnpaced) {
  setGlProcFilter([](const char* name, GlProc answer) {
    return std::string_view(name) == "glXSwapIntervalEXT"
               ? reinterpret_cast<GlProc>(&recordSwapInterval)
               : answer;
  });
  struct Case {
    const char* value;
    int interval;
  };
  // Only the exact text "1" turns pacing off. "11" would catch a comparison of the first character
  // alone, and "true" one that accepts whatever is set.
  const Case cases[] = {{"1", 0}, {"0", 1}, {"true", 1}, {"11", 1}, {nullptr, 1}};
  for (const Case& c : cases) {
    if (c.value)
      ::setenv("TORLEN_UNPACED", c.value, 1);
    else
      ::unsetenv("TORLEN_UNPACED");
    gSwapIntervals.clear();
    X11WindowRef w = createNativeWindow("Torlen", 200, 200, false);
    // Compares the whole map, so an interval set on a second drawable fails too. The key is the
    // GLX window, not the X window's id.
    EXPECT_EQ(gSwapIntervals, (std::map<unsigned long, int>{{w->glxWindow, c.interval}}))
        << (c.value ? c.value : "unset");
    X11WindowRef extra = createChildWindow(w, "Extra", 320, 240);
    EXPECT_EQ(gSwapIntervals[extra->glxWindow], 0) << "extra windows are unpaced";
    destroyNativeWindow(*extra);
    destroyNativeWindow(*w);
  }
}

TEST_F(WindowTest, ClientSizeFollowsTheDesktopScale) {
  struct Case {
    const char* dpi;
    int width, height;
    double scale;
  };
  // The scale is the DPI over 96: 144 / 96 = 1.5, so 1500 x 900 becomes 2250 x 1350. A missing
  // value and the out-of-range 5000 both fall back to 1.
  const Case cases[] = {{"144", 2250, 1350, 1.5},
                        {"96", 1500, 900, 1.0},
                        {nullptr, 1500, 900, 1.0},
                        {"5000", 1500, 900, 1.0}};
  for (const Case& c : cases) {
    setXftDpi(c.dpi);
    X11WindowRef w = createNativeWindow("Torlen", 1500, 900, false);
    EXPECT_EQ(w->scale, c.scale);
    std::string info = test::runOrFail("xwininfo -id " + std::to_string(w->native));
    // The size comes from the server, not from the window object. The newline keeps 1500 from
    // matching the start of 15000.
    EXPECT_NE(info.find("Width: " + std::to_string(c.width) + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: " + std::to_string(c.height) + "\n"), std::string::npos) << info;
    destroyNativeWindow(*w);
  }
}

TEST_F(WindowTest, ScaleChangeResizesAndKeepsThe96DpiSize) {
  X11WindowRef w = createNativeWindow("Torlen", 1500, 900, false);
  // Drains the events of the window's creation, so that the list below holds only what the scale
  // change causes.
  pumpNativeWindow(*w);
  setXftDpi("144");
  std::vector<InputEvent> events;
  // The two events may arrive in different batches, so they are gathered across polls until the
  // last one is the resize.
  ASSERT_TRUE(test::waitUntil([&] {
    for (InputEvent& e : pumpNativeWindow(*w)) events.push_back(e);
    return !events.empty() && events.back().kind == ieResize;
  }));
  // Exactly two, scale first, so that a receiver knows the new scale when the size comes. A fatal
  // check, because the lines below index the list.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, ieScaleChanged);
  EXPECT_EQ(events[0].scale, 1.5);
  EXPECT_EQ(events[1].width, 2250);
  EXPECT_EQ(events[1].height, 1350);
  destroyNativeWindow(*w);
}

TEST_F(WindowTest, PropertiesNameTheProgramAndItsProtocols) {
  // Letters outside ASCII show that the title is stored as UTF-8.
  X11WindowRef w = createNativeWindow("Größe – Torlen", 800, 600, false);
  std::string props = xprop(*w);
  EXPECT_NE(props.find("WM_CLASS(STRING) = \"torlen\", \"TorlenWindowClass\""), std::string::npos)
      << props;
  EXPECT_NE(props.find("_NET_WM_NAME(UTF8_STRING) = \"Größe – Torlen\""), std::string::npos);
  EXPECT_NE(props.find("program specified minimum size: 640 by 480"), std::string::npos);
  EXPECT_NE(props.find("WM_PROTOCOLS(ATOM): protocols  WM_DELETE_WINDOW, _NET_WM_PING"),
            std::string::npos);
  // XdndAware has the type ATOM but holds a protocol version. The 32c format makes xprop print the
  // number instead of looking up an atom's name for it.
  EXPECT_EQ(
      test::runOrFail("xprop -f XdndAware 32c -id " + std::to_string(w->native) + " XdndAware"),
      "XdndAware(ATOM) = 5\n");
  EXPECT_NE(props.find("_NET_WM_PID(CARDINAL) = " + std::to_string(::getpid())), std::string::npos);
  setNativeTitle(*w, "Ünïcode");
  EXPECT_NE(xprop(*w).find("_NET_WM_NAME(UTF8_STRING) = \"Ünïcode\""), std::string::npos);
  destroyNativeWindow(*w);
}

TEST_F(WindowTest, IconHoldsThePngPixels) {
  test::TempDir dir;
  std::string png = (dir / "icon.png").string();
  // Oracle: Pillow writes the PNG and gives its pixels as ARGB cardinals.
  std::string script =
      "from PIL import Image\n"
      "im = Image.new('RGBA', (3, 2))\n"
      "im.putdata([(255,0,0,255),(0,255,0,128),(0,0,255,0),(1,2,3,4),(200,100,50,25),"
      "(9,8,7,255)])\n"
      "im.save('" +
      png +
      "')\n"
      "im = Image.open('" +
      png +
      "').convert('RGBA')\n"
      "print(' '.join(str(a << 24 | r << 16 | g << 8 | b) for r, g, b, a in im.getdata()))\n";
  // Each pixel is packed as alpha, red, green, blue from the top byte down: (0,255,0,128) becomes
  // 0x8000FF00, printed as 2147548928.
  std::string expected =
      test::runOrFail(std::string(test::kSystemPython) + " -c " + test::shellQuote(script));
  Bytes bytes = test::readFile(png);

  X11WindowRef w = createNativeWindow("Torlen", 300, 200, false);
  Display* d = windowDisplay();
  Atom icon = XInternAtom(d, "_NET_WM_ICON", False);
  auto readIcon = [&] {
    // Syncs the program's connection, where the icon change is queued; a sync of the test's own
    // connection would not send it.
    XSync(static_cast<Display*>(nativeDisplay()), False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    // The length counts 32-bit units, so this reads up to 4 MiB in one go. A property that does
    // not exist still returns Success, but with no data, and the list stays empty.
    if (XGetWindowProperty(d, w->native, icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
      // For 32-bit items Xlib hands back an array of C longs, eight bytes each on 64-bit Linux, so
      // stepping through it as 32-bit integers would misread it.
      auto* longs = reinterpret_cast<unsigned long*>(data);
      // Xlib widens 32-bit items to longs with their sign.
      for (unsigned long i = 0; i < count; ++i) values.push_back(longs[i] & 0xFFFFFFFFul);
      XFree(data);
    }
    return values;
  };
  setNativeIcon(*w, {});
  EXPECT_TRUE(readIcon().empty());
  setNativeIcon(*w, bytes);
  std::vector<unsigned long> values = readIcon();
  // Width and height come first, then one value per pixel: 2 + 3 x 2 = 8.
  ASSERT_EQ(values.size(), 8u);
  EXPECT_EQ(values[0], 3u);
  EXPECT_EQ(values[1], 2u);
  std::string got;
  for (std::size_t i = 2; i < values.size(); ++i)
    got += (i > 2 ? " " : "") + std::to_string(values[i]);
  EXPECT_EQ(got + "\n", expected);
  // Bytes that are no PNG leave the icon as it was.
  const std::uint8_t junk[] = {1, 2, 3, 4};
  setNativeIcon(*w, junk);
  EXPECT_EQ(readIcon(), values);
  destroyNativeWindow(*w);
}

// The cursor the server shows now: its name (where the theme gave one), size and pixels.
struct ShownCursor {
  std::string name, image;
};
// Reads the cursor on display wherever the pointer is, so the pointer has to be over the window in
// question. The program's connection is synced first, so that its latest cursor change has taken
// effect.
ShownCursor shownCursor() {
  XSync(static_cast<Display*>(nativeDisplay()), False);
  XFixesCursorImage* image = XFixesGetCursorImage(windowDisplay());
  if (!image) return {"", "none"};
  ShownCursor shown{image->name ? image->name : "",
                    std::to_string(image->width) + "x" + std::to_string(image->height) + ":"};
  // XFixes stores each 32-bit ARGB pixel in an unsigned long; the mask keeps the pixel's own bits.
  // A single transparent pixel reads "1x1:0,".
  for (int i = 0; i < image->width * image->height; ++i)
    shown.image += std::to_string(image->pixels[i] & 0xFFFFFFFF) + ",";
  // The name and pixels lie in the same allocation as the structure, so one call frees them all;
  // both are copied out before it.
  XFree(image);
  return shown;
}

TEST_F(WindowTest, EveryCursorShapeShowsItsOwnImage) {
  X11WindowRef w = createNativeWindow("Torlen", 300, 200, false);
  // Puts the pointer over the window; its cursor is not shown otherwise.
  XTestFakeMotionEvent(windowDisplay(), 0, 100, 100, CurrentTime);
  XSync(windowDisplay(), False);
  struct Case {
    decltype(curArrow) shape;
    const char* name;
  };
  // The theme's names (scripts/setup installs one, Adwaita); curNone is an empty image.
  const Case cases[] = {{curArrow, "default"},
                        {curIBeam, "text"},
                        {curCrosshair, "crosshair"},
                        {curHand, "pointer"},
                        {curSizeWE, "ew-resize"},
                        {curSizeNS, "ns-resize"},
                        {curSizeAll, "move"},
                        {curSizeNWSE, "nwse-resize"},
                        {curSizeNESW, "nesw-resize"},
                        {curWait, "wait"},
                        {curNone, ""}};
  // Maps what was seen to the shape that showed it. A second shape with the same look is not
  // inserted, and the entry found names the earlier one.
  std::map<std::string, int> images;
  for (const Case& c : cases) {
    setNativeCursor(*w, c.shape);
    ShownCursor shown = shownCursor();
    EXPECT_EQ(shown.name, c.name) << +c.shape;
    // Told apart by name and image: the server shows an animated cursor (the theme's wait) as
    // a blank frame under its name.
    auto [other, fresh] = images.emplace(shown.name + " " + shown.image, c.shape);
    EXPECT_TRUE(fresh) << +c.shape << " looks like " << other->second;
  }
  // curNone is fully transparent.
  setNativeCursor(*w, curNone);
  std::string none = shownCursor().image;
  // Everything from the colon on is one zero, which means exactly one pixel with all four channels
  // zero; a larger blank image would list more.
  EXPECT_EQ(none.substr(none.find(':')), ":0,");
  setNativeCursor(*w, curArrow);
  EXPECT_EQ(shownCursor().name, "default");
  destroyNativeWindow(*w);
}

TEST_F(WindowTest, SameCursorEveryFrameIsDefinedOnce) {
  OsWindowRef w = openOsWindow("Torlen", 300, 200, false);
  auto* d = static_cast<Display*>(nativeDisplay());
  setCursor(*w, curIBeam);
  unsigned long beam = w->native->cursor;
  // No request reaches the server for a shape the window already shows, at either level.
  unsigned long before = XNextRequest(d);
  // XNextRequest gives the serial number the next request will get, so an unchanged number after
  // three frames proves that nothing was queued in between.
  for (int frame = 0; frame < 3; ++frame) {
    setCursor(*w, curIBeam);
    setNativeCursor(*w->native, curIBeam);
  }
  EXPECT_EQ(XNextRequest(d), before);
  // Each shape is made once per window.
  setCursor(*w, curArrow);
  setCursor(*w, curIBeam);
  // The same cursor id after a detour through the arrow shows that the beam was kept and not made
  // again.
  EXPECT_EQ(w->native->cursor, beam);
  EXPECT_EQ(w->native->cursorCache.size(), 2u);
  closeOsWindow(*w);
}

TEST_F(WindowTest, SizesOutsideTheServersLimitAreRefused) {
  struct Case {
    int width, height;
    const char* message;
  };
  // One size above the range, one at zero and one negative; the message repeats both numbers as
  // they were asked for.
  const Case cases[] = {{40000, 10, "window size 40000 x 10 is outside 1 to 32767 pixels"},
                        {100, 0, "window size 100 x 0 is outside 1 to 32767 pixels"},
                        {-5, 100, "window size -5 x 100 is outside 1 to 32767 pixels"}};
  for (const Case& c : cases) {
    try {
      createNativeWindow("Torlen", c.width, c.height, false);
      ADD_FAILURE() << "no error for " << c.width << " x " << c.height;
    } catch (const OSError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST_F(WindowTest, VulkanWindowsUseTheSurfaceHooks) {
  std::vector<std::string> calls;
  // A reference to the process-wide hooks, so the lambdas set here serve later cases too until
  // they are cleared. They capture the local list of calls by reference.
  WindowSurfaceHooks& hooks = windowSurfaceHooks();
  hooks.makeSurface = [&](void* display, unsigned long window, int width, int height,
                          bool paced) -> WindowSurface {
    EXPECT_EQ(display, nativeDisplay());
    calls.push_back("make " + std::to_string(width) + "x" + std::to_string(height) +
                    (paced ? " paced" : " unpaced"));
    if (width == 111) throw ValueError("no Vulkan device");
    // No real surface is made: the window id serves as the pointer, which the hooks here do not
    // dereference, and the deleter does nothing.
    return std::shared_ptr<WindowSurfaceObject>(reinterpret_cast<WindowSurfaceObject*>(window),
                                                [](WindowSurfaceObject*) {});
  };
  hooks.resize = [&](const WindowSurface&, int width, int height) {
    calls.push_back("resize " + std::to_string(width) + "x" + std::to_string(height));
  };
  hooks.use = [&](const WindowSurface&) { calls.push_back("use"); };
  hooks.present = [&](const WindowSurface&) { calls.push_back("present"); };
  hooks.destroy = [&](const WindowSurface&) { calls.push_back("destroy"); };
  setGraphicsApi(gaVulkan);

  X11WindowRef w = createNativeWindow("Torlen", 300, 200, false);
  EXPECT_EQ(w->glContext, nullptr);
  X11WindowRef extra = createChildWindow(w, "Extra", 320, 240);
  makeNativeWindowCurrent(*w);
  swapNativeWindow(*w);
  // Resized over the test's connection, so the program learns of it only as an event, as it would
  // from a user's resize.
  XResizeWindow(windowDisplay(), w->native, 350, 250);
  XSync(windowDisplay(), False);
  test::waitUntil([&] { return !pumpNativeWindow(*w).empty(); });
  destroyNativeWindow(*extra);
  destroyNativeWindow(*w);
  // Xvfb's screen shows a mode without a refresh rate: nothing there for a present to wait for.
  EXPECT_FALSE(displayRefreshes());
  // In order: each window makes its surface and selects it, then come the explicit make-current,
  // the swap, the resize, and one destroy per window.
  EXPECT_EQ(calls,
            (std::vector<std::string>{"make 300x200 unpaced", "use", "make 320x240 unpaced", "use",
                                      "use", "present", "resize 350x250", "destroy", "destroy"}));
  // A surface that cannot be made: the back end cannot start, and no window stays.
  try {
    // The width of 111 makes the hook above throw. The ValueError has to come out as a
    // GpuStartError with the same text.
    createNativeWindow("Torlen", 111, 100, false);
    ADD_FAILURE() << "no error";
  } catch (const GpuStartError& e) {
    EXPECT_STREQ(e.what(), "no Vulkan device");
  }
  EXPECT_EQ(test::runCommand("xdotool search --name '^Torlen$' 2>/dev/null").output, "");
  // Clears the lambdas before the list they refer to goes out of scope. The next case also depends
  // on finding no hooks.
  hooks = {};
  setGraphicsApi(gaOpenGL);
}

TEST_F(WindowTest, VulkanWithoutItsBackEndCannotStart) {
  setGraphicsApi(gaVulkan);
  try {
    createNativeWindow("Torlen", 300, 200, false);
    ADD_FAILURE() << "no error";
  } catch (const GpuStartError& e) {
    EXPECT_STREQ(e.what(), "this build has no Vulkan back end");
  }
  setGraphicsApi(gaOpenGL);
}

TEST(WindowDeathTest, MissingLibrariesAndFunctionsEndTheProgram) {
  // In this style the child runs the test binary afresh up to the statement, instead of continuing
  // from a fork of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::TempDir dir;
  // An ELF header of the other class: the loader refuses it as the wrong kind of file.
  Bytes elf32(64, 0);
  const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
  std::memcpy(elf32.data(), ident, sizeof ident);
  elf32[16] = 3;  // ET_DYN
  elf32[18] = 3;  // EM_386
  std::string wrongClass = (dir / "libwrong.so").string();
  test::writeFile(wrongClass, elf32);

  // Exits with 0 if the loader returns, so that a load that wrongly succeeds fails the check for
  // exit code 1.
  auto load = [](const char* soname, const char* function) {
    ::unsetenv("DISPLAY");  // no message box in the child
    void* slot = nullptr;
    LibrarySpec spec{soname, {{function, &slot}}};
    loadRequiredLibraries({&spec, 1});
    std::exit(0);
  };
  EXPECT_EXIT(load("libtorlen-absent.so.1", "f"), testing::ExitedWithCode(1),
              "^could not load: libtorlen-absent.so.1\n$");
  // This library does load, so only the lookup of the function can fail.
  EXPECT_EXIT(load("libX11.so.6", "XTorlenAbsent"), testing::ExitedWithCode(1),
              "^could not import: XTorlenAbsent\n$");
  EXPECT_EXIT(load(wrongClass.c_str(), "f"), testing::ExitedWithCode(1),
              "could not load: .*libwrong.so\n\\(bad format; library may be wrong "
              "architecture\\)\n$");
  // Starts as something other than null, so that the null afterwards proves the loader cleared the
  // slot.
  void* slot = reinterpret_cast<void*>(1);
  LibrarySpec optional{"libtorlen-absent.so.1", {{"f", &slot}}};
  EXPECT_FALSE(loadOptionalLibrary(optional));
  EXPECT_EQ(slot, nullptr);
}

TEST(WindowDeathTest, MissingLibraryShowsItsLineInAMessageBox) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With a display the line also shows in a message box, which the user (this thread of the
  // parent, not of the child that runs the statement) closes.
  bool shown = false, inChild = !GTEST_FLAG_GET(internal_run_death_test).empty();
  // Started before EXPECT_EXIT, which blocks this thread until the child ends, while the child
  // waits for its box to be closed. The child runs this code too, and there the thread must do
  // nothing.
  std::thread closer([&] {
    if (inChild) return;
    shown = test::waitUntil([] {
      return !test::runCommand("xdotool search --name '^Torlen$' 2>/dev/null").output.empty();
    });
    test::runCommand("xdotool key Return");
  });
  auto load = [] {
    void* slot = nullptr;
    LibrarySpec spec{"libtorlen-absent.so.2", {{"f", &slot}}};
    loadRequiredLibraries({&spec, 1});
    std::exit(0);
  };
  EXPECT_EXIT(load(), testing::ExitedWithCode(1), "^could not load: libtorlen-absent.so.2\n$");
  // Joined before shown is read: the join is the only thing that orders the thread's write before
  // that read.
  closer.join();
  EXPECT_TRUE(shown);
}

TEST(WindowDeathTest, LostConnectionEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto lose = [] {
    X11WindowRef w = createNativeWindow("Torlen", 200, 200, false);
    ::close(XConnectionNumber(static_cast<Display*>(nativeDisplay())));
    // Reads and writes in turn without end, so the child can leave only through the program's own
    // handling of the lost connection.
    for (;;) pumpNativeWindow(*w), setNativeTitle(*w, "x");
  };
  EXPECT_EXIT(lose(), testing::ExitedWithCode(1),
              "Torlen: display: the connection to the X server was lost\n");
}

TEST(WindowDeathTest, DriverBelowOpenGl33GivesUp) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto start = [] {
    ::setenv("MESA_GL_VERSION_OVERRIDE", "3.0", 1);
    // Without this function the first context serves, and the override, set only in the child,
    // makes it report 3.0, below the 3.3 required.
    setGlProcFilter([](const char* name, GlProc answer) {
      return std::string_view(name) == "glXCreateContextAttribsARB" ? nullptr : answer;
    });
    try {
      createNativeWindow("Torlen", 200, 200, false);
    } catch (const GpuStartError& e) {
      std::fprintf(stderr, "%s\n", e.what());
      // A code of its own, so that a refused start differs from a window that opened (0) and from
      // the loader's exit (1). The message goes to stderr, which is what the death test matches.
      std::exit(3);
    }
    std::exit(0);
  };
  EXPECT_EXIT(start(), testing::ExitedWithCode(3),
              "Torlen needs OpenGL 3.3 to draw, and .* offers OpenGL 3.0.* only.");
}

}  // namespace
}  // namespace torlen
