#include "document/selection.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "document/object_query.h"

namespace torlen {
namespace {

// The selected top-level objects in document order, after bringing the
// picking order in line with them.
std::vector<const DocObjectPtr*> syncOrder(Document& doc) {
  std::vector<const DocObjectPtr*> selected;
  for (const DocObjectPtr& object : doc.objects) {
    if (object->selected) selected.push_back(&object);
  }
  if (selected.empty()) {
    doc.selectionOrder.clear();
    return selected;
  }
  std::unordered_set<std::int64_t> ids;
  ids.reserve(std::max<std::size_t>(64, selected.size()));
  for (const DocObjectPtr* object : selected) ids.insert((*object)->id);
  std::unordered_set<std::int64_t> kept;
  kept.reserve(ids.size());
  std::vector<std::int64_t> order;
  order.reserve(ids.size());
  for (std::int64_t id : doc.selectionOrder) {
    if (ids.count(id) && kept.insert(id).second) order.push_back(id);
  }
  if (kept.size() < ids.size()) {
    for (const DocObjectPtr* object : selected) {
      if (kept.insert((*object)->id).second) order.push_back((*object)->id);
    }
  }
  doc.selectionOrder = std::move(order);
  return selected;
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
  for (const DocObjectPtr& object : doc.objects) object->selected = false;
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

void syncSelectionOrder(Document& doc) { syncOrder(doc); }

std::vector<DocObjectPtr> selectedInOrder(Document& doc) {
  std::vector<const DocObjectPtr*> selected = syncOrder(doc);
  std::unordered_map<std::int64_t, const DocObjectPtr*> byId;
  byId.reserve(std::max<std::size_t>(32, selected.size()));
  for (const DocObjectPtr* object : selected) byId.emplace((*object)->id, object);
  std::vector<DocObjectPtr> inOrder;
  inOrder.reserve(doc.selectionOrder.size());
  for (std::int64_t id : doc.selectionOrder) {
    auto it = byId.find(id);
    if (it != byId.end()) inOrder.push_back(*it->second);
  }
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
