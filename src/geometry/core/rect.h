#pragma once

#include <span>

#include "geometry/core/vec.h"

namespace torlen {

// Bounding boxes and screen rectangles.

// (+inf, +inf, -inf, -inf): merging the first point sets it exactly.
inline constexpr Rect emptyRect() { return Rect{}; }
// The box of two corners; a NaN coordinate of p is skipped.
inline constexpr Rect rectFromCorners(Vec2 p, Vec2 q) {
  return {minSkipNaN(p.x, q.x), minSkipNaN(p.y, q.y), maxSkipNaN(p.x, q.x), maxSkipNaN(p.y, q.y)};
}
inline constexpr Box3 emptyBox3() { return Box3{}; }
inline constexpr Rect copyBounds(const Rect& r) { return r; }
inline constexpr UiRect copyRect(const UiRect& r) { return r; }

// The common part of two rectangles (nested clip rectangles); w and h are
// never negative or NaN.
UiRect intersectUiRects(const UiRect& a, const UiRect& b);
// r moved, size kept, to lie inside the container where it fits; one larger
// than the container is aligned to its left or top edge.
UiRect clampUiRectInto(const UiRect& r, const UiRect& container);
// A position for r inside the container that overlaps none of the placed
// rectangles, tried at vertical offsets 0, -step, +step, -2 step, ...;
// r clamped into the container when there is none.
UiRect placeUiRectAvoiding(const UiRect& r, std::span<const UiRect> placed, const UiRect& container,
                           double step);

// The names the dialogs' label placement calls these by.
inline UiRect clampRectInto(const UiRect& r, const UiRect& bounds) {
  return clampUiRectInto(r, bounds);
}
inline UiRect placeLabelRect(const UiRect& r, std::span<const UiRect> placed, const UiRect& bounds,
                             double step) {
  return placeUiRectAvoiding(r, placed, bounds, step);
}

}  // namespace torlen
