#pragma once

// Reading and saving project files, autosave and recovery, new jobs, the graphics-lost report,
// imports; the post list, writing G-code and exporting vectors; the toolpaths in view.

#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "document/document.h"
#include "document/torlenfile.h"
#include "geometry/core/core.h"
#include "post/output_options.h"
#include "relief/mesh/mesh.h"
#include "relief/relief.h"
#include "toolpaths/toolpath.h"
#include "vectorio/lightburn/lightburn.h"

namespace torlen {

struct AppState;
struct ImageJob;
struct ToolpathParams;
enum FormKind : std::uint8_t;

// ---- The toolpaths in view ----

// The document's toolpaths on the active sheet (and, two-sided, the active side), in document
// order; the document's own references.
std::vector<ToolpathPtr> currentToolpaths(const AppState& app);
// The same into out, which keeps its storage (for a list drawn every frame).
void currentToolpaths(const AppState& app, std::vector<ToolpathPtr>& out);
struct SideToolpaths {
  std::int64_t side = 0;
  std::vector<ToolpathPtr> toolpaths;
};
// One-sided: the active side with every toolpath of the active sheet. Two-sided: the other side,
// then the active side, each with the active sheet's toolpaths of that side.
std::vector<SideToolpaths> toolpathsBySide(const AppState& app);
// The stock corner the touch plate hooks over for a job's origin (the centre probes from the
// front left), and for the open job's.
ProbeCorner probeCornerOfOrigin(StockOrigin origin);
std::uint8_t originProbeCorner(const AppState& app);

// ---- Posts ----

// The user's own posts: "posts" in the settings folder.
std::string postsFolder(const AppState& app);
// The built-in posts with the user's in their place (a user post replaces every post of its
// name, else joins the end); the chosen post stays chosen by name, else "lastPost", else the
// first. An unreadable built-in folder passes its error on.
void loadPostProcessors(AppState& app);

// ---- G-code ----

// The current toolpaths the Save Toolpaths choice keeps: 1 the selected one, 2 all, else the
// visible ones; in order.
std::vector<ToolpathPtr> toolpathsToSave(const AppState& app);
// The output options from the tool-change and probing preferences and the job.
OutputOptions makePostOptions(const AppState& app);
// The job record of one output: the project's file name (else the job name), the stock, the
// origin, the home and safe heights and the avoid areas of the active sheet and side.
OutputJob makePostJob(const AppState& app);
// Of the toolpaths given, those a save writes: the enabled ones with moves, in order.
std::vector<ToolpathPtr> toolpathsWritten(const std::vector<ToolpathPtr>& toolpaths);
// The user's answers to the save's questions.
struct GcodeSaveAnswers {
  bool replace = false;      // per-tool files that exist may be replaced
  bool onlyFitting = false;  // toolpaths that do not suit the post are left out
};
// Writes the enabled toolpaths with moves through the chosen post: one file, or in the
// one-file-per-tool mode one file per tool number ("job_T2.nc"). Every file's text is made
// before any is written. Toolpaths whose tool is not of the post's kind (a router tool through a
// laser post, a laser through any other) stop the save with "G-code not saved: <names> use a
// router tool but <post> is a laser post: ..." and, when others suit the post, a question whether
// to save only those (answers.onlyFitting); per-tool files that exist already are replaced only
// after one question (answers.replace). True when every file was written; the status line says
// what happened ("Saved job.nc with <post>: 3 toolpath(s)", "G-code output failed: ...").
bool saveToolpathsGcode(AppState& app, const std::string& path,
                        const std::vector<ToolpathPtr>& toolpaths, GcodeSaveAnswers answers = {});
// The action ids of the save's questions: a prefix and the path. Replacing per-tool files, the
// same after choosing to save only the toolpaths that suit the post, and that choice.
inline constexpr const char* kReplaceGcodeAction = "gcode-replace:";
inline constexpr const char* kReplaceFittingGcodeAction = "gcode-replace-fitting:";
inline constexpr const char* kSaveFittingGcodeAction = "gcode-fitting:";

// ---- Export ----

// Writes the outlines of every object as SVG (from the stock's lower left corner), DXF (work
// coordinates) or a LightBurn project by the path's extension, atomically. True when written;
// "Nothing to export", "Unsupported export format: .<ext>", "Export failed: <reason>" else.
bool exportVectors(AppState& app, const std::string& path);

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

// ---- Opening and recovering a project ----

// Hands the project's read to the command worker and notes the open request (the file name,
// the project an autosave file belongs to, whether it is a recovery); "Busy; please wait" and
// false while a project is read or toolpaths are calculated.
bool openProject(AppState& app, const std::string& path, const std::string& ownerPath,
                 bool recovering);
// A project read, an image decode or a model import is with the command worker.
bool fileWorkBusy(const AppState& app);
// Makes the loaded project the open one: its document, both side reliefs (settled onto their
// material tops, the live one fitted to the material), its machine heights, the workspace reset.
// Everything that can fail is done on the record first, so an error leaves the open project
// as it was.
void installLoadedProject(AppState& app, ProjectData& data);
// After an open: the status message ("Opened part.torlen", with the missing-fonts note), the
// version notice, and the autosave of the replaced project deleted. After a recovery: "Recovered
// unsaved work of part.torlen", marked changed, the autosave file kept as the only copy until
// the next save. The open request is cleared either way.
void finishProjectOpen(AppState& app);
// "Opened <name>", with the families of the document's texts this computer lacks.
std::string openedMessage(AppState& app, const std::string& path);
struct VersionNotices {
  std::string versionText;
  std::string exampleText;
};
// The paragraphs about a project saved by another version (no saved version counts as 1.0.0)
// and about an example project; either may be empty.
VersionNotices versionNotices(std::string_view savedVersion, std::string_view currentVersion,
                              bool isExample);
// Fills the project notice from the document's version and example flag and opens it when it
// has a paragraph.
void showVersionNotice(AppState& app);

// ---- New job ----

// Replaces the open project with an empty one of the job setup: the simulation closed, display
// units following the job, a fresh live relief, the workspace reset, "New job: <w> x <h> x <t>".
// The new document and relief are made before anything is swapped in, so a failure leaves the
// open job as it was and says "New job failed: <reason>"; false then.
bool newJob(AppState& app, const JobSetup& setup);
// Leaves the Preview Toolpaths form (the simulation's panel) when it is open, frees the cutting
// simulation and forgets what it held.
void closeSimulation(AppState& app);
// Stops the simulation's playback and asks for a redraw.
void resetSimulationView(AppState& app);
// Drops the prepared machine job and what is kept with it, unless a job is running, paused
// or stopping.
void forgetMachineJob(AppState& app);
// The 2D view, no prepared machine job, no undo history.
void resetWorkspaceState(AppState& app);
// Empties the document's and the 3D model's undo and redo lists.
void clearAllUndo(AppState& app);

// ---- Autosave and recovery ----

// The document's project JSON followed by "relief", "reliefBottom" (each when that side has a
// relief; the live relief is stored into the active side's slot first), "torlenVersion" and
// "app" with the park and home heights.
nlohmann::ordered_json projectSaveJson(AppState& app);
// "autosave-<pid>.torlen" in the settings folder.
std::string autosavePath(const AppState& app);
// Takes this run's lock "autosave-<pid>.lock" in the settings folder, held until the process
// ends or releaseAutosaveLock; a later scan treats this run's autosave as a live copy's. Nothing
// when it cannot.
void holdAutosaveLock(const AppState& app);
// Removes this run's lock file and lets go of the lock (an orderly exit).
void releaseAutosaveLock();
// Writes the autosave file of a changed document (projectSaveJson with "autosaveOf"); false,
// writing nothing, for an unchanged one. A failed write raises IOError with the reason.
bool autosaveNow(AppState& app);
// Writes the autosave file; false on any ordinary error.
bool autosaveProject(AppState& app);
// The autosave of a changed document in the background: the UI thread copies what the file
// holds and the autosave worker writes it, replacing a copy still waiting; false, posting
// nothing, for an unchanged document. A settings folder that cannot be made raises IOError.
// Until the write ends the previous autosave stays whole; a deletion or a direct write (above)
// meanwhile wins over it.
bool postAutosave(AppState& app);
// Shows the outcome of a background autosave that ended since the last call: "Autosaved", or
// "Autosave failed: " and the reason, once for each streak of failures.
void collectAutosave(AppState& app);
// Returns once no background autosave waits or is being written.
void waitForAutosave(AppState& app);
// Ends the autosave worker after the write in progress and one still waiting.
void stopAutosaveWorker(AppState& app);
// autosaveProject when the document is changed.
bool autosaveIfChanged(AppState& app);
bool autosaveExists(const AppState& app);
// Removes this run's autosave file; errors are dropped.
void deleteAutosave(AppState& app);
// The start-up scan: the newest autosave file of a run that is no longer running (this run's
// own id, an unlocked or dead id, or the old "autosave.torlen") becomes this run's file; a
// file already under this run's name changes places with it. The lock files of runs that ended
// without letting go, which nothing holds, are removed. Errors are dropped.
void adoptOrphanAutosave(AppState& app);
// When this run has an autosave file, asks "Recover unsaved work" with the actions "recover"
// and "discard-recovery"; keeps the file's "autosaveOf".
void offerRecovery(AppState& app);

// ---- Saving a project ----

// The PNG picture of one sheet from one side (0 top, 1 bottom), 256 pixels on its long side;
// empty when making it fails.
Bytes sheetThumbnail(AppState& app, std::int64_t sheet, std::int64_t side);
// For each of the first 64 sheets: the bottom picture of a two-sided job's sheet with a
// bottom-side toolpath, else an empty entry.
std::vector<Bytes> bottomThumbnails(AppState& app);
// The bottom pictures, and the sheet names when there is more than one sheet or a bottom
// picture.
TorlenExtraParts sheetParts(AppState& app);
// Writes the project with its pictures to the path, then remembers the path, clears the changed
// flag, heads the recent files with it and deletes this run's autosave: "Saved <name>". A
// failure says "Save failed: <reason>" and leaves all of that as it was; false then.
bool saveProject(AppState& app, const std::string& path);

// ---- Graphics lost ----

// Run once when the graphics device is lost: with the simulated stock in use, the simulation
// resolution goes one preset down for the next start and "graphics-lost.txt" in the settings
// folder says so; the settings are saved; a changed project is autosaved. The sentence for the
// user ("The stock was at High (2048), ...; the project is kept for recovery"), or empty.
std::string handleGraphicsLost(AppState& app);
// At start-up: the report of a lost device (up to 64 KB, trimmed) becomes the simulation's
// notice, and the file is deleted.
void readGraphicsLostReport(AppState& app);

// ---- Importing drawings and images ----

// Sorts the file by its lower-cased extension: an image goes to importImageFile, an SVG, DXF
// or LightBurn drawing becomes objects placed and added under one undo step ("Imported 50
// vectors from plate.dxf"); "Unsupported file: .txt" and "Import failed: <reason>" otherwise.
bool importVectorFile(AppState& app, const std::string& path, Vec2 point, bool atPoint);
// The objects of the drawing's text by its extension (".svg", ".dxf", ".lbrn2"; none for
// another), paths without a name of their own named defaultName. Reader errors propagate.
std::vector<DocObjectPtr> readVectorText(const std::string& extension, std::string_view text,
                                         const std::string& defaultName);
// A LightBurn group node becomes a group of its children's objects and its own paths; another
// node one path object per path; each named after its node.
std::vector<DocObjectPtr> shapeTreeObjects(const std::vector<LbrnShape>& nodes);
// Places the objects (centred on the point when atPoint; else kept where their box meets the
// material, centred on the material when wholly outside) and adds them selected under the undo
// step "Import <name>"; "No vectors found in <name>" and false for none.
bool addImportedShapes(AppState& app, const std::vector<DocObjectPtr>& objects,
                       const std::string& name, Vec2 point, bool atPoint);
// "Import failed: <name> not found" for a missing file, else startImageImport of the file.
bool importImageFile(AppState& app, const std::string& path, Vec2 point, bool atPoint);
// Hands the decode to the command worker and notes the name and placement for its result;
// "Busy; please wait" while an image decode or a project read is pending.
bool startImageImport(AppState& app, ImageJob job, const std::string& name, Vec2 point,
                      bool atPoint);
// Calculates the kind's toolpaths from the sources on this thread and stores them (then asks
// about cuts into the spoilboard) when any of them cuts; none stored gives an empty sequence.
// Refused while the worker calculates: "Still calculating <label>; please wait". A job that
// cannot be prepared raises ValueError.
std::vector<ToolpathPtr> makeToolpathsNow(AppState& app, FormKind kind,
                                          const ToolpathParams& params,
                                          const std::vector<std::int64_t>& sourceIds);

// ---- Starting a model import ----

// Hands the model import of the current settings to the command worker: centred on the point,
// else where the same model was last placed (from the panel), else on the material. Refused
// while a project read, a calculation or a model import is pending: "Busy; please wait", or
// silently for the panel.
bool startModelImport(AppState& app, const std::string& path, bool fromPanel, Vec2 point,
                      bool atPoint);
// startModelImport not from the panel.
bool importModelFile(AppState& app, const std::string& path, Vec2 point, bool atPoint);
// The text that changes whenever the import's settings, the material or the active side or
// sheet change, so that a finished preview can be told current.
std::string buildModelKey(const AppState& app, const std::string& path);
// A two-sided job whose import is not kept at the top.
bool modelSpansBothSides(const AppState& app);
// Takes the preview components out of every relief that holds them and forgets them.
void removeImportedModel(AppState& app);

// ---- Imported models in the reliefs ----

// The components made of an imported model: the top side's, and the other side's for a sliced
// model in a two-sided job (twins by one new part number); either may be empty.
struct ImportedComponents {
  ComponentRef top, other;
};
// The name shown for an imported file: a clip's own name (read once per file version), else
// its file name without extension; the last path component for other files.
std::string importDisplayName(const std::string& path);
// The height of the slice plane: centred in a two-sided job's thickness unless kept at the top.
double defaultImportBaseZ(const AppState& app, const ModelPlacement& placement);
// No component other than the preview stands on the active sheet's plane in either side.
bool planeIsFree(AppState& app);
// The plane's height when something stands on it, else defaultImportBaseZ.
double importBaseZ(AppState& app, const ModelPlacement& placement);
// The components of a finished import, not yet added; their top gaps place the slice plane at
// importBaseZ.
ImportedComponents buildImportedComponents(AppState& app, const ModelImportResult& result,
                                           const std::string& name);
// Adds the components under one model undo step "Import model", selects the top one and says
// "Imported <name> (<n> triangles)[, the part under the slice plane on the other side]".
void addImportedModel(AppState& app, const ComponentRef& top, const ComponentRef& other,
                      const std::string& name, std::int64_t triangles);

// ---- The model-import panel's live preview ----

// Keeps the placement of a panel result for the panel and the preview.
void takeImportPlacement(AppState& app, const ModelPlacement& placement);
// A model path is set, the active side has a preview and the settings' key is the applied one.
bool importIsCurrent(AppState& app);
// Replaces the preview components with those of a panel result. A free plane is cleared for
// the preview, its earlier heights kept to be put back.
void rebuildImportedModel(AppState& app, const ModelImportResult& result);
// Makes the current preview permanent under one undo step "Import model", recorded from the
// reliefs as they were before the preview (planes included); false when it is not current.
bool commitModelImport(AppState& app);
// Per frame: commits and leaves the panel when the user selected something other than the
// preview, keeping that selection.
void commitImportOnSelectionChange(AppState& app);
// Per frame: the preview goes (its planes put back) when the panel closes or the side
// changes; a job is queued when the settings' key changes; an owned plane follows the
// preview's offsets.
void updateModelImportPreview(AppState& app);
// Gives the stored keys equal to oldKey the key of the present settings.
void renameModelKey(AppState& app, const std::string& oldKey);
// Per frame: a preview dragged in the view moves the panel's position, without a new job.
void followDraggedImport(AppState& app);
// Makes the panel build its preview anew (after a new fit width).
void forgetModelImportKeys(AppState& app);
// The frame's model-import steps: the preview update, the drag follow, the commit on a
// selection change.
void takeModelImports(AppState& app);

// ---- Opening, importing and pasting files by type ----

// A list of dropped, handed, command-line or pasted paths: a ".torlensettings" file anywhere in
// it becomes the pending settings archive and nothing is imported; else the importable paths
// are queued and the queue run. True when something was queued; "Can't import <name>[ and <n>
// more]: not a file type Torlen imports" when nothing was importable.
bool openPaths(AppState& app, std::span<const std::string> paths, Vec2 point, bool atPoint);
// Imports queued files in order until one starts a background job.
void runImportQueue(AppState& app);
// Imports one file by its extension: LightBurn projects with their layers and laser
// toolpaths, drawings and images, models (bringing the components panel forward), clips,
// projects merged into the document. "Import failed: <name> not found" for a missing file or a
// folder, "Can't import <name>: not a file type Torlen reads" for another type.
bool importFile(AppState& app, const std::string& path, Vec2 point, bool atPoint);
// An image or model import, a project read, or a calculation is starting or running.
bool isImportBusy(const AppState& app);
// Imports a clip (".torlenclip") or clip pack (".torlenclips"); the clip-art library sets it.
// Without one, clips are not a type this layer reads ("Can't import <name>: not a file type
// Torlen reads").
using ClipImportHook =
    std::function<bool(AppState& app, const std::string& path, Vec2 point, bool atPoint)>;
// An empty hook takes the hook away.
void setClipImportHook(ClipImportHook hook);
// The text as the status line shows it: control characters as spaces, invalid UTF-8 as U+FFFD.
std::string shownText(std::string_view text);
// The last part of the path after its last "/", as shownText gives it.
std::string statusFileName(std::string_view path);

// The other project's document and the state, while a project is merged in.
struct ProjectImportContext {
  const Document* other = nullptr;
  AppState* app = nullptr;
};
// The open document's layer for a layer of the other project: the first of the same name,
// else one added with its name and colour; the active layer when the other has no layers.
std::int64_t mapImportedLayer(std::int64_t id, ProjectImportContext& context);
// Merges the project's top-level objects and top relief components with a height grid into the
// open document, on layers matched by name, centred on the point when atPoint; one Undo takes
// back the whole import. "Imported <n> objects and <m> components from <name>", "Nothing to
// import in <name>", or the read failure.
bool importProjectFile(AppState& app, const std::string& path, Vec2 point, bool atPoint);

// A LightBurn project's shapes as objects on one layer per cut index (named and coloured as in
// the project), and a Laser Cut or Laser Fill toolpath for every layer and sub-layer with
// shapes, calculated at once. "Imported <n> vectors on <m> layers[ and <k> laser toolpaths]
// from <name>"; "Import failed: <reason>" for text that is not a project.
bool importLightBurnShapes(AppState& app, std::string_view text, const std::string& name,
                           Vec2 point, bool atPoint);

// Pasted text: an SVG or DXF drawing, LightBurn shapes, or a list of paths and file URIs of
// which some exist and are importable (all existing ones go to openPaths). True when something
// was put into the document or queued, or a drawing was refused with its reason.
bool pasteText(AppState& app, std::string_view text, Vec2 point, bool atPoint);
// The system clipboard's files, image, SVG drawing, then text; false without a window.
bool pasteClipboardText(AppState& app, Vec2 point, bool atPoint);
// Paste: the system clipboard, else the program's own, else "Nothing to paste".
void pasteFromClipboard(AppState& app);
// Paste here: the same centred on the point, silent when there is nothing.
void pasteHere(AppState& app, Vec2 point);

}  // namespace torlen
