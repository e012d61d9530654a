// Loads a font from memory, then outlines, maps and kerns some of its glyphs.
// Damaged fonts may only end in the font errors; anything else, a crash or a
// sanitizer report is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/errors.h"
#include "fonts/ttf/ttf.h"

namespace {

void useFont(torlen::Font& font) {
  const std::int64_t glyphs = std::min<std::int64_t>(torlen::glyphCount(font), 200);
  for (std::int64_t g = 0; g < glyphs; ++g) {
    try {
      torlen::outlineGlyph(font, g);
      torlen::lookupKerning(font, g, glyphs - 1 - g);
    } catch (const torlen::FontRangeError&) {
    } catch (const torlen::ValueError&) {}
  }
  for (std::int64_t cp : {0x20, 0x41, 0x7A, 0xE9, 0x4E00, 0x1F600}) torlen::glyphIndex(font, cp);
  torlen::codePointsOf(font, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::int64_t faces = std::min<std::int64_t>(torlen::faceCount(bytes), 2);
  for (std::int64_t face = 0; face < std::max<std::int64_t>(faces, 1); ++face) {
    try {
      torlen::FontPtr font = torlen::parseTrueType(bytes, face);
      useFont(*font);
    } catch (const torlen::FontRangeError&) {
    } catch (const torlen::ValueError&) {}
  }
  return 0;
}
