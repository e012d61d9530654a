/*
 * Draws the row that sets a toolpath's colour by picker or back to automatic.
 */
#include <array>
#include <string>
#include <vector>

#include "commands/calc/calc_status.h"
#include "panels/toolpaths/toolpaths.h"
#include "panels/toolpaths/toolpaths_steps.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

void toolpathColourRow(AppState& app, Toolpath& toolpath) {
  if (!app.ui) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  // Kept from call to call, so a steady frame allocates nothing here.
  thread_local std::vector<Color> swatches;
  // The vector outlives the call, so without this the swatches would be added again on every
  // frame.
  swatches.clear();
  for (const auto& c : kToolpathSwatches) swatches.push_back(rgba(c[0], c[1], c[2], 1));
  row(ui, rowPx(ui), {60 * s, -1, 52 * s});
  label(ui, "Colour", 0, 0, false, false, {});
  // The picker edits this copy; the toolpath changes only through setToolpathColour.
  Color colour = rgba(toolpath.color[0], toolpath.color[1], toolpath.color[2], 1);
  const ColorPickResult picked =
      colorPicker(ui, "tpcolor" + std::to_string(toolpath.id), colour, swatches, -1);
  const bool automatic = button(ui, "Automatic", bkNormal, icNone, 0, !toolpath.colorSet);
  endRow(ui);
  if (picked.changed)
    setToolpathColour(
        app, toolpath,
        {static_cast<float>(colour.r), static_cast<float>(colour.g), static_cast<float>(colour.b)},
        true);
  // The colour follows each change, but the preview is refreshed only once the pick is committed.
  if (picked.committed) refreshPreview(app);
  if (automatic) {
    setToolpathColour(app, toolpath, automaticToolpathColour(app, toolpath), false);
    refreshPreview(app);
  }
}
}  // namespace torlen
