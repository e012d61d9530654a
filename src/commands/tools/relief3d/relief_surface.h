#pragma once

// The live relief on the GPU for the 3D view: a height field of the composed grid, kept in step
// by full uploads when the relief changed size or was recomposed and by uploads of the cell
// rectangle an edit touched, tinted per cell by the relief highlight.

#include <cstdint>
#include <span>

namespace torlen {

struct AppState;
struct HeightFieldSurfaceObject;

// Brings the live relief in step (syncing and composing it) and rebuilds the surface when its
// size differs, uploads the whole composed grid and sets the surface's base Z; clears the
// rebuild flags and repaints the highlight (in full when components are selected).
void syncReliefSurface(AppState& app);
// Repaints the whole highlight when forced or when its key changed since the last repaint.
void refreshReliefHighlight(AppState& app, bool force);
// Uploads the heights of the dirty cell rectangle and unflags it; a relief whose size is not
// the surface's asks for a rebuild instead.
void uploadReliefDirtyRect(AppState& app);

// The 3D frame's refreshes of the relief: the surface synced as syncReliefSurface does, a relief
// that cannot be shown dropped from the view with the reason in the status line; the dirty cell
// rectangle uploaded; the highlight and the close-ups repainted.
void refreshReliefSurface(AppState& app);
void refillSculptedRegion(AppState& app);
void refreshReliefTiles(AppState& app, bool force);

// How a rectangle of heights reaches the surface; tests put a recorder in its place.
using HeightRectUpload = void (*)(HeightFieldSurfaceObject& surface, std::int64_t x, std::int64_t y,
                                  std::int64_t w, std::int64_t h, std::span<const float> heights,
                                  std::int64_t stride);
void setHeightRectUpload(HeightRectUpload upload);  // nullptr restores the surface's own

}  // namespace torlen
