#pragma once

// What the commands share: adding a batch of design objects with one undo step, clearing the
// ids of copies, the selected 3D components, and measuring along an object's outline.

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "document/document.h"
#include "geometry/core/core.h"
#include "geometry/path/path.h"

namespace torlen {

struct AppState;

// One document undo step under the label, then each object added in order with the selected
// flag set to select (the selection cleared first when select). Nothing for no objects.
void addObjects(AppState& app, std::span<const DocObjectPtr> objects, std::string_view label,
                bool select);
// Sets the id of the object and of every member at any depth to 0, so that adding gives fresh
// ones.
void clearObjectIds(DocObject& object);
// The selected components, then the primary one, that the live relief still holds; each once.
std::vector<std::int64_t> selectedComponentIds(const AppState& app);
// The first closed path of more than two vertices, flattened at 0.05 mm; empty for none.
Polyline flattenObjectOutline(const DocObject& object);
// (distance along the polyline of the nearest point to q, distance from q to it); earlier
// segments win ties. (0, +infinity) for no segment or a point that is not finite.
std::pair<double, double> projectOntoPolyline(const Polyline& points, Vec2 q, bool closed);
// The point at a distance along the polyline from its first point: wrapped round a closed one,
// clamped to an open one; the first point for a length that is not finite; (0, 0) for none.
Vec2 pointOnPolylineAt(const Polyline& points, double s, bool closed);

}  // namespace torlen
