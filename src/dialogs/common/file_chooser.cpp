/*
 * Draws the in-app file picker frame by frame and decides which path leaves it. A path is handed
 * out once, either one already waiting in chosenPath or one that confirmChooserPath accepts after
 * a double click, Enter or the primary button. The listing is cached by folder and the previews by
 * path, so changing the folder or the selection is enough to make a later step of the frame, or
 * the next frame, load them again. An accidental overwrite is prevented by replacePath, which
 * keeps the question across frames and is dropped as soon as the name or folder no longer matches
 * it.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/byte_reader.h"
#include "base/errors.h"
#include "dialogs/common/common.h"
#include "dialogs/common/common_steps.h"
#include "gpu/gpu.h"
#include "gpu/gpu_errors.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

namespace fs = std::filesystem;

// Folds ASCII letters only, so the bytes of UTF-8 names pass unchanged and the result does not
// depend on the locale.
char foldChooserByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// An absolute name replaces the folder altogether: "/jobs" joined with "/tmp/a.nc" is "/tmp/a.nc".
// A full path typed as the file name therefore works.
std::string chooserJoin(const std::string& folder, const std::string& name) {
  return (fs::path(folder) / name).string();
}

std::string chooserLeaf(const std::string& path) { return fs::path(path).filename().string(); }

// The path the primary button would confirm now: the name, with the first type added for a
// Save kind when it has no extension.
std::string chooserCandidate(const FileChooserState& chooser, std::string name, bool addExtension) {
  // With ".nc" as the first type, "part" becomes "part.nc", while "part.v2" already has an
  // extension and stays as typed.
  if (addExtension && isSaveKind(chooser.kind) && !chooser.types.empty() &&
      fs::path(name).extension().empty())
    name += chooser.types.front();
  return chooserJoin(chooser.folder, name);
}

// The typed folder, relative to the folder shown; a leading "~" is home.
std::string typedChooserFolder(const FileChooserState& chooser, const std::string& typed) {
  std::string text = typed;
  // Only "~" itself and "~/..." are expanded; "~name" stays an ordinary relative name. substr(1)
  // keeps the slash, so "~/jobs" becomes the home folder followed by "/jobs".
  if (text == "~" || text.rfind("~/", 0) == 0) text = chooserHomeFolder() + text.substr(1);
  fs::path path(text);
  // ".." is resolved by the normalising step below: "../c" typed in "/a/b" gives "/a/c".
  if (path.is_relative()) path = fs::path(chooser.folder) / path;
  return normalChooserFolder(path.string());
}

// The selection is an index into the old entries, so it must go together with the folder.
// listedFolder is left alone on purpose: its difference from folder is what makes fileChooser list
// again. The typed file name survives the move.
void enterChooserFolder(FileChooserState& chooser, const std::string& folder) {
  chooser.folder = folder;
  chooser.selected = -1;
  chooser.replacePath.clear();
  chooser.footerNote.clear();
}

// Textures are released before their handles are dropped, and the captions go with them because
// both lists share one index. The path is recorded even when it yields no picture, which keeps
// chooserPreviews from reading the same file every frame.
void clearChooserPreviews(FileChooserState& chooser, const std::string& path) {
  for (const GpuTexture& texture : chooser.previewTextures) freeGpuTexture(texture);
  chooser.previewTextures.clear();
  chooser.previewCaptions.clear();
  chooser.previewIndex = 0;
  chooser.previewPath = path;
}

// Every chunk is whole up to IEND: the decoder would fill a cut picture with zeros.
bool pngChunksComplete(std::span<const std::uint8_t> png) {
  ByteReader in(
      png, [](std::string_view text) { throw ValueError(std::string(text)); }, "PNG");
  // The eight signature bytes are skipped, not compared; chooserThumbnailFits has already had the
  // header read by then.
  if (!in.has(8)) return false;
  in.skip(8);
  // Twelve bytes is the smallest chunk: length, type and checksum of four bytes each, with no
  // data.
  while (in.has(12)) {
    const std::uint32_t length = in.u32be();
    const std::uint32_t type = in.u32be();
    // At least four bytes remain after the two reads, so the subtraction cannot wrap, whereas
    // adding 4 to a 32-bit length could. With 20 bytes left before the chunk, 12 remain here and a
    // length of up to 8 passes.
    if (length > in.remaining() - 4) return false;
    // Steps over the data and its checksum, which is not verified.
    in.skip(std::size_t{length} + 4);
    if (type == 0x49454E44) return true;  // "IEND"
  }
  // The data ran out before IEND, so the picture is cut.
  return false;
}

bool isThumbnailFile(const std::string& path) {
  const std::string ext = chooserExtension(chooserLeaf(path));
  return ext == ".torlen" || ext == ".torlenclip" || ext == ".torlenclips" || ext == ".torlentools";
}

// The picture square at the list's right, its texture fitted, and the paging row below it.
void drawChooserPreview(AppState& app, const UiRect& square, bool paging) {
  // Needs at least one texture: with none, the clamp below would get an upper bound of -1 and the
  // lookup would have no element. fileChooser calls this only for a non-empty list.
  UiContext& ui = *app.ui;
  FileChooserState& chooser = app.fileChooser;
  Renderer2D& r = *ui.renderer;
  const double s = ui.scale;
  const auto n = static_cast<std::int64_t>(chooser.previewTextures.size());
  chooser.previewIndex = std::clamp<std::int64_t>(chooser.previewIndex, 0, n - 1);
  fillRect(r, square, ui.theme.buttonFill);
  strokeRect(r, square, 1, ui.theme.borderColor);
  const GpuTexture& texture =
      chooser.previewTextures[static_cast<std::size_t>(chooser.previewIndex)];
  // Leaves a margin of 4 scaled pixels on each side.
  const double side = square.w - 8 * s;
  const double longer = static_cast<double>(std::max(texture->width, texture->height));
  // The longer side fills the square and the other keeps the proportion: a 400 by 200 texture in a
  // side of 192 is drawn 192 by 96, centred. The test also keeps an empty texture from dividing by
  // zero.
  if (longer > 0 && side > 0) {
    const double w = side * static_cast<double>(texture->width) / longer;
    const double h = side * static_cast<double>(texture->height) / longer;
    drawTexture(r, texture,
                UiRect{square.x + (square.w - w) / 2, square.y + (square.h - h) / 2, w, h},
                Color{1, 1, 1, 1}, 0, 0, 1, 1);
  }
  if (!paging) return;
  const double h = rowPx(ui);
  const double y = square.y + square.h + 4 * s;
  if (toolButtonAt(ui, widgetId(ui, "fileprevsheet"), icChevronLeft, UiRect{square.x, y, h, h},
                   "Previous sheet", false, chooser.previewIndex == 0))
    --chooser.previewIndex;
  if (toolButtonAt(ui, widgetId(ui, "filenextsheet"), icChevronRight,
                   UiRect{square.x + square.w - h, y, h, h}, "Next sheet", false,
                   chooser.previewIndex >= n - 1))
    ++chooser.previewIndex;
  // The caption already follows a button pressed above, while the picture, drawn earlier, follows
  // in the next frame.
  drawUiText(ui, previewCaption(app), UiRect{square.x + h, y, square.w - 2 * h, h},
             ui.theme.dimTextColor, 0.5, 0, false);
}

// Fixed-height rows; those outside the visible band only move the cursor.
void chooserList(AppState& app, const UiRect& area, std::string& result) {
  UiContext& ui = *app.ui;
  FileChooserState& chooser = app.fileChooser;
  const double s = ui.scale;
  const UiRect view = beginScroll(ui, "filelist", area, transparentColor, true);
  indent(ui, 4 * s);
  currentArea(ui).w -= 4 * s;
  // The row positions below are computed from this pitch, so it must equal the distance the cursor
  // moves for one list item.
  const double h = boxPx(ui), pitch = h + gapPx(ui);
  const auto count = static_cast<std::int64_t>(chooser.entries.size());
  const double top = cursorY(ui);
  // With a pitch of 24 and the list top 240 above the view, the first row drawn is 10. The clamp
  // covers an empty list and a view beyond either end.
  const auto first = std::clamp<std::int64_t>(
      static_cast<std::int64_t>(std::floor((view.y - top) / pitch)), 0, count);
  // One row more than needed is taken for a partly visible last row; using first as the lower
  // bound keeps the range from reversing.
  const auto last = std::clamp<std::int64_t>(
      static_cast<std::int64_t>(std::ceil((view.y + view.h - top) / pitch)) + 1, first, count);
  setCursorY(ui, top + static_cast<double>(first) * pitch);
  // Rows of another folder are other widgets: the release that ends a double click on a
  // folder selects nothing in the folder it opened.
  pushId(ui, chooser.folder);
  for (std::int64_t i = first; i < last; ++i) {
    const ChooserEntry entry = chooser.entries[static_cast<std::size_t>(i)];
    const ListItemResult item =
        listItem(ui, "fe" + std::to_string(i), entry.name, i == chooser.selected,
                 entry.isDir ? icFolder : icNew, 0, transparentColor, h);
    if (item.clicked) {
      // A click on a folder selects it but leaves the File field alone, so a suggested name is not
      // lost while browsing.
      chooser.selected = i;
      if (!entry.isDir) chooser.fileName = entry.name;
    }
    if (!item.doubleClicked) continue;
    if (entry.isDir) {
      // The remaining entries belong to the folder just left, so the loop must stop here. The new
      // folder is listed in the next frame.
      enterChooserFolder(chooser, chooserJoin(chooser.folder, entry.name));
      break;
    }
    chooser.fileName = entry.name;
    // The listed name is exact, so no extension is added. Passing false for replacing means that
    // double clicking an existing file in a Save dialog raises the question and never answers it.
    result = confirmChooserPath(app, entry.name, false, false);
    if (!result.empty()) break;
  }
  popId(ui);
  // Uses the full count because rows outside the band were not drawn: 500 rows at a pitch of 24
  // still make 12,000 pixels to scroll through.
  setCursorY(ui, top + static_cast<double>(count) * pitch);
  noteContentBottom(ui, top + static_cast<double>(count) * pitch);
  endScroll(ui, "filelist");
}

}  // namespace

// Differs from the filesystem library for names that start with their only dot: ".nc" is all
// extension here. "Part.NC" gives ".nc", "a.tar.gz" gives ".gz" and "name." gives ".".
std::string chooserExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "";
  std::string ext(name.substr(dot));
  for (char& c : ext) c = foldChooserByte(c);
  return ext;
}

// Bytes are compared unsigned, so non-ASCII names sort after ASCII ones. Names that differ only in
// case count as equal, which keeps this a valid ordering for the stable sort.
bool chooserEntryBefore(const ChooserEntry& a, const ChooserEntry& b) {
  if (a.isDir != b.isDir) return a.isDir;
  const std::size_t n = std::min(a.name.size(), b.name.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(foldChooserByte(a.name[i]));
    const auto cb = static_cast<unsigned char>(foldChooserByte(b.name[i]));
    if (ca != cb) return ca < cb;
  }
  // One name is a prefix of the other here: "part" comes before "part2".
  return a.name.size() < b.name.size();
}

void listChooserFolder(AppState& app) {
  FileChooserState& chooser = app.fileChooser;
  // Recorded before reading, so a folder that cannot be opened shows an empty list and is not
  // tried again every frame.
  chooser.listedFolder = chooser.folder;
  chooser.entries.clear();
  std::error_code error;
  fs::directory_iterator it(chooser.folder, error);
  if (error) return;
  const bool anyType = chooser.types.empty();
  // An empty string among the types admits files that have no dot in their name.
  const bool bareNames =
      std::find(chooser.types.begin(), chooser.types.end(), "") != chooser.types.end();
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) throw IOError("cannot list " + chooser.folder + ": " + error.message());
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    // Kept apart from the iteration error: an entry whose kind cannot be read is treated as a file
    // and does not end the listing.
    std::error_code kindError;
    if (it->is_directory(kindError)) {
      chooser.entries.push_back(ChooserEntry{std::move(name), true});
      continue;
    }
    bool take = anyType;
    if (!take) {
      const std::string ext = chooserExtension(name);
      // The extension is lowered but the types are not, so types must be given in lower case:
      // "PART.NC" matches ".nc".
      take = ext.empty() ? bareNames
                         : std::find(chooser.types.begin(), chooser.types.end(), ext) !=
                               chooser.types.end();
    }
    if (take) chooser.entries.push_back(ChooserEntry{std::move(name), false});
  }
  // A directory iterator that reports an error becomes the end iterator, so the loop simply ends.
  // This check keeps a listing cut short from passing as a complete one.
  if (error) throw IOError("cannot list " + chooser.folder + ": " + error.message());
  std::stable_sort(chooser.entries.begin(), chooser.entries.end(), chooserEntryBefore);
}

// A first look over all previews settles the count, whether names are used and which sheets have a
// bottom, since each caption depends on the whole set. Two plain sheets give "Sheet 1 of 2" and
// "Sheet 2 of 2"; one sheet with both sides gives "Top" and "Bottom".
std::vector<std::string> sheetCaptions(std::span<const SheetPreview> previews) {
  int count = 0;
  bool named = false;
  std::vector<bool> twoSided;
  for (const SheetPreview& p : previews) {
    // The count comes from the highest sheet number, not from the number of previews, because two
    // sides share one sheet.
    count = std::max(count, p.sheet + 1);
    // A single name switches the whole set to names; a preview without one then has no sheet
    // number in its caption.
    named = named || !p.name.empty();
  }
  twoSided.assign(static_cast<std::size_t>(count), false);
  bool anyTwoSided = false;
  for (const SheetPreview& p : previews)
    if (p.side == 1 && p.sheet >= 0) {
      twoSided[static_cast<std::size_t>(p.sheet)] = true;
      anyTwoSided = true;
    }
  std::vector<std::string> captions;
  for (const SheetPreview& p : previews) {
    const bool both = p.sheet >= 0 && twoSided[static_cast<std::size_t>(p.sheet)];
    const char* sideWord = p.side == 1 ? ", bottom" : ", top";
    std::string caption;
    if (named) {
      caption = p.name;
      if (both) caption += sideWord;
    } else if (both && count == 1) {
      caption = p.side == 1 ? "Bottom" : "Top";
    } else {
      // Once any sheet is two-sided the total is left out: a one-sided second sheet is just "Sheet
      // 2", a two-sided one "Sheet 2, top".
      caption = "Sheet " + std::to_string(p.sheet + 1);
      if (!anyTwoSided)
        caption += " of " + std::to_string(count);
      else if (both)
        caption += sideWord;
    }
    captions.push_back(std::move(caption));
  }
  return captions;
}

// The cheap tests come first and all of them precede decoding, which bounds the memory a preview
// can take: 2048 by 2048 at four bytes a pixel is 16 MiB.
bool chooserThumbnailFits(std::span<const std::uint8_t> png) {
  if (png.empty() || static_cast<std::int64_t>(png.size()) > kMaxChooserThumbBytes) return false;
  std::int64_t width = 0, height = 0;
  if (!readPreviewPngSize(png, width, height)) return false;
  if (width <= 0 || height <= 0 || width > kMaxChooserThumbSide || height > kMaxChooserThumbSide)
    return false;
  return pngChunksComplete(png);
}

// Called every frame. The returned reference is to the chooser's own list, whose contents change
// when a later call finds another selection.
const std::vector<GpuTexture>& chooserPreviews(AppState& app) {
  FileChooserState& chooser = app.fileChooser;
  const auto count = static_cast<std::int64_t>(chooser.entries.size());
  if (chooser.selected < 0 || chooser.selected >= count ||
      chooser.entries[static_cast<std::size_t>(chooser.selected)].isDir) {
    // Nothing, or a folder, is selected: the old textures are released once, after which the empty
    // previewPath skips this.
    if (!chooser.previewPath.empty()) clearChooserPreviews(chooser, "");
    return chooser.previewTextures;
  }
  const std::string path =
      chooserJoin(chooser.folder, chooser.entries[static_cast<std::size_t>(chooser.selected)].name);
  if (path == chooser.previewPath) return chooser.previewTextures;
  // The new path is stored before the file is read, so a file without usable pictures is read only
  // once per selection.
  clearChooserPreviews(chooser, path);
  if (!isThumbnailFile(path)) return chooser.previewTextures;
  const std::vector<SheetPreview> previews = readSheetPreviews(path);
  const std::vector<std::string> captions = sheetCaptions(previews);
  for (std::size_t i = 0; i < previews.size(); ++i) {
    if (!chooserThumbnailFits(previews[i].png)) continue;
    const ImagePtr image = decodePreviewPng(previews[i].png);
    if (!image || image->channels != 4 || image->width <= 0 || image->pixels.empty()) continue;
    GpuTexture texture;
    try {
      texture = newGpuTexture(image->width, image->height, tfRGBA8,
                              std::as_bytes(std::span(image->pixels)), true, true);
    } catch (const GpuMemoryError&) {
      continue;  // no preview, and no message
    }
    if (!texture) continue;
    chooser.previewTextures.push_back(std::move(texture));
    // The caption is taken by the original index, so skipped pictures do not renumber the rest: if
    // the first of three is dropped, "Sheet 2 of 3" and "Sheet 3 of 3" remain.
    chooser.previewCaptions.push_back(captions[i]);
  }
  return chooser.previewTextures;
}

std::string previewCaption(const AppState& app) {
  const FileChooserState& chooser = app.fileChooser;
  if (chooser.previewIndex < 0 ||
      chooser.previewIndex >= static_cast<std::int64_t>(chooser.previewCaptions.size()))
    return "";
  return chooser.previewCaptions[static_cast<std::size_t>(chooser.previewIndex)];
}

std::string confirmChooserPath(AppState& app, const std::string& name, bool addExtension,
                               bool replacing) {
  FileChooserState& chooser = app.fileChooser;
  if (name.empty()) return "";
  // The checks below run on the path with its extension added, so "part" asks about an existing
  // "part.nc".
  const std::string path = chooserCandidate(chooser, name, addExtension);
  const std::string leaf = chooserLeaf(path);
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (isSaveKind(chooser.kind)) {
    if (fs::is_directory(status)) {
      chooser.replacePath.clear();
      chooser.footerNote = leaf + " is a folder";
      return "";
    }
    // Both conditions are needed. The first attempt on an existing file stores its path and
    // returns ""; the "Replace" button then passes replacing, and the file is accepted only if the
    // path is still the one asked about.
    if (fs::exists(status) && !(replacing && chooser.replacePath == path)) {
      chooser.replacePath = path;
      chooser.footerNote = leaf + " already exists. Replace it?";
      return "";
    }
  } else if (!fs::is_regular_file(status)) {
    // An Open kind lands here for a folder too, as only a regular file, or a link to one, is
    // accepted.
    chooser.footerNote = leaf + " was not found";
    return "";
  }
  chooser.replacePath.clear();
  chooser.footerNote.clear();
  return path;
}

std::string fileChooser(AppState& app) {
  FileChooserState& chooser = app.fileChooser;
  // A path from the native dialog is delivered before any window is looked at, because that route
  // opens none. Clearing it makes the delivery happen once.
  if (!chooser.chosenPath.empty()) {
    std::string result = std::move(chooser.chosenPath);
    chooser.chosenPath.clear();
    return result;
  }
  if (!app.ui || !chooser.window || !chooser.window->open) return "";
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  if (!beginWindow(ui, "filedlg", chooserTitleFor(app), chooser.window, kFileChooserWidth * s,
                   kFileChooserHeight * s, true, true, false, true))
    return "";
  // In a window of its own, as over the main window, one Escape cancels the choice, also while
  // the File field has the keys (it has them from the start).
  if (ui.hostedWindow == chooser.window && keyPressed(ui, keyEscape, 0, false)) {
    consumeKey(ui, keyEscape);
    // The frame is still drawn to its end, so that the window begun above is also ended.
    chooser.window->open = false;
  }
  if (chooser.listedFolder != chooser.folder) listChooserFolder(app);
  std::string result;

  row(ui, rowPx(ui), {60 * s, -1, 70 * s});
  label(ui, "Folder", 0, 0, false, false, {});
  // Edits a copy: the folder changes only on Enter, and only when the text names an existing
  // folder.
  std::string typed = chooser.folder;
  if (textInput(ui, "filedir", typed) == tfEnter && !typed.empty()) {
    const std::string folder = typedChooserFolder(chooser, typed);
    std::error_code error;
    if (fs::is_directory(folder, error)) enterChooserFolder(chooser, folder);
  }
  if (button(ui, "Up")) {
    const std::string parent = fs::path(chooser.folder).parent_path().string();
    std::error_code error;
    // The parent of "/" is "/" itself, so "Up" stops there.
    if (!parent.empty() && parent != chooser.folder && fs::is_directory(parent, error))
      enterChooserFolder(chooser, parent);
  }
  endRow(ui);

  const UiRect content = windowContentRect(ui);
  const double listTop = cursorY(ui);
  // Keeps room for the 66 of the footer area and a gap of 12, all scaled.
  const double listBottom = content.y + content.h - 78 * s;
  UiRect list{content.x, listTop, content.w, std::max(0.0, listBottom - listTop)};
  const std::vector<GpuTexture>& textures = chooserPreviews(app);
  if (!textures.empty()) {
    const bool paging = textures.size() > 1;
    const double strip = paging ? rowPx(ui) + 4 * s : 0;
    const double side = std::max(0.0, std::min(200 * s, list.h - strip));
    // At most 200 scaled pixels, less when the list is low, so that the paging row still fits: a
    // height of 180 with a strip of 32 leaves 148.
    list.w = std::max(0.0, list.w - 8 * s - side);
    drawChooserPreview(app, UiRect{list.x + list.w + 8 * s, list.y, side, side}, paging);
  }
  // The Folder field or "Up" may have changed the folder since the check above; without this the
  // rows would show the old folder's entries under the new path.
  if (chooser.listedFolder != chooser.folder) listChooserFolder(app);
  chooserList(app, list, result);
  setCursorY(ui, listBottom);

  // A changed name or folder drops the replace question.
  if (!chooser.replacePath.empty() &&
      chooserCandidate(chooser, chooser.fileName, true) != chooser.replacePath &&
      chooserJoin(chooser.folder, chooser.fileName) != chooser.replacePath) {
    // Both forms were compared because the question can come from the button, whose path may have
    // an added extension, or from a double click, whose path is the listed name.
    chooser.replacePath.clear();
    chooser.footerNote.clear();
  }

  beginArea(ui, UiRect{content.x, content.y + content.h - 66 * s, content.w, 66 * s});
  row(ui, rowPx(ui), {60 * s, -1});
  label(ui, "File", 0, 0, false, false, {});
  const std::string nameBefore = chooser.fileName;
  // The keyboard types a name at once; a suggested name is selected whole.
  if (std::exchange(chooser.focusName, false)) setFocus(ui, widgetId(ui, "filename"));
  const TextFieldResult named = textInput(ui, "filename", chooser.fileName);
  // Catches an edit made in this very frame, before the button is drawn, so a press cannot confirm
  // replacing a file under a name that has just changed.
  if (chooser.fileName != nameBefore && !chooser.replacePath.empty()) {
    chooser.replacePath.clear();
    chooser.footerNote.clear();
  }
  endRow(ui);
  row(ui, rowPx(ui), {-1, 90 * s, 90 * s});
  const std::string typesLine =
      chooser.types.empty() ? std::string("All files") : "Files: " + fileTypesLabel(chooser.types);
  const std::string& line = chooser.footerNote.empty() ? typesLine : chooser.footerNote;
  label(ui, ellipsize(ui, line, std::max(0.0, content.w - 190 * s), 0), 0, 0,
        chooser.footerNote.empty(), false, {});
  const bool replacing = !chooser.replacePath.empty();
  const std::string primary = replacing ? "Replace" : isSaveKind(chooser.kind) ? "Save" : "Open";
  const bool pressed = button(ui, primary, bkPrimary);
  // Enter passes false for replacing, so it only repeats the question; overwriting takes a press
  // of the button. A result from a double click in the list is kept.
  if (result.empty() && (pressed || named == tfEnter) && !chooser.fileName.empty())
    result = confirmChooserPath(app, chooser.fileName, true, pressed && replacing);
  if (button(ui, "Cancel")) chooser.window->open = false;
  endRow(ui);
  endArea(ui);
  endWindow(ui);

  if (result.empty()) return "";
  chooser.window->open = false;
  // Taken from the result, since the typed name may itself hold a folder: "sub/a.nc" in "/jobs"
  // makes "/jobs/sub" the next start folder.
  chooser.folder = normalChooserFolder(fs::path(result).parent_path().string());
  app.settings.lastDir = chooser.folder;
  saveSettings(app);
  return result;
}

}  // namespace torlen
