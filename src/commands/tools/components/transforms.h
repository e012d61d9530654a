#pragma once

// Typed transforms of the live relief's components: resizing in x and y about a world point,
// and turning, mirroring or scaling each about its own centre. The linked twins on the other
// side and the model tabs of the parts follow. Values that are out of range or not finite
// change nothing and record no undo step; an operation that fails part way is put back whole.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;
struct Component;

// Resizes the leaves of ids by sx, sy about the world point centre.
void scaleComponents(AppState& app, const std::vector<std::int64_t>& ids, double sx, double sy,
                     Vec2 centre, std::string_view label, bool recordUndo);
// op: "rotate" (amount degrees, counter-clockwise), "rotcw", "rotccw", "mirrorx", "mirrory",
// "mirrorxy" (both mirrors), "scale" (amount the factor); another key changes no grid but is
// still recorded and handed to the twins and model tabs.
void transformComponents(AppState& app, const std::vector<std::int64_t>& ids, std::string_view op,
                         double amount, bool recordUndo);
// Multiplies the heights of the components by factor (above 0, below 1000000, not within 1e-9
// of 1): z scales and base heights, and the top gaps of grouped leaves. keepTop keeps the top of
// the set where it was, as far as its foot can go down: a component never sinks below the zero
// of its group or sheet, so a top-level one grows upwards; twinsFollow gives the linked twins the
// same factor. A document step is never recorded.
void scaleComponentHeights(AppState& app, const std::vector<std::int64_t>& ids, double factor,
                           std::string_view label, bool recordUndo, bool keepTop, bool twinsFollow);
// Sets the base height of c to value mm (at least 0, NaN as 0): a group's leaves rise by the
// change and the group's base by it once. No undo step.
void setComponentBase(AppState& app, Component& c, double value);
// The undo label of an operation key.
std::string transformLabel(std::string_view op);
// round(v) as a cell coordinate, clamped to what a grid position can hold.
std::int64_t cellCoordinate(double v);

}  // namespace torlen
