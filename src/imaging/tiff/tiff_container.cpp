#include "imaging/tiff/tiff_steps.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/errors.h"
#include "imaging/tiff/tiff.h"

namespace torlen {
namespace {

// Field type sizes of TIFF 6.0 section 2 and the BigTIFF extension (types 16
// to 18); 14 and 15 are unassigned.
constexpr std::array<int, 19> kTiffTypeSizes{0, 1, 1, 2, 4, 8, 1, 1, 2, 4,
                                             8, 4, 8, 4, 0, 0, 8, 8, 8};

std::uint64_t readUnsigned(const TiffSource& s, std::int64_t position, int bytes) {
  if (position < 0 || position > s.size() - bytes) tiffFail("truncated file");
  const std::uint8_t* p = s.data.data() + position;
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    const int shift = s.littleEndian ? 8 * i : 8 * (bytes - 1 - i);
    v |= std::uint64_t{p[i]} << shift;
  }
  return v;
}

// Up to `limit` values of an entry.
std::vector<std::int64_t> readValues(const TiffSource& s, const TiffEntry& e, std::int64_t limit) {
  const std::int64_t size = tiffTypeSize(e.type);
  if (e.count > s.size() || e.position < 0 || e.position > s.size() ||
      e.count > (s.size() - e.position) / size) {
    tiffFail("tag data out of range");
  }
  const std::int64_t n = std::min(e.count, limit);
  std::vector<std::int64_t> values;
  values.reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t at = e.position + i * size;
    switch (e.type) {
      case 1:
      case 2:
      case 7:
        values.push_back(s.data[static_cast<std::size_t>(at)]);
        break;
      case 6:
        values.push_back(static_cast<std::int8_t>(s.data[static_cast<std::size_t>(at)]));
        break;
      case 3:
        values.push_back(readTiffU16(s, at));
        break;
      case 8:
        values.push_back(static_cast<std::int16_t>(readTiffU16(s, at)));
        break;
      case 4:
      case 13:
        values.push_back(readTiffU32(s, at));
        break;
      case 9:
        values.push_back(static_cast<std::int32_t>(readTiffU32(s, at)));
        break;
      case 16:
      case 17:
      case 18:
        values.push_back(readTiffU64(s, at));
        break;
      default:
        tiffFail("non-integer value for tag " + std::to_string(e.tag));
    }
  }
  return values;
}

}  // namespace

void tiffFail(std::string_view text) { throw ValueError("TIFF: " + std::string(text)); }

bool isTiff(std::span<const std::uint8_t> d) {
  if (d.size() < 4) return false;
  if (d[0] == 'I' && d[1] == 'I') return (d[2] == 42 || d[2] == 43) && d[3] == 0;
  if (d[0] == 'M' && d[1] == 'M') return d[2] == 0 && (d[3] == 42 || d[3] == 43);
  return false;
}

std::uint32_t readTiffU16(const TiffSource& s, std::int64_t position) {
  return static_cast<std::uint32_t>(readUnsigned(s, position, 2));
}

std::uint32_t readTiffU32(const TiffSource& s, std::int64_t position) {
  return static_cast<std::uint32_t>(readUnsigned(s, position, 4));
}

std::int64_t readTiffU64(const TiffSource& s, std::int64_t position) {
  const std::uint64_t v = readUnsigned(s, position, 8);
  if (v > kMaxTiffU64) tiffFail("offset or value out of range");
  return static_cast<std::int64_t>(v);
}

int tiffTypeSize(int type) {
  return type >= 0 && type < static_cast<int>(kTiffTypeSizes.size()) ? kTiffTypeSizes[type] : 0;
}

std::vector<TiffEntry> readFirstIfd(TiffSource& s) {
  const auto& d = s.data;
  if (d.size() < 8) tiffFail("not a TIFF");
  if (d[0] == 'I' && d[1] == 'I') {
    s.littleEndian = true;
  } else if (d[0] == 'M' && d[1] == 'M') {
    s.littleEndian = false;
  } else {
    tiffFail("not a TIFF");
  }
  const std::uint32_t version = readTiffU16(s, 2);
  if (version != 42 && version != 43) tiffFail("not a TIFF");
  const bool big = version == 43;
  std::int64_t ifd = 0, count = 0;
  if (big) {
    if (readTiffU16(s, 4) != 8 || readTiffU16(s, 6) != 0) tiffFail("bad BigTIFF header");
    ifd = readTiffU64(s, 8);
    count = readTiffU64(s, ifd);
  } else {
    ifd = readTiffU32(s, 4);
    count = readTiffU16(s, ifd);
  }
  const std::int64_t countSize = big ? 8 : 2;
  const std::int64_t entrySize = big ? 20 : 12;
  const std::int64_t fieldSize = big ? 8 : 4;
  const std::int64_t first = ifd + countSize;
  if (count < 1 || count > 4096 || count * entrySize > s.size() - first) tiffFail("bad IFD");

  std::vector<TiffEntry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t at = first + i * entrySize;
    TiffEntry e;
    e.tag = readTiffU16(s, at);
    e.type = static_cast<int>(readTiffU16(s, at + 2));
    e.count = big ? readTiffU64(s, at + 4) : readTiffU32(s, at + 4);
    const int size = tiffTypeSize(e.type);
    if (size == 0 || e.count < 1) continue;
    if (e.count > s.size()) tiffFail("bad tag count");
    const std::int64_t field = at + (big ? 12 : 8);
    e.position =
        size * e.count > fieldSize ? (big ? readTiffU64(s, field) : readTiffU32(s, field)) : field;
    entries.push_back(e);
  }
  return entries;
}

std::vector<std::int64_t> readTagInts(const TiffSource& s, const TiffEntry& entry) {
  return readValues(s, entry, entry.count);
}

const TiffEntry* findTag(const std::vector<TiffEntry>& entries, std::uint64_t tag) {
  for (const TiffEntry& e : entries) {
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
  const std::vector<std::int64_t> first = readValues(s, *e, 1);
  return first.empty() ? fallback : first[0];
}

}  // namespace torlen
