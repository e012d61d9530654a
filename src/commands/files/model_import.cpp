/*
 * Starts the calculation that turns a model file into relief heights, and takes a previewed model
 * out again. A start copies what the calculation needs from the document, the relief and the panel
 * into a job, posts it and marks an import as pending, which blocks another start. The same inputs
 * are also written into a text key that travels with the job. Comparing that key with a newly
 * built one shows whether a result still fits the current settings.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "commands/calc/calc.h"
#include "commands/components/components.h"
#include "commands/files/files.h"
#include "document/sheets.h"
#include "document/stock.h"
#include "geometry/core/float_text.h"
#include "state/app/app.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// A height that is not a number counts as the larger side.
double modelDefaultSize(const JobSetup& job) {
  // The shorter side decides: a job of 300 by 200 gives 160.
  const double smaller = std::isnan(job.height) ? job.width : std::min(job.width, job.height);
  return 0.8 * smaller;
}

const char* modelKeyFlag(bool on) { return on ? "true" : "false"; }

// The remembered position belongs to one path, so a different model does not land where the last
// one was put.
bool placedHere(const ModelImportSettings& s, const std::string& path) {
  return s.placed && path == s.lastPlacedPath;
}

// The same component object taken out of the relief's top level; true when it was there.
bool takeOutComponent(Relief& relief, const ComponentRef& component) {
  const auto at = std::find(relief.components.begin(), relief.components.end(), component);
  if (at == relief.components.end()) return false;
  relief.components.erase(at);
  relief.dirty = true;
  return true;
}

}  // namespace

bool modelSpansBothSides(const AppState& app) {
  return app.doc->job.doubleSided && !app.files.modelImport.keepAtTop;
}

// A setting that changes the calculated result has to be part of this text, or an outdated preview
// would pass as current. The position and plane parts appear only when they apply, each with its
// own prefix.
std::string buildModelKey(const AppState& app, const std::string& path) {
  const ModelImportSettings& s = app.files.modelImport;
  const Document& doc = *app.doc;
  const Rect stock = stockRect(doc.job);
  std::string key = path;
  key += "|" + viewSideName(static_cast<std::uint8_t>(s.upAxis));
  key += "|" + std::to_string(s.quarterTurns);
  key += "|" + formatFloat(s.slice);
  key += std::string("|") + modelKeyFlag(modelSpansBothSides(app));
  key += std::string("|") + modelKeyFlag(doc.job.doubleSided && doc.job.flipHorizontal);
  key += "|" + formatFloat(s.fitWidth);
  key += "|" + formatPoint({stock.minX, stock.minY}) + formatPoint({stock.maxX, stock.maxY});
  key += "|" + std::to_string(doc.activeSide);
  key += "|" + std::to_string(doc.activeSheet);
  key += "|" + formatFloat(doc.job.width) + "x" + formatFloat(doc.job.height);
  if (placedHere(s, path)) key += "|at:" + formatPoint(s.lastPlacedPosition);
  if (s.placePlane) key += "|plane:" + formatFloat(s.planeDepth);
  return key;
}

// Returns false without posting anything while a file is opening, a calculation runs or another
// import is pending. The panel gets no message for that, since it can ask again on its next
// update.
bool startModelImport(AppState& app, const std::string& path, bool fromPanel, Vec2 point,
                      bool atPoint) {
  CalcQueueState& queue = app.calcQueue;
  if (queue.openPending || queue.calcRunning || queue.modelImportPending) {
    if (!fromPanel) showStatus(app, "Busy; please wait");
    return false;
  }
  // Has to come before the relief's origin and cell size are read for the job.
  syncRelief(app);
  const ModelImportSettings& s = app.files.modelImport;
  const JobSetup& setup = app.doc->job;
  ModelImportJob job;
  job.path = path;
  job.fitWidth = s.fitWidth;
  job.defaultSize = modelDefaultSize(setup);
  job.stock = stockRect(setup);
  // An explicit point wins; next comes the place where the user last put this model, for the panel
  // alone; otherwise the middle of the stock.
  if (atPoint)
    job.centre = point;
  else if (fromPanel && placedHere(s, path))
    job.centre = s.lastPlacedPosition;
  else
    job.centre = {(job.stock.minX + job.stock.maxX) / 2, (job.stock.minY + job.stock.maxY) / 2};
  job.reliefOrigin = {app.relief->ox, app.relief->oy};
  job.reliefCell = app.relief->cell;
  job.upAxis = s.upAxis;
  job.quarterTurns = s.quarterTurns;
  // A percentage becomes a fraction: 25 gives 0.25, and 130 is held at 1.
  job.sliceFraction = std::clamp(s.slice / 100, 0.0, 1.0);
  job.spansSides = modelSpansBothSides(app);
  job.flipHorizontal = setup.doubleSided && setup.flipHorizontal;
  job.fromPanel = fromPanel;
  // Built in the same call as the job, so that the key and the job describe the same settings.
  job.key = buildModelKey(app, path);
  postModelImport(app, std::move(job));
  queue.modelImportPending = true;
  app.files.modelImportName = std::filesystem::path(path).filename().string();
  app.files.modelImportPath = path;
  app.redrawRequest = true;
  return true;
}

bool importModelFile(AppState& app, const std::string& path, Vec2 point, bool atPoint) {
  return startModelImport(app, path, false, point, atPoint);
}

// Removes the preview without an undo step and leaves id counters and planes as they are; a caller
// that wants those back has to restore them.
void removeImportedModel(AppState& app) {
  ModelImportSettings& s = app.files.modelImport;
  bool any = false;
  for (const ComponentRef& preview : s.preview) {
    if (!preview) continue;
    any = true;
    // The live relief can be the same object as one of the side reliefs, so each distinct relief
    // is collected once.
    std::vector<Relief*> reliefs;
    for (const std::shared_ptr<Relief>& r : {app.relief, app.sideReliefs[0], app.sideReliefs[1]})
      if (r && std::find(reliefs.begin(), reliefs.end(), r.get()) == reliefs.end())
        reliefs.push_back(r.get());
    for (Relief* r : reliefs) takeOutComponent(*r, preview);
  }
  if (any) {
    // The live relief is marked even when the preview stood on the other side alone.
    if (app.relief) app.relief->dirty = true;
    app.reliefRedraw = true;
  }
  // The panel's settings and where the user last placed the model stay for the next preview.
  s.preview = {};
}

}  // namespace torlen
