/*
 * Turns glyphs of one font into packed 8-bit coverage bitmaps and measures text with the same
 * entries. A lookup goes from the table of its pixel size to the glyph map and, when both miss, to
 * the rasteriser, which fills the coverage raster, copies the bytes into the atlas pixels and
 * uploads them to the texture if there is one. Growing the atlas changes texture coordinates, so
 * it rescales the map's entries and empties the size tables, which hold copies. Measuring takes
 * advances from these entries, so it can rasterise glyphs and grow the atlas too.
 */
#include "fonts/atlas/glyph_atlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/utf8.h"
#include "fonts/atlas/atlas_steps.h"
#include "fonts/atlas/coverage_raster.h"

namespace torlen {

namespace {

// Glyph 5 at 16 pixels gives 0x0000000500000010. The pixel size passes through 32 unsigned bits
// because a negative one, widened directly, would set the bits of the glyph id.
std::uint64_t glyphKey(std::int64_t glyph, int pixelSize) {
  return static_cast<std::uint64_t>(glyph) << 32 | static_cast<std::uint32_t>(pixelSize);
}

// Adapts the raster to the line and quad calls of an outline walk. It holds a reference, so the
// raster must outlive it.
struct RasterSink {
  CoverageRaster& raster;
  void line(double x0, double y0, double x1, double y1) { rasterLine(raster, x0, y0, x1, y1); }
  void quad(double x0, double y0, double x1, double y1, double x2, double y2) {
    rasterQuad(raster, x0, y0, x1, y1, x2, y2);
  }
};

}  // namespace

void rasterGlyphOutline(CoverageRaster& raster, const GlyphOutline& outline, double m, double left,
                        double top) {
  RasterSink sink{raster};
  walkGlyphOutline(outline, m, left, top, sink);
}

int atlasPixelSize(double size) {
  // NaN is the one value unequal to itself. The clamp below comes before the conversion, since an
  // int cannot take every double; halves round away from zero, so 12.5 gives 13 and -12.5 gives
  // -13.
  if (!(size == size)) return 0;
  return static_cast<int>(std::round(std::clamp(size, -65535.0, 65535.0)));
}

GlyphAtlasPtr newGlyphAtlas(FontPtr font, int size, const AtlasTextureMaker& makeTexture) {
  if (size < 1 || size > kMaxAtlasSize) throw ValueError("glyph atlas: size out of range");
  auto atlas = std::make_shared<GlyphAtlas>();
  atlas->font = std::move(font);
  atlas->width = atlas->height = size;
  atlas->pixels.assign(static_cast<std::size_t>(size) * size, 0);
  // An empty maker leaves texture null, which the upload and the growth check before using it.
  if (makeTexture) atlas->texture = makeTexture(size, size);
  return atlas;
}

GlyphAtlasPtr loadGlyphAtlas(const std::string& faceSpec, const AtlasTextureMaker& makeTexture) {
  return newGlyphAtlas(loadFontFile(faceSpec), 1024, makeTexture);
}

namespace {

// The table of a pixel size, taking over the oldest when none has it.
AtlasSizeTable& sizeTable(GlyphAtlas& atlas, int pixelSize) {
  // Runs of text mostly stay at one size, so the table used last is tried before the scan. A table
  // emptied by growth still carries its pixel size; the test for entries keeps it from being
  // indexed while empty.
  AtlasSizeTable& last = atlas.sizeTables[static_cast<std::size_t>(atlas.lastSizeTable)];
  if (last.pixelSize == pixelSize && !last.entries.empty()) return last;
  for (std::size_t i = 0; i < atlas.sizeTables.size(); ++i) {
    AtlasSizeTable& t = atlas.sizeTables[i];
    if (!t.entries.empty() && t.pixelSize == pixelSize) {
      atlas.lastSizeTable = static_cast<int>(i);
      return t;
    }
  }
  // Slots are replaced in turn, whatever their use since. Entries of the replaced size remain in
  // the glyph map, so coming back to that size copies them again without rasterising.
  atlas.lastSizeTable = atlas.nextSizeTable;
  AtlasSizeTable& t = atlas.sizeTables[static_cast<std::size_t>(atlas.nextSizeTable)];
  atlas.nextSizeTable = (atlas.nextSizeTable + 1) % static_cast<int>(atlas.sizeTables.size());
  t.pixelSize = pixelSize;
  t.entries.assign(kAtlasTableGlyphs, GlyphEntry{});
  return t;
}

const GlyphEntry& mappedGlyph(GlyphAtlas& atlas, std::int64_t glyph, int pixelSize) {
  const std::uint64_t key = glyphKey(glyph, pixelSize);
  if (auto it = atlas.glyphs.find(key); it != atlas.glyphs.end()) return it->second;
  // The entry joins the map only after rasterising. Growth during that call rescales what the map
  // holds, and this entry is already computed for the final size, so inserting it earlier would
  // scale it twice. An error leaves the map without it.
  const GlyphEntry entry = rasterizeGlyph(atlas, glyph, pixelSize);
  return atlas.glyphs.emplace(key, entry).first->second;
}

}  // namespace

GlyphEntry atlasGlyph(GlyphAtlas& atlas, std::int64_t glyph, int pixelSize) {
  return atlasGlyphEntry(atlas, glyph, pixelSize);
}

const GlyphEntry& atlasGlyphEntry(GlyphAtlas& atlas, std::int64_t glyph, int pixelSize) {
  // Ids outside 0 to 511 have no table slot and are served from the map alone.
  if (glyph < 0 || glyph >= kAtlasTableGlyphs) return mappedGlyph(atlas, glyph, pixelSize);
  const auto g = static_cast<std::size_t>(glyph);
  if (const GlyphEntry& cached = sizeTable(atlas, pixelSize).entries[g]; cached.ready)
    return cached;
  // Rasterising may grow the atlas, which empties the tables: look the table up again after.
  const GlyphEntry entry = mappedGlyph(atlas, glyph, pixelSize);
  GlyphEntry& kept = sizeTable(atlas, pixelSize).entries[g];
  kept = entry;
  return kept;
}

GlyphEntry rasterizeGlyph(GlyphAtlas& atlas, std::int64_t glyph, int pixelSize) {
  GlyphEntry entry;
  entry.glyph = glyph;
  const GlyphOutline outline = outlineGlyph(*atlas.font, glyph);
  // Scale from font units to pixels, used for the advance and the outline alike.
  const double m = pixelSize / atlas.font->unitsPerEm;
  entry.advance = outline.advance * m;
  // Set before the early returns, so a glyph that draws nothing is cached with its advance and not
  // outlined again.
  entry.ready = true;
  if (outline.contours.empty()) return entry;

  const GlyphBitmapBox box = glyphBitmapBox(outline, m);
  const double left = box.left, top = box.top, width = box.width, height = box.height;
  // Written as a negated test so that a NaN box fails it as well. It has to precede the
  // conversions to int.
  if (!(width >= 1 && width <= kMaxGlyphBitmap && height >= 1 && height <= kMaxGlyphBitmap))
    return entry;
  const int w = static_cast<int>(width), h = static_cast<int>(height);

  // Where the bitmap goes: a row must hold it, and the atlas doubles for its
  // width and then for the rows' height, but never past kMaxAtlasSize.
  int size = atlas.width;
  while (w + 2 > size && size < kMaxAtlasSize) size *= 2;
  // Placement is worked out in locals, so an early return or an error leaves the packing position
  // alone. One texel stays free beside each bitmap: with size 1024 and x at 1000, a bitmap 20 wide
  // ends at 1021 and fits, while one 30 wide needs 1031 and starts a new row below the tallest
  // bitmap of this one.
  int x = atlas.packX, y = atlas.packY, rowHeight = atlas.rowHeight;
  if (x + w + 1 > size) {
    x = 1;
    y += rowHeight + 1;
    rowHeight = 0;
  }
  while (y + h + 1 > size && size < kMaxAtlasSize) size *= 2;
  // Reached with a true test once size can double no more; the glyph then keeps its advance and
  // has no bitmap.
  if (w + 2 > size || y + h + 1 > size) return entry;

  // One raster per thread serves every glyph: its accumulators are cleared, not made anew.
  thread_local CoverageRaster raster;
  resetCoverageRaster(raster, w, h);
  rasterGlyphOutline(raster, outline, m, left, top);
  const Bytes bytes = coverageBytes(raster, atlas.gamma);
  // A large glyph's accumulators are not kept past it.
  if (raster.acc.capacity() > (std::size_t{1} << 18)) destroyCoverageRaster(raster);
  while (atlas.width < size) growGlyphAtlas(atlas);

  // Source rows are w bytes apart and atlas rows atlas.width apart, so the copy goes row by row,
  // after growth has settled the width. Growth keeps old texels at their positions, so x and y
  // still hold.
  for (int row = 0; row < h; ++row) {
    std::memcpy(atlas.pixels.data() + static_cast<std::size_t>(y + row) * atlas.width + x,
                bytes.data() + static_cast<std::size_t>(row) * w, static_cast<std::size_t>(w));
  }
  if (atlas.texture) atlas.texture->update(x, y, w, h, bytes);
  // The position advances after the upload, so an upload that raises leaves the spot to the next
  // glyph.
  atlas.packX = x + w + 1;
  atlas.packY = y;
  atlas.rowHeight = std::max(rowHeight, h);

  // Read after growth: coordinates are fractions of the final side. A bitmap 10 wide at x = 1 in a
  // side of 1024 spans 1/1024 to 11/1024.
  const double side = atlas.width;
  entry.width = w;
  entry.height = h;
  entry.left = left;
  entry.top = top;
  entry.uMin = static_cast<float>(x / side);
  entry.vMin = static_cast<float>(y / side);
  entry.uMax = static_cast<float>((x + w) / side);
  entry.vMax = static_cast<float>((y + h) / side);
  return entry;
}

// The old image keeps its place in the top-left corner of the new one, so packX, packY and
// rowHeight stay valid. Copies of entries held by callers keep the old coordinates.
bool growGlyphAtlas(GlyphAtlas& atlas) {
  if (atlas.width >= kMaxAtlasSize) return false;
  const int old = atlas.width, n = 2 * old;
  Bytes pixels(static_cast<std::size_t>(n) * n, 0);
  for (int row = 0; row < old; ++row) {
    std::memcpy(pixels.data() + static_cast<std::size_t>(row) * n,
                atlas.pixels.data() + static_cast<std::size_t>(row) * old,
                static_cast<std::size_t>(old));
  }
  // The texture first: when it cannot grow the atlas stays as it was.
  if (atlas.texture) atlas.texture->resize(n, n, pixels);
  // Texel positions are unchanged while the side doubles: u = 0.5 of 1024 is texel 512, and 0.25
  // of 2048 is the same texel.
  const float factor = static_cast<float>(static_cast<double>(old) / n);
  for (auto& [key, e] : atlas.glyphs) {
    e.uMin *= factor;
    e.vMin *= factor;
    e.uMax *= factor;
    e.vMax *= factor;
  }
  // The tables hold copies that were not rescaled; they refill from the map at the next lookup.
  for (AtlasSizeTable& t : atlas.sizeTables) t.entries.clear();
  atlas.pixels = std::move(pixels);
  atlas.width = atlas.height = n;
  return true;
}

double atlasKerning(GlyphAtlas& atlas, std::int64_t left, std::int64_t right, double size) {
  if (left < 0 || left >= kAtlasKernGlyphs || right < 0 || right >= kAtlasKernGlyphs)
    return lookupKerning(*atlas.font, left, right) * size / atlas.font->unitsPerEm;
  if (atlas.kernTable.empty())
    atlas.kernTable.assign(kAtlasKernGlyphs * kAtlasKernGlyphs, kAtlasKernUnknown);
  // Row by left glyph: left 2 and right 5 use cell 2 * 128 + 5 = 261. A value that cannot be
  // cached leaves the cell unknown and is looked up each time.
  std::int16_t& cached = atlas.kernTable[static_cast<std::size_t>(left * kAtlasKernGlyphs + right)];
  double units = cached;
  if (cached == kAtlasKernUnknown) {
    units = lookupKerning(*atlas.font, left, right);
    // Only whole font units are kept, so a cached pair sums as the font's lookup would.
    if (units > kAtlasKernUnknown && units <= 32767 && units == std::trunc(units))
      cached = static_cast<std::int16_t>(units);
  }
  // Most pairs have none: 0 * size is already what the division would give.
  if (units == 0) return units * size;
  return units * size / atlas.font->unitsPerEm;
}

std::int64_t atlasGlyphIndex(GlyphAtlas& atlas, std::int64_t codePoint) {
  if (codePoint < 0 || codePoint >= static_cast<std::int64_t>(atlas.asciiGlyphs.size()))
    return glyphIndex(*atlas.font, codePoint);
  // Storing the id plus one lets 0 mean not looked up, so glyph 0 can be cached too, as 1.
  std::int32_t& cached = atlas.asciiGlyphs[static_cast<std::size_t>(codePoint)];
  if (cached > 0) return cached - 1;
  const std::int64_t g = glyphIndex(*atlas.font, codePoint);
  if (g >= 0 && g < std::numeric_limits<std::int32_t>::max())
    cached = static_cast<std::int32_t>(g + 1);
  return g;
}

bool textSizeInRange(double size) { return std::abs(size) <= 2147483647.0; }

double measureText(GlyphAtlas& atlas, std::string_view text, double size) {
  if (!textSizeInRange(size)) return 0;
  MeasuredText& last = atlas.lastMeasured;
  // Texts longer than the 48-byte buffer are neither compared nor stored, and leave the remembered
  // text in place.
  const bool keepable = !text.empty() && text.size() <= last.text.size();
  // The size's bits, not its value: -0 and 0 may sum to zeros of different signs.
  if (keepable && last.valid && last.length == text.size() &&
      std::memcmp(&last.size, &size, sizeof size) == 0 &&
      std::memcmp(last.text.data(), text.data(), text.size()) == 0)
    return last.width;
  const int px = atlasPixelSize(size);
  double w = 0;
  // 0 stands for no previous glyph, so a pair whose left glyph is 0 gets no kerning; textIndexAt
  // follows the same rule, which keeps positions in step with widths.
  std::int64_t prev = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::int64_t g = atlasGlyphIndex(atlas, nextLenientCodePoint(text, i));
    if (prev != 0) w += atlasKerning(atlas, prev, g, size);
    w += atlasGlyphEntry(atlas, g, px).advance;
    prev = g;
  }
  if (keepable) {
    std::memcpy(last.text.data(), text.data(), text.size());
    last.length = text.size();
    last.size = size;
    last.width = w;
    last.valid = true;
  }
  return w;
}

std::int64_t textIndexAt(GlyphAtlas& atlas, std::string_view text, double size, double x) {
  if (!textSizeInRange(size)) return 0;
  const int px = atlasPixelSize(size);
  double sum = 0;
  std::int64_t prev = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const std::int64_t g = atlasGlyphIndex(atlas, nextLenientCodePoint(text, i));
    // Kerning counts as part of the right glyph's advance, so the midpoint below shifts with it.
    double a = atlasGlyph(atlas, g, px).advance;
    if (prev != 0) a += atlasKerning(atlas, prev, g, size);
    // With two unkerned glyphs 10 pixels wide, x = 4 gives the first one's offset, x = 5 the
    // second one's, and x = 15 the text's length.
    if (x < sum + a / 2) return static_cast<std::int64_t>(start);
    sum += a;
    prev = g;
  }
  return static_cast<std::int64_t>(text.size());
}

double fontAscent(const GlyphAtlas& atlas, double size) {
  return atlas.font->ascender * size / atlas.font->unitsPerEm;
}

double fontDescent(const GlyphAtlas& atlas, double size) {
  return atlas.font->descender * size / atlas.font->unitsPerEm;
}

double fontLineHeight(const GlyphAtlas& atlas, double size) {
  const Font& f = *atlas.font;
  // The descender is negative below the baseline, so subtracting it adds height: 1900, -500 and a
  // gap of 100 make 2500 units, or 20 pixels at size 16 with 2000 units per em.
  return (f.ascender - f.descender + f.lineGap) * size / f.unitsPerEm;
}

}  // namespace torlen
