#pragma once

// The colours of the relief surface in the 3D view, one RGBA8 texel per live relief cell: the
// material colour, the selected components' cells, and in fit-model mode the cells outside the
// material.

#include <cstdint>
#include <span>
#include <string>

#include "gpu/gpu.h"

namespace torlen {

struct AppState;

inline constexpr std::uint8_t kHighlightMaterial[4] = {205, 192, 168, 255};
inline constexpr std::uint8_t kHighlightSelected[4] = {232, 128, 112, 255};
inline constexpr std::uint8_t kHighlightOutside[4] = {214, 38, 38, 255};

// Repaints the inclusive cell rectangle, clamped to the relief, and uploads it; nothing without
// a live relief or texture, or when the texture's size is not the relief's.
void paintReliefHighlight(AppState& app, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                          std::int64_t y1);
// The key of the current highlight state: equal keys need no repaint.
std::string reliefHighlightKey(const AppState& app);
// Unites the cell rectangle into the relief cells the 3D view uploads again.
void addReliefDirtyRect(AppState& app, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                        std::int64_t y1);

// How a painted rectangle reaches the texture; tests put a recorder in its place.
using TextureRegionUpload = void (*)(const GpuTexture& texture, std::int64_t x, std::int64_t y,
                                     std::int64_t width, std::int64_t height,
                                     std::span<const std::byte> rgba);
void setTextureRegionUpload(TextureRegionUpload upload);  // nullptr restores the GPU's own

}  // namespace torlen
