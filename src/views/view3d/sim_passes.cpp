/*
 * Draws extra content into the 3D scene: traced outlines, a flat plane with a border, a laser beam
 * and see-through stock. Outlines, border and beam sit as batches in the scene cache beside a key
 * of the values they were built from; a draw refills them only when that key differs. The stock
 * instead goes through translucentPasses, which calls one draw function twice, so both calls must
 * produce the same geometry.
 */
#include "views/view3d/sim_passes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "document/document.h"
#include "document/stock.h"
#include "geometry/core/matrix.h"
#include "geometry/path/flatten.h"
#include "gpu/gpu.h"
#include "simulation/heightfield/drawing.h"
#include "simulation/scene/batches.h"
#include "simulation/scene/renderer.h"
#include "simulation/stock/stock_drawing.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"
#include "views/view3d/scene_cache.h"

namespace torlen {
namespace {

// Red lands in the lowest byte and alpha in the highest: (47, 168, 75, 255) gives 0xFF4BA82F.
// Nothing is masked, so a red, green or blue above 255 would spill into the next channel.
constexpr std::uint32_t rgba8(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return r | g << 8 | b << 16 | a << 24;
}
constexpr std::uint32_t kTraceGreen = rgba8(47, 168, 75, 255);
constexpr std::uint32_t kGridBlue = rgba8(40, 90, 220, 255);
constexpr std::uint32_t kBeamRed = rgba8(255, 40, 25, 255);
constexpr std::uint32_t kGlowOrange = rgba8(255, 120, 70, 255);

double topZ(const AppState& app) { return app.doc ? stockTopZ(app.doc->job) : 0; }

// The rectangle left out of a top surface; none when minX > maxX.
Rect holeOf(bool on, const std::array<double, 4>& r) {
  // r is not read when on is false, so callers may pass an empty array.
  if (!on) return {1, 1, 0, 0};
  return {r[0], r[1], r[2], r[3]};
}

void drawPlaneOf(Renderer3DObject& r, HeightFieldSurfaceObject& s, const Rect& hole) {
  drawSurfaceTop(r, s, nullptr, nullptr, false, 0, 1, 0, false, false, 0, nullptr, nullptr,
                 {0, 0, 0, 0}, true, 2, s.zOffset, 0.55, false, hole);
}

}  // namespace

std::string tracePreviewKey3D(const AppState& app) {
  const TraceImageState& t = app.traceImage;
  char z[64];
  // 17 digits tell any two different doubles apart, so the smallest change of height changes the
  // key. The paths' points are not compared; new points alone leave the key as it was.
  std::snprintf(z, sizeof z, "%.17g", topZ(app));
  return t.shownKey + ":" + std::to_string(t.previewPaths.size()) + ":" + z;
}

void drawTracePreview3D(AppState& app) {
  SceneCache3D& cache = *sceneCache3D(app);
  if (!cache.traceOutline) cache.traceOutline = newLineBatch();
  LineBatchObject& batch = *cache.traceOutline;
  const std::string key = tracePreviewKey3D(app);
  if (key != cache.traceKey) {
    cache.traceKey = key;
    clearLineBatch(batch);
    const double z = topZ(app);
    for (const Path& path : app.traceImage.previewPaths) {
      Polyline points = flattenPath(path, 0.02);
      // Also keeps front and back below off an empty list.
      if (points.size() < 2) continue;
      // A closed square of four corners gets its start appended and yields four lines; ends within
      // 1e-6 count as already joined, which avoids a line of no length.
      if (path.closed &&
          std::hypot(points.back().x - points.front().x, points.back().y - points.front().y) > 1e-6)
        points.push_back(points.front());
      for (std::size_t i = 1; i < points.size(); ++i)
        addLine(batch, {points[i - 1].x, points[i - 1].y, z}, {points[i].x, points[i].y, z},
                kTraceGreen);
    }
  }
  if (lineBatchLen(batch) > 0)
    drawLines(*app.renderer3d, batch, true, 1.6, false, 0, 1e-5, LineSurfaces{});
}

void drawZeroPlane3D(AppState& app) {
  View3DState& v = app.view3D;
  if (!v.reliefSurface) return;
  Renderer3DObject& r = *app.renderer3d;
  HeightFieldSurfaceObject& s = *v.reliefSurface;
  // The second plane is dereferenced below, so the flag alone is not enough.
  const bool other = v.otherSideShown && v.otherSideSurface;
  drawPlaneOf(r, s, holeOf(other, v.otherSideClip));
  if (other) drawPlaneOf(r, *v.otherSideSurface, holeOf(false, {}));
  SceneCache3D& cache = *sceneCache3D(app);
  const double x0 = s.originX, y0 = s.originY, b = s.zOffset;
  const double x1 = x0 + static_cast<double>(s.cols) * s.cell;
  const double y1 = y0 + static_cast<double>(s.rows) * s.cell;
  // The outline is built again only when the plane moved, so a still frame uploads nothing.
  const std::array<double, 5> plane{x0, y0, x1, y1, b};
  if (!cache.zeroPlane || plane != cache.zeroPlaneKey) {
    if (!cache.zeroPlane) cache.zeroPlane = newLineBatch();
    LineBatchObject& outline = *cache.zeroPlane;
    clearLineBatch(outline);
    addLine(outline, {x0, y0, b}, {x1, y0, b}, kGridBlue);
    addLine(outline, {x1, y0, b}, {x1, y1, b}, kGridBlue);
    addLine(outline, {x1, y1, b}, {x0, y1, b}, kGridBlue);
    addLine(outline, {x0, y1, b}, {x0, y0, b}, kGridBlue);
    cache.zeroPlaneKey = plane;
  }
  LineBatchObject& lines = *cache.zeroPlane;
  drawLines(r, lines, true, 1.5, false, 0, 0, LineSurfaces{});
}

void drawLaserSpot(AppState& app, const Tool& tool, const Vec3& position) {
  SceneCache3D& cache = *sceneCache3D(app);
  const double radius = std::max(toolRadius(tool), 0.12);
  const bool focused = tool.focalLength > 0;
  // c is the height of the spot end and d that of the head end, relative to position. A focal
  // length of 50 gives -50 and 0, so the beam hangs below position; without one they are 0 and 25,
  // so the beam ends at position.
  const double c = focused ? -tool.focalLength : 0, d = focused ? 0 : kLaserHeadHeight;
  // Both meshes share one key, so if either is missing both are made anew, whatever the key says.
  const bool fresh = !cache.laserBeam || !cache.laserGlow;
  if (fresh) {
    cache.laserBeam = newMeshBatch();
    cache.laserGlow = newMeshBatch();
  }
  const std::array<double, 3> key{radius, c, d};
  bool same = !fresh;
  for (std::size_t i = 0; i < 3; ++i) same = same && std::abs(key[i] - cache.laserKey[i]) <= 1e-9;
  if (!same) {
    cache.laserKey = key;
    MeshBatchObject& beam = *cache.laserBeam;
    MeshBatchObject& glow = *cache.laserGlow;
    clearMeshBatch(beam);
    clearMeshBatch(glow);
    // Twelve sectors of 30 degrees close the circle. They are built around the origin and placed
    // by the model matrix below, so a moving laser needs no rebuild.
    for (int k = 1; k <= 12; ++k) {
      const double a0 = std::numbers::pi / 6 * (k - 1), a1 = std::numbers::pi / 6 * k;
      const Vec2 u0{std::cos(a0), std::sin(a0)}, u1{std::cos(a1), std::sin(a1)};
      auto at = [](const Vec2& u, double s, double z) { return Vec3{u.x * s, u.y * s, z}; };
      addQuad(beam, at(u0, 0.7 * radius, c), at(u1, 0.7 * radius, c), at(u1, 0.35, d),
              at(u0, 0.35, d), kBeamRed);
      addQuad(glow, at(u0, 2.5 * radius, c), at(u1, 2.5 * radius, c), at(u1, 1.2, d),
              at(u0, 1.2, d), kGlowOrange);
      addTriangle(glow, at(u1, 6 * radius, c + 0.03), at(u0, 6 * radius, c + 0.03),
                  {0, 0, c + 0.03}, kGlowOrange);
    }
  }
  Renderer3DObject& r = *app.renderer3d;
  const Mat4 model = translationMatrix(position);
  drawMeshBatch(r, *cache.laserBeam, model, 1, false, false, false, false);
  drawMeshBatch(r, *cache.laserGlow, model, 0.35, false, false, false, false);
}

void translucentPasses(Renderer3DObject& r, const std::function<void(double)>& draw) {
  // Whatever ends the passes, the later draws of the frame and of the UI get their state back.
  struct Restore {
    Renderer3DObject& r;
    ~Restore() {
      setColorWrite(true);
      r.depthOnly = 0;
      setDepthWrite(true);
      setDepthFunc(dfLess);
    }
  } restore{r};
  // The depth pass sets neither depth writes nor the depth test; it relies on writes being on and
  // the test being less, the state Restore leaves behind.
  setColorWrite(false);
  r.depthOnly = 1;
  draw(1);
  r.depthOnly = 0;
  setColorWrite(true);
  // The second pass meets the depths of the first again; with less, the nearest surface would fail
  // against its own depth.
  setDepthFunc(dfLessEqual);
  setDepthWrite(false);
  draw(0.55);
}

void drawTranslucentStock(AppState& app, StockSimObject& sim) {
  Renderer3DObject& r = *app.renderer3d;
  View3DState& v = app.view3D;
  const bool other = v.otherSideSimShown && v.otherSideSim && &sim == app.simulation.stock.get();
  const Rect hole = holeOf(other, v.otherSideSimClip);
  // All parts share one callback, so every depth is written before any colour. With passes of
  // their own, a part coloured early could show through a nearer one drawn later.
  translucentPasses(r, [&](double alpha) {
    drawSimStockTop(sim, r, 0, alpha, false, hole);
    if (other) drawSimStockTop(*v.otherSideSim, r, 0, alpha, false, holeOf(false, {}));
    drawSimStockBottom(sim, r, 0, alpha);
  });
}

}  // namespace torlen
