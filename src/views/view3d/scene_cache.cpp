#include "views/view3d/scene_cache.h"

#include <algorithm>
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
  freeTarget(c.resolve);
  freeTarget(c.multisampled);
  cache.reset();
}

SceneCache3D& ensureViewTargets(AppState& app, std::int64_t width, std::int64_t height,
                                bool antialias) {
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
  const std::int64_t samples = antialias ? 4 : 0;
  // Both targets must stand at this size and request: a resolve target lost to a failure is
  // made again in the next frame.
  if (c.multisampled && c.resolve && c.width == width && c.height == height &&
      c.requestedSamples == samples)
    return c;
  freeTarget(c.multisampled);
  freeTarget(c.resolve);
  c.width = c.height = 0;
  c.requestedSamples = samples;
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
  return readDepthAt(cache->resolve, x, y);
}

}  // namespace torlen
