#pragma once

// The frame's workers phase: the one place where what the command worker finished reaches the
// document, and where a calculation's UI-thread steps (the rest-stock pre-pass, the stale
// check) run.

namespace torlen {

struct AppState;

// One frame's phase at the UI clock's time now (seconds): a decoded image, an imported model, an
// opened project, then the calculation's pre-pass step, stale check and results.
void pollWorkers(AppState& app, double now);
// pollWorkers at the UI context's time.
void pollWorkers(AppState& app);
// Stops every calculation job (as a cancel does) and the command worker, which quitting then
// joins within the stop bound.
void stopWorkersForQuit(AppState& app);

}  // namespace torlen
