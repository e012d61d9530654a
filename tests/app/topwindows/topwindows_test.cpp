// Oracle: the X server (Xvfb with Mesa's software OpenGL) and a real window manager (openbox):
// xwininfo lists the windows, xdotool moves the pointer, types, iconifies and reads the focus,
// wmctrl closes through the manager, the icon property is read back against Pillow's decoding
// of icon.png, and the frames' pixels are read from the windows themselves.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/topwindows/topwindows.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "platform/platform.h"
#include "platform/x11/x11.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "support/x_server.h"
#include "ui/widgets/widgets.h"

// The X headers last: their macros (None, CursorShape) would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace torlen {
namespace {

const auto* kTopWindowsServer = testing::AddGlobalTestEnvironment(new test::XServerEnvironment);

constexpr const char* kTopWindowsRegularFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kTopWindowsBoldFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

std::string topWindowIdText(const OsWindow& w) { return std::to_string(w.native->native); }

// The pixel at (x, y) from the top of the current window's frame, as RGBA bytes.
std::array<int, 4> topWindowPixel(const OsWindow& w, std::int64_t x, std::int64_t y) {
  std::array<std::uint8_t, 4> p{};
  readScreenPixels(x, w.height - 1 - y, 1, 1, p);
  return {p[0], p[1], p[2], p[3]};
}

std::array<int, 4> topWindowColorBytes(Color c) {
  auto byte = [](float v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
  };
  return {byte(c.r), byte(c.g), byte(c.b), 255};
}

bool nearThemeColor(const std::array<int, 4>& p, Color c) {
  const std::array<int, 4> want = topWindowColorBytes(c);
  for (int i = 0; i < 3; ++i)
    if (std::abs(p[i] - want[i]) > 2) return false;
  return true;
}

// How many windows of the X server carry this name. xwininfo fails when a window goes while it
// walks the tree (the window manager's frames go a moment after ours), so it is asked again.
int topWindowsNamed(const std::string& name) {
  test::CommandResult listed;
  for (int attempt = 0; attempt < 20; ++attempt) {
    listed = test::runCommand("xwininfo -root -tree 2>/dev/null");
    if (listed.exitCode == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(listed.exitCode, 0) << "xwininfo -root -tree";
  const std::string& tree = listed.output;
  int count = 0;
  for (std::size_t at = tree.find("\"" + name + "\""); at != std::string::npos;
       at = tree.find("\"" + name + "\"", at + 1))
    ++count;
  return count;
}

std::string topWindowFocusId() {
  std::string out = test::runCommand("xdotool getwindowfocus").output;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

struct TopWindowsTest : testing::Test {
  static void SetUpTestSuite() {
    wmPid = test::startProgram("openbox --sm-disable");
    mainWindow = openOsWindow("Torlen", 400, 300, false);
    makeWindowCurrent(*mainWindow);
    mainRenderer = newRenderer2D();
    regular = loadGlyphAtlas(kTopWindowsRegularFace, gpuAtlasTextureMaker());
    bold = loadGlyphAtlas(kTopWindowsBoldFace, gpuAtlasTextureMaker());
    // Managed once openbox has framed it: the window manager's active-window property names it.
    ASSERT_TRUE(test::waitUntil([] {
      pollWindowEvents(*mainWindow);
      bringToFront(*mainWindow);
      return test::runCommand("xdotool getactivewindow").output ==
             topWindowIdText(*mainWindow) + "\n";
    })) << "openbox did not start (scripts/setup installs it)";
  }

  static void TearDownTestSuite() {
    makeWindowCurrent(*mainWindow);
    for (const GlyphAtlasPtr& atlas : {regular, bold})
      if (atlas && atlas->texture)
        freeGpuTexture(static_cast<const GpuAtlasTexture&>(*atlas->texture).texture());
    releaseRenderer2DGpu(*mainRenderer);
    mainRenderer.reset();
    regular.reset();
    bold.reset();
    closeOsWindow(*mainWindow);
    mainWindow.reset();
    test::stopProgram(wmPid);
  }

  void SetUp() override {
    app = newAppState(mainWindow);
    app->ui = newUiContext(mainWindow, mainRenderer, regular, bold);
    app->renderer = mainRenderer;
    bringToFront(*mainWindow);
    waitForFocus(*mainWindow);
  }

  void TearDown() override {
    closeAllTopWindows(*app);
    setModalChild(*mainWindow, nullptr);
    app.reset();
  }

  // Dispatches until the window has the keyboard focus as the window manager sees it and as
  // its own events say.
  void waitForFocus(OsWindow& w) {
    EXPECT_TRUE(test::waitUntil([&] {
      dispatch();
      pollWindowEvents(*mainWindow);
      return topWindowFocusId() == topWindowIdText(w) && w.focused;
    })) << "no focus on "
        << w.title;
  }

  bool dispatch() {
    return dispatchTopWindows(
        *app,
        [this](AppState& a, const TopWindowRef& w, const UiRect& rect) {
          ++draws[w.get()];
          if (onDraw) onDraw(a, w, rect);
        },
        [this](AppState& a, const TopWindowRef& w) {
          closes.push_back(w->window->title);
          if (onClose) onClose(a, w);
        },
        [this](AppState&, const TopWindowRef&, std::string_view path) {
          drops.emplace_back(path);
        });
  }

  // Dispatches until no window has frames of its own left to draw.
  void settle() {
    test::waitUntil([&] {
      dispatch();
      return std::all_of(app->ownWindows.begin(), app->ownWindows.end(),
                         [](const TopWindowRef& w) { return w->framesToDraw == 0; });
    });
    draws.clear();
  }

  static inline int wmPid = -1;
  static inline OsWindowRef mainWindow;
  static inline Renderer2DRef mainRenderer;
  static inline GlyphAtlasPtr regular, bold;

  AppStateRef app;
  std::map<const TopWindow*, int> draws;
  std::vector<std::string> closes;
  std::vector<std::string> drops;
  TopWindowDraw onDraw;
  TopWindowClose onClose;
};

TEST_F(TopWindowsTest, AKeyedWindowOpensOnceAndIsRaisedTheSecondTime) {
  TopWindowRef help = openTopWindowForKey(*app, 1000001, "Torlen Help", 320, 240);
  ASSERT_TRUE(help);
  EXPECT_EQ(help->key, 1000001);
  EXPECT_EQ(help->framesToDraw, 3);
  EXPECT_EQ(help->parent, mainWindow);
  EXPECT_EQ(help->ui->regularAtlas, regular);
  TopWindowRef notes = openTopWindowForKey(*app, 7, "Torlen Notes", 320, 240);
  ASSERT_TRUE(notes);
  waitForFocus(*notes->window);
  settle();
  help->redraw = false;
  EXPECT_EQ(openTopWindowForKey(*app, 1000001, "Torlen Help", 320, 240), help);
  EXPECT_TRUE(help->redraw);
  EXPECT_EQ(app->ownWindows.size(), 2u);
  EXPECT_EQ(topWindowsNamed("Torlen Help"), 1);
  waitForFocus(*help->window);  // raised
  settle();
  EXPECT_EQ(findTopWindowByKey(*app, 1000001), help);
  EXPECT_EQ(findOwnWindow(*app, 7), notes);
  EXPECT_EQ(findTopWindowByKey(*app, 8), nullptr);
  // Asked to redraw, it draws the next frame without any input.
  help->redraw = true;
  dispatch();
  EXPECT_EQ(draws[help.get()], 1);
  EXPECT_EQ(draws[notes.get()], 0);
  closeTopWindow(*app, help);
  EXPECT_EQ(topWindowsNamed("Torlen Help"), 0);
  EXPECT_EQ(findTopWindowByKey(*app, 1000001), nullptr);
  EXPECT_EQ(app->ownWindows, std::vector<TopWindowRef>{notes});
}

TEST_F(TopWindowsTest, AFrameIsClearedToTheFirstColourFilledWithTheSecondAndDrawnInTheWindow) {
  app->ui->theme = darkTheme();
  app->ui->zoom = 1.5;
  TopWindowRef w = openTopWindowForKey(*app, 1, "Torlen Frame", 200, 150);
  ASSERT_TRUE(w);
  const Theme theme = darkTheme();
  std::array<int, 4> cleared{}, filled{}, drawn{};
  UiContext* drawnIn = nullptr;
  Renderer2D* drawnWith = nullptr;
  UiRect given;
  onDraw = [&](AppState& a, const TopWindowRef& win, const UiRect& rect) {
    // Nothing is flushed before the frame ends: the window shows the clear colour.
    cleared = topWindowPixel(*win->window, 5, 5);
    drawnIn = a.ui.get();
    drawnWith = a.renderer.get();
    given = rect;
    EXPECT_EQ(currentTopWindow(a), win);
    fillRect(*a.renderer, UiRect{50, 40, 30, 20}, a.ui->theme.accentColor);
  };
  w->afterFrame = [&](TopWindow& win) {
    filled = topWindowPixel(*win.window, 5, 5);
    drawn = topWindowPixel(*win.window, 60, 50);
  };
  const UiContextRef mainUi = app->ui;
  dispatch();
  ASSERT_EQ(draws[w.get()], 1);
  EXPECT_TRUE(nearThemeColor(cleared, theme.disabledFill));
  EXPECT_TRUE(nearThemeColor(filled, theme.panelFill));
  EXPECT_TRUE(nearThemeColor(drawn, theme.accentColor));
  EXPECT_EQ(drawnIn, w->ui.get());
  EXPECT_EQ(drawnWith, w->renderer.get());
  EXPECT_EQ(given.w, static_cast<double>(w->window->width));
  EXPECT_EQ(given.h, static_cast<double>(w->window->height));
  EXPECT_EQ(w->ui->zoom, 1.5);
  // The application has its own context and renderer back, and nothing is being drawn.
  EXPECT_EQ(app->ui, mainUi);
  EXPECT_EQ(app->renderer, mainRenderer);
  EXPECT_EQ(currentTopWindow(*app), nullptr);
  EXPECT_EQ(w->framesToDraw, 2);
  EXPECT_FALSE(w->redraw);

  // A theme chosen inside the window reaches the main window; an error in the content still
  // gives the main window its UI back and passes on.
  onDraw = [&](AppState& a, const TopWindowRef&, const UiRect&) {
    a.ui->theme = lightTheme();
    throw ValueError("drawing failed");
  };
  EXPECT_THROW(drawTopWindowFrame(*app, w, onDraw), ValueError);
  EXPECT_EQ(app->ui, mainUi);
  EXPECT_EQ(app->renderer, mainRenderer);
  EXPECT_EQ(currentTopWindow(*app), nullptr);
  EXPECT_EQ(mainUi->theme.name, lightTheme().name);
  EXPECT_EQ(w->framesToDraw, 1);
}

TEST_F(TopWindowsTest, AnOwnedWindowHostsItsOwnerAndClosesWithIt) {
  const UiWindowRef prefs = newUiWindow();
  prefs->open = true;
  bool drawnInMain = true, drawnInOwn = false;
  int contentCalls = 0;
  TopWindowRef w = openOwnWindow(*app, prefs, "Preferences", 300, 200, [&](AppState& a) {
    ++contentCalls;
    drawnInOwn =
        beginWindow(*a.ui, "prefs", "Preferences", prefs, 300, 200, false, true, false, false);
    if (drawnInOwn) endWindow(*a.ui);
  });
  ASSERT_TRUE(w);
  EXPECT_EQ(w->key, -1);
  EXPECT_TRUE(prefs->inOwnWindow);
  EXPECT_EQ(w->ui->hostedWindow, prefs);
  EXPECT_EQ(findTopWindow(*app, prefs), w);
  EXPECT_EQ(findTopWindowByKey(*app, -1), nullptr);  // an owner's window has no key
  EXPECT_EQ(openTopWindowForOwner(*app, prefs, "Preferences", 300, 200, nullptr), w);
  EXPECT_EQ(app->ownWindows.size(), 1u);
  onDraw = [](AppState& a, const TopWindowRef& win, const UiRect&) { win->content(a); };
  dispatch();
  EXPECT_EQ(contentCalls, 1);
  EXPECT_TRUE(drawnInOwn);
  // The main window's context leaves it to the own window.
  beginUiFrame(*app->ui, 0.016);
  drawnInMain =
      beginWindow(*app->ui, "prefs", "Preferences", prefs, 300, 200, false, true, false, false);
  endUiFrame(*app->ui);
  EXPECT_FALSE(drawnInMain);

  prefs->open = false;
  EXPECT_TRUE(dispatch());
  EXPECT_TRUE(app->ownWindows.empty());
  EXPECT_FALSE(prefs->inOwnWindow);
  EXPECT_EQ(findTopWindow(*app, prefs), nullptr);
  EXPECT_EQ(topWindowsNamed("Preferences"), 0);

  // Closed by its opener, the owner stays open and is drawn in the main window again.
  prefs->open = true;
  w = openOwnWindow(*app, prefs, "Preferences", 300, 200, nullptr);
  ASSERT_TRUE(w);
  closeTopWindow(*app, w);
  EXPECT_FALSE(prefs->inOwnWindow);
  EXPECT_TRUE(prefs->open);
  closeTopWindow(*app, w);  // no longer listed: nothing happens
}

// The first frame of a window of its own shows its owner's content: nothing may come to draw a
// second one (no pointer is moved here).
TEST_F(TopWindowsTest, AnOwnedWindowShowsItsContentInItsFirstFrame) {
  const UiWindowRef setup = newUiWindow();
  setup->open = true;
  TopWindowRef w = openOwnWindow(*app, setup, "Torlen Setup", 320, 240, [&](AppState& a) {
    if (!beginWindow(*a.ui, "setup", "Torlen Setup", setup, 320, 240, false, true, true, false))
      return;
    fillRect(*a.renderer, UiRect{100, 80, 40, 30}, a.ui->theme.accentColor);
    endWindow(*a.ui);
  });
  ASSERT_TRUE(w);
  onDraw = [](AppState& a, const TopWindowRef& win, const UiRect&) { win->content(a); };
  std::array<int, 4> content{};
  w->afterFrame = [&](TopWindow& win) { content = topWindowPixel(*win.window, 120, 95); };
  dispatch();
  ASSERT_EQ(draws[w.get()], 1);
  EXPECT_TRUE(nearThemeColor(content, app->ui->theme.accentColor))
      << content[0] << " " << content[1] << " " << content[2];
}

TEST_F(TopWindowsTest, WindowsClosedDuringTheDispatchAreClosedAfterTheirFrameAndNoneIsSkipped) {
  TopWindowRef a = openTopWindowForKey(*app, 1, "Torlen A", 200, 150);
  TopWindowRef b = openTopWindowForKey(*app, 2, "Torlen B", 200, 150);
  TopWindowRef c = openTopWindowForKey(*app, 3, "Torlen C", 200, 150);
  ASSERT_TRUE(a && b && c);
  settle();
  // A closes itself while it is drawn: it stays listed until its frame has ended.
  bool listedInFrame = false;
  onDraw = [&](AppState& s, const TopWindowRef& w, const UiRect&) {
    if (w != a) return;
    closeTopWindow(s, w);
    listedInFrame = std::find(s.ownWindows.begin(), s.ownWindows.end(), w) != s.ownWindows.end();
    EXPECT_TRUE(w->closing);
    EXPECT_EQ(findTopWindowByKey(s, 1), nullptr);  // lookups skip it
  };
  a->redraw = b->redraw = c->redraw = true;
  EXPECT_TRUE(dispatch());
  EXPECT_TRUE(listedInFrame);
  EXPECT_EQ(app->ownWindows, (std::vector<TopWindowRef>{b, c}));
  EXPECT_EQ(draws[a.get()], 1);
  EXPECT_EQ(draws[b.get()], 1);  // the window after it is still dispatched
  EXPECT_EQ(draws[c.get()], 1);
  EXPECT_EQ(topWindowsNamed("Torlen A"), 0);

  // The user closes C through the window manager, and C's close handler closes B, before it in
  // the list: no window is dispatched twice or skipped, and a window opened on the way is
  // dispatched in the same frame.
  TopWindowRef d = openTopWindowForKey(*app, 4, "Torlen D", 200, 150);
  ASSERT_TRUE(d);
  settle();
  onDraw = nullptr;
  TopWindowRef e;
  onClose = [&](AppState& s, const TopWindowRef& w) {
    closeTopWindow(s, b);
    closeTopWindow(s, w);
    e = openTopWindowForKey(s, 5, "Torlen E", 200, 150);
  };
  test::runOrFail("wmctrl -i -c " + topWindowIdText(*c->window));
  ASSERT_TRUE(test::waitUntil([&] {
    dispatch();
    return !closes.empty();
  }));
  EXPECT_EQ(closes, std::vector<std::string>{"Torlen C"});
  ASSERT_TRUE(e);
  EXPECT_EQ(app->ownWindows, (std::vector<TopWindowRef>{d, e}));
  EXPECT_EQ(draws[e.get()], 1);
  EXPECT_EQ(topWindowsNamed("Torlen B") + topWindowsNamed("Torlen C"), 0);
}

TEST_F(TopWindowsTest, ClosingAFocusedWindowGivesTheFocusBackToItsParent) {
  TopWindowRef first = openTopWindowForKey(*app, 1, "Torlen First", 200, 150);
  ASSERT_TRUE(first);
  waitForFocus(*first->window);
  TopWindowRef second = openTopWindowForKey(*app, 2, "Torlen Second", 200, 150);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->parent, first->window);  // first had the focus
  waitForFocus(*second->window);
  closeTopWindow(*app, second);
  waitForFocus(*first->window);
  closeTopWindow(*app, first);
  waitForFocus(*mainWindow);

  // A parent that has closed gives way to the main window.
  first = openTopWindowForKey(*app, 1, "Torlen First", 200, 150);
  ASSERT_TRUE(first);
  waitForFocus(*first->window);
  second = openTopWindowForKey(*app, 2, "Torlen Second", 200, 150);
  ASSERT_TRUE(second);
  waitForFocus(*second->window);
  TopWindowRef third = openTopWindowForKey(*app, 3, "Torlen Third", 200, 150);
  ASSERT_TRUE(third);
  waitForFocus(*third->window);
  EXPECT_EQ(third->parent, second->window);
  closeTopWindow(*app, second);
  bringToFront(*third->window);
  waitForFocus(*third->window);
  closeTopWindow(*app, third);
  waitForFocus(*mainWindow);
}

TEST_F(TopWindowsTest, ClosingTheModalChildLetsTheMainWindowTakeInputAgain) {
  TopWindowRef dialog = openTopWindowForKey(*app, 1, "Torlen Modal", 200, 150);
  ASSERT_TRUE(dialog);
  setModalChild(*mainWindow, dialog->window);
  waitForFocus(*dialog->window);
  pollWindowEvents(*mainWindow);
  // A click on the main window is refused and raises the modal child.
  test::runOrFail("xdotool mousemove --window " + topWindowIdText(*mainWindow) +
                  " 200 150 click 1");
  bool clickReached = false;
  for (int i = 0; i < 20; ++i)
    for (const InputEvent& e : pollWindowEvents(*mainWindow)) clickReached |= e.kind == ieMouseDown;
  EXPECT_FALSE(clickReached);
  closeTopWindow(*app, dialog);
  EXPECT_EQ(modalChild(*mainWindow), nullptr);
  test::runOrFail("xdotool mousemove --window " + topWindowIdText(*mainWindow) +
                  " 210 150 click 1");
  EXPECT_TRUE(test::waitUntil([&] {
    for (const InputEvent& e : pollWindowEvents(*mainWindow))
      if (e.kind == ieMouseDown) return true;
    return false;
  }));
}

TEST_F(TopWindowsTest, PointerMovesRedrawTheWindowOnlyWhileKeysAlsoRedrawTheMainWindow) {
  TopWindowRef w = openTopWindowForKey(*app, 1, "Torlen Input", 200, 150);
  ASSERT_TRUE(w);
  waitForFocus(*w->window);
  test::runOrFail("xdotool mousemove --window " + topWindowIdText(*w->window) + " 20 20");
  settle();
  test::runOrFail("xdotool mousemove --window " + topWindowIdText(*w->window) + " 60 40");
  bool mainRedraw = false;
  ASSERT_TRUE(test::waitUntil([&] {
    mainRedraw |= dispatch();
    return draws[w.get()] > 0;
  }));
  for (int i = 0; i < 3; ++i) mainRedraw |= dispatch();
  EXPECT_FALSE(mainRedraw);
  EXPECT_EQ(draws[w.get()], 3);  // three frames after the input, then none
  EXPECT_EQ(w->ui->mouse.x, 60);
  EXPECT_EQ(w->ui->mouse.y, 40);

  settle();
  test::runOrFail("xdotool key a");
  EXPECT_TRUE(test::waitUntil([&] { return dispatch(); }));
  EXPECT_GT(draws[w.get()], 0);
}

TEST_F(TopWindowsTest, AMinimisedWindowGetsItsEventsButIsNotDrawn) {
  TopWindowRef w = openTopWindowForKey(*app, 1, "Torlen Minimised", 200, 150);
  ASSERT_TRUE(w);
  settle();
  test::runOrFail("xdotool windowminimize " + topWindowIdText(*w->window));
  ASSERT_TRUE(test::waitUntil([&] {
    dispatch();
    return isMinimized(*w->window);
  }));
  EXPECT_EQ(w->framesToDraw, 3);  // the resize came in
  draws.clear();                  // the focus going can be drawn before the minimising is seen
  w->redraw = true;
  w->lastDrawn = 0;
  dispatch();
  EXPECT_EQ(draws[w.get()], 0);
  bringToFront(*w->window);
  EXPECT_TRUE(test::waitUntil([&] {
    dispatch();
    return draws[w.get()] > 0;
  }));
}

TEST_F(TopWindowsTest, AllWindowsCloseLastOpenedFirstAndTheIconIsTheAssetsIcon) {
  const std::string source = std::getenv("TORLEN_SOURCE_DIR");
  app->assetsDir = source + "/assets/assets";
  std::vector<std::string> released;
  std::int64_t key = 10;
  for (const char* name : {"first", "second", "third"}) {
    TopWindowRef w = openTopWindowForKey(*app, key++, name, 200, 150);
    ASSERT_TRUE(w);
    w->afterFrame = [guard = std::shared_ptr<int>(new int, [&released, name](int* p) {
                       released.emplace_back(name);
                       delete p;
                     })](TopWindow&) {};
  }
  // Oracle: Pillow's decoding of icon.png as the ARGB cardinals of _NET_WM_ICON.
  const std::string script =
      "from PIL import Image\n"
      "im = Image.open('" +
      app->assetsDir +
      "/icon.png').convert('RGBA')\n"
      "print(im.width, im.height, ' '.join(str(a << 24 | r << 16 | g << 8 | b) for r, g, b, a in "
      "im.getdata()))\n";
  const std::string expected =
      test::runOrFail(std::string(test::kSystemPython) + " -c " + test::shellQuote(script));
  Display* d = static_cast<Display*>(nativeDisplay());
  XSync(d, False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string got;
  ASSERT_EQ(XGetWindowProperty(d, app->ownWindows[0]->window->native->native,
                               XInternAtom(d, "_NET_WM_ICON", False), 0, 1 << 24, False,
                               XA_CARDINAL, &type, &format, &count, &after, &data),
            Success);
  ASSERT_TRUE(data);
  const auto* longs = reinterpret_cast<const unsigned long*>(data);
  for (unsigned long i = 0; i < count; ++i)
    got += (i == 0 ? "" : " ") + std::to_string(longs[i] & 0xFFFFFFFFul);
  XFree(data);
  EXPECT_TRUE(got + "\n" == expected) << "the icon differs from icon.png";

  closeOtherWindows(*app);
  EXPECT_TRUE(app->ownWindows.empty());
  EXPECT_EQ(released, (std::vector<std::string>{"third", "second", "first"}));

  // Without an icon file the window keeps the default and still opens.
  app->assetsDir = "/nonexistent";
  EXPECT_TRUE(openTopWindowForKey(*app, 1, "Torlen No Icon", 200, 150));
}

// xdotool's Escape is a real key press in the focused OS window. The window it hosts closes once
// its content has had the key: the focused field takes the first Escape and drops its edit, the
// second closes the window and with it its OS window. The other window's dialog stays open.
TEST_F(TopWindowsTest, EscapeClosesTheDialogOfTheFocusedWindowAfterItsFieldTakesIt) {
  const UiWindowRef prefs = newUiWindow(), manual = newUiWindow();
  prefs->open = manual->open = true;
  std::string text = "12";
  std::vector<TextFieldResult> edits;
  bool focusField = true;
  const auto content = [&](const UiWindowRef& owner, std::string_view name, bool field) {
    return [&, owner, name, field](AppState& a) {
      UiContext& ui = *a.ui;
      if (!beginWindow(ui, name, name, owner, 300, 200, false, true, false, false)) return;
      if (field) {
        const WidgetId id = widgetId(ui, "field");
        if (focusField) setFocus(ui, id);
        focusField = false;
        edits.push_back(textField(ui, id, text, nextRect(ui, rowPx(ui), 0)));
      }
      endWindow(ui);
    };
  };
  TopWindowRef shownManual =
      openOwnWindow(*app, manual, "Torlen Manual", 300, 200, content(manual, "manual", false));
  TopWindowRef shownPrefs =
      openOwnWindow(*app, prefs, "Torlen Prefs", 300, 200, content(prefs, "prefs", true));
  ASSERT_TRUE(shownManual && shownPrefs);
  onDraw = [](AppState& a, const TopWindowRef& win, const UiRect&) { win->content(a); };
  waitForFocus(*shownPrefs->window);
  settle();
  ASSERT_NE(shownPrefs->ui->focusId, 0u);

  test::runOrFail("xdotool key Escape");
  ASSERT_TRUE(test::waitUntil([&] {
    dispatch();
    return std::find(edits.begin(), edits.end(), tfEscape) != edits.end();
  }));
  settle();
  EXPECT_TRUE(prefs->open);
  EXPECT_EQ(shownPrefs->ui->focusId, 0u);
  EXPECT_EQ(text, "12");

  test::runOrFail("xdotool key Escape");
  EXPECT_TRUE(test::waitUntil([&] {
    dispatch();
    return !findTopWindow(*app, prefs);
  }));
  EXPECT_FALSE(prefs->open);
  EXPECT_FALSE(prefs->inOwnWindow);
  EXPECT_EQ(topWindowsNamed("Torlen Prefs"), 0);
  EXPECT_TRUE(manual->open);
  EXPECT_EQ(findTopWindow(*app, manual), shownManual);
}

TEST_F(TopWindowsTest, AWindowThatCannotOpenGivesNilAndNothingIsListed) {
  // Larger than X allows: the system refuses the window.
  EXPECT_EQ(openTopWindowForKey(*app, 1, "Torlen Huge", 100000, 100000), nullptr);
  EXPECT_TRUE(app->ownWindows.empty());
  EXPECT_EQ(topWindowsNamed("Torlen Huge"), 0);
  const UiWindowRef owner = newUiWindow();
  owner->open = true;
  EXPECT_EQ(openOwnWindow(*app, owner, "Torlen Huge", 100000, 100000, nullptr), nullptr);
  EXPECT_FALSE(owner->inOwnWindow);
  // Closing everything while a window is being drawn marks that one and closes the others.
  TopWindowRef a = openTopWindowForKey(*app, 1, "Torlen A", 200, 150);
  TopWindowRef b = openTopWindowForKey(*app, 2, "Torlen B", 200, 150);
  ASSERT_TRUE(a && b);
  a->redraw = true;
  onDraw = [&](AppState& s, const TopWindowRef& w, const UiRect&) {
    if (w == a) closeAllTopWindows(s);
  };
  EXPECT_TRUE(dispatch());
  EXPECT_TRUE(app->ownWindows.empty());
}

}  // namespace
}  // namespace torlen
