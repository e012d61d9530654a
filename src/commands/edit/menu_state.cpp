/*
 * Answers what the menus ask about undo, redo, leads, the picked node and paste, and does the
 * small actions behind some of them. Undo and redo span two histories, the document's and the
 * model's, and the serials of their newest steps decide which one a label comes from. The redo
 * queries drop stale steps before they look, so merely asking can shorten the redo lists. The lead
 * functions take a list index that may be out of range, and the functions working on the picked
 * node share one lookup.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "commands/edit/edit.h"
#include "commands/objects.h"
#include "commands/tools/markers/markers.h"
#include "commands/tools/nodes/node_commands.h"
#include "commands/tools/nodes/nodes.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/undo.h"
#include "geometry/path/path_build.h"
#include "geometry/polygon/polyline.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// The newest step sits at the back of the list. An empty list gives -1, which must not win a
// comparison, because the callers then read back().
std::int64_t newestSerial(const std::vector<ModelUndoStep>& steps) {
  return steps.empty() ? -1 : static_cast<std::int64_t>(steps.back().stamp);
}

// Null for an index outside the list. The pointer goes into the form's vector, so it holds only
// until that list changes.
LeadPosition* leadAt(AppState& app, std::int64_t i) {
  std::vector<LeadPosition>& leads = app.toolpathForm.profile.lead.positions;
  if (i < 0 || i >= static_cast<std::int64_t>(leads.size())) return nullptr;
  return &leads[static_cast<std::size_t>(i)];
}

// The node-edited path and the picked node on it; none when either is missing.
struct PickedNode {
  const Path* path = nullptr;
  std::int64_t node = -1;
  std::int64_t last = -1;
};

// The holder keeps the object alive while the result's path points into it, so it must outlive the
// result. It can be set while the path is null: there is a node-edited vector but no valid picked
// node.
PickedNode pickedNode(AppState& app, DocObjectPtr& holder) {
  holder = nodeEditTarget(app);
  PickedNode out;
  if (!holder) return out;
  const Path& path = holder->path;
  const std::int64_t node = app.interactiveTools.nodeEdit.pickedNode;
  const auto count = static_cast<std::int64_t>(path.verts.size());
  if (node < 0 || node >= count) return out;
  out.path = &path;
  out.node = node;
  out.last = count - 1;
  return out;
}

}  // namespace

std::string undoItemLabel(const AppState& app) {
  if (!app.doc) return "";
  const std::vector<ModelUndoStep>& model = app.reliefUndo.modelUndo;
  // The larger serial is the newer step: model 7 against document 5 shows the model's label. Equal
  // serials show the document's.
  if (newestSerial(model) > lastUndoSerial(*app.doc)) return model.back().label;
  return undoLabel(*app.doc);
}

bool undoItemEnabled(const AppState& app) {
  return app.doc && (canUndo(*app.doc) || !app.reliefUndo.modelUndo.empty());
}

std::string redoItemLabel(AppState& app) {
  if (!app.doc) return "";
  dropStaleRedo(app);
  const Document& doc = *app.doc;
  const std::vector<ModelUndoStep>& model = app.reliefUndo.modelRedo;
  // Redo runs the other way, so the smaller serial comes first: model 6 goes before document 8.
  // Without a document redo the limit is the largest integer, which lets the model step win.
  const std::int64_t next =
      canRedo(doc) ? lastRedoSerial(doc) : std::numeric_limits<std::int64_t>::max();
  if (!model.empty() && newestSerial(model) < next) return model.back().label;
  return redoLabel(doc);
}

bool redoItemEnabled(AppState& app) {
  if (!app.doc) return false;
  dropStaleRedo(app);
  return canRedo(*app.doc) || !app.reliefUndo.modelRedo.empty();
}

void deselectEverything(AppState& app) {
  if (!app.doc) return;
  deselectAll(*app.doc);
  if (app.dock.activeFeature == fkCompCut) return;
  app.componentSelection.ids.clear();
  app.componentSelection.primary = 0;
}

double overlapOfLead(AppState& app, std::int64_t i) {
  const LeadPosition* lead = leadAt(app, i);
  if (!lead || !app.doc) return 0;
  const DocObjectPtr object = objectById(*app.doc, lead->id);
  if (!object) return 0;
  const Polyline outline = flattenObjectOutline(*object);
  if (outline.size() < 3) return 0;
  // When the cut runs the way the outline's points are ordered, the overlap is out minus in,
  // otherwise in minus out. Along the outline, in 0.95 and out 0.05 give -0.9, which wraps to 0.1.
  const bool alongOutline = cutsAnticlockwise(app, *object) == isCounterClockwise(outline);
  const double g = alongOutline ? lead->out - lead->in : lead->in - lead->out;
  const double overlap = g - std::floor(g);
  // Rounding can turn a zero overlap into a tiny negative number that wraps to just below 1, so
  // such values count as none.
  return overlap > 0.999999 ? 0 : overlap;
}

void clearOverlapOfLead(AppState& app, std::int64_t i) {
  LeadPosition* lead = leadAt(app, i);
  if (!lead) return;
  lead->out = lead->in;
  app.redrawRequest = true;
}

bool leadAtStart(const AppState& app, std::int64_t i) {
  const std::vector<LeadPosition>& leads = app.toolpathForm.profile.lead.positions;
  if (i < 0 || i >= static_cast<std::int64_t>(leads.size())) return true;
  const double start = leads[static_cast<std::size_t>(i)].in;
  // Positions wrap round the outline, so a value just below 1 is as near the start as one just
  // above 0.
  const double f = start - std::floor(start);
  return f < 1e-6 || f > 0.999999;
}

void moveLeadToStart(AppState& app, std::int64_t i) {
  LeadPosition* lead = leadAt(app, i);
  if (!lead) return;
  // The span is taken before the start is overwritten, which keeps the overlap: in 0.9 and out 0.1
  // give -0.8, so out becomes 0.2 and in 0.
  const double span = lead->out - lead->in;
  lead->out = span - std::floor(span);
  lead->in = 0;
  app.redrawRequest = true;
}

bool canCutAtNode(AppState& app) {
  DocObjectPtr holder;
  const PickedNode picked = pickedNode(app, holder);
  if (!holder) return false;
  if (holder->path.closed) return true;
  // An open path can be cut only between its ends: with five nodes, at nodes 1 to 3.
  return picked.path && picked.node != 0 && picked.node != picked.last;
}

void cutAtNode(AppState& app) {
  DocObjectPtr holder;
  const PickedNode picked = pickedNode(app, holder);
  if (!picked.path) return;
  cutVectorAt(app, picked.path->verts[static_cast<std::size_t>(picked.node)].p, 1e-6);
}

bool nodeSegmentIsArc(AppState& app) {
  DocObjectPtr holder;
  const PickedNode picked = pickedNode(app, holder);
  // The kind belongs to the segment that begins at the node, so it counts only where one does.
  return picked.path && startsSegment(*picked.path, picked.node) &&
         picked.path->verts[static_cast<std::size_t>(picked.node)].kind == skArc;
}

bool canSetStartAtNode(AppState& app) {
  DocObjectPtr holder;
  const PickedNode picked = pickedNode(app, holder);
  // Node 0 is the start already. A closed path can start at any other node, an open one only at
  // its far end.
  return picked.path && picked.node != 0 && (picked.path->closed || picked.node == picked.last);
}

void setStartAtNode(AppState& app) {
  DocObjectPtr holder;
  const PickedNode picked = pickedNode(app, holder);
  if (!picked.path) return;
  setStartPointAt(app, picked.path->verts[static_cast<std::size_t>(picked.node)].p, 1e-6);
}

bool canSetStartAtPoint(AppState& app, Vec2 point, double tolerance, const DocObjectPtr& vector) {
  return planStartPoint(app, point, tolerance, vector).node > 0;
}

bool canPaste(const AppState& app) {
  // Reads the flag kept in the state, not the system clipboard, so the answer is as fresh as that
  // flag's last update.
  return programClipboardHasContent(app) || app.command.clipboardImportable;
}

}  // namespace torlen
