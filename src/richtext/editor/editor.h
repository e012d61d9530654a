#pragma once

// The editing model behind an editable rich-text view: one document with a caret and an anchor,
// a pending character style, undo and redo that keep what each step changed, and the changed
// flag and version the view reads. Every command refuses without side effects when it has nothing
// to act on; otherwise it records an undo step, changes the document, sets caret and anchor and
// ends with finishRichEdit, which repairs the document and clamps both positions.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "richtext/richdoc/richdoc.h"

namespace torlen {

enum class RichEditKind : std::uint8_t { ekNone = 0, ekTyping = 1, ekDeleting = 2, ekOther = 3 };

// The state before one edit (on the redo list: after it). The newest undo step holds the whole
// document (doc) until the next step begins or it is undone; every other step holds only what
// tells its state from its neighbour's (the next newer state for an undo step, the next older
// one for a redo step): the blocks from first that stand where count blocks of the neighbour
// stand, or, when only the text of block first differs (textOnly), the characters from at that
// stand where length characters of the neighbour's text stand; and the links when they differ.
// bytes is what the step counts against the undo memory bound.
struct RichUndoStep {
  RichDocRef doc;
  RichPos caret;
  RichPos anchor;
  std::int64_t bytes = 0;
  std::int64_t first = 0;
  std::int64_t count = 0;
  std::vector<RichBlockRef> blocks;
  bool textOnly = false;
  std::int64_t at = 0;
  std::int64_t length = 0;
  RichText chars;
  bool hasLinks = false;
  std::vector<RichLink> links;
};

inline constexpr std::size_t kRichUndoLimit = 200;
// The undo and redo lists together keep at most this much, counted as richSnapshotBytes counts
// (16 bytes per character, 128 per block, 32 per table cell, and a link's texts); the oldest
// steps go first and the newest step always stays.
inline constexpr std::int64_t kRichUndoBytes = std::int64_t{64} << 20;

struct RichEditor {
  RichDocRef doc;
  RichPos caret;
  RichPos anchor;
  RichStyle pendingStyle = 0;
  bool pendingStyleSet = false;
  std::vector<RichUndoStep> undo;  // oldest first
  std::vector<RichUndoStep> redo;  // most recently undone last
  RichEditKind lastEdit = RichEditKind::ekNone;
  bool changed = false;
  std::int64_t version = 0;
  double goalX = -1;
  std::int64_t undoBytes = 0;  // of both lists
};
using RichEditorRef = std::shared_ptr<RichEditor>;

// The characters start up to stop of the text at pos.
struct RichSpan {
  RichPos pos;
  std::int64_t start = 0;
  std::int64_t stop = 0;
};

// ---- Creation and lifetime ----
// An empty text gives one empty paragraph; the document is repaired.
RichEditorRef newRichEditor(std::string_view markdown);
inline void destroyRichEditor(RichEditorRef& ed) { ed.reset(); }
inline RichEditorRef copyRichEditor(const RichEditorRef& ed) { return ed; }
inline void sinkRichEditor(RichEditorRef& dst, RichEditorRef src) { dst = std::move(src); }
inline void sinkRichDoc(RichDocRef& dst, RichDocRef src) { dst = std::move(src); }
RichDocRef newBlankRichDoc();
std::string richEditorMarkdown(const RichEditor& ed, RichMarkdownCache* cache = nullptr);
RichDocRef cloneRichDoc(const RichDoc& doc);
// 16 bytes per character, 128 per block and 32 per table cell.
std::int64_t richSnapshotBytes(const RichDoc& doc);

// ---- Positions ----
std::int64_t richTextLen(const RichDoc& doc, const RichPos& pos);
RichPos clampRichPos(const RichDoc& doc, const RichPos& pos);
RichPos richDocEnd(const RichDoc& doc);
bool isWordRune(std::int32_t rune);
// The word at pos, or the single character there when it starts no word; (0, 0) without text.
std::pair<std::int64_t, std::int64_t> wordRangeAt(const RichDoc& doc, const RichPos& pos);
// Code and HTML blocks, whose text carries no styles or links.
bool isVerbatimBlock(const RichBlock& block);
// Every kind but paragraph and heading.
bool isBlockObject(const RichBlock& block);

// ---- Caret and selection ----
bool hasRichSelection(const RichEditor& ed);
RichPos richSelStart(const RichEditor& ed);
RichPos richSelEnd(const RichEditor& ed);
std::vector<std::int64_t> selectedBlocks(const RichEditor& ed);
// One span per text block or cell the selection touches; one empty span at the caret without
// a selection (none on a rule).
std::vector<RichSpan> richSelectionSpans(const RichEditor& ed);
std::string selectedRichPlainText(const RichEditor& ed);
void setRichCaret(RichEditor& ed, const RichPos& pos, bool extend);
// The style text typed at pos takes.
RichStyle richStyleAt(const RichDoc& doc, const RichPos& pos);
void resetPendingStyle(RichEditor& ed);

// ---- Undo ----
void pushRichUndo(RichEditor& ed, RichEditKind kind);
// Keystrokes of one kind after each other make one step.
void pushRichUndoMerged(RichEditor& ed, RichEditKind kind);
void richUndo(RichEditor& ed);
void richRedo(RichEditor& ed);
bool canRichUndo(const RichEditor& ed);
bool canRichRedo(const RichEditor& ed);
// Raises OverflowError when the version would pass its maximum.
void finishRichEdit(RichEditor& ed);
// Restores the invariants every command relies on: at least one block, levels 1..6, depths at
// least 0, rectangular tables, starts only on ordered levels, continued levels backed by the
// block before, and at most 32 quotes and list levels around a block.
void normalizeRichDoc(RichDoc& doc);
inline constexpr std::int64_t kRichNestingLimit = 32;

// ---- Deleting and inserting ----
// Deletes from..to (from not after to); caret and anchor end at from or at the start of the
// block that took its place.
void deleteRichRange(RichEditor& ed, const RichPos& from, const RichPos& to);
// Inserts UTF-8 text at the caret with one style and link; the caret ends after it.
void insertRichText(RichEditor& ed, std::string_view text, RichStyle style, std::int64_t link);
// The "Image..." command: the selection is replaced by a picture.
void insertRichImage(RichEditor& ed, const std::string& url, const std::string& alt);

// ---- Character styles and links (styles by bit number: 0 bold, 1 italic, 2 strike, 3 code) --
bool isRichStyleActive(const RichEditor& ed, int bit);
void toggleRichStyle(RichEditor& ed, int bit);
// Links the selection, edits or removes the link at the caret, or inserts url as a new link.
void setRichLink(RichEditor& ed, const std::string& url, const std::string& title);
// The run of one link around the caret; start = stop = -1 when there is none.
RichSpan richLinkRunAtCaret(const RichEditor& ed);
RichLink richLinkAtCaret(const RichEditor& ed);

// ---- Paragraph styles, lists, quotes and task boxes ----
// 0 paragraph, 1..6 heading, 7 code block.
int richParagraphStyle(const RichEditor& ed);
void setRichParagraphStyle(RichEditor& ed, int style);
void toggleRichList(RichEditor& ed, ListKind kind);
void outdentRich(RichEditor& ed);
void indentRich(RichEditor& ed);
bool canIndentRich(const RichEditor& ed);
void toggleRichQuote(RichEditor& ed);
// Raises IndexError for a block that does not exist.
void toggleTaskChecked(RichEditor& ed, std::int64_t block);

// ---- Inserting blocks and editing tables (table commands do nothing outside a table) ----
// Puts a block in at the caret, splitting a paragraph or heading; no undo step of its own.
void insertRichBlock(RichEditor& ed, RichBlockRef block);
void insertRichRule(RichEditor& ed);
void insertRichTable(RichEditor& ed, std::int64_t rows, std::int64_t cols);
void insertParagraphAt(RichEditor& ed, std::int64_t index);
// The caret's block when it is a table, else none.
RichBlockRef richTableAtCaret(const RichEditor& ed);
void insertTableRow(RichEditor& ed, bool below);
void insertTableColumn(RichEditor& ed, bool right);
void deleteTableRow(RichEditor& ed);
void deleteTableColumn(RichEditor& ed);
void setColumnAlign(RichEditor& ed, MdAlign align);

// ---- Typing and Markdown shortcuts ----
// Typed text at the caret; a run of keystrokes is one undo step, and Markdown typed by habit
// ("## ", "- ", "1. ", "[x] ", "> ", "**bold**", "*italic*", "~~struck~~", "`code`") turns into
// structure as its last character is typed.
void typeRichText(RichEditor& ed, std::string_view text);
// The link that text typed at pos joins: only strictly inside a link; 0 for none.
std::int64_t typingLinkAt(const RichDoc& doc, const RichPos& pos);
void applyMarkdownShortcut(RichEditor& ed);
void insertRichLineBreak(RichEditor& ed);

// ---- Copy and paste as Markdown ----
RichDocRef copyRichRange(const RichEditor& ed, const RichPos& from, const RichPos& to);
// The selection as Markdown; "" without a selection.
std::string selectedRichMarkdown(const RichEditor& ed);
// Replaces the selection by the Markdown text, merged into the document at the caret.
void pasteRichMarkdown(RichEditor& ed, std::string_view text);

// ---- Caret moves, select all and deleting ----
void selectAllRich(RichEditor& ed);
RichPos richPosLeft(const RichDoc& doc, const RichPos& pos);
RichPos richPosRight(const RichDoc& doc, const RichPos& pos);
RichPos richWordLeft(const RichDoc& doc, const RichPos& pos);
RichPos richWordRight(const RichDoc& doc, const RichPos& pos);
// False, and nothing done, without a selection.
bool deleteRichSelection(RichEditor& ed);
// Backspace and Delete: characters first; at a block's edge structure comes apart step by
// step before blocks join.
void richBackspace(RichEditor& ed);
void richDeleteForward(RichEditor& ed);

// ---- Enter and Tab ----
void richEnter(RichEditor& ed);
// To the next or previous cell; Tab from the last cell adds a row. Nothing outside tables.
void richTableTab(RichEditor& ed, bool backwards);

}  // namespace torlen
