// Oracle: the atlas's own pixels, against the texels Mesa holds.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "fonts/ttf/ttf.h"
#include "gl/gl_fixture.h"
#include "gpu/gpu_atlas.h"

namespace torlen {
namespace {

class GpuAtlas : public test::GlTest {};

std::vector<std::uint8_t> texels(const GpuTexture& t) {
  // One byte per texel, which fits the single red channel read below.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(t->width * t->height));
  // GL's default pack alignment of 4 would pad rows whose width is not a multiple of 4, and the
  // read would then run past the vector.
  gl::glPixelStorei(gl::kGlPackAlignment, 1);
  gl::glBindTexture(gl::kGlTexture2D, static_cast<gl::GlTexture&>(*t).name);
  gl::glGetTexImage(gl::kGlTexture2D, 0, gl::kGlRed, gl::kGlUnsignedByte, out.data());
  gl::glBindTexture(gl::kGlTexture2D, 0);
  return out;
}

TEST_F(GpuAtlas, TexelsFollowTheAtlasPixels) {
  FontPtr font = loadFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  GlyphAtlasPtr atlas = newGlyphAtlas(font, 64, gpuAtlasTextureMaker());
  // Taken once and used again after the growth, so the grown texture must be reachable through
  // this same handle.
  const GpuTexture& texture = static_cast<GpuAtlasTexture&>(*atlas->texture).texture();
  EXPECT_EQ(texture->format, tfR8);
  for (char c : std::string("Torlen")) atlasGlyph(*atlas, glyphIndex(*font, c), 24);
  std::vector<std::uint8_t> pixels(atlas->pixels.begin(), atlas->pixels.end());
  EXPECT_EQ(texels(texture), pixels);
  ASSERT_TRUE(growGlyphAtlas(*atlas));
  EXPECT_EQ(texture->width, 128);
  // New glyphs after the growth check that later uploads land in the enlarged texture, not only
  // that the old pixels were carried over.
  for (char c : std::string("WMQ@&%")) atlasGlyph(*atlas, glyphIndex(*font, c), 40);
  pixels.assign(atlas->pixels.begin(), atlas->pixels.end());
  EXPECT_EQ(texels(texture), pixels);
  freeGpuTexture(texture);
}

}  // namespace
}  // namespace torlen
