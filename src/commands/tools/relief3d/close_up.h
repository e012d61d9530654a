#pragma once

// The relief close-up of the 3D view: when the camera comes near a component whose own data is
// finer than the relief grid, the region around it is composed again at a finer cell and drawn
// as a second height field over the relief.

#include <cstdint>
#include <functional>
#include <limits>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;
struct StockSimObject;

struct CloseUpRegion {
  Rect rect;  // world mm; empty when none
  double wantedCell = std::numeric_limits<double>::infinity();
};

// cols x rows close-up cells over coarse cells x0..x1, y0..y1 (x1, y1 exclusive); the close-up
// cell is the coarse cell / 2^level and origin is coarse cell (x0, y0).
struct CloseUpGrid {
  bool valid = false;
  std::int64_t cols = 0, rows = 0;
  std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::int64_t level = 0;
  Vec2 origin;
  double cell = 0;
};

inline constexpr std::int64_t kCloseUpCellBudget = 4000000;
inline constexpr double kCloseUpQuietMs = 250;

// The region of the components near enough to the camera to show finer than the relief cell,
// and the cell they want; none for a view under 8 px, no relief, surface or components.
CloseUpRegion closeUpRegion(AppState& app, double viewHeight);
// The grid of a close-up over a coarse grid; invalid (level 0) for an empty or non-finite
// rectangle, a wanted cell that is not finite and above 0, a bad grid, or when no level fits
// the budget.
CloseUpGrid closeUpGrid(const Rect& rect, double wantedCell, Vec2 gridOrigin, double gridCell,
                        std::int64_t gridWidth, std::int64_t gridHeight, std::int64_t budget);
// Builds, keeps or hides the relief close-up for this frame.
void updateReliefCloseUp(AppState& app, double viewHeight);
// Builds, brings up to date or hides the preview's stock close-up for this frame.
void updateStockCloseUp(AppState& app, double viewHeight);
// Frees both stock close-ups.
void clearSimCloseUps(AppState& app);
// Restarts the simulation when it has drawn past the target, then draws at most 4000 further
// moves; true when it has drawn exactly the target.
bool advanceSimTo(StockSimObject& sim, std::int64_t target);
inline constexpr std::int64_t kCloseUpMovesPerFrame = 4000;

// The 3D frame's close-up step, after the highlight: none in the machine view, the stock
// close-up while the preview shows the simulated stock, else the relief close-up.
void updateCloseUps(AppState& app, double viewHeight);
// Frees the relief close-up.
void clearReliefCloseUp(AppState& app);

// Milliseconds of a monotonic clock for the rebuild hold-off; tests put a fake in its place.
void setCloseUpClock(std::function<double()> clock);  // empty restores the steady clock

}  // namespace torlen
