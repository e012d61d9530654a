#pragma once

// Scripted real frames of the 3D view's input and cube: each frame runs the navigation, the cube
// turn, the sculpt brush, the drawing tools' overlays, the model tab and Fade / Tilt handles, the
// input steps and the cube drawing in the order of the view's frame, on a camera and a view
// rectangle of the test's own (the scene itself is not drawn).

#include <gtest/gtest.h>

#include "simulation/scene/renderer.h"
#include "state/app_state.h"
#include "support/ui_driver.h"
#include "ui/core/core.h"
#include "views/view3d/camera_nav.h"
#include "views/view3d/cube_turn.h"
#include "views/view3d/edit/fade_tilt.h"
#include "views/view3d/edit/model_fit.h"
#include "views/view3d/edit/model_tabs.h"
#include "views/view3d/edit/tool_input.h"
#include "views/view3d/input.h"
#include "views/view3d/view3d_oracle.h"
#include "views/view3d/view_cube.h"

namespace torlen::test {

struct View3DRig {
  AppStateRef app;
  View3DFrame frame;
  int side = 0;

  // A 400 x 300 view at the window's top-left corner of a 400 x 300 window.
  explicit View3DRig(AppStateRef state, double w = 400, double h = 300) : app(std::move(state)) {
    UiDriver::get().setUp(static_cast<int>(w), static_cast<int>(h));
    app->ui = UiDriver::get().contextRef();
    app->renderer3d = std::make_shared<Renderer3DObject>();
    setViewSize(*app->renderer3d, w, h);
    app->mainWindow.viewRect = {0, 0, w, h};
    app->view.activeView = 1;
    frame.view = {0, 0, w, h};
    viewCubeTurn() = {};
  }
  ~View3DRig() { viewCubeTurn() = {}; }

  OrbitCamera& camera() { return app->renderer3d->camera; }

  void step(UiContext& ui) {
    AppState& a = *app;
    // The driver's frames are as long as their step: the wall clock keeps pace with the UI's.
    a.wallClock = ui.time;
    setViewSize(*a.renderer3d, frame.view.w, frame.view.h);
    const bool over = hovering(ui, frame.view) && ui.popupId == 0;
    a.view3D.pointerOver3D = over;
    const Vec2 at{ui.mouse.x - frame.view.x, ui.mouse.y - frame.view.y};
    wheelZoom3D(a, over, at.x, at.y);
    rotateGesture3D(a, over, at.x, at.y);
    stepViewCubeTurn(a);
    sculptBrush3D(a, frame);
    drawingToolHover3D(a, frame);
    const bool cubePress = viewCubePress3D(a, frame);
    modelTabInput3D(a, frame);
    fadeTiltInput3D(a, frame);
    pressDispatch3D(a, frame);
    dragStep3D(a, frame);
    textSelectionDrag3D(a, frame);
    keyboard3D(a, frame);
    drawViewCube(a, frame.view, over && !cubePress, side);
  }

  const UiPicture& run(const UiScript& script, int frames = 0) {
    return UiDriver::get().run(
        script, [&](UiContext& ui, int) { step(ui); }, frames);
  }
};

}  // namespace torlen::test
