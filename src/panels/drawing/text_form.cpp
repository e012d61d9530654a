/*
 * Draws the form that creates a text or edits an existing one, with its font, style, spacing and
 * optional baseline curve. The form notices that it was just opened by comparing frame counts;
 * that is when it rescans the fonts and may start editing the selected text. Text goes through the
 * shared text editor, while style values go into app.drawingForms and curve values into
 * app.textTool. Code here that reads the font library holds its recursive lock. The footer depends
 * on the mode: an edit is just ended, a new text is created on request.
 */
#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/tools/tool_forms.h"
#include "document/selection.h"
#include "document/text_curve.h"
#include "fonts/library/font_library.h"
#include "panels/drawing/drawing.h"
#include "panels/drawing/drawing_steps.h"
#include "panels/form_frame.h"
#include "state/app_state.h"
#include "state/units/units.h"
#include "ui/texteditor/texteditor.h"
#include "ui/widgets/combos/recent_rows.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Positions on a curve that agree this closely are the same.
constexpr double kSamePosition = 1e-6;

// An id of 0 means that no existing text is being edited.
bool editingText(const AppState& app) { return app.textEditing.textEditId != 0; }

// The form was not drawn in this frame or the one before: it has just been opened.
void openTextForm(AppState& app) {
  UiContext& ui = *app.ui;
  FontLibrary& fonts = fontLibrary();
  // Held to the end of the function, because the rescan and the family check at the bottom must
  // see the same list. The mutex is recursive, so taking it again on this thread does not
  // deadlock.
  const std::lock_guard<std::recursive_mutex> hold(fonts.lock);
  rescanFonts(fonts);
  // An edit or a new text already under way is left alone. Otherwise one selected text on its own
  // is opened for editing; two texts, or one object of another kind, put the focus in the
  // empty-handed case's text box.
  if (!editingText(app) && !app.textEditing.newTextPending && app.doc) {
    const std::vector<DocObjectPtr> selected = selectedObjects(*app.doc);
    if (selected.size() == 1 && selected.front()->kind == okText) {
      beginTextEdit(app, *selected.front());
      setFocus(ui, 0);
    } else {
      setFocus(ui, widgetId(ui, "texttext"));
    }
  }
  // Checked after a possible beginTextEdit, so the family in force at that point is the one
  // tested. An empty or unknown name gives way to the library's default.
  std::string& family = app.drawingForms.textFont;
  if (family.empty() || !hasFontFamily(fonts, family)) family = defaultFontFamily(fonts);
}

// The family has the face of the requested style, or none is requested.
bool hasRequestedFace(const std::string& family, bool bold, bool italic) {
  // The regular style is accepted without looking at the library or taking its lock.
  if (!bold && !italic) return true;
  FontLibrary& fonts = fontLibrary();
  const std::lock_guard<std::recursive_mutex> hold(fonts.lock);
  const FamilyStyles styles = familyStyles(fonts, family);
  // Bold and italic together need one face that is both; separate bold and italic faces do not
  // satisfy the request.
  if (bold && italic) return styles.hasBoldItalic;
  return bold ? styles.hasBold : styles.hasItalic;
}

void textBoxRow(AppState& app) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  TextEditor& editor = textEditor(app);
  // The box grows with the text between two and five lines: an empty editor gets the height of 2,
  // nine lines get the height of 5.
  const auto lines = std::clamp<std::int64_t>(static_cast<std::int64_t>(editor.lines.size()), 2, 5);
  // Rounded to whole pixels per line. With small text of 12 px the line is 13 * 1.45 = 18.85, so
  // 19, and three lines at scale 1 need 3 * 19 + 12 = 69.
  const double lineHeight = std::round((smallTextPx(ui) + 1) * 1.45);
  const double height = static_cast<double>(lines) * lineHeight + 12 * s;
  row(ui, height, {70 * s, -1});
  label(ui, "Text", 0, 0, false, false, {});
  const UiRect box = nextRect(ui, height, 0);
  endRow(ui);
  syncTextEditor(app);
  // The box takes typing only while the Text tool is the view's tool; otherwise its changes go to
  // a copy that is dropped.
  const bool accepts = app.view.drawTool == dtText && app.dock.activeFeature == fkText;
  TextEditorRef shown = accepts ? app.textEditing.editor : copyTextEditor(app.textEditing.editor);
  if (textEditorWidget(ui, "texttext", shown, box, *ui.regularAtlas, {}, 0, false, false, false))
    app.redrawRequest = true;
  // Synchronised a second time because the widget may just have changed the editor; the call above
  // ran before this frame's typing.
  syncTextEditor(app);
}

void fontRow(AppState& app) {
  UiContext& ui = *app.ui;
  FontLibrary& fonts = fontLibrary();
  // Held until the return, since the family list is tested here and handed to the combo further
  // down.
  const std::lock_guard<std::recursive_mutex> hold(fonts.lock);
  row(ui, rowPx(ui), {70 * ui.scale, -1});
  label(ui, "Font", 0, 0, false, false, {});
  // This path returns early, so it has to close the row itself.
  if (fonts.families.empty()) {
    label(ui, "No fonts found", 0, 0, true, false, {});
    endRow(ui);
    return;
  }
  const UiRect box = nextRect(ui, rowPx(ui), 0);
  endRow(ui);
  const std::vector<std::string>& saved = app.settings.recentFonts;
  // The stored count may disagree with the list, so it is clamped before it is used as an iterator
  // offset: 8 with three saved names becomes 3, and -1 becomes 0. Without this the copy below
  // could run past the end.
  const std::int64_t count = std::clamp<std::int64_t>(app.settings.recentFontCount, 0,
                                                      static_cast<std::int64_t>(saved.size()));
  const std::vector<std::string> recent(saved.begin(), saved.begin() + count);
  TextFormState& form = app.textForm;
  recentSearchCombo(ui, widgetId(ui, "fontcombo"), app.drawingForms.textFont, fonts.families,
                    recent, form.fontSearch, box, form.hoveredFamily, "Search fonts", false,
                    fontPreviewFor(app));
}

void missingFontWarning(AppState& app) {
  const TextFormState& form = app.textForm;
  // The warning lasts while the edited text still uses the fallback family. Picking any other font
  // ends it, as the user has then made a choice.
  if (!editingText(app) || form.missingFamily.empty() ||
      app.drawingForms.textFont != form.fallbackFamily)
    return;
  iconParagraph(*app.ui,
                "The font \"" + form.missingFamily +
                    "\" is not on this computer. The text keeps its letters, but any change to "
                    "it redraws them in " +
                    form.fallbackFamily + ". Install the font, or pick another one.",
                icWarning);
}

void alignRow(AppState& app) {
  UiContext& ui = *app.ui;
  TextToolFlags& tool = app.textTool;
  // Brought into the range of the three entries before it is used as a combo index and narrowed to
  // eight bits.
  tool.align = std::clamp<std::int64_t>(tool.align, 0, 2);
  const std::int64_t before = tool.align;
  static const std::vector<std::string> kAligns{"Left", "Centre", "Right"};
  // Without a curve the chosen alignment is simply kept; there is no position to adjust.
  if (!comboRow(ui, "Align", tool.align, kAligns, 3, 70 * ui.scale) || !tool.hasCurve) return;
  // A position still at the old alignment's start follows the alignment; one the user moved
  // elsewhere stays.
  const double oldStart = curveAlignPos(tool.curve, static_cast<std::uint8_t>(before));
  // With no stored position the text sits at the old alignment's start, so it counts as unmoved.
  // If the starts are 0 for Left and 50 for Centre, a position of 0 goes to 50, while one dragged
  // to 30 stays at 30.
  const double position = tool.hasCurvePos ? tool.curvePos : oldStart;
  if (std::abs(position - oldStart) > kSamePosition) return;
  tool.curvePos = curveAlignPos(tool.curve, static_cast<std::uint8_t>(tool.align));
  tool.hasCurvePos = true;
}

void curveButtons(AppState& app) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  TextToolFlags& tool = app.textTool;
  constexpr const char* kFollow = "Follow selected vector";
  constexpr const char* kStraight = "Straight text";
  // Both widths are measured to decide whether the buttons fit side by side. With texts of 150 and
  // 90 px, a gap of 6 and scale 1, a is 174 and b is 174 + 24 + 90 + 6 = 294, so a panel 280 wide
  // stacks them.
  const double a = 24 * s + textWidth(ui, kFollow, textPx(ui), false);
  const double b = a + 24 * s + textWidth(ui, kStraight, textPx(ui), false) + gapPx(ui);
  const bool oneRow = availableWidth(ui) >= b;
  if (oneRow) row(ui, rowPx(ui), {a, -1});
  const bool follow = button(ui, kFollow);
  // The last argument disables the button while the text has no curve to drop.
  const bool straight = button(ui, kStraight, bkNormal, icNone, 0, !tool.hasCurve);
  if (oneRow) endRow(ui);
  if (follow) followSelectedVector(app);
  // Clearing the flag is enough to straighten the text; the curve, its offset and its position are
  // not reset here.
  if (straight) tool.hasCurve = false;
}

void curveFields(AppState& app) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  TextToolFlags& tool = app.textTool;
  std::string baseline = "Baseline: vector with " + std::to_string(tool.curve.verts.size()) +
                         " nodes" + (tool.curve.closed ? " (closed)" : "");
  label(ui, baseline, 0, 0, true, false, {});
  lengthField(app, "Offset from curve", tool.curveOffset, -10000, 10000, 2, 120 * s);
  // Until a position is stored, the field shows the start that belongs to the alignment. It works
  // on a local copy, so merely showing that value does not pin it; an edit does, by setting
  // hasCurvePos.
  double position = tool.hasCurvePos
                        ? tool.curvePos
                        : curveAlignPos(tool.curve, static_cast<std::uint8_t>(tool.align));
  if (lengthField(app, "Position on curve", position, -100000, 100000, 2, 120 * s)) {
    tool.curvePos = position;
    tool.hasCurvePos = true;
  }
  paragraph(ui,
            "Drag the round grabber under the text to slide it along the curve. Align chooses "
            "which part of the text sits at the grabber.",
            true, smallTextPx(ui), {});
}

}  // namespace

void textForm(AppState& app) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  TextFormState& form = app.textForm;
  const std::int64_t frame = ui.frameCount;
  // A form last drawn in frame 10 is still open in frame 11, but counts as reopened in frame 12.
  // Equality with the current frame is accepted too, so a second draw in one frame does not reopen
  // it. A reopened form rescans the fonts; a continuing one just calls ensureFontList.
  if (form.lastFrame != frame && form.lastFrame != frame - 1) {
    openTextForm(app);
  } else {
    FontLibrary& fonts = fontLibrary();
    const std::lock_guard<std::recursive_mutex> hold(fonts.lock);
    ensureFontList(fonts);
  }
  // The name must match the one used for the widget in textBoxRow and for the focus in
  // openTextForm, or the ids no longer refer to the same box.
  form.textBoxId = widgetId(ui, "texttext");
  form.lastFrame = frame;

  // Read after openTextForm, which may have begun an edit, and kept for the whole frame so that
  // title and footer agree.
  const bool editing = editingText(app);
  if (editing)
    formHeader(app, "Edit Text", "Type in the view or in the box.");
  else
    formHeader(app, "Create Text", "Click in the view, then type.");
  textBoxRow(app);
  fontRow(app);
  missingFontWarning(app);

  DrawingFormState& settings = app.drawingForms;
  row(ui, rowPx(ui), {-1, -1});
  tickBox(ui, "Bold", settings.textBold);
  tickBox(ui, "Italic", settings.textItalic);
  endRow(ui);
  // Checked after the tick boxes, so the note follows a changed style in the same frame.
  if (!hasRequestedFace(settings.textFont, settings.textBold, settings.textItalic))
    paragraph(ui, "This family has no such face installed; the closest one is used.", true,
              smallTextPx(ui), {});
  lengthField(app, "Height", settings.textHeight, 0.1, 10000, 3, 70 * s);
  alignRow(app);
  numberRow(ui, "Char spacing", settings.textCharSpacing, 10, 500, 5, 1, "%", 100 * s);
  numberRow(ui, "Line spacing", settings.textLineSpacing, 10, 500, 5, 1, "%", 100 * s);
  tickBox(ui, "Weld overlapping letters", settings.textWeld);
  if (settings.textWeld)
    paragraph(ui, "One merged outline for toolpaths and modeling; the text itself stays editable.",
              true, smallTextPx(ui), {});

  separator(ui);
  label(ui, "Text on curve", 0, 0, false, true, {});
  curveButtons(app);
  if (app.textTool.pickingCurve)
    paragraph(ui, "Click the vector the text should follow (Esc: cancel).", true, smallTextPx(ui),
              {});
  // The flag is read again after the buttons: "Straight text" removes these fields in the frame of
  // the click.
  if (app.textTool.hasCurve) curveFields(app);

  // During an edit both buttons just end the tool; nothing is created on this path.
  if (editing) {
    const FormFooter footer = formFooter(app, "Done", true, false);
    if (footer.actionClicked || footer.closeClicked) endTool(app);
    return;
  }
  const FormFooter footer = formFooter(app, "Create", true, false);
  // Create stays enabled with an empty text but then does nothing. After creating, the form
  // remains open, since endTool is tied to Close.
  if (footer.actionClicked && !settings.text.empty()) createTextAtPlace(app);
  if (footer.closeClicked) endTool(app);
}

}  // namespace torlen
