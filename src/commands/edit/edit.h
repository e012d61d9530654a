#pragma once

// What the editing commands share: positions kept along a vector re-based when its start point
// moves, and tracing the selected image into vectors with a live preview.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace torlen {

struct AppState;

// ---- Positions along a vector ----

// v - floor(v) in [0, 1); 0 for |v| >= 2^52, which counts as whole.
double wrapFraction(double v);
// Re-bases every position of the vector in "positions" and "tabPositions" arrays at any depth of
// the node after its start point moved forward by the fraction shift: a "t" becomes
// frac(t - shift); an "in" becomes frac(in - shift) and its "out" moves by the same amount.
// Values that are not finite numbers, and a shift that is not, are left as they are.
void shiftParamPositions(nlohmann::ordered_json& node, std::int64_t vectorId, double shift);
// The same for the stored parameters of every toolpath made from the vector and for the tab and
// lead positions of the open toolpath form.
void shiftVectorPositions(AppState& app, std::int64_t vectorId, double shift);

// ---- Tracing a bitmap ----

struct DocObject;
struct TraceOptions;

// The image object's id, its bitmap's id, the settings, its origin and size joined by ":",
// numbers in the shortest text that reads back to the same value: any change of the image's
// place, size, pixels or a setting gives another key.
std::string traceKey(const DocObject& image, const TraceOptions& settings);
// Called every frame while the Trace Image form is open: hands the trace worker a request when
// the selected image or a setting changed (the pixels only once per bitmap), and cancels the
// trace in flight when the image was deselected or the settings went back to the shown preview.
void requestTracePreview(AppState& app);
// Called every frame: takes the newest trace into the preview ("Trace failed: ..." on an error)
// and does an Apply that waited for it.
void collectTraceResult(AppState& app);
// Apply: the preview becomes objects "Trace 1", "Trace 2" ... under one undo step "Trace image",
// grouped and with the image deleted when asked. While a trace runs, "Tracing..." and the apply
// is done when it ends. False when nothing was made ("Nothing traced: adjust the threshold").
bool traceImage(AppState& app);
// The running trace's progress in thousandths, 0..1000.
std::int64_t traceProgressThousandths();
// At exit: ends a running trace at its next progress report, wakes and joins the worker.
void stopTraceWorker();

}  // namespace torlen
