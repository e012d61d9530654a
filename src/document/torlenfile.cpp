/*
 * Packs and reads a container made of a text header line, a thumbnail, a zlib-compressed JSON part
 * and optional sections, each led by its own line of lengths. Writing runs from writeTorlen
 * through packTorlenJson to packTorlen. Reading runs from loadTorlenJson through readTorlenFile to
 * unpackTorlen, where peekTorlen checks the header and copies the thumbnail and sections before
 * inflateJson verifies the document text. A bad header or JSON part throws FileFormatError,
 * whereas a malformed section just ends the section list. describeFileError turns the errors into
 * text for the user.
 */
#include "document/torlenfile.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/errors.h"
#include "base/file_io.h"
#include "base/json_parse.h"
#include "imaging/compress/compress.h"

namespace torlen {
namespace {

// The trailing space ends the word, so splitFields yields the magic as the first of the header's
// four fields.
constexpr std::string_view kMagic = "TORLEN1 ";
constexpr std::size_t kMaxHeaderLine = 127;  // magic included, line feed excluded
constexpr std::size_t kMaxSectionLine = 2048;
constexpr std::int64_t kMaxSectionFields = 129;  // the name and up to 128 lengths
constexpr std::int64_t kMaxSectionPart = 2'000'000;
constexpr std::int64_t kMaxClipPart = std::int64_t{1} << 29;
constexpr std::int64_t kMostSheets = 63;  // the first sheet's is the main thumbnail
constexpr std::int64_t kMostParts = 64;
constexpr std::size_t kMaxKind = 64;
constexpr int kJsonLevel = 6;

[[noreturn]] void torlenFail(const std::string& text) { throw FileFormatError(text); }

// A view of the same bytes, not a copy: it is valid only as long as data is.
std::string_view asText(std::span<const std::uint8_t> data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The fields of a line split on runs of white space.
std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isSpace(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !isSpace(line[i])) ++i;
    // Trailing white space ends the loop with nothing collected, so no field is ever empty.
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// A decimal length of at most limit; false for signs, other characters and overflow.
bool parseLength(std::string_view text, std::int64_t limit, std::int64_t& value) {
  // from_chars would accept a minus sign for a signed type, so the first character must be a
  // digit.
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12a" parses as 12 but stops before the end and is refused. value may have been written even
  // when the result is false, as with a number above limit.
  return error == std::errc() && end == text.data() + text.size() && value <= limit;
}

// The index of the first line feed within the first lookAhead bytes, or npos.
std::size_t lineEnd(std::string_view text, std::size_t lookAhead) {
  // Callers pass their longest line plus one, so that a line of exactly that length still has its
  // line feed found. The bound also keeps binary data from being searched to its end.
  return text.substr(0, lookAhead).find('\n');
}

// The name and parts point into the data that was read, which must outlive the section.
struct Section {
  std::string_view name;
  std::vector<std::span<const std::uint8_t>> parts;
};

// One section at the start of data with parts of at most maxPart bytes;
// false when its line is malformed or its parts run past the end. size
// receives the bytes it takes.
bool readSection(std::span<const std::uint8_t> data, std::int64_t maxPart, Section& section,
                 std::size_t& size) {
  std::string_view text = asText(data);
  std::size_t end = lineEnd(text, kMaxSectionLine + 1);
  if (end == std::string_view::npos) return false;
  std::vector<std::string_view> fields = splitFields(text.substr(0, end));
  // A name without any length is not a section, which is why appendTorlenSection writes nothing
  // for an empty list.
  if (fields.size() < 2 || static_cast<std::int64_t>(fields.size()) > kMaxSectionFields) {
    return false;
  }
  for (char c : fields[0]) {
    if (c < 'A' || c > 'Z') return false;
  }
  std::vector<std::int64_t> lengths;
  for (std::size_t i = 1; i < fields.size(); ++i) {
    std::int64_t length = 0;
    if (!parseLength(fields[i], maxPart, length)) return false;
    lengths.push_back(length);
  }
  // At most 128 parts of at most 2^29 bytes: the sum cannot overflow.
  std::size_t at = end + 1;
  // From "NAMES 3 0", a line feed and "abc", the line feed is at 9 and the parts start at 10: the
  // first is "abc", the second is empty, and size becomes 13.
  section.name = fields[0];
  section.parts.clear();
  for (std::int64_t length : lengths) {
    // at never passes data.size(), so the subtraction cannot wrap, and a length is compared with
    // what is left before it is used.
    if (static_cast<std::uint64_t>(length) > data.size() - at) return false;
    section.parts.push_back(data.subspan(at, static_cast<std::size_t>(length)));
    at += static_cast<std::size_t>(length);
  }
  size = at;
  return true;
}

// A thumbnail part that does not start like a PNG becomes an empty entry.
Bytes pngOrEmpty(std::span<const std::uint8_t> part) {
  // The first four bytes of the PNG signature are compared, in a part long enough to hold all
  // eight. The entry stays in the list when it fails, so later thumbnails keep their index.
  if (part.size() >= 8 && part[0] == 0x89 && part[1] == 'P' && part[2] == 'N' && part[3] == 'G') {
    return Bytes(part.begin(), part.end());
  }
  return {};
}

void readSectionList(std::span<const std::uint8_t> data, TorlenParts& parts) {
  bool haveSheets = false;
  while (!data.empty()) {
    Section section;
    std::size_t size = 0;
    // Without a readable line the start of the next section is unknown, so reading stops and keeps
    // what was gathered. Each pass takes at least a line, so the loop ends.
    if (!readSection(data, kMaxSectionPart, section, size)) break;
    data = data.subspan(size);
    const auto count = static_cast<std::int64_t>(section.parts.size());
    // A section of an unknown name, or with too many parts, is passed over whole, since data has
    // already moved beyond it. Only the first accepted SHEETS counts.
    if (section.name == "SHEETS" && !haveSheets && count <= kMostSheets) {
      haveSheets = true;
      for (auto part : section.parts) parts.sheets.push_back(pngOrEmpty(part));
    } else if (section.name == "BOTTOMS" && count <= kMostParts) {
      for (auto part : section.parts) parts.bottoms.push_back(pngOrEmpty(part));
    } else if (section.name == "NAMES" && count <= kMostParts) {
      // A later NAMES section replaces an earlier one.
      parts.names.clear();
      for (auto part : section.parts) parts.names.emplace_back(asText(part));
    }
  }
}

void readClips(std::span<const std::uint8_t> data, TorlenParts& parts) {
  // readClipsPart returns views into data; the clips are copied so that parts does not depend on
  // it.
  for (auto part : readClipsPart(data)) parts.clips.emplace_back(part.begin(), part.end());
}

// The JSON part inflated and checked against its zlib header and Adler-32
// trailer, which the inflater does not read: a damaged part that still
// inflates must not load as another document.
std::string inflateJson(std::span<const std::uint8_t> part, std::int64_t maxJson) {
  // RFC 1950: deflate method, check bits, no preset dictionary. The inflater
  // skips these two bytes unread.
  if (part.size() < 2 || (part[0] & 0x0F) != 8 || (part[0] * 256 + part[1]) % 31 != 0 ||
      (part[1] & 0x20) != 0) {
    // The common start 0x78 0x9C passes: the low four bits of 0x78 are 8, 120 * 256 + 156 = 30876
    // is 31 * 996, and bit 0x20 of 0x9C is clear.
    torlenFail("the file is damaged");
  }
  Bytes text;
  std::size_t used = 0;
  try {
    // The size hint is four times the compressed size, so 1 MiB gives 4 MiB. Capping the part at
    // 2^28 keeps the product within 2^30, and the hint never exceeds maxJson.
    const std::int64_t hint = std::min<std::int64_t>(
        maxJson, static_cast<std::int64_t>(std::min<std::size_t>(part.size(), 1u << 28)) * 4);
    text = inflate(part, true, {}, hint, maxJson, &used);
  } catch (const ValueError&) {
    // A ValueError is reworded as a damaged file, while other exceptions, such as running out of
    // memory, pass through unchanged.
    torlenFail("the file is damaged");
  }
  // used counts from the start of the part, so the four checksum bytes must follow at that offset.
  if (part.size() - used < 4) torlenFail("the file is damaged");
  const std::uint8_t* trailer = part.data() + used;
  // The checksum is stored with its high byte first. Each shifted byte is widened to an unsigned
  // 32-bit value beforehand, because a byte promoted to int could be shifted into the sign bit.
  const std::uint32_t stored = (std::uint32_t{trailer[0]} << 24) |
                               (std::uint32_t{trailer[1]} << 16) |
                               (std::uint32_t{trailer[2]} << 8) | trailer[3];
  if (stored != adler32(text)) torlenFail("the file is damaged");
  return std::string(text.begin(), text.end());
}

void appendText(Bytes& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

bool anyNonEmpty(const auto& list) {
  for (const auto& entry : list) {
    if (!entry.empty()) return true;
  }
  return false;
}

// The name describeFileError shows for an error type.
std::string_view errorTypeName(const std::exception& error) {
  // dynamic_cast also matches base classes, so a type derived from another one in this list must
  // be tested before it.
  if (dynamic_cast<const KeyError*>(&error)) return "KeyError";
  if (dynamic_cast<const IndexError*>(&error)) return "IndexError";
  if (dynamic_cast<const OverflowError*>(&error)) return "OverflowError";
  if (dynamic_cast<const ValueError*>(&error)) return "ValueError";
  if (dynamic_cast<const std::bad_alloc*>(&error)) return "MemoryError";
  return "Error";
}

// Parse and number-overflow errors of the JSON library met by a caller that
// parsed on its own.
bool isLibraryParseError(const std::exception& error) {
  if (dynamic_cast<const nlohmann::json::parse_error*>(&error)) return true;
  const auto* range = dynamic_cast<const nlohmann::json::out_of_range*>(&error);
  // Id 406 is the library's number overflow; other out_of_range errors, such as a missing key, do
  // not mean that the text failed to parse.
  return range && range->id == 406;
}

}  // namespace

Bytes torlenSection(std::string_view name, std::span<const Bytes> parts, std::int64_t maxParts) {
  Bytes out;
  appendTorlenSection(out, name, parts, maxParts);
  return out;
}

// The name is checked before anything is appended, so a ValueError leaves out unchanged. Parts
// beyond maxParts are dropped from the end. Two parts of 3 and 0 bytes give the name, " 3 0", a
// line feed and then the 3 bytes.
void appendTorlenSection(Bytes& out, std::string_view name, std::span<const Bytes> parts,
                         std::int64_t maxParts) {
  if (name.empty()) throw ValueError("a section name is capital letters A to Z");
  for (char c : name) {
    if (c < 'A' || c > 'Z') throw ValueError("a section name is capital letters A to Z");
  }
  // A negative maxParts is raised to 0 before the cast, which would otherwise turn it into a huge
  // count.
  const auto count = std::min<std::size_t>(
      parts.size(), static_cast<std::size_t>(std::max<std::int64_t>(maxParts, 0)));
  if (count == 0) return;
  std::string line(name);
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < count; ++i) {
    line += " " + std::to_string(parts[i].size());
    bytes += parts[i].size();
  }
  line += '\n';
  // Grown once: a pack's clips come to hundreds of MiB, and every doubling would copy them
  // again into pages first touched.
  out.reserve(out.size() + line.size() + bytes);
  appendText(out, line);
  for (std::size_t i = 0; i < count; ++i) out.insert(out.end(), parts[i].begin(), parts[i].end());
}

std::vector<std::span<const std::uint8_t>> readClipsPart(std::span<const std::uint8_t> partsArea) {
  Section section;
  std::size_t size = 0;
  // Clips may be far larger than the parts of other sections, hence the separate limit. Only the
  // section at the very start of partsArea is looked at.
  if (partsArea.empty() || !readSection(partsArea, kMaxClipPart, section, size)) return {};
  if (section.name != "CLIPS" || static_cast<std::int64_t>(section.parts.size()) > kMostParts) {
    return {};
  }
  // The explicit move is needed because a member of a local variable is not moved on return by
  // itself.
  return std::move(section.parts);
}

Bytes clipsSection(std::span<const Bytes> clips) {
  return torlenSection("CLIPS", clips, kMostParts);
}

// The section belongs directly behind the JSON part, as readClipsPart does not search past another
// section.
void appendClipsSection(Bytes& out, std::span<const Bytes> clips) {
  appendTorlenSection(out, "CLIPS", clips, kMostParts);
}

Bytes packTorlen(std::string_view kind, std::string_view json,
                 std::span<const std::uint8_t> thumbnail, std::span<const Bytes> sheets,
                 const TorlenExtraParts& extras) {
  bool kindOk = !kind.empty() && kind.size() <= kMaxKind;
  // A space or control character in the kind could change how the header line splits. With 64
  // characters and two lengths of up to 20 digits, the line takes at most 8 + 64 + 1 + 20 + 1 + 20
  // = 114 characters, within kMaxHeaderLine.
  for (char c : kind) kindOk = kindOk && c > ' ' && c < 0x7F;
  if (!kindOk) throw ValueError("a container kind is one word of at most 64 printable characters");
  const Bytes compressed = zlibCompress(
      std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()), kJsonLevel);
  Bytes out;
  out.reserve(compressed.size() + thumbnail.size() + 128);
  appendText(out, kMagic);
  // A project without a thumbnail and with 512 compressed bytes gets the line "TORLEN1 project 0
  // 512".
  appendText(out, std::string(kind) + " " + std::to_string(thumbnail.size()) + " " +
                      std::to_string(compressed.size()) + "\n");
  out.insert(out.end(), thumbnail.begin(), thumbnail.end());
  out.insert(out.end(), compressed.begin(), compressed.end());
  if (!sheets.empty()) {
    const Bytes section = torlenSection("SHEETS", sheets, kMostSheets);
    out.insert(out.end(), section.begin(), section.end());
  }
  // Entries count by position, so an empty one among others is written with length 0. Only when
  // all of them are empty is the section left out.
  if (anyNonEmpty(extras.bottoms)) {
    const Bytes section = torlenSection("BOTTOMS", extras.bottoms, kMostParts);
    out.insert(out.end(), section.begin(), section.end());
  }
  if (anyNonEmpty(extras.names)) {
    std::vector<Bytes> names;
    for (const std::string& name : extras.names) names.emplace_back(name.begin(), name.end());
    const Bytes section = torlenSection("NAMES", names, kMostParts);
    out.insert(out.end(), section.begin(), section.end());
  }
  return out;
}

Bytes packTorlenJson(std::string_view kind, const nlohmann::ordered_json& node,
                     std::span<const std::uint8_t> thumbnail, std::span<const Bytes> sheets,
                     const TorlenExtraParts& extras) {
  // Compact output with non-ASCII characters kept as UTF-8. The replace handler puts U+FFFD for
  // invalid bytes, where the default would throw and prevent saving.
  const std::string text =
      node.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return packTorlen(kind, text, thumbnail, sheets, extras);
}

void writeTorlen(const std::filesystem::path& path, std::string_view kind,
                 const nlohmann::ordered_json& node, std::span<const std::uint8_t> thumbnail,
                 std::span<const Bytes> sheets, const TorlenExtraParts& extras) {
  // The container is packed completely before writeFileAtomic is called, so an error while packing
  // leaves an existing file untouched.
  writeFileAtomic(path, packTorlenJson(kind, node, thumbnail, sheets, extras));
}

std::vector<Bytes> readSheetsPart(std::span<const std::uint8_t> partsArea) {
  // Runs the same walk as a full read, so the limits and the rule for repeated sections are
  // identical.
  TorlenParts parts;
  readSectionList(partsArea, parts);
  return std::move(parts.sheets);
}

TorlenExtraParts readBottomsAndNames(std::span<const std::uint8_t> partsArea) {
  TorlenParts parts;
  readSectionList(partsArea, parts);
  return {std::move(parts.bottoms), std::move(parts.names)};
}

// Writes to header only on success. The lengths are not compared with data, so the first 128 bytes
// of a file are enough to recognise it; peekTorlen makes that comparison.
bool parseTorlenHeader(std::span<const std::uint8_t> data, TorlenHeader& header) {
  const std::string_view text = asText(data);
  if (!text.starts_with(kMagic)) return false;
  const std::size_t end = lineEnd(text, kMaxHeaderLine + 1);
  if (end == std::string_view::npos) return false;
  std::vector<std::string_view> fields = splitFields(text.substr(0, end));
  if (fields.size() != 4) return false;
  std::int64_t thumbnail = 0, json = 0;
  constexpr std::int64_t kAny = std::numeric_limits<std::int64_t>::max();
  if (!parseLength(fields[2], kAny, thumbnail) || !parseLength(fields[3], kAny, json)) return false;
  header.kind = std::string(fields[1]);
  header.dataStart = static_cast<std::int64_t>(end) + 1;
  header.thumbnailLength = thumbnail;
  header.jsonLength = json;
  return true;
}

bool isTorlenData(std::span<const std::uint8_t> data) {
  TorlenHeader header;
  return parseTorlenHeader(data, header);
}

TorlenParts peekTorlen(std::span<const std::uint8_t> data, std::string_view expectedKind) {
  TorlenHeader header;
  if (!parseTorlenHeader(data, header)) torlenFail("it is not " + torlenKindText(expectedKind));
  // An empty expectedKind accepts every kind.
  if (!expectedKind.empty() && header.kind != expectedKind) {
    torlenFail("it is " + torlenKindText(header.kind) + ", not " + torlenKindText(expectedKind));
  }
  // Compared against what is left so that no sum of lengths can overflow.
  const auto left =
      static_cast<std::uint64_t>(data.size()) - static_cast<std::uint64_t>(header.dataStart);
  const auto thumbnailLength = static_cast<std::uint64_t>(header.thumbnailLength);
  const auto jsonLength = static_cast<std::uint64_t>(header.jsonLength);
  // The thumbnail is compared first so that the last subtraction cannot wrap. With 100 bytes left
  // and a thumbnail of 40, a JSON length of 60 passes and 61 fails. An empty JSON part is refused,
  // as it cannot hold a document.
  if (jsonLength == 0 || thumbnailLength > left || jsonLength > left - thumbnailLength) {
    torlenFail("the file is cut short (it may not have finished copying)");
  }
  const std::size_t thumbnailStart = static_cast<std::size_t>(header.dataStart);
  const std::size_t jsonStart = thumbnailStart + static_cast<std::size_t>(thumbnailLength);
  const std::size_t jsonEnd = jsonStart + static_cast<std::size_t>(jsonLength);
  TorlenParts parts;
  parts.kind = header.kind;
  parts.thumbnail.assign(data.begin() + static_cast<std::ptrdiff_t>(thumbnailStart),
                         data.begin() + static_cast<std::ptrdiff_t>(jsonStart));
  const std::span<const std::uint8_t> rest = data.subspan(jsonEnd);
  // A clip pack is read with the larger part limit and for its CLIPS section alone; other kinds go
  // through the general section list.
  if (header.kind == "clips") {
    readClips(rest, parts);
  } else {
    readSectionList(rest, parts);
  }
  return parts;
}

TorlenParts unpackTorlen(std::span<const std::uint8_t> data, std::string_view expectedKind,
                         std::int64_t maxJson) {
  TorlenParts parts = peekTorlen(data, expectedKind);
  TorlenHeader header;
  // Parsed again because TorlenParts does not hand back the offsets. The result needs no check:
  // peekTorlen has thrown on a bad header, and also on lengths that do not fit, so the sum below
  // stays inside data.
  parseTorlenHeader(data, header);
  const auto jsonStart = static_cast<std::size_t>(header.dataStart + header.thumbnailLength);
  parts.json =
      inflateJson(data.subspan(jsonStart, static_cast<std::size_t>(header.jsonLength)), maxJson);
  return parts;
}

TorlenParts readTorlenFile(const std::filesystem::path& path, std::string_view expectedKind,
                           std::int64_t maxJson) {
  // The file's bytes are a temporary that lives until unpackTorlen returns, which is enough
  // because the parts are copied out of it.
  return unpackTorlen(readWholeFile(path), expectedKind, maxJson);
}

nlohmann::ordered_json loadTorlenJson(const std::filesystem::path& path,
                                      std::string_view expectedKind, std::int64_t maxJson) {
  return parseJson(readTorlenFile(path, expectedKind, maxJson).json);
}

// The phrases include their article to fit behind "it is" and "it is not". An unknown or empty
// kind gets the general one.
std::string torlenKindText(std::string_view kind) {
  if (kind == "project") return "a Torlen project";
  if (kind == "clip") return "a Torlen clip";
  if (kind == "clips") return "a Torlen clip pack";
  if (kind == "tools") return "a Torlen tool file";
  return "a Torlen file";
}

std::string describeFileError(const std::exception& error) {
  // Tested first because its text is already a finished clause for the user; the other branches
  // wrap the error's text in one.
  if (dynamic_cast<const FileFormatError*>(&error)) return error.what();
  if (dynamic_cast<const JsonParseError*>(&error) || isLibraryParseError(error)) {
    return "it is not a Torlen file, or it is damaged (" + jsonErrorText(error.what()) + ")";
  }
  // std::system_error also covers the errors thrown by std::filesystem.
  if (dynamic_cast<const IOError*>(&error) || dynamic_cast<const OSError*>(&error) ||
      dynamic_cast<const std::system_error*>(&error)) {
    return "it could not be read (" + std::string(error.what()) + ")";
  }
  // What remains arises mostly when sound JSON does not fit the document, for example "(KeyError:
  // key not found: tool)" at the end of the text.
  return "it is damaged, or was saved by a version of Torlen this one can't read (" +
         std::string(errorTypeName(error)) + ": " + error.what() + ")";
}

}  // namespace torlen
