// The Drawing tab's commands: closing open vectors, opening Smooth Vectors, moving the selection
// to a layer, and applying a typed size or position.

#include <cmath>
#include <string>
#include <vector>

#include "commands/components/components.h"
#include "commands/drawing/drawing.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/objects.h"
#include "document/document.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/undo.h"
#include "geometry/core/affine.h"
#include "relief/relief.h"
#include "state/app_state.h"

namespace torlen {
namespace {

// Compared separately for x and y, not as a distance.
constexpr double kEndOnStart = 1e-7;
constexpr double kMinBulge = 1e-9;
constexpr double kMinExtent = 1e-9;

// More than two vertices, or two joined by a curve: a straight two-point line or a single point
// has no area to close.
bool closable(const Path& path) {
  if (path.closed) return false;
  if (path.verts.size() > 2) return true;
  if (path.verts.size() != 2) return false;
  const Vertex& first = path.verts[0];
  // A vertex describes the segment that leaves it, so with two vertices the first one decides. An
  // arc whose bulge is practically zero counts as straight.
  return first.kind == skBezier || (first.kind == skArc && std::abs(first.bulge) > kMinBulge);
}

// An end already on the start gives its arriving segment as the closing one; else a straight
// segment closes the path.
void closeOpenPath(Path& path) {
  const Vec2 a = path.verts.front().p;
  const Vec2 b = path.verts.back().p;
  // A, B, C, A becomes a closed A, B, C, and the segment leaving C, curved or not, now arrives at
  // A. A two-vertex loop must keep both vertices, since dropping one would leave a single point,
  // so it takes the other branch.
  if (path.verts.size() > 2 && std::abs(a.x - b.x) <= kEndOnStart &&
      std::abs(a.y - b.y) <= kEndOnStart) {
    path.verts.pop_back();
  } else {
    // In a closed path the last vertex describes the segment back to the start, so a kind or bulge
    // left on it would bend the closing line.
    path.verts.back().kind = skLine;
    path.verts.back().bulge = 0;
  }
  path.closed = true;
}

// Works down through nested groups and returns how many paths it closed. Objects that are neither
// path nor group add nothing.
std::int64_t closeInObject(DocObject& object) {
  if (object.kind == okPath && closable(object.path)) {
    closeOpenPath(object.path);
    return 1;
  }
  std::int64_t n = 0;
  if (object.kind == okGroup)
    for (const DocObjectPtr& child : object.children)
      if (child) n += closeInObject(*child);
  return n;
}

bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

OpenVectorCounts countOpenVectors(const AppState& app) {
  OpenVectorCounts counts;
  if (!app.doc) return counts;
  for (const DocObjectPtr& object : selectedObjects(*app.doc)) {
    for (const Path& path : objectPaths(*object)) {
      if (path.closed) continue;
      ++counts.open;
      // Open paths of a text object count as open but not as closable, so the status line can
      // still report them.
      if (object->kind != okText && closable(path)) ++counts.closable;
    }
  }
  return counts;
}

std::int64_t closeSelectedVectors(AppState& app) {
  // Counting first keeps an undo step from being recorded when there is nothing to close.
  if (!app.doc || countOpenVectors(app).closable == 0) return 0;
  pushUndo(*app.doc, "Close vectors");
  std::int64_t n = 0;
  for (const DocObjectPtr& object : selectedObjects(*app.doc)) n += closeInObject(*object);
  app.doc->changed = true;
  app.command.toolpathDrawingsStale = true;
  app.command.simulationStale = true;
  markDocumentChanged(app);
  return n;
}

void closeVectorsCommand(AppState& app) {
  if (!app.doc || !anySelected(*app.doc)) {
    showStatus(app, "Close: select the open vectors to close first");
    return;
  }
  const OpenVectorCounts counts = countOpenVectors(app);
  if (counts.open == 0) {
    showStatus(app, "Close: the selected vectors are already closed");
    return;
  }
  if (counts.closable == 0) {
    showStatus(app, "Close: nothing to close (a single straight line or text cannot be closed)");
    return;
  }
  const std::int64_t n = closeSelectedVectors(app);
  std::string text = "Closed " + std::to_string(n) + " vector" + (n == 1 ? "" : "s") +
                     " with a straight line between the ends";
  // counts was taken before the closing, so the difference is what stayed open: 5 open and 3
  // closed reports 2.
  if (n < counts.open) text += "; " + std::to_string(counts.open - n) + " could not be closed";
  showStatus(app, text);
}

void openSmoothVectors(AppState& app) {
  CurveFitState& form = app.curveFit;
  // Later openings keep the settings as they were last left; only the message is cleared each
  // time.
  if (!form.initialised) {
    form.options = {fkCurves, 0.1, 0, true, 30};
    form.replace = true;
    form.initialised = true;
  }
  form.message.clear();
  app.dock.activeFeature = fkSmoothVectors;
  app.redrawRequest = true;
}

void moveSelectionToLayer(AppState& app, std::int64_t layerId) {
  if (!app.doc) return;
  const std::vector<DocObjectPtr> selected = selectedObjects(*app.doc);
  if (!selected.empty()) {
    pushUndo(*app.doc, "Move to layer");
    // The undo step must be pushed before this loop, while the objects still carry their old
    // layer.
    for (const DocObjectPtr& object : selected) object->layer = layerId;
    app.doc->changed = true;
    markDocumentChanged(app);
  }
  const std::vector<std::int64_t> ids = selectedComponentIds(app);
  if (ids.empty() || !app.relief) return;
  // With vectors moved too, the model step joins theirs: one undo takes both back.
  pushModelUndo(app, "Component layer", false, !selected.empty(), false);
  for (const std::int64_t id : ids)
    if (const ComponentRef c = findComponent(*app.relief, id)) c->layerId = layerId;
  markReliefChanged(app);
}

void applySize(AppState& app, Vec2 size, bool keepProportions) {
  if (!app.doc || !finite(size)) return;
  const Rect bounds = selectionBounds(*app.doc);
  if (isEmpty(bounds)) return;
  const double w = bounds.maxX - bounds.minX, h = bounds.maxY - bounds.minY;
  // A horizontal or vertical line has no extent on one axis, so no factor can be worked out and
  // the whole call does nothing.
  if (!(w > kMinExtent) || !(h > kMinExtent)) return;
  double sx = size.x / w, sy = size.y / h;
  if (keepProportions) {
    // The axis that changes more sets both factors: 100 x 50 typed as 200 x 60 gives 2 and 1.2, so
    // both become 2 and the result is 200 x 100. On a tie the x factor is used.
    if (std::abs(sy - 1) > std::abs(sx - 1))
      sx = sy;
    else
      sy = sx;
  }
  // Turns away zero and negative sizes, and a quotient that overflowed although the size itself
  // was finite.
  if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy)) return;
  if (std::abs(sx - 1) <= kMinExtent && std::abs(sy - 1) <= kMinExtent) return;
  const Vec2 centre{(bounds.minX + bounds.maxX) / 2, (bounds.minY + bounds.maxY) / 2};
  transformSelectedObjects(app, scaleAbout(sx, sy, centre), "Scale", true);
}

void applyPosition(AppState& app, Vec2 position) {
  if (!app.doc || !finite(position)) return;
  const Rect bounds = selectionBounds(*app.doc);
  if (isEmpty(bounds)) return;
  // With the lower-left corner at (10, 20), the position (0, 0) gives the offset (-10, -20).
  const Vec2 offset{position.x - bounds.minX, position.y - bounds.minY};
  // Two finite numbers can still overflow when subtracted, so the offset is checked again. A
  // negligible move returns before an undo step can arise.
  if (!finite(offset) || std::hypot(offset.x, offset.y) <= kMinExtent) return;
  transformSelectedObjects(app, translateAffine(offset), "Move", true);
}

}  // namespace torlen
