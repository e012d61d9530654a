/*
 * Lets a component be dragged to another place among its siblings in the component tree. It works
 * on the rows as laid out for the frame and on a drag state that already holds the pressed
 * component and press point. While the button is held it draws a line where the drop would land;
 * on release it moves the entry in the relief's list. Parents never change, since dropPlace
 * considers only rows with the dragged row's parent and depth.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "commands/components/components.h"
#include "commands/end_tool.h"
#include "panels/modeling/modeling.h"
#include "relief/relief.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The sibling list the component lives in: its parent's children, or the relief's top level.
std::vector<ComponentRef>* siblingList(Relief& relief, std::int64_t parent) {
  // Parent 0 is the top level. A parent that is no longer found gives null, and the caller then
  // moves nothing.
  if (parent == 0) return &relief.components;
  const ComponentRef owner = findComponent(relief, parent);
  return owner ? &owner->children : nullptr;
}

// Where a drop lands: the index among the siblings before which it goes (the number of
// siblings for after the last) and the line the mark is drawn on.
struct DropPlace {
  std::int64_t index = 0;
  double lineY = 0;
};

DropPlace dropPlace(std::span<const ComponentTreeRow> rows, const ComponentTreeRow& dragged,
                    double pointerY) {
  const ComponentTreeRow* last = nullptr;
  std::int64_t siblings = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ComponentTreeRow& r = rows[i];
    if (r.parent != dragged.parent || r.depth != dragged.depth) continue;
    // The upper half of a row means before it. The index counts the dragged component as still in
    // the list.
    if (r.rect.y + r.rect.h / 2 > pointerY) return {r.index, r.rect.y - 1};
    ++siblings;
    last = &r;
    // The rows below the last sibling that lie deeper in the tree are its own.
    for (std::size_t j = i + 1; j < rows.size() && rows[j].depth > dragged.depth; ++j)
      last = &rows[j];
  }
  const double below = last ? last->rect.y + last->rect.h + 1 : dragged.rect.y;
  // The maximum keeps this place behind the dragged row even if fewer siblings are among the rows.
  return {std::max(siblings, dragged.index + 1), below};
}

}  // namespace

void componentReorderDrag(AppState& app, std::span<const ComponentTreeRow> rows) {
  TreeDragState& drag = app.sidePages.treeDrag;
  if (drag.componentId == 0 || !app.ui) return;
  UiContext& ui = *app.ui;
  if (keyPressed(ui, keyEscape, 0, false)) {
    // Escape is used up only by a real drag; after a mere press it stays available to others.
    if (drag.dragging) consumeKey(ui, keyEscape);
    drag = {};
    return;
  }
  const bool held = ui.buttonsHeld[kLeftButton], released = ui.buttonsReleased[kLeftButton];
  if (!held && !released) return;
  const auto found = std::find_if(rows.begin(), rows.end(), [&](const ComponentTreeRow& r) {
    return r.component == drag.componentId;
  });
  if (found == rows.end()) {
    drag = {};
    return;
  }
  // Up to 6 scaled pixels of vertical movement still count as a click, and a release then moves
  // nothing. Once passed, the drag stays on even if the pointer returns.
  if (!drag.dragging && std::fabs(ui.mouse.y - drag.press.y) > 6 * ui.scale) drag.dragging = true;
  if (!drag.dragging) {
    if (released) drag = {};
    return;
  }
  const ComponentTreeRow& dragged = *found;
  const DropPlace place = dropPlace(rows, dragged, ui.mouse.y);
  const double s = ui.scale;
  const double left = dragged.rect.x + 14 * s * static_cast<double>(dragged.depth);
  fillRect(*ui.renderer,
           UiRect{left, place.lineY - s, dragged.rect.x + dragged.rect.w - left, 2 * s},
           ui.theme.accentColor);
  app.redrawRequest = true;
  if (!released) return;
  std::int64_t target = place.index;
  // Taking the entry out shifts the later ones down. Dragging A in A B C D to before C gives 2,
  // which becomes 1, and the result is B A C D.
  if (target > dragged.index) --target;
  std::vector<ComponentRef>* list = app.relief ? siblingList(*app.relief, dragged.parent) : nullptr;
  // A drop on its own place is left out here, so it makes no undo step.
  if (list && target != dragged.index && dragged.index < static_cast<std::int64_t>(list->size())) {
    pushModelUndo(app, "Reorder components", false, false, false);
    // Copied before the erase, which destroys the entry in the list.
    const ComponentRef moved = (*list)[static_cast<std::size_t>(dragged.index)];
    list->erase(list->begin() + dragged.index);
    target = std::clamp<std::int64_t>(target, 0, static_cast<std::int64_t>(list->size()));
    list->insert(list->begin() + target, moved);
    markReliefChanged(app);
    app.doc->changed = true;
  }
  drag = {};
}

}  // namespace torlen
