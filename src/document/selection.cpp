#include "document/selection.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "document/change_counters.h"
#include "document/object_query.h"

namespace torlen {
namespace {

// The selected top-level objects by id: an open-addressed table, at least 64
// slots and never more than half full, so a frame's look-ups allocate nothing
// per object.
class SelectedTable {
 public:
  struct Entry {
    std::int64_t id = 0;
    const DocObjectPtr* object = nullptr;  // the first selected object of the id
    bool kept = false;                     // its id is in the new picking order
  };

  explicit SelectedTable(std::size_t count) {
    std::size_t capacity = 64;
    while (capacity < 2 * count) capacity *= 2;
    slots_.resize(capacity);
    mask_ = capacity - 1;
  }

  // Adds the id with its object unless it is there already.
  void insert(std::int64_t id, const DocObjectPtr* object) {
    for (std::size_t i = hash(id);; i = (i + 1) & mask_) {
      Entry& e = slots_[i];
      if (!e.object) {
        e = {id, object, false};
        ++size_;
        return;
      }
      if (e.id == id) return;
    }
  }

  // The entry of the id, or none.
  Entry* find(std::int64_t id) {
    for (std::size_t i = hash(id);; i = (i + 1) & mask_) {
      Entry& e = slots_[i];
      if (!e.object) return nullptr;
      if (e.id == id) return &e;
    }
  }

  std::size_t size() const { return size_; }

 private:
  std::size_t hash(std::int64_t id) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15u) >> 32) &
           mask_;
  }

  std::vector<Entry> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

bool knownSelectionComplete(const Document& doc);

// Brings the picking order in line with the flags and gives the table of the
// selected objects it was made from.
// With a digest, feeds it in the same walk, so that the change counters cost no second one.
// While the kept list is complete only its objects are visited, in the document's order as
// the walk over all objects would give them.
SelectedTable syncOrder(Document& doc, ChangeDigest* digest = nullptr) {
  const std::int64_t sets = selectionSets();
  std::vector<const DocObjectPtr*> selected;
  const bool complete = knownSelectionComplete(doc);
  if (complete) {
    std::vector<std::size_t>& known = doc.changes.knownSelected;
    std::sort(known.begin(), known.end());
    known.erase(std::unique(known.begin(), known.end()), known.end());
    selected.reserve(known.size());
    for (const std::size_t i : known) {
      const DocObjectPtr& object = doc.objects[i];
      if (object->selected) selected.push_back(&object);
    }
  } else {
    for (const DocObjectPtr& object : doc.objects) {
      if (object->selected) selected.push_back(&object);
    }
  }
  if (digest) {
    for (const DocObjectPtr* object : selected) digest->addSelected(**object);
  }
  // The walk saw every flag: it is the list deselectAll clears.
  ChangeRecord& kept = doc.changes;
  kept.knownSelected.clear();
  for (const DocObjectPtr* object : selected)
    kept.knownSelected.push_back(static_cast<std::size_t>(object - doc.objects.data()));
  kept.knownSets = sets;
  kept.knownValid = complete || topLevelBoundsKept(doc);
  SelectedTable table(selected.size());
  for (const DocObjectPtr* object : selected) table.insert((*object)->id, object);
  std::vector<std::int64_t> order;
  order.reserve(table.size());
  for (std::int64_t id : doc.selectionOrder) {
    SelectedTable::Entry* e = table.find(id);
    if (e && !e->kept) {
      e->kept = true;
      order.push_back(id);
    }
  }
  if (order.size() < table.size()) {
    for (const DocObjectPtr* object : selected) {
      SelectedTable::Entry* e = table.find((*object)->id);
      if (!e->kept) {
        e->kept = true;
        order.push_back(e->id);
      }
    }
  }
  doc.selectionOrder = std::move(order);
  return table;
}

// The kept list of possibly selected objects holds every selected top-level object, given that
// the kept boxes are of the objects as they are (topLevelBoundsKept).
bool knownSelectionCurrent(const Document& doc) {
  const ChangeRecord& kept = doc.changes;
  return kept.knownValid && kept.knownSets == selectionSets() &&
         kept.boundsObjects == objectsCounter(doc) && kept.boundsOf.size() == doc.objects.size();
}

bool knownSelectionComplete(const Document& doc) {
  return knownSelectionCurrent(doc) && topLevelBoundsKept(doc);
}

// Clears the top-level flags: those of the list when it is complete, else all, after which the
// empty list is complete when the kept boxes are current.
void clearTopLevel(Document& doc, bool complete, bool boundsKept) {
  ChangeRecord& kept = doc.changes;
  if (complete) {
    for (const std::size_t i : kept.knownSelected) doc.objects[i]->selected = false;
  } else {
    const std::int64_t sets = selectionSets();
    for (const DocObjectPtr& object : doc.objects) object->selected = false;
    kept.knownSets = sets;
    kept.knownValid = boundsKept;
  }
  kept.knownSelected.clear();
}

void setTopLevel(Document& doc, std::span<const std::size_t> indices, bool complete) {
  ChangeRecord& kept = doc.changes;
  if (!complete) {
    kept.knownValid = false;
    for (const std::size_t i : indices) doc.objects[i]->selected = true;
    return;
  }
  for (const std::size_t i : indices) {
    DocObject& object = *doc.objects[i];
    if (object.selected) continue;
    object.selected.setUncounted(true);
    kept.knownSelected.push_back(i);
  }
}

}  // namespace

std::vector<DocObjectPtr> selectedObjects(const Document& doc) {
  std::vector<DocObjectPtr> selected;
  for (const DocObjectPtr& object : doc.objects) {
    if (object->selected) selected.push_back(object);
  }
  return selected;
}

bool anySelected(const Document& doc) {
  return std::any_of(doc.objects.begin(), doc.objects.end(),
                     [](const DocObjectPtr& o) { return o->selected; });
}

void deselectAll(Document& doc) {
  const bool complete = knownSelectionComplete(doc);
  clearTopLevel(doc, complete, complete || topLevelBoundsKept(doc));
}

void selectTopLevel(Document& doc, std::span<const std::size_t> indices) {
  setTopLevel(doc, indices, knownSelectionComplete(doc));
}

void replaceTopLevelSelection(Document& doc, std::span<const std::size_t> indices, bool add) {
  bool complete = knownSelectionCurrent(doc);
  if (!add) {
    clearTopLevel(doc, complete, true);
    complete = true;
  }
  setTopLevel(doc, indices, complete);
}

void selectAllVisible(Document& doc) {
  for (const DocObjectPtr& object : visibleObjects(doc)) {
    LayerPtr layer = layerById(doc, object->layer);
    if (!layer || !layer->locked) object->selected = true;
  }
}

void selectByIds(Document& doc, std::span<const std::int64_t> ids) {
  deselectAll(doc);
  std::vector<std::int64_t> order;
  for (std::int64_t id : ids) {
    DocObjectPtr object = objectById(doc, id);
    if (!object || object->selected) continue;
    object->selected = true;
    order.push_back(id);
  }
  doc.selectionOrder = std::move(order);
}

void syncSelectionOrder(Document& doc) {
  ChangeDigest digest;
  syncOrder(doc, &digest);
  digest.apply(doc);
}

std::vector<DocObjectPtr> selectedInOrder(Document& doc) {
  SelectedTable table = syncOrder(doc);
  std::vector<DocObjectPtr> inOrder;
  inOrder.reserve(doc.selectionOrder.size());
  for (std::int64_t id : doc.selectionOrder) inOrder.push_back(*table.find(id)->object);
  return inOrder;
}

std::int64_t lastSelectedId(const Document& doc) {
  return doc.selectionOrder.empty() ? 0 : doc.selectionOrder.back();
}

void deleteSelected(Document& doc) {
  auto end = std::remove_if(doc.objects.begin(), doc.objects.end(),
                            [](const DocObjectPtr& o) { return o->selected; });
  if (end == doc.objects.end()) return;
  doc.objects.erase(end, doc.objects.end());
  doc.changed = true;
}

}  // namespace torlen
