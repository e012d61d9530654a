#pragma once

// SVG import: the geometry of an SVG drawing as contours in millimetres.

#include <filesystem>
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

}  // namespace torlen
