/*
 * Draws the component tree depth first, one row per component, and calls itself for the children
 * of expanded groups. The top call must have depth 0, because it collects the selection that the
 * nested calls look up. Along the way each row's rectangle, parent and index are recorded in the
 * context, and a press on a row arms the shared drag state. Visibility, folding and selection act
 * at once, whereas a deletion is only noted in the context, so the lists stay intact during the
 * walk.
 */
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "commands/components/components.h"
#include "commands/objects.h"
#include "panels/components/components.h"
#include "relief/relief.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

void componentTree(std::span<const ComponentRef> components, std::int64_t depth,
                   std::int64_t parent, ComponentTreeContext& tree) {
  AppState& app = *tree.app;
  UiContext& ui = *tree.ui;
  const double s = ui.scale;
  if (depth == 0) {
    tree.selected = selectedComponentIds(app);
    // The binary search further down needs sorted ids.
    std::ranges::sort(tree.selected);
  }
  TreeDragState& drag = app.sidePages.treeDrag;
  for (std::size_t index = 0; index < components.size(); ++index) {
    const ComponentRef& ref = components[index];
    Component& c = *ref;
    // Sheets count from 1 here and from 0 in the document: sheet 2 shows while activeSheet is 1,
    // and sheet 0 shows on every sheet. Children are not tested and follow their top-level group.
    if (depth == 0 && c.sheet != 0 && c.sheet != app.doc->activeSheet + 1) continue;
    const bool group = hasChildren(c);
    const LayoutArea& area = currentArea(ui);
    if (outsideClip(*ui.renderer, UiRect{area.x, area.cursorY, area.w, boxPx(ui)}, boxPx(ui))) {
      // A row out of sight is laid out without its widgets: nothing can be clicked there, but
      // its place is recorded like any other's.
      row(ui, boxPx(ui), {22 * s, 18 * s, -1, 22 * s});
      // One call per column, in the same order as the widgets below, so that the third rectangle
      // is the stretching item column.
      nextRect(ui, boxPx(ui), 0);
      nextRect(ui, boxPx(ui), 0);
      const UiRect itemRect = nextRect(ui, boxPx(ui), 0);
      nextRect(ui, boxPx(ui), 0);
      endRow(ui);
      app.sidePages.treeRowRects[c.id] = itemRect;
      tree.rows.push_back({c.id, parent, static_cast<std::int64_t>(index), depth, itemRect});
      currentArea(ui).cursorY -= gapPx(ui) - 2 * s;
      // Children are visited even when their group's row is out of sight, since they may reach
      // into view.
      if (group && c.expanded) componentTree(c.children, depth + 1, c.id, tree);
      continue;
    }
    const std::string id = std::to_string(c.id);
    pushIdNum(ui, c.id);
    row(ui, boxPx(ui), {22 * s, 18 * s, -1, 22 * s});
    bool visible = c.visible;
    if (tickBox(ui, "", visible)) setComponentVisibility(app, ref, visible);
    // Taken for plain components too, or their names would slide into the fold button's column.
    const UiRect cell = nextRect(ui, boxPx(ui), 0);
    if (group) {
      const UiRect box{cell.x, cell.y + (cell.h - 18 * s) / 2, 18 * s, 18 * s};
      if (toolButtonAt(ui, widgetId(ui, "grp" + id), c.expanded ? icChevronDown : icChevronRight,
                       box, c.expanded ? "Fold" : "Unfold", false, false))
        c.expanded = !c.expanded;
    }
    const bool shownSelected =
        c.id == app.componentSelection.primary || std::ranges::binary_search(tree.selected, c.id);
    const ListItemResult item =
        listItem(ui, "comp" + id, c.name, shownSelected, group ? icComponent : icShape,
                 14 * s * static_cast<double>(depth));
    // Read before the delete button is made, while they still describe the list item.
    const UiRect itemRect = ui.lastRect;
    const WidgetId itemId = ui.lastId;
    if (item.clicked && !drag.dragging) selectComponent(app, c.id, multiSelectOn(app));
    // Component id 0 means no drag is armed. The press stores the starting mouse position with
    // dragging still false, so a plain click still selects.
    if (ui.activeId == itemId && ui.buttonsHeld[kLeftButton] && drag.componentId == 0)
      drag = {c.id, ui.mouse, false};
    if (iconButton(ui, icDelete, group ? "Delete group" : "Delete component", 22 * s))
      tree.deleteRequest = c.id;
    app.sidePages.treeRowRects[c.id] = itemRect;
    // The index is the position in the full sibling list, counting components skipped for their
    // sheet.
    tree.rows.push_back({c.id, parent, static_cast<std::int64_t>(index), depth, itemRect});
    endRow(ui);
    popId(ui);
    // Rows stand 2 px apart rather than one full widget gap.
    currentArea(ui).cursorY -= gapPx(ui) - 2 * s;
    // Runs after the row and its id scope are closed, so children are not nested in either. A fold
    // click above takes effect here in the same pass.
    if (group && c.expanded) componentTree(c.children, depth + 1, c.id, tree);
  }
}

}  // namespace torlen
