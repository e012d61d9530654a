#pragma once

// The passes of the 3D view's main pass, in order: the stock or the model, the guides, the
// occluders, the toolpaths, the machine, the vectors, the trace preview and zero plane, the
// simulated tool and the see-through extras of the simulation. They draw into the current
// target with the renderer's camera.

#include <cstdint>

#include "document/document.h"
#include "geometry/core/core.h"
#include "simulation/scene/scene.h"

namespace torlen {

struct AppState;
struct StockSimObject;

// What the frame decided for its passes, and what they hand on to each other.
struct ScenePassFrame {
  bool machine = false;           // the machine view
  bool showDesign = true;         // the design and its guides are drawn
  bool simShown = false;          // the simulated stock takes the model's place
  bool toolpathOnRelief = false;  // a visible toolpath of the side and sheet over the relief
  bool reliefDrawn = false;
  bool reduced = false;               // the light path's half-size picture of a moving camera
  LineSurfaces occluders;             // the surface of pass 1, hiding the lines behind it
  std::int64_t segments = 0;          // toolpath segments drawn
  std::int64_t hoveredToolpath = -1;  // the toolpath whose arrows were drawn, -1 none
};

// The simulation the frame shows: the machine job's in the machine view, else the preview's.
StockSimObject* shownSimulation(AppState& app, const ScenePassFrame& frame);

// The transform that turns the other side's toolpaths over onto this side of a two-sided job:
// mirrored about the centre of the stock rectangle (in x with flipHorizontal, else in y) and
// in z about the stock's middle, less e = max(0.05, half the cell size) (0.05 without one).
Mat4 otherSideMirror(const JobSetup& job, double cellSize);

// The toolpaths' clip Z: below the stock bottom by the cut into the spoilboard, less 0.001.
double toolpathClipZ(AppState& app, const Toolpath& toolpath);

// Passes 1 to 9.
void drawScenePasses(AppState& app, ScenePassFrame& frame);

}  // namespace torlen
