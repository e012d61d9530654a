#pragma once
// The clip-art library on disk: the built-in and the user's folder trees, the
// index of what is known of each clip file and the preview entries.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "base/bytes.h"
#include "clipart/clips/clips.h"
#include "geometry/core/vec.h"
#include "gpu/gpu_objects.h"
#include "imaging/image.h"
#include "ui/widgets/windows.h"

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
// The clip-art cache folder of the state: clipCacheDir of its cache folder ($XDG_CACHE_HOME/
// Torlen, else ~/.cache/Torlen); empty, so that no cache is kept, when the state has none.
std::string clipCacheFolder(const AppState& app);
// Where earlier versions kept that cache: the settings folder joined with "clipart".
std::string oldClipCacheFolder(const AppState& app);
// Moves the index and the preview entries (with their unfinished ".tmp" files) from the old
// cache folder into the new one, and removes the old folder once it is empty. Nothing else in
// the old folder moves, and an entry the new folder has already is dropped. An entry that
// cannot be moved is deleted: it is only a cache. The folders are made as needed; errors are
// swallowed.
void moveOldClipCache(const std::string& from, const std::string& to);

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

// ---- The clip export dialog's record and the own tree's commands ----

enum ClipExportMode : std::uint8_t {
  cemVectors = 0,
  cemComponent = 1,
  cemEditClip = 2,
  cemPack = 3
};

// What the clip export dialog shows and edits, whichever command opened it. UI thread only.
struct ClipExportState {
  ClipExportMode mode = cemVectors;
  int folderIndex = 0;  // into ownFolders
  std::string name;
  std::string description;
  std::string tagsText;  // comma separated, as typed
  std::string newFolderText;
  ClipItemRef editedItem;
  ClipFolderRef packFolder;
  std::vector<Bytes> packClips;  // complete clip files
  std::vector<ClipItemRef> packLeftOut;
  ImagePtr previewImage;
  GpuTexture previewTexture;
  UiWindowRef window = newUiWindow();
};

// Opens the dialog's window at its default size and place.
void openClipExportWindow(ClipExportState& state);
// Appends the folder and every folder below it, each before its children.
void collectFolders(const ClipFolderRef& folder, std::vector<ClipFolderRef>& out);
// The folders of the own tree, after the first scan (waiting for it).
std::vector<ClipFolderRef> ownFolders(AppState& app);
// Scans the library and waits until the new tree is installed.
void rescanLibraryNow(AppState& app);
// Rescans, then selects the own folder of that path and its clip of clipPath (none for "").
void selectLibraryFolder(AppState& app, const std::string& folderPath, const std::string& clipPath);
// Opens the clip export dialog on a clip of the own library; "Only clips in your own library
// can be edited" for any other.
void openClipEditor(AppState& app, const ClipItemRef& item);
struct FolderCounts {
  std::int64_t clips = 0;    // in the folder and below
  std::int64_t folders = 0;  // below it
};
FolderCounts countFolderContents(const ClipFolder& folder);
// Deletes a folder of the own tree with everything in it, after checking on disk that it is a
// real folder strictly inside the user's clip-art folder; false, deleting nothing, for any other
// path. "Deleted the folder <name>[ and the <n> clip(s) in it]", or "Could not delete the
// folder <name>: <reason>" and a rescan.
bool deleteLibraryFolder(AppState& app, const std::string& path);

// ---- Previews, made on one to three preview threads ----

// The preview of one library file; failures come back broken, never raised.
ClipPreview makeClipPreview(const std::string& path, ClipKind kind);
// Asks for the item's preview drawn at size pixels. UI thread only.
void requestClipPreview(AppState& app, const ClipItemRef& item, int size);
// The item's picture as a texture of under twice size pixels a side; null when it has none.
GpuTexture clipPreviewTexture(ClipItem& item, int size);
// Asks for the preview drawClipPreview would draw into rect, drawing nothing: a listed tile
// out of sight still has its preview made.
void askForClipPreview(AppState& app, const ClipItemRef& item, const UiRect& rect);
// Draws the item's preview into rect (window pixels), asking for it when it was not asked for;
// fit remakes the texture for this rect's size, else any texture the item has is used.
void drawClipPreview(AppState& app, const ClipItemRef& item, const UiRect& rect, bool fit);

// ---- The library scan on its worker ----

// Asks for a scan of the built-in and the user's folders; never waits.
void startLibraryScan(AppState& app);
// Installs a finished scan's tree, keeping open folders, unchanged items and the selection.
void pollLibraryScan(AppState& app);
// Starts the first scan; with wait, and no tree installed yet, until it is installed.
void ensureLibrary(AppState& app, bool wait);
// Frees the item's texture and takes it off the waiting previews.
void releaseClipItem(AppState& app, ClipItem& item);

// Once per frame: a finished scan, then the finished previews with their textures.
void pollClipLibrary(AppState& app);
void applyPreviewResults(AppState& app);

// ---- Activity texts, the search and the preview queue's reset ----

// The progress of one background activity; inactive is all zero.
struct ActivityStatus {
  bool active = false;
  std::string text;
  double fraction = 0;
};

// One clip found by the search and the folder that holds it.
struct ClipSearchHit {
  ClipItemRef item;
  ClipFolderRef folder;
};

// "Adding <pack>: <d> of <n> clips" with " (<k> more packs to go)" while the pack thread works.
ActivityStatus clipLoadStatus(AppState& app);
// "Reading the clipart library: <d> of <n> files" or "Looking through the clipart library".
ActivityStatus libraryScanStatus(AppState& app);
// The query (already lower case) lies in the lower-case name, description, folder name or a
// tag; an empty query matches everything.
bool clipMatchesQuery(const ClipItem& item, const ClipFolder& folder, std::string_view query);
// Appends the folder's matching clips, then those of each sub-folder in order.
void searchClipTree(const ClipFolderRef& folder, std::string_view query,
                    std::vector<ClipSearchHit>& hits);
// Drops the preview requests still queued, so that their items ask again when next drawn.
void cancelPendingPreviews(AppState& app);

}  // namespace torlen
