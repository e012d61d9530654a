// Scripted editing sessions: each runs its calls on an editor made from Markdown, then checks
// the Markdown, the positions, the version, the changed flag and the undo steps; every session
// then undoes back to its start and redoes to its end.
#include <gtest/gtest.h>

#include <functional>

#include "base/errors.h"
#include "richtext/editor/editor.h"

namespace torlen {
namespace {

// Row and cell come last and default to 0, so a place in a paragraph needs two arguments, while
// at(0, 1, 0, 2) is offset 1 in row 0, cell 2 of block 0.
RichPos at(std::int64_t block, std::int64_t offset, std::int64_t row = 0, std::int64_t cell = 0) {
  return richPos(block, offset, row, cell);
}

// The first call collapses the selection at from, the second extends it, so the anchor ends at
// from and the caret at to. The order of the arguments therefore decides which end a session must
// expect as its caret.
void select(RichEditor& ed, RichPos from, RichPos to) {
  setRichCaret(ed, from, false);
  setRichCaret(ed, to, true);
}

// The rows below fill this by position, so a new or moved field means touching each row.
// Everything after calls is the expected state right after the calls and before any undo.
struct Session {
  const char* name;
  const char* start;
  std::function<void(RichEditor&)> calls;
  const char* markdown;
  RichPos caret;
  RichPos anchor;
  // Counts finished commands, so it can differ from undoSteps: two merged keystrokes give version
  // 2 but one step.
  std::int64_t version;
  bool changed;
  std::size_t undoSteps;
};

// Types as one keystroke would: the undo step is taken before anything changes, a selection is
// replaced, and finishRichEdit closes the command. Two calls in a row share a step unless the
// caret was moved in between.
void typeText(RichEditor& ed, const char* text) {
  pushRichUndoMerged(ed, RichEditKind::ekTyping);
  if (hasRichSelection(ed)) deleteRichRange(ed, richSelStart(ed), richSelEnd(ed));
  // Read after the deletion, because the caret may have moved with it. A pending style wins over
  // the one found at the caret, even when the pending one is plain.
  const RichStyle style = ed.pendingStyleSet ? ed.pendingStyle : richStyleAt(*ed.doc, ed.caret);
  insertRichText(ed, text, style, 0);
  finishRichEdit(ed);
}

// Needs a selection made beforehand. It goes through pushRichUndo and not the merging variant, so
// each cut is a step of its own.
void cut(RichEditor& ed) {
  pushRichUndo(ed, RichEditKind::ekOther);
  deleteRichRange(ed, richSelStart(ed), richSelEnd(ed));
  finishRichEdit(ed);
}

const Session kSessions[] = {
    // Deleting and inserting
    {"join two paragraphs", "abcd\n\nefgh\n",
     [](RichEditor& ed) {
       // Removes "cd", the paragraph break and "efg"; the rest, "ab" and "h", becomes one
       // paragraph with the caret at the seam.
       select(ed, at(0, 2), at(1, 3));
       cut(ed);
     },
     "abh\n", at(0, 2), at(0, 2), 1, true, 1},
    {"code block takes a bold tail plain", "```\nab\n```\n\n**cdef**\n",
     [](RichEditor& ed) {
       // The block where the deletion starts decides the kind, so "ef" arrives as code text and
       // loses its bold.
       select(ed, at(0, 1), at(1, 2));
       cut(ed);
     },
     "```\naef\n```\n", at(0, 1), at(0, 1), 1, true, 1},
    {"rule into a heading", "***\n\n# head\n",
     [](RichEditor& ed) {
       // A rule has no text to keep, so here the later block's kind survives: "head" without its
       // first two letters stays a heading.
       select(ed, at(0, 0), at(1, 2));
       cut(ed);
     },
     "# ad\n", at(0, 0), at(0, 0), 1, true, 1},
    {"table into a paragraph", "| a | b |\n| --- | --- |\n| c | d |\n\nefgh\n",
     [](RichEditor& ed) {
       // A table doesn't join with the paragraph after it. The cells from the start position on
       // are emptied, the table keeps its shape, and "gh" remains a block of its own.
       select(ed, at(0, 0, 0, 1), at(1, 2));
       cut(ed);
     },
     "| a |  |\n| --- | --- |\n|  |  |\n\ngh\n", at(0, 0, 0, 1), at(0, 0, 0, 1), 1, true, 1},
    {"across three cells", "| ab | cd | ef |\n| --- | --- | --- |\n",
     [](RichEditor& ed) {
       // The first cell keeps what is before the selection, the last what is after it, and the
       // middle one is emptied but not removed.
       select(ed, at(0, 1, 0, 0), at(0, 1, 0, 2));
       cut(ed);
     },
     "| a |  | f |\n| --- | --- | --- |\n", at(0, 1), at(0, 1), 1, true, 1},
    {"everything from rule to rule", "***\n\nx\n\n***\n",
     [](RichEditor& ed) {
       // With nothing left, the document is written as an empty string and the caret has to land
       // on a valid place, block 0 at offset 0.
       select(ed, at(0, 0), at(2, 0));
       cut(ed);
     },
     "", at(0, 0), at(0, 0), 1, true, 1},
    {"typing on a quoted rule", "> ***\n", [](RichEditor& ed) { typeText(ed, "hi"); },
     "> ***\n>\n> hi\n", at(1, 2), at(1, 2), 1, true, 1},
    {"typing merges into one step", "ab\n",
     [](RichEditor& ed) {
       setRichCaret(ed, at(0, 2), false);
       typeText(ed, "c");
       typeText(ed, "d");
     },
     "abcd\n", at(0, 4), at(0, 4), 2, true, 1},
    {"a caret move starts a new step", "ab\n",
     [](RichEditor& ed) {
       typeText(ed, "x");
       // After "x" the caret stands at 1; moving it to 3 ends the typing run, so "y" opens a
       // second step.
       setRichCaret(ed, at(0, 3), false);
       typeText(ed, "y");
     },
     "xaby\n", at(0, 4), at(0, 4), 2, true, 2},
    {"carriage returns and cells", "| a |\n| --- |\n",
     [](RichEditor& ed) {
       setRichCaret(ed, at(0, 1, 0, 0), false);
       // A cell holds one line, so the "\r\n" pair turns into a single space: "b c" adds three
       // characters and the caret goes from 1 to 4.
       typeText(ed, "b\r\nc");
     },
     "| ab c |\n| --- |\n", at(0, 4), at(0, 4), 1, true, 1},
    {"image into a new paragraph after code", "```\nx\n```\n",
     [](RichEditor& ed) { insertRichImage(ed, "p.png", "pic"); }, "```\nx\n```\n\n![pic](p.png)\n",
     at(1, 1), at(1, 1), 1, true, 1},
    {"image replaces the selection", "abc\n",
     [](RichEditor& ed) {
       // An image takes one position in the text: "b" at 1 is deleted, the image goes in at 1 and
       // the caret ends at 2.
       select(ed, at(0, 1), at(0, 2));
       insertRichImage(ed, "p.png", "");
     },
     "a![](p.png)c\n", at(0, 2), at(0, 2), 1, true, 1},
    // Character styles and links
    {"toggle without selection only sets the pending style", "ab\n",
     [](RichEditor& ed) {
       // Without a selection the toggle touches no text, hence version 0, no changed flag and
       // nothing to undo.
       toggleRichStyle(ed, 0);
       toggleRichStyle(ed, 0);
     },
     "ab\n", at(0, 0), at(0, 0), 0, false, 0},
    {"partly bold becomes bold, then plain", "a**b**c\n",
     [](RichEditor& ed) {
       select(ed, at(0, 0), at(0, 3));
       toggleRichStyle(ed, 0);
     },
     "**abc**\n", at(0, 3), at(0, 0), 1, true, 1},
    {"bold twice removes it", "a**b**c\n",
     [](RichEditor& ed) {
       select(ed, at(0, 0), at(0, 3));
       // The first call makes the mixed text bold throughout, the second finds it all bold and
       // removes it. Each call is a step of its own.
       toggleRichStyle(ed, 0);
       toggleRichStyle(ed, 0);
     },
     "abc\n", at(0, 3), at(0, 0), 2, true, 2},
    {"code text takes no style", "```\nab\n```\n",
     [](RichEditor& ed) {
       select(ed, at(0, 0), at(0, 2));
       // Code text is left alone, yet the command still counts: version 1 and one step, although
       // the Markdown is the same.
       toggleRichStyle(ed, 1);
     },
     "```\nab\n```\n", at(0, 2), at(0, 0), 1, true, 1},
    {"paragraph and code block: only the paragraph", "ab\n\n```\ncd\n```\n",
     [](RichEditor& ed) {
       select(ed, at(0, 0), at(1, 2));
       toggleRichStyle(ed, 2);
     },
     "~~ab~~\n\n```\ncd\n```\n", at(1, 2), at(0, 0), 1, true, 1},
    {"linking around a picture", "a![i](p.png)b\n",
     [](RichEditor& ed) {
       // The positions are "a", the picture and "b", so offset 3 is the end. The link goes onto
       // the text and skips the picture, which splits it into two links in the Markdown.
       select(ed, at(0, 0), at(0, 3));
       setRichLink(ed, "u", "");
     },
     "[a](u)![i](p.png)[b](u)\n", at(0, 3), at(0, 0), 1, true, 1},
    {"empty url unlinks the run at the caret", "x [abc](u) y\n",
     [](RichEditor& ed) {
       // Offset 3 lies inside "abc", which starts at 2. With no selection the command works on the
       // whole linked run, not just on the character beside the caret.
       setRichCaret(ed, at(0, 3), false);
       setRichLink(ed, "", "");
     },
     "x abc y\n", at(0, 3), at(0, 3), 1, true, 1},
    {"url at a plain caret is inserted as its text", "**ab**\n",
     [](RichEditor& ed) {
       setRichCaret(ed, at(0, 2), false);
       // No selection and no link here, so the url serves as the text too. Its 12 characters after
       // "ab" put the caret at 14, and the bold of the text before it carries over.
       setRichLink(ed, "http://e.org", "T");
     },
     "**ab[http://e.org](http://e.org \"T\")**\n", at(0, 14), at(0, 14), 1, true, 1},
    {"code does not carry into the link text", "`ab`\n",
     [](RichEditor& ed) {
       setRichCaret(ed, at(0, 2), false);
       setRichLink(ed, "u", "");
     },
     "`ab`[u](u)\n", at(0, 3), at(0, 3), 1, true, 1},
    {"editing keeps an old title", "[a](u \"old\")\n",
     [](RichEditor& ed) {
       setRichCaret(ed, at(0, 1), false);
       // An empty title means keep the one that is there, unlike an empty url, which removes the
       // link.
       setRichLink(ed, "v", "");
     },
     "[a](v \"old\")\n", at(0, 1), at(0, 1), 1, true, 1},
    {"unlinking nothing still takes a step", "ab\n",
     [](RichEditor& ed) { setRichLink(ed, "", ""); }, "ab\n", at(0, 0), at(0, 0), 1, true, 1},
    // Paragraph styles, lists, quotes, task boxes
    {"three paragraphs become headings", "a\n\nb\n\n***\n\nc\n",
     [](RichEditor& ed) {
       select(ed, at(0, 0), at(3, 1));
       // The number is a style: 1 and 2 give headings of that level, and the sessions below use 0
       // for a paragraph and 7 for a code block. The rule has no text to style and stays as it is.
       setRichParagraphStyle(ed, 2);
     },
     "## a\n\n## b\n\n***\n\n## c\n", at(3, 1), at(0, 0), 1, true, 1},
    {"code block to heading and to paragraph", "```\na\nb\n```\n",
     [](RichEditor& ed) { setRichParagraphStyle(ed, 0); }, "a\\\nb\n", at(0, 0), at(0, 0), 1, true,
     1},
    {"code block to heading joins its lines", "```\na\nb\n```\n",
     [](RichEditor& ed) { setRichParagraphStyle(ed, 1); }, "# a b\n", at(0, 0), at(0, 0), 1, true,
     1},
    {"bold paragraph to code", "**a** [b](u)\n",
     [](RichEditor& ed) { setRichParagraphStyle(ed, 7); }, "```\na b\n```\n", at(0, 0), at(0, 0), 1,
     true, 1},
    {"join paragraph, rule and heading into code", "p\n\n***\n\n# h\n",
     [](RichEditor& ed) {
       // The paragraph and the heading become lines of one code block, and the rule between them
       // ends up after it. The caret stays behind "h": one letter, one line break and one letter
       // make offset 3.
       select(ed, at(0, 0), at(2, 1));
       setRichParagraphStyle(ed, 7);
     },
     "```\np\nh\n```\n\n***\n", at(0, 3), at(0, 0), 1, true, 1},
    {"join starting in a table", "| a |\n| --- |\n\nb\n\nc\n",
     [](RichEditor& ed) {
       // The table can't be part of the code block, so the anchor, which stood in it, moves to the
       // start of the new block.
       select(ed, at(0, 0, 0, 0), at(2, 1));
       setRichParagraphStyle(ed, 7);
     },
     "| a |\n| --- |\n\n```\nb\nc\n```\n", at(1, 3), at(1, 0), 1, true, 1},
    {"a join of tables alone changes nothing", "| a |\n| --- |\n\n| b |\n| --- |\n",
     [](RichEditor& ed) {
       select(ed, at(0, 0, 0, 0), at(1, 0, 0, 0));
       setRichParagraphStyle(ed, 7);
     },
     "| a |\n| --- |\n\n| b |\n| --- |\n", at(1, 0), at(0, 0), 1, true, 1},
    {"bulleted list off", "- a\n- b\n",
     [](RichEditor& ed) {
       select(ed, at(0, 0), at(1, 1));
       toggleRichList(ed, ListKind::lkBullet);
     },
     "a\n\nb\n", at(1, 1), at(0, 0), 1, true, 1},
    {"bullets to numbers", "- a\n- b\n",
     [](RichEditor& ed) {
       // Both items are in a list, but of another kind, so the toggle changes the kind instead of
       // taking the list away.
       select(ed, at(0, 0), at(1, 1));
       toggleRichList(ed, ListKind::lkOrdered);
     },
     "1. a\n2. b\n", at(1, 1), at(0, 0), 1, true, 1},
    {"a bullet and a paragraph both bulleted", "- a\n\nb\n",
     [](RichEditor& ed) {
       // One block outside the list is enough to make the toggle add bullets; it removes them when
       // all the selected blocks have them.
       select(ed, at(0, 0), at(1, 1));
       toggleRichList(ed, ListKind::lkBullet);
     },
     "- a\n- b\n", at(1, 1), at(0, 0), 1, true, 1},
    {"nested item leaves its list as a continuation", "- a\n  - b\n",
     [](RichEditor& ed) {
       // Taking away the inner level leaves the outer one, so "b" becomes a second paragraph of
       // the item "a" rather than plain text.
       setRichCaret(ed, at(1, 0), false);
       toggleRichList(ed, ListKind::lkBullet);
     },
     "- a\n\n  b\n", at(1, 0), at(1, 0), 1, true, 1},
    {"check list", "a\n",
     [](RichEditor& ed) {
       toggleRichList(ed, ListKind::lkTask);
       toggleTaskChecked(ed, 0);
     },
     "- [x] a\n", at(0, 0), at(0, 0), 2, true, 2},
    {"outdent a quoted paragraph", "> a\n", [](RichEditor& ed) { outdentRich(ed); }, "a\n",
     at(0, 0), at(0, 0), 1, true, 1},
    {"outdent at depth 0 still takes a step", "a\n", [](RichEditor& ed) { outdentRich(ed); }, "a\n",
     at(0, 0), at(0, 0), 1, true, 1},
    {"outdent keeps the box", "- a\n  - [x] b\n",
     [](RichEditor& ed) {
       setRichCaret(ed, at(1, 0), false);
       outdentRich(ed);
     },
     "- a\n- [x] b\n", at(1, 0), at(1, 0), 1, true, 1},
    {"indent a checked task", "- [ ] a\n- [x] b\n",
     [](RichEditor& ed) {
       // The item goes one level below the one before it, and its tick moves along.
       setRichCaret(ed, at(1, 0), false);
       indentRich(ed);
     },
     "- [ ] a\n  - [x] b\n", at(1, 0), at(1, 0), 1, true, 1},
    {"indent the first block is refused", "- a\n", [](RichEditor& ed) { indentRich(ed); }, "- a\n",
     at(0, 0), at(0, 0), 0, false, 0},
    {"indent after another quote depth is refused", "- a\n\n> - b\n",
     [](RichEditor& ed) {
       // The block before has quote depth 0 and this one depth 1, so there is no item to nest
       // under. A refusal leaves version, flag and undo untouched.
       setRichCaret(ed, at(1, 0), false);
       indentRich(ed);
     },
     "- a\n\n> - b\n", at(1, 0), at(1, 0), 0, false, 0},
    {"quote one quoted and one plain", "> a\n\nb\n",
     [](RichEditor& ed) {
       // The blocks aren't all quoted, so each goes one deeper: depths 1 and 0 become 2 and 1.
       select(ed, at(0, 0), at(1, 1));
       toggleRichQuote(ed);
     },
     "> > a\n>\n> b\n", at(1, 1), at(0, 0), 1, true, 1},
    {"quote twice unquotes by one", "> a\n\nb\n",
     [](RichEditor& ed) {
       select(ed, at(0, 0), at(1, 1));
       toggleRichQuote(ed);
       toggleRichQuote(ed);
     },
     "> a\n\nb\n", at(1, 1), at(0, 0), 2, true, 2},
    {"task box on a bullet is refused", "- a\n", [](RichEditor& ed) { toggleTaskChecked(ed, 0); },
     "- a\n", at(0, 0), at(0, 0), 0, false, 0},
};

TEST(RichEditingSessions, EndAsScriptedAndUndoToTheirStart) {
  for (const Session& s : kSessions) {
    SCOPED_TRACE(s.name);
    RichEditorRef ed = newRichEditor(s.start);
    // Read back from the editor and not taken from s.start, so the undone state is compared with
    // the same written form.
    const std::string startMarkdown = richEditorMarkdown(*ed);
    s.calls(*ed);
    const std::string endMarkdown = richEditorMarkdown(*ed);
    EXPECT_EQ(endMarkdown, s.markdown);
    EXPECT_EQ(ed->caret, s.caret);
    EXPECT_EQ(ed->anchor, s.anchor);
    EXPECT_EQ(ed->version, s.version);
    EXPECT_EQ(ed->changed, s.changed);
    EXPECT_EQ(ed->undo.size(), s.undoSteps);
    // Kept now because undoing moves both; redo has to bring them back exactly.
    const RichPos endCaret = ed->caret, endAnchor = ed->anchor;
    // The positions of the start are those the first command found.
    const RichPos startCaret = s.undoSteps ? ed->undo.front().caret : endCaret;
    // A session without steps skips the undo loop, so its end positions must simply stay in place.
    const RichPos startAnchor = s.undoSteps ? ed->undo.front().anchor : endAnchor;
    while (canRichUndo(*ed)) richUndo(*ed);
    EXPECT_EQ(richEditorMarkdown(*ed), startMarkdown);
    EXPECT_EQ(ed->caret, startCaret);
    EXPECT_EQ(ed->anchor, startAnchor);
    while (canRichRedo(*ed)) richRedo(*ed);
    EXPECT_EQ(richEditorMarkdown(*ed), endMarkdown);
    EXPECT_EQ(ed->caret, endCaret);
    EXPECT_EQ(ed->anchor, endAnchor);
  }
}

TEST(RichEditingSessions, StyleAndLinkQueries) {
  // The text reads "abc xy": "x" is at 4 and "y" at 5, so offset 5 lies between the links and 6 is
  // the end.
  RichEditorRef ed = newRichEditor("a**b**c [x](u1)[y](u2)\n");
  select(*ed, at(0, 0), at(0, 3));
  // With "b" alone bold the style doesn't count as active; the whole selection has to carry it.
  EXPECT_FALSE(isRichStyleActive(*ed, 0));
  toggleRichStyle(*ed, 0);
  EXPECT_TRUE(isRichStyleActive(*ed, 0));
  // Between two links the second wins; at the very end the link before the caret.
  setRichCaret(*ed, at(0, 5), false);
  EXPECT_EQ(richLinkAtCaret(*ed).url, "u2");
  setRichCaret(*ed, at(0, 6), false);
  EXPECT_EQ(richLinkAtCaret(*ed).url, "u2");
  setRichCaret(*ed, at(0, 2), false);
  EXPECT_EQ(richLinkAtCaret(*ed), RichLink{});
  // No link touches offset 2, and a start of -1 is how the run query says so.
  EXPECT_EQ(richLinkRunAtCaret(*ed).start, -1);
  // A pending style shows at once and lasts until the caret moves.
  toggleRichStyle(*ed, 1);
  EXPECT_TRUE(isRichStyleActive(*ed, 1));
  EXPECT_EQ(ed->lastEdit, RichEditKind::ekNone);
  setRichCaret(*ed, at(0, 1), false);
  EXPECT_FALSE(isRichStyleActive(*ed, 1));
  EXPECT_EQ(richParagraphStyle(*ed), 0);
}

TEST(RichEditingSessions, PositionsOutsideTheDocumentRaise) {
  RichEditorRef ed = newRichEditor("ab\n");
  EXPECT_THROW(toggleTaskChecked(*ed, 3), IndexError);
  EXPECT_THROW(deleteRichRange(*ed, at(0, 0), at(0, 9)), IndexError);
  // Set straight in the field, so that insertRichText itself meets a block that doesn't exist.
  ed->caret = at(4, 0);
  EXPECT_THROW(insertRichText(*ed, "x", 0, 0), IndexError);
  // The failed calls must leave the text as it was, not partly changed.
  EXPECT_EQ(richEditorMarkdown(*ed), "ab\n");
}

}  // namespace
}  // namespace torlen
