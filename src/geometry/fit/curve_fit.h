#pragma once

// Curve fitting: a path, usually a dense polyline, refitted as a short path of
// lines, circular arcs or cubic Beziers within a tolerance of it, optionally
// smoothed first, with its sharp corners kept sharp.

#include <cstdint>
#include <string>
#include <string_view>

#include "geometry/path/path.h"

namespace torlen {

enum class FitMode : std::uint8_t {
  Curves = 0,  // cubic Beziers and lines
  Arcs = 1,    // circular arcs and lines
  Lines = 2,   // lines only
};

struct FitSettings {
  FitMode fit = FitMode::Curves;
  double tolerance = 0.1;   // largest deviation in mm; below 1e-4 and NaN act as 1e-4
  double smoothing = 0.0;   // percent, clamped to [0, 100], NaN as 0; 0 is off
  bool keepCorners = true;  // detect corners and keep them sharp
  double cornerAngle = 30;  // smallest turn of a corner in degrees, clamped to [0.1, 179]
};

FitSettings defaultFitSettings();

// "Curves", "Arcs", "Lines"; "" for any other byte value.
std::string_view fitModeName(FitMode mode);

// "fit: Curves, tolerance: 0.1, smoothing: 0.0, keepCorners: true,
// cornerAngle: 30.0": the stored values, floats by formatFloat.
std::string formatFitSettings(const FitSettings& settings);

// A new path within the tolerance of the input, closed exactly when it is.
// A path without segments or shorter than 1e-9 comes back unchanged. Raises
// nothing; any coordinates and settings, NaN and infinite ones included, give
// a result.
Path fitCurves(const Path& path, const FitSettings& settings);

// The number of vertices of the path.
std::int64_t vertexCount(const Path& path);

}  // namespace torlen
