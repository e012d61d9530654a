#pragma once

// The touch-plate help of Save Toolpaths: the axis ticks and the drawing of the routine.

#include "post/output_options.h"
#include "ui/core/core.h"

namespace torlen {

struct AppState;

// The sizes the drawing is made of, mm.
struct ProbeScene {
  double plateLip = 10;       // from the face the tool touches to the stock's side
  double plateSize = 55;      // the plate's side
  double plateThickness = 9;  // at least 0.5
  double lipDrop = 15;        // how far the lip reaches down the stock's side
  double toolDiameter = 6;
  double materialThickness = 20;
  bool zZeroOnSurface = true;
};

// The X, Y and Z tick boxes on one row; with Z zero on the bed, Z's tooltip says that it is
// left out when X or Y is probed.
void probeAxisTicks(UiContext& ui, bool& x, bool& y, bool& z, bool zZeroOnBed);
// An isometric line drawing of the stock corner, the plate with its lip and the tool above its
// start, the tool stepping through the probed axes on the UI clock.
void probeIllustration(AppState& app, const UiRect& rect, const ProbeOptions& options,
                       const ProbeScene& scene);

}  // namespace torlen
