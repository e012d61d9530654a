/*
 * Edits the nodes and segments of plain vectors, either at the picked node of the node-edited
 * vector or at a point in the view. Checks and trial edits come first, mostly on a copy of the
 * path, so that a refusal leaves no undo step; then the step is pushed, the path replaced and the
 * document marked as changed. Cutting, deleting a segment and setting the start point run through
 * runGuardedCommand, which takes the step back if they throw. Commands that renumber or remove
 * nodes also update the picked node, since its index would otherwise mean another node.
 */
#include "commands/tools/nodes/node_commands.h"

#include <cmath>
#include <exception>
#include <vector>

#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/objects.h"
#include "commands/tools/nodes/nodes.h"
#include "commands/tools/pick/pick.h"
#include "commands/tools/smartcut/smartcut.h"
#include "commands/tools/take_back_step.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/undo.h"
#include "geometry/edit/join_cut.h"
#include "geometry/path/flatten.h"
#include "geometry/path/path_build.h"
#include "geometry/path/path_eval.h"
#include "geometry/path/path_transform.h"
#include "geometry/polygon/polyline.h"
#include "relief/relief.h"
#include "state/app_state.h"
#include "ui/core/core.h"

namespace torlen {

namespace {

// A bulge is the tangent of a quarter of the arc's angle: 90 degrees / 4 is 22.5 degrees, or pi /
// 8.
constexpr double kQuarterArcBulge = 0.41421356237309503;  // tan(pi / 8)
constexpr const char* kNotPlainCut =
    "Only plain vectors can be cut: ungroup it or make the text vectors first";
constexpr const char* kNotPlainStart =
    "Only plain vectors have a start point to set: ungroup it or make the text vectors first";

bool isPlainVector(const DocObject& object) { return object.kind == okPath; }

std::int64_t nodeCount(const Path& path) { return static_cast<std::int64_t>(path.verts.size()); }

// The picked node of the node-edited vector; object null when none.
NodeHit pickedNode(AppState& app) {
  NodeHit hit;
  hit.object = nodeEditTarget(app);
  if (hit.object) hit.node = app.interactiveTools.nodeEdit.pickedNode;
  return hit;
}

// Compares exactly, without a tolerance, and includes bulge and control points even where the kind
// of segment does not use them.
bool sameVertices(const Path& a, const Path& b) {
  if (a.closed != b.closed || a.verts.size() != b.verts.size()) return false;
  for (std::size_t i = 0; i < a.verts.size(); ++i) {
    const Vertex &u = a.verts[i], &v = b.verts[i];
    if (!(u.p == v.p) || u.kind != v.kind || u.bulge != v.bulge || !(u.c1 == v.c1) ||
        !(u.c2 == v.c2))
      return false;
  }
  return true;
}

// A change of the segment at the picked node under its own undo step; one that leaves the
// segment as it was (a line made a line) records nothing.
void changePickedSegment(AppState& app, const char* label, void (*change)(Path&, std::int64_t)) {
  const NodeHit hit = pickedNode(app);
  if (!hit.object || !startsSegment(hit.object->path, hit.node)) return;
  // Worked on as a copy, so the result can be compared with the old path before an undo step is
  // spent on it.
  Path changed = hit.object->path;
  change(changed, hit.node);
  if (sameVertices(changed, hit.object->path)) return;
  // Must come before the path is replaced, so that the step holds the old one.
  pushUndo(*app.doc, label);
  hit.object->path = std::move(changed);
  app.doc->changed = true;
  markDocumentChanged(app);
}

// The node of the copy at the cut position: an existing end of the segment, or a new node.
std::int64_t nodeAtPosition(Path& path, const CutPosition& at) {
  return splitSegmentAt(path, at.segment, at.t);
}

// Puts the pieces in the object's place; false (and the step taken back) when nothing changed.
bool applyPieces(AppState& app, const DocObjectPtr& object, const std::vector<Path>& pieces,
                 Vec2 point, std::vector<DocObjectPtr>& result) {
  result = replaceByPieces(app, object, pieces, point, "Cut");
  // What counts as done depends on the request: with no pieces the object must have left the
  // document, otherwise at least one new object must have come back. The caller must have pushed
  // its undo step already, because a failure takes back the last one.
  const bool done = pieces.empty() ? !objectById(*app.doc, object->id) : !result.empty();
  if (!done) takeBackLastStep(app);
  return done;
}

void selectOnly(AppState& app, const std::vector<DocObjectPtr>& objects) {
  deselectAll(*app.doc);
  for (const DocObjectPtr& object : objects) object->selected = true;
}

bool cutVectorSteps(AppState& app, Vec2 point, double tolerance) {
  // An existing node of a selected vector within the tolerance comes first; only without one is
  // the vector under the point split on its segment.
  NodeHit hit = findNodeNear(app, point, tolerance);
  Path path;
  if (hit.object) {
    path = hit.object->path;
  } else {
    hit.object = pickObjectAt(app, point, tolerance);
    if (!hit.object) return false;
    if (!isPlainVector(*hit.object)) {
      showStatus(app, kNotPlainCut);
      return false;
    }
    path = hit.object->path;
    hit.node = nodeAtPosition(path, cutPositionOnVector(*hit.object, point));
  }
  // Checked after the split, since the split may also land on an existing end. In an open path of
  // four nodes, 0 and 3 are refused; a closed path can be cut at any node. No undo step exists yet
  // at this point.
  if (!path.closed && (hit.node == 0 || hit.node == nodeCount(path) - 1)) {
    showStatus(app, "That is already an end of the vector: nothing to cut");
    return false;
  }
  pushUndo(*app.doc, "Cut vector");
  const std::vector<Path> pieces = cutAtVertex(path, hit.node);
  std::vector<DocObjectPtr> result;
  if (!applyPieces(app, hit.object, pieces, point, result)) return false;
  selectOnly(app, result);
  // The index belonged to the path that has just been replaced.
  app.interactiveTools.nodeEdit.pickedNode = -1;
  markDocumentChanged(app);
  // One resulting object means a closed vector was opened, two that an open one was divided.
  showStatus(app, result.size() == 1 ? "Cut open: the vector now starts and ends there"
                                     : "Cut into two vectors");
  return true;
}

bool deleteSegmentSteps(AppState& app, Vec2 point, double tolerance) {
  const DocObjectPtr object = pickObjectAt(app, point, tolerance);
  if (!object) return false;
  if (!isPlainVector(*object)) {
    showStatus(app, kNotPlainCut);
    return false;
  }
  const CutPosition at = cutPositionOnVector(*object, point);
  pushUndo(*app.doc, "Delete segment");
  // An empty list means the path had no other segment; applyPieces then expects the whole object
  // to be gone.
  const std::vector<Path> pieces = deleteSegment(object->path, at.segment);
  std::vector<DocObjectPtr> result;
  if (!applyPieces(app, object, pieces, point, result)) return false;
  selectOnly(app, result);
  app.interactiveTools.nodeEdit.pickedNode = -1;
  markDocumentChanged(app);
  showStatus(app, pieces.empty()       ? "Deleted the vector (it was its only segment)"
                  : pieces.size() == 1 ? "Segment deleted"
                                       : "Segment deleted: the vector is now two");
  return true;
}

bool setStartSteps(AppState& app, Vec2 point, double tolerance, const DocObjectPtr& given) {
  // The plan holds its own copy of the path, perhaps with a node inserted, so each refusal below
  // leaves the object alone.
  StartPointPlan plan = planStartPoint(app, point, tolerance, given);
  if (plan.node < 0) {
    if (!plan.message.empty()) showStatus(app, plan.message);
    return false;
  }
  if (plan.node == 0) {
    showStatus(app, "The vector already starts there");
    return false;
  }
  Document& doc = *app.doc;
  DocObject& object = *plan.object;
  pushUndo(doc, "Set start point");
  if (plan.closed) {
    // Flattened before the path is replaced, because the shift is measured along the old course
    // from the old start.
    const Polyline old = flattenPath(object.path, 0.05);
    const Vec2 start = plan.path.verts[static_cast<std::size_t>(plan.node)].p;
    object.path = setStartVertex(plan.path, plan.node);
    const double total = old.size() >= 2 ? polylineLength(old, true) : 0;
    if (total > 1e-9) {
      // The share of the old length that lies before the new start. On a length of 400 with the
      // new start 100 along, f is 0.25, and a tab at 0.5 of the old course lies at 0.25 of the new
      // one. An outline of almost no length is skipped, as it would give no usable share.
      const double f = projectOntoPolyline(old, start, true).first / total;
      // The serial is read after pushUndo so that the shift is filed under this very step.
      app.reliefUndo.vectorShifts.push_back({lastUndoSerial(doc), object.id, f});
      shiftVectorPositionsBy(app, object.id, f);
    }
    showStatus(app, "Start point set: the vector's toolpaths now start there once recalculated");
  } else {
    // Only the last node gets this far: node 0 returned above and planStartPoint refuses the inner
    // ones. Reversing the path therefore puts the chosen end first.
    object.path = reversePath(plan.path);
    showStatus(app, "Start point set: the open vector was turned round to start at that end");
  }
  doc.changed = true;
  // The new start is now node 0, so the picked node follows it there.
  if (app.view.drawTool == dtNodeEdit) {
    app.interactiveTools.nodeEdit.nodeEditObjectId = object.id;
    app.interactiveTools.nodeEdit.pickedNode = 0;
  }
  markDocumentChanged(app);
  return true;
}

}  // namespace

void runGuardedCommand(AppState& app, std::string_view label, const std::function<void()>& run) {
  const std::int64_t before = app.doc ? lastUndoSerial(*app.doc) : -1;
  try {
    run();
  } catch (const std::exception& error) {
    // The serial tells whether the failed command had recorded its step. With 7 before and 8 now,
    // the step is taken back; with 7 still, the error came earlier and the user's previous step
    // must stay.
    if (app.doc && lastUndoSerial(*app.doc) != before) takeBackLastStep(app);
    showStatus(app, std::string(label) + ": " + error.what());
  }
}

// ---- Path edits ----

bool startsSegment(const Path& path, std::int64_t i) { return i >= 0 && i < segmentCount(path); }

Path pathWithoutNode(const Path& path, std::int64_t i) {
  Path out = path;
  if (i >= 0 && i < nodeCount(path)) out.verts.erase(out.verts.begin() + i);
  return out;
}

// The control points keep their old values, so a line without bulge stays identical and
// changePickedSegment records nothing.
void makeSegmentLine(Path& path, std::int64_t i) {
  if (!startsSegment(path, i)) return;
  Vertex& v = path.verts[static_cast<std::size_t>(i)];
  v.kind = skLine;
  v.bulge = 0;
}

void makeSegmentCurve(Path& path, std::int64_t i) {
  if (!startsSegment(path, i)) return;
  const Vec2 a = path.verts[static_cast<std::size_t>(i)].p;
  // The modulo makes the closing segment of a closed path end at node 0.
  const Vec2 b = path.verts[static_cast<std::size_t>((i + 1) % nodeCount(path))].p;
  // Taken while the segment still has its old shape, so the curve leans the way an arc did. For a
  // line from (0, 0) to (100, 0) the middle is (50, 0) and the control points become (33, 0) and
  // (67, 0).
  const Vec2 m = segmentPoint(path, i, 0.5);
  Vertex& v = path.verts[static_cast<std::size_t>(i)];
  v.kind = skBezier;
  v.bulge = 0;
  v.c1 = a + (m - a) * 0.66;
  v.c2 = b + (m - b) * 0.66;
}

void makeSegmentArc(Path& path, std::int64_t i) {
  if (!startsSegment(path, i)) return;
  Vertex& v = path.verts[static_cast<std::size_t>(i)];
  // An arc keeps its size and only changes sides; any other kind starts as a quarter arc. Used
  // twice on a line, this gives a bulge of about 0.414 and then -0.414.
  if (v.kind == skArc) {
    v.bulge = -v.bulge;
  } else {
    v.kind = skArc;
    v.bulge = kQuarterArcBulge;
  }
}

bool smoothPathNode(Path& path, std::int64_t i) {
  const std::int64_t n = nodeCount(path);
  if (!startsSegment(path, i)) return false;
  // Node 0 of a closed path has the last node before it; in an open path nothing leads into it, so
  // there is nothing to smooth. The last node of an open path has already been refused, as it
  // starts no segment.
  std::int64_t prev = i - 1;
  if (prev < 0) {
    if (!path.closed) return false;
    prev = n - 1;
  }
  Vertex& before = path.verts[static_cast<std::size_t>(prev)];
  Vertex& node = path.verts[static_cast<std::size_t>(i)];
  const Vec2 p = node.p, a = before.p;
  const Vec2 b = path.verts[static_cast<std::size_t>((i + 1) % n)].p;
  // Where a side is not a bezier its neighbouring node stands in for the handle, so an arc is
  // treated like its chord.
  const Vec2 in = before.kind == skBezier ? before.c2 : a;
  const Vec2 out = node.kind == skBezier ? node.c1 : b;
  Vec2 d = out - in;
  // Handles that coincide give no direction, so the line between the neighbouring nodes is tried;
  // if those coincide too, the node is left alone.
  if (length(d) < 1e-9) d = b - a;
  if (!(length(d) > 1e-9)) return false;
  const Vec2 u = d / length(d);
  // Each handle keeps its length but gets at least 0.3 of the distance to the neighbour: a handle
  // of 1 on a distance of 10 grows to 3. For a corner at (10, 0) between (0, 0) and (10, 10) both
  // lengths are 10, and the handles land near (2.93, -7.07) and (17.07, 7.07).
  const double inLength = std::max(length(p - in), 0.3 * length(p - a));
  const double outLength = std::max(length(out - p), 0.3 * length(b - p));
  // A segment that becomes a bezier here has no far handle of its own yet, so that one is put on
  // the far node.
  if (before.kind != skBezier) {
    before.kind = skBezier;
    before.bulge = 0;
    before.c1 = a;
  }
  if (node.kind != skBezier) {
    node.kind = skBezier;
    node.bulge = 0;
    node.c2 = b;
  }
  before.c2 = p - u * inLength;
  node.c1 = p + u * outLength;
  return true;
}

// ---- Commands on the picked node ----

bool canReverseDirection(AppState& app) {
  return app.view.drawTool == dtNodeEdit && canEditNodes(app);
}

void reverseSelectedVectors(AppState& app) {
  if (!app.doc) return;
  std::vector<DocObjectPtr> vectors;
  // Collected first, so a selection without a usable plain vector records no undo step.
  for (const DocObjectPtr& object : selectedObjects(*app.doc))
    if (isPlainVector(*object) && !object->path.verts.empty()) vectors.push_back(object);
  if (vectors.empty()) return;
  pushUndo(*app.doc, "Reverse direction");
  for (const DocObjectPtr& object : vectors) object->path = reversePathKeepStart(object->path);
  app.doc->changed = true;
  markDocumentChanged(app);
}

void reverseDirection(AppState& app) {
  if (!app.doc) return;
  const NodeHit hit = pickedNode(app);
  if (hit.object) {
    pushUndo(*app.doc, "Reverse direction");
    const auto node = static_cast<int>(hit.node);
    // Must be worked out from the path before it is reversed; the picked node then stays at the
    // same place on the vector under its new number.
    app.interactiveTools.nodeEdit.pickedNode = reversedIndex(hit.object->path, node);
    hit.object->path = reversePathKeepStart(hit.object->path);
    app.doc->changed = true;
    markDocumentChanged(app);
  } else if (canReverseDirection(app)) {
    reverseSelectedVectors(app);
  }
}

bool canDeleteNode(AppState& app) {
  const NodeHit hit = pickedNode(app);
  return hit.object && nodeCount(hit.object->path) > 2;
}

void deleteNode(AppState& app) {
  const NodeHit hit = pickedNode(app);
  // At least two nodes must remain; the limit matches canDeleteNode.
  if (!hit.object || nodeCount(hit.object->path) < 3) return;
  pushUndo(*app.doc, "Delete node");
  hit.object->path = pathWithoutNode(hit.object->path, hit.node);
  app.interactiveTools.nodeEdit.pickedNode = -1;
  app.doc->changed = true;
  markDocumentChanged(app);
}

bool canChangeSegment(AppState& app) {
  const NodeHit hit = pickedNode(app);
  return hit.object && startsSegment(hit.object->path, hit.node);
}

void convertToLine(AppState& app) { changePickedSegment(app, "Convert to line", makeSegmentLine); }
void convertToBezier(AppState& app) {
  changePickedSegment(app, "Convert to bezier", makeSegmentCurve);
}
void convertToArc(AppState& app) { changePickedSegment(app, "Convert to arc", makeSegmentArc); }

void smoothNode(AppState& app) {
  const NodeHit hit = pickedNode(app);
  if (!hit.object) return;
  // Tried on a copy, so a node that cannot be smoothed leaves neither a change nor an undo step.
  Path smoothed = hit.object->path;
  if (!smoothPathNode(smoothed, hit.node)) return;
  pushUndo(*app.doc, "Smooth node");
  hit.object->path = std::move(smoothed);
  app.doc->changed = true;
  markDocumentChanged(app);
}

void handleNodeKeys(AppState& app) {
  if (!app.ui || !app.doc) return;
  UiContext& ui = *app.ui;
  const bool ctrl = ctrlHeld(ui);
  // N leaves Node Edit, as the node menu's "Done Editing Nodes" does.
  if (!ctrl && app.view.drawTool == dtNodeEdit && keyPressed(ui, keyN, 0, false)) {
    app.view.drawTool = dtSelect;
    consumeKey(ui, keyN);
    return;
  }
  // Comes before the check for a node-edited vector, because R can also reverse the whole
  // selection when there is none.
  if (!ctrl && keyPressed(ui, keyR, 0, false) && canReverseDirection(app)) {
    reverseDirection(app);
    consumeKey(ui, keyR);
  }
  if (!nodeEditTarget(app)) return;
  if (deletePressed(ui)) {
    deleteNode(app);
    consumeDeleteKey(ui);
  }
  // A deletion just above sets the picked node to -1, so none of the segment keys can act on the
  // node that moved into its place.
  if (ctrl || !canChangeSegment(app)) return;
  struct SegmentKey {
    KeyCode key;
    void (*run)(AppState&);
  };
  // Smoothing shares the condition of the segment keys: the picked node has to start a segment.
  static constexpr SegmentKey keys[] = {
      {keyL, convertToLine}, {keyB, convertToBezier}, {keyS, smoothNode}, {keyA, convertToArc}};
  for (const SegmentKey& k : keys) {
    if (!keyPressed(ui, k.key, 0, false)) continue;
    k.run(app);
    consumeKey(ui, k.key);
    return;
  }
}

void handleNodePointerKeys(AppState& app) {
  if (!app.ui || !app.doc || app.view.drawTool != dtNodeEdit) return;
  UiContext& ui = *app.ui;
  // These commands act where the mouse is, so they need it over the view; no node has to be
  // picked.
  if (ctrlHeld(ui) || !app.pointer.mouseOverView) return;
  const Vec2 at = app.pointer.mouseWorld;
  const double radius = app.pointer.pickRadiusWorld;
  if (keyPressed(ui, keyC, 0, false)) {
    // The key is consumed even when the command finds nothing or refuses.
    cutVectorAt(app, at, radius);
    consumeKey(ui, keyC);
  } else if (keyPressed(ui, keyD, 0, false)) {
    deleteSegmentAt(app, at, radius);
    consumeKey(ui, keyD);
  } else if (keyPressed(ui, keyP, 0, false)) {
    setStartPointAt(app, at, radius);
    consumeKey(ui, keyP);
  }
}

// ---- Commands at a point ----

NodeHit findNodeNear(AppState& app, Vec2 point, double tolerance) {
  NodeHit hit;
  if (!app.doc || !isFinitePoint(point)) return hit;
  double best = tolerance;
  for (const DocObjectPtr& object : selectedInOrder(*app.doc)) {
    if (!isPlainVector(*object)) continue;
    for (std::int64_t i = 0; i < nodeCount(object->path); ++i) {
      const double d = length(object->path.verts[static_cast<std::size_t>(i)].p - point);
      if (d <= best) {
        best = d;
        hit.object = object;
        hit.node = i;
      }
    }
  }
  return hit;
}

CutPosition cutPositionOnVector(const DocObject& object, Vec2 point) {
  CutPosition at;
  const PathHit hit = closestPointOnPath(object.path, point, 0.002);
  // Without a finite distance there is no nearest point, and the default is returned: the start of
  // segment 0.
  if (!std::isfinite(hit.distance)) return at;
  at.segment = hit.segment;
  at.t = segmentParamNear(object.path, hit.segment, point, hit.t);
  // Worked out again from the refined parameter, so that point and t agree.
  at.point = segmentPoint(object.path, at.segment, at.t);
  return at;
}

bool cutVectorAt(AppState& app, Vec2 point, double tolerance) {
  if (!app.doc || !isFinitePoint(point)) return false;
  // Stays false when the steps throw, since the assignment in the lambda is then never reached.
  bool cut = false;
  runGuardedCommand(app, "Cut vector", [&] { cut = cutVectorSteps(app, point, tolerance); });
  return cut;
}

bool deleteSegmentAt(AppState& app, Vec2 point, double tolerance) {
  if (!app.doc || !isFinitePoint(point)) return false;
  bool deleted = false;
  runGuardedCommand(app, "Delete segment",
                    [&] { deleted = deleteSegmentSteps(app, point, tolerance); });
  return deleted;
}

StartPointPlan planStartPoint(AppState& app, Vec2 point, double tolerance,
                              const DocObjectPtr& object) {
  StartPointPlan plan;
  if (!app.doc || !isFinitePoint(point)) return plan;
  // A given object is the only one considered: its nearest node within the tolerance is used, else
  // a node is inserted at the closest place on it, however far away the point lies.
  if (object) {
    plan.object = object;
    if (isPlainVector(*object)) {
      plan.path = object->path;
      double best = tolerance;
      for (std::int64_t i = 0; i < nodeCount(plan.path); ++i) {
        const double d = length(plan.path.verts[static_cast<std::size_t>(i)].p - point);
        if (d <= best) {
          best = d;
          plan.node = i;
        }
      }
      if (plan.node < 0) plan.node = nodeAtPosition(plan.path, cutPositionOnVector(*object, point));
    }
  } else {
    const NodeHit hit = findNodeNear(app, point, tolerance);
    if (hit.object) {
      plan.object = hit.object;
      plan.path = hit.object->path;
      plan.node = hit.node;
    } else {
      plan.object = pickObjectAt(app, point, tolerance);
      // Nothing under the point: node stays -1 and the message empty, so the caller gives up
      // without a word.
      if (!plan.object) return plan;
      if (isPlainVector(*plan.object)) {
        plan.path = plan.object->path;
        plan.node = nodeAtPosition(plan.path, cutPositionOnVector(*plan.object, point));
      }
    }
  }
  if (!isPlainVector(*plan.object)) {
    plan.node = -1;
    plan.message = kNotPlainStart;
    return plan;
  }
  plan.closed = plan.path.closed;
  // In an open path of five nodes only 0 and 4 pass. A point in the middle of a segment has put a
  // node into the copy, which is an inner one and is refused here too.
  if (!plan.closed && plan.node > 0 && plan.node < nodeCount(plan.path) - 1) {
    plan.node = -1;
    plan.message =
        "An open vector starts at one of its ends: set the start on an end node, or reverse it "
        "(R)";
  }
  return plan;
}

bool setStartPointAt(AppState& app, Vec2 point, double tolerance, const DocObjectPtr& object) {
  if (!app.doc || !isFinitePoint(point)) return false;
  bool set = false;
  runGuardedCommand(app, "Set start point",
                    [&] { set = setStartSteps(app, point, tolerance, object); });
  return set;
}

bool setStartPointAt(AppState& app, Vec2 point, double tolerance) {
  return setStartPointAt(app, point, tolerance, nullptr);
}

bool setStartPointAt(AppState& app, const DocObjectPtr& vector, Vec2 point) {
  return setStartPointAt(app, point, 1e-6, vector);
}

void moveTabsWithComponents(AppState& app) {
  if (!app.relief) return;
  const double cell = app.relief->cell;
  for (const ComponentDragStart& start : app.pointer.componentDragStarts) {
    const ComponentRef c = findComponent(*app.relief, start.componentId);
    if (!c) continue;
    // The whole way since the drag began, not the last step of it: from cell 10 to 14 with a cell
    // size of 0.5 is 2. So this is to run once per drag, while the recorded starts still hold the
    // old cells.
    const Vec2 offset{static_cast<double>(c->cellX - start.cellX) * cell,
                      static_cast<double>(c->cellY - start.cellY) * cell};
    // Components that did not move are skipped; written this way round, an offset that is not a
    // number is skipped as well.
    if (!(length(offset) > 1e-9)) continue;
    const std::vector<std::int64_t> ids{start.componentId};
    applyToTwinObjects(app, ids, "", 0, 1, 1, {0, 0}, offset);
  }
}

}  // namespace torlen
