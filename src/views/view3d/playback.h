#pragma once

// The preview's playback: once a frame it cuts the segments due, cuts part of the next, and
// places the tool. It answers a seek, a run to the end and play at a speed, keeping the GPU work
// of a step near 8 ms a 1/60-second tick through the scene cache's simulation timer.

#include <cstdint>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;
struct StockSimObject;

// One frame's step: the seek, else the run to the end, else play; nothing without a simulation.
// The clock is the UI context's frame time dt.
void simPlaybackStep(AppState& app);
// Cuts up to n segments (at least 1, at most what is left) and measures the step: on the GPU
// when the simulation timer works, else by wall-clock time, waiting for the GPU around it when
// sync is set.
void timedSimAdvance(AppState& app, StockSimObject& sim, std::int64_t n, bool sync);
// Adapts the segment budget to the last measured step: aimed at 8 ms of GPU work a tick, at most
// doubling, within 1 to 400000.
void updateSimBudget(AppState& app, double ticks);
// The tool to draw: on the partly cut segment when one is under way, else after the last cut.
Vec3 simToolTip(const AppState& app, const StockSimObject& sim);

// Play from where the simulation stands; the marker is shown only when moves are queued.
void playSimulation(AppState& app);
// The simulation is playing, seeking or running to the end.
bool simulationAnimating(const AppState& app);

constexpr std::int64_t kSimMaxBudget = 400000;

}  // namespace torlen
