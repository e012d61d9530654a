#pragma once

// The values of the Create Shape, Component from Image, Tabs and Sculpting forms, kept for the
// run and not saved. The opening buttons give the shape, the image settings and the brush their
// defaults while their key value (height, height, diameter) is 0 or below.

#include <cstdint>

#include "relief/builders/builders.h"
#include "relief/edit/edit.h"

namespace torlen {

struct ModelingFormsState {
  ShapeParams shape{.profile = 1, .angle = 45, .baseHeight = 0, .heightLimit = 0, .height = 0};
  ImageComponentOptions image{.height = 0};
  SculptBrush brush;          // diameter 0 until the Sculpt button gives it its defaults
  std::int64_t tabCount = 4;  // "Number of tabs" for "Place tabs"
};

}  // namespace torlen
