/*
 * Colours the relief surface cell by cell and tells when that colouring is out of date.
 * paintReliefHighlight builds an RGBA buffer for a clamped rectangle, first all in the material
 * colour, then with either the out-of-material cells or the selected components on top, and hands
 * it to a replaceable upload function. reliefHighlightKey condenses the state behind the colours
 * into text that callers compare. addReliefDirtyRect gathers changed cells into shared state for a
 * later height upload.
 */
#include "commands/tools/relief3d/highlight.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "commands/objects.h"
#include "gpu/gpu_objects.h"
#include "relief/relief.h"
#include "state/app_state.h"
#include "state/units/units.h"

namespace torlen {

namespace {

void gpuUpload(const GpuTexture& texture, std::int64_t x, std::int64_t y, std::int64_t width,
               std::int64_t height, std::span<const std::byte> rgba) {
  updateGpuTexture(texture, x, y, width, height, rgba, 0, 0);
}

// A seam tests set to watch the uploads, not application state.
TextureRegionUpload& regionUpload() {
  static TextureRegionUpload upload = gpuUpload;
  return upload;
}

// The shortest text that reads back as the same double.
std::string numberText(double v) {
  // 32 characters are enough, as the shortest round-trip form of a double takes at most 24.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return {text, end};
}

void put(std::vector<std::uint8_t>& buffer, std::size_t texel, const std::uint8_t (&colour)[4]) {
  std::memcpy(buffer.data() + texel * 4, colour, 4);
}

}  // namespace

void setTextureRegionUpload(TextureRegionUpload upload) {
  regionUpload() = upload ? upload : gpuUpload;
}

void paintReliefHighlight(AppState& app, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                          std::int64_t y1) {
  const GpuTexture& texture = app.view3D.reliefHighlight;
  if (!app.relief || !texture) return;
  const Relief& relief = *app.relief;
  // The buffer is laid out in relief cells, so a texture of another size cannot take it.
  if (texture->width != relief.width || texture->height != relief.height) return;
  x0 = std::max<std::int64_t>(x0, 0);
  y0 = std::max<std::int64_t>(y0, 0);
  x1 = std::min(x1, relief.width - 1);
  y1 = std::min(y1, relief.height - 1);
  if (x0 > x1 || y0 > y1) return;
  const std::int64_t w = x1 - x0 + 1, h = y1 - y0 + 1;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(w * h * 4));
  for (std::size_t i = 0; i < buffer.size() / 4; ++i) put(buffer, i, kHighlightMaterial);
  const HeightGrid* composed = relief.composed.get();
  if (app.reliefHighlight.fitModelMode && composed && composed->w == relief.width &&
      composed->h == relief.height) {
    const double top = currentStockTopZ(app), bottom = currentStockBottomZ(app);
    for (std::int64_t y = y0; y <= y1; ++y)
      for (std::int64_t x = x0; x <= x1; ++x) {
        // Composed heights are measured up from the model's base, so modelTop is set level with
        // the stock top. With top 0, modelTop 20 and bottom -18, a height of 15 gives z -5 and
        // stays plain, while a height of 1 gives -19 and is marked. The 0.02 on either side
        // absorbs small differences.
        const double z =
            top - relief.modelTop + composed->data[static_cast<std::size_t>(y * composed->w + x)];
        if (z < bottom - 0.02 || z > top + 0.02)
          put(buffer, static_cast<std::size_t>((y - y0) * w + (x - x0)), kHighlightOutside);
      }
  } else if (!app.reliefHighlight.fitModelMode) {
    for (const std::int64_t id : selectedComponentIds(app)) {
      const ComponentRef c = findComponent(relief, id);
      if (!c || !c->field || !c->visible) continue;
      const HeightGrid& grid = *c->field;
      // A mask counts when it has one entry per grid cell; otherwise the component's whole
      // rectangle is painted.
      const bool masked = c->mask.size() == grid.data.size() && !c->mask.empty();
      // Only the grid cells that land in the rectangle.
      const std::int64_t i0 = std::max<std::int64_t>(0, x0 - c->cellX);
      const std::int64_t j0 = std::max<std::int64_t>(0, y0 - c->cellY);
      const std::int64_t i1 = std::min(grid.w - 1, x1 - c->cellX);
      const std::int64_t j1 = std::min(grid.h - 1, y1 - c->cellY);
      for (std::int64_t j = j0; j <= j1; ++j)
        for (std::int64_t i = i0; i <= i1; ++i) {
          if (masked && c->mask[static_cast<std::size_t>(j * grid.w + i)] == 0) continue;
          const std::int64_t x = c->cellX + i, y = c->cellY + j;
          put(buffer, static_cast<std::size_t>((y - y0) * w + (x - x0)), kHighlightSelected);
        }
    }
  }
  regionUpload()(texture, x0, y0, w, h, std::as_bytes(std::span<const std::uint8_t>(buffer)));
}

std::string reliefHighlightKey(const AppState& app) {
  std::string key;
  if (app.reliefHighlight.fitModelMode) {
    key = "fit:";
    if (app.relief)
      key += std::to_string(app.relief->generation) + ":" + numberText(app.relief->modelTop);
    key += ":" + numberText(currentStockTopZ(app)) + ":" + numberText(currentStockBottomZ(app));
    return key;
  }
  if (!app.relief) return key;
  // Positions are part of the key, so moving a selected component changes it even when the
  // selection stays the same. An id that finds no component adds nothing.
  for (const std::int64_t id : selectedComponentIds(app)) {
    const ComponentRef c = findComponent(*app.relief, id);
    if (!c) continue;
    key +=
        std::to_string(id) + ":" + std::to_string(c->cellX) + "," + std::to_string(c->cellY) + ";";
  }
  return key;
}

void addReliefDirtyRect(AppState& app, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                        std::int64_t y1) {
  DirtyCellRect& r = app.reliefHighlight.dirtyRect;
  // An invalid rectangle may still hold old bounds, so the first one added replaces them instead
  // of being united. Later ones grow the bounding box: x 0 to 2 and 8 to 9 give 0 to 9, gap
  // included.
  if (!r.valid) {
    r = {true, x0, y0, x1, y1};
    return;
  }
  r.x0 = std::min(r.x0, x0);
  r.y0 = std::min(r.y0, y0);
  r.x1 = std::max(r.x1, x1);
  r.y1 = std::max(r.y1, y1);
}

}  // namespace torlen
