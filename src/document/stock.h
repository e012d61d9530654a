#pragma once

#include "document/document.h"

namespace torlen {

// The stock of a job setup in work coordinates (width w, height h,
// thickness t).

// The work origin measured from the stock's lower left corner: (0, 0),
// (w, 0), (w, h), (0, h) or (w/2, h/2) by the origin corner.
Vec2 originOffset(const JobSetup& job);
// (0, 0) .. (w, h) moved by minus the origin offset.
Rect stockRect(const JobSetup& job);
// t on the machine bed, else 0.
double stockTopZ(const JobSetup& job);
// 0 on the machine bed, else -t.
double stockBottomZ(const JobSetup& job);
// Maps the top side's work coordinates onto the bottom side's: a mirror about
// the centre of stockRect, of x with flipHorizontal, else of y. It is its own
// inverse.
Affine2 flipSideTransform(const JobSetup& job);

}  // namespace torlen
