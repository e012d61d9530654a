#pragma once

// Project files: reading them in the background, saving with pictures, autosave and recovery,
// new jobs, the graphics-lost report, importing drawings and images, starting model imports.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "document/document.h"
#include "geometry/core/core.h"
#include "relief/mesh/mesh.h"
#include "relief/relief.h"

namespace torlen {

struct AppState;

// A project file as the command worker read it, or why reading it failed (then only path and
// error are set).
struct ProjectData {
  std::string path;
  DocumentPtr document;
  ReliefRef topRelief, bottomRelief;
  double safeZ = 0, homeX = 0, homeY = 0, homeZ = 0, reliefTopGap = 0;  // heights above the top
  bool hasAppSettings = false;
  std::string error;
};

// A 3D model to import, as the import form sets it up.
struct ModelImportJob {
  std::string path;
  double fitWidth = 0;  // mm; 0 or less: defaultSize
  double defaultSize = 100;
  Vec2 centre;
  Vec2 reliefOrigin;
  double reliefCell = 0;
  ViewSide upAxis = ViewSide::vsTop;
  std::int64_t quarterTurns = 0;
  double sliceFraction = 0;  // 0..1
  bool spansSides = false;
  bool flipHorizontal = false;
  Rect stock{0, 0, 0, 0};
  bool fromPanel = false;
  std::string key;
};

// The model's measures and side profiles for the import panel.
struct ModelPlacement {
  std::string key;
  double scaledWidth = 0, scaledLength = 0, modelHeight = 0;
  double meshWidth = 0, meshLength = 0, meshHeight = 0;
  double lowerHeight = 0;
  std::vector<float> topProfile, bottomProfile;  // 120 samples; NaN where a column is empty
  std::int64_t triangles = 0;
  std::string error;
};

struct ModelImportResult {
  std::string error;
  MeshRaster topRaster;
  MeshRaster bottomRaster;
  bool hasLowerPart = false;
  double fitWidth = 0;
  double x = 0, y = 0;  // the lower-left corner of the fitted model
  ModelPlacement placement;
  bool fromPanel = false;
};

// Orients, fits, places and slices the mesh, and rasterises the part above the slice for this
// side (and below it for the other side when the model spans both), with measures and profiles.
// ValueError "the model has no size seen from this side" and "the model is too large for the
// material after fitting (<w> x <l> mm)" before anything is rasterised.
void rasterizeImportedMesh(const Mesh& mesh, const ModelImportJob& job, ModelImportResult& result);

// Reads the project with both sides' reliefs and the machine heights; never raises. A material
// too large for the relief grid is refused.
ProjectData readProjectFile(const std::string& path);
// The key's number of the app object when present (the absolute height when it is no number);
// else the absolute height above the material top when that is above 0, else the absolute
// height.
double heightAboveTop(const nlohmann::ordered_json& app, const char* key, double absolute,
                      const JobSetup& job);
// The paths whose lower-cased extension is one the program opens or imports, in order.
std::vector<std::string> importablePaths(const std::vector<std::string>& paths);

// ---- New job ----

// Replaces the open project with an empty one of the job setup: the simulation closed, display
// units following the job, a fresh live relief, the workspace reset, "New job: <w> x <h> x <t>".
// The new document and relief are made before anything is swapped in, so a failure leaves the
// open job as it was and says "New job failed: <reason>"; false then.
bool newJob(AppState& app, const JobSetup& setup);
// Frees the cutting simulation and forgets what it held.
void closeSimulation(AppState& app);
// Stops the simulation's playback and asks for a redraw.
void resetSimulationView(AppState& app);
// The 2D view, no undo history.
void resetWorkspaceState(AppState& app);
// Empties the document's and the 3D model's undo and redo lists.
void clearAllUndo(AppState& app);

}  // namespace torlen
