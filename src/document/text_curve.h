#pragma once

#include "document/document.h"

namespace torlen {

// Placing a text along its curve.

// The length of the path flattened at 0.02 mm, closing segment included; 0
// below two vertices or two flattened points.
double curveLength(const Path& path);
// Where a text of that alignment starts along the curve: 0 for taLeft, half
// the length for taCenter, the length for taRight, 0 for another value.
double curveAlignPos(const Path& curve, std::uint8_t align);
// curvePos when set, else the alignment's start.
double textCurvePos(const TextSettings& text);

}  // namespace torlen
