/*
 * Walks a clip-art folder on disk into a tree of ClipFolder nodes and answers questions about the
 * finished tree. scanClipFolder fills the nodes' names, paths and children, but hands the clip
 * files back as a flat list of folder and path pairs and leaves each node's clips empty. The two
 * find functions and collectLibrary then walk a tree depth first, a parent before its children,
 * and the clip lookups rely on clips having been filled in by then.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>
#include "base/app_data.h"
#include "clipart/library/library.h"
#include "state/app/app.h"

namespace torlen {

namespace {

// Device and inode together identify a directory whatever path leads to it, so a folder reached
// through a second mount compares equal.
struct FolderKey {
  dev_t device;
  ino_t inode;
};

char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Bytes compared after folding A-Z into a-z; a prefix comes first.
bool foldedLess(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so the bytes of non-ASCII letters sort after ASCII even where char is
    // signed.
    const auto x = static_cast<unsigned char>(foldAscii(a[i]));
    const auto y = static_cast<unsigned char>(foldAscii(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// Cuts at the last dot: "a.b.svg" gives "a.b". A name whose only dot comes first, such as ".svg",
// stays whole.
std::string stemOf(std::string_view name) {
  const auto dot = name.find_last_of('.');
  return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

std::string joinPath(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// Appends the clips of the subfolders to files before the folder's own: with b.svg beside
// sub/a.svg, sub/a.svg comes first.
ClipFolderRef listFolder(const std::string& path, bool user, int depth,
                         std::vector<ClipFileEntry>& files, std::vector<FolderKey>& ancestors) {
  auto folder = std::make_shared<ClipFolder>();
  const auto slash = path.find_last_of('/');
  folder->name = slash == std::string::npos ? path : path.substr(slash + 1);
  folder->path = path;
  folder->user = user ? 1 : 0;
  folder->expanded = depth == 0;

  std::vector<std::string> subfolders;
  std::vector<std::string> clipNames;
  if (DIR* dir = ::opendir(path.c_str())) {
    struct stat self {};
    if (::fstat(::dirfd(dir), &self) == 0) ancestors.push_back({self.st_dev, self.st_ino});
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      unsigned char type = entry->d_type;
      // Some file systems do not report a type here. lstat does not follow links, and whatever is
      // neither folder nor regular file is set to DT_LNK, which both tests below pass over.
      if (type == DT_UNKNOWN) {
        struct stat info {};
        if (::lstat(joinPath(path, name).c_str(), &info) != 0) continue;
        type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_LNK;
      }
      if (type == DT_DIR) {
        subfolders.emplace_back(name);
      } else if (type == DT_REG && isClipFileName(name)) {
        clipNames.emplace_back(name);
      }
    }
    ::closedir(dir);
  } else {
    // A folder that cannot be opened still gets a node without content; this placeholder is what
    // the pop at the end removes.
    ancestors.push_back({0, 0});
  }

  std::stable_sort(subfolders.begin(), subfolders.end(), foldedLess);
  // Compared without extensions, so "rose.svg" comes before "rose-2.svg"; on full names '-' would
  // sort before '.' and swap them.
  std::stable_sort(
      clipNames.begin(), clipNames.end(),
      [](const std::string& a, const std::string& b) { return foldedLess(stemOf(a), stemOf(b)); });
  // A folder at the depth limit still lists its own clips, but not its subfolders.
  if (depth < kMaxClipFolderDepth) {
    for (const std::string& name : subfolders) {
      const std::string child = joinPath(path, name);
      struct stat info {};
      // A bind mount of an ancestor would repeat the tree below it at every level.
      if (::stat(child.c_str(), &info) != 0) continue;
      const bool loop = std::any_of(ancestors.begin(), ancestors.end(), [&](const FolderKey& k) {
        return k.device == info.st_dev && k.inode == info.st_ino;
      });
      if (loop) continue;
      folder->children.push_back(listFolder(child, user, depth + 1, files, ancestors));
    }
  }
  for (const std::string& name : clipNames) files.emplace_back(folder, joinPath(path, name));
  ancestors.pop_back();
  return folder;
}

}  // namespace

std::string userClipartDir() { return joinPath(appDataHomeDir(), "clipart"); }
std::string userClipartDir(const AppState&) { return userClipartDir(); }
std::string builtInClipartDir() { return findResourceDir("clipart"); }

// files is appended to, not cleared. The starting depth counts towards the limit, and only a
// folder at depth 0 starts expanded.
ClipFolderRef scanClipFolder(const std::string& path, bool user, int depth,
                             std::vector<ClipFileEntry>& files) {
  std::vector<FolderKey> ancestors;
  return listFolder(path, user, depth, files, ancestors);
}

// Paths are compared as plain text, so "/a/" does not find "/a".
ClipFolderRef findFolderByPath(const ClipFolderRef& folder, const std::string& path) {
  if (!folder) return nullptr;
  if (folder->path == path) return folder;
  for (const ClipFolderRef& child : folder->children) {
    if (ClipFolderRef found = findFolderByPath(child, path)) return found;
  }
  return nullptr;
}

// Matches the item object itself, not its path: another item made for the same file is not found.
ClipFolderRef findFolderOfClip(const ClipFolderRef& folder, const ClipItemRef& item) {
  if (!folder || !item) return nullptr;
  if (std::find(folder->clips.begin(), folder->clips.end(), item) != folder->clips.end())
    return folder;
  for (const ClipFolderRef& child : folder->children) {
    if (ClipFolderRef found = findFolderOfClip(child, item)) return found;
  }
  return nullptr;
}

// Adds to both maps, and a path met again replaces the earlier value. Each item's path is read, so
// clips must hold no null.
void collectLibrary(const ClipFolderRef& folder, std::map<std::string, ClipItemRef>& clips,
                    std::map<std::string, bool>& folders) {
  if (!folder) return;
  folders[folder->path] = folder->expanded;
  for (const ClipItemRef& item : folder->clips) clips[item->path] = item;
  for (const ClipFolderRef& child : folder->children) collectLibrary(child, clips, folders);
}

}  // namespace torlen
