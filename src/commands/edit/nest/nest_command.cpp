/*
 * Turns the selection into a job for the worker and a session that remembers how to move or
 * restore the real objects. nestSelection checks the selection, builds the sheet outline, then
 * fills the job and the session side by side, so an index in the worker's answer finds the same
 * object in the session. The undo step is recorded before the job is posted, and the session
 * enters the application state only after the post succeeded, so a failed start leaves neither
 * behind.
 */
#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "commands/edit/nest/nest.h"
#include "commands/edit/nest/nest_steps.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/stock.h"
#include "document/undo.h"
#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"
#include "state/app_state.h"
#include "ui/core/context.h"

namespace torlen {

namespace {

constexpr double kNestFlatten = 0.05;  // mm

// Wiring set once before the first nest (tests set their own), not application state.
NestPostFn& nestPostSlot() {
  static NestPostFn post;
  return post;
}

std::int64_t postNest(NestJob&& job) {
  const NestPostFn& post = nestPostSlot();
  return post ? post(std::move(job)) : postNestJob(std::move(job));
}

// The container of a nest inside the last selected vector: its polygons, or none when one of
// its paths is open or they enclose nothing.
PolygonSet nestContainerOf(const DocObject& container) {
  const std::vector<Path> paths = objectPaths(container);
  if (paths.empty()) return {};
  for (const Path& path : paths) {
    if (!path.closed) return {};
  }
  return pathsToPolygons(paths, kNestFlatten);
}

}  // namespace

void setNestPost(NestPostFn post) { nestPostSlot() = std::move(post); }

NestItem nestShapeOf(const DocObject& object, const Affine2& m) {
  NestItem item;
  if (object.kind == okBitmap) {
    const Rect r = bitmapRect(object);
    // A turned image is nested by the upright box around its four moved corners. A 10 x 20 image
    // with a corner at the origin, turned a quarter turn left, spans x -20..0 and y 0..10.
    const Vec2 corners[] = {{r.minX, r.minY}, {r.maxX, r.minY}, {r.maxX, r.maxY}, {r.minX, r.maxY}};
    const Vec2 first = applyAffine(m, corners[0]);
    item.rectMin = first;
    item.rectMax = first;
    for (const Vec2& corner : corners) {
      const Vec2 p = applyAffine(m, corner);
      item.rectMin = {std::min(item.rectMin.x, p.x), std::min(item.rectMin.y, p.y)};
      item.rectMax = {std::max(item.rectMax.x, p.x), std::max(item.rectMax.y, p.y)};
    }
    item.isRect = true;
    return item;
  }
  forEachObjectPath(object, [&](const Path& path) {
    // Transformed before flattening, so the 0.05 mm tolerance holds at the final size.
    Path moved = transformPath(path, m);
    if (moved.closed) {
      item.paths.push_back(std::move(moved));
      return;
    }
    Polyline points = flattenPath(moved, kNestFlatten);
    if (points.size() >= 2) item.polylines.push_back(std::move(points));
  });
  return item;
}

bool nestRunning(const AppState& app) { return app.nest.session && app.nest.session->active; }

bool nestSelection(AppState& app, const NestSettings& settings, bool newSheets,
                   bool insideLastVector, bool askWhenPartial, double timeLimit) {
  if (!app.doc || nestRunning(app)) return false;
  Document& doc = *app.doc;
  std::vector<DocObjectPtr> parts = selectedInOrder(doc);
  if (parts.empty()) {
    showStatus(app, "Select the vectors to nest");
    return false;
  }
  auto session = std::make_shared<NestSession>();
  NestJob job;
  if (insideLastVector) {
    if (parts.size() < 2) {
      showStatus(app, "Select the parts, then the vector to nest them inside");
      return false;
    }
    const DocObjectPtr container = parts.back();
    job.sheet = nestContainerOf(*container);
    if (job.sheet.empty()) {
      showStatus(app, "The last selected vector must be closed to nest inside it");
      return false;
    }
    // The container stays where it is: taken off the list, it becomes neither a part nor an
    // original.
    parts.pop_back();
    session->label = container->name.empty() ? " inside the vector" : " inside " + container->name;
    session->inside = true;
    // There is one container, so newSheets has no effect here.
    job.maxSheets = 1;
  } else {
    const Rect stock = stockRect(doc.job);
    job.sheet = {Polyline{{stock.minX, stock.minY},
                          {stock.maxX, stock.minY},
                          {stock.maxX, stock.maxY},
                          {stock.minX, stock.maxY}}};
    session->label = " on the material";
    job.maxSheets = newSheets ? 50 : 1;
  }
  job.settings = settings;
  job.timeBudget = timeLimit;
  session->active = true;
  session->newSheets = newSheets && !insideLastVector;
  session->askWhenPartial = askWhenPartial;
  session->timeLimit = timeLimit;
  session->startTime = app.wallClock;  // the countdown of the time limit is wall time

  const Affine2 identity = identityAffine();
  job.parts.reserve(parts.size());
  for (const DocObjectPtr& part : parts) {
    // Job part k and session part k must be the same object, because the grouping refers to parts
    // by index.
    job.parts.push_back(nestShapeOf(*part, identity));
    // Previews move the real objects, so each packing needs this untouched shape to start from.
    session->originals[part->id] = cloneObject(*part);
  }
  session->parts = std::move(parts);
  if (doc.job.doubleSided) {
    // The flip brings the other side's outlines into the coordinates of the parts, so the worker
    // compares both in one frame.
    const Affine2 flip = flipSideTransform(doc.job);
    for (const DocObjectPtr& object : doc.objects) {
      // Selected objects are already parts or the container; listed here too, they would be moved
      // twice.
      if (object->selected || object->sheet != doc.activeSheet || object->side == doc.activeSide)
        continue;
      session->otherSide.push_back(object);
      job.companions.push_back(nestShapeOf(*object, flip));
      session->originals[object->id] = cloneObject(*object);
    }
  }

  pushUndo(doc, "Nest");
  // pollNest compares this serial with the newest step to notice an edit made meanwhile.
  session->undoSerial = lastUndoSerial(doc);
  try {
    session->jobId = postNest(std::move(job));
  } catch (const std::exception& e) {
    // Nothing has moved yet, so dropping the step is enough.
    dropLastUndo(doc);
    showStatus(app, std::string("Nest failed: ") + e.what());
    return false;
  }
  app.nest.session = std::move(session);
  showStatus(app, "Nesting...");
  return true;
}

void stopNesting(AppState& app) {
  if (!nestRunning(app)) return;
  stopNest();
  // The session stays active, so pollNest still reaches finishNest; this flag only ends the
  // previews.
  app.nest.session->stopping = true;
}

}  // namespace torlen
