/*
 * Puts a clip from the library, or straight from a file, into the current job. importClipFile
 * wraps a path in a clip item and hands it to addClipToJob, which loads the item if needed,
 * settles the position and branches on its kind. Vectors are copied into the document at once and
 * bitmaps go to the image import. Components and the remaining kinds just fill in the model import
 * settings and open their panel, leaving the import itself to the user.
 */
#include <algorithm>
#include <string>
#include <vector>
#include "clipart/clipart.h"
#include "clipart/library/library.h"
#include "clipart/panel/panel.h"
#include "commands/end_tool.h"
#include "commands/files/files.h"
#include "commands/objects.h"
#include "document/object_edit.h"
#include "document/object_transform.h"
#include "document/stock.h"
#include "document/units.h"
#include "geometry/core/affine.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/dock/dock.h"
#include "state/toolpathform/feature_keys.h"

namespace torlen {

namespace {

constexpr std::int64_t kCreatePanel = 0;
constexpr std::int64_t kComponentsPanel = 1;
constexpr std::int64_t k3DView = 1;

bool addVectors(AppState& app, const ClipItem& item, Vec2 at) {
  if (item.objects.empty()) {
    showStatus(app, "The clip has no vectors");
    return false;
  }
  const Affine2 move = translateAffine(at);
  std::vector<DocObjectPtr> copies;
  for (const DocObjectPtr& object : item.objects) {
    // The item keeps its own objects for the next use, so a clone is moved, with its ids cleared
    // so that it doesn't carry the original's into the document.
    DocObjectPtr copy = cloneObject(*object);
    clearObjectIds(*copy);
    transformObject(*copy, move);
    copies.push_back(std::move(copy));
  }
  DocObjectPtr added;
  if (copies.size() == 1) {
    added = std::move(copies.front());
  } else {
    // Several vectors are wrapped in one group, so the clip arrives as a single object under the
    // item's name.
    added = std::make_shared<DocObject>();
    added->kind = okGroup;
    added->children = std::move(copies);
  }
  added->name = item.name;
  addObjects(app, std::span<const DocObjectPtr>(&added, 1), "Add clipart", true);
  showPanel(app, kCreatePanel);
  const JobSetup& job = app.doc->job;
  showStatus(app, shownText("Added " + item.name + " (" + formatLength(job, item.width, 1) + " x " +
                            formatLength(job, item.height, 1) + ")"));
  return true;
}

bool openModelImport(AppState& app, const ClipItem& item, Vec2 at, bool atPoint) {
  endTool(app);
  removeImportedModel(app);
  ModelImportSettings& s = app.files.modelImport;
  s.path = item.path;
  s.lastPlacedPath = item.path;
  s.lastPlacedPosition = at;
  s.placed = atPoint;
  // An unknown or negative width becomes 0.
  s.fitWidth = item.width > 0 ? item.width : 0;
  s.upAxis = ViewSide::vsTop;
  s.quarterTurns = 0;
  s.placePlane = false;
  const bool twoSided = app.doc->job.doubleSided;
  // A two-sided job starts with slice at 50 and keepAtTop off, a one-sided job with 0 and on.
  s.keepAtTop = !twoSided;
  s.slice = twoSided ? 50 : 0;
  s.appliedKey.clear();
  s.requestedKey.clear();
  app.dock.activeFeature = fkImportMesh;
  showPanel(app, kComponentsPanel);
  app.view.activeView = k3DView;
  showStatus(app, shownText("Choose the size and machining sides, then Import " + item.name));
  return true;
}

}  // namespace

bool addClipToJob(AppState& app, const ClipItemRef& item, Vec2 point, bool atPoint) {
  if (!item) return false;
  // Loading waits until first use. broken is tested afterwards, so a failure flagged by this load
  // is reported as well.
  if (!item->loaded && !item->broken) loadClipItem(*item);
  if (item->broken) {
    reportReadFailure(app, "Can't add clip", item->path,
                      item->error.empty() ? "it could not be read" : item->error);
    return false;
  }
  // point counts only with atPoint set; otherwise the clip goes to the middle of the stock, so X
  // from 0 to 600 gives 300.
  Vec2 at = point;
  if (!atPoint) {
    const Rect stock = stockRect(app.doc->job);
    at = Vec2{(stock.minX + stock.maxX) / 2, (stock.minY + stock.maxY) / 2};
  }
  switch (item->kind) {
    case ckComponent:
      if (!item->component) {
        showStatus(app, "The clip has no component");
        return false;
      }
      return openModelImport(app, *item, at, atPoint);
    case ckVectors:
      return addVectors(app, *item, at);
    case ckBitmap:
      return importImageFile(app, item->path, at, atPoint);
    default:
      return openModelImport(app, *item, at, atPoint);
  }
}

bool importClipFile(AppState& app, const std::string& path, Vec2 point, bool atPoint) {
  const ClipItemRef item = clipItemFor(path, false, "");
  if (!item) {
    reportReadFailure(app, "Can't add clip", path, "it could not be read");
    return false;
  }
  return addClipToJob(app, item, point, atPoint);
}

}  // namespace torlen
