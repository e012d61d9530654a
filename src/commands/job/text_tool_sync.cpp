/*
 * Keeps the text on the canvas in step with the text form: leaving the text feature or draw tool
 * ends the edit, an edited object is rebuilt when its settings key changes, and pending new text
 * is created once the form holds some.
 */
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/job/job.h"
#include "commands/tools/text/text.h"
#include "document/object_query.h"
#include "state/app_state.h"

namespace torlen {

void syncTextTool(AppState& app) {
  if (!app.doc) return;
  TextEditingState& edit = app.textEditing;
  if (isEditingTextOnCanvas(app)) syncTextEditor(app);
  if (app.dock.activeFeature != fkText || app.view.drawTool != dtText) {
    if (edit.textEditId != 0 || edit.newTextPending) endTextEdit(app);
    app.textTool.pickingCurve = false;
    return;
  }
  if (edit.textEditId != 0) {
    const DocObjectPtr object = objectById(*app.doc, edit.textEditId);
    if (!object || object->kind != okText) {
      edit.textEditId = 0;
      endTextEdit(app);
      return;
    }
    // Rebuilt once per change of the settings; the whole edit is one undo step.
    TextPlacingState& placing = app.textPlacing;
    const TextSettings settings = textRecordFromTool(app, object->text.anchor);
    std::string key = textSettingsKey(settings);
    if (key == placing.key) return;
    // With the unbuilt marker set, this pass only records the key as a baseline; a rebuild needs a
    // later pass with a different key.
    if (placing.key == kTextKeyUnbuilt) {
      placing.key = std::move(key);
      return;
    }
    placing.key = std::move(key);
    createOrUpdateText(app, settings, object->text.anchor, !placing.created, true);
    placing.created = true;
    return;
  }
  if (edit.newTextPending && !app.drawingForms.text.empty())
    createTextAt(app, app.textTool.startPoint);
}

}  // namespace torlen
