#pragma once

// The one-shot commands of node editing: reverse a vector, delete a node, make a segment a line,
// curve or arc, smooth a node, cut a vector, delete a segment and set a new start point, with
// their keys; and the model tabs that follow components moved by a drag. Each command that
// changes the document records one undo step; one that raises after its step takes the step
// back and reports "<command>: <message>" in the status line.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "document/document.h"
#include "geometry/core/core.h"
#include "geometry/path/path.h"

namespace torlen {

struct AppState;

struct NodeHit {
  DocObjectPtr object;  // null: none
  std::int64_t node = -1;
};

struct CutPosition {
  std::int64_t segment = 0;
  double t = 0;  // 0..1 along the segment
  Vec2 point;
};

struct StartPointPlan {
  DocObjectPtr object;
  Path path;  // the object's path, with a node inserted where the point lay on a segment
  bool closed = false;
  std::int64_t node = -1;  // the node to become the start; -1 when refused or nothing found
  std::string message;     // why it was refused; empty when there is nothing to say
};

// ---- Commands on the picked node ----

bool canReverseDirection(AppState& app);
// Reverses every selected top-level plain vector under one step "Reverse direction".
void reverseSelectedVectors(AppState& app);
// Reverses the node-edited vector (closed ones keep node 0), else the selection.
void reverseDirection(AppState& app);
bool canDeleteNode(AppState& app);
void deleteNode(AppState& app);
bool canChangeSegment(AppState& app);
void convertToLine(AppState& app);
void convertToBezier(AppState& app);
// Makes the segment a quarter arc; an arc bows to the other side.
void convertToArc(AppState& app);
void smoothNode(AppState& app);
// R, Delete, L, B, S, A in node editing.
void handleNodeKeys(AppState& app);
// C, D, P at the pointer in Node Edit mode.
void handleNodePointerKeys(AppState& app);

// ---- The same edits on a path, node i starting the segment ----

// False for a node that does not start a segment (or lies outside the path).
bool startsSegment(const Path& path, std::int64_t i);
// The path without vertex i; the previous segment keeps its shape data.
Path pathWithoutNode(const Path& path, std::int64_t i);
void makeSegmentLine(Path& path, std::int64_t i);
// Control points 0.66 of the way from each end to the segment's middle.
void makeSegmentCurve(Path& path, std::int64_t i);
void makeSegmentArc(Path& path, std::int64_t i);
// The handles either side of node i on one line through it; false when it has no previous
// segment or no direction.
bool smoothPathNode(Path& path, std::int64_t i);

// ---- Commands at a point ----

// The nearest node within tolerance of the selected plain vectors; later nodes win ties.
NodeHit findNodeNear(AppState& app, Vec2 point, double tolerance);
CutPosition cutPositionOnVector(const DocObject& object, Vec2 point);
bool cutVectorAt(AppState& app, Vec2 point, double tolerance);
bool deleteSegmentAt(AppState& app, Vec2 point, double tolerance);
StartPointPlan planStartPoint(AppState& app, Vec2 point, double tolerance,
                              const DocObjectPtr& object);
// True when the vector changed. Tab and lead positions along a closed vector stay where they
// were on the material; the shift is kept for undo and redo.
bool setStartPointAt(AppState& app, Vec2 point, double tolerance, const DocObjectPtr& object);
bool setStartPointAt(AppState& app, Vec2 point, double tolerance);
// At a point of that vector, a node there counting within 1e-6.
bool setStartPointAt(AppState& app, const DocObjectPtr& vector, Vec2 point);

// After a component move drag: the model tabs of each moved component's part move with it.
void moveTabsWithComponents(AppState& app);

// Runs a command; an error it raises after recording its undo step takes that step back (the
// document as before, nothing new to redo) and shows "<label>: <message>". Nothing escapes.
void runGuardedCommand(AppState& app, std::string_view label, const std::function<void()>& run);

}  // namespace torlen
