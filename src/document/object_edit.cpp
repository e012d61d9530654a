/*
 * Edits the design's object tree in place: it adds, removes, clones, groups and ungroups objects
 * and carries them between sides and sheets. Structural edits work on doc.objects, the top-level
 * list, while the recursive setters push one value through a whole subtree. Objects sit behind
 * shared pointers, so copying a pointer shares the object, and code that needs an independent one
 * goes through cloneObject. A clone keeps its source's ids, so it must pass through clearIds
 * before assignIds can give it new ones.
 */
#include "document/object_edit.h"

#include <algorithm>
#include <unordered_set>

#include "document/change_counters.h"
#include "document/object_transform.h"
#include "document/stock.h"
#include "geometry/core/core.h"

namespace torlen {

void assignIds(Document& doc, DocObject& object) {
  if (object.id == 0) object.id = newObjectId(doc);
  for (const DocObjectPtr& child : object.children) assignIds(doc, *child);
}

void setSide(DocObject& object, std::int64_t side) {
  object.side = side;
  for (const DocObjectPtr& child : object.children) setSide(*child, side);
}

void setSheet(DocObject& object, std::int64_t sheet) {
  object.sheet = sheet;
  for (const DocObjectPtr& child : object.children) setSheet(*child, sheet);
}

void clearIds(DocObject& object) {
  object.id = 0;
  for (const DocObjectPtr& child : object.children) clearIds(*child);
}

void addObject(Document& doc, DocObjectPtr object) {
  assignIds(doc, *object);
  // Only the top object's layer is filled in; children keep the layer they came with, unlike side
  // and sheet, which go to every depth.
  if (object->layer == 0) object->layer = doc.activeLayer;
  setSide(*object, doc.activeSide);
  setSheet(*object, doc.activeSheet);
  doc.objects.push_back(std::move(object));
  doc.changed = true;
}

DocObjectPtr addPathObject(Document& doc, const Path& path, std::string name) {
  auto object = std::make_shared<DocObject>();
  object->kind = okPath;
  object->path = path;
  object->name = std::move(name);
  addObject(doc, object);
  return object;
}

void removeObject(Document& doc, std::int64_t id) {
  auto it = std::find_if(doc.objects.begin(), doc.objects.end(),
                         [id](const DocObjectPtr& o) { return o->id == id; });
  if (it == doc.objects.end()) return;
  doc.objects.erase(it);
  doc.changed = true;
}

void setSheetOfObjects(Document& doc, std::span<const DocObjectPtr> objects, std::int64_t sheet) {
  for (const DocObjectPtr& object : objects) setSheet(*object, sheet);
  doc.changed = true;
}

DocObjectPtr cloneObject(const DocObject& object) {
  // The copy constructor copies the child pointers, so clone and source share their children until
  // the loop gives each place its own clone.
  auto clone = std::make_shared<DocObject>(object);
  for (DocObjectPtr& child : clone->children) child = cloneObject(*child);
  return clone;
}

void copyObjectShape(DocObject& target, const DocObject& source) {
  // Clones, not the source's children: an in-place edit of one group must
  // not move the other's members.
  std::vector<DocObjectPtr> children;
  children.reserve(source.children.size());
  for (const DocObjectPtr& child : source.children) children.push_back(cloneObject(*child));
  if (&target != &source) {
    target.path = source.path;
    target.outlines = source.outlines;
    target.text = source.text;
    target.origin = source.origin;
    target.size = source.size;
    target.bitmap = source.bitmap;
  }
  // Assigned last, since this can release the target's old children, and the source may be one of
  // them.
  target.children = std::move(children);
}

std::vector<DocObjectPtr> copyToOtherSide(Document& doc, std::span<const DocObjectPtr> objects) {
  const Affine2 flip = flipSideTransform(doc.job);
  // The list may be the document's own, which grows below.
  const std::vector<DocObjectPtr> sources(objects.begin(), objects.end());
  std::vector<DocObjectPtr> copies;
  for (const DocObjectPtr& object : sources) {
    DocObjectPtr copy = cloneObject(*object);
    copy->selected = false;
    transformObject(*copy, flip);
    // Swaps sides 0 and 1, for the children too.
    setSide(*copy, 1 - object->side);
    clearIds(*copy);
    assignIds(doc, *copy);
    doc.objects.push_back(copy);
    copies.push_back(std::move(copy));
  }
  if (!copies.empty()) doc.changed = true;
  return copies;
}

DocObjectPtr groupObjects(Document& doc, std::span<const DocObjectPtr> members) {
  if (members.empty()) return nullptr;
  // The id first, so that an overflow leaves the document as it was.
  auto group = std::make_shared<DocObject>();
  group->id = newObjectId(doc);
  group->kind = okGroup;
  group->name = "Group";
  group->selected = true;
  group->layer = members.front()->layer;
  group->side = members.front()->side;
  group->sheet = members.front()->sheet;

  std::unordered_set<std::int64_t> memberIds;
  for (const DocObjectPtr& member : members) memberIds.insert(member->id);
  std::vector<DocObjectPtr> topLevel;
  std::size_t insertAt = 0;
  bool found = false;
  for (DocObjectPtr& object : doc.objects) {
    if (memberIds.count(object->id)) {
      // Counts only the objects that stay. With A B C D and members B and D, insertAt is 1 and the
      // list becomes A, group, C.
      if (!found) insertAt = topLevel.size();
      found = true;
      object->selected = false;
      // Moving leaves a null entry in doc.objects, so the loop must run to its end and the list be
      // replaced before anything else reads it.
      group->children.push_back(std::move(object));
    } else {
      topLevel.push_back(std::move(object));
    }
  }
  topLevel.insert(topLevel.begin() + static_cast<std::ptrdiff_t>(insertAt), group);
  doc.objects = std::move(topLevel);
  doc.changed = true;
  return group;
}

void ungroupObject(Document& doc, const DocObject& group) {
  if (group.kind != okGroup) return;
  // Held apart first: the group may be the very object that is replaced.
  const std::vector<DocObjectPtr> children = group.children;
  auto it = std::find_if(doc.objects.begin(), doc.objects.end(),
                         [&](const DocObjectPtr& o) { return o->id == group.id; });
  if (it != doc.objects.end()) {
    for (const DocObjectPtr& child : children) child->selected = true;
    // Can free the group, so nothing below reads it. The iterator returned is the place after it:
    // A, group, C with children B and D becomes A B D C.
    it = doc.objects.erase(it);
    doc.objects.insert(it, children.begin(), children.end());
  }
  doc.changed = true;
}

void moveSheetContents(Document& doc, std::int64_t sheet, Vec2 offset) {
  if (length(offset) < 1e-12) return;
  const Affine2 move = translateAffine(offset);
  for (const DocObjectPtr& object : doc.objects) {
    if (object->sheet == sheet) transformObject(*object, move);
  }
  // The moves keep every object pointer, so only the counter tells topLevelBounds that its kept
  // boxes are stale.
  noteObjectsChanged(doc);
  for (const ToolpathPtr& toolpath : doc.toolpaths) {
    if (toolpath->sheet != sheet) continue;
    translateToolpath(*toolpath, offset);
    // Adds up over calls: offsets (10, 0) and then (5, 2) raise it by (15, 2).
    toolpath->sheetOffset = toolpath->sheetOffset + offset;
  }
}

}  // namespace torlen
