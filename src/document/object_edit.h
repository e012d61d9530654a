#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "document/document.h"

namespace torlen {

// Edits of the design objects. Commands record an undo step before calling
// them; they record nothing themselves.

// Gives the object, then each child depth first, the next id where its id is
// 0; ids already set are kept.
void assignIds(Document& doc, DocObject& object);
// Set on the object and all its children at any depth.
void setSide(DocObject& object, std::int64_t side);
void setSheet(DocObject& object, std::int64_t sheet);
void clearIds(DocObject& object);

// Gives ids, the active layer when its layer is 0, and the active side and
// sheet; appends it and sets changed.
void addObject(Document& doc, DocObjectPtr object);
// Adds a path object holding a copy of the path.
DocObjectPtr addPathObject(Document& doc, const Path& path, std::string name);
// Removes the first top-level object of that id and sets changed; nothing
// when no top-level object has it.
void removeObject(Document& doc, std::int64_t id);
void setSheetOfObjects(Document& doc, std::span<const DocObjectPtr> objects, std::int64_t sheet);

// A copy with the same field values and ids: paths, outlines and text deep,
// children cloned; the bitmap, which never changes, shared.
DocObjectPtr cloneObject(const DocObject& object);
// Gives the target the source's shape (path, outlines, text, box, clones of
// its children, its bitmap) while it keeps its own identity, layer, side,
// sheet, selection and avoid settings.
void copyObjectShape(DocObject& target, const DocObject& source);
// Deselected clones mirrored onto the other side with fresh ids, appended to
// the top level; sets changed when any was made.
std::vector<DocObjectPtr> copyToOtherSide(Document& doc, std::span<const DocObjectPtr> objects);

// A selected group, named "Group", of the top-level objects that share an id
// with a member, in document order and deselected, put where the first of them
// stood. Takes the first member's layer, side and sheet. None for no members.
DocObjectPtr groupObjects(Document& doc, std::span<const DocObjectPtr> members);
// Replaces the top-level object of the group's id by its children, selected.
// Nothing for an object that is not a group.
void ungroupObject(Document& doc, const DocObject& group);

// Moves the sheet's top-level objects and toolpaths by the offset; nothing
// below a length of 1e-12. Does not set changed; the objects counter advances.
void moveSheetContents(Document& doc, std::int64_t sheet, Vec2 offset);

}  // namespace torlen
