#pragma once

#include <memory>
#include <string>

#include "geometry/core/core.h"
#include "toolpaths/laser/laser_params.h"
#include "toolpaths/params/params.h"
#include "toolpaths/picture_source.h"
#include "toolpaths/toolpath.h"

namespace torlen {

// The darkness of the picture's pixel under a job point, 0 white to 1 black (transparent pixels
// count as white; invert gives the brightness instead); 0 off the picture, for a picture without
// size or pixels and for one whose pixel bytes fall short.
double pictureDarkness(const PictureSource& picture, Vec2 point, bool invert);

// The Laser Picture toolpath: the picture sampled on a grid of the tool's line interval (at
// least 0.01 mm), row by row from the bottom, each cell's power a whole percent from the white
// to the black power by the darkness raised to the gamma; equal neighbours joined into one burn,
// runs at the white power crossed with the beam off when skipWhite is set, rows alternating with
// bidirectional. A placed size that is not above 0 or not finite gives no moves. Raises
// ValueError "Laser Picture: the picture's pixel data is damaged" for fewer pixel bytes than 4 a
// pixel, and "Laser Picture: the line interval asks for more than 20000000 moves". Honours a
// stop request.
ToolpathPtr laserPictureToolpath(const PictureSource& picture, const std::shared_ptr<Tool>& tool,
                                 const LaserPictureParams& params, const CutSetup& setup,
                                 const std::string& name);

}  // namespace torlen
