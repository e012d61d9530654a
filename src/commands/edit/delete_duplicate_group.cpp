/*
 * Deletes, duplicates, groups and ungroups the selection, joining vectors and components in one
 * undo step where both are involved. Duplicating runs from duplicateSelection, which copies the
 * vectors, to duplicateComponents, which copies the component trees and calls renewParts on each
 * copy. renewParts gives the copies part numbers of their own, duplicates a linked twin on the
 * other side and copies the model tabs. Part numbers come from doc.nextPart, which advances with
 * each one handed out.
 */
#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/objects.h"
#include "document/object_edit.h"
#include "document/object_transform.h"
#include "document/selection.h"
#include "document/stock.h"
#include "document/undo.h"
#include "geometry/core/affine.h"
#include "relief/compose.h"
#include "state/app/app.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// Puts c right after the sibling of that id in the list; at the end when it is not there.
void insertAfter(std::vector<ComponentRef>& list, std::int64_t id, ComponentRef c) {
  auto at = std::ranges::find_if(list, [&](const ComponentRef& s) { return s && s->id == id; });
  if (at == list.end())
    list.push_back(std::move(c));
  else
    list.insert(at + 1, std::move(c));
}

}  // namespace

void deleteSelection(AppState& app) {
  if (!app.doc) return;
  Document& doc = *app.doc;
  const std::vector<std::int64_t> ids = selectedComponentIds(app);
  // While the fkCompCut form is active, the selected components stay and only vectors are deleted.
  const bool components = !ids.empty() && app.dock.activeFeature != fkCompCut;
  bool documentStep = false;
  if (anySelected(doc)) {
    pushUndo(doc, "Delete");
    documentStep = true;
    deleteSelected(doc);
    markDocumentChanged(app);
  }
  // documentStep tells the component deletion that an undo step for the vectors already exists.
  if (components) deleteSelectedComponents(app, documentStep);
}

void cutSelection(AppState& app) {
  copySelection(app);
  deleteSelection(app);
}

std::vector<DocObjectPtr> duplicateSelection(AppState& app, Vec2 offset) {
  std::vector<DocObjectPtr> made;
  if (!app.doc) return made;
  Document& doc = *app.doc;
  const std::vector<std::int64_t> ids = selectedComponentIds(app);
  // The cells of the offset are checked before anything is recorded.
  if (!ids.empty() && app.relief) {
    try {
      // The results are dropped; the calls are made for the ValueError they throw, so that a bad
      // offset stops the command before the vectors are copied.
      cellsFor(offset.x, app.relief->cell);
      cellsFor(offset.y, app.relief->cell);
    } catch (const ValueError& error) {
      showStatus(app, std::string("Duplicate failed: ") + error.what());
      return made;
    }
  }
  for (const DocObjectPtr& object : selectedObjects(doc)) {
    DocObjectPtr copy = cloneObject(*object);
    // The clone carries the ids of its original, which must not occur twice in the document.
    clearObjectIds(*copy);
    transformObject(*copy, translateAffine(offset));
    made.push_back(std::move(copy));
  }
  if (!made.empty()) addObjects(app, made, "Duplicate", true);
  if (!ids.empty()) duplicateComponents(app, ids, offset, !made.empty());
  markDocumentChanged(app);
  return made;
}

std::vector<ComponentRef> duplicateComponents(AppState& app, const std::vector<std::int64_t>& ids,
                                              Vec2 offset, bool vectorsDone) {
  std::vector<ComponentRef> copies;
  const std::vector<ComponentRef> comps = outermostComponents(app, ids);
  if (comps.empty()) return copies;
  Relief& relief = *app.relief;
  // cellsFor can throw here too. duplicateSelection has tried the same offset beforehand; another
  // caller has to deal with the ValueError.
  DuplicateRecord record{&app, cellsFor(offset.x, relief.cell), cellsFor(offset.y, relief.cell),
                         &relief};
  bool joined = vectorsDone;
  // Model tabs live in the document, not in the relief, so copying them needs a document step for
  // the model step to join.
  if (!vectorsDone && componentsHaveModelTabs(app, ids)) {
    pushUndo(*app.doc, "Duplicate");
    joined = true;
  }
  pushModelUndo(app, "Duplicate", false, joined, hasLinkedTwin(app, ids));
  for (const ComponentRef& source : comps) {
    if (hasChildren(*source)) composeGroup(relief, *source);
    ComponentRef copy = duplicateComponent(relief, *source);
    shiftComponent(*copy, record.dx, record.dy);
    const ComponentRef parent = findParent(relief, source->id);
    insertAfter(parent ? parent->children : relief.components, source->id, copy);
    relief.dirty = true;
    // The copy is already shifted at this point, because aligning a duplicated twin reads the
    // place of the copy.
    renewParts(*source, *copy, record);
    copies.push_back(std::move(copy));
  }
  selectComponents(app, copies);
  relief.dirty = true;
  markReliefChanged(app);
  app.doc->changed = true;
  markDocumentChanged(app);
  return copies;
}

// Walks source and copy in parallel, pairing children by position. A group gets part 0; only the
// components at the ends of the tree receive numbers.
void renewParts(const Component& source, Component& copy, DuplicateRecord& record) {
  AppState& app = *record.app;
  if (hasChildren(source)) {
    copy.part = 0;
    const std::size_t n = std::min(source.children.size(), copy.children.size());
    for (std::size_t i = 0; i < n; ++i) renewParts(*source.children[i], *copy.children[i], record);
    return;
  }
  // A part without a twin just takes the next number. Everything else goes to duplicateTwin, which
  // sets part 0 when there is no twin.
  if (source.part != 0 && !linkedComponent(app, source).twin)
    copy.part = app.doc->nextPart++;
  else
    duplicateTwin(app, source, copy);
  const double cell = record.relief->cell;
  // The tabs move by the whole cells the component moved, not by the requested offset: 3 cells of
  // 0.5 give 1.5.
  copyPartTabs(app, source, copy,
               {static_cast<double>(record.dx) * cell, static_cast<double>(record.dy) * cell});
}

void duplicateTwin(AppState& app, const Component& source, Component& copy) {
  const LinkedComponent linked = linkedComponent(app, source);
  if (!linked.twin) {
    copy.part = 0;
    return;
  }
  ComponentRef twinCopy = duplicateComponent(*linked.relief, *linked.twin);
  const std::int64_t part = app.doc->nextPart++;
  copy.part = part;
  twinCopy->part = part;
  // The copied twin goes to the top level of the other relief, even when the original sits inside
  // a group.
  linked.relief->components.push_back(twinCopy);
  linked.relief->dirty = true;
  // Comes last, since alignTwin looks the twin up again and needs both part numbers set and the
  // twin in its list.
  alignTwin(app, copy);
}

void copyPartTabs(AppState& app, const Component& source, const Component& copy, Vec2 offset) {
  if (source.part == 0 || copy.part == 0 || source.part == copy.part) return;
  Document& doc = *app.doc;
  if (doc.job.doubleSided && doc.activeSide == 1) {
    const Affine2 flip = flipSideTransform(doc.job);
    // An offset takes only the linear part of the flip: with x -> 100 - x, a shift of 5 becomes
    // -5.
    offset = {flip.a * offset.x + flip.c * offset.y, flip.b * offset.x + flip.d * offset.y};
  }
  // Gathered apart, because inserting into modelTabs during the loop would invalidate its
  // iterators.
  std::vector<ModelTab> added;
  for (const ModelTab& tab : doc.modelTabs) {
    if (tab.part != source.part) continue;
    ModelTab moved = tab;
    moved.part = copy.part;
    moved.x += offset.x;
    moved.y += offset.y;
    added.push_back(moved);
  }
  if (added.empty()) return;
  doc.modelTabs.insert(doc.modelTabs.end(), added.begin(), added.end());
  doc.changed = true;
  markDocumentChanged(app);
}

void groupSelection(AppState& app) {
  if (!app.doc) return;
  Document& doc = *app.doc;
  const std::vector<DocObjectPtr> members = selectedObjects(doc);
  if (members.size() < 2) return;
  pushUndo(doc, "Group");
  groupObjects(doc, members);
  markDocumentChanged(app);
}

void ungroupSelection(AppState& app) {
  if (!app.doc) return;
  Document& doc = *app.doc;
  std::vector<DocObjectPtr> groups;
  for (const DocObjectPtr& object : selectedObjects(doc))
    if (object->kind == okGroup) groups.push_back(object);
  // Returning here keeps a selection without groups from leaving an empty undo step.
  if (groups.empty()) return;
  pushUndo(doc, "Ungroup");
  for (const DocObjectPtr& group : groups) ungroupObject(doc, *group);
  markDocumentChanged(app);
}

}  // namespace torlen
