/*
 * Fills one-pixel-wide rectangles over the view, first the vertical lines and then the horizontal
 * ones. The zoom sets the step, and the view's corners taken back to world coordinates set which
 * multiples of that step are needed. The index of a multiple then gives both the line's place and
 * its colour.
 */
#include "views/view2d/grid.h"

#include <cmath>

#include "state/app_state.h"
#include "ui/core/core.h"
#include "ui/render/render.h"
#include "views/view2d/state.h"

namespace torlen {

namespace {

constexpr double kGridLinePx = 28;
constexpr double kExactIndexLimit = 9007199254740992.0;  // 2^53: past it i + 1 == i

// The line indices from floor(lo / step) to ceil(hi / step), or an empty range when they cannot
// be counted: bounds that are not finite, an index beyond 2^53, or more lines than pixels + 2.
struct GridIndexRange {
  // With last below first, the drawing loops run zero times.
  std::int64_t first = 0, last = -1;
};

// The checks run on doubles before the casts, since casting an out-of-range double to an integer
// is undefined. With lo -12, hi 95 and step 50 the range is -1 to 2.
GridIndexRange gridIndices(double lo, double hi, double step, double pixels) {
  const double first = std::floor(lo / step), last = std::ceil(hi / step);
  if (!std::isfinite(first) || !std::isfinite(last)) return {};
  if (std::abs(first) > kExactIndexLimit || std::abs(last) > kExactIndexLimit) return {};
  const double count = last - first + 1;
  if (!(count <= pixels + 2)) return {};
  return {static_cast<std::int64_t>(first), static_cast<std::int64_t>(last)};
}

}  // namespace

void drawGrid2D(AppState& app) {
  if (!app.settings.showGrid || !app.ui || !app.ui->renderer || !app.doc) return;
  const View2D& view = app.view.view2D;
  const UiRect& r = view.rect;
  const double z = view.zoom;
  if (!(z > 0)) return;
  const NiceStep s = niceStep(*app.doc, kGridLinePx / z);
  const double step = s.stepMm;
  // Steps of 5 and of 2 both give a major line every 10; negative indices work too, as -10 % 5 is
  // 0.
  const std::int64_t period = s.mantissa == 5 ? 2 : 5;
  const Theme& theme = app.ui->theme;
  Renderer2D& renderer = *app.ui->renderer;
  const auto colourOf = [&](std::int64_t index) {
    return index % period == 0 ? theme.gridMajor : theme.gridMinor;
  };
  const Vec2 topLeft = screenToWorld2D(view, {r.x, r.y});
  const Vec2 bottomRight = screenToWorld2D(view, {r.x + r.w, r.y + r.h});

  const GridIndexRange columns = gridIndices(topLeft.x, bottomRight.x, step, r.w);
  for (std::int64_t i = columns.first; i <= columns.last; ++i) {
    const double x = r.x + r.w / 2 + (static_cast<double>(i) * step - view.center.x) * z;
    if (const auto px = screenPixel(x))
      fillRect(renderer, UiRect{static_cast<double>(*px), r.y, 1, r.h}, colourOf(i));
  }
  // World y grows upwards and screen y downwards, so the bottom edge gives the lower bound.
  const GridIndexRange rows = gridIndices(bottomRight.y, topLeft.y, step, r.h);
  for (std::int64_t j = rows.first; j <= rows.last; ++j) {
    const double y = r.y + r.h / 2 - (static_cast<double>(j) * step - view.center.y) * z;
    if (const auto px = screenPixel(y))
      fillRect(renderer, UiRect{r.x, static_cast<double>(*px), r.w, 1}, colourOf(j));
  }
}

}  // namespace torlen
