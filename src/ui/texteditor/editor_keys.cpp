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

// Applies one press; false when the editor does not handle it.
bool handleEditorKey(UiContext& ctx, TextEditor& editor, const KeyPress& k, double lineHeight,
                     std::int64_t pageLines, bool plain) {
  const bool shift = (k.modifiers & keyModShift) != 0;
  const bool ctrl = (k.modifiers & keyModCtrl) != 0;
  const bool win = !ctrl && (k.modifiers & keyModSuper) != 0;
  const bool command = ctrl || win;  // the letter keys and word moves take either
  const double now = ctx.time;
  const auto lineEnd = [&](std::int64_t line) {
    return static_cast<std::int64_t>(editor.lines[static_cast<std::size_t>(line)].size());
  };
  const auto caretTo = [&](TextPos pos) {
    setCaret(editor, pos, shift);
    editor.preferredColumn = -1;
  };
  switch (k.key) {
    case keyA:
      if (!command) return false;
      selectAllText(editor);
      return true;
    case keyC:
      if (!command) return false;
      copyEditorSelection(ctx, editor);
      return true;
    case keyV:
      if (!command) return false;
      pasteIntoEditor(ctx, editor, now);
      return true;
    case keyX:
      if (!command) return false;
      cutEditorSelection(ctx, editor, now);
      return true;
    case keyY:
      if (!command) return false;
      editorRedo(editor);
      return true;
    case keyZ:
      if (!command) return false;
      if (shift)
        editorRedo(editor);
      else
        editorUndo(editor);
      return true;
    case keyEnter:
    case keyKpEnter:
      if (plain)
        typeEditorText(editor, "\n", now);
      else
        editorNewLine(editor, now);
      return true;
    case keyTab:
      if (plain) return false;
      editorIndent(editor, shift, now);
      return true;
    case keyBackspace:
      editorBackspace(editor, command, now);
      return true;
    case keyDelete:
      if (shift && editorHasSelection(editor))
        cutEditorSelection(ctx, editor, now);
      else
        editorDeleteForward(editor, command, now);
      return true;
    case keyInsert:
      if (command && editorHasSelection(editor)) {
        copyEditorSelection(ctx, editor);
        return true;
      }
      if (!shift) return false;
      pasteIntoEditor(ctx, editor, now);
      return true;
    case keyHome: {
      const TextPos caret = clampTextPos(editor, editor.caret);
      if (command)
        caretTo(TextPos{0, 0});
      else if (plain)
        caretTo(TextPos{caret.line, 0});
      else
        caretTo(TextPos{
            caret.line,
            smartHomeColumn(editor.lines[static_cast<std::size_t>(caret.line)], caret.column)});
      return true;
    }
    case keyEnd: {
      const auto last = static_cast<std::int64_t>(editor.lines.size()) - 1;
      const TextPos caret = clampTextPos(editor, editor.caret);
      caretTo(command ? TextPos{last, lineEnd(last)} : TextPos{caret.line, lineEnd(caret.line)});
      return true;
    }
    case keyPageUp:
      moveCaretVertical(editor, -pageLines, shift);
      editor.scrollY -= static_cast<double>(pageLines) * lineHeight;
      return true;
    case keyPageDown:
      moveCaretVertical(editor, pageLines, shift);
      editor.scrollY += static_cast<double>(pageLines) * lineHeight;
      return true;
    case keyLeft:
    case keyRight: {
      const bool left = k.key == keyLeft;
      editor.caret = clampTextPos(editor, editor.caret);
      editor.anchor = clampTextPos(editor, editor.anchor);
      if (!editorHasSelection(editor) || shift || command) {
        setCaret(editor,
                 left ? stepLeft(editor, editor.caret, command)
                      : stepRight(editor, editor.caret, command),
                 shift);
      } else {
        const auto [start, end] = editorSelection(editor);
        editor.caret = editor.anchor = left ? start : end;
        editor.scrollToCaret = true;
      }
      editor.preferredColumn = -1;
      return true;
    }
    case keyUp:
      if (command)
        editor.scrollY -= lineHeight;
      else
        moveCaretVertical(editor, -1, shift);
      return true;
    case keyDown:
      if (command)
        editor.scrollY += lineHeight;
      else
        moveCaretVertical(editor, 1, shift);
      return true;
    default:
      return false;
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
