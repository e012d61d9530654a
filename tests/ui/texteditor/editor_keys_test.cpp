// The editor's keyboard map on real frames of the widget (the UI driver's window): every key of
// the map with the modifiers that change what it does, typed characters, and the clipboard,
// which xclip reads back while the window owns it.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ui_driver.h"
#include "ui/texteditor/text_pos_print.h"
#include "ui/texteditor/texteditor_steps.h"
#include "ui/widgets/clipboard_peer.h"

namespace torlen {
namespace {

using test::UiDriver;
using test::UiScript;

constexpr std::uint8_t kS = keyModShift, kC = keyModCtrl, kA = keyModAlt, kW = keyModSuper;

// One editor in a window, focused from the first frame; records what each frame left.
struct KeysHost {
  TextEditorRef editor;
  // Handed through to the widget. In the rows below it makes Enter break without indentation, Home
  // go straight to column 0, and Tab stay unhandled.
  bool plain = false;
  UiRect rect{10, 10, 380, 200};
  // Overwritten by each frame, so after a run it describes the last frame only; results keeps one
  // entry per frame.
  std::vector<KeyPress> keysLeft;
  std::vector<bool> results;
  void frame(UiContext& c) {
    results.push_back(
        textEditorWidget(c, "keys", editor, rect, *c.regularAtlas, {}, 0, true, plain, false));
    // Has to follow the widget call: the widget removes the presses it handles, and what remains
    // is what other parts of the UI would still get.
    keysLeft = c.keys;
  }
};

// What must be in place before the key arrives: an edit to undo, an undone edit to redo, or a text
// on the clipboard.
enum KeyPrep : std::uint8_t { prepNone, prepUndoable, prepRedoable, prepClipboard };

// One key press and its whole effect. The caret comes before the anchor in both pairs, so {0, 5},
// {0, 3} is a selection made from column 3 to column 5. The fields with defaults come last, so
// that a row names them only when they matter.
struct KeyRow {
  const char* name;
  std::string text;
  TextPos caret, anchor;
  KeyCode key;
  std::uint8_t mods;
  std::string expect;
  TextPos caretAfter, anchorAfter;
  bool left = false;  // the press stays in the frame's key list
  bool plain = false;
  KeyPrep prep = prepNone;
  // Null means the clipboard isn't looked at.
  const char* clipboardAfter = nullptr;
};

// Sets up a fresh window and editor, brings about the row's preparation, sends the key through a
// real frame and compares text, caret, anchor, the press's fate and, if asked, the clipboard.
void runKeyRow(const KeyRow& row) {
  SCOPED_TRACE(row.name);
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 240);
  KeysHost host;
  host.plain = row.plain;
  host.editor = newTextEditor(row.text);
  TextEditor& e = *host.editor;
  // Both preparations type a z at the start of the text. For prepUndoable it stays, so the key has
  // to remove it; for prepRedoable it's undone here, so the key has to bring it back.
  if (row.prep == prepUndoable || row.prep == prepRedoable) {
    setCaret(e, textPos(0, 0), false);
    typeEditorText(e, "z", 0);
    if (row.prep == prepRedoable) editorUndo(e);
  }
  // The text has a CR LF and a tab on purpose. The rows expect "P\nQ " from it: one break, and one
  // space because the tab stands at column 1.
  if (row.prep == prepClipboard) setClipboardText(d.window(), "P\r\nQ\t");
  // Must come after the preparation, whose typing and undoing move the caret. Writing the fields
  // directly adds nothing to the history.
  e.caret = row.caret;
  e.anchor = row.anchor;
  // The id has to be made from the same name that KeysHost::frame gives the widget, or the keys
  // wouldn't reach it.
  setFocus(ctx, widgetId(ctx, "keys"));
  UiScript script;
  script.keyPress(row.key, row.mods);
  d.run(script, [&](UiContext& c, int) { host.frame(c); });
  EXPECT_EQ(editorText(e), row.expect);
  EXPECT_EQ(e.caret, row.caretAfter);
  EXPECT_EQ(e.anchor, row.anchorAfter);
  // Compares the key code alone, so a press counts as left whatever its modifiers are.
  const bool left = std::any_of(host.keysLeft.begin(), host.keysLeft.end(),
                                [&](const KeyPress& k) { return k.key == row.key; });
  EXPECT_EQ(left, row.left);
  if (row.clipboardAfter) {
    EXPECT_EQ(getClipboardText(d.window()), row.clipboardAfter);
  }
}

// One row for each key and modifier pair. Several actions appear with both Ctrl and Win, which
// must do the same, and others with and without a selection, where the same press may act, do
// nothing or be left for others.
TEST(EditorKeys, EveryKeyOfTheMap) {
  const std::string t = "ab cd\n    foo\nxyz";
  const TextPos o{0, 0}, end{2, 3};
  const KeyRow rows[] = {
      {"Ctrl+A selects all", t, {1, 2}, {1, 2}, keyA, kC, t, end, o},
      {"Win+A selects all", t, {1, 2}, {1, 2}, keyA, kW, t, end, o},
      {"A alone is left to typing", t, {1, 2}, {1, 2}, keyA, 0, t, {1, 2}, {1, 2}, true},
      {"Ctrl+C copies",
       t,
       {0, 5},
       {0, 3},
       keyC,
       kC,
       t,
       {0, 5},
       {0, 3},
       false,
       false,
       prepNone,
       "cd"},
      {"Win+C copies",
       t,
       {0, 2},
       {0, 0},
       keyC,
       kW,
       t,
       {0, 2},
       {0, 0},
       false,
       false,
       prepNone,
       "ab"},
      {"Ctrl+V pastes with breaks and tabs made plain",
       t,
       {2, 3},
       {2, 3},
       keyV,
       kC,
       t + "P\nQ ",
       {3, 2},
       {3, 2},
       false,
       false,
       prepClipboard},
      {"Ctrl+X cuts",
       t,
       {0, 5},
       {0, 2},
       keyX,
       kC,
       "ab\n    foo\nxyz",
       {0, 2},
       {0, 2},
       false,
       false,
       prepNone,
       " cd"},
      {"Ctrl+X without a selection does nothing", t, {0, 1}, {0, 1}, keyX, kC, t, {0, 1}, {0, 1}},
      {"Ctrl+Z undoes", t, {0, 0}, {0, 0}, keyZ, kC, t, {0, 0}, {0, 0}, false, false, prepUndoable},
      {"Win+Z undoes", t, {0, 0}, {0, 0}, keyZ, kW, t, {0, 0}, {0, 0}, false, false, prepUndoable},
      {"Ctrl+Shift+Z redoes",
       t,
       {0, 0},
       {0, 0},
       keyZ,
       kC | kS,
       "z" + t,
       {0, 1},
       {0, 1},
       false,
       false,
       prepRedoable},
      {"Ctrl+Y redoes",
       t,
       {0, 0},
       {0, 0},
       keyY,
       kC,
       "z" + t,
       {0, 1},
       {0, 1},
       false,
       false,
       prepRedoable},
      {"Enter repeats the indentation",
       t,
       {1, 7},
       {1, 7},
       keyEnter,
       0,
       "ab cd\n    foo\n    \nxyz",
       {2, 4},
       {2, 4}},
      {"keypad Enter too",
       t,
       {1, 7},
       {1, 7},
       keyKpEnter,
       0,
       "ab cd\n    foo\n    \nxyz",
       {2, 4},
       {2, 4}},
      {"plain Enter breaks bare",
       t,
       {1, 7},
       {1, 7},
       keyEnter,
       0,
       "ab cd\n    foo\n\nxyz",
       {2, 0},
       {2, 0},
       false,
       true},
      {"Tab indents", t, {1, 4}, {1, 4}, keyTab, 0, "ab cd\n      foo\nxyz", {1, 6}, {1, 6}},
      {"Shift+Tab outdents", t, {1, 4}, {1, 4}, keyTab, kS, "ab cd\n  foo\nxyz", {1, 2}, {1, 2}},
      {"plain Tab is left to the focus order",
       t,
       {1, 4},
       {1, 4},
       keyTab,
       0,
       t,
       {1, 4},
       {1, 4},
       true,
       true},
      {"Backspace", t, {0, 5}, {0, 5}, keyBackspace, 0, "ab c\n    foo\nxyz", {0, 4}, {0, 4}},
      {"Ctrl+Backspace takes a word",
       t,
       {0, 5},
       {0, 5},
       keyBackspace,
       kC,
       "ab \n    foo\nxyz",
       {0, 3},
       {0, 3}},
      {"Win+Backspace takes a word",
       t,
       {0, 5},
       {0, 5},
       keyBackspace,
       kW,
       "ab \n    foo\nxyz",
       {0, 3},
       {0, 3}},
      {"Delete", t, {0, 0}, {0, 0}, keyDelete, 0, "b cd\n    foo\nxyz", o, o},
      {"Ctrl+Delete takes a word", t, {0, 0}, {0, 0}, keyDelete, kC, " cd\n    foo\nxyz", o, o},
      {"Shift+Delete cuts",
       t,
       {0, 5},
       {0, 3},
       keyDelete,
       kS,
       "ab \n    foo\nxyz",
       {0, 3},
       {0, 3},
       false,
       false,
       prepNone,
       "cd"},
      {"Shift+Delete without a selection deletes",
       t,
       {0, 0},
       {0, 0},
       keyDelete,
       kS,
       "b cd\n    foo\nxyz",
       o,
       o},
      {"Insert alone is left", t, {0, 0}, {0, 0}, keyInsert, 0, t, o, o, true},
      {"Ctrl+Insert copies",
       t,
       {0, 2},
       {0, 0},
       keyInsert,
       kC,
       t,
       {0, 2},
       o,
       false,
       false,
       prepNone,
       "ab"},
      {"Ctrl+Insert without a selection is left",
       t,
       {0, 2},
       {0, 2},
       keyInsert,
       kC,
       t,
       {0, 2},
       {0, 2},
       true},
      {"Shift+Insert pastes",
       "",
       o,
       o,
       keyInsert,
       kS,
       "P\nQ ",
       {1, 2},
       {1, 2},
       false,
       false,
       prepClipboard},
      {"Home goes to the indentation", t, {1, 6}, {1, 6}, keyHome, 0, t, {1, 4}, {1, 4}},
      {"Shift+Home selects to it", t, {1, 6}, {1, 6}, keyHome, kS, t, {1, 4}, {1, 6}},
      {"plain Home goes to column 0",
       t,
       {1, 6},
       {1, 6},
       keyHome,
       0,
       t,
       {1, 0},
       {1, 0},
       false,
       true},
      {"Ctrl+Home goes to the start", t, {1, 6}, {1, 6}, keyHome, kC, t, o, o},
      {"End", t, {1, 0}, {1, 0}, keyEnd, 0, t, {1, 7}, {1, 7}},
      {"Ctrl+End", t, {0, 1}, {0, 1}, keyEnd, kC, t, end, end},
      {"Win+End", t, {0, 1}, {0, 1}, keyEnd, kW, t, end, end},
      {"PageUp on the first lines", t, {1, 2}, {1, 2}, keyPageUp, 0, t, {0, 2}, {0, 2}},
      {"PageDown on the last line goes to its end", t, {2, 1}, {2, 1}, keyPageDown, 0, t, end, end},
      {"Left", t, {0, 2}, {0, 2}, keyLeft, 0, t, {0, 1}, {0, 1}},
      {"Left collapses a selection to its start", t, {0, 5}, {0, 3}, keyLeft, 0, t, {0, 3}, {0, 3}},
      {"Shift+Left shrinks it", t, {0, 5}, {0, 3}, keyLeft, kS, t, {0, 4}, {0, 3}},
      {"Ctrl+Left steps a word", t, {0, 5}, {0, 5}, keyLeft, kC, t, {0, 3}, {0, 3}},
      {"Win+Left steps a word", t, {0, 5}, {0, 5}, keyLeft, kW, t, {0, 3}, {0, 3}},
      {"Right collapses to the end", t, {0, 3}, {0, 5}, keyRight, 0, t, {0, 5}, {0, 5}},
      {"Ctrl+Right steps a word", t, {0, 0}, {0, 0}, keyRight, kC, t, {0, 2}, {0, 2}},
      {"Shift+Right at a line end", t, {0, 5}, {0, 5}, keyRight, kS, t, {1, 0}, {0, 5}},
      {"Up", t, {1, 6}, {1, 6}, keyUp, 0, t, {0, 5}, {0, 5}},
      {"Shift+Down extends", t, {0, 2}, {0, 2}, keyDown, kS, t, {1, 2}, {0, 2}},
      {"Ctrl+Up scrolls and keeps the caret", t, {1, 2}, {1, 2}, keyUp, kC, t, {1, 2}, {1, 2}},
      {"Ctrl+Down scrolls and keeps the caret", t, {1, 2}, {1, 2}, keyDown, kC, t, {1, 2}, {1, 2}},
      {"other keys are left", t, {1, 2}, {1, 2}, keyF5, kC, t, {1, 2}, {1, 2}, true},
  };
  for (const KeyRow& row : rows) runKeyRow(row);
}

// The editor keyboard on its own, for moves the widget's clamping would hide.
TEST(EditorKeys, PagesAndScrollsMoveByTheirLines) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(200, 100);
  std::string text;
  for (int i = 0; i < 20; ++i) text += "line " + std::to_string(i) + "\n";
  text += "end";
  const TextEditorRef e = newTextEditor(text);
  setCaret(*e, textPos(17, 3), false);
  // The press is put straight into the frame's list, so no widget runs and nothing adjusts the
  // scroll afterwards.
  ctx.keys = {{keyPageDown, 0, false}};
  EXPECT_FALSE(editorHandleKeys(ctx, *e, 17, 10, false));
  EXPECT_EQ(e->caret, textPos(20, 3)) << "the last line at the preferred column";
  // 10 lines of 17 each. The scroll moves by the full page even though the caret could go only
  // three lines.
  EXPECT_EQ(e->scrollY, 170);
  ctx.keys = {{keyPageUp, kS, false}, {keyUp, kC, false}};
  editorHandleKeys(ctx, *e, 17, 10, false);
  EXPECT_EQ(e->caret, textPos(10, 3));
  EXPECT_EQ(e->anchor, textPos(20, 3));
  EXPECT_EQ(e->scrollY, -17);
  EXPECT_TRUE(ctx.keys.empty());
}

// Follows typed characters through four frames: plain typing, Ctrl held, Ctrl and Alt held, and
// the releases. Only the first and third may change the text.
TEST(EditorKeys, TypedCharactersAndModifiers) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 240);
  KeysHost host;
  host.editor = newTextEditor("");
  setFocus(ctx, widgetId(ctx, "keys"));
  UiScript script;
  script.type("a\xC3\xA9");
  // Control characters must not get in as typed text; Tab and Enter work through their key presses
  // instead.
  script.add(test::typed(U'\t')).add(test::typed(U'\r')).add(test::typed(0x7F));
  // A lone surrogate and a number just past the last code point, 0x10FFFF: neither has a valid
  // UTF-8 form, so both must be dropped.
  script.add(test::typed(0xD800)).add(test::typed(0x110000));
  script.next();
  // Ctrl held: the typed "a" of a shortcut is dropped.
  script.add(test::key(ieKeyDown, keyControl, kC)).add(test::typed(U'b'));
  script.next();
  // Ctrl and Alt (AltGr): the euro sign is typed.
  script.add(test::key(ieKeyDown, keyAlt, kC | kA)).add(test::typed(U'\u20AC'));
  script.next();
  // Lets go of both keys in the order Alt, then Ctrl, so each event's modifiers say what is still
  // held.
  script.add(test::key(ieKeyUp, keyAlt, kC)).add(test::key(ieKeyUp, keyControl, 0));
  d.run(script, [&](UiContext& c, int) { host.frame(c); });
  EXPECT_EQ(editorText(*host.editor), "a\xC3\xA9\xE2\x82\xAC");
  // The a is one step and each of the two multi-byte characters is another, although all the
  // typing is close together.
  EXPECT_EQ(host.editor->undoStack.size(), 3u) << "the two-byte and three-byte characters";
  EXPECT_TRUE(ctx.typedText.empty());
  // One result per frame, true where the text changed: the dropped b and the key releases give
  // false.
  EXPECT_EQ(host.results, (std::vector<bool>{true, false, true, false}));
}

// A slow frame can hold a burst of typing: its characters and keys go in the order typed.
TEST(EditorKeys, CharactersAndKeysOfOneFrameGoInTheOrderTyped) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 240);
  KeysHost host;
  host.editor = newTextEditor("");
  setFocus(ctx, widgetId(ctx, "keys"));
  UiScript script;
  // In order this goes ab, a, ac, then the caret steps before c and x lands there: axc. Handling
  // all characters first and the keys after them would give abc instead.
  script.type("ab").keyPress(keyBackspace).type("c").keyPress(keyLeft).type("x").next();
  d.run(script, [&](UiContext& c, int) { host.frame(c); });
  EXPECT_EQ(editorText(*host.editor), "axc");
}

// Oracle: xclip reads the CLIPBOARD selection that the window keeps serving.
TEST(EditorKeys, CtrlCWithoutASelectionLeavesTheClipboard) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 240);
  KeysHost host;
  host.editor = newTextEditor("some text");
  // Put there first, so that an overwrite by the empty copy would show.
  setClipboardText(d.window(), "kept");
  setFocus(ctx, widgetId(ctx, "keys"));
  UiScript script;
  script.keyPress(keyC, kC);
  d.run(script, [&](UiContext& c, int) { host.frame(c); });
  EXPECT_TRUE(host.keysLeft.empty()) << "the press is consumed";
  EXPECT_EQ(test::xclipClipboardText(d.window()), "kept");
  // The caret of the new editor is still at the start, so extending to column 4 selects "some".
  setCaret(*host.editor, textPos(0, 4), true);
  UiScript again;
  again.keyPress(keyDelete, kS);
  d.run(again, [&](UiContext& c, int) { host.frame(c); });
  EXPECT_EQ(editorText(*host.editor), " text");
  EXPECT_EQ(test::xclipClipboardText(d.window()), "some");
}

TEST(EditorKeys, SmartHomeGoesBetweenIndentationAndLineStart) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 240);
  KeysHost host;
  host.editor = newTextEditor("    foo");
  setCaret(*host.editor, textPos(0, 6), false);
  setFocus(ctx, widgetId(ctx, "keys"));
  std::vector<std::int64_t> columns;
  UiScript script;
  // Three frames with one press each. A press without a following next belongs to the script's
  // last frame.
  script.keyPress(keyHome).next().keyPress(keyHome).next().keyPress(keyHome);
  d.run(script, [&](UiContext& c, int) {
    host.frame(c);
    // Read after the widget has run, so each entry is the column that frame's press led to: from 6
    // to the indentation at 4, then to 0, then back to 4.
    columns.push_back(host.editor->caret.column);
  });
  EXPECT_EQ(columns, (std::vector<std::int64_t>{4, 0, 4}));
}

// Ctrl+A in a long text: everything is selected and the view stays where it was.
TEST(EditorKeys, SelectAllDoesNotScroll) {
  UiDriver& d = UiDriver::get();
  UiContext& ctx = d.setUp(400, 240);
  KeysHost host;
  std::string text;
  for (int i = 0; i < 200; ++i) text += "row " + std::to_string(i) + "\n";
  host.editor = newTextEditor(text);
  setFocus(ctx, widgetId(ctx, "keys"));
  UiScript script;
  // A frame runs before the key and another after it, so a scroll that follows the caret one frame
  // late would be caught as well.
  script.next().keyPress(keyA, kC).next();
  d.run(script, [&](UiContext& c, int) { host.frame(c); });
  EXPECT_EQ(host.editor->scrollY, 0);
  EXPECT_EQ(host.editor->caret, textPos(200, 0));
}

}  // namespace
}  // namespace torlen
