#pragma once

// The multi-line text editor: the document (lines, caret, selection, scroll, undo history, line
// marks), its edits with undo, its keyboard map and the widget that shows it. The document is
// plain data with free operations; the widget keeps its drags and scrolling in it between
// frames.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/core/core.h"

namespace torlen {

// A place in the text: a line index and a byte offset in that line (before the byte there).
struct TextPos {
  std::int64_t line = 0;
  std::int64_t column = 0;
  friend bool operator==(const TextPos&, const TextPos&) = default;
};
TextPos textPos(std::int64_t line, std::int64_t column);
bool textPosLess(TextPos a, TextPos b);
bool textPosLessOrEqual(TextPos a, TextPos b);

// The lines of a text, held in shared blocks that are copied only when written: a copy of the
// whole sequence (an undo snapshot) costs a block list, and an edit of one line afterwards
// copies the one block holding it. Each block also caches the drawn widths of its lines.
class EditorLines {
 public:
  EditorLines() = default;
  explicit EditorLines(std::vector<std::string> lines);

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const std::string& operator[](std::size_t i) const;
  const std::string& back() const { return (*this)[count_ - 1]; }
  std::vector<std::string> toVector() const;

  void set(std::size_t i, std::string text);
  void insert(std::size_t at, std::vector<std::string> lines);
  // Removes the lines [first, last).
  void erase(std::size_t first, std::size_t last);

  // The widest line by measure, which is called only for lines not measured with this key
  // since they last changed. key names the font and size the widths belong to.
  using LineMeasure = std::function<double(std::string_view)>;
  double widestLine(const LineMeasure& measure, const void* key, double size) const;

  friend bool operator==(const EditorLines& a, const std::vector<std::string>& b);

 private:
  struct Block;
  using BlockRef = std::shared_ptr<Block>;
  std::pair<std::size_t, std::size_t> locate(std::size_t i) const;
  Block& writable(std::size_t block);
  void restart();
  static std::vector<BlockRef> cutIntoBlocks(std::vector<std::string>& lines,
                                             std::vector<double>& widths, const void* key,
                                             double size);

  std::vector<BlockRef> blocks_;
  std::vector<std::size_t> starts_;  // the index of each block's first line
  std::size_t count_ = 0;
  mutable std::size_t hint_ = 0;  // the block of the last look-up, for runs of neighbours
  // widestLine's last answer and what it was measured with; -1 after any change.
  mutable double widest_ = -1;
  mutable const void* widestKey_ = nullptr;
  mutable double widestSize_ = 0;
};

struct LineMark {
  std::int64_t line = 0;
  Color color;
};

// The state before an edit: every line (shared with the editor while unchanged), caret, anchor.
struct EditorSnapshot {
  EditorLines lines;
  TextPos caret, anchor;
};

enum EditKind : std::uint8_t {
  ekNone = 0,
  ekTyping = 1,
  ekDeleting = 2,
  ekOther = 3,
};

inline constexpr std::size_t kEditorUndoLimit = 300;

struct TextEditor {
  EditorLines lines;  // never empty; no tab, CR or LF inside a line
  TextPos caret;
  TextPos anchor;
  std::int64_t version = 0;  // bumped by every change of the text, undo, redo and reload
  double scrollX = 0;
  double scrollY = 0;
  bool scrollToCaret = false;
  std::vector<LineMark> lineMarks;
  std::deque<EditorSnapshot> undoStack;  // oldest first, at most kEditorUndoLimit
  std::deque<EditorSnapshot> redoStack;  // newest last
  EditKind lastEditKind = ekNone;
  double lastEditTime = 0;
  std::int64_t preferredColumn = -1;  // characters from the line start kept by vertical moves
  bool selecting = false;
  bool draggingVScroll = false;
  double vDragStartY = 0;
  double vDragStartScroll = 0;
  bool draggingHScroll = false;
  double hDragStartX = 0;
  double hDragStartScroll = 0;
};
using TextEditorRef = std::shared_ptr<TextEditor>;

// ---- The document ----

TextEditorRef newTextEditor(std::string_view text);
// Moves from into into, dropping the reference into held.
void sinkTextEditor(TextEditorRef& into, TextEditorRef from);
TextEditorRef copyTextEditor(const TextEditorRef& editor);
void destroyTextEditor(TextEditorRef& editor);

// Replaces the text (CR LF, CR and LF all break lines; tabs expanded) and empties the history.
void setEditorText(TextEditor& editor, std::string_view text);
// The lines joined by "\n".
std::string editorText(const TextEditor& editor);

TextPos clampTextPos(const TextEditor& editor, TextPos pos);
void setCaret(TextEditor& editor, TextPos pos, bool extend);
bool editorHasSelection(const TextEditor& editor);
// The earlier and the later of caret and anchor.
std::pair<TextPos, TextPos> editorSelection(const TextEditor& editor);
std::string textBetween(const EditorLines& lines, TextPos start, TextPos end);
std::string editorSelectedText(const TextEditor& editor);

TextPos stepLeft(const TextEditor& editor, TextPos pos, bool byWord);
TextPos stepRight(const TextEditor& editor, TextPos pos, bool byWord);
void moveCaretVertical(TextEditor& editor, std::int64_t delta, bool extend);
std::int64_t smartHomeColumn(std::string_view line, std::int64_t column);
void selectWordAt(TextEditor& editor, TextPos pos);
void selectAllText(TextEditor& editor);
// Selects the line of this 1-based number, clamped to the text.
void selectEditorLine(TextEditor& editor, std::int64_t number);
// The same with the caret at the line's start, the view asked to scroll to it.
void gotoEditorLine(TextEditor& editor, std::int64_t number);
// Selects the next (or previous) match of needle, ASCII letters matched without case, wrapping
// round the text; false, changing nothing, when there is none.
bool findInEditor(TextEditor& editor, std::string_view needle, bool backwards);

// ---- Edits and undo; now is the frame's UI time in seconds ----

void typeEditorText(TextEditor& editor, std::string_view text, double now);
void editorBackspace(TextEditor& editor, bool byWord, double now);
void editorDeleteForward(TextEditor& editor, bool byWord, double now);
// A line break that repeats the indentation of the line.
void editorNewLine(TextEditor& editor, double now);
// Tab and Shift+Tab: spaces at the caret on one line, else whole lines in or out by two.
void editorIndent(TextEditor& editor, bool outdent, double now);
void removeSelectedText(TextEditor& editor, double now);
void editorUndo(TextEditor& editor);
void editorRedo(TextEditor& editor);
bool editorCanUndo(const TextEditor& editor);
bool editorCanRedo(const TextEditor& editor);

// ---- Keyboard and widget ----

// Applies the frame's key presses and typed characters, consuming what it uses; plain mode
// leaves Tab to the focus order, breaks lines bare and sends Home to column 0. True when the
// text changed.
bool editorHandleKeys(UiContext& ctx, TextEditor& editor, double lineHeight, std::int64_t pageLines,
                      bool plain);

// Byte ranges of one line (end exclusive) in a colour; the rest draws in the text colour.
struct TextSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
  Color color;
};
// Spans of a line in increasing order; may be empty.
using TextColorizer = std::function<std::vector<TextSpan>(std::string_view line)>;

// The editor in rect, id from label; size 0 is the small text size + 1. codeMode draws line
// numbers and the current-line tint; plain is the keyboard's plain mode (and leaves Tab to the
// focus order); caretWhenUnfocused draws a steady caret without the focus. True in a frame that
// changed the text.
bool textEditorWidget(UiContext& ctx, std::string_view label, TextEditorRef editor,
                      const UiRect& rect, GlyphAtlas& font, const TextColorizer& colorizer,
                      double size, bool codeMode, bool plain, bool caretWhenUnfocused);
// Tells the input method the lines round the caret, with caret and anchor in them.
void editorTextContext(UiContext& ctx, const TextEditor& editor, const UiRect& caretRect);

}  // namespace torlen
