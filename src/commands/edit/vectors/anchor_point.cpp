/*
 * Turns an anchor number into a point on a box, for commands that place a box or transform about
 * that point.
 */
#include "commands/edit/vectors/vectors.h"

namespace torlen {

Vec2 anchorPoint(const Rect& box, std::int64_t anchor) {
  const double mx = (box.minX + box.maxX) / 2, my = (box.minY + box.maxY) / 2;
  // Counted row by row from the minY side without the centre, which 0 and unknown numbers give.
  switch (anchor) {
    case 1:
      return {box.minX, box.minY};
    case 2:
      return {mx, box.minY};
    case 3:
      return {box.maxX, box.minY};
    case 4:
      return {box.minX, my};
    case 5:
      return {box.maxX, my};
    case 6:
      return {box.minX, box.maxY};
    case 7:
      return {mx, box.maxY};
    case 8:
      return {box.maxX, box.maxY};
    default:
      return {mx, my};
  }
}

}  // namespace torlen
