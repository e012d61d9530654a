/*
 * Packs a float colour into bytes in the order r, g, b, a.
 */
#include "ui/render/vertex2d.h"

#include <cmath>

namespace torlen {

namespace {

std::uint8_t channelByte(float value) {
  // NaN would pass both comparisons below unchanged, and casting it to an integer is undefined.
  if (std::isnan(value)) {
    return 0;
  }
  const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
  return static_cast<std::uint8_t>(clamped * 255.0f);
}

}  // namespace

std::array<std::uint8_t, 4> colorBytes(Color c) {
  return {channelByte(c.r), channelByte(c.g), channelByte(c.b), channelByte(c.a)};
}

}  // namespace torlen
