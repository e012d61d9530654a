/*
 * Refits the selected paths as smoothed curves, first as a preview and then as an undoable edit.
 * updateSmoothVectorsPreview is built to be called repeatedly: it collects finished answers,
 * compares a text key of the request with the one shown, and refits small selections at once or
 * posts larger ones to a worker thread. smoothVectorPaths does the refit on both routes. A
 * generation number links the two threads: raising it makes a running refit stop and a late answer
 * count for nothing. smoothVectors applies the result, reusing the preview when it is ready.
 */
#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/worker_slots.h"
#include "commands/edit/vectors/vectors.h"
#include "commands/end_tool.h"
#include "document/object_edit.h"
#include "document/selection.h"
#include "document/undo.h"
#include "geometry/fit/curve_fit.h"
#include "geometry/fit/fit_deviation.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// Selections of at most this many vertices are refitted in the frame.
constexpr std::int64_t kSmoothInFrameVertices = 4000;

}  // namespace

// The paths are copies, so the worker does not read objects that the UI may be editing meanwhile.
struct SmoothVectorsJob {
  std::int64_t generation = 0;
  CurveFitOptions settings;
  std::vector<Path> paths;
};

// The worker's hand-over, held by the application state: one slot for the newest job (a post
// replaces a job still waiting) and the answers, under the thread's lock, and the generation
// the UI wants, read without it. The thread gets the record, never the state.
struct SmoothWorkerModule {
  std::atomic<std::int64_t> published{0};
  JobSlot<SmoothVectorsJob> job;
  std::deque<SmoothVectorsResult> results;
  // Last: destroyed first, so the thread is joined before the slots go.
  WorkerThread thread;

  // A refit in work stops at its next path.
  ~SmoothWorkerModule() {
    published.fetch_add(1);
    thread.stop({});
  }
};

namespace {

using SmoothWorker = SmoothWorkerModule;

SmoothWorker& smoothWorker(AppState& app) {
  if (!app.workers.smooth) app.workers.smooth = std::make_shared<SmoothWorkerModule>();
  return *app.workers.smooth;
}

// The lock is held only to take a job and to hand over an answer, so the UI is not held up by a
// refit. A refit that was cut short is dropped without an answer.
void smoothVectorsWorker(SmoothWorker& w) {
  for (;;) {
    SmoothVectorsJob job;
    {
      std::unique_lock<std::mutex> hold(w.thread.lock);
      w.thread.wake.wait(hold, [&] { return w.thread.quitting() || w.job.pending; });
      if (w.thread.quitting()) return;
      job = std::exchange(w.job.job, SmoothVectorsJob{});
      w.job.pending = false;
    }
    SmoothVectorsResult result =
        smoothVectorPaths(job.paths, job.settings, job.generation, &w.published);
    if (!result.complete) continue;
    const std::lock_guard<std::mutex> hold(w.thread.lock);
    w.results.push_back(std::move(result));
  }
}

void postSmoothJob(SmoothWorker& w, SmoothVectorsJob job) {
  w.thread.start([&w] { smoothVectorsWorker(w); });
  {
    const std::lock_guard<std::mutex> hold(w.thread.lock);
    if (w.thread.quitting()) return;
    w.job.job = std::move(job);
    w.job.pending = true;
  }
  w.thread.wake.notify_one();
}

std::vector<SmoothVectorsResult> takeSmoothResults(SmoothWorker& w) {
  const std::lock_guard<std::mutex> hold(w.thread.lock);
  std::vector<SmoothVectorsResult> out(std::make_move_iterator(w.results.begin()),
                                       std::make_move_iterator(w.results.end()));
  w.results.clear();
  return out;
}

FitSettings fitSettingsOf(const CurveFitOptions& options) {
  FitSettings s;
  // Cast straight from the option's number, so those numbers must match the values of FitMode.
  s.fit = static_cast<FitMode>(options.fit);
  s.tolerance = options.tolerance;
  s.smoothing = options.smoothing;
  s.keepCorners = options.keepCorners;
  s.cornerAngle = options.cornerAngle;
  return s;
}

// Walks groups to any depth. Texts are only counted, and paths of fewer than two vertices are left
// out. The order found here later pairs targets with results by index.
void collectTargets(const DocObjectPtr& object, SmoothVectorTargets& targets) {
  if (!object) return;
  switch (object->kind) {
    case okText:
      ++targets.texts;
      break;
    case okGroup:
      for (const DocObjectPtr& child : object->children) collectTargets(child, targets);
      break;
    case okPath:
      if (object->path.verts.size() >= 2) targets.paths.push_back(object);
      break;
    default:
      break;
  }
}

std::string pointText(Vec2 p) {
  return "(" + recordNumberText(p.x) + ", " + recordNumberText(p.y) + ")";
}

// Names a request by its options and, for each path, its id, vertex count and end points, so that
// the same request is not refitted on each update. A path with id 7 and 120 vertices adds
// ";7:120:" and its two end points.
std::string requestKey(const CurveFitOptions& options, const SmoothVectorTargets& targets) {
  std::string key = curveFitOptionsText(options);
  for (const DocObjectPtr& target : targets.paths) {
    const std::vector<Vertex>& verts = target->path.verts;
    key += ";" + std::to_string(target->id) + ":" + std::to_string(verts.size());
    if (!verts.empty()) key += ":" + pointText(verts.front().p) + pointText(verts.back().p);
  }
  return key;
}

void showResult(CurveFitState& fit, SmoothVectorsResult result) {
  fit.previewPaths = std::move(result.paths);
  fit.nodesBefore = result.nodesBefore;
  fit.nodesAfter = result.nodesAfter;
  fit.largestChange = result.largestDeviation;
}

// A new generation, published so that a refit in work stops at its next path.
std::int64_t nextGeneration(AppState& app) {
  CurveFitState& fit = app.curveFit;
  std::atomic<std::int64_t>& published = smoothWorker(app).published;
  // Takes the larger of the two counters because stopping the worker raises published alone: with
  // fit.generation 4 and published 5 the next is 6, which neither side has used.
  fit.generation = std::max(fit.generation, published.load()) + 1;
  published.store(fit.generation);
  return fit.generation;
}

std::vector<Path> pathsOf(const SmoothVectorTargets& targets) {
  std::vector<Path> paths;
  paths.reserve(targets.paths.size());
  for (const DocObjectPtr& target : targets.paths) paths.push_back(target->path);
  return paths;
}

std::int64_t vertexTotal(const std::vector<Path>& paths) {
  std::int64_t n = 0;
  for (const Path& path : paths) n += vertexCount(path);
  return n;
}

}  // namespace

SmoothVectorTargets smoothVectorTargets(const AppState& app) {
  SmoothVectorTargets targets;
  if (!app.doc) return targets;
  for (const DocObjectPtr& object : selectedObjects(*app.doc)) collectTargets(object, targets);
  return targets;
}

// Serves both threads. With a generation of 0 or no published counter it runs to the end;
// otherwise a published number that differs makes it return before the next path, with no paths
// and complete set to false.
SmoothVectorsResult smoothVectorPaths(const std::vector<Path>& paths,
                                      const CurveFitOptions& settings, std::int64_t generation,
                                      const std::atomic<std::int64_t>* published) {
  SmoothVectorsResult result;
  result.generation = generation;
  const FitSettings fit = fitSettingsOf(settings);
  // The flattening step for measuring the deviation is a twentieth of the tolerance but at least
  // 0.002: a tolerance of 0.1 gives 0.005, one of 0.01 gives 0.002.
  const double flatten = std::max(0.05 * settings.tolerance, 0.002);
  for (const Path& path : paths) {
    if (published && generation > 0 && generation != published->load()) {
      result = {};
      result.complete = false;
      result.generation = generation;
      return result;
    }
    Path smoothed = fitCurves(path, fit);
    result.nodesBefore += vertexCount(path);
    result.nodesAfter += vertexCount(smoothed);
    result.largestDeviation =
        std::max(result.largestDeviation, pathDeviation(path, smoothed, flatten));
    result.paths.push_back(std::move(smoothed));
  }
  return result;
}

void updateSmoothVectorsPreview(AppState& app) {
  CurveFitState& fit = app.curveFit;
  const SmoothVectorTargets targets = smoothVectorTargets(app);
  fit.textsSkipped = targets.texts;
  const std::string key = requestKey(fit.options, targets);
  for (SmoothVectorsResult& result : takeSmoothResults(smoothWorker(app))) {
    // An answer counts only if it belongs to the newest generation and is still waited for; an
    // in-frame refit or a dropped preview empties pendingKey.
    if (result.generation != fit.generation || fit.pendingKey.empty()) continue;
    showResult(fit, std::move(result));
    fit.shownKey = std::move(fit.pendingKey);
    fit.pendingKey.clear();
    app.redrawRequest = true;
  }
  // The worker does not ask for a redraw itself, so frames are kept coming until its answer has
  // been picked up here.
  if (!fit.pendingKey.empty()) app.redrawRequest = true;
  if (key == fit.shownKey || key == fit.pendingKey) return;
  std::vector<Path> paths = pathsOf(targets);
  // Taken for small selections too, so that a refit still running for an older request stops and
  // its answer is ignored.
  const std::int64_t generation = nextGeneration(app);
  app.redrawRequest = true;
  if (vertexTotal(paths) <= kSmoothInFrameVertices) {
    showResult(fit, smoothVectorPaths(paths, fit.options, 0));
    fit.shownKey = key;
    fit.pendingKey.clear();
    return;
  }
  postSmoothJob(smoothWorker(app), {generation, fit.options, std::move(paths)});
  fit.pendingKey = key;
}

bool smoothVectors(AppState& app) {
  const SmoothVectorTargets targets = smoothVectorTargets(app);
  if (targets.paths.empty() || !app.doc) {
    showStatus(app, "Select the vectors to smooth");
    return false;
  }
  updateSmoothVectorsPreview(app);
  CurveFitState& fit = app.curveFit;
  SmoothVectorsResult result;
  // With the answer still outstanding, or a preview that differs from the targets in number, the
  // refit is done here and the caller waits for it. Generation 0 keeps it from being cut short.
  if (!fit.pendingKey.empty() || fit.previewPaths.size() != targets.paths.size()) {
    result = smoothVectorPaths(pathsOf(targets), fit.options, 0);
  } else {
    result.paths = fit.previewPaths;
    result.nodesBefore = fit.nodesBefore;
    result.nodesAfter = fit.nodesAfter;
  }
  Document& doc = *app.doc;
  pushUndo(doc, "Smooth vectors");
  // Replacing changes just the path, so the object keeps its other properties. Otherwise new
  // objects are added, which take over the layer and a name such as "Leaf (smoothed)".
  if (fit.replace) {
    for (std::size_t i = 0; i < targets.paths.size(); ++i) targets.paths[i]->path = result.paths[i];
  } else {
    deselectAll(doc);
    for (std::size_t i = 0; i < targets.paths.size(); ++i) {
      const DocObject& target = *targets.paths[i];
      const std::string name = target.name.empty() ? "Smoothed" : target.name + " (smoothed)";
      const DocObjectPtr copy = addPathObject(doc, result.paths[i], name);
      copy->layer = target.layer;
      copy->selected = true;
    }
  }
  doc.changed = true;
  app.command.toolpathDrawingsStale = true;
  app.command.simulationStale = true;
  markDocumentChanged(app);
  // The edit has changed what the preview was made from, so the keys are emptied to make the next
  // update refit, and a new generation discards a late answer.
  fit.shownKey.clear();
  fit.pendingKey.clear();
  nextGeneration(app);
  const std::size_t n = targets.paths.size();
  showStatus(app, "Smoothed " + std::to_string(n) + (n == 1 ? " vector: " : " vectors: ") +
                      std::to_string(result.nodesBefore) + " nodes became " +
                      std::to_string(result.nodesAfter));
  return true;
}

void dropSmoothVectorsPreview(AppState& app) {
  CurveFitState& fit = app.curveFit;
  fit.previewPaths.clear();
  fit.nodesBefore = fit.nodesAfter = 0;
  fit.largestChange = 0;
  fit.textsSkipped = 0;
  fit.shownKey.clear();
  fit.pendingKey.clear();
  nextGeneration(app);
}

// The order matters: the raised counter ends a running refit at its next path, the emptied slot
// leaves no job to start, and the lock is released before stop because the worker needs it to
// finish. The answers are cleared last, since the worker may add one until it has stopped.
void stopSmoothVectorsWorker(AppState& app) {
  SmoothWorker& w = smoothWorker(app);
  w.published.fetch_add(1);
  {
    const std::lock_guard<std::mutex> hold(w.thread.lock);
    w.job = {};
  }
  w.thread.stop({});  // a later post starts a new worker
  const std::lock_guard<std::mutex> hold(w.thread.lock);
  w.results.clear();
}

}  // namespace torlen
