// The folder rows of the Clipart panel's tree and their two commands: a folder written as a clip
// pack, and a folder deleted after the user confirms it.
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <system_error>
#include "clipart/clipart.h"
#include "clipart/library/library.h"
#include "clipart/packs/packs.h"
#include "clipart/panel/panel.h"
#include "dialogs/common/common.h"
#include "document/torlenfile.h"
#include "gpu/gpu.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "ui/widgets/forms/section.h"
#include "ui/widgets/lists.h"
#include "ui/widgets/menus.h"

namespace torlen {

namespace {

// The most clip bytes gathered for one pack: what a pack can hold.
constexpr std::int64_t kMaxPackGatherBytes = std::int64_t{2048} << 20;

// Only exactly 1 goes without the "s": "1 clip", "2 other files".
std::string countedPart(std::int64_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

void collectListedFiles(const ClipFolder& folder, std::set<std::string>& listed) {
  for (const ClipItemRef& item : folder.clips) {
    if (!item) continue;
    listed.insert(item->path);
    // The side file is entered without checking that it exists, since the set is only compared
    // with files found on disk.
    if (!item->path.ends_with(".torlenclip")) listed.insert(sidecarPath(item->path));
  }
  for (const ClipFolderRef& child : folder.children)
    if (child) collectListedFiles(*child, listed);
}

// The files below the folder on disk that the library does not list: the user's own notes and
// pictures of other types go with the folder too.
std::int64_t countOtherFiles(const ClipFolder& folder) {
  namespace fs = std::filesystem;
  std::set<std::string> listed;
  collectListedFiles(folder, listed);
  std::int64_t others = 0;
  std::error_code ec;
  // With the error code an unreadable folder counts as 0 instead of throwing, and an error on the
  // way ends the walk with the count so far. Linked directories are not entered.
  fs::recursive_directory_iterator it(folder.path, fs::directory_options::none, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code typeError;
    // is_regular_file follows links, so a link to a file needs the second test to be left out.
    if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
    const std::string path = it->path().string();
    // Paths are compared as text, so a listed file is recognised only when the library spells its
    // path as the walk does. The pack's text file is passed over at every depth.
    if (it->path().filename() == "About this pack.txt" || listed.count(path)) continue;
    ++others;
  }
  return others;
}

}  // namespace

// Compares the references, not the paths. folderTreeRow uses it to keep Delete off the roots.
bool isLibraryRoot(AppState& app, const ClipFolderRef& folder) {
  for (const ClipFolderRef& root : clipartOf(app).libraryRoots)
    if (root == folder) return true;
  return false;
}

// Parts that count 0 are left out and the rest joined with " and ": 3 clips, no folders and 2
// other files give "It holds 3 clips and 2 other files, which go with it." The other files are
// counted on disk at each call.
std::string folderHoldingSentence(const ClipFolder& folder) {
  const FolderCounts counts = countFolderContents(folder);
  const std::int64_t others = countOtherFiles(folder);
  std::vector<std::string> parts;
  if (counts.clips > 0) parts.push_back(countedPart(counts.clips, "clip"));
  if (counts.folders > 0) parts.push_back(countedPart(counts.folders, "folder"));
  if (others > 0) parts.push_back(countedPart(others, "other file"));
  if (parts.empty()) return "It is empty.";
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : " and ") + part;
  return "It holds " + joined + ", which go with it.";
}

void confirmDeleteFolder(AppState& app, const ClipFolder& folder) {
  // Nothing is deleted here. The folder's path travels in the action text, so the question does
  // not depend on the folder object staying alive.
  askConfirm(app, "Delete Folder",
             "Delete the folder \"" + folder.name + "\" from your clipart library? " +
                 folderHoldingSentence(folder) +
                 " The files are deleted from your computer, and this can't be undone.",
             "clipart-delete-folder:" + folder.path, "Delete Folder", "Cancel", "");
}

void exportFolderAsPack(AppState& app, const ClipFolderRef& folder) {
  if (!folder) return;
  PackableClips packed;
  std::int64_t bytes = 0;
  for (const ClipItemRef& item : folder->clips) {
    // Gathered one clip at a time, so that a folder over the limit is refused at the file that
    // passes it, before the rest are gathered.
    PackableClips one = packableClipFiles(std::span<const ClipItemRef>(&item, 1));
    for (Bytes& file : one.files) {
      bytes += static_cast<std::int64_t>(file.size());
      // Checked before the file is kept: a total of exactly 2,147,483,648 bytes still passes, one
      // more is refused.
      if (bytes > kMaxPackGatherBytes) {
        showStatus(app, "The folder's clips come to more than a clip pack holds (2,048 MiB)");
        return;
      }
      packed.files.push_back(std::move(file));
    }
    for (ClipItemRef& skipped : one.skipped) packed.skipped.push_back(std::move(skipped));
  }
  if (packed.files.empty()) {
    showStatus(app, folder->clips.empty() ? "The folder has no clips to pack"
                                          : "The folder has no clips to pack: images and 3D "
                                            "models need to be made into clips first");
    return;
  }
  ClipExportState& state = clipartOf(app).exportState;
  // The shared dialog state is first written here, after every refusal, so a refused export leaves
  // it as it was.
  state.packClips = std::move(packed.files);
  state.packLeftOut = std::move(packed.skipped);
  state.packFolder = folder;
  state.mode = cemPack;
  state.editedItem = nullptr;
  state.name = folder->name;
  std::vector<std::string> tags;
  // Cleared before the read, so that an earlier clip's description cannot remain when the folder
  // has no such text.
  state.description.clear();
  readClipSidecar(folder->path + "/About this pack.txt", state.description, tags);
  state.tagsText.clear();
  // Tags "birds" and "farm" become "birds, farm".
  for (const std::string& tag : tags) state.tagsText += (state.tagsText.empty() ? "" : ", ") + tag;
  // The picture: the thumbnails of the first nine clips that have one, laid out together.
  std::vector<Bytes> thumbnails;
  // Reads state.packClips because packed.files has been moved into it.
  for (const Bytes& clip : state.packClips) {
    if (thumbnails.size() >= 9) break;
    // A clip that cannot be unpacked is left out of the picture only: it stays in the pack and
    // takes none of the nine places.
    try {
      thumbnails.push_back(unpackTorlen(clip, "clip").thumbnail);
    } catch (const std::exception&) {
    }
  }
  state.previewImage = std::make_shared<Image>(packPicture(thumbnails, 512));
  if (state.previewTexture) freeGpuTexture(state.previewTexture);
  state.previewTexture = nullptr;
  openClipExportWindow(state);
  app.redrawRequest = true;
}

void folderTreeRow(AppState& app, const ClipFolderRef& folder, int depth) {
  if (!folder || !app.ui) return;
  UiContext& ui = *app.ui;
  ClipartState& clipart = clipartOf(app);
  const double s = ui.scale;
  // The depth is counted from the top level, so the indent is undone before the children are
  // drawn. At scale 1 a row at depth 2 starts 24 in, not 12 + 24.
  indent(ui, 12 * s * depth);
  row(ui, boxPx(ui), {18 * s, -1});
  // The cell is taken even without sub-folders, so that the name lands in the second column and
  // all names of a level line up.
  const UiRect cell = nextRect(ui, boxPx(ui), 18 * s);
  if (!folder->children.empty()) {
    const UiRect box{cell.x, cell.y + (cell.h - 18 * s) / 2, 18 * s, 18 * s};
    // The ids are built from the path, which keeps folders of the same name in different places
    // apart.
    treeToggle(ui, "cf" + folder->path, folder->expanded, box);
  }
  std::string text = folder->name;
  // Counts the folder's own clips, not those of its sub-folders, which matches what the pack
  // export takes.
  if (!folder->clips.empty()) text += "  (" + std::to_string(folder->clips.size()) + ")";
  const ListItemResult item =
      listItem(ui, "cfi" + folder->path, text, folder == clipart.selectedFolder, icFolder);
  if (item.clicked) {
    clipart.selectedFolder = folder;
    // The selected clip belonged to the earlier choice, so it is dropped with it.
    clipart.selectedClip = nullptr;
  }
  if (beginContextMenu(ui, "cfctx" + folder->path, 200 * s)) {
    if (menuItem(ui, "Export as clip pack...", {}, !folder->clips.empty(), false, icExport)) {
      clipart.selectedFolder = folder;
      clipart.selectedClip = nullptr;
      exportFolderAsPack(app, folder);
    }
    menuSeparator(ui);
    // Offered only for the user's own folders below a root.
    if (menuItem(ui, "Delete folder...", {}, folder->user != 0 && !isLibraryRoot(app, folder),
                 false, icDelete))
      confirmDeleteFolder(app, *folder);
    endMenu(ui);
  }
  endRow(ui);
  unindent(ui, 12 * s * depth);
  // Moves the next row up by the gap less 2 units: with a gap of 8 at scale 1 it goes back 6,
  // which leaves 2.
  currentArea(ui).cursorY -= gapPx(ui) - 2 * s;
  // Children are drawn after endRow and endMenu, so no row or menu is open when the call repeats.
  // A null child returns at the top.
  if (folder->expanded)
    for (const ClipFolderRef& child : folder->children) folderTreeRow(app, child, depth + 1);
}

}  // namespace torlen
