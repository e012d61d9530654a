#pragma once

// The 3D view's pointer and keyboard input, run inside the view's frame in this order: the
// press on the orientation cube, the press dispatch, the drag in progress with its release,
// then Escape and Delete.

#include "geometry/core/core.h"

namespace torlen {

struct AppState;

// What the view's frame decided before its input runs.
struct View3DFrame {
  UiRect view;              // window pixels
  bool showDesign = true;   // the design is drawn (in the machine view: a job is shown)
  bool simShown = false;    // the simulated stock is drawn
  bool brushShown = false;  // the sculpt brush is shown this frame
  bool brushOverRelief = false;
};

// The widget id label the view takes while it drags.
inline constexpr const char* kView3DId = "view3d";

// A left press on the cube orbits about the stock centre and may become a cube click; true
// when it took the press.
bool viewCubePress3D(AppState& app, const View3DFrame& frame);
// A press on the view when no drag runs: offered to what is under the pointer in order,
// else orbit (left) or pan (middle, right).
void pressDispatch3D(AppState& app, const View3DFrame& frame);
// The running drag's step; at its release clicks, right clicks and cube clicks.
void dragStep3D(AppState& app, const View3DFrame& frame);
void keyboard3D(AppState& app, const View3DFrame& frame);

}  // namespace torlen
