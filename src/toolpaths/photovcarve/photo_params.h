#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>

namespace torlen {

// The line pattern of a Photo V-Carve; the form's labels in quotes.
enum PhotoLines : std::uint8_t {
  plRaster = 0,           // "Raster"
  plHatch = 1,            // "Hatch": two sets at right angles
  plWave = 2,             // "Wave"
  plCircles = 3,          // "Circles"
  plSpiral = 4,           // "Spiral"
  plSelectedVectors = 5,  // "Selected vectors"
};

// Lengths in mm, angles in degrees. Default member values are the defaults.
struct PhotoVCarveParams {
  PhotoLines lines = plRaster;
  double spacing = 100;   // % of the groove width at the deep depth
  double angle = 0;       // of the lines, 0 along X
  double startDepth = 0;  // of the carved surface below the material top
  double maxDepth = 1;    // in the darkest parts
  double minDepth = 0;    // in the lightest parts
  double brightness = 0;  // -100 .. 100
  double contrast = 0;    // -100 .. 100, used within -99 .. 99
  double gamma = 1;
  bool invert = false;
  bool autoLevels = false;
  double smoothing = 1;   // blur radius, pixels
  double retract = 1;     // above the carved surface between grooves; 0 uses the safe Z
  bool liftLight = true;  // lift out over parts too light to carve
  bool bidirectional = true;
  double waveAmplitude = 2;  // sideways swing of wave lines
  double waveLength = 20;
  bool useBoundary = true;  // keep the grooves inside the selected closed vectors
};

PhotoVCarveParams initPhotoVCarveParams();

// The 18 keys in field order: "lines" an integer, the flags booleans, the rest numbers. The
// reader starts from the defaults and never fails: a key of another JSON kind or a missing key
// keeps its default, numbers take integers too, "lines" only an integer, clamped to 0 .. 5, and
// "angle" is brought into [0, 360). A node that is not an object gives the defaults.
nlohmann::ordered_json photoVCarveParamsToJson(const PhotoVCarveParams& params);
PhotoVCarveParams photoVCarveParamsFromJson(const nlohmann::ordered_json& node);

}  // namespace torlen
