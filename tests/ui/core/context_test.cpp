// Frames driven by synthetic events, against the numbers the toolkit's rules give.
#include <gtest/gtest.h>

#include "ui_frames.h"

namespace torlen {
namespace {

using test::button;
using test::key;
using test::move;
using test::UiFrames;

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
