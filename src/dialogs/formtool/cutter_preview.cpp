/*
 * Draws the turning 3D cutter beside the section editor. Each frame first makes sure that the GPU
 * objects belong to the current window and fit the rectangle, then refreshes the mesh, updates
 * spin and camera from time and mouse, renders off screen and draws the result as a texture. All
 * state between frames lives in FormDesigner, and the GPU objects must be released before their
 * window's context goes away.
 */
#include <algorithm>
#include <cmath>

#include "base/constants.h"
#include "dialogs/formtool/formtool.h"
#include "dialogs/formtool/formtool_ui.h"
#include "geometry/core/matrix.h"
#include "gpu/gpu.h"
#include "simulation/scene/scene.h"
#include "state/app_state.h"
#include "tools/tool_outline.h"
#include "tools/tool_profile.h"
#include "tools/tool_shape.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The GPU side is freed while the pointers still exist, then they are reset. The renderer and the
// camera angles stay, so the view survives a move to another window.
void dropPreviewObjects(FormDesigner& d) {
  if (d.mesh) releaseMeshBatchGpu(*d.mesh);
  if (d.msaaTarget) freeGpuFramebuffer(d.msaaTarget);
  if (d.resolveTarget) freeGpuFramebuffer(d.resolveTarget);
  d.mesh.reset();
  d.msaaTarget.reset();
  d.resolveTarget.reset();
  d.meshKey.clear();
}

// A side in whole pixels, at least 8 and at most the GPU's largest texture.
std::int64_t previewSide(double v) {
  const double most = static_cast<double>(std::max<std::int64_t>(gpuMaxTextureSize(), 8));
  // Written as a negated comparison so that NaN also gives 8.
  if (!(v >= 8)) return 8;
  return static_cast<std::int64_t>(std::min(v, most));
}

void ensurePreviewTargets(FormDesigner& d, std::int64_t w, std::int64_t h) {
  if (!d.renderer) d.renderer = newRenderer3D();
  // Both targets are made together at one size, so checking the first covers the pair.
  if (d.msaaTarget && d.msaaTarget->width == w && d.msaaTarget->height == h) return;
  if (d.msaaTarget) freeGpuFramebuffer(d.msaaTarget);
  if (d.resolveTarget) freeGpuFramebuffer(d.resolveTarget);
  d.msaaTarget = newGpuFramebuffer(w, h, true, 4, tfRGBA8, false);
  d.resolveTarget = newGpuFramebuffer(w, h, false, 1, tfRGBA8, false);
}

}  // namespace

void drawCutterPreview(AppState& app, FormDesigner& d, const UiRect& rect) {
  UiContext& ui = *app.ui;
  const std::shared_ptr<OsWindow> here = ui.window;
  const std::shared_ptr<OsWindow> owner = d.gpuWindow.lock();
  // The target test covers a window that has been destroyed: its weak pointer yields null, yet
  // objects made for it are still held. On the very first frame nothing is held and nothing is
  // dropped.
  if ((owner || !d.gpuWindow.expired() || d.msaaTarget) && owner != here) dropPreviewObjects(d);
  d.gpuWindow = here;
  const std::int64_t w = previewSide(std::floor(rect.w));
  const std::int64_t h = previewSide(std::floor(rect.h));
  ensurePreviewTargets(d, w, h);
  // Must come before the draw below, which dereferences the mesh that dropPreviewObjects may just
  // have reset.
  refreshCutterMesh(d);

  const double now = ui.time;
  if (app.settings.spinTools) {
    // The step is held to 0.1 s, so a pause between frames turns the cutter by at most 0.15 of a
    // turn (1.5 turns per second) instead of making it jump.
    const double dt = std::clamp(now - d.lastTime, 0.0, 0.1);
    d.spin = std::fmod(d.spin - dt * 1.5 * kTwoPi, kTwoPi);
    ui.needsFrame = true;
  }
  d.lastTime = now;

  coverRect(ui, rect);
  const Interaction in = interact(ui, widgetId(ui, "formtool3d"), rect);
  if (in.held) {
    // The first held frame only records the mouse; without that, the view would leap by the
    // distance from the previous drag's end.
    if (d.turning) {
      d.yaw += (ui.mouse.x - d.lastMouse.x) * 0.01;
      d.pitch = std::clamp(d.pitch + (ui.mouse.y - d.lastMouse.y) * 0.01, -1.4, 1.4);
    }
    d.turning = true;
    app.redrawRequest = true;
    d.lastMouse = ui.mouse;
  } else {
    d.turning = false;
  }
  if (in.hovered) tooltipLast(ui, "Drag to turn the cutter");

  const Tool& tool = *d.tool;
  const double height = std::max(profileHeight(tool), 1.0);
  const double neck = tool.neckLength > 0 ? tool.neckLength : 0;
  // Sizes the view from the tool: with height 10, no neck, shank radius 3 and diameter 10, the
  // shank is max(9, 6, 8) = 9 and top is 19, so the camera looks at z 7.98 from a distance of
  // 39.9. A wide, flat cutter is framed by its diameter instead.
  const double shankLength = std::max({3 * shankRadius(tool), 0.6 * height, 8.0});
  const double top = height + neck + shankLength;
  OrbitCamera& camera = d.renderer->camera;
  camera.target = Vec3{0, 0, 0.42 * top};
  camera.distance = std::max(top, 1.6 * tool.diameter) * 2.1;
  camera.yaw = d.yaw;
  camera.pitch = d.pitch;

  // The off-screen pass changes scissor, blending and depth, which the UI drawing around it relies
  // on, so the state is put back before the texture is drawn.
  const RenderState saved = saveRenderState();
  noScissor();
  setBlendMode(bmOff);
  setDepthTest(true);
  setDepthWrite(true);
  const Color bg = ui.theme.buttonFill;
  renderTo(d.msaaTarget, clearOp(bg.r, bg.g, bg.b, 1, true));
  setViewSize(*d.renderer, static_cast<double>(w), static_cast<double>(h));
  drawMeshBatch(*d.renderer, *d.mesh, rotationZMatrix(d.spin), 1, false, false, false, false);
  endRenderTo(d.resolveTarget);
  restoreRenderState(saved);
  drawTexture(*ui.renderer, framebufferTexture(d.resolveTarget), rect, Color{1, 1, 1, 1}, 0, 1, 1,
              0);
  strokeRoundRect(*ui.renderer, rect, cornerRadius(ui), 1, ui.theme.borderColor);
}

void cutterPreviewColumn(AppState& app, FormDesigner& designer, double side) {
  UiContext& ui = *app.ui;
  const UiRect rect = nextRect(ui, side, side);
  drawCutterPreview(app, designer, rect);
  row(ui, rowPx(ui), {-1});
  if (button(ui, "Reset view")) {
    designer.yaw = 0.7;
    designer.pitch = 0.35;
  }
  endRow(ui);
  paragraph(ui,
            toolUndercuts(*designer.tool)
                ? "This cutter undercuts: it must enter at its running height from outside the "
                  "material (the Edge Form toolpath leads it in)."
                : "This cutter does not undercut: it can plunge and be used in any toolpath.",
            true, smallTextPx(ui), {});
}

void releaseFormToolPreview(AppState& app) {
  // Does not create a designer just to release it, unlike formDesigner.
  if (!app.formToolDesigner) return;
  dropPreviewObjects(*app.formToolDesigner);
  app.formToolDesigner->gpuWindow.reset();
}

}  // namespace torlen
