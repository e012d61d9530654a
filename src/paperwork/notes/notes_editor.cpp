/*
 * Runs the notes editor for a project and its sheets: loads Markdown into a rich text editor,
 * shows it formatted or as raw Markdown, and writes edits back to the document. notesEditor drives
 * one frame: ensureNotesDoc matches the editor to the document, the text is laid out, mouse and
 * keys change it, commitNotes stores the result, and the lines are drawn from the layout that
 * input left behind. ProjectNotesState carries everything that outlives a frame, such as the
 * target, both editors, the scroll and the layout. The layout must precede hit testing, and be
 * renewed after an edit before drawing.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "base/utf8.h"
#include "dialogs/common/common.h"
#include "document/document.h"
#include "document/sheets.h"
#include "platform/platform.h"
#include "paperwork/notes/notes.h"
#include "state/app/app.h"
#include "ui/render/primitives.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Targets run from 0 to this number: 0 stands for the project's own notes and target t for the
// sheet at index t - 1. Without a document just target 0 is left.
std::int64_t sheetTotal(const AppState& app) {
  return app.doc ? static_cast<std::int64_t>(app.doc->sheetNames.size()) : 0;
}

// Target 0 becomes index -1 here, the same numbering targetNotes uses, where a negative index
// means the notes of the document itself.
std::string targetText(const AppState& app, std::int64_t target) {
  return app.doc ? notesFor(*app.doc, target - 1) : std::string();
}

// The target's notes as the document holds them, uncopied: they are compared every frame, and
// a note may be a megabyte.
std::string_view targetNotes(const AppState& app, std::int64_t target) {
  // The view points into the document's own string, so it must not be kept across a change of the
  // notes.
  if (!app.doc) return {};
  const Document& doc = *app.doc;
  const std::int64_t sheet = target - 1;
  if (sheet < 0) return doc.notes;
  // sheetNotes may be shorter than the list of sheets; a sheet past its end reads as having empty
  // notes.
  if (sheet < static_cast<std::int64_t>(doc.sheetNotes.size()))
    return doc.sheetNotes[static_cast<std::size_t>(sheet)];
  return {};
}

// Made on first use and kept in the state, so the reference a frame holds stays good while
// st.layout is not replaced.
RichLayout& editorLayout(ProjectNotesState& st) {
  if (!st.layout) st.layout = std::make_shared<RichLayout>();
  return *st.layout;
}

}  // namespace

// ---- Loading, committing and the Markdown view ----

void loadNotesDoc(AppState& app) {
  ProjectNotesState& st = app.projectNotes;
  // A target that no longer exists falls back to the project's notes: with 3 sheets, 0 to 3 stand
  // and 4 becomes 0.
  if (st.target < 0 || st.target > sheetTotal(app)) st.target = 0;
  // loadedText is the baseline ensureNotesDoc compares with the document to notice a change made
  // elsewhere, so it has to be set together with the editor.
  st.loadedText = targetText(app, st.target);
  st.editor = newRichEditor(st.loadedText);
  st.loadedFor = app.doc;
  st.loaded = app.doc != nullptr;
  // The raw view was built from the former editor's text, so it goes too; a caller that wants to
  // stay in it must build it again, as selectNotesTarget does.
  st.markdownView.reset();
}

// Called at the start of each frame. Resetting st.editor is the signal to reload, and the reload
// also drops the Markdown view.
void ensureNotesDoc(AppState& app) {
  ProjectNotesState& st = app.projectNotes;
  // The project is told apart by identity, never by address: a new project may take the
  // freed memory of the one before.
  const bool sameProject = st.loaded && !st.loadedFor.expired() && st.loadedFor.lock() == app.doc;
  if (!sameProject) {
    st.target = 0;
    st.editor.reset();
  }
  // Sheets may have been removed since the last frame. The target itself is put right in
  // loadNotesDoc.
  if (st.target > sheetTotal(app)) st.editor.reset();
  // The document's text wins over the editor's when they part, as after an undo of the
  // project that brought back older notes.
  if (st.editor && targetNotes(app, st.target) != st.loadedText) st.editor.reset();
  if (!st.editor) loadNotesDoc(app);
}

// While the Markdown view exists it is the one that takes input and gets drawn; the formatted
// editor waits behind it with the text it had when the view was opened.
RichEditor* shownNotesEditor(AppState& app) {
  ProjectNotesState& st = app.projectNotes;
  if (st.markdownView) return st.markdownView.get();
  return st.editor.get();
}

// Stores the shown editor's text under the current target, so it has to run before st.target or
// the shown editor is switched. Without a pending change it does nothing.
void commitNotes(AppState& app) {
  ProjectNotesState& st = app.projectNotes;
  RichEditor* ed = shownNotesEditor(app);
  if (!ed || !ed->changed || !app.doc) return;
  ed->changed = false;
  std::string text;
  if (st.markdownView) {
    text = markdownViewText(*st.markdownView);
  } else {
    // This changes the editor's document, so it comes before the Markdown is made from it; the
    // stored text then refers to the embedded pictures.
    embedLocalImages(app, *st.editor->doc);
    // Pictures may have become embedded ones: the next frame lays the text out again.
    st.laidOutEditor.reset();
    text = richEditorMarkdown(*st.editor, &st.markdownCache);
  }
  // An edit that ends in the same Markdown leaves the document untouched.
  if (text != notesFor(*app.doc, st.target - 1)) setNotesFor(*app.doc, st.target - 1, text);
  // Read back from the document rather than taken from text, so the next comparison in
  // ensureNotesDoc holds even if the stored form differs. Otherwise the editor would be reloaded,
  // losing caret and selection.
  st.loadedText = notesFor(*app.doc, st.target - 1);
}

void selectNotesTarget(AppState& app, std::int64_t index) {
  ProjectNotesState& st = app.projectNotes;
  // An index out of range goes to the nearest target: with 2 sheets, 5 becomes 2 and -1 becomes 0.
  index = std::clamp<std::int64_t>(index, 0, sheetTotal(app));
  if (index == st.target && st.editor) return;
  // The pending text belongs to the old target, so it is committed before st.target moves. The
  // view mode is remembered next, since loadNotesDoc clears it.
  commitNotes(app);
  const bool markdown = st.markdownView != nullptr;
  st.target = index;
  loadNotesDoc(app);
  if (markdown) st.markdownView = markdownViewDoc(richEditorMarkdown(*st.editor));
}

// Puts the whole Markdown source into a single code block, so that its characters are edited as
// they stand instead of being parsed.
RichEditorRef markdownViewDoc(std::string_view markdown) {
  RichEditorRef view = newRichEditor("");
  RichBlock& block = *view->doc->blocks.front();
  block.kind = RichBlockKind::rbCodeBlock;
  // Trailing blanks and line ends are cut so that no empty lines show at the end; markdownViewText
  // puts one newline back. "a\n\n" is shown as "a" and read back as "a\n".
  std::size_t end = markdown.size();
  while (end > 0 && (markdown[end - 1] == ' ' || markdown[end - 1] == '\n' ||
                     markdown[end - 1] == '\t' || markdown[end - 1] == '\r'))
    --end;
  block.text = richTextFromString(markdown.substr(0, end), 0, 0);
  return view;
}

// Reads the first block alone, which is why the raw view has to stay one block. Empty text stays
// empty and gets no newline, so blank notes do not turn into "\n".
std::string markdownViewText(const RichEditor& view) {
  if (view.doc->blocks.empty()) return {};
  std::string text = richTextToString(view.doc->blocks.front()->text);
  if (!text.empty()) text += "\n";
  return text;
}

void setMarkdownView(AppState& app, bool on) {
  ProjectNotesState& st = app.projectNotes;
  // Edits of the view being left go to the document first, while shownNotesEditor still returns
  // that view.
  commitNotes(app);
  if (!st.editor) return;
  if (on) {
    if (st.markdownView) return;
    st.markdownView = markdownViewDoc(richEditorMarkdown(*st.editor));
    return;
  }
  if (!st.markdownView) return;
  const std::string text = markdownViewText(*st.markdownView);
  // The formatted editor is rebuilt only when the source really differs; looking at the Markdown
  // and going back keeps the editor object with its state.
  if (text != richEditorMarkdown(*st.editor)) {
    st.editor = newRichEditor(text);
    // Marked as changed so that the commit below runs. It comes after the reset of the view,
    // because commitNotes then takes the formatted branch, embeds local pictures and stores the
    // editor's own Markdown.
    st.editor->changed = true;
  }
  st.markdownView.reset();
  commitNotes(app);
}

// ---- Layout helpers ----

const CaretLine* caretBox(const RichLayout& layout, const RichPos& pos) {
  const CaretRect caret = richCaretRect(layout.lines, pos);
  if (!caret.found || caret.line < 0 ||
      caret.line >= static_cast<std::int64_t>(layout.lines.size()))
    return nullptr;
  for (const CaretLine& box : layout.lines[static_cast<std::size_t>(caret.line)].carets) {
    if (!sameRichText(box.pos, pos)) continue;
    const std::int64_t count = static_cast<std::int64_t>(box.stops.size());
    // stops has one x for each caret place. Where the text goes on after this box, the final stop
    // is left out: a box from offset 10 with 6 stops holds 10 to 15 if it is the last, else 10 to
    // 14.
    const std::int64_t last = box.pos.offset + count - (box.last ? 1 : 2);
    // A box with one stop that is not the last would give an end before its start; the max keeps
    // its own offset inside.
    if (pos.offset >= box.pos.offset && pos.offset <= std::max(last, box.pos.offset)) return &box;
  }
  return nullptr;
}

RichPos lineStartPos(const RichLayout& layout, const RichPos& pos) {
  const CaretLine* box = caretBox(layout, pos);
  if (!box) return pos;
  // Copying pos keeps the block and whatever else places the text, so only the offset moves along
  // the line.
  RichPos out = pos;
  out.offset = box->pos.offset;
  return out;
}

RichPos lineEndPos(const RichLayout& layout, const RichDoc&, const RichPos& pos) {
  const CaretLine* box = caretBox(layout, pos);
  if (!box) return pos;
  const std::int64_t count = static_cast<std::int64_t>(box->stops.size());
  RichPos out = pos;
  // The same end as in caretBox: from offset 10 with 6 stops, 15 on the last line of the text and
  // 14 on an earlier one. With a single stop the offset stays at the start.
  out.offset = box->pos.offset + count - (box->last || count == 1 ? 1 : 2);
  return out;
}

// Gives the block index at which a click at y should open a new paragraph, or -1 where the click
// belongs to the text. With tables at 0 to 40 and 50 to 90, y 45 gives 1, y 20 gives -1 and y 100
// gives 2.
std::int64_t gapInsertIndex(const RichDoc& doc, const std::vector<RichLine>& lines, double y) {
  const std::int64_t n = static_cast<std::int64_t>(doc.blocks.size());
  // The extremes are reversed on purpose: a block that has no lines keeps its top above its bottom
  // value and is passed over below.
  std::vector<double> tops(static_cast<std::size_t>(n), 1e300),
      bottoms(static_cast<std::size_t>(n), -1e300);
  for (const RichLine& line : lines) {
    if (line.block < 0 || line.block >= n) continue;
    const auto b = static_cast<std::size_t>(line.block);
    tops[b] = std::min(tops[b], line.y);
    bottoms[b] = std::max(bottoms[b], line.y + line.height);
  }
  const auto solid = [&](std::int64_t i) {
    const RichBlock& b = *doc.blocks[static_cast<std::size_t>(i)];
    return b.kind == RichBlockKind::rbCodeBlock || b.kind == RichBlockKind::rbRule ||
           b.kind == RichBlockKind::rbTable || b.kind == RichBlockKind::rbHtml;
  };
  std::int64_t previous = -1;
  for (std::int64_t i = 0; i < n; ++i) {
    const auto b = static_cast<std::size_t>(i);
    if (tops[b] > bottoms[b]) continue;
    // A gap counts only when the blocks on both sides are solid, or the first one is solid with
    // nothing before it. Beside ordinary text the caret can reach the place anyway, so no
    // paragraph is added.
    if (y < tops[b]) return solid(i) && (previous < 0 || solid(previous)) ? i : -1;
    if (y <= bottoms[b]) return -1;
    previous = i;
  }
  if (n == 0) return 0;
  // Below the last block a paragraph is added, unless a plain empty one is already there; repeated
  // clicks would otherwise pile up empty paragraphs.
  const RichBlock& last = *doc.blocks.back();
  if (last.kind == RichBlockKind::rbParagraph && last.listPath.empty() && last.quoteDepth == 0 &&
      last.text.empty())
    return -1;
  return n;
}

// Tells the input method the text around the caret, with the selection as byte offsets rather than
// character offsets.
void reportNotesImeText(AppState& app, const RichEditor& ed, const UiRect& caret) {
  if (!app.ui) return;
  const RichPos a = std::min(ed.caret, ed.anchor), b = std::max(ed.caret, ed.anchor);
  if (!hasRichTextAt(*ed.doc, ed.caret)) {
    setTextInputContext(*app.ui, "", 0, 0, caret);
    return;
  }
  const RichText& text = richTextAt(*ed.doc, ed.caret);
  const auto bytesTo = [&](std::int64_t offset) {
    // Clamped because the iterator arithmetic below must stay inside the text. The prefix is
    // converted to measure it: in "éa", offset 2 is byte 3, as é takes two bytes in UTF-8.
    offset = std::clamp<std::int64_t>(offset, 0, static_cast<std::int64_t>(text.size()));
    return static_cast<std::int64_t>(
        richTextToString(RichText(text.begin(), text.begin() + offset)).size());
  };
  std::int64_t from = bytesTo(ed.caret.offset), to = from;
  // A selection that reaches into another block or cell has no offsets in this text, so just the
  // caret is reported, as an empty range.
  if (sameRichText(ed.caret, ed.anchor)) {
    from = bytesTo(a.offset);
    to = bytesTo(b.offset);
  }
  setTextInputContext(*app.ui, richTextToString(text), from, to, caret);
}

void copyNotesSelection(AppState& app, const RichEditor& ed) {
  if (!hasRichSelection(ed) || !app.ui || !app.ui->window) return;
  // Which editor was passed decides the format: the raw view already holds Markdown source, so it
  // is copied as plain text, while a formatted selection is turned into Markdown.
  const bool markdownView = app.projectNotes.markdownView.get() == &ed;
  setClipboardText(*app.ui->window,
                   markdownView ? selectedRichPlainText(ed) : selectedRichMarkdown(ed));
}

// ---- Actions ----

void applyNotesAction(AppState& app, int code) {
  ProjectNotesState& st = app.projectNotes;
  if (!st.editor) return;
  RichEditor& ed = *st.editor;
  switch (code) {
    case naBold:
    case naItalic:
    case naStrike:
    case naCode:
      // The style number is the distance from naBold, so these four codes must stay consecutive
      // and in the order toggleRichStyle numbers its styles.
      toggleRichStyle(ed, code - naBold);
      break;
    case naLink:
      st.linkRowOpen = !st.linkRowOpen;
      if (st.linkRowOpen && app.ui) {
        // The field starts with the address of the link at the caret, so an existing link can be
        // edited, and takes the focus through its widget id.
        st.linkText = richLinkAtCaret(ed).url;
        app.ui->pendingFocus = widgetIdFrom(0, "noteslinkurl");
      }
      break;
    case naBullets:
      toggleRichList(ed, ListKind::lkBullet);
      break;
    case naNumbers:
      toggleRichList(ed, ListKind::lkOrdered);
      break;
    case naChecks:
      toggleRichList(ed, ListKind::lkTask);
      break;
    case naOutdent:
      outdentRich(ed);
      break;
    case naIndent:
      indentRich(ed);
      break;
    case naQuote:
      toggleRichQuote(ed);
      break;
    case naCodeBlock:
      // Works as a toggle: a paragraph already in style 7 goes back to style 0.
      setRichParagraphStyle(ed, richParagraphStyle(ed) == 7 ? 0 : 7);
      break;
    case naRule:
      insertRichRule(ed);
      break;
    case naTable:
      insertRichTable(ed, 3, 3);
      break;
    case naImage: {
      static const std::string types[] = {".png", ".jpg",  ".jpeg", ".gif",
                                          ".tif", ".tiff", ".webp", ".bmp"};
      chooseSaveFile(app, foInsertImage, types, "", "Insert Image");
      break;
    }
    case naUndo:
      if (RichEditor* shown = shownNotesEditor(app)) richUndo(*shown);
      break;
    case naRedo:
      if (RichEditor* shown = shownNotesEditor(app)) richRedo(*shown);
      break;
    case naMarkdownView:
      setMarkdownView(app, st.markdownView == nullptr);
      break;
    case naRowAbove:
    case naRowBelow:
      insertTableRow(ed, code == naRowBelow);
      break;
    case naColumnLeft:
    case naColumnRight:
      insertTableColumn(ed, code == naColumnRight);
      break;
    case naDeleteRow:
      deleteTableRow(ed);
      break;
    case naDeleteColumn:
      deleteTableColumn(ed);
      break;
    case naAlignLeft:
    case naAlignCenter:
    case naAlignRight:
      // The codes map onto MdAlign from 1 upward, so naAlignLeft gives 1; their order has to
      // follow that of the enum.
      setColumnAlign(ed, static_cast<MdAlign>(code - naAlignLeft + 1));
      break;
    default:
      break;
  }
}

// ---- The widget ----

namespace {

// What one frame of the editor works with: its geometry, the shown editor and its layout, and
// what the mouse and the keys did so far.
struct NotesEditorFrame {
  // app.ui must be set, as it is dereferenced here. Members are initialized in the order they are
  // declared, so s, p and b must stay before textW, and st before formatted and layout. At scale 1
  // a box 400 wide leaves 400 - 32 - 10 = 358 for the text; the floor of 1 covers very narrow
  // boxes.
  NotesEditorFrame(AppState& a, const UiRect& r, RichEditor* ed)
      : app(a),
        ui(*a.ui),
        st(a.projectNotes),
        rect(r),
        shown(ed),
        s(ui.scale),
        p(16 * s),
        b(10 * s),
        textW(std::max(1.0, r.w - 2 * p - b)),
        formatted(st.markdownView == nullptr),
        metrics(richMetricsFor(a, 0)),
        layout(editorLayout(st)) {}

  AppState& app;
  UiContext& ui;
  ProjectNotesState& st;
  const UiRect rect;
  RichEditor* shown;
  const double s, p, b, textW;
  const bool formatted;
  const RichMetrics metrics;
  RichLayout& layout;
  WidgetId id = 0;
  // The greatest scroll offset, to be renewed after every layout, since the clamps rely on it.
  double largest = 0;
  UiRect textArea{};
  bool hover = false;
  // The mouse in layout coordinates, with padding and scroll taken off.
  double mx = 0, my = 0;
  // Set when input may have moved the caret; the frame then scrolls to it and draws it without
  // blinking.
  bool changed = false;
  // Points into the lines of the current layout, so it is good only until the text is laid out
  // again.
  const RichItem* boxUnderMouse = nullptr;
};

// The layout is made again when the text, the width or the fonts changed since the frame
// before; otherwise that frame's layout stands.
bool notesLayoutKept(const NotesEditorFrame& f, const RichEditor* ed) {
  const ProjectNotesState& st = f.st;
  // The editor is held weakly: lock() gives null once it is gone, so a new editor at the same
  // address is not taken for the old one.
  return st.laidOutEditor.lock().get() == ed && ed->version == st.laidOutVersion &&
         st.laidOutWidth == f.textW && st.laidOutFontSize == f.metrics.fontSize &&
         st.laidOutMetrics == f.metrics.identity;
}

void layOutNotes(NotesEditorFrame& f, RichEditor* ed) {
  ProjectNotesState& st = f.st;
  // The cache's last layout lends the lines of the blocks that stayed as they were.
  if (f.layout.made != st.layoutCache.made) f.layout = RichLayout{};
  layoutRichText(*ed->doc, f.metrics, f.textW, {}, f.layout, &st.layoutCache);
  // The weak reference needs the shared owner, not the bare pointer, so ed must be one of these
  // two editors. The fields below record everything notesLayoutKept checks.
  st.laidOutEditor = ed == st.markdownView.get() ? st.markdownView : st.editor;
  st.laidOutVersion = ed->version;
  st.laidOutWidth = f.textW;
  st.laidOutFontSize = f.metrics.fontSize;
  st.laidOutMetrics = f.metrics.identity;
}

// The padding counts above and below the text: at scale 1, text 900 high in a box of 300 leaves
// 900 + 32 - 300 = 632 to scroll. Text that fits gives 0.
double notesScrollRoom(const NotesEditorFrame& f) {
  return std::max(0.0, f.layout.height + 2 * f.p - f.rect.h);
}

void drawNotesBox(NotesEditorFrame& f) {
  Renderer2D& r = *f.ui.renderer;
  fillRect(r, f.rect, f.ui.theme.buttonFill);
  Color outline = f.ui.theme.borderColor;
  if (hasFocus(f.ui, f.id)) {
    outline = f.ui.theme.accentColor;
    outline.a = 0.6f;
  }
  strokeRect(r, f.rect, 1, outline);
}

// Boxes get a margin of 2 scaled pixels on all sides to be easier to hit. An item's y counts from
// its line, while its x counts from the layout's left edge.
const RichItem* notesCheckboxAt(const RichLayout& layout, double mx, double my, double s) {
  const RichItem* found = nullptr;
  for (const RichLine& line : layout.lines) {
    // Only the lines at the pointer's height hold a box under it: a long note's items are not
    // all looked at every frame.
    if (my < line.y - 2 * s || my > line.y + line.height + 2 * s) continue;
    for (const RichItem& item : line.items)
      if (item.kind == RichItemKind::riCheckbox && mx >= item.x - 2 * s &&
          mx <= item.x + item.w + 2 * s && my >= line.y + item.y - 2 * s &&
          my <= line.y + item.y + item.h + 2 * s)
        found = &item;
  }
  return found;
}

// The mouse over the text: its place in layout terms, the wheel, and the cursor it shows.
void trackNotesMouse(NotesEditorFrame& f) {
  UiContext& ui = f.ui;
  // The strip for the scroll bar is left out, so a press there does not move the caret.
  f.textArea = UiRect{f.rect.x, f.rect.y, f.rect.w - f.b, f.rect.h};
  f.hover = hovering(ui, f.textArea);
  // The reverse of the origin notesEditor draws from; the two must agree or clicks land beside the
  // text.
  f.mx = ui.mouse.x - (f.rect.x + f.p);
  f.my = ui.mouse.y - (f.rect.y + f.p - f.st.scroll);
  if (f.hover) {
    ui.cursor = curIBeam;
    if (ui.wheel.y != 0)
      f.st.scroll = std::clamp(f.st.scroll - ui.wheel.y * 48 * f.s, 0.0, f.largest);
  }
  if (f.formatted && f.hover) {
    f.boxUnderMouse = notesCheckboxAt(f.layout, f.mx, f.my, f.s);
    if (f.boxUnderMouse) ui.cursor = curHand;
  }
}

// The link at a hit or just before it, or "" where there is none.
std::string notesLinkNear(const RichDoc& doc, const RichPos& hit) {
  if (!hasRichTextAt(doc, hit)) return {};
  const RichText& text = richTextAt(doc, hit);
  // The character before the hit counts too, so a click at the right end of a link still finds it:
  // in a two-letter link the hit is offset 2, past the text, and offset 1 finds it.
  for (std::int64_t at : {hit.offset, hit.offset - 1}) {
    if (at < 0 || at >= static_cast<std::int64_t>(text.size())) continue;
    const std::int64_t link = text[static_cast<std::size_t>(at)].link;
    // Link numbers start at 1, with 0 for no link, hence the - 1 when indexing.
    if (link > 0 && link <= static_cast<std::int64_t>(doc.links.size()))
      return doc.links[static_cast<std::size_t>(link - 1)].url;
  }
  return {};
}

std::pair<RichPos, RichPos> notesWordAt(const RichDoc& doc, const RichPos& hit) {
  const auto [from, to] = wordRangeAt(doc, hit);
  RichPos a = hit, c = hit;
  a.offset = from;
  c.offset = to;
  return {a, c};
}

// The first call drops any selection and sets the anchor, the second extends from there, so the
// order matters.
void selectNotesRange(RichEditor& ed, const RichPos& anchor, const RichPos& caret) {
  setRichCaret(ed, anchor, false);
  setRichCaret(ed, caret, true);
}

// The double-clicked word stays selected whole while the mouse is over it; past it, the
// selection takes in every word up to the one under the mouse.
void dragNotesWords(RichEditor& ed, const ProjectNotesState& st, const RichPos& hit) {
  // The anchor changes sides to keep the first word inside. With the word at 6 to 11, dragging
  // into one at 0 to 5 selects from 11 back to 0; dragging right anchors at 6.
  const auto [from, to] = notesWordAt(*ed.doc, hit);
  if (hit < st.wordFrom)
    selectNotesRange(ed, st.wordTo, from);
  else if (hit > st.wordTo)
    selectNotesRange(ed, st.wordFrom, to);
  else
    selectNotesRange(ed, st.wordFrom, st.wordTo);
}

// A left press ticks a task box, opens a paragraph in a gap between solid blocks, follows a
// link with Ctrl, selects a word on a double click, or places the caret.
void notesLeftPress(NotesEditorFrame& f) {
  UiContext& ui = f.ui;
  RichEditor& shown = *f.shown;
  setFocus(ui, f.id);
  setActive(ui, f.id);
  const bool shift = ui.modifiers & keyModShift;
  const bool ctrl = ui.modifiers & (keyModCtrl | keyModSuper);
  std::int64_t gap = -1;
  // Tried first, as a task box lies beside the text and the hit test below would place a caret.
  // Returning early also keeps the press from starting a drag.
  if (f.formatted && f.boxUnderMouse) {
    toggleTaskChecked(shown, f.boxUnderMouse->block);
    f.changed = true;
    return;
  }
  // A press with Shift extends the selection, so it opens no paragraph even between solid blocks.
  if (f.formatted && !shift && !f.layout.lines.empty() &&
      (gap = gapInsertIndex(*shown.doc, f.layout.lines, f.my)) >= 0) {
    insertParagraphAt(shown, gap);
    f.changed = true;
    return;
  }
  const RichPos hit = richHitTest(f.layout.lines, f.mx, f.my);
  if (ctrl && f.formatted) {
    openNotesLink(f.app, notesLinkNear(*shown.doc, hit));
  } else if (ui.doubleClicked[kLeftButton]) {
    std::tie(f.st.wordFrom, f.st.wordTo) = notesWordAt(*shown.doc, hit);
    selectNotesRange(shown, f.st.wordFrom, f.st.wordTo);
    f.changed = true;
  } else {
    setRichCaret(shown, hit, shift);
    f.changed = true;
  }
  // A press that followed a link starts no drag; otherwise holding the button would go on to
  // select text. In the Markdown view Ctrl has no such role.
  f.st.wordDrag = ui.doubleClicked[kLeftButton] && !(ctrl && f.formatted);
  f.st.dragging = !(ctrl && f.formatted);
  // A negative goalX means no remembered column: the next Up or Down takes it from the caret's new
  // place.
  shown.goalX = -1;
}

// A held left button extends the selection, scrolling when the mouse leaves the box.
void notesDragSelect(NotesEditorFrame& f) {
  UiContext& ui = f.ui;
  ProjectNotesState& st = f.st;
  if (ui.buttonsHeld[kLeftButton]) {
    const RichPos hit = richHitTest(f.layout.lines, f.mx, f.my);
    if (st.wordDrag)
      dragNotesWords(*f.shown, st, hit);
    else
      setRichCaret(*f.shown, hit, true);
    // One step per frame, so the text keeps scrolling while the mouse is held outside. f.changed
    // is not set here, so keepNotesCaretInView does not undo the step.
    if (ui.mouse.y < f.rect.y) st.scroll = std::max(0.0, st.scroll - 12 * f.s);
    if (ui.mouse.y > f.rect.y + f.rect.h) st.scroll = std::min(f.largest, st.scroll + 12 * f.s);
    return;
  }
  st.dragging = false;
  st.wordDrag = false;
  resetPendingStyle(*f.shown);
  f.shown->lastEdit = RichEditKind::ekNone;
  // Another widget may have become active meanwhile, so only the editor's own claim is released.
  if (ui.activeId == f.id) setActive(ui, 0);
}

void notesRightPress(NotesEditorFrame& f) {
  RichEditor& shown = *f.shown;
  setFocus(f.ui, f.id);
  const RichPos hit = richHitTest(f.layout.lines, f.mx, f.my);
  // A press inside the selection, ends included, keeps it, so that the menu's Cut and Copy act on
  // it. Elsewhere the caret moves there first.
  const bool inside =
      hasRichSelection(shown) && richSelStart(shown) <= hit && hit <= richSelEnd(shown);
  if (!inside) setRichCaret(shown, hit, false);
  shown.goalX = -1;
  openTextMenu(f.ui, f.id);
}

void pasteIntoNotes(NotesEditorFrame& f) {
  std::string text = f.ui.window ? getClipboardText(*f.ui.window) : std::string();
  if (f.formatted) {
    pasteRichMarkdown(*f.shown, text);
  } else {
    // The raw view takes the text literally, so carriage returns of Windows line ends would stay
    // as characters; "\r\n" becomes "\n".
    std::erase(text, '\r');
    typeRichText(*f.shown, text);
  }
}

void applyNotesTextMenu(NotesEditorFrame& f, TextMenuAction menu) {
  RichEditor& shown = *f.shown;
  switch (menu) {
    case tmUndo:
      richUndo(shown);
      break;
    case tmRedo:
      richRedo(shown);
      break;
    case tmCut:
      // Copied before the deletion, which leaves nothing selected to copy.
      copyNotesSelection(f.app, shown);
      deleteRichSelection(shown);
      break;
    case tmCopy:
      copyNotesSelection(f.app, shown);
      break;
    case tmPaste:
      pasteIntoNotes(f);
      break;
    case tmDelete:
      deleteRichSelection(shown);
      break;
    case tmSelectAll:
      selectAllRich(shown);
      break;
    default:
      break;
  }
}

// Asked on every frame, since the menu opened by notesRightPress under the same id gives its
// answer in a later one.
void notesTextMenu(NotesEditorFrame& f) {
  RichEditor& shown = *f.shown;
  // An end equal to the default position, which is the start, means there is nothing to select.
  const bool notEmpty = richDocEnd(*shown.doc) != RichPos{};
  const TextMenuAction menu = textContextMenu(f.ui, f.id, hasRichSelection(shown), notEmpty, true,
                                              true, true, canRichUndo(shown), canRichRedo(shown));
  if (menu == tmNone) return;
  f.changed = true;
  applyNotesTextMenu(f, menu);
}

void notesKeys(NotesEditorFrame& f) {
  UiContext& ui = f.ui;
  ui.wantTextInput = true;
  ui.tabOwner = f.id;  // Tab indents and moves through tables here
  // Takes the frame's keys and typed text out of ui, leaving those meant for the program. A
  // formatting shortcut comes back as an action code, with 0 for none, and is applied here.
  const NotesKeysResult keys = notesEditorKeys(f.app, *f.shown, f.layout, f.rect.h);
  if (keys.action != 0) {
    applyNotesAction(f.app, keys.action);
    f.changed = true;
  }
  f.changed = f.changed || keys.changed;
}

void keepNotesCaretInView(NotesEditorFrame& f, const CaretRect& caret) {
  ProjectNotesState& st = f.st;
  if (caret.top < st.scroll) st.scroll = caret.top;
  // The two paddings leave one free below the caret. With p 16, a box of 300 and a caret bottom of
  // 500, scroll becomes 232 and the bottom is drawn at 16 + 500 - 232 = 284.
  if (caret.bottom + 2 * f.p - st.scroll > f.rect.h) st.scroll = caret.bottom + 2 * f.p - f.rect.h;
  st.scroll = std::clamp(st.scroll, 0.0, f.largest);
}

// Fills the selected part of the line, box by box, from the first to the last stop inside the
// selection. Stop k belongs to the position k after the box's start.
void drawNotesSelection(NotesEditorFrame& f, const RichLine& line, double ox, double top) {
  const RichPos selFrom = richSelStart(*f.shown), selTo = richSelEnd(*f.shown);
  for (const CaretLine& box : line.carets) {
    double from = -1, to = -1;
    for (std::size_t k = 0; k < box.stops.size(); ++k) {
      RichPos at = box.pos;
      at.offset += static_cast<std::int64_t>(k);
      if (at < selFrom || selTo < at) continue;
      if (from < 0) from = box.stops[k];
      to = box.stops[k];
    }
    RichPos end = box.pos;
    end.offset += static_cast<std::int64_t>(box.stops.size()) - 1;
    // When the selection goes on past the end of this text, a small tail shows that the break is
    // selected. It also makes an empty line visible, where from and to would be equal.
    if (from >= 0 && box.last && end < selTo) to += 6 * f.s;
    if (to > from)
      fillRect(*f.ui.renderer, UiRect{ox + from, top + box.top, to - from, box.bottom - box.top},
               f.ui.theme.selectionFill);
  }
}

// The tooltip of a link under the mouse on this line, left as it was where there is none.
void notesLinkTooltip(const NotesEditorFrame& f, const RichLine& line, std::string& tooltip) {
  const RichDoc& doc = *f.shown->doc;
  for (const CaretLine& box : line.carets) {
    // Character k lies between stops k and k + 1, so the last stop starts none. Only x is
    // compared; drawNotesLines has already checked the height.
    for (std::size_t k = 0; k + 1 < box.stops.size(); ++k) {
      if (f.mx < box.stops[k] || f.mx >= box.stops[k + 1]) continue;
      RichPos at = box.pos;
      at.offset += static_cast<std::int64_t>(k);
      if (!hasRichTextAt(doc, at)) continue;
      const RichText& text = richTextAt(doc, at);
      if (at.offset >= static_cast<std::int64_t>(text.size())) continue;
      const std::int64_t link = text[static_cast<std::size_t>(at.offset)].link;
      if (link <= 0 || link > static_cast<std::int64_t>(doc.links.size())) continue;
      const RichLink& record = doc.links[static_cast<std::size_t>(link - 1)];
      tooltip = record.url + (record.kind == 1 ? "" : "   (Ctrl+click to open)");
    }
  }
}

// Draws the visible lines with the selection under them; returns the tooltip of the link
// under the mouse.
std::string drawNotesLines(NotesEditorFrame& f, double ox, double oy) {
  std::string tooltip;
  const bool selecting = hasRichSelection(*f.shown);
  for (const RichLine& line : f.layout.lines) {
    const double top = oy + line.y;
    // Lines wholly outside the box are skipped, which keeps drawing a long note cheap.
    if (top + line.height < f.rect.y || top > f.rect.y + f.rect.h) continue;
    if (selecting) drawNotesSelection(f, line, ox, top);
    for (const RichItem& item : line.items) drawRichRun(f.app, item, ox, top);
    if (f.formatted && f.hover && f.my >= line.y && f.my < line.y + line.height)
      notesLinkTooltip(f, line, tooltip);
  }
  return tooltip;
}

void drawNotesCaret(NotesEditorFrame& f, const CaretRect& caret, double ox, double oy) {
  UiContext& ui = f.ui;
  const UiRect& rect = f.rect;
  UiRect caretRect;
  if (caret.found) {
    // Limiting the height to that of the box keeps the upper bound of the clamp below from falling
    // under the lower one.
    const double h = std::min(caret.bottom - caret.top, rect.h);
    const double cy = std::clamp(oy + caret.top, rect.y, rect.y + rect.h - h);
    noteFocusedFieldRect(ui, UiRect{rect.x, cy, rect.w, h});
    caretRect = UiRect{std::clamp(ox + caret.x, rect.x, rect.x + rect.w), oy + caret.top, 1,
                       caret.bottom - caret.top};
  }
  reportNotesImeText(f.app, *f.shown, caretRect);
  // Half a second on, half a second off: at 3.2 s the value is 6 and the caret shows, at 3.7 s it
  // is 7 and hidden. After input it shows regardless, so it can be followed while moving.
  const bool blinkOn = static_cast<std::int64_t>(std::floor(ui.time * 2)) % 2 == 0;
  if (caret.found && (blinkOn || f.changed))
    fillRect(*ui.renderer,
             UiRect{std::round(ox + caret.x), oy + caret.top, std::max(1.0, 1.5 * f.s),
                    caret.bottom - caret.top},
             ui.theme.textColor);
  // No frame is asked for here: the loop's idle frames (every 66 ms) turn the blink, so a
  // window left open with nothing typed keeps the loop idle.
}

// Needs f.largest above 0, as it divides by it. It runs after the text is drawn, so a scroll made
// here shows in the next frame.
void notesScrollBar(NotesEditorFrame& f) {
  UiContext& ui = f.ui;
  ProjectNotesState& st = f.st;
  const UiRect& rect = f.rect;
  const double s = f.s, largest = f.largest;
  const UiRect track{rect.x + rect.w - f.b, rect.y + 1, f.b - 1, rect.h - 2};
  // The thumb takes the share of the track that the box takes of the text: track 298, box 300 and
  // 932 in all give about 96. The minimum keeps it large enough to grab in long notes.
  const double thumbH = std::max(24 * s, track.h * rect.h / (f.layout.height + 2 * f.p));
  const double room = std::max(1.0, track.h - thumbH);
  const double thumbY = track.y + (track.h - thumbH) * st.scroll / largest;
  const WidgetId barId = widgetIdFrom(0, "notesscroll");
  const Interaction it = interact(ui, barId, track);
  if (it.pressed) {
    // A press beside the thumb brings its middle to the mouse; the drag then starts from that new
    // scroll.
    if (ui.mouse.y < thumbY || ui.mouse.y > thumbY + thumbH)
      st.scroll = std::clamp(largest * (ui.mouse.y - track.y - thumbH / 2) / room, 0.0, largest);
    st.scrollDragging = true;
    st.scrollDragMouse = ui.mouse.y;
    st.scrollDragStart = st.scroll;
  }
  // Measured from where the press began, not from the last frame, so clamping at an end adds up no
  // error. With room 202 and 632 to scroll, 101 pixels move the text by 316.
  if (st.scrollDragging) {
    if (ui.buttonsHeld[kLeftButton])
      st.scroll = std::clamp(
          st.scrollDragStart + largest * (ui.mouse.y - st.scrollDragMouse) / room, 0.0, largest);
    else
      st.scrollDragging = false;
  }
  fillRoundRect(*ui.renderer,
                UiRect{track.x + 2 * s, thumbY, std::max(1.0, track.w - 4 * s), thumbH}, 3 * s,
                it.hovered || it.held ? ui.theme.dimTextColor : ui.theme.borderColor);
}

// The mouse and the keys change the text; the editor they leave shown is laid out again
// when it is another one or changed.
bool notesInput(NotesEditorFrame& f) {
  UiContext& ui = f.ui;
  const RichEditor* laidOut = f.shown;
  const std::int64_t laidVersion = f.shown->version;
  // A press counts only if no other widget is active, so a drag begun elsewhere does not move the
  // caret here.
  if (f.hover && ui.buttonsPressed[kLeftButton] && (ui.activeId == 0 || ui.activeId == f.id))
    notesLeftPress(f);
  if (f.st.dragging) notesDragSelect(f);
  if (f.hover && ui.buttonsPressed[kRightButton] && ui.popupId == 0) notesRightPress(f);
  notesTextMenu(f);
  if (hasFocus(ui, f.id)) notesKeys(f);
  // Read again, because an action may have replaced the editor or changed which one is shown; the
  // old pointer could be gone.
  f.shown = shownNotesEditor(f.app);
  if (!f.shown) return false;
  // Committed before the layout is checked: embedding pictures clears laidOutEditor, and that must
  // cause a new layout in this same frame.
  if (f.shown->changed) commitNotes(f.app);
  if (f.shown != laidOut || f.shown->version != laidVersion || !notesLayoutKept(f, f.shown)) {
    layOutNotes(f, f.shown);
    f.largest = notesScrollRoom(f);
  }
  return true;
}

}  // namespace

void notesEditor(AppState& app, const UiRect& rect) {
  if (!app.ui) return;
  ensureNotesDoc(app);
  RichEditor* shown = shownNotesEditor(app);
  if (!shown) return;
  NotesEditorFrame f(app, rect, shown);
  UiContext& ui = f.ui;
  ProjectNotesState& st = f.st;
  // Laid out before input, because hit tests, line moves and the scroll range all read the
  // geometry.
  if (!notesLayoutKept(f, shown)) layOutNotes(f, shown);
  f.id = widgetIdFrom(0, "notesedit");
  st.editorId = f.id;
  addFocusable(ui, f.id);
  f.largest = notesScrollRoom(f);
  // The notes may have become shorter or the box higher since the last frame.
  st.scroll = std::clamp(st.scroll, 0.0, f.largest);
  drawNotesBox(f);
  trackNotesMouse(f);
  if (!notesInput(f)) return;

  // Taken after input from the renewed layout. The scroll is then settled before ox and oy are
  // worked out, so text and caret are drawn at the final place.
  const CaretRect caret = richCaretRect(f.layout.lines, f.shown->caret);
  if (f.changed && caret.found) keepNotesCaretInView(f, caret);
  const double ox = rect.x + f.p, oy = rect.y + f.p - st.scroll;
  Renderer2D& r = *ui.renderer;
  pushClip(r, UiRect{rect.x + 1, rect.y + 1, rect.w - 2, rect.h - 2});
  const std::string tooltip = drawNotesLines(f, ox, oy);
  if (hasFocus(ui, f.id)) drawNotesCaret(f, caret, ox, oy);
  popClip(r);
  if (!tooltip.empty()) tooltipRegion(ui, tooltip, f.textArea);
  if (f.largest > 0) notesScrollBar(f);
  // Granted at the end, so the keys of this frame do not reach the editor; it takes them from the
  // next one on.
  if (st.focusRequest) {
    setFocus(ui, f.id);
    st.focusRequest = false;
  }
}

}  // namespace torlen
