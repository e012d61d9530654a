/*
 * Reads the family name, style name and the bold and italic flags of font faces from selected
 * tables, without parsing glyphs. readFontFaces opens the file, unpacks a WOFF in memory and
 * settles which faces are wanted; readFaceInfos reads the shared header once and passes it on to
 * readFaceInfo. That function follows the table directory and gives up with a blank summary when a
 * check fails.
 */
#include "fonts/library/face_summary.h"

#include <filesystem>
#include <fstream>

#include "base/byte_reader.h"
#include "base/errors.h"

namespace torlen {

namespace {

constexpr std::uint32_t kTtcf = tableTag("ttcf");

// Every read below checks its length first: a short read makes the face unusable.
std::uint32_t loadU32(const Bytes& b, std::size_t at) { return loadU32be(b.data() + at); }
std::uint16_t loadU16(const Bytes& b, std::size_t at) { return loadU16be(b.data() + at); }

FaceInfo readFaceInfo(const FontSource& source, const Bytes& header, std::int64_t face,
                      std::int64_t count) {
  FaceInfo info;
  // A number out of range still yields an entry, with ok false, so positions in the result match
  // the request.
  if (face < 0 || face >= count) return info;
  std::int64_t offset = 0;
  if (loadU32(header, 0) == kTtcf) {
    // A collection lists one 4-byte directory offset per face after its 12-byte header: face 2 has
    // its offset at byte 20.
    const Bytes at = readFontBytes(source, 12 + 4 * face, 4);
    if (at.size() < 4) return info;
    offset = loadU32(at, 0);
  }
  const Bytes table = readFontBytes(source, offset, 12);
  if (table.size() < 12) return info;
  const std::int64_t numTables = loadU16(table, 4);
  if (numTables < 1 || numTables > 512) return info;
  const Bytes records = readFontBytes(source, offset + 12, 16 * numTables);
  if (static_cast<std::int64_t>(records.size()) < 16 * numTables) return info;
  TableRange name, os2, head;
  bool glyf = false, loca = false, cff = false;
  for (std::int64_t i = 0; i < numTables; ++i) {
    const std::size_t at = static_cast<std::size_t>(16 * i);
    const std::uint32_t tag = loadU32(records, at);
    // A record is tag, checksum, offset and length, 4 bytes each. The offset counts from the start
    // of the file, also in a collection, so the face's own offset is not added.
    const TableRange range{loadU32(records, at + 8), loadU32(records, at + 12)};
    if (tag == tableTag("name")) name = range;
    if (tag == tableTag("OS/2")) os2 = range;
    if (tag == tableTag("head")) head = range;
    glyf |= tag == tableTag("glyf");
    loca |= tag == tableTag("loca");
    cff |= tag == tableTag("CFF ") || tag == tableTag("CFF2");
  }
  // TrueType outlines need both glyf and loca, while a CFF table stands by itself.
  if (!(glyf && loca) && !cff) return info;
  if (name.length < 1 || name.length > kMaxSummaryNameTable) return info;
  const FontNames names = readFontNames(readFontBytes(source, name.offset, name.length));
  info.family = names.family;
  info.style = names.subfamily;
  if (os2.length >= 64) {
    const Bytes bytes = readFontBytes(source, os2.offset, 64);
    if (bytes.size() == 64) {
      // Bit 0 of fsSelection is italic and bit 5 bold; the field ends at byte 64, so shorter
      // tables are passed over.
      const std::uint16_t fsSelection = loadU16(bytes, 62);
      info.italic = fsSelection & 1;
      info.bold = fsSelection & 0x20;
    }
  }
  if (head.length >= 46) {
    const Bytes bytes = readFontBytes(source, head.offset, 46);
    if (bytes.size() == 46) {
      const std::uint16_t macStyle = loadU16(bytes, 44);
      // macStyle has them the other way round, bit 0 bold and bit 1 italic, and can add a flag but
      // not clear one.
      info.bold = info.bold || (macStyle & 1);
      info.italic = info.italic || (macStyle & 2);
    }
  }
  info.ok = !info.family.empty();
  if (!info.ok) info = FaceInfo{};
  return info;
}

}  // namespace

std::vector<FaceInfo> readFaceInfos(const FontSource& source,
                                    const std::vector<std::int64_t>& faces) {
  const Bytes header = readFontBytes(source, 0, 12);
  if (header.size() < 12) return {};
  const std::int64_t count = faceCount(header);
  std::vector<FaceInfo> out;
  out.reserve(faces.size());
  for (std::int64_t face : faces) out.push_back(readFaceInfo(source, header, face, count));
  return out;
}

std::vector<FaceInfo> readFontFaces(const std::string& path,
                                    const std::vector<std::int64_t>& faces) {
  FontSource source;
  source.file = path;
  {
    std::ifstream probe(source.file, std::ios::binary);
    if (!probe) return {};
  }
  const Bytes header = readFontBytes(source, 0, 12);
  std::vector<std::int64_t> wanted = faces;
  if (header.size() >= 4 && loadU32(header, 0) == tableTag("wOFF")) {
    std::error_code error;
    const auto size = std::filesystem::file_size(source.file, error);
    if (error || size > static_cast<std::uintmax_t>(kMaxSummaryWoffSize)) return {};
    try {
      source.bytes = woffToSfnt(readFontBytes(source, 0, static_cast<std::int64_t>(size)));
    } catch (const ValueError&) {
      return {};
    } catch (const IOError&) {
      return {};
    } catch (const FontRangeError&) {
      return {};
    }
    source.file.clear();
  }
  if (wanted.empty()) {
    // Read again because the source may now hold the unpacked font, whose first bytes differ from
    // the WOFF header.
    const Bytes first = readFontBytes(source, 0, 12);
    for (std::int64_t i = 0, n = faceCount(first); i < n; ++i) wanted.push_back(i);
  }
  return readFaceInfos(source, wanted);
}

std::string faceSpec(const std::string& path, std::int64_t index) {
  // Face 2 of a.ttc becomes a.ttc#2.
  return index == 0 ? path : path + "#" + std::to_string(index);
}

bool fontFileExists(const std::string& spec) {
  std::error_code error;
  const std::filesystem::path path = splitFaceSpec(spec).first;
  return std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error);
}

}  // namespace torlen
