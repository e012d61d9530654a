// A TrueType font program cut down to the glyphs a document shows. Glyph ids never move: a
// dropped glyph keeps its place with an empty outline, so the writer that embeds the subset
// can use the source face's ids, advances and units per em unchanged.

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "fonts/ttf/sfnt_tables.h"
#include "fonts/ttf/ttf.h"
#include "fonts/ttf/ttf_steps.h"

namespace torlen {
namespace {

// Byte offsets into head: the four-byte checksum adjustment, then the two-byte loca format.
constexpr std::size_t kHeadAdjustmentAt = 8;
constexpr std::size_t kHeadLocFormatAt = 50;
constexpr std::uint32_t kSfntVersion = 0x00010000;
constexpr std::uint32_t kChecksumMagic = 0xB1B0AFBA;

struct SubsetTable {
  std::string tag;
  Bytes bytes;
};

// True only for a non-empty range that lies wholly in the font's data, so the (0, 0) of an absent
// table fails. Comparing length with size - offset avoids the overflow that offset + length could
// hit, and offset <= size, tested first, keeps that difference from going negative.
bool insideData(const Font& font, TableRange range) {
  const auto size = static_cast<std::int64_t>(fontData(font).size());
  return range.length > 0 && range.offset >= 0 && range.offset <= size &&
         range.length <= size - range.offset;
}

// The range must have passed insideData, since subspan does no checking of its own here.
Bytes copyRange(const Font& font, TableRange range) {
  const auto data = fontData(font).subspan(static_cast<std::size_t>(range.offset),
                                           static_cast<std::size_t>(range.length));
  return {data.begin(), data.end()};
}

void padTo4(Bytes& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

// The head table with its checksum adjustment cleared and long loca offsets named.
Bytes subsetHead(const Font& font) {
  const TableRange range = tableRange(font, "head");
  if (range.length < kHeadSize || !insideData(font, range))
    throw ValueError("damaged font file (head)");
  Bytes head = copyRange(font, range);
  // The adjustment must be zero while both head's own checksum and the whole file's sum are taken;
  // subsetTrueType fills it in last.
  std::fill_n(head.begin() + kHeadAdjustmentAt, 4, std::uint8_t{0});
  // Big-endian 1 selects 32-bit loca offsets, the form subsetGlyphs writes whatever the source
  // face used.
  head[kHeadLocFormatAt] = 0;
  head[kHeadLocFormatAt + 1] = 1;
  return head;
}

// loca (long) and glyf: kept glyphs' bytes, each padded to 4, every other glyph empty.
std::pair<Bytes, Bytes> subsetGlyphs(const Font& font, const std::vector<std::int64_t>& keep) {
  // A set makes the test for each glyph id cheap, as the loop visits the whole numbering and not
  // just the kept ids.
  const std::unordered_set<std::int64_t> kept(keep.begin(), keep.end());
  const std::int64_t count = glyphCount(font);
  Bytes loca, glyf;
  loca.reserve(static_cast<std::size_t>(count + 1) * 4);
  for (std::int64_t id = 0; id < count; ++id) {
    // The offset is recorded before the glyph is copied, and a glyph's length is the gap to the
    // next entry. If glyph 0 has 10 bytes, padded to 12, and glyph 1 is dropped, loca starts 0,
    // 12, 12.
    appendU32(loca, static_cast<std::uint32_t>(glyf.size()));
    if (!kept.contains(id)) continue;
    const TableRange range = glyphRange(font, id);
    if (!insideData(font, range)) continue;
    const auto bytes = fontData(font).subspan(static_cast<std::size_t>(range.offset),
                                              static_cast<std::size_t>(range.length));
    glyf.insert(glyf.end(), bytes.begin(), bytes.end());
    padTo4(glyf);
  }
  // One entry beyond the last glyph closes its range, hence count + 1 entries.
  appendU32(loca, static_cast<std::uint32_t>(glyf.size()));
  return {std::move(loca), std::move(glyf)};
}

}  // namespace

std::uint32_t tableChecksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  std::size_t i = 0;
  // Unsigned addition wraps modulo 2^32, as the sfnt checksum expects.
  for (; i + 4 <= bytes.size(); i += 4) sum += loadU32be(bytes.data() + i);
  if (i < bytes.size()) {
    // One to three bytes left over fill the high end of a last word: 00 00 00 01 80 sums to 1 +
    // 0x80000000 = 0x80000001.
    std::uint8_t last[4] = {0, 0, 0, 0};
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.end(), last);
    sum += loadU32be(last);
  }
  return sum;
}

std::vector<std::int64_t> glyphClosure(const Font& font, std::span<const std::int64_t> glyphIds) {
  const std::int64_t count = glyphCount(font);
  // An explicit stack instead of recursion, so deeply nested composites cannot exhaust the call
  // stack.
  std::vector<std::int64_t> stack{0};
  stack.insert(stack.end(), glyphIds.begin(), glyphIds.end());
  std::unordered_set<std::int64_t> keep;
  while (!stack.empty()) {
    const std::int64_t id = stack.back();
    stack.pop_back();
    // An id already kept is not expanded again, which drops duplicates and ends the loop even when
    // composites name each other in a cycle.
    if (id < 0 || id >= count || !keep.insert(id).second) continue;
    const std::vector<std::int64_t> parts = componentGlyphs(font, id);
    stack.insert(stack.end(), parts.begin(), parts.end());
  }
  std::vector<std::int64_t> sorted(keep.begin(), keep.end());
  // The set has no defined order, so the ascending result comes from this sort.
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

Bytes subsetTrueType(const Font& font, std::span<const std::int64_t> glyphIds) {
  std::vector<SubsetTable> tables;
  tables.push_back({"head", subsetHead(font)});
  for (std::string_view tag : {"hhea", "maxp", "hmtx", "cvt ", "fpgm", "prep"}) {
    const TableRange range = tableRange(font, tag);
    // Optional tables such as "cvt " may be absent and then get no directory record.
    if (insideData(font, range)) tables.push_back({std::string(tag), copyRange(font, range)});
  }
  auto [loca, glyf] = subsetGlyphs(font, glyphClosure(font, glyphIds));
  tables.push_back({"loca", std::move(loca)});
  tables.push_back({"glyf", std::move(glyf)});
  // The table directory has to be in ascending tag order, since readers may search it by
  // bisection. The sort must come before offsets are assigned.
  std::sort(tables.begin(), tables.end(),
            [](const SubsetTable& a, const SubsetTable& b) { return a.tag < b.tag; });

  const auto numTables = static_cast<std::uint16_t>(tables.size());
  // Finds the largest power of two not above numTables and its logarithm. Nine tables give 8 and
  // 3, so searchRange is 128, entrySelector 3 and rangeShift 144 - 128 = 16.
  std::uint16_t power = 1, log2 = 0;
  while (power * 2 <= numTables) {
    power *= 2;
    ++log2;
  }
  Bytes out;
  appendSfntHeader(out, {kSfntVersion, numTables, static_cast<std::uint16_t>(16 * power), log2,
                         static_cast<std::uint16_t>(16 * numTables - 16 * power)});
  // Table data starts right after the directory: 12 + 16 * 9 = 156 for nine tables, a multiple of
  // 4 for any count.
  std::size_t offset = kSfntHeaderSize + kTableRecordSize * tables.size();
  std::size_t headOffset = 0;
  for (const SubsetTable& table : tables) {
    if (table.tag == "head") headOffset = offset;
    appendTableRecord(out,
                      {table.tag, tableChecksum(table.bytes), static_cast<std::uint32_t>(offset),
                       static_cast<std::uint32_t>(table.bytes.size())});
    // The record keeps the unpadded length while the offset moves on by the padded one: 54 bytes
    // of head take up 56. This has to match the padTo4 in the loop below, or the recorded offsets
    // would miss their tables.
    offset += (table.bytes.size() + 3) / 4 * 4;
  }
  out.reserve(offset);
  for (const SubsetTable& table : tables) {
    out.insert(out.end(), table.bytes.begin(), table.bytes.end());
    padTo4(out);
  }
  // The whole file sums to the magic number once the adjustment is in place.
  const std::uint32_t adjustment = kChecksumMagic - tableChecksum(out);
  // Stored big-endian, highest byte first. The head record keeps the checksum taken with these
  // bytes at zero.
  for (int i = 0; i < 4; ++i)
    out[headOffset + kHeadAdjustmentAt + static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(adjustment >> (24 - 8 * i));
  return out;
}

}  // namespace torlen
