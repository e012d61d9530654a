/*
 * Keeps a traced preview of the selected image up to date and turns it into document vectors on
 * request. requestTracePreview posts a job to the worker when the image or the settings differ
 * from the last trace, and collectTraceResult picks up the answer. traceImage adds the preview to
 * the document, or, if a trace is still running, sets applyWhenDone so that collectTraceResult
 * calls it again later. pendingKey names the trace in work and shownKey the one whose result is
 * held; both are compared with traceKey.
 */
#include <atomic>
#include <charconv>
#include <string>
#include <vector>

#include "commands/edit/edit_steps.h"
#include "commands/end_tool.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "document/object_edit.h"
#include "document/selection.h"
#include "document/undo.h"
#include "imaging/bitmap.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// A count of the pixel bytes handed to the trace worker that tests read; no application state.
std::atomic<std::uint64_t> gTracePixelBytes{0};

void appendTraceKeyNumber(std::string& key, double value) {
  char text[32];
  // The shortest form that reads back to the same double, so different values give different text;
  // it fits in 32 characters.
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  key += ':';
  key.append(text, end);
}

void clearTracePreview(TraceImageState& trace) {
  trace.previewPaths.clear();
  // The key goes with the paths: if it stayed, the next request for the same trace would return
  // early and leave the preview empty.
  trace.shownKey.clear();
  trace.previewCount = 0;
}

}  // namespace

// Whatever changes the traced result must be part of this key, or an outdated preview counts as
// current. The colons keep neighbours apart: image 1 with bitmap 23 gives 1:23, image 12 with
// bitmap 3 gives 12:3.
std::string traceKey(const DocObject& image, const TraceOptions& settings) {
  std::string key = std::to_string(image.id);
  key += ':';
  key += std::to_string(image.bitmap ? image.bitmap->id : 0);
  appendTraceKeyNumber(key, settings.threshold);
  key += settings.traceLight ? ":true" : ":false";
  appendTraceKeyNumber(key, settings.cornerFit);
  appendTraceKeyNumber(key, settings.minSpeckArea);
  key += settings.fitArcs ? ":true" : ":false";
  key += settings.smoothEdges ? ":true" : ":false";
  for (const double v : {image.origin.x, image.origin.y, image.size.x, image.size.y})
    appendTraceKeyNumber(key, v);
  return key;
}

void requestTracePreview(AppState& app) {
  TraceImageState& trace = app.traceImage;
  const DocObjectPtr image = selectedImage(app);
  if (!image) {
    cancelTrace(app);
    trace.applyWhenDone = false;
    clearTracePreview(trace);
    return;
  }
  const std::string key = traceKey(*image, trace.settings);
  const bool inFlight = traceInFlight(app);
  // Nothing to do when this very trace is in work, or when its result is shown and no other trace
  // is running.
  if (key == trace.pendingKey || (key == trace.shownKey && !inFlight)) return;
  if (key == trace.shownKey) {  // back to the preview shown: the trace in work is not wanted
    cancelTrace(app);
    return;
  }

  if (!trace.workerStarted) {
    startTraceWorker(app);
    trace.workerStarted = true;
  }
  const Bitmap& bitmap = *image->bitmap;
  TraceRequest request;
  request.generation = takeNextTraceGeneration(app);
  request.bitmapId = bitmap.id;
  request.width = bitmap.width;
  request.height = bitmap.height;
  // The worker keeps the last pixels it received, so they are sent again only for another bitmap
  // id. Pixels changed under the same id would not reach it.
  if (bitmap.id != trace.sentBitmapId) {
    request.pixels = bitmap.pixels;
    gTracePixelBytes.fetch_add(request.pixels.size());
    trace.sentBitmapId = bitmap.id;
  }
  request.settings = trace.settings;
  request.origin = image->origin;
  request.size = image->size;
  postTraceRequest(app, std::move(request));
  // An Apply pressed for the trace now replaced is not carried over to this one.
  trace.applyWhenDone = false;
  trace.pendingKey = key;
  app.redrawRequest = true;
}

void collectTraceResult(AppState& app) {
  TraceImageState& trace = app.traceImage;
  if (!traceInFlight(app)) return;
  // Asks for another frame while a trace is running, so that its result gets noticed.
  app.redrawRequest = true;
  // A cheap look without the lock; the worker stores its result before it publishes this number.
  if (finishedTraceGeneration(app) != trace.generation) return;
  TraceResult result = takeTraceResult(app);
  if (result.generation != trace.generation) return;
  // A failed trace takes over the key too, so the same failing settings are not traced again at
  // the next request.
  trace.shownKey = std::move(trace.pendingKey);
  trace.pendingKey.clear();
  if (result.error.empty()) {
    trace.previewPaths = std::move(result.paths);
  } else {
    trace.previewPaths.clear();
    showStatus(app, "Trace failed: " + result.error);
  }
  trace.previewCount = static_cast<std::int64_t>(trace.previewPaths.size());
  if (!trace.applyWhenDone) return;
  // Cleared before the call, because traceImage sets it again when the settings have changed and a
  // new trace must be awaited.
  trace.applyWhenDone = false;
  if (app.dock.activeFeature == fkTraceBitmap && traceImage(app)) endTool(app);
}

bool traceImage(AppState& app) {
  const DocObjectPtr image = selectedImage(app);
  if (!image) return false;
  TraceImageState& trace = app.traceImage;
  // Applying goes through the preview, so what is added matches the present settings.
  requestTracePreview(app);
  if (traceInFlight(app)) {
    trace.applyWhenDone = true;
    showStatus(app, "Tracing...");
    return false;
  }
  if (trace.previewPaths.empty()) {
    showStatus(app, "Nothing traced: adjust the threshold");
    return false;
  }
  Document& doc = *app.doc;
  std::vector<DocObjectPtr> traced;
  traced.reserve(trace.previewPaths.size());
  for (std::size_t i = 0; i < trace.previewPaths.size(); ++i) {
    auto object = std::make_shared<DocObject>();
    object->kind = okPath;
    object->name = "Trace " + std::to_string(i + 1);
    // Copied, not moved: shownKey still stands for these paths, and a second apply reads them
    // again.
    object->path = trace.previewPaths[i];
    traced.push_back(std::move(object));
  }
  // Recorded before the removal and the adding, so one undo takes back both.
  pushUndo(doc, "Trace image");
  if (trace.deleteImage) removeObject(doc, image->id);
  deselectAll(doc);
  for (const DocObjectPtr& object : traced) addObject(doc, object);
  std::vector<std::int64_t> selected;
  // A single path is selected as it is, without a group of one around it.
  if (trace.groupResult && traced.size() > 1) {
    if (const DocObjectPtr group = groupObjects(doc, traced)) selected.push_back(group->id);
  } else {
    for (const DocObjectPtr& object : traced) selected.push_back(object->id);
  }
  selectByIds(doc, selected);
  markDocumentChanged(app);
  showStatus(app, "Traced " + std::to_string(traced.size()) + " vectors");
  return true;
}

std::uint64_t tracePixelBytesSent() { return gTracePixelBytes.load(); }

}  // namespace torlen
