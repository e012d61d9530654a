/*
 * Draws change stamps from one process-wide atomic sequence, so two draws never give the same
 * value. Noting an object change stores a fresh stamp in the document. A refresh hashes the
 * selected objects and the picking order, and stores one only when that digest moves.
 */
#include "document/change_counters.h"

#include <atomic>

namespace torlen {
namespace {

std::atomic<std::int64_t> stamps{0};
std::atomic<std::int64_t> selectionSetCount{0};

}  // namespace

// fetch_add returns the value before the addition, so the first stamp is 1.
std::int64_t nextChangeStamp() { return stamps.fetch_add(1, std::memory_order_relaxed) + 1; }

void noteSelectionSet() { selectionSetCount.fetch_add(1, std::memory_order_relaxed); }

std::int64_t selectionSets() { return selectionSetCount.load(std::memory_order_relaxed); }

std::int64_t objectsCounter(const Document& doc) { return doc.changed.objects; }

void noteObjectsChanged(Document& doc) { doc.changed.objects = nextChangeStamp(); }

void markToolpathEdit(Document& doc) { doc.changed.value = true; }

std::int64_t selectionCounter(const Document& doc) { return doc.changes.selection; }

void ChangeDigest::apply(Document& doc) {
  // An all-ones word parts the selected objects from the picking order in the digest.
  selection_ = (selection_ ^ ~std::uint64_t{0}) * kPrime;
  for (std::int64_t id : doc.selectionOrder)
    selection_ = (selection_ ^ static_cast<std::uint64_t>(id)) * kPrime;
  ChangeRecord& kept = doc.changes;
  if (selection_ != kept.selectionDigest) {
    kept.selectionDigest = selection_;
    kept.selection = nextChangeStamp();
  }
}

void refreshChangeCounters(Document& doc) {
  ChangeDigest digest;
  for (const DocObjectPtr& object : doc.objects) {
    if (object && object->selected) digest.addSelected(*object);
  }
  digest.apply(doc);
}

}  // namespace torlen
