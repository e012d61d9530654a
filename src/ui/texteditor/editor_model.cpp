/*
 * Loads text into a TextEditor, reads it back, and moves, selects and searches in it. Text comes
 * in through splitEditorLines, which yields at least one line, and clampTextPos relies on that. A
 * position is a line index from 0 and a byte column; the character and word helpers work on the
 * bytes of one line, and the caret moves build on them. The selection is the span between anchor
 * and caret, in either order, and empty when they are equal.
 */
#include <algorithm>

#include "ui/texteditor/texteditor_steps.h"

namespace torlen {

namespace {

std::int64_t editorLineLength(const TextEditor& editor, std::int64_t line) {
  return static_cast<std::int64_t>(editor.lines[static_cast<std::size_t>(line)].size());
}

std::int64_t editorLastLine(const TextEditor& editor) {
  return static_cast<std::int64_t>(editor.lines.size()) - 1;
}

bool editorContinuationByte(unsigned char b) { return (b & 0xC0) == 0x80; }

// Only A to Z change, so lowered text keeps its length and an offset found in it holds for the
// original line too.
unsigned char editorLowerAscii(unsigned char b) {
  return b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b;
}

std::string editorLoweredText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(editorLowerAscii(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

TextPos textPos(std::int64_t line, std::int64_t column) { return TextPos{line, column}; }

bool textPosLess(TextPos a, TextPos b) {
  return a.line < b.line || (a.line == b.line && a.column < b.column);
}

bool textPosLessOrEqual(TextPos a, TextPos b) { return !textPosLess(b, a); }

// ---- Lifetime ----

TextEditorRef newTextEditor(std::string_view text) {
  auto editor = std::make_shared<TextEditor>();
  setEditorText(*editor, text);
  return editor;
}

void sinkTextEditor(TextEditorRef& into, TextEditorRef from) { into = std::move(from); }

// Copies the reference, not the text: both then lead to the same editor.
TextEditorRef copyTextEditor(const TextEditorRef& editor) { return editor; }

// Drops this reference alone; the editor lives on while another one holds it.
void destroyTextEditor(TextEditorRef& editor) { editor.reset(); }

// ---- Loading and reading ----

std::string expandTabs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c != '\t') {
      out.push_back(c);
      continue;
    }
    // A tab fills up to the next even byte column: after "a" it is one space, after "ab" two.
    out.push_back(' ');
    if (out.size() % 2 == 1) out.push_back(' ');
  }
  return out;
}

// Ends a line at CR LF, LF or a lone CR. There is always one line more than there are breaks:
// "a\n" gives "a" and "", and an empty text gives one empty line.
std::vector<std::string> splitEditorLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(expandTabs(text.substr(from, i - from)));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    from = i + 1;
  }
  lines.push_back(expandTabs(text.substr(from)));
  return lines;
}

// The version goes up rather than back to 0, so a caller that remembers the old number sees the
// change. With the history cleared, undo cannot bring back the previous text.
void setEditorText(TextEditor& editor, std::string_view text) {
  editor.lines = EditorLines(splitEditorLines(text));
  editor.undoStack.clear();
  editor.redoStack.clear();
  editor.caret = editor.anchor = TextPos{};
  editor.lastEditKind = ekNone;
  editor.preferredColumn = -1;
  editor.scrollX = editor.scrollY = 0;
  editor.version += 1;
}

// Joins the lines with LF, so a text loaded with CR LF or tabs comes back with LF and spaces.
std::string editorText(const TextEditor& editor) {
  std::size_t total = editor.lines.size();
  for (std::size_t i = 0; i < editor.lines.size(); ++i) total += editor.lines[i].size();
  std::string out;
  out.reserve(total);
  for (std::size_t i = 0; i < editor.lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out += editor.lines[i];
  }
  return out;
}

// ---- Positions and selection ----

TextPos clampTextPos(const TextEditor& editor, TextPos pos) {
  // The line goes first, because the column's limit is the length of the clamped line. The column
  // may still fall inside a character of several bytes.
  pos.line = std::clamp<std::int64_t>(pos.line, 0, editorLastLine(editor));
  pos.column = std::clamp<std::int64_t>(pos.column, 0, editorLineLength(editor, pos.line));
  return pos;
}

// With extend the anchor stays, which grows or shrinks the selection. preferredColumn is left
// alone, because moveCaretVertical ends here and must keep it.
void setCaret(TextEditor& editor, TextPos pos, bool extend) {
  editor.caret = clampTextPos(editor, pos);
  if (!extend) editor.anchor = editor.caret;
  editor.scrollToCaret = true;
}

bool editorHasSelection(const TextEditor& editor) { return editor.caret != editor.anchor; }

std::pair<TextPos, TextPos> editorSelection(const TextEditor& editor) {
  if (textPosLess(editor.anchor, editor.caret)) return {editor.anchor, editor.caret};
  return {editor.caret, editor.anchor};
}

// Needs start not after end. Only the columns are clamped; a line beyond the text throws. From
// (0,1) to (2,2) in "abc", "de", "fgh" the result is "bc", "de" and "fg" joined by LF, with
// INT64_MAX standing for the first line's end.
std::string textBetween(const EditorLines& lines, TextPos start, TextPos end) {
  const auto piece = [&](std::int64_t line, std::int64_t from, std::int64_t to) {
    const std::string& s = lines[static_cast<std::size_t>(line)];
    const auto n = static_cast<std::int64_t>(s.size());
    from = std::clamp<std::int64_t>(from, 0, n);
    to = std::clamp<std::int64_t>(to, from, n);
    return std::string_view(s).substr(static_cast<std::size_t>(from),
                                      static_cast<std::size_t>(to - from));
  };
  if (start.line == end.line) return std::string(piece(start.line, start.column, end.column));
  std::string out(piece(start.line, start.column, INT64_MAX));
  for (std::int64_t line = start.line + 1; line < end.line; ++line) {
    out.push_back('\n');
    out += lines[static_cast<std::size_t>(line)];
  }
  out.push_back('\n');
  out += piece(end.line, 0, end.column);
  return out;
}

std::string editorSelectedText(const TextEditor& editor) {
  if (!editorHasSelection(editor)) return {};
  const auto [start, end] = editorSelection(editor);
  return textBetween(editor.lines, start, end);
}

// ---- Characters and words on one line ----

bool isWordChar(unsigned char byte) {
  // In UTF-8 the bytes from 0x80 up belong to non-ASCII characters; counting them as word bytes
  // keeps a word move from stopping inside one.
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '_' || byte >= 0x80;
}

// Steps back over UTF-8 continuation bytes to the lead byte: in "aé", 3 bytes long, column 3 first
// tries byte 2 and stops at 1.
std::int64_t prevCharStart(std::string_view line, std::int64_t column) {
  if (column <= 0) return 0;
  std::int64_t at = std::min<std::int64_t>(column, static_cast<std::int64_t>(line.size())) - 1;
  while (at > 0 &&
         editorContinuationByte(static_cast<unsigned char>(line[static_cast<std::size_t>(at)])))
    --at;
  return at;
}

// A column at or past the end gives the line's length, and a negative one starts the scan at byte
// 0.
std::int64_t nextCharStart(std::string_view line, std::int64_t column) {
  const auto n = static_cast<std::int64_t>(line.size());
  if (column >= n) return n;
  std::int64_t at = std::max<std::int64_t>(column, -1) + 1;
  while (at < n &&
         editorContinuationByte(static_cast<unsigned char>(line[static_cast<std::size_t>(at)])))
    ++at;
  return at;
}

// Skips non-word bytes first and then the word: in "foo, bar" column 5 goes back over ", " to 3
// and then to 0.
std::int64_t prevWordStart(std::string_view line, std::int64_t column) {
  std::int64_t at = std::clamp<std::int64_t>(column, 0, static_cast<std::int64_t>(line.size()));
  const auto byteBefore = [&] {
    return static_cast<unsigned char>(line[static_cast<std::size_t>(at - 1)]);
  };
  while (at > 0 && !isWordChar(byteBefore())) --at;
  while (at > 0 && isWordChar(byteBefore())) --at;
  return at;
}

// The mirror of prevWordStart: in "foo, bar" column 3 passes ", " to 5 and ends at 8.
std::int64_t nextWordEnd(std::string_view line, std::int64_t column) {
  const auto n = static_cast<std::int64_t>(line.size());
  std::int64_t at = std::clamp<std::int64_t>(column, 0, n);
  const auto byteAt = [&] {
    return static_cast<unsigned char>(line[static_cast<std::size_t>(at)]);
  };
  while (at < n && !isWordChar(byteAt())) ++at;
  while (at < n && isWordChar(byteAt())) ++at;
  return at;
}

// The lead byte alone gives a character's length, so "aéb" up to column 3 takes steps of 1 and 2
// and counts 2. A column inside a character counts it in full.
std::int64_t charsBefore(std::string_view line, std::int64_t column) {
  const std::size_t end =
      static_cast<std::size_t>(std::clamp<std::int64_t>(column, 0, std::int64_t(line.size())));
  std::int64_t count = 0;
  std::size_t i = 0;
  while (i < end) {
    const auto b = static_cast<unsigned char>(line[i]);
    std::size_t length = 1;
    if ((b & 0xE0) == 0xC0)
      length = 2;
    else if ((b & 0xF0) == 0xE0)
      length = 3;
    else if ((b & 0xF8) == 0xF0)
      length = 4;
    else if ((b & 0xFC) == 0xF8)
      length = 5;
    else if ((b & 0xFE) == 0xFC)
      length = 6;
    i += length;
    ++count;
  }
  return count;
}

// Goes the other way from charsBefore: count 2 in "aéb" gives byte 3. A count past the end stops
// at the line's length.
std::int64_t byteOfChar(std::string_view line, std::int64_t count) {
  std::int64_t at = 0;
  const auto n = static_cast<std::int64_t>(line.size());
  for (std::int64_t k = 0; k < count && at < n; ++k) at = nextCharStart(line, at);
  return at;
}

// ---- Caret moves ----

TextPos stepLeft(const TextEditor& editor, TextPos pos, bool byWord) {
  // pos must lie within the text. At column 0 a word step, too, goes just to the end of the line
  // above. At the text's start pos comes back unchanged, which editorDeleteStep reads as nothing
  // to delete.
  if (pos.column > 0) {
    const std::string& line = editor.lines[static_cast<std::size_t>(pos.line)];
    return TextPos{pos.line,
                   byWord ? prevWordStart(line, pos.column) : prevCharStart(line, pos.column)};
  }
  if (pos.line > 0) return TextPos{pos.line - 1, editorLineLength(editor, pos.line - 1)};
  return pos;
}

TextPos stepRight(const TextEditor& editor, TextPos pos, bool byWord) {
  const std::string& line = editor.lines[static_cast<std::size_t>(pos.line)];
  if (pos.column < static_cast<std::int64_t>(line.size()))
    return TextPos{pos.line,
                   byWord ? nextWordEnd(line, pos.column) : nextCharStart(line, pos.column)};
  if (pos.line < editorLastLine(editor)) return TextPos{pos.line + 1, 0};
  return pos;
}

// preferredColumn counts characters, not bytes, and is taken only when negative, so it outlives a
// run of moves: from character 10 through a line of 3 the caret sits at 3, then returns to 10 on a
// longer line.
void moveCaretVertical(TextEditor& editor, std::int64_t delta, bool extend) {
  const TextPos caret = clampTextPos(editor, editor.caret);
  if (editor.preferredColumn < 0)
    editor.preferredColumn =
        charsBefore(editor.lines[static_cast<std::size_t>(caret.line)], caret.column);
  TextPos target;
  if (delta < 0 && caret.line == 0) {
    target = TextPos{0, 0};
  } else if (delta > 0 && caret.line == editorLastLine(editor)) {
    target = TextPos{caret.line, editorLineLength(editor, caret.line)};
  } else {
    // Saturating: a page move near the ends of 64 bits still clamps to the text.
    const std::int64_t line =
        delta > 0 ? (caret.line > INT64_MAX - delta ? INT64_MAX : caret.line + delta)
                  : (caret.line < INT64_MIN - delta ? INT64_MIN : caret.line + delta);
    target.line = std::clamp<std::int64_t>(line, 0, editorLastLine(editor));
    target.column =
        byteOfChar(editor.lines[static_cast<std::size_t>(target.line)], editor.preferredColumn);
  }
  setCaret(editor, target, extend);
}

// Toggles between the first non-space and column 0: with 2 leading spaces, column 5 goes to 2,
// column 2 to 0, and column 0 to 2.
std::int64_t smartHomeColumn(std::string_view line, std::int64_t column) {
  std::int64_t spaces = 0;
  while (spaces < static_cast<std::int64_t>(line.size()) &&
         line[static_cast<std::size_t>(spaces)] == ' ')
    ++spaces;
  return column == spaces ? 0 : spaces;
}

// Widens both ways from pos, so a pos just after "foo" still selects it; with no word byte on
// either side the selection is empty.
void selectWordAt(TextEditor& editor, TextPos pos) {
  pos = clampTextPos(editor, pos);
  const std::string& line = editor.lines[static_cast<std::size_t>(pos.line)];
  std::int64_t start = pos.column, end = pos.column;
  while (start > 0 && isWordChar(static_cast<unsigned char>(line[std::size_t(start - 1)]))) --start;
  while (end < std::int64_t(line.size()) &&
         isWordChar(static_cast<unsigned char>(line[std::size_t(end)])))
    ++end;
  editor.anchor = TextPos{pos.line, start};
  editor.caret = TextPos{pos.line, end};
  editor.preferredColumn = -1;
}

void selectAllText(TextEditor& editor) {
  editor.anchor = TextPos{0, 0};
  editor.caret = TextPos{editorLastLine(editor), editorLineLength(editor, editorLastLine(editor))};
}

// number counts from 1. Values below 1 take the first line and those past the end the last; the
// test against INT64_MIN keeps number - 1 from overflowing.
void selectEditorLine(TextEditor& editor, std::int64_t number) {
  const std::int64_t line =
      std::clamp<std::int64_t>(number <= INT64_MIN + 1 ? 0 : number - 1, 0, editorLastLine(editor));
  editor.anchor = TextPos{line, 0};
  editor.caret = TextPos{line, editorLineLength(editor, line)};
  editor.scrollToCaret = true;
}

void gotoEditorLine(TextEditor& editor, std::int64_t number) {
  selectEditorLine(editor, number);
  std::swap(editor.caret, editor.anchor);  // the caret at the line's start
}

// ---- Search ----

namespace {

// The first match at or after from in a lowered line; npos for none.
std::size_t findLoweredInLine(std::string_view line, std::string_view needle, std::size_t from,
                              std::string& scratch) {
  if (from > line.size()) return std::string_view::npos;
  // One buffer passed in by the caller serves every line of a search. The needle must already be
  // lowered.
  scratch.assign(line);
  for (char& c : scratch) c = static_cast<char>(editorLowerAscii(static_cast<unsigned char>(c)));
  return std::string_view(scratch).find(needle, from);
}

}  // namespace

// Matches within one line, ignoring ASCII case, and wraps around the text. It starts from the
// selection's end, or from its start when going backwards, so a repeated search moves on past the
// current match. With no match the selection stays as it is.
bool findInEditor(TextEditor& editor, std::string_view needle, bool backwards) {
  if (needle.empty()) return false;
  const std::string lowered = editorLoweredText(needle);
  const auto count = static_cast<std::int64_t>(editor.lines.size());
  const auto [selStart, selEnd] = editorSelection(editor);
  std::string scratch;
  const auto select = [&](std::int64_t line, std::int64_t offset) {
    editor.anchor = TextPos{line, offset};
    editor.caret = TextPos{line, offset + static_cast<std::int64_t>(needle.size())};
    editor.scrollToCaret = true;
    return true;
  };
  if (!backwards) {
    const TextPos from = clampTextPos(editor, selEnd);
    // One visit more than there are lines: the starting line is searched first from the starting
    // column on, and last from its beginning, which finds a match before that column.
    for (std::int64_t visit = 0; visit <= count; ++visit) {
      const std::int64_t line = (from.line + visit) % count;
      const std::string& text = editor.lines[static_cast<std::size_t>(line)];
      const std::size_t start = visit == 0 ? static_cast<std::size_t>(from.column) : 0;
      // A line without the needle's first letter in either case cannot hold it.
      const char first = lowered[0];
      if (text.find(first, start) == std::string::npos &&
          (first < 'a' || first > 'z' ||
           text.find(static_cast<char>(first - 'a' + 'A'), start) == std::string::npos))
        continue;
      const std::size_t at = findLoweredInLine(text, lowered, start, scratch);
      if (at == std::string_view::npos) continue;
      if (visit == count && static_cast<std::int64_t>(at) >= from.column) continue;
      return select(line, static_cast<std::int64_t>(at));
    }
    return false;
  }
  const TextPos from = clampTextPos(editor, selStart);
  const auto n = static_cast<std::int64_t>(lowered.size());
  for (std::int64_t visit = 0; visit <= count; ++visit) {
    const std::int64_t line = ((from.line - visit) % count + count) % count;
    const std::string& text = editor.lines[static_cast<std::size_t>(line)];
    std::int64_t limit = static_cast<std::int64_t>(text.size()) - n;  // the last start allowed
    if (visit == 0) {
      // The match must end at or before the selection's start: column 7 and a needle of 3 bytes
      // allow a start up to 4.
      if (from.column < n) continue;
      limit = from.column - n;
    }
    if (limit < 0) continue;
    scratch.assign(text);
    for (char& c : scratch) c = static_cast<char>(editorLowerAscii(static_cast<unsigned char>(c)));
    const std::size_t at =
        std::string_view(scratch).rfind(lowered, static_cast<std::size_t>(limit));
    if (at == std::string_view::npos) continue;
    return select(line, static_cast<std::int64_t>(at));
  }
  return false;
}

}  // namespace torlen
