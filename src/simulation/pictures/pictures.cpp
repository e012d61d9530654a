/*
 * Makes pictures of stock as it looks after its toolpaths are cut, and keeps them by a key built
 * from what went into them. setWantedPictures names the pictures to have, and repeated calls of
 * makePictures then work through them one job at a time, either wholly or in short steps within a
 * budget. A stepped job goes through restart, cut, measure, target, draw, read and image, with the
 * turning of the stock and the final image work done on a worker thread. A finished key maps to
 * its picture, or to null when it was given up, and in both cases it is not tried again while it
 * stays wanted.
 */
#include "simulation/pictures/pictures.h"

#include <farmhash.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "base/errors.h"
#include "document/material.h"
#include "document/sheets.h"
#include "document/stock.h"
#include "imaging/image_rows.h"
#include "simulation/heightfield/lod.h"
#include "simulation/heightfield/measure.h"
#include "simulation/scene/scene.h"
#include "simulation/stock/flip.h"
#include "simulation/stock/readback.h"
#include "simulation/stock/stock_drawing.h"
#include "simulation/stock/stock_steps.h"
#include "state/app_state.h"
#include "state/stores/stores.h"
#include "tools/tool.h"

namespace torlen {

namespace {

// Milliseconds from a steady clock, so changes of the system time do not disturb step lengths. The
// values mean something as differences.
double picturesNowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Errors a picture survives: the GPU or the data refused; range errors and broken invariants
// (programming defects) pass on.
bool recoverablePictureError(const std::exception_ptr& e) {
  // Handlers are tried in order, and std::range_error derives from std::runtime_error, so it has
  // to be caught ahead of it. Errors outside std::runtime_error, such as std::bad_alloc, end in
  // the last handler and pass on too.
  try {
    std::rethrow_exception(e);
  } catch (const IndexError&) {
    return false;
  } catch (const std::range_error&) {
    return false;
  } catch (const std::runtime_error&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The shortest text that reads back as the same double, whatever the locale, so 0.1 gives "0.1"
// and different values give different key text. No double needs more than 24 characters, so the
// buffer suffices.
std::string numberText(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

const PartPicturesState* picturesIfAny(const AppState& app) { return app.partPictures.get(); }

// Asks for the entry and not its value: a null picture counts as known, which keeps a failed one
// from being tried again.
bool pictureKnown(const PartPicturesState& p, const std::string& key) {
  return p.partPictures.count(key) != 0;
}

}  // namespace

// Makes the state on first use, so code with a const AppState goes through picturesIfAny and has
// to allow for null.
PartPicturesState& partPicturesOf(AppState& app) {
  if (!app.partPictures) app.partPictures = std::make_shared<PartPicturesState>();
  return *app.partPictures;
}

// The toolpaths come in document order, which is also the order they are cut in. On a single-sided
// job the side is ignored, so side 0 and side 1 give the same list.
std::vector<ToolpathPtr> pictureToolpaths(const AppState& app, std::int64_t sheet,
                                          std::int64_t side) {
  std::vector<ToolpathPtr> out;
  if (!app.doc) return out;
  const bool doubleSided = app.doc->job.doubleSided;
  for (const ToolpathPtr& tp : app.doc->toolpaths)
    if (tp && tp->sheet == sheet && tp->enabled && !tp->moves.empty() &&
        (!doubleSided || tp->side == side))
      out.push_back(tp);
  return out;
}

std::string movesFingerprint(const std::vector<Move>& moves) {
  // The values field by field (a move's padding is not part of it), 4096 moves at a time.
  constexpr std::size_t kChunk = 4096, kBytes = 1 + 8 * 8;
  // A move takes 65 bytes here: one for its kind and eight for each of eight doubles. The bits are
  // compared, so 0.0 and -0.0 give different fingerprints.
  std::vector<char> buf(kChunk * kBytes);
  std::uint64_t h = util::Fingerprint64("moves", 5);
  for (std::size_t at = 0; at < moves.size(); at += kChunk) {
    std::size_t n = std::min(kChunk, moves.size() - at);
    char* p = buf.data();
    for (std::size_t k = 0; k < n; ++k) {
      const Move& m = moves[at + k];
      *p++ = static_cast<char>(m.kind);
      for (double v : {m.x, m.y, m.z, m.cx, m.cy, m.feed, m.power, m.dwell}) {
        std::memcpy(p, &v, 8);
        p += 8;
      }
    }
    // Each chunk's hash is joined to the hash so far, so the order of the chunks counts. 5000
    // moves take two rounds, of 4096 and 904; an empty list keeps the starting hash. Changing
    // kChunk changes the fingerprint of longer lists.
    std::uint64_t pair[2] = {h, util::Fingerprint64(buf.data(), n * kBytes)};
    h = util::Fingerprint64(reinterpret_cast<const char*>(pair), sizeof pair);
  }
  return std::to_string(h);
}

// Empty when there is nothing to cut, which the callers take as no picture needed. A new input
// that alters how the stock looks has to be added here, or an old picture is kept for it.
std::string pictureKey(const AppState& app, std::int64_t sheet, std::int64_t side) {
  if (!app.doc || pictureToolpaths(app, sheet, side).empty()) return "";
  const JobSetup js = sheetJobSetup(*app.doc, sheet);
  std::string key = std::to_string(sheet) + "/" + std::to_string(side) + "/" +
                    numberText(js.width) + "x" + numberText(js.height) + "x" +
                    numberText(js.thickness) + "/" + std::string(originName(js.origin)) + "/" +
                    std::string(zZeroName(js.zZero)) + "/" +
                    std::string(skinName(sheetMaterialSkin(app, sheet)));
  std::vector<ToolpathPtr> list;
  if (js.doubleSided) {
    key += "/flip" + std::string(js.flipHorizontal ? "1" : "0");
    // The other side goes first, as beginPictureJob cuts it first. It belongs in the key because
    // its cuts go through to the picture of this side.
    list = pictureToolpaths(app, sheet, 1 - side);
  }
  for (ToolpathPtr& tp : pictureToolpaths(app, sheet, side)) list.push_back(std::move(tp));
  for (const ToolpathPtr& tp : list) {
    key += "/" + std::to_string(tp->id) + ":" + std::to_string(tp->moves.size()) + ":" +
           numberText(tp->seconds) + ":" + movesFingerprint(tp->moves) + ":";
    if (tp->tool) key += std::string(toolKindName(tp->tool->kind)) + numberText(tp->tool->diameter);
  }
  return key;
}

// Pictures with a key that is still wanted survive, null ones included, so a failure is remembered
// just as long as its key is wanted. Pairs with an empty key are left out.
void setWantedPictures(AppState& app,
                       const std::vector<std::pair<std::int64_t, std::int64_t>>& pairs) {
  PartPicturesState& p = partPicturesOf(app);
  std::vector<WantedPicture> wanted;
  for (auto [sheet, side] : pairs) {
    std::string key = pictureKey(app, sheet, side);
    if (!key.empty()) wanted.push_back({sheet, side, std::move(key)});
  }
  auto isWanted = [&](const std::string& key) {
    return std::any_of(wanted.begin(), wanted.end(),
                       [&](const WantedPicture& w) { return w.key == key; });
  };
  std::map<std::string, PageImage> kept;
  for (auto& [key, picture] : p.partPictures) {
    if (isWanted(key)) {
      kept.emplace(key, picture);
      continue;
    }
    if (!picture) continue;
    // The preview texture is filed under the picture's address. Its entry has to go while the
    // picture still lives, since a later picture could be given the same address.
    auto t = app.previewTextures.find(picture.get());
    if (t != app.previewTextures.end()) {
      if (t->second.texture) freeGpuTexture(t->second.texture);
      app.previewTextures.erase(t);
    }
  }
  p.wantedPictures = std::move(wanted);
  p.partPictures = std::move(kept);
  // A running job whose key is still wanted goes on undisturbed, even if its place in the list has
  // changed.
  if (p.currentPictureJob && !isWanted(p.currentPictureJob->key)) finishPictureJob(app);
}

// The variant for makePicturesAtOnce: the simulation is restarted right away, so the job is ready
// to cut. beginPictureJob leaves that to later steps.
PictureJob newPictureJob(AppState& app, std::int64_t sheet, std::int64_t side,
                         const std::string& key) {
  PictureJob job = beginPictureJob(app, sheet, side, key);
  restartStockSim(*job->sim);
  job->stage = psCut;
  return job;
}

PictureJob beginPictureJob(AppState& app, std::int64_t sheet, std::int64_t side,
                           const std::string& key) {
  if (!app.doc) throw ValueError("There is no document to make a picture of");
  const JobSetup js = sheetJobSetup(*app.doc, sheet);
  const Rect rect = stockRect(js);
  const std::int64_t resolution = std::clamp<std::int64_t>(app.settings.simResolution, 256, 1536);
  StockSim sim = newStockSim({rect.minX, rect.minY}, js.width, js.height, stockBottomZ(js),
                             stockTopZ(js), resolution);
  setSimSkin(*sim, sheetMaterialSkin(app, sheet));
  sim->showToolpathColours = false;
  sim->noCheckpoints = true;
  // The other side is queued first and flipIndex set to its number of moves. With 500 moves there,
  // the stock is turned after move 500 and the wanted side is cut from move 501 on. Without any,
  // no turn is asked for here.
  if (js.doubleSided) {
    for (const ToolpathPtr& tp : pictureToolpaths(app, sheet, 1 - side))
      queueToolpath(*sim, *tp, tp->color);
    if (simMoveCount(*sim) > 0) {
      sim->flipIndex = simMoveCount(*sim);
      sim->flipAcrossColumns = js.flipHorizontal;
    }
  }
  for (const ToolpathPtr& tp : pictureToolpaths(app, sheet, side))
    queueToolpath(*sim, *tp, tp->color);
  auto job = std::make_shared<PictureJobObject>();
  job->key = key;
  job->sim = std::move(sim);
  job->setup = js;
  // Neither the skin nor the restart has been done yet; makePictures does them as separate steps
  // in this stage.
  job->stage = psRestart;
  return job;
}

void finishPictureJob(AppState& app) {
  PartPicturesState& p = partPicturesOf(app);
  if (!p.currentPictureJob) return;
  // The job leaves the state before anything is freed, so an error below cannot leave a half-freed
  // job as the current one. The job may be destroyed on return: callers must be done with its key
  // and picture by then.
  PictureJob job = std::move(p.currentPictureJob);
  p.currentPictureJob = nullptr;
  if (job->sim) releaseStockSimGpu(*job->sim);
  // A task the worker still runs keeps its own copies; its result is dropped with it.
  job->task = nullptr;
  job->image = nullptr;
  for (GpuFramebuffer* f : {&job->target, &job->resolve})
    if (*f) {
      freeGpuFramebuffer(*f);
      *f = nullptr;
    }
}

// Hands a task to the worker, made on first use. There is one slot, so a task posted before the
// last was taken replaces it; a job avoids this by having one task at a time. The thread holds a
// plain pointer to the worker, which therefore has to outlive the loop.
void runPictureTask(PartPicturesState& p, const PictureTaskRef& task) {
  if (!p.worker) p.worker = std::make_shared<PictureWorker>();
  PictureWorker* w = p.worker.get();
  w->thread.start([w] {
    for (;;) {
      PictureTaskRef next;
      {
        std::unique_lock<std::mutex> hold(w->thread.lock);
        // The condition is checked under the lock before sleeping, so a task posted before the
        // thread got here is not missed and a spurious wake does no harm.
        w->thread.wake.wait(hold, [&] { return w->thread.quitting() || w->next.pending; });
        if (w->thread.quitting()) return;
        next = std::exchange(w->next.job, nullptr);
        w->next.pending = false;
      }
      // Runs with the lock released, so posting the next task does not wait for this one. An
      // exception leaving a thread would end the program, so it is stored and thrown again by the
      // step that collects the task.
      try {
        next->run();
      } catch (...) {
        next->error = std::current_exception();
      }
      // Clearing run drops the captured arrays here on the worker. It has to come before done,
      // because the other thread may use the task as soon as it sees the flag; the release store
      // pairs with the acquire loads in cutStep and renderStep.
      next->run = nullptr;
      next->done.store(true, std::memory_order_release);
    }
  });
  {
    const std::lock_guard<std::mutex> hold(w->thread.lock);
    w->next.job = task;
    w->next.pending = true;
  }
  w->thread.wake.notify_one();
}

Mat4 tileViewProjection(const Mat4& viewProj, std::int64_t x0, std::int64_t y0, std::int64_t w,
                        std::int64_t h, std::int64_t width, std::int64_t height) {
  // Clip x' = sx x + ox w (and so for y) maps the tile's part of the view onto the whole.
  const auto W = static_cast<double>(width), H = static_cast<double>(height);
  // The tile's edges in clip space. For the first 100 of 1800 pixels they are -1 and -0.889, which
  // gives sx = 18 and ox = 17: -1 maps to -1 and -0.889 to 1.
  const double ax = 2.0 * static_cast<double>(x0) / W - 1,
               bx = 2.0 * static_cast<double>(x0 + w) / W - 1;
  const double ay = 2.0 * static_cast<double>(y0) / H - 1,
               by = 2.0 * static_cast<double>(y0 + h) / H - 1;
  const double sx = 2 / (bx - ax), ox = -(ax + bx) / (bx - ax);
  const double sy = 2 / (by - ay), oy = -(ay + by) / (by - ay);
  Mat4 out = viewProj;
  for (std::size_t col = 0; col < 4; ++col) {
    // The matrix is stored by columns, so entry 3 of each is its w part. The offset is multiplied
    // by w to survive the perspective division. Depth and w stay as they were, so all tiles share
    // one depth scale.
    const double last = viewProj.m[col * 4 + 3];
    out.m[col * 4 + 0] = static_cast<float>(sx * viewProj.m[col * 4 + 0] + ox * last);
    out.m[col * 4 + 1] = static_cast<float>(sy * viewProj.m[col * 4 + 1] + oy * last);
  }
  return out;
}

// Scales the last step so the next takes about half the budget, at most doubling it. With n = 1000
// and a budget of 8 ms, a step of 8 ms gives 500; one of 1 ms asks for 4000 and gets 2000. The
// floor on dt avoids a division by zero, and max(n, 64) keeps the upper bound at 128 or more,
// above the lower one.
std::int64_t nextPictureStep(std::int64_t n, double budget, double dt) {
  dt = std::max(dt, 0.05);
  double want = std::trunc(static_cast<double>(n) * budget * 0.5 / dt);
  double most = 2.0 * static_cast<double>(std::max<std::int64_t>(n, 64));
  return static_cast<std::int64_t>(std::clamp(want, 64.0, most));
}

namespace {

// What a step of a job within a budget did.
enum PictureStep : std::uint8_t {
  pstWorked,   // some work; the next step may follow in the same call
  pstWaiting,  // the worker has the job's task: nothing to do until it is done
  pstDone,     // the job's picture (or nil) is made
};

// The picture is drawn in n x n tiles about 100 pixels wide (n = 18 for 1800 x 1200) and read
// back in n strips; the surface is measured kMeasureTiles of its tiles at a time.
constexpr std::int64_t kMeasureTiles = 2;

std::int64_t pictureTiles(std::int64_t width) {
  // Rounded up, so 250 pixels give 3 tiles. Above 1800 the count stays at 18 and the tiles grow
  // instead: 3600 pixels make tiles of 200.
  return std::clamp<std::int64_t>((width + 99) / 100, 1, 18);
}

// True from the moment the first side's moves are all cut until the stock has been turned.
bool turnDue(const StockSimObject& sim) {
  return sim.flipIndex >= 0 && !sim.flipped && sim.drawnCount >= sim.flipIndex;
}

// The stock's heights and colours, and its underside's, read now; turned over on the worker.
PictureTaskRef startTurn(PartPicturesState& p, StockSimObject& sim) {
  // The reading happens here and not on the worker, which works on plain arrays. It disturbs the
  // GPU state, so that is put back afterwards.
  const SimGpuState state = saveGpuState();
  auto top = std::make_shared<std::vector<float>>(readSimHeights(sim));
  auto topColours = std::make_shared<std::vector<std::uint8_t>>(readSimColours(sim));
  const auto cells = static_cast<std::size_t>(sim.cols * sim.rows);
  std::shared_ptr<std::vector<std::uint8_t>> underColours = sim.undersideColours;
  // An underside without stored colours, or with too few, takes the plain skin; without heights it
  // is taken as flat at zBottom.
  if (!underColours || underColours->size() < cells * 4)
    underColours = std::make_shared<std::vector<std::uint8_t>>(readSkinPixels(sim));
  std::shared_ptr<std::vector<float>> under = sim.undersideHeights;
  if (!under || under->size() < cells)
    under = std::make_shared<std::vector<float>>(cells, static_cast<float>(sim.zBottom));
  restoreGpuState(state);
  auto task = std::make_shared<PictureTask>();
  // The closure is kept inside the task itself, so a shared pointer to the task in it would be a
  // cycle. The worker holds its own reference while it runs.
  PictureTask* t = task.get();
  task->run = [t, top, topColours, under, underColours, cells, cols = sim.cols, rows = sim.rows,
               zBottom = sim.zBottom, zTop = sim.zTop, across = sim.flipAcrossColumns] {
    t->turned = std::make_shared<TurnedCells>(turnCells(*top, {under->data(), cells}, *topColours,
                                                        {underColours->data(), cells * 4}, cols,
                                                        rows, zBottom, zTop, across));
  };
  runPictureTask(p, task);
  return task;
}

// The turned stock written back, as flipStock leaves it.
void endTurn(StockSimObject& sim, TurnedCells& turned) {
  const SimGpuState state = saveGpuState();
  writeTurnedStock(sim, turned);
  restoreGpuState(state);
}

// One step of the cutting: a batch of segments sized to half the budget, or one half of the
// turn (read, turned on the worker; then written back).
PictureStep cutStep(PartPicturesState& p, PictureJobObject& job, double budget) {
  StockSimObject& sim = *job.sim;
  if (job.task) {
    if (!job.task->done.load(std::memory_order_acquire)) return pstWaiting;
    // Taken out of the job first, so a rethrown error does not leave the finished task behind.
    const PictureTaskRef task = std::move(job.task);
    job.task = nullptr;
    if (task->error) std::rethrow_exception(task->error);
    endTurn(sim, *task->turned);
    gpuFinish();
    return pstWorked;
  }
  // Asked before isSimDone, so that a turn which falls at the very end of the moves is still made.
  if (turnDue(sim)) {
    job.task = startTurn(p, sim);
    return pstWorked;
  }
  if (isSimDone(sim)) {
    job.stage = psMeasure;
    return pstWorked;
  }
  const double t0 = picturesNowMs();
  std::int64_t n =
      std::clamp<std::int64_t>(job.stepSegments, 1, simMoveCount(sim) - sim.drawnCount);
  // The turn comes in steps of its own: the simulation is stopped short of it.
  const std::int64_t flipAt = sim.flipIndex;
  const bool turnAhead = flipAt >= 0 && !sim.flipped && sim.drawnCount < flipAt;
  // With the turn at move 500, 450 drawn and a step of 200, n becomes 50. Setting flipIndex to -1
  // hides the turn from advanceStockSim; it is put back on both ways out, and the next step then
  // finds the turn due.
  if (turnAhead) {
    n = std::min(n, flipAt - sim.drawnCount);
    sim.flipIndex = -1;
  }
  try {
    advanceStockSim(sim, n);
  } catch (...) {
    sim.flipIndex = flipAt;
    throw;
  }
  sim.flipIndex = flipAt;
  // Waits for the GPU, so that the measured time covers the drawing itself and not just the
  // sending of it.
  gpuFinish();
  job.stepSegments = nextPictureStep(n, budget, picturesNowMs() - t0);
  return pstWorked;
}

// Puts the shared renderer's camera and projection, the viewport and the render state back.
struct PictureStepScope {
  Renderer3DObject& renderer;
  OrbitCamera camera;
  Mat4 viewProj;
  GpuRect viewport;
  RenderState state;
  explicit PictureStepScope(Renderer3DObject& r)
      : renderer(r),
        camera(r.camera),
        viewProj(r.viewProj),
        viewport(getViewport()),
        state(saveRenderState()) {}
  PictureStepScope(const PictureStepScope&) = delete;
  PictureStepScope& operator=(const PictureStepScope&) = delete;
  ~PictureStepScope() {
    // The plain assignments come first: should a GPU call below throw, the shared camera has been
    // put back all the same.
    renderer.camera = camera;
    renderer.viewProj = viewProj;
    try {
      restoreRenderState(state);
      setViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    } catch (...) {
      // A lost device has nothing left to put back.
    }
  }
};

// Defined further down; the one-pass renderPartPicture uses both as well.
GpuFramebuffer pictureTarget(std::int64_t w, std::int64_t h, bool depth, std::int64_t samples);
void framePictureCamera(Renderer3DObject& r, const PictureJobObject& job, std::int64_t W,
                        std::int64_t H);

// Part k of n of 0 ... size.
std::int64_t partStart(std::int64_t k, std::int64_t n, std::int64_t size) { return size * k / n; }

// One step of the picture after the cutting.
PictureStep renderStep(AppState& app, PartPicturesState& p, PictureJobObject& job) {
  if (!app.renderer3d) throw ValueError("There is no 3D renderer to make a picture with");
  Renderer3DObject& r = *app.renderer3d;
  StockSimObject& sim = *job.sim;
  const std::int64_t W = p.pictureWidth, H = p.pictureHeight;
  switch (job.stage) {
    case psMeasure: {
      PictureStepScope scope(r);
      const UndersideTextures u = undersideTextures(sim);
      // Returns true once no tile is left to measure; until then the stage stays and the next step
      // does more.
      const bool measured =
          measureSurfaceTiles(r, *sim.surface, sim.depthTexture, true, sim.zBottom, sim.zTop, true,
                              sim.zBottom, false, 0, u.heights, kMeasureTiles);
      gpuFinish();
      if (measured) {
        collectAllReads(*sim.surface);
        job.stage = psTarget;
      }
      return pstWorked;
    }
    case psTarget: {
      PictureStepScope scope(r);
      // The target, its clearing and the resolve target in steps of their own.
      if (!job.target) {
        job.target = pictureTarget(W, H, true, 4);
        // Four samples a pixel are tried first and none second. If both are refused the job ends
        // with no picture.
        if (!job.target) job.target = pictureTarget(W, H, true, 0);
        return job.target ? pstWorked : pstDone;
      }
      if (!job.cleared) {
        // Done once for the whole target, as the tiles are drawn into it one after another. The
        // white is what cropToContent takes as background.
        renderTo(job.target, clearOp(1, 1, 1, 1, true));
        endRenderTo(nullptr);
        gpuFinish();
        job.cleared = true;
        return pstWorked;
      }
      job.resolve = pictureTarget(W, H, false, 0);
      if (!job.resolve) return pstDone;
      framePictureCamera(r, job, W, H);
      // Kept in the job because the scope puts the renderer's own camera back after every step,
      // and each tile has to be drawn from the same view.
      job.camera = r.camera;
      job.viewProj = r.viewProj;
      job.stage = psDraw;
      return pstWorked;
    }
    case psDraw: {
      PictureStepScope scope(r);
      const std::int64_t tiles = pictureTiles(W);
      // Tiles go row by row. With 18 across, tile 20 is column 2 of row 1; in 1800 x 1200 that is
      // x 200 to 300 and y 66 to 133.
      const std::int64_t col = job.tilesDrawn % tiles, row = job.tilesDrawn / tiles;
      const std::int64_t x0 = partStart(col, tiles, W), x1 = partStart(col + 1, tiles, W);
      const std::int64_t y0 = partStart(row, tiles, H), y1 = partStart(row + 1, tiles, H);
      r.camera = job.camera;
      r.viewProj = tileViewProjection(job.viewProj, x0, y0, x1 - x0, y1 - y0, W, H);
      noScissor();
      setDepthTest(true);
      setDepthWrite(true);
      renderTo(job.target, ClearOp{});
      setViewport(x0, y0, x1 - x0, y1 - y0);
      try {
        // Only the blocks in the tile's view: a tile takes a small share of the vertices.
        prepareSimStock(sim, r, 0);
        const auto [zLo, zHi] =
            surfaceZRange(*sim.surface, true, sim.zBottom, sim.zTop, true, sim.zBottom);
        cullBlockInstances(*sim.surface, r.viewProj, zLo, zHi);
        drawSimStockTop(sim, r, 0, 1, false, Rect{});
        // The eye is that of the whole picture, so all tiles agree on whether the underside shows.
        if (!simBottomHidden(sim, cameraEye(job.camera))) drawSimStockBottom(sim, r, 0, 1);
        drawSimStockSides(sim, r, 0, 1);
      } catch (...) {
        // Leaves the target before the error goes on, so later drawing does not land in it.
        endRenderTo(nullptr);
        throw;
      }
      endRenderTo(nullptr);
      gpuFinish();
      if (++job.tilesDrawn == tiles * tiles) job.stage = psRead;
      return pstWorked;
    }
    case psRead: {
      PictureStepScope scope(r);
      const std::int64_t tiles = pictureTiles(W);
      if (!job.image) job.image = newImage(W, H, 4);
      const std::int64_t k = job.stripsRead;
      const std::int64_t y0 = partStart(k, tiles, H), y1 = partStart(k + 1, tiles, H);
      // A multisampled target cannot be read directly, so each strip is first copied to the plain
      // one.
      blitFramebuffer(job.target, job.resolve, 0, y0, W, y1 - y0, 0, y0, true, false, false, false);
      // Strip k is written at byte y0 * W * 4, right behind the one before, so the image fills up
      // without gaps.
      readFramebufferPixels(job.resolve, 0, y0, W, y1 - y0,
                            std::span<std::uint8_t>(job.image->pixels)
                                .subspan(static_cast<std::size_t>(y0 * W * 4),
                                         static_cast<std::size_t>((y1 - y0) * W * 4)));
      if (++job.stripsRead < tiles) return pstWorked;
      // All pixels are in memory by now, so the GPU memory is given back before the worker starts.
      for (GpuFramebuffer* f : {&job.target, &job.resolve}) {
        freeGpuFramebuffer(*f);
        *f = nullptr;
      }
      auto task = std::make_shared<PictureTask>();
      PictureTask* t = task.get();
      // The image is moved into the task, leaving the job without a hold on it while the worker
      // changes it. Rows were read from the bottom up, hence the flip; alpha is set to opaque.
      task->run = [t, image = std::move(job.image)] {
        for (std::size_t k = 3; k < image->pixels.size(); k += 4) image->pixels[k] = 255;
        flipImageRows(*image);
        const ImagePtr cropped = cropToContent(*image);
        t->picture = newPageImage(cropped->width, cropped->height, cropped->pixels);
      };
      job.image = nullptr;
      job.task = task;
      job.stage = psImage;
      runPictureTask(p, task);
      return pstWorked;
    }
    case psImage: {
      if (!job.task->done.load(std::memory_order_acquire)) return pstWaiting;
      const PictureTaskRef task = std::move(job.task);
      job.task = nullptr;
      if (task->error) std::rethrow_exception(task->error);
      job.picture = task->picture;
      return pstDone;
    }
    // makePictures handles the restart and cut stages itself, so they do not come here from it.
    default:
      return pstDone;
  }
}

// Starting the job of the first picture still wanted.
enum PictureStart { pictureNoneWanted, pictureStarted, pictureGivenUp };

// The next wanted picture's job made by `makeJob`; a picture whose job cannot be made is given
// up (known as none) when the GPU or the data refused it; other errors pass on.
PictureStart startNextPicture(AppState& app, PartPicturesState& p,
                              PictureJob (*makeJob)(AppState&, std::int64_t, std::int64_t,
                                                    const std::string&)) {
  auto next = std::find_if(p.wantedPictures.begin(), p.wantedPictures.end(),
                           [&](const WantedPicture& w) { return !pictureKnown(p, w.key); });
  if (next == p.wantedPictures.end()) return pictureNoneWanted;
  // A copy, so the pair and its key stay valid whatever makeJob does to the list.
  const WantedPicture w = *next;
  try {
    p.currentPictureJob = makeJob(app, w.sheet, w.side, w.key);
  } catch (...) {
    if (!recoverablePictureError(std::current_exception())) throw;
    // The null entry makes the key known, so the next search moves on to the following picture.
    p.partPictures[w.key] = nullptr;
    return pictureGivenUp;
  }
  return pictureStarted;
}

// Without a time limit: every pending picture made at once, each rendered in one pass.
bool makePicturesAtOnce(AppState& app) {
  PartPicturesState& p = partPicturesOf(app);
  bool result = false;
  for (;;) {
    if (!p.currentPictureJob) {
      const PictureStart started = startNextPicture(app, p, newPictureJob);
      if (started == pictureNoneWanted) return result;
      // Ends the call although other pictures may be pending; pendingPictures still counts those.
      if (started == pictureGivenUp) return true;
    }
    PictureJobObject& job = *p.currentPictureJob;
    // A job begun within a budget: its task is dropped and the simulation goes on from here.
    job.task = nullptr;
    try {
      // A job taken over after its cutting was done skips the loop below and is drawn afresh. A
      // turn whose task was dropped is still due, as its result was not written back, and
      // advanceStockSim is left to make it.
      if (job.stage == psRestart) restartStockSim(*job.sim);
      job.stage = psCut;
      while (!isSimDone(*job.sim) || turnDue(*job.sim)) {
        advanceStockSim(*job.sim, simMoveCount(*job.sim) - job.sim->drawnCount);
        gpuFinish();
      }
    } catch (...) {
      // The step would fail again in every frame: the picture is given up and the error
      // reaches the caller once.
      if (!recoverablePictureError(std::current_exception())) throw;
      p.partPictures[job.key] = nullptr;
      finishPictureJob(app);
      throw;
    }
    PageImage picture;
    try {
      picture = renderPartPicture(app, job);
    } catch (...) {
      // Unlike a failed cut, a failed drawing is not passed on: the picture is settled as none and
      // the next one is begun.
      if (!recoverablePictureError(std::current_exception())) throw;
      picture = nullptr;
    }
    // Stored before finishPictureJob, which may destroy the job and its key.
    p.partPictures[job.key] = picture;
    finishPictureJob(app);
    result = true;
  }
}

}  // namespace

// Does work on at most one job per call when the budget, in milliseconds, is above zero. True
// means that a picture was settled, made or given up; false may still mean that steps were taken,
// so callers go on calling while pictures are pending.
bool makePictures(AppState& app, double budget) {
  if (budget <= 0) return makePicturesAtOnce(app);
  PartPicturesState& p = partPicturesOf(app);
  const double start = picturesNowMs();
  bool result = false;
  for (;;) {
    if (!p.currentPictureJob) {
      const PictureStart started = startNextPicture(app, p, beginPictureJob);
      if (started == pictureNoneWanted) return result;
      if (started == pictureGivenUp) return true;
      // Making the simulation (its programs compiled) is a step of its own.
      return result;
    }
    PictureJobObject& job = *p.currentPictureJob;
    PictureStep step = pstWorked;
    const double stepStart = picturesNowMs();
    if (job.stage == psRestart) {
      // Still the making of the job: a failure settles the key and ends the call.
      try {
        // The skin is drawn in a step of its own; the restart then finds it drawn.
        if (!job.sim->skinTexture || !job.sim->skinFramebuffer) {
          drawSkin(*job.sim);
        } else {
          restartStockSim(*job.sim);
          job.stage = psCut;
        }
        gpuFinish();
      } catch (...) {
        if (!recoverablePictureError(std::current_exception())) throw;
        p.partPictures[job.key] = nullptr;
        finishPictureJob(app);
        return true;
      }
    } else if (job.stage == psCut) {
      try {
        step = cutStep(p, job, budget);
      } catch (...) {
        // The step would fail again in every frame: the picture is given up and the error
        // reaches the caller once.
        if (!recoverablePictureError(std::current_exception())) throw;
        p.partPictures[job.key] = nullptr;
        finishPictureJob(app);
        throw;
      }
    } else {
      try {
        step = renderStep(app, p, job);
      } catch (...) {
        // A refused drawing ends as a null picture without an error to the caller, whereas a
        // failed cut is thrown on once.
        if (!recoverablePictureError(std::current_exception())) throw;
        job.picture = nullptr;
        step = pstDone;
      }
    }
    if (step == pstDone) {
      p.partPictures[job.key] = job.picture;
      finishPictureJob(app);
      // The next picture's simulation is made in the next call.
      return true;
    }
    // The next step is taken when one as long as this one still fits the budget.
    const double now = picturesNowMs();
    // Assumes the next step lasts as long as this one. With a budget of 8, a step from 3 to 5
    // gives 10 - 3 = 7 and goes on, while one from 3 to 6 gives 9 and returns. While the worker is
    // busy, looping would just burn time.
    if (step == pstWaiting || 2 * now - stepStart - start >= budget) return result;
  }
}

bool makeAllPictures(AppState& app) { return makePictures(app, 0); }

// Includes the picture being made, whose key is entered when it is finished.
std::int64_t pendingPictures(const AppState& app) {
  const PartPicturesState* p = picturesIfAny(app);
  if (!p) return 0;
  return std::count_if(p->wantedPictures.begin(), p->wantedPictures.end(),
                       [&](const WantedPicture& w) { return !pictureKnown(*p, w.key); });
}

std::string pictureStatusText(const AppState& app) {
  const std::int64_t pending = pendingPictures(app);
  if (pending == 0) return "";
  // The pointer is not null here, since a count above zero needs the state to exist.
  const PartPicturesState& p = *picturesIfAny(app);
  const auto n = static_cast<std::int64_t>(p.wantedPictures.size());
  // With 5 wanted and 3 pending, two are settled and the text says 3 of 5. The percentage follows
  // the cutting and is cut down, so 0.999 shows as 99%.
  std::string text =
      "Making 3D picture " + std::to_string(n - pending + 1) + " of " + std::to_string(n);
  const PictureJob& job = p.currentPictureJob;
  if (job && job->sim && simMoveCount(*job->sim) > 0)
    text += " (" + std::to_string(static_cast<std::int64_t>(simProgress(*job->sim) * 100)) + "%)";
  return text + "...";
}

// Null both for a picture not made yet and for one given up; pictureSettled tells the two apart.
PageImage pictureFor(const AppState& app, const std::string& key) {
  const PartPicturesState* p = picturesIfAny(app);
  if (!p) return nullptr;
  auto it = p->partPictures.find(key);
  return it == p->partPictures.end() ? nullptr : it->second;
}

bool pictureSettled(const AppState& app, const std::string& key) {
  // An empty key stands for no toolpaths, so there is nothing to wait for.
  if (key.empty()) return true;
  const PartPicturesState* p = picturesIfAny(app);
  return p && pictureKnown(*p, key);
}

// Cuts the image down to its pixels that are not near white, with up to 30 pixels of margin.
// Content from x = 100 to 399 in a wide image gives columns 70 to 429, a width of 360. Expects
// four bytes a pixel and ignores alpha.
ImagePtr cropToContent(const Image& image) {
  const std::int64_t w = image.width, h = image.height;
  // The smallest starts past the image and the largest at -1, so the first content pixel sets
  // both. A maxX still at -1 means no content, and the whole image is copied.
  std::int64_t minX = w, maxX = -1, minY = h, maxY = -1;
  for (std::int64_t y = 0; y < h; ++y)
    for (std::int64_t x = 0; x < w; ++x) {
      const std::uint8_t* px = image.pixels.data() + (y * w + x) * 4;
      if (px[0] > 249 && px[1] > 249 && px[2] > 249) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  if (maxX < 0) return std::make_shared<Image>(image);
  const std::int64_t x0 = std::max<std::int64_t>(0, minX - 30), x1 = std::min(w - 1, maxX + 30);
  const std::int64_t y0 = std::max<std::int64_t>(0, minY - 30), y1 = std::min(h - 1, maxY + 30);
  ImagePtr out = newImage(x1 - x0 + 1, y1 - y0 + 1, 4);
  for (std::int64_t y = y0; y <= y1; ++y)
    std::copy_n(image.pixels.begin() + (y * w + x0) * 4, (x1 - x0 + 1) * 4,
                out->pixels.begin() + (y - y0) * out->width * 4);
  return out;
}

namespace {

// Puts the renderer's camera and projection back and frees the targets on every path.
struct PictureRenderScope {
  Renderer3DObject& renderer;
  OrbitCamera camera;
  Mat4 viewProj;
  GpuRect viewport;
  RenderState state;
  // Held here because they last for one call; a stepped job keeps its targets in the job between
  // calls.
  GpuFramebuffer target, resolve;
  explicit PictureRenderScope(Renderer3DObject& r)
      : renderer(r),
        camera(r.camera),
        viewProj(r.viewProj),
        viewport(getViewport()),
        state(saveRenderState()) {}
  PictureRenderScope(const PictureRenderScope&) = delete;
  PictureRenderScope& operator=(const PictureRenderScope&) = delete;
  ~PictureRenderScope() {
    renderer.camera = camera;
    renderer.viewProj = viewProj;
    try {
      if (target) freeGpuFramebuffer(target);
      if (resolve) freeGpuFramebuffer(resolve);
      restoreRenderState(state);
      setViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    } catch (...) {
      // A lost device has nothing left to free.
    }
  }
};

// A target of the picture's size, or nil when the GPU refuses it.
GpuFramebuffer pictureTarget(std::int64_t w, std::int64_t h, bool depth, std::int64_t samples) {
  GpuFramebuffer f;
  // Null covers both a recoverable error and a target that comes out incomplete, so callers can
  // simply try again with fewer samples. An incomplete one is freed here, as nobody else would
  // hold it.
  try {
    f = newGpuFramebuffer(w, h, depth, samples, tfRGBA8, false);
  } catch (...) {
    if (!recoverablePictureError(std::current_exception())) throw;
    return nullptr;
  }
  if (f && !framebufferComplete(f)) {
    freeGpuFramebuffer(f);
    return nullptr;
  }
  return f;
}

// The isometric view of the job's stock, fitted to a W x H picture with 40 pixels of margin.
void framePictureCamera(Renderer3DObject& r, const PictureJobObject& job, std::int64_t W,
                        std::int64_t H) {
  OrbitCamera& c = r.camera;
  // Sets the shared camera to fixed values first, so the picture does not depend on the view the
  // user left it in.
  c.target = {0, 0, 0};
  c.distance = 300;
  c.yaw = 0;
  c.pitch = 0;
  c.orthographic = 0;
  c.aspect = 1.5;
  c.width = 0;
  c.height = 0;
  setViewByName(c, "iso");
  const Rect rect = stockRect(job.setup);
  // The box is that of the uncut stock, so cuts do not shift or scale the view.
  Box3 box{rect.minX, rect.minY, job.sim->zBottom, rect.maxX, rect.maxY, job.sim->zTop};
  const auto w = static_cast<double>(W), h = static_cast<double>(H);
  fitCameraToBox(c, box, w, h, 40);
  setViewSize(r, w, h);
}

}  // namespace

// Draws the whole picture in one call, from a simulation whose cutting is finished. Null means
// that no target could be had; drawing errors pass on to makePicturesAtOnce, which decides whether
// to give the picture up.
PageImage renderPartPicture(AppState& app, PictureJobObject& job) {
  if (!app.renderer3d) throw ValueError("There is no 3D renderer to make a picture with");
  PartPicturesState& p = partPicturesOf(app);
  const std::int64_t W = p.pictureWidth, H = p.pictureHeight;
  Renderer3DObject& r = *app.renderer3d;
  PictureRenderScope scope(r);
  scope.target = pictureTarget(W, H, true, 4);
  if (!scope.target) scope.target = pictureTarget(W, H, true, 0);
  if (!scope.target) return nullptr;
  scope.resolve = pictureTarget(W, H, false, 0);
  if (!scope.resolve) return nullptr;

  framePictureCamera(r, job, W, H);
  const OrbitCamera& c = r.camera;
  const auto w = static_cast<double>(W), h = static_cast<double>(H);

  StockSimObject& sim = *job.sim;
  // Measures the whole surface in one go, where the stepped job takes it a few tiles at a time.
  measureSimStock(sim, r);
  setDepthTest(true);
  setDepthWrite(true);
  renderTo(scope.target, clearOp(1, 1, 1, 1, true));
  try {
    setViewSize(r, w, h);
    drawSimStockTop(sim, r, 0, 1, true, Rect{});
    if (!simBottomHidden(sim, cameraEye(c))) drawSimStockBottom(sim, r, 0, 1);
    drawSimStockSides(sim, r, 0, 1);
  } catch (...) {
    endRenderTo(nullptr);
    throw;
  }
  // Ending into the resolve target turns the samples into plain pixels, which the read below
  // needs.
  endRenderTo(scope.resolve);

  ImagePtr image = newImage(W, H, 4);
  readFramebufferPixels(scope.resolve, 0, 0, W, H, image->pixels);
  for (std::size_t k = 3; k < image->pixels.size(); k += 4) image->pixels[k] = 255;
  flipImageRows(*image);
  ImagePtr cropped = cropToContent(*image);
  return newPageImage(cropped->width, cropped->height, cropped->pixels);
}

}  // namespace torlen
