#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/byte_reader.h"
#include "base/bytes.h"

namespace torlen {

// The fixed records of a zip archive (PKWARE APPNOTE 4.3.7, 4.3.12, 4.3.16),
// all little-endian. Each is read by name by its read function, which takes
// the record's bytes from the reader or raises the reader's error, and is
// written by its append function; the signature is read like any field and
// left for the caller to check.
inline constexpr std::uint32_t kZipLocalSignature = 0x04034B50;
inline constexpr std::uint32_t kZipCentralSignature = 0x02014B50;
inline constexpr std::uint32_t kZipEndSignature = 0x06054B50;
inline constexpr std::size_t kZipLocalHeaderSize = 30;
inline constexpr std::size_t kZipCentralHeaderSize = 46;
inline constexpr std::size_t kZipEndRecordSize = 22;
inline constexpr std::uint16_t kZipMethodStored = 0;
inline constexpr std::uint16_t kZipMethodDeflate = 8;
// General purpose flag bit 3: sizes and CRC follow the data.
inline constexpr std::uint16_t kZipFlagDataDescriptor = 8;

// The fields a local header shares with its central directory header.
struct ZipEntryFields {
  std::uint16_t version = 0;  // needed to extract
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t size = 0;
  std::uint16_t nameLength = 0;
  std::uint16_t extraLength = 0;
};

// Followed by the name and the extra field, then the entry's data.
struct ZipLocalHeader {
  std::uint32_t signature = 0;
  ZipEntryFields fields;
};

// Followed by the name, the extra field and the comment.
struct ZipCentralHeader {
  std::uint32_t signature = 0;
  std::uint16_t madeBy = 0;
  ZipEntryFields fields;
  std::uint16_t commentLength = 0;
  std::uint16_t diskStart = 0;
  std::uint16_t internalAttributes = 0;
  std::uint32_t externalAttributes = 0;
  std::uint32_t localOffset = 0;
};

// End of central directory record, followed by the archive comment.
struct ZipEndRecord {
  std::uint32_t signature = 0;
  std::uint16_t disk = 0;
  std::uint16_t directoryDisk = 0;
  std::uint16_t diskEntries = 0;
  std::uint16_t entries = 0;
  std::uint32_t directorySize = 0;
  std::uint32_t directoryOffset = 0;
  std::uint16_t commentLength = 0;
};

// Raises ValueError with the text: the zip reader's failure, for its ByteReaders.
[[noreturn]] void zipFail(std::string_view text);

ZipLocalHeader readZipLocalHeader(ByteReader& in);
ZipCentralHeader readZipCentralHeader(ByteReader& in);
ZipEndRecord readZipEndRecord(ByteReader& in);
void appendZipLocalHeader(Bytes& out, const ZipLocalHeader& header);
void appendZipCentralHeader(Bytes& out, const ZipCentralHeader& header);
void appendZipEndRecord(Bytes& out, const ZipEndRecord& record);

}  // namespace torlen
