// The user's own clip-art tree: its folders, synchronous rescans, the clip editor's opening and
// folder deletion.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>
#include "clipart/clipart.h"
#include "clipart/library/library.h"
#include "gpu/gpu.h"
#include "state/app/app.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// Cuts at the last slash, as text only: "/lib/a/b.svg" gives "/lib/a". A path with no slash, or
// with its only slash in front, gives an empty string.
std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The path names a real folder strictly inside the user's clip-art folder, reached through no
// link: the tree's path is only text, and a delete must not follow it anywhere else.
bool isOwnFolderOnDisk(const std::string& root, const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Both paths are normalized as text before they are compared, so with the root "/lib" the path
  // "/lib/a/../b" gives "b". The root itself gives "." and a path outside it starts with "..", and
  // both are refused.
  const fs::path relative =
      fs::path(path).lexically_normal().lexically_relative(fs::path(root).lexically_normal());
  if (relative.empty() || relative == "." || *relative.begin() == "..") return false;
  for (const fs::path& part : relative)
    if (part == "." || part == "..") return false;
  const fs::path canonicalRoot = fs::canonical(root, ec);
  if (ec) return false;
  const fs::path canonicalPath = fs::canonical(path, ec);
  // canonical resolves every link, so a link anywhere below the root makes the two sides differ.
  // The root itself may be reached through a link, since its resolved form stands on both sides. A
  // path that doesn't exist sets ec.
  if (ec || canonicalPath != canonicalRoot / relative) return false;
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void openClipExportWindow(ClipExportState& state) {
  if (!state.window) state.window = newUiWindow();
  state.window->open = true;
  state.window->sized = false;
  state.window->userMoved = false;
}

// Adds a folder before its children, depth first. openClipEditor's folderIndex is a position in
// this order.
void collectFolders(const ClipFolderRef& folder, std::vector<ClipFolderRef>& out) {
  out.push_back(folder);
  for (const ClipFolderRef& child : folder->children) collectFolders(child, out);
}

std::vector<ClipFolderRef> ownFolders(AppState& app) {
  ensureLibrary(app, true);
  std::vector<ClipFolderRef> folders;
  for (const ClipFolderRef& root : clipartOf(app).libraryRoots)
    if (root->user) collectFolders(root, folders);
  return folders;
}

void rescanLibraryNow(AppState& app) {
  startLibraryScan(app);
  ClipartState& clipart = clipartOf(app);
  // Blocks the caller until the scan just requested has been applied. The loop has to poll by
  // itself, because results are taken in by pollLibraryScan on this same thread.
  while (clipart.appliedGen < clipart.requestedGen) {
    pollLibraryScan(app);
    if (clipart.appliedGen < clipart.requestedGen)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  clipart.firstInstalled = true;
}

void selectLibraryFolder(AppState& app, const std::string& folderPath,
                         const std::string& clipPath) {
  rescanLibraryNow(app);
  ClipartState& clipart = clipartOf(app);
  // Looks the folder up by path in the freshly scanned tree. If none matches, the selection stays
  // as it was; an empty clipPath selects the folder with no clip.
  for (const ClipFolderRef& folder : ownFolders(app)) {
    if (folder->path != folderPath) continue;
    clipart.selectedFolder = folder;
    clipart.selectedClip = nullptr;
    if (clipPath.empty()) continue;
    for (const ClipItemRef& clip : folder->clips)
      if (clip->path == clipPath) clipart.selectedClip = clip;
  }
}

void openClipEditor(AppState& app, const ClipItemRef& item) {
  if (!item || !item->user) {
    showStatus(app, "Only clips in your own library can be edited");
    return;
  }
  ClipExportState& state = clipartOf(app).exportState;
  state.mode = cemEditClip;
  state.editedItem = item;
  state.name = item->name;
  state.description = item->description;
  state.tagsText.clear();
  // The separator goes before every tag but the first, so the tags "cat" and "pet" become "cat,
  // pet".
  for (std::size_t i = 0; i < item->tags.size(); ++i)
    state.tagsText += (i ? ", " : "") + item->tags[i];
  state.previewImage = nullptr;
  if (state.previewTexture) {
    freeGpuTexture(state.previewTexture);
    state.previewTexture = nullptr;
  }
  ensureLibrary(app, true);
  // The index counts within ownFolders, and stays 0 when the clip's folder is not in that list.
  state.folderIndex = 0;
  const std::string folder = parentOf(item->path);
  const std::vector<ClipFolderRef> folders = ownFolders(app);
  for (std::size_t i = 0; i < folders.size(); ++i)
    if (folders[i]->path == folder) state.folderIndex = static_cast<int>(i);
  openClipExportWindow(state);
  app.redrawRequest = true;
}

// Adds up the clips of the folder and everything below it, but leaves the folder itself out of the
// folder count: 2 clips beside one child folder holding 3 give 5 clips and 1 folder.
FolderCounts countFolderContents(const ClipFolder& folder) {
  FolderCounts counts{static_cast<std::int64_t>(folder.clips.size()), 0};
  for (const ClipFolderRef& child : folder.children) {
    const FolderCounts below = countFolderContents(*child);
    counts.clips += below.clips;
    counts.folders += below.folders + 1;
  }
  return counts;
}

// Works in a fixed order: find the folder in the displayed tree, check it on disk, remove it
// there, and only then change the tree and the selection. A refusal by either check returns false
// with nothing touched.
bool deleteLibraryFolder(AppState& app, const std::string& path) {
  ClipartState& clipart = clipartOf(app);
  ClipFolderRef folder;
  ClipFolderRef parent;
  for (const ClipFolderRef& root : clipart.libraryRoots) {
    if (!root->user) continue;
    ClipFolderRef match = findFolderByPath(root, path);
    // A root can't be deleted, only a folder below one.
    if (!match || match == root) continue;
    if (ClipFolderRef above = findFolderByPath(root, parentOf(path))) {
      folder = std::move(match);
      parent = std::move(above);
      break;
    }
  }
  if (!folder || !parent) return false;
  if (!isOwnFolderOnDisk(userClipartDir(app), path)) return false;
  const FolderCounts counts = countFolderContents(*folder);
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  // A failed removal may already have deleted part of the contents, so a rescan is started to show
  // what is left.
  if (ec) {
    showStatus(app, "Could not delete the folder " + folder->name + ": " + ec.message());
    startLibraryScan(app);
    return false;
  }
  auto& siblings = parent->children;
  // The local reference keeps the node usable after it leaves its parent, and the code below still
  // walks it to release its clips.
  std::erase(siblings, folder);
  std::map<std::string, ClipItemRef> clips;
  std::map<std::string, bool> folders;
  collectLibrary(folder, clips, folders);
  for (auto& [clipPath, item] : clips) releaseClipItem(app, *item);
  if (clipart.selectedClip && clips.contains(clipart.selectedClip->path))
    clipart.selectedClip = nullptr;
  // A selection on the deleted folder or below it moves up to the parent, so it doesn't point into
  // the removed branch.
  if (clipart.selectedFolder &&
      (clipart.selectedFolder == folder || folders.contains(clipart.selectedFolder->path))) {
    clipart.selectedFolder = parent;
    clipart.selectedClip = nullptr;
  }
  app.redrawRequest = true;
  std::string message = "Deleted the folder " + folder->name;
  if (counts.clips > 0)
    message += " and the " + std::to_string(counts.clips) + " clip" +
               (counts.clips == 1 ? "" : "s") + " in it";
  showStatus(app, message);
  return true;
}

}  // namespace torlen
