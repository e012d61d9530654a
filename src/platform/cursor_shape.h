#pragma once

// The shapes of the pointer over a window, which the native layer maps to its own cursors.

#include <cstdint>

// X.h names a query class CursorShape; a file that includes Xlib before this header would
// otherwise see the enum's name replaced by 0.
#ifdef CursorShape
#undef CursorShape
#endif

namespace torlen {

enum CursorShape : std::uint8_t {
  curArrow = 0,
  curIBeam = 1,
  curCrosshair = 2,
  curHand = 3,
  curSizeWE = 4,
  curSizeNS = 5,
  curSizeAll = 6,
  curSizeNWSE = 7,
  curSizeNESW = 8,
  curWait = 9,
  curNone = 10,
};

}  // namespace torlen
