#pragma once
// Steps of the caches that the tests and the fuzzers call.
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include "clipart/library/library.h"

namespace torlen {

// The most bytes of a preview entry, and of its JSON line.
inline constexpr std::int64_t kMaxPreviewEntryBytes = std::int64_t{4} << 20;
inline constexpr std::int64_t kMaxPreviewLineBytes = std::int64_t{1} << 20;

ClipInfo clipInfoFromJson(const nlohmann::ordered_json& entry);
nlohmann::ordered_json clipInfoToJson(const ClipInfo& info);

// The entries of an index.json text; empty for another version or any fault.
std::vector<std::pair<std::string, ClipIndexEntry>> parseClipIndex(std::string_view text);

// A preview entry's bytes, and their check for a clip's path and stamp.
Bytes clipPreviewBytes(const std::string& path, FileStamp stamp, const ClipPreview& preview);
bool parseClipPreview(std::span<const std::uint8_t> data, const std::string& path, FileStamp stamp,
                      ClipPreview& preview);

// Forgets the loaded index, as a new process starts.
void resetClipIndex();

}  // namespace torlen
