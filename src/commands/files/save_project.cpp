/*
 * Saves the open project together with preview pictures of its sheets. The first sheet's top
 * picture, the project's JSON, the other top pictures and the bottom pictures are gathered first
 * and then handed to one write call. A picture that throws a standard exception becomes empty
 * bytes and does not stop the save, while an error in the JSON or the write ends it with a status
 * message. An open document is required throughout.
 */
#include <algorithm>
#include <exception>
#include <new>
#include <nlohmann/json.hpp>

#include "commands/files/files.h"
#include "document/material.h"
#include "document/torlenfile.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/stores/stores.h"
#include "vectorio/pictures/pictures.h"

namespace torlen {

namespace {

// Limits the pictures, not the sheets: of 100 sheets the first 64 are drawn, while the list of
// names still holds all 100.
constexpr std::int64_t kMaxSheetPictures = 64;
constexpr int kThumbnailSize = 256;

std::int64_t pictureSheetCount(const Document& doc) {
  return std::min<std::int64_t>(static_cast<std::int64_t>(doc.sheetNames.size()),
                                kMaxSheetPictures);
}

bool sheetHasBottomToolpath(const Document& doc, std::int64_t sheet) {
  return std::any_of(doc.toolpaths.begin(), doc.toolpaths.end(),
                     [&](const ToolpathPtr& t) { return t && t->sheet == sheet && t->side == 1; });
}

std::string fileNamePart(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The error's words with the saved file named without its folder.
std::string saveErrorText(const std::exception& e, const std::string& path) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "out of memory";
  std::string text = e.what();
  const std::string name = fileNamePart(path);
  // Without a folder the name equals the path, and replacing it by itself would find the same
  // place again without end.
  if (name != path) {
    for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at))
      text.replace(at, path.size(), name);
  }
  return text;
}

}  // namespace

Bytes sheetThumbnail(AppState& app, std::int64_t sheet, std::int64_t side) {
  try {
    const Document& doc = *app.doc;
    // The active side's relief is the live one; the other side's comes from the stored pair. The
    // clamp keeps the index within that pair.
    Relief* relief =
        side == doc.activeSide
            ? app.relief.get()
            : app.sideReliefs[static_cast<std::size_t>(std::clamp<std::int64_t>(side, 0, 1))].get();
    const Rgb colour = skinColor(sheetMaterialSkin(app, sheet));
    return imageToPng(drawProjectPicture(doc, relief, colour, kThumbnailSize, true, sheet, side));
  } catch (const std::bad_alloc&) {
    return {};
  } catch (const std::exception&) {
    return {};
  }
}

// Sheets without a bottom picture get an empty entry, so that position j still belongs to sheet j.
std::vector<Bytes> bottomThumbnails(AppState& app) {
  const Document& doc = *app.doc;
  std::vector<Bytes> bottoms;
  const std::int64_t count = pictureSheetCount(doc);
  for (std::int64_t j = 0; j < count; ++j) {
    if (doc.job.doubleSided && sheetHasBottomToolpath(doc, j))
      bottoms.push_back(sheetThumbnail(app, j, 1));
    else
      bottoms.emplace_back();
  }
  return bottoms;
}

TorlenExtraParts sheetParts(AppState& app) {
  TorlenExtraParts parts;
  parts.bottoms = bottomThumbnails(app);
  const bool anyBottom = std::any_of(parts.bottoms.begin(), parts.bottoms.end(),
                                     [](const Bytes& b) { return !b.empty(); });
  // A project with one sheet and no bottom picture goes out without names.
  if (app.doc->sheetNames.size() > 1 || anyBottom) parts.names = app.doc->sheetNames;
  return parts;
}

bool saveProject(AppState& app, const std::string& path) {
  try {
    const Bytes thumbnail = sheetThumbnail(app, 0, 0);
    const nlohmann::ordered_json json = projectSaveJson(app);
    std::vector<Bytes> sheets;
    const std::int64_t count = pictureSheetCount(*app.doc);
    // Starts at 1 because sheet 0 is passed separately as the thumbnail.
    for (std::int64_t i = 1; i < count; ++i) sheets.push_back(sheetThumbnail(app, i, 0));
    const TorlenExtraParts parts = sheetParts(app);
    writeTorlen(path, "project", json, thumbnail, sheets, parts);
  } catch (const std::exception& e) {
    showStatus(app, "Save failed: " + saveErrorText(e, path));
    return false;
  }
  // The file managers see the new modification time and make their preview anew, so there is
  // no preview to hand over here.
  app.doc->filePath = path;
  // Reached only once the write has returned, so a failed save keeps the old path, the changed
  // mark and the autosave.
  app.doc->changed = false;
  addRecentFile(app, path);
  deleteAutosave(app);
  showStatus(app, "Saved " + fileNamePart(path));
  return true;
}

}  // namespace torlen
