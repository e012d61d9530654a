#pragma once

// The 2D view's state: the transforms between world millimetres (y up) and screen pixels (y
// down), the fits of "Zoom Extents", "Zoom to Material" and "Zoom to Selection", the grid and
// ruler step, and the drags the 2D view owns. The records (View2D, View2DDrag, PointerState)
// are held by the application state.

#include <cstdint>
#include <functional>
#include <optional>

#include "geometry/core/core.h"
#include "state/app_state.h"

namespace torlen {

struct Document;

// A step of the form 1, 2 or 5 x 10^k job units.
struct NiceStep {
  double stepMm = 0;
  double stepUnits = 0;  // the same step in the job's units
  int mantissa = 1;      // 1, 2 or 5
};

Vec2 worldToScreen2D(const View2D& view, Vec2 world);
Vec2 screenToWorld2D(const View2D& view, Vec2 screen);
// The world-to-screen closure of a view mapping: worldToScreen2D of a copy of the view, or of
// the live view2D of the state (for the input handler, whose pans and zooms change it).
std::function<Vec2(Vec2)> projectView2D(const View2D& view);
std::function<Vec2(Vec2)> projectLiveView2D(const AppState& app);

// The nearest whole pixel of a screen coordinate (halves away from zero); nothing for a value
// that is not finite or lies beyond +-2^31. Every screen coordinate the 2D view turns into an
// integer goes through it.
std::optional<std::int64_t> screenPixel(double v);

// 18 x the UI scale: the band the rulers take along the top and left of the view when shown.
double rulerBand(const AppState& app);
// The view as the state starts it, centre (0, 0) and zoom exactly 2: the shell fits it first.
bool view2DNeverFitted(const View2D& view);

// Sets the centre and zoom so that the box fills the part of the view the rulers leave free,
// 16 x the UI scale from its edges in the limiting direction. Nothing for an empty box or one
// whose corners are not finite. The zoom is never below 1e-6. A view whose rectangle has no
// area yet goes back to the never-fitted view, for the shell to fit on its first frame.
void fitView2D(AppState& app, const Rect& box);
// "Zoom Extents": the stock with the objects of the active sheet on visible layers; objects
// whose bounds are not finite are left out.
void zoomExtents2D(AppState& app);
// "Zoom to Material": the stock alone.
void zoomToMaterial2D(AppState& app);
// "Zoom to Selection": the selected objects' box grown by 0.1 x its larger side + 1 mm; nothing
// when nothing is selected.
void zoomToSelection2D(AppState& app);

// The smallest 1, 2 or 5 x 10^k job units (k from -4 to 9) not below the length; 1e10 units
// above that.
NiceStep niceStep(const Document& doc, double lengthMm);

// Grows r to include other; an empty other, or one with a coordinate that is not finite,
// leaves r as it was.
void includeRect(Rect& r, const Rect& other);

// The drag of the 2D view: the running drag when the 2D view started it, else dsNone.
View2DDrag drag2D(const AppState& app);
void beginDrag2D(AppState& app, View2DDrag drag);
// Ends the running drag only when the 2D view started it; true when it did.
bool endDrag2D(AppState& app);
// A pointer drag is under way in the 2D or 3D view.
bool viewDragActive(const AppState& app);

}  // namespace torlen
