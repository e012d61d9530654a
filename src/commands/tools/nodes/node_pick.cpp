/*
 * Finds the node or handle under the pointer, records where a drag of it starts and adds nodes to
 * segments. The picked node is kept in app.interactiveTools.nodeEdit as an object id and a vertex
 * index, not as a pointer, so each use looks the object up again and checks the index.
 * pickNodeOrHandle only reports its find, while insertNode stores the pick itself.
 * rememberNodeDragStart relies on the picked node and app.pointer.pickedHandle being set before it
 * runs.
 */
#include <array>

#include "commands/end_tool.h"
#include "commands/tools/nodes/nodes.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/undo.h"
#include "geometry/edit/join_cut.h"
#include "geometry/path/path.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// Where the insert's split would come within this of a node, the node is picked instead.
constexpr double kEndGuard = 1e-6;

// Leaves app.pointer.pickedHandle as it was; only the node changes.
void pickNode(AppState& app, std::int64_t objectId, std::int64_t vertex) {
  NodeEditState& nodes = app.interactiveTools.nodeEdit;
  nodes.nodeEditObjectId = objectId;
  nodes.pickedNode = vertex;
}

// The parameter of segment i nearest to the point on the true curve. The hit measures a Bezier
// on its flattened polyline, its t a fraction of that polyline's pieces rather than the curve's
// parameter, so the refinement starts from it and from every local minimum of an even sampling
// of the curve, and the nearest result wins.
double nearestParam(const Path& path, std::int64_t i, Vec2 point, double hitT) {
  double best = segmentParamNear(path, i, point, hitT);
  if (path.verts[static_cast<std::size_t>(i)].kind != skBezier) return best;
  // Squared distances are enough here, as they are only compared with each other.
  double bestDistance = lengthSquared(segmentPoint(path, i, best) - point);
  constexpr int kSamples = 64;
  std::array<double, kSamples + 1> d{};
  for (int k = 0; k <= kSamples; ++k)
    d[k] = lengthSquared(segmentPoint(path, i, static_cast<double>(k) / kSamples) - point);
  for (int k = 0; k <= kSamples; ++k) {
    // Only a strictly nearer neighbour rules a sample out, so two equal samples at the bottom of a
    // dip both stay. The first and last samples have one neighbour to beat.
    if ((k > 0 && d[k - 1] < d[k]) || (k < kSamples && d[k + 1] < d[k])) continue;
    const double t = segmentParamNear(path, i, point, static_cast<double>(k) / kSamples);
    const double dt = lengthSquared(segmentPoint(path, i, t) - point);
    if (dt < bestDistance) {
      best = t;
      bestDistance = dt;
    }
  }
  return best;
}

}  // namespace

// A stored pick can outlive its node: a missing object, another kind of object or an index past
// the last vertex all give null.
DocObjectPtr nodeEditTarget(AppState& app) {
  const NodeEditState& nodes = app.interactiveTools.nodeEdit;
  if (app.view.drawTool != dtNodeEdit || nodes.pickedNode < 0 || !app.doc) return nullptr;
  DocObjectPtr object = objectById(*app.doc, nodes.nodeEditObjectId);
  if (!object || object->kind != okPath) return nullptr;
  if (nodes.pickedNode >= static_cast<std::int64_t>(object->path.verts.size())) return nullptr;
  return object;
}

bool canEditNodes(AppState& app) {
  if (nodeEditTarget(app)) return true;
  if (!app.doc) return false;
  for (const DocObjectPtr& object : selectedObjects(*app.doc))
    if (object->kind == okPath) return true;
  return false;
}

// The radius shrinks to each hit's distance, so the nearest part wins. The test is strict: with
// radius 5 a node at distance 4 is taken, then a handle also at 4 is refused and one at 3 replaces
// it. A handle lying exactly on its own node therefore yields the node.
NodePick pickNodeOrHandle(AppState& app, Vec2 point, double radius) {
  NodePick best;
  if (!app.doc) return best;
  const auto consider = [&](const DocObject& object, std::int64_t j, std::uint8_t handle, Vec2 p) {
    const double d = length(p - point);
    if (!(radius > d)) return;
    best = {object.id, j, handle};
    radius = d;
  };
  for (const DocObjectPtr& object : selectedObjects(*app.doc)) {
    if (object->kind != okPath) continue;
    const std::vector<Vertex>& verts = object->path.verts;
    for (std::size_t j = 0; j < verts.size(); ++j) {
      const auto index = static_cast<std::int64_t>(j);
      consider(*object, index, 0, verts[j].p);
      if (verts[j].kind != skBezier) continue;
      consider(*object, index, 1, verts[j].c1);
      consider(*object, index, 2, verts[j].c2);
    }
  }
  return best;
}

// Has to run before the first move of the drag: moveNodeConstrained adds the snapped pointer
// travel to this start, and a later value would already contain part of that travel.
void rememberNodeDragStart(AppState& app) {
  NodeEditState& nodes = app.interactiveTools.nodeEdit;
  if (!app.doc || nodes.pickedNode < 0) return;
  const DocObjectPtr object = objectById(*app.doc, nodes.nodeEditObjectId);
  if (!object || nodes.pickedNode >= static_cast<std::int64_t>(object->path.verts.size())) return;
  const Vertex& v = object->path.verts[static_cast<std::size_t>(nodes.pickedNode)];
  switch (app.pointer.pickedHandle) {
    case 0:
      nodes.nodeDragStart = v.p;
      break;
    case 1:
      nodes.nodeDragStart = v.c1;
      break;
    case 2:
      nodes.nodeDragStart = v.c2;
      break;
    default:
      break;
  }
}

void insertNode(AppState& app, const DocObjectPtr& object, Vec2 point) {
  if (!app.doc || !object || object->kind != okPath || segmentCount(object->path) < 1) return;
  Path& path = object->path;
  const PathHit hit = closestPointOnPath(path, point, 0.01);
  const std::int64_t i = hit.segment;
  const double t = nearestParam(path, i, point, hit.t);
  // Written as a negation so that a NaN parameter also ends in a pick instead of a split.
  if (!(t > kEndGuard) || t >= 1 - kEndGuard) {
    const auto n = static_cast<std::int64_t>(path.verts.size());
    // The end of the closing segment wraps to the first node: with 4 nodes, the end of segment 3
    // picks node 0.
    pickNode(app, object->id, t >= 1 - kEndGuard ? (i + 1) % n : i);
    return;
  }
  // Taken only once a split is certain, and before it, so that picking an existing node adds no
  // undo step.
  pushUndo(*app.doc, "Insert node");
  const std::int64_t added = splitSegmentAt(path, i, t);
  app.doc->changed = true;
  markDocumentChanged(app);
  pickNode(app, object->id, added);
}

}  // namespace torlen
