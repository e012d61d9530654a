/*
 * Reads and writes whole zip archives in memory. Writing makes one pass over the entries,
 * appending local header, name and body while it collects the central headers, then appends those
 * and the end record, so each offset is known by the time it is written. Reading goes the other
 * way: the end record is found from the back, it points to the directory, and each directory
 * header leads to a local header and the packed bytes behind it. Failures found here go through
 * zipFail, which the ByteReaders also receive as their handler.
 */
#include "imaging/compress/zip.h"

#include <algorithm>
#include <string>

#include "base/byte_reader.h"
#include "base/errors.h"
#include "base/file_io.h"
#include "imaging/compress/checksum.h"
#include "imaging/compress/deflate.h"
#include "imaging/compress/inflate.h"
#include "imaging/compress/zip_steps.h"

namespace torlen {
namespace {

// The comment length is a 16-bit field, which also limits how far back findEndRecord has to look.
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::uint16_t kVersion = 20;
// The largest values that 16-bit and 32-bit fields hold. The checks against them come before the
// narrowing casts in zipBytes, which would otherwise drop the high bits silently.
constexpr std::uint64_t kMaxField16 = 0xFFFF;
constexpr std::uint64_t kMaxField32 = 0xFFFFFFFF;

// Reads the 26 bytes that both headers hold in the same order; with the 4-byte signature they make
// up the 30 of a local header. The order of the statements is the file layout.
ZipEntryFields readEntryFields(ByteReader& in) {
  ZipEntryFields f;
  f.version = in.u16le();
  f.flags = in.u16le();
  f.method = in.u16le();
  f.time = in.u16le();
  f.date = in.u16le();
  f.crc = in.u32le();
  f.compressedSize = in.u32le();
  f.size = in.u32le();
  f.nameLength = in.u16le();
  f.extraLength = in.u16le();
  return f;
}

// Mirror of readEntryFields. The two must change together, or archives written here would not read
// back.
void appendEntryFields(Bytes& out, const ZipEntryFields& f) {
  appendU16le(out, f.version);
  appendU16le(out, f.flags);
  appendU16le(out, f.method);
  appendU16le(out, f.time);
  appendU16le(out, f.date);
  appendU32le(out, f.crc);
  appendU32le(out, f.compressedSize);
  appendU32le(out, f.size);
  appendU16le(out, f.nameLength);
  appendU16le(out, f.extraLength);
}

void appendName(Bytes& out, const std::string& name) {
  out.insert(out.end(), name.begin(), name.end());
}

[[noreturn]] void failTooLarge() { zipFail("zip archive would be 4 GiB or larger"); }

// Runs before any output is built. The length of the archive cannot be judged here because the
// packed sizes are not known yet; zipBytes checks it as the output grows.
void checkWritable(const std::vector<ZipEntry>& entries, std::span<const std::uint8_t> comment) {
  if (entries.size() > kMaxField16) zipFail("a zip archive holds at most 65535 entries");
  if (comment.size() > kMaxComment) zipFail("zip comment longer than 65535 bytes");
  for (const ZipEntry& entry : entries) {
    if (entry.name.size() > kMaxField16) zipFail("zip entry name longer than 65535 bytes");
    if (entry.data.size() > kMaxField32) zipFail("zip entry " + entry.name + " is 4 GiB or larger");
  }
}

// Where the end of central directory record starts, searching back over the
// longest comment it can carry.
std::size_t findEndRecord(std::span<const std::uint8_t> data) {
  // An unsigned subtraction that needs at least kZipEndRecordSize bytes of data; unzipBytes makes
  // sure of that before calling.
  std::size_t last = data.size() - kZipEndRecordSize;
  // For 100000 bytes last is 99978 and first is 34443, so a comment of full length is still
  // covered. Shorter data is searched down to its start.
  std::size_t first = data.size() > kZipEndRecordSize + kMaxComment
                          ? data.size() - kZipEndRecordSize - kMaxComment
                          : 0;
  // The test comes before the decrement, so the body sees last down to first, both included, and
  // no wrapped index even when first is 0. Going backwards makes the match nearest the end win.
  for (std::size_t at = last + 1; at-- > first;) {
    if (loadU32le(data.data() + at) == kZipEndSignature) return at;
  }
  zipFail("not a zip file (no directory)");
}

// An empty entry adds 1 to progressTotal and 0 to declared. The first is counted the way
// unzipBytes advances its done count, so that progress ends at the total; the second is held
// against the caller's limit. With at most 65535 entries below 4 GiB each, both stay below 2^48.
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
    // The offset comes from the file and may lie past the end; the first test keeps the
    // subtraction from wrapping in that case.
    if (at > data.size() || data.size() - at < kZipCentralHeaderSize) break;
    ByteReader in(data.subspan(at), zipFail, "damaged zip directory");
    const ZipCentralHeader header = readZipCentralHeader(in);
    if (header.signature != kZipCentralSignature) break;
    sums.progressTotal += std::max<std::uint32_t>(1, header.fields.size);
    sums.declared += header.fields.size;
    // Must match the step that unzipBytes takes through the directory. If the two walks saw
    // different headers, the size limit would no longer cover what is unpacked.
    at += kZipCentralHeaderSize + header.fields.nameLength + header.fields.extraLength +
          header.commentLength;
  }
  return sums;
}

// The stored or deflated bytes of the entry that a directory header
// describes, placed by the name and extra field lengths of its local header.
std::span<const std::uint8_t> packedData(std::span<const std::uint8_t> data,
                                         const ZipCentralHeader& entry, const std::string& name) {
  // Two readers run over the same bytes so that a bad local header and a body running past the end
  // raise different messages.
  const std::string damaged = "damaged zip entry " + name;
  ByteReader local(data, zipFail, damaged);
  local.seek(entry.localOffset);
  const ZipLocalHeader header = readZipLocalHeader(local);
  if (header.signature != kZipLocalSignature) local.fail();
  const std::string truncated = "truncated zip entry " + name;
  ByteReader body(data, zipFail, truncated);
  // The name and extra lengths come from the local header, whose extra field may differ in length
  // from the directory's. The compressed size comes from the directory, since a local header can
  // leave it zero when the sizes follow the data.
  body.seek(local.position() + header.fields.nameLength + header.fields.extraLength);
  return body.bytes(entry.fields.compressedSize);
}

}  // namespace

void zipFail(std::string_view text) { throw ValueError(std::string(text)); }

// Leaves the reader just behind the fixed 30 bytes, at the name. packedData counts on that
// position.
ZipLocalHeader readZipLocalHeader(ByteReader& in) {
  ZipLocalHeader h;
  h.signature = in.u32le();
  h.fields = readEntryFields(in);
  return h;
}

// Takes 46 bytes and leaves the reader at the name, which unzipBytes reads next. Here madeBy
// stands between the signature and the shared fields.
ZipCentralHeader readZipCentralHeader(ByteReader& in) {
  ZipCentralHeader h;
  h.signature = in.u32le();
  h.madeBy = in.u16le();
  h.fields = readEntryFields(in);
  h.commentLength = in.u16le();
  h.diskStart = in.u16le();
  h.internalAttributes = in.u16le();
  h.externalAttributes = in.u32le();
  h.localOffset = in.u32le();
  return h;
}

// findEndRecord has already matched the signature at this position, so unzipBytes does not test it
// again.
ZipEndRecord readZipEndRecord(ByteReader& in) {
  ZipEndRecord r;
  r.signature = in.u32le();
  r.disk = in.u16le();
  r.directoryDisk = in.u16le();
  r.diskEntries = in.u16le();
  r.entries = in.u16le();
  r.directorySize = in.u32le();
  r.directoryOffset = in.u32le();
  r.commentLength = in.u16le();
  return r;
}

void appendZipLocalHeader(Bytes& out, const ZipLocalHeader& h) {
  appendU32le(out, h.signature);
  appendEntryFields(out, h.fields);
}

void appendZipCentralHeader(Bytes& out, const ZipCentralHeader& h) {
  appendU32le(out, h.signature);
  appendU16le(out, h.madeBy);
  appendEntryFields(out, h.fields);
  appendU16le(out, h.commentLength);
  appendU16le(out, h.diskStart);
  appendU16le(out, h.internalAttributes);
  appendU32le(out, h.externalAttributes);
  appendU32le(out, h.localOffset);
}

// zipBytes leaves both disk numbers at their zero defaults, which describes an archive in one
// piece.
void appendZipEndRecord(Bytes& out, const ZipEndRecord& r) {
  appendU32le(out, r.signature);
  appendU16le(out, r.disk);
  appendU16le(out, r.directoryDisk);
  appendU16le(out, r.diskEntries);
  appendU16le(out, r.entries);
  appendU32le(out, r.directorySize);
  appendU32le(out, r.directoryOffset);
  appendU16le(out, r.commentLength);
}

// Packs hour, minute and half seconds into 5, 6 and 5 bits, and years since 1980, month and day
// into 7, 4 and 5. For 2024-03-15 13:45:31 the time is 13*2048 + 45*32 + 15 = 28079, the odd
// second being lost, and the date is 44*512 + 3*32 + 15 = 22639.
DosDateTime dosDateTime(const std::tm& t) {
  int year = t.tm_year + 1900;
  if (year < 1980) return {0, (1 << 5) | 1};
  if (year > 2107) return {(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};
  // A leap second gives tm_sec 60, which would halve to 30, one more than the field's last valid
  // value.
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

  // Counting an empty entry as 1 lets it move the progress too, and keeps total above 0 whenever
  // progress is called.
  std::int64_t total = 0;
  for (const ZipEntry& entry : entries) {
    total += std::max<std::int64_t>(1, static_cast<std::int64_t>(entry.data.size()));
  }

  Bytes out;
  std::vector<ZipCentralHeader> directory;
  directory.reserve(entries.size());
  std::int64_t done = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& entry = entries[i];
    // Must come before the cast of out.size() to localOffset below. The last body and the
    // directory are covered by the second check, after the loop.
    if (out.size() > kMaxField32) failTooLarge();
    const std::uint32_t crc = crc32(entry.data);
    const int entryLevel = i < levels.size() ? levels[i] : level;

    Bytes packed;
    if (!entry.data.empty() && entryLevel >= 1) {
      ProgressFn inner;
      if (progress) {
        // Adds the size of the finished entries, so the caller sees one count over the whole
        // archive.
        inner = [&](std::int64_t position, std::int64_t) { progress(done + position, total); };
      }
      packed = deflateRaw(entry.data, entryLevel, inner);
    }
    // An empty packed buffer means that deflate was not tried. Without the first test such an
    // entry would pass as deflated to nothing, since 0 is less than its size.
    const bool deflated = !packed.empty() && packed.size() < entry.data.size();
    const Bytes& body = deflated ? packed : entry.data;

    ZipCentralHeader central;
    central.signature = kZipCentralSignature;
    central.madeBy = kVersion;
    central.fields.version = kVersion;
    central.fields.flags = 0;  // no data descriptor, no UTF-8 claim
    central.fields.method = deflated ? kZipMethodDeflate : kZipMethodStored;
    central.fields.time = stamp.time;
    central.fields.date = stamp.date;
    central.fields.crc = crc;
    central.fields.compressedSize = static_cast<std::uint32_t>(body.size());
    central.fields.size = static_cast<std::uint32_t>(entry.data.size());
    central.fields.nameLength = static_cast<std::uint16_t>(entry.name.size());
    // Taken before the local header is appended, because it has to point at that header.
    central.localOffset = static_cast<std::uint32_t>(out.size());
    // CRC and both sizes are known before the first byte of the entry goes out, so the two headers
    // can share one set of fields. The extra length stays 0 in both.
    appendZipLocalHeader(out, {kZipLocalSignature, central.fields});
    appendName(out, entry.name);
    out.insert(out.end(), body.begin(), body.end());
    directory.push_back(central);

    done += std::max<std::int64_t>(1, static_cast<std::int64_t>(entry.data.size()));
    if (progress) progress(done, total);
  }

  const std::size_t directoryStart = out.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    appendZipCentralHeader(out, directory[i]);
    appendName(out, entries[i].name);
  }
  // Every offset and the directory's size lie below this length.
  if (out.size() > kMaxField32) failTooLarge();

  ZipEndRecord end;
  end.signature = kZipEndSignature;
  end.diskEntries = static_cast<std::uint16_t>(entries.size());
  end.entries = static_cast<std::uint16_t>(entries.size());
  // Computed before the end record is appended, so it covers just the central headers and their
  // names.
  end.directorySize = static_cast<std::uint32_t>(out.size() - directoryStart);
  end.directoryOffset = static_cast<std::uint32_t>(directoryStart);
  end.commentLength = static_cast<std::uint16_t>(comment.size());
  appendZipEndRecord(out, end);
  out.insert(out.end(), comment.begin(), comment.end());
  return out;
}

void writeZipFile(const std::filesystem::path& path, const std::vector<ZipEntry>& entries,
                  int level, std::span<const int> levels, const ProgressFn& progress) {
  writeFileAtomic(path, zipBytes(entries, level, levels, progress));
}

std::vector<ZipEntry> unzipBytes(std::span<const std::uint8_t> data, const ProgressFn& progress,
                                 std::int64_t maxTotalSize) {
  if (data.size() < kZipEndRecordSize) zipFail("not a zip file");
  ByteReader endReader(data, zipFail, "not a zip file");
  endReader.seek(findEndRecord(data));
  const ZipEndRecord end = readZipEndRecord(endReader);
  std::size_t at = end.directoryOffset;
  std::vector<ZipEntry> entries;
  // An archive without entries returns before its directory offset is used, and progress is not
  // called.
  if (end.entries == 0) return entries;

  // The declared sizes bound the work: their sum against the caller's limit
  // before anything is unpacked, and each member's inflation by its own.
  const DirectorySums sums = sumDirectory(data, at, end.entries);
  // A negative limit counts as 0, which still admits members that are all empty. Cast directly to
  // unsigned, it would become a huge limit.
  if (sums.declared > static_cast<std::uint64_t>(std::max<std::int64_t>(maxTotalSize, 0))) {
    zipFail("zip archive unpacks to more than " + std::to_string(maxTotalSize) + " bytes");
  }
  const auto total = static_cast<std::int64_t>(sums.progressTotal);
  std::int64_t done = 0;
  ByteReader directory(data, zipFail, "damaged zip directory");
  for (std::uint32_t i = 0; i < end.entries; ++i) {
    directory.seek(at);
    const ZipCentralHeader header = readZipCentralHeader(directory);
    if (header.signature != kZipCentralSignature) directory.fail();
    const std::uint32_t size = header.fields.size;
    ZipEntry entry{std::string(directory.text(header.fields.nameLength)), {}};
    // The extra field and comment are passed over; the next header's seek
    // checks that they lie inside the data.
    at = directory.position() + header.fields.extraLength + header.commentLength;

    const std::span<const std::uint8_t> packed = packedData(data, header, entry.name);
    const std::uint16_t method = header.fields.method;
    if (method != kZipMethodStored && method != kZipMethodDeflate) {
      zipFail("unsupported compression in zip entry " + entry.name);
    }
    if (method == kZipMethodStored) {
      entry.data.assign(packed.begin(), packed.end());
    } else {
      ProgressFn inner;
      if (progress) {
        inner = [&](std::int64_t in, std::int64_t inTotal) {
          // Turns packed bytes read into unpacked bytes, the unit of the total: with size 1000, 30
          // of 120 gives 250. Multiplying first keeps the precision, and the test on inTotal
          // avoids a division by zero.
          auto part = static_cast<std::uint64_t>(size) * static_cast<std::uint64_t>(in);
          if (inTotal >= 2) part /= static_cast<std::uint64_t>(inTotal);
          progress(done + static_cast<std::int64_t>(part), total);
        };
      }
      entry.data = inflate(packed, false, inner, size, size);
    }
    // Matters for stored entries as well: they were copied by compressed size, so a different
    // declared size shows up here.
    if (entry.data.size() != size || crc32(entry.data) != header.fields.crc) {
      zipFail("zip entry " + entry.name + " does not check out");
    }
    entries.push_back(std::move(entry));
    done += std::max<std::int64_t>(1, size);
    if (progress) progress(done, total);
  }
  return entries;
}

std::vector<ZipEntry> unzipFile(const std::filesystem::path& path, const ProgressFn& progress,
                                std::int64_t maxTotalSize) {
  // The file's bytes need to last just until this call returns, since the entries hold their own
  // copies.
  return unzipBytes(readWholeFile(path), progress, maxTotalSize);
}

// Splits the name at slashes and refuses a part that is exactly "..": "a/../b" fails, "a/..b"
// passes. Empty parts are accepted, so "dir/" passes.
bool isSafeMemberName(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  // The length 3 is given because the set itself contains a NUL, where a view made from the plain
  // literal would end.
  if (name.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return false;
  std::size_t partStart = 0;
  // The min turns "no more slash" into the end of the name, so partStart becomes size + 1 after
  // the last part and the loop stops.
  while (partStart <= name.size()) {
    std::size_t slash = std::min(name.find('/', partStart), name.size());
    if (name.substr(partStart, slash - partStart) == "..") return false;
    partStart = slash + 1;
  }
  return true;
}

}  // namespace torlen
