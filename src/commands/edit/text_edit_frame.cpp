#include <algorithm>
#include <mutex>
#include <string>

#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/tools/text/text.h"
#include "document/object_query.h"
#include "fonts/library/font_library.h"
#include "state/app_state.h"
#include "state/dock/dock.h"
#include "ui/core/core.h"
#include "ui/texteditor/texteditor.h"

namespace torlen {

namespace {

constexpr double kCanvasEditLineHeight = 20;
constexpr std::int64_t kCanvasEditPageLines = 10;

// The family to edit the text in: its own when installed, else the listed family of its font
// file, else the default family.
std::string editFamilyOf(const DocObject& obj) {
  FontLibrary& fonts = fontLibrary();
  const std::lock_guard<std::recursive_mutex> hold(fonts.lock);
  ensureFontList(fonts);
  if (hasFontFamily(fonts, obj.text.fontFamily)) return obj.text.fontFamily;
  if (!obj.text.fontPath.empty()) {
    for (const FontEntry& entry : fonts.entries) {
      if (entry.pathSpec == obj.text.fontPath) return entry.family;
    }
  }
  return defaultFontFamily(fonts);
}

// The shortcuts that stay with the program while a text is edited: import, new, open, save.
bool reachesProgram(const KeyPress& press) {
  const bool held = (press.modifiers & (keyModCtrl | keyModSuper)) != 0;
  return held && (press.key == keyI || press.key == keyN || press.key == keyO || press.key == keyS);
}

// Ctrl+Z or Ctrl+Y that the editor has nothing for: the document's undo or redo, with the edit
// going on on the same text when it still exists.
void documentHistoryStep(AppState& app, bool isRedo) {
  UiContext& ui = *app.ui;
  consumeKey(ui, keyZ);
  consumeKey(ui, keyY);
  TextEditingState& edit = app.textEditing;
  const std::int64_t id = edit.textEditId;
  edit.textEditId = 0;
  edit.newTextPending = false;
  if (isRedo)
    redoCommand(app);
  else
    undoCommand(app);
  const DocObjectPtr obj = id != 0 ? objectById(*app.doc, id) : nullptr;
  if (obj && obj->kind == okText)
    beginTextEdit(app, *obj);
  else
    endTextEdit(app);
}

}  // namespace

TextEditor& textEditor(AppState& app) {
  std::shared_ptr<TextEditor>& editor = app.textEditing.editor;
  if (!editor) editor = newTextEditor("");
  return *editor;
}

bool isEditingTextOnCanvas(const AppState& app) {
  const TextEditingState& edit = app.textEditing;
  return app.dock.activeFeature == fkText && app.view.drawTool == dtText &&
         (edit.textEditId != 0 || edit.newTextPending);
}

void syncTextEditor(AppState& app) {
  TextEditor& editor = textEditor(app);
  TextEditingState& edit = app.textEditing;
  std::string& field = app.drawingForms.text;
  if (field != edit.textSynced) {
    setEditorText(editor, field);
    const auto last = static_cast<std::int64_t>(editor.lines.size()) - 1;
    setCaret(editor, {last, static_cast<std::int64_t>(editor.lines.back().size())}, false);
  } else if (std::string text = editorText(editor); text != edit.textSynced) {
    field = std::move(text);
  }
  edit.textSynced = field;
}

void beginTextEdit(AppState& app, const DocObject& obj) {
  if (obj.kind != okText) return;
  TextEditingState& edit = app.textEditing;
  if (obj.id != edit.textEditId) endTextEdit(app);
  if (obj.id != edit.textEditId) {
    app.textPlacing.created = false;
    app.textPlacing.key = kTextKeyUnbuilt;
  }
  edit.textEditId = obj.id;
  DrawingFormState& form = app.drawingForms;
  form.text = obj.text.text;
  form.textHeight = obj.text.size;
  form.textBold = obj.text.bold;
  form.textItalic = obj.text.italic;
  form.textCharSpacing = obj.text.charSpacing;
  form.textLineSpacing = obj.text.lineSpacing;
  form.textWeld = obj.text.weld;
  form.textFont = editFamilyOf(obj);
  // The tool re-lays the text from these, so they come from the text, not the last one edited.
  TextToolFlags& tool = app.textTool;
  tool.align = obj.text.align;
  tool.hasCurve = obj.text.onCurve;
  tool.curve = obj.text.curve;
  tool.curvePos = obj.text.curvePos;
  tool.hasCurvePos = obj.text.hasCurvePos;
  tool.curveOffset = obj.text.curveOffset;
  tool.pickingCurve = false;
  // The Text form warns while the text shows a family put in for one that is not installed.
  TextFormState& textForm = app.textForm;
  const bool missing = !obj.text.fontFamily.empty() && obj.text.fontFamily != form.textFont;
  textForm.missingFamily = missing ? obj.text.fontFamily : std::string();
  textForm.fallbackFamily = missing ? form.textFont : std::string();
  syncTextEditor(app);
  app.dock.activeFeature = fkText;
  app.view.drawTool = dtText;
  edit.newTextPending = false;
  edit.escapeGuard = false;
  showPanel(app, 0);
}

void textEditFrame(AppState& app) {
  if (!app.ui || !isEditingTextOnCanvas(app)) return;
  UiContext& ui = *app.ui;
  // A menu or a modal window has the keyboard.
  if (ui.popupId != 0 || ui.lastTopModalId != 0) return;
  TextEditingState& edit = app.textEditing;
  if (ui.focusId == 0) setFocus(ui, kCanvasTextFocusId);
  if (ui.focusId != kCanvasTextFocusId && ui.focusId != edit.keyboardOwnerField) return;
  if (keyPressed(ui, keyEscape, 0, false)) {
    consumeKey(ui, keyEscape);
    if (edit.escapeGuard) {
      edit.escapeGuard = false;
    } else {
      setFocus(ui, 0);
      endTool(app);
    }
    return;
  }
  if (ui.focusId != kCanvasTextFocusId) return;
  ui.wantTextInput = true;
  TextEditor& editor = textEditor(app);
  const bool undoKey = keyPressed(ui, keyZ, keyModCtrl, true);
  const bool redoKey = keyPressed(ui, keyZ, keyModCtrl | keyModShift, true) ||
                       keyPressed(ui, keyY, keyModCtrl, true);
  if (undoKey && !editorCanUndo(editor)) return documentHistoryStep(app, false);
  if (redoKey && !editorCanRedo(editor)) return documentHistoryStep(app, true);
  if (editorHandleKeys(ui, editor, kCanvasEditLineHeight, kCanvasEditPageLines, true))
    app.redrawRequest = true;
  std::erase_if(ui.keys, [](const KeyPress& press) { return !reachesProgram(press); });
}

}  // namespace torlen
