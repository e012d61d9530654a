/*
 * Creates, resizes, shrinks and frees the off-screen framebuffers that the 3D view renders into,
 * and reads depth back from them. ensureViewTargets makes the shared record on first use and has
 * to run before backgroundQuad, which dereferences the record unchecked. When graphics memory runs
 * out, lowerView3DTargets raises view3D.gpuMemoryStep, and the next targets are built without
 * multisampling or at half size. Several handles in the record can refer to one framebuffer, so
 * the functions that free targets drop such aliases first.
 */
#include "views/view3d/scene_cache.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "gpu/gpu_errors.h"
#include "state/app/app.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// Alpha is fixed at 1 here, while sameColour does compare alpha: a change of alpha alone rebuilds
// the background quad with the same vertex colours.
std::uint32_t colourBytes(const Color& c) { return packColor(c.r, c.g, c.b, 1); }

bool sameColour(const Color& a, const Color& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Clears only the handle it is given. Another handle to the same framebuffer would go on referring
// to the freed object, so callers reset aliases beforehand.
void freeTarget(GpuFramebuffer& target) {
  if (target) freeGpuFramebuffer(target);
  target.reset();
}

GpuFramebuffer newViewTarget(std::int64_t width, std::int64_t height, std::int64_t samples) {
  return newGpuFramebuffer(width, height, true, samples, tfRGBA8, false);
}

}  // namespace

SceneCache3D::~SceneCache3D() {
  thinToolpaths.clear();
  thinVectors = {};
  backgroundKey = {};
  blockKey = {};
  simulationTimer.reset();
  frameTimer.reset();
  axes.reset();
  laserKey = {};
  laserGlow.reset();
  laserBeam.reset();
  traceKey.clear();
  traceOutline.reset();
  otherSideKey.clear();
  otherSide.reset();
  tabs.reset();
  scratch.reset();
  zeroPlane.reset();
  edges.reset();
  block.reset();
  background.reset();
  shown.reset();
  reduced.reset();
  resolve.reset();
  multisampled.reset();
}

std::shared_ptr<SceneCache3D>& sceneCache3D(AppState& app) { return app.gpuCaches.scene3D; }

const std::shared_ptr<SceneCache3D>& sceneCache3D(const AppState& app) {
  return app.gpuCaches.scene3D;
}

void releaseSceneCache3D(AppState& app) {
  std::shared_ptr<SceneCache3D>& cache = sceneCache3D(app);
  if (!cache) return;
  SceneCache3D& c = *cache;
  freeGpuTimer(c.simulationTimer);
  freeGpuTimer(c.frameTimer);
  for (MeshBatch* m : {&c.laserGlow, &c.laserBeam, &c.otherSide, &c.tabs, &c.block, &c.background})
    if (*m) releaseMeshBatchGpu(**m);
  c.shown.reset();
  freeTarget(c.reduced);
  // With a direct target both handles name one framebuffer, and without this reset it would be
  // freed twice.
  if (c.multisampled == c.resolve) c.multisampled.reset();
  freeTarget(c.resolve);
  freeTarget(c.multisampled);
  cache.reset();
}

namespace {

void freeViewTargets(SceneCache3D& c) {
  c.shown.reset();
  if (c.multisampled == c.resolve) c.multisampled.reset();
  freeTarget(c.multisampled);
  freeTarget(c.resolve);
  // ensureViewTargets clamps its sizes to at least 8, so a stored size of 0 can't match a request
  // and the targets are built anew.
  c.width = c.height = 0;
}

// Halving rounds up and stops at 8: 801 gives 401, and 10 gives 8 rather than 5.
std::int64_t targetSide(std::int64_t side, bool half) {
  return half ? std::max<std::int64_t>(8, (side + 1) / 2) : side;
}

void makeViewTargets(SceneCache3D& c, std::int64_t width, std::int64_t height, std::int64_t samples,
                     bool direct, bool half) {
  const std::int64_t w = targetSide(width, half), h = targetSide(height, half);
  if (direct) {
    c.resolve = newViewTarget(w, h, 0);
    c.multisampled = c.resolve;
  } else {
    try {
      c.multisampled = newViewTarget(w, h, samples);
    } catch (const GpuMemoryError&) {
      // Lack of memory is left to the loop in ensureViewTargets, which frees the targets and steps
      // down. Other runtime errors get one retry without multisampling below.
      throw;
    } catch (const std::runtime_error&) {
      if (samples == 0) throw;
      c.multisampled = newViewTarget(w, h, 0);
    }
    c.resolve = newViewTarget(w, h, 0);
  }
  // The view's own size is stored even when the targets are halved, because the reuse test
  // compares against it and readViewDepth3D derives its scale from it.
  c.width = width;
  c.height = height;
}

}  // namespace

bool lowerView3DTargets(AppState& app) {
  View3DState& v = app.view3D;
  if (v.gpuMemoryStep >= 2) return false;
  ++v.gpuMemoryStep;
  // The old targets are freed at once, so their memory is available before the smaller ones are
  // made.
  if (const std::shared_ptr<SceneCache3D>& cache = sceneCache3D(app)) {
    freeViewTargets(*cache);
    if (cache->shown == cache->reduced) cache->shown.reset();
    freeTarget(cache->reduced);
  }
  showStatus(app, v.gpuMemoryStep == 1
                      ? "Graphics memory full: the 3D view draws without multisampling"
                      : "Graphics memory full: the 3D view draws at half its size");
  app.redrawRequest = true;
  return true;
}

SceneCache3D& ensureViewTargets(AppState& app, std::int64_t width, std::int64_t height,
                                bool antialias, bool direct) {
  std::shared_ptr<SceneCache3D>& cache = sceneCache3D(app);
  if (!cache) {
    auto made = std::make_shared<SceneCache3D>();
    made->background = newMeshBatch();
    made->block = newMeshBatch();
    made->edges = newLineBatch();
    made->zeroPlane = newLineBatch();
    made->scratch = newLineBatch();
    made->axes = newLineBatch();
    made->frameTimer = newGpuTimer();
    made->simulationTimer = newGpuTimer();
    cache = std::move(made);
  }
  SceneCache3D& c = *cache;
  width = std::max<std::int64_t>(8, width);
  height = std::max<std::int64_t>(8, height);
  const std::uint8_t step = app.view3D.gpuMemoryStep;
  // The reuse test below compares this request, not the sample count obtained. A target that fell
  // back to single-sampled therefore still matches, and the refused allocation isn't tried again
  // each frame.
  const std::int64_t samples = antialias && !direct && step == 0 ? 4 : 0;
  // Both targets must stand at this size and request: a resolve target lost to a failure is
  // made again in the next frame.
  if (c.multisampled && c.resolve && c.width == width && c.height == height &&
      c.requestedSamples == samples && (c.multisampled == c.resolve) == direct &&
      c.resolve->width == targetSide(width, step >= 2) &&
      c.resolve->height == targetSide(height, step >= 2))
    return c;
  // Each turn works from the current memory step, and the loop ends because lowerView3DTargets
  // returns false at step 2. With antialiasing at 1920 x 1080 the attempts are 4 samples, then
  // single-sampled, then 960 x 540, and then the error passes on.
  for (;;) {
    freeViewTargets(c);
    c.requestedSamples = antialias && !direct && app.view3D.gpuMemoryStep == 0 ? 4 : 0;
    try {
      makeViewTargets(c, width, height, c.requestedSamples, direct, app.view3D.gpuMemoryStep >= 2);
      return c;
    } catch (const GpuMemoryError&) {
      freeViewTargets(c);
      if (!lowerView3DTargets(app)) throw;
      // Multisampling was not asked for: off is no step smaller.
      if (app.view3D.gpuMemoryStep == 1 && c.requestedSamples == 0) lowerView3DTargets(app);
    }
  }
}

// Needs an existing resolve target, whose size it halves. At memory step 2 that target is already
// half the view, so a view 1920 wide gives 960 and then 480 here.
const GpuFramebuffer& ensureReducedTarget(SceneCache3D& c) {
  const std::int64_t w = std::max<std::int64_t>(8, (c.resolve->width + 1) / 2);
  const std::int64_t h = std::max<std::int64_t>(8, (c.resolve->height + 1) / 2);
  if (c.reduced && c.reduced->width == w && c.reduced->height == h) return c.reduced;
  if (c.shown == c.reduced) c.shown.reset();
  freeTarget(c.reduced);
  c.reduced = newViewTarget(w, h, 0);
  return c.reduced;
}

MeshBatchObject& backgroundQuad(AppState& app, const Color& top, const Color& bottom) {
  SceneCache3D& c = *sceneCache3D(app);
  MeshBatchObject& mesh = *c.background;
  // The test for empty indices forces the first build, when the requested colours could happen to
  // equal the key's initial values.
  if (sameColour(c.backgroundKey[0], top) && sameColour(c.backgroundKey[1], bottom) &&
      !mesh.indices.empty())
    return mesh;
  c.backgroundKey = {top, bottom};
  clearMeshBatch(mesh);
  const std::uint32_t t = colourBytes(top), b = colourBytes(bottom);
  const float depth = 0.9999f;
  mesh.vertices = {{-1, -1, depth, 0, 0, 1, b},
                   {1, -1, depth, 0, 0, 1, b},
                   {1, 1, depth, 0, 0, 1, t},
                   {-1, 1, depth, 0, 0, 1, t}};
  mesh.indices = {0, 1, 2, 0, 2, 3};
  mesh.dirty = 1;
  return mesh;
}

ViewDepth3D readViewDepth3D(AppState& app, std::int64_t x, std::int64_t y) {
  ViewDepth3D out{1, static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5};
  const std::shared_ptr<SceneCache3D>& cache = sceneCache3D(app);
  if (!cache || !cache->resolve) return out;
  const SceneCache3D& c = *cache;
  // Before a picture has been recorded as shown, the resolve target is read instead.
  const GpuFramebuffer& shown = c.shown ? c.shown : c.resolve;
  // A picture drawn at a reduced size: the pixel that covers (x, y) of the view.
  double sx = 1, sy = 1;
  if ((shown->width != c.width || shown->height != c.height) && c.width > 0 && c.height > 0) {
    sx = static_cast<double>(shown->width) / static_cast<double>(c.width);
    sy = static_cast<double>(shown->height) / static_cast<double>(c.height);
  }
  // For a view 800 wide and a picture 400 wide, sx is 0.5: x = 101 gives 50.5 and so pixel 50,
  // whose centre maps back to (50 + 0.5) / 0.5 = 101.
  const auto tx = static_cast<std::int64_t>(std::floor(static_cast<double>(x) * sx));
  const auto ty = static_cast<std::int64_t>(std::floor(static_cast<double>(y) * sy));
  // The sample offset applies only if the shown picture came from a separate 4-sample target.
  // Direct, reduced and fallback pictures use the pixel centre.
  const bool resolved = shown == c.resolve && c.multisampled && c.multisampled != c.resolve &&
                        c.multisampled->samples == 4;
  const double ox = resolved ? 0.375 : 0.5, oy = resolved ? 0.125 : 0.5;
  out.depth = readDepthAt(shown, tx, ty);
  out.x = (static_cast<double>(tx) + ox) / sx;
  out.y = (static_cast<double>(ty) + oy) / sy;
  return out;
}

}  // namespace torlen
