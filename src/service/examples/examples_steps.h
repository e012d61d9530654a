#pragma once

// Steps of the example downloads that their tests and fuzzers call. They touch no shared state.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/https/https.h"

namespace torlen {

// What the service's list says about one file.
struct ExampleEntry {
  bool found = false;  // named with a usable size and checksum
  std::int64_t size = 0;
  std::string sha512;  // 128 lower-case hexadecimal characters
  std::string url;     // "https://..." fetched as it is, else a path under the service address
  std::string error;   // why it was not found
};

// A listed size above this counts as no size at all: the file is held in memory to be checked.
inline constexpr std::int64_t kMaxExampleSize = std::int64_t{1} << 30;
// The list is held in memory too; a longer answer is cut here and then fails to parse.
inline constexpr std::int64_t kMaxExampleList = 4000000;

// The list of the examples a program carries, in its "examples" folder, in the service's form.
inline constexpr std::string_view kExampleListName = "examples.json";

// carried names the folder of the carried copy the list came from; empty for the service's.
ExampleEntry findExampleEntry(std::string_view list, std::string_view file,
                              std::string_view carried = {});
// Empty when the bytes are the listed file and a project; else the first failing check's words.
std::string checkExampleDownload(std::span<const std::uint8_t> bytes, std::int64_t size,
                                 std::string_view sha512, std::string_view carried = {});
// Empty for a status-200 answer; else what went wrong, naming what was asked for.
std::string httpErrorText(const HttpResult& result, std::string_view serviceBase,
                          std::string_view what);
// The address an entry's file is fetched from.
std::string exampleFileUrl(const ExampleEntry& entry, std::string_view serviceBase,
                           std::string_view file);

// The worker's view of the running download: the listed size (0 until the list has been read)
// and the bytes received so far.
std::int64_t exampleExpectedSize();
std::int64_t exampleReceived();

}  // namespace torlen
