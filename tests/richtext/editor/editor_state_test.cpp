/*
 * Checks the state beneath the editor's commands: positions and word ranges, the text of a
 * selection, the undo and redo steps with the memory they take, and the repair of malformed
 * documents. Tests that change a document directly put pushRichUndo before the change and
 * finishRichEdit after it, as a command would. Undo and redo are compared with the Markdown
 * recorded for each state, and the byte total kept by the editor with a fresh sum over its steps.
 * The repair tests build blocks by hand, run normalizeRichDoc on them in place and check the
 * result against fixed values or a set of invariants.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/errors.h"
#include "richtext/editor/editor.h"

namespace torlen {
namespace {

// Depth and path are stored as given, without the parser, so a test can build blocks that break
// the rules and leave them to normalizeRichDoc.
RichBlockRef plainBlock(const char* text, std::int64_t depth = 0,
                        std::vector<ListLevel> path = {}) {
  auto b = std::make_shared<RichBlock>();
  b->text = richTextFromString(text, 0, 0);
  b->quoteDepth = depth;
  b->listPath = std::move(path);
  return b;
}

TEST(RichEditorState, NewEditorAndPositions) {
  RichEditorRef ed = newRichEditor("");
  // Even empty Markdown gives one paragraph, so that the caret has a block to stand in.
  ASSERT_EQ(ed->doc->blocks.size(), 1u);
  EXPECT_EQ(ed->doc->blocks[0]->kind, RichBlockKind::rbParagraph);
  EXPECT_EQ(ed->caret, (RichPos{}));
  EXPECT_EQ(ed->goalX, -1);
  EXPECT_EQ(ed->version, 0);
  EXPECT_FALSE(ed->changed);

  RichEditorRef t = newRichEditor("x\n\n| a | b | c |\n|---|---|---|\n| d | e | fg |\n");
  // The end is in the last cell of the last row: block 1, row 1, cell 2, behind the two letters of
  // "fg".
  EXPECT_EQ(richDocEnd(*t->doc), richPos(1, 2, 1, 2));
  // Each part is brought into range by itself: block 7 to 1, row 9 to 1, cell 9 to 2 and offset 99
  // to 2.
  EXPECT_EQ(clampRichPos(*t->doc, richPos(7, 99, 9, 9)), richPos(1, 2, 1, 2));
  // A paragraph has no cells, so row and cell go back to 0 while offset 5 becomes 1, the length of
  // "x".
  EXPECT_EQ(clampRichPos(*t->doc, richPos(0, 5, 3, 3)), richPos(0, 1));
  EXPECT_EQ(richDocEnd(*newRichEditor("a\n\n***\n")->doc), richPos(1, 0));

  const RichDocRef words = richDocFromMarkdown("foo_bar1 baz  x");
  using Range = std::pair<std::int64_t, std::int64_t>;
  // Underscore and digit belong to the word, which covers offsets 0 to 8 with the end left out.
  EXPECT_EQ(wordRangeAt(*words, richPos(0, 2)), Range(0, 8));
  // Offset 8 is the space right after the word; with a word on its left, that word is taken.
  EXPECT_EQ(wordRangeAt(*words, richPos(0, 8)), Range(0, 8));
  EXPECT_EQ(wordRangeAt(*words, richPos(0, 9)), Range(9, 12));
  // Between two spaces there is no word on either side, so the range is the one character at 13.
  EXPECT_EQ(wordRangeAt(*words, richPos(0, 13)), Range(13, 14));
  // The first rune is an accented letter, the second an em dash.
  EXPECT_TRUE(isWordRune(0xE9));
  EXPECT_FALSE(isWordRune(0x2014));

  const RichDocRef styled = richDocFromMarkdown("**`a` b**\n\nxy*z*\n\n```\nq\n```\n");
  // At the start there is no character to the left, so the first one counts, but without its code
  // style: bold remains of bold code.
  EXPECT_EQ(richStyleAt(*styled, richPos(0, 0)), rsBold);
  // At the end the character to the left, the italic "z", decides.
  EXPECT_EQ(richStyleAt(*styled, richPos(1, 3)), rsItalic);
  EXPECT_EQ(richStyleAt(*styled, richPos(2, 1)), 0);
}

TEST(RichEditorState, SelectionSpansAndPlainText) {
  RichEditorRef ed = newRichEditor("abcd\n\nefgh\n\n***\n\n| a | b |\n|---|---|\n| c | d |\n");
  setRichCaret(*ed, richPos(0, 2), false);
  setRichCaret(*ed, richPos(1, 2), true);
  EXPECT_EQ(selectedRichPlainText(*ed), "cd\nef");
  setRichCaret(*ed, richPos(3, 0, 0, 1), false);
  setRichCaret(*ed, richPos(3, 1, 1, 0), true);
  // Cells are taken in reading order: from the last cell of row 0 to the first of row 1, one line
  // of text for each.
  EXPECT_EQ(selectedRichPlainText(*ed), "b\nc");
  EXPECT_EQ(richSelectionSpans(*ed).size(), 2u);
  setRichCaret(*ed, richPos(2, 0), false);
  // A collapsed selection covers no text and gives no spans, whatever block it is in.
  EXPECT_TRUE(richSelectionSpans(*ed).empty());
  // A backwards selection gives the same spans.
  setRichCaret(*ed, richPos(1, 2), false);
  setRichCaret(*ed, richPos(0, 2), true);
  // The caret now lies before the anchor, yet start and end come out in document order.
  EXPECT_EQ(richSelStart(*ed), richPos(0, 2));
  EXPECT_EQ(selectedBlocks(*ed), (std::vector<std::int64_t>{0, 1}));
}

TEST(RichEditorState, UndoKeepsTwoHundredStepsAndMergesKeystrokes) {
  RichEditorRef ed = newRichEditor("a");
  for (int i = 0; i < 201; ++i) {
    pushRichUndo(*ed, RichEditKind::ekOther);
    // Changes the block directly, which is why the step has to be pushed before and the edit
    // finished after.
    ed->doc->blocks[0]->text.push_back({'x', 0, 0});
    finishRichEdit(*ed);
  }
  EXPECT_EQ(ed->undo.size(), kRichUndoLimit);
  // The first state ("a") is gone: the oldest step brings back one x.
  for (std::size_t i = 0; i < kRichUndoLimit; ++i) richUndo(*ed);
  EXPECT_FALSE(canRichUndo(*ed));
  // The text had 201 letters added and 200 steps were undone, so one "x" stays behind the "a".
  EXPECT_EQ(richTextToString(ed->doc->blocks[0]->text), "ax");

  RichEditorRef m = newRichEditor("a");
  pushRichUndoMerged(*m, RichEditKind::ekTyping);
  pushRichUndoMerged(*m, RichEditKind::ekTyping);
  EXPECT_EQ(m->undo.size(), 1u);
  setRichCaret(*m, richPos(0, 1), false);
  // The caret move ended the run, so this is step 2. The change to deleting makes step 3, and the
  // two ekOther pushes make 4 and 5, as that kind doesn't merge even with itself.
  pushRichUndoMerged(*m, RichEditKind::ekTyping);
  pushRichUndoMerged(*m, RichEditKind::ekDeleting);
  pushRichUndoMerged(*m, RichEditKind::ekOther);
  pushRichUndoMerged(*m, RichEditKind::ekOther);
  EXPECT_EQ(m->undo.size(), 5u);

  RichEditorRef u = newRichEditor("a");
  richUndo(*u);
  // Undo with nothing to undo does nothing and must not raise the version.
  EXPECT_EQ(u->version, 0);
  pushRichUndo(*u, RichEditKind::ekOther);
  insertRichText(*u, "b", 0, 0);
  finishRichEdit(*u);
  richUndo(*u);
  richRedo(*u);
  // The edit, the undo and the redo count one each: the version moves on with each change of the
  // document and doesn't go back when a state returns.
  EXPECT_EQ(u->version, 3);
  EXPECT_EQ(richEditorMarkdown(*u), "ba\n");
  richUndo(*u);
  pushRichUndo(*u, RichEditKind::ekOther);
  // Pushing the step is enough to drop the redo steps; no text has been changed yet.
  EXPECT_FALSE(canRichRedo(*u));

  u->version = std::numeric_limits<std::int64_t>::max();
  // At the largest value another increment would overflow a signed integer, which is undefined in
  // C++, so the editor has to raise instead.
  EXPECT_THROW(finishRichEdit(*u), OverflowError);
}

// Counts block text but not table cells, which is enough for the notes of plain paragraphs it is
// used on.
std::int64_t charCount(const RichDoc& doc) {
  std::int64_t n = 0;
  for (const RichBlockRef& b : doc.blocks) n += static_cast<std::int64_t>(b->text.size());
  return n;
}

// The characters of the text at pos from its offset on, as many as wanted.
std::string charsAt(const RichDoc& doc, const RichPos& pos, std::size_t count) {
  const RichText& text = richTextAt(doc, pos);
  const auto from = static_cast<std::size_t>(pos.offset);
  // Both ends are held within the text, so a place near or past the end gives a shorter or empty
  // string instead of an invalid range.
  const RichText part(
      text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())),
      text.begin() + static_cast<std::ptrdiff_t>(std::min(from + count, text.size())));
  return richTextToString(part);
}

// Adds up the steps of both lists, because undoBytes covers undo and redo together. A step that
// moves between them must not change what the two figures have in common.
std::int64_t stepBytes(const RichEditor& ed) {
  std::int64_t bytes = 0;
  for (const RichUndoStep& s : ed.undo) bytes += s.bytes;
  for (const RichUndoStep& s : ed.redo) bytes += s.bytes;
  return bytes;
}

TEST(RichEditorState, AHundredTypingRunsInAMegabyteNoteAreAllUndone) {
  // A 1 MB note as one paragraph and as a thousand: 120 runs of typing, each at another place,
  // keep only what they changed, so every one is undone and redone within 64 MiB.
  std::string paragraphs;
  // A paragraph of 1022 letters and its blank line make 1024 bytes, so the thousand come to about
  // 1 MB.
  for (int i = 0; i < 1000; ++i) paragraphs += std::string(1022, 'p') + "\n\n";
  for (const std::string& note : {std::string(1 << 20, 'n'), paragraphs}) {
    RichEditorRef ed = newRichEditor(note);
    const std::string before = richEditorMarkdown(*ed);
    const std::int64_t chars = charCount(*ed->doc);
    const auto blocks = static_cast<std::int64_t>(ed->doc->blocks.size());
    constexpr int kRuns = 120;
    std::vector<RichPos> places;
    for (int run = 0; run < kRuns; ++run) {
      // In the single paragraph the places are 7 apart and each run adds 5 letters, so a later run
      // starts behind the earlier words and splits none. With a thousand blocks, the factor 37
      // puts the 120 runs in different blocks.
      places.push_back(richPos(run * 37 % blocks, run * 7 % 1000));
      // Ends the run before, so each pass through the loop gives exactly one step.
      setRichCaret(*ed, places.back(), false);
      typeRichText(*ed, "word");
      typeRichText(*ed, "s");  // the same run
    }
    const std::string after = richEditorMarkdown(*ed);
    ASSERT_EQ(ed->undo.size(), static_cast<std::size_t>(kRuns));
    EXPECT_EQ(stepBytes(*ed), ed->undoBytes);
    EXPECT_LE(ed->undoBytes, kRichUndoBytes);
    std::printf(
        "%lld blocks: %d typing runs undoable, %.1f MiB of undo kept (the newest step's "
        "whole document %.1f MiB of it)\n",
        static_cast<long long>(blocks), kRuns, ed->undoBytes / 1048576.0,
        ed->undo.back().bytes / 1048576.0);
    // Steps come back newest first, so run k is undone while the runs before it are still in the
    // text: their words must be there until their own turn.
    for (int k = kRuns; k > 0; --k) {
      const RichPos& place = places[static_cast<std::size_t>(k - 1)];
      ASSERT_EQ(charsAt(*ed->doc, place, 5), "words") << k;
      richUndo(*ed);
      // Each run typed "word" and "s", five characters, which have to go together.
      ASSERT_EQ(charCount(*ed->doc), chars + 5 * (k - 1)) << k;
      ASSERT_NE(charsAt(*ed->doc, place, 5), "words") << k;
    }
    EXPECT_FALSE(canRichUndo(*ed));
    EXPECT_EQ(richEditorMarkdown(*ed), before);
    EXPECT_LE(ed->undoBytes, std::int64_t{1} << 20);  // every step holds only its change now
    for (int k = 1; k <= kRuns; ++k) {
      richRedo(*ed);
      ASSERT_EQ(charCount(*ed->doc), chars + 5 * k) << k;
    }
    EXPECT_EQ(richEditorMarkdown(*ed), after);
    EXPECT_EQ(stepBytes(*ed), ed->undoBytes);
  }
}

TEST(RichEditorState, UndoAndRedoOfEveryKindOfEditBringBackEachState) {
  // Edits that add, join and remove blocks, bring links and change one text, each undone and
  // redone against the Markdown that state was written as.
  RichEditorRef ed =
      newRichEditor("# Title\n\nfirst [link](u)\n\n- a\n- b\n\n| x | y |\n|---|---|\n| 1 | 2 |\n");
  // states[k] is the Markdown after k edits, with the start at index 0, so undoing edit k must
  // give states[k - 1].
  std::vector<std::string> states{richEditorMarkdown(*ed)};
  // They run in this order on one editor, and each works on the blocks the one before left, so
  // moving one changes what the others do.
  const std::function<void()> edits[] = {
      [&] {
        setRichCaret(*ed, richPos(1, 5), false);
        typeRichText(*ed, " more");
      },
      [&] { richEnter(*ed); },
      [&] { typeRichText(*ed, "new paragraph"); },
      [&] { pasteRichMarkdown(*ed, "pasted [two](v) ![pic](p.png)\n\n```\ncode\n```\n"); },
      [&] {
        setRichCaret(*ed, richPos(0, 0), false);
        setRichCaret(*ed, richPos(3, 2), true);
        richBackspace(*ed);
      },
      [&] {
        // At the very start of a block there is no character in it to delete, so this press tests
        // a change to the block itself.
        setRichCaret(*ed, richPos(1, 0), false);
        richBackspace(*ed);
      },
      [&] {
        selectAllRich(*ed);
        setRichLink(*ed, "w", "");
      },
      [&] {
        setRichCaret(*ed, richDocEnd(*ed->doc), false);
        typeRichText(*ed, "end");
      },
  };
  for (const auto& edit : edits) {
    edit();
    states.push_back(richEditorMarkdown(*ed));
  }
  // The second round undoes steps that a redo has put back, which shows that a step survives the
  // trip in both directions.
  for (int round = 0; round < 2; ++round) {
    for (std::size_t k = states.size() - 1; k > 0; --k) {
      // Relies on one step for each edit: if two edits merged, the steps would run out before the
      // states do.
      ASSERT_TRUE(canRichUndo(*ed)) << k;
      richUndo(*ed);
      EXPECT_EQ(richEditorMarkdown(*ed), states[k - 1]) << k;
    }
    for (std::size_t k = 1; k < states.size(); ++k) {
      richRedo(*ed);
      EXPECT_EQ(richEditorMarkdown(*ed), states[k]) << k;
    }
  }
  EXPECT_EQ(stepBytes(*ed), ed->undoBytes);
  // A new edit after undoing drops the redo steps.
  richUndo(*ed);
  typeRichText(*ed, "x");
  EXPECT_FALSE(canRichRedo(*ed));
  EXPECT_EQ(stepBytes(*ed), ed->undoBytes);
}

TEST(RichEditorState, UndoMemoryStaysWithinItsBound) {
  // Each run replaces the whole 1 MB note by another, so each step keeps the whole note before
  // it (16 MiB as counted): steps go before 64 MiB, one always stays.
  RichEditorRef ed = newRichEditor("a");
  constexpr int kRuns = 7;
  for (int run = 0; run < kRuns; ++run) {
    selectAllRich(*ed);
    pasteRichMarkdown(*ed, std::string(1 << 20, static_cast<char>('a' + run)));
  }
  EXPECT_GE(ed->undo.size(), 1u);
  // The first step holds just "a", the other six a whole note each. That would be 96 MiB, so some
  // must have been dropped.
  EXPECT_LT(ed->undo.size(), static_cast<std::size_t>(kRuns));
  EXPECT_EQ(stepBytes(*ed), ed->undoBytes);
  EXPECT_LE(ed->undoBytes, kRichUndoBytes);
  // Undo and redo move steps and keep the bound too.
  for (int i = 0; i < 3; ++i) richUndo(*ed);
  EXPECT_EQ(stepBytes(*ed), ed->undoBytes);
  EXPECT_LE(ed->undoBytes, kRichUndoBytes);
  EXPECT_FALSE(ed->redo.empty());
  // The last run wrote "g", the seventh letter; three undos go back to the note of "d", which is
  // 'a' + 3.
  EXPECT_EQ(ed->doc->blocks[0]->text.at(0).rune, 'a' + kRuns - 4);
}

TEST(RichEditorState, RepairRulesAndNestingBound) {
  RichDoc doc;
  auto table = std::make_shared<RichBlock>();
  table->kind = RichBlockKind::rbTable;
  // Rows of unequal length: the short one has to be filled up to 3 cells, and the missing
  // alignments with it.
  table->rows = {RichRow(2), RichRow(3)};
  auto empty = std::make_shared<RichBlock>();
  empty->kind = RichBlockKind::rbTable;
  auto heading = plainBlock("h", -2);
  heading->kind = RichBlockKind::rbHeading;
  heading->level = 9;
  doc.blocks = {
      table,
      empty,
      heading,
      plainBlock("c", 0, {{ListKind::lkBullet, false, 5, true}}),
      plainBlock("d", 0, {{ListKind::lkBullet, false, 0, false}}),
      plainBlock("e", 1,
                 {{ListKind::lkBullet, false, 0, true}, {ListKind::lkOrdered, false, 3, false}})};
  normalizeRichDoc(doc);
  EXPECT_EQ(table->rows[0].size(), 3u);
  EXPECT_EQ(table->aligns.size(), 3u);
  EXPECT_EQ(empty->rows.size(), 1u);
  EXPECT_EQ(empty->rows[0].size(), 1u);
  EXPECT_EQ(heading->level, 6);
  EXPECT_EQ(heading->quoteDepth, 0);
  // The block before is a heading outside any list, so there is nothing to continue and the level
  // starts an item. The 5 goes too, since a start number belongs to ordered lists.
  EXPECT_EQ(doc.blocks[3]->listPath[0], (ListLevel{ListKind::lkBullet, false, 0, false}));
  // An outer level that nothing backs (another quote depth) ends the path there.
  ASSERT_EQ(doc.blocks[5]->listPath.size(), 1u);
  EXPECT_FALSE(doc.blocks[5]->listPath[0].continued);

  // Items nested one deeper each, inside three quotes.
  RichDoc deep;
  // Block i has i + 1 levels. All but the last continue the items of the block before, and the
  // last opens a new one.
  for (std::size_t i = 0; i < 40; ++i) {
    std::vector<ListLevel> path(i + 1, ListLevel{ListKind::lkBullet, false, 0, true});
    path.back().continued = false;
    deep.blocks.push_back(plainBlock("x", 3, path));
  }
  deep.blocks.push_back(plainBlock("y", 40));
  normalizeRichDoc(deep);
  for (const RichBlockRef& b : deep.blocks)
    EXPECT_LE(b->quoteDepth + static_cast<std::int64_t>(b->listPath.size()), kRichNestingLimit);
  // The bound of 32 is shared: three quotes are kept, which leaves 29 of the 40 list levels.
  EXPECT_EQ(deep.blocks[39]->listPath.size(), 29u);
  EXPECT_EQ(deep.blocks[39]->quoteDepth, 3);
  EXPECT_EQ(deep.blocks[40]->quoteDepth, 32);
  // Deeply nested text written and read back is the same document.
  const std::string written = richDocToMarkdown(deep);
  RichDocRef back = richDocFromMarkdown(written);
  normalizeRichDoc(*back);
  EXPECT_EQ(richDocToMarkdown(*back), written);
}

// The five invariants and the nesting bound.
void expectInvariants(const RichDoc& doc) {
  ASSERT_FALSE(doc.blocks.empty());
  for (std::size_t i = 0; i < doc.blocks.size(); ++i) {
    const RichBlock& b = *doc.blocks[i];
    ASSERT_GE(b.level, 1);
    ASSERT_LE(b.level, 6);
    ASSERT_GE(b.quoteDepth, 0);
    ASSERT_LE(b.quoteDepth + static_cast<std::int64_t>(b.listPath.size()), kRichNestingLimit);
    if (b.kind == RichBlockKind::rbTable) {
      ASSERT_FALSE(b.rows.empty());
      for (const RichRow& row : b.rows) ASSERT_EQ(row.size(), b.rows[0].size());
      ASSERT_GE(b.rows[0].size(), 1u);
      ASSERT_EQ(b.aligns.size(), b.rows[0].size());
    }
    for (std::size_t j = 0; j < b.listPath.size(); ++j) {
      const ListLevel& l = b.listPath[j];
      if (l.kind != ListKind::lkOrdered) {
        ASSERT_EQ(l.start, 0);
      }
      // A last level that isn't continued opens a new item and needs nothing before it. Any other
      // level must exist in the block before: for a new bullet inside a continued one, level 0 is
      // checked and level 1 is skipped.
      if (!l.continued && j + 1 == b.listPath.size()) continue;
      ASSERT_GT(i, 0u);
      const RichBlock& before = *doc.blocks[i - 1];
      ASSERT_EQ(before.quoteDepth, b.quoteDepth);
      ASSERT_GT(before.listPath.size(), j);
      // The kinds have to agree from the outermost level down to this one, as a different outer
      // list would make it another item.
      for (std::size_t k = 0; k <= j; ++k) ASSERT_EQ(before.listPath[k].kind, b.listPath[k].kind);
    }
  }
}

TEST(RichEditorState, RepairOfRandomDocumentsKeepsTheInvariantsAndIsIdempotent) {
  // The fixed seed gives the same documents on each run, so the n in a failure message can be
  // found again.
  std::mt19937 rng(165);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int n = 0; n < 10000; ++n) {
    RichDoc doc;
    // May be 0: the repair then has to supply a block, since an empty document fails the first
    // invariant.
    const int blocks = pick(0, 6);
    for (int i = 0; i < blocks; ++i) {
      auto b = std::make_shared<RichBlock>();
      b->kind = static_cast<RichBlockKind>(pick(0, 5));
      b->level = pick(-3, 9);
      // One time in four the depth may lie far out of range. Otherwise it stays between 0 and 2,
      // so that neighbours often share a depth and continued levels can hold.
      b->quoteDepth = pick(0, 3) == 0 ? pick(-4, 40) : pick(0, 2);
      const int levels = pick(0, 4) == 0 ? pick(0, 40) : pick(0, 3);
      for (int j = 0; j < levels; ++j)
        b->listPath.push_back(ListLevel{static_cast<ListKind>(pick(0, 2)), pick(0, 1) == 1,
                                        pick(-2, 5), pick(0, 1) == 1});
      if (b->kind == RichBlockKind::rbTable) {
        const int rows = pick(0, 3);
        for (int r = 0; r < rows; ++r)
          b->rows.push_back(RichRow(static_cast<std::size_t>(pick(0, 4))));
        // Sized without regard to the rows, so that alignments are often too few or too many.
        b->aligns.resize(static_cast<std::size_t>(pick(0, 5)));
      }
      doc.blocks.push_back(b);
    }
    normalizeRichDoc(doc);
    ASSERT_NO_FATAL_FAILURE(expectInvariants(doc)) << n;
    // Cloned because the repair works in place; the second pass runs on the copy and must find
    // nothing more to change.
    const RichDocRef again = cloneRichDoc(doc);
    normalizeRichDoc(*again);
    ASSERT_EQ(richDocToMarkdown(*again), richDocToMarkdown(doc)) << n;
    for (std::size_t i = 0; i < doc.blocks.size(); ++i) {
      ASSERT_EQ(again->blocks[i]->listPath, doc.blocks[i]->listPath) << n;
      ASSERT_EQ(again->blocks[i]->quoteDepth, doc.blocks[i]->quoteDepth) << n;
      ASSERT_EQ(again->blocks[i]->rows.size(), doc.blocks[i]->rows.size()) << n;
    }
  }
}

}  // namespace
}  // namespace torlen
