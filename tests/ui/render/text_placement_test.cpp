// Oracle: FreeType (unhinted bitmaps: where each glyph's bitmap sits from the pen) and fontTools
// (font_oracle.py measure: hmtx advances and kerning pairs) for where drawText puts its glyphs.
#include <cmath>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "fonts/font_oracles.h"
#include "fonts/ttf/ttf.h"
#include "gpu/gpu_atlas.h"
#include "ui/render/render.h"
#include "ui_gl_fixture.h"

namespace torlen {
namespace {

// Hex keeps the spaces of the text from splitting it into several arguments on the oracle's
// command line: "AV To" goes out as 415620546f. The unsigned char loop variable keeps a byte above
// 0x7f from printing as a sign-extended int.
std::string hexOf(const std::string& s) {
  std::string out;
  char buf[3];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

class TextPlacement : public test::UiGlTest {};

TEST_F(TextPlacement, GlyphBoxesSitWhereFreeTypePutsThemOnFontToolsPens) {
  const std::string path = test::kDejaVuSans;
  GlyphAtlasPtr atlas = newGlyphAtlas(loadFontFile(path), 1024, gpuAtlasTextureMaker());
  test::FtFace face(path, 0);
  ASSERT_NE(face.get(), nullptr);
  const std::string text = "AV To Wa";
  for (double size : {11.0, 13.0, 17.0, 24.0, 40.0}) {
    SCOPED_TRACE(size);
    const auto lines = test::fontOracle("measure " + test::faceArgs(path, 0) + " " +
                                        std::to_string(size) + " " + hexOf(text));
    // One line comes back per character. The text is ASCII, so bytes, characters and output lines
    // share the index i.
    ASSERT_EQ(lines.size(), text.size());
    Renderer2D r;
    beginFrame2D(r, 400, 100);
    const double x = 5.3, baseline = 60.6;
    const double advance = drawText(r, *atlas, text, x, baseline, size, whiteColor);
    FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(std::lround(size)));
    double pen = x, total = 0;
    std::size_t quad = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      double kern = 0, adv = 0;
      std::istringstream(lines[i]) >> kern >> adv;
      // Kerning moves the pen before the glyph is placed and the advance moves it after, so the
      // first sum decides where this glyph sits and the second where the next one starts.
      pen += kern;
      total += kern + adv;
      const FT_UInt g = FT_Get_Char_Index(face.get(), static_cast<unsigned char>(text[i]));
      ASSERT_EQ(FT_Load_Glyph(face.get(), g, FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
      const FT_GlyphSlot slot = face.get()->glyph;
      if (slot->bitmap.width > 0) {
        // A quad takes four vertices, and vertices 0 and 2 are opposite corners. A space has an
        // empty bitmap, so it moves the pen without using up a quad.
        ASSERT_LT(quad * 4 + 2, r.vertices.size());
        const Vertex2D& v0 = r.vertices[quad * 4];
        const Vertex2D& v2 = r.vertices[quad * 4 + 2];
        EXPECT_NEAR(v0.x, std::round(pen) + slot->bitmap_left, 1) << text[i];
        // Screen y grows downwards while bitmap_top counts upwards from the baseline, hence the
        // minus.
        EXPECT_NEAR(v0.y, std::round(baseline) - slot->bitmap_top, 1) << text[i];
        // The atlas's bitmaps may keep an empty texel on each side of the ink.
        EXPECT_NEAR(v2.x - v0.x, static_cast<double>(slot->bitmap.width), 2) << text[i];
        EXPECT_NEAR(v2.y - v0.y, static_cast<double>(slot->bitmap.rows), 2) << text[i];
        ++quad;
      }
      pen += adv;
    }
    EXPECT_NEAR(advance, total, 1e-9);
    // Catches quads queued for blank glyphs or after the last one.
    EXPECT_EQ(quad * 4, r.vertices.size());
  }
  // The cast holds because gpuAtlasTextureMaker made this atlas's texture.
  freeGpuTexture(static_cast<const GpuAtlasTexture&>(*atlas->texture).texture());
}

}  // namespace
}  // namespace torlen
