/*
 * Reads the TIFF container: the header, the entries of the first IFD and the integer values of
 * tags. readFirstIfd has to run first, since it stores the byte order in the TiffSource that later
 * value reads depend on. Entries keep only the type, count and position of their values; the
 * values are read from the file data when tagInts or tagInt asks for them. Damaged structure ends
 * in a ValueError through tiffFail, while an absent tag gives an empty list or the caller's
 * fallback.
 */
#include "imaging/tiff/tiff_steps.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "base/byte_reader.h"
#include "base/errors.h"
#include "imaging/tiff/tiff.h"

namespace torlen {
namespace {

// Field types of TIFF 6.0 section 2 and the BigTIFF extension (16 to 18).
enum TiffFieldType {
  ftByte = 1,
  ftAscii = 2,
  ftShort = 3,
  ftLong = 4,
  ftSByte = 6,
  ftUndefined = 7,
  ftSShort = 8,
  ftSLong = 9,
  ftIfd = 13,
  ftLong8 = 16,
  ftSLong8 = 17,
  ftIfd8 = 18,
};

// Field type sizes by type; 14 and 15 are unassigned.
constexpr std::array<int, 19> kTiffTypeSizes{0, 1, 1, 2, 4, 8, 1, 1, 2, 4,
                                             8, 4, 8, 4, 0, 0, 8, 8, 8};

constexpr std::uint32_t kClassicVersion = 42;
constexpr std::uint32_t kBigVersion = 43;
// Bounds the memory and time a file can claim through its entry count alone.
constexpr std::int64_t kMaxIfdEntries = 4096;

// A cursor in the file's byte order. A read outside the file raises "TIFF:
// truncated file", a 64-bit value above kMaxTiffU64 "TIFF: offset or value
// out of range".
class TiffReader {
 public:
  TiffReader(const TiffSource& s, std::int64_t position)
      : in_(s.data, tiffFail, "truncated file"), littleEndian_(s.littleEndian) {
    // A negative position has to be refused before the cast, which would turn it into a huge
    // unsigned one.
    if (position < 0) in_.fail();
    in_.seek(static_cast<std::size_t>(position));
  }
  std::int64_t position() const { return static_cast<std::int64_t>(in_.position()); }
  std::int64_t fileSize() const { return static_cast<std::int64_t>(in_.size()); }
  std::uint8_t u8() { return in_.u8(); }
  std::uint32_t u16() { return littleEndian_ ? in_.u16le() : in_.u16be(); }
  std::uint32_t u32() { return littleEndian_ ? in_.u32le() : in_.u32be(); }
  std::int64_t u64() {
    const std::uint64_t v = littleEndian_ ? in_.u64le() : in_.u64be();
    // Tested while still unsigned, before the value is converted to a signed offset.
    if (v > kMaxTiffU64) tiffFail("offset or value out of range");
    return static_cast<std::int64_t>(v);
  }
  // An offset or count field: 8 bytes in BigTIFF, 4 in classic files.
  std::int64_t offset(bool big) { return big ? u64() : u32(); }

 private:
  ByteReader in_;
  bool littleEndian_;
};

// The 8-byte header (16 in BigTIFF): byte order, version and the offset of
// the first IFD.
struct TiffHeader {
  bool littleEndian = true;
  bool big = false;
  std::int64_t firstIfd = 0;
};

TiffHeader readTiffHeader(std::span<const std::uint8_t> d) {
  TiffHeader h;
  // A classic header is exactly 8 bytes; the further bytes of a BigTIFF header are covered by the
  // reader's own bounds check.
  if (d.size() < 8) tiffFail("not a TIFF");
  if (d[0] == 'I' && d[1] == 'I') {
    h.littleEndian = true;
  } else if (d[0] == 'M' && d[1] == 'M') {
    h.littleEndian = false;
  } else {
    tiffFail("not a TIFF");
  }
  // Starts after the two byte-order letters. The version is the first number read in the order
  // they announce.
  TiffReader in({d, h.littleEndian}, 2);
  const std::uint32_t version = in.u16();
  if (version != kClassicVersion && version != kBigVersion) tiffFail("not a TIFF");
  h.big = version == kBigVersion;
  if (h.big) {
    const std::uint32_t offsetSize = in.u16();
    // BigTIFF states its offset size, which must be 8, followed by a zero word. Reading both also
    // brings the cursor to byte 8, where the first IFD's offset stands; in classic files it stands
    // at byte 4.
    if (offsetSize != 8 || in.u16() != 0) tiffFail("bad BigTIFF header");
  }
  h.firstIfd = in.offset(h.big);
  return h;
}

// One IFD entry: tag, type, count, and a last field (4 bytes, 8 in BigTIFF)
// that holds the values when they fit, else their offset. Entries of unknown
// types or without values give nothing.
std::optional<TiffEntry> readTiffEntry(TiffReader& in, bool big) {
  TiffEntry e;
  e.tag = in.u16();
  e.type = static_cast<int>(in.u16());
  e.count = in.offset(big);
  const int size = tiffTypeSize(e.type);
  // Leaves the last field unread, so the cursor is not at the next entry afterwards.
  if (size == 0 || e.count < 1) return std::nullopt;
  // A value takes at least one byte, so no valid count exceeds the file size. The limit also keeps
  // size * count small enough for the product below.
  if (e.count > in.fileSize()) tiffFail("bad tag count");
  const std::int64_t fieldSize = big ? 8 : 4;
  // In a classic file two SHORTs take 4 bytes and lie in the field itself, so its own position is
  // kept; three take 6 bytes and the field holds their offset.
  e.position = size * e.count > fieldSize ? in.offset(big) : in.position();
  return e;
}

// Up to `limit` values of an entry.
std::vector<std::int64_t> readValues(const TiffSource& s, const TiffEntry& e, std::int64_t limit) {
  const std::int64_t size = tiffTypeSize(e.type);
  // Checks the whole entry even when limit asks for less. Dividing the remaining bytes by size
  // avoids a product that could overflow. The size is not 0, because readTiffEntry drops entries
  // of unknown types.
  if (e.count > s.size() || e.position < 0 || e.position > s.size() ||
      e.count > (s.size() - e.position) / size) {
    tiffFail("tag data out of range");
  }
  const std::int64_t n = std::min(e.count, limit);
  std::vector<std::int64_t> values;
  values.reserve(static_cast<std::size_t>(n));
  TiffReader in(s, e.position);
  for (std::int64_t i = 0; i < n; ++i) {
    switch (e.type) {
      case ftByte:
      case ftAscii:
      case ftUndefined:
        values.push_back(in.u8());
        break;
      case ftSByte:
        // The narrowing cast restores the sign: 0xFF becomes -1.
        values.push_back(static_cast<std::int8_t>(in.u8()));
        break;
      case ftShort:
        values.push_back(in.u16());
        break;
      case ftSShort:
        values.push_back(static_cast<std::int16_t>(in.u16()));
        break;
      case ftLong:
      case ftIfd:
        values.push_back(in.u32());
        break;
      case ftSLong:
        values.push_back(static_cast<std::int32_t>(in.u32()));
        break;
      case ftLong8:
      case ftSLong8:
      case ftIfd8:
        values.push_back(in.u64());
        break;
      default:
        // Rational and floating-point types have a size, so their entries are kept in the list,
        // but asking for their values raises this.
        tiffFail("non-integer value for tag " + std::to_string(e.tag));
    }
  }
  return values;
}

}  // namespace

void tiffFail(std::string_view text) { throw ValueError("TIFF: " + std::string(text)); }

bool isTiff(std::span<const std::uint8_t> d) {
  // Looks at four bytes only, so a true result does not promise a readable header; readTiffHeader
  // tests more.
  if (d.size() < 4) return false;
  auto version = [](std::uint8_t v) { return v == kClassicVersion || v == kBigVersion; };
  if (d[0] == 'I' && d[1] == 'I') return version(d[2]) && d[3] == 0;
  if (d[0] == 'M' && d[1] == 'M') return d[2] == 0 && version(d[3]);
  return false;
}

int tiffTypeSize(int type) {
  // Gives 0 for a type outside the table as well as for the unassigned ones in it.
  return type >= 0 && type < static_cast<int>(kTiffTypeSizes.size()) ? kTiffTypeSizes[type] : 0;
}

std::vector<TiffEntry> readFirstIfd(TiffSource& s) {
  const TiffHeader header = readTiffHeader(s.data);
  // Has to be set before the reader below is made, because TiffReader copies the byte order on
  // construction.
  s.littleEndian = header.littleEndian;
  const bool big = header.big;
  TiffReader in(s, header.firstIfd);
  const std::int64_t count = big ? in.u64() : in.u16();
  const std::int64_t entrySize = big ? 20 : 12;  // tag, type, count, value field
  const std::int64_t first = in.position();
  // The count is limited before it is multiplied. The last test makes sure that all entries lie
  // inside the file.
  if (count < 1 || count > kMaxIfdEntries || count * entrySize > s.size() - first) {
    tiffFail("bad IFD");
  }

  std::vector<TiffEntry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    // A new reader for each entry, since readTiffEntry may stop before the end of one.
    TiffReader at(s, first + i * entrySize);
    if (const std::optional<TiffEntry> e = readTiffEntry(at, big)) entries.push_back(*e);
  }
  return entries;
}

std::vector<std::int64_t> readTagInts(const TiffSource& s, const TiffEntry& entry) {
  return readValues(s, entry, entry.count);
}

const TiffEntry* findTag(const std::vector<TiffEntry>& entries, std::uint64_t tag) {
  for (const TiffEntry& e : entries) {
    // The first of several entries with the same tag wins. The pointer refers into the vector and
    // is valid only while that stays unchanged.
    if (e.tag == tag) return &e;
  }
  return nullptr;
}

std::vector<std::int64_t> tagInts(const TiffSource& s, const std::vector<TiffEntry>& entries,
                                  std::uint64_t tag) {
  const TiffEntry* e = findTag(entries, tag);
  return e ? readTagInts(s, *e) : std::vector<std::int64_t>{};
}

std::int64_t tagInt(const TiffSource& s, const std::vector<TiffEntry>& entries, std::uint64_t tag,
                    std::int64_t fallback) {
  const TiffEntry* e = findTag(entries, tag);
  if (!e) return fallback;
  // Reads just the first value, though the entry's whole data must still lie in the file.
  const std::vector<std::int64_t> first = readValues(s, *e, 1);
  return first.empty() ? fallback : first[0];
}

}  // namespace torlen
