// Edits and undo: one table of edit scripts with their UI times, a seeded replay of random
// scripts whose recorded texts are the oracle for undo and redo, and the history's memory on a
// large text.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of the bytes the program holds (its malloc replaces glibc's).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "ui/texteditor/text_pos_print.h"
#include "ui/texteditor/texteditor_steps.h"

namespace torlen {
namespace {

using Lines = std::vector<std::string>;

// The operations a script can hold. Some come in pairs that share one editor call and differ in a
// flag, such as opTab and opShiftTab. Undo, redo and the caret operations make no use of the
// step's time.
enum EditOp {
  opType,
  opPaste,
  opEnter,
  opTab,
  opShiftTab,
  opBackspace,
  opBackspaceWord,
  opDelete,
  opDeleteWord,
  opCut,
  opUndo,
  opRedo,
  opDown,
  opCaret,   // caret to at, no selection
  opSelect,  // anchor at, caret to
};

// One scripted action. The constructor isn't explicit, so the tables can write a step as {opPaste,
// 0.1, "pq"}. Fields that the operation doesn't need keep their defaults and applyEditStep doesn't
// read them.
struct EditStep {
  EditStep(EditOp o, double t = 0, std::string s = {}, TextPos a = {}, TextPos b = {})
      : op(o), time(t), text(std::move(s)), at(a), to(b) {}
  EditOp op;
  double time;
  // Read by opType and opPaste only.
  std::string text;
  TextPos at, to;
};

// Turns a step into the editor call behind it. The table and the random replay both go through
// here, so a new operation needs a case in this switch, or its step would silently do nothing.
void applyEditStep(TextEditor& e, const EditStep& s) {
  switch (s.op) {
    case opType:
    // Pasting uses the same call as typing. The editor can tell the two apart only by the text it
    // gets, which is why the table pastes two characters when it wants a step of its own.
    case opPaste:
      typeEditorText(e, s.text, s.time);
      break;
    case opEnter:
      editorNewLine(e, s.time);
      break;
    case opTab:
    case opShiftTab:
      editorIndent(e, s.op == opShiftTab, s.time);
      break;
    case opBackspace:
    case opBackspaceWord:
      editorBackspace(e, s.op == opBackspaceWord, s.time);
      break;
    case opDelete:
    case opDeleteWord:
      editorDeleteForward(e, s.op == opDeleteWord, s.time);
      break;
    case opCut:
      removeSelectedText(e, s.time);
      break;
    case opUndo:
      editorUndo(e);
      break;
    case opRedo:
      editorRedo(e);
      break;
    case opDown:
      moveCaretVertical(e, 1, false);
      break;
    case opCaret:
      setCaret(e, s.at, false);
      // Forgets the column kept from earlier vertical moves, so that a following opDown starts
      // from this caret.
      e.preferredColumn = -1;
      break;
    case opSelect:
      setCaret(e, s.at, false);
      // The first call puts caret and anchor at the same place; this one moves the caret alone. In
      // the other order the selection would be lost.
      setCaret(e, s.to, true);
      break;
  }
}

EditStep typed(std::string text, double time) { return {opType, time, std::move(text)}; }
EditStep op(EditOp o, double time = 0) { return {o, time}; }
// Takes a byte column, not a character column: the end of two two-byte characters is column 4.
EditStep caretAt(std::int64_t line, std::int64_t column) {
  return {opCaret, 0, {}, textPos(line, column)};
}
EditStep selectFrom(TextPos from, TextPos to) { return {opSelect, 0, {}, from, to}; }

// A row of the table: a start text, the steps, and what must be left after the last one. undo and
// redo are the sizes of the two stacks, so a row also pins how edits are grouped into steps.
struct EditCase {
  const char* name;
  std::string start;
  std::vector<EditStep> steps;
  Lines lines;
  // Equal when nothing is selected. With a selection the caret is the end that moves, so the two
  // may come in either order.
  TextPos caret, anchor;
  std::size_t undo = 0, redo = 0;
};

// Runs each script on a fresh editor and compares lines, caret, anchor and both stack sizes. The
// sizes matter as much as the text: they show which edits were merged into one undo step and which
// recorded nothing.
TEST(EditorEdit, ScriptsGiveTheirLinesCaretAndHistory) {
  std::vector<EditStep> many;
  // The characters come 2 s apart, past the 1 s pause that ends a run, so each is a step of its
  // own. That makes 301 steps, one more than the history keeps: the row expects all 301 characters
  // in the text but only 300 undo steps.
  for (int i = 0; i < 301; ++i) many.push_back(typed("x", 2.0 * i));
  // Seven bytes for six characters. Two of them with a space between make 15 bytes, so the word
  // backspace row starts at column 15 and ends at column 8.
  const std::string m = "M\xC3\xBCller";
  // In the first row c comes 1.5 s after a but 0.9 s after b, and still joins the step: the pause
  // counts from the last edit, not from the start of the run. Tabs turn into spaces up to the next
  // even column, counted from the start of the inserted part: "\tz" put at column 3 becomes two
  // spaces and z, not one space and z.
  const EditCase cases[] = {
      {"typing inside 1 s is one step",
       "",
       {typed("a", 0), typed("b", 0.6), typed("c", 1.5)},
       {"abc"},
       {0, 3},
       {0, 3},
       1,
       0},
      {"one undo removes the run",
       "",
       {typed("a", 0), typed("b", 0.6), typed("c", 1.5), op(opUndo)},
       {""},
       {0, 0},
       {0, 0},
       0,
       1},
      {"a pause over 1 s starts a step",
       "",
       {typed("a", 0), typed("b", 1.2)},
       {"ab"},
       {0, 2},
       {0, 2},
       2,
       0},
      {"a change of kind starts a step",
       "",
       {typed("a", 0), typed("b", 0.1), op(opBackspace, 0.2)},
       {"a"},
       {0, 1},
       {0, 1},
       2,
       0},
      {"two backspaces are one step",
       "abc",
       {caretAt(0, 3), op(opBackspace, 0), op(opBackspace, 0.1)},
       {"a"},
       {0, 1},
       {0, 1},
       1,
       0},
      {"a paste after typing is its own step",
       "",
       {typed("a", 0), {opPaste, 0.1, "pq"}, typed("b", 0.2)},
       {"apqb"},
       {0, 4},
       {0, 4},
       3,
       0},
      {"each multi-byte character is a step",
       "",
       {typed("\xC3\xA9", 0), typed("\xC3\xA9", 0.1)},
       {"\xC3\xA9\xC3\xA9"},
       {0, 4},
       {0, 4},
       2,
       0},
      {"backspace at the start records nothing",
       "x",
       {op(opBackspace)},
       {"x"},
       {0, 0},
       {0, 0},
       0,
       0},
      {"delete at the end records nothing",
       "x",
       {caretAt(0, 1), op(opDelete)},
       {"x"},
       {0, 1},
       {0, 1},
       0,
       0},
      {"an edit clears redo",
       "",
       {typed("a", 0), typed("b", 5), op(opUndo), typed("c", 6)},
       {"ac"},
       {0, 2},
       {0, 2},
       2,
       0},
      {"undo on a fresh text does nothing",
       "abc",
       {op(opUndo), op(opRedo)},
       {"abc"},
       {0, 0},
       {0, 0},
       0,
       0},
      {"300 steps are kept", "", many, {std::string(301, 'x')}, {0, 301}, {0, 301}, 300, 0},
      {"an inserted CR LF breaks once",
       "xy",
       {caretAt(0, 1), {opPaste, 0, "a\r\nb"}},
       {"xa", "by"},
       {1, 1},
       {1, 1},
       1,
       0},
      {"an inserted tab stops from the part's start",
       "abc",
       {caretAt(0, 3), {opPaste, 0, "\tz"}},
       {"abc  z"},
       {0, 6},
       {0, 6},
       1,
       0},
      {"a new line repeats the indentation",
       "    foo",
       {caretAt(0, 7), op(opEnter)},
       {"    foo", "    "},
       {1, 4},
       {1, 4},
       1,
       0},
      {"a new line inside the indentation",
       "    foo",
       {caretAt(0, 2), op(opEnter)},
       {"  ", "    foo"},
       {1, 2},
       {1, 2},
       1,
       0},
      {"tab at an odd column types one space",
       "abc",
       {caretAt(0, 3), op(opTab, 0), op(opTab, 0.1)},
       {"abc   "},
       {0, 6},
       {0, 6},
       2,
       0},
      {"tab at an even column inserts two",
       "abcd",
       {caretAt(0, 4), op(opTab)},
       {"abcd  "},
       {0, 6},
       {0, 6},
       1,
       0},
      {"shift tab takes two spaces at most",
       "   x",
       {op(opShiftTab)},
       {" x"},
       {0, 0},
       {0, 0},
       1,
       0},
      {"shift tab on x is still a step",
       "x",
       {caretAt(0, 1), op(opShiftTab)},
       {"x"},
       {0, 1},
       {0, 1},
       1,
       0},
      {"tab indents the lines of a selection",
       "a\nb\nc\nd",
       {selectFrom(textPos(1, 0), textPos(3, 0)), op(opTab)},
       {"a", "  b", "  c", "d"},
       {3, 0},
       {1, 0},
       1,
       0},
      {"indent leaves empty lines and moves inner columns",
       "ab\n\ncd",
       {selectFrom(textPos(0, 1), textPos(2, 1)), op(opTab)},
       {"  ab", "", "  cd"},
       {2, 3},
       {0, 3},
       1,
       0},
      {"a word backspace takes a whole non-ASCII word",
       m + " " + m,
       {caretAt(0, 15), op(opBackspaceWord)},
       {m + " "},
       {0, 8},
       {0, 8},
       1,
       0},
      {"a word delete joins lines at a line end",
       "ab\n  cd",
       {caretAt(0, 2), op(opDeleteWord)},
       {"ab  cd"},
       {0, 2},
       {0, 2},
       1,
       0},
      {"a backspace over a line break joins the lines",
       "ab\ncd",
       {caretAt(1, 0), op(opBackspace)},
       {"abcd"},
       {0, 2},
       {0, 2},
       1,
       0},
      {"cut removes the selection",
       "hello world",
       {selectFrom(textPos(0, 5), textPos(0, 11)), op(opCut)},
       {"hello"},
       {0, 5},
       {0, 5},
       1,
       0},
      {"typing replaces the selection",
       "a\nbc\nd",
       {selectFrom(textPos(0, 1), textPos(2, 0)), typed("x", 0)},
       {"axd"},
       {0, 2},
       {0, 2},
       1,
       0},
      {"redo returns the undone step",
       "",
       {typed("a", 0), op(opUndo), op(opRedo)},
       {"a"},
       {0, 1},
       {0, 1},
       1,
       0},
      {"a vertical move keeps the character column",
       "\xC3\xA9\xC3\xA9x\nabcd",
       {caretAt(0, 4), op(opDown)},
       {"\xC3\xA9\xC3\xA9x", "abcd"},
       {1, 2},
       {1, 2},
       0,
       0},
      {"a loaded CR LF text",
       "a\r\n\tb\r",
       {caretAt(1, 3), typed("c", 0)},
       {"a", "  bc", ""},
       {1, 4},
       {1, 4},
       1,
       0},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TextEditorRef e = newTextEditor(c.start);
    for (const EditStep& s : c.steps) applyEditStep(*e, s);
    EXPECT_EQ(e->lines.toVector(), c.lines);
    EXPECT_EQ(e->caret, c.caret);
    EXPECT_EQ(e->anchor, c.anchor);
    EXPECT_EQ(e->undoStack.size(), c.undo);
    EXPECT_EQ(e->redoStack.size(), c.redo);
  }
}

// The version must change when an edit is recorded or undone and stay put otherwise. A backspace
// at the start of the text and an undo with no history both leave it at 1.
TEST(EditorEdit, OnlyRealChangesBumpTheVersion) {
  const TextEditorRef e = newTextEditor("ab");
  editorBackspace(*e, false, 0);
  editorUndo(*e);
  EXPECT_EQ(e->version, 1);
  setCaret(*e, textPos(0, 2), false);
  editorBackspace(*e, false, 0);
  EXPECT_EQ(e->version, 2);
  editorUndo(*e);
  // Undo counts upwards and doesn't go back to 1, although the text is the same again. Something
  // that remembers a version can therefore compare for equality alone.
  EXPECT_EQ(e->version, 3);
  EXPECT_EQ(editorText(*e), "ab");
  editorIndent(*e, true, 1);  // removes nothing, still a step
  EXPECT_EQ(e->version, 4);
  EXPECT_TRUE(editorCanUndo(*e));
}

// ---- Undo restores exactly ----

struct EditorState {
  // What an undo has to bring back: the selection as well as the text. The defaulted comparison
  // covers each member, so a field added here joins the check by itself.
  std::string text;
  TextPos caret, anchor;
  bool operator==(const EditorState&) const = default;
};
EditorState stateOf(const TextEditor& e) { return {editorText(e), e.caret, e.anchor}; }

// Start texts for the replay: an empty one, one with two-, three- and four-byte characters, one
// with tabs and CR LF breaks, and then the files of the posts directory. With TORLEN_SOURCE_DIR
// unset only the first three come back, and the replay test stops on its size check.
std::vector<std::string> undoSampleTexts() {
  std::vector<std::string> texts = {
      "",
      "\xC3\xA9t\xC3\xA9\n\xE2\x82\xAC 12\n\xF0\x9F\x98\x80 smile\n\xD0\xBC\xD0\xB8\xD1\x80",
      "\t\tindented\r\n  two\r\n\r\nend",
  };
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  if (!source) return texts;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(source) / "src/post/posts")) {
    // Binary mode hands over the file's bytes as they are, line breaks included.
    std::ifstream in(entry.path(), std::ios::binary);
    texts.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return texts;
}

// Draws the next step from the editor's present state, so positions always fit the text as it
// stands. It moves the clock forward itself. Undo and redo are not among the choices: the replay
// needs a straight history to compare against.
EditStep randomEditStep(std::mt19937& rng, const TextEditor& e, double& clock) {
  // Gives 0 to n - 1. n must be above 0; the line count qualifies because even an empty text has
  // one line.
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  static const char* const kPieces[] = {
      "a",  "Z",    " ",    "_",       "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
      "\t", "x\ny", "\r\n", "G1 X2\r", "\tq\n\tw"};
  // One step in four comes 1.5 s after the last, past the 1 s pause, and the others after 0.2 s.
  // Scripts therefore hold both merged runs and separate steps.
  clock += pick(4) == 0 ? 1.5 : 0.2;
  const auto randomPos = [&] {
    const auto line = static_cast<std::int64_t>(pick(static_cast<int>(e.lines.size())));
    const std::string& s = e.lines[static_cast<std::size_t>(line)];
    // The added 1 makes the position after the last byte a possible pick, and keeps pick's
    // argument above 0 on an empty line.
    std::int64_t column = pick(static_cast<int>(s.size()) + 1);
    column = prevCharStart(s, nextCharStart(s, column));  // on a character start
    // Pulls a column that stepped past the line back to its end. One pick in three goes to the end
    // anyway, so that edits which join lines come up often.
    if (column > static_cast<std::int64_t>(s.size()) || pick(3) == 0)
      column = static_cast<std::int64_t>(s.size());
    return textPos(line, column);
  };
  switch (pick(14)) {
    case 0:
    case 1:
    case 2:
      // Two times in three a single ASCII character, which can merge with its neighbours;
      // otherwise one of the pieces, some of which hold tabs, line breaks or multi-byte
      // characters.
      return typed(pick(3) ? std::string(1, "abc xyz_"[pick(8)]) : kPieces[pick(12)], clock);
    case 3:
      return {opPaste, clock, kPieces[pick(12)]};
    case 4:
      return op(opEnter, clock);
    case 5:
      return op(pick(2) ? opTab : opShiftTab, clock);
    case 6:
      return op(pick(2) ? opBackspace : opBackspaceWord, clock);
    case 7:
      return op(pick(2) ? opDelete : opDeleteWord, clock);
    case 8:
      return op(opCut, clock);
    case 9:
      return op(opDown, clock);
    case 10:
    case 11: {
      const TextPos p = randomPos();
      return {opCaret, clock, {}, p};
    }
    default: {
      // Declared one after the other, the positions are drawn in a fixed order. Drawn inside the
      // call's argument list, the order would be up to the compiler and the same seed could give
      // other scripts. b may lie before a, so backward selections occur too.
      const TextPos a = randomPos(), b = randomPos();
      return selectFrom(a, b);
    }
  }
}

// Each script records the state after every step, then undoes everything and redoes everything.
// Undo may skip recorded states, because merged edits and caret moves have no step of their own,
// but it must never show a state that wasn't recorded. Redo must then pass through the very states
// that undo showed, in reverse.
TEST(EditorEdit, UndoAndRedoGiveBackEveryRecordedState) {
  const std::vector<std::string> texts = undoSampleTexts();
  ASSERT_GT(texts.size(), 3u) << "the built-in posts (run through ctest)";
  // A fixed seed, so a failing script number can be run again.
  std::mt19937 rng(20261218);
  for (int script = 0; script < 2000; ++script) {
    const std::string& start = texts[static_cast<std::size_t>(script) % texts.size()];
    const TextEditorRef e = newTextEditor(start);
    double clock = 0;
    // The start state is recorded too, since undoing the first edit may lead back to it.
    std::vector<EditorState> recorded{stateOf(*e)};
    const int steps = 5 + static_cast<int>(rng() % 20);
    for (int i = 0; i < steps; ++i) {
      applyEditStep(*e, randomEditStep(rng, *e, clock));
      recorded.push_back(stateOf(*e));
    }
    // Each undo lands on a recorded state, further back each time, and ends at the start.
    std::vector<EditorState> seen{recorded.back()};
    // Index of the recorded state that the editor was last matched with; it only goes down.
    std::size_t at = recorded.size() - 1;
    while (editorCanUndo(*e)) {
      editorUndo(*e);
      const EditorState now = stateOf(*e);
      // Searches backwards among the states before at. With at = 5 and an undo that lands on state
      // 3, k stops at 4 and at becomes 3. If k reaches 0, nothing earlier matched.
      std::size_t k = at;
      while (k > 0 && !(recorded[k - 1] == now)) --k;
      ASSERT_GT(k, 0u) << "script " << script << ": an undo gave a state never recorded";
      at = k - 1;
      seen.push_back(now);
    }
    // Only the text is compared: caret moves made before the first edit aren't undone, so caret
    // and anchor may differ from the start.
    ASSERT_EQ(seen.back().text, recorded.front().text) << "script " << script;
    // With four states in seen the body runs for k = 2, 1 and 0, one redo each. The last redo must
    // give seen[0], the state just before the first undo, including a caret moved after the last
    // edit.
    for (std::size_t k = seen.size() - 1; k-- > 0;) {
      ASSERT_TRUE(editorCanRedo(*e));
      editorRedo(*e);
      ASSERT_EQ(stateOf(*e), seen[k]) << "script " << script << " redo " << k;
    }
    ASSERT_FALSE(editorCanRedo(*e));
  }
}

// Bytes now allocated, for comparing two moments. The sanitizer branch is needed because glibc's
// own count doesn't see memory handed out by a replaced malloc.
std::size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// Guards the history's memory. Three hundred full copies of a 5 MB text would take about 1.5 GB,
// while the limit is 64 MiB, so the steps have to share the lines they didn't change.
TEST(EditorEdit, ThreeHundredStepsOnALargeTextShareItsLines) {
  std::string text;
  for (int i = 0; text.size() < 5'000'000; ++i)
    text += "G1 X" + std::to_string(i % 997) + ".125 Y" + std::to_string(i) + ".5 F1200 ; step\n";
  const TextEditorRef e = newTextEditor(text);
  text.clear();
  // Asks for the string's memory back before the first reading, which should count the editor's
  // text and not the source as well.
  text.shrink_to_fit();
  const std::size_t before = heapInUse();
  const auto count = static_cast<std::int64_t>(e->lines.size());
  for (int i = 0; i < 300; ++i) {
    setCaret(*e, textPos(i * 7919 % count, 3), false);
    typeEditorText(*e, "7", 2.0 * i);
  }
  ASSERT_EQ(e->undoStack.size(), 300u);
  const std::size_t after = heapInUse();
  // The min keeps the unsigned subtraction from wrapping when the heap has shrunk: after = 90 and
  // before = 100 give 90 - 90 = 0.
  EXPECT_LT(after - std::min(after, before), std::size_t{64} << 20);
  for (int i = 0; i < 300; ++i) editorUndo(*e);
  EXPECT_EQ(e->lines[0], "G1 X0.125 Y0.5 F1200 ; step");
}

}  // namespace
}  // namespace torlen
