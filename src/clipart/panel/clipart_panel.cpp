// The Clipart tab: the search, the folder tree with its commands, and the grid of clip tiles
// with the selected clip's details.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include "clipart/clipart.h"
#include "clipart/library/library.h"
#include "clipart/packs/packs.h"
#include "clipart/panel/panel.h"
#include "dialogs/common/common.h"
#include "document/units.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/dock/dock.h"
#include "state/links/links.h"
#include "ui/core/context.h"
#include "ui/render/primitives.h"
#include "ui/render/renderer2d.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/forms/section.h"
#include "ui/widgets/forms/small_widgets.h"
#include "ui/widgets/menus.h"
#include "ui/widgets/text.h"
#include "ui/widgets/text_field.h"

namespace torlen {

namespace {

// Draws the Clipart tab each frame from the shared ClipartState and carries out what its buttons,
// tiles and menus ask for. clipartPanel makes sure of the library first, draws the search and the
// folder tree, and then builds the listing, so a folder created in this frame is already shown in
// the grid. The listing holds the matches of the search or, without one, the selected folder's
// clips. Clicking a tile selects both clip and folder, which the details and the folder commands
// use. Creating or deleting changes the disk first and then the library in memory.
constexpr double kTileSide = 96;
// The strip for the name below the square: a tile is 96 wide and 96 + 18 = 114 high before
// scaling.
constexpr double kTileLabel = 18;

// The bytes are compared directly instead of with isspace, which depends on the locale and must
// not be given a negative char. Bytes of UTF-8 letters therefore never count as blank.
bool blankByte(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// "  oak leaf " gives "oak leaf"; the blank between the words stays.
std::string strippedText(std::string_view text) {
  while (!text.empty() && blankByte(text.front())) text.remove_prefix(1);
  while (!text.empty() && blankByte(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// Used for the search query and for sorting folder names. Letters outside A to Z keep their bytes,
// so they are not folded.
std::string loweredText(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// What the grid lists this frame and its title.
struct Listing {
  // Each hit pairs a clip with its folder, because the matches of a search can come from different
  // folders.
  std::vector<ClipSearchHit> hits;
  std::string title;
  // Tells one listing from another; clipartPanel compares it with the last frame's key to notice a
  // change.
  std::string key;
  bool searching = false;
};

// A search takes precedence over the selected folder and covers all the library roots, not just
// that folder.
Listing makeListing(ClipartState& clipart, const std::string& query) {
  Listing listing;
  if (!query.empty()) {
    listing.searching = true;
    for (const ClipFolderRef& root : clipart.libraryRoots)
      searchClipTree(root, query, listing.hits);
    const std::size_t n = listing.hits.size();
    listing.title = std::to_string(n) + (n == 1 ? " match" : " matches");
    // The question mark keeps a query apart from a folder path, which is used as the key in the
    // other branch.
    listing.key = "?" + query;
  } else if (clipart.selectedFolder) {
    // The references are copied, so the grid can go on walking its hits when a tile's menu deletes
    // a clip from the folder in the middle of the loop. Clips of subfolders are not listed.
    for (const ClipItemRef& item : clipart.selectedFolder->clips)
      listing.hits.push_back({item, clipart.selectedFolder});
    listing.title = clipart.selectedFolder->name + "  (" +
                    std::to_string(clipart.selectedFolder->clips.size()) + ")";
    listing.key = clipart.selectedFolder->path;
  } else {
    listing.title = "Clipart";
  }
  return listing;
}

// An empty soloSection means that no section is shown alone, so all of them appear.
bool panelShows(const AppState& app, std::string_view key) {
  return app.dock.soloSection.empty() || app.dock.soloSection == key;
}

// With bar set the fraction is drawn; otherwise a busy bar shows that work goes on without a
// measure of how far it is.
void progressLine(UiContext& ui, const ActivityStatus& status, bool bar) {
  if (bar)
    progressBar(ui, status.fraction, status.text);
  else
    busyBar(ui, status.text);
  space4(ui);
}

void searchSection(AppState& app, ClipartState& clipart) {
  UiContext& ui = *app.ui;
  if (!sectionHeader(app, "Search Clipart", "clipsearch", icSearch, true)) return;
  row(ui, rowPx(ui), {-1, 26 * ui.scale});
  textField(ui, widgetId(ui, "clipsearch"), clipart.clipSearchText, nextRect(ui, rowPx(ui), 0),
            "Search name, description, tags");
  // The query was read before this section was drawn, so clearing the field changes the grid in
  // the next frame.
  if (iconButton(ui, icClose, "Clear the search", rowPx(ui))) clipart.clipSearchText.clear();
  endRow(ui);
  space4(ui);
}

void foldersSection(AppState& app, ClipartState& clipart) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  if (!sectionHeader(app, "Folders", "clipfolders", icFolder, true)) return;
  const ActivityStatus packs = clipLoadStatus(app);
  // The wording of the status decides the kind of bar, so a change to the text "Adding" in
  // clipLoadStatus has to be made here as well.
  if (packs.active) progressLine(ui, packs, packs.text.starts_with("Adding"));
  const ActivityStatus scan = libraryScanStatus(app);
  // A fraction of zero is shown as a busy bar, as there is no progress to measure yet.
  if (scan.active) progressLine(ui, scan, scan.fraction > 0);
  for (const ClipFolderRef& root : clipart.libraryRoots) folderTreeRow(app, root, 0);
  space(ui, 2 * s);
  row(ui, rowPx(ui), {-1, -1});
  if (button(ui, "Add file...", bkNormal, icImport)) {
    std::vector<std::string> types;
    // The pack extension is added to the single clip types, so one chooser serves both.
    for (std::string_view ext : clipFileExtensions()) types.emplace_back(ext);
    types.emplace_back(".torlenclips");
    chooseSaveFile(app, foAddToClipart, types, "", "");
  }
  // Switched off while a scan is running, so a second one cannot be started from here.
  if (button(ui, "Rescan", bkNormal, icReset, 0, scan.active)) startLibraryScan(app);
  endRow(ui);
  // Read after the tree rows, and held as a reference of its own for the button's test and the
  // export call.
  const ClipFolderRef folder = clipart.selectedFolder;
  if (button(ui, "Export folder as clip pack...", bkNormal, icExport, 0,
             !folder || folder->clips.empty()))
    exportFolderAsPack(app, folder);
  tooltipLast(ui, "Save the selected folder's clips as one .torlenclips file, to share or sell");
  row(ui, rowPx(ui), {-1, 70 * s});
  textField(ui, widgetId(ui, "clipfolder"), clipart.newFolderName, nextRect(ui, rowPx(ui), 0),
            "New folder name");
  if (button(ui, "Create")) createClipFolder(app, clipart.newFolderName);
  endRow(ui);
  // The words "library folder" are drawn as a link to the user's clip-art folder; the returned
  // text is empty unless that link was clicked.
  const std::string link = paragraph(
      ui,
      "Copy SVG, DXF, STL, OBJ, image or .torlenclip files into your library folder, then "
      "Rescan. Add a .torlenclips pack with Add file.",
      true, 0, {{"library folder", userClipartDir(app)}});
  if (!link.empty()) openLink(app, link);
  space4(ui);
}

// Declared early because clipTile calls it, and gridSection calls it directly for hidden tiles.
void tileMenu(AppState& app, ClipartState& clipart, const ClipSearchHit& hit);

void clipTile(AppState& app, ClipartState& clipart, const ClipSearchHit& hit, const UiRect& rect,
              bool searching) {
  UiContext& ui = *app.ui;
  Renderer2D& r = *ui.renderer;
  const double s = ui.scale;
  const ClipItemRef& item = hit.item;
  // The id comes from the path, not the position, so a tile keeps its interaction state when the
  // columns change or clips are added.
  const WidgetId id = widgetId(ui, "clip" + item->path);
  const Interaction in = interact(ui, id, rect);
  // Pressing a tile makes it a candidate for a drag and notes where the mouse was. A drag that is
  // already pending is not replaced, so its starting point stays fixed while the button is held.
  if (in.held && !clipart.clipDrag.pending) clipart.clipDrag = {true, false, item, ui.mouse};
  // Selection is tested before hovering, so the selected tile keeps its colour under the mouse.
  if (item == clipart.selectedClip)
    fillRoundRect(r, rect, cornerRadius(ui), ui.theme.selectionFill);
  else if (in.hovered)
    fillRoundRect(r, rect, cornerRadius(ui), ui.theme.hoverFill);
  const UiRect square{rect.x, rect.y, kTileSide * s, kTileSide * s};
  // Inset by 2 on each side: of the 96 wide square, 92 are left for the box, the same width the
  // name below may take.
  const UiRect box{square.x + 2 * s, square.y + 2 * s, square.w - 4 * s, square.h - 4 * s};
  fillRoundRect(r, box, cornerRadius(ui), ui.theme.buttonFill);
  strokeRoundRect(r, box, cornerRadius(ui), 1, ui.theme.lineColor);
  drawClipPreview(app, item, square, true);
  const double size = smallTextPx(ui);
  drawUiText(ui, ellipsize(ui, item->name, kTileSide * s - 4 * s, size),
             UiRect{rect.x, rect.y + kTileSide * s, rect.w, kTileLabel * s}, ui.theme.textColor,
             0.5, size, false);
  if (in.hovered) {
    std::string tip = item->name;
    if (!item->description.empty()) tip += " - " + item->description;
    // The folder is named in search results only, since otherwise the whole grid comes from one
    // folder. A tip then reads like "Leaf - oak, one side  [Trees]".
    if (searching && hit.folder) tip += "  [" + hit.folder->name + "]";
    tooltipRegion(ui, tip, rect);
  }
  const bool doubled = in.hovered && ui.doubleClicked[kLeftButton];
  if (in.clicked || doubled) {
    // The folder follows the clip, so a clip picked from a search also sets the folder that the
    // export button and the details refer to.
    clipart.selectedClip = item;
    clipart.selectedFolder = hit.folder;
  }
  if (doubled) {
    // The press that belongs to the double click has started a drag candidate; it is dropped so
    // that the clip is not added and dragged at once.
    clipart.clipDrag = ClipDrag{};
    addClipToJob(app, item, {}, false);
  }
  if (rightClickedOn(ui, rect)) openContextMenu(ui, "clipctx" + item->path, ui.mouse);
  // Called each frame, since an open menu has to be drawn again as long as it is open.
  tileMenu(app, clipart, hit);
}

void tileMenu(AppState& app, ClipartState& clipart, const ClipSearchHit& hit) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  const ClipItemRef& item = hit.item;
  // The name must be the same as the one clipTile passes to openContextMenu, or the menu would not
  // be found. The path in it gives each clip its own menu.
  if (beginContextMenu(ui, "clipctx" + item->path, 180 * s, false)) {
    if (menuItem(ui, "Add to job", {}, true, false, icPlus)) addClipToJob(app, item, {}, false);
    // Clips that are not the user's own get no commands that change the library.
    if (item->user) {
      if (menuItem(ui, "Edit...", {}, true, false, icSettings)) {
        // The edited clip is selected first, so the panel shows the same clip as the editor.
        clipart.selectedClip = item;
        clipart.selectedFolder = hit.folder;
        openClipEditor(app, item);
      }
      if (menuItem(ui, "Delete from library", {}, true, false, icDelete)) deleteOwnClip(app, item);
    }
    endMenu(ui);
  }
}

void gridSection(AppState& app, ClipartState& clipart, const Listing& listing,
                 const std::string& query) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  if (!sectionHeader(app, listing.title, "clipitems", icClipart, true)) return;
  if (listing.hits.empty()) {
    // The order of the tests matters: a search without matches is reported as such, and the
    // library still being read comes before the cases of no roots or an empty folder.
    std::string text;
    if (!query.empty())
      text = "Nothing matches.";
    else if (!clipart.firstInstalled)
      text = "Reading the clipart library...";
    else if (clipart.libraryRoots.empty())
      text = "No clipart folders found.";
    else
      text = "This folder is empty. Export a selection as clipart or add files.";
    paragraph(ui, text, true, 0, {});
  }
  std::size_t done = 0;
  for (const ClipSearchHit& hit : listing.hits)
    if (hit.item->previewState == 2) ++done;
  // Shown until all listed clips have their preview. An empty listing gives 0 < 0 and skips the
  // block, so there is no division by zero.
  if (done < listing.hits.size()) {
    progressBar(ui, static_cast<double>(done) / static_cast<double>(listing.hits.size()),
                "Loading thumbnails: " + std::to_string(done) + " of " +
                    std::to_string(listing.hits.size()));
    space(ui, 2 * s);
  }
  const double gap = gapPx(ui);
  // One gap is added to the width because the last tile has none after it: with width 400 and gap
  // 4 at scale 1, 404 / 100 gives 4 columns, which need 4 * 96 + 3 * 4 = 396. At least 1 is used,
  // since the loop below would not advance with 0.
  const std::size_t columns = static_cast<std::size_t>(
      std::max(1.0, std::floor((availableWidth(ui) + gap) / (kTileSide * s + gap))));
  bool detailsShown = false;
  std::vector<double> widths;
  for (std::size_t first = 0; first < listing.hits.size(); first += columns) {
    // The last row may be shorter: 10 clips in 4 columns give rows of 4, 4 and 2.
    const std::size_t count = std::min(columns, listing.hits.size() - first);
    widths.assign(count, kTileSide * s);
    // Read before row is called, while the cursor still stands at the top of the coming row.
    const LayoutArea& area = currentArea(ui);
    // A row out of sight of the scroll area is laid out without drawing: its tiles still ask
    // for their previews, and an open tile menu stays open.
    const bool hidden = outsideClip(
        *ui.renderer, UiRect{area.x, area.cursorY, area.w, (kTileSide + kTileLabel) * s}, 1);
    row(ui, (kTileSide + kTileLabel) * s, widths.data(), widths.size());
    for (std::size_t i = first; i < first + count; ++i) {
      // Taken for hidden tiles too, so that each tile gets its own place in the row and previews
      // are asked for with the right square.
      const UiRect rect = nextRect(ui, (kTileSide + kTileLabel) * s, kTileSide * s);
      if (!hidden) {
        clipTile(app, clipart, listing.hits[i], rect, listing.searching);
        continue;
      }
      askForClipPreview(app, listing.hits[i].item, UiRect{rect.x, rect.y, kTileSide * s,
                                                          kTileSide * s});
      tileMenu(app, clipart, listing.hits[i]);
    }
    endRow(ui);
  }
  // The details appear only if the selected clip is in this listing, so a selection left over from
  // another folder or search shows nothing.
  for (const ClipSearchHit& hit : listing.hits)
    if (hit.item == clipart.selectedClip) detailsShown = true;
  if (detailsShown) clipDetails(app, clipart.selectedClip);
  space4(ui);
}

}  // namespace

// The panel's entry point, called each frame. The order of the steps matters: the library must be
// ensured before the sections read it, and the listing is made after the folder section, which can
// change the selection.
void clipartPanel(AppState& app) {
  if (!app.ui) return;
  ClipartState& clipart = clipartOf(app);
  ensureLibrary(app, false);
  // Taken before the search field is drawn, so text typed in this frame is searched for in the
  // next one.
  const std::string query = loweredText(strippedText(clipart.clipSearchText));
  if (panelShows(app, "clipsearch")) searchSection(app, clipart);
  if (panelShows(app, "clipfolders")) foldersSection(app, clipart);
  const Listing listing = makeListing(clipart, query);
  // Previews still waiting belong to the clips listed before, so they are dropped and the new
  // listing's tiles ask for theirs.
  if (listing.key != clipart.listingKey) {
    cancelPendingPreviews(app);
    clipart.listingKey = listing.key;
  }
  if (panelShows(app, "clipitems")) gridSection(app, clipart, listing, query);
}

// Searches the roots in order and returns the folder that holds this clip, or null when no root
// has it. Deleting a clip and the check for shared side files both rely on it.
ClipFolderRef findClipFolder(AppState& app, const ClipItemRef& item) {
  for (const ClipFolderRef& root : clipartOf(app).libraryRoots)
    if (ClipFolderRef found = findFolderOfClip(root, item)) return found;
  return nullptr;
}

// Turns the part of the path below the root into readable steps: root "My Clips" at /u/clips and
// the folder /u/clips/Trees/Oak give "My Clips / Trees / Oak". The root itself gives its name
// alone.
std::string folderLabel(const ClipFolder& folder, const ClipFolder& root) {
  std::string rel;
  if (root.path.size() < folder.path.size() && folder.path.starts_with(root.path)) {
    rel = folder.path.substr(root.path.size());
    while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
    while (!rel.empty() && rel.back() == '/') rel.pop_back();
  }
  if (rel.empty()) return root.name;
  std::string label = root.name + " / ";
  for (char c : rel) {
    if (c == '/')
      label += " / ";
    else
      label += c;
  }
  return label;
}

void clipDetails(AppState& app, const ClipItemRef& item) {
  if (!item || !app.ui) return;
  UiContext& ui = *app.ui;
  ClipartState& clipart = clipartOf(app);
  separator(ui);
  label(ui, item->name, 0, 0, false, true, {});
  std::string kind(clipKindName(item->kind));
  // A clip without any size shows its kind alone. Bitmaps are given in whole pixels; other kinds
  // are lengths formatted by the job's settings, so without an open document they are left out.
  if (item->width > 0 || item->height > 0) {
    if (item->kind == ckBitmap)
      kind += ", " + std::to_string(static_cast<std::int64_t>(item->width)) + " x " +
              std::to_string(static_cast<std::int64_t>(item->height)) + " px";
    else if (app.doc)
      kind += ", " + formatLength(app.doc->job, item->width, 1) + " x " +
              formatLength(app.doc->job, item->height, 1);
  }
  label(ui, kind, 0, 0, true, false, {});
  if (item->kind == ckComponent)
    paragraph(ui,
              std::string(item->twoSided ? "Includes both machining surfaces."
                                         : "One relief surface with a flat back.") +
                  " Opens the 3D import preview.",
              true, 0, {});
  // A description that only repeats the name is not shown a second time.
  if (!item->description.empty() && item->description != item->name)
    paragraph(ui, item->description, false, 0, {});
  if (!item->tags.empty()) {
    std::string tags;
    for (const std::string& tag : item->tags) tags += (tags.empty() ? "" : ", ") + tag;
    paragraph(ui, "Tags: " + tags, true, 0, {});
  }
  if (clipart.selectedFolder && !clipart.libraryRoots.empty()) {
    // The first root is the fallback; a root with the same user flag as the selected folder
    // replaces it, so the label starts from the user's or the supplied library to match.
    ClipFolderRef root = clipart.libraryRoots.front();
    for (const ClipFolderRef& each : clipart.libraryRoots)
      if (each->user == clipart.selectedFolder->user) root = each;
    paragraph(ui, "In " + folderLabel(*clipart.selectedFolder, *root), true, 0, {});
  }
  space(ui, 2 * ui.scale);
  row(ui, rowPx(ui), {-1, -1, -1});
  if (button(ui, "Add to job", bkPrimary, icPlus)) addClipToJob(app, item, {}, false);
  if (button(ui, "Edit...", bkNormal, icSettings, 0, !item->user)) openClipEditor(app, item);
  if (button(ui, "Delete", bkDanger, icNone, 0, !item->user)) deleteClip(app, item);
  endRow(ui);
  if (!item->user) paragraph(ui, "Clipart that comes with Torlen cannot be edited.", true, 0, {});
}

void deleteClip(AppState& app, const ClipItemRef& item) {
  if (!item) return;
  ClipartState& clipart = clipartOf(app);
  // Found before anything is removed, because its list is needed both for the side file test and
  // for taking the clip out afterwards.
  const ClipFolderRef folder = findClipFolder(app, item);
  // A .torlenclip carries its own text; X.svg and X.png share X.txt, which stays while another
  // listed clip reads it.
  std::string side;
  if (!item->path.ends_with(".torlenclip")) {
    side = sidecarPath(item->path);
    if (folder)
      for (const ClipItemRef& other : folder->clips)
        if (other && other != item && !other->path.ends_with(".torlenclip") &&
            sidecarPath(other->path) == side)
          side.clear();
  }
  // Removing a file that is already gone is not an error here, so such a clip still leaves the
  // library.
  std::error_code ec;
  std::filesystem::remove(item->path, ec);
  // The side file is removed after the clip, so a clip that cannot be deleted keeps its
  // description and tags. An empty path means that there is none to remove.
  if (!ec && !side.empty()) std::filesystem::remove(side, ec);
  if (ec) {
    showStatus(app, "Could not delete " + item->name + ": " + ec.message());
    return;
  }
  // The folder's list is changed in place, so the grid is right in the next frame without a
  // rescan.
  if (folder) std::erase(folder->clips, item);
  releaseClipItem(app, *item);
  if (item == clipart.selectedClip) clipart.selectedClip = nullptr;
  showStatus(app, "Deleted " + item->name);
}

// The guard for the user's own clips; deleteClip itself does not look at the user flag.
void deleteOwnClip(AppState& app, const ClipItemRef& item) {
  if (item && item->user) deleteClip(app, item);
}

bool createClipFolder(AppState& app, const std::string& typed) {
  ClipartState& clipart = clipartOf(app);
  // Copied before anything else, because the panel passes newFolderName itself and that field is
  // cleared further down.
  const std::string name = strippedText(typed);
  if (name.empty()) return false;
  // New folders go into the selected folder if it is the user's own, otherwise into the user's
  // clip-art folder, so none is made inside the supplied clipart.
  const std::string parent = clipart.selectedFolder && clipart.selectedFolder->user
                                 ? clipart.selectedFolder->path
                                 : userClipartDir(app);
  const std::string leaf = safeFileName(name);
  const std::string path = parent + "/" + leaf;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // The path must now be a real folder, not a link, directly in the parent; otherwise the typed
  // name stays in the field and the library is left alone.
  struct stat info {};
  if (ec || ::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      std::filesystem::path(path).parent_path().string() != parent) {
    showStatus(app, "Could not create the folder: " +
                        (ec ? ec.message() : std::string("it is not a folder inside ") + parent));
    return false;
  }
  clipart.newFolderName.clear();
  ClipFolderRef parentNode;
  // The parent is looked for in the user's roots alone, and the search ends at the first one that
  // has it.
  for (const ClipFolderRef& root : clipart.libraryRoots)
    if (root && root->user)
      if ((parentNode = findFolderByPath(root, parent))) break;
  if (parentNode) {
    // An existing folder may already be in the tree; a second node for the same path would show it
    // twice.
    if (!findFolderByPath(parentNode, path)) {
      auto made = std::make_shared<ClipFolder>();
      made->name = leaf;
      made->path = path;
      made->user = 1;
      parentNode->children.push_back(made);
      // Sorted by lower-case name, so "oak" stands between "Leaf" and "Pine" and not after both.
      std::sort(parentNode->children.begin(), parentNode->children.end(),
                [](const ClipFolderRef& a, const ClipFolderRef& b) {
                  return loweredText(a->name) < loweredText(b->name);
                });
    }
    // Opened so that the new folder's row can be seen.
    parentNode->expanded = true;
  } else {
    // The parent is not in the tree yet, so the library is read again instead of adding a single
    // node.
    rescanLibraryNow(app);
  }
  // Selected by path from the current list, which works the same after a node was added and after
  // a rescan.
  for (const ClipFolderRef& folder : ownFolders(app))
    if (folder->path == path) clipart.selectedFolder = folder;
  // The clip selected before does not belong to the new choice of folder, so the selection is
  // dropped.
  clipart.selectedClip = nullptr;
  return true;
}

}  // namespace torlen
