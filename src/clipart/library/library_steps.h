#pragma once
// Steps of the caches that the tests and the fuzzers call.
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include "clipart/library/library.h"
#include "document/document.h"
#include "imaging/image.h"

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

// The picture with four channels: 1 channel g is (g, g, g, 255), 2 (g, a) are (g, g, g, a), 3
// get alpha 255; four are kept.
Image rgbaImage(const Image& image);
// A four-channel image of half the width and height (odd last column and row dropped): each
// pixel the alpha-weighted mean of its 2 x 2, rounded on integers.
Image halveImage(const Image& image);
// The union of the objects' bounds; empty bounds add nothing.
Rect objectsBounds(std::span<const DocObjectPtr> objects);

struct ClipartState;
struct LibraryScanRequest;
struct PreviewThreadsShared;
struct LibraryScanShared;
// A preview thread's loop, until the threads are told to quit.
void clipPreviewWorker(PreviewThreadsShared& shared);
// The scan worker's loop, until it is stopped.
void libraryScanWorker(LibraryScanShared& shared);
// startLibraryScan of given folders (an empty one gives no root).
void startLibraryScanOf(AppState& app, const LibraryScanRequest& request);
void installLibraryTree(AppState& app, std::vector<ClipFolderRef> roots);

}  // namespace torlen
