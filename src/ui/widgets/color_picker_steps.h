#pragma once

#include <array>

#include "ui/widgets/color_picker.h"

namespace torlen {

// hsvToRgb's channels before they are stored as float32.
std::array<double, 3> hsvToRgbChannels(double hue, double saturation, double value);

}  // namespace torlen
