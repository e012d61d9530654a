/*
 * Hands the import form to unavailableForm under its title and draws no diagram.
 */
#include "panels/modeling/modeling_forms.h"
#include "panels/panels.h"
#include "state/app_state.h"

namespace torlen {

void importModelForm(AppState& app) { unavailableForm(app, "Import 3D Model"); }
void sliceDiagram(AppState&, const UiRect&) {}

}  // namespace torlen
