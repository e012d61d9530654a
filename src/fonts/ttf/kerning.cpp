/*
 * Loads pair kerning from the kern and GPOS tables and answers lookups for two glyphs. readKern
 * copies pairs into a hash map, while readGposKerning only notes where the pair subtables lie,
 * grouped by lookup; their contents are read when lookupKerning asks for a pair. A single GPOS
 * pair subtable is enough for lookupKerning to ignore the kern map, so the two sources are not
 * added together. GPOS answers are kept in gposKernCache, zeros included, so the subtable lists
 * must not change after the first query unless the cache is emptied too.
 */
#include <bit>

#include "base/errors.h"
#include "fonts/ttf/ttf.h"
#include "fonts/ttf/ttf_steps.h"

namespace torlen {
namespace {

// The left id goes in the high half and the right in the low: 1 and 2 give 0x100000002. An id
// wider than 32 bits would mix the halves.
std::int64_t pairKey(std::int64_t left, std::int64_t right) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(left) << 32 |
                                   static_cast<std::uint64_t>(right));
}

// A kern subtable header (version 0 layout) with the format 0 pair count.
constexpr std::int64_t kKernSubtableHeader = 14;
struct KernSubtableHeader {
  std::int64_t length = 0, coverage = 0, nPairs = 0;
};
// Reads 8 of the 14 header bytes. The other 6 are search aids, which readKern passes by starting a
// second reader at the pairs.
KernSubtableHeader readKernSubtableHeader(ByteReader& in) {
  KernSubtableHeader h;
  in.skip(2);  // version
  h.length = in.u16be();
  h.coverage = in.u16be();
  h.nPairs = in.u16be();
  return h;
}

// Raised inside the GPOS reader, which then drops what it read.
[[noreturn]] void gposFail() { throw ValueError("damaged GPOS table"); }

// Appends each "kern" feature's lookup indices once, in the order met. The
// index arrays of a sound table do not overlap, so more indices than the
// table has 16-bit words means features that point at each other's bytes.
std::vector<std::int64_t> kernLookupIndices(const Font& font, std::int64_t featureList,
                                            std::int64_t budget) {
  std::vector<std::int64_t> indices;
  std::vector<bool> listed(65536, false);
  // Goes through the whole feature list, so the kern features of all scripts and languages are
  // gathered without choosing among them.
  const std::int64_t featureCount = readU16(font, featureList);
  std::int64_t read = 0;
  for (std::int64_t f = 0; f < featureCount; ++f) {
    const std::int64_t record = featureList + 2 + 6 * f;
    if (tagAt(font, record) != "kern") continue;
    const std::int64_t feature = featureList + readU16(font, record + 4);
    const std::int64_t count = readU16(font, feature + 2);
    // Repeated indices count too, and the check comes before they are read, so features that share
    // bytes cannot multiply the work.
    read += count;
    if (read > budget) gposFail();
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t index = readU16(font, feature + 4 + 2 * i);
      if (!listed[index]) indices.push_back(index);
      listed[index] = true;
    }
  }
  return indices;
}

void readKernLookups(Font& font, const TableRange& gpos) {
  const std::int64_t g = gpos.offset, gposEnd = gpos.offset + gpos.length;
  const std::int64_t featureList = g + readU16(font, g + 6);
  const std::int64_t lookupList = g + readU16(font, g + 8);
  // Half the byte length is the number of 16-bit words. It limits the feature indices and, in a
  // separate count, the subtable offsets.
  const std::int64_t budget = gpos.length / 2;
  const std::vector<std::int64_t> indices = kernLookupIndices(font, featureList, budget);
  const std::int64_t lookupCount = readU16(font, lookupList);
  std::int64_t subtablesRead = 0;
  for (std::int64_t index : indices) {
    if (index >= lookupCount) continue;
    const std::int64_t lookup = lookupList + readU16(font, lookupList + 2 + 2 * index);
    const std::int64_t lookupType = readU16(font, lookup);
    const std::int64_t subTableCount = readU16(font, lookup + 4);
    // As with the indices: sound lookups own their subtable offsets.
    subtablesRead += subTableCount;
    if (subtablesRead > budget) gposFail();
    for (std::int64_t i = 0; i < subTableCount; ++i) {
      std::int64_t t = lookup + readU16(font, lookup + 6 + 2 * i);
      std::int64_t type = lookupType;
      // An extension subtable holds the real type and a 32-bit offset from its own start, which
      // reaches further than the 16-bit offsets of the lookup.
      if (lookupType == 9) {  // extension
        type = readU16(font, t + 2);
        t += readU32(font, t + 4);
      }
      if (type != 2 || t + 10 >= gposEnd) continue;
      const std::int64_t posFormat = readU16(font, t);
      if (posFormat == 1 || posFormat == 2) font.gposPairSubtables.push_back(t);
    }
    // Pushed even for a lookup that added nothing: lookups with 2, 0 and 3 pair subtables give the
    // ends 2, 2 and 5. lookupKerning takes each lookup as the range from the previous end up to
    // its own.
    font.gposLookupEnds.push_back(static_cast<std::int64_t>(font.gposPairSubtables.size()));
  }
}

// Binary search over count records of recordSize bytes from at, keyed by the
// 16-bit value at keyOffset; -1 when no record holds the glyph. With ranges,
// a record holds glyphs from its key up to the 16-bit value after it.
std::int64_t findRecord(const Font& font, std::int64_t at, std::int64_t count,
                        std::int64_t recordSize, std::int64_t glyph, bool ranges) {
  // The records must be sorted by glyph. A count of 0 makes hi -1, so the loop is skipped.
  std::int64_t lo = 0, hi = count - 1;
  while (lo <= hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    const std::int64_t record = at + mid * recordSize;
    const std::int64_t first = readU16(font, record);
    const std::int64_t last = ranges ? readU16(font, record + 2) : first;
    if (glyph < first) {
      hi = mid - 1;
    } else if (glyph > last) {
      lo = mid + 1;
    } else {
      return record;
    }
  }
  return -1;
}

}  // namespace

void readKern(Font& font) {
  if (!hasTable(font, "kern")) return;
  const TableRange kern = tableRange(font, "kern");
  const std::int64_t version = readU16(font, kern.offset);
  const std::int64_t nTables = readU16(font, kern.offset + 2);
  if (version != 0 || nTables == 0) return;
  // A sound table holds each pair once: more pairs than its length allows
  // means subtables that overlap.
  const std::int64_t maxPairs = kern.length / 6;
  std::int64_t pairsRead = 0;
  std::int64_t u = kern.offset + 4;
  for (std::int64_t t = 0; t < nTables; ++t) {
    ByteReader in = fontReaderAt(font, u);
    const KernSubtableHeader header = readKernSubtableHeader(in);
    // A shorter length would read this subtable again.
    if (header.length < kKernSubtableHeader) break;
    // The high byte of coverage is the format and its lowest bit marks horizontal kerning;
    // subtables of another kind are stepped over by their length.
    const bool horizontalFormat0 = (header.coverage >> 8) == 0 && (header.coverage & 1) != 0;
    if (horizontalFormat0) {
      ByteReader pairs = fontReaderAt(font, u + kKernSubtableHeader);
      for (std::int64_t p = 0; p < header.nPairs; ++p) {
        // A pair takes six bytes, so a table of 600 bytes allows 100. Passing the limit ends the
        // load but keeps the pairs already entered.
        if (++pairsRead > maxPairs) return;
        const std::int64_t left = pairs.u16be();
        const std::int64_t right = pairs.u16be();
        // A pair met again later replaces the earlier value.
        font.kernPairs[pairKey(left, right)] = pairs.i16be();
      }
    }
    u += header.length;
  }
}

void readGposKerning(Font& font) {
  const TableRange gpos = tableRange(font, "GPOS");
  // The version and three list offsets take ten bytes.
  if (gpos.length < 10) return;
  // A damaged GPOS only costs the font its GPOS kerning.
  try {
    readKernLookups(font, gpos);
    return;
  } catch (const FontRangeError&) {
  } catch (const ValueError&) {}
  // Reached only after an error. Both lists must go together, since the ends index into the
  // subtables; once empty, they send lookupKerning to the kern map.
  font.gposPairSubtables.clear();
  font.gposLookupEnds.clear();
}

std::int64_t valueRecordSize(std::int64_t valueFormat) {
  // Each set bit stands for one 16-bit field: format 0x0005 has two, so 4 bytes.
  return 2 * std::popcount(static_cast<std::uint32_t>(valueFormat & 0xFF));
}

double valueXAdvance(const Font& font, std::int64_t record, std::int64_t valueFormat) {
  if (!(valueFormat & 4)) return 0;
  // X and y placement (1 and 2) are stored before x advance (4): format 5 skips 2 bytes, format 7
  // skips 4.
  const std::int64_t skip = (valueFormat & 1 ? 2 : 0) + (valueFormat & 2 ? 2 : 0);
  return static_cast<double>(readI16(font, record + skip));
}

std::int64_t coverageIndex(const Font& font, std::int64_t coverage, std::int64_t glyph) {
  const std::int64_t format = readU16(font, coverage);
  if (format == 1) {
    const std::int64_t count = readU16(font, coverage + 2);
    const std::int64_t record = findRecord(font, coverage + 4, count, 2, glyph, false);
    return record < 0 ? -1 : (record - coverage - 4) / 2;
  }
  if (format == 2) {
    const std::int64_t count = readU16(font, coverage + 2);
    const std::int64_t record = findRecord(font, coverage + 4, count, 6, glyph, true);
    // A range stores the index of its first glyph: if 10 to 19 starts at index 4, glyph 12 has
    // index 6.
    return record < 0 ? -1 : readU16(font, record + 4) + glyph - readU16(font, record);
  }
  return -1;
}

std::int64_t glyphClass(const Font& font, std::int64_t classDef, std::int64_t glyph) {
  const std::int64_t format = readU16(font, classDef);
  if (format == 1) {
    const std::int64_t startGlyph = readU16(font, classDef + 2);
    const std::int64_t glyphCount = readU16(font, classDef + 4);
    // Glyphs that the table does not list belong to class 0.
    if (glyph < startGlyph || glyph >= startGlyph + glyphCount) return 0;
    return readU16(font, classDef + 6 + 2 * (glyph - startGlyph));
  }
  if (format == 2) {
    const std::int64_t count = readU16(font, classDef + 2);
    const std::int64_t record = findRecord(font, classDef + 4, count, 6, glyph, true);
    return record < 0 ? 0 : readU16(font, record + 4);
  }
  return 0;
}

PairValue pairAdjustment(const Font& font, std::int64_t s, std::int64_t left, std::int64_t right) {
  const std::int64_t posFormat = readU16(font, s);
  const std::int64_t coverage = coverageIndex(font, s + readU16(font, s + 2), left);
  // Coverage lists left glyphs only; the right glyph is matched below, by id in format 1 and by
  // class in format 2.
  if (coverage < 0) return {};
  const std::int64_t valueFormat1 = readU16(font, s + 4), valueFormat2 = readU16(font, s + 6);
  const std::int64_t size1 = valueRecordSize(valueFormat1), size2 = valueRecordSize(valueFormat2);
  if (posFormat == 1) {
    const std::int64_t pairSetCount = readU16(font, s + 8);
    if (coverage >= pairSetCount) return {};
    const std::int64_t pairSet = s + readU16(font, s + 10 + 2 * coverage);
    const std::int64_t count = readU16(font, pairSet);
    // A record is the right glyph id, then both value records, hence the + 2 below. The second
    // value only counts towards the record size; its content is not used.
    const std::int64_t record =
        findRecord(font, pairSet + 2, count, 2 + size1 + size2, right, false);
    if (record < 0) return {};
    return {true, valueXAdvance(font, record + 2, valueFormat1)};
  }
  if (posFormat == 2) {
    const std::int64_t class1 = glyphClass(font, s + readU16(font, s + 8), left);
    const std::int64_t class2 = glyphClass(font, s + readU16(font, s + 10), right);
    const std::int64_t class1Count = readU16(font, s + 12), class2Count = readU16(font, s + 14);
    if (class1 >= class1Count || class2 >= class2Count) return {};
    // The matrix has one row per left class: class1 = 1 and class2 = 2 with 4 columns give cell 1
    // * 4 + 2 = 6.
    const std::int64_t record = s + 16 + (class1 * class2Count + class2) * (size1 + size2);
    // A cell with no advance still counts as found, so it ends the search within its lookup.
    return {true, valueXAdvance(font, record, valueFormat1)};
  }
  return {};
}

// Writes gposKernCache, so concurrent calls on one font need a lock outside. Loading does not read
// the pair data, so a subtable that points outside the font raises FontRangeError here and leaves
// the pair uncached.
double lookupKerning(Font& font, std::int64_t left, std::int64_t right) {
  const std::int64_t key = pairKey(left, right);
  if (font.gposPairSubtables.empty()) {
    const double* value = font.kernPairs.find(key);
    return value ? *value : 0;
  }
  if (const double* cached = font.gposKernCache.find(key)) return *cached;
  double sum = 0;
  std::size_t first = 0;
  for (std::int64_t end : font.gposLookupEnds) {
    // Within one lookup the first subtable that knows the pair wins; the results of different
    // lookups add up.
    for (auto i = first; i < static_cast<std::size_t>(end); ++i) {
      const PairValue value = pairAdjustment(font, font.gposPairSubtables[i], left, right);
      if (value.found) {
        sum += value.xAdvance;
        break;
      }
    }
    first = static_cast<std::size_t>(end);
  }
  font.gposKernCache[key] = sum;
  return sum;
}

}  // namespace torlen
