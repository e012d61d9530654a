/*
 * Gives the font code its access to raw font bytes and to the table directory. The number and tag
 * readers all go through fontReaderAt, whose failures surface as FontRangeError through
 * fontRangeFail. Table positions come from tableRange, which answers a missing table with
 * TableRange{} and not with an error. readFontBytes stands apart: it reads from a FontSource, in
 * memory or on disk, and needs no Font.
 */
#include <algorithm>
#include <fstream>

#include "base/errors.h"
#include "fonts/ttf/sfnt_tables.h"
#include "fonts/ttf/ttf.h"
#include "fonts/ttf/ttf_steps.h"

namespace torlen {

void fontRangeFail(std::string_view text) { throw FontRangeError(std::string(text)); }

ByteReader fontReaderAt(const Font& font, std::int64_t offset) {
  ByteReader in(*font.data, fontRangeFail, "damaged font file (a read runs past the end)");
  if (offset < 0) in.fail();
  // The cut to size() + 1 is made in 64 bits, so an offset too large for size_t cannot wrap round
  // to a valid position.
  in.seek(static_cast<std::size_t>(std::min<std::uint64_t>(offset, in.size() + 1)));
  return in;
}

std::int64_t readU8(const Font& font, std::int64_t offset) {
  return fontReaderAt(font, offset).u8();
}
std::int64_t readU16(const Font& font, std::int64_t offset) {
  return fontReaderAt(font, offset).u16be();
}
std::int64_t readI16(const Font& font, std::int64_t offset) {
  return fontReaderAt(font, offset).i16be();
}
std::int64_t readU32(const Font& font, std::int64_t offset) {
  return fontReaderAt(font, offset).u32be();
}
std::string tagAt(const Font& font, std::int64_t offset) {
  return std::string(fontReaderAt(font, offset).text(4));
}

Bytes readFontBytes(const FontSource& source, std::int64_t offset, std::int64_t length) {
  if (offset < 0 || length <= 0) return {};
  if (source.file.empty()) {
    const auto size = static_cast<std::int64_t>(source.bytes.size());
    if (offset >= size) return {};
    const auto first = source.bytes.begin() + offset;
    // Comparing with what is left avoids offset + length, which could overflow: size 100, offset
    // 90 and length 20 give 10 bytes.
    return Bytes(first, first + std::min(length, size - offset));
  }
  std::ifstream in(source.file, std::ios::binary | std::ios::ate);
  if (!in) throw IOError("cannot open: " + source.file.string());
  // The stream was opened at its end, so the position is the file size.
  const std::int64_t size = in.tellg();
  if (size < 0) throw IOError("cannot read: " + source.file.string());
  if (offset >= size) return {};
  in.seekg(offset);
  if (!in) throw IOError("cannot read: " + source.file.string());
  Bytes out(static_cast<std::size_t>(std::min(length, size - offset)));
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (in.bad()) throw IOError("cannot read: " + source.file.string());
  // A file that shrank after its size was taken gives fewer bytes, not an error.
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

std::int64_t glyphCount(const Font& font) { return font.numGlyphs; }

// A view into the font's own buffer, valid only while that buffer lives; copyFontData gives bytes
// the caller owns.
std::span<const std::uint8_t> fontData(const Font& font) { return *font.data; }

Bytes copyFontData(const Font& font) { return *font.data; }

TableRange tableRange(const Font& font, std::string_view tag) {
  const TableRange* range = font.tables.find(tableTag(tag));
  return range ? *range : TableRange{};
}

bool hasTable(const Font& font, std::string_view tag) {
  return font.tables.contains(tableTag(tag));
}

FontBounds fontBounds(const Font& font) {
  ByteReader in = fontReaderAt(font, tableRange(font, "head").offset);
  const HeadTable head = readHeadTable(in);
  return {head.xMin, head.yMin, head.xMax, head.yMax};
}

}  // namespace torlen
