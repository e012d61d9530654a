// The clip export dialog: one window that saves the selection as a clip, edits a clip of the
// own library (moving its file and side file with it), and names a folder's clip pack.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>
#include "base/errors.h"
#include "base/file_io.h"
#include "base/json_parse.h"
#include "clipart/clipart.h"
#include "clipart/library/library.h"
#include "clipart/packs/packs.h"
#include "clipart/panel/panel.h"
#include "commands/components/components.h"
#include "commands/objects.h"
#include "dialogs/common/common.h"
#include "document/selection.h"
#include "document/torlenfile.h"
#include "gpu/gpu.h"
#include "relief/compose.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "ui/render/primitives.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/combos/combo_box.h"
#include "ui/widgets/forms/small_widgets.h"
#include "ui/widgets/text.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/windows.h"

namespace torlen {

namespace {

namespace fs = std::filesystem;

// Draws the export window anew each frame and, when a button is pressed, writes the clip or folder
// to disk. The fields edit exportState directly; the Folder choice is kept there as an index into
// the list from ownFolders and is turned into a path when it is needed. Save goes to
// saveClipExport, which picks the route by mode: an edited clip is rewritten and moved, vectors
// and components become new clips, and a pack goes on to a file chooser. A move does not replace
// an existing file; a taken name leads to the next number. Exceptions from the saving steps end as
// a status message.
bool exportBlankByte(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Narrows the view from both ends and copies once at the end; blanks inside the text stay. Text of
// blanks alone gives an empty string, which the callers test for.
std::string strippedExportText(std::string_view text) {
  while (!text.empty() && exportBlankByte(text.front())) text.remove_prefix(1);
  while (!text.empty() && exportBlankByte(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// Changes the bytes A to Z and no others, so the result does not depend on the locale and UTF-8
// letters pass through unchanged.
std::string lowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// "a/b.svg" gives "b.svg"; a path without a slash is returned whole.
std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// lstat looks at the link itself, so a symbolic link whose target is gone still counts as taken.
bool pathTaken(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The first try has no number: base "Star" and ".svg" give "Star.svg" for 1 and "Star 2.svg" for
// 2.
std::string numberedName(const std::string& base, int number, const std::string& ext) {
  return number < 2 ? base + ext : base + " " + std::to_string(number) + ext;
}

// The error number is passed in because the calls made between the failure and the throw, such as
// close, may change errno.
[[noreturn]] void throwMoveError(const std::string& from, const std::string& to, int error) {
  throw IOError("cannot move " + from + " to " + to + ": " + std::strerror(error));
}

// Moves a file to a path that must be free; false when the path is taken (nothing moved). A
// move to another file system is an atomic copy there and then the removal of the source.
bool moveNoReplace(const std::string& from, const std::string& to) {
  // The kernel tests the name and moves the file in one step, so a file that appears after the
  // caller's own check is not overwritten.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  // Saved at once, before a later call can change errno.
  int error = errno;
  if (error == EEXIST) return false;
  if (error == EINVAL || error == ENOSYS) {
    // A file system without the no-replace rename: a hard link never replaces either.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return true;
    }
    // From here on the link's error counts instead of the rename's, so a link refused with EXDEV
    // still reaches the copy below.
    error = errno;
    if (error == EEXIST) return false;
  }
  // Different file systems are the one case that a copy can solve; other errors end the move with
  // the source still in place.
  if (error != EXDEV) throwMoveError(from, to, error);
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throwMoveError(from, to, errno);
  // The target's folder is opened as a descriptor, and the new file is named relative to it.
  const int dir = ::open(fs::path(to).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    // Taken before close, which may change errno and so the reason shown to the user.
    error = errno;
    ::close(in);
    throwMoveError(from, to, error);
  }
  bool copied = false;
  // Both descriptors belong to this function, so they are closed on the exception path too before
  // the error goes on to the caller.
  try {
    copied = copyNewFileAt(dir, fileNameOf(to), in, to);
  } catch (...) {
    ::close(in);
    ::close(dir);
    throw;
  }
  ::close(in);
  ::close(dir);
  // The source goes only after a copy was made. A false result means the name was taken, and then
  // the source must stay because the caller tries another name.
  if (copied) ::unlink(from.c_str());
  return copied;
}

// Another listed clip of the item's folder reads the same side file (X.svg and X.png share X.txt).
bool sideFileShared(AppState& app, const ClipItemRef& item) {
  // A clip that is in no listed folder has no known neighbours, so its side file counts as its
  // own.
  const ClipFolderRef folder = findClipFolder(app, item);
  if (!folder) return false;
  const std::string side = sidecarPath(item->path);
  // Clips are told apart by pointer, not by path. A .torlenclip neighbour is passed over by
  // usesSideFile, since it reads no .txt even when the stem is the same.
  for (const ClipItemRef& other : folder->clips)
    if (other && other != item && usesSideFile(*other) && sidecarPath(other->path) == side)
      return true;
  return false;
}

// Moves the clip file, and its side file when it has one of its own, to the first numbered name
// in target at which both names are free; the clip's new path.
std::string moveClip(AppState& app, const ClipItemRef& item, const std::string& target,
                     const std::string& base) {
  // The extension is carried over from the old path, so a rename changes the stem and never the
  // file type.
  const std::string ext = fs::path(item->path).extension().string();
  const bool side = usesSideFile(*item);
  const std::string oldSide = side ? sidecarPath(item->path) : std::string();
  // A shared side file stays where it is for the other clip; saveEditedClip then writes a separate
  // one beside the moved clip.
  const bool moveSide = side && pathTaken(oldSide) && !sideFileShared(app, item);
  for (int number = 1; number < 100000; ++number) {
    const std::string path = (fs::path(target) / numberedName(base, number, ext)).string();
    // The clip's own name must be tested before pathTaken, which would find the clip itself. If
    // Star.svg exists and "Star 2.svg" is given the base "Star", number 2 arrives at its present
    // path and nothing is moved.
    if (path == item->path) return path;
    const std::string newSide = side ? sidecarPath(path) : std::string();
    // Both names must be free even if there is no side file to move, because saveEditedClip writes
    // one at the new name afterwards and would otherwise replace the text of another clip. With
    // Star.txt present, Star.svg becomes "Star 2.svg".
    if (pathTaken(path) || (side && newSide != oldSide && pathTaken(newSide))) continue;
    // False means that another file took the name after the check above, so the next number is
    // tried.
    if (!moveNoReplace(item->path, path)) continue;
    if (!moveSide || newSide == oldSide) return path;
    if (moveNoReplace(oldSide, newSide)) return path;
    // The side file's name was taken meanwhile: the clip goes back and the next number is tried.
    if (!moveNoReplace(path, item->path))
      throw IOError("cannot move " + path + " back to " + item->path);
  }
  throw IOError("cannot write: " + target + ": every name is taken");
}

// Adds an s for all counts but one: "1 clip", "0 clips", "3 clips".
std::string countedText(std::size_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

// The folder the dialog's Folder choice names, or the user's clip-art folder.
std::string targetFolder(AppState& app, const std::vector<ClipFolderRef>& folders) {
  // The index may be out of date once the folder list has changed, so it is checked against the
  // list passed in. That list must have the order of the labels in the combo box, which is the
  // order of ownFolders.
  const int index = clipartOf(app).exportState.folderIndex;
  if (index >= 0 && static_cast<std::size_t>(index) < folders.size())
    return folders[static_cast<std::size_t>(index)]->path;
  return userClipartDir(app);
}

// The picture square of the dialog: the box, its content, the outline.
void pictureSquare(AppState& app, ClipExportState& state) {
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  const double s = ui.scale;
  row(ui, 120 * s, {120 * s});
  const UiRect square = nextRect(ui, 120 * s, 120 * s);
  endRow(ui);
  fillRoundRect(r, square, cornerRadius(ui), ui.theme.buttonFill);
  // An edited clip uses the library's preview drawing; the other modes show the image held in the
  // dialog's state.
  if (state.mode == cemEditClip) {
    if (state.editedItem) drawClipPreview(app, state.editedItem, square, true);
  } else if (state.previewImage) {
    const Image& image = *state.previewImage;
    // The upload happens once and the texture is then reused each frame. A different previewImage
    // therefore appears only after previewTexture has been cleared. Images without size or pixels
    // are not uploaded.
    if (!state.previewTexture && image.width > 0 && image.height > 0 && !image.pixels.empty())
      state.previewTexture =
          newGpuTexture(image.width, image.height, tfRGBA8,
                        std::as_bytes(std::span<const std::uint8_t>(image.pixels)), true, true);
    if (state.previewTexture)
      drawTexture(r, state.previewTexture, square, Color{1, 1, 1, 1}, 0, 0, 1, 1);
  }
  // Drawn last so that the picture does not cover the outline.
  strokeRoundRect(r, square, cornerRadius(ui), 1, ui.theme.lineColor);
}

}  // namespace

// A .torlenclip holds its name, description and tags inside its own JSON, so it needs no .txt. The
// extension is compared in lower case, so ".TORLENCLIP" counts as well.
bool usesSideFile(const ClipItem& item) {
  return lowered(fs::path(item.path).extension().string()) != ".torlenclip";
}

// Gives one label per folder in the same order, so a position in the combo box is also an index
// into the folders. The first folder serves as the root of the labels. An empty list still gives
// one label, matching the fallback in targetFolder.
std::vector<std::string> exportFolderLabels(const std::vector<ClipFolderRef>& folders) {
  if (folders.empty()) return {kUserClipartName};
  std::vector<std::string> labels;
  labels.reserve(folders.size());
  for (const ClipFolderRef& folder : folders) labels.push_back(folderLabel(*folder, *folders[0]));
  return labels;
}

// Built again each frame from the current state and selection, so the counts follow a selection
// that changes while the window is open.
std::string clipExportText(AppState& app) {
  ClipExportState& state = clipartOf(app).exportState;
  switch (state.mode) {
    case cemEditClip: {
      if (!state.editedItem) return {};
      std::string text = std::string(clipKindName(state.editedItem->kind)) + ", " +
                         fileNameOf(state.editedItem->path);
      if (usesSideFile(*state.editedItem))
        text += " (the file is renamed after the clip; a .txt beside it holds the description "
                "and tags)";
      return text;
    }
    case cemVectors: {
      const std::size_t n = app.doc ? selectedObjects(*app.doc).size() : 0;
      return std::to_string(n) + " selected vector(s), with their groups and text, centred on "
                                 "the origin.";
    }
    case cemComponent: {
      // The two-sided text needs exactly one selected component that is found in the relief and
      // has a linked twin; otherwise the general text below is used.
      const std::vector<std::int64_t> ids = selectedComponentIds(app);
      if (ids.size() == 1 && app.relief)
        if (const ComponentRef c = findComponent(*app.relief, ids.front()))
          if (linkedComponent(app, *c).twin)
            return "Both machining surfaces and their alignment will be saved. Choose one or "
                   "both sides when importing.";
      return std::to_string(ids.size()) +
             " selected component(s), cropped to their footprint (several are baked into one).";
    }
    case cemPack: {
      // The first sentence counts what goes into the pack, the second what is over the limit: with
      // a limit of 64 and 70 clips it says 64 go in and the last 6 are left out.
      const std::size_t n = state.packClips.size();
      std::string text = std::to_string(std::min<std::size_t>(n, kMaxPackClips)) + " clip" +
                         (n == 1 ? "" : "s") + " from " +
                         (state.packFolder ? state.packFolder->name : std::string()) +
                         " go into the pack.";
      if (n > static_cast<std::size_t>(kMaxPackClips))
        text += " A pack holds 64, so the last " + std::to_string(n - kMaxPackClips) +
                " are left out.";
      if (!state.packLeftOut.empty())
        text += " Left out: " + countedText(state.packLeftOut.size(), "image or 3D model file") +
                " (add them to a job and export them as clipart first).";
      return text;
    }
  }
  return {};
}

// Makes a folder below the one chosen in the dialog and selects it. A folder that exists already
// is accepted, since create_directories reports no error for it.
bool createExportFolder(AppState& app) {
  ClipExportState& state = clipartOf(app).exportState;
  const std::string name = strippedExportText(state.newFolderText);
  if (name.empty()) return false;
  const std::string parent = targetFolder(app, ownFolders(app));
  const std::string path = (fs::path(parent) / safeFileName(name)).string();
  std::error_code ec;
  fs::create_directories(path, ec);
  // Checks that the result is a real folder, not a link to one, and that it lies directly in the
  // parent, so a typed name cannot lead to another place.
  struct stat info {};
  if (ec || ::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      fs::path(path).parent_path() != fs::path(parent)) {
    showStatus(app, "Could not create the folder: " +
                        (ec ? ec.message() : "it is not a folder inside " + parent));
    return false;
  }
  // Cleared on success; after a failure the typed name stays in the field to be corrected.
  state.newFolderText.clear();
  rescanLibraryNow(app);
  // The list is fetched after the rescan, which has to come first for the new folder to be in it.
  // The index is searched by path because the new entry can shift the others.
  const std::vector<ClipFolderRef> folders = ownFolders(app);
  for (std::size_t i = 0; i < folders.size(); ++i)
    if (folders[i]->path == path) state.folderIndex = static_cast<int>(i);
  return true;
}

// Order matters here: a .torlenclip is rewritten at its old path, then the clip is moved, and a
// side file is written at the final path. Returns that path, or an empty string when the clip is
// not the user's own or a step failed.
std::string saveEditedClip(AppState& app, const ClipItemRef& item, const std::string& name,
                           const std::string& description, const std::vector<std::string>& tags,
                           const std::string& folder) {
  if (!item || !item->user) return {};
  try {
    std::string newName = strippedExportText(name);
    if (newName.empty()) newName = item->name;
    if (!usesSideFile(*item)) {
      // The whole file is read because it is written back whole: three keys change, while the
      // other JSON, the thumbnail, the sheets and the extra parts are handed on as read. The
      // ordered JSON type keeps the keys in their order.
      const TorlenParts parts = readTorlenFile(item->path, "clip");
      nlohmann::ordered_json clip = parseJson(parts.json);
      if (!clip.is_object()) throw FileFormatError("it is not a Torlen clip file");
      clip["name"] = newName;
      clip["description"] = description;
      clip["tags"] = tags;
      writeTorlen(item->path, "clip", clip, parts.thumbnail, parts.sheets,
                  TorlenExtraParts{parts.bottoms, parts.names});
    }
    const std::string holder = fs::path(item->path).parent_path().string();
    const std::string target = folder.empty() ? holder : folder;
    std::string path = item->path;
    if (target != holder || newName != item->name) {
      // A change of folder alone keeps the file's stem: "leaf 2.svg" with the clip name "Oak leaf"
      // remains "leaf 2.svg" if that is free in the new folder.
      const std::string base = newName != item->name ? safeFileName(newName)
                                                     : fs::path(item->path).stem().string();
      fs::create_directories(target);
      path = moveClip(app, item, target, base);
    }
    if (usesSideFile(*item)) writePackAbout(sidecarPath(path), description, tags);
    // The shared item is updated after the disk steps have succeeded, so a failure leaves the
    // library's entry with its old values.
    item->path = path;
    item->name = newName;
    item->description = description;
    item->tags = tags;
    return path;
  } catch (const std::exception& error) {
    showStatus(app, std::string("Could not save the clip: ") + error.what());
    return {};
  }
}

// Returns false when nothing was saved, and true for a pack as soon as the file chooser has been
// asked for.
bool saveClipExport(AppState& app) {
  ClipExportState& state = clipartOf(app).exportState;
  const std::vector<std::string> tags = parseTags(state.tagsText);
  const std::string folder = targetFolder(app, ownFolders(app));
  std::string name = strippedExportText(state.name);
  if (name.empty()) name = "Clip";
  const auto close = [&] {
    if (state.window) state.window->open = false;
  };
  try {
    if (state.mode == cemPack) {
      // The cleaned name goes back into the state so that it agrees with the file name proposed to
      // the chooser. The pack itself is not written here.
      state.name = name;
      close();
      const std::string types[] = {".torlenclips"};
      chooseSaveFile(app, foExportClipPack, types, safeFileName(name) + ".torlenclips", "");
      return true;
    }
    if (state.mode == cemEditClip) {
      const std::string path =
          saveEditedClip(app, state.editedItem, name, state.description, tags, folder);
      // saveEditedClip has already shown the reason, so the window just stays open.
      if (path.empty()) return false;
      selectLibraryFolder(app, folder, path);
      showStatus(app, "Saved " + name);
      close();
      return true;
    }
    std::string path;
    if (state.mode == cemVectors) {
      // The dialog is not modal: the selection may have gone since it opened.
      if (!app.doc || !anySelected(*app.doc)) {
        showStatus(app, "Select the vectors to export");
        return false;
      }
      path = saveVectorClip(selectedObjects(*app.doc), folder, name, state.description, tags);
    } else {
      const ComponentRef component = componentToExport(app, selectedComponentIds(app), name);
      if (!component || !app.relief) {
        showStatus(app, "Select the component to export");
        return false;
      }
      // A component with children is composed before it is handed to saveComponentClip.
      if (!component->children.empty()) composeGroup(*app.relief, *component);
      // Held in a local reference so that the raw pointer passed below stays valid during the
      // call; without a twin that pointer is null.
      const ComponentRef back = linkedComponent(app, *component).twin;
      path = saveComponentClip(*component, folder, name, state.description, tags, back.get(),
                               app.doc && app.doc->job.flipHorizontal);
    }
    selectLibraryFolder(app, folder, path);
    showStatus(app, "Saved " + fileNameOf(path) + " to the clipart library");
    close();
    return true;
  } catch (const std::exception& error) {
    showStatus(app, std::string("Export failed: ") + error.what());
    return false;
  }
}

// Called each frame; does nothing unless the window is open.
void clipExportDialog(AppState& app) {
  if (!app.ui) return;
  ClipExportState& state = clipartOf(app).exportState;
  if (!state.window || !state.window->open) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  const char* title = state.mode == cemEditClip ? "Edit Clip"
                      : state.mode == cemPack   ? "Export Clip Pack"
                                                : "Export as Clipart";
  if (!beginWindow(ui, "clipexport", title, state.window, 460 * s, 420 * s, false, true, false,
                   false))
    return;
  // Set after beginWindow has succeeded and cleared after endWindow, so the early return above
  // cannot leave it set for other widgets.
  ui.labelContext = "clipart";
  const auto fieldRow = [&](std::string_view text, std::string_view id, std::string& value,
                            std::string_view hint) {
    row(ui, rowPx(ui), {100 * s, -1});
    label(ui, text, 0, 0, false, false, {});
    textField(ui, widgetId(ui, id), value, nextRect(ui, rowPx(ui), 0), hint);
    endRow(ui);
  };
  fieldRow("Name", "clipname", state.name, {});
  fieldRow("Description", "clipdesc", state.description, "What it is, how to use it");
  fieldRow("Tags", "cliptags", state.tagsText, "comma separated, for searching");
  const std::vector<std::string> labels = exportFolderLabels(ownFolders(app));
  // The labels are never empty, so 0 is a valid choice. With no folders listed it names the single
  // fallback label, and targetFolder gives the user's folder.
  if (state.folderIndex < 0 || static_cast<std::size_t>(state.folderIndex) >= labels.size())
    state.folderIndex = 0;
  bool create = false;
  // A pack gets its place from the file chooser, so it needs no folder row.
  if (state.mode != cemPack) {
    std::int64_t index = state.folderIndex;
    if (comboRow(ui, "Folder", index, labels, static_cast<int>(labels.size()), 100 * s))
      state.folderIndex = static_cast<int>(index);
    row(ui, rowPx(ui), {100 * s, -1, 70 * s});
    label(ui, "New folder", 0, 0, false, false, {});
    textField(ui, widgetId(ui, "clipnewfolder"), state.newFolderText, nextRect(ui, rowPx(ui), 0),
              "name");
    create = button(ui, "Create");
    endRow(ui);
  }
  paragraph(ui, clipExportText(app), true, 0, {});
  if (state.mode == cemEditClip || ((state.mode == cemComponent || state.mode == cemPack) &&
                                    state.previewImage))
    pictureSquare(app, state);
  windowFooter(ui);
  row(ui, rowPx(ui), {-1, 90 * s, 90 * s});
  label(ui, "", 0, 0, false, false, {});
  // The presses are noted while drawing and acted on after endWindow, because the actions close
  // the window or rescan the folders this frame was drawn from.
  const bool save = button(ui, "Save", bkPrimary);
  const bool cancel = button(ui, "Cancel");
  endRow(ui);
  endWindow(ui);
  ui.labelContext.clear();
  if (cancel) state.window->open = false;
  if (create) createExportFolder(app);
  if (save) saveClipExport(app);
}

}  // namespace torlen
