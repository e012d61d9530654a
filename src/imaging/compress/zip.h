#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace torlen {

// One member of a zip archive. The name is kept as raw bytes, neither
// normalised nor made unique; a directory is a name ending in "/".
struct ZipEntry {
  std::string name;
  Bytes data;
};

// How much an archive may unpack to unless the caller says otherwise.
inline constexpr std::int64_t kDefaultMaxUnzipSize = std::int64_t{1} << 30;

// The MS-DOS time and date fields of a local time. Times before 1980 become
// 1980-01-01 00:00:00, times after 2107 become 2107-12-31 23:59:58, the
// range the fields can hold.
struct DosDateTime {
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};
DosDateTime dosDateTime(const std::tm& localTime);

// A zip archive (methods stored and deflate, no zip64) of the entries, all
// stamped with the current local time. Entry i is deflated at levels[i] when
// there is one, else at level; below 1, or when deflate does not make the data
// shorter, it is stored. progress hears (bytes done, total) where each entry
// counts max(1, its size). What the format cannot hold raises ValueError: "a
// zip archive holds at most 65535 entries", "zip entry name longer than 65535
// bytes", "zip comment longer than 65535 bytes", "zip entry " + name + " is 4
// GiB or larger", "zip archive would be 4 GiB or larger".
Bytes zipBytes(const std::vector<ZipEntry>& entries, int level, std::span<const int> levels = {},
               const ProgressFn& progress = {}, std::span<const std::uint8_t> comment = {});

// zipBytes with no comment, written to the file in one go.
void writeZipFile(const std::filesystem::path& path, const std::vector<ZipEntry>& entries,
                  int level, std::span<const int> levels = {}, const ProgressFn& progress = {});

// The members of a zip archive in central directory order, each checked
// against the size and CRC-32 the directory gives. An archive whose members
// declare more than maxTotalSize bytes in all is refused before any of them is
// unpacked; nothing inflates past its declared size. Raises ValueError: "not
// a zip file", "not a zip file (no directory)", "zip archive unpacks to more
// than " + maxTotalSize + " bytes", "damaged zip directory", and for a member
// "damaged zip entry " + name, "truncated zip entry " + name, "unsupported
// compression in zip entry " + name, "zip entry " + name + " does not check
// out" or the inflater's message.
std::vector<ZipEntry> unzipBytes(std::span<const std::uint8_t> data,
                                 const ProgressFn& progress = {},
                                 std::int64_t maxTotalSize = kDefaultMaxUnzipSize);

// unzipBytes of a whole file.
std::vector<ZipEntry> unzipFile(const std::filesystem::path& path, const ProgressFn& progress = {},
                                std::int64_t maxTotalSize = kDefaultMaxUnzipSize);

// True when a member name can be used as a path below a folder on any system:
// not empty, relative ("/" only between parts), no ".." part, no backslash,
// no colon (drive letters, Windows streams) and no NUL byte.
bool isSafeMemberName(std::string_view name);

}  // namespace torlen
