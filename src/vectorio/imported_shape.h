#pragma once

// The record the vector readers give for each contour, and the check that keeps non-finite
// geometry out of the document.

#include <string>
#include <vector>

#include "geometry/path/path.h"

namespace torlen {

// One contour of an imported drawing.
struct ImportedShape {
  // Millimetres, y up.
  Path path;
  // The SVG group or the DXF layer the shape came from; empty when none.
  std::string name;
};

// Every point, control point and bulge is a finite number.
bool isFinitePath(const Path& path);

// Removes the shapes whose paths are not finite: numbers beyond float64's range and transforms
// that overflow leave infinities and NaNs, which must not reach the integer clipping and
// toolpath code.
void dropNonFiniteShapes(std::vector<ImportedShape>& shapes);

}  // namespace torlen
