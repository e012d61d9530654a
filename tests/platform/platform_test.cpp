// Oracle: the X server (Xvfb): clicks through XTest, window changes from a second client;
// xdotool finds and closes the message box; the real xdg-open hands links on.
#include "platform/platform.h"

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "platform/child_process.h"
#include "platform/exposures.h"
#include "platform/x11/x11.h"
#include "support/test_support.h"
#include "support/x_server.h"

// The X headers last: their macros (None, CursorShape) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace torlen {
namespace {

// Drives the window code, reportFatal, the starting of programs and openUrl against a real X
// server and real tools. testDisplay() opens a second connection once and keeps it; through it the
// tests send clicks, resizes and close messages as another program would. XSync makes the server
// handle those requests before the test goes on to poll its own windows. Events are collected by
// polling until the awaited kind arrives, and the collected kinds are then checked.
Display* testDisplay() {
  static Display* d = XOpenDisplay(nullptr);
  return d;
}

// Polls both windows (each frame polls all of them) until the child gains focus.
struct TwoWindows {
  std::vector<InputEventKind> owner, child;
};
// Returns what both windows received on the way, even if the wait runs out, so callers have to
// check the result with has().
TwoWindows untilChildFocused(OsWindow& owner, OsWindow& child) {
  TwoWindows kinds;
  test::waitUntil([&] {
    for (const InputEvent& e : pollWindowEvents(owner)) kinds.owner.push_back(e.kind);
    for (const InputEvent& e : pollWindowEvents(child)) kinds.child.push_back(e.kind);
    return std::find(kinds.child.begin(), kinds.child.end(), ieFocusGained) != kinds.child.end();
  });
  return kinds;
}

// The kinds from all polls are kept, so a caller can also look for events that came before the
// wanted one. If the wait runs out, the list simply lacks it.
std::vector<InputEventKind> kindsUntil(OsWindow& w, InputEventKind wanted) {
  std::vector<InputEventKind> kinds;
  test::waitUntil([&] {
    for (const InputEvent& e : pollWindowEvents(w)) kinds.push_back(e.kind);
    return std::find(kinds.begin(), kinds.end(), wanted) != kinds.end();
  });
  return kinds;
}

bool has(const std::vector<InputEventKind>& kinds, InputEventKind kind) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

TEST(OsWindowTest, WorksWithoutANativeWindow) {
  OsWindow w;
  EXPECT_TRUE(pollWindowEvents(w).empty());
  setWindowTitle(w, "Plans");
  EXPECT_EQ(windowTitle(w), "Plans");
  setCursor(w, curHand);
  EXPECT_EQ(w.cursor, curHand);
  EXPECT_TRUE(isMinimized(w));
  w.width = 2;
  w.height = 1;
  // A size of 2 by 1 still counts as minimized, while 2 by 2 does not.
  EXPECT_TRUE(isMinimized(w));
  w.height = 2;
  EXPECT_FALSE(isMinimized(w));
  auto child = std::make_shared<OsWindow>();
  setModalChild(w, child);
  EXPECT_EQ(modalChild(w), child);
  // This drops the last strong reference, so the window's weak one must now give null.
  child.reset();
  EXPECT_EQ(modalChild(w), nullptr) << "the child is held weakly: no cycle with its parent";
  textInputActive(w, true);
  textInputActive(w, false);
  // Switching on and switching off each count as a change, even though the state ends where it
  // began.
  EXPECT_EQ(textInputChanged(w), 2);
  int data = 0;
  setTextInputState(w, "12.5", 7, &data);
  EXPECT_EQ(w.inputText, "12.5");
  EXPECT_EQ(w.inputValue, 7);
  EXPECT_EQ(w.inputData, &data);
  EXPECT_EQ(platformName(), "X11");
  EXPECT_TRUE(supportsMultipleWindows());
  EXPECT_TRUE(getClipboardText(w).empty());
  EXPECT_FALSE(clipboardHasFiles(w));
  EXPECT_EQ(restoreRecentPath("/a/b.torlen"), "/a/b.torlen");
}

TEST(OsWindowTest, ElapsedSecondsIsMonotonicOnEveryThread) {
  double first = elapsedSeconds();
  double other = 0;
  // The join puts the three readings in a fixed order. A clock with its own start on each thread
  // would give a value near zero here and fail.
  std::thread([&] { other = elapsedSeconds(); }).join();
  EXPECT_GE(other, first);
  EXPECT_GE(elapsedSeconds(), other);
}

TEST(OsWindowTest, AfterFirstPresentRunsOnceForTheMainWindow) {
  OsWindowRef main = openOsWindow("Main", 300, 200, false);
  OsWindowRef extra = openChildOsWindow(main, "Extra", 320, 240);
  EXPECT_EQ(extra->parent, main);
  int calls = 0;
  // Set before the child window is presented, to show that the child's frame does not use up the
  // callback.
  setAfterFirstPresent([&] { ++calls; });
  makeWindowCurrent(*extra);
  presentWindow(*extra);
  EXPECT_EQ(calls, 0);
  makeWindowCurrent(*main);
  presentWindow(*main);
  presentWindow(*main);
  // The second frame of the main window must not run it again.
  EXPECT_EQ(calls, 1);
  closeOsWindow(*extra);
  closeOsWindow(*main);
  // The objects outlive their windows with their last values.
  EXPECT_EQ(main->width, 300);
  EXPECT_TRUE(pollWindowEvents(*main).empty());
}

TEST(OsWindowTest, WaitingForInputEndsWhenAnEventComes) {
  Display* d = testDisplay();
  OsWindowRef main = openOsWindow("Waiting", 300, 200, false);
  // The message a window manager sends when the close button is pressed: type WM_PROTOCOLS, format
  // 32, with WM_DELETE_WINDOW as the first value.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = main->native->native;
  close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  XSendEvent(d, main->native->native, False, NoEventMask, &close);
  XSync(d, False);
  const auto start = std::chrono::steady_clock::now();
  waitForWindowInput(*main, 600'000);
  // Returning this early shows that the event ended the wait and not the long limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  // Waiting does not use the event up: a later poll still delivers it.
  EXPECT_TRUE(has(kindsUntil(*main, ieClose), ieClose));
  closeOsWindow(*main);
}

TEST(OsWindowTest, AWindowUncoveredIsCounted) {
  Display* d = testDisplay();
  OsWindowRef main = openOsWindow("Covered", 300, 200, false);
  // Another program's window over part of it, then gone: that part is to be drawn again.
  const auto uncovered = [&] {
    // The count is compared with its value just before, since earlier windows and the first
    // drawing may already have raised it.
    const std::int64_t before = windowExposures();
    const Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 20, 20, 100, 80, 0, 0, 0);
    XMapRaised(d, other);
    // Maps the window on the server before it is destroyed, so that it really covers something
    // first.
    XSync(d, False);
    XDestroyWindow(d, other);
    XSync(d, False);
    return test::waitUntil([&] {
      // Polling is part of the condition, because the count rises as the window's events are read.
      pollWindowEvents(*main);
      return windowExposures() > before;
    });
  };
  EXPECT_TRUE(uncovered());
  // A second round shows that every uncovering counts, not just the first.
  EXPECT_TRUE(uncovered());
  closeOsWindow(*main);
}

TEST(OsWindowTest, ModalChildBlocksItsOwner) {
  Display* d = testDisplay();
  OsWindowRef owner = openOsWindow("Owner", 400, 300, false);
  OsWindowRef child = openChildOsWindow(owner, "Child", 320, 240);
  // Moves the child to the right of the owner, which is 400 wide, so the click at 50, 50 lands on
  // the owner and not on the child.
  XMoveWindow(d, child->native->native, 600, 0);
  XSync(d, False);
  // The owner needs the focus first, or its loss to the child could not be seen.
  bringToFront(*owner);
  EXPECT_TRUE(has(kindsUntil(*owner, ieFocusGained), ieFocusGained));
  setModalChild(*owner, child);
  EXPECT_FALSE(owner->native->enabled);

  // A click on the owner gives it nothing and brings the child forward.
  XTestFakeMotionEvent(d, 0, 50, 50, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  // Both windows are polled together, since the click arrives at the owner but its effect shows at
  // the child.
  TwoWindows kinds = untilChildFocused(*owner, *child);
  EXPECT_TRUE(has(kinds.child, ieFocusGained));
  // The wait ends with the child's event, and the owner's focus loss may come only after that.
  if (!has(kinds.owner, ieFocusLost)) kinds.owner = kindsUntil(*owner, ieFocusLost);
  // Focus changes are allowed; a mouse event from the click would mean the block leaks.
  for (InputEventKind kind : kinds.owner)
    EXPECT_TRUE(kind == ieFocusGained || kind == ieFocusLost) << "the owner got event " << +kind;
  EXPECT_FALSE(owner->focused);

  // A resize still reaches it; its close button only brings the child forward again.
  XResizeWindow(d, owner->native->native, 450, 310);
  XSync(d, False);
  EXPECT_TRUE(has(kindsUntil(*owner, ieResize), ieResize));
  EXPECT_EQ(owner->width, 450);
  // Gives the focus back to the owner, so the child's next focus gain can come only from the close
  // message.
  bringToFront(*owner);
  kindsUntil(*owner, ieFocusGained);
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = owner->native->native;
  close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  XSendEvent(d, owner->native->native, False, NoEventMask, &close);
  XSync(d, False);
  kinds = untilChildFocused(*owner, *child);
  EXPECT_TRUE(has(kinds.child, ieFocusGained));
  EXPECT_FALSE(has(kinds.owner, ieClose));
  EXPECT_FALSE(owner->closeRequested);

  // Once the child is gone the owner takes input again.
  setModalChild(*owner, nullptr);
  EXPECT_TRUE(owner->native->enabled);
  // The same message that was swallowed before now has to arrive as ieClose and set
  // closeRequested.
  XSendEvent(d, owner->native->native, False, NoEventMask, &close);
  XSync(d, False);
  EXPECT_TRUE(has(kindsUntil(*owner, ieClose), ieClose));
  EXPECT_TRUE(owner->closeRequested);
  closeOsWindow(*child);
  closeOsWindow(*owner);
}

TEST(OsWindowTest, ReportFatalShowsABoxAndWritesTheLine) {
  // Each way of closing the box: Enter, Escape, a click on OK, the close button.
  for (int way = 0; way < 4; ++way) {
    // Capturing begins before the thread starts, so the line cannot be missed.
    testing::internal::CaptureStderr();
    // reportFatal returns only when its box is closed, so it runs on its own thread while this one
    // closes the box.
    std::thread box([] { reportFatal("graphics", "no OpenGL 3.3 driver was found"); });
    Display* d = testDisplay();
    Window found = 0;
    // A window can be found by name before it is shown, and input sent then would be lost. The
    // wait therefore goes on until the window is viewable.
    ASSERT_TRUE(test::waitUntil([&] {
      std::string ids = test::runCommand("xdotool search --name '^graphics$' 2>/dev/null").output;
      // Reads the first id in the output, or 0 when xdotool printed none.
      found = std::strtoul(ids.c_str(), nullptr, 10);
      if (!found) return false;
      XWindowAttributes attributes;
      XGetWindowAttributes(d, found, &attributes);
      return attributes.map_state == IsViewable;
    }));
    if (way == 0) test::runOrFail("xdotool key Return");
    if (way == 1) test::runOrFail("xdotool key Escape");
    if (way == 2) {
      // OK sits at the middle of the bottom edge.
      XWindowAttributes attributes;
      XGetWindowAttributes(d, found, &attributes);
      // The coordinates are relative to the box: half its width, and 20 pixels above its bottom
      // edge.
      test::runOrFail("xdotool mousemove --window " + std::to_string(found) + " " +
                      std::to_string(attributes.width / 2) + " " +
                      std::to_string(attributes.height - 20) + " click 1");
    }
    if (way == 3) {
      XEvent close{};
      close.xclient.type = ClientMessage;
      close.xclient.window = found;
      close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
      close.xclient.format = 32;
      close.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
      XSendEvent(d, found, False, NoEventMask, &close);
      XSync(d, False);
    }
    // Comes back only if this way of closing worked, and makes sure the line is written before it
    // is read.
    box.join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Torlen: graphics: no OpenGL 3.3 driver was found\n")
        << way;
  }
  // Without a display only the line appears.
  std::string display = std::getenv("DISPLAY");
  ::unsetenv("DISPLAY");
  testing::internal::CaptureStderr();
  // Called directly on this thread, since without a display there is no box to wait for.
  reportFatal("start", "no display");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Torlen: start: no display\n");
  ::setenv("DISPLAY", display.c_str(), 1);
}

// Oracle: the real xdg-open in its generic mode (no desktop named, no handlers registered),
// which hands web and mail links to $BROWSER: a script that records its arguments.
struct OpenUrlTest : testing::Test {
  void SetUp() override {
    log = (dir / "args").string();
    // Writes the number of arguments and then each argument on its own line. It appends, so a
    // second start would add to the text instead of hiding the first.
    std::string script = "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } >> " +
                         test::shellQuote(log) + "\n";
    test::writeFile(dir / "browser", Bytes(script.begin(), script.end()));
    // The script has to be executable for xdg-open to run it.
    std::filesystem::permissions(dir / "browser", std::filesystem::perms::owner_all);
    std::filesystem::create_directory(dir / "xdg");
    // Kept because a test replaces PATH; TearDown puts it back.
    path = std::getenv("PATH");
    // xdg-open picks a desktop's own opener by these variables, which would bypass $BROWSER.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID"})
      ::unsetenv(name);
    // An empty folder for data and settings hides the handlers registered on the machine.
    std::string xdg = (dir / "xdg").string();
    for (const char* name :
         {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
      ::setenv(name, xdg.c_str(), 1);
    ::setenv("BROWSER", (dir / "browser").c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", path.c_str(), 1);
    for (const char* name :
         {"BROWSER", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
      ::unsetenv(name);
  }
  // What the browser was given, once it has been given something. xdg-open runs several shell
  // scripts before the browser, which takes seconds on a busy machine.
  std::string opened() {
    std::string text;
    test::waitUntil(
        [&] {
          Bytes bytes = test::readFile(log);
          text.assign(bytes.begin(), bytes.end());
          // Complete output has at least two lines. "1\n" alone has one newline, so find and rfind
          // agree and the wait goes on; once the link's line is written they differ.
          return !text.empty() && text.back() == '\n' && text.find('\n') != text.rfind('\n');
        },
        std::chrono::seconds(30));
    // The next link then starts with an empty record.
    std::filesystem::remove(log);
    return text;
  }
  test::TempDir dir;
  std::string log, path;
};

TEST(ChildProcess, ProgramsStartWithTheFileSizeSignalAtItsDefault) {
  // The program ignores SIGXFSZ; what it starts must not inherit that.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  // Reads the hexadecimal mask of ignored signals, in which signal n is bit n - 1. The 7 skips
  // "SigIgn:", and stoull skips the white space after it.
  const auto ignoredIn = [](const ProgramResult& r) {
    const std::size_t at = r.output.find("SigIgn:");
    EXPECT_NE(at, std::string::npos) << r.output;
    const unsigned long long mask = std::stoull(r.output.substr(at + 7), nullptr, 16);
    return (mask >> (SIGXFSZ - 1)) & 1;
  };
  // /proc/self is the process that reads it, so grep reports its own mask and not the test's.
  const ProgramResult ran = runProgram({"grep", "SigIgn", "/proc/self/status"});
  ASSERT_TRUE(ran.started);
  EXPECT_EQ(ignoredIn(ran), 0u);
  test::TempDir dir;
  const std::string out = (dir / "status").string();
  // A detached program hands back no output, so it writes to a file. The rename comes last, so
  // once the file exists it is complete.
  ASSERT_TRUE(startDetached(
      {"sh", "-c",
       "grep SigIgn /proc/self/status > " + out + ".part && mv " + out + ".part " + out}));
  ASSERT_TRUE(test::waitUntil([&] { return std::filesystem::exists(out); }));
  ProgramResult detached;
  const Bytes bytes = test::readFile(out);
  // Wrapped in a ProgramResult so that ignoredIn can read it as well.
  detached.output.assign(bytes.begin(), bytes.end());
  EXPECT_EQ(ignoredIn(detached), 0u);
  std::signal(SIGXFSZ, previous);
}

TEST_F(OpenUrlTest, HandsWebLinksAndExistingPathsOnAsOneArgument) {
  // The first link holds a space, quotes, & and a $( ) command. Passed through a shell it would
  // fall apart or create the file torlen-injected, which is checked for below.
  const std::string accepted[] = {"https://example.com/a b?c=$(touch torlen-injected);d='e'&f",
                                  "http://example.com", "mailto:shop@example.com",
                                  dir.path().string()};
  for (const std::string& url : accepted) {
    openUrl(url);
    // The leading 1 is the argument count: the whole link arrived unsplit and unchanged.
    EXPECT_EQ(opened(), "1\n" + url + "\n");
  }
  EXPECT_FALSE(std::filesystem::exists("torlen-injected"));
  openUrl("");
  EXPECT_FALSE(std::filesystem::exists(log));
}

TEST_F(OpenUrlTest, RefusesOtherLinksAndStartsNothing) {
  struct Case {
    const char* url;
    const char* message;
  };
  // The message gives the scheme in lower case, so FTP becomes ftp. Text without a scheme is
  // called a relative path, and an absolute path must exist. The line break is refused although
  // the link begins with https.
  const Case cases[] = {
      {"file:///etc/passwd", "Torlen does not open links of this kind: file"},
      {"javascript:alert(1)", "Torlen does not open links of this kind: javascript"},
      {"smb://server/share/run.desktop", "Torlen does not open links of this kind: smb"},
      {"FTP://example.com/x", "Torlen does not open links of this kind: ftp"},
      {"notes/readme.txt", "Torlen does not open links of this kind: relative path"},
      {"./run.sh", "Torlen does not open links of this kind: relative path"},
      {"/no/such/file.torlen", "cannot open /no/such/file.torlen: it does not exist"},
      {"https://example.com\n/bin/sh", "Torlen does not open links with control characters"},
  };
  for (const Case& c : cases) {
    try {
      openUrl(c.url);
      ADD_FAILURE() << "no error for " << c.url;
    } catch (const OSError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // Only the link opened after them reaches the browser.
  openUrl("https://example.com/last");
  // Had a refused link been handed on, the appending script would have added its lines to this
  // text.
  EXPECT_EQ(opened(), "1\nhttps://example.com/last\n");
  ::setenv("PATH", "/nonexistent", 1);
  // An allowed link now fails because xdg-open cannot be found in the new PATH, and the caller
  // gets an OSError instead of silence.
  try {
    openUrl("https://example.com");
    ADD_FAILURE() << "no error without xdg-open";
  } catch (const OSError& e) {
    EXPECT_STREQ(e.what(), "cannot open links: xdg-open was not found");
  }
}

}  // namespace
}  // namespace torlen
