#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "document/document.h"

namespace torlen {

// Finding design objects, their paths and their extents. Paths are copies the
// caller owns, in drawing order.

// The first object of that id: top-level objects in order, each before its
// children, a group's children (to any depth) before the next object.
DocObjectPtr objectById(const Document& doc, std::int64_t id);
// objectById of each id in one walk of the document; null where none has it.
std::vector<DocObjectPtr> objectsByIds(const Document& doc, std::span<const std::int64_t> ids);
// Top-level objects on the active sheet (and, double-sided, the active side)
// whose layer is visible; the layer as layerById finds it, every object
// counting when there are no layers.
std::vector<DocObjectPtr> visibleObjects(const Document& doc);

// A path's path, a text's outlines, a group's children's paths; none for a
// bitmap.
std::vector<Path> objectPaths(const DocObject& object);
// Calls f on each path of objectPaths, in order, without copying.
template <class F>
void forEachObjectPath(const DocObject& object, F&& f) {
  switch (object.kind) {
    case okPath:
      f(object.path);
      break;
    case okText:
      for (const Path& outline : object.outlines) f(outline);
      break;
    case okGroup:
      for (const DocObjectPtr& child : object.children)
        if (child) forEachObjectPath(*child, f);
      break;
    case okBitmap:
      break;
  }
}
// objectPaths without avoid areas at any depth.
std::vector<Path> pathsWithoutAvoid(const DocObject& object);
std::vector<Path> selectedPaths(const Document& doc);
// The closed paths of avoid areas at any depth (an avoid group gives those of
// all its members).
std::vector<Path> avoidPaths(const DocObject& object);
// One flag per path of objectPaths: inherited, else the avoid flag of the
// nearest object that has it set. Callers pass false for a top-level object.
std::vector<bool> pathAvoidFlags(const DocObject& object, bool inherited);
bool hasAvoid(const DocObject& object);
// There are paths, and every one is closed.
bool allClosed(const DocObject& object);

// Extents. Unions skip inverted boxes (the empty one among them), and a NaN
// coordinate never replaces a running value.

// The box spanning origin and origin + size.
Rect bitmapRect(const DocObject& object);
// A bitmap's box, else the exact bounds of its paths; empty without paths.
Rect objectBounds(const DocObject& object);
// objectBounds of each top-level object, in document order: kept in the document until the
// objects change counter changes or a top-level object is replaced, so a still design is
// measured once. The reference holds until the next call or edit.
const std::vector<Rect>& topLevelBounds(const Document& doc);
// True when topLevelBounds would give its kept boxes without measuring again.
bool topLevelBoundsKept(const Document& doc);
// After an edit that only moved the top-level objects at the indices, each by its offset (or all
// by offsets[0] when there is one), and noted the change: their kept boxes move with them, so
// that topLevelBounds need not measure the design again. Nothing unless wasKept, which is
// topLevelBoundsKept taken before the edit.
void moveKeptBounds(Document& doc, bool wasKept, std::span<const std::size_t> indices,
                    std::span<const Vec2> offsets);
// Fills out with the indices of the top-level objects whose box (topLevelBounds) meets rect,
// edges included, in no set order, through a grid kept beside the boxes; none for a rect with a
// NaN or inverted. Gives the boxes.
const std::vector<Rect>& topLevelBoxesOverlapping(const Document& doc, const Rect& rect,
                                                  std::vector<std::size_t>& out);
Rect selectionBounds(const Document& doc);
// What is drawn on the active sheet on visible layers; objects of the other
// side of a double-sided job are mapped onto this one. An object whose box is
// not finite (a coordinate at infinity or NaN) is left out.
Rect contentBounds(const Document& doc);

}  // namespace torlen
