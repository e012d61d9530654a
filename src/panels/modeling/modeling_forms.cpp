/*
 * Ties the modeling tools' feature keys to their forms in two steps: openModelingForm readies a
 * tool's record and makes its key active, and modelingForm looks the active key up and draws the
 * matching form. A tool needs a case in the second switch to be drawn at all, but one in the first
 * just when it has something to set up.
 */
#include "panels/modeling/modeling_forms.h"

#include "commands/tools/tool_forms.h"
#include "panels/drawing/help_scope.h"
#include "panels/panels.h"
#include "relief/builders/builders.h"
#include "relief/edit/edit.h"
#include "state/app_state.h"

namespace torlen {

void openModelingForm(AppState& app, FeatureKey key) {
  ModelingFormsState& forms = app.modelingForms;
  switch (key) {
    case fkCreateShape:
      if (forms.shape.height <= 0) forms.shape = ShapeParams{};
      break;
    case fkBitmapComponent:
      initImageOptions(forms.image);
      break;
    case fkSculpt:
      initSculptBrush(forms.brush);
      app.view.activeView = 1;
      break;
    case fkRope:
      openRope(app);
      break;
    default:
      break;
  }
  app.dock.activeFeature = key;
}

bool modelingForm(AppState& app) {
  if (!app.ui || !app.doc) return false;
  void (*form)(AppState&) = nullptr;
  switch (app.dock.activeFeature) {
    case fkCreateShape:
      form = createShapeForm;
      break;
    case fkImportMesh:
      form = importModelForm;
      break;
    case fkSweep:
      form = sweepForm;
      break;
    case fkExtrude:
      form = extrudeForm;
      break;
    case fkBitmapComponent:
      form = imageComponentForm;
      break;
    case fkSculpt:
      form = sculptForm;
      break;
    case fkRope:
      form = ropeForm;
      break;
    case fkModelTabs:
      form = modelTabsForm;
      break;
    default:
      return false;
  }
  // A named object, so that the help scope lasts until the form has been drawn.
  const FormHelpScope scope(*app.ui, "modeling");
  form(app);
  return true;
}

}  // namespace torlen
