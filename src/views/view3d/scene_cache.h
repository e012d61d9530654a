#pragma once

// The 3D view's off-screen targets, the reusable batches of its passes with their change keys,
// and its two GPU timers: one record for the program, made by the first 3D frame and released
// by the shell at exit while the GPU context still exists. UI thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "simulation/scene/scene.h"
#include "ui/render/color.h"

namespace torlen {

struct AppState;

// What the view's picture was last rendered from. A frame due only to the loop's timer, after
// another such frame, with the same inputs and no picture changed since keeps that picture.
struct ScenePicture {
  std::uint64_t key = 0;
  std::int64_t changes = -1;
  bool quiet = false;
};

// A batch of lines thinned from `source` at its `version` (the vector overlay's rebuild count;
// a toolpath's batch is never refilled, and the reference keeps its address from being reused).
struct ThinnedLines {
  LineBatch lines;
  std::shared_ptr<LineBatchObject> source;
  std::int64_t version = -1;
  double tolerance = 0;
};

struct SceneCache3D {
  SceneCache3D() = default;
  SceneCache3D(const SceneCache3D&) = delete;
  SceneCache3D& operator=(const SceneCache3D&) = delete;
  // Drops the references in reverse field order.
  ~SceneCache3D();

  GpuFramebuffer multisampled;  // colour and depth; the scene is drawn here
  GpuFramebuffer resolve;       // single-sample colour and depth: the picture and the depth pick
  // On the light path the scene is drawn straight into resolve (multisampled is the same
  // target) and, while the camera moves, into reduced at half the size in each direction.
  GpuFramebuffer reduced;
  GpuFramebuffer shown;  // the target of the last rendered picture: resolve or reduced
  std::int64_t width = 0, height = 0;
  std::int64_t requestedSamples = 0;  // 4 with antialiasing, else 0, even after a fallback
  MeshBatch background;
  MeshBatch block;
  LineBatch edges;
  LineBatch zeroPlane;
  LineBatch scratch;  // cleared and refilled by single passes within a frame
  MeshBatch tabs;
  MeshBatch otherSide;
  std::string otherSideKey;
  LineBatch traceOutline;
  std::string traceKey;
  MeshBatch laserBeam, laserGlow;
  std::array<double, 3> laserKey{};
  LineBatch axes;
  GpuTimer frameTimer;
  GpuTimer simulationTimer;
  std::array<double, 6> blockKey{};
  std::array<Color, 2> backgroundKey{};  // top, bottom
  std::array<double, 5> zeroPlaneKey{};  // the plane zeroPlane outlines: x0, y0, x1, y1, z
  std::int64_t frameTag = 0;             // the frame timer's tag, one more each rendered frame
  Mat4 lastViewProj;                     // the camera of the last rendered picture
  ScenePicture lastPicture;
  // On the light path the design's and the toolpaths' lines thinned to the camera's scale, all
  // within detailTolerance mm (0: the fine lines are drawn).
  double detailTolerance = 0;
  ThinnedLines thinVectors;
  std::vector<ThinnedLines> thinToolpaths;  // beside the view's toolpath batches
};

// The state's record, none before the first 3D frame.
std::shared_ptr<SceneCache3D>& sceneCache3D(AppState& app);
const std::shared_ptr<SceneCache3D>& sceneCache3D(const AppState& app);
// Frees the record's GPU objects now and drops it; the shell calls it at exit.
void releaseSceneCache3D(AppState& app);

// Makes the record when it does not exist, then the targets at width x height (each at least
// 8) with 4 samples when antialias is set, else single-sampled. A refused multisampled target
// falls back to a single-sampled one without a message; targets the graphics memory has no
// room for are made again a step smaller (lowerView3DTargets), and only a refusal at the
// smallest step passes on, the record keeping what was made. With direct (the light path) one
// single-sampled target serves as both. The record's width and height stay the view's.
SceneCache3D& ensureViewTargets(AppState& app, std::int64_t width, std::int64_t height,
                                bool antialias, bool direct = false);
// One step smaller for the view's targets after graphics memory ran out (first without
// multisampling, then at half the size), said once in the status line; the targets are made
// again in the next frame. False when the targets are already at the smallest step.
bool lowerView3DTargets(AppState& app);
// The half-size target of the light path's moving frames, made when missing or of another size.
const GpuFramebuffer& ensureReducedTarget(SceneCache3D& cache);

// The background gradient: a clip-space quad at depth 0.9999, the top colour above, rebuilt
// only when a colour differs from the last frame's.
MeshBatchObject& backgroundQuad(AppState& app, const Color& top, const Color& bottom);

// The depth (0..1) of the last frame's resolved picture at pixel (x, y) of the view, rows counted
// from the bottom (scaled to the picture when it was drawn at a reduced size); 1 outside it or
// when there is no resolve target with depth. x and y are where in the view, in pixels from the
// bottom left corner, that depth was sampled: the centre of the picture's pixel, or for a
// picture resolved from 4 samples the first sample, the one the resolve keeps the depth of
// (both back ends keep sample 0 of the standard pattern, at (0.375, 0.125) of the pixel).
struct ViewDepth3D {
  float depth = 1;
  double x = 0, y = 0;
};
ViewDepth3D readViewDepth3D(AppState& app, std::int64_t x, std::int64_t y);

}  // namespace torlen
