#pragma once

// Changes to a relief as a whole or to several components at once: baking, undo snapshots put
// back, gaps below the top plane, the per-sheet planes, and rearranging the component tree.
// Operations that change the tree set the relief's dirty flag.

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/core/core.h"
#include "relief/mesh/mesh.h"
#include "relief/relief.h"

namespace torlen {

// The listed top-level components that have a field, visible or not, merged by their modes into
// one new component of kind "baked" (id 0) over the union of their cells; the relief must be
// composed. None when no listed top-level component has a field. OverflowError "height grid
// too large (<w> x <h>)" when the union passes the grid limits.
ComponentRef mergeIntoBaked(const Relief& relief, const std::vector<std::int64_t>& ids,
                            const std::string& name);
// Puts an undo snapshot back (deep copies of its components) and composes the relief.
void restoreReliefSnapshot(Relief& relief, const ReliefSnapshot& snapshot);
// Sets the gap between the component's top and the top plane, correcting the gaps of its
// enclosing groups; nothing when no height can be seen through its scale (1e-9 or less).
void setComponentGap(Relief& relief, Component& component, double gap);
// Removes the first component of that id, searching the list and then each child list in turn.
bool removeFromTree(std::vector<ComponentRef>& list, std::int64_t id);
// Whether a top-level component with a field and a raising mode belongs to that sheet.
bool sheetHasRaisedComponents(const Relief& relief, std::int64_t sheet);
// The plane list grows with NaN up to entry i; the relief is dirty when the entry changed.
void setPlaneHeight(Relief& relief, std::int64_t i, double height);
void setLinkedPlaneHeight(Relief& relief, std::int64_t i, double height);

// New components take the relief's nextId, which grows by one (OverflowError "component ids
// exhausted" at the last id).

// A mesh component (mode merge high) of the raster, with params {"fitWidth", "x", "y", "zBase",
// "upAxis"}; not inserted.
ComponentRef newMeshComponent(Relief& relief, const MeshRaster& raster, const std::string& name,
                              double fitWidth, Vec2 position, double zBase, std::int64_t upAxis);
// mergeIntoBaked of the listed components put in place of the first of them, the listed ones
// removed; none, with nothing changed, when there is nothing to bake.
ComponentRef bakeSelected(Relief& relief, const std::vector<std::int64_t>& ids,
                          const std::string& name);
// A component holding the composed model over the footprints of the visible components, which
// are hidden; appended to the relief.
ComponentRef componentFromVisibleModel(Relief& relief, const std::string& name);
// The listed top-level components (two or more) in a new group at the first one's place; none,
// with nothing changed, for fewer. The group is composed before the tree changes, so its
// OverflowError leaves the tree as it was.
ComponentRef groupComponents(Relief& relief, const std::vector<std::int64_t>& ids,
                             const std::string& name);
// Dissolves a top-level group into its children, keeping their gaps; the children's ids.
std::vector<std::int64_t> ungroupComponent(Relief& relief, std::int64_t id);
// Shows or hides a component, following its change in the gaps of its enclosing groups.
void setComponentVisible(Relief& relief, Component* component, bool visible);
// Moves the component of that id to the index (clamped) of the list that holds it.
bool moveComponentInList(std::vector<ComponentRef>& list, std::int64_t id, std::int64_t index);
bool moveComponent(Relief& relief, std::int64_t id, std::int64_t index);

// A standalone copy of a linked component at its source's own cell, its corner at (x, y) mm from
// the centre of the component's field, or from the placed source's centre when relative. The
// component is none when the link is not valid, or the rendered patch is too large or covers
// no cell.
struct TransformedCopy {
  ComponentRef component;
  double x = 0;
  double y = 0;
};
TransformedCopy bakeComponentTransform(const Component& component, bool relative);

}  // namespace torlen
