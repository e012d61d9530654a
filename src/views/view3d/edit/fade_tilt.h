#pragma once

// The Fade / Tilt form's direction line in the 3D view: drawn on the model surface, its ends and
// line picked and dragged there. UI thread only.

#include <cstdint>

namespace torlen {

struct AppState;
struct View3DFrame;

// While the form is open and the design editable: draws the line and, with no drag running,
// the pointer over the view and Alt up, starts the drag of the part under a left press on the
// model surface. True when it took the press.
bool fadeTiltInput3D(AppState& app, const View3DFrame& frame);
// The step of dkTiltHandle with its release; false for another drag.
bool fadeTiltDragStep3D(AppState& app, const View3DFrame& frame, std::uint8_t drag);

}  // namespace torlen
