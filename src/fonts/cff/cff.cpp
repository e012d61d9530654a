/*
 * Parses a CFF or CFF2 table into a reader holding the byte ranges of charstrings and subroutines,
 * the font dict of each glyph and the data that blends need; the charstrings themselves are not
 * interpreted here. parseCff drives the work: header, Top DICT, global subroutines, variation
 * store, charstrings, font dicts with their Private DICTs, then the glyph-to-font-dict map.
 * Positions are absolute in the font data, and reads go through a cursor confined to the table
 * that raises CffError beyond it. A cache that lives for one parse shares INDEXes and Private
 * DICTs named more than once.
 */
#include "fonts/cff/cff.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <string>

#include "base/byte_reader.h"
#include "fonts/cff/cff_steps.h"

namespace torlen {

CffError::CffError(std::string_view reason) : ValueError("CFF: " + std::string(reason)) {}

// Also handed to ByteReader as its failure handler, so a short read surfaces as the same error
// type.
void cffFail(std::string_view reason) { throw CffError(reason); }

namespace {

// A cursor at an absolute position that reads only inside the table.
ByteReader tableReader(const CffReader& reader, std::int64_t position) {
  // Must come before the subtraction below, where a negative difference would become a huge
  // unsigned offset.
  if (position < reader.tableStart) cffFail("read past the table");
  const auto start = static_cast<std::size_t>(reader.tableStart);
  const auto length = static_cast<std::size_t>(reader.tableEnd - reader.tableStart);
  ByteReader in(std::span<const std::uint8_t>(*reader.data).subspan(start, length), cffFail,
                "read past the table");
  in.seek(static_cast<std::size_t>(position - reader.tableStart));
  return in;
}

std::int64_t readByte(const CffReader& reader, std::int64_t position) {
  return tableReader(reader, position).u8();
}

// The CFF header: major version and header size; the minor version and the
// "CFF " offSize byte are not used.
struct CffHeader {
  int major = 0;
  std::int64_t hdrSize = 0;
};
CffHeader readCffHeader(ByteReader& in) {
  CffHeader header;
  header.major = in.u8();
  in.skip(1);
  header.hdrSize = in.u8();
  return header;
}

// Operand bytes of a DICT (32 to 254 and 28, 29); b0 already read.
double readDictInteger(ByteReader& in, int b0) {
  if (b0 == 28) return in.i16be();
  if (b0 == 29) return in.i32be();
  if (b0 <= 246) return b0 - 139;
  if (b0 <= 250) return (b0 - 247) * 256 + in.u8() + 108;
  return -(b0 - 251) * 256 - in.u8() - 108;
}

// Applies a CFF2 blend to the operands: the n default values stay, their
// deltas go.
void blendOperands(std::vector<double>& operands, std::int64_t regions) {
  if (operands.empty()) cffFail("blend without a count");
  const std::int64_t n = operandToInt(operands.back());
  operands.pop_back();
  const auto remaining = static_cast<std::int64_t>(operands.size());
  // Dividing instead of multiplying n by the regions avoids overflow, as n may be as large as
  // 2^62.
  if (n < 0 || n > remaining / (regions + 1)) cffFail("bad blend");
  operands.resize(static_cast<std::size_t>(remaining - n * regions));
}

// The first entry with the operator counts. An entry without operands is treated like a missing
// one.
std::int64_t firstOperand(const CffDict& dict, int op, std::int64_t absent) {
  for (const CffDictEntry& entry : dict) {
    if (entry.op == op) return entry.operands.empty() ? absent : operandToInt(entry.operands[0]);
  }
  return absent;
}

// Font dict of every glyph. Ranges of a damaged FDSelect may overlap or run
// backwards; the last range that covers a glyph names its font dict, as when
// the ranges are applied in order. Filling from the last range back and
// skipping glyphs already set keeps the work linear in glyphs plus ranges.
struct FdRange {
  // Covers glyphs from first up to but not including next.
  std::int64_t first = 0, next = 0, fd = 0;
};
std::vector<std::uint16_t> fillFdSelect(const std::vector<FdRange>& ranges, std::int64_t nGlyphs) {
  std::vector<std::uint16_t> fdSelect(static_cast<std::size_t>(nGlyphs), 0);
  // nextUnset[g] == g marks a glyph without a font dict yet; otherwise it points towards a later
  // candidate. The extra slot at nGlyphs is never filled, so each search ends there at the latest.
  std::vector<std::int64_t> nextUnset(static_cast<std::size_t>(nGlyphs) + 1);
  std::iota(nextUnset.begin(), nextUnset.end(), std::int64_t{0});
  auto findUnset = [&](std::int64_t g) {
    while (nextUnset[g] != g) {
      // Shortens the chain while walking it, so that later searches skip long filled runs.
      nextUnset[g] = nextUnset[nextUnset[g]];
      g = nextUnset[g];
    }
    return g;
  };
  // For 5 glyphs with ranges 0 to 3 as dict 1 and 2 to 5 as dict 2, the second range fills glyphs
  // 2 to 4 first. The first then sets 0 and 1, and its next search lands on 5, past its end. The
  // result is 1, 1, 2, 2, 2; a glyph in no range keeps 0.
  for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) {
    const std::int64_t lo = std::clamp<std::int64_t>(r->first, 0, nGlyphs);
    const std::int64_t hi = std::min(nGlyphs, r->next);
    for (std::int64_t g = findUnset(lo); g < hi; g = g + 1 < hi ? findUnset(g + 1) : hi) {
      fdSelect[g] = static_cast<std::uint16_t>(r->fd);
      nextUnset[g] = g + 1;
    }
  }
  return fdSelect;
}

std::vector<std::uint16_t> readFdSelect(const CffReader& reader, std::int64_t at,
                                        std::int64_t nGlyphs) {
  const std::int64_t format = readByte(reader, at);
  std::vector<FdRange> ranges;
  // Format 0 is one byte per glyph, so it needs no ranges.
  if (format == 0) {
    std::vector<std::uint16_t> fdSelect(static_cast<std::size_t>(nGlyphs));
    ByteReader in = tableReader(reader, at + 1);
    for (auto& fd : fdSelect) fd = in.u8();
    return fdSelect;
  } else if (format == 3) {
    const std::int64_t nRanges = readCard16(reader, at + 1);
    for (std::int64_t r = 0; r < nRanges; ++r) {
      const std::int64_t record = at + 3 + 3 * r;
      // A record is a 16-bit first glyph and a dict byte. The range's end is the first glyph of
      // the following record, 3 bytes on; after the last record a closing glyph number stands in
      // that place.
      ranges.push_back({readCard16(reader, record), readCard16(reader, record + 3),
                        readByte(reader, record + 2)});
    }
  } else if (format == 4) {
    const std::int64_t nRanges = readCard32(reader, at + 1);
    for (std::int64_t r = 0; r < nRanges; ++r) {
      const std::int64_t record = at + 5 + 6 * r;
      // The same layout with wider fields: 32-bit glyph numbers and a 16-bit dict make records of
      // 6 bytes.
      ranges.push_back({readCard32(reader, record), readCard32(reader, record + 6),
                        readCard16(reader, record + 4)});
    }
  } else {
    cffFail("unknown FDSelect format " + std::to_string(format));
  }
  return fillFdSelect(ranges, nGlyphs);
}

// The region count of every ItemVariationData of the CFF2 variation store at
// v; the region list and the deltas are not needed for the default instance.
std::vector<std::int64_t> readRegionCounts(const CffReader& reader, std::int64_t v) {
  const std::int64_t store = v + 2;  // after the 16-bit length
  // The store begins with a 16-bit format and a 32-bit region list offset, which puts the data
  // count at 6 and the offsets from 8. Those offsets count from the store, not from its length
  // field.
  const std::int64_t dataCount = readCard16(reader, store + 6);
  std::vector<std::int64_t> counts;
  for (std::int64_t i = 0; i < dataCount; ++i) {
    const std::int64_t offset = readCard32(reader, store + 8 + 4 * i);
    // The region count follows two 16-bit fields of the ItemVariationData.
    counts.push_back(readCard16(reader, store + offset + 4));
  }
  return counts;
}

double fontMatrixScale(const CffDict& topDict, std::int64_t unitsPerEm) {
  const std::vector<double> matrix = dictOperands(topDict, kCffFontMatrix);
  // A missing, short or degenerate matrix leaves outlines unscaled.
  if (matrix.size() < 4 || matrix[0] == 0 || unitsPerEm <= 0) return 1;
  // Brings charstring units to the font's units per em: 0.001 with 1000 units gives 1, with 2048
  // units 2.048. The tolerance below absorbs rounding in the decimal matrix value.
  const double scale = static_cast<double>(unitsPerEm) * matrix[0];
  // A scale that is not a number would make every point infinite.
  if (!std::isfinite(scale) || std::abs(scale - 1) <= 1e-6) return 1;
  return scale;
}

}  // namespace

// Converting a double outside the integer's range is undefined, so the value is clamped first. The
// limit of 2^62 leaves room to add a table position to the result.
std::int64_t operandToInt(double value) {
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  if (std::isnan(value)) return 0;
  return static_cast<std::int64_t>(std::clamp(value, -kLimit, kLimit));
}

std::int64_t readCard16(const CffReader& reader, std::int64_t position) {
  return tableReader(reader, position).u16be();
}

std::int64_t readCard32(const CffReader& reader, std::int64_t position) {
  const std::int64_t value = tableReader(reader, position).u32be();
  // No count or offset in a table can exceed its end, and rejecting larger ones here keeps the
  // callers' position arithmetic small.
  if (value > reader.tableEnd) cffFail("offset out of range");
  return value;
}

// Big-endian, as elsewhere in the table: bytes 1 and 2 with size 2 give 258.
std::int64_t readOffset(const CffReader& reader, std::int64_t position, int size) {
  ByteReader in = tableReader(reader, position);
  std::int64_t value = 0;
  for (int i = 0; i < size; ++i) value = (value << 8) | in.u8();
  return value;
}

CffIndex readIndex(const CffReader& reader, std::int64_t position, bool isCff2) {
  const std::int64_t countSize = isCff2 ? 4 : 2;
  const std::int64_t count = isCff2 ? readCard32(reader, position) : readCard16(reader, position);
  CffIndex index;
  // An empty INDEX is just its count, with no offset size byte or offsets after it.
  if (count == 0) {
    index.next = position + countSize;
    return index;
  }
  if (isCff2 && count > 1'000'000) cffFail("index too large");
  const std::int64_t offSizeAt = position + countSize;
  const int offSize = static_cast<int>(readByte(reader, offSizeAt));
  if (offSize == 0 || offSize > 4) cffFail("bad offset size");
  // count is at most 2^32 here and offSize 4: no overflow.
  const std::int64_t base = offSizeAt + (count + 1) * offSize;
  ByteReader in = tableReader(reader, offSizeAt + 1);
  auto nextOffset = [&] {
    std::int64_t value = 0;
    for (int i = 0; i < offSize; ++i) value = (value << 8) | in.u8();
    return value;
  };
  // Every offset lies inside the table, so the reserve stays below its size.
  index.items.reserve(
      static_cast<std::size_t>(std::min(count, (reader.tableEnd - offSizeAt) / offSize + 1)));
  // Offsets count from the byte before the data, which is base. For a CFF INDEX at 100 with 2
  // items and 1-byte offsets, the size byte is at 102, the offsets at 103 to 105 and base is 105.
  // Offsets 1, 4 and 6 then give items 106 to 109 and 109 to 111, and next is 111.
  std::int64_t previous = nextOffset();
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t offset = nextOffset();
    // Equal offsets are allowed and make an empty item. Checking each end against the table covers
    // the starts too, since offsets never fall.
    if (offset < previous || base + offset > reader.tableEnd) cffFail("bad index offsets");
    index.items.push_back({base + previous, base + offset});
    previous = offset;
  }
  index.next = base + previous;
  return index;
}

// Keyed by position alone, which is enough because one cache serves one table of one format.
const CachedCffIndex& sharedIndex(const CffReader& reader, CffTableCache& cache,
                                  std::int64_t position) {
  auto found = cache.indexes.find(position);
  if (found != cache.indexes.end()) return found->second;
  CffIndex index = readIndex(reader, position, reader.isCff2);
  // Each item of a sound table needs an offset byte of its own.
  cache.itemsRead += static_cast<std::int64_t>(index.items.size());
  // The total runs over distinct positions, so many overlapping INDEXes cannot multiply the memory
  // used: a table of 10,000 bytes yields at most 10,000 items altogether.
  if (cache.itemsRead > reader.tableEnd - reader.tableStart) cffFail("index too large");
  // The ranges move into shared, constant storage, so font dicts naming the same subroutines hold
  // one list, which also outlives the cache.
  CachedCffIndex entry{std::make_shared<const CffRanges>(std::move(index.items)), index.next};
  return cache.indexes.emplace(position, std::move(entry)).first->second;
}

// Expects position just after the byte 30 and leaves it after the last byte read. Bytes E2 A2 5F
// spell -2.25: nibble 14 is the minus sign, 10 the point and 15 the end.
double readDictReal(const CffReader& reader, std::int64_t& position, std::int64_t end) {
  static constexpr const char* kNibbles[16] = {"0", "1", "2", "3", "4",  "5", "6", "7",
                                               "8", "9", ".", "E", "E-", "",  "-", ""};
  std::string text;
  bool done = false;
  while (!done && position < end) {
    const std::int64_t b = readByte(reader, position++);
    for (std::int64_t nibble : {b >> 4, b & 15}) {
      if (nibble == 15) {
        done = true;
        break;
      }
      text += kNibbles[nibble];
    }
  }
  double value = 0;
  const char* last = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), last, value);
  // Text that is empty, malformed or out of range counts as 0 and does not fail the font.
  return error == std::errc() && stop == last ? value : 0;
}

CffDict parseDict(const CffReader& reader, std::int64_t start, std::int64_t end,
                  const RegionsFor& regionsFor) {
  CffDict dict;
  // Operands gather here until an operator takes them.
  std::vector<double> operands;
  std::int64_t vsindex = 0;
  std::int64_t position = start;
  while (position < end) {
    ByteReader in = tableReader(reader, position);
    const int b0 = in.u8();
    if (b0 <= 27) {
      // Byte 12 introduces a two-byte operator, numbered from 1200: 12 then 36 becomes 1236, clear
      // of the one-byte operators.
      const int op = b0 == 12 ? 1200 + in.u8() : b0;
      position = reader.tableStart + static_cast<std::int64_t>(in.position());
      if (reader.isCff2 && op == kCffBlend) {
        blendOperands(operands, regionsFor ? regionsFor(vsindex) : 0);
        // The blended values are operands of the operator still to come, so they must not be
        // cleared.
        continue;
      }
      if (reader.isCff2 && op == kCffVsindex && !operands.empty()) {
        // Takes effect for the blends that follow it in this DICT. The operator is still recorded
        // below, since readPrivateDict looks it up.
        vsindex = operandToInt(operands.back());
      }
      dict.push_back({op, operands});
      operands.clear();
    } else if (b0 == 30) {
      position += 1;
      operands.push_back(readDictReal(reader, position, end));
    } else if (b0 == 31 || b0 == 255) {
      // Reserved bytes are passed over and the operands so far are kept.
      position += 1;
    } else {
      operands.push_back(readDictInteger(in, b0));
      position = reader.tableStart + static_cast<std::int64_t>(in.position());
    }
  }
  // Operands left without an operator are dropped.
  return dict;
}

// Returns the first match. An absent operator and one without operands both give an empty list.
std::vector<double> dictOperands(const CffDict& dict, int op) {
  for (const CffDictEntry& entry : dict) {
    if (entry.op == op) return entry.operands;
  }
  return {};
}

SharedCffRanges readLocalSubrs(const CffReader& reader, const CffDict& privateDict,
                               std::int64_t privateStart, CffTableCache& cache) {
  // The Subrs offset counts from the start of the Private DICT, unlike the other offsets here,
  // which count from the table.
  const std::int64_t subrs = firstOperand(privateDict, kCffSubrs, 0);
  if (subrs <= 0) return std::make_shared<const CffRanges>();
  return sharedIndex(reader, cache, privateStart + subrs).items;
}

CffPrivateDict readPrivateDict(const CffReader& reader, const CffDict& dict,
                               const RegionsFor& regionsFor, CffTableCache& cache) {
  const std::vector<double> location = dictOperands(dict, kCffPrivate);
  // Stands in for a Private DICT that is absent or lies outside the table: no local subroutines
  // and variation data 0. The font still loads.
  CffPrivateDict none{std::make_shared<const CffRanges>(), 0};
  if (location.size() < 2) return none;
  // The operator's operands are the size first, then the offset.
  const std::int64_t size = operandToInt(location[0]);
  const std::int64_t privateStart = reader.tableStart + operandToInt(location[1]);
  if (privateStart < reader.tableStart || size <= 0 || privateStart + size > reader.tableEnd) {
    return none;
  }
  // Many font dicts may name one Private DICT: it is parsed once.
  const std::pair<std::int64_t, std::int64_t> key{privateStart, size};
  auto found = cache.privateDicts.find(key);
  if (found != cache.privateDicts.end()) return found->second;
  const CffDict privateDict = parseDict(reader, privateStart, privateStart + size, regionsFor);
  CffPrivateDict result{readLocalSubrs(reader, privateDict, privateStart, cache),
                        firstOperand(privateDict, kCffVsindex, 0)};
  return cache.privateDicts.emplace(key, result).first->second;
}

std::int64_t regionCountFor(const CffReader& reader, std::int64_t vsindex) {
  // An unknown index counts as no regions, so a blend then removes just its count operand.
  if (vsindex < 0 || vsindex >= static_cast<std::int64_t>(reader.regionCounts.size())) return 0;
  return reader.regionCounts[static_cast<std::size_t>(vsindex)];
}

CffReaderPtr parseCff(std::shared_ptr<const Bytes> data, std::int64_t tableOffset,
                      std::int64_t tableLength, bool isCff2, std::int64_t unitsPerEm) {
  auto reader = std::make_shared<CffReader>();
  // Taken before the pointer is moved into the reader.
  const auto dataLength = static_cast<std::int64_t>(data->size());
  reader->data = std::move(data);
  reader->isCff2 = isCff2;
  reader->tableStart = tableOffset;
  // A table said to run past the data is cut at the data's end.
  reader->tableEnd = std::min(dataLength, tableOffset + tableLength);
  if (tableOffset < 0 || reader->tableEnd - reader->tableStart < 4) cffFail("table too short");
  CffReader& r = *reader;

  ByteReader headerIn = tableReader(r, r.tableStart);
  const CffHeader header = readCffHeader(headerIn);
  if (header.major != (isCff2 ? 2 : 1)) {
    cffFail("unexpected version " + std::to_string(header.major));
  }
  // Holds what was read for the length of this call; lists the reader keeps are shared pointers
  // and survive it.
  CffTableCache cache;
  CffDict topDict;
  std::int64_t globalSubrsAt = 0;
  // In CFF the Name, Top DICT, String and Global Subr INDEXes follow one another, so each is found
  // by reading the one before it. The first Top DICT is the one used.
  if (!isCff2) {
    const CachedCffIndex& names = sharedIndex(r, cache, r.tableStart + header.hdrSize);
    const CachedCffIndex& topDicts = sharedIndex(r, cache, names.next);
    if (topDicts.items->empty()) cffFail("no top dict");
    const CffRange top = topDicts.items->front();
    topDict = parseDict(r, top.start, top.end, {});
    globalSubrsAt = sharedIndex(r, cache, topDicts.next).next;  // after the String INDEX
  } else {
    // CFF2 has a single Top DICT straight after the header, its length in the two bytes at 3, and
    // the global subroutines follow it.
    const std::int64_t topDictLength = readCard16(r, r.tableStart + 3);
    const std::int64_t topStart = r.tableStart + header.hdrSize;
    topDict = parseDict(r, topStart, topStart + topDictLength, {});
    globalSubrsAt = topStart + topDictLength;
  }
  r.globalSubrs = sharedIndex(r, cache, globalSubrsAt).items;

  if (isCff2) {
    const std::int64_t vstore = firstOperand(topDict, kCffVstore, 0);
    // Has to precede the font and Private DICTs, whose blends ask for these counts.
    if (vstore > 0) r.regionCounts = readRegionCounts(r, r.tableStart + vstore);
  }
  const RegionsFor regionsFor = [&r](std::int64_t vsindex) { return regionCountFor(r, vsindex); };
  r.scale = fontMatrixScale(topDict, unitsPerEm);

  // Without this check the fallback offset 0 would read the table's header as an INDEX.
  if (dictOperands(topDict, kCffCharStrings).empty()) cffFail("no charstrings");
  r.charStrings =
      sharedIndex(r, cache, r.tableStart + firstOperand(topDict, kCffCharStrings, 0)).items;

  const std::vector<double> fdArray = dictOperands(topDict, kCffFdArray);
  // A font without an FDArray has one Private DICT, named by the Top DICT, and it becomes font
  // dict 0.
  if (fdArray.empty()) {
    const CffPrivateDict only = readPrivateDict(r, topDict, regionsFor, cache);
    r.fdLocalSubrs.push_back(only.localSubrs);
    r.fdVsindex.push_back(only.vsindex);
  } else {
    const SharedCffRanges fontDicts =
        sharedIndex(r, cache, r.tableStart + operandToInt(fdArray[0])).items;
    r.fdLocalSubrs.reserve(fontDicts->size());
    r.fdVsindex.reserve(fontDicts->size());
    // The two lists run in parallel, indexed by font dict. A dict without a usable Private DICT
    // still adds an entry to both, or later dicts would shift.
    for (const CffRange& item : *fontDicts) {
      const CffDict fontDict = parseDict(r, item.start, item.end, regionsFor);
      const CffPrivateDict fd = readPrivateDict(r, fontDict, regionsFor, cache);
      r.fdLocalSubrs.push_back(fd.localSubrs);
      r.fdVsindex.push_back(fd.vsindex);
    }
  }

  const std::vector<double> fdSelect = dictOperands(topDict, kCffFdSelect);
  // With fewer than two font dicts there is nothing to choose, and fdSelect is not read.
  if (!fdSelect.empty() && r.fdLocalSubrs.size() >= 2) {
    r.fdSelect = readFdSelect(r, r.tableStart + operandToInt(fdSelect[0]),
                              static_cast<std::int64_t>(r.charStrings->size()));
  }
  return reader;
}

std::int64_t charstringCount(const CffReader& reader) {
  return static_cast<std::int64_t>(reader.charStrings->size());
}

}  // namespace torlen
