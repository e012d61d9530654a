#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/texteditor/texteditor.h"

namespace torlen {

// ---- One line's text; columns are byte offsets ----

// Letters, digits, "_" and every byte of a multi-byte character, so words in any script step
// and delete whole.
bool isWordChar(unsigned char byte);
std::int64_t prevCharStart(std::string_view line, std::int64_t column);
std::int64_t nextCharStart(std::string_view line, std::int64_t column);
std::int64_t prevWordStart(std::string_view line, std::int64_t column);
std::int64_t nextWordEnd(std::string_view line, std::int64_t column);
// Characters in the bytes before column.
std::int64_t charsBefore(std::string_view line, std::int64_t column);
// The offset count characters from the line start, or the line's length.
std::int64_t byteOfChar(std::string_view line, std::int64_t count);
// Each tab becomes one space, and a second when the text so far is then odd in length.
std::string expandTabs(std::string_view text);
// The lines of a text, broken at CR LF, CR and LF, tabs expanded; never empty.
std::vector<std::string> splitEditorLines(std::string_view text);

// ---- Raw edits (no undo record, no change mark) and history ----

void insertEditorText(TextEditor& editor, std::string_view text);
void deleteTextRange(TextEditor& editor, TextPos start, TextPos end);
void deleteEditorSelection(TextEditor& editor);
void markEditorChanged(TextEditor& editor);
// Records the state before an edit, unless it continues a run of the same kind of keystrokes
// less than a second apart; always empties the redo stack.
void pushEditorUndo(TextEditor& editor, EditKind kind, double now);

// ---- The widget's layout of one frame ----

struct EditorLayout {
  UiRect rect;
  GlyphAtlas* font = nullptr;
  double scale = 1;
  double size = 0, lineHeight = 0, charWidth = 0;
  double gutter = 0, margin = 0, barSize = 0;
  double textW = 0, textH = 0;
  double widest = 0;  // the widest line's width
  double hOverflow = 0, hBar = 0;
  double contentH = 0, vOverflow = 0;
  std::int64_t lineCount = 1;
  UiRect textArea, vBar, hBarRect;
};
EditorLayout editorLayout(const UiContext& ctx, const TextEditor& editor, const UiRect& rect,
                          GlyphAtlas& font, double size, bool codeMode);
// The place under the mouse.
TextPos editorHitTest(const EditorLayout& layout, const TextEditor& editor, Vec2 mouse);
// A colourer's spans made safe to slice the line with: each clamped to the line, one that
// starts before the previous one's end dropped.
std::vector<TextSpan> checkedSpans(std::vector<TextSpan> spans, std::int64_t lineLength);

}  // namespace torlen
