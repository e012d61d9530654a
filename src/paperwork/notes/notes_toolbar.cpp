/*
 * Lays out, draws and polls the button strips above the notes editor, reporting a click as an
 * action code, with 0 for none. For every entry of kNotesTools, notesToolbar asks notesToolLook
 * for its state, takes a slot from the shared ToolbarFlow and hands both to notesToolButton.
 * Clicked tools are only reported, for the caller to carry out; the paragraph style is the
 * exception, since notesStyleCombo has already changed the document when naBlockStyle comes back.
 * The height used after wrapping is left in st.toolbarHeight, so whatever sits below must be
 * placed after this call. notesTableTools is a second, non-wrapping strip for the table at the
 * caret.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fonts/atlas/glyph_atlas.h"
#include "paperwork/notes/notes.h"
#include "state/app/app.h"
#include "ui/render/primitives.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The running place of the wrapping toolbar.
struct ToolbarFlow {
  UiRect rect;  // h is one row's height
  // Top left corner of the next free slot. Each wrap sets x back to rect.x and moves y down by a
  // row height plus a gap.
  double x = 0, y = 0;
  // The half pixel absorbs rounding from scaled widths.
  bool atRowStart() const { return x <= rect.x + 0.5; }
};

// Hands out a slot w wide and moves the flow past it plus a gap of 2 units. At scale 1 in a strip
// 400 wide starting at 0, the Check list button gets 364 to 394; Outdent would need 396 to 426, so
// it goes to x 0 on a row 36 lower (34 plus 2).
UiRect nextToolbarSlot(UiContext& ui, ToolbarFlow& flow, double w) {
  const double s = ui.scale;
  // A slot wider than the strip is still placed when the row is empty; wrapping it again would
  // only leave a blank row above it.
  if (!(flow.x + w <= flow.rect.x + flow.rect.w + 0.5 || flow.atRowStart())) {
    flow.x = flow.rect.x;
    flow.y += flow.rect.h + 2 * s;
  }
  const UiRect slot{flow.x, flow.y, w, flow.rect.h};
  flow.x += w + 2 * s;
  return slot;
}

// Draws a thin upright rule and widens the gap by 8 units. At the start of a row it does nothing,
// so a wrapped row never opens with a rule.
void notesToolSeparator(UiContext& ui, ToolbarFlow& flow) {
  const double s = ui.scale;
  if (flow.atRowStart()) return;
  fillRect(*ui.renderer, UiRect{flow.x + 3 * s, flow.y + 6 * s, 1, flow.rect.h - 12 * s},
           ui.theme.borderColor);
  flow.x += 8 * s;
}

// Draws one tool and returns true in the frame it is clicked. The active tint is tested before
// disabled, so a tool that is both keeps its tint but gets the grey content colour. The tooltip is
// registered for disabled tools too.
bool notesToolButton(AppState& app, std::string_view name, const UiRect& slot, Icon icon,
                     std::string_view text, std::uint8_t font, std::string_view tooltip,
                     bool active, bool disabled, bool strike) {
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  const double s = ui.scale;
  const WidgetId id = widgetIdFrom(0, name);
  ui.fieldRects[std::string(name)] = slot;
  // A disabled tool never reaches interact, so it can neither light up under the pointer nor take
  // a press.
  const Interaction it = disabled ? Interaction{} : interact(ui, id, slot);
  Color content = ui.theme.textColor;
  if (active) {
    Color fill = ui.theme.accentColor;
    fill.a = 0.18f;
    fillRoundRect(r, slot, 4 * s, fill);
    content = disabled ? ui.theme.disabledTextColor : ui.theme.accentColor;
  } else if (disabled) {
    content = ui.theme.disabledTextColor;
  } else if (it.hovered || it.held) {
    fillRoundRect(r, slot, 4 * s, ui.theme.hoverFill);
  }
  if (icon != icNone) {
    drawIcon(r, icon, UiRect{slot.x + 7 * s, slot.y + 7 * s, slot.w - 14 * s, slot.h - 14 * s},
             content, 1);
  } else if (const GlyphAtlasPtr atlas = loadPageFonts(app, static_cast<PageFontStyle>(font))) {
    const double size = 1.05 * textPx(ui);
    const double width = measureText(*atlas, text, size);
    const double ascent = fontAscent(*atlas, size), descent = fontDescent(*atlas, size);
    const double x = slot.x + (slot.w - width) / 2;
    // The descent is negative here, so adding it centres the glyph box. With ascent 12 and descent
    // -4 the baseline lies 4 below the middle, and the text spans 8 above to 8 below it.
    const double baseline = slot.y + slot.h / 2 + (ascent + descent) / 2;
    drawText(r, *atlas, text, x, baseline, size, content);
    // The strike line is drawn by hand a third of the ascent above the baseline, rounded to a
    // whole pixel and at least one pixel thick.
    if (strike)
      fillRect(r,
               UiRect{x - s, std::round(baseline - 0.33 * ascent), width + 2 * s, std::max(1.0, s)},
               content);
  }
  ui.lastRect = slot;
  ui.lastId = id;
  tooltipRegion(ui, tooltip, slot);
  return it.clicked && !disabled;
}

// Sizes the button to its text plus 14 units and advances the caller's x past it, so the order of
// calls is the order on screen. Since 0 means no click, code must not be 0.
int notesTableButton(UiContext& ui, double& x, const UiRect& row, std::string_view name,
                     std::string_view text, int code, bool active) {
  Renderer2D& r = *ui.renderer;
  const double s = ui.scale;
  const double w = textWidth(ui, text, smallTextPx(ui), false) + 14 * s;
  const UiRect rect{x, row.y + 2 * s, w, row.h - 4 * s};
  x += w + 3 * s;
  const WidgetId id = widgetIdFrom(0, name);
  ui.fieldRects[std::string(name)] = rect;
  const Interaction it = interact(ui, id, rect);
  if (active) {
    Color fill = ui.theme.accentColor;
    fill.a = 0.18f;
    fillRoundRect(r, rect, 4 * s, fill);
  } else if (it.hovered || it.held) {
    fillRoundRect(r, rect, 4 * s, ui.theme.hoverFill);
  }
  drawUiText(ui, text, rect, active ? ui.theme.accentColor : ui.theme.textColor, 0.5,
             smallTextPx(ui), false);
  return it.clicked ? code : 0;
}

// A button of the notes toolbar, in the order they appear.
struct NotesTool {
  // Serves both as the widget id and as the key in ui.fieldRects, so it has to be unique among the
  // tools.
  const char* id;
  Icon icon;
  const char* text;
  // A PageFontStyle value for the face of text; it has no effect when an icon is set.
  std::uint8_t font;
  const char* tip;
  int code;
  bool separatorAfter;
};

constexpr NotesTool kNotesTools[] = {
    {"ntb_b", icNone, "B", 1, "Bold (Ctrl+B)", naBold, false},
    {"ntb_i", icNone, "I", 2, "Italic (Ctrl+I)", naItalic, false},
    {"ntb_s", icNone, "S", 0, "Strikethrough (Ctrl+Shift+X)", naStrike, false},
    {"ntb_c", icNone, "<>", 4, "Inline code (Ctrl+E)", naCode, false},
    {"ntb_l", icLink, "", 0, "Link (Ctrl+K)", naLink, true},
    {"ntb_ul", icListBullet, "", 0, "Bulleted list", naBullets, false},
    {"ntb_ol", icListNumber, "", 0, "Numbered list", naNumbers, false},
    {"ntb_tl", icListTask, "", 0, "Check list", naChecks, false},
    {"ntb_out", icOutdent, "", 0, "Outdent (Shift+Tab)", naOutdent, false},
    {"ntb_in", icIndent, "", 0, "Indent (Tab)", naIndent, false},
    {"ntb_q", icQuote, "", 0, "Quote", naQuote, true},
    {"ntb_cb", icCodeBlock, "", 0, "Code block", naCodeBlock, false},
    {"ntb_hr", icRule, "", 0, "Horizontal line", naRule, false},
    {"ntb_tb", icTable, "", 0, "Table", naTable, false},
    {"ntb_im", icImage, "", 0, "Image...", naImage, true},
    {"ntb_un", icUndo, "", 0, "Undo (Ctrl+Z)", naUndo, false},
    {"ntb_re", icRedo, "", 0, "Redo (Ctrl+Y)", naRedo, false},
};

struct NotesToolLook {
  bool active = false, disabled = false;
};

// Whether a tool shows as on (the style or block at the caret) and whether it can be used; in
// the Markdown view only undo and redo work.
NotesToolLook notesToolLook(AppState& app, const RichEditor& ed, int code, bool markdown) {
  // There is no range check here: caret.block must name an existing block.
  const RichBlock& block = *ed.doc->blocks[static_cast<std::size_t>(ed.caret.block)];
  const bool inList = !block.listPath.empty();
  // Only the innermost list counts, so a bulleted list nested in a numbered one lights the bullet
  // tool alone.
  const auto listIs = [&](ListKind k) { return inList && block.listPath.back().kind == k; };
  RichEditor* shown = shownNotesEditor(app);
  NotesToolLook look;
  // Relies on the numbering of the actions: the tools to be blocked must not be numbered above
  // naImage. Undo and redo overwrite this value in the switch, while outdent and indent only add
  // to it.
  look.disabled = markdown && code <= naImage;
  switch (code) {
    case naBold:
    case naItalic:
    case naStrike:
    case naCode:
      // The difference is the style index, 0 for bold, so the codes from naBold to naCode must
      // stay consecutive and in the order of the styles.
      look.active = isRichStyleActive(ed, code - naBold);
      break;
    case naLink:
      look.active = app.projectNotes.linkRowOpen;
      break;
    case naBullets:
      look.active = listIs(ListKind::lkBullet);
      break;
    case naNumbers:
      look.active = listIs(ListKind::lkOrdered);
      break;
    case naChecks:
      look.active = listIs(ListKind::lkTask);
      break;
    case naOutdent:
      look.disabled = look.disabled || (!inList && block.quoteDepth == 0);
      break;
    case naIndent:
      look.disabled = look.disabled || !canIndentRich(ed);
      break;
    case naQuote:
      look.active = block.quoteDepth > 0;
      break;
    case naCodeBlock:
      // 7 is the place of "Code block" in the list of notesStyleCombo.
      look.active = richParagraphStyle(ed) == 7;
      break;
    case naUndo:
      // Undo and redo are judged on the editor that shownNotesEditor returns, not on ed; without
      // one both are greyed.
      look.disabled = !shown || !canRichUndo(*shown);
      break;
    case naRedo:
      look.disabled = !shown || !canRichRedo(*shown);
      break;
    default:
      break;
  }
  if (markdown) look.active = false;
  return look;
}

// The paragraph style box; true when a style was chosen.
bool notesStyleCombo(UiContext& ui, RichEditor& ed, const UiRect& slot) {
  // The position in this list is the number exchanged with richParagraphStyle and
  // setRichParagraphStyle: 0 for a paragraph, 1 to 6 for the headings, 7 for a code block.
  // Reordering the names would apply the wrong style.
  static const std::vector<std::string> styles = {"Paragraph", "Heading 1", "Heading 2",
                                                  "Heading 3", "Heading 4", "Heading 5",
                                                  "Heading 6", "Code block"};
  std::int64_t index = richParagraphStyle(ed);
  const double h = boxPx(ui);
  if (!comboBoxAt(ui, widgetIdFrom(0, "notesfmt"), index, styles, static_cast<int>(styles.size()),
                  UiRect{slot.x, slot.y + (slot.h - h) / 2, slot.w, h}))
    return false;
  setRichParagraphStyle(ed, static_cast<int>(index));
  return true;
}

// The Markdown / Formatted switch at the right end, on a row of its own where the tools
// reach it; true when clicked.
bool notesSourceButton(UiContext& ui, ToolbarFlow& flow, bool markdown) {
  const UiRect& rect = flow.rect;
  const double s = ui.scale;
  // Continuing the 400 wide example, the second row ends with x at 304 after Redo. The switch
  // would start at 400 - 96 = 304, so it moves to a third row.
  if (flow.x >= rect.x + rect.w - 96 * s && !flow.atRowStart()) {
    flow.x = rect.x;
    flow.y += rect.h + 2 * s;
  }
  const double h = boxPx(ui);
  const UiRect at{rect.x + rect.w - 96 * s, flow.y + (rect.h - h) / 2, 96 * s, h};
  ui.fieldRects["ntb_src"] = at;
  const bool clicked = buttonAt(ui, widgetIdFrom(0, "ntb_src"), markdown ? "Formatted" : "Markdown",
                                at, bkNormal, icNone, false, markdown);
  tooltipLast(ui, markdown ? "Back to the formatted view" : "Edit the Markdown source");
  return clicked;
}

}  // namespace

// Draws the whole toolbar for this frame and returns the action clicked, or 0. The document is
// ensured first because the tools read their state from st.editor.
int notesToolbar(AppState& app, const UiRect& rect) {
  if (!app.ui) return 0;
  UiContext& ui = *app.ui;
  ProjectNotesState& st = app.projectNotes;
  ensureNotesDoc(app);
  if (!st.editor) return 0;
  RichEditor& ed = *st.editor;
  const double s = ui.scale;
  const bool markdown = st.markdownView != nullptr;
  ToolbarFlow flow{rect, rect.x, rect.y};
  int action = 0;

  // The slot is taken in the Markdown view as well, where the box is not drawn, so the tools don't
  // shift when the view is switched.
  const UiRect styleSlot = nextToolbarSlot(ui, flow, 118 * s);
  flow.x += 4 * s;
  if (!markdown && notesStyleCombo(ui, ed, styleSlot)) action = naBlockStyle;
  notesToolSeparator(ui, flow);
  for (const NotesTool& tool : kNotesTools) {
    const NotesToolLook look = notesToolLook(app, ed, tool.code, markdown);
    const UiRect slot = nextToolbarSlot(ui, flow, 30 * s);
    if (notesToolButton(app, tool.id, slot, tool.icon, tool.text, tool.font, tool.tip, look.active,
                        look.disabled, tool.code == naStrike))
      action = tool.code;
    if (tool.separatorAfter) notesToolSeparator(ui, flow);
  }
  if (rect.w >= 96 * s && notesSourceButton(ui, flow, markdown)) action = naMarkdownView;
  // Top of the last row plus one row height, measured from the top of the strip: three rows at
  // scale 1 give 72 + 34 = 106.
  st.toolbarHeight = flow.y + rect.h - rect.y;
  return action;
}

// Draws the row and column tools when the caret is in a table and returns the clicked code, or 0
// when nothing was clicked or there is no table.
int notesTableTools(AppState& app, const UiRect& rect) {
  if (!app.ui) return 0;
  UiContext& ui = *app.ui;
  ProjectNotesState& st = app.projectNotes;
  if (!st.editor) return 0;
  const RichBlockRef table = richTableAtCaret(*st.editor);
  if (!table) return 0;
  const double s = ui.scale;
  drawUiText(ui, "Table:", UiRect{rect.x, rect.y, 46 * s, rect.h}, ui.theme.dimTextColor, 0,
             smallTextPx(ui), false);
  double x = rect.x + 48 * s;
  int code = 0;
  const auto add = [&](std::string_view id, std::string_view text, int c, bool active) {
    if (const int got = notesTableButton(ui, x, rect, id, text, c, active)) code = got;
  };
  add("ntt_ra", "+ Row above", naRowAbove, false);
  add("ntt_rb", "+ Row below", naRowBelow, false);
  add("ntt_cl", "+ Column left", naColumnLeft, false);
  add("ntt_cr", "+ Column right", naColumnRight, false);
  add("ntt_dr", "Delete row", naDeleteRow, false);
  add("ntt_dc", "Delete column", naDeleteColumn, false);
  x += 6 * s;
  // The caret's cell serves as the column index. Outside the range of aligns the alignment counts
  // as 0, which lights none of the three buttons.
  const std::int64_t column = st.editor->caret.cell;
  const int align = column >= 0 && column < static_cast<std::int64_t>(table->aligns.size())
                        ? static_cast<int>(table->aligns[static_cast<std::size_t>(column)])
                        : 0;
  add("ntt_al", "Left", naAlignLeft, align == 1);
  add("ntt_ac", "Center", naAlignCenter, align == 2);
  add("ntt_ar", "Right", naAlignRight, align == 3);
  return code;
}

}  // namespace torlen
