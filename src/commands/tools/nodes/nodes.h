#pragma once

// Node editing: what a click of the Node Edit mode picks among the nodes and Bezier control
// points of the selected vectors, a node added by double-click without changing the shape, the
// drag of a node or control point (freely, or with Shift along 0, 45 and 90 degrees from where
// it started), and the hint panel listing the mode's keys.

#include <cstdint>

#include "document/document.h"
#include "geometry/core/core.h"

namespace torlen {

struct AppState;
struct Renderer2D;

// What pickNodeOrHandle found: handle 0 the node, 1 the first and 2 the second control point of
// the Bezier segment that starts at the vertex.
struct NodePick {
  std::int64_t objectId = 0;  // 0: nothing
  std::int64_t vertex = -1;
  std::uint8_t handle = 0;
};

// The path object whose node is picked while Node Edit is active; null otherwise.
DocObjectPtr nodeEditTarget(AppState& app);
// A node is picked or a selected top-level object is a path.
bool canEditNodes(AppState& app);
// The nearest node or Bezier control point of the selected path objects strictly within radius
// (world mm); ties keep the earlier object, vertex, and a node before its control points.
NodePick pickNodeOrHandle(AppState& app, Vec2 point, double radius);
// nodeDragStart becomes the present position of the picked node or control point.
void rememberNodeDragStart(AppState& app);
// Splits the segment of the path object nearest to point there, the shape unchanged, under one
// undo step "Insert node", and picks the new node. Nothing, and no step, for anything but a
// path or where the point lies on an existing node, which is picked instead.
void insertNode(AppState& app, const DocObjectPtr& object, Vec2 point);
// The panel of the mode's keys inside the view rectangle (screen px), 12 px times the UI scale
// from its lower-right corner; nothing in a view too small for it.
void drawNodeHints(AppState& app, Renderer2D& r, const UiRect& viewRect);

// Moves the picked node (handle 0) or control point to point (world mm), the neighbouring
// controls following; a smooth node's opposite control turns to stay in line unless
// breakTangent. The drag's undo step "Move node" is recorded at its first change.
void moveNode(AppState& app, Vec2 point, bool breakTangent);
// The Shift drag: the offset from pressPoint projected onto the nearest multiple of 45 degrees,
// applied from nodeDragStart, with the constraint guide shown at that angle. ctrl is not used.
void moveNodeConstrained(AppState& app, Vec2 pointer, Vec2 pressPoint, bool ctrl,
                         bool breakTangent);

}  // namespace torlen
