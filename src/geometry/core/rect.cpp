#include "geometry/core/rect.h"

#include <cmath>

namespace torlen {

namespace {

// Touching edges do not overlap.
bool overlaps(const UiRect& a, const UiRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool overlapsAny(const UiRect& r, std::span<const UiRect> placed) {
  for (const UiRect& p : placed) {
    if (overlaps(r, p)) return true;
  }
  return false;
}

// Keeps a tiny step over a huge container from searching without end; the
// candidates stop changing long before this for any screen-sized layout.
constexpr double kMaxPlacementTries = 1 << 20;

}  // namespace

UiRect intersectUiRects(const UiRect& a, const UiRect& b) {
  UiRect r;
  r.x = maxSkipNaN(a.x, b.x);
  r.y = maxSkipNaN(a.y, b.y);
  r.w = minSkipNaN(a.x + a.w, b.x + b.w) - r.x;
  r.h = minSkipNaN(a.y + a.h, b.y + b.h) - r.y;
  if (!(r.w >= 0)) r.w = 0;
  if (!(r.h >= 0)) r.h = 0;
  return r;
}

UiRect clampUiRectInto(const UiRect& r, const UiRect& c) {
  return {clampValue(r.x, c.x, maxSkipNaN(c.x, c.x + c.w - r.w)),
          clampValue(r.y, c.y, maxSkipNaN(c.y, c.y + c.h - r.h)), r.w, r.h};
}

UiRect placeUiRectAvoiding(const UiRect& r, std::span<const UiRect> placed, const UiRect& container,
                           double step) {
  double n = std::ceil(container.h / maxSkipNaN(step, 1e-6));
  double lowest = container.y;
  double highest = maxSkipNaN(container.y, container.y + container.h - r.h);
  // Once the offsets carry r past the container on both sides, every further
  // candidate repeats one already refused.
  bool belowTop = false, pastBottom = false;
  for (double i = 0; i <= n + 1 && i <= kMaxPlacementTries && !(belowTop && pastBottom); ++i) {
    for (double sign : {-1.0, 1.0}) {
      if (i == 0 && sign > 0) break;
      UiRect moved = r;
      moved.y = r.y + sign * i * step;
      UiRect candidate = clampUiRectInto(moved, container);
      if (!overlapsAny(candidate, placed)) return candidate;
      if (sign < 0 && moved.y < lowest) belowTop = true;
      if (sign > 0 && highest < moved.y) pastBottom = true;
    }
  }
  return clampUiRectInto(r, container);
}

}  // namespace torlen
