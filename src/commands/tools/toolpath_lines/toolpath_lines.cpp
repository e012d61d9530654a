/*
 * Keeps a line object and a swept mesh slot for each toolpath of the document, and finds and draws
 * direction arrows around a point on a path. The state lives in app.command and the preview list:
 * a refresh rebuilds the slots and clears the stale flags, and a lookup that finds a flag set
 * refreshes first. A pointer position becomes a hit through the toolpath's move index, and the
 * arrows are laid out from that hit. Distances are worked out in mm and limits in pixels, so the
 * scale at the point links the two.
 */
#include "commands/tools/toolpath_lines/toolpath_lines.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "commands/toolpaths/toolpath_preview.h"
#include "document/document.h"
#include "simulation/scene/batches.h"
#include "simulation/scene/renderer.h"
#include "simulation/scene/static_mesh.h"
#include "state/app_state.h"
#include "tools/tool.h"
#include "ui/core/context.h"

namespace torlen {

namespace {

double uiScale(const AppState& app) { return app.ui && app.ui->scale > 0 ? app.ui->scale : 1; }

// Either flag means the preview list may not match the document; refreshToolpathLines clears both,
// so the next lookup does not refresh again.
bool linesStale(const AppState& app) {
  return app.command.toolpathDrawingsStale || app.command.toolpathGeometryStale;
}

// The cache entry of document toolpath index, or none.
ToolpathPreview* entryOf(AppState& app, std::int64_t index) {
  if (!app.doc) return nullptr;
  if (linesStale(app)) refreshToolpathLines(app);
  const auto& toolpaths = app.doc->toolpaths;
  if (index < 0 || index >= static_cast<std::int64_t>(toolpaths.size())) return nullptr;
  const ToolpathPtr& toolpath = toolpaths[static_cast<std::size_t>(index)];
  if (!toolpath) return nullptr;
  // Matched by object, not by position, because the preview list can lack entries the document
  // has. The result points into that list, so do not hold it across a refresh.
  for (ToolpathPreview& entry : toolpathPreviews(app))
    if (entry.toolpath == toolpath) return &entry;
  return nullptr;
}

Vec3 pointAlong(const IndexSegment& s, double t) {
  return {s.a.x + (s.b.x - s.a.x) * t, s.a.y + (s.b.y - s.a.y) * t, s.a.z + (s.b.z - s.a.z) * t};
}

}  // namespace

double viewPixelsPerMm(const Mat4& viewProjection, const Vec3& point, double viewportHeight) {
  const auto& m = viewProjection.m;
  // The matrix is stored by columns, so 1, 5 and 9 form the row giving clip y. Clip space spans 2
  // units over the height, hence the half: a row length of 0.02 with w = 1 and 800 px gives 8 px
  // per mm.
  const double h = 0.5 * std::sqrt(double{m[1]} * m[1] + double{m[5]} * m[5] + double{m[9]} * m[9]);
  const double w = m[3] * point.x + m[7] * point.y + m[11] * point.z + m[15];
  const double height = viewportHeight < 2 ? 1.0 : viewportHeight;
  // The floor keeps a point at or behind the eye from dividing by zero or giving a negative scale.
  return h * height / std::max(w, 1e-9);
}

double toolpathArrowLength(const Toolpath& toolpath) {
  if (!toolpath.tool) return 4.5;
  const double d = toolpath.tool->diameter;
  // The floor meets the formula at 1 mm, so the length does not jump: 6 mm gives 9 mm, 0.5 mm
  // gives 1.5 mm.
  return d > 1 && std::isfinite(d) ? 1.5 * d : 1.5;
}

double toolpathArrowPixels(double pixelsPerMm, double length, double scale) {
  const double size = pixelsPerMm * length;
  // At scale 1, 2 px per mm and a 9 mm arrow give 18 px, while 10 px per mm gives 90, cut to 28.
  return std::isfinite(size) ? std::clamp(size, 8 * scale, 28 * scale) : 8 * scale;
}

void refreshToolpathLines(AppState& app) {
  CommandState& c = app.command;
  c.toolpathLines.clear();
  c.toolpathMeshes.clear();
  c.toolpathDrawingsStale = false;
  c.toolpathGeometryStale = false;
  const std::vector<ToolpathPtr> none;
  const std::vector<ToolpathPtr>& toolpaths = app.doc ? app.doc->toolpaths : none;
  // Meshes of toolpaths on the keep list that this refresh drops wait for releaseDeferredMeshes.
  if (!c.keepToolpathMeshes.empty()) {
    const std::unordered_set<const Toolpath*> listed = [&] {
      std::unordered_set<const Toolpath*> out;
      for (const ToolpathPtr& t : toolpaths) out.insert(t.get());
      return out;
    }();
    // Must run before refreshToolpathPreviews, while dropped entries still hold their meshes; the
    // copied shared pointer keeps the mesh alive afterwards.
    for (const ToolpathPreview& entry : toolpathPreviews(app)) {
      if (!entry.sweep || listed.contains(entry.toolpath.get())) continue;
      if (std::find(c.keepToolpathMeshes.begin(), c.keepToolpathMeshes.end(), entry.toolpath) !=
          c.keepToolpathMeshes.end())
        c.deferredToolpathMeshes.push_back(entry.sweep);
    }
  }
  // The swept meshes are GPU objects, drawn only into the simulated stock: they are built with
  // the 3D renderer's graphics once a simulation exists (a large one takes seconds).
  refreshToolpathPreviews(app, toolpaths,
                          app.renderer3d != nullptr && app.simulation.stock != nullptr);
  const std::vector<ToolpathPreview>& list = toolpathPreviews(app);
  std::size_t at = 0;
  // Walks both lists together, which needs the entries in document order. Each toolpath gets a
  // slot, so slots share the document's indices: A, null, B with entries A and B gives A, null, B.
  for (const ToolpathPtr& toolpath : toolpaths) {
    if (at < list.size() && toolpath && list[at].toolpath == toolpath) {
      c.toolpathLines.push_back(list[at].lines);
      c.toolpathMeshes.push_back(list[at].sweep);
      ++at;
    } else {
      c.toolpathLines.push_back(nullptr);
      c.toolpathMeshes.push_back(nullptr);
    }
  }
}

void releaseDeferredMeshes(AppState& app) {
  // Swapping with an empty vector gives back the storage too, which clear would keep.
  std::vector<std::shared_ptr<SweptToolMesh>>().swap(app.command.deferredToolpathMeshes);
}

SegmentIndexPtr toolpathMoveIndex(AppState& app, std::int64_t index) {
  ToolpathPreview* entry = entryOf(app, index);
  if (!entry) return nullptr;
  if (!entry->moveIndex) entry->moveIndex = buildSegmentIndex(*entry->toolpath);
  return entry->moveIndex;
}

ToolpathPointHit nearestToolpathPoint(AppState& app, std::int64_t index, Vec3 worldPoint,
                                      const Mat4& viewProjection, bool withZ) {
  ToolpathPointHit hit;
  double height = app.view.view2D.rect.h;
  if (withZ && app.renderer3d) height = app.renderer3d->camera.height;
  const double b = std::max(viewPixelsPerMm(viewProjection, worldPoint, height), 1e-9);
  const SegmentIndexPtr moveIndex = toolpathMoveIndex(app, index);
  // A scale that is not a number passes through std::max unchanged, so it is caught here.
  if (!moveIndex || !std::isfinite(b)) return hit;
  const NearestSegment found =
      nearestSegment(moveIndex.get(), worldPoint, 24 * uiScale(app) / b, withZ);
  if (found.segment < 0) return hit;
  hit.segment = found.segment;
  hit.t = found.t;
  hit.distance = found.distance * b;
  return hit;
}

void drawToolpathArrows(AppState& app, std::int64_t index, const ToolpathPointHit& hit,
                        const Mat4& viewProjection, bool depthTest, bool clipBelow, double clipZ) {
  if (!app.renderer3d) return;
  const SegmentIndexPtr moveIndex = toolpathMoveIndex(app, index);
  if (!moveIndex || hit.segment < 0 ||
      hit.segment >= static_cast<std::int64_t>(moveIndex->segments.size()))
    return;
  // A move index is returned only for an existing document and an index in range, so this access
  // needs no further check.
  const Toolpath& toolpath = *app.doc->toolpaths[static_cast<std::size_t>(index)];
  const double s = uiScale(app);
  const IndexSegment& segment = moveIndex->segments[static_cast<std::size_t>(hit.segment)];
  const Vec3 p = pointAlong(segment, std::clamp(hit.t, 0.0, 1.0));
  const double b = std::max(arrowPixelsPerUnit(viewProjection, p), 1e-9);
  const double length = toolpathArrowLength(toolpath);
  const double size = toolpathArrowPixels(b, length, s);
  const double width = 1.2 * s > 1 ? 1.2 * s : 1.0;
  const std::uint32_t colour =
      packColor(toolpath.color[0], toolpath.color[1], toolpath.color[2], 1.0);
  // A still pointer over a still view keeps the uploaded arrows.
  const CommandState::ArrowsKey key{moveIndex.get(), hit.segment, hit.t, b, size, colour};
  if (!app.command.toolpathArrows) app.command.toolpathArrows = newArrowBatch();
  ArrowBatchObject& batch = *app.command.toolpathArrows;
  if (!(key == app.command.toolpathArrowsKey)) {
    app.command.toolpathArrowsKey = key;
    clearArrowBatch(batch);
    batch.arrowLength = length;
    // Pixels become mm: an 18 px arrow at 2 px per mm gives stations 45 mm apart.
    const double spacing = 5 * size / b;
    const double reach = 2 * (0.4 * size + width + 2) / b;
    for (const RunSample& station :
         runSamples(moveIndex.get(), hit.segment, hit.t, spacing, 220 * s / b)) {
      const double room =
          clearanceToOtherPasses(moveIndex.get(), {station.point.x, station.point.y}, segment.run,
                                 station.distance, reach);
      addArrow(batch, {station.point.x, station.point.y, station.point.z + 0.03}, station.direction,
               spacing, room, colour);
    }
  }
  // The limits repeat those in toolpathArrowPixels, whose size set the spacing, so change them
  // together.
  drawArrows(*app.renderer3d, batch, viewProjection, 8 * s, 28 * s, width, 0, depthTest, clipBelow,
             clipZ);
}

}  // namespace torlen
