#pragma once

// Composition of a relief's component tree into its composed height grid.

#include <cstdint>

#include "relief/relief.h"

namespace torlen {

// Composition: lazy, on the dirty flag.
void refreshRelief(Relief& relief);
void composeRelief(Relief& relief);
void composeGroups(Relief& relief);
// OverflowError "height grid too large (<w> x <h>)" when the children's box passes the grid
// limits; the group is left as it was.
void composeGroup(Relief& relief, Component& group);
void layoutComponentHeights(Relief& relief);
// Moves the component by its top gap so that componentZRange gives level as its gap, and
// composes the groups again; nothing for a level that is not finite.
void setComponentLevel(Relief& relief, Component& c, double level);

// The target value t with a component's value v combined by the mode: t + v, t - v, max(t, v)
// and min(t, v) (a NaN v leaves t), t · v.
float combineHeights(CombineMode mode, float t, float v);
// Combines, as composition does, the counting cells of c's field that lie on target cells
// x0 .. x1 by y0 .. y1 (inclusive, clamped to the target); c's cell (0, 0) lies on target cell
// (cellX, cellY).
void combineComponentRect(const Component& c, HeightGrid& target, std::int64_t x0, std::int64_t y0,
                          std::int64_t x1, std::int64_t y1);

}  // namespace torlen
