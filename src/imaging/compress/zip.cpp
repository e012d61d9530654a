#include "imaging/compress/zip.h"

#include <algorithm>
#include <cstring>

#include "base/errors.h"
#include "base/file_io.h"
#include "imaging/compress/checksum.h"
#include "imaging/compress/deflate.h"
#include "imaging/compress/inflate.h"
#include "imaging/compress/little_endian.h"

namespace torlen {
namespace {

// Record signatures and sizes of the zip format (PKWARE APPNOTE 4.3.7,
// 4.3.12, 4.3.16).
constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::uint32_t kVersion = 20;
constexpr std::uint32_t kMethodStored = 0;
constexpr std::uint32_t kMethodDeflate = 8;
constexpr std::uint64_t kMaxField16 = 0xFFFF;
constexpr std::uint64_t kMaxField32 = 0xFFFFFFFF;

struct WrittenEntry {
  std::uint32_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t size = 0;
  std::uint32_t offset = 0;
};

// Offsets 4 to 29 of a local header, repeated at 6 to 31 of the central one.
void appendCommonFields(Bytes& out, const WrittenEntry& e, DosDateTime stamp,
                        std::size_t nameLength) {
  appendLe16(out, kVersion);
  appendLe16(out, 0);  // flags: no data descriptor, no UTF-8 claim
  appendLe16(out, e.method);
  appendLe16(out, stamp.time);
  appendLe16(out, stamp.date);
  appendLe32(out, e.crc);
  appendLe32(out, e.compressedSize);
  appendLe32(out, e.size);
  appendLe16(out, static_cast<std::uint32_t>(nameLength));
  appendLe16(out, 0);  // extra field length
}

void appendName(Bytes& out, const std::string& name) {
  out.insert(out.end(), name.begin(), name.end());
}

[[noreturn]] void failTooLarge() { throw ValueError("zip archive would be 4 GiB or larger"); }

void checkWritable(const std::vector<ZipEntry>& entries, std::span<const std::uint8_t> comment) {
  if (entries.size() > kMaxField16) throw ValueError("a zip archive holds at most 65535 entries");
  if (comment.size() > kMaxComment) throw ValueError("zip comment longer than 65535 bytes");
  for (const ZipEntry& entry : entries) {
    if (entry.name.size() > kMaxField16) throw ValueError("zip entry name longer than 65535 bytes");
    if (entry.data.size() > kMaxField32) {
      throw ValueError("zip entry " + entry.name + " is 4 GiB or larger");
    }
  }
}

std::string nameAt(std::span<const std::uint8_t> data, std::size_t at, std::size_t length) {
  return std::string(reinterpret_cast<const char*>(data.data() + at), length);
}

// Where the end of central directory record starts, searching back over the
// longest comment it can carry.
std::size_t findEndRecord(std::span<const std::uint8_t> data) {
  std::size_t last = data.size() - kEndRecordSize;
  std::size_t first =
      data.size() > kEndRecordSize + kMaxComment ? data.size() - kEndRecordSize - kMaxComment : 0;
  for (std::size_t at = last + 1; at-- > first;) {
    if (readLe32(data, at) == kEndSignature) return at;
  }
  throw ValueError("not a zip file (no directory)");
}

struct DirectorySums {
  std::uint64_t progressTotal = 0;  // max(1, size) per entry
  std::uint64_t declared = 0;       // the sizes themselves
};

// Sums over the directory headers that can be read, stopping quietly at the
// first one that cannot (the reading walk then fails there).
DirectorySums sumDirectory(std::span<const std::uint8_t> data, std::size_t at,
                           std::uint32_t count) {
  DirectorySums sums;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at > data.size() || data.size() - at < kCentralHeaderSize) break;
    if (readLe32(data, at) != kCentralSignature) break;
    std::uint32_t size = readLe32(data, at + 24);
    sums.progressTotal += std::max<std::uint32_t>(1, size);
    sums.declared += size;
    at += kCentralHeaderSize + readLe16(data, at + 28) + readLe16(data, at + 30) +
          readLe16(data, at + 32);
  }
  return sums;
}

}  // namespace

DosDateTime dosDateTime(const std::tm& t) {
  int year = t.tm_year + 1900;
  if (year < 1980) return {0, (1 << 5) | 1};
  if (year > 2107) return {(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};
  int second = std::clamp(t.tm_sec, 0, 59);
  return {static_cast<std::uint16_t>(t.tm_hour * 2048 + t.tm_min * 32 + second / 2),
          static_cast<std::uint16_t>((year - 1980) * 512 + (t.tm_mon + 1) * 32 + t.tm_mday)};
}

Bytes zipBytes(const std::vector<ZipEntry>& entries, int level, std::span<const int> levels,
               const ProgressFn& progress, std::span<const std::uint8_t> comment) {
  checkWritable(entries, comment);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const DosDateTime stamp = dosDateTime(local);

  std::int64_t total = 0;
  for (const ZipEntry& entry : entries) {
    total += std::max<std::int64_t>(1, static_cast<std::int64_t>(entry.data.size()));
  }

  Bytes out;
  std::vector<WrittenEntry> written;
  written.reserve(entries.size());
  std::int64_t done = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& entry = entries[i];
    if (out.size() > kMaxField32) failTooLarge();
    WrittenEntry e;
    e.offset = static_cast<std::uint32_t>(out.size());
    e.size = static_cast<std::uint32_t>(entry.data.size());
    e.crc = crc32(entry.data);
    int entryLevel = i < levels.size() ? levels[i] : level;

    Bytes packed;
    if (!entry.data.empty() && entryLevel >= 1) {
      ProgressFn inner;
      if (progress) {
        inner = [&](std::int64_t position, std::int64_t) { progress(done + position, total); };
      }
      packed = deflateRaw(entry.data, entryLevel, inner);
    }
    bool deflated = !packed.empty() && packed.size() < entry.data.size();
    const Bytes& body = deflated ? packed : entry.data;
    e.method = deflated ? kMethodDeflate : kMethodStored;
    e.compressedSize = static_cast<std::uint32_t>(body.size());

    appendLe32(out, kLocalSignature);
    appendCommonFields(out, e, stamp, entry.name.size());
    appendName(out, entry.name);
    out.insert(out.end(), body.begin(), body.end());
    written.push_back(e);

    done += std::max<std::int64_t>(1, static_cast<std::int64_t>(entry.data.size()));
    if (progress) progress(done, total);
  }

  const std::size_t directoryStart = out.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    appendLe32(out, kCentralSignature);
    appendLe16(out, kVersion);  // made by
    appendCommonFields(out, written[i], stamp, entries[i].name.size());
    appendLe16(out, 0);  // file comment length
    appendLe16(out, 0);  // disk number start
    appendLe16(out, 0);  // internal attributes
    appendLe32(out, 0);  // external attributes
    appendLe32(out, written[i].offset);
    appendName(out, entries[i].name);
  }
  // Every offset and the directory's size lie below this length.
  if (out.size() > kMaxField32) failTooLarge();

  appendLe32(out, kEndSignature);
  appendLe16(out, 0);  // this disk
  appendLe16(out, 0);  // disk with the directory
  appendLe16(out, static_cast<std::uint32_t>(entries.size()));
  appendLe16(out, static_cast<std::uint32_t>(entries.size()));
  appendLe32(out, static_cast<std::uint32_t>(out.size() - 12 - directoryStart));
  appendLe32(out, static_cast<std::uint32_t>(directoryStart));
  appendLe16(out, static_cast<std::uint32_t>(comment.size()));
  out.insert(out.end(), comment.begin(), comment.end());
  return out;
}

void writeZipFile(const std::filesystem::path& path, const std::vector<ZipEntry>& entries,
                  int level, std::span<const int> levels, const ProgressFn& progress) {
  writeFileAtomic(path, zipBytes(entries, level, levels, progress));
}

std::vector<ZipEntry> unzipBytes(std::span<const std::uint8_t> data, const ProgressFn& progress,
                                 std::int64_t maxTotalSize) {
  if (data.size() < kEndRecordSize) throw ValueError("not a zip file");
  const std::size_t end = findEndRecord(data);
  const std::uint32_t count = readLe16(data, end + 10);
  std::size_t at = readLe32(data, end + 16);
  std::vector<ZipEntry> entries;
  if (count == 0) return entries;

  // The declared sizes bound the work: their sum against the caller's limit
  // before anything is unpacked, and each member's inflation by its own.
  const DirectorySums sums = sumDirectory(data, at, count);
  if (sums.declared > static_cast<std::uint64_t>(std::max<std::int64_t>(maxTotalSize, 0))) {
    throw ValueError("zip archive unpacks to more than " + std::to_string(maxTotalSize) + " bytes");
  }
  const auto total = static_cast<std::int64_t>(sums.progressTotal);
  std::int64_t done = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at > data.size() || data.size() - at < kCentralHeaderSize ||
        readLe32(data, at) != kCentralSignature) {
      throw ValueError("damaged zip directory");
    }
    const std::uint32_t method = readLe16(data, at + 10);
    const std::uint32_t crc = readLe32(data, at + 16);
    const std::uint32_t compressedSize = readLe32(data, at + 20);
    const std::uint32_t size = readLe32(data, at + 24);
    const std::size_t nameLength = readLe16(data, at + 28);
    const std::size_t localOffset = readLe32(data, at + 42);
    if (data.size() - at - kCentralHeaderSize < nameLength)
      throw ValueError("damaged zip directory");
    ZipEntry entry{nameAt(data, at + kCentralHeaderSize, nameLength), {}};
    at += kCentralHeaderSize + nameLength + readLe16(data, at + 30) + readLe16(data, at + 32);

    if (localOffset > data.size() || data.size() - localOffset < kLocalHeaderSize ||
        readLe32(data, localOffset) != kLocalSignature) {
      throw ValueError("damaged zip entry " + entry.name);
    }
    const std::size_t start = localOffset + kLocalHeaderSize + readLe16(data, localOffset + 26) +
                              readLe16(data, localOffset + 28);
    if (start > data.size() || data.size() - start < compressedSize) {
      throw ValueError("truncated zip entry " + entry.name);
    }
    if (method != kMethodStored && method != kMethodDeflate) {
      throw ValueError("unsupported compression in zip entry " + entry.name);
    }
    auto packed = data.subspan(start, compressedSize);
    if (method == kMethodStored) {
      entry.data.assign(packed.begin(), packed.end());
    } else {
      ProgressFn inner;
      if (progress) {
        inner = [&](std::int64_t in, std::int64_t inTotal) {
          auto part = static_cast<std::uint64_t>(size) * static_cast<std::uint64_t>(in);
          if (inTotal >= 2) part /= static_cast<std::uint64_t>(inTotal);
          progress(done + static_cast<std::int64_t>(part), total);
        };
      }
      entry.data = inflate(packed, false, inner, size, size);
    }
    if (entry.data.size() != size || crc32(entry.data) != crc) {
      throw ValueError("zip entry " + entry.name + " does not check out");
    }
    entries.push_back(std::move(entry));
    done += std::max<std::int64_t>(1, size);
    if (progress) progress(done, total);
  }
  return entries;
}

std::vector<ZipEntry> unzipFile(const std::filesystem::path& path, const ProgressFn& progress,
                                std::int64_t maxTotalSize) {
  return unzipBytes(readWholeFile(path), progress, maxTotalSize);
}

bool isSafeMemberName(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  if (name.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
  std::size_t partStart = 0;
  while (partStart <= name.size()) {
    std::size_t slash = std::min(name.find('/', partStart), name.size());
    if (name.substr(partStart, slash - partStart) == "..") return false;
    partStart = slash + 1;
  }
  return true;
}

}  // namespace torlen
