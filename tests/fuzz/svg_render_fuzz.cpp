// The bytes as an SVG document drawn at a quarter scale, DejaVu Sans standing for all four
// faces, on canvases of at most 262,144 pixels (the renderer's own limit is 16,000,000). The
// renderer raises nothing: a crash, a sanitizer report, an exception or a slow input is a
// finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fonts/ttf/ttf.h"
#include "vectorio/svgrender/svgrender.h"
#include "vectorio/svgrender/svgrender_steps.h"

namespace {

const torlen::SvgFonts& dejaVu() {
  static const torlen::SvgFonts fonts = [] {
    torlen::SvgFonts f;
    f.regular = torlen::loadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    f.bold = f.italic = f.boldItalic = f.regular;
    return f;
  }();
  return fonts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  torlen::svgSize(text);
  torlen::SvgCanvas canvas;
  torlen::renderSvgWithin(text, dejaVu(), 0.25, canvas, 262'144);
  return 0;
}
