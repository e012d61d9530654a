// Oracle: a real EWMH window manager (openbox) on the test's X server; its view is read with
// xprop, and xdotool and wmctrl ask it to iconify and close.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/x11/x11.h"
#include "support/test_support.h"
#include "support/x_server.h"

// The X headers last: their macros (None, CursorShape) would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace torlen {
namespace {

Display* managerDisplay() {
  static Display* d = XOpenDisplay(nullptr);
  return d;
}

struct WindowManagerTest : testing::Test {
  static void SetUpTestSuite() {
    wmPid = test::startProgram("openbox --sm-disable");
    // Ready once it frames a window: a probe gets a parent other than the root.
    Display* d = managerDisplay();
    Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(d, probe);
    XSync(d, False);
    bool managed = test::waitUntil([&] {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(d, probe, &root, &parent, &children, &count)) return false;
      if (children) XFree(children);
      return parent != root;
    });
    XDestroyWindow(d, probe);
    XSync(d, False);
    ASSERT_TRUE(managed) << "openbox did not start (scripts/setup installs it)";
  }
  static void TearDownTestSuite() {
    test::stopProgram(wmPid);
    // The other cases run without a window manager: leave no trace of this one.
    Display* d = managerDisplay();
    for (const char* name : {"_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK", "_NET_ACTIVE_WINDOW"})
      XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, name, False));
    XSync(d, False);
  }

  // Polls until an event of that kind arrives; returns the last one of that kind.
  InputEvent waitFor(OsWindow& w, InputEventKind kind,
                     std::function<bool(const InputEvent&)> also = {}) {
    InputEvent found;
    test::waitUntil([&] {
      for (const InputEvent& e : pollWindowEvents(w))
        if (e.kind == kind && (!also || also(e))) found = e;
      return found.kind == kind;
    });
    return found;
  }
  std::string state(const OsWindow& w) {
    return test::runCommand("xprop -id " + std::to_string(w.native->native) + " _NET_WM_STATE")
        .output;
  }

  static inline int wmPid = -1;
};

TEST_F(WindowManagerTest, MaximizedWindowFillsTheScreenAndRestores) {
  OsWindowRef w = openOsWindow("Torlen", 800, 600, true);
  // The manager may maximize it before the window reads its size back, or after (a resize).
  EXPECT_TRUE(test::waitUntil([&] {
    pollWindowEvents(*w);
    return w->width > 2000;
  }));
  EXPECT_GT(w->height, 1200);
  std::string maximized = state(*w);
  EXPECT_NE(maximized.find("_NET_WM_STATE_MAXIMIZED_VERT"), std::string::npos) << maximized;
  EXPECT_NE(maximized.find("_NET_WM_STATE_MAXIMIZED_HORZ"), std::string::npos) << maximized;
  restoreWindow(*w);
  EXPECT_TRUE(test::waitUntil([&] {
    pollWindowEvents(*w);
    return w->width == 800;
  }));
  EXPECT_EQ(state(*w).find("MAXIMIZED"), std::string::npos);
  closeOsWindow(*w);
}

TEST_F(WindowManagerTest, IconifiedWindowIsMinimizedUntilBroughtToFront) {
  OsWindowRef w = openOsWindow("Torlen", 640, 480, false);
  OsWindowRef other = openChildOsWindow(w, "Other", 320, 240);
  test::runOrFail("xdotool windowminimize " + std::to_string(w->native->native));
  waitFor(*w, ieResize, [](const InputEvent& e) { return e.width == 0; });
  EXPECT_TRUE(isMinimized(*w));
  bringToFront(*w);
  waitFor(*w, ieResize, [](const InputEvent& e) { return e.width == 640; });
  EXPECT_FALSE(isMinimized(*w));
  // Brought to the front through the window manager's _NET_ACTIVE_WINDOW.
  std::string id = std::to_string(w->native->native);
  EXPECT_TRUE(test::waitUntil([&] {
    std::string active = test::runCommand("xdotool getactivewindow").output;
    return active == id + "\n";
  }));
  // Focus moves to the other window and back: each hears of it.
  bringToFront(*other);
  EXPECT_TRUE(test::waitUntil([&] {
    return test::runCommand("xdotool getactivewindow").output ==
           std::to_string(other->native->native) + "\n";
  }));
  EXPECT_TRUE(test::waitUntil([&] {
    pollWindowEvents(*w);
    return !w->focused;
  }));
  bool gained = false;
  EXPECT_TRUE(test::waitUntil([&] {
    for (const InputEvent& e : pollWindowEvents(*other)) gained |= e.kind == ieFocusGained;
    return gained && other->focused;
  }));
  bringToFront(*w);
  EXPECT_TRUE(test::waitUntil([&] {
    pollWindowEvents(*w);
    return w->focused;
  }));
  closeOsWindow(*other);
  closeOsWindow(*w);
}

TEST_F(WindowManagerTest, WindowManagersCloseIsARequestUnlessAModalChildIsOpen) {
  for (bool withChild : {true, false}) {
    OsWindowRef w = openOsWindow("Torlen close", 640, 480, false);
    OsWindowRef child;
    if (withChild) {
      child = openChildOsWindow(w, "Torlen child", 320, 240);
      // The owner in front first, so that the close has something to change.
      std::string ownerId = std::to_string(w->native->native) + "\n";
      bringToFront(*w);
      ASSERT_TRUE(test::waitUntil(
          [&] { return test::runCommand("xdotool getactivewindow").output == ownerId; }));
      setModalChild(*w, child);
    }
    test::runOrFail("wmctrl -i -c " + std::to_string(w->native->native));
    if (withChild) {
      // The close only brings the child to the front.
      std::string childId = std::to_string(child->native->native) + "\n";
      EXPECT_TRUE(test::waitUntil([&] {
        pollWindowEvents(*w);
        pollWindowEvents(*child);
        return test::runCommand("xdotool getactivewindow").output == childId;
      }));
      EXPECT_FALSE(w->closeRequested);
      closeOsWindow(*child);
    } else {
      waitFor(*w, ieClose);
      EXPECT_TRUE(w->closeRequested);
    }
    // The window stays until the program closes it.
    EXPECT_NE(w->native->native, 0u);
    EXPECT_EQ(
        test::runCommand("xwininfo -id " + std::to_string(w->native->native) + " >/dev/null 2>&1")
            .exitCode,
        0);
    closeOsWindow(*w);
  }
}

// The window manager's stacking, bottom first, as _NET_CLIENT_LIST_STACKING holds it.
std::vector<unsigned long> stacking() {
  std::vector<unsigned long> ids;
  const std::string out = test::runCommand("xprop -root -notype _NET_CLIENT_LIST_STACKING").output;
  for (std::size_t at = out.find("0x"); at != std::string::npos; at = out.find("0x", at + 2))
    ids.push_back(std::stoul(out.substr(at), nullptr, 16));
  return ids;
}

bool stackedAbove(const OsWindow& top, const OsWindow& below) {
  const std::vector<unsigned long> ids = stacking();
  const auto a = std::find(ids.begin(), ids.end(), top.native->native);
  const auto b = std::find(ids.begin(), ids.end(), below.native->native);
  return a != ids.end() && b != ids.end() && a > b;
}

// A dialog of an extra window is that window's transient: the manager keeps it over that window,
// also when that window is raised, while the main window stays the owner of both.
TEST_F(WindowManagerTest, ADialogOfAnExtraWindowStaysAboveIt) {
  OsWindowRef w = openOsWindow("Torlen", 640, 480, false);
  OsWindowRef extra = openChildOsWindow(w, "Setup and Tool Sheets", 480, 360);
  OsWindowRef dialog = openChildOsWindow(w, "Print Sheets", 300, 200, extra);
  EXPECT_EQ(dialog->parent, w);
  const std::string hint =
      test::runCommand("xprop -id " + std::to_string(dialog->native->native) + " WM_TRANSIENT_FOR")
          .output;
  char extraId[32];
  std::snprintf(extraId, sizeof extraId, "# 0x%lx",
                static_cast<unsigned long>(extra->native->native));
  EXPECT_NE(hint.find(extraId), std::string::npos) << hint;
  EXPECT_TRUE(test::waitUntil([&] { return stackedAbove(*dialog, *extra); }));
  bringToFront(*extra);
  EXPECT_TRUE(test::waitUntil([&] {
    return test::runCommand("xdotool getactivewindow").output ==
           std::to_string(extra->native->native) + "\n";
  }));
  EXPECT_TRUE(stackedAbove(*dialog, *extra));
  closeOsWindow(*dialog);
  closeOsWindow(*extra);
  closeOsWindow(*w);
}

}  // namespace
}  // namespace torlen
