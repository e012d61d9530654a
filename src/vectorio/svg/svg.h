#pragma once

// SVG import: the geometry of an SVG drawing as contours in millimetres.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/path/path.h"
#include "vectorio/import_report.h"

namespace torlen {

// The shapes of an SVG text in document order, with counts of the use
// references, nested viewport sizes, lengths in units not read and switch
// alternatives not taken. Raises nothing for bad content: broken XML gives
// what was read before the fault, an unusable text no shapes. No point,
// control point or bulge of the result is infinite or NaN, and nothing the
// text names (entities, references, images) is read.
VectorImport importSvg(std::string_view text);

// importSvg of the file's text; IOError "cannot open: <path>" or "cannot
// read: <path>" when it cannot be read.
VectorImport importSvgFile(const std::filesystem::path& path);

// The paths (millimetres, y up) as an SVG document of a page width x height
// millimetres in millimetre user units: one path element per path of two or
// more vertices, arcs, lines and Beziers as A, L and C commands, y mirrored
// about the page height. A path with a point, control or bulge that is not
// finite is left out.
std::string exportSvg(std::span<const Path> paths, double width, double height);

// exportSvg written to the file atomically; IOError when it cannot be written.
void exportSvgFile(const std::filesystem::path& file, std::span<const Path> paths, double width,
                   double height);

}  // namespace torlen
