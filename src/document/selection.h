#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "document/document.h"

namespace torlen {

// The selection: the selected flags of the top-level objects, and the order
// in which the user picked them (selectionOrder).

// Selected top-level objects in document order.
std::vector<DocObjectPtr> selectedObjects(const Document& doc);
bool anySelected(const Document& doc);
// Clears the top-level flags; children keep theirs. The document keeps which top-level objects
// may be selected (syncSelectionOrder and selectTopLevel add to it), so while no flag was set
// otherwise since, only those are visited.
void deselectAll(Document& doc);
// Selects the top-level objects at these indices of doc.objects.
void selectTopLevel(Document& doc, std::span<const std::size_t> indices);
// deselectAll unless add, then selectTopLevel, for a caller that has just called
// topLevelBounds (or topLevelBoxesOverlapping) with nothing changed since: the kept boxes are
// taken as current without checking each object again.
void replaceTopLevelSelection(Document& doc, std::span<const std::size_t> indices, bool add);
// Selects the visible objects whose layer is not locked.
void selectAllVisible(Document& doc);
// Deselects the top level, then selects the object of each id (at any depth)
// in the given order; the picking order becomes the ids selected.
void selectByIds(Document& doc, std::span<const std::int64_t> ids);
// Brings the picking order in line with the flags: ids of deselected or
// removed objects drop out, duplicates too, and objects selected by other
// means join at the end in document order. Runs every frame.
void syncSelectionOrder(Document& doc);
// Syncs, then gives the selected top-level objects in picking order.
std::vector<DocObjectPtr> selectedInOrder(Document& doc);
// The last picked id, 0 when none.
std::int64_t lastSelectedId(const Document& doc);
// Removes the selected top-level objects; sets changed when any went.
// Selected children of groups stay.
void deleteSelected(Document& doc);

}  // namespace torlen
