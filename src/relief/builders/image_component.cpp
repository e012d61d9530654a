/*
 * Samples a bitmap stretched over a rectangle into a height grid, one bilinear luma lookup per
 * cell centre, scaled by the height option. Cells outside the rectangle, or below half alpha when
 * the cutout is on, keep height 0 and mask 0. The options and rectangle are recorded before the
 * bitmap is judged, so a component left empty still carries them. Blurring comes after sampling,
 * because it works on the finished grid and mask, and before both are moved into the component.
 */
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "relief/builders/builders_steps.h"
#include "relief/new_component.h"

namespace torlen {

void initImageOptions(ImageComponentOptions& options) {
  // A zero, negative or NaN height resets the whole set of options, not just the height.
  if (!(options.height > 0)) options = ImageComponentOptions{};
}

ComponentRef newImageComponent(Relief& relief, const Bitmap* bitmap, Vec2 corner, Vec2 size,
                               const ImageComponentOptions& options, std::string name) {
  const double cell = relief.cell;
  nlohmann::ordered_json record = {{"height", options.height},
                                   {"baseHeight", options.baseHeight},
                                   {"invert", options.invert},
                                   {"blurRadius", options.blurRadius},
                                   {"alphaCutout", options.alphaCutout},
                                   {"x", corner.x},
                                   {"y", corner.y},
                                   {"w", size.x},
                                   {"h", size.y}};
  // A bitmap whose pixels do not fill its size counts as none.
  const bool usable = bitmap && bitmap->width >= 1 && bitmap->height >= 1 &&
                      bitmap->pixels.size() / 4 / static_cast<std::size_t>(bitmap->width) >=
                          static_cast<std::size_t>(bitmap->height);
  // The negated tests catch a NaN size too, and keep zero out of the divisions by size below.
  if (!usable || !(size.x > 0) || !(size.y > 0)) {
    ComponentRef empty = newComponent(relief, std::move(name), "bitmap");
    empty->params.set(std::move(record));
    placeEmptyField(*empty, relief);
    return empty;
  }

  const CellWindow win = cellWindow(relief, {corner.x - cell, corner.y - cell,
                                             corner.x + size.x + cell, corner.y + size.y + cell});
  HeightGridRef grid = newHeightGrid(win.w, win.h, win.origin, cell, 0);
  std::vector<std::uint8_t> mask(grid->data.size(), 0);
  const auto pw = static_cast<double>(bitmap->width);
  const auto ph = static_cast<double>(bitmap->height);
  for (std::int64_t j = 0; j < win.h; ++j) {
    const double y = win.origin.y + (static_cast<double>(j) + 0.5) * cell;
    // v runs down the image while y runs up, so the rectangle's top edge reads the bitmap's first
    // row.
    const double v = 1 - (y - corner.y) / size.y;
    if (v < 0 || v > 1) continue;
    // Pixel centres sit at half steps: with 4 rows, v = 0.5 gives 1.5, an even blend of rows 1 and
    // 2. At the edges the indices passed on reach -1 and the row count.
    const double py = ph * v - 0.5;
    const double fj = std::floor(py);
    const double ty = py - fj;
    const auto j0 = static_cast<std::int64_t>(fj);
    for (std::int64_t i = 0; i < win.w; ++i) {
      const double x = win.origin.x + (static_cast<double>(i) + 0.5) * cell;
      const double u = (x - corner.x) / size.x;
      if (u < 0 || u > 1) continue;
      const double px = pw * u - 0.5;
      const double fi = std::floor(px);
      const double tx = px - fi;
      const auto i0 = static_cast<std::int64_t>(fi);
      const LumaAlpha s00 = imageLumaSample(*bitmap, i0, j0);
      const LumaAlpha s10 = imageLumaSample(*bitmap, i0 + 1, j0);
      const LumaAlpha s01 = imageLumaSample(*bitmap, i0, j0 + 1);
      const LumaAlpha s11 = imageLumaSample(*bitmap, i0 + 1, j0 + 1);
      if (options.alphaCutout) {
        const double alpha = (s00.alpha * (1 - tx) + s10.alpha * tx) * (1 - ty) +
                             (s01.alpha * (1 - tx) + s11.alpha * tx) * ty;
        // Leaving before the mask is set makes the cutout a hard edge, not a slope.
        if (alpha < 0.5) continue;
      }
      const auto at = static_cast<std::size_t>(i + j * win.w);
      mask[at] = 1;
      double luma = (s00.luma * (1 - tx) + s10.luma * tx) * (1 - ty) +
                    (s01.luma * (1 - tx) + s11.luma * tx) * ty;
      if (options.invert) luma = 1 - luma;
      grid->data[at] = static_cast<float>(luma * options.height);
    }
  }
  // The radius is divided by the cell size to count in cells.
  if (options.blurRadius > 1e-9) blurHeightGrid(*grid, options.blurRadius / cell, mask);

  ComponentRef c = newComponent(relief, std::move(name), "bitmap");
  c->params.set(std::move(record));
  placeComponentGrid(*c, std::move(grid), std::move(mask), win.x0, win.y0, options.baseHeight);
  return c;
}

}  // namespace torlen
