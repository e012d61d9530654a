#pragma once

// The container file of projects, clips, clip packs and tool files: the magic
// "TORLEN1 ", a header line with the kind and two lengths, a PNG thumbnail,
// the document's JSON as a zlib stream, then named sections of byte strings.
// Everything works on whole files in memory.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace torlen {

struct TorlenParts {
  std::string kind;
  Bytes thumbnail;  // as stored, not checked
  std::vector<Bytes> sheets;
  std::vector<Bytes> bottoms;
  std::vector<std::string> names;
  std::string json;  // inflated, not parsed
  std::vector<Bytes> clips;
};

struct TorlenHeader {
  std::string kind;
  std::int64_t dataStart = 0;  // just past the header's line feed
  std::int64_t thumbnailLength = 0;
  std::int64_t jsonLength = 0;
};

struct TorlenExtraParts {
  std::vector<Bytes> bottoms;
  std::vector<std::string> names;
};

// The most bytes the JSON part may inflate to unless the caller passes less.
inline constexpr std::int64_t kMaxTorlenJson = std::int64_t{1} << 30;

// The whole file: the JSON deflated at level 6, then SHEETS (when sheets has an
// entry; at most 63), BOTTOMS and NAMES (when an entry is not empty; at most
// 64). ValueError "a container kind is one word of at most 64 printable
// characters" for a kind the header could not hold.
Bytes packTorlen(std::string_view kind, std::string_view json,
                 std::span<const std::uint8_t> thumbnail, std::span<const Bytes> sheets,
                 const TorlenExtraParts& extras);
// The node as compact JSON text, invalid UTF-8 in its texts written as U+FFFD.
Bytes packTorlenJson(std::string_view kind, const nlohmann::ordered_json& node,
                     std::span<const std::uint8_t> thumbnail, std::span<const Bytes> sheets,
                     const TorlenExtraParts& extras);
// packTorlenJson written with writeFileAtomic: a failed save leaves the old
// file as it was and raises IOError.
void writeTorlen(const std::filesystem::path& path, std::string_view kind,
                 const nlohmann::ordered_json& node, std::span<const std::uint8_t> thumbnail,
                 std::span<const Bytes> sheets, const TorlenExtraParts& extras);

// A section line and its parts (the first maxParts of them); nothing for no
// parts. The name is capital letters A to Z.
Bytes torlenSection(std::string_view name, std::span<const Bytes> parts, std::int64_t maxParts);
Bytes clipsSection(std::span<const Bytes> clips);
// torlenSection and clipsSection appended to out, which grows once to hold them.
void appendTorlenSection(Bytes& out, std::string_view name, std::span<const Bytes> parts,
                         std::int64_t maxParts);
void appendClipsSection(Bytes& out, std::span<const Bytes> clips);
// The clips of a pack's CLIPS part (the parts area's first section) as views of its bytes, as
// unpackTorlen reads them: none for a missing, damaged or foreign section or more than 64.
std::vector<std::span<const std::uint8_t>> readClipsPart(std::span<const std::uint8_t> partsArea);

// The SHEETS items of a parts area (the bytes after the JSON part) as peekTorlen reads them:
// the first SHEETS part of at most 63 items, each item that does not start like a PNG as an
// empty entry; nothing without one. Damaged sections end the list.
std::vector<Bytes> readSheetsPart(std::span<const std::uint8_t> partsArea);
// The BOTTOMS items (under the same PNG rule) and NAMES texts of a parts area, parts of more
// than 64 items left out, as peekTorlen reads them.
TorlenExtraParts readBottomsAndNames(std::span<const std::uint8_t> partsArea);

// The header line within the first 128 bytes; false for anything else.
bool parseTorlenHeader(std::span<const std::uint8_t> data, TorlenHeader& header);
bool isTorlenData(std::span<const std::uint8_t> data);

// FileFormatError "it is not <kind text>", "it is <kind text>, not <kind
// text>", "the file is cut short (it may not have finished copying)" or "the
// file is damaged" (a JSON part that does not inflate, inflates past maxJson
// bytes or fails its Adler-32). Damaged sections are left out. An empty
// expectedKind takes any kind.
TorlenParts unpackTorlen(std::span<const std::uint8_t> data, std::string_view expectedKind,
                         std::int64_t maxJson = kMaxTorlenJson);
// unpackTorlen without inflating the JSON part (json stays empty): what a
// file preview needs, the thumbnails and sections, with the same checks.
TorlenParts peekTorlen(std::span<const std::uint8_t> data, std::string_view expectedKind);
// The file read whole (IOError as readWholeFile raises it), then unpackTorlen.
TorlenParts readTorlenFile(const std::filesystem::path& path, std::string_view expectedKind,
                           std::int64_t maxJson = kMaxTorlenJson);
// readTorlenFile and parseJson of its JSON (JsonParseError when it is not
// JSON); the other parts are dropped.
nlohmann::ordered_json loadTorlenJson(const std::filesystem::path& path,
                                      std::string_view expectedKind,
                                      std::int64_t maxJson = kMaxTorlenJson);

// "a Torlen project", "a Torlen clip", "a Torlen clip pack", "a Torlen tool
// file"; "a Torlen file" for any other kind.
std::string torlenKindText(std::string_view kind);

// One line about a file that could not be opened, for after a command's words:
// a FileFormatError's own message; "it is not a Torlen file, or it is damaged
// (...)" for JSON that does not parse; "it could not be read (...)" for I/O
// and system errors; else "it is damaged, or was saved by a version of Torlen
// this one can't read (<type>: <message>)".
std::string describeFileError(const std::exception& error);

}  // namespace torlen
