#include "views/view3d/scene_cache.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "state/app_state.h"

namespace torlen {

namespace {

std::uint32_t colourBytes(const Color& c) { return packColor(c.r, c.g, c.b, 1); }

bool sameColour(const Color& a, const Color& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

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
  if (c.multisampled == c.resolve) c.multisampled.reset();
  freeTarget(c.resolve);
  freeTarget(c.multisampled);
  cache.reset();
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
  const std::int64_t samples = antialias && !direct ? 4 : 0;
  // Both targets must stand at this size and request: a resolve target lost to a failure is
  // made again in the next frame.
  if (c.multisampled && c.resolve && c.width == width && c.height == height &&
      c.requestedSamples == samples && (c.multisampled == c.resolve) == direct)
    return c;
  c.shown.reset();
  if (c.multisampled == c.resolve) c.multisampled.reset();
  freeTarget(c.multisampled);
  freeTarget(c.resolve);
  c.width = c.height = 0;
  c.requestedSamples = samples;
  if (direct) {
    c.resolve = newViewTarget(width, height, 0);
    c.multisampled = c.resolve;
    c.width = width;
    c.height = height;
    return c;
  }
  try {
    c.multisampled = newViewTarget(width, height, samples);
  } catch (const std::runtime_error&) {
    if (samples == 0) throw;
    c.multisampled = newViewTarget(width, height, 0);
  }
  c.resolve = newViewTarget(width, height, 0);
  c.width = width;
  c.height = height;
  return c;
}

const GpuFramebuffer& ensureReducedTarget(SceneCache3D& c) {
  const std::int64_t w = std::max<std::int64_t>(8, (c.width + 1) / 2);
  const std::int64_t h = std::max<std::int64_t>(8, (c.height + 1) / 2);
  if (c.reduced && c.reduced->width == w && c.reduced->height == h) return c.reduced;
  if (c.shown == c.reduced) c.shown.reset();
  freeTarget(c.reduced);
  c.reduced = newViewTarget(w, h, 0);
  return c.reduced;
}

MeshBatchObject& backgroundQuad(AppState& app, const Color& top, const Color& bottom) {
  SceneCache3D& c = *sceneCache3D(app);
  MeshBatchObject& mesh = *c.background;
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

float readViewDepth3D(AppState& app, std::int64_t x, std::int64_t y) {
  const std::shared_ptr<SceneCache3D>& cache = sceneCache3D(app);
  if (!cache || !cache->resolve) return 1;
  const SceneCache3D& c = *cache;
  if (c.shown && c.shown != c.resolve && c.width > 0 && c.height > 0) {
    // A picture drawn at a reduced size: the pixel that covers (x, y) of the view.
    const double sx = static_cast<double>(c.shown->width) / static_cast<double>(c.width);
    const double sy = static_cast<double>(c.shown->height) / static_cast<double>(c.height);
    return readDepthAt(c.shown, static_cast<std::int64_t>(std::floor(static_cast<double>(x) * sx)),
                       static_cast<std::int64_t>(std::floor(static_cast<double>(y) * sy)));
  }
  return readDepthAt(cache->resolve, x, y);
}

}  // namespace torlen
