// Oracle: the X server (Xvfb): keys and buttons come through XTest (xdotool and the test's own
// calls), window changes and drops from a second client connection.
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/x11/x11.h"
#include "platform/x11/x11_steps.h"
#include "support/test_support.h"
#include "support/x_server.h"

// The X headers last: their macros (None, CursorShape) would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace torlen {
namespace {

// The second client: a connection of its own, opened at the first call and kept, so what the tests
// send reaches the window through the server as another program's input would.
Display* eventsDisplay() {
  static Display* d = XOpenDisplay(nullptr);
  return d;
}

// The word becomes the first of each described line. The tests pick out kinds by it as a prefix,
// as with "keydown" or "text", so renaming one here means changing the expected strings too.
const char* kindName(InputEventKind kind) {
  switch (kind) {
    case ieClose:
      return "close";
    case ieResize:
      return "resize";
    case ieMouseMove:
      return "move";
    case ieMouseDown:
      return "down";
    case ieMouseUp:
      return "up";
    case ieDoubleClick:
      return "double";
    case ieWheel:
      return "wheel";
    case ieKeyDown:
      return "keydown";
    case ieKeyUp:
      return "keyup";
    case ieText:
      return "text";
    case ieFocusGained:
      return "focus";
    case ieFocusLost:
      return "blur";
    case ieMouseLeave:
      return "leave";
    case ieFileDrop:
      return "drop";
    case ieScaleChanged:
      return "scale";
    case ieCaptureLost:
      return "lost";
    default:
      return "other";
  }
}

// One event in a line: its kind and the fields of its kind.
std::string describe(const InputEvent& e) {
  std::string s = kindName(e.kind);
  // The letters come in a fixed order, so Shift with Ctrl gives " +SC", and no modifier gives
  // nothing at all.
  auto mods = [&] {
    std::string m;
    if (e.mods & keyModShift) m += "S";
    if (e.mods & keyModCtrl) m += "C";
    if (e.mods & keyModAlt) m += "A";
    if (e.mods & keyModSuper) m += "W";
    return m.empty() ? std::string() : " +" + m;
  };
  // Positions are cut to whole numbers, so the core and XInput 2 runs can share their expected
  // strings. A rune is printed as its decimal code point: the euro sign, U+20AC, reads "text
  // 8364".
  switch (e.kind) {
    case ieKeyDown:
    case ieKeyUp:
      return s + " " + std::to_string(e.key) + mods() + (e.repeat ? " repeat" : "");
    case ieText:
      return s + " " + std::to_string(e.rune) + mods();
    case ieMouseDown:
    case ieMouseUp:
    case ieDoubleClick:
      return s + " " + std::to_string(e.button) + " " + std::to_string(int(e.x)) + "," +
             std::to_string(int(e.y));
    case ieWheel:
      return s + " " + std::to_string(int(e.dx)) + "," + std::to_string(int(e.dy));
    case ieMouseMove:
      return s + " " + std::to_string(int(e.x)) + "," + std::to_string(int(e.y));
    case ieResize:
      return s + " " + std::to_string(e.width) + "x" + std::to_string(e.height);
    case ieFileDrop:
      return s + " " + e.path;
    default:
      return s;
  }
}

// This name and keyUp hide the arrow keys' enumerators in this namespace, which is why the keypad
// table spells those KeyCode::keyDown and KeyCode::keyUp.
std::string keyDown(KeyCode key, const char* mods = "") {
  return "keydown " + std::to_string(key) + mods;
}
std::string keyUp(KeyCode key, const char* mods = "") {
  return "keyup " + std::to_string(key) + mods;
}

// Each test gets a fresh, focused window. Input goes in through eventsDisplay(), the window is
// pumped on its own side, and what comes out is compared as the strings of describe().
struct EventTest : testing::Test {
  void SetUp() override {
    w = createNativeWindow("Events", 400, 300, false);
    XSync(eventsDisplay(), False);
    raiseNativeWindow(*w);
    // Keys go to the focused window, so the test body must not start before the focus is there. If
    // it never comes the body is skipped, and TearDown still destroys the window.
    ASSERT_TRUE(sawEvent("focus"));
  }
  void TearDown() override { destroyNativeWindow(*w); }

  // Pumps the window until done(events so far) holds (or a minute passes); returns them.
  template <class Done>
  std::vector<std::string> collectUntil(Done done) {
    std::vector<std::string> seen;
    // A pumped batch is added whole before done is asked, so the result may run past the event
    // waited for. After a time-out the events so far are returned all the same, and the caller's
    // comparison then shows what did come.
    test::waitUntil([&] {
      for (const InputEvent& e : pumpNativeWindow(*w)) seen.push_back(describe(e));
      return done(seen);
    });
    return seen;
  }
  // Pumps until the event described so has come.
  std::vector<std::string> collectUntilSeen(const std::string& wanted) {
    return collectUntil([&](const std::vector<std::string>& seen) {
      return std::find(seen.begin(), seen.end(), wanted) != seen.end();
    });
  }
  // Searches again because collectUntilSeen does not tell a time-out from success. The events
  // pumped on the way are dropped, so events whose order matters have to be collected in one call
  // instead.
  bool sawEvent(const std::string& wanted) {
    std::vector<std::string> seen = collectUntilSeen(wanted);
    return std::find(seen.begin(), seen.end(), wanted) != seen.end();
  }
  // Events that arrive within a short settling time (for checks that nothing more comes).
  std::vector<std::string> drain() {
    // The first sync makes the server handle the input sent so far; the second brings the events
    // this caused into the window connection's queue, since a reply arrives after the events sent
    // before it. The further rounds catch events that handling the earlier ones sets off.
    XSync(eventsDisplay(), False);
    XSync(static_cast<Display*>(nativeDisplay()), False);
    std::vector<std::string> seen;
    for (int i = 0; i < 5; ++i) {
      for (const InputEvent& e : pumpNativeWindow(*w)) seen.push_back(describe(e));
      XSync(static_cast<Display*>(nativeDisplay()), False);
    }
    return seen;
  }

  void xdotool(const std::string& args) { test::runOrFail("xdotool " + args); }
  // b is X's button number: 1 to 3 are left, middle and right, 4 to 7 the wheel's four directions,
  // 8 and 9 the side buttons.
  void button(unsigned b, bool press) {
    XTestFakeButtonEvent(eventsDisplay(), b, press, CurrentTime);
    XSync(eventsDisplay(), False);
  }
  void click(unsigned b) {
    button(b, true);
    button(b, false);
  }
  void moveTo(int x, int y) {
    // The position is on the screen, while the events give it within the window. The tests expect
    // the same numbers in both, which needs the window's inside to begin at the screen's 0,0.
    XTestFakeMotionEvent(eventsDisplay(), 0, x, y, CurrentTime);
    XSync(eventsDisplay(), False);
  }
  // With NoEventMask the server hands the message to the client that created the target, whatever
  // events that client has selected.
  void sendProtocol(const char* protocol, Window target, long mask) {
    Display* d = eventsDisplay();
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w->native;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    // A WM_PROTOCOLS message carries the protocol's atom first and a time second. The window in
    // the third place is what a ping's answer is matched by.
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, protocol, False));
    e.xclient.data.l[1] = CurrentTime;
    e.xclient.data.l[2] = static_cast<long>(w->native);
    XSendEvent(d, target, False, mask, &e);
    XSync(d, False);
  }

  X11WindowRef w;
};

TEST_F(EventTest, KeysGiveTheirEventsInOrder) {
  struct Case {
    const char* keys;
    std::vector<std::string> events;
  };
  // A modifier's own press already carries its flag and its own release no longer does. "text 65"
  // is the capital A that Shift makes of the key.
  const Case cases[] = {
      // xdotool lets go of the modifier first: the letter's release no longer has Shift.
      {"shift+a",
       {keyDown(keyShift, " +S"), keyDown(keyA, " +S"), "text 65 +S", keyUp(keyShift),
        keyUp(keyA)}},
      {"alt+F4", {keyDown(keyAlt, " +A"), keyDown(keyF4, " +A"), keyUp(keyAlt), keyUp(keyF4)}},
      // Control characters give no text, but their keys come through.
      {"ctrl+c",
       {keyDown(keyControl, " +C"), keyDown(keyC, " +C"), keyUp(keyControl), keyUp(keyC)}},
      {"Escape", {keyDown(keyEscape), keyUp(keyEscape)}},
      {"Return KP_Enter",
       {keyDown(keyEnter), keyUp(keyEnter), keyDown(keyKpEnter), keyUp(keyKpEnter)}},
      {"super+Left",
       {keyDown(keySuper, " +W"), keyDown(keyLeft, " +W"), keyUp(keySuper), keyUp(keyLeft)}},
      {"bracketleft KP_Multiply",
       {keyDown(keyLeftBracket), "text 91", keyUp(keyLeftBracket), keyDown(keyKpMultiply),
        "text 42", keyUp(keyKpMultiply)}},
  };
  for (const Case& c : cases) {
    xdotool(std::string("key ") + c.keys);
    // Comparing everything up to the last release also catches events too many. Those arriving
    // after it would show up at the head of the next case.
    EXPECT_EQ(collectUntilSeen(c.events.back()), c.events) << c.keys;
  }
}

TEST_F(EventTest, HeldKeyRepeatsAndFocusLossForgetsIt) {
  Display* d = eventsDisplay();
  ::KeyCode a = XKeysymToKeycode(d, XK_a);
  // The server repeats a held key after 200 ms, every 25 ms.
  test::runOrFail("xset r rate 200 40");
  XTestFakeKeyEvent(d, a, True, CurrentTime);
  XSync(d, False);
  // Stops at the first repeat, which proves that the key is still held when the focus moves away
  // below.
  std::vector<std::string> held = collectUntilSeen(keyDown(keyA) + " repeat");
  // Guards the begin() + 3 of the next check, which would run past the end of a shorter list.
  ASSERT_GE(held.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(held.begin(), held.begin() + 3),
            (std::vector<std::string>{keyDown(keyA), "text 97", keyDown(keyA) + " repeat"}));
  // Focus goes to another window and comes back while the key is held: the repeats that reach
  // the window again begin as a new press.
  Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 600, 0, 50, 50, 0, 0, 0);
  XMapWindow(d, other);
  XSync(d, False);
  // Giving the focus to a window that is not viewable yet is an X error, and a map request may
  // take a moment to be carried out, so the state is polled first.
  test::waitUntil([&] {
    XWindowAttributes attributes;
    XGetWindowAttributes(d, other, &attributes);
    return attributes.map_state == IsViewable;
  });
  XSetInputFocus(d, other, RevertToParent, CurrentTime);
  XSync(d, False);
  EXPECT_TRUE(sawEvent("blur"));
  raiseNativeWindow(*w);
  EXPECT_TRUE(sawEvent("focus"));
  // Stops at a key press of either form. Waiting for the plain one alone would skip over a press
  // wrongly marked as a repeat, and the check at the end would miss it.
  std::vector<std::string> again = collectUntil([](const std::vector<std::string>& seen) {
    return std::find_if(seen.begin(), seen.end(), [](const std::string& e) {
             return e.rfind("keydown", 0) == 0;
           }) != seen.end();
  });
  // The key is let go, the other window destroyed and the repeat rate set back before the last
  // ASSERT, which would leave the test at once. The server keeps such state for the tests that
  // follow.
  XTestFakeKeyEvent(d, a, False, CurrentTime);
  XSync(d, False);
  EXPECT_TRUE(sawEvent(keyUp(keyA)));
  XDestroyWindow(d, other);
  test::runOrFail("xset r rate 660 25");
  auto firstDown = std::find_if(again.begin(), again.end(),
                                [](const std::string& e) { return e.rfind("keydown", 0) == 0; });
  ASSERT_NE(firstDown, again.end());
  EXPECT_EQ(*firstDown, keyDown(keyA));
}

// A key watch hears its keys on its own connection while nothing pumps the window, once per
// press however long the key is held, and the window's own events still carry them.
TEST_F(EventTest, AKeyWatchHearsItsKeysWhileTheWindowIsNotPumped) {
  // The callback runs on the watch's thread while the test reads the list, so both sides take the
  // lock.
  std::mutex lock;
  std::vector<std::string> heard;
  // Returns a copy, so the comparison runs without holding up the callback.
  const auto heardSoFar = [&] {
    std::lock_guard held(lock);
    return heard;
  };
  std::shared_ptr<X11KeyWatch> watch =
      watchNativeKeys(*w, {keyPause}, [&](KeyCode key, std::uint8_t mods) {
        std::lock_guard held(lock);
        heard.push_back(std::to_string(key) + ((mods & keyModShift) ? " +S" : ""));
      });
  ASSERT_TRUE(watch);
  // The a is not in the watched list and must not be heard; of the two keys only Pause with Shift
  // may turn up.
  xdotool("key a shift+Pause");
  const std::vector<std::string> first{std::to_string(keyPause) + " +S"};
  // The wait does not pump the window, so what is heard here cannot have come through its event
  // loop.
  EXPECT_TRUE(test::waitUntil([&] { return heardSoFar() == first; })) << heardSoFar().size();

  // Held until the server repeats it: still one press for the watch.
  Display* d = eventsDisplay();
  const ::KeyCode pause = XKeysymToKeycode(d, XK_Pause);
  test::runOrFail("xset r rate 200 40");
  XTestFakeKeyEvent(d, pause, True, CurrentTime);
  XSync(d, False);
  // This is the first pump since the watch began, so the list starts with the events of a and
  // Shift+Pause that were left waiting, and ends with the repeat of the held Pause.
  const std::vector<std::string> seen = collectUntilSeen(keyDown(keyPause) + " repeat");
  XTestFakeKeyEvent(d, pause, False, CurrentTime);
  XSync(d, False);
  test::runOrFail("xset r rate 660 25");
  EXPECT_TRUE(sawEvent(keyUp(keyPause)));
  // The earlier press is still among the window's events: the watch did not take it away.
  EXPECT_NE(std::find(seen.begin(), seen.end(), keyDown(keyPause, " +S")), seen.end());
  const std::vector<std::string> both{first[0], std::to_string(keyPause)};
  // Two entries, one for each press. The repeat already seen by the window has added none.
  EXPECT_EQ(heardSoFar(), both);
  watch.reset();  // the thread ends
}

// Binds a keysym to a spare key code for as long as the test needs it (xdotool binds one only
// for the moment of its own key press, which races with the window reading the key).
struct SpareKey {
  explicit SpareKey(KeySym keysym) {
    Display* d = eventsDisplay();
    int min = 0, max = 0, perCode = 0;
    XDisplayKeycodes(d, &min, &max);
    KeySym* map = XGetKeyboardMapping(d, static_cast<::KeyCode>(min), max - min + 1, &perCode);
    // Looks from the highest key code down for one whose columns are all empty. The map holds
    // perCode entries a key, beginning at min: with min 8 and 7 columns, key 10 begins at entry
    // 14. At least one key must be free. A second SpareKey finds the first one's key taken, as it
    // reads the map after the change.
    for (int k = max; k >= min && code == 0; --k) {
      bool empty = true;
      for (int i = 0; i < perCode; ++i) empty &= map[(k - min) * perCode + i] == NoSymbol;
      if (empty) code = static_cast<::KeyCode>(k);
    }
    XFree(map);
    // Both columns get the symbol, so the key gives the same character with and without Shift.
    KeySym both[2] = {keysym, keysym};
    XChangeKeyboardMapping(d, code, 2, both, 1);
    XSync(d, False);
  }
  // Empties the key again, so that later tests find it spare and the symbol no longer has this
  // second place on the keyboard.
  ~SpareKey() {
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(eventsDisplay(), code, 2, none, 1);
    XSync(eventsDisplay(), False);
  }
  void press() const {
    XTestFakeKeyEvent(eventsDisplay(), code, True, CurrentTime);
    XTestFakeKeyEvent(eventsDisplay(), code, False, CurrentTime);
    XSync(eventsDisplay(), False);
  }
  ::KeyCode code = 0;
};

TEST_F(EventTest, TypedTextComesComposedAndControlKeysGiveNone) {
  // The characters get keys of their own first, so xdotool types them without binding a spare
  // key for a moment (a race with the window reading the key).
  SpareKey eAcute(XK_eacute), euro(0x1000000 | 0x20AC), emoji(0x1000000 | 0x1F600),
      deadAcute(XK_dead_acute);
  // Keeps the text events alone, as each character also brings its key's press and release.
  auto texts = [](const std::vector<std::string>& seen) {
    std::vector<std::string> out;
    for (const std::string& s : seen)
      if (s.rfind("text", 0) == 0) out.push_back(s);
    return out;
  };
  struct Case {
    const char* command;
    std::vector<std::string> texts;
  };
  // The numbers are the code points U+00E9, U+20AC and U+1F600. In the second case two keys make
  // one character: the dead accent gives no text itself and e then arrives composed.
  const Case cases[] = {
      {"type \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {"text 233", "text 8364", "text 128512"}},
      {"key dead_acute e", {"text 233"}},
  };
  for (const Case& c : cases) {
    xdotool(c.command);
    // Waits by the number of texts, not for a certain one, so a wrong character fails the
    // comparison at once instead of running into the time-out.
    EXPECT_EQ(texts(collectUntil([&](const std::vector<std::string>& seen) {
                return texts(seen).size() >= c.texts.size();
              })),
              c.texts)
        << c.command;
    // A text that came late or twice would show here. Draining also clears the remaining key
    // releases before the next case.
    for (const std::string& s : drain()) EXPECT_EQ(s.rfind("text", 0), std::string::npos) << s;
  }
  xdotool("key ctrl+a Tab BackSpace Escape ctrl+bracketleft");
  std::vector<std::string> control = collectUntilSeen(keyUp(keyLeftBracket));
  EXPECT_EQ(texts(control), std::vector<std::string>{});
  // Seven presses, counting Control twice: Control, a, Tab, BackSpace, Escape, Control and the
  // bracket. They show that the keys themselves arrived, so the missing text is not just missing
  // input.
  EXPECT_EQ(std::count_if(control.begin(), control.end(),
                          [](const std::string& e) { return e.rfind("keydown", 0) == 0; }),
            7);
}

TEST_F(EventTest, KeysFollowTheLayoutAndShortcutsAnyLayout) {
  // Key codes stand for places on the keyboard. They are looked up before the layout changes,
  // since the same lookup in another layout could find a different key or none.
  Display* d = eventsDisplay();
  ::KeyCode c = XKeysymToKeycode(d, XK_c);
  ::KeyCode y = XKeysymToKeycode(d, XK_y);
  test::runOrFail("setxkbmap -layout ru,us");
  auto press = [&](::KeyCode code) {
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
  };
  // The Russian layout's key of C gives Cyrillic es, which has no key: the us layout's C.
  press(c);
  // 1089 is U+0441, the Cyrillic es. The text follows the active layout while the key falls back
  // to the Latin one, so a Ctrl+C shortcut still works.
  std::vector<std::string> russian = collectUntilSeen(keyUp(keyC));
  EXPECT_EQ(russian, (std::vector<std::string>{keyDown(keyC), "text 1089", keyUp(keyC)}));
  // Letters follow the active layout: a German keyboard has Z where the us one has Y.
  test::runOrFail("setxkbmap -layout de");
  press(y);
  std::vector<std::string> german = collectUntilSeen(keyUp(keyZ));
  // The layout belongs to the server and outlives the window, so it is set back before the result
  // is checked.
  test::runOrFail("setxkbmap -layout us");
  EXPECT_EQ(german, (std::vector<std::string>{keyDown(keyZ), "text 122", keyUp(keyZ)}));
}

TEST_F(EventTest, FunctionKeypadAndPunctuationRowsFollowTheTable) {
  struct Row {
    const char* keys;
    bool numLock;
    std::vector<KeyCode> downs;
  };
  // The names are those of the keys without Num Lock. Sixteen keys are pressed in the order of the
  // digits 0 to 9, then the decimal key and the operators, so both keypad rows can use the same
  // list.
  const char* keypad =
      "KP_Insert KP_End KP_Down KP_Next KP_Left KP_Begin KP_Right KP_Home KP_Up KP_Prior "
      "KP_Delete KP_Add KP_Subtract KP_Multiply KP_Divide KP_Enter";
  const Row rows[] = {
      {"F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12",
       false,
       {keyF1, keyF2, keyF3, keyF4, keyF5, keyF6, keyF7, keyF8, keyF9, keyF10, keyF11, keyF12}},
      {"grave minus equal bracketleft bracketright backslash semicolon apostrophe comma period "
       "slash Return",
       false,
       {keyGrave, keyMinus, keyEqual, keyLeftBracket, keyRightBracket, keyBackslash, keySemicolon,
        keyApostrophe, keyComma, keyPeriod, keySlash, keyEnter}},
      // Num Lock off: the navigation keys (the middle key has none).
      {keypad,
       false,
       {keyInsert, keyEnd, KeyCode::keyDown, keyPageDown, keyLeft, keyNone, keyRight, keyHome,
        KeyCode::keyUp, keyPageUp, keyDelete, keyKpAdd, keyKpSubtract, keyKpMultiply, keyKpDivide,
        keyKpEnter}},
      {keypad,
       true,
       {keyKp0, keyKp1, keyKp2, keyKp3, keyKp4, keyKp5, keyKp6, keyKp7, keyKp8, keyKp9,
        keyKpDecimal, keyKpAdd, keyKpSubtract, keyKpMultiply, keyKpDivide, keyKpEnter}},
  };
  // Keeps the presses alone. Some of these keys give text and others do not, which is not this
  // test's concern.
  auto downs = [](const std::vector<std::string>& seen) {
    std::vector<std::string> out;
    for (const std::string& s : seen)
      if (s.rfind("keydown", 0) == 0) out.push_back(s);
    return out;
  };
  for (const Row& row : rows) {
    // Num Lock is switched by a key press of its own. Its events are drained so that they do not
    // count among the row's, and the same is done when it is switched off after the row.
    if (row.numLock) {
      xdotool("key Num_Lock");
      drain();
    }
    xdotool(std::string("key ") + row.keys);
    std::vector<std::string> wanted;
    for (KeyCode key : row.downs) wanted.push_back(keyDown(key));
    // Ends at the expected number of presses, whichever keys they are, so a wrong key in the table
    // shows up as a difference between the lists.
    EXPECT_EQ(downs(collectUntil([&](const std::vector<std::string>& seen) {
                return downs(seen).size() >= wanted.size();
              })),
              wanted)
        << row.keys << (row.numLock ? " with Num Lock" : "");
    if (row.numLock) {
      xdotool("key Num_Lock");
      drain();
    }
  }
}

TEST_F(EventTest, XdotoolClicksMakeDoubleClicksOnlyWhenQuick) {
  // The position is relative to the window here. The move is drained, as the click lists below
  // hold no moves.
  xdotool("mousemove --window " + std::to_string(w->native) + " 30 40");
  drain();
  struct Case {
    const char* delay;
    std::vector<std::string> events;
  };
  // The delays lie on either side of the double-click time. A quick second press gives both "down"
  // and "double"; a slow one gives a plain "down".
  const Case cases[] = {
      {"80", {"down 1 30,40", "up 1 30,40", "down 1 30,40", "double 1 30,40", "up 1 30,40"}},
      {"700", {"down 1 30,40", "up 1 30,40", "down 1 30,40", "up 1 30,40"}},
  };
  for (const Case& c : cases) {
    xdotool(std::string("click --repeat 2 --delay ") + c.delay + " 1");
    // The second release is the last event of either case, so a "double" that should not be there
    // has been collected by then.
    std::vector<std::string> seen = collectUntil([](const std::vector<std::string>& seen) {
      return std::count(seen.begin(), seen.end(), "up 1 30,40") == 2;
    });
    EXPECT_EQ(seen, c.events) << "delay " << c.delay;
  }
}

// The pointer cases run twice: with core events and with XInput 2 pointer events (the form a
// desktop with smooth-scrolling devices gets).
struct PointerTest : EventTest, testing::WithParamInterface<bool> {
  // The choice is made before the window exists and undone after it is gone, so that the plain
  // EventTest cases are back to core events.
  void SetUp() override {
    preferXInputPointer(GetParam());
    EventTest::SetUp();
  }
  void TearDown() override {
    EventTest::TearDown();
    preferXInputPointer(false);
  }
};
// false stands for core events, true for XInput 2.
INSTANTIATE_TEST_SUITE_P(CoreAndXInput, PointerTest, testing::Values(false, true));

TEST_P(PointerTest, ButtonsClicksAndWheel) {
  moveTo(50, 60);
  drain();
  click(1);
  click(1);
  click(1);
  // Three quick clicks make seven events. The third press is a plain "down": a double click uses
  // up its two presses, and the third does not pair with the second.
  EXPECT_EQ(
      collectUntil([](const std::vector<std::string>& seen) { return seen.size() >= 7; }),
      (std::vector<std::string>{"down 1 50,60", "up 1 50,60", "down 1 50,60", "double 1 50,60",
                                "up 1 50,60", "down 1 50,60", "up 1 50,60"}));
  click(2);
  click(3);
  click(8);
  click(9);
  // X's buttons 8 and 9 arrive as 4 and 5. X uses its own 4 to 7 for the wheel, so those numbers
  // are free for the side buttons.
  EXPECT_EQ(collectUntilSeen("up 5 50,60"),
            (std::vector<std::string>{"down 2 50,60", "up 2 50,60", "down 3 50,60", "up 3 50,60",
                                      "down 4 50,60", "up 4 50,60", "down 5 50,60", "up 5 50,60"}));
  // X sends each wheel step as a press and a release. Eight button events give four wheel events
  // here, so the release must add nothing.
  for (unsigned b : {4u, 5u, 6u, 7u}) click(b);
  EXPECT_EQ(collectUntilSeen("wheel 1,0"),
            (std::vector<std::string>{"wheel 0,1", "wheel 0,-1", "wheel -1,0", "wheel 1,0"}));
}

TEST_P(PointerTest, CaptureLastsUntilTheLastButtonGoesUp) {
  moveTo(20, 20);
  button(1, true);
  button(3, true);
  button(1, false);
  collectUntilSeen("up 1 20,20");
  // One of the two buttons is still down, so the capture must outlast the first release.
  EXPECT_EQ(w->captureCount, 1);
  // Still held: moves outside the window arrive.
  auto outside = [](const std::vector<std::string>& seen) {
    return std::find(seen.begin(), seen.end(), "move 900,700") != seen.end();
  };
  moveTo(900, 700);
  // The position lies well outside the 400 x 300 window. X keeps sending the pointer's events to
  // the window where the first button went down until the last one is released.
  EXPECT_TRUE(outside(collectUntil(outside)));
  button(3, false);
  collectUntilSeen("up 3 900,700");
  EXPECT_EQ(w->captureCount, 0);
  moveTo(950, 750);
  // With the grab over, a move elsewhere on the screen belongs to other windows.
  for (const std::string& s : drain()) EXPECT_EQ(s.rfind("move", 0), std::string::npos) << s;
}

// A held button whose grab the server ends gets no release: the window says the capture is lost.
TEST_P(PointerTest, AGrabEndedWithoutTheReleaseLetsGoOfTheButtons) {
  Display* d = eventsDisplay();
  moveTo(20, 20);
  button(1, true);
  collectUntilSeen("down 1 20,20");
  ASSERT_EQ(w->captureCount, 1);
  // Hidden (another workspace, minimised): the server ends the grab of a window not viewable.
  XUnmapWindow(d, w->native);
  XSync(d, False);
  EXPECT_TRUE(sawEvent("lost"));
  EXPECT_EQ(w->captureCount, 0);
  XMapWindow(d, w->native);
  XSync(d, False);
  // The size reported after mapping shows that the window is back, so the next press can land on
  // it.
  EXPECT_TRUE(sawEvent("resize 400x300"));
  // The server still holds the button down, and a press without this release would be no new
  // press.
  button(1, false);

  // The crossing that ends a grab while the button is still counted as held.
  button(1, true);
  collectUntilSeen("down 1 20,20");
  ASSERT_EQ(w->captureCount, 1);
  // A made-up crossing, sent while the server's real grab goes on. The window has to let go on the
  // strength of this event alone, its mode saying that a grab has ended.
  XEvent e{};
  e.xcrossing.type = LeaveNotify;
  e.xcrossing.window = w->native;
  e.xcrossing.mode = NotifyUngrab;
  e.xcrossing.detail = NotifyAncestor;
  XSendEvent(d, w->native, False, LeaveWindowMask, &e);
  XSync(d, False);
  EXPECT_TRUE(sawEvent("lost"));
  EXPECT_EQ(w->captureCount, 0);
  button(1, false);
  // After an ordinary release the crossing of the grab's end says nothing.
  button(1, true);
  button(1, false);
  collectUntilSeen("up 1 20,20");
  // The same event once more, now with no button counted as held. An ordinary release is followed
  // by such a crossing too, and it must not be reported as a lost capture.
  XSendEvent(d, w->native, False, LeaveWindowMask, &e);
  for (const std::string& s : drain()) EXPECT_NE(s, "lost");

  // Another program's keyboard grab takes the focus while the button is held.
  button(1, true);
  collectUntilSeen("down 1 20,20");
  ASSERT_EQ(w->captureCount, 1);
  // The grab is on the root window, so the focused window is told that it has lost the keyboard
  // although the pointer's grab is untouched.
  ASSERT_EQ(
      XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime),
      GrabSuccess);
  XSync(d, False);
  EXPECT_TRUE(sawEvent("lost"));
  EXPECT_EQ(w->captureCount, 0);
  // Given back at once, as no other window receives keys while the grab lasts.
  XUngrabKeyboard(d, CurrentTime);
  XSync(d, False);
  button(1, false);
}

TEST_P(PointerTest, MovesMergeAndLeavingIsReported) {
  moveTo(10, 10);
  drain();
  Display* d = eventsDisplay();
  // Twenty moves are sent with one sync after them, so that they are waiting together when the
  // window is next pumped. moveTo would sync after each.
  for (int x = 11; x <= 30; ++x) XTestFakeMotionEvent(d, 0, x, 10, CurrentTime);
  XSync(d, False);
  std::vector<std::string> seen = collectUntilSeen("move 30,10");
  // Merged moves leave fewer than twenty events, with the last position kept. The number is
  // checked for core events alone.
  if (!GetParam()) {
    EXPECT_LT(seen.size(), 20u) << "moves were not merged";
  }
  moveTo(1000, 1000);
  EXPECT_TRUE(sawEvent("leave"));
}

TEST_F(EventTest, ResizesUnmapsAndCloses) {
  Display* d = eventsDisplay();
  // The resize comes from another client, so the window learns its new size from the server's
  // event.
  xdotool("windowsize " + std::to_string(w->native) + " 500 320");
  EXPECT_TRUE(sawEvent("resize 500x320"));
  // Iconifying unmaps the window: a size of 0 x 0 until it is mapped again.
  XUnmapWindow(d, w->native);
  XSync(d, False);
  EXPECT_TRUE(sawEvent("resize 0x0"));
  // Mapping must bring back 500 x 320: the 0 x 0 is just what is reported meanwhile, and not a
  // size the window has taken.
  XMapWindow(d, w->native);
  XSync(d, False);
  EXPECT_TRUE(sawEvent("resize 500x320"));

  sendProtocol("WM_DELETE_WINDOW", w->native, NoEventMask);
  EXPECT_TRUE(sawEvent("close"));
  EXPECT_TRUE(w->closeRequested);
  EXPECT_NE(w->native, 0u) << "a close request leaves the window";
  // Behind a modal child the close button only brings the child forward.
  w->closeRequested = false;
  enableNativeWindow(*w, false);
  sendProtocol("WM_DELETE_WINDOW", w->native, NoEventMask);
  // The close event comes in both cases. closeRequested tells them apart, so code that decides
  // whether to close has to look at the flag.
  EXPECT_TRUE(sawEvent("close"));
  EXPECT_FALSE(w->closeRequested);
}

TEST_F(EventTest, PingsAreAnswered) {
  Display* d = eventsDisplay();
  Window root = DefaultRootWindow(d);
  // A ping's answer goes to the root window, as it is meant for the window manager. This
  // connection sees it only after selecting these events there.
  XSelectInput(d, root, SubstructureNotifyMask);
  sendProtocol("_NET_WM_PING", w->native, NoEventMask);
  Atom ping = XInternAtom(d, "_NET_WM_PING", False);
  bool answered = test::waitUntil([&] {
    pumpNativeWindow(*w);
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      // The answer is the ping sent back with the root as its window. The protocol and the window
      // in the data tell it from other messages and from the answers of other windows.
      if (e.type == ClientMessage && e.xclient.window == root &&
          static_cast<Atom>(e.xclient.data.l[0]) == ping &&
          static_cast<Window>(e.xclient.data.l[2]) == w->native)
        return true;
    }
    return false;
  });
  // Ends the selection, as the later tests read from the same connection and would find these
  // events in their queue.
  XSelectInput(d, root, NoEventMask);
  EXPECT_TRUE(answered);
}

// Drags a uri-list onto the window as an XDND version 5 source; returns whether the drop was
// accepted (XdndStatus) and finished (XdndFinished) with the copy action.
struct DropResult {
  bool accepted = false, finished = false, copied = false;
};
// Plays the source of a drag and pumps the target in the same loop, for each side waits on the
// other's messages. The course is enter, position, the target's status, drop, its request for the
// data, then finished. Events of the target are appended to the caller's list. After a time-out
// the result holds whatever was reached.
DropResult dragOnto(X11Window& target, const std::string& list, const char* type,
                    std::vector<std::string>& events) {
  Display* d = eventsDisplay();
  // Never shown: the window is there to own the selection and to receive the target's answers.
  Window source = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, InputOnly,
                                CopyFromParent, 0, nullptr);
  Atom selection = XInternAtom(d, "XdndSelection", False);
  Atom offered = XInternAtom(d, type, False);
  Atom copy = XInternAtom(d, "XdndActionCopy", False);
  XSetSelectionOwner(d, selection, source, CurrentTime);
  auto send = [&](const char* message, std::initializer_list<long> data) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target.native;
    e.xclient.message_type = XInternAtom(d, message, False);
    e.xclient.format = 32;
    int i = 0;
    for (long v : data) e.xclient.data.l[i++] = v;
    XSendEvent(d, target.native, False, NoEventMask, &e);
    XSync(d, False);
  };
  long src = static_cast<long>(source);
  // The version sits in the top byte, hence 5 << 24. The lowest bit is left at 0, which says that
  // the types, three at most, stand in the message itself; here there is one and two empty places.
  send("XdndEnter", {src, 5L << 24, static_cast<long>(offered), 0, 0});
  // The screen position is packed into one number, x above y: (20 << 16) | 20 is 1310740, the
  // point 20,20.
  send("XdndPosition", {src, 0, (20L << 16) | 20, CurrentTime, static_cast<long>(copy)});
  DropResult result;
  bool dropped = false;
  test::waitUntil([&] {
    for (const InputEvent& e : pumpNativeWindow(target)) events.push_back(describe(e));
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == ClientMessage &&
          e.xclient.message_type == XInternAtom(d, "XdndStatus", False)) {
        // The lowest bit says whether the target would take the drop.
        result.accepted = e.xclient.data.l[1] & 1;
        // Sent once, however many statuses come, and after a refusal as well, so that the refused
        // case too runs on to XdndFinished and the loop can end.
        if (!dropped) send("XdndDrop", {src, 0, CurrentTime});
        dropped = true;
      } else if (e.type == SelectionRequest) {
        XSelectionRequestEvent& r = e.xselectionrequest;
        // The data must be in the property before the notification goes out, because the target
        // reads it as soon as it is told.
        XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list.data()),
                        static_cast<int>(list.size()));
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.property = r.property;
        reply.xselection.time = r.time;
        XSendEvent(d, r.requestor, False, NoEventMask, &reply);
        XSync(d, False);
      } else if (e.type == ClientMessage &&
                 e.xclient.message_type == XInternAtom(d, "XdndFinished", False)) {
        result.finished = true;
        // A target that took nothing names no action here, so copied stays false although the drag
        // has finished.
        result.copied = static_cast<Atom>(e.xclient.data.l[2]) == copy;
        return true;
      }
    }
    return false;
  });
  // Destroying the owner also gives up the selection, which leaves nothing behind for the next
  // drag.
  XDestroyWindow(d, source);
  XSync(d, False);
  return result;
}

TEST_F(EventTest, DroppedFilesArriveInListOrder) {
  std::vector<std::string> events;
  DropResult result =
      dragOnto(*w, "file:///tmp/a%20b.svg\r\nhttp://x/y.svg\r\nfile:///tmp/c.dxf\r\n",
               "text/uri-list", events);
  EXPECT_TRUE(result.accepted);
  EXPECT_TRUE(result.finished);
  EXPECT_TRUE(result.copied);
  // The web address between the two files is passed over without disturbing their order.
  EXPECT_EQ(events, (std::vector<std::string>{"drop /tmp/a b.svg", "drop /tmp/c.dxf"}));
  // A drag that offers no file list is refused and drops nothing.
  events.clear();
  result = dragOnto(*w, "plain words", "text/plain", events);
  EXPECT_FALSE(result.accepted);
  EXPECT_TRUE(result.finished);
  EXPECT_FALSE(result.copied);
  EXPECT_EQ(events, std::vector<std::string>{});
}

// Oracle: GTK 3's drag source (python3-gi), the one file managers use, dragged by xdotool.
TEST_F(EventTest, FilesDraggedFromGtkArriveWithTheirExactPaths) {
  test::TempDir dir;
  // The names hold a space, #, % and letters beyond ASCII, which have to be escaped in a URI. A
  // path decoded once too often or not at all would differ.
  const std::vector<std::string> paths = {(dir / "a plan #2.svg").string(),
                                          (dir / "100% Größe.dxf").string(),
                                          (dir / "snow ☃ man.png").string()};
  std::string command = std::string("env NO_AT_BRIDGE=1 ") + test::kSystemPython + " " +
                        test::shellQuote(std::string(std::getenv("TORLEN_SOURCE_DIR")) +
                                         "/tests/platform/x11/gtk_drag_source.py") +
                        " 'Torlen drag source' 600 0";
  for (const std::string& path : paths) {
    test::writeFile(path, {});
    command += " " + test::shellQuote(path);
  }
  int source = test::startProgram(command);
  std::string id;
  bool shown = test::waitUntil(
      [&] {
        // The id serves as the sign that the window can be seen; the drag itself goes by screen
        // positions.
        id = test::runCommand(
                 "xdotool search --onlyvisible --name '^Torlen drag source$' 2>/dev/null")
                 .output;
        return !id.empty();
      },
      std::chrono::seconds(30));
  std::vector<std::string> events;
  if (shown) {
    drain();
    // The drag starts past GTK's threshold and ends over our window; the window answers the
    // drag's messages meanwhile.
    std::thread drag([] {
      // The moves are made in steps with pauses, as a drag needs several motion events to start
      // and the target time to answer on the way. Letting go at once would leave no accepted drop.
      test::runCommand(
          "xdotool mousemove 700 100 sleep 0.2 mousedown 1 sleep 0.2 mousemove 680 100 sleep 0.2 "
          "mousemove 640 100 sleep 0.2 mousemove 300 120 sleep 0.3 mousemove 200 150 sleep 0.3 "
          "mouseup 1");
    });
    // One event is expected for each file, so the third drop ends the wait.
    events = collectUntil([&](const std::vector<std::string>& seen) {
      return std::count_if(seen.begin(), seen.end(),
                           [](const std::string& e) { return e.rfind("drop", 0) == 0; }) == 3;
    });
    // Joined before the source is stopped, so the button has been released while its window still
    // exists.
    drag.join();
  }
  // Stopped before the ASSERT, which would return and leave the program running.
  test::stopProgram(source);
  ASSERT_TRUE(shown) << "the GTK window did not show (scripts/setup installs python3-gi)";
  std::vector<std::string> drops;
  for (const std::string& e : events)
    if (e.rfind("drop", 0) == 0) drops.push_back(e);
  EXPECT_EQ(drops,
            (std::vector<std::string>{"drop " + paths[0], "drop " + paths[1], "drop " + paths[2]}));
}

TEST_F(EventTest, SelectionRequestsAreRefusedWithoutAClipboard) {
  Display* d = eventsDisplay();
  Atom selection = XInternAtom(d, "TORLEN_TEST_SELECTION", False);
  Window requestor = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, InputOnly,
                                   CopyFromParent, 0, nullptr);
  // The request the server would pass on once the window owned a selection.
  XEvent request{};
  // The request is sent straight to the window, since the server passes one on only to a
  // selection's owner. The requestor belongs to this connection, so the answer can be read from
  // its queue.
  request.xselectionrequest.type = SelectionRequest;
  request.xselectionrequest.owner = w->native;
  request.xselectionrequest.requestor = requestor;
  request.xselectionrequest.selection = selection;
  request.xselectionrequest.target = XA_STRING;
  request.xselectionrequest.property = XInternAtom(d, "TORLEN_TEST_PROPERTY", False);
  request.xselectionrequest.time = CurrentTime;
  XSendEvent(d, w->native, False, NoEventMask, &request);
  XSync(d, False);
  bool refused = false;
  test::waitUntil([&] {
    pumpNativeWindow(*w);
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == SelectionNotify) {
        // A property of None is how a selection owner refuses. Silence would fail the test as
        // well: the requestor would be left waiting, and refused stays false.
        refused = e.xselection.property == None;
        return true;
      }
    }
    return false;
  });
  XDestroyWindow(d, requestor);
  EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace torlen
