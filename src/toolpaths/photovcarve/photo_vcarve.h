#pragma once

#include <memory>
#include <span>
#include <string>

#include "geometry/path/path.h"
#include "toolpaths/params/params.h"
#include "toolpaths/photovcarve/photo_params.h"
#include "toolpaths/picture_source.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// The Photo V-Carve toolpath: the picture carved as grooves along the pattern's lines, each
// point as deep as its darkness asks through the depth table, inside the picture's rectangle
// (and, with useBoundary, the selected closed vectors). Grooves are entered by a plunge and
// left by a rapid to the travel height, the carved surface + retract, at which the start of the
// next groove is reached where the straight way lies inside the region or above the material;
// any other travel goes over at the safe Z. Very long grooves are simplified in stretches. A
// picture without size or pixels, or a region left empty, gives a toolpath without moves. Raises
// ValueError "Photo V-Carve: the picture's pixel data is damaged" for fewer pixel bytes than 4 a
// pixel, "Photo V-Carve: Wave amplitude is not a number" for a wave amplitude that is not finite,
// and "Photo V-Carve: <setting> asks for more than 1000000 lines" naming "Wave amplitude" or
// "Spacing".
ToolpathPtr generatePhotoVCarve(const PhotoSource& source, std::span<const Path> paths,
                                const std::shared_ptr<Tool>& tool, const PhotoVCarveParams& params,
                                const CutSetup& setup, const std::string& name);

// The name the calculation dispatcher calls it by.
inline ToolpathPtr photoVcarveToolpath(const PictureSource& picture, std::span<const Path> paths,
                                       const std::shared_ptr<Tool>& tool,
                                       const PhotoVCarveParams& params, const CutSetup& setup,
                                       const std::string& name) {
  return generatePhotoVCarve(picture, paths, tool, params, setup, name);
}

// The most lines one Photo V-Carve lays over its region.
inline constexpr double kMaxPhotoLines = 1'000'000;

}  // namespace torlen
