/*
 * Fills font.cmap, the map from code points to glyph ids, from the font's cmap table. readCmap
 * scores every encoding record, keeps the best one and passes its subtable to the reader for that
 * format; subtables are not merged. The readers write straight into the font, and those for
 * formats 4, 12 and 13 draw on a CmapFiller budget that bounds the work on overlapping ranges.
 * Symbol fonts get aliases at the end, once their own codes are in the map.
 */
#include <algorithm>

#include "fonts/ttf/ttf.h"
#include "fonts/ttf/ttf_steps.h"

namespace torlen {
namespace {

constexpr std::int64_t kMaxCodePoint = 0x10FFFF;
constexpr std::int64_t kMaxGroupSpan = 65536;

struct EncodingRecord {
  std::int64_t platformId = 0, encodingId = 0, offset = 0;
};
EncodingRecord readEncodingRecord(ByteReader& in) {
  EncodingRecord r;
  r.platformId = in.u16be();
  r.encodingId = in.u16be();
  r.offset = in.u32be();
  return r;
}

// Ranks Unicode subtables by reach: format 12 covers all of Unicode, format 4 only 16-bit codes,
// and at equal format platform 3 goes before platform 0. A score of 0 does not rule a subtable
// out; it is used when nothing better turns up.
int subtableScore(const EncodingRecord& r, std::int64_t format) {
  if (r.platformId == 3 && r.encodingId == 10 && format == 12) return 5;
  if (r.platformId == 3 && r.encodingId == 1 && format == 4) return 4;
  if (r.platformId == 0 && format == 12) return 3;
  if (r.platformId == 0 && format == 4) return 2;
  return format == 0 ? 1 : 0;
}

// Fills the map from one subtable. A sound subtable names each code point
// once; ranges of a damaged one may overlap without end, so reading stops once
// the subtable has produced as many entries as there are code points it can
// name.
class CmapFiller {
 public:
  CmapFiller(Font& font, std::int64_t limit) : font_(font), left_(limit) {}
  // How many of n further entries may still be produced.
  std::int64_t allow(std::int64_t n) {
    // With 10 left, allow(25) grants 10 and every later call 0. The argument must not be negative,
    // as that would raise the budget; callers skip reversed ranges first.
    const std::int64_t allowed = std::min(n, left_);
    left_ -= allowed;
    return allowed;
  }
  bool exhausted() const { return left_ == 0; }
  void enter(std::int64_t codePoint, std::int64_t glyph) { font_.cmap[codePoint] = glyph; }

 private:
  Font& font_;
  std::int64_t left_;
};

void readFormat0(Font& font, std::int64_t s) {
  // The glyph ids follow a 6-byte header, one byte for each code from 0 to 255.
  ByteReader in = fontReaderAt(font, s + 6);
  for (std::int64_t cp = 0; cp < 256; ++cp) {
    const std::int64_t glyph = in.u8();
    if (glyph != 0) font.cmap[cp] = glyph;
  }
}

void readFormat4(Font& font, std::int64_t s) {
  const std::int64_t segCountX2 = readU16(font, s + 6);
  // Four parallel arrays of 16-bit values, with a 2-byte pad after the end codes, hence 16 and not
  // 14. For s = 0 and four segments (segCountX2 = 8) they begin at 14, 24, 32 and 40.
  const std::int64_t endCodes = s + 14, startCodes = s + 16 + segCountX2;
  const std::int64_t idDeltas = startCodes + segCountX2, idRangeOffsets = idDeltas + segCountX2;
  const auto dataSize = static_cast<std::int64_t>(font.data->size());
  CmapFiller filler(font, 65536);
  for (std::int64_t i = 0; i < segCountX2 / 2 && !filler.exhausted(); ++i) {
    const std::int64_t end = readU16(font, endCodes + 2 * i);
    const std::int64_t start = readU16(font, startCodes + 2 * i);
    const std::int64_t delta = readU16(font, idDeltas + 2 * i);
    const std::int64_t rangeOffsetAt = idRangeOffsets + 2 * i;
    const std::int64_t rangeOffset = readU16(font, rangeOffsetAt);
    if (end < start) continue;
    // When the budget grants nothing, last is start - 1 and the loop below does not run.
    const std::int64_t last = start + filler.allow(end - start + 1) - 1;
    // 0xFFFF is skipped because the table's closing segment uses it as an end mark, not as a
    // character.
    for (std::int64_t cp = start; cp <= last && cp != 0xFFFF; ++cp) {
      std::int64_t glyph = 0;
      if (rangeOffset == 0) {
        // The delta is added modulo 65536, so negative ones work unsigned: 0x41 + 0xFFE3 =
        // 0x10024, which becomes glyph 0x24.
        glyph = (cp + delta) & 0xFFFF;
      } else {
        // The range offset counts bytes from its own place in the array. An offset of 8 stored at
        // 40 puts the glyph of the segment's fourth code at 40 + 8 + 6 = 54.
        const std::int64_t entry = rangeOffsetAt + rangeOffset + 2 * (cp - start);
        const std::int64_t g = entry + 1 < dataSize ? readU16(font, entry) : 0;
        // The delta applies only to a non-zero entry; 0 means no glyph and must stay 0.
        if (g != 0) glyph = (g + delta) & 0xFFFF;
      }
      if (glyph != 0) filler.enter(cp, glyph);
    }
  }
}

// Formats 6 and 10: a run of 16-bit glyph ids from a first code point; reading
// stops at the first entry that reaches past the data.
void readTrimmedArray(Font& font, std::int64_t firstCode, std::int64_t count, std::int64_t at) {
  const auto dataSize = static_cast<std::int64_t>(font.data->size());
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t entry = at + 2 * i;
    if (entry + 1 >= dataSize) break;
    const std::int64_t glyph = readU16(font, entry);
    const std::int64_t cp = firstCode + i;
    if (glyph != 0 && cp <= kMaxCodePoint) font.cmap[cp] = glyph;
  }
}

struct CmapGroup {
  std::int64_t startCharCode = 0, endCharCode = 0, glyph = 0;
};
CmapGroup readCmapGroup(ByteReader& in) {
  CmapGroup g;
  g.startCharCode = in.u32be();
  g.endCharCode = in.u32be();
  g.glyph = in.u32be();
  return g;
}

// Formats 12 (consecutive glyphs) and 13 (one glyph per group).
void readGroups(Font& font, std::int64_t s, bool manyToOne) {
  const std::int64_t numGroups = readU32(font, s + 12);
  const auto dataSize = static_cast<std::int64_t>(font.data->size());
  // Room for the code points of the groups in the data, at most the limit.
  std::int64_t entries = 0;
  for (std::int64_t j = 0; j < numGroups && entries <= kMaxCodePoint; ++j) {
    const std::int64_t at = s + 16 + 12 * j;
    if (at + 12 > dataSize) break;
    const std::int64_t span = readU32(font, at + 4) - readU32(font, at);
    // Counts only spans that the filling loop below accepts too, so reversed or oversized groups
    // reserve nothing.
    if (span >= 0 && span <= kMaxGroupSpan) entries += span + 1;
  }
  font.cmap.reserve(static_cast<std::size_t>(std::min(entries, kMaxCodePoint + 1)));
  CmapFiller filler(font, kMaxCodePoint + 1);
  for (std::int64_t j = 0; j < numGroups && !filler.exhausted(); ++j) {
    const std::int64_t at = s + 16 + 12 * j;
    if (manyToOne && at + 12 > dataSize) break;
    ByteReader in = fontReaderAt(font, at);
    const CmapGroup group = readCmapGroup(in);
    // An oversized group is skipped whole, not shortened.
    if (group.endCharCode - group.startCharCode > kMaxGroupSpan) continue;
    if (manyToOne && group.glyph == 0) continue;
    // A group from 0x10FFF0 to 0x110010 is cut to its 16 valid codes. The next test drops reversed
    // groups and those that start beyond the last code point.
    const std::int64_t last = std::min(group.endCharCode, kMaxCodePoint);
    if (last < group.startCharCode) continue;
    // One past the last code, unlike last in readFormat4.
    const std::int64_t end = group.startCharCode + filler.allow(last - group.startCharCode + 1);
    for (std::int64_t cp = group.startCharCode; cp < end; ++cp) {
      // For a group starting at 0x41 with glyph 36, code 0x43 gets glyph 38 in format 12 and 36 in
      // format 13.
      filler.enter(cp, manyToOne ? group.glyph : group.glyph + (cp - group.startCharCode));
    }
  }
}

void readSubtable(Font& font, std::int64_t s, std::int64_t format) {
  switch (format) {
    case 0:
      readFormat0(font, s);
      break;
    case 4:
      readFormat4(font, s);
      break;
    case 6:
      readTrimmedArray(font, readU16(font, s + 6), readU16(font, s + 8), s + 10);
      break;
    case 10:
      // Format 10 keeps its first code and count as 32-bit values, so they sit further in than the
      // 16-bit ones of format 6. The cap bounds the loop whatever count is stored.
      readTrimmedArray(font, readU32(font, s + 12), std::min(readU32(font, s + 16), kMaxGroupSpan),
                       s + 20);
      break;
    case 12:
      readGroups(font, s, false);
      break;
    case 13:
      readGroups(font, s, true);
      break;
    default:
      break;  // 2, 8, 14 and unknown formats map nothing
  }
}

// Symbol fonts map their characters at U+F020 to U+F0FF; text asks for them
// at U+0020 to U+00FF.
void addSymbolAliases(Font& font) {
  for (std::int64_t cp = 32; cp <= 255; ++cp) {
    // A code the font maps itself keeps its glyph; aliases only fill gaps.
    if (font.cmap.contains(cp)) continue;
    if (const std::int64_t* glyph = font.cmap.find(cp + 0xF000)) font.cmap[cp] = *glyph;
  }
}

}  // namespace

void readCmap(Font& font) {
  if (!hasTable(font, "cmap")) return;
  const std::int64_t c = tableRange(font, "cmap").offset;
  const std::int64_t numTables = readU16(font, c + 2);
  if (numTables == 0) return;
  ByteReader in = fontReaderAt(font, c + 4);
  EncodingRecord best;
  std::int64_t bestFormat = 0;
  // Below the lowest score, so the first record is taken even at 0. A symbol subtable in format 4
  // gets in this way.
  int bestScore = -1;
  for (std::int64_t i = 0; i < numTables; ++i) {
    const EncodingRecord record = readEncodingRecord(in);
    // Record offsets count from the start of the cmap table, not of the file.
    const std::int64_t format = readU16(font, c + record.offset);
    const int score = subtableScore(record, format);
    // On equal scores the earlier record stays.
    if (score > bestScore) {
      best = record;
      bestFormat = format;
      bestScore = score;
    }
  }
  readSubtable(font, c + best.offset, bestFormat);
  if (best.platformId == 3 && best.encodingId == 0) addSymbolAliases(font);
}

}  // namespace torlen
