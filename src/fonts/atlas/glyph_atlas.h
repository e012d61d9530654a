#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/bytes.h"
#include "fonts/atlas/atlas_texture.h"
#include "fonts/ttf/ttf.h"

namespace torlen {

// One glyph at one pixel size in an atlas.
struct GlyphEntry {
  std::int64_t glyph = 0;
  float uMin = 0, vMin = 0, uMax = 0, vMax = 0;  // texel position / atlas size
  int width = 0, height = 0;                     // 0 for a glyph that draws nothing
  double left = 0, top = 0;  // bitmap's top-left corner from the pen, pixels, y down
  double advance = 0;        // pixels
  bool ready = false;
};

// Copies of `glyphs` entries for the low glyph ids at one pixel size, indexed by glyph id, for
// the lookup every drawn and measured character makes; an entry not ready is not cached yet.
struct AtlasSizeTable {
  int pixelSize = 0;
  std::vector<GlyphEntry> entries;
};
inline constexpr int kAtlasTableGlyphs = 512;

// The last short text measured, at its size, with its width: widgets often measure a text and
// then hand it on to be measured again.
struct MeasuredText {
  std::array<char, 48> text{};
  std::size_t length = 0;
  double size = 0, width = 0;
  bool valid = false;
};

// The rasterised glyphs of one font packed on shelves into one texture. Used
// only on the thread that owns the graphics context.
struct GlyphAtlas {
  FontPtr font;
  AtlasTexturePtr texture;  // none: the atlas lives in pixels alone
  int width = 0, height = 0;
  int packX = 1, packY = 1;                              // where the next bitmap goes
  int rowHeight = 0;                                     // tallest bitmap of the current row
  std::unordered_map<std::uint64_t, GlyphEntry> glyphs;  // by (glyph id << 32) | pixel size
  double gamma = 1.0;
  Bytes pixels;  // width x height, rows from the top, the texture's texels
  // The pixel sizes looked up last, the oldest replaced first.
  std::array<AtlasSizeTable, 8> sizeTables;
  int nextSizeTable = 0;
  // Kerning in font units between glyphs below kAtlasKernGlyphs, row by left glyph,
  // kAtlasKernUnknown where not looked up yet; made at the first lookup.
  std::vector<std::int16_t> kernTable;
  int lastSizeTable = 0;
  // Glyph id + 1 of each ASCII code point, 0 where not looked up yet.
  std::array<std::int32_t, 128> asciiGlyphs{};
  MeasuredText lastMeasured;
};
inline constexpr int kAtlasKernGlyphs = 128;
inline constexpr std::int16_t kAtlasKernUnknown = -32768;
using GlyphAtlasPtr = std::shared_ptr<GlyphAtlas>;

// Atlases double up to this many texels a side and no further.
inline constexpr int kMaxAtlasSize = 8192;
// Bitmaps larger than this a side draw nothing.
inline constexpr int kMaxGlyphBitmap = 4096;

// An atlas of size x size texels. makeTexture may be empty for an atlas of
// pixels alone; its error passes through. Raises ValueError "glyph atlas: size
// out of range" for a size below 1 or above kMaxAtlasSize.
GlyphAtlasPtr newGlyphAtlas(FontPtr font, int size, const AtlasTextureMaker& makeTexture);
// A 1024 x 1024 atlas of the font of a face spec (loadFontFile's errors pass through).
GlyphAtlasPtr loadGlyphAtlas(const std::string& faceSpec, const AtlasTextureMaker& makeTexture);

// The entry of a glyph at a pixel size, rasterised and packed on first use.
// Outline errors pass through and leave no entry.
GlyphEntry atlasGlyph(GlyphAtlas& atlas, std::int64_t glyph, int pixelSize);
// The same entry in place, valid until the atlas is next used.
const GlyphEntry& atlasGlyphEntry(GlyphAtlas& atlas, std::int64_t glyph, int pixelSize);
// Rasterises and packs a glyph without looking at or filling `glyphs`. A glyph
// whose bitmap is larger than kMaxGlyphBitmap, or does not fit an atlas of
// kMaxAtlasSize, is ready with no bitmap and keeps its advance.
GlyphEntry rasterizeGlyph(GlyphAtlas& atlas, std::int64_t glyph, int pixelSize);
// Doubles the atlas; false, changing nothing, at kMaxAtlasSize.
bool growGlyphAtlas(GlyphAtlas& atlas);

// A text size that is finite and within 32 bits; others draw nothing and measure 0.
bool textSizeInRange(double size);
// The bitmap size a text size picks: rounded, within +-65535; 0 for NaN.
int atlasPixelSize(double size);
// Widths and positions in pixels; sizes rounded to whole pixels pick the
// bitmaps, kerning uses the exact size.
double measureText(GlyphAtlas& atlas, std::string_view text, double size);
// Byte offset of the character boundary nearest to x.
std::int64_t textIndexAt(GlyphAtlas& atlas, std::string_view text, double size, double x);
double atlasKerning(GlyphAtlas& atlas, std::int64_t left, std::int64_t right, double size);
// glyphIndex of the atlas's font.
std::int64_t atlasGlyphIndex(GlyphAtlas& atlas, std::int64_t codePoint);
double fontAscent(const GlyphAtlas& atlas, double size);
double fontDescent(const GlyphAtlas& atlas, double size);  // negative below the baseline
double fontLineHeight(const GlyphAtlas& atlas, double size);

}  // namespace torlen
