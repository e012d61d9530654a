#pragma once

// The trace worker's records and hand-over, which the tracing command and its tests use.

#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/errors.h"
#include "commands/edit/edit.h"
#include "geometry/path/path.h"
#include "imaging/trace/trace.h"

namespace torlen {

// The Trace Image form's settings, as the tracer takes them.
using TraceSettings = TraceOptions;

// Ends a trace whose generation is no longer the current one.
struct TraceCancelled : ValueError {
  TraceCancelled() : ValueError("superseded") {}
};

struct TraceRequest {
  std::int64_t generation = 0;
  std::int64_t bitmapId = 0;
  std::int64_t width = 0, height = 0;
  Bytes pixels;  // RGBA, 4 bytes a pixel; empty when the worker holds this bitmap's pixels
  TraceSettings settings;
  Vec2 origin, size;  // the image object's box in the document
};

struct TraceResult {
  std::int64_t generation = 0;  // 0 while the slot is empty
  std::string error;            // empty on success
  std::vector<Path> paths;
};

// Starts the worker thread unless it runs; a failure to start propagates.
void startTraceWorker(AppState& app);
// Makes the request's generation current with progress 0 and puts it into the request slot,
// replacing one the worker has not taken (whose pixels it takes over when it has none), then
// wakes the worker.
void postTraceRequest(AppState& app, TraceRequest request);
// The generation whose result was published last.
std::int64_t finishedTraceGeneration(AppState& app);
// Moves the result out of its slot, leaving it empty.
TraceResult takeTraceResult(AppState& app);
// The tracer's progress call for a trace of the generation: stores the fraction, clamped to 0..1,
// in thousandths; TraceCancelled when the generation is no longer current.
void reportTraceProgress(AppState& app, double fraction, std::int64_t generation);
// Pixel bytes the tracing command has copied into requests so far.
std::uint64_t tracePixelBytesSent();

}  // namespace torlen
