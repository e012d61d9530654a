#include "views/view3d/frame.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <farmhash.h>

#include "commands/toolpaths/toolpath_commands.h"
#include "commands/tools/relief3d/relief_surface.h"
#include "commands/tools/toolpath_lines/toolpath_lines.h"
#include "document/change_counters.h"
#include "document/stock.h"
#include "imaging/image.h"
#include "imaging/image_rows.h"
#include "simulation/heightfield/lod.h"
#include "simulation/stock/stock_drawing.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"
#include "toolpaths/toolpath.h"
#include "tools/tool.h"
#include "tools/tool_outline.h"
#include "ui/core/context.h"
#include "ui/render/primitives.h"
#include "ui/render/renderer2d.h"
#include "ui/widgets/text.h"
#include "views/view3d/camera_nav.h"
#include "views/view3d/cube_turn.h"
#include "views/view3d/edit/fade_tilt.h"
#include "views/view3d/edit/model_fit.h"
#include "views/view3d/edit/model_tabs.h"
#include "views/view3d/edit/tool_input.h"
#include "views/view3d/edit/tool_overlays.h"
#include "views/view3d/frame_steps.h"
#include "views/view3d/handles.h"
#include "views/view3d/input.h"
#include "views/view3d/markers.h"
#include "views/view3d/material_block.h"
#include "views/view3d/playback.h"
#include "views/view3d/scene_cache.h"
#include "views/view3d/scene_passes.h"
#include "views/view3d/scene_refresh.h"
#include "views/view3d/view_cube.h"

namespace torlen {

namespace {

// A toolpath of the document is cut with an undercutting tool (its swept solid is drawn).
bool anyToolpathUndercuts(const AppState& app) {
  if (!app.doc) return false;
  for (const ToolpathPtr& t : app.doc->toolpaths)
    if (t && t->tool && toolUndercuts(*t->tool)) return true;
  return false;
}

constexpr int vmMachine = 2;

// Undoes what a frame that stops early has begun: the render-to ended with the fixed state the
// UI had, the frame timer stopped (its result unread), the clip popped only when it was pushed.
struct FrameUnwind {
  GpuTimer timer;
  bool timerRunning = false;
  bool rendering = false;
  RenderState uiState;
  Renderer2D* clipped = nullptr;

  void endMainPass(const GpuFramebuffer& resolve) {
    rendering = false;
    endRenderTo(resolve);
    restoreRenderState(uiState);
    setFaceCulling(false);
  }
  void stopTimer() {
    timerRunning = false;
    stopGpuTimer(timer);
  }
  ~FrameUnwind() {
    try {
      if (rendering) endMainPass(nullptr);
      if (timerRunning) stopTimer();
    } catch (...) {
      // The error that ended the frame is the one to report.
    }
    if (clipped) popClip(*clipped);
  }
};

double monotonicMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool previewShown(const AppState& app) {
  return app.dock.activeFeature == fkPreview && app.simulation.shown;
}

// Step 13: the surfaces drawn this frame fit their level of detail to the camera.
void prepareSurfaces(AppState& app, const ScenePassFrame& frame) {
  Renderer3DObject& r = *app.renderer3d;
  View3DState& v = app.view3D;
  if (!frame.machine && previewShown(app) && app.simulation.stock) {
    prepareSimStock(*app.simulation.stock, r, 0);
    if (v.otherSideSimShown && v.otherSideSim) prepareSimStock(*v.otherSideSim, r, 0);
    if (app.stockCloseUp.visible && app.stockCloseUp.shown)
      prepareSimStock(*app.stockCloseUp.shown, r, 0);
    return;
  }
  if (frame.machine) {
    if (v.jobSim && v.jobSimShown) prepareSimStock(*v.jobSim, r, 0);
    return;
  }
  if (!app.relief || app.relief->components.empty() || !v.reliefSurface) return;
  const ReliefCloseUpState& closeUp = app.reliefCloseUp;
  for (HeightFieldSurfaceObject* s :
       {v.reliefSurface.get(), v.otherSideShown ? v.otherSideSurface.get() : nullptr,
        closeUp.shown && !v.otherSideShown ? closeUp.surface.get() : nullptr})
    if (s)
      prepareSurface(r, *s, nullptr, false, 0, 1, false, 0, true, 0, frame.toolpathOnRelief, 0,
                     true, nullptr);
}

// A visible toolpath of the current side and sheet, drawn over the relief.
bool toolpathOnRelief(const AppState& app) {
  if (!app.settings.showToolpaths3D || !app.doc) return false;
  for (const ToolpathPtr& t : app.doc->toolpaths)
    if (t && t->visible && t->sheet == app.doc->activeSheet && t->side == app.doc->activeSide)
      return true;
  return false;
}

// Step 29: the axis triad in the lower-left corner.
void drawAxisTriad(AppState& app, const UiRect& view) {
  UiContext& ui = *app.ui;
  Renderer2D& r2 = *app.renderer;
  const Mat4 viewM = viewMatrix(app.renderer3d->camera);
  const Vec2 o{view.x + 40, view.y + view.h - 40};
  struct Axis {
    Vec3 d;
    std::uint32_t rgb;
    const char* label;
  };
  const Axis axes[3] = {
      {{1, 0, 0}, 0xDC2828, "X"}, {{0, 1, 0}, 0x28AA3C, "Y"}, {{0, 0, 1}, 0x285ADC, "Z"}};
  for (const Axis& a : axes) {
    const Vec2 d = axisGizmoOffset(a.d.x, a.d.y, a.d.z, viewM);
    const Color c = hexColor(a.rgb, 1);
    drawLine(r2, o, {o.x + d.x, o.y + d.y}, 2, c);
    drawUiTextAt(ui, a.label, o.x + d.x + 3, o.y + d.y + 4, c, ui.theme.smallTextSize, false);
  }
}

void drawSimulationPercent(AppState& app, const UiRect& view, const StockSimObject* sim) {
  if (!sim || simMoveCount(*sim) <= 0) return;
  UiContext& ui = *app.ui;
  const std::string text =
      "Simulation " + std::to_string(static_cast<long long>(std::lround(simProgress(*sim) * 100))) +
      "%";
  drawUiTextAt(ui, text, view.x + 10 * ui.scale, view.y + 20 * ui.scale, ui.theme.textColor,
               ui.theme.smallTextSize, false);
}

// The first draw of the scene, or of the preview's stock, may take seconds on a software
// renderer. In a frame the main loop presents, the frame before it shows a note over the view
// instead and asks for the next one at once, so that the click that asked for the view shows
// its effect (the menu closed, the form open) first. True when the note was drawn.
bool preparingNote(AppState& app, const UiRect& view) {
  View3DState& v = app.view3D;
  UiContext& ui = *app.ui;
  const bool sim = app.view.activeView != vmMachine && previewShown(app);
  const bool first = !v.sceneDrawn || (sim && !v.simSceneDrawn);
  if (!first || v.preparingShown || !ui.renderer || !ui.renderer->reuseUnchanged) {
    v.preparingShown = false;
    return false;
  }
  v.preparingShown = true;
  ui.needsFrame = true;
  ui.presentAsDrawn = true;  // run again, the frame would go on to the long draw unseen
  Renderer2D& r = *ui.renderer;
  fillRect(r, view, ui.theme.view3dBottomColor);
  const double s = ui.scale;
  const std::string text = "Preparing the 3D view...";
  const double w = std::min(textWidth(ui, text, 0, false) + 48 * s, view.w), h = 48 * s;
  const UiRect card{std::round(view.x + (view.w - w) / 2), std::round(view.y + (view.h - h) / 2), w,
                    h};
  fillRoundRect(r, card, 8 * s, ui.theme.panelFill);
  drawUiText(ui, text, card, ui.theme.textColor, 0.5, 0, false);
  return true;
}

// Step 28: the overlays and input of the view, in their order: the model-fit banner (which may
// take the press), the sculpt brush, the component box and selection handles, the toolpath
// markers, the angle guides of a move, the drawing tools' overlays, a press on the orientation
// cube, the Model Tabs and Fade / Tilt forms' handles, the press dispatch and the drag in progress,
// the text selection drag, the keyboard. True when the cube took a press.
bool overlaysAndInput(AppState& app, const UiRect& view, const ScenePassFrame& scene) {
  View3DFrame frame;
  frame.view = view;
  frame.showDesign = scene.showDesign;
  frame.simShown = scene.simShown;
  modelFitBanner3D(app, frame, scene.reliefDrawn);
  sculptBrush3D(app, frame);
  if (!scene.machine && !frame.brushShown) drawComponentBox3D(app, view);
  if ((app.settings.showVectors3D || app.settings.showImages3D) && !scene.simShown &&
      !frame.brushShown)
    drawSelectionHandles3D(app, view);
  if (!frame.brushShown) drawToolpathMarkers3D(app, view, scene);
  const std::uint8_t drag = viewDragOf(app.pointer, dv3D);
  if (drag == dkMoveSelection || drag == dkMoveVectors || drag == dkNodeDrag)
    drawAngleGuides(app, view);
  drawingToolHover3D(app, frame);
  const bool cubePress = viewCubePress3D(app, frame);
  modelTabInput3D(app, frame);
  fadeTiltInput3D(app, frame);
  pressDispatch3D(app, frame);
  dragStep3D(app, frame);
  textSelectionDrag3D(app, frame);
  keyboard3D(app, frame);
  return cubePress;
}

// Steps 12 to 26: the scene rendered into the view's targets, with its clocks and counts.
void renderScene(AppState& app, SceneCache3D& cache, ScenePassFrame& frame, FrameUnwind& unwind,
                 std::int64_t w, std::int64_t h) {
  const Theme& theme = app.ui->theme;
  Renderer3DObject& r3 = *app.renderer3d;
  View3DState& v = app.view3D;
  unwind.timer = cache.frameTimer;
  const double startMs = monotonicMs();
  startGpuTimer(cache.frameTimer, ++cache.frameTag);
  unwind.timerRunning = true;
  // 13. Surface pre-passes.
  prepareSurfaces(app, frame);
  // 14. The main pass opens on the background.
  unwind.uiState = saveRenderState();
  const Color& clear = theme.view3dBottomColor;
  // The light path draws straight into the picture, at half its size while the camera moves.
  const bool light = r3.light != 0;
  const GpuFramebuffer target = frame.reduced ? ensureReducedTarget(cache) : cache.multisampled;
  const bool resolved = target != cache.multisampled || cache.multisampled == cache.resolve;
  unwind.rendering = true;
  renderTo(target, clearOp(clear.r, clear.g, clear.b, 1, true));
  // The passes draw from the same state whatever was drawn before the view: blending as the UI
  // blends (translucent lines and markers mix, the picture's alpha stays), depth by less, every
  // colour written, no culling, no scissor.
  setBlendMode(bmAlphaAccumulate);
  setDepthFunc(dfLess);
  setColorWrite(true);
  setCullFront(false);
  noScissor();
  setDepthWrite(true);
  setDepthTest(false);
  // The gradient is opaque over an opaque clear, so without blending it gives the same pixels;
  // a software renderer then skips reading the target back for every pixel of it.
  if (light) setBlendMode(bmOff);
  drawMeshBatch(r3, *cache.background, identityMatrix(), 1, false, true, true, true);
  if (light) setBlendMode(bmAlphaAccumulate);
  setDepthTest(true);
  // 15.
  setViewSize(r3, static_cast<double>(w), static_cast<double>(h));
  v.stats.stockSurface = {};
  v.stats.reliefSurface = {};
  v.stats.undersideHidden = false;
  v.stats.simWidth = v.stats.simHeight = 0;
  // 16 to 24.
  drawScenePasses(app, frame);
  releaseDeferredMeshes(app);
  if (view3DPassHook()) view3DPassHook()();
  // 25. The picture, resolved with its depth for the pick.
  if (resolved) {
    unwind.endMainPass(nullptr);
  } else {
    unwind.endMainPass(cache.resolve);
    blitFramebuffer(cache.multisampled, cache.resolve, 0, 0, cache.resolve->width,
                    cache.resolve->height, 0, 0, false, true, false, false);
  }
  cache.shown = resolved ? target : cache.resolve;
  cache.lastViewProj = r3.viewProj;
  unwind.stopTimer();
  // 26. Timing and counts.
  const double cpuMs = monotonicMs() - startMs;
  v.stats.cpuMs = v.stats.cpuMs <= 0 ? cpuMs : 0.9 * v.stats.cpuMs + 0.1 * cpuMs;
  v.stats.gpuMs = cache.frameTimer ? cache.frameTimer->lastMs : 0;
  v.stats.samples = cache.multisampled->samples > 1 ? cache.multisampled->samples : 0;
  const StockSimObject* sim = shownSimulation(app, frame);
  v.stats.simMovesDrawn = sim ? sim->drawnCount : 0;
  v.stats.simMovesQueued = sim ? simMoveCount(*sim) : 0;
}

std::uint64_t scenePictureKey(const AppState& app, const Renderer3DObject& r3,
                              const SceneCache3D& cache, const Theme& theme) {
  const View3DState& v = app.view3D;
  const StockSimObject* stock = app.simulation.stock.get();
  const std::uintptr_t objects[] = {reinterpret_cast<std::uintptr_t>(app.doc.get()),
                                    reinterpret_cast<std::uintptr_t>(stock),
                                    reinterpret_cast<std::uintptr_t>(v.jobSim.get()),
                                    reinterpret_cast<std::uintptr_t>(cache.multisampled.get()),
                                    reinterpret_cast<std::uintptr_t>(cache.resolve.get()),
                                    reinterpret_cast<std::uintptr_t>(app.relief.get())};
  const double values[] = {static_cast<double>(cache.width),
                           static_cast<double>(cache.height),
                           app.settings.antialias3D ? 1.0 : 0.0,
                           app.doc ? static_cast<double>(objectsCounter(*app.doc)) : -1.0,
                           app.doc ? static_cast<double>(selectionCounter(*app.doc)) : -1.0,
                           app.doc ? static_cast<double>(app.doc->activeSide) : 0.0,
                           static_cast<double>(app.view.activeView),
                           static_cast<double>(app.dock.activeFeature),
                           previewShown(app) ? 1.0 : 0.0,
                           v.jobShown ? 1.0 : 0.0,
                           v.jobSimShown ? 1.0 : 0.0,
                           v.showMaterialBlock ? 1.0 : 0.0,
                           v.hoverOnModel ? 1.0 : 0.0,
                           v.hoverPoint.x,
                           v.hoverPoint.y,
                           v.hoverPoint.z,
                           app.ui->mouse.x,
                           app.ui->mouse.y,
                           stock ? static_cast<double>(stock->drawnCount) : -1.0,
                           static_cast<double>(v.simPartialIndex),
                           v.simPartialFraction,
                           theme.view3dTopColor.r,
                           theme.view3dTopColor.g,
                           theme.view3dTopColor.b,
                           theme.view3dBottomColor.r,
                           theme.view3dBottomColor.g,
                           theme.view3dBottomColor.b};
  std::uint64_t key = util::Hash64(reinterpret_cast<const char*>(objects), sizeof objects);
  key = util::Hash64WithSeed(reinterpret_cast<const char*>(values), sizeof values, key);
  return util::Hash64WithSeed(reinterpret_cast<const char*>(&r3.viewProj), sizeof r3.viewProj, key);
}

}  // namespace

bool wantsLightScenePath(bool softwareRenderer) {
  const char* asked = std::getenv("TORLEN_3D_PATH");
  const std::string_view choice = asked ? asked : "";
  if (choice == "light") return true;
  if (choice == "full") return false;
  return softwareRenderer;
}

void setLightScenePath(Renderer3DObject& renderer, bool light) {
  if ((renderer.light != 0) == light) return;
  renderer.light = light ? 1 : 0;
  renderer.hfOptions.dist = light ? renderer.hfOptions.dist * 2 : renderer.hfOptions.dist / 2;
}

namespace {

// The other side's surfaces: the simulated stock's during a preview, else the relief's (none
// in the machine view).
void refreshOtherSide3D(AppState& app, bool machine, double height) {
  View3DState& v = app.view3D;
  if (!machine && previewShown(app) && app.simulation.stock) {
    v.otherSideShown = false;
    refreshOtherSideSim(app, height);
    return;
  }
  if (machine)
    v.otherSideShown = false;
  else
    refreshOtherSideRelief(app, height);
  v.otherSideSimShown = false;
}

// The point under a pointer that moved over the view: on the drawn model, else off it.
void hoverPick3D(AppState& app, Vec2 pointer, double mx, double my) {
  View3DState& v = app.view3D;
  v.hoverPickPointer = pointer;
  const Pick3D pick = depthPick3D(app, mx, my);
  v.hoverOnModel = pick.hit;
  v.hoverPoint = pick.hit ? pick.point : pivotOffModel3D(app, mx, my);
}

}  // namespace

// A seam tests set, not application state.
std::function<void()>& view3DPassHook() {
  static std::function<void()> hook;
  return hook;
}

void drawView3D(AppState& app, const UiRect& view) {
  // 1. The frame's references and the render size.
  UiContext& ui = *app.ui;
  const Theme theme = ui.theme;
  Renderer2D& r2 = *app.renderer;
  View3DState& v = app.view3D;
  v.view3DRect = view;
  if (preparingNote(app, view)) return;
  const std::int64_t w = std::max<std::int64_t>(8, static_cast<std::int64_t>(view.w));
  const std::int64_t h = std::max<std::int64_t>(8, static_cast<std::int64_t>(view.h));
  ensureRenderer3D(app, static_cast<double>(w), static_cast<double>(h));
  Renderer3DObject& r3 = *app.renderer3d;
  // 2. The targets.
  SceneCache3D& cache = ensureViewTargets(app, w, h, app.settings.antialias3D, r3.light != 0);
  // 3. The pointer.
  const bool over = hovering(ui, view) && ui.popupId == 0;
  const double mx = ui.mouse.x - view.x, my = ui.mouse.y - view.y;
  // 4, 5. Camera steps.
  if (cache.resolve) {
    wheelZoom3D(app, over, mx, my);
    rotateGesture3D(app, over, mx, my);
  }
  stepViewCubeTurn(app);
  // 6. Scene refreshes.
  if (v.reliefSurfaceDirty || app.reliefRedraw || (app.relief && app.relief->dirty))
    refreshReliefSurface(app);
  refillSculptedRegion(app);
  if (v.toolpathBatchesDirty || app.command.toolpathDrawingsStale ||
      app.command.toolpathGeometryStale)
    rebuildToolpathBatches(app);
  // 7. The background and the block.
  backgroundQuad(app, theme.view3dTopColor, theme.view3dBottomColor);
  materialBlockPass(app);
  // 8. The machine view's preparation, or the preview's stock and playback.
  const bool machine = app.view.activeView == vmMachine;
  if (!machine && previewShown(app)) {
    const bool made = !app.simulation.stock;
    app.simulation.stock = ensureStockSim(app);
    // The undercutting tools' swept solids are built from the next frame on.
    if (made && app.simulation.stock && anyToolpathUndercuts(app)) v.toolpathBatchesDirty = true;
    simPlaybackStep(app);
  }
  // 9. Out of GPU memory with a simulation: nothing of the view is drawn.
  if ((app.simulation.stock || v.jobSim) && gpuOutOfMemory())
    throw GpuMemoryError("The GPU is out of memory");
  // 10, 11.
  refreshReliefTiles(app, false);
  setViewSize(r3, static_cast<double>(w), static_cast<double>(h));
  refreshOtherSide3D(app, machine, static_cast<double>(h));
  // 12. A quiet frame over an unchanged scene keeps the last picture; otherwise the clocks
  // start, and from here on an early end unwinds what was begun.
  ScenePicture& last = cache.lastPicture;
  const std::uint64_t sceneKey = scenePictureKey(app, r3, cache, theme);
  const bool quiet = app.frameValues.idleRedraw;
  // On the light path a camera that moved since the last picture draws at the reduced size;
  // the first frame it stands still draws the full picture again, so a reduced picture is never
  // the one kept.
  const bool reduced = r3.light != 0 && cache.shown &&
                       std::memcmp(&cache.lastViewProj, &r3.viewProj, sizeof r3.viewProj) != 0;
  const bool lastReduced = cache.shown && cache.shown == cache.reduced;
  const bool keep = quiet && last.quiet && !reduced && !lastReduced && !view3DPassHook() &&
                    sceneKey == last.key && gpuPictureChanges() == last.changes;
  FrameUnwind unwind;
  ScenePassFrame frame;
  frame.machine = machine;
  frame.reduced = reduced;
  frame.toolpathOnRelief = !machine && toolpathOnRelief(app);
  frame.showDesign = !machine || v.jobShown;
  frame.simShown = machine ? (v.jobSim && v.jobSimShown && frame.showDesign)
                           : (previewShown(app) && app.simulation.stock != nullptr);
  if (!keep) {
    // Marked before the draw: a preview without a stock, or a draw that fails, shows the note
    // once, not every other frame.
    v.sceneDrawn = true;
    if (!machine && previewShown(app)) v.simSceneDrawn = true;
    renderScene(app, cache, frame, unwind, w, h);
  }
  last.key = sceneKey;
  last.quiet = quiet;
  last.changes = gpuPictureChanges();
  // The picture is opaque: drawn from an opaque clear, every pass blending its alpha over it.
  drawOpaqueTexture(r2, framebufferTexture(cache.shown ? cache.shown : cache.resolve), view, 0, 1,
                    1, 0);
  pushClip(r2, view);
  unwind.clipped = &r2;
  const StockSimObject* sim = shownSimulation(app, frame);
  // 27. The hover pick, only for a pointer that moved over the view while no drag runs.
  v.pointerOver3D = over;
  app.view.pointer3dOver = over;
  const Vec2 pointer = ui.mouse;
  if (over && app.pointer.viewDrag == 0 &&
      (pointer.x != v.hoverPickPointer.x || pointer.y != v.hoverPickPointer.y))
    hoverPick3D(app, pointer, mx, my);
  // The status bar shows the point under the pointer: on the drawn model or the material with
  // its height, else where the pointer meets the stock-top plane.
  if (over) {
    app.view.pointer3d = v.hoverPoint;
    app.view.pointer3dHasZ = v.hoverOnModel;
  }
  // 28. Overlays and input.
  const bool cubePressTaken = overlaysAndInput(app, view, frame);
  // 29. The axis triad, the orientation cube and the simulation's percentage.
  drawAxisTriad(app, view);
  const int side =
      frame.simShown ? simulationSide(app) : static_cast<int>(app.doc ? app.doc->activeSide : 0);
  drawViewCube(app, view, over && !cubePressTaken, side);
  if (frame.simShown && !machine) drawSimulationPercent(app, view, sim);
  // 30. The clip is popped by the unwind.
}

std::shared_ptr<Image> captureView3D(const AppState& app) {
  const std::shared_ptr<SceneCache3D>& cache = sceneCache3D(app);
  if (!cache || !cache->resolve || cache->resolve->width <= 0 || cache->resolve->height <= 0)
    return nullptr;
  const GpuFramebuffer& target = cache->shown ? cache->shown : cache->resolve;
  auto image = std::make_shared<Image>();
  image->width = target->width;
  image->height = target->height;
  image->channels = 4;
  image->pixels.resize(static_cast<std::size_t>(target->width * target->height * 4));
  readFramebufferPixels(target, 0, 0, target->width, target->height, image->pixels);
  for (std::size_t i = 3; i < image->pixels.size(); i += 4) image->pixels[i] = 255;
  flipImageRows(*image);
  return image;
}

}  // namespace torlen
