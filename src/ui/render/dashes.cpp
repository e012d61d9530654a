#include <algorithm>
#include <cmath>

#include "ui/render/render_steps.h"

namespace torlen {

namespace {

// Past this many dashes in view, or when a dash and gap no longer move the position at this
// distance, the pattern is finer than any pixel shows: the part in view is drawn as one dash.
constexpr double kMaxVisibleDashes = 1 << 20;

}  // namespace

std::vector<DashSpan> dashSpans(double len, double dash, double gap, double visibleFrom,
                                double visibleTo) {
  std::vector<DashSpan> spans;
  if (!(len >= 1e-9) || !(visibleFrom <= visibleTo)) {
    return spans;
  }
  if (!(dash >= 0) || !(gap >= 0) || !(dash + gap > 0) || !std::isfinite(dash + gap)) {
    spans.push_back({0, len});
    return spans;
  }
  const double period = dash + gap;
  const double first = std::max(0.0, visibleFrom), last = std::min(len, visibleTo);
  if ((last - first) / period > kMaxVisibleDashes) {
    spans.push_back({first, last});
    return spans;
  }
  double t = 0;
  // Skip ahead to the last dash that ends before the visible part starts; later dashes are
  // laid out one after another from there.
  if (visibleFrom - dash > period) {
    t = std::floor((visibleFrom - dash) / period) * period;
  }
  while (t < len && t <= visibleTo) {
    const double u = std::min(t + dash, len);
    if (u >= visibleFrom) {
      spans.push_back({t, u});
    }
    const double next = u + gap;
    if (next <= t) {
      spans.push_back({t, last});
      break;
    }
    t = next;
  }
  return spans;
}

std::optional<DashSpan> segmentSpanInRect(Vec2 p0, Vec2 p1, const UiRect& rect) {
  const double dx = p1.x - p0.x, dy = p1.y - p0.y;
  const double len = std::hypot(dx, dy);
  double lo = 0, hi = 1;
  const auto clipAxis = [&](double start, double delta, double min, double max) {
    if (delta == 0) {
      return start >= min && start <= max;
    }
    double a = (min - start) / delta, b = (max - start) / delta;
    if (a > b) {
      std::swap(a, b);
    }
    lo = std::max(lo, a);
    hi = std::min(hi, b);
    return lo <= hi;
  };
  if (!clipAxis(p0.x, dx, rect.x, rect.x + rect.w) ||
      !clipAxis(p0.y, dy, rect.y, rect.y + rect.h)) {
    return std::nullopt;
  }
  return DashSpan{lo * len, hi * len};
}

}  // namespace torlen
