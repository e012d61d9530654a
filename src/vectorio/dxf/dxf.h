#pragma once

// DXF import: the two-dimensional geometry of an ASCII DXF drawing as contours in millimetres,
// named by layer.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/path/path.h"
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

// The paths (millimetres) as an ASCII DXF drawing of version AC1015 in millimetres, every entity
// on the layer: full circles as CIRCLE, open single lines as LINE, the rest as LWPOLYLINE with
// bulges (Beziers flattened within 0.01 mm). Coordinates are written as given. A path of one
// vertex, or with a point, control or bulge that is not finite, writes nothing but counts for
// $HANDSEED. Line ends in the layer name are written as spaces.
std::string exportDxf(std::span<const Path> paths, std::string_view layer);

// exportDxf written to the file atomically; IOError when it cannot be written.
void exportDxfFile(const std::filesystem::path& file, std::span<const Path> paths,
                   std::string_view layer);

}  // namespace torlen
