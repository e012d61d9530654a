/*
 * Turns the bytes of a font file, a collection or a WOFF into a Font, or throws ValueError. The
 * parseTrueType overloads all end in the one that takes a shared pointer, which unpacks WOFF,
 * finds the face's table directory, checks the required tables and then reads metrics, outlines,
 * character map, kerning and names. That order matters: later steps use the table map and the
 * metrics set by earlier ones. loadFontFile adds reading from disk, with the face number taken
 * from the spec.
 */
#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "base/errors.h"
#include "base/file_io.h"
#include "fonts/ttf/sfnt_tables.h"
#include "fonts/ttf/ttf.h"
#include "fonts/ttf/ttf_steps.h"

namespace torlen {
namespace {

[[noreturn]] void fontFail(std::string_view text) { throw ValueError(std::string(text)); }

bool startsWith(std::span<const std::uint8_t> bytes, const char* tag) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), tag, 4) == 0;
}

// Upper bound on the face count, whatever number a collection's header states.
constexpr std::int64_t kMaxFaces = 4096;

// The table directory of the face at `directory`; records that reach past the
// data are dropped, a later record replaces an earlier one of the same tag.
void readTableDirectory(Font& font, std::int64_t directory) {
  const Bytes& data = *font.data;
  ByteReader in(data, fontFail, "damaged font file");
  in.seek(static_cast<std::size_t>(directory));
  const SfntHeader header = readSfntHeader(in);
  // A directory cut short fails the whole font, while a single record out of range below is merely
  // dropped and shows up later as a missing table.
  if (!in.has(kTableRecordSize * header.numTables)) fontFail("damaged font file");
  for (int i = 0; i < header.numTables; ++i) {
    const TableRecord record = readTableRecord(in);
    // Added in 64 bits because the 32-bit sum could wrap: 0xFFFFFFF0 + 0x20 would come out as 0x10
    // and pass.
    if (std::uint64_t{record.offset} + record.length > data.size()) continue;
    font.tables[tableTag(record.tag)] = {record.offset, record.length};
  }
}

// Metrics of head, hhea, maxp and OS/2.
void readMetrics(Font& font) {
  ByteReader headIn = fontReaderAt(font, tableRange(font, "head").offset);
  const HeadTable headTable = readHeadTable(headIn);
  // An em of 0 would make every size derived from it 0, such as the fallback in capHeight.
  font.unitsPerEm = headTable.unitsPerEm == 0 ? 1000 : headTable.unitsPerEm;
  font.indexToLocFormat = headTable.indexToLocFormat;
  ByteReader hheaIn = fontReaderAt(font, tableRange(font, "hhea").offset);
  const HheaTable hheaTable = readHheaTable(hheaIn);
  font.ascender = hheaTable.ascender;
  font.descender = hheaTable.descender;
  font.lineGap = hheaTable.lineGap;
  font.numberOfHMetrics = hheaTable.numberOfHMetrics;
  if (hasTable(font, "maxp")) font.numGlyphs = readU16(font, tableRange(font, "maxp").offset + 4);
  // A full hmtx record takes 4 bytes, so 3 metrics need a table of at least 12.
  if (font.numberOfHMetrics < 1 || tableRange(font, "hmtx").length < 4 * font.numberOfHMetrics) {
    fontFail("damaged font file (horizontal metrics)");
  }
}

// Has to run after readMetrics, since it replaces the line metrics from hhea. The typographic
// values win if the font's flag asks for them; the Windows ones step in only when hhea gave no
// ascender. A table that is too short changes nothing.
void readOs2Metrics(Font& font) {
  const TableRange os2 = tableRange(font, "OS/2");
  if (os2.length < 78) return;
  ByteReader in = fontReaderAt(font, os2.offset);
  const Os2Table t = readOs2Table(in, os2.length);
  constexpr std::uint16_t kUseTypoMetrics = 1 << 7;
  if ((t.fsSelection & kUseTypoMetrics) && t.typoAscender != 0) {
    font.ascender = t.typoAscender;
    font.descender = t.typoDescender;
    font.lineGap = t.typoLineGap;
  } else if (font.ascender == 0 && t.winAscent != 0) {
    font.ascender = t.winAscent;
    // winDescent is positive downwards, while descender is negative below the baseline: 200
    // becomes -200.
    font.descender = -t.winDescent;
  }
}

}  // namespace

std::int64_t faceCount(std::span<const std::uint8_t> bytes) {
  // Anything that is not a collection counts as one face. The count follows the 4-byte tag and the
  // 4-byte version.
  if (bytes.size() < 12 || !startsWith(bytes, "ttcf")) return 1;
  return std::min<std::int64_t>(loadU32be(bytes.data() + 8), kMaxFaces);
}

FontPtr parseTrueType(std::span<const std::uint8_t> bytes, std::int64_t faceIndex) {
  return parseTrueType(Bytes(bytes.begin(), bytes.end()), faceIndex);
}

FontPtr parseTrueType(Bytes bytes, std::int64_t faceIndex) {
  return parseTrueType(std::make_shared<const Bytes>(std::move(bytes)), faceIndex);
}

FontPtr parseTrueType(std::shared_ptr<const Bytes> bytes, std::int64_t faceIndex) {
  if (bytes->size() < 12) fontFail("not a font file (too short)");
  if (startsWith(*bytes, "wOF2")) fontFail("WOFF2 fonts are not supported");
  auto font = std::make_shared<Font>();
  // WOFF is unpacked first, so every table offset refers to the unpacked data. The parameter may
  // be moved from here, so the code below reads through data.
  font->data = startsWith(*bytes, "wOFF") ? std::make_shared<const Bytes>(woffToSfnt(*bytes))
                                          : std::move(bytes);
  const Bytes& data = *font->data;

  std::int64_t directory = 0;
  if (startsWith(data, "ttcf")) {
    if (faceIndex < 0 || faceIndex >= faceCount(data)) {
      fontFail("the collection has no face " + std::to_string(faceIndex));
    }
    // The face offsets are 4 bytes each from byte 12 on, so that of face 2 is at 20.
    directory = readU32(*font, 12 + 4 * faceIndex);
    if (static_cast<std::int64_t>(data.size()) < directory + 12) fontFail("damaged font file");
  } else if (faceIndex != 0) {
    fontFail("not a font collection");
  }
  readTableDirectory(*font, directory);

  if (!hasTable(*font, "head") || !hasTable(*font, "hhea") || !hasTable(*font, "hmtx")) {
    fontFail("not a TrueType font (missing head/hhea/hmtx)");
  }
  // The lengths are checked here because readMetrics reads both tables without looking at their
  // size.
  if (tableRange(*font, "head").length < kHeadSize ||
      tableRange(*font, "hhea").length < kHheaSize) {
    fontFail("damaged font file");
  }
  // glyf needs loca to locate its glyphs, so one without the other does not count. When a font has
  // both glyf and CFF outlines, glyf is used.
  font->hasGlyf = hasTable(*font, "glyf") && hasTable(*font, "loca");
  const bool hasCff = hasTable(*font, "CFF ");
  if (!font->hasGlyf && !hasCff && !hasTable(*font, "CFF2")) {
    fontFail("the font has no outlines Torlen can draw (bitmap or colour glyphs only)");
  }
  readMetrics(*font);
  // Comes after readMetrics because parseCff needs the em size. The charstring count fills in only
  // when maxp gave no glyph count.
  if (!font->hasGlyf) {
    const TableRange table = tableRange(*font, hasCff ? "CFF " : "CFF2");
    font->cff = parseCff(font->data, table.offset, table.length, !hasCff,
                         static_cast<std::int64_t>(font->unitsPerEm));
    if (font->numGlyphs < 1) font->numGlyphs = charstringCount(*font->cff);
  }
  readOs2Metrics(*font);

  readCmap(*font);
  readKern(*font);
  // GPOS kerning is read only for CFF fonts whose kern step produced no pairs.
  if (font->cff && font->kernPairs.empty()) readGposKerning(*font);
  readNamesAndStyle(*font);
  return font;
}

FontPtr loadFontFile(const std::string& faceSpec) {
  auto [path, faceIndex] = splitFaceSpec(faceSpec);
  return parseTrueType(readWholeFile(path), faceIndex);
}

// Splits "fonts.ttc#2" into the path "fonts.ttc" and face 2. A spec with nothing before or after
// the last #, or with anything but digits after it, is a plain path with face 0.
std::pair<std::string, std::int64_t> splitFaceSpec(const std::string& faceSpec) {
  const std::size_t hash = faceSpec.rfind('#');
  if (hash == std::string::npos || hash == 0 || hash + 1 == faceSpec.size()) return {faceSpec, 0};
  const char* first = faceSpec.data() + hash + 1;
  const char* last = faceSpec.data() + faceSpec.size();
  if (!std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; })) return {faceSpec, 0};
  std::int64_t faceIndex = 0;
  auto [stop, error] = std::from_chars(first, last, faceIndex);
  // Digits too large for 64 bits end up here, and the spec is then taken as a path.
  if (error != std::errc() || stop != last) return {faceSpec, 0};
  std::error_code ignored;
  // A file whose real name ends in # and digits wins over the split. The error_code overload makes
  // a failed lookup count as no such file instead of throwing.
  if (std::filesystem::is_regular_file(faceSpec, ignored)) return {faceSpec, 0};
  return {faceSpec.substr(0, hash), faceIndex};
}

}  // namespace torlen
