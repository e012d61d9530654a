/*
 * Draws a dock section's header and keeps its open flag, its last rectangle and the drag or menu
 * that a press on it starts. sectionHeader finds the flag in app.dock, hands it to the toolkit to
 * toggle, then stores the rectangle under the section's key. While the pointer is over that
 * rectangle it can begin a drag or request the menu.
 */
#include <cmath>

#include "state/app_state.h"
#include "state/dock/dock.h"
#include "ui/widgets/forms/forms.h"

namespace torlen {
namespace {

// How far the pointer may move from a header's press before the press counts as a drag, in
// pixels at UI scale 1.
constexpr double kSectionDragSlop = 6;

// Once drag.moving is set the answer stays true even if the pointer returns to the press point.
// Before that the straight-line distance decides: at scale 2 it must exceed 12 pixels.
bool sectionDragMoving(const AppState& app, const UiContext& ctx) {
  const SectionDrag& drag = app.dock.sectionDrag;
  if (!drag.active) return false;
  return drag.moving || std::hypot(ctx.mouse.x - drag.startX, ctx.mouse.y - drag.startY) >
                            kSectionDragSlop * ctx.scale;
}

}  // namespace

// The returned flag lives in the table, so a toggle through it persists; fallback counts only when
// the key is first seen.
bool& sectionOpenRef(AppState& app, std::string_view key, bool fallback) {
  SectionOpenTable& table = app.dock.sectionOpen;
  for (auto& [entryKey, open] : table) {
    if (entryKey == key) return open;
  }
  return table.emplace_back(std::string(key), fallback).second;
}

bool sectionHeader(AppState& app, std::string_view title, std::string_view key, Icon icon,
                   bool defaultOpen) {
  DockSectionState& dock = app.dock;
  if (!dock.soloSection.empty() && dock.soloSection != key) return false;
  bool& open = sectionOpenRef(app, key, defaultOpen);
  if (!app.ui) return open;
  UiContext& ctx = *app.ui;
  const bool before = open;
  const bool shown = section(ctx, title, open, icon, !sectionDragMoving(app, ctx));
  if (open != before) dock.layoutDirty = true;
  const UiRect rect = ctx.lastRect;
  dock.sectionRects.insert_or_assign(std::string(key), rect);

  if (hovering(ctx, rect) && ctx.popupId == 0 && !dock.panelDrag.pressed) {
    tooltipLast(ctx, "Drag to move this section; right-click for options");
    if (!dock.sectionDrag.active && ctx.buttonsPressed[kLeftButton]) {
      dock.sectionDrag = {true, false,       std::string(key), dock.currentPanelId,
                          -1,   ctx.mouse.x, ctx.mouse.y,      0};
    }
    if (!dock.sectionDrag.active && ctx.buttonsPressed[kRightButton])
      dock.sectionMenu = {true, std::string(key), dock.currentPanelId};
  }
  return shown;
}

}  // namespace torlen
