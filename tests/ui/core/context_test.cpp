// Frames driven by synthetic events, against the numbers the toolkit's rules give.
#include <gtest/gtest.h>

#include "ui_frames.h"

namespace torlen {
namespace {

using test::button;
using test::key;
using test::move;
using test::typed;
using test::UiFrames;
using test::wheel;

TEST(UiContextInput, DoubleClicksNeedTimeAndDistance) {
  struct Case {
    double gap, dx, scale;
    bool doubled;
  };
  for (const Case& c : {Case{0.3, 3, 1, true}, Case{0.3, 5, 1, false}, Case{0.36, 1, 1, false},
                        Case{0.3, 5, 1.5, true}}) {
    UiFrames f(c.scale);
    f.begin(1);
    f.feed(button(ieMouseDown, 10, 10));
    f.feed(button(ieMouseUp, 10, 10));
    f.end();
    f.begin(c.gap);
    f.feed(button(ieMouseDown, 10 + c.dx, 10));
    EXPECT_EQ(f->doubleClicked[1], c.doubled) << c.gap << " " << c.dx;
    f.feed(button(ieMouseUp, 10 + c.dx, 10));
    f.end();
    if (!c.doubled) continue;
    // A third click right after starts afresh.
    f.begin(0.3);
    f.feed(button(ieMouseDown, 10 + c.dx, 10));
    EXPECT_FALSE(f->doubleClicked[1]);
    f.end();
  }
}

TEST(UiContextInput, KeysRepeatsModifiersAndConsuming) {
  UiFrames f;
  f.begin();
  f.feed(key(ieKeyDown, keyA));
  f.feed(key(ieKeyDown, keyA, 0, true));
  f.feed(key(ieKeyDown, keyEnter, keyModCtrl));
  ASSERT_EQ(f->keys.size(), 3u);
  EXPECT_FALSE(f->keys[0].repeat);
  EXPECT_TRUE(f->keys[1].repeat);
  EXPECT_TRUE(keyPressed(*f, keyEnter, 0, false));
  EXPECT_FALSE(keyPressed(*f, keyEnter, 0, true));
  EXPECT_TRUE(keyPressed(*f, keyEnter, keyModCtrl, true));
  EXPECT_TRUE(ctrlHeld(*f));
  consumeKey(*f, keyEnter);
  EXPECT_FALSE(keyPressed(*f, keyEnter, keyModCtrl, false));
  EXPECT_TRUE(keyHeld(*f, keyA));
  f.feed(key(ieKeyUp, keyA));
  EXPECT_FALSE(keyHeld(*f, keyA));
  // Codes past the tables are ignored rather than indexing beyond them.
  f.feed(key(ieKeyDown, static_cast<KeyCode>(200)));
  f.feed(button(ieMouseDown, 1, 1, 6));
  f.feed(button(ieMouseDown, 1, 1, 255));
  f.feed(button(ieDoubleClick, 1, 1, 9));
  EXPECT_EQ(f->keys.size(), 2u);
  EXPECT_FALSE(keyHeld(*f, static_cast<KeyCode>(200)));
  InputEvent text;
  text.kind = ieText;
  text.rune = 0x20AC;
  f.feed(text);
  EXPECT_EQ(f->typedText, (std::vector<std::int64_t>{0x20AC}));
  f.end();
  EXPECT_TRUE(f->keys.empty());
  EXPECT_TRUE(f->typedText.empty());
}

// A frame takes queued input up to the first event that may move the focus or change what is
// under the pointer; the rest waits, so text never lands in a field a later Tab or click chose.
TEST(UiContextInput, AFrameTakesInputUpToTheFirstEventThatMayMoveTheFocus) {
  const InputEvent down = button(ieMouseDown, 5, 5), up = button(ieMouseUp, 5, 5);
  const InputEvent ctrl = key(ieKeyDown, keyControl), ctrlUp = key(ieKeyUp, keyControl);
  const InputEvent s = key(ieKeyDown, keyS, keyModCtrl), tab = key(ieKeyDown, keyTab);
  InputEvent doubleClick = down;
  doubleClick.kind = ieDoubleClick;
  struct Case {
    const char* what;
    std::vector<InputEvent> events;
    std::size_t taken;
  };
  const Case cases[] = {
      {"nothing", {}, 0},
      {"text and keys alone", {typed('1'), key(ieKeyDown, key1), typed('2')}, 3},
      {"up to a Tab", {typed('1'), typed('2'), tab, key(ieKeyUp, keyTab), typed('3')}, 2},
      {"a Tab first, with its release", {tab, key(ieKeyUp, keyTab), typed('3')}, 2},
      {"up to a press after typing", {typed('1'), move(5, 5), down, up}, 2},
      {"up to Enter", {typed('7'), key(ieKeyDown, keyEnter), typed('8')}, 2},
      {"keypad Enter", {key(ieKeyDown, keyKpEnter), typed('8')}, 1},
      {"up to Escape", {key(ieKeyDown, keyEscape), typed('8')}, 1},
      {"up to an Escape after typing", {typed('7'), key(ieKeyDown, keyEscape)}, 1},
      {"a press and its double click", {move(5, 5), down, doubleClick, up}, 3},
      {"a release", {up, typed('1')}, 1},
      {"a click's press", {down, up}, 1},
      {"Ctrl held over its S", {ctrl, s, ctrlUp, key(ieKeyDown, keyS)}, 2},
      {"Shift pressed after a key", {key(ieKeyDown, keyA), key(ieKeyDown, keyShift)}, 1},
      {"modifiers alone", {ctrl, key(ieKeyDown, keyShift), ctrlUp}, 3},
      {"a move after a wheel step", {move(1, 1), wheel(1, 1, 1), move(300, 1)}, 2},
      {"Ctrl let go after a wheel step", {ctrl, wheel(1, 1, 1), ctrlUp}, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(inputForOneFrame(c.events), c.taken) << c.what;
}

TEST(UiContextInput, LosingFocusEndsADragAndLeavingMovesThePointerAway) {
  UiFrames f;
  f.begin();
  f.feed(move(50, 50));
  f.feed(button(ieMouseDown, 50, 50));
  const WidgetId id = widgetId(*f, "drag");
  EXPECT_TRUE(interact(*f, id, {40, 40, 20, 20}).pressed);
  f.end();
  f.begin();
  InputEvent lost;
  lost.kind = ieFocusLost;
  f.feed(lost);
  EXPECT_FALSE(f->buttonsHeld[1]);
  EXPECT_EQ(f->activeId, id);
  f.end();
  EXPECT_EQ(f->activeId, 0u);
  InputEvent leave;
  leave.kind = ieMouseLeave;
  f.feed(leave);
  EXPECT_EQ(f->mouse.x, kPointerAway);
  EXPECT_EQ(f->mouse.y, kPointerAway);
  f.begin();
  EXPECT_FALSE(interact(*f, id, {0, 0, 800, 600}).hovered);
  f.end();
}

TEST(UiContextInput, AFailedFrameDropsItsInput) {
  UiFrames f;
  f.feed(move(50, 50));
  f.feed(button(ieMouseDown, 50, 50));
  f.feed(key(ieKeyDown, keyEnter));
  f.begin();
  openPopup(*f, 3, {});
  interact(*f, 9, {0, 0, 100, 100});
  dropFrameInput(*f);
  EXPECT_FALSE(f->buttonsPressed[1]);
  EXPECT_TRUE(f->keys.empty());
  EXPECT_EQ(f->activeId, 0u);
  EXPECT_FALSE(isPopupOpen(*f, 3));
  EXPECT_EQ(f->prevMouse.x, 50);
  f.end();
}

TEST(UiContextFocus, TabAndShiftTabWrapThroughLastFramesFocusables) {
  UiFrames f;
  const WidgetId a = 11, b = 22, c = 33;
  const auto frame = [&](std::uint8_t mods, bool tab) {
    if (tab) f.feed(key(ieKeyDown, keyTab, mods));
    f.begin();
    addFocusable(*f, a);
    addFocusable(*f, b);
    addFocusable(*f, c);
    EXPECT_FALSE(keyPressed(*f, keyTab, 0, false));
    f.end();
  };
  frame(0, false);
  frame(0, true);
  EXPECT_EQ(f->focusId, a);  // no focus: Tab goes to the first
  frame(keyModShift, true);
  EXPECT_EQ(f->focusId, c);  // Shift+Tab from the first wraps to the last
  frame(0, true);
  EXPECT_EQ(f->focusId, a);  // Tab from the last wraps to the first
  frame(0, true);
  EXPECT_EQ(f->focusId, b);
  // A focused widget that stops being drawn loses the focus at the frame end.
  f.begin();
  addFocusable(*f, a);
  f.end();
  EXPECT_EQ(f->focusId, 0u);
}

// Inside a modal window Tab cycles through the window's own fields; a field beneath it loses
// the keyboard. Outside a modal, Tab stays in the floating window that holds the focus.
TEST(UiContextFocus, TabStaysInTheModalOrWindowThatHoldsTheFocus) {
  UiFrames f;
  const WidgetId panel = 11, first = 22, second = 33, after = 44;
  const auto frame = [&](bool tab, bool modal) {
    if (tab) f.feed(key(ieKeyDown, keyTab));
    f.begin();
    addFocusable(*f, panel);
    if (modal) {
      setLayer(*f->renderer, 3);
      f->modal = true;
      f->modalLayer = 3;
    }
    addFocusable(*f, first);
    addFocusable(*f, second);
    setLayer(*f->renderer, 0);
    addFocusable(*f, after);
    f.end();
  };
  frame(false, false);
  setFocus(*f, panel);
  frame(false, true);
  EXPECT_EQ(f->focusId, 0u);  // the panel's field no longer takes the typing
  const WidgetId expected[] = {first, second, first, second};
  for (WidgetId id : expected) {
    frame(true, true);
    EXPECT_EQ(f->focusId, id);
  }

  // A floating window of its own, not modal: Tab from its last field wraps to its first.
  const UiWindowRef window = std::make_shared<UiWindow>();
  const auto windowFrame = [&](bool tab) {
    if (tab) f.feed(key(ieKeyDown, keyTab));
    f.begin();
    addFocusable(*f, panel);
    UiContext::WindowEntry entry;
    entry.window = window;
    f->windowStack.push_back(entry);
    addFocusable(*f, first);
    addFocusable(*f, second);
    f->windowStack.pop_back();
    addFocusable(*f, after);
    f.end();
  };
  windowFrame(false);
  setFocus(*f, second);
  windowFrame(true);
  EXPECT_EQ(f->focusId, first);
  setFocus(*f, after);
  windowFrame(true);
  EXPECT_EQ(f->focusId, panel);  // the panels' fields cycle among themselves
}

TEST(UiContextPopups, AnOutsideClickClosesThePopupAndIsSeenByNothingBelow) {
  UiFrames f;
  const WidgetId popup = 7, below = 8;
  f.begin();
  openPopup(*f, popup, {0, 0, 10, 10});
  setPopupRect(*f, {100, 100, 50, 50});
  f.end();
  for (int i = 0; i < 2; ++i) {
    f.begin();
    setPopupRect(*f, {100, 100, 50, 50});
    f.end();
  }
  // A cover above the popup's layer (a tooltip-like box) keeps it open.
  f.begin();
  setLayer(*f->renderer, 4);
  addCoverRect(*f, {300, 300, 40, 40});
  setLayer(*f->renderer, 0);
  f.end();
  f.feed(move(310, 310));
  f.feed(button(ieMouseDown, 310, 310));
  f.begin();
  EXPECT_TRUE(isPopupOpen(*f, popup));
  f.feed(button(ieMouseUp, 310, 310));
  f.end();

  f.feed(move(20, 20));
  f.feed(button(ieMouseDown, 20, 20));
  f.begin();
  EXPECT_FALSE(isPopupOpen(*f, popup));
  const Interaction i = interact(*f, below, {0, 0, 50, 50});
  EXPECT_FALSE(i.pressed);
  EXPECT_EQ(f->activeId, 0u);
  f.end();

  f.begin();
  openPopup(*f, popup, {});
  f.end();
  f.feed(key(ieKeyDown, keyEscape));
  f.begin();
  EXPECT_FALSE(isPopupOpen(*f, popup));
  EXPECT_FALSE(keyPressed(*f, keyEscape, 0, false));
  f.end();
}

TEST(UiContextKeyboard, TheUiSlidesClearOfTheOnScreenKeyboard) {
  UiFrames f(1, 400, 800);
  f->keyboardHeight = 300;
  const UiRect field{10, 560, 200, 40};  // bottom 100 px below the keyboard's top (500)
  double last = 0;
  for (int frame = 0; frame < 60; ++frame) {
    f.begin(1.0 / 60);
    setFocus(*f, 5);
    addFocusable(*f, 5);
    noteFocusedFieldRect(*f, field);
    f.end();
    EXPECT_GE(f->keyboardOffset, last);
    last = f->keyboardOffset;
  }
  EXPECT_EQ(f->keyboardTarget, 100 + 12);
  EXPECT_EQ(f->keyboardOffset, 112);
  // Pointer events are shifted by the offset so the UI is hit where it is drawn.
  f.feed(move(10, 100));
  EXPECT_EQ(f->mouse.y, 212);
  // While a finger is down the offset stays, and another frame is asked for.
  f->keyboardHeight = 0;
  f.feed(button(ieMouseDown, 10, 100));
  f.begin();
  addFocusable(*f, 5);
  f.end();
  EXPECT_EQ(f->keyboardOffset, 112);
  EXPECT_TRUE(f->needsFrame);
}

TEST(UiContextText, TextWindowsLandOnCharacterStarts) {
  std::string text(10000, 'a');
  EXPECT_EQ(textWindow(text, 5000, 5000).slice.size(), 6000u);
  const TextWindow w = textWindow(text, 5000, 5000);
  EXPECT_EQ(w.slice.data() - text.data(), 2000);
  EXPECT_EQ(w.a, 3000);
  EXPECT_EQ(w.b, 3000);
  std::string multi;
  while (multi.size() < 10000) multi += "\xE2\x82\xAC";  // three bytes each
  const TextWindow m = textWindow(multi, 5001, 5001);
  const auto start = m.slice.data() - multi.data();
  EXPECT_EQ(start % 3, 0);
  EXPECT_EQ((start + static_cast<std::ptrdiff_t>(m.slice.size())) % 3, 0);
  EXPECT_EQ(textWindow("short", 1, 3).slice, "short");
}

TEST(UiContextWindow, AClosedWindowFreesItsContext) {
  std::weak_ptr<UiContext> weak;
  {
    UiFrames f;
    weak = f.ctx;
  }
  EXPECT_TRUE(weak.expired());
}

TEST(UiMetrics, AccessorsFollowTheContextScale) {
  UiFrames f(1.25);
  f.begin();
  EXPECT_EQ(textPx(*f), 16);
  EXPECT_EQ(smallTextPx(*f), 14);
  EXPECT_EQ(rowPx(*f), 30);
  EXPECT_EQ(gapPx(*f), 8);
  EXPECT_EQ(cornerRadius(*f), 5.0);
  f.end();
  UiFrames t(1.5);
  t.begin();
  EXPECT_EQ(pickSize(*t, 12, 22), 18);
  t->touch = true;
  EXPECT_EQ(pickSize(*t, 12, 22), 33);
  t.end();
}

}  // namespace
}  // namespace torlen
