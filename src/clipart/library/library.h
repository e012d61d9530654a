#pragma once
// The clip-art library on disk: the built-in and the user's folder trees, the
// index of what is known of each clip file and the preview entries.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "base/bytes.h"
#include "clipart/clips/clips.h"

namespace torlen {

struct AppState;

struct ClipFolder;
using ClipFolderRef = std::shared_ptr<ClipFolder>;

struct ClipFolder {
  std::string name;
  std::string path;
  std::uint8_t user = 0;
  std::vector<ClipItemRef> clips;
  std::vector<ClipFolderRef> children;
  bool expanded = false;
};

// One listed clip file and the folder it lies in.
using ClipFileEntry = std::pair<ClipFolderRef, std::string>;

inline constexpr const char* kBuiltInClipartName = "Torlen clipart";
inline constexpr const char* kUserClipartName = "My clipart";
// Sub-folders below this depth are not entered.
inline constexpr int kMaxClipFolderDepth = 8;

// The user's own clip-art folder ($XDG_DATA_HOME/Torlen/clipart); not created here.
std::string userClipartDir(const AppState& app);
std::string userClipartDir();
// The built-in set's folder.
std::string builtInClipartDir();

// Lists a folder and its sub-folders: regular files with a clip extension and
// real folders (links, FIFOs, sockets and devices are skipped, as is a folder
// that is one of its own ancestors), each sorted by name in ASCII
// case-insensitive order. Each folder's files are appended to files after
// those of its sub-folders.
ClipFolderRef scanClipFolder(const std::string& path, bool user, int depth,
                             std::vector<ClipFileEntry>& files);
ClipFolderRef findFolderByPath(const ClipFolderRef& folder, const std::string& path);
// The folder whose clips hold that very item.
ClipFolderRef findFolderOfClip(const ClipFolderRef& folder, const ClipItemRef& item);
void collectLibrary(const ClipFolderRef& folder, std::map<std::string, ClipItemRef>& clips,
                    std::map<std::string, bool>& folders);

// The preview made for one clip.
struct ClipPreview {
  double width = 0;
  double height = 0;
  std::vector<Polyline> rings;
  Bytes png;
  bool broken = false;
  std::string error;
};

struct ClipIndexEntry {
  FileStamp stamp;
  FileStamp side;
  ClipInfo info;
};

// The cache root joined with "clipart".
std::string clipCacheDir(const std::string& base);

// The index, one per process and loaded once per folder. An empty folder makes
// every operation a no-op that finds nothing; none raises.
bool lookupClipIndex(const std::string& folder, const std::string& path, FileStamp stamp,
                     FileStamp side, ClipInfo& info);
void storeClipIndex(const std::string& folder, const std::string& path, FileStamp stamp,
                    FileStamp side, const ClipInfo& info);
// Drops (when prune is set) the entries neither looked up nor stored since the
// last save, with their preview entries, and writes index.json when changed.
void saveClipIndex(const std::string& folder, bool prune);

// Fingerprint64 of the path's bytes in 16 lower-case hex digits, then ".prev".
std::string previewFileName(const std::string& path);
bool readClipPreview(const std::string& folder, const std::string& path, FileStamp stamp,
                     ClipPreview& preview);
void writeClipPreview(const std::string& folder, const std::string& path, FileStamp stamp,
                      const ClipPreview& preview);

// The library item of a file, through the index unless cacheFolder is empty.
ClipItemRef clipItemFor(const std::string& path, bool user, const std::string& cacheFolder);

}  // namespace torlen
