#pragma once

// SVG import: the geometry of an SVG drawing as contours in millimetres.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/path/path.h"
#include "vectorio/imported_shape.h"

namespace torlen {

// The shapes of an SVG text in document order. Raises nothing for bad
// content: broken XML gives what was read before the fault, an unusable text
// an empty list. No point, control point or bulge of the result is infinite
// or NaN, and nothing the text names (entities, references, images) is read.
std::vector<ImportedShape> importSvg(std::string_view text);

// importSvg of the file's text; IOError "cannot open: <path>" or "cannot
// read: <path>" when it cannot be read.
std::vector<ImportedShape> importSvgFile(const std::filesystem::path& path);

}  // namespace torlen
