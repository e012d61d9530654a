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
// Clears the top-level flags; children keep theirs.
void deselectAll(Document& doc);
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
