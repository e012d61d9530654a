#pragma once

// Fixed layouts of the sfnt container and of the tables read at load
// (OpenType: the table directory, head, hhea and OS/2).

#include <cstdint>
#include <string>

#include "base/byte_reader.h"
#include "base/bytes.h"

namespace torlen {

struct SfntHeader {
  std::uint32_t sfntVersion = 0;
  std::uint16_t numTables = 0;
  std::uint16_t searchRange = 0;
  std::uint16_t entrySelector = 0;
  std::uint16_t rangeShift = 0;
};
SfntHeader readSfntHeader(ByteReader& in);
void appendSfntHeader(Bytes& out, const SfntHeader& header);
inline constexpr std::size_t kSfntHeaderSize = 12, kTableRecordSize = 16;

struct TableRecord {
  std::string tag;  // 4 bytes
  std::uint32_t checksum = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};
TableRecord readTableRecord(ByteReader& in);
void appendTableRecord(Bytes& out, const TableRecord& record);

struct HeadTable {
  std::uint16_t unitsPerEm = 0;
  std::int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  std::uint16_t macStyle = 0;
  std::int16_t indexToLocFormat = 0;
};
inline constexpr std::int64_t kHeadSize = 54;
HeadTable readHeadTable(ByteReader& in);

struct HheaTable {
  std::int16_t ascender = 0;
  std::int16_t descender = 0;
  std::int16_t lineGap = 0;
  std::uint16_t numberOfHMetrics = 0;
};
inline constexpr std::int64_t kHheaSize = 36;
HheaTable readHheaTable(ByteReader& in);

// fsSelection needs 64 bytes of OS/2, the vertical metrics 78.
struct Os2Table {
  bool hasFsSelection = false;
  std::uint16_t fsSelection = 0;
  bool hasMetrics = false;
  std::int16_t typoAscender = 0;
  std::int16_t typoDescender = 0;
  std::int16_t typoLineGap = 0;
  std::uint16_t winAscent = 0;
  std::uint16_t winDescent = 0;
};
Os2Table readOs2Table(ByteReader& in, std::int64_t tableLength);

}  // namespace torlen
