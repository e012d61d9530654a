#include "base/utf8.h"
#include "ui/texteditor/texteditor_steps.h"

namespace torlen {

namespace {

void copyEditorSelection(UiContext& ctx, const TextEditor& editor) {
  if (editorHasSelection(editor) && ctx.window)
    setClipboardText(*ctx.window, editorSelectedText(editor));
}

void cutEditorSelection(UiContext& ctx, TextEditor& editor, double now) {
  if (!editorHasSelection(editor)) return;
  copyEditorSelection(ctx, editor);
  removeSelectedText(editor, now);
}

void pasteIntoEditor(UiContext& ctx, TextEditor& editor, double now) {
  const std::string text = ctx.window ? getClipboardText(*ctx.window) : std::string();
  if (!text.empty()) typeEditorText(editor, text, now);
}

// A character the input method may type: not a control character, not a surrogate, within
// Unicode.
bool typeableCodePoint(std::int64_t cp) {
  return cp >= 32 && cp != 127 && !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF;
}

// One press as the editor reads it.
struct EditorKey {
  UiContext& ctx;
  TextEditor& editor;
  KeyCode key;
  bool shift, command, plain;
  double now, lineHeight;
  std::int64_t pageLines;
};

void editorCaretTo(const EditorKey& e, TextPos pos) {
  setCaret(e.editor, pos, e.shift);
  e.editor.preferredColumn = -1;
}

std::int64_t editorLineEnd(const TextEditor& editor, std::int64_t line) {
  return static_cast<std::int64_t>(editor.lines[static_cast<std::size_t>(line)].size());
}

// The letter shortcuts: select all, the clipboard, undo and redo.
void editorCommandKey(const EditorKey& e) {
  TextEditor& editor = e.editor;
  switch (e.key) {
    case keyA:
      selectAllText(editor);
      break;
    case keyC:
      copyEditorSelection(e.ctx, editor);
      break;
    case keyV:
      pasteIntoEditor(e.ctx, editor, e.now);
      break;
    case keyX:
      cutEditorSelection(e.ctx, editor, e.now);
      break;
    case keyY:
      editorRedo(editor);
      break;
    case keyZ:
      if (e.shift)
        editorRedo(editor);
      else
        editorUndo(editor);
      break;
    default:
      break;
  }
}

// Enter, Tab, the erasing keys and Insert; false for a key left to others.
bool editorEditKey(const EditorKey& e) {
  TextEditor& editor = e.editor;
  switch (e.key) {
    case keyTab:
      if (e.plain) return false;
      editorIndent(editor, e.shift, e.now);
      return true;
    case keyBackspace:
      editorBackspace(editor, e.command, e.now);
      return true;
    case keyDelete:
      if (e.shift && editorHasSelection(editor))
        cutEditorSelection(e.ctx, editor, e.now);
      else
        editorDeleteForward(editor, e.command, e.now);
      return true;
    case keyInsert:
      if (e.command && editorHasSelection(editor)) {
        copyEditorSelection(e.ctx, editor);
        return true;
      }
      if (!e.shift) return false;
      pasteIntoEditor(e.ctx, editor, e.now);
      return true;
    case keyEnter:
    case keyKpEnter:
      if (e.plain)
        typeEditorText(editor, "\n", e.now);
      else
        editorNewLine(editor, e.now);
      return true;
    default:
      return false;
  }
}

// Home goes to the text's start with Ctrl, else to the line's start or, in code, its first
// non-blank.
void editorHomeKey(const EditorKey& e) {
  const TextEditor& editor = e.editor;
  const TextPos caret = clampTextPos(editor, editor.caret);
  if (e.command)
    editorCaretTo(e, TextPos{0, 0});
  else if (e.plain)
    editorCaretTo(e, TextPos{caret.line, 0});
  else
    editorCaretTo(
        e, TextPos{caret.line, smartHomeColumn(editor.lines[static_cast<std::size_t>(caret.line)],
                                               caret.column)});
}

void editorEndKey(const EditorKey& e) {
  const TextEditor& editor = e.editor;
  const auto last = static_cast<std::int64_t>(editor.lines.size()) - 1;
  const TextPos caret = clampTextPos(editor, editor.caret);
  editorCaretTo(e, e.command ? TextPos{last, editorLineEnd(editor, last)}
                             : TextPos{caret.line, editorLineEnd(editor, caret.line)});
}

// Left and Right step by a character or a word; without Shift a selection collapses to its
// side.
void editorSideKey(const EditorKey& e, bool left) {
  TextEditor& editor = e.editor;
  editor.caret = clampTextPos(editor, editor.caret);
  editor.anchor = clampTextPos(editor, editor.anchor);
  if (!editorHasSelection(editor) || e.shift || e.command) {
    setCaret(editor,
             left ? stepLeft(editor, editor.caret, e.command)
                  : stepRight(editor, editor.caret, e.command),
             e.shift);
  } else {
    const auto [start, end] = editorSelection(editor);
    editor.caret = editor.anchor = left ? start : end;
    editor.scrollToCaret = true;
  }
  editor.preferredColumn = -1;
}

// The keys that move the caret or the view; false for a key left to others.
bool editorMoveKey(const EditorKey& e) {
  TextEditor& editor = e.editor;
  const double page = static_cast<double>(e.pageLines) * e.lineHeight;
  switch (e.key) {
    case keyHome:
      editorHomeKey(e);
      return true;
    case keyEnd:
      editorEndKey(e);
      return true;
    case keyPageUp:
      moveCaretVertical(editor, -e.pageLines, e.shift);
      editor.scrollY -= page;
      return true;
    case keyPageDown:
      moveCaretVertical(editor, e.pageLines, e.shift);
      editor.scrollY += page;
      return true;
    case keyLeft:
    case keyRight:
      editorSideKey(e, e.key == keyLeft);
      return true;
    case keyUp:
      if (e.command)
        editor.scrollY -= e.lineHeight;
      else
        moveCaretVertical(editor, -1, e.shift);
      return true;
    case keyDown:
      if (e.command)
        editor.scrollY += e.lineHeight;
      else
        moveCaretVertical(editor, 1, e.shift);
      return true;
    default:
      return false;
  }
}

// Applies one press; false when the editor does not handle it.
bool handleEditorKey(UiContext& ctx, TextEditor& editor, const KeyPress& k, double lineHeight,
                     std::int64_t pageLines, bool plain) {
  const bool shift = (k.modifiers & keyModShift) != 0;
  const bool ctrl = (k.modifiers & keyModCtrl) != 0;
  const bool win = !ctrl && (k.modifiers & keyModSuper) != 0;
  const bool command = ctrl || win;  // the letter keys and word moves take either
  const EditorKey e{ctx, editor, k.key, shift, command, plain, ctx.time, lineHeight, pageLines};
  switch (k.key) {
    case keyA:
    case keyC:
    case keyV:
    case keyX:
    case keyY:
    case keyZ:
      if (!command) return false;
      editorCommandKey(e);
      return true;
    case keyEnter:
    case keyKpEnter:
    case keyTab:
    case keyBackspace:
    case keyDelete:
    case keyInsert:
      return editorEditKey(e);
    default:
      return editorMoveKey(e);
  }
}

}  // namespace

bool editorHandleKeys(UiContext& ctx, TextEditor& editor, double lineHeight, std::int64_t pageLines,
                      bool plain) {
  const std::int64_t version = editor.version;
  pageLines = std::max<std::int64_t>(1, pageLines);
  std::vector<KeyPress> left;
  // The list is taken out first: a handler that reads the context never sees a half-done list.
  std::vector<KeyPress> presses = std::move(ctx.keys);
  ctx.keys.clear();
  // Characters and keys go in the order they were typed: "a" then Backspace in one slow frame
  // leaves nothing.
  const bool typing = !(ctrlHeld(ctx) && !altHeld(ctx));
  std::size_t typedDone = 0;
  std::string character;
  const auto typeUpTo = [&](std::size_t end) {
    end = std::min(end, ctx.typedText.size());
    for (; typedDone < end; ++typedDone) {
      const std::int64_t cp = ctx.typedText[typedDone];
      if (!typing || !typeableCodePoint(cp)) continue;
      character.clear();
      appendUtf8(character, static_cast<char32_t>(cp));
      typeEditorText(editor, character, ctx.time);
    }
  };
  for (const KeyPress& k : presses) {
    typeUpTo(k.typedBefore);
    if (!handleEditorKey(ctx, editor, k, lineHeight, pageLines, plain)) left.push_back(k);
  }
  typeUpTo(ctx.typedText.size());
  ctx.keys = std::move(left);
  ctx.typedText.clear();
  return editor.version != version;
}

}  // namespace torlen
