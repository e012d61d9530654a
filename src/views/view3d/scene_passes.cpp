/*
 * Draws the content of one 3D view frame as a fixed sequence of passes, started by
 * drawScenePasses. The frame record carries results forward: the first pass stores the surface
 * that later line passes test against, and the toolpath pass adds up segments and notes the
 * hovered toolpath. Batches come from the shared scene cache, which must exist before the passes
 * run. Its scratch batch is refilled by more than one pass, so each use has to be drawn before the
 * next one clears it.
 */
#include "views/view3d/scene_passes.h"

#include <algorithm>
#include <limits>

#include "commands/toolpaths/toolpath_commands.h"
#include "commands/tools/toolpath_lines/toolpath_lines.h"
#include "document/stock.h"
#include "geometry/core/matrix.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/machineview/machineview.h"
#include "simulation/heightfield/drawing.h"
#include "simulation/stock/stock_drawing.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"
#include "toolpaths/toolpath.h"
#include "tools/tool.h"
#include "ui/core/context.h"
#include "views/view3d/design_overlays.h"
#include "views/view3d/edit/model_tabs.h"
#include "views/view3d/image_overlay.h"
#include "views/view3d/line_detail.h"
#include "views/view3d/scene_cache.h"
#include "views/view3d/scene_refresh.h"
#include "views/view3d/sim_passes.h"
#include "views/view3d/swept_preview.h"

namespace torlen {

namespace {

// Both markers hold 20 in each of the three low bytes and differ only in the top byte, 255 here
// and 120 below.
constexpr std::uint32_t kToolMarker = 20 | 20 << 8 | 20 << 16 | 0xFFu << 24;
constexpr std::uint32_t kMachineToolMarker = 20 | 20 << 8 | 20 << 16 | 120u << 24;

// Without a document this yields a default job, so callers can ask for stock heights without
// testing app.doc.
JobSetup jobOf(const AppState& app) { return app.doc ? app.doc->job : JobSetup{}; }

View3DSurfaceFigures figuresOf(const HeightFieldSurfaceObject& s) {
  const SurfaceStats& f = s.stats;
  // The values are matched by position, so their order has to follow the fields of
  // View3DSurfaceFigures.
  return {f.instances,       f.visibleTiles, f.tiles,     f.finestLevel,     f.finestSpacing,
          f.coarsestSpacing, f.vertices,     f.triangles, f.smoothInstances, f.visibleStaleBlocks};
}

Rect clipRect(const std::array<double, 4>& r) { return {r[0], r[1], r[2], r[3]}; }

// The empty rectangle: nothing left out of a top surface.
Rect noHole() { return Rect{}; }

bool reliefHasComponents(const AppState& app) {
  return app.relief && !app.relief->components.empty();
}

// The relief, its close-up and the other side's surface share this one argument list, so they
// differ only in the hole left out.
void drawReliefSurface(Renderer3DObject& r, HeightFieldSurfaceObject& s, const Rect& hole) {
  drawSurfaceTop(r, s, nullptr, nullptr, false, 0, 1, 0, false, false, 0, nullptr, nullptr,
                 {0, 0, 0, 0}, true, 0, 0, 1, false, hole);
}

// The stock's top, and inside the stock close-up's inner area the finer close-up in its place.
void drawStockWithCloseUp(AppState& app, StockSimObject& sim) {
  Renderer3DObject& r = *app.renderer3d;
  const StockCloseUpState& c = app.stockCloseUp;
  if (!c.visible || !c.shown) {
    drawSimStockTop(sim, r, 0, 1, true, noHole());
    return;
  }
  // The coarse top leaves out exactly the rectangle that the close-up fills, so the two surfaces
  // don't lie over each other there.
  drawSimStockTop(sim, r, 0, 1, true, Rect{c.innerMin.x, c.innerMin.y, c.innerMax.x, c.innerMax.y});
  drawSimStockTop(*c.shown, r, 0, 1, true, noHole());
}

// Pass 1 with the simulation shown.
void simulatedStockPass(AppState& app, ScenePassFrame& frame, StockSimObject& sim) {
  Renderer3DObject& r = *app.renderer3d;
  View3DState& v = app.view3D;
  const bool solid = app.settings.simSolidSides;
  const Vec3 eye = cameraEye(r.camera);
  // Worked out once from the eye position. It suppresses the bottom only where the sides are
  // solid, since see-through sides can reveal the underside from above.
  const bool hidden = simBottomHidden(sim, eye);
  v.stats.undersideHidden = hidden;
  // The close-up, the other side's stock and the swept preview belong to the preview simulation,
  // so the machine job's stock is drawn without them.
  if (frame.machine) {
    drawSimStockTop(sim, r, 0, 1, true, noHole());
    if (solid && !hidden) drawSimStockBottom(sim, r, 0, 1);
    if (!solid) drawSimStockBottom(sim, r, 0, 0.65);
    if (solid) drawSimStockSides(sim, r, 0, 1);
  } else if (solid) {
    // The other side's stock takes the close-up's place here: this stock's top is left open over
    // the clip rectangle, and the other side's top fills it.
    if (v.otherSideSimShown && v.otherSideSim) {
      drawSimStockTop(sim, r, 0, 1, true, clipRect(v.otherSideSimClip));
      drawSimStockTop(*v.otherSideSim, r, 0, 1, true, noHole());
    } else {
      drawStockWithCloseUp(app, sim);
    }
    if (!hidden) drawSimStockBottom(sim, r, 0, 1);
    drawSimStockSides(sim, r, 0, 1);
    sweptToolpathPass(app, sim, 1);
  } else {
    // Only the top is drawn at this point. seeThroughPass adds the translucent parts after the
    // lines, so that they blend over what is already in the picture.
    drawStockWithCloseUp(app, sim);
  }
  if (sim.surface) v.stats.stockSurface = figuresOf(*sim.surface);
  v.stats.simWidth = sim.cols;
  v.stats.simHeight = sim.rows;
  // The toolpath and vector passes read this surface to decide which lines the stock hides.
  frame.occluders.surfaceA = sim.surface;
}

// Pass 1 without it: the relief, then the model's extras and the translucent block.
void modelPass(AppState& app, ScenePassFrame& frame) {
  Renderer3DObject& r = *app.renderer3d;
  View3DState& v = app.view3D;
  SceneCache3D& cache = *sceneCache3D(app);
  if (reliefHasComponents(app) && v.reliefSurface) {
    // A surface can leave out only one rectangle, so when the other side is shown its clip wins
    // and the relief's close-up is not used.
    const bool clipped = v.otherSideShown && v.otherSideSurface;
    const ReliefCloseUpState& closeUp = app.reliefCloseUp;
    const bool detailed = !clipped && closeUp.shown && closeUp.surface;
    // Inside the close-up's inner area the finer surface stands in for the relief's cells.
    const Rect hole = clipped    ? clipRect(v.otherSideClip)
                      : detailed ? Rect{closeUp.innerMin.x, closeUp.innerMin.y, closeUp.innerMax.x,
                                        closeUp.innerMax.y}
                                 : noHole();
    drawReliefSurface(r, *v.reliefSurface, hole);
    if (clipped) drawReliefSurface(r, *v.otherSideSurface, noHole());
    if (detailed) drawReliefSurface(r, *closeUp.surface, noHole());
    v.stats.reliefSurface = figuresOf(*v.reliefSurface);
    frame.reliefDrawn = true;
    // The relief itself serves as the occluder even where the close-up was drawn in its place.
    frame.occluders.surfaceA = v.reliefSurface;
  }
  modelTabPass(app);
  otherSidePass(app);
  // The block comes after the relief because it is drawn at opacity 0.22 and the model has to show
  // through it.
  if (v.showMaterialBlock)
    drawMeshBatch(r, *cache.block, identityMatrix(), 0.22, true, false, false, false);
  if (app.settings.showImages3D) imageOverlayPass(app);
}

void guidesPass(AppState& app, const ScenePassFrame& frame) {
  if (!frame.showDesign) return;
  Renderer3DObject& r = *app.renderer3d;
  SceneCache3D& cache = *sceneCache3D(app);
  drawLines(r, *cache.edges, true, 1, false, 0, 0, LineSurfaces{});
  // With Z zero on the machine bed the axes start beneath the stock, so they are drawn without the
  // depth test; otherwise the block would cover them.
  const bool throughBlock = jobOf(app).zZero == zzMachineBed;
  drawLines(r, *cache.axes, !throughBlock, 2, false, 0, 2e-6, LineSurfaces{});
}

// Dereferences app.doc, so the caller must have checked it. toolpathPass does so before its loop.
bool toolpathShown(const AppState& app, const Toolpath& t) {
  return t.visible && t.sheet == app.doc->activeSheet;
}

// Pass 4 in the machine view: the job's own path, else the document's toolpaths of the job.
void machineJobPathPass(AppState& app, ScenePassFrame& frame) {
  if (!app.settings.showToolpathsMachine || !frame.showDesign) return;
  Renderer3DObject& r = *app.renderer3d;
  const MachineJob& job = app.machine.machineJob;
  if (!job.toolpaths.empty()) {
    // A missing or empty batch does not end the pass: control falls through to the document's
    // toolpaths below.
    LineBatch batch = jobPathLines(app);
    if (batch && lineBatchLen(*batch) > 0) {
      drawLines(r, *batch, true, 1, frame.simShown, stockBottomZ(jobOf(app)) - 0.001, 0,
                frame.occluders);
      // Each line takes two vertices, so a batch of 10 adds 5 segments.
      frame.segments += lineBatchLen(*batch) / 2;
      return;
    }
  }
  if (!app.doc) return;
  const View3DState& v = app.view3D;
  const auto& toolpaths = app.doc->toolpaths;
  // Batches pair with toolpaths by index. The lists can differ in length until the batches are
  // rebuilt, so the loop stops at the shorter one.
  for (std::size_t i = 0; i < toolpaths.size() && i < v.toolpathBatches.size(); ++i) {
    LineBatchObject* batch = v.toolpathBatches[i].get();
    const Toolpath& t = *toolpaths[i];
    // The job's toolpaths are matched by id, not by address, and null entries in its list are
    // skipped.
    const bool ofJob = std::any_of(job.toolpaths.begin(), job.toolpaths.end(),
                                   [&](const ToolpathPtr& p) { return p && p->id == t.id; });
    if (!batch || !ofJob) continue;
    drawLines(r, *batch, true, 1, frame.simShown, toolpathClipZ(app, t), 0, frame.occluders);
    frame.segments += lineBatchLen(*batch) / 2;
  }
}

// Pass 5: the machine's envelope and bed, the touch plate while probing, and the tool where
// the machine is.
void machinePass(AppState& app, const ScenePassFrame& frame) {
  if (!frame.machine) return;
  Renderer3DObject& r = *app.renderer3d;
  MachineSideState& m = app.machine;
  const MachineProfile profile = currentMachineProfile(app);
  if (profile.showEnvelope)
    if (LineBatch lines = envelopeLines(app))
      drawLines(r, *lines, true, 1, false, 0, 0, LineSurfaces{});
  if (profile.showBed)
    if (MeshBatch bed = bedMesh(app))
      drawMeshBatch(r, *bed, identityMatrix(), 1, true, false, false, false);
  if (m.probing.running)
    if (MeshBatch plate = plateMesh(app))
      drawMeshBatch(r, *plate, identityMatrix(), 1, true, false, false, false);
  const ToolMarker marker = toolMarker(app);
  // Without a valid position the tool and the laser spot are left out, but the envelope, bed and
  // plate have already been drawn.
  if (!marker.valid) return;
  const Vec3 p{marker.pos[0], marker.pos[1], marker.pos[2]};
  const std::shared_ptr<Tool> tool = toolToDraw(app);
  const bool outside = !travelViolations(app, marker.pos, 0.05).empty();
  MeshBatch mesh = toolMesh(app, tool.get(), outside);
  if (tool && mesh && !mesh->indices.empty()) {
    // 'S' means the spindle turns clockwise and 'C' counterclockwise. "SF" thus spins with
    // direction 1, "C" with -1, and "F" alone leaves the tool still.
    const std::string& a = m.controller.status.accessories;
    const bool ccw = a.find('C') != std::string::npos;
    const bool spinning = ccw || a.find('S') != std::string::npos;
    // The spin is applied first, about the tool's own axis, and the translation after it. In the
    // other order the tool would circle the origin.
    const Mat4 place =
        mulMatrix(translationMatrix(p), toolSpin(app, tool.get(), spinning, ccw ? -1 : 1));
    drawMeshBatch(r, *mesh, place, 1, true, false, false, false);
  } else {
    // Without a tool or a usable mesh a vertical line marks the place. With the stock top at 0 and
    // the position at z = -2 it runs from 28 to 70.
    SceneCache3D& cache = *sceneCache3D(app);
    clearLineBatch(*cache.scratch);
    addLine(*cache.scratch, {p.x, p.y, p.z + 30}, {p.x, p.y, stockTopZ(jobOf(app)) + 70},
            kMachineToolMarker);
    drawLines(r, *cache.scratch, false, 1, false, 0, 0, LineSurfaces{});
  }
  const JobState job = m.controller.job;
  if (tool && tool->kind == tkLaser && (job == jsRunning || job == jsPaused)) {
    // The cursor may lie outside the segment list, so it is checked before indexing. An index out
    // of range counts as no travel, and the spot is drawn; a rapid move suppresses it.
    const std::int64_t at = m.drawCursor.index;
    const bool travel = at >= 0 && at < static_cast<std::int64_t>(m.jobSegments.size()) &&
                        m.jobSegments[static_cast<std::size_t>(at)].rapid;
    if (!travel) drawLaserSpot(app, *tool, p);
  }
}

void toolpathPass(AppState& app, ScenePassFrame& frame) {
  View3DState& v = app.view3D;
  if (frame.machine) {
    machineJobPathPass(app, frame);
    return;
  }
  if (!app.doc || !app.settings.showToolpaths3D) return;
  Renderer3DObject& r = *app.renderer3d;
  const JobSetup job = jobOf(app);
  const bool twoSided = job.doubleSided;
  // t.side is compared with the side on view: the simulated one while the simulation is shown,
  // else the document's active side.
  const int side = frame.simShown ? simulationSide(app) : static_cast<int>(app.doc->activeSide);
  // Toolpaths of the opposite side appear only over a simulated two-sided job. In the plain model
  // view they are skipped.
  const bool bothSides = frame.simShown && twoSided;
  const StockSimObject* sim = app.simulation.stock.get();
  // Mirroring comes before the camera transform, so points are turned over in job coordinates and
  // then projected. Without a simulation the cell size is 0 and the offset falls to its minimum of
  // 0.05.
  const Mat4 mirrored = mulMatrix(r.viewProj, otherSideMirror(job, sim ? sim->cell : 0));
  const auto& toolpaths = app.doc->toolpaths;
  // Both vectors are indexed like the document's toolpaths. They keep each clip height, and
  // whether the path was drawn, for the arrow search after the loop.
  std::vector<double> clipZs(toolpaths.size(), 0);
  std::vector<bool> drawn(toolpaths.size(), false);
  std::vector<ThinnedLines>& thin = sceneCache3D(app)->thinToolpaths;
  // Keeps one thinned entry for each batch. Shrinking drops the surplus entries together with the
  // source batches they hold.
  thin.resize(v.toolpathBatches.size());
  for (std::size_t i = 0; i < toolpaths.size() && i < v.toolpathBatches.size(); ++i) {
    const Toolpath& t = *toolpaths[i];
    if (!v.toolpathBatches[i] || !toolpathShown(app, t)) continue;
    LineBatchObject* batch =
        &thinnedLines(thin[i], v.toolpathBatches[i], 0, sceneCache3D(app)->detailTolerance);
    const double clipZ = toolpathClipZ(app, t);
    clipZs[i] = clipZ;
    if (twoSided && t.side != side) {
      if (!bothSides) continue;
      // The surface-aware test would sample the surface under the unmirrored points, so the
      // turned-over lines are tested against the depth drawn so far.
      drawLineBatch(r, *batch, mirrored, true, 1, true, clipZ, 0, LineSurfaces{});
    } else {
      drawLines(r, *batch, true, 1, frame.simShown, clipZ, 0, frame.occluders);
    }
    drawn[i] = true;
    // Counts the full batch, not the thinned one, so the figure doesn't change with the camera's
    // scale.
    frame.segments += lineBatchLen(*v.toolpathBatches[i]) / 2;
  }
  // The hovered toolpath's direction arrows.
  if (!app.settings.showToolpathArrows || !v.pointerOver3D || app.pointer.viewDrag != 0) return;
  // Only paths drawn above compete. The comparison is strict, so of two paths at equal distance
  // the earlier one in the document keeps the arrows.
  std::int64_t best = -1;
  ToolpathPointHit bestHit;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    if (!drawn[i]) continue;
    const ToolpathPointHit hit =
        nearestToolpathPoint(app, static_cast<std::int64_t>(i), v.hoverPoint, r.viewProj, true);
    if (hit.segment >= 0 && (best < 0 || hit.distance < bestHit.distance)) {
      best = static_cast<std::int64_t>(i);
      bestHit = hit;
    }
  }
  frame.hoveredToolpath = best;
  if (best >= 0)
    drawToolpathArrows(app, best, bestHit, r.viewProj, true, frame.simShown,
                       clipZs[static_cast<std::size_t>(best)]);
}

void vectorPass(AppState& app, const ScenePassFrame& frame) {
  if (frame.machine || !app.settings.showVectors3D) return;
  View3DState& v = app.view3D;
  // The refresh must come before the batch pointers are read, since they are taken from the view
  // state it brings up to date.
  refreshVectorOverlay(app, frame.simShown);
  LineBatchObject* batch = frame.simShown ? v.simVectorBatch.get() : v.vectorBatch.get();
  if (!batch || lineBatchLen(*batch) == 0) return;
  SceneCache3D& cache = *sceneCache3D(app);
  // Lines laid on the simulated stock are drawn in full. Only the plain design vectors are
  // thinned, with vectorRebuilds telling when the thinned copy is out of date.
  LineBatchObject& drawn = frame.simShown ? *batch
                                          : thinnedLines(cache.thinVectors, v.vectorBatch,
                                                         v.vectorRebuilds, cache.detailTolerance);
  drawLines(*app.renderer3d, drawn, true, 1.5, false, 0, 1e-5, frame.occluders);
}

// The simulated tool, only while the simulation is shown: a tool left placed by a preview that
// has ended is not drawn over the model.
void simulatedToolPass(AppState& app, const ScenePassFrame& frame) {
  View3DState& v = app.view3D;
  if (!frame.simShown || !v.simToolPosValid) return;
  // The tool's mesh and the laser spot take the marker's place once the machine view's tool
  // meshes exist.
  const JobSetup job = jobOf(app);
  const Vec3 p = app.simulation.toolPos;
  // A laser on a cutting move of an unfinished simulation shows its beam and glow.
  if (StockSimObject* sim = app.simulation.stock.get(); sim && !frame.machine && !isSimDone(*sim)) {
    // drawnCount is the index of the segment in progress, which is why the condition above first
    // rules out a finished simulation. Travel moves show no beam.
    const std::shared_ptr<Tool> tool = toolOfSegment(*sim, sim->drawnCount);
    if (tool && tool->kind == tkLaser && !isTravelSegment(*sim, sim->drawnCount))
      drawLaserSpot(app, *tool, p);
  }
  SceneCache3D& cache = *sceneCache3D(app);
  clearLineBatch(*cache.scratch);
  // The line's top rises with the stock's thickness so that it stands clear of the block: with the
  // top at 0 and a thickness of 20 it ends at 0 + 12 + 10 = 22.
  addLine(*cache.scratch, p, {p.x, p.y, stockTopZ(job) + 0.6 * job.thickness + 10}, kToolMarker);
  drawLines(*app.renderer3d, *cache.scratch, false, 2, false, 0, 0, LineSurfaces{});
}

void seeThroughPass(AppState& app, const ScenePassFrame& frame) {
  // With solid sides the first pass has already drawn the whole stock.
  if (!frame.simShown || app.settings.simSolidSides) return;
  StockSimObject* sim = shownSimulation(app, frame);
  if (!sim) return;
  // For the preview's stock, the translucent stock and the swept-tool preview at opacity 0.55
  // come first.
  if (sim == app.simulation.stock.get()) {
    drawTranslucentStock(app, *sim);
    sweptToolpathPass(app, *sim, 0.55);
  }
  // Drawn last for either simulation. For a machine job this completes the see-through stock,
  // whose top and bottom came in the first pass.
  drawSimStockSides(*sim, *app.renderer3d, 0, 0.65);
}

}  // namespace

// May return null even while simShown is set, when the chosen simulation doesn't exist, so callers
// test the result.
StockSimObject* shownSimulation(AppState& app, const ScenePassFrame& frame) {
  if (!frame.simShown) return nullptr;
  return frame.machine ? app.view3D.jobSim.get() : app.simulation.stock.get();
}

// For a stock of x 0..100 and z -20..0 with flipHorizontal and cell size 0.2, cx is 50, m is -10
// and e is 0.1. The point (10, 5, -3) becomes (100 - 10, 5, 3 - 20.1) = (90, 5, -17.1). Negating z
// along with one horizontal axis makes this a half turn, not a reflection.
Mat4 otherSideMirror(const JobSetup& job, double cellSize) {
  const Rect r = stockRect(job);
  const double cx = (r.minX + r.maxX) / 2, cy = (r.minY + r.maxY) / 2;
  const double m = (stockTopZ(job) + stockBottomZ(job)) / 2;
  const double e = std::max(0.05, cellSize / 2);
  Mat4 t = identityMatrix();
  if (job.flipHorizontal) {
    t.m[0] = -1;
    t.m[12] = static_cast<float>(2 * cx);
  } else {
    t.m[5] = -1;
    t.m[13] = static_cast<float>(2 * cy);
  }
  t.m[10] = -1;
  t.m[14] = static_cast<float>(2 * m - e);
  return t;
}

double toolpathClipZ(AppState& app, const Toolpath& toolpath) {
  // With the stock bottom at -20 and a cut of 0.5 into the spoilboard the limit is -20.501. The
  // last 0.001 keeps lines lying exactly at the deepest cut on the visible side.
  return stockBottomZ(jobOf(app)) - measureSpoilboardCut(app, toolpath) - 0.001;
}

void drawScenePasses(AppState& app, ScenePassFrame& frame) {
  View3DState& v = app.view3D;
  // The light path's level of detail for the lines of passes 4 and 6.
  lineDetailTolerance(app);
  // 1. The stock or the model.
  if (StockSimObject* sim = shownSimulation(app, frame))
    simulatedStockPass(app, frame, *sim);
  else if (!frame.machine)
    modelPass(app, frame);
  // 2. The block's edges and the work axes.
  guidesPass(app, frame);
  // 3. The occluders were set by pass 1. 4. The toolpaths.
  toolpathPass(app, frame);
  // Taken right after the toolpath pass, the only one that adds to frame.segments.
  v.stats.toolpathSegments = frame.segments;
  // 5. The machine, its bed, envelope and tool.
  machinePass(app, frame);
  // 6. The vectors on the material.
  vectorPass(app, frame);
  // 7. The trace preview and the zero plane.
  if (app.dock.activeFeature == fkTraceBitmap && !app.traceImage.previewPaths.empty())
    drawTracePreview3D(app);
  if (frame.toolpathOnRelief) drawZeroPlane3D(app);
  // 8. The simulated tool.
  simulatedToolPass(app, frame);
  // 9. The simulation's see-through extras.
  seeThroughPass(app, frame);
}

}  // namespace torlen
