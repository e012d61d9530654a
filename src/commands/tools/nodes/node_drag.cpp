#include "commands/end_tool.h"
#include "commands/tools/nodes/nodes.h"
#include "document/object_query.h"
#include "document/stock.h"
#include "document/undo.h"
#include "geometry/core/core.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// The opposite control of a smooth node turned to stay in line with the dragged one: at its
// former length from the node, or at the dragged one's when it had none.
void alignOpposite(Vec2 node, Vec2 dragged, Vec2& opposite) {
  const Vec2 v = dragged - node;
  const double len = length(v);
  if (!(len > 1e-9)) return;
  double keep = length(opposite - node);
  if (!(keep > 1e-9)) keep = len;
  opposite = node - (keep / len) * v;
}

// The value the grabbed part has now.
Vec2 grabbedPoint(const Vertex& v, std::int64_t handle) {
  return handle == 1 ? v.c1 : handle == 2 ? v.c2 : v.p;
}

}  // namespace

void moveNode(AppState& app, Vec2 point, bool breakTangent) {
  if (!app.doc) return;
  const NodeEditState& nodes = app.interactiveTools.nodeEdit;
  const DocObjectPtr object = objectById(*app.doc, nodes.nodeEditObjectId);
  const std::int64_t d = nodes.pickedNode;
  if (!object || object->kind != okPath || d < 0) return;
  Path& path = object->path;
  const auto n = static_cast<std::int64_t>(path.verts.size());
  if (d >= n) return;
  const std::int64_t handle = app.pointer.pickedHandle;
  if (handle < 0 || handle > 2) return;
  // A press or a pause that moves nothing records no step: the drag's step waits for a change.
  if (grabbedPoint(path.verts[static_cast<std::size_t>(d)], handle) == point) return;
  if (app.pointer.undoPending) {
    pushUndo(*app.doc, "Move node");
    app.pointer.undoPending = false;
  }
  const std::int64_t prev = path.closed ? (d - 1 + n) % n : d - 1;
  const std::int64_t next = path.closed ? (d + 1) % n : d + 1;
  // Segment n - 1 of an open path is no segment: its vertex's data is not drawn.
  const auto isBezier = [&](std::int64_t k) {
    return k >= 0 && k < segmentCount(path) &&
           path.verts[static_cast<std::size_t>(k)].kind == skBezier;
  };
  Vertex& v = path.verts[static_cast<std::size_t>(d)];
  if (handle == 0) {
    const Vec2 delta = point - v.p;
    v.p = point;
    if (isBezier(d)) v.c1 = v.c1 + delta;
    if (prev >= 0 && prev != d && isBezier(prev)) {
      Vertex& before = path.verts[static_cast<std::size_t>(prev)];
      before.c2 = before.c2 + delta;
    }
  } else if (handle == 1) {
    v.c1 = point;
    if (!breakTangent && prev >= 0 && prev != d && isBezier(prev))
      alignOpposite(v.p, point, path.verts[static_cast<std::size_t>(prev)].c2);
  } else {
    v.c2 = point;
    if (!breakTangent && next < n && next != d && isBezier(next)) {
      Vertex& following = path.verts[static_cast<std::size_t>(next)];
      alignOpposite(following.p, point, following.c1);
    }
  }
  app.doc->changed = true;
  markDocumentChanged(app);
}

void moveNodeConstrained(AppState& app, Vec2 pointer, Vec2 pressPoint, bool ctrl,
                         bool breakTangent) {
  (void)ctrl;
  const SnappedVector snapped = snapTo45(pointer - pressPoint);
  const Vec2 start = app.interactiveTools.nodeEdit.nodeDragStart;
  app.constraintGuide.shown = true;
  app.constraintGuide.origin = start;
  app.constraintGuide.z = app.doc ? stockTopZ(app.doc->job) : 0;
  app.constraintGuide.angle = snapped.angle;
  moveNode(app, start + snapped.w, breakTangent);
}

}  // namespace torlen
