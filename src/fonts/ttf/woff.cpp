/*
 * Unpacks a WOFF 1.0 container held in memory into a plain sfnt font. The fixed header and the
 * table directory are read first and their sizes checked, then each table is inflated or copied,
 * and last a new header, the table records and the padded table data are written in directory
 * order. The checksums in the records come straight from the directory and are not compared with
 * the data. Damage detected here ends in a ValueError thrown through woffFail.
 */
#include <algorithm>
#include <cstring>

#include "base/byte_reader.h"
#include "base/errors.h"
#include "fonts/ttf/sfnt_tables.h"
#include "fonts/ttf/ttf.h"
#include "imaging/compress/compress.h"

namespace torlen {
namespace {

[[noreturn]] void woffFail(std::string_view text) { throw ValueError(std::string(text)); }

// WOFF 1.0 header fields the conversion needs; length, totalSfntSize,
// versions and the metadata and private blocks are not read.
constexpr std::size_t kWoffHeaderSize = 44, kWoffEntrySize = 20;
struct WoffHeader {
  std::uint32_t flavor = 0;
  std::uint16_t numTables = 0;
};
WoffHeader readWoffHeader(ByteReader& in) {
  WoffHeader h;
  in.skip(4);  // signature
  h.flavor = in.u32be();
  in.skip(4);  // length
  h.numTables = in.u16be();
  in.seek(kWoffHeaderSize);
  return h;
}

struct WoffEntry {
  std::string tag;
  std::uint32_t offset = 0;
  std::uint32_t compLength = 0;
  std::uint32_t origLength = 0;
  std::uint32_t origChecksum = 0;
};
WoffEntry readWoffEntry(ByteReader& in) {
  WoffEntry e;
  e.tag = std::string(in.text(4));
  e.offset = in.u32be();
  e.compLength = in.u32be();
  e.origLength = in.u32be();
  e.origChecksum = in.u32be();
  return e;
}

constexpr std::int64_t kMaxTables = 512;
constexpr std::int64_t kMaxTableLength = std::int64_t{64} << 20;
// Real fonts stay far below; without a total, 512 tables of 64 MiB each
// could ask for 32 GiB.
constexpr std::int64_t kMaxTotalLength = std::int64_t{256} << 20;

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8. Table lengths are capped at 64 MiB
// before they get here, so adding 3 cannot wrap.
std::uint32_t padded(std::uint32_t length) { return (length + 3) & ~std::uint32_t{3}; }

}  // namespace

Bytes woffToSfnt(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kWoffHeaderSize || std::memcmp(bytes.data(), "wOFF", 4) != 0) {
    woffFail("not a WOFF font");
  }
  ByteReader in(bytes, woffFail, "damaged WOFF font");
  const WoffHeader header = readWoffHeader(in);
  const std::int64_t numTables = header.numTables;
  if (numTables < 1 || numTables > kMaxTables || !in.has(kWoffEntrySize * header.numTables)) {
    woffFail("damaged WOFF font");
  }
  std::vector<WoffEntry> entries;
  std::int64_t total = 0;
  for (std::int64_t i = 0; i < numTables; ++i) {
    WoffEntry e = readWoffEntry(in);
    // The sum is formed in 64 bits because offset plus compLength could wrap in 32 bits and pass.
    // The subspan call further down relies on this check.
    if (e.origLength > kMaxTableLength || std::uint64_t{e.offset} + e.compLength > bytes.size()) {
      woffFail("damaged WOFF table");
    }
    total += e.origLength;
    entries.push_back(std::move(e));
  }
  // Tested before the first table is inflated, so an oversized directory costs no decompression.
  if (total > kMaxTotalLength) woffFail("damaged WOFF font");

  std::vector<Bytes> tables;
  for (const WoffEntry& e : entries) {
    auto stored = bytes.subspan(e.offset, e.compLength);
    // A table is compressed only if its stored form is shorter; equal lengths mean raw bytes.
    if (e.compLength < e.origLength) {
      // One byte of room past origLength shows a table that inflates too long.
      Bytes table = inflate(stored, true, {}, e.origLength, std::int64_t{e.origLength} + 1);
      if (table.size() != e.origLength) woffFail("damaged WOFF table");
      tables.push_back(std::move(table));
    } else {
      tables.emplace_back(stored.begin(), stored.begin() + e.origLength);
    }
  }

  SfntHeader sfnt;
  sfnt.sfntVersion = header.flavor;
  sfnt.numTables = header.numTables;
  std::uint16_t power = 1, log2 = 0;
  // Finds the largest power of two not above numTables. With 12 tables power is 8 and log2 is 3,
  // so searchRange is 128 and rangeShift is 192 - 128 = 64.
  while (power * 2 <= numTables) {
    power *= 2;
    ++log2;
  }
  sfnt.searchRange = static_cast<std::uint16_t>(16 * power);
  sfnt.entrySelector = log2;
  sfnt.rangeShift = static_cast<std::uint16_t>(16 * numTables - sfnt.searchRange);
  Bytes out;
  out.reserve(kSfntHeaderSize + kTableRecordSize * entries.size() +
              static_cast<std::size_t>(total) + 3 * entries.size());
  appendSfntHeader(out, sfnt);
  auto offset = static_cast<std::uint32_t>(kSfntHeaderSize + kTableRecordSize * entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    appendTableRecord(out,
                      {entries[i].tag, entries[i].origChecksum, offset, entries[i].origLength});
    // Must advance by the same padded lengths as the data loop below, or the records would point
    // at the wrong bytes.
    offset += padded(entries[i].origLength);
  }
  for (const Bytes& table : tables) {
    out.insert(out.end(), table.begin(), table.end());
    out.resize(out.size() + (padded(static_cast<std::uint32_t>(table.size())) - table.size()));
  }
  return out;
}

}  // namespace torlen
