#pragma once

// Box selection by drag on one scene, for the box selection tests here and the 2D view's
// pointer tests: a 100 x 100 mm stock with the square (10, 10)-(40, 40), the line
// (50, 10)-(90, 50) and the circle of radius 10 round (70, 80). A drag from left to right is a
// window, from right to left a crossing box. The expected mask has bit 0 for the square, 1 for
// the line, 2 for the circle.

#include "geometry/core/core.h"

namespace torlen::test {

struct BoxDragCase {
  const char* name;
  Vec2 press, release;  // world mm
  bool add;
  unsigned expected;
};

inline constexpr BoxDragCase kBoxDragCases[] = {
    {"a window round the square only", {5, 5}, {45, 45}, false, 0b001},
    {"a window missing one corner of the square", {5, 5}, {39, 45}, false, 0b000},
    {"a window round everything", {0, 0}, {100, 100}, false, 0b111},
    {"a crossing box through the line", {75, 25}, {65, 40}, false, 0b010},
    {"a crossing box inside the square touching no path", {35, 35}, {15, 15}, false, 0b000},
    {"a crossing box through a corner of the square and the circle",
     {62, 75},
     {38, 38},
     false,
     0b101},
    {"add keeps what was selected", {95, 95}, {55, 75}, true, 0b101},
    {"a crossing box over the circle's empty middle", {72, 82}, {68, 78}, false, 0b000},
    {"without add a box over empty space clears", {98, 2}, {95, 5}, false, 0b000},
};

}  // namespace torlen::test
