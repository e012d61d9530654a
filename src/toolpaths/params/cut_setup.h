#pragma once

#include <functional>
#include <memory>
#include <string>

#include "geometry/core/core.h"
#include "toolpaths/cutorder/cutorder.h"
#include "toolpaths/toolpath.h"

namespace torlen {

struct HeightGrid;

// Whether the point (x, y) at height z lies in stock left by earlier toolpaths.
using InMaterialTest = std::function<bool(Vec2 point, double z)>;

// The set-up of one calculation, handed by value to every generator.
struct CutSetup {
  double safeZ = 5;  // rapid height
  double homeX = 0, homeY = 0, homeZ = 20;
  double topZ = 0;          // material surface, from which depths are measured
  double bottomZ = 0;       // minus the material thickness
  double tolerance = 0.01;  // flattening and fitting
  CutOrderOptions cutOrder;
  Rect limitRect{0, 0, 0, 0};  // the stock, or the rest-machining grid's rectangle
  bool restActive = false;     // inMaterial is set
  InMaterialTest inMaterial;   // holds a shared reference to its grid
};

// A new toolpath of an operation, with the set-up's safe Z and home position.
ToolpathPtr newOperationToolpath(std::string name, std::string opKind, std::shared_ptr<Tool> tool,
                                 const CutSetup& setup);

// ValueError "Safe Z must lie above the material surface" unless safeZ is above topZ: every
// rapid would run through the material.
void checkSafeZAboveMaterial(const CutSetup& setup);

// A copy sharing the closure's grid; moving a setup hands the closure over.
CutSetup copyCutSetup(const CutSetup& setup);

// The rest-machining test over the stock grid: true inside limit (bounds included) where z lies
// below the smaller of the grid's bilinear height (NaN counting as the cap) and the cap, the
// material surface at Z 0; false outside limit.
InMaterialTest restMaterialTest(std::shared_ptr<const HeightGrid> stock, Rect limit);

// Sets limitRect, restActive and inMaterial of the setup for rest machining over the grid.
void setRestMaterial(CutSetup& setup, std::shared_ptr<const HeightGrid> stock, Rect limit);

}  // namespace torlen
