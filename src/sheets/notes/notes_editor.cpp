/*
 * Keeps a rich text editor in step with the notes stored in the document, and runs that editor as
 * a widget. The document holds Markdown; ensureNotesDoc builds an editor from it when project,
 * target or text no longer match, and commitNotes writes edits back. While a Markdown view exists
 * it is shown in place of the formatted editor. In a frame, notesEditor loads the text if needed,
 * lays it out, takes mouse and keys against that layout, commits, lays out again if something
 * changed, and then draws. These steps share the ProjectNotesState in the app state.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "base/utf8.h"
#include "dialogs/common/common.h"
#include "document/document.h"
#include "document/sheets.h"
#include "platform/platform.h"
#include "sheets/notes/notes.h"
#include "state/app/app.h"
#include "ui/render/primitives.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Targets run from 0 to this count, so it is also the highest valid target. Without a document it
// is 0.
std::int64_t sheetTotal(const AppState& app) {
  return app.doc ? static_cast<std::int64_t>(app.doc->sheetNames.size()) : 0;
}

// The sheet index is one less than the target: target 3 reads index 2, and target 0 passes -1,
// which is no sheet's index.
std::string targetText(const AppState& app, std::int64_t target) {
  return app.doc ? notesFor(*app.doc, target - 1) : std::string();
}

RichLayout& editorLayout(ProjectNotesState& st) {
  if (!st.layout) st.layout = std::make_shared<RichLayout>();
  return *st.layout;
}

}  // namespace

// ---- Loading, committing and the Markdown view ----

void loadNotesDoc(AppState& app) {
  ProjectNotesState& st = app.projectNotes;
  if (st.target < 0 || st.target > sheetTotal(app)) st.target = 0;
  // Kept so that ensureNotesDoc can tell when the document's text was changed by something other
  // than this editor.
  st.loadedText = targetText(app, st.target);
  st.editor = newRichEditor(st.loadedText);
  st.loadedFor = app.doc;
  st.loaded = app.doc != nullptr;
  // A view of the former text would hide the new editor. A caller that wants to stay in Markdown
  // must build the view again, as selectNotesTarget does.
  st.markdownView.reset();
}

void ensureNotesDoc(AppState& app) {
  ProjectNotesState& st = app.projectNotes;
  // The project is told apart by identity, never by address: a new project may take the
  // freed memory of the one before.
  const bool sameProject = st.loaded && !st.loadedFor.expired() && st.loadedFor.lock() == app.doc;
  if (!sameProject) {
    st.target = 0;
    st.editor.reset();
  }
  // The chosen sheet may have been removed; loadNotesDoc then falls back to target 0.
  if (st.target > sheetTotal(app)) st.editor.reset();
  // The document's text wins over the editor's when they part, as after an undo of the
  // project that brought back older notes.
  if (st.editor && targetText(app, st.target) != st.loadedText) st.editor.reset();
  if (!st.editor) loadNotesDoc(app);
}

// The state keeps ownership of the result. Loading notes or switching the Markdown view may free
// it, so fetch it again after such calls. It is null until an editor has been made.
RichEditor* shownNotesEditor(AppState& app) {
  ProjectNotesState& st = app.projectNotes;
  if (st.markdownView) return st.markdownView.get();
  return st.editor.get();
}

void commitNotes(AppState& app) {
  ProjectNotesState& st = app.projectNotes;
  RichEditor* ed = shownNotesEditor(app);
  if (!ed || !ed->changed || !app.doc) return;
  ed->changed = false;
  std::string text;
  // While the Markdown view is on, its text is what gets stored, and st.editor stays behind until
  // setMarkdownView turns the view off.
  if (st.markdownView) {
    text = markdownViewText(*st.markdownView);
  } else {
    // Must come before the text is written, since it may change the content that the Markdown is
    // made from.
    embedLocalImages(app, *st.editor->doc);
    // Pictures may have become embedded ones: the next frame lays the text out again.
    st.laidOutEditor.reset();
    text = richEditorMarkdown(*st.editor, &st.markdownCache);
  }
  if (text != notesFor(*app.doc, st.target - 1)) setNotesFor(*app.doc, st.target - 1, text);
  // Read back rather than copied from text: if the stored form differed, ensureNotesDoc would take
  // that for an outside change and drop the editor.
  st.loadedText = notesFor(*app.doc, st.target - 1);
}

void selectNotesTarget(AppState& app, std::int64_t index) {
  ProjectNotesState& st = app.projectNotes;
  index = std::clamp<std::int64_t>(index, 0, sheetTotal(app));
  if (index == st.target && st.editor) return;
  // Edits must be stored while st.target still names the old sheet, as commitNotes writes to the
  // current target.
  commitNotes(app);
  const bool markdown = st.markdownView != nullptr;
  st.target = index;
  loadNotesDoc(app);
  if (markdown) st.markdownView = markdownViewDoc(richEditorMarkdown(*st.editor));
}

// Puts the whole source in one code block, so that Markdown signs stay plain characters. Trailing
// blanks are cut here and markdownViewText adds one newline back: "a\n\n" is held as "a" and read
// as "a\n".
RichEditorRef markdownViewDoc(std::string_view markdown) {
  RichEditorRef view = newRichEditor("");
  RichBlock& block = *view->doc->blocks.front();
  block.kind = RichBlockKind::rbCodeBlock;
  std::size_t end = markdown.size();
  while (end > 0 && (markdown[end - 1] == ' ' || markdown[end - 1] == '\n' ||
                     markdown[end - 1] == '\t' || markdown[end - 1] == '\r'))
    --end;
  block.text = richTextFromString(markdown.substr(0, end), 0, 0);
  return view;
}

std::string markdownViewText(const RichEditor& view) {
  if (view.doc->blocks.empty()) return {};
  std::string text = richTextToString(view.doc->blocks.front()->text);
  if (!text.empty()) text += "\n";
  return text;
}

void setMarkdownView(AppState& app, bool on) {
  ProjectNotesState& st = app.projectNotes;
  commitNotes(app);
  if (!st.editor) return;
  if (on) {
    if (st.markdownView) return;
    st.markdownView = markdownViewDoc(richEditorMarkdown(*st.editor));
    return;
  }
  if (!st.markdownView) return;
  const std::string text = markdownViewText(*st.markdownView);
  // An unchanged text keeps the old editor as it is; a differing one replaces it. The changed flag
  // then makes the commit at the end store the text as the new editor writes it.
  if (text != richEditorMarkdown(*st.editor)) {
    st.editor = newRichEditor(text);
    st.editor->changed = true;
  }
  // The view must be gone before the commit, or commitNotes would read from it instead of from the
  // formatted editor.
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
    // A box with n stops spans n - 1 steps. Its final stop counts as its own only at the end of
    // the text; otherwise that offset belongs to the next line. With offset 10 and 6 stops, the
    // box covers 10 to 15 if last, else 10 to 14. The max below keeps a box with a single stop
    // reachable.
    const std::int64_t last = box.pos.offset + count - (box.last ? 1 : 2);
    if (pos.offset >= box.pos.offset && pos.offset <= std::max(last, box.pos.offset)) return &box;
  }
  return nullptr;
}

RichPos lineStartPos(const RichLayout& layout, const RichPos& pos) {
  const CaretLine* box = caretBox(layout, pos);
  if (!box) return pos;
  RichPos out = pos;
  out.offset = box->pos.offset;
  return out;
}

RichPos lineEndPos(const RichLayout& layout, const RichDoc&, const RichPos& pos) {
  const CaretLine* box = caretBox(layout, pos);
  if (!box) return pos;
  const std::int64_t count = static_cast<std::int64_t>(box->stops.size());
  RichPos out = pos;
  // Follows the same rule as caretBox, so the result still lies on this line: offset 10 with 6
  // stops gives 15 in the last box and 14 in others. A single stop gives the box's own offset.
  out.offset = box->pos.offset + count - (box->last || count == 1 ? 1 : 2);
  return out;
}

// Finds where a click should add an empty paragraph beside blocks that leave no room for a caret,
// or returns -1. With a code block at 0 to 40 and a table at 60 to 100, y 50 gives 1 and y 120
// gives 2. If the second block were a paragraph, y 50 would give -1.
std::int64_t gapInsertIndex(const RichDoc& doc, const std::vector<RichLine>& lines, double y) {
  const std::int64_t n = static_cast<std::int64_t>(doc.blocks.size());
  // The swapped extremes mark a block without lines: its top stays greater than its bottom, and
  // the loop below skips it.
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
    // The gap above a block qualifies only if that block is solid and the one before it is solid
    // too or does not exist. Next to ordinary text the caret can already be placed.
    if (y < tops[b]) return solid(i) && (previous < 0 || solid(previous)) ? i : -1;
    if (y <= bottoms[b]) return -1;
    previous = i;
  }
  // Must be tested before the last block is read, as an empty document has none.
  if (n == 0) return 0;
  const RichBlock& last = *doc.blocks.back();
  if (last.kind == RichBlockKind::rbParagraph && last.listPath.empty() && last.quoteDepth == 0 &&
      last.text.empty())
    return -1;
  return n;
}

void reportNotesImeText(AppState& app, const RichEditor& ed, const UiRect& caret) {
  if (!app.ui) return;
  const RichPos a = std::min(ed.caret, ed.anchor), b = std::max(ed.caret, ed.anchor);
  // The caret can stand where there is no text to report, so an empty context is sent with the
  // caret's place.
  if (!hasRichTextAt(*ed.doc, ed.caret)) {
    setTextInputContext(*app.ui, "", 0, 0, caret);
    return;
  }
  const RichText& text = richTextAt(*ed.doc, ed.caret);
  // Caret offsets count elements of the rich text, while the context takes positions in the
  // string. Encoding the part before the offset gives its length in bytes: in UTF-8, offset 2 in
  // "aé" becomes 3.
  const auto bytesTo = [&](std::int64_t offset) {
    offset = std::clamp<std::int64_t>(offset, 0, static_cast<std::int64_t>(text.size()));
    return static_cast<std::int64_t>(
        richTextToString(RichText(text.begin(), text.begin() + offset)).size());
  };
  std::int64_t from = bytesTo(ed.caret.offset), to = from;
  // One context holds one text, so a selection that reaches into another is reported as the caret
  // alone.
  if (sameRichText(ed.caret, ed.anchor)) {
    from = bytesTo(a.offset);
    to = bytesTo(b.offset);
  }
  setTextInputContext(*app.ui, richTextToString(text), from, to, caret);
}

void copyNotesSelection(AppState& app, const RichEditor& ed) {
  if (!hasRichSelection(ed) || !app.ui || !app.ui->window) return;
  // In the Markdown view the selected characters are already Markdown source, so they are copied
  // as they stand instead of being written as Markdown a second time.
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
      // Relies on the four style codes being consecutive: naBold passes 0 and the others follow in
      // order.
      toggleRichStyle(ed, code - naBold);
      break;
    case naLink:
      st.linkRowOpen = !st.linkRowOpen;
      if (st.linkRowOpen && app.ui) {
        st.linkText = richLinkAtCaret(ed).url;
        // The name must match the one the address field makes its id from, or the focus goes
        // nowhere.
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
      // Works as a toggle: a paragraph that already has style 7 goes back to style 0.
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
      // Undo and redo go to the editor on show, which may be the Markdown view, and not to ed.
      if (RichEditor* shown = shownNotesEditor(app)) richUndo(*shown);
      break;
    case naRedo:
      if (RichEditor* shown = shownNotesEditor(app)) richRedo(*shown);
      break;
    case naMarkdownView:
      // This may replace st.editor, so ed must not be used after the call.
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
      // Maps the three consecutive codes to the values 1, 2 and 3 in the order left, center,
      // right, so both enums must keep that order.
      setColumnAlign(ed, static_cast<MdAlign>(code - naAlignLeft + 1));
      break;
    default:
      break;
  }
}

// ---- The widget ----

void notesEditor(AppState& app, const UiRect& rect) {
  if (!app.ui) return;
  UiContext& ui = *app.ui;
  ProjectNotesState& st = app.projectNotes;
  ensureNotesDoc(app);
  RichEditor* shown = shownNotesEditor(app);
  if (!shown) return;
  Renderer2D& r = *ui.renderer;
  const double s = ui.scale;
  const double p = 16 * s, b = 10 * s;
  // The scroll bar's strip is taken off even when no bar is drawn, so the text does not wrap anew
  // when the bar appears. At scale 1, a width of 400 leaves 400 - 32 - 10 = 358.
  const double textW = std::max(1.0, rect.w - 2 * p - b);
  const bool formatted = st.markdownView == nullptr;
  const RichMetrics metrics = richMetricsFor(app, 0);
  RichLayout& layout = editorLayout(st);
  // The layout is made again when the text, the width or the fonts changed since the frame
  // before; otherwise that frame's layout stands.
  const auto layOut = [&](const RichEditor& ed) {
    // The cache's last layout lends the lines of the blocks that stayed as they were.
    if (layout.made != st.layoutCache.made) layout = RichLayout{};
    layoutRichText(*ed.doc, metrics, textW, {}, layout, &st.layoutCache);
  };
  // The laid out editor is held weakly, so one that was freed cannot match a new one at the same
  // address. Resetting that pointer, as commitNotes does, forces a new layout.
  const auto keptFor = [&](const RichEditor* ed) {
    return st.laidOutEditor.lock().get() == ed && ed->version == st.laidOutVersion &&
           st.laidOutWidth == textW && st.laidOutFontSize == metrics.fontSize &&
           st.laidOutMetrics == metrics.identity;
  };
  const auto remember = [&](RichEditor* ed) {
    st.laidOutEditor = ed == st.markdownView.get() ? st.markdownView : st.editor;
    st.laidOutVersion = ed->version;
    st.laidOutWidth = textW;
    st.laidOutFontSize = metrics.fontSize;
    st.laidOutMetrics = metrics.identity;
  };
  if (!keptFor(shown)) {
    layOut(*shown);
    remember(shown);
  }
  // Noted before any input is handled, to tell afterwards whether the editor was swapped or
  // edited. The pointer is only compared later, never followed.
  const RichEditor* laidOut = shown;
  const std::int64_t laidVersion = shown->version;
  const WidgetId id = widgetIdFrom(0, "notesedit");
  st.editorId = id;
  addFocusable(ui, id);

  // At scale 1, a layout 900 high in a 300 high area scrolls by at most 900 + 32 - 300 = 632. Text
  // that fits gives 0.
  double largest = std::max(0.0, layout.height + 2 * p - rect.h);
  st.scroll = std::clamp(st.scroll, 0.0, largest);
  const bool focused = hasFocus(ui, id);
  fillRect(r, rect, ui.theme.buttonFill);
  Color outline = ui.theme.borderColor;
  if (focused) {
    outline = ui.theme.accentColor;
    outline.a = 0.6f;
  }
  strokeRect(r, rect, 1, outline);

  const UiRect textArea{rect.x, rect.y, rect.w - b, rect.h};
  const bool hover = hovering(ui, textArea);
  // Turns the mouse into layout coordinates, before the wheel moves the scroll. With the area at y
  // 100, a padding of 16 and a scroll of 50, a mouse at 120 is at 54 in the layout.
  const double mx = ui.mouse.x - (rect.x + p), my = ui.mouse.y - (rect.y + p - st.scroll);
  if (hover) {
    ui.cursor = curIBeam;
    if (ui.wheel.y != 0) st.scroll = std::clamp(st.scroll - ui.wheel.y * 48 * s, 0.0, largest);
  }
  bool changed = false;
  // Points into the layout's own lines, so it must not be used once the text has been laid out
  // again.
  const RichItem* boxUnderMouse = nullptr;
  if (formatted && hover) {
    for (const RichLine& line : layout.lines)
      for (const RichItem& item : line.items)
        if (item.kind == RichItemKind::riCheckbox && mx >= item.x - 2 * s &&
            mx <= item.x + item.w + 2 * s && my >= line.y + item.y - 2 * s &&
            my <= line.y + item.y + item.h + 2 * s)
          boxUnderMouse = &item;
    if (boxUnderMouse) ui.cursor = curHand;
  }

  // Left press.
  if (hover && ui.buttonsPressed[kLeftButton] && (ui.activeId == 0 || ui.activeId == id)) {
    setFocus(ui, id);
    setActive(ui, id);
    const bool shift = ui.modifiers & keyModShift;
    const bool ctrl = ui.modifiers & (keyModCtrl | keyModSuper);
    // The order decides what a press does: a task box wins, then a gap between solid blocks, then
    // placing the caret. The first two do not start a drag. Shift skips the gap test because it
    // extends the selection.
    std::int64_t gap = -1;
    if (formatted && boxUnderMouse) {
      toggleTaskChecked(*shown, boxUnderMouse->block);
      changed = true;
    } else if (formatted && !shift && !layout.lines.empty() &&
               (gap = gapInsertIndex(*shown->doc, layout.lines, my)) >= 0) {
      insertParagraphAt(*shown, gap);
      changed = true;
    } else {
      const RichPos hit = richHitTest(layout.lines, mx, my);
      if (ctrl && formatted) {
        std::string target;
        if (hasRichTextAt(*shown->doc, hit)) {
          const RichText& text = richTextAt(*shown->doc, hit);
          // The hit lies between two characters, so the one after it is tried first and then the
          // one before. That way a click at the very end of a link still finds it.
          for (std::int64_t at : {hit.offset, hit.offset - 1}) {
            if (at < 0 || at >= static_cast<std::int64_t>(text.size())) continue;
            const std::int64_t link = text[static_cast<std::size_t>(at)].link;
            // Links are numbered from 1 and 0 means none, hence the - 1 when the record is
            // fetched.
            if (link > 0 && link <= static_cast<std::int64_t>(shown->doc->links.size())) {
              target = shown->doc->links[static_cast<std::size_t>(link - 1)].url;
              break;
            }
          }
        }
        openNotesLink(app, target);
      } else if (ui.doubleClicked[kLeftButton]) {
        const auto [from, to] = wordRangeAt(*shown->doc, hit);
        RichPos a = hit, c = hit;
        a.offset = from;
        c.offset = to;
        setRichCaret(*shown, a, false);
        setRichCaret(*shown, c, true);
        changed = true;
      } else {
        setRichCaret(*shown, hit, shift);
        changed = true;
      }
      st.dragging = !(ctrl && formatted);
      shown->goalX = -1;
    }
  }
  if (st.dragging) {
    // A drag goes on outside the area, as it does not depend on hover. Beyond the top or bottom
    // edge the text scrolls by 12 scaled units per frame.
    if (ui.buttonsHeld[kLeftButton]) {
      setRichCaret(*shown, richHitTest(layout.lines, mx, my), true);
      if (ui.mouse.y < rect.y) st.scroll = std::max(0.0, st.scroll - 12 * s);
      if (ui.mouse.y > rect.y + rect.h) st.scroll = std::min(largest, st.scroll + 12 * s);
    } else {
      st.dragging = false;
      resetPendingStyle(*shown);
      shown->lastEdit = RichEditKind::ekNone;
      if (ui.activeId == id) setActive(ui, 0);
    }
  }

  // Right press and the text menu.
  if (hover && ui.buttonsPressed[kMiddleButton] && ui.popupId == 0) {
    setFocus(ui, id);
    const RichPos hit = richHitTest(layout.lines, mx, my);
    const bool inside =
        hasRichSelection(*shown) && richSelStart(*shown) <= hit && hit <= richSelEnd(*shown);
    // A press inside the selection keeps it, so that the menu's cut and copy have something to act
    // on.
    if (!inside) setRichCaret(*shown, hit, false);
    shown->goalX = -1;
    openTextMenu(ui, id);
  }
  const bool notEmpty = richDocEnd(*shown->doc) != RichPos{};
  const TextMenuAction menu = textContextMenu(ui, id, hasRichSelection(*shown), notEmpty, true,
                                              true, true, canRichUndo(*shown), canRichRedo(*shown));
  if (menu != tmNone) {
    changed = true;
    switch (menu) {
      case tmUndo:
        richUndo(*shown);
        break;
      case tmRedo:
        richRedo(*shown);
        break;
      case tmCut:
        // The copy must come first, as the deletion removes the selection it reads.
        copyNotesSelection(app, *shown);
        deleteRichSelection(*shown);
        break;
      case tmCopy:
        copyNotesSelection(app, *shown);
        break;
      case tmPaste: {
        std::string text = ui.window ? getClipboardText(*ui.window) : std::string();
        if (formatted) {
          pasteRichMarkdown(*shown, text);
        } else {
          // The view takes the text as typed characters, so "a\r\nb" goes in as "a\nb", without
          // stray carriage returns.
          std::erase(text, '\r');
          typeRichText(*shown, text);
        }
        break;
      }
      case tmDelete:
        deleteRichSelection(*shown);
        break;
      case tmSelectAll:
        selectAllRich(*shown);
        break;
      default:
        break;
    }
  }

  // Asked afresh, since a press handled above may have given the focus in this same frame.
  if (hasFocus(ui, id)) {
    ui.wantTextInput = true;
    ui.tabOwner = id;  // Tab indents and moves through tables here
    const NotesKeysResult keys = notesEditorKeys(app, *shown, layout, rect.h);
    if (keys.action != 0) {
      applyNotesAction(app, keys.action);
      changed = true;
    }
    changed = changed || keys.changed;
  }
  // An action may have switched the Markdown view and freed the editor that shown pointed to, so
  // it is fetched again before use.
  shown = shownNotesEditor(app);
  if (!shown) return;
  // Comes before the layout check because a commit may embed pictures and reset laidOutEditor,
  // which makes keptFor fail.
  if (shown->changed) commitNotes(app);
  if (shown != laidOut || shown->version != laidVersion || !keptFor(shown)) {
    layOut(*shown);
    remember(shown);
    largest = std::max(0.0, layout.height + 2 * p - rect.h);
  }

  const CaretRect caret = richCaretRect(layout.lines, shown->caret);
  // The scroll follows the caret only after a change; otherwise the wheel could never move the
  // caret out of sight. At scale 1, a caret bottom at 500 in a 300 high area gives 500 + 32 - 300
  // = 232.
  if (changed && caret.found) {
    if (caret.top < st.scroll) st.scroll = caret.top;
    if (caret.bottom + 2 * p - st.scroll > rect.h) st.scroll = caret.bottom + 2 * p - rect.h;
    st.scroll = std::clamp(st.scroll, 0.0, largest);
  }

  // Taken after the scroll has been settled, so text, selection and caret are drawn with the same
  // offset.
  const double ox = rect.x + p, oy = rect.y + p - st.scroll;
  pushClip(r, UiRect{rect.x + 1, rect.y + 1, rect.w - 2, rect.h - 2});
  std::string tooltip;
  const RichPos selFrom = richSelStart(*shown), selTo = richSelEnd(*shown);
  const bool selecting = hasRichSelection(*shown);
  for (const RichLine& line : layout.lines) {
    const double top = oy + line.y;
    if (top + line.height < rect.y || top > rect.y + rect.h) continue;
    if (selecting) {
      for (const CaretLine& box : line.carets) {
        // The first and last selected stops bound the highlight: for a box at offset 10 with stops
        // 0, 8, 16 and 24, a selection from 11 to 13 fills 8 to 24.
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
        // A selection that runs on past the end of a text gets a small extra strip for the line
        // break. It also makes a selected empty line visible, whose single stop has no width.
        if (from >= 0 && box.last && end < selTo) to += 6 * s;
        if (to > from)
          fillRect(r, UiRect{ox + from, top + box.top, to - from, box.bottom - box.top},
                   ui.theme.selectionFill);
      }
    }
    for (const RichItem& item : line.items) drawRichRun(app, item, ox, top);
    if (formatted && hover && my >= line.y && my < line.y + line.height) {
      for (const CaretLine& box : line.carets) {
        for (std::size_t k = 0; k + 1 < box.stops.size(); ++k) {
          if (mx < box.stops[k] || mx >= box.stops[k + 1]) continue;
          RichPos at = box.pos;
          at.offset += static_cast<std::int64_t>(k);
          if (!hasRichTextAt(*shown->doc, at)) continue;
          const RichText& text = richTextAt(*shown->doc, at);
          if (at.offset >= static_cast<std::int64_t>(text.size())) continue;
          const std::int64_t link = text[static_cast<std::size_t>(at.offset)].link;
          if (link <= 0 || link > static_cast<std::int64_t>(shown->doc->links.size())) continue;
          const RichLink& record = shown->doc->links[static_cast<std::size_t>(link - 1)];
          tooltip = record.url + (record.kind == 1 ? "" : "   (Ctrl+click to open)");
        }
      }
    }
  }
  if (hasFocus(ui, id)) {
    UiRect caretRect;
    if (caret.found) {
      // Capping the height at the area's keeps the upper bound of the clamp below from falling
      // under the lower one, which std::clamp does not allow.
      const double h = std::min(caret.bottom - caret.top, rect.h);
      const double cy = std::clamp(oy + caret.top, rect.y, rect.y + rect.h - h);
      noteFocusedFieldRect(ui, UiRect{rect.x, cy, rect.w, h});
      caretRect = UiRect{std::clamp(ox + caret.x, rect.x, rect.x + rect.w), oy + caret.top, 1,
                         caret.bottom - caret.top};
    }
    reportNotesImeText(app, *shown, caretRect);
    // Switches every half second: time 1.2 gives 2, which is even and shows the caret, while 0.7
    // gives 1 and hides it. A change shows it at once.
    const bool blinkOn = static_cast<std::int64_t>(std::floor(ui.time * 2)) % 2 == 0;
    if (caret.found && (blinkOn || changed))
      fillRect(r,
               UiRect{std::round(ox + caret.x), oy + caret.top, std::max(1.0, 1.5 * s),
                      caret.bottom - caret.top},
               ui.theme.textColor);
    // Keeps frames coming while the editor has the focus; without them the caret would stop
    // blinking.
    ui.needsFrame = true;
  }
  popClip(r);
  if (!tooltip.empty()) tooltipRegion(ui, tooltip, textArea);

  // The scroll bar.
  if (largest > 0) {
    const UiRect track{rect.x + rect.w - b, rect.y + 1, b - 1, rect.h - 2};
    const double thumbH = std::max(24 * s, track.h * rect.h / (layout.height + 2 * p));
    // At least 1, since the scroll computations below divide by it even when the thumb fills the
    // track.
    const double room = std::max(1.0, track.h - thumbH);
    const double thumbY = track.y + (track.h - thumbH) * st.scroll / largest;
    const WidgetId barId = widgetIdFrom(0, "notesscroll");
    const Interaction it = interact(ui, barId, track);
    if (it.pressed) {
      // A press beside the thumb centers it on the mouse. The drag start is stored after this
      // jump, so dragging goes on from the new place.
      if (ui.mouse.y < thumbY || ui.mouse.y > thumbY + thumbH)
        st.scroll = std::clamp(largest * (ui.mouse.y - track.y - thumbH / 2) / room, 0.0, largest);
      st.scrollDragging = true;
      st.scrollDragMouse = ui.mouse.y;
      st.scrollDragStart = st.scroll;
    }
    // The scroll is worked out from where the drag began, so no rounding adds up: with a room of
    // 200 and a largest scroll of 600, moving 10 scrolls by 30.
    if (st.scrollDragging) {
      if (ui.buttonsHeld[kLeftButton])
        st.scroll = std::clamp(
            st.scrollDragStart + largest * (ui.mouse.y - st.scrollDragMouse) / room, 0.0, largest);
      else
        st.scrollDragging = false;
    }
    fillRoundRect(r, UiRect{track.x + 2 * s, thumbY, std::max(1.0, track.w - 4 * s), thumbH}, 3 * s,
                  it.hovered || it.held ? ui.theme.dimTextColor : ui.theme.borderColor);
  }
  if (st.focusRequest) {
    setFocus(ui, id);
    st.focusRequest = false;
  }
}

}  // namespace torlen
