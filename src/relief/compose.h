#pragma once

// Composition of a relief's component tree into its composed height grid.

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

}  // namespace torlen
