// What the library's background work shows, the search over the displayed tree, and the reset
// of the preview queue when the listing changes.
#include <algorithm>
#include <filesystem>
#include <mutex>
#include "clipart/clipart.h"
#include "clipart/library/library.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// Only A to Z change; bytes of UTF-8 sequences pass through, and the locale plays no part.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether text holds the lower-case query, ASCII letters of text compared lowered; nothing is
// copied, as the search runs over every clip in a frame.
bool holdsQuery(std::string_view text, std::string_view query) {
  // An empty query finds nothing in an empty text, as the search then returns its end; so both
  // callers that take a whole query test for an empty one first.
  if (query.size() > text.size()) return false;
  return std::search(text.begin(), text.end(), query.begin(), query.end(),
                     [](char a, char b) { return lowerAscii(a) == b; }) != text.end();
}

bool itemHoldsQuery(const ClipItem& item, std::string_view query) {
  return holdsQuery(item.name, query) || holdsQuery(item.description, query) ||
         std::any_of(item.tags.begin(), item.tags.end(),
                     [&](const std::string& tag) { return holdsQuery(tag, query); });
}

// Only for words whose plural adds an s: 1 gives "1 clip", 0 gives "0 clips", and "more pack" with
// 2 gives "2 more packs".
std::string countedThings(std::int64_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

}  // namespace

ActivityStatus clipLoadStatus(AppState& app) {
  ActivityStatus status;
  if (!app.clipart) return status;
  ClipPackShared& packs = app.clipart->packs;
  if (!packs.packBusy.load()) return status;
  std::string title, path;
  std::size_t waiting = 0;
  {
    // The strings and the queue belong to the pack worker too, so they are copied under its lock;
    // the counters are atomic and read without it.
    std::lock_guard lock(packs.worker.lock);
    title = packs.currentPackName;
    path = packs.current.packPath;
    waiting = packs.queue.size();
  }
  // Until the pack has a name, its file name stands in. A path ending in a slash has no file name
  // to show.
  if (title.empty() && !path.empty() && path.back() != '/')
    title = std::filesystem::path(path).filename().string();
  const std::int64_t total = packs.packTotal.load();
  if (total > 0) {
    // The two counters are read at different moments, so done is capped to keep the text from
    // saying "13 of 12".
    const std::int64_t done = std::min(packs.packDone.load(), total);
    status.text = "Adding " + title + ": " + std::to_string(done) + " of " + countedThings(total, "clip");
    status.fraction = std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
  } else {
    status.text = "Reading " + title;
  }
  if (waiting > 0)
    status.text += " (" + countedThings(static_cast<std::int64_t>(waiting), "more pack") + " to go)";
  status.active = true;
  return status;
}

ActivityStatus libraryScanStatus(AppState& app) {
  ActivityStatus status;
  if (!app.clipart) return status;
  LibraryScanShared& scan = app.clipart->scan;
  if (!scan.scanBusy.load()) return status;
  // The total stays 0 while scanOnce lists the folders and is set once all files are known, so 0
  // selects the text without numbers.
  const std::int64_t total = scan.scanTotal.load();
  if (total == 0) {
    status.text = "Looking through the clipart library";
  } else {
    const std::int64_t done = std::min(scan.scanDone.load(), total);
    status.text = "Reading the clipart library: " + std::to_string(done) + " of " +
                  countedThings(total, "file");
    status.fraction = std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
  }
  status.active = true;
  return status;
}

bool clipMatchesQuery(const ClipItem& item, const ClipFolder& folder, std::string_view query) {
  return query.empty() || holdsQuery(folder.name, query) || itemHoldsQuery(item, query);
}

void searchClipTree(const ClipFolderRef& folder, std::string_view query,
                    std::vector<ClipSearchHit>& hits) {
  if (!folder) return;
  // A folder whose name holds the query lists every clip in it.
  const bool everyClip = query.empty() || holdsQuery(folder->name, query);
  // The folder's own clips come before those of its sub-folders. A match on a folder's name does
  // not carry over to its children, which are tested by their own names.
  for (const ClipItemRef& item : folder->clips)
    if (item && (everyClip || itemHoldsQuery(*item, query))) hits.push_back({item, folder});
  for (const ClipFolderRef& child : folder->children) searchClipTree(child, query, hits);
}

void cancelPendingPreviews(AppState& app) {
  if (!app.clipart) return;
  ClipartState& clipart = *app.clipart;
  // Held until the queue is cleared, so no worker can take a job whose item was just reset to "not
  // asked for" and would be queued a second time.
  std::lock_guard lock(clipart.previews.lock);
  for (const ClipPreviewJob& job : clipart.previews.queue) {
    const auto found = clipart.waitingPreviews.find(job.path);
    // Jobs a worker has already taken are no longer in the queue, so their items keep waiting for
    // the result.
    if (found == clipart.waitingPreviews.end()) continue;
    if (found->second && found->second->previewState == 1) found->second->previewState = 0;
    clipart.waitingPreviews.erase(found);
  }
  clipart.previews.queue.clear();
}

}  // namespace torlen
