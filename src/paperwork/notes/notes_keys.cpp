/*
 * Turns one frame's key presses and typed characters into edits of the shown notes editor.
 * notesEditorKeys goes through the keys in order, typing the characters that came before each; a
 * key is offered to notesEditingKey first and, with Ctrl, to notesShortcutKey. Toolbar-like
 * formatting is not done here but returned as an action code for the caller to apply. Keys that
 * belong to the program are left in ui.keys, and the rest are used up. The formatted flag
 * separates rich editing from the raw Markdown view, where structure commands are off.
 */
#include <string>
#include <vector>

#include "base/utf8.h"
#include "platform/platform.h"
#include "paperwork/notes/notes.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The caret's block index must be valid, as it is not checked.
bool inVerbatim(const RichEditor& ed) {
  return isVerbatimBlock(*ed.doc->blocks[static_cast<std::size_t>(ed.caret.block)]);
}

// The same four kinds as solid in gapInsertIndex; the two lists should change together, so that
// mouse and keys open paragraphs at the same places.
bool isSolid(const RichBlock& b) {
  return b.kind == RichBlockKind::rbCodeBlock || b.kind == RichBlockKind::rbRule ||
         b.kind == RichBlockKind::rbTable || b.kind == RichBlockKind::rbHtml;
}

void typeRune(RichEditor& ed, std::int64_t rune) {
  // Control characters are dropped: Enter, Tab and Backspace work through their key presses and
  // would otherwise act twice.
  if (rune < 32 || rune == 127) return;
  std::string utf8;
  appendUtf8(utf8, static_cast<char32_t>(rune));
  typeRichText(ed, utf8);
}

void verticalMove(RichEditor& ed, const RichLayout& layout, bool down, bool shift, bool formatted) {
  // The column is taken at the first vertical move and kept, so passing a short line does not lose
  // it.
  if (ed.goalX < 0) ed.goalX = richCaretRect(layout.lines, ed.caret).x;
  const double goal = ed.goalX;
  const auto [moved, to] = richCaretVertical(layout.lines, ed.caret, goal, down);
  if (moved) {
    setRichCaret(ed, to, shift);
  } else {
    const auto& blocks = ed.doc->blocks;
    // At the edge of the document a solid block offers no text line beyond it, so the arrow opens
    // an empty paragraph there. With Shift, or in the Markdown view, the caret goes to the
    // document's end or start instead.
    if (formatted && !shift && down && isSolid(*blocks.back())) {
      insertParagraphAt(ed, static_cast<std::int64_t>(blocks.size()));
    } else if (formatted && !shift && !down && isSolid(*blocks.front())) {
      insertParagraphAt(ed, 0);
    } else {
      setRichCaret(ed, down ? richDocEnd(*ed.doc) : RichPos{}, shift);
    }
  }
  ed.goalX = goal;
}

// What a key of the notes editor works on.
struct NotesKeyTarget {
  AppState& app;
  RichEditor& ed;
  const RichLayout& layout;
  double viewHeight;
  bool formatted;
};

// In the Markdown view Enter types a plain newline, with or without Shift, since markdownViewText
// reads back just the first block.
void notesEnterKey(RichEditor& ed, bool shift, bool formatted) {
  if (!formatted)
    typeRichText(ed, "\n");
  else if (shift && inVerbatim(ed))
    typeRichText(ed, "\n");
  else if (shift)
    insertRichLineBreak(ed);
  else
    richEnter(ed);
}

bool tabBeforeCaret(const RichEditor& ed) {
  // The check for offset above 0 has to come before the lookup at offset - 1.
  return !hasRichSelection(ed) && ed.caret.offset > 0 && hasRichTextAt(*ed.doc, ed.caret) &&
         richTextAt(*ed.doc, ed.caret)[static_cast<std::size_t>(ed.caret.offset - 1)].rune == '\t';
}

// Tab indents a list item at its start and moves through a table; elsewhere it types a tab,
// which Shift+Tab takes back.
void notesTabKey(RichEditor& ed, bool shift, bool formatted) {
  if (!formatted) {
    typeRichText(ed, "    ");
    return;
  }
  const RichBlock& block = *ed.doc->blocks[static_cast<std::size_t>(ed.caret.block)];
  // With a selection the whole list item is meant, wherever the caret stands; without one, only a
  // caret at the very start counts.
  const bool listStart = !block.listPath.empty() &&
                         ((ed.caret.offset == 0 && !hasRichSelection(ed)) || hasRichSelection(ed));
  // Code comes before tables and lists, so that Tab stays text there and changes no structure.
  if (inVerbatim(ed)) {
    typeRichText(ed, "    ");
  } else if (richTableAtCaret(ed)) {
    richTableTab(ed, shift);
  } else if (listStart) {
    if (shift)
      outdentRich(ed);
    else if (canIndentRich(ed))
      indentRich(ed);
    else
      typeRichText(ed, "\t");
  } else if (!shift) {
    typeRichText(ed, "\t");
  } else if (tabBeforeCaret(ed)) {
    richBackspace(ed);
  } else if (!block.listPath.empty()) {
    outdentRich(ed);
  }
}

void notesEraseKey(RichEditor& ed, bool back, bool ctrl, bool formatted) {
  // Backspace at the start of the Markdown view stops here and leaves its single block as it is.
  if (back && !formatted && !hasRichSelection(ed) && ed.caret.offset == 0) return;
  if (ctrl && !hasRichSelection(ed)) {
    const RichPos edge = back ? richWordLeft(*ed.doc, ed.caret) : richWordRight(*ed.doc, ed.caret);
    // Moving the anchor to the word's edge makes a selection, which the erase below removes: with
    // the caret at 7 and the edge at 4, 4 to 7 goes. An edge in another block or cell is not used,
    // and a plain erase follows.
    if (sameRichText(edge, ed.caret)) ed.anchor = edge;
  }
  if (back)
    richBackspace(ed);
  else
    richDeleteForward(ed);
}

void notesSideKey(RichEditor& ed, bool left, bool shift, bool ctrl) {
  // Without Shift an arrow first collapses the selection to the end it points to, without a
  // further step, even with Ctrl.
  if (hasRichSelection(ed) && !shift) {
    setRichCaret(ed, left ? richSelStart(ed) : richSelEnd(ed), false);
    return;
  }
  const RichPos to =
      ctrl ? (left ? richWordLeft(*ed.doc, ed.caret) : richWordRight(*ed.doc, ed.caret))
           : (left ? richPosLeft(*ed.doc, ed.caret) : richPosRight(*ed.doc, ed.caret));
  setRichCaret(ed, to, shift);
}

// Page Up and Down move the caret by nine tenths of the view, keeping its column.
void notesPageKey(const NotesKeyTarget& t, bool down, bool shift) {
  RichEditor& ed = t.ed;
  const CaretRect c = richCaretRect(t.layout.lines, ed.caret);
  if (!c.found) return;
  if (ed.goalX < 0) ed.goalX = c.x;
  const double goal = ed.goalX;
  const double mid = (c.top + c.bottom) / 2;
  // Counted from the middle of the caret: one from 100 to 120 in a view of 300 aims at 110 + 270 =
  // 380. The tenth left over keeps some lines in sight.
  const double y = mid + (down ? 0.9 : -0.9) * t.viewHeight;
  setRichCaret(ed, richHitTest(t.layout.lines, goal, y), shift);
  ed.goalX = goal;
}

// The first Escape closes an open link row, the next one takes the focus from the editor.
void notesEscapeKey(AppState& app) {
  ProjectNotesState& st = app.projectNotes;
  if (st.linkRowOpen)
    st.linkRowOpen = false;
  else
    setFocus(*app.ui, 0);
}

// The keys that edit and move in the text; false for a key they leave to the shortcuts.
bool notesEditingKey(const NotesKeyTarget& t, const KeyPress& key, bool shift, bool ctrl) {
  RichEditor& ed = t.ed;
  switch (key.key) {
    case keyEnter:
    case keyKpEnter:
      notesEnterKey(ed, shift, t.formatted);
      return true;
    case keyTab:
      notesTabKey(ed, shift, t.formatted);
      return true;
    case keyBackspace:
    case keyDelete:
      notesEraseKey(ed, key.key == keyBackspace, ctrl, t.formatted);
      return true;
    case keyHome:
      // A default RichPos is the start of the document; without Ctrl the key stays within the
      // laid-out line, not the paragraph.
      setRichCaret(ed, ctrl ? RichPos{} : lineStartPos(t.layout, ed.caret), shift);
      return true;
    case keyEnd:
      setRichCaret(ed, ctrl ? richDocEnd(*ed.doc) : lineEndPos(t.layout, *ed.doc, ed.caret), shift);
      return true;
    case keyLeft:
    case keyRight:
      notesSideKey(ed, key.key == keyLeft, shift, ctrl);
      return true;
    case keyUp:
    case keyDown:
      verticalMove(ed, t.layout, key.key == keyDown, shift, t.formatted);
      return true;
    case keyPageUp:
    case keyPageDown:
      notesPageKey(t, key.key == keyPageDown, shift);
      return true;
    case keyEscape:
      notesEscapeKey(t.app);
      return true;
    default:
      return false;
  }
}

void pasteNotesClipboard(const NotesKeyTarget& t) {
  UiContext& ui = *t.app.ui;
  std::string text = ui.window ? getClipboardText(*ui.window) : std::string();
  if (t.formatted) {
    pasteRichMarkdown(t.ed, text);
  } else {
    // Pasted literally in the Markdown view, so carriage returns are taken out first.
    std::erase(text, '\r');
    typeRichText(t.ed, text);
  }
}

void notesCutKey(const NotesKeyTarget& t, bool shift, NotesKeysResult& out) {
  if (shift) {
    // Ctrl+Shift+X strikes text through. In the Markdown view it does nothing, and does not fall
    // back to cutting.
    if (t.formatted) out.action = naStrike;
  } else if (hasRichSelection(t.ed)) {
    copyNotesSelection(t.app, t.ed);
    deleteRichSelection(t.ed);
  }
}

// The Ctrl shortcuts of the editor; false for those of the program (save, open, ...).
bool notesShortcutKey(const NotesKeyTarget& t, const KeyPress& key, bool shift,
                      NotesKeysResult& out) {
  RichEditor& ed = t.ed;
  const bool formatted = t.formatted;
  switch (key.key) {
    case keyA:
      selectAllRich(ed);
      return true;
    case keyB:
      // The formatting keys return true in the Markdown view as well, so they are swallowed there
      // and do not reach the program's shortcuts.
      if (formatted) out.action = naBold;
      return true;
    case keyI:
      if (formatted) out.action = naItalic;
      return true;
    case keyE:
      if (formatted) out.action = naCode;
      return true;
    case keyK:
      if (formatted) out.action = naLink;
      return true;
    case keyX:
      notesCutKey(t, shift, out);
      return true;
    case keyC:
      copyNotesSelection(t.app, ed);
      return true;
    case keyV:
      pasteNotesClipboard(t);
      return true;
    case keyZ:
      if (shift)
        richRedo(ed);
      else
        richUndo(ed);
      return true;
    case keyY:
      richRedo(ed);
      return true;
    case key0:
    case key1:
    case key2:
    case key3:
    case key4:
    case key5:
    case key6:
      // The digit is the style number, 3 giving style 3, so key0 to key6 must be consecutive
      // codes.
      if (formatted) setRichParagraphStyle(ed, key.key - key0);
      return true;
    default:
      return false;
  }
}

bool isModifierKey(KeyCode key) {
  return key == keyShift || key == keyControl || key == keyAlt || key == keySuper;
}

}  // namespace

NotesKeysResult notesEditorKeys(AppState& app, RichEditor& ed, const RichLayout& layout,
                                double viewHeight) {
  NotesKeysResult out;
  if (!app.ui) return out;
  UiContext& ui = *app.ui;
  // The raw view is recognized by identity: any editor other than it counts as formatted.
  const NotesKeyTarget target{app, ed, layout, viewHeight,
                              app.projectNotes.markdownView.get() != &ed};
  // Gathered apart, because ui.keys is still being walked and may not change until the loop is
  // done.
  std::vector<KeyPress> unhandled;
  std::size_t typed = 0;
  // Characters that come with a Ctrl shortcut are not text. Ctrl with Alt is let through, since
  // AltGr is reported that way on some systems and types real characters.
  const bool dropTyped = (ui.modifiers & (keyModCtrl | keyModSuper)) && !(ui.modifiers & keyModAlt);
  const auto typeUpTo = [&](std::size_t upTo) {
    for (; typed < upTo && typed < ui.typedText.size(); ++typed) {
      if (dropTyped) continue;
      typeRune(ed, ui.typedText[typed]);
      out.changed = true;
    }
  };
  for (const KeyPress& key : ui.keys) {
    // typedBefore tells how many characters preceded the key, which restores the order within a
    // frame: for "ab", Enter, "c" it is 2, so "c" lands on the new line.
    typeUpTo(key.typedBefore);
    // A modifier pressed alone is no input; Shift by itself would otherwise end up setting
    // out.changed below.
    if (isModifierKey(key.key)) continue;
    const bool shift = key.modifiers & keyModShift;
    const bool ctrl = key.modifiers & (keyModCtrl | keyModSuper);
    const bool vertical =
        key.key == keyUp || key.key == keyDown || key.key == keyPageUp || key.key == keyPageDown;
    bool handled = notesEditingKey(target, key, shift, ctrl);
    if (!handled && ctrl) handled = notesShortcutKey(target, key, shift, out);
    if (!handled) {
      // The program's own shortcuts (Ctrl+S, F1, ...) go on; plain keys stay with the text.
      if (ctrl || (key.key >= keyF1 && key.key <= keyF12))
        unhandled.push_back(key);
      else
        out.changed = true;
      continue;
    }
    out.changed = true;
    // Any handled key other than a vertical move gives up the remembered column.
    if (!vertical) ed.goalX = -1;
  }
  typeUpTo(ui.typedText.size());
  ui.keys = std::move(unhandled);
  // The counts referred to typedText, which is emptied next, so the keys passed on must start from
  // 0.
  for (KeyPress& key : ui.keys) key.typedBefore = 0;
  ui.typedText.clear();
  return out;
}

}  // namespace torlen
