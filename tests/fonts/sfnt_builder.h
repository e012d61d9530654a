/*
 * Writes OpenType tables as big-endian bytes and joins them into a font file in memory, so a test
 * can set one field and leave the rest plain. Each table builder returns a bare table; glyfFont
 * combines the required ones, lets the caller replace or add tables by tag, and passes the list to
 * buildSfnt, which lays out the directory and the padding. Values are written as given, without
 * checks, so callers must keep related tables in step, such as the loca format in head and the
 * metric count in hhea.
 */
#pragma once

// Small fonts built table by table, for tests that need one field set just so.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/byte_reader.h"
#include "base/bytes.h"

namespace torlen::test {

using Tables = std::vector<std::pair<std::string, Bytes>>;

// The cast wraps negative values to two's complement: -10 is written as FF F6.
inline void appendI16(Bytes& out, int v) { appendU16be(out, static_cast<std::uint16_t>(v)); }
inline void appendBytes(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// The sfnt container: a directory, then each table padded to 4 bytes.
inline Bytes buildSfnt(const Tables& tables, std::uint32_t version = 0x00010000) {
  Bytes out;
  appendU32be(out, version);
  appendU16be(out, static_cast<std::uint32_t>(tables.size()));
  appendU16be(out, 0);  // searchRange, entrySelector, rangeShift: not read
  appendU16be(out, 0);
  appendU16be(out, 0);
  // Data starts after the 12-byte header and one 16-byte record per table: with two tables, at 44.
  std::uint32_t offset = static_cast<std::uint32_t>(12 + 16 * tables.size());
  for (const auto& [tag, data] : tables) {
    // The tag is copied as it is, so it must have four characters or the following fields shift.
    // Records keep the order given and are not sorted.
    out.insert(out.end(), tag.begin(), tag.end());
    // The checksum is left 0.
    appendU32be(out, 0);
    appendU32be(out, offset);
    appendU32be(out, static_cast<std::uint32_t>(data.size()));
    // The record holds the true length, but the offset moves on by the padded one: a table of 10
    // bytes is listed as 10 and the next starts 12 later.
    offset += static_cast<std::uint32_t>((data.size() + 3) & ~std::size_t{3});
  }
  // Must use the same order and padding as the loop above. The directory length is a multiple of
  // 4, so padding the whole buffer pads each table alike.
  for (const auto& entry : tables) {
    appendBytes(out, entry.second);
    out.resize((out.size() + 3) & ~std::size_t{3});
  }
  return out;
}

inline Bytes headTable(int unitsPerEm = 1000, int indexToLocFormat = 0, int macStyle = 0) {
  // Fields land at their fixed places: unitsPerEm at 18, the bounding box at 36, macStyle at 44
  // and indexToLocFormat at 50, in a table of 54 bytes. The skipped ranges are zero.
  Bytes out(18, 0);
  appendU16be(out, unitsPerEm);
  out.resize(36, 0);
  for (int v : {-10, -20, 900, 800}) appendI16(out, v);  // xMin, yMin, xMax, yMax
  appendU16be(out, macStyle);
  appendU32be(out, 0);
  appendI16(out, indexToLocFormat);
  appendU16be(out, 0);
  return out;
}

inline Bytes hheaTable(int ascender, int descender, int lineGap, int numberOfHMetrics) {
  Bytes out;
  appendU32be(out, 0x00010000);
  for (int v : {ascender, descender, lineGap}) appendI16(out, v);
  // Skips to the metric count, the last field, at byte 34 of 36.
  out.resize(34, 0);
  appendU16be(out, numberOfHMetrics);
  return out;
}

inline Bytes maxpTable(int numGlyphs) {
  Bytes out;
  // Version 0.5, the short form that ends after the glyph count.
  appendU32be(out, 0x00005000);
  appendU16be(out, numGlyphs);
  return out;
}

// Long metrics (advance, lsb), then the trailing side bearings.
inline Bytes hmtxTable(const std::vector<std::pair<int, int>>& metrics,
                       const std::vector<int>& trailing = {}) {
  // Glyphs in the trailing list take the advance of the last long metric. The number of long
  // metrics must be given to hheaTable too, as this table does not store it.
  Bytes out;
  for (auto [advance, lsb] : metrics) {
    appendU16be(out, advance);
    appendI16(out, lsb);
  }
  for (int lsb : trailing) appendI16(out, lsb);
  return out;
}

struct TestPoint {
  int x, y;
  bool on = true;
};
// A simple glyph with 16-bit coordinate deltas and one flag per point.
inline Bytes simpleGlyph(const std::vector<std::vector<TestPoint>>& contours) {
  Bytes out;
  appendI16(out, static_cast<int>(contours.size()));
  // The bounding box is left at zero and not worked out from the points.
  for (int i = 0; i < 4; ++i) appendI16(out, 0);
  // Contours are stored by the index of their last point, so counting starts at -1: contours of 3
  // and 4 points end at 2 and 6.
  int end = -1;
  std::vector<TestPoint> points;
  for (const auto& c : contours) {
    end += static_cast<int>(c.size());
    appendU16be(out, end);
    points.insert(points.end(), c.begin(), c.end());
  }
  appendU16be(out, 0);  // no instructions
  // Just the on-curve bit is set. With the short and repeat bits clear, every delta takes 16 bits.
  for (const TestPoint& p : points) out.push_back(p.on ? 1 : 0);
  int x = 0, y = 0;
  // exchange returns the previous coordinate and stores the current one: x values 0, 10, 10 give
  // deltas 0, 10, 0. All x deltas come before the y deltas.
  for (const TestPoint& p : points) appendI16(out, p.x - std::exchange(x, p.x));
  for (const TestPoint& p : points) appendI16(out, p.y - std::exchange(y, p.y));
  return out;
}

// glyf and loca (long offsets) for the glyphs, in glyph-id order.
inline std::pair<Bytes, Bytes> glyfAndLoca(const std::vector<Bytes>& glyphs) {
  Bytes glyf, loca;
  for (const Bytes& g : glyphs) {
    appendU32be(loca, static_cast<std::uint32_t>(glyf.size()));
    appendBytes(glyf, g);
    // The padding counts towards the glyph's length in loca. An empty glyph adds nothing, so its
    // two offsets are equal, which marks it as having no outline.
    glyf.resize((glyf.size() + 3) & ~std::size_t{3});
  }
  // One offset more than there are glyphs, so that the last glyph has an end.
  appendU32be(loca, static_cast<std::uint32_t>(glyf.size()));
  return {glyf, loca};
}

// A cmap of encoding records (platform, encoding, subtable).
struct CmapRecord {
  int platformId, encodingId;
  Bytes subtable;
};
inline Bytes cmapTable(const std::vector<CmapRecord>& records) {
  Bytes out;
  appendU16be(out, 0);
  appendU16be(out, static_cast<std::uint32_t>(records.size()));
  // Subtables follow the 4-byte header and the 8-byte records, without padding: with two records
  // the first is at 20.
  std::uint32_t offset = static_cast<std::uint32_t>(4 + 8 * records.size());
  for (const CmapRecord& r : records) {
    appendU16be(out, r.platformId);
    appendU16be(out, r.encodingId);
    appendU32be(out, offset);
    offset += static_cast<std::uint32_t>(r.subtable.size());
  }
  for (const CmapRecord& r : records) appendBytes(out, r.subtable);
  return out;
}

struct CmapSegment {
  int start, end, delta;
};
// Format 4 with idRangeOffset 0 for every segment; the 0xFFFF segment is the
// caller's.
inline Bytes cmapFormat4(const std::vector<CmapSegment>& segments) {
  Bytes out;
  appendU16be(out, 4);
  // 14 bytes of header, 2 of padding after the end codes and four 16-bit arrays: one segment gives
  // 24.
  appendU16be(out, static_cast<std::uint32_t>(16 + 8 * segments.size()));
  appendU16be(out, 0);
  appendU16be(out, static_cast<std::uint32_t>(2 * segments.size()));
  for (int i = 0; i < 3; ++i) appendU16be(out, 0);
  for (const CmapSegment& s : segments) appendU16be(out, s.end);
  appendU16be(out, 0);
  for (const CmapSegment& s : segments) appendU16be(out, s.start);
  // The glyph is the code plus delta, modulo 65536: code 65 with delta -60 gives glyph 5.
  for (const CmapSegment& s : segments) appendI16(out, s.delta);
  for (std::size_t i = 0; i < segments.size(); ++i) appendU16be(out, 0);
  return out;
}

struct CmapGroupEntry {
  std::uint32_t start, end, glyph;
};
// Fits formats 12 and 13, which share this layout. In 12 the glyph rises with the code from the
// group's start; in 13 the whole group shares one glyph.
inline Bytes cmapGroups(int format, const std::vector<CmapGroupEntry>& groups) {
  Bytes out;
  appendU16be(out, format);
  appendU16be(out, 0);
  appendU32be(out, static_cast<std::uint32_t>(16 + 12 * groups.size()));
  appendU32be(out, 0);
  appendU32be(out, static_cast<std::uint32_t>(groups.size()));
  for (const CmapGroupEntry& g : groups) {
    appendU32be(out, g.start);
    appendU32be(out, g.end);
    appendU32be(out, g.glyph);
  }
  return out;
}

// Format 0 or 6 of single-byte or 16-bit glyph ids from firstCode.
inline Bytes cmapFormat6(int firstCode, const std::vector<int>& glyphs) {
  Bytes out;
  appendU16be(out, 6);
  appendU16be(out, static_cast<std::uint32_t>(10 + 2 * glyphs.size()));
  appendU16be(out, 0);
  appendU16be(out, firstCode);
  appendU16be(out, static_cast<std::uint32_t>(glyphs.size()));
  for (int g : glyphs) appendU16be(out, g);
  return out;
}
inline Bytes cmapFormat0(const std::vector<std::pair<int, int>>& codeToGlyph) {
  Bytes out;
  appendU16be(out, 0);
  appendU16be(out, 262);
  appendU16be(out, 0);
  out.resize(262, 0);
  // The ids follow the 6-byte header, one byte for each code, so codes must be 0 to 255 and a
  // glyph id keeps its low 8 bits. Codes not listed map to glyph 0.
  for (auto [code, glyph] : codeToGlyph) out[6 + code] = static_cast<std::uint8_t>(glyph);
  return out;
}

struct NameEntry {
  int platformId, encodingId, languageId, nameId;
  Bytes text;
};
inline Bytes nameTable(const std::vector<NameEntry>& names) {
  Bytes out, strings;
  appendU16be(out, 0);
  appendU16be(out, static_cast<std::uint32_t>(names.size()));
  // Where the strings begin: after 6 bytes of header and 12 per record, so at 30 for two names.
  appendU16be(out, static_cast<std::uint32_t>(6 + 12 * names.size()));
  for (const NameEntry& n : names) {
    for (int v : {n.platformId, n.encodingId, n.languageId, n.nameId}) appendU16be(out, v);
    appendU16be(out, static_cast<std::uint32_t>(n.text.size()));
    // Counted from the start of the string area, not of the table. After "Tiny" in UTF-16, 8
    // bytes, the next name has offset 8.
    appendU16be(out, static_cast<std::uint32_t>(strings.size()));
    appendBytes(strings, n.text);
  }
  appendBytes(out, strings);
  return out;
}

inline Bytes utf16Be(const std::u16string& text) {
  Bytes out;
  // Surrogate pairs pass through as their two units.
  for (char16_t c : text) appendU16be(out, c);
  return out;
}

// A glyf font of the given glyphs (advance 500 each), with extra tables after
// the required ones; a table of the same tag in `extra` replaces the default.
inline Bytes glyfFont(const std::vector<Bytes>& glyphs, const Tables& extra = {}) {
  auto [glyf, loca] = glyfAndLoca(glyphs);
  const int n = static_cast<int>(glyphs.size());
  // The 1 selects long offsets, which is what glyfAndLoca writes; a head passed in extra must keep
  // it.
  Tables tables = {{"head", headTable(1000, 1)},
                   {"hhea", hheaTable(800, -200, 90, n)},
                   {"maxp", maxpTable(n)},
                   {"hmtx", hmtxTable(std::vector<std::pair<int, int>>(n, {500, 10}))},
                   {"loca", loca},
                   {"glyf", glyf}};
  for (const auto& [tag, data] : extra) {
    bool replaced = false;
    for (auto& entry : tables) {
      // Replacing in place keeps the table order. A tag given twice in extra ends with its last
      // data, since the first was already added to the list.
      if (entry.first == tag) {
        entry.second = data;
        replaced = true;
      }
    }
    if (!replaced) tables.emplace_back(tag, data);
  }
  return buildSfnt(tables);
}

}  // namespace torlen::test
