#pragma once

#include <cstdint>

#include "document/document.h"

namespace torlen {

// The document's two change counters, one for its objects and one for its selection. A reading
// that differs from an earlier one means that the objects (or the selection) may have changed
// in between; an equal reading means that they did not. Values come from nextChangeStamp, so a
// counter never goes back and two documents never share a value.

// The objects counter. It advances whenever the unsaved-changes flag is set, which every edit
// of the design does, on noteObjectsChanged, and when refreshChangeCounters finds top-level
// objects replaced, added or removed, or a path given a new buffer, behind its back. Layers, the
// job setup, sheets and toolpaths set the flag too, so their edits advance it as well: a cache
// keyed on it is rebuilt once too often, never kept once too long.
std::int64_t objectsCounter(const Document& doc);
void noteObjectsChanged(Document& doc);
// Sets the unsaved-changes flag for an edit that leaves the design objects alone (a toolpath's
// moves, display or colour, the material's look); the objects counter keeps its value.
void markToolpathEdit(Document& doc);

// The selection counter as the last refreshChangeCounters left it. syncSelectionOrder runs that
// every frame, so a reading taken after it misses no way of selecting.
std::int64_t selectionCounter(const Document& doc);

// Brings the selection counter up to date: it advances when the selected top-level objects
// (identity and id, in document order) or the picking order differ from the last call. Runs
// every frame (syncSelectionOrder).
void refreshChangeCounters(Document& doc);

// The walk of refreshChangeCounters, for a caller that walks the objects anyway: feed the
// selected top-level objects in document order, then apply.
class ChangeDigest {
 public:
  void addSelected(const DocObject& object) {
    selection_ =
        (selection_ ^ word(&object) ^ rotl(static_cast<std::uint64_t>(object.id), 17)) * kPrime;
  }
  // Takes in the picking order and advances the selection counter when the digest differs.
  void apply(Document& doc);

 private:
  static constexpr std::uint64_t kPrime = 0x100000001b3u;
  static std::uint64_t word(const void* p) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
  }
  static std::uint64_t rotl(std::uint64_t v, int k) { return (v << k) | (v >> (64 - k)); }

  std::uint64_t selection_ = 0xcbf29ce484222325u;
};

}  // namespace torlen
