#pragma once

// The values of the vector transform, offset and nesting forms, kept for the run and never
// saved. The Scale form's size values and the circular array live in SidePagesState, the array
// in DrawingFormState, the avoid area's in ToolFormDefaults and the dimension's in
// DrawingToolState, where their opening commands and tools read them.

#include <cstdint>
#include <string>

#include "state/app/state_drawing.h"

namespace torlen {

// Lengths in mm, angles in degrees.
struct TransformSettings {
  double moveX = 0, moveY = 0;
  bool moveRelative = false;
  BoxAnchor moveAnchor = baCentre;
  bool scaleKeepProportions = false;
  int scaleLink = 0;  // the field edited last: 0 width, 1 height
  BoxAnchor scaleAnchor = baCentre;
  BoxAnchor componentScaleAnchor = baCentre;  // the Component Size form's
  std::string scaleKey;   // the selection key and "true" or "false" at the last reset
  std::string keyBuffer;  // this frame's key, kept for its storage
  double rotateAngle = 0;
  BoxAnchor rotatePivot = baCentre;
  std::int64_t flipDirection = 0;  // 0 left to right, 1 top to bottom, 2 both ways
  std::int64_t flipAbout = 0;      // 0 the selection's centre, 1 the material's
  bool flipCopy = false;
  std::int64_t alignTo = 0;  // 0 the material, 1 the object selected last
  bool alignEach = false;
};

struct OffsetSettings {
  double distance = 0;  // mm: outwards (closed) or to the right (open) when positive
  bool keepOriginal = false;
  std::int64_t corners = 0;  // 0 round, 1 sharp, 2 bevel
};

// The Nesting form's choices beside the NestSettings of NestState.
struct NestFormValues {
  std::int64_t nestInto = 0;  // 0 the material, 1 the vector selected last
  bool newSheets = false;
  std::int64_t optimize = 1;  // index of Quick, Normal, Better, Best, Until stopped
};

}  // namespace torlen
