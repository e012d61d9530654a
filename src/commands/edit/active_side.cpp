/*
 * Switches editing between the two sides of the job and carries the component selection across by
 * part number. Running previews are reverted and the selected parts gathered while the old relief
 * is still live; then that relief is stored in its sideReliefs slot and the other one takes its
 * place. The new selection can be built only after that, since it holds ids from the new relief.
 */
#include <algorithm>
#include <cstdint>
#include <vector>

#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/objects.h"
#include "document/selection.h"
#include "relief/relief.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// The non-zero part numbers of the component and of every component below it.
void collectSideParts(const Component& c, std::vector<std::int64_t>& parts) {
  if (c.part != 0 && std::ranges::find(parts, c.part) == parts.end()) parts.push_back(c.part);
  for (const ComponentRef& child : c.children) {
    if (child) collectSideParts(*child, parts);
  }
}

}  // namespace

void setActiveSide(AppState& app, std::int64_t side) {
  if (!app.doc) return;
  Document& doc = *app.doc;
  side = std::clamp<std::int64_t>(side, 0, 1);
  if (side == doc.activeSide) return;
  revertSmoothPreview(app);
  revertReduceHeightPreview(app);
  revertFadeTiltPreview(app);

  std::vector<std::int64_t> parts;
  if (app.relief) {
    for (std::int64_t id : selectedComponentIds(app)) {
      const ComponentRef c = findComponent(*app.relief, id);
      if (c) collectSideParts(*c, parts);
    }
  }

  const std::size_t leaving =
      static_cast<std::size_t>(std::clamp<std::int64_t>(doc.activeSide, 0, 1));
  // Without a live relief the slot keeps what it held.
  if (app.relief) app.sideReliefs[leaving] = app.relief;
  deselectAll(doc);
  doc.activeSide = side;
  app.relief = app.sideReliefs[static_cast<std::size_t>(side)];
  syncRelief(app);

  app.command.selectedToolpathId = 0;
  app.componentSelection.primary = 0;
  app.view.pickedComponent = 0;
  app.componentSelection.ids.clear();
  if (app.relief) {
    for (const ComponentRef& c : allComponents(*app.relief)) {
      // Part 0 means no part, so such components are never matched. The last match becomes the
      // primary.
      if (c->part == 0 || std::ranges::find(parts, c->part) == parts.end()) continue;
      app.componentSelection.ids.push_back(c->id);
      app.componentSelection.primary = c->id;
    }
  }

  markDocumentChanged(app);
  markReliefChanged(app);
  showStatus(app, side == 0 ? "Editing the top side" : "Editing the bottom side");
}

}  // namespace torlen
