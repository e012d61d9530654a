#include "document/object_query.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "document/change_counters.h"
#include "document/selection.h"
#include "document/stock.h"
#include "geometry/core/core.h"
#include "geometry/path/path.h"

namespace torlen {
namespace {

bool finiteBox(const Rect& r) {
  return std::isfinite(r.minX) && std::isfinite(r.minY) && std::isfinite(r.maxX) &&
         std::isfinite(r.maxY);
}

void addBox(Rect& total, const Rect& box) {
  if (box.maxX < box.minX || box.maxY < box.minY) return;
  total = unionRects(total, box);
}

void appendPaths(std::vector<Path>& out, std::vector<Path> more) {
  for (Path& path : more) out.push_back(std::move(path));
}

DocObjectPtr findIn(const std::vector<DocObjectPtr>& objects, std::int64_t id) {
  for (const DocObjectPtr& object : objects) {
    if (object->id == id) return object;
    if (DocObjectPtr found = findIn(object->children, id)) return found;
  }
  return nullptr;
}

void collectAvoidFlags(const DocObject& object, bool inherited, std::vector<bool>& flags) {
  const bool flag = inherited || object.avoid;
  if (object.kind == okGroup) {
    for (const DocObjectPtr& child : object.children) collectAvoidFlags(*child, flag, flags);
  } else {
    forEachObjectPath(object, [&](const Path&) { flags.push_back(flag); });
  }
}

// Whether the object's layer is visible; every object counts without layers.
bool onVisibleLayer(const Document& doc, const DocObject& object) {
  LayerPtr layer = layerById(doc, object.layer);
  return !layer || layer->visible;
}

}  // namespace

DocObjectPtr objectById(const Document& doc, std::int64_t id) { return findIn(doc.objects, id); }

std::vector<DocObjectPtr> objectsByIds(const Document& doc, std::span<const std::int64_t> ids) {
  std::vector<DocObjectPtr> found(ids.size());
  if (ids.size() < 4) {
    for (std::size_t i = 0; i < ids.size(); ++i) found[i] = objectById(doc, ids[i]);
    return found;
  }
  // (id, place in ids) sorted by id; a repeated id gets the object at each of its places.
  std::vector<std::pair<std::int64_t, std::size_t>> wanted(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) wanted[i] = {ids[i], i};
  std::sort(wanted.begin(), wanted.end());
  std::size_t left = ids.size();
  // In objectById's order, so the first object of an id wins.
  const auto walk = [&](const auto& self, const std::vector<DocObjectPtr>& objects) -> void {
    for (const DocObjectPtr& object : objects) {
      if (left == 0) return;
      auto it = std::lower_bound(wanted.begin(), wanted.end(),
                                 std::pair<std::int64_t, std::size_t>{object->id, 0});
      for (; it != wanted.end() && it->first == object->id; ++it) {
        if (found[it->second]) continue;
        found[it->second] = object;
        --left;
      }
      self(self, object->children);
    }
  };
  walk(walk, doc.objects);
  return found;
}

std::vector<DocObjectPtr> visibleObjects(const Document& doc) {
  std::vector<DocObjectPtr> visible;
  for (const DocObjectPtr& object : doc.objects) {
    if (object->sheet != doc.activeSheet) continue;
    if (doc.job.doubleSided && object->side != doc.activeSide) continue;
    if (onVisibleLayer(doc, *object)) visible.push_back(object);
  }
  return visible;
}

std::vector<Path> objectPaths(const DocObject& object) {
  std::vector<Path> paths;
  forEachObjectPath(object, [&](const Path& path) { paths.push_back(path); });
  return paths;
}

std::vector<Path> pathsWithoutAvoid(const DocObject& object) {
  if (object.avoid) return {};
  if (object.kind != okGroup) return objectPaths(object);
  std::vector<Path> paths;
  for (const DocObjectPtr& child : object.children) appendPaths(paths, pathsWithoutAvoid(*child));
  return paths;
}

std::vector<Path> selectedPaths(const Document& doc) {
  std::vector<Path> paths;
  for (const DocObjectPtr& object : selectedObjects(doc)) {
    appendPaths(paths, pathsWithoutAvoid(*object));
  }
  return paths;
}

std::vector<Path> avoidPaths(const DocObject& object) {
  std::vector<Path> paths;
  if (object.avoid) {
    forEachObjectPath(object, [&](const Path& path) {
      if (path.closed) paths.push_back(path);
    });
  } else if (object.kind == okGroup) {
    for (const DocObjectPtr& child : object.children) appendPaths(paths, avoidPaths(*child));
  }
  return paths;
}

std::vector<bool> pathAvoidFlags(const DocObject& object, bool inherited) {
  std::vector<bool> flags;
  collectAvoidFlags(object, inherited, flags);
  return flags;
}

bool hasAvoid(const DocObject& object) {
  if (object.avoid) return true;
  for (const DocObjectPtr& child : object.children) {
    if (hasAvoid(*child)) return true;
  }
  return false;
}

bool allClosed(const DocObject& object) {
  bool any = false, closed = true;
  forEachObjectPath(object, [&](const Path& path) {
    any = true;
    closed = closed && path.closed;
  });
  return any && closed;
}

Rect bitmapRect(const DocObject& object) {
  return rectFromCorners(object.origin, object.origin + object.size);
}

Rect objectBounds(const DocObject& object) {
  if (object.kind == okBitmap) return bitmapRect(object);
  Rect bounds = emptyRect();
  forEachObjectPath(object, [&](const Path& path) { addBox(bounds, pathBounds(path)); });
  return bounds;
}

const std::vector<Rect>& topLevelBounds(const Document& doc) {
  ChangeRecord& kept = doc.changes;
  const std::int64_t objects = objectsCounter(doc);
  bool same = kept.boundsObjects == objects && kept.boundsOf.size() == doc.objects.size();
  for (std::size_t i = 0; same && i < doc.objects.size(); ++i)
    same = kept.boundsOf[i] == doc.objects[i].get();
  if (same) return kept.bounds;
  kept.boundsOf.clear();
  kept.bounds.clear();
  kept.boundsOf.reserve(doc.objects.size());
  kept.bounds.reserve(doc.objects.size());
  for (const DocObjectPtr& object : doc.objects) {
    kept.boundsOf.push_back(object.get());
    kept.bounds.push_back(objectBounds(*object));
  }
  kept.boundsObjects = objects;
  return kept.bounds;
}

Rect selectionBounds(const Document& doc) {
  const std::vector<Rect>& boxes = topLevelBounds(doc);
  Rect bounds = emptyRect();
  for (std::size_t i = 0; i < doc.objects.size(); ++i) {
    if (doc.objects[i]->selected) addBox(bounds, boxes[i]);
  }
  return bounds;
}

Rect contentBounds(const Document& doc) {
  const Affine2 flip = flipSideTransform(doc.job);
  Rect bounds = emptyRect();
  for (const DocObjectPtr& object : doc.objects) {
    if (object->sheet != doc.activeSheet || !onVisibleLayer(doc, *object)) continue;
    Rect box = objectBounds(*object);
    if (isEmpty(box)) continue;
    if (doc.job.doubleSided && object->side != doc.activeSide) {
      const Vec2 corners[] = {
          {box.minX, box.minY}, {box.maxX, box.minY}, {box.maxX, box.maxY}, {box.minX, box.maxY}};
      Rect mirrored = emptyRect();
      for (Vec2 corner : corners) mirrored = includePoint(mirrored, applyAffine(flip, corner));
      box = mirrored;
    }
    if (finiteBox(box)) addBox(bounds, box);
  }
  return bounds;
}

}  // namespace torlen
