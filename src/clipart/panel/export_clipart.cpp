// Export as Clipart: the selected vectors or components proposed as a clip in the clip export
// dialog, and the two writers of new clip files.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include "base/date_text.h"
#include "base/errors.h"
#include "base/file_io.h"
#include "clipart/clipart.h"
#include "clipart/library/library.h"
#include "clipart/packs/packs.h"
#include "clipart/panel/panel.h"
#include "commands/components/components.h"
#include "commands/objects.h"
#include "document/selection.h"
#include "document/torlenfile.h"
#include "gpu/gpu.h"
#include "platform/thumbnailer/thumbnailer.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/grid_ops.h"
#include "relief/relief_json.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "vectorio/pictures/pictures.h"

namespace torlen {

namespace {

// Closes the directory on every way out of writeNewClipFile, its throws included. A failed open
// leaves fd negative, and then there is nothing to close.
struct FolderDescriptor {
  int fd = -1;
  ~FolderDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Adds the two corners of the grid's extent, mirrored under the front for a back side.
Rect withGridExtent(Rect extent, const Component& c, bool back, bool flipHorizontal) {
  // A side without a height field adds nothing, so a clip whose sides both lack one ends with an
  // empty extent.
  if (!c.field) return extent;
  const HeightGrid& f = *c.field;
  const double x0 = f.ox, y0 = f.oy;
  const double x1 = f.ox + static_cast<double>(f.w) * f.cell;
  const double y1 = f.oy + static_cast<double>(f.h) * f.cell;
  // Two opposite corners are enough, because includePoint grows the extent whichever way round
  // they come. Mirroring is about the axis through 0: a grid from x 10 to 110 flipped horizontally
  // covers -110 to -10.
  for (Vec2 p : {Vec2{x0, y0}, Vec2{x1, y1}}) {
    if (back && flipHorizontal) p.x = -p.x;
    if (back && !flipHorizontal) p.y = -p.y;
    extent = includePoint(extent, p);
  }
  return extent;
}

}  // namespace

std::string writeNewClipFile(const std::string& folder, const std::string& name,
                             const nlohmann::ordered_json& clip,
                             std::span<const std::uint8_t> png) {
  // Packed before the folder is made, so that an error in packing leaves neither a folder nor a
  // file behind.
  const Bytes bytes = packTorlenJson("clip", clip, png, {}, {});
  std::filesystem::create_directories(folder);
  // One descriptor serves all the attempts below. O_DIRECTORY makes the open fail when the path
  // names something other than a directory.
  FolderDescriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) throw IOError("cannot open: " + folder + ": " + std::strerror(errno));
  const std::string base = safeFileName(name);
  // The first try has no number. With "Rose.torlenclip" and "Rose 2.torlenclip" taken, the third
  // try writes "Rose 3.torlenclip"; the throw below comes after 99,999 refused names.
  for (int number = 1; number < 100000; ++number) {
    const std::string file =
        number < 2 ? base + ".torlenclip" : base + " " + std::to_string(number) + ".torlenclip";
    const std::string path = (std::filesystem::path(folder) / file).string();
    // Linked in only while the name is free: a file made meanwhile is never replaced.
    if (writeNewFileAt(dir.fd, file, bytes, path)) {
      refreshFilePreview(path, png);
      return path;
    }
  }
  throw IOError("cannot write: " + folder + ": every name is taken");
}

std::string saveVectorClip(std::span<const DocObjectPtr> objects, const std::string& folder,
                           const std::string& name, const std::string& description,
                           const std::vector<std::string>& tags) {
  const auto [clip, png] = clipJsonForVectors(objects, name, description, tags);
  return writeNewClipFile(folder, name, clip, png);
}

std::string saveComponentClip(const Component& front, const std::string& folder,
                              const std::string& name, const std::string& description,
                              const std::vector<std::string>& tags, const Component* back,
                              bool backFlipHorizontal) {
  ClipComponentSettings settings;
  settings.name = name;
  // One settings value serves both sides, so a back without a valid cache turns bake off for the
  // front too. A missing back does not count against it.
  settings.bake = componentCacheValid(front) && (!back || componentCacheValid(*back));
  const ComponentRef preparedFront = prepareClipComponent(front, back != nullptr, settings);
  const Bytes png =
      imageToPng(std::make_shared<Image>(renderComponentPreview(*preparedFront, 512)));
  Rect extent;
  // The front is the frame of reference and is never mirrored; only the back's extent is turned
  // into it below.
  extent = withGridExtent(extent, *preparedFront, false, false);
  nlohmann::ordered_json clip = clipHeaderJson("component", name, description, tags);
  clip["component"] = componentToJson(*preparedFront, nullptr);
  clip["created"] = formatIsoDate(dateTimeNow());
  if (back) {
    const ComponentRef preparedBack = prepareClipComponent(*back, true, settings);
    // Set only with a back; a one-sided clip keeps what clipHeaderJson wrote.
    clip["version"] = 2;
    clip["backComponent"] = componentToJson(*preparedBack, nullptr);
    clip["backFlipHorizontal"] = backFlipHorizontal;
    // Width and height cover both sides as they lie over each other. A front from x -50 to 50 and
    // a back from -60 to 40, flipped horizontally to -40 to 60, give -50 to 60: a width of 110.
    extent = withGridExtent(extent, *preparedBack, true, backFlipHorizontal);
  }
  const bool empty = isEmpty(extent);
  clip["width"] = empty ? 0.0 : extent.maxX - extent.minX;
  clip["height"] = empty ? 0.0 : extent.maxY - extent.minY;
  return writeNewClipFile(folder, name, clip, png);
}

ComponentRef componentToExport(AppState& app, const std::vector<std::int64_t>& ids,
                               const std::string& bakeName) {
  if (ids.empty() || !app.relief) return nullptr;
  Relief& relief = *app.relief;
  const ComponentRef found = findComponent(relief, ids.front());
  refreshRelief(relief);
  // A single component is returned as it stands in the job, not as a copy, so a caller that
  // changes it must clone it first. It is null when the id is not found.
  if (ids.size() == 1) return found;
  return mergeIntoBaked(relief, ids, bakeName);
}

bool menuExportsVectors(const AppState& app) {
  if (app.doc && anySelected(*app.doc)) return true;
  if (!selectedComponentIds(app).empty()) return false;
  const bool components = app.relief && !app.relief->components.empty();
  // A job with neither components nor objects also gives true, so its hint asks for vectors.
  return !components || (app.doc && !app.doc->objects.empty());
}

// The name and picture are worked out in locals first, so a refused export returns before anything
// in the dialog's state changes.
void exportAsClipart(AppState& app, bool vectors) {
  ClipartState& clipart = clipartOf(app);
  ClipExportState& state = clipart.exportState;
  std::string name;
  ImagePtr preview;
  if (vectors) {
    if (!app.doc || !anySelected(*app.doc)) {
      showStatus(app, "Select the vectors to export");
      return;
    }
    const std::vector<DocObjectPtr> selected = selectedObjects(*app.doc);
    // "Group" is treated like no name at all. The fallback counts all the job's objects, not the
    // selected ones: with 12 in the job it proposes "Clip 12".
    if (selected.size() == 1 && !selected.front()->name.empty() &&
        selected.front()->name != "Group")
      name = selected.front()->name;
    else
      name = "Clip " + std::to_string(app.doc->objects.size());
  } else {
    const std::vector<std::int64_t> ids = selectedComponentIds(app);
    if (ids.empty() || !app.relief) {
      showStatus(app, "Select the component to export");
      return;
    }
    const ComponentRef first = findComponent(*app.relief, ids.front());
    name = first && ids.size() == 1 ? first->name : "Component clip";
    if (ComponentRef source = componentToExport(app, ids, name)) {
      // A group's heights come from its children, so they are composed before the copy is taken.
      if (!source->children.empty()) composeGroup(*app.relief, *source);
      // cropToMask changes what it is given, so it works on a clone and the job's component keeps
      // its full grid.
      const ComponentRef copy = cloneComponent(*source);
      if (copy->field) cropToMask(*copy);
      preview = std::make_shared<Image>(renderComponentPreview(*copy, 160));
    }
  }
  // The texture belongs to the previous picture and has to be freed before its pointer is dropped.
  // For vectors the new picture stays null.
  if (state.previewTexture) freeGpuTexture(state.previewTexture);
  state.previewTexture = nullptr;
  state.previewImage = std::move(preview);
  state.mode = vectors ? cemVectors : cemComponent;
  // The dialog's state is shared with exportFolderAsPack and with editing a clip, so what those
  // left is cleared here.
  state.editedItem = nullptr;
  state.packFolder = nullptr;
  state.packClips.clear();
  state.packLeftOut.clear();
  state.name = name;
  state.description.clear();
  state.tagsText.clear();
  ensureLibrary(app, true);
  // An index into the list from ownFolders; it stays 0 when the selected folder is not one of the
  // user's.
  state.folderIndex = 0;
  if (clipart.selectedFolder && clipart.selectedFolder->user) {
    const std::vector<ClipFolderRef> folders = ownFolders(app);
    for (std::size_t i = 0; i < folders.size(); ++i)
      if (folders[i] == clipart.selectedFolder) state.folderIndex = static_cast<int>(i);
  }
  openClipExportWindow(state);
  app.redrawRequest = true;
}

}  // namespace torlen
