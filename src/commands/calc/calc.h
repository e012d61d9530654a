#pragma once

// Calculating toolpaths: the self-contained job the UI thread prepares, the source hash that
// tells when a toolpath is out of date, the command worker that runs jobs in order with
// progress and stop, and the finishing steps every operation shares.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "commands/components/components.h"
#include "commands/files/files.h"
#include "geometry/core/core.h"
#include "geometry/path/path.h"
#include "imaging/bitmap.h"
#include "relief/relief.h"
#include "state/toolpathform/toolpath_params.h"
#include "toolpaths/avoid/avoid_area.h"
#include "toolpaths/machining3d/surface_grid.h"
#include "toolpaths/params/cut_setup.h"
#include "toolpaths/picture_source.h"
#include "toolpaths/toolpath.h"

namespace torlen {

struct AppState;

// The one-byte id of a side-panel form; the toolpath operations among its values.
enum FormKind : std::uint8_t {
  fmNone = 0,
  fmProfile = 21,
  fmPocket = 22,
  fmDrill = 23,
  fmVCarve = 24,
  fmEngrave = 25,
  fmRoughing3d = 26,
  fmFinishing3d = 27,
  fmFluting = 31,
  fmPrismCarve = 32,
  fmInlay = 33,
  fmTexture = 37,
  fmLaserCut = 48,
  fmLaserFill = 49,
  fmLaserPicture = 50,
  fmEdgeForm = 51,
  fmMoulding = 52,
  fmThreadMill = 54,
  fmChamfer = 55,
  fmPhotoVCarve = 56,
};
inline constexpr int kFormKindCount = 65;
// The operation's name ("Profile" ...); empty for the ids that are no toolpath operation.
std::string_view formKindLabel(int kind);

// ---- Source hash ----

// The hash of the toolpath's moves (kind and coordinates; feed, power and dwell take no part);
// 0 without moves. Cached by id, moves revision, storage and count.
std::uint64_t movesHash(const Toolpath& toolpath);
// While one lives on a thread, the source hashes and stock keys it computes reuse what cannot
// change within one pass over the document in which nothing is edited: each tool's text hash and
// the list of objects that can hold avoid areas.
class SourceHashPass {
 public:
  SourceHashPass();
  SourceHashPass(const SourceHashPass&) = delete;
  SourceHashPass& operator=(const SourceHashPass&) = delete;
  ~SourceHashPass();

 private:
  bool owner_ = false;  // the outermost pass of the thread
};
// hashText of the tool's JSON text, remembered while a pass lives.
std::uint64_t toolTextHash(const Tool& tool);
// The identity of the stock that the toolpaths leave, in order, with the stock turned over
// after the first flipCount of them; never 0.
std::uint64_t stockKey(const std::vector<ToolpathPtr>& toolpaths, std::int64_t flipCount,
                       bool flipHorizontal, std::int64_t cells);
// The calculation group: "calcGroup" of the parameters when present and not 0, else
// "editGroup" likewise, else the id.
std::int64_t calcGroupOf(const Toolpath& toolpath);
// In a two-sided job for the bottom side: the top side's enabled toolpaths with moves on the
// sheet, in document order; else none.
std::vector<ToolpathPtr> otherSideToolpaths(const AppState& app, std::int64_t side,
                                            std::int64_t sheet);
// The enabled toolpaths with moves on the sheet (and side, two-sided) before the first one of
// the group (every one for group 0).
std::vector<ToolpathPtr> toolpathsBeforeGroup(const AppState& app, std::int64_t side,
                                              std::int64_t sheet, std::int64_t group);
// The stock key of what the earlier toolpaths leave before the toolpath's calculation group.
std::uint64_t stockKeyBefore(AppState& app, const Toolpath& toolpath);
// Mixes the object's avoid-area inputs (a group's children's when it is none) into h.
std::uint64_t hashAvoidAreas(const DocObject& object, std::uint64_t h);
// The hash of the relief's composed heights as little-endian float32; 0 without heights. The
// last two reliefs are cached by generation.
std::uint64_t reliefGridHash(Relief& relief);
// The hash of everything the toolpath was calculated from, as project files keep it; never 0.
// stockKeyIn 0 computes the stock key where it takes part.
std::int64_t toolpathSourceHash(AppState& app, const Toolpath& toolpath, std::uint64_t stockKeyIn);

// ---- Jobs ----

// Relief components frozen for a finer 3D Finishing grid.
struct RegionSources {
  std::vector<ComponentRef> components;
};

// One calculation as the worker receives it: a value that shares nothing the UI thread may
// change.
struct CalcJob {
  FormKind kind = fmNone;
  ToolpathParams params;  // tool references inside cleared
  std::vector<std::int64_t> sourceIds;
  CutSetup cutSetup;
  std::string toolText;
  std::string clearanceToolText;  // empty: none
  std::vector<Path> paths;
  std::vector<std::int64_t> pathOwners;
  bool useModel = false;
  bool rest = false;
  Rect stockRect{0, 0, 0, 0};
  double topZ = 0;
  double zShift = 0;
  std::int64_t restW = 0, restH = 0;
  Vec2 restOrigin;
  double restCell = 0;
  std::vector<float> restData;
  std::int64_t modelW = 0, modelH = 0;
  Vec2 modelOrigin;
  double modelCell = 0;
  std::vector<float> modelData;
  double modelTop = 0, modelBottom = 0;
  double modelOffset = 0;
  RegionSources fineSources;
  Vec2 fineOrigin;
  double fineStep = 0;
  std::int64_t fineW = 0, fineH = 0;
  std::int64_t toolpathId = 0;
  std::uint64_t stockKey = 0;
  PictureSource picture;
  std::vector<AvoidArea> avoidAreas;
  std::vector<ModelTabRegion> tabRegions;
  bool stopAtBottom = false;
};

// One queued calculation as the UI thread tracks it, from the start until its result is stored.
struct CalcOp {
  FormKind kind = fmNone;
  ToolpathParams params;        // the form values the job was built from; name first
  std::int64_t toolpathId = 0;  // the toolpath recalculated; 0 for one not in the document yet
  std::uint64_t stockKey = 0;   // the rest stock the job needs
  std::vector<std::int64_t> sourceIds;
  std::int64_t sheet = 0;  // the document's active sheet and side at the start
  std::int64_t side = 0;
  std::int64_t sourceHash = 0;  // the inputs' hash at the start; 0 when none could be made
  bool stopped = false;         // stopped, or not to run
  std::string error;            // why the UI side could not prepare it; stopped is set too
};

// The earlier toolpaths whose cut a job needs simulated, and the stock they cut.
struct RestSimSetup {
  bool needsSim = false;
  std::vector<ToolpathPtr> toolpaths;
  std::int64_t flipIndex = 0;
  bool flipHorizontal = false;
  Vec2 origin;
  double width = 0, height = 0;
  double bottomZ = 0, topZ = 0;
  std::int64_t cells = 0;
  double zOffset = 0;
};

// The cut paths of the objects, skipping ids without one, and for each path its object's id.
std::vector<Path> jobSourcePaths(const AppState& app, const std::vector<std::int64_t>& ids);
std::vector<std::int64_t> jobPathOwners(const AppState& app, const std::vector<std::int64_t>& ids);
// The object's keep-out area (a group's children's when it is none) appended to areas.
void collectAvoidAreas(const DocObject& object, std::vector<AvoidArea>& areas);
std::vector<AvoidArea> jobAvoidAreas(const AppState& app, std::int64_t side, std::int64_t sheet);
// The surface of the job's live relief, or a flat one at the top without components; the
// material top at 0 with topAtZero, else in work coordinates.
SurfaceGrid modelSurfaceOfJob(AppState& app, bool topAtZero);
// Fills the job from the state for the current side and sheet, and the rest setup when the job
// drapes or machines rest stock.
void fillCalcJob(AppState& app, FormKind kind, const ToolpathParams& params,
                 const std::vector<std::int64_t>& sourceIds, std::int64_t toolpathId,
                 RestSimSetup& rest, CalcJob& job);
// fillCalcJob on the target toolpath's side and sheet, the current ones restored afterwards,
// also on an error.
void prepareCalcJob(AppState& app, FormKind kind, const ToolpathParams& params,
                    const std::vector<std::int64_t>& sourceIds, std::int64_t toolpathId,
                    RestSimSetup& rest, CalcJob& job);
// The rest setup over the job's stock; cells 0 or less from the job's resolution.
RestSimSetup makeRestSimSetup(const AppState& app, std::vector<ToolpathPtr> toolpaths,
                              std::int64_t flipIndex, bool topAtZero, std::int64_t cells);
// The grid of the simulated stock into the job: its model grid when it drapes, its rest grid
// when it machines rest stock.
void setJobStockGrid(CalcJob& job, const HeightGrid* grid);

// ---- Simulating the rest stock (UI thread: the GPU context belongs to it) ----

struct StockSimObject;
struct GpuTimerObject;

// A simulation of a setup's toolpaths under way; batch is what the stepwise caller draws next.
// Without a GPU to draw with the stock is stamped on the CPU at the start: no sim, and stamped
// holds the finished grid.
struct RestSimRun {
  std::shared_ptr<StockSimObject> sim;
  std::shared_ptr<HeightGrid> stamped;
  std::shared_ptr<GpuTimerObject> timer;
  std::int64_t batch = 2000;
  double lastStep = 0;
};
using RestSimRunRef = std::shared_ptr<RestSimRun>;

// A fresh stock over the setup's box with its toolpaths queued (the stock turned over after the
// other side's); nil when the setup lists none. A GPU error frees what was made and passes on.
RestSimRunRef startRestSim(const RestSimSetup& setup);
// The simulated stock as heights (z between the stock's bottom and top); frees the run's GPU
// objects and timer.
HeightGridRef restSimGrid(RestSimRun& run);
// Every queued move of the setup drawn at once and read back; nil when it lists no toolpaths.
HeightGridRef runRestSim(const RestSimSetup& setup);
void destroyRestSimRun(RestSimRun& run);
// prepareCalcJob with the job's rest and model grids simulated on the spot.
void prepareCalcJobNow(AppState& app, FormKind kind, const ToolpathParams& params,
                       const std::vector<std::int64_t>& sourceIds, std::int64_t toolpathId,
                       CalcJob& job);
// The toolpath itself for an offset of exactly 0, else a copy with every z, safe Z and home Z
// raised by the offset.
ToolpathPtr raisedToolpathCopy(const ToolpathPtr& toolpath, double offset);

// ---- Running a job ----

// The job's operation, with the tools read back from their JSON text; its toolpaths carry the
// job's source ids. ValueError "the <kind> kind has no toolpath calculation" for a kind that
// is not a toolpath (no form leads there).
std::vector<ToolpathPtr> runJobOperation(const CalcJob& job);
// The shared finishing steps, in order: drape, rest trim, cut order, model tabs, avoid areas,
// bottom clamp, z shift.
void runCalcJob(const CalcJob& job, std::vector<ToolpathPtr>& toolpaths);
// The toolpath draped over the grid: every feed cut into pieces of at most max(2 cells, 0.25)
// and each end raised by its height minus top.
void projectOntoSurface(Toolpath& toolpath, const HeightGrid* grid, double top);
// Adds the job's zShift to every z, safe Z and home Z.
void shiftToolpathsZ(const CalcJob& job, std::vector<ToolpathPtr>& toolpaths);

// ---- The command worker ----

struct CalcResult {
  std::vector<ToolpathPtr> toolpaths;
  std::string error;
  double seconds = 0;
  bool stopped = false;
};

// An image to decode: the file at path, or bytes when path is empty.
struct ImageJob {
  std::string path;
  Bytes bytes;
};
struct ImageResult {
  std::string error;
  BitmapPtr bitmap;
};

// Posting hands a job to the worker, replacing one of its kind that it has not taken, and
// starts the worker with the first post; collecting moves the result out once its done flag is
// set. The worker serves images first, then projects, then calculation lists.
void postImageJob(AppState& app, ImageJob job);
bool imageDone(const AppState& app);
ImageResult takeImageResult(AppState& app);
// Thousandths of the running decode.
std::int64_t imageProgress(const AppState& app);
void postProjectRead(AppState& app, std::string path);
bool projectDone(const AppState& app);
ProjectData takeProjectData(AppState& app);
// A model read (cached while the file's device, inode, size and modification time stay) and
// rasterised; "the mesh is empty" for a mesh without triangles.
void postModelImport(AppState& app, ModelImportJob job);
bool modelImportDone(const AppState& app);
ModelImportResult takeModelImportResult(AppState& app);

// Hands the list to the worker, replacing a list it has not taken; stopFlags[i] set skips job i.
// Starts the worker with the first post.
void postCalcJobs(AppState& app, std::vector<CalcJob> jobs, std::vector<std::uint8_t> stopFlags);
// Stops job i of the posted list: skipped when it has not started, stopped when it runs.
void stopCalcJobOnWorker(AppState& app, std::int64_t index);
// The results are ready for collecting.
bool calcResultsReady(const AppState& app);
// Moves the results out; empty when none are ready.
std::vector<CalcResult> takeCalcResults(AppState& app);
// How many jobs of the current list have finished.
std::int64_t calcDoneCount(const AppState& app);
// The index of the running job, -1 without one.
std::int64_t calcCurrentIndex(AppState& app);
// Stops the running job, wakes the worker and waits for it to end; a post after it starts a new
// one.
void stopCommandWorker(AppState& app);

// ---- Starting and following a calculation (UI thread) ----

// Hands the jobs over: refused with "Still calculating <label>; please wait" while one runs, and
// false without jobs. The rest stock the jobs need is simulated first, a step per frame.
bool startCalculation(AppState& app, std::vector<CalcJob> jobs, std::vector<RestSimSetup> setups,
                      std::vector<CalcOp> ops, const std::string& label, bool openView);
// One frame's step of the rest-stock pre-pass, and the hand-over to the worker after it.
void stepCalcStart(AppState& app);
// The pre-pass of the current calculation is still drawing.
bool calcPrePassPending(const AppState& app);
// Draws the next batch of a rest simulation within the frame's share; true when all is drawn.
bool stepRestSim(RestSimRun& run, double share);
// The next batch from the last measurement: grows at most twofold, never below 64 moves, and
// fills the budget at the measured rate (a measurement below 0.05 ms counts as 0.05).
std::int64_t nextRestSimBatch(std::int64_t batch, std::int64_t moves, double ms, double budgetMs);
// The frame budget of a rest-simulation step: 6 ms, or the share of the time since the last
// step within 6..40 ms.
double restSimBudget(double share, double sinceLastMs, bool hasLast);
// The document's toolpaths (or only those without moves, or flagged, or of the ids) rebuilt
// from their stored settings and started; true when a calculation started.
bool recalculateToolpaths(AppState& app, bool staleOnly, bool flaggedOnly,
                          const std::vector<std::int64_t>& ids);
// Starts the rested and draped toolpaths that follow the ones just calculated.
bool calculateAfter(AppState& app, const std::vector<std::int64_t>& calculatedIds);
// Applies the spoilboard answer: 1 cut as programmed, 2 stop at the material bottom.
void setSpoilboardChoice(AppState& app, const std::vector<std::int64_t>& ids, std::int64_t mode);
// The ids of a "spoil-cut:" or "spoil-stop:" action: decimal int64 ids separated by commas;
// anything else in the list is ignored.
std::vector<std::int64_t> spoilboardActionIds(std::string_view list);
// The running calculation's ops, taken when its results are collected.
std::vector<CalcOp> takeRunningCalcOps(AppState& app);
// Switch to the 3D view once the results are stored.
bool openViewAfterCalc(const AppState& app);

// ---- Keeping calculations current ----

// Stops job i of the current calculation (the pending list during the pre-pass, else the
// running one): its op is marked stopped, the worker skips or ends it, and a rest simulation
// drawn for it is dropped.
void stopCalcJob(AppState& app, std::int64_t index);
// Stops every job of the current calculation with the reason ("cancelled" ...).
void stopAllCalcJobs(AppState& app, const std::string& reason);
// Stops the jobs whose inputs changed since the start; nothing while an opened project's
// toolpaths are calculated.
void checkStaleCalcJobs(AppState& app);
// Recalculates every toolpath when the toolpath move preferences change (once no calculation
// runs and no project is being opened).
void watchMovePreferences(AppState& app);

// ---- Running out of graphics memory ----

// Steps the stock resolution down one preset when the graphics memory ran out while a cutting
// simulation was in use: drops the simulations holding GPU memory, keeps the preview's pace and
// says so in the Preview panel and the status line. False when nothing was done (already at the
// lowest preset, or no simulation in use): the error is then reported as any other.
bool reduceSimResolutionAfterGpuMemoryError(AppState& app);
// Loads the toolpaths of the mode into the simulation from uncut stock.
void reloadSimulation(AppState& app, std::uint8_t mode);

// ---- Preview controls ----

// The preview's resolution presets (cells) and speed at the standard preset (moves a step).
inline constexpr std::int64_t kPreviewBaseCells = 1536;
inline constexpr double kPreviewBaseSpeed = 2000;
// Stops the preview playing and frees its simulation and GPU objects; the next preview starts
// anew.
void dropPreviewSimulation(AppState& app);

}  // namespace torlen
