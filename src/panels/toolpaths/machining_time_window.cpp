/*
 * Shows a window that lists each toolpath with its estimated machining time and adds up the
 * enabled ones. Opening only sets flags on a shared window object, and the per-frame function
 * draws it while it is open. The estimate source picked at the top is stored as a key in
 * app.machiningTimeCache, and the paragraph at the bottom explains where the rates come from.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "commands/files/files.h"
#include "document/document.h"
#include "panels/toolpaths/toolpaths.h"
#include "panels/toolpaths/toolpaths_steps.h"
#include "state/app_state.h"
#include "state/names.h"
#include "state/toolpathform/toolpathform.h"
#include "state/units/units.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/motion/motion.h"
#include "tools/tool.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

void machiningTimeRow(UiContext& ui, const Toolpath& tp, double seconds) {
  const double s = ui.scale;
  // The toolpath's id scopes the widgets of the row, since every row is built from the same calls.
  pushIdNum(ui, tp.id);
  row(ui, boxPx(ui), {-1, 150 * s, 90 * s});
  const UiRect cell = nextRect(ui, boxPx(ui), 0);
  const Color iconColour =
      tp.enabled ? rgba(tp.color[0], tp.color[1], tp.color[2], 1.0) : ui.theme.disabledTextColor;
  drawIcon(*ui.renderer, toolpathTypeIcon(tp),
           UiRect{cell.x + 2 * s, cell.y + (cell.h - 16 * s) / 2, 16 * s, 16 * s}, iconColour, 1);
  // The text starts after the 16 px icon and an 8 px allowance for the space around it. The width
  // is held at 0 or more for a very narrow cell.
  const double nameX = cell.x + (16 + 8) * s;
  const double nameW = std::max(0.0, cell.x + cell.w - nameX);
  const std::string shown = ellipsize(ui, tp.name, nameW, 0);
  drawUiText(ui, shown, UiRect{nameX, cell.y, nameW, cell.h},
             tp.enabled ? ui.theme.textColor : ui.theme.dimTextColor, 0, 0, false);
  // The full name is offered as a tooltip only when the shown one had to be shortened.
  if (shown != tp.name) tooltipRegion(ui, tp.name, cell);
  label(ui, tp.tool ? tp.tool->name : std::string(), 0, 0, true, false, {});
  label(ui, formatDuration(seconds), 0, 1, !tp.enabled, false, {});
  endRow(ui);
  popId(ui);
}

}  // namespace

// The order matters: a live connection is recognised by its key, then valid limits mean saved
// controller settings, and only without those are the feed rates named as the source.
std::string machiningTimeSourceText(const AppState& app, const std::string& key) {
  if (key == "live")
    return "From the connected controller's settings: its rates and accelerations ($110-$122) "
           "and corner speed ($11).";
  if (motionLimitsValid(currentMotionLimits(app)))
    return "From the controller's settings saved at that machine's last connection: its rates "
           "and accelerations ($110-$122) and corner speed ($11).";
  return "From the feed rates: rapids at " + feedRateNumber(app, app.settings.rapidRate) + " " +
         std::string(feedUnitsLabel(app)) +
         " (Preferences). Connect a machine to use its own rates and accelerations.";
}

void openMachiningTimeWindow(AppState& app) {
  std::shared_ptr<UiWindow>& window = app.panelWindows.machiningTimeWindow;
  if (!window) window = newUiWindow();
  window->open = true;
  // Placed anew where it shows: in the main window, or in a window of its own over it.
  window->sized = false;
  window->userMoved = false;
}

void machiningTimeWindow(AppState& app) {
  const std::shared_ptr<UiWindow>& window = app.panelWindows.machiningTimeWindow;
  if (!app.ui || !window || !window->open) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  const std::vector<SideToolpaths> groups =
      app.doc ? toolpathsBySide(app) : std::vector<SideToolpaths>{};
  const bool bySide = groups.size() > 1;
  // Side headings take a line each, but only when there is more than one side: sides with 3 and 2
  // toolpaths make 2 + 5 = 7 rows. At least one row is kept for the "No toolpaths yet." line.
  std::size_t rows = bySide ? groups.size() : 0;
  for (const SideToolpaths& group : groups) rows += group.toolpaths.size();
  rows = std::max<std::size_t>(rows, 1);
  const double height =
      std::min(600 * s, static_cast<double>(rows) * (boxPx(ui) + gapPx(ui)) + 230 * s);
  if (!beginWindow(ui, "tptimes", "Machining time by toolpath", window, 520 * s, height, false,
                   true, true, false))
    return;
  ui.labelContext = "preview";

  const std::vector<MotionSource> sources = motionSourceChoices(app);
  const std::string key = motionSourceKey(app);
  std::vector<std::string> names;
  // Stays at the first entry when no source has the current key.
  std::int64_t chosen = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    names.push_back(sources[i].label);
    if (sources[i].key == key) chosen = static_cast<std::int64_t>(i);
  }
  if (comboRow(ui, "Estimate from", chosen, names, static_cast<int>(names.size())) && chosen >= 0 &&
      chosen < static_cast<std::int64_t>(sources.size())) {
    // The key is stored rather than the position, and the loop above finds its entry again in the
    // next frame's list.
    app.machiningTimeCache.motionSource = sources[static_cast<std::size_t>(chosen)].key;
    app.redrawRequest = true;
  }
  separator(ui);

  double total = 0;
  bool any = false;
  for (const SideToolpaths& group : groups) {
    if (bySide) label(ui, group.side == 0 ? "Top side" : "Bottom side", 0, 0, false, true, {});
    for (const ToolpathPtr& tp : group.toolpaths) {
      if (!tp) continue;
      any = true;
      const double seconds = estimateMachiningTime(app, *tp);
      // A toolpath that is not enabled still shows its own time but adds nothing: 60 s enabled and
      // 30 s not enabled total 60 s.
      if (tp->enabled) total += seconds;
      machiningTimeRow(ui, *tp, seconds);
    }
  }
  if (!any) label(ui, "No toolpaths yet.", 0, 0, true, false, {});
  separator(ui);
  row(ui, rowPx(ui), {-1, 90 * s});
  label(ui, "Total (ticked toolpaths)", 0, 0, false, true, {});
  label(ui, formatDuration(total), 0, 1, false, true, {});
  endRow(ui);
  // The key was read before the combo, so a new pick reaches this call in the frame requested
  // above.
  paragraph(ui, machiningTimeSourceText(app, key), true, 0, {});

  windowFooter(ui);
  row(ui, rowPx(ui), {-1, 90 * s});
  label(ui, "", 0, 0, false, false, {});
  const bool close = button(ui, "Close", bkPrimary);
  endRow(ui);
  endWindow(ui);
  // Closed only after endWindow, so the window begun in this frame is also finished in it.
  if (close) window->open = false;
}

}  // namespace torlen
