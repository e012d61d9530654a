/*
 * Fills the scene cache's block mesh, edge lines and axis lines from the job's stock, and turns
 * world axes into screen offsets. materialBlockPass compares a fresh materialBlockKey with the
 * cached one and rebuilds the three batches together when they differ. Without a document both
 * work from a default JobSetup.
 */
#include "views/view3d/material_block.h"

#include "document/material.h"
#include "document/stock.h"
#include "state/app_state.h"
#include "state/stores/stores.h"
#include "views/view3d/scene_cache.h"

namespace torlen {

namespace {

// Red sits in the lowest byte and alpha in the highest: (90, 80, 70) packs to 0xFF46505A.
std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return r | g << 8 | b << 16 | 0xFFu << 24;
}

// Each channel trunc(value * 255), alpha 255.
std::uint32_t skinBytes(std::uint8_t skin) {
  const Rgb c = skinColor(skin);
  return packColor(c[0], c[1], c[2], 1);
}

}  // namespace

std::array<double, 6> materialBlockKey(const AppState& app) {
  const JobSetup job = app.doc ? app.doc->job : JobSetup{};
  const Rect r = stockRect(job);
  return {r.minX,
          r.minY,
          r.maxX,
          r.maxY,
          stockBottomZ(job),
          stockTopZ(job) + currentSheetSkin(app) * 1e-7};
}

void materialBlockPass(const AppState& app) {
  SceneCache3D& c = *sceneCache3D(app);
  const JobSetup job = app.doc ? app.doc->job : JobSetup{};
  const std::array<double, 6> key = materialBlockKey(app);
  // A matching key is not enough: a mesh without indices still has to be filled.
  if (key == c.blockKey && !c.block->indices.empty()) return;
  c.blockKey = key;
  const Rect r = stockRect(job);
  const double b = stockBottomZ(job), t = stockTopZ(job);
  clearMeshBatch(*c.block);
  addBox(*c.block, {r.minX, r.minY, b}, {r.maxX, r.maxY, t}, skinBytes(currentSheetSkin(app)));

  clearLineBatch(*c.edges);
  const Vec2 corners[4] = {{r.minX, r.minY}, {r.maxX, r.minY}, {r.maxX, r.maxY}, {r.minX, r.maxY}};
  // Points 0 to 3 are the bottom ring and 4 to 7 lie directly above them; the modulo closes each
  // ring, joining 3 to 0 and 7 to 4.
  Vec3 p[8];
  for (int i = 0; i < 4; ++i) {
    p[i] = {corners[i].x, corners[i].y, b};
    p[i + 4] = {corners[i].x, corners[i].y, t};
  }
  const std::uint32_t edge = rgba(90, 80, 70);
  for (int i = 0; i < 4; ++i) {
    addLine(*c.edges, p[i], p[(i + 1) % 4], edge);
    addLine(*c.edges, p[i + 4], p[(i + 1) % 4 + 4], edge);
  }
  for (int i = 0; i < 4; ++i) addLine(*c.edges, p[i], p[i + 4], edge);

  clearLineBatch(*c.axes);
  // 15% of the shorter side: a 400 by 300 job gets axes 45 long.
  const double length = 0.15 * (job.width < job.height ? job.width : job.height);
  addLine(*c.axes, {0, 0, 0}, {length, 0, 0}, rgba(220, 40, 40));
  addLine(*c.axes, {0, 0, 0}, {0, length, 0}, rgba(40, 170, 60));
  addLine(*c.axes, {0, 0, 0}, {0, 0, length}, rgba(40, 90, 220));
}

// The translation is left out, as a direction has no position. With an identity view, (0, 1, 0)
// gives (0, -26), which is up on screen.
Vec2 axisGizmoOffset(double x, double y, double z, const Mat4& view) {
  const auto& m = view.m;
  return {(m[0] * x + m[4] * y + m[8] * z) * 26, -(m[1] * x + m[5] * y + m[9] * z) * 26};
}

}  // namespace torlen
