#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "commands/calc/calc_status.h"
#include "commands/files/files.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "commands/toolpaths/toolpath_list_commands.h"
#include "document/change_counters.h"
#include "panels/toolpaths/toolpaths.h"
#include "panels/toolpaths/toolpaths_steps.h"
#include "state/app_state.h"
#include "state/names.h"
#include "tools/tool.h"
#include "ui/render/primitives.h"
#include "ui/widgets/widget_ids.h"
#include "ui/widgets/widgets.h"

namespace torlen {

std::string_view toolpathWarningSuffix(const Toolpath& tp, double spoilboardDepth) {
  if (tp.needsCalc != 0) return "  - out of date";
  if (tp.shankCheck.rubCount > 0)
    return tp.shankCheck.narrowShank ? "  - shank rubs" : "  - shank hits";
  if (spoilboardDepth > 0) return "  - cuts into the spoilboard";
  if (tp.avoidBlocked > 0) return "  - crosses an avoid area";
  if (tp.liftsInMaterial > 0) return "  - goes down in the material";
  if (tp.tabsCutPast > 0) return "  - cuts past a tab's end";
  if (tp.tabsDropped > 0) return "  - tabs left off";
  if (tp.leadsDropped > 0) return "  - leads left off";
  if (tp.restEmptied) return "  - nothing left to cut";
  return "";
}

bool toolpathNeedsAttention(const Toolpath& tp, double spoilboardDepth) {
  return tp.needsCalc != 0 || tp.shankCheck.rubCount > 0 || spoilboardDepth > 0 ||
         tp.avoidBlocked > 0 || tp.liftsInMaterial > 0 || tp.tabsCutPast > 0 ||
         tp.tabsDropped > 0 || tp.leadsDropped > 0;
}

void toolpathRowText(const Toolpath& tp, double spoilboardDepth, std::string& out) {
  out.assign(tp.name);
  out += "  (";
  if (tp.tool) out += tp.tool->name;
  out += ')';
  out += toolpathWarningSuffix(tp, spoilboardDepth);
}

std::string toolpathRowText(const Toolpath& tp, double spoilboardDepth) {
  std::string text;
  toolpathRowText(tp, spoilboardDepth, text);
  return text;
}

namespace {

void toolpathRow(AppState& app, UiContext& ui, const ToolpathPtr& tp,
                 std::vector<ToolpathRow>& rows) {
  const double s = ui.scale;
  ToolpathListState& list = app.toolpathList;
  pushIdNum(ui, tp->id);
  const double top = cursorY(ui);
  const UiRect area = areaRect(ui);
  row(ui, boxPx(ui), {22 * s, -1});
  bool ticked = tp->visible;
  if (tickBox(ui, "", ticked)) {
    tp->visible = ticked;
    // The tick is kept in the project file: closing must ask about it.
    if (app.doc) markToolpathEdit(*app.doc);
    app.simulation.loaded = false;
  }
  const double depth = measureSpoilboardCut(app, *tp);
  // Kept from row to row and frame to frame, so a steady list allocates nothing here.
  thread_local std::string text;
  toolpathRowText(*tp, depth, text);
  Icon icon = toolpathTypeIcon(*tp);
  Color ink = rgba(tp->color[0], tp->color[1], tp->color[2], 1);
  if (isToolpathQueued(app, tp->id)) {
    icon = icClock;
    ink = ui.theme.dimTextColor;
  } else if (toolpathNeedsAttention(*tp, depth)) {
    icon = icWarning;
    ink = ui.theme.dangerColor;
  } else if (tp->restEmptied && tp->moves.empty()) {
    // Calculated, but with nothing to write: set apart from the rows that cut.
    icon = icInfo;
    ink = ui.theme.dimTextColor;
  }
  const std::string itemLabel = "tp" + std::to_string(tp->id);
  const bool selected = app.command.selectedToolpathId == tp->id;
  const ListItemResult item = listItem(ui, itemLabel, text, selected, icon, 0, ink);
  const WidgetId itemId = joinedWidgetId(ui, "li", itemLabel);
  endRow(ui);
  const UiRect rect{area.x, top, area.w, cursorY(ui) - top};
  popId(ui);

  if (item.clicked && !list.dragging) app.command.selectedToolpathId = tp->id;
  if (item.doubleClicked && !list.dragging) {
    app.command.selectedToolpathId = tp->id;
    const FeatureKey kind = editToolpath(app, *tp);
    if (kind != fkNone) {
      app.dock.activeFeature = kind;
      showPanel(app, app.dock.currentPanelId);
    }
  }
  if (ui.buttonsPressed[kLeftButton] && ui.activeId == itemId && list.pressedId == 0) {
    list.pressedId = tp->id;
    list.dragging = false;
    list.pressAt = ui.mouse;
  }
  // Overwritten in place rather than rebuilt, so a steady list allocates no map nodes.
  list.rows[tp->id] = rect;
  rows.push_back({tp->id, rect});
}

}  // namespace

void toolpathList(AppState& app, bool allowReorder) {
  if (!app.ui || !app.doc) return;
  UiContext& ui = *app.ui;
  // Kept from call to call, so a steady frame allocates nothing here; the toolpaths are let go
  // at the end of the call.
  thread_local std::vector<ToolpathPtr> shown;
  thread_local std::vector<ToolpathRow> rows;
  currentToolpaths(app, shown);
  rows.clear();
  for (const ToolpathPtr& tp : shown)
    if (tp) toolpathRow(app, ui, tp, rows);
  shown.clear();
  // The rows of toolpaths no longer listed; the ids drawn are unique, so any entry beyond
  // their count is one.
  std::unordered_map<std::int64_t, UiRect>& drawn = app.toolpathList.rows;
  if (drawn.size() > rows.size())
    std::erase_if(drawn, [&](const auto& entry) {
      return std::none_of(rows.begin(), rows.end(),
                          [&](const ToolpathRow& r) { return r.id == entry.first; });
    });
  if (allowReorder)
    toolpathDragReorder(app, rows);
  else
    app.toolpathList.pressedId = 0;
}

void toolpathDragReorder(AppState& app, std::span<const ToolpathRow> rows) {
  if (!app.ui) return;
  UiContext& ui = *app.ui;
  ToolpathListState& list = app.toolpathList;
  if (list.pressedId == 0) return;
  const bool escape = keyPressed(ui, keyEscape, 0, false);
  if (escape || (!ui.buttonsHeld[kLeftButton] && !ui.buttonsReleased[kLeftButton])) {
    if (list.dragging && escape) consumeKey(ui, keyEscape);
    list.pressedId = 0;
    list.dragging = false;
    return;
  }
  const ToolpathRow* dragged = nullptr;
  for (const ToolpathRow& r : rows)
    if (r.id == list.pressedId) dragged = &r;
  if (!dragged) {
    list.pressedId = 0;
    list.dragging = false;
    return;
  }
  const double s = ui.scale;
  if (!list.dragging && std::abs(ui.mouse.y - list.pressAt.y) > 6 * s) list.dragging = true;
  if (!list.dragging) {
    if (ui.buttonsReleased[kLeftButton]) list.pressedId = 0;
    return;
  }
  // The insertion point: the first row whose middle lies below the pointer, or under it, so a
  // drop onto the middle of the next row leaves the order as it was.
  std::size_t at = rows.size();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].rect.y + rows[i].rect.h / 2 >= ui.mouse.y) {
      at = i;
      break;
    }
  if (!ui.buttonsReleased[kLeftButton]) {
    const double line = at < rows.size() ? rows[at].rect.y - 1 * s
                                         : rows.back().rect.y + rows.back().rect.h + 1 * s;
    fillRect(*ui.renderer, UiRect{dragged->rect.x, line - 1 * s, dragged->rect.w, 2 * s},
             ui.theme.accentColor);
    app.redrawRequest = true;
    return;
  }
  const std::size_t self = static_cast<std::size_t>(dragged - rows.data());
  if (at != self && at != self + 1)
    moveToolpath(app, list.pressedId, at < rows.size() ? rows[at].id : 0);
  list.pressedId = 0;
  list.dragging = false;
}

}  // namespace torlen
