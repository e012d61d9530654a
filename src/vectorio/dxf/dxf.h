#pragma once

// DXF import: the two-dimensional geometry of an ASCII DXF drawing as contours in millimetres,
// named by layer.

#include <filesystem>
#include <string_view>
#include <vector>

#include "vectorio/import_report.h"

namespace torlen {

// The shapes of the LINE, CIRCLE, ARC, LWPOLYLINE, POLYLINE, ELLIPSE and SPLINE entities of the
// ENTITIES section, in file order, scaled by $INSUNITS to millimetres, each named by its layer
// ("0" when the entity names none), with counts of the block references, entities of other types
// and 3D objects of that section, which are not read. Bad content raises nothing: what cannot be
// read is skipped or reads as zero, and no point, control point or bulge of the result is infinite
// or NaN. Raises ValueError only for
//   "binary DXF is not read: save the drawing as ASCII DXF" (a text that begins with the binary
//   sentinel), and
//   "the drawing is too detailed to import: more than 50,000,000 points".
VectorImport importDxf(std::string_view text);

// importDxf of the file's text; IOError "cannot open: <path>" or "cannot read: <path>" when it
// cannot be read.
VectorImport importDxfFile(const std::filesystem::path& path);

}  // namespace torlen
