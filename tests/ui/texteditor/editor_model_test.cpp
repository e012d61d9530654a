// The editor's document: loading, positions, character and word steps, caret moves, selection
// and search. Oracle for the line split: Python's re.split(r'\r\n|\r|\n') on the same bytes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/utf8.h"
#include "support/test_support.h"
#include "ui/texteditor/text_pos_print.h"
#include "ui/texteditor/texteditor_steps.h"

namespace torlen {
namespace {

using Lines = std::vector<std::string>;

// The breaks are lost on loading: editorText puts one "\n" between lines whatever the file had, so
// "a\r\nb\rc\nd" comes back as "a\nb\nc\nd". CR LF is one break, but "\r\r\n" is two, which gives
// the empty line between "a" and "b". A break at the end leaves an empty last line, and empty text
// is one empty line rather than none. Tab stops lie two bytes apart: after "x" a tab adds one
// space, after "ab" it adds two.
TEST(EditorModel, LoadsLinesAtEveryKindOfBreakAndExpandsTabs) {
  const struct {
    std::string text;
    Lines lines;
  } cases[] = {
      {"", {""}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\n", {"a", ""}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\r", {"a", ""}},
      {"\tx", {"  x"}},
      {"x\ty", {"x y"}},
      {"ab\tc", {"ab  c"}},
      {"\xC3\xA9\t!", {"\xC3\xA9  !"}},  // stops count bytes, not characters
  };
  for (const auto& c : cases) {
    const TextEditorRef e = newTextEditor(c.text);
    EXPECT_EQ(e->lines.toVector(), c.lines) << testing::PrintToString(c.text);
    EXPECT_EQ(e->version, 1);
    std::string joined;
    for (std::size_t i = 0; i < c.lines.size(); ++i) joined += (i ? "\n" : "") + c.lines[i];
    EXPECT_EQ(editorText(*e), joined);
  }
}

// The documented example texts and every built-in post (as it stands and with CR LF and CR breaks)
// split by Python; tabs are then expanded the editor's way.
TEST(EditorModel, SplitsLinesAsPythonsReSplitDoes) {
  const test::TempDir dir;
  std::vector<std::filesystem::path> files;
  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // bytes are on disk before Python opens the file. Binary mode keeps CR and LF as given.
  const auto add = [&](const std::string& name, const std::string& bytes) {
    files.push_back(dir / name);
    std::ofstream(files.back(), std::ios::binary) << bytes;
  };
  add("spec1", "a\r\nb\rc\nd");
  add("spec2", "a\r\r\nb");
  add("spec3", "a\n");
  add("spec4", "\r\n\r\n\r");
  add("spec5", "\ttab\r\n\t\tx\ty");
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "run through ctest";
  const std::filesystem::path posts = std::filesystem::path(source) / "src/post/posts";
  for (const auto& entry : std::filesystem::directory_iterator(posts)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::string name = entry.path().filename().string();
    add(name, text);
    std::string crlf, cr;
    // Only "\n" is rewritten; a "\r" already in the text is carried over as it is. The CR copy
    // therefore has no "\n" left at all.
    for (const char c : text) {
      crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
      cr += c == '\n' ? '\r' : c;
    }
    add(name + ".crlf", crlf);
    add(name + ".cr", cr);
  }
  std::string args;
  for (const auto& f : files) args += " " + test::shellQuote(f.string());
  // Python splits raw bytes, but JSON holds only text, so each piece travels as latin-1, where
  // every byte value maps to one character. The order of the file arguments is the order of the
  // outer array.
  const std::string out = test::runOrFail(
      std::string(test::kSystemPython) +
      " -c 'import re,sys,json; print(json.dumps([[p.decode(\"latin-1\") for p in "
      "re.split(rb\"\\r\\n|\\r|\\n\", open(f,\"rb\").read())] for f in sys.argv[1:]]))'" +
      args);
  const nlohmann::json split = nlohmann::json::parse(out);
  // Must hold before the loop, which reads split[i] for each file.
  ASSERT_EQ(split.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::ifstream in(files[i], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    Lines expected;
    for (const auto& piece : split[i]) {
      std::string bytes;  // latin-1 back to the file's bytes
      // Every character here is at most U+00FF, so the cast loses nothing: the bytes C3 A9 arrive
      // as the two characters U+00C3 and U+00A9 and become C3 A9 again.
      for (const char32_t c : decodeUtf8(piece.get<std::string>()))
        bytes.push_back(static_cast<char>(c));
      // Tabs are expanded piece by piece because columns start again at 0 after each break.
      expected.push_back(expandTabs(bytes));
    }
    EXPECT_EQ(newTextEditor(text)->lines.toVector(), expected) << files[i].filename();
  }
}

TEST(EditorModel, CharacterAndWordStepsOnALine) {
  // Three bytes but two characters: characters start at 0 and 2, and the line ends at 3. Steps
  // stay within 0 and 3, and asking for character 9 gives the end of the line.
  const std::string acute = "\xC3\xA9!";
  EXPECT_EQ(nextCharStart(acute, 0), 2);
  EXPECT_EQ(prevCharStart(acute, 2), 0);
  EXPECT_EQ(charsBefore(acute, 2), 1);
  EXPECT_EQ(byteOfChar(acute, 1), 2);
  EXPECT_EQ(byteOfChar(acute, 9), 3);
  EXPECT_EQ(prevCharStart(acute, 0), 0);
  EXPECT_EQ(nextCharStart(acute, 3), 3);

  // All offsets are bytes. Going forward skips non-word bytes, then the word: from 7 in "foo_bar
  // baz" it passes the spaces at 7 and 8 and stops at 12. Going back mirrors this: from 9 it
  // passes the two spaces, then runs through "foo_bar" to 0. With no word left, the step ends at
  // the edge of the line, as the line of two spaces shows.
  const struct {
    std::string line;
    std::int64_t from, nextEnd, prevStart;
  } words[] = {
      {"foo_bar  baz", 0, 7, 0},
      {"foo_bar  baz", 7, 12, 0},
      {"foo_bar  baz", 12, 12, 9},
      {"foo_bar  baz", 9, 12, 0},
      {"  ", 0, 2, 0},
      // Bytes of multi-byte characters are word bytes: words in any script move whole.
      {"M\xC3\xBCller x", 7, 9, 0},
      {"M\xC3\xBCller x", 0, 7, 0},
      {"\xD0\xBC\xD0\xB8\xD1\x80 ok", 6, 9, 0},
  };
  for (const auto& w : words) {
    EXPECT_EQ(nextWordEnd(w.line, w.from), w.nextEnd) << w.line << " from " << w.from;
    EXPECT_EQ(prevWordStart(w.line, w.from), w.prevStart) << w.line << " from " << w.from;
  }
  EXPECT_TRUE(isWordChar('_'));
  EXPECT_TRUE(isWordChar(0xC3));
  EXPECT_FALSE(isWordChar('-'));
  EXPECT_FALSE(isWordChar(' '));
}

TEST(EditorModel, CaretStepsAndVerticalMovesKeepTheColumn) {
  const TextEditorRef e = newTextEditor("abcdef\nab\nabcdef");
  // At either end of the text a step stays put. Elsewhere the line break counts as one step, so
  // left from (2, 0) gives (1, 2) and right gives the way back.
  EXPECT_EQ(stepLeft(*e, textPos(0, 0), false), textPos(0, 0));
  EXPECT_EQ(stepRight(*e, textPos(2, 6), true), textPos(2, 6));
  EXPECT_EQ(stepLeft(*e, textPos(2, 0), false), textPos(1, 2));
  EXPECT_EQ(stepRight(*e, textPos(1, 2), false), textPos(2, 0));

  setCaret(*e, textPos(0, 5), false);
  // "ab" has no column 5, so the caret stops at 2, but the wanted column 5 is remembered; the next
  // move down returns to it.
  moveCaretVertical(*e, 1, false);
  EXPECT_EQ(e->caret, textPos(1, 2));
  moveCaretVertical(*e, 1, true);
  EXPECT_EQ(e->caret, textPos(2, 5));
  EXPECT_EQ(e->anchor, textPos(1, 2));
  moveCaretVertical(*e, 1, false);
  EXPECT_EQ(e->caret, textPos(2, 6)) << "down on the last line goes to its end";
  moveCaretVertical(*e, -99, false);
  EXPECT_EQ(e->caret, textPos(0, 5));
  moveCaretVertical(*e, -1, false);
  EXPECT_EQ(e->caret, textPos(0, 0)) << "up on the first line goes to its start";

  // The line is brought into range as well as the column: (7, 9) becomes the last line, 2, and
  // then its length, 6.
  EXPECT_EQ(clampTextPos(*e, textPos(7, 9)), textPos(2, 6));
  EXPECT_EQ(clampTextPos(*e, textPos(-3, -1)), textPos(0, 0));
  // The first text column is 4. Home goes there from anywhere else, from column 0 too, and from 4
  // itself it goes to 0, so pressing it again switches between the two.
  EXPECT_EQ(smartHomeColumn("    foo", 6), 4);
  EXPECT_EQ(smartHomeColumn("    foo", 4), 0);
  EXPECT_EQ(smartHomeColumn("    foo", 0), 4);
}

TEST(EditorModel, SelectsWordsLinesAndAll) {
  const TextEditorRef e = newTextEditor("foo bar\n\nlast line");
  // Column 3 is the space just after "foo": a position touching the end of a word takes that word.
  selectWordAt(*e, textPos(0, 3));
  EXPECT_EQ(editorSelectedText(*e), "foo");
  selectWordAt(*e, textPos(0, 4));
  EXPECT_EQ(editorSelectedText(*e), "bar");
  // An empty line has no word to take, and the earlier selection of "bar" is dropped as well.
  selectWordAt(*e, textPos(1, 0));
  EXPECT_FALSE(editorHasSelection(*e));

  selectEditorLine(*e, 0);
  EXPECT_EQ(editorSelectedText(*e), "foo bar");
  selectEditorLine(*e, 99);
  EXPECT_EQ(editorSelectedText(*e), "last line");
  // Cleared by hand so that the check below sees only what selectAllText does to it.
  e->scrollToCaret = false;
  selectAllText(*e);
  EXPECT_EQ(editorSelectedText(*e), "foo bar\n\nlast line");
  EXPECT_FALSE(e->scrollToCaret) << "select all does not scroll";
  EXPECT_EQ(textBetween(e->lines, textPos(0, 4), textPos(2, 4)), "bar\n\nlast");
}

TEST(EditorModel, FindsForwardAndBackwardWrappingRoundTheText) {
  const TextEditorRef e = newTextEditor("xx abc\nABC yy\nzz abc");
  EXPECT_FALSE(findInEditor(*e, "", false));
  EXPECT_TRUE(findInEditor(*e, "ABC", false));
  EXPECT_EQ(e->anchor, textPos(0, 3));
  EXPECT_EQ(e->caret, textPos(0, 6));
  EXPECT_TRUE(findInEditor(*e, "abc", false));
  EXPECT_EQ(e->anchor, textPos(1, 0));
  EXPECT_TRUE(findInEditor(*e, "abc", false));
  EXPECT_EQ(e->anchor, textPos(2, 3));
  EXPECT_TRUE(findInEditor(*e, "abc", false));
  EXPECT_EQ(e->anchor, textPos(0, 3)) << "wraps to the top";
  EXPECT_TRUE(findInEditor(*e, "abc", true));
  EXPECT_EQ(e->anchor, textPos(2, 3)) << "backwards wraps to the bottom";
  EXPECT_TRUE(findInEditor(*e, "abc", true));
  EXPECT_EQ(e->anchor, textPos(1, 0));

  // Caret and anchor are put at one place so that a failed search, in either direction, can be
  // seen to move neither.
  setCaret(*e, textPos(1, 5), false);
  EXPECT_FALSE(findInEditor(*e, "nothere", false));
  EXPECT_FALSE(findInEditor(*e, "nothere", true));
  EXPECT_EQ(e->caret, textPos(1, 5));
  EXPECT_EQ(e->anchor, textPos(1, 5));

  // The only match lies before the caret on its own line: found on the last visit.
  const TextEditorRef one = newTextEditor("find me");
  setCaret(*one, textPos(0, 7), false);
  EXPECT_TRUE(findInEditor(*one, "find", false));
  EXPECT_EQ(one->anchor, textPos(0, 0));
  // The mirror case: searching backwards from column 0, "me" at column 5 lies after the caret on
  // that same line.
  setCaret(*one, textPos(0, 0), false);
  EXPECT_TRUE(findInEditor(*one, "me", true));
  EXPECT_EQ(one->anchor, textPos(0, 5));
}

// A shared line store: copies share blocks, and writing one leaves the other as it was.
TEST(EditorModel, LineCopiesStayApartAfterEdits) {
  Lines many;
  for (int i = 0; i < 1000; ++i) many.push_back("line " + std::to_string(i));
  EditorLines a(many);
  const EditorLines b = a;
  // The set comes before the insert, so 500 is still the original index; the plain vector below
  // repeats the edits in the same order. The erase is half-open and drops 250 lines, which leaves
  // 1000 + 2 - 250 = 752.
  a.set(500, "changed");
  a.insert(0, {"new first", "new second"});
  a.erase(700, 950);
  EXPECT_EQ(b, many);
  Lines expected = many;
  expected[500] = "changed";
  expected.insert(expected.begin(), {"new first", "new second"});
  expected.erase(expected.begin() + 700, expected.begin() + 950);
  EXPECT_EQ(a, expected);
  EXPECT_EQ(a[a.size() - 1], "line 999");
  a.erase(0, a.size());
  EXPECT_TRUE(a.empty());
  // Emptying one copy has not shortened the other: it still has 1000 lines, so index 1000 is the
  // first one out of range, and reading it throws.
  EXPECT_THROW((void)b[1000], IndexError);
}

}  // namespace
}  // namespace torlen
