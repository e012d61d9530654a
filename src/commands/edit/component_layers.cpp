/*
 * Keeps component visibility and selection in step with the layers, the active sheet and the open
 * form. syncComponentLayers works out the hidden flag on both sides and drops newly hidden
 * components from the selection, while syncSelectionToSheet and pruneComponentRefs clear out ids
 * that lie on another sheet or no longer exist. Throughout, component sheets count from 1 and the
 * document's activeSheet from 0, hence the + 1 in the comparisons. When the primary goes, the last
 * id left takes over, or 0.
 */
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "document/document.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// Takes the id out of the component selection; a primary that goes passes to the last id left.
void dropSelectedComponent(ComponentSelectionState& sel, std::int64_t id) {
  const auto it = std::ranges::find(sel.ids, id);
  if (it == sel.ids.end() && sel.primary != id) return;
  if (it != sel.ids.end()) sel.ids.erase(it);
  if (sel.primary == id) sel.primary = sel.ids.empty() ? 0 : sel.ids.back();
}

// Repairs missing layers and out-of-range sheets first, since the hidden flag is derived from
// both.
void syncReliefLayers(AppState& app, Relief& relief, bool live) {
  const Document& doc = *app.doc;
  const auto sheets = static_cast<std::int64_t>(doc.sheetNames.size());
  const std::int64_t activeSheet = doc.activeSheet + 1;
  for (const ComponentRef& c : allComponents(relief)) {
    if (c->layerId == 0 || doc.layers.empty()) c->layerId = doc.activeLayer;
    if (c->sheet < 1 || c->sheet > sheets) c->sheet = activeSheet;
    const LayerPtr layer = layerById(doc, c->layerId);
    // With activeSheet 0, a component on sheet 1 shows if its layer does, and one on sheet 2 is
    // hidden whatever its layer.
    const bool hidden = (layer && !layer->visible) || c->sheet != activeSheet;
    // Only a real change goes further, so a repeated call does not mark the relief dirty again.
    if (hidden == c->hidden) continue;
    c->hidden = hidden;
    relief.dirty = true;
    if (live) app.reliefRedraw = true;
    if (hidden) dropSelectedComponent(app.componentSelection, c->id);
  }
}

bool componentIdOnSheet(const Document& doc, const Relief& relief, std::int64_t id) {
  const ComponentRef found = findComponent(relief, id);
  // An id that is not in the relief, or a component with no sheet yet, counts as being on the
  // active sheet.
  return !found || found->sheet <= 0 || found->sheet == doc.activeSheet + 1;
}

}  // namespace

bool syncComponentLayers(AppState& app) {
  for (std::int64_t side = 0; side < 2; ++side) {
    const bool live = side == app.doc->activeSide;
    // The active side is read from app.relief, the relief being edited; the sideReliefs slot is
    // used just for the side that is not live.
    Relief* relief =
        live ? app.relief.get() : app.sideReliefs[static_cast<std::size_t>(side)].get();
    if (relief) syncReliefLayers(app, *relief, live);
  }
  return true;
}

bool onActiveSheet(const Document& doc, const Relief& relief, const Component& c) {
  return componentIdOnSheet(doc, relief, c.id);
}

void syncSelectionToSheet(AppState& app) {
  Document& doc = *app.doc;
  for (const DocObjectPtr& object : doc.objects) {
    if (!object->selected) continue;
    // Unlike components, objects count their sheets from 0, so there is no + 1 here.
    if (object->sheet != doc.activeSheet ||
        (doc.job.doubleSided && object->side != doc.activeSide)) {
      object->selected = false;
    }
  }
  ComponentSelectionState& sel = app.componentSelection;
  if (!app.relief) {
    sel.ids.clear();
    sel.primary = 0;
    return;
  }
  // One walk of the tree: looking each id up in turn would take selected x components.
  std::unordered_map<std::int64_t, std::int64_t> sheetOf;
  for (const ComponentRef& c : allComponents(*app.relief)) sheetOf.try_emplace(c->id, c->sheet);
  const auto elsewhere = [&](std::int64_t id) {
    const auto it = sheetOf.find(id);
    return it != sheetOf.end() && it->second > 0 && it->second != doc.activeSheet + 1;
  };
  std::erase_if(sel.ids, elsewhere);
  // The ids are filtered first, so the replacement primary is one that stays.
  if (sel.primary != 0 && elsewhere(sel.primary))
    sel.primary = sel.ids.empty() ? 0 : sel.ids.back();
}

void endPositionEditing(AppState& app) {
  const FeatureKey form = app.dock.activeFeature;
  // Tab editing goes on in either of two forms, lead editing in just one, so moving from fkProfile
  // to fkLaserCut ends the leads but not the tabs.
  if (app.command.editingTabs && form != fkProfile && form != fkLaserCut) endTabEditing(app);
  if (app.command.editingLeads && form != fkProfile) endLeadEditing(app);
}

void resetFormPicks(AppState& app) {
  const FeatureKey form = app.dock.activeFeature;
  if (form != fkMoulding) app.pointer.mouldingCornerPick = false;
  if (form != fkRope) app.pointer.ropeCrossingPick = false;
}

void pruneComponentRefs(AppState& app) {
  ComponentSelectionState& sel = app.componentSelection;
  std::int64_t& picked = app.view.pickedComponent;
  std::int64_t& pointed = app.pointer.primaryComponent;
  if (sel.ids.empty() && sel.primary == 0 && picked == 0 && pointed == 0) return;
  std::unordered_set<std::int64_t> live;
  if (app.relief)
    for (const ComponentRef& c : allComponents(*app.relief)) live.insert(c->id);
  // 0 means no component and is never gone. Without a relief the live set is empty, so every other
  // id is.
  const auto gone = [&](std::int64_t id) { return id != 0 && !live.contains(id); };
  std::erase_if(sel.ids, gone);
  if (gone(sel.primary)) sel.primary = sel.ids.empty() ? 0 : sel.ids.back();
  if (gone(picked)) picked = 0;
  if (gone(pointed)) pointed = 0;
}

}  // namespace torlen
