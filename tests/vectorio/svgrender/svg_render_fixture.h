#pragma once

// What the renderer's tests share: the DejaVu Sans faces as an SvgFonts, and pixel probes.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "fonts/ttf/ttf.h"
#include "imaging/image.h"
#include "vectorio/svgrender/svgrender.h"

namespace torlen::test {

inline constexpr const char* kSvgRenderFontDir = "/usr/share/fonts/truetype/dejavu/";

// Regular, bold, oblique and bold oblique DejaVu Sans, loaded once per program.
inline const SvgFonts& svgRenderDejaVu() {
  static const SvgFonts fonts = [] {
    const std::string dir = kSvgRenderFontDir;
    SvgFonts f;
    f.regular = loadFontFile(dir + "DejaVuSans.ttf");
    f.bold = loadFontFile(dir + "DejaVuSans-Bold.ttf");
    f.italic = loadFontFile(dir + "DejaVuSans-Oblique.ttf");
    f.boldItalic = loadFontFile(dir + "DejaVuSans-BoldOblique.ttf");
    return f;
  }();
  return fonts;
}

// The four bytes of pixel (x, y).
inline std::array<int, 4> svgRenderPixel(const Image& image, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

inline int svgRenderAlpha(const Image& image, int x, int y) {
  return svgRenderPixel(image, x, y)[3];
}

// The picture of an SVG document width x height px wide, the body inside its root.
inline ImagePtr svgRenderBody(std::string_view body, int width = 40, int height = 40,
                              double scale = 1) {
  const std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='" +
                           std::to_string(width) + "' height='" + std::to_string(height) + "'>" +
                           std::string(body) + "</svg>";
  return renderSvgImage(text, svgRenderDejaVu(), scale);
}

// Pixels whose alpha is above the threshold.
inline int svgRenderInked(const Image& image, int threshold = 0) {
  int n = 0;
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) n += image.pixels[i] > threshold;
  return n;
}

}  // namespace torlen::test
