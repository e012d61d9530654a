#pragma once

#include <cstdint>

#include "document/document.h"

namespace torlen {

// The document's two change counters, one for its objects and one for its selection. A reading
// that differs from an earlier one means that the objects (or the selection) may have changed
// in between; an equal reading means that they did not. Values come from nextChangeStamp, so a
// counter never goes back and two documents never share a value.

// The objects counter. It advances whenever the unsaved-changes flag is set, which every edit
// of the design does, on noteObjectsChanged, and when refreshChangeCounters finds the top-level
// objects replaced, added, removed or moved behind its back. Layers, the job setup, sheets and
// toolpaths set the flag too, so their edits advance it as well: a cache keyed on it is rebuilt
// once too often, never kept once too long.
std::int64_t objectsCounter(const Document& doc);
void noteObjectsChanged(Document& doc);
// Sets the unsaved-changes flag for an edit that leaves the design objects alone (a toolpath's
// moves, display or colour, the material's look); the objects counter keeps its value.
void markToolpathEdit(Document& doc);

// The selection counter, first brought in line with the selected flags of the top-level objects
// and the picking order, so that no way of selecting can be missed.
std::int64_t selectionCounter(Document& doc);

// Takes both counters up to date: the selection as above, and the objects counter advanced when
// the identities of the top-level objects, their kinds, path buffers and path ends differ from
// the last call. Runs every frame (syncSelectionOrder).
void refreshChangeCounters(Document& doc);

// The selected top-level objects (identity and id, in document order) and the picking order.
std::uint64_t selectionDigest(const Document& doc);

}  // namespace torlen
