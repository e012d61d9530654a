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
#include "simulation/scene/scene.h"
#include "state/app_state.h"
#include "state/stores/stores.h"
#include "tools/tool.h"

namespace torlen {

namespace {

double picturesNowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Errors a picture survives: the GPU or the data refused; range errors and broken invariants
// (programming defects) pass on.
bool recoverablePictureError(const std::exception_ptr& e) {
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

std::string numberText(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

const PartPicturesState* picturesIfAny(const AppState& app) { return app.partPictures.get(); }

bool pictureKnown(const PartPicturesState& p, const std::string& key) {
  return p.partPictures.count(key) != 0;
}

}  // namespace

PartPicturesState& partPicturesOf(AppState& app) {
  if (!app.partPictures) app.partPictures = std::make_shared<PartPicturesState>();
  return *app.partPictures;
}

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
    std::uint64_t pair[2] = {h, util::Fingerprint64(buf.data(), n * kBytes)};
    h = util::Fingerprint64(reinterpret_cast<const char*>(pair), sizeof pair);
  }
  return std::to_string(h);
}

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
    auto t = app.previewTextures.find(picture.get());
    if (t != app.previewTextures.end()) {
      if (t->second.texture) freeGpuTexture(t->second.texture);
      app.previewTextures.erase(t);
    }
  }
  p.wantedPictures = std::move(wanted);
  p.partPictures = std::move(kept);
  if (p.currentPictureJob && !isWanted(p.currentPictureJob->key)) finishPictureJob(app);
}

PictureJob newPictureJob(AppState& app, std::int64_t sheet, std::int64_t side,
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
  restartStockSim(*sim);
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
  return job;
}

void finishPictureJob(AppState& app) {
  PartPicturesState& p = partPicturesOf(app);
  if (!p.currentPictureJob) return;
  PictureJob job = std::move(p.currentPictureJob);
  p.currentPictureJob = nullptr;
  if (job->sim) releaseStockSimGpu(*job->sim);
}

std::int64_t nextPictureStep(std::int64_t n, double budget, double dt) {
  dt = std::max(dt, 0.05);
  double want = std::trunc(static_cast<double>(n) * budget * 0.5 / dt);
  double most = 2.0 * static_cast<double>(std::max<std::int64_t>(n, 64));
  return static_cast<std::int64_t>(std::clamp(want, 64.0, most));
}

bool makePictures(AppState& app, double budget) {
  PartPicturesState& p = partPicturesOf(app);
  const double start = picturesNowMs();
  bool result = false;
  for (;;) {
    if (!p.currentPictureJob) {
      auto next = std::find_if(p.wantedPictures.begin(), p.wantedPictures.end(),
                               [&](const WantedPicture& w) { return !pictureKnown(p, w.key); });
      if (next == p.wantedPictures.end()) return result;
      const WantedPicture w = *next;
      try {
        p.currentPictureJob = newPictureJob(app, w.sheet, w.side, w.key);
      } catch (...) {
        if (!recoverablePictureError(std::current_exception())) throw;
        p.partPictures[w.key] = nullptr;
        return true;
      }
    }
    PictureJobObject& job = *p.currentPictureJob;
    while (!isSimDone(*job.sim)) {
      const double t0 = picturesNowMs();
      const std::int64_t left = simMoveCount(*job.sim) - job.sim->drawnCount;
      const std::int64_t n = std::clamp<std::int64_t>(job.stepSegments, 1, left);
      try {
        advanceStockSim(*job.sim, n);
        gpuFinish();
      } catch (...) {
        // The step would fail again in every frame: the picture is given up and the error
        // reaches the caller once.
        if (!recoverablePictureError(std::current_exception())) throw;
        p.partPictures[job.key] = nullptr;
        finishPictureJob(app);
        throw;
      }
      if (budget > 0) {
        const double now = picturesNowMs();
        job.stepSegments = nextPictureStep(n, budget, now - t0);
        if (now - start >= budget) return result;
      }
    }
    PageImage picture;
    try {
      picture = renderPartPicture(app, job);
    } catch (...) {
      if (!recoverablePictureError(std::current_exception())) throw;
      picture = nullptr;
    }
    p.partPictures[job.key] = picture;
    finishPictureJob(app);
    if (budget > 0 && picturesNowMs() - start >= budget) return true;
    result = true;
  }
}

bool makeAllPictures(AppState& app) { return makePictures(app, 0); }

std::int64_t pendingPictures(const AppState& app) {
  const PartPicturesState* p = picturesIfAny(app);
  if (!p) return 0;
  return std::count_if(p->wantedPictures.begin(), p->wantedPictures.end(),
                       [&](const WantedPicture& w) { return !pictureKnown(*p, w.key); });
}

std::string pictureStatusText(const AppState& app) {
  const std::int64_t pending = pendingPictures(app);
  if (pending == 0) return "";
  const PartPicturesState& p = *picturesIfAny(app);
  const auto n = static_cast<std::int64_t>(p.wantedPictures.size());
  std::string text =
      "Making 3D picture " + std::to_string(n - pending + 1) + " of " + std::to_string(n);
  const PictureJob& job = p.currentPictureJob;
  if (job && job->sim && simMoveCount(*job->sim) > 0)
    text += " (" + std::to_string(static_cast<std::int64_t>(simProgress(*job->sim) * 100)) + "%)";
  return text + "...";
}

PageImage pictureFor(const AppState& app, const std::string& key) {
  const PartPicturesState* p = picturesIfAny(app);
  if (!p) return nullptr;
  auto it = p->partPictures.find(key);
  return it == p->partPictures.end() ? nullptr : it->second;
}

bool pictureSettled(const AppState& app, const std::string& key) {
  if (key.empty()) return true;
  const PartPicturesState* p = picturesIfAny(app);
  return p && pictureKnown(*p, key);
}

ImagePtr cropToContent(const Image& image) {
  const std::int64_t w = image.width, h = image.height;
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

}  // namespace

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

  OrbitCamera& c = r.camera;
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
  Box3 box{rect.minX, rect.minY, job.sim->zBottom, rect.maxX, rect.maxY, job.sim->zTop};
  const auto w = static_cast<double>(W), h = static_cast<double>(H);
  fitCameraToBox(c, box, w, h, 40);
  setViewSize(r, w, h);

  StockSimObject& sim = *job.sim;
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
  endRenderTo(scope.resolve);

  ImagePtr image = newImage(W, H, 4);
  readFramebufferPixels(scope.resolve, 0, 0, W, H, image->pixels);
  for (std::size_t k = 3; k < image->pixels.size(); k += 4) image->pixels[k] = 255;
  flipImageRows(*image);
  ImagePtr cropped = cropToContent(*image);
  return newPageImage(cropped->width, cropped->height, cropped->pixels);
}

}  // namespace torlen
