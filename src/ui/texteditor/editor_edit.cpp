/*
 * Changes the text of a TextEditor and keeps its undo history. The raw edits alter only the lines,
 * caret and anchor. The user-level edits wrap them in a fixed order: push a snapshot of the state
 * before the change, edit, then raise the version and ask for a scroll to the caret. Undo and redo
 * move snapshots between two stacks.
 */
#include <algorithm>

#include "ui/texteditor/texteditor_steps.h"

namespace torlen {

namespace {

// The reference points into the line list, so it must not be read once that line is set or lines
// are inserted or erased.
const std::string& editorLineText(const TextEditor& editor, std::int64_t line) {
  return editor.lines[static_cast<std::size_t>(line)];
}

std::int64_t editorLeadingSpaces(std::string_view line) {
  std::int64_t n = 0;
  while (n < static_cast<std::int64_t>(line.size()) && line[static_cast<std::size_t>(n)] == ' ')
    ++n;
  return n;
}

EditorSnapshot editorSnapshotOf(const TextEditor& editor) {
  return EditorSnapshot{editor.lines, editor.caret, editor.anchor};
}

void restoreEditorSnapshot(TextEditor& editor, EditorSnapshot&& snapshot) {
  editor.lines = std::move(snapshot.lines);
  editor.caret = snapshot.caret;
  editor.anchor = snapshot.anchor;
}

}  // namespace

// ---- Raw edits ----

void deleteTextRange(TextEditor& editor, TextPos start, TextPos end) {
  start = clampTextPos(editor, start);
  end = clampTextPos(editor, end);
  // An empty or reversed range changes nothing, and the caret and anchor stay where they were.
  if (!textPosLess(start, end)) return;
  const std::string& first = editorLineText(editor, start.line);
  const std::string& last = editorLineText(editor, end.line);
  std::string joined = first.substr(0, static_cast<std::size_t>(start.column));
  joined.append(last, static_cast<std::size_t>(end.column));
  editor.lines.set(static_cast<std::size_t>(start.line), std::move(joined));
  editor.lines.erase(static_cast<std::size_t>(start.line) + 1,
                     static_cast<std::size_t>(end.line) + 1);
  editor.caret = editor.anchor = start;
}

void deleteEditorSelection(TextEditor& editor) {
  const auto [start, end] = editorSelection(editor);
  deleteTextRange(editor, start, end);
}

void insertEditorText(TextEditor& editor, std::string_view text) {
  if (editorHasSelection(editor)) deleteEditorSelection(editor);
  const TextPos caret = clampTextPos(editor, editor.caret);
  // CR LF, then a lone CR, become LF; each part between LFs is expanded on its own.
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    parts.push_back(expandTabs(text.substr(from, i - from)));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    from = i + 1;
  }
  parts.push_back(expandTabs(text.substr(from)));

  const std::string& line = editorLineText(editor, caret.line);
  const std::string right = line.substr(static_cast<std::size_t>(caret.column));
  std::string left = line.substr(0, static_cast<std::size_t>(caret.column));
  if (parts.size() == 1) {
    const auto grown = static_cast<std::int64_t>(parts[0].size());
    editor.lines.set(static_cast<std::size_t>(caret.line), left + parts[0] + right);
    editor.caret = TextPos{caret.line, caret.column + grown};
  } else {
    const auto n = static_cast<std::int64_t>(parts.size());
    // Taken before right is appended, so that the caret lands after the new text. With "x\ny" put
    // between "ab" and "cd", the lines become "abx" and "ycd" and the caret column is 1.
    const auto lastLength = static_cast<std::int64_t>(parts.back().size());
    editor.lines.set(static_cast<std::size_t>(caret.line), left + parts[0]);
    parts.back() += right;
    parts.erase(parts.begin());
    editor.lines.insert(static_cast<std::size_t>(caret.line) + 1, std::move(parts));
    editor.caret = TextPos{caret.line + n - 1, lastLength};
  }
  editor.anchor = editor.caret;
}

// A preferredColumn of -1 makes the next vertical move measure its column from the caret again.
void markEditorChanged(TextEditor& editor) {
  editor.scrollToCaret = true;
  editor.preferredColumn = -1;
  editor.version += 1;
}

// ---- History ----

void pushEditorUndo(TextEditor& editor, EditKind kind, double now) {
  // Must run before the edit, as it stores the present state. Edits of one kind no more than 1.0
  // apart share the first one's snapshot: typing at 0.0, 0.8 and 1.6 is undone in one step,
  // because lastEditTime moves with each edit. Beyond the limit the oldest snapshots go.
  if (kind == ekOther || kind != editor.lastEditKind || now - editor.lastEditTime > 1.0 ||
      editor.undoStack.empty()) {
    editor.undoStack.push_back(editorSnapshotOf(editor));
    while (editor.undoStack.size() > kEditorUndoLimit) editor.undoStack.pop_front();
  }
  editor.redoStack.clear();
  editor.lastEditKind = kind;
  editor.lastEditTime = now;
}

namespace {

void stepEditorHistory(TextEditor& editor, std::deque<EditorSnapshot>& from,
                       std::deque<EditorSnapshot>& to) {
  if (from.empty()) return;
  // The present state is saved before it is overwritten, so the step can be reversed. One entry
  // arrives and one leaves, which keeps the total of both stacks the same.
  to.push_back(editorSnapshotOf(editor));
  restoreEditorSnapshot(editor, std::move(from.back()));
  from.pop_back();
  editor.scrollToCaret = true;
  // Typing right after an undo must not merge with an earlier run, so it gets its own snapshot.
  editor.lastEditKind = ekNone;
  editor.version += 1;
}

}  // namespace

void editorUndo(TextEditor& editor) {
  stepEditorHistory(editor, editor.undoStack, editor.redoStack);
}

void editorRedo(TextEditor& editor) {
  stepEditorHistory(editor, editor.redoStack, editor.undoStack);
}

bool editorCanUndo(const TextEditor& editor) { return !editor.undoStack.empty(); }

bool editorCanRedo(const TextEditor& editor) { return !editor.redoStack.empty(); }

// ---- User-level edits ----

void typeEditorText(TextEditor& editor, std::string_view text, double now) {
  // Only a single byte other than LF may merge with the typing before it; a longer text gets its
  // own undo step.
  const EditKind kind = text.size() == 1 && text[0] != '\n' ? ekTyping : ekOther;
  pushEditorUndo(editor, kind, now);
  insertEditorText(editor, text);
  markEditorChanged(editor);
}

namespace {

void editorDeleteStep(TextEditor& editor, bool byWord, bool forward, double now) {
  editor.caret = clampTextPos(editor, editor.caret);
  editor.anchor = clampTextPos(editor, editor.anchor);
  if (editorHasSelection(editor)) {
    pushEditorUndo(editor, ekOther, now);
    deleteEditorSelection(editor);
  } else {
    const TextPos target =
        forward ? stepRight(editor, editor.caret, byWord) : stepLeft(editor, editor.caret, byWord);
    // At the very start or end of the text nothing is erased, and returning here keeps an empty
    // step out of the history.
    if (target == editor.caret) return;
    pushEditorUndo(editor, ekDeleting, now);
    if (forward)
      deleteTextRange(editor, editor.caret, target);
    else
      deleteTextRange(editor, target, editor.caret);
  }
  markEditorChanged(editor);
}

}  // namespace

void editorBackspace(TextEditor& editor, bool byWord, double now) {
  editorDeleteStep(editor, byWord, false, now);
}

void editorDeleteForward(TextEditor& editor, bool byWord, double now) {
  editorDeleteStep(editor, byWord, true, now);
}

void editorNewLine(TextEditor& editor, double now) {
  const TextPos caret = clampTextPos(editor, editor.caret);
  const std::int64_t line = std::min(caret.line, clampTextPos(editor, editor.anchor).line);
  std::int64_t n = editorLeadingSpaces(editorLineText(editor, line));
  // In "    x" with the caret at column 2 only 2 spaces are added, as the 2 right of the caret
  // move down too; adding 4 would push x to column 6.
  if (!editorHasSelection(editor)) n = std::min(n, caret.column);
  typeEditorText(editor, "\n" + std::string(static_cast<std::size_t>(n), ' '), now);
}

void editorIndent(TextEditor& editor, bool outdent, double now) {
  editor.caret = clampTextPos(editor, editor.caret);
  editor.anchor = clampTextPos(editor, editor.anchor);
  const auto [first, last] = editorSelection(editor);
  if (!outdent && first.line == last.line) {
    // Fills up to the next even column: 1 space from column 3, 2 from column 4.
    typeEditorText(editor, editor.caret.column % 2 == 1 ? " " : "  ", now);
    return;
  }
  pushEditorUndo(editor, ekOther, now);
  std::int64_t end = last.line;
  // A selection that ends at column 0 holds nothing of that last line, so the line is not shifted.
  if (first.line < last.line && last.column == 0) end -= 1;
  for (std::int64_t line = first.line; line <= end; ++line) {
    const std::string& text = editorLineText(editor, line);
    std::int64_t shift = 0;
    if (!outdent) {
      if (text.empty()) continue;
      editor.lines.set(static_cast<std::size_t>(line), "  " + text);
      shift = 2;
    } else {
      const std::int64_t removed = std::min<std::int64_t>(2, editorLeadingSpaces(text));
      if (removed == 0) continue;
      editor.lines.set(static_cast<std::size_t>(line),
                       text.substr(static_cast<std::size_t>(removed)));
      shift = -removed;
    }
    for (TextPos* p : {&editor.caret, &editor.anchor}) {
      if (p->line != line) continue;
      // An end at column 0 stays there when indenting, so a selection from the line's start takes
      // in the new spaces.
      if (shift > 0 && p->column > 0) p->column += shift;
      if (shift < 0) p->column = std::max<std::int64_t>(0, p->column + shift);
    }
  }
  editor.scrollToCaret = true;
  editor.version += 1;
}

void removeSelectedText(TextEditor& editor, double now) {
  if (!editorHasSelection(editor)) return;
  pushEditorUndo(editor, ekOther, now);
  deleteEditorSelection(editor);
  editor.scrollToCaret = true;
  editor.version += 1;
}

}  // namespace torlen
