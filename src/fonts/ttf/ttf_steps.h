#pragma once

// The steps of font loading and the glyph lookups, for tests.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_reader.h"
#include "fonts/ttf/ttf.h"

namespace torlen {

[[noreturn]] void fontRangeFail(std::string_view text);

// Bounds-checked big-endian reads of a font's data at an absolute offset;
// FontRangeError when a byte lies outside it.
std::int64_t readU8(const Font& font, std::int64_t offset);
std::int64_t readU16(const Font& font, std::int64_t offset);
std::int64_t readI16(const Font& font, std::int64_t offset);
std::int64_t readU32(const Font& font, std::int64_t offset);
std::string tagAt(const Font& font, std::int64_t offset);
// A cursor over the font's data at an absolute offset, failing as above.
ByteReader fontReaderAt(const Font& font, std::int64_t offset);

// The table readers that run at the end of every load, in this order.
void readCmap(Font& font);
void readKern(Font& font);
void readGposKerning(Font& font);
void readNamesAndStyle(Font& font);

// Name text to UTF-8: UTF-16BE (an unpaired surrogate becomes U+FFFD) and
// Mac OS Roman.
std::string utf16BeToUtf8(std::span<const std::uint8_t> bytes);
std::string macRomanToUtf8(std::span<const std::uint8_t> bytes);

// GPOS pair adjustment pieces.
struct PairValue {
  bool found = false;
  double xAdvance = 0;
};
PairValue pairAdjustment(const Font& font, std::int64_t subtable, std::int64_t left,
                         std::int64_t right);
std::int64_t coverageIndex(const Font& font, std::int64_t coverage, std::int64_t glyph);
std::int64_t glyphClass(const Font& font, std::int64_t classDef, std::int64_t glyph);
std::int64_t valueRecordSize(std::int64_t valueFormat);
double valueXAdvance(const Font& font, std::int64_t record, std::int64_t valueFormat);

// glyf pieces.
TableRange glyphDataRange(const Font& font, std::int64_t glyphId);
std::vector<GlyphContour> readGlyfOutline(const Font& font, std::int64_t glyphId, int depth);

// Subsetting pieces. The glyphs a subset keeps: glyph 0, the asked ids that lie in the font
// and every component they name, to any depth, ascending.
std::vector<std::int64_t> glyphClosure(const Font& font, std::span<const std::int64_t> glyphIds);
// The sum of the bytes as big-endian 32-bit words, the last one completed with zeros.
std::uint32_t tableChecksum(std::span<const std::uint8_t> bytes);
inline void appendU16(Bytes& out, std::uint32_t v) { appendU16be(out, v); }
inline void appendU32(Bytes& out, std::uint32_t v) { appendU32be(out, v); }

}  // namespace torlen
