// The GPU textures of the stock's underside, made again when the underside changed.
#include <span>

#include "simulation/stock/stock_sim.h"

namespace torlen {

UndersideTextures undersideTextures(StockSimObject& sim) {
  if (!sim.undersideHeights) return {};
  if (!sim.undersideHeightTexture || sim.undersideTextureGeneration != sim.undersideGeneration) {
    for (GpuTexture* t : {&sim.undersideHeightTexture, &sim.undersideColourTexture})
      if (*t) {
        freeGpuTexture(*t);
        *t = nullptr;
      }
    auto cells = static_cast<std::size_t>(sim.cols * sim.rows);
    // Maps of another size were resampled to the grid when they were set.
    if (sim.undersideHeights->size() < cells) return {};
    sim.undersideHeightTexture = newGpuTexture(
        sim.cols, sim.rows, tfR32F,
        std::as_bytes(std::span<const float>(sim.undersideHeights->data(), cells)), false, true);
    if (sim.undersideColours && sim.undersideColours->size() >= cells * 4)
      sim.undersideColourTexture = newGpuTexture(
          sim.cols, sim.rows, tfRGBA8,
          std::as_bytes(std::span<const std::uint8_t>(sim.undersideColours->data(), cells * 4)),
          false, true);
    sim.undersideTextureGeneration = sim.undersideGeneration;
  }
  return {sim.undersideHeightTexture, sim.undersideColourTexture};
}

}  // namespace torlen
