// Keys, blocks, tables and the clipboard's Markdown, run as calls on an editor made from
// Markdown: each case gives the expected Markdown, caret and undo steps.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "richtext/editor/editor.h"

namespace torlen {
namespace {

// Row and cell come last and default to 0, so text blocks need only a block and an offset. Offsets
// count characters of the text without its Markdown markers: after typing "**word**x" the caret is
// at 5.
RichPos pos(std::int64_t block, std::int64_t offset, std::int64_t row = 0, std::int64_t cell = 0) {
  return richPos(block, offset, row, cell);
}

// One typeRichText call per code point, as the widget sends them.
void typeKeys(RichEditor& ed, std::string_view keys) {
  // The lead byte gives the length of the code point: 0xC3, for example, starts one of two bytes.
  // The keys must be valid UTF-8, because a stray continuation byte would be sent alone as one
  // character.
  std::size_t i = 0;
  while (i < keys.size()) {
    std::size_t n = 1;
    const auto lead = static_cast<unsigned char>(keys[i]);
    if (lead >= 0xF0)
      n = 4;
    else if (lead >= 0xE0)
      n = 3;
    else if (lead >= 0xC0)
      n = 2;
    // Sending single characters matters, because the shortcuts react to the key that completes
    // them: "## " becomes a heading only when its blank arrives.
    typeRichText(ed, keys.substr(i, n));
    i += n;
  }
}

// One row of the table below: the editor is made from start, the caret is set, keys runs, and the
// last three fields are compared with the editor.
struct KeyCase {
  const char* name;
  const char* start;
  RichPos caret;
  std::function<void(RichEditor&)> keys;
  // Written in the editor's own output form, not as the start was typed: "|---|" comes back as "|
  // --- |", and characters that would read as markers are escaped.
  const char* markdown;
  RichPos endCaret;
  // The number of entries on the undo stack after keys has run. Typing in a row shares one entry
  // and so do deletions in a row, so "abc" followed by three deletions gives 2. Calls that change
  // nothing give 0.
  std::size_t undoSteps;
};

// The lambda keeps only the pointer, so the text must outlive it; the table passes string
// literals, which do.
auto typed(const char* keys) {
  return [keys](RichEditor& ed) { typeKeys(ed, keys); };
}

// The caret can lie beyond the text that the Markdown shows, since a blank at a paragraph's end
// stays in the document but is not written out: "####### " ends at offset 8 although only seven
// signs appear. An empty paragraph between blocks is written as "&nbsp;". The cases that need a
// truly empty paragraph start from that entity and clear the block's text directly, which adds no
// undo entry.
const KeyCase kKeyCases[] = {
    {"two number signs make a heading", "", pos(0, 0), typed("## "), "##\n", pos(0, 0), 1},
    {"seven number signs stay text", "", pos(0, 0), typed("####### "), "\\#######\n", pos(0, 8), 1},
    {"a heading prefix keeps the text after it", "title", pos(0, 0), typed("# "), "# title\n", pos(0, 0), 1},
    {"a prefix after text is text", "", pos(0, 0), typed("a# "), "a#\n", pos(0, 3), 1},
    {"a dash in a bullet item nests it", "- a\n- b", pos(1, 0), typed("- "), "- a\n- - b\n", pos(1, 0), 1},
    {"one and a parenthesis start at 1", "", pos(0, 0), typed("1) x"), "1. x\n", pos(0, 1), 1},
    {"zero starts at 1", "", pos(0, 0), typed("0. x"), "1. x\n", pos(0, 1), 1},
    {"twelve", "", pos(0, 0), typed("12. x"), "12. x\n", pos(0, 1), 1},
    {"ten digits give no list", "", pos(0, 0), typed("1234567890. "), "1234567890.\n", pos(0, 12), 1},
    {"a box ticks the first paragraph of an item", "- a", pos(0, 0), typed("[x] "), "- [x] a\n", pos(0, 0), 1},
    {"a box outside a list is text", "a", pos(0, 0), typed("[x] "), "\\[x\\] a\n", pos(0, 4), 1},
    {"quote twice", "", pos(0, 0), typed("> > q"), "> > q\n", pos(0, 1), 1},
    {"bold word then a plain letter", "", pos(0, 0), typed("**word**x"), "**word**x\n", pos(0, 5), 1},
    {"bold half closed waits", "", pos(0, 0), typed("**word*"), "\\*\\*word\\*\n", pos(0, 7), 1},
    {"italic right after a letter", "", pos(0, 0), typed("a*b*"), "a*b*\n", pos(0, 2), 1},
    {"underscores after a letter stay", "", pos(0, 0), typed("a_b_"), "a\\_b\\_\n", pos(0, 4), 1},
    {"underscores after a blank make italic", "", pos(0, 0), typed("a _b_"), "a *b*\n", pos(0, 3), 1},
    {"content starting with a blank is left", "", pos(0, 0), typed("** a**"), "\\*\\* a\\*\\*\n", pos(0, 6), 1},
    {"backticks make code", "", pos(0, 0), typed("`c`"), "`c`\n", pos(0, 1), 1},
    {"strike", "", pos(0, 0), typed("~~s~~"), "~~s~~\n", pos(0, 1), 1},
    {"inline markers in a heading", "# h", pos(0, 1), typed(" *i*"), "# h *i*\n", pos(0, 3), 1},
    {"code block types literally", "```\nx\n```", pos(0, 1), typed(" **b**"), "```\nx **b**\n```\n", pos(0, 7), 1},
    {"typing inside a link extends it", "[ab](u)", pos(0, 1), typed("x"), "[axb](u)\n", pos(0, 2), 1},
    {"typing at a link's end does not", "[ab](u)", pos(0, 2), typed("x"), "[ab](u)x\n", pos(0, 3), 1},
    {"shift+enter in a cell gives a blank", "| a |\n|---|", pos(0, 1, 0, 0),
     [](RichEditor& ed) { insertRichLineBreak(ed); typeKeys(ed, "b"); }, "| a b |\n| --- |\n", pos(0, 3, 0, 0), 1},
    {"backspace three times at a second-level item", "- a\n  - b", pos(1, 0),
     [](RichEditor& ed) { richBackspace(ed); richBackspace(ed); richBackspace(ed); }, "- ab\n", pos(0, 1), 3},
    {"backspace on a heading, then a join", "a\n\n# h", pos(1, 0),
     [](RichEditor& ed) { richBackspace(ed); richBackspace(ed); }, "ah\n", pos(0, 1), 2},
    {"backspace after code drops styles", "```\nc\n```\n\n**b**", pos(1, 0), [](RichEditor& ed) { richBackspace(ed); },
     "```\ncb\n```\n", pos(0, 1), 1},
    {"backspace in an empty paragraph after a table", "| a |\n|---|\n\n&nbsp;", pos(1, 0),
     [](RichEditor& ed) { ed.doc->blocks[1]->text.clear(); richBackspace(ed); }, "| a |\n| --- |\n", pos(0, 1, 0, 0), 1},
    {"backspace after a rule removes it", "***\n\nb", pos(1, 0), [](RichEditor& ed) { richBackspace(ed); }, "b\n", pos(0, 0), 1},
    {"backspace at a cell's start moves", "| a | b |\n|---|---|", pos(0, 0, 0, 1), [](RichEditor& ed) { richBackspace(ed); },
     "| a | b |\n| --- | --- |\n", pos(0, 1, 0, 0), 1},
    {"typed then deleted is two steps", "", pos(0, 0),
     [](RichEditor& ed) { typeKeys(ed, "abc"); richBackspace(ed); richBackspace(ed); richDeleteForward(ed); }, "a\n", pos(0, 1), 2},
    {"delete before a table removes an empty paragraph", "&nbsp;\n\n| a |\n|---|", pos(0, 0),
     [](RichEditor& ed) { ed.doc->blocks[0]->text.clear(); richDeleteForward(ed); }, "| a |\n| --- |\n", pos(0, 0, 0, 0), 1},
    {"delete joins the next paragraph", "a\n\nb", pos(0, 1), [](RichEditor& ed) { richDeleteForward(ed); }, "ab\n", pos(0, 1), 1},
    {"enter on an empty item leaves the list", "- a\n-", pos(1, 0), [](RichEditor& ed) { richEnter(ed); }, "- a\n", pos(1, 0), 1},
    {"enter on an empty nested item goes out one level", "- a\n  - x", pos(1, 1), [](RichEditor& ed) { richBackspace(ed); richEnter(ed); }, "- a\n-\n", pos(1, 0), 2},
    {"enter twice at the end of code leaves it", "```\nx\n```", pos(0, 1),
     [](RichEditor& ed) { richEnter(ed); richEnter(ed); typeKeys(ed, "p"); }, "```\nx\n```\n\np\n", pos(1, 1), 3},
    {"enter after a fence opens code", "\\`\\`\\`py", pos(0, 5), [](RichEditor& ed) { richEnter(ed); typeKeys(ed, "x"); },
     "```py\nx\n```\n", pos(0, 1), 2},
    {"enter after stars makes a rule", " *** ", pos(0, 5), [](RichEditor& ed) { richEnter(ed); }, "***\n", pos(1, 0), 1},
    {"enter splits an ordered item", "5. ab", pos(0, 1), [](RichEditor& ed) { richEnter(ed); }, "5. a\n6. b\n", pos(1, 0), 1},
    {"enter in a task item unticks the new one", "- [x] ab", pos(0, 1), [](RichEditor& ed) { richEnter(ed); },
     "- [x] a\n- [ ] b\n", pos(1, 0), 1},
    {"enter at a heading's start", "# h", pos(0, 0), [](RichEditor& ed) { richEnter(ed); }, "&nbsp;\n\n# h\n", pos(1, 0), 1},
    {"enter in a quote's empty paragraph", "> a\n>\n> b", pos(0, 1),
     [](RichEditor& ed) { richEnter(ed); richEnter(ed); }, "> a\n\n&nbsp;\n\n> b\n", pos(1, 0), 2},
    {"enter in the last row adds one", "| a | b |\n|---|---|", pos(0, 0, 0, 1), [](RichEditor& ed) { richEnter(ed); },
     "| a | b |\n| --- | --- |\n|  |  |\n", pos(0, 0, 1, 1), 1},
    {"tab in the last cell adds a row", "| a | b |\n|---|---|", pos(0, 0, 0, 1),
     [](RichEditor& ed) { richTableTab(ed, false); typeKeys(ed, "c"); }, "| a | b |\n| --- | --- |\n| c |  |\n", pos(0, 1, 1, 0), 2},
    {"shift+tab in the first cell stays", "| ab |\n|---|", pos(0, 0, 0, 0), [](RichEditor& ed) { richTableTab(ed, true); },
     "| ab |\n| --- |\n", pos(0, 2, 0, 0), 0},
    {"italic, split, join and type on", "ab", pos(0, 1),
     [](RichEditor& ed) { typeKeys(ed, "*x*"); richEnter(ed); richBackspace(ed); typeKeys(ed, "!"); },
     "a<em>x!</em>b\n", pos(0, 3), 4},
    // Blocks and tables
    {"a rule splits a paragraph", "abcd", pos(0, 2), [](RichEditor& ed) { insertRichRule(ed); }, "ab\n\n***\n\ncd\n", pos(2, 0), 1},
    {"a rule in an empty paragraph replaces it", "", pos(0, 0), [](RichEditor& ed) { insertRichRule(ed); }, "***\n", pos(1, 0), 1},
    {"a rule before a heading", "# h", pos(0, 0), [](RichEditor& ed) { insertRichRule(ed); }, "***\n\n# h\n", pos(1, 0), 1},
    {"a table at the end", "p", pos(0, 1), [](RichEditor& ed) { insertRichTable(ed, 3, 3); },
     "p\n\n|  |  |  |\n| --- | --- | --- |\n|  |  |  |\n|  |  |  |\n", pos(1, 0, 0, 0), 1},
    {"a table in a list item continues it", "- a", pos(0, 1), [](RichEditor& ed) { insertRichTable(ed, 1, 1); },
     "- a\n\n  |  |\n  | --- |\n", pos(1, 0, 0, 0), 1},
    {"row above the header goes below it", "| h |\n|---|\n| b |", pos(0, 0, 0, 0),
     [](RichEditor& ed) { insertTableRow(ed, false); typeKeys(ed, "n"); }, "| h |\n| --- |\n| n |\n| b |\n", pos(0, 1, 1, 0), 2},
    {"column left keeps the aligns", "| a | b |\n|:-:|--:|", pos(0, 0, 0, 0), [](RichEditor& ed) { insertTableColumn(ed, false); },
     "|  | a | b |\n| --- | :-: | --: |\n", pos(0, 0, 0, 0), 1},
    {"deleting the only row leaves a paragraph", "| a |\n|---|", pos(0, 0, 0, 0), [](RichEditor& ed) { deleteTableRow(ed); }, "", pos(0, 0), 1},
    {"deleting the only column leaves a paragraph", "| a |\n|---|", pos(0, 0, 0, 0), [](RichEditor& ed) { deleteTableColumn(ed); }, "", pos(0, 0), 1},
    {"center one column", "| a | b |\n|---|---|", pos(0, 0, 0, 1), [](RichEditor& ed) { setColumnAlign(ed, MdAlign::alignCenter); },
     "| a | b |\n| --- | :-: |\n", pos(0, 0, 0, 1), 1},
    {"table buttons outside a table", "a", pos(0, 0),
     [](RichEditor& ed) {
       // All six calls run in a row on a plain paragraph, and together they must leave the text,
       // the caret and the undo stack as they were.
       insertTableRow(ed, true);
       insertTableColumn(ed, true);
       deleteTableRow(ed);
       deleteTableColumn(ed);
       setColumnAlign(ed, MdAlign::alignLeft);
       richTableTab(ed, false);
     },
     "a\n", pos(0, 0), 0},
    // Paste
    {"paste one paragraph with blanks", "ab", pos(0, 1), [](RichEditor& ed) { pasteRichMarkdown(ed, "  **x** \n"); },
     "a  **x** b\n", pos(0, 5), 1},
    {"paste only blanks", "ab", pos(0, 1), [](RichEditor& ed) { pasteRichMarkdown(ed, "  \n "); }, "a   b\n", pos(0, 4), 1},
    {"paste two paragraphs", "ab", pos(0, 1), [](RichEditor& ed) { pasteRichMarkdown(ed, "x\n\ny"); }, "ax\n\nyb\n", pos(1, 1), 1},
    {"paste a list into an empty paragraph", "", pos(0, 0), [](RichEditor& ed) { pasteRichMarkdown(ed, "- a\n- b"); },
     "- a\n- b\n", pos(1, 1), 1},
    {"paste code into a paragraph", "ab", pos(0, 1), [](RichEditor& ed) { pasteRichMarkdown(ed, "```\nc\n```"); },
     "a\n\n```\nc\n```\n\nb\n", pos(1, 1), 1},
    {"paste into code is literal", "```\nx\n```", pos(0, 1), [](RichEditor& ed) { pasteRichMarkdown(ed, "*a*\r\nb"); },
     "```\nx*a*\nb\n```\n", pos(0, 6), 1},
    {"paste two lines into a cell", "| a |\n|---|", pos(0, 1, 0, 0), [](RichEditor& ed) { pasteRichMarkdown(ed, "b\nc"); },
     "| ab c |\n| --- |\n", pos(0, 4, 0, 0), 1},
    {"paste on a rule goes after it", "***", pos(0, 0), [](RichEditor& ed) { pasteRichMarkdown(ed, "p"); }, "***\n\np\n", pos(1, 1), 1},
    {"pasted links come after the document's", "[a](1) [b](2) [c](3)", pos(0, 3),
     [](RichEditor& ed) { pasteRichMarkdown(ed, "[d](4)"); EXPECT_EQ(ed.doc->links.size(), 4u); EXPECT_EQ(ed.doc->blocks[0]->text[3].link, 4); },
     "[a](1) [b](2)[d](4) [c](3)\n", pos(0, 4), 1},
    {"a pasted picture keeps the link around it", "[a](1) b", pos(0, 2),
     [](RichEditor& ed) { pasteRichMarkdown(ed, "[![p](p.png)](2)"); },
     "[a](1) [![p](p.png)](2)b\n", pos(0, 3), 1},
};

TEST(RichEditingKeys, CasesEndAsExpectedAndOneUndoRestoresTheStart) {
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new editor, so no undo entries or caret carry over from the case before.
    RichEditorRef ed = newRichEditor(c.start);
    setRichCaret(*ed, c.caret, false);
    // Taken from the editor and not from c.start, because the start is often not in the output
    // form and could not be compared with what undo restores.
    const std::string before = richEditorMarkdown(*ed);
    c.keys(*ed);
    EXPECT_EQ(richEditorMarkdown(*ed), c.markdown);
    EXPECT_EQ(ed->caret, c.endCaret);
    EXPECT_EQ(ed->anchor, ed->caret);
    // The count has to be checked before the loop below, which empties the stack.
    EXPECT_EQ(ed->undo.size(), c.undoSteps);
    while (canRichUndo(*ed)) richUndo(*ed);
    // This holds even for the cases that clear a paragraph behind the undo stack's back, because
    // an empty paragraph and one holding "&nbsp;" give the same Markdown.
    EXPECT_EQ(richEditorMarkdown(*ed), before);
  }
}

// The run contains a bold shortcut, which replaces typed markers with a style, and blanks between
// words. Neither may start a second entry, and the one undo must stop at the "x" that was there
// before.
TEST(RichEditingKeys, OneTypedRunIsOneStep) {
  RichEditorRef ed = newRichEditor("x");
  setRichCaret(*ed, pos(0, 1), false);
  typeKeys(*ed, " **bold** and more");
  EXPECT_EQ(richEditorMarkdown(*ed), "x **bold** and more\n");
  ASSERT_EQ(ed->undo.size(), 1u);
  richUndo(*ed);
  EXPECT_EQ(richEditorMarkdown(*ed), "x\n");
}

TEST(RichEditingKeys, MovesAcrossBlocksAndCells) {
  // Block 0 is text of 10 characters, block 1 a rule, block 2 a table of two rows by two cells,
  // and block 3 the single letter z. The moves below step across each of these borders.
  const RichDocRef doc =
      richDocFromMarkdown("ab, cd  ef\n\n***\n\n| a | b |\n|---|---|\n| c | d |\n\nz");
  // From the end the caret goes to the start of "ef" at 8, and from there over both blanks to the
  // start of "cd" at 4.
  EXPECT_EQ(richWordLeft(*doc, pos(0, 10)), pos(0, 8));
  EXPECT_EQ(richWordLeft(*doc, pos(0, 8)), pos(0, 4));
  // Moving right passes the rest of the word, the comma and the blank, and stops where "cd"
  // starts.
  EXPECT_EQ(richWordRight(*doc, pos(0, 0)), pos(0, 4));
  // At the end of a block both the word move and the single step go on to the next block, here the
  // rule, whose only position used is offset 0.
  EXPECT_EQ(richWordRight(*doc, pos(0, 10)), pos(1, 0));
  EXPECT_EQ(richPosRight(*doc, pos(0, 10)), pos(1, 0));
  // Cells follow each other in reading order: left of the second row's first cell is the end of
  // the first row's last cell.
  EXPECT_EQ(richPosLeft(*doc, pos(2, 0, 1, 0)), pos(2, 1, 0, 1));
  EXPECT_EQ(richPosLeft(*doc, pos(2, 0, 0, 0)), pos(1, 0));
  // At either end of the document a move returns the position it was given.
  EXPECT_EQ(richPosLeft(*doc, pos(0, 0)), pos(0, 0));
  EXPECT_EQ(richPosRight(*doc, pos(3, 1)), pos(3, 1));
  EXPECT_EQ(richPosRight(*doc, pos(2, 1, 0, 1)), pos(2, 0, 1, 0));
  RichEditorRef ed = newRichEditor("a\n\n| a | b |\n|---|---|\n| c | dd |\n");
  selectAllRich(*ed);
  // A default RichPos is the start of the document, and the caret goes to the end of the last
  // cell, after "dd".
  EXPECT_EQ(ed->anchor, (RichPos{}));
  EXPECT_EQ(ed->caret, pos(1, 2, 1, 1));
}

TEST(RichEditingKeys, CopiesAsMarkdown) {
  RichEditorRef ed = newRichEditor(
      "a **bold** b\n\n```\nc **d**\n```\n\n# head\n\npara\n\n| x | yz |\n|---|---|\n");
  // With no selection the copy is an empty string, not the block around the caret.
  EXPECT_EQ(selectedRichMarkdown(*ed), "");
  // Passing false puts the anchor and the caret at the same place; passing true moves the caret
  // alone and so makes a selection. The pairs of calls below rely on this order.
  setRichCaret(*ed, pos(0, 2), false);
  setRichCaret(*ed, pos(0, 6), true);
  // The styled characters are at offsets 2 to 5, and the copy puts the markers back around them.
  EXPECT_EQ(selectedRichMarkdown(*ed), "**bold**");
  setRichCaret(*ed, pos(1, 2), false);
  setRichCaret(*ed, pos(1, 7), true);
  // Inside one code block the stars are ordinary characters, so offsets 2 to 7 are copied
  // literally and without a fence.
  EXPECT_EQ(selectedRichMarkdown(*ed), "**d**");
  setRichCaret(*ed, pos(2, 1), false);
  setRichCaret(*ed, pos(3, 2), true);
  // A heading that is cut at its front still copies with its "# " when the selection runs on into
  // another block.
  EXPECT_EQ(selectedRichMarkdown(*ed), "# ead\n\npa");
  setRichCaret(*ed, pos(3, 2), false);
  setRichCaret(*ed, pos(4, 1, 0, 1), true);
  // The selection ends inside the second cell, after "y", yet the copy holds the complete table.
  // Within a single cell, as in the last check, only the selected characters are copied.
  EXPECT_EQ(selectedRichMarkdown(*ed), "ra\n\n| x | yz |\n| --- | --- |");
  setRichCaret(*ed, pos(4, 0, 0, 1), false);
  setRichCaret(*ed, pos(4, 1, 0, 1), true);
  EXPECT_EQ(selectedRichMarkdown(*ed), "y");
}

// Random selections, each end between two characters that are not blanks in a paragraph or
// heading: pasting the copied Markdown back over the selection changes nothing, and one undo
// restores the state. (An end inside a code block cannot come back: deleting the selection
// joins the code's rest to the text before it, and pasted code keeps no text after it.)
TEST(RichEditingKeys, PastingTheCopyBackChangesNothing) {
  // The first document mixes styles, a link, lists, a quote, code and a picture; the second has
  // plain paragraphs only. The loop takes them in turn.
  const char* const documents[] = {
      "Some **bold** and *italic* text with `code` and a [link](http://x.org \"t\").\n\n"
      "# A heading\n\n- item one\n- item ~~two~~\n  - nested three\n\n> quoted *words* here\n\n"
      "1. first\n2. second\n\n```\ncode line\nmore\n```\n\nlast para ![pic](p.png) end\n",
      "plain words only here\n\nand a second paragraph of text\n",
  };
  // The fixed seed makes each run draw the same selections, so a failure can be repeated.
  std::mt19937 rng(166);
  int failures = 0;
  for (int n = 0; n < 1000; ++n) {
    RichEditorRef ed = newRichEditor(documents[n % 2]);
    // randomPos reads the document through this reference, and it is called only before the paste
    // changes anything.
    const RichDoc& doc = *ed->doc;
    auto randomPos = [&]() {
      // Draws again until a position fits. This ends because both documents have blocks with two
      // neighbouring characters that are not blanks.
      for (;;) {
        const auto b = std::uniform_int_distribution<std::int64_t>(
            0, static_cast<std::int64_t>(doc.blocks.size()) - 1)(rng);
        const RichBlock& block = *doc.blocks[static_cast<std::size_t>(b)];
        const RichText& t = block.text;
        if (t.size() < 2 || isBlockObject(block)) continue;
        // Offsets run from 1 to size - 1, so there is a character on both sides and the reads at o
        // - 1 and o stay in range.
        const auto o = std::uniform_int_distribution<std::int64_t>(
            1, static_cast<std::int64_t>(t.size()) - 1)(rng);
        if (isSpaceRune(t[static_cast<std::size_t>(o - 1)].rune) ||
            isSpaceRune(t[static_cast<std::size_t>(o)].rune))
          continue;
        return pos(b, o);
      }
    };
    RichPos a = randomPos(), b = randomPos();
    // Ordering the ends makes the anchor the earlier one. Equal ends select nothing and are
    // skipped, so fewer than 1000 selections may be checked.
    if (b < a) std::swap(a, b);
    if (a == b) continue;
    setRichCaret(*ed, a, false);
    setRichCaret(*ed, b, true);
    const std::string before = richEditorMarkdown(*ed);
    const std::string copied = selectedRichMarkdown(*ed);
    pasteRichMarkdown(*ed, copied);
    const std::string after = richEditorMarkdown(*ed);
    // A single undo has to take back both the removal of the selection and the insertion of the
    // copy.
    richUndo(*ed);
    // The undo must bring back the selection too, with its anchor and caret at the same ends, and
    // not just the text.
    const bool restored = richEditorMarkdown(*ed) == before && ed->anchor == a && ed->caret == b;
    // The count goes up only for a failing selection, since && stops early otherwise. Details are
    // printed for the first five, while the check after the loop reports the total.
    if ((after != before || !restored) && ++failures <= 5)
      ADD_FAILURE() << "selection " << a.block << ":" << a.offset << " to " << b.block << ":"
                    << b.offset << "\n--- copied\n"
                    << copied << "\n--- after\n"
                    << after << "--- before\n"
                    << before;
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace torlen
