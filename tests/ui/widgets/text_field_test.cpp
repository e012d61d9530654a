// The single-line text field on real frames in a window (the UI driver): the key table, mouse
// placement, words, drags, commits, the text menu, hint, scrolling, alignment, suffix, password
// and disabled fields. Oracles: xclip reads and offers the X CLIPBOARD selection; xdotool drives
// the real pointer for the text menu end to end.
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "clipboard_peer.h"
#include "platform/x11/x11.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "ui/widgets/widgets.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiScript;

// One field at (20, 20), 200 x 24, over the caller's variable; what each frame returned.
struct Field {
  // The widget id comes from this label, so two Field objects with the same label reach the same
  // kept edit state. Tests that need a second, independent field give it another label.
  std::string label = "field";
  // Stands for the caller's variable. While an edit runs the typed text lives in the state's
  // buffer, and this string changes only when the edit is committed.
  std::string text;
  UiRect rect{20, 20, 200, 24};
  std::string hint, suffix;
  bool disabled = false, selectWhole = false, alignRight = false, password = false;
  bool focusFirst = false;  // give it the focus from code before the first frame's call
  // One entry per frame, added up over all runs of this object, so a test that wants just its
  // latest run clears it first.
  std::vector<TextFieldResult> results;
  WidgetId id = 0;
  std::function<void(UiContext&)> after;  // runs after the field in each frame
  // The body of one frame. The focus is set before textField runs so that the edit starts in that
  // same call, and the flag is then dropped so later frames do not take the focus again. The after
  // hook comes last and so sees what the field left in the context.
  void operator()(UiContext& c, int) {
    id = widgetId(c, label);
    if (focusFirst) setFocus(c, id);
    focusFirst = false;
    results.push_back(
        textField(c, id, text, rect, hint, disabled, selectWhole, suffix, alignRight, password));
    if (after) after(c);
  }
  // Finds the state by label, so it works between runs as well as inside a frame. Tests hold on to
  // the reference while more frames run and read the new values through it.
  TextFieldState& state(UiContext& c) { return *textFieldState(c, widgetId(c, label)); }
  TextFieldResult last() const { return results.empty() ? tfNone : results.back(); }
};

// Left edge of the text when it is left-aligned and not scrolled: 20 + 6 = 26 at scale 1.
double fieldTextX(const UiContext& ctx, const Field& f) { return f.rect.x + 6 * ctx.scale; }
// Added to fieldTextX this gives the x of the caret after that prefix. Tests aim one pixel further
// right, which is still nearer to this boundary than to the next one.
double prefixWidth(UiContext& ctx, std::string_view text) {
  return measureText(*ctx.regularAtlas, text, textPx(ctx));
}

// A field being edited with the given buffer, caret and anchor, its variable "orig".
TextFieldState& editing(UiDriver& d, Field& f, const std::string& buffer, std::int64_t caret,
                        std::int64_t anchor) {
  // The variable is set before the focus arrives because the edit starts from its value. It stays
  // "orig" while the buffer gets other text, so a test can tell a commit from a dropped edit.
  f.text = "orig";
  f.focusFirst = true;
  // std::ref passes this very object, so the id, the results and the text are updated here and not
  // in a copy.
  d.run(UiScript(), std::ref(f));
  TextFieldState& st = f.state(d.ctx());
  EXPECT_TRUE(st.editing);
  // The state is written directly instead of through key events. Caret and anchor are byte
  // offsets, so they must lie within the buffer and not inside a multi-byte character; equal
  // values mean that nothing is selected.
  st.buffer = buffer;
  st.caret = caret;
  st.anchor = anchor;
  st.canRedo = false;  // as if typed: nothing is left to redo
  return st;
}

constexpr std::uint8_t kCtrl = keyModCtrl, kShift = keyModShift, kSys = keyModSuper;

// One key press on a prepared edit. The first caret and anchor are the starting position; the want
// fields describe the buffer, the caller's variable and the return value after the frame. When
// wantBuffer is null the wanted caret and anchor are not checked.
struct KeyCase {
  const char* name;
  const char* buffer;
  std::int64_t caret, anchor;
  KeyCode key;
  std::uint8_t mods;
  bool password;
  const char* wantBuffer;  // nullptr: the edit ended
  std::int64_t wantCaret, wantAnchor;
  const char* wantText;
  TextFieldResult want;
};

TEST(TextField, TheKeyTable) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 64);
  setClipboardText(d.window(), "CLIP");
  // Offsets count bytes: in "a\xC3\xA9" the caret after the second character is 3, and one step
  // left takes it to 1. Word keys stop at word starts, so Ctrl+Backspace at 6 in "abc def" removes
  // bytes 4 and 5 and leaves "abc f". In a password they run to the end of the text instead, which
  // keeps word boundaries hidden.
  const KeyCase cases[] = {
      {"Ctrl+A selects all", "abc def", 2, 2, keyA, kCtrl, false, "abc def", 7, 0, "orig", tfNone},
      {"Win+A selects all", "abc def", 2, 2, keyA, kSys, false, "abc def", 7, 0, "orig", tfNone},
      {"A alone does nothing", "abc def", 2, 2, keyA, 0, false, "abc def", 2, 2, "orig", tfNone},
      {"Shift+A does nothing", "abc def", 2, 2, keyA, kShift, false, "abc def", 2, 2, "orig",
       tfNone},
      {"Ctrl+C keeps the text", "abc def", 0, 3, keyC, kCtrl, false, "abc def", 0, 3, "orig",
       tfNone},
      {"Ctrl+V pastes over the selection", "abc def", 0, 3, keyV, kCtrl, false, "CLIP def", 4, 4,
       "orig", tfNone},
      {"Win+V pastes", "abc", 3, 3, keyV, kSys, false, "abcCLIP", 7, 7, "orig", tfNone},
      {"V alone does nothing", "abc", 3, 3, keyV, 0, false, "abc", 3, 3, "orig", tfNone},
      {"Ctrl+V pastes in a password", "ab", 2, 2, keyV, kCtrl, true, "abCLIP", 6, 6, "orig",
       tfNone},
      {"Ctrl+X cuts", "abc def", 4, 7, keyX, kCtrl, false, "abc ", 4, 4, "orig", tfNone},
      {"Ctrl+X in a password does nothing", "abc def", 4, 7, keyX, kCtrl, true, "abc def", 4, 7,
       "orig", tfNone},
      {"X alone does nothing", "abc def", 4, 7, keyX, 0, false, "abc def", 4, 7, "orig", tfNone},
      {"Ctrl+Insert copies", "abc", 0, 2, keyInsert, kCtrl, false, "abc", 0, 2, "orig", tfNone},
      {"Ctrl+Shift+Insert with nothing to copy pastes", "abc", 1, 1, keyInsert, kCtrl | kShift,
       false, "aCLIPbc", 5, 5, "orig", tfNone},
      {"Ctrl+Shift+Insert in a password pastes", "abc", 0, 3, keyInsert, kCtrl | kShift, true,
       "CLIP", 4, 4, "orig", tfNone},
      {"Shift+Insert pastes", "abc", 0, 0, keyInsert, kShift, false, "CLIPabc", 4, 4, "orig",
       tfNone},
      {"Win+Insert copies", "abc", 0, 2, keyInsert, kSys, false, "abc", 0, 2, "orig", tfNone},
      {"Insert alone does nothing", "abc", 1, 1, keyInsert, 0, false, "abc", 1, 1, "orig", tfNone},
      {"Escape drops the edit", "abc def", 1, 1, keyEscape, 0, false, nullptr, 0, 0, "orig",
       tfEscape},
      {"Ctrl+Escape drops it too", "abc", 1, 1, keyEscape, kCtrl, false, nullptr, 0, 0, "orig",
       tfEscape},
      {"Enter commits", "abc def", 1, 1, keyEnter, 0, false, nullptr, 0, 0, "abc def", tfEnter},
      {"keypad Enter commits", "xyz", 1, 1, keyKpEnter, kCtrl, true, nullptr, 0, 0, "xyz", tfEnter},
      {"Enter unchanged still reports Enter", "orig", 1, 1, keyEnter, 0, false, nullptr, 0, 0,
       "orig", tfEnter},
      {"Backspace deletes a character", "abc def", 5, 5, keyBackspace, 0, false, "abc ef", 4, 4,
       "orig", tfNone},
      {"Backspace deletes the selection", "abc def", 1, 3, keyBackspace, 0, false, "a def", 1, 1,
       "orig", tfNone},
      {"Backspace at 0 does nothing", "abc", 0, 0, keyBackspace, 0, false, "abc", 0, 0, "orig",
       tfNone},
      {"Ctrl+Backspace deletes to the word start", "abc def", 7, 7, keyBackspace, kCtrl, false,
       "abc ", 4, 4, "orig", tfNone},
      {"Win+Backspace too", "abc def", 6, 6, keyBackspace, kSys, false, "abc f", 4, 4, "orig",
       tfNone},
      {"Ctrl+Backspace in a password deletes to 0", "abc def", 5, 5, keyBackspace, kCtrl, true,
       "ef", 0, 0, "orig", tfNone},
      {"Backspace over a two-byte character", "a\xC3\xA9", 3, 3, keyBackspace, 0, false, "a", 1, 1,
       "orig", tfNone},
      {"Delete deletes forward", "abc def", 0, 0, keyDelete, 0, false, "bc def", 0, 0, "orig",
       tfNone},
      {"Delete over a two-byte character", "a\xC3\xA9z", 1, 1, keyDelete, 0, false, "az", 1, 1,
       "orig", tfNone},
      {"Delete at the end does nothing", "abc", 3, 3, keyDelete, 0, false, "abc", 3, 3, "orig",
       tfNone},
      {"Ctrl+Delete deletes to the next word", "abc def", 0, 0, keyDelete, kCtrl, false, "def", 0,
       0, "orig", tfNone},
      {"Win+Delete too", "abc def", 1, 1, keyDelete, kSys, false, "adef", 1, 1, "orig", tfNone},
      {"Ctrl+Delete in a password deletes to the end", "abc def", 2, 2, keyDelete, kCtrl, true,
       "ab", 2, 2, "orig", tfNone},
      {"Shift+Delete cuts", "abc def", 0, 4, keyDelete, kShift, false, "def", 0, 0, "orig", tfNone},
      {"Shift+Delete in a password deletes", "abc def", 0, 4, keyDelete, kShift, true, "def", 0, 0,
       "orig", tfNone},
      {"Delete deletes the selection", "abc def", 4, 0, keyDelete, 0, false, "def", 0, 0, "orig",
       tfNone},
      {"Home", "abc def", 3, 5, keyHome, 0, false, "abc def", 0, 0, "orig", tfNone},
      {"Shift+Home", "abc def", 3, 3, keyHome, kShift, false, "abc def", 0, 3, "orig", tfNone},
      {"Ctrl+Home", "abc def", 3, 3, keyHome, kCtrl, false, "abc def", 0, 0, "orig", tfNone},
      {"End", "abc def", 3, 3, keyEnd, 0, false, "abc def", 7, 7, "orig", tfNone},
      {"Shift+End", "abc def", 3, 3, keyEnd, kShift, false, "abc def", 7, 3, "orig", tfNone},
      {"Left collapses a selection to its start", "abc def", 4, 1, keyLeft, 0, false, "abc def", 1,
       1, "orig", tfNone},
      {"Left", "abc def", 3, 3, keyLeft, 0, false, "abc def", 2, 2, "orig", tfNone},
      {"Left at 0", "abc", 0, 0, keyLeft, 0, false, "abc", 0, 0, "orig", tfNone},
      {"Left over a two-byte character", "a\xC3\xA9", 3, 3, keyLeft, 0, false, "a\xC3\xA9", 1, 1,
       "orig", tfNone},
      {"Shift+Left extends", "abc def", 3, 3, keyLeft, kShift, false, "abc def", 2, 3, "orig",
       tfNone},
      {"Ctrl+Left to the word start", "abc def", 7, 7, keyLeft, kCtrl, false, "abc def", 4, 4,
       "orig", tfNone},
      {"Win+Left too", "abc def", 6, 6, keyLeft, kSys, false, "abc def", 4, 4, "orig", tfNone},
      {"Ctrl+Shift+Left extends by a word", "abc def", 7, 7, keyLeft, kCtrl | kShift, false,
       "abc def", 4, 7, "orig", tfNone},
      {"Ctrl+Left in a password goes to 0", "abc def", 6, 6, keyLeft, kCtrl, true, "abc def", 0, 0,
       "orig", tfNone},
      {"Right collapses a selection to its end", "abc def", 1, 4, keyRight, 0, false, "abc def", 4,
       4, "orig", tfNone},
      {"Right", "abc", 1, 1, keyRight, 0, false, "abc", 2, 2, "orig", tfNone},
      {"Right at the end", "abc", 3, 3, keyRight, 0, false, "abc", 3, 3, "orig", tfNone},
      {"Shift+Right extends", "abc", 1, 1, keyRight, kShift, false, "abc", 2, 1, "orig", tfNone},
      {"Ctrl+Right to the next word", "abc def", 0, 0, keyRight, kCtrl, false, "abc def", 4, 4,
       "orig", tfNone},
      {"Ctrl+Right in a password goes to the end", "abc def", 1, 1, keyRight, kCtrl, true,
       "abc def", 7, 7, "orig", tfNone},
      {"Tab does nothing here", "abc", 1, 1, keyTab, 0, false, "abc", 1, 1, "orig", tfNone},
      {"Up does nothing", "abc", 1, 1, keyUp, 0, false, "abc", 1, 1, "orig", tfNone},
      {"Ctrl+Z goes back to the text the edit began with", "abc", 1, 1, keyZ, kCtrl, false, "orig",
       4, 4, "orig", tfNone},
      {"Ctrl+Y with nothing undone does nothing", "abc", 1, 1, keyY, kCtrl, false, "abc", 1, 1,
       "orig", tfNone},
      {"Z alone does nothing", "abc", 1, 1, keyZ, 0, false, "abc", 1, 1, "orig", tfNone},
      {"F2 does nothing", "abc", 1, 1, keyF2, 0, false, "abc", 1, 1, "orig", tfNone},
  };
  for (const KeyCase& k : cases) {
    SCOPED_TRACE(k.name);
    // Rows that cut or copy replace the clipboard, so each row starts again from the same text.
    setClipboardText(d.window(), "CLIP");
    Field f;
    // Set ahead of editing() so that the edit already begins as a password edit.
    f.password = k.password;
    editing(d, f, k.buffer, k.caret, k.anchor);
    UiScript script;
    // Without a next() the whole script is a single frame, so f.last() is the result of the very
    // frame that handled the key.
    script.keyPress(k.key, k.mods);
    // Starts as true so that the check below fails if the hook never runs.
    bool keysLeft = true;
    f.after = [&](UiContext& c) { keysLeft = !c.keys.empty(); };
    d.run(script, std::ref(f));
    const TextFieldState& st = f.state(ctx);
    EXPECT_EQ(f.last(), k.want);
    EXPECT_EQ(f.text, k.wantText);
    // Tab is left out because it moves the focus between widgets and need not be taken by the
    // field.
    if (k.key != keyTab) {
      EXPECT_FALSE(keysLeft) << "the field takes every key of the frame";
    }
    // An edit that goes on must match in buffer, caret and anchor. One that ended must also have
    // given up the focus, which shows as a focus id of 0.
    if (k.wantBuffer) {
      EXPECT_TRUE(st.editing);
      EXPECT_EQ(st.buffer, k.wantBuffer);
      EXPECT_EQ(st.caret, k.wantCaret);
      EXPECT_EQ(st.anchor, k.wantAnchor);
    } else {
      EXPECT_FALSE(st.editing);
      EXPECT_EQ(ctx.focusId, 0u);
      EXPECT_TRUE(st.buffer.empty()) << "a dropped buffer is emptied";
    }
  }
}

// A second field is drawn after the first so that a click can move the focus away. The hook notes
// the variable in each frame, which shows the exact frame in which it is written.
TEST(TextField, NothingIsWrittenBeforeEnterOrFocusLoss) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 100);
  Field f;
  f.text = "12";
  std::string other = "x";
  std::vector<std::string> seen;
  f.after = [&](UiContext& c) {
    textField(c, widgetId(c, "other"), other, {20, 60, 200, 24});
    seen.push_back(f.text);
  };
  UiScript script;
  // The click at x 200 lies right of the text, so the caret goes to the end and "34" is appended.
  // The click takes frames 0 and 1, the typing frame 2, and the press on the other field frame 3,
  // which is where tfChanged is expected.
  script.click(200, 32).next().type("34").next();
  script.click(100, 72).next();  // the other field: this one loses the focus
  d.run(script, std::ref(f));
  EXPECT_EQ(seen[2], "12");  // typed but not written
  EXPECT_EQ(f.text, "1234");
  ASSERT_GE(f.results.size(), 4u);
  EXPECT_EQ(f.results[3], tfChanged);
  // Escape: the shown text is the variable's again in the same frame.
  UiScript escape;
  // The Escape falls in frame 3 and one more frame follows, so the last result is already tfNone
  // again.
  escape.click(200, 32).next().type("99").next().keyPress(keyEscape).next();
  d.run(escape, std::ref(f));
  EXPECT_EQ(f.text, "1234");
  // The measured text is the text that was drawn, so this checks the picture and not just the
  // variable.
  EXPECT_EQ(f.state(ctx).measure.text, "1234");
  EXPECT_EQ(f.last(), tfNone);  // the frame after the Escape
  // A focus loss with the buffer unchanged reports nothing.
  f.results.clear();
  UiScript idle;
  idle.click(200, 32).next().next().click(100, 72).next();
  d.run(idle, std::ref(f));
  for (const TextFieldResult r : f.results) EXPECT_EQ(r, tfNone);
}

// A slow frame can hold a burst of typing: its characters and keys go in the order typed.
TEST(TextField, CharactersAndKeysOfOneFrameGoInTheOrderTyped) {
  UiDriver& d = UiDriver::get();
  d.setUp(240, 100);
  Field f;
  f.text = "12";
  UiScript script;
  script.click(200, 32).next();
  // All of this arrives in one frame. In order, "12567" loses its 7 and gains an 8, giving
  // "12568". Taking all characters before the keys would let Backspace remove the 8 and commit
  // "12567".
  script.keyPress(keyEnd).type("567").keyPress(keyBackspace).type("8").keyPress(keyEnter).next();
  d.run(script, std::ref(f));
  EXPECT_EQ(f.text, "12568");
}

// One field goes through four ways of placing the selection, and each step starts from the text
// and state the one before it left.
TEST(TextField, TabSelectsAllAndAClickPlacesTheCaret) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 64);
  Field f;
  f.text = "abc def";
  // Draws the field once before Tab is pressed.
  d.run(UiScript(), std::ref(f));
  UiScript tab;
  tab.keyPress(keyTab).next();
  d.run(tab, std::ref(f));
  TextFieldState& st = f.state(ctx);
  EXPECT_TRUE(st.editing);
  EXPECT_EQ(st.anchor, 0);
  EXPECT_EQ(st.caret, 7);
  // A click between c and the space: the caret goes there.
  const double x = fieldTextX(ctx, f) + prefixWidth(ctx, "abc") + 1;
  UiScript click;
  click.click(x, 30).next();
  d.run(click, std::ref(f));
  EXPECT_EQ(st.caret, 3);
  EXPECT_EQ(st.anchor, 3);
  // A click inside the edit commits what was typed and edits on from the click.
  UiScript typeThenClick;
  // The X goes in at caret 3, where the last click put it, which makes "abcX def". The click then
  // lands before the first character.
  typeThenClick.type("X").next().click(fieldTextX(ctx, f) + 1, 30);
  std::vector<TextFieldResult> results;
  d.run(typeThenClick, std::ref(f));
  EXPECT_EQ(f.text, "abcX def");
  // The script has three frames: typing, press and release. The second to last result is the
  // press, the frame in which the typed text is committed.
  EXPECT_EQ(f.results[f.results.size() - 2], tfChanged);
  EXPECT_TRUE(st.editing);
  EXPECT_EQ(st.caret, 0);
  // Shift+click selects from the end of the text to the click.
  UiScript away;
  away.keyPress(keyEscape).next();
  d.run(away, std::ref(f));
  UiScript shiftClick;
  // The press is built as an event of its own so that it can carry the Shift modifier.
  InputEvent down = test::button(ieMouseDown, x, 30);
  down.mods = keyModShift;
  shiftClick.moveTo(x, 30).add(down).next().add(test::button(ieMouseUp, x, 30)).next();
  d.run(shiftClick, std::ref(f));
  // The field was idle, so the selection starts at the end of the eight-byte text, and the caret
  // lands after "abc" as in the earlier click.
  EXPECT_EQ(st.anchor, 8);
  EXPECT_EQ(st.caret, 3);
}

// A double click takes the word and the space after it. Digits, letters, dots and underscores
// count as one word, so "12.5mm" is selected from 0 to 6, and "part_1.svg x" from 0 to 11, ten
// bytes of name and one space.
TEST(TextField, DoubleClicksSelectWords) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 64);
  struct WordCase {
    const char* text;
    const char* clickAfter;  // the prefix right of which the click lands
    std::int64_t anchor, caret;
  };
  const WordCase cases[] = {{"12.5mm", "1", 0, 6},
                            {"12.5mm", "12.5m", 0, 6},
                            {"abc def", "a", 0, 4},
                            {"abc def", "abc d", 4, 7},
                            {"part_1.svg x", "part", 0, 11}};
  for (const WordCase& w : cases) {
    SCOPED_TRACE(std::string(w.text) + " after " + w.clickAfter);
    Field f;
    f.text = w.text;
    const double x = fieldTextX(ctx, f) + prefixWidth(ctx, w.clickAfter) + 1;
    // The half second keeps the first press from being counted together with clicks of the case
    // before.
    UiScript script;
    // The button stays down after the double click, the mouse still: the word stays selected.
    script.wait(0.5).next().click(x, 30).next().press(x, 30).next(3);
    d.run(script, std::ref(f));
    const TextFieldState& st = f.state(ctx);
    EXPECT_EQ(st.anchor, w.anchor);
    EXPECT_EQ(st.caret, w.caret);
    UiScript up;
    up.release(x, 30).next().keyPress(keyEscape).next();  // the next case starts afresh
    d.run(up, std::ref(f));
  }
  // With selectWhole, and in a password field, a double click selects everything.
  for (const bool password : {false, true}) {
    // The first pass tests selectWhole alone and the second the password alone, so each must
    // select everything by itself.
    Field f;
    f.text = "abc def";
    f.selectWhole = !password;
    f.password = password;
    const double x = fieldTextX(ctx, f) + 3;
    UiScript script;
    script.wait(0.5).next().doubleClick(x, 30).next();
    d.run(script, std::ref(f));
    EXPECT_EQ(f.state(ctx).anchor, 0);
    EXPECT_EQ(f.state(ctx).caret, 7);
    // Both passes share one label and so one state; Escape ends the edit before the next pass
    // begins.
    UiScript escape;
    escape.keyPress(keyEscape).next();
    d.run(escape, std::ref(f));
  }
}

// The press lands after "a" and sets both ends to 1; the move to after "abc d" takes just the
// caret to 5.
TEST(TextField, ADragMovesTheCaretAndKeepsTheAnchor) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 64);
  Field f;
  f.text = "abc def";
  const double x0 = fieldTextX(ctx, f);
  UiScript script;
  script.press(x0 + prefixWidth(ctx, "a") + 1, 30).next();
  script.moveTo(x0 + prefixWidth(ctx, "abc d") + 1, 30).next();
  script.release(x0 + prefixWidth(ctx, "abc d") + 1, 30).next();
  // The pointer moves back after the release. A field that still followed the mouse would take the
  // caret to the start.
  script.moveTo(x0 + 2, 30).next();
  d.run(script, std::ref(f));
  const TextFieldState& st = f.state(ctx);
  EXPECT_EQ(st.anchor, 1);
  EXPECT_EQ(st.caret, 5);
  EXPECT_FALSE(st.selecting);
}

// A drag that starts with a double click keeps the double-clicked word whole and takes in whole
// words on either side.
TEST(TextField, ADragFromADoubleClickGoesByWords) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 64);
  Field f;
  f.text = "one two three four";
  const double x0 = fieldTextX(ctx, f);
  // This point is inside "three", whose word span with its trailing space runs from 8 to 14.
  const double at = x0 + prefixWidth(ctx, "one two th") + 1;
  struct Step {
    const char* to;  // the prefix right of which the mouse goes
    std::int64_t anchor, caret;
  };
  // Staying in the word keeps 8 to 14. Moving right into "four" carries the caret to its end at
  // 18. Moving left into "one" takes the caret to 0 and turns the anchor over to 14, because an
  // anchor left at 8 would drop "three" from the selection.
  const Step steps[] = {{"one two thr", 8, 14}, {"one two three fo", 8, 18}, {"on", 14, 0}};
  UiScript script;
  script.wait(0.5).next().click(at, 30).next().press(at, 30).next();
  d.run(script, std::ref(f));
  // Each step is a run of its own, and the button stays held from one run to the next, so the drag
  // continues.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.to);
    UiScript move;
    move.moveTo(x0 + prefixWidth(ctx, step.to) + 1, 30).next();
    d.run(move, std::ref(f));
    EXPECT_EQ(f.state(ctx).anchor, step.anchor);
    EXPECT_EQ(f.state(ctx).caret, step.caret);
  }
  UiScript up;
  up.release(x0 + 2, 30).next();
  d.run(up, std::ref(f));
  EXPECT_FALSE(f.state(ctx).selecting);
  // A plain press afterwards drags by characters again.
  UiScript plain;
  // The wait makes this a new single press. It anchors at 10, inside the word, and the drag ends
  // at 15 without snapping to either word.
  plain.wait(0.5).next().press(at, 30).next();
  plain.moveTo(x0 + prefixWidth(ctx, "one two three f") + 1, 30).next();
  d.run(plain, std::ref(f));
  EXPECT_EQ(f.state(ctx).anchor, 10);
  EXPECT_EQ(f.state(ctx).caret, 15);
}

TEST(TextField, PastedLineBreaksBecomeASpaceAndTypedTabsAreDropped) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 64);
  // The offer acts as another program that owns the clipboard. X fetches the data from the owner
  // at the time of the paste, so this object has to outlive the script below.
  test::XclipOffer offer(d.window(), "a\r\nb");
  Field f;
  editing(d, f, "", 0, 0);
  UiScript script;
  // The tab is sent as a typed character and not as the Tab key, so it reaches the text input and
  // does not move the focus. The two-byte line break becomes one space, and "c" follows "b"
  // directly.
  script.keyPress(keyV, kCtrl).next().add(test::typed(U'\t')).type("c").next();
  d.run(script, std::ref(f));
  EXPECT_EQ(f.state(ctx).buffer, "a bc");
}

TEST(TextField, CtrlZIsSwallowed) {
  UiDriver& d = UiDriver::get();
  d.setUp(240, 64);
  Field f;
  editing(d, f, "abc", 3, 3);
  bool shortcutSaw = true;
  // Asks for the same shortcut after the field has run, as a later widget in the frame would. The
  // flag starts as true, so the test passes only if the hook ran and found the key gone.
  f.after = [&](UiContext& c) { shortcutSaw = keyPressed(c, keyZ, keyModCtrl, true); };
  UiScript script;
  script.keyPress(keyZ, kCtrl);
  d.run(script, std::ref(f));
  EXPECT_FALSE(shortcutSaw);
  EXPECT_EQ(f.state(d.ctx()).buffer, "orig") << "the field undid its edit";
}

// Typed edits undone to the text the edit began with and redone by either key; a new edit after
// an undo leaves nothing to redo; a disabled field's read-only edit is not undone.
TEST(TextField, UndoAndRedoTheEdit) {
  UiDriver& d = UiDriver::get();
  d.setUp(240, 64);
  Field f;
  f.text = "12";
  f.focusFirst = true;
  std::vector<std::string> seen;
  // Runs a script and returns the buffer as it stood at the end of each frame, so a whole chain of
  // edits can be compared at once.
  const auto buffers = [&](const UiScript& script) {
    seen.clear();
    f.after = [&](UiContext& c) { seen.push_back(f.state(c).buffer); };
    d.run(script, std::ref(f));
    return seen;
  };
  UiScript typing;
  typing.keyPress(keyEnd)
      .type("+3")
      .next()
      .keyPress(keyZ, kCtrl)
      .next()
      .keyPress(keyZ, kCtrl | kShift);
  typing.next().keyPress(keyZ, kCtrl).next().keyPress(keyY, kCtrl).next().keyPress(keyZ, kCtrl);
  typing.next().type("9").next().keyPress(keyY, kCtrl).next().keyPress(keyZ, kSys);
  // The nine entries match the nine frames. Typing "+3" is undone in one step back to "12", then
  // Ctrl+Shift+Z and Ctrl+Y each bring it back. After the third undo the new "9" makes "129", so
  // the next Ctrl+Y changes nothing, and Win+Z goes back to "12".
  EXPECT_EQ(buffers(typing), (std::vector<std::string>{"12+3", "12", "12+3", "12", "12+3", "12",
                                                       "129", "129", "12"}));
  EXPECT_EQ(f.text, "12") << "nothing is written before Enter";
  UiScript commit;
  commit.keyPress(keyEnter);
  d.run(commit, std::ref(f));
  // The last undo made the buffer equal to the variable, yet Enter is still reported as tfEnter
  // and not as tfNone.
  EXPECT_EQ(f.last(), tfEnter);

  Field off;
  editing(d, off, "abc", 3, 3);
  // Disabled only after editing() has started the edit, because a disabled field does not start
  // one.
  off.disabled = true;
  UiScript undo;
  undo.keyPress(keyZ, kCtrl);
  d.run(undo, std::ref(off));
  EXPECT_EQ(off.state(d.ctx()).buffer, "abc");
}

// A right click inside the selection keeps it for the menu; outside it, the caret moves there.
TEST(TextField, RightClicksOpenTheTextMenu) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(300, 300);
  // The field's left edge at 20 plus the 6 pixels of padding.
  const double x0 = 26;
  for (const bool inside : {true, false}) {
    Field f;
    // Selects "def", bytes 4 to 7. The click after "abc de" falls inside it and leaves it alone;
    // the click after "a" falls outside and moves both ends to 1.
    TextFieldState& st = editing(d, f, "abc def", 7, 4);
    const std::string upTo = inside ? "abc de" : "a";
    const double x = x0 + prefixWidth(ctx, upTo) + 1;
    UiScript script;
    script.click(x, 30, 3).next();
    d.run(script, std::ref(f));
    EXPECT_TRUE(isPopupOpen(ctx, textMenuId(ctx, f.id)));
    EXPECT_EQ(st.anchor, inside ? 4 : 1);
    EXPECT_EQ(st.caret, inside ? 7 : 1);
    // An open menu would be in the way of the next right click on the field.
    closePopup(ctx);
  }
  // On an idle field with selectWhole, the right click focuses it and selects all.
  Field g;
  // Another label gives this field a state of its own that has never been edited, so the right
  // click meets a truly idle field.
  g.label = "g";
  g.rect = {20, 60, 200, 24};
  g.text = "12.5";
  g.selectWhole = true;
  UiScript script;
  script.click(30, 70, 3).next();
  d.run(script, std::ref(g));
  EXPECT_TRUE(g.state(ctx).editing);
  EXPECT_EQ(g.state(ctx).anchor, 0);
  EXPECT_EQ(g.state(ctx).caret, 4);
  closePopup(ctx);
}

TEST(TextField, TheMenuActsOnTheEdit) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(300, 300);
  struct MenuCase {
    const char* item;
    bool password;
    const char* buffer;
    const char* clipboard;
  };
  // A null clipboard means that the text put there before the case must still be there. The two
  // password rows expect neither the buffer nor the clipboard to change.
  const MenuCase cases[] = {
      {"Cut", false, "abc ", "def"},          {"Copy", false, "abc def", "def"},
      {"Paste", false, "abc PASTE", nullptr}, {"Delete", false, "abc ", nullptr},
      {"Cut", true, "abc def", nullptr},      {"Copy", true, "abc def", nullptr}};
  for (const MenuCase& m : cases) {
    SCOPED_TRACE(std::string(m.item) + (m.password ? " in a password" : ""));
    setClipboardText(d.window(), "PASTE");
    Field f;
    f.password = m.password;
    TextFieldState& st = editing(d, f, "abc def", 7, 4);
    UiScript open;
    // The click has to land inside the selection or it would be lost. A password is drawn as
    // asterisks, so its position is measured on five of those. The two extra frames let the menu
    // appear and fill in its items.
    open.click(26 + prefixWidth(ctx, m.password ? "*****" : "abc de"), 30, 3).next(2);
    d.run(open, std::ref(f));
    // Item positions are known only from the drawn menu, so the item is looked up by its label. If
    // none matches, the rectangle keeps its zero width and the check below stops the test before a
    // click goes astray.
    UiRect at;
    for (const auto& item : ctx.menuItems)
      if (item.label == m.item) at = item.rect;
    ASSERT_GT(at.w, 0);
    UiScript choose;
    choose.click(at.x + 30, at.y + at.h / 2).next();
    d.run(choose, std::ref(f));
    EXPECT_EQ(st.buffer, m.buffer);
    EXPECT_EQ(test::xclipClipboardText(d.window()), m.clipboard ? m.clipboard : "PASTE");
    closePopup(ctx);  // a disabled item left it open
  }
  // Select All.
  Field f;
  // Starts without a selection, so the full range afterwards can come only from the menu item.
  TextFieldState& st = editing(d, f, "abc def", 1, 1);
  UiScript open;
  open.click(30, 30, 3).next(2);
  d.run(open, std::ref(f));
  UiRect at;
  for (const auto& item : ctx.menuItems)
    if (item.label == "Select All") at = item.rect;
  UiScript choose;
  choose.click(at.x + 30, at.y + at.h / 2).next();
  d.run(choose, std::ref(f));
  EXPECT_EQ(st.anchor, 0);
  EXPECT_EQ(st.caret, 7);
}

// Copy and Cut put exactly the selected bytes on the clipboard, as xclip reads them.
TEST(TextField, CopyAndCutGiveTheSelectedBytes) {
  UiDriver& d = UiDriver::get();
  d.setUp(240, 64);
  // The bytes are "caf" at 0 to 2, the two-byte letter at 3, a space at 5 and two three-byte
  // characters at 6 and 9. Selecting 3 to 9 therefore takes six bytes and ends exactly between the
  // last two.
  const std::string text = "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC x";
  for (const KeyCode k : {keyC, keyX}) {
    Field f;
    editing(d, f, text, 9, 3);  // "é 日"
    UiScript script;
    script.keyPress(k, kCtrl).next();
    d.run(script, std::ref(f));
    EXPECT_EQ(test::xclipClipboardText(d.window()), "\xC3\xA9 \xE6\x97\xA5");
  }
  // A password field leaves the clipboard as it was.
  setClipboardText(d.window(), "before");
  // Tries each Ctrl key that copies or cuts in an ordinary field. The clipboard is read once at
  // the end, so a single key that got through would show.
  for (const KeyCode k : {keyC, keyX, keyInsert}) {
    Field f;
    f.password = true;
    editing(d, f, "secret", 0, 6);
    UiScript script;
    script.keyPress(k, kCtrl).next();
    d.run(script, std::ref(f));
  }
  EXPECT_EQ(test::xclipClipboardText(d.window()), "before");
}

// The hint is found by counting pixels close to its colour inside the text area. A click starts an
// edit on the still empty field, and from then on not one such pixel may remain.
TEST(TextField, TheHintShowsOnlyInAnEmptyIdleField) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 64);
  Field f;
  f.hint = "Search";
  const UiRect inside{26, 22, 100, 20};
  const auto& idle = d.run(UiScript(), std::ref(f));
  EXPECT_GT(idle.count(ctx.theme.disabledTextColor, inside, 40), 5);
  UiScript click;
  click.click(100, 30).next();
  const auto& edited = d.run(click, std::ref(f));
  EXPECT_EQ(edited.count(ctx.theme.disabledTextColor, inside, 40), 0);
}

// The caret stays in view while the text scrolls and the scroll snaps back once it fits.
TEST(TextField, TheCaretStaysVisible) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 64);
  Field f;
  TextFieldState& st = editing(d, f, "", 0, 0);
  // Sixty wide letters are much longer than the field, so the text has to scroll.
  const std::string longText(60, 'm');
  UiScript script;
  script.type(longText).next();
  d.run(script, std::ref(f));
  const double w0 = 200 - 12;
  const double cw = prefixWidth(ctx, longText);
  // The view is 188 wide, the field less 6 pixels on both sides. The scroll puts the caret 2
  // pixels inside its right end, so with a text width of 500 it would be 500 - 188 + 2 = 314.
  EXPECT_DOUBLE_EQ(st.scrollX, cw - w0 + 2);
  UiScript home;
  home.keyPress(keyHome).next();
  d.run(home, std::ref(f));
  EXPECT_EQ(st.scrollX, 0);
  UiScript end;
  end.keyPress(keyEnd).next();
  const auto& pic = d.run(end, std::ref(f));
  // The caret: a column of text colour at the field's right end.
  const double caretX = std::round(26 - st.scrollX + cw);
  EXPECT_GE(caretX, 26);
  EXPECT_LE(caretX, 26 + w0);
  // The strip is three pixels wide so that it holds the caret even if rounding puts it one pixel
  // to either side.
  EXPECT_GE(pic.count(ctx.theme.textColor, {caretX - 1, 26, 3, 12}, 40), 10);
  UiScript shorten;
  // Selecting, deleting and typing happen in one frame, so the scroll must return to 0 straight
  // from the long text to the short one.
  shorten.keyPress(keyA, kCtrl).keyPress(keyBackspace).type("m").next();
  d.run(shorten, std::ref(f));
  EXPECT_EQ(st.scrollX, 0);
}

// The pen positions kept between frames follow edits at the start, middle and end of a long
// text with kerned pairs, multi-byte and invalid characters as measuring it afresh gives them.
TEST(TextField, TheKeptMeasureFollowsEdits) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 64);
  Field f;
  std::string text;
  for (int i = 0; i < 30; ++i) text += "AVa W\xc3\xa9 To\xff \xc3\x9f";
  TextFieldState& st = editing(d, f, text, 0, 0);
  // editing() replaced the buffer after its frame had been drawn, so another frame is needed
  // before the measure belongs to this text.
  d.run(UiScript(), std::ref(f));
  // Compares the kept measure with a fresh one, character by character. starts holds the byte
  // offset of each character and before the pen position in front of it, with one more entry for
  // the end of the text. A failed assertion leaves only this lambda, so later steps still run.
  const auto check = [&](const char* step) {
    const TextFieldMeasure& m = st.measure;
    ASSERT_EQ(m.text, st.buffer) << step;
    ASSERT_EQ(m.before.size(), m.starts.size() + 1) << step;
    std::size_t at = 0, k = 0;
    while (at < m.text.size()) {
      ASSERT_LT(k, m.starts.size()) << step;
      ASSERT_EQ(m.starts[k], at) << step << " character " << k;
      ASSERT_NEAR(m.before[k], prefixWidth(ctx, std::string_view(m.text).substr(0, at)), 1e-9)
          << step << " character " << k;
      // Moves to the next character the way the field counts them; the invalid byte \xff has to be
      // stepped over as well, or the loop would not end.
      nextLenientCodePoint(m.text, at);
      ++k;
    }
    EXPECT_EQ(k, m.starts.size()) << step;
    EXPECT_NEAR(m.before.back(), prefixWidth(ctx, m.text), 1e-9) << step;
  };
  check("first measure");
  // Each step edits what the one before it left, with the caret where it stopped, so their order
  // matters. Together they change the front, the middle and the end, where the kept positions
  // before or after the edit could be reused wrongly.
  const struct {
    const char* name;
    std::function<void(UiScript&)> keys;
  } steps[] = {
      {"typed at the start", [](UiScript& s) { s.keyPress(keyHome).type("T"); }},
      {"typed before a kerned pair", [](UiScript& s) { s.keyPress(keyRight).type("V"); }},
      {"a multi-byte character typed", [](UiScript& s) { s.type("\xc3\xa9"); }},
      {"a character deleted", [](UiScript& s) { s.keyPress(keyBackspace); }},
      {"a word deleted", [](UiScript& s) { s.keyPress(keyDelete, kCtrl); }},
      {"typed in the middle",
       [](UiScript& s) {
         // The text has twelve characters in each of its thirty parts, about 360 in all, so a
         // hundred steps to the right end well inside it.
         for (int i = 0; i < 100; ++i) s.keyPress(keyRight);
         s.type("AV");
       }},
      {"typed at the end", [](UiScript& s) { s.keyPress(keyEnd).type("To"); }},
      {"the end deleted", [](UiScript& s) { s.keyPress(keyBackspace); }},
  };
  for (const auto& step : steps) {
    UiScript script;
    step.keys(script);
    script.next();
    d.run(script, std::ref(f));
    check(step.name);
  }
}

// Runs the same checks at scale 1 and 2. Positions here are in real pixels, so the window, the
// field and every distance are multiplied by the scale.
TEST(TextField, CaretSelectionAndSuffixArePlaced) {
  UiDriver& d = UiDriver::get();
  for (const double scale : {1.0, 2.0}) {
    const double s = scale;
    UiContext& ctx = d.setUp(static_cast<int>(240 * s), static_cast<int>(64 * s), false, scale);
    Field f;
    f.rect = {20 * s, 20 * s, 200 * s, 24 * s};
    f.suffix = "mm";
    editing(d, f, "12.5", 2, 2);
    const auto& pic = d.run(UiScript(), std::ref(f));  // no keys: the caret shows by the clock
    const double x0 = f.rect.x + 6 * s;
    const double caretX = std::round(x0 + prefixWidth(ctx, "12"));
    const double w = s <= 1 ? 1 : s;
    // Rounding can shift the caret by a column, so the columns around the expected place are
    // searched and the best one counts. It must be filled over the sampled height except for one
    // pixel at most.
    int found = 0;
    for (double x = caretX - 1; x <= caretX + w; x += 1)
      found = std::max(found, pic.count(ctx.theme.textColor, {x, f.rect.y + 6 * s, 1, 10 * s}, 40));
    EXPECT_GE(found, static_cast<int>(10 * s) - 1) << "caret at " << caretX;
    // The suffix ends 6 x scale inside the field's right edge.
    const UiRect suffixArea{f.rect.x + f.rect.w - 40 * s, f.rect.y + 4 * s, 37 * s,
                            f.rect.h - 8 * s};
    // The searched area stops 3 x scale short of the field's edge so that the border is not taken
    // for ink. At scale 1 the suffix should end near 214, which is 220 less 6.
    const UiRect ink = pic.differing(ctx.theme.buttonFill, 40, suffixArea);
    EXPECT_NEAR(ink.x + ink.w, f.rect.x + f.rect.w - 6 * s, 1.5 * s);
    // A selection fills its span above the glyphs.
    TextFieldState& st = f.state(ctx);
    // Selects all four characters directly in the state; the picture shows it only after the next
    // run.
    st.anchor = 0;
    st.caret = 4;
    const auto& sel = d.run(UiScript(), std::ref(f));
    const double end = x0 + prefixWidth(ctx, "12.5");
    EXPECT_TRUE(sel.near(x0 + 1, f.rect.y + 3.5 * s, ctx.theme.selectionFill));
    EXPECT_TRUE(sel.near(end - 2, f.rect.y + 3.5 * s, ctx.theme.selectionFill));
    // Just past the end of the text the selection colour must be gone, so a fill running on to the
    // field's edge would fail.
    EXPECT_FALSE(sel.near(end + 3, f.rect.y + 3.5 * s, ctx.theme.selectionFill));
  }
}

TEST(TextField, RightAlignedTextSitsAgainstTheRightEdge) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 64);
  Field f;
  f.text = "42";
  f.alignRight = true;
  const auto& pic = d.run(UiScript(), std::ref(f));
  const UiRect ink = pic.differing(ctx.theme.buttonFill, 60, {22, 24, 196, 16});
  // The text area starts at 26 and is 188 wide, so the text should end near 214.
  const double right = 26 + 188;
  EXPECT_NEAR(ink.x + ink.w, right, 2);
  EXPECT_GT(ink.x, right - prefixWidth(ctx, "42") - 2);
  UiScript click;
  // The click falls in the empty space left of the text, which puts the caret before the first
  // character.
  click.click(60, 30).next();
  d.run(click, std::ref(f));
  EXPECT_EQ(f.state(ctx).caret, 0);
}

// A disabled field stays a Tab stop and shows its focus but starts no edit, takes no keys or
// text and commits nothing; an edit begun before it was disabled can still be copied.
TEST(TextField, ADisabledFieldChangesNothing) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 64);
  Field f;
  f.text = "locked";
  f.disabled = true;
  d.run(UiScript(), std::ref(f));
  bool keysLeft = false;
  // Keys are in the context only in the frame they arrive in, so the flag gathers over all frames
  // instead of keeping the last one.
  f.after = [&](UiContext& c) { keysLeft = keysLeft || !c.keys.empty() || !c.typedText.empty(); };
  UiScript tab;
  // Tab has a frame to itself so that the focus is on the field before the typing, Backspace and
  // Enter come.
  tab.keyPress(keyTab).next().type("x").keyPress(keyBackspace).keyPress(keyEnter).next();
  const auto& pic = d.run(tab, std::ref(f));
  EXPECT_EQ(ctx.focusId, f.id);
  EXPECT_FALSE(f.state(ctx).editing);
  EXPECT_TRUE(keysLeft) << "the keys go on to later widgets";
  EXPECT_EQ(f.text, "locked");
  EXPECT_TRUE(pic.near(20.5, 32, ctx.theme.focusBorderColor, 30));
  EXPECT_TRUE(pic.near(100, 24, ctx.theme.disabledFill));
  // Clicks and right clicks do nothing.
  UiScript clicks;
  clicks.click(100, 30).next().click(100, 30, 3).next();
  d.run(clicks, std::ref(f));
  EXPECT_FALSE(f.state(ctx).editing);
  // A popup id of 0 means that no menu was opened by the right click.
  EXPECT_EQ(ctx.popupId, 0u);

  // Disabled during an edit: typing is ignored, copying works, nothing is written.
  Field g;
  editing(d, g, "abc def", 4, 7);
  // The edit with "def" selected is already running when the field is disabled, since it could not
  // be started afterwards.
  g.disabled = true;
  UiScript keys;
  keys.type("zz").keyPress(keyBackspace).keyPress(keyC, kCtrl).next();
  d.run(keys, std::ref(g));
  EXPECT_EQ(g.state(ctx).buffer, "abc def");
  EXPECT_EQ(test::xclipClipboardText(d.window()), "def");
  UiScript away;
  // The click at y 55 is below the field, which ends at 44, so the focus is lost and the edit
  // ends. The buffer must be dropped, not written, and no frame may report a change.
  away.click(100, 55).next().next();
  d.run(away, std::ref(g));
  EXPECT_EQ(g.text, "orig");
  for (const TextFieldResult r : g.results) EXPECT_NE(r, tfChanged);
  EXPECT_FALSE(g.state(ctx).editing);
}

// A password field's buffer keeps its place while typing and is emptied at the end of the
// edit; its mask is all that is measured and drawn.
TEST(TextField, APasswordLeavesNoCopies) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(240, 64);
  // The three endings are a commit by Enter, a drop by Escape and a commit by focus loss. All of
  // them must empty the buffer; only Escape leaves the variable empty.
  for (const KeyCode end : {keyEnter, keyEscape, keyNone}) {  // none: a click elsewhere
    Field f;
    f.password = true;
    f.text = "";
    f.focusFirst = true;
    d.run(UiScript(), std::ref(f));
    TextFieldState& st = f.state(ctx);
    ASSERT_TRUE(st.editing);
    // The address is taken once the edit has started and room is reserved. Typing 39 characters
    // must fit in that room, because a string that grows moves to new memory and leaves the old
    // bytes behind.
    const char* storage = st.buffer.data();
    EXPECT_GE(st.buffer.capacity(), 200u);
    UiScript typing;
    typing.type("correct horse battery staple 0123456789").next();
    d.run(typing, std::ref(f));
    EXPECT_EQ(st.buffer.data(), storage) << "typing moved the buffer";
    EXPECT_EQ(st.measure.text, std::string(st.buffer.size(), '*'));
    // The text handed to the input method must be the mask as well, or the password would leave
    // the field by that way.
    EXPECT_EQ(ctx.imeText, st.measure.text);
    UiScript finish;
    if (end == keyNone)
      finish.click(100, 55).next().next();
    else
      finish.keyPress(end).next().next();
    d.run(finish, std::ref(f));
    EXPECT_FALSE(st.editing);
    EXPECT_TRUE(st.buffer.empty());
    EXPECT_EQ(f.text, end == keyEscape ? "" : "correct horse battery staple 0123456789");
  }
}

TEST(TextField, ThePasswordRowRevealsItsText) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(300, 80);
  std::string secret = "hunter2";
  const auto row = [&](UiContext& c, int) {
    beginArea(c, {10, 10, 280, 60});
    textInput(c, "Password", secret, "", 0, false, true);
    endArea(c);
  };
  const double h = rowPx(ctx);
  // The eye button is a square as high as the row, at the right end of the 280 wide area.
  const UiRect eye{10 + 280 - h, 10, h, h};
  UiScript edit;
  // The added "!" makes the buffer differ from the variable, so the later checks can tell which of
  // the two is shown.
  edit.click(40, 10 + h / 2).next().keyPress(keyEnd).type("!").next();
  d.run(edit, row);
  const WidgetId id = widgetId(ctx, "Password");
  TextFieldState& st = *textFieldState(ctx, id);
  EXPECT_EQ(st.measure.text, "********");
  UiScript rest;
  // The pointer rests on the button for half a second so that its tooltip appears.
  rest.moveTo(eye.x + h / 2, eye.y + h / 2).wait(0.5).next();
  d.run(rest, row);
  EXPECT_EQ(ctx.tooltipShown, "Show password");
  UiScript reveal;
  reveal.click(eye.x + h / 2, eye.y + h / 2).next().next();
  d.run(reveal, row);
  EXPECT_TRUE(st.editing) << "a press on the eye keeps the edit";
  EXPECT_EQ(st.measure.text, "hunter2!");
  // Revealing the text is not a commit, so the variable is still without the "!" that the field
  // shows.
  EXPECT_EQ(secret, "hunter2");
  EXPECT_EQ(ctx.tooltipShown, "Hide password");
}

// Oracles: xdotool's real pointer double-clicks a word, right-clicks it, chooses Copy; xclip
// reads the clipboard.
TEST(TextField, XdotoolCopiesThroughTheTextMenu) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(320, 260);
  Field f;
  f.text = "hello world";
  auto last = std::chrono::steady_clock::now();
  // Here events come from the real window and not from a script, so each frame is given the time
  // that has really passed since the last one.
  const auto frame = [&] {
    const auto now = std::chrono::steady_clock::now();
    d.runWindowFrame(std::ref(f), std::chrono::duration<double>(now - last).count());
    last = now;
  };
  // Draws a frame before each check, because the events sent by xdotool reach the field only while
  // frames run.
  const auto until = [&](auto done) {
    return test::waitUntil([&] {
      frame();
      return done();
    });
  };
  char id[32];
  std::snprintf(id, sizeof id, "%lu", static_cast<unsigned long>(d.window().native->native));
  const auto moveTo = [&](double x, double y) {
    // The position is relative to the window and is cut to whole pixels, which is why the waits
    // below compare against the same casts.
    test::runOrFail(std::string("xdotool mousemove --window ") + id + " " +
                    std::to_string(static_cast<int>(x)) + " " +
                    std::to_string(static_cast<int>(y)));
  };
  frame();
  // A point inside "world", the bytes 6 to 11 of the text.
  const double wordX = 26 + prefixWidth(ctx, "hello wo");
  moveTo(wordX, 32);
  // The click goes wherever the pointer is, so the test first waits until the window has seen the
  // move.
  ASSERT_TRUE(until([&] { return ctx.mouse.x == static_cast<int>(wordX); }));
  test::runOrFail("xdotool click --repeat 2 --delay 80 1");
  TextFieldState& st = f.state(ctx);
  // Waits for the release as well as the selection, so that the right click does not arrive while
  // the left button is still held.
  ASSERT_TRUE(until([&] { return st.anchor == 6 && st.caret == 11 && !ctx.buttonsHeld[1]; }));
  test::runOrFail("xdotool click 3");
  ASSERT_TRUE(
      until([&] { return !ctx.menuItems.empty() && isPopupOpen(ctx, textMenuId(ctx, f.id)); }));
  for (int i = 0; i < 2; ++i) frame();  // the menu takes its measured place
  UiRect copy;
  for (const auto& item : ctx.menuItems)
    if (item.label == "Copy") copy = item.rect;
  ASSERT_GT(copy.w, 0);
  moveTo(copy.x + 40, copy.y + copy.h / 2);
  ASSERT_TRUE(until([&] { return ctx.mouse.y == static_cast<int>(copy.y + copy.h / 2); }));
  test::runOrFail("xdotool click 1");
  // The menu closes when the item has been chosen; reading the clipboard earlier could find the
  // old contents.
  ASSERT_TRUE(until([&] { return ctx.popupId == 0; }));
  EXPECT_EQ(test::xclipClipboardText(d.window()), "world");
}

}  // namespace
}  // namespace torlen
