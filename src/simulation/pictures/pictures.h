#pragma once

// Pictures of the machined part for quotes and invoices: every sheet and side its quote names
// cut out of the material by a stock simulation of its own, seen from the isometric direction
// on white and cropped to the part. They are made off screen in steps within a time budget and
// kept under a key that changes when anything they show changes. The state lives in the
// application state (made on first use). UI thread only; within a budget, the work that needs
// no GPU (turning the stock over, cropping and converting the picture) runs on a worker of the
// state's own, on copies it owns.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/worker_slots.h"
#include "document/document.h"
#include "imaging/image.h"
#include "pages/pagedoc/pagedoc.h"
#include "simulation/scene/scene.h"
#include "simulation/stock/stock.h"
#include "toolpaths/toolpath.h"

namespace torlen {

struct AppState;
struct TurnedCells;

struct WantedPicture {
  std::int64_t sheet = 0, side = 0;
  std::string key;
};

// Where a job made within a budget stands. Each stage is done in steps that each fit a frame.
enum PictureStage : std::uint8_t {
  psRestart,  // the simulation is made, its stock not yet set to the uncut material
  psCut,      // the queued segments are cut (and the stock turned over) in steps
  psMeasure,  // the surface is measured a few of its tiles at a time
  psTarget,   // the picture's targets are made and cleared
  psDraw,     // the picture is drawn tile by tile into the target
  psRead,     // the target is resolved and read back a strip at a time
  psImage,    // the worker crops the picture and makes the page image
};

// Work handed to the pictures' worker: run there on what it captured, its failure kept.
struct PictureTask {
  std::function<void()> run;
  // What it made: the stock turned over, or the finished picture.
  std::shared_ptr<TurnedCells> turned;
  PageImage picture;
  std::exception_ptr error;
  std::atomic<bool> done{false};
};
using PictureTaskRef = std::shared_ptr<PictureTask>;

struct PictureJobObject {
  std::string key;
  StockSim sim;
  JobSetup setup;
  std::int64_t stepSegments = 4000;
  // Within a budget: the stage, the task the worker does for it, and the picture being drawn
  // (its camera, full view-projection, targets, whether the target is cleared, the tiles drawn
  // and the strips read back).
  PictureStage stage = psCut;
  PictureTaskRef task;
  OrbitCamera camera;
  Mat4 viewProj;
  GpuFramebuffer target, resolve;
  bool cleared = false;
  std::int64_t tilesDrawn = 0, stripsRead = 0;
  ImagePtr image;
  PageImage picture;
};
using PictureJob = std::shared_ptr<PictureJobObject>;

// The thread that runs the pictures' tasks; started on the first task and stopped (after the
// task it runs) with the state. One job is in progress at a time and waits for its task, so a
// task still waiting when the next is given belongs to a cancelled job and is dropped.
struct PictureWorker {
  PictureWorker() = default;
  PictureWorker(const PictureWorker&) = delete;
  PictureWorker& operator=(const PictureWorker&) = delete;
  ~PictureWorker() { thread.stop({}); }
  JobSlot<PictureTaskRef> next;
  WorkerThread thread;
};

struct PartPicturesState {
  std::vector<WantedPicture> wantedPictures;
  // nil: making the picture failed; the key is settled all the same.
  std::map<std::string, PageImage> partPictures;
  PictureJob currentPictureJob;
  // The picture's size before cropping; smaller only in tests.
  std::int64_t pictureWidth = 1800, pictureHeight = 1200;
  std::shared_ptr<PictureWorker> worker;
};

// The application state's pictures, made on first use.
PartPicturesState& partPicturesOf(AppState& app);

// The document's enabled toolpaths with moves on the sheet (and, double-sided, on the side), in
// document order.
std::vector<ToolpathPtr> pictureToolpaths(const AppState& app, std::int64_t sheet,
                                          std::int64_t side);
// Everything the picture shows as text; empty when there is nothing to cut.
std::string pictureKey(const AppState& app, std::int64_t sheet, std::int64_t side);
// A 64-bit fingerprint of the moves' values, in decimal.
std::string movesFingerprint(const std::vector<Move>& moves);
void setWantedPictures(AppState& app,
                       const std::vector<std::pair<std::int64_t, std::int64_t>>& pairs);
// Works on pending pictures for budget ms (until none is pending when budget <= 0); true when a
// picture was finished or given up. A recoverable error while a simulation step runs finishes
// that picture without one and passes to the caller.
bool makePictures(AppState& app, double budget);
bool makeAllPictures(AppState& app);
std::int64_t pendingPictures(const AppState& app);
std::string pictureStatusText(const AppState& app);
PageImage pictureFor(const AppState& app, const std::string& key);
bool pictureSettled(const AppState& app, const std::string& key);
PictureJob newPictureJob(AppState& app, std::int64_t sheet, std::int64_t side,
                         const std::string& key);
// newPictureJob without setting the stock to the uncut material: the job starts at psRestart.
PictureJob beginPictureJob(AppState& app, std::int64_t sheet, std::int64_t side,
                           const std::string& key);
// Runs task on the state's worker (started when it does not run yet).
void runPictureTask(PartPicturesState& p, const PictureTaskRef& task);
// The view-projection that draws the pixels x0 ... x0 + w, y0 ... y0 + h (from the bottom left)
// of a width x height view, through the viewport of just those pixels, as viewProj draws them.
Mat4 tileViewProjection(const Mat4& viewProj, std::int64_t x0, std::int64_t y0, std::int64_t w,
                        std::int64_t h, std::int64_t width, std::int64_t height);
PageImage renderPartPicture(AppState& app, PictureJobObject& job);
void finishPictureJob(AppState& app);
// The image cropped to its pixels that are not near white, with 30 pixels of margin.
ImagePtr cropToContent(const Image& image);
// The next step's segments after n took dt ms within a budget of budget ms.
std::int64_t nextPictureStep(std::int64_t n, double budget, double dt);

}  // namespace torlen
