// The drawing tools, Smart Cut and Fillet driven in the 3D view in scripted real frames (Mesa's
// llvmpipe on the tests' Xvfb, 400 x 300): the objects they make against the same tools driven
// in the 2D view, the presses that find no point on the stock top, and their overlays by pixel
// probes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/constants.h"
#include "commands/objects.h"
#include "commands/tools/draw/draw.h"
#include "document/stock.h"
#include "document/undo.h"
#include "support/undo_table.h"
#include "views/view2d/frame.h"
#include "views/view2d/view2d_frames.h"
#include "views/view3d/camera_nav.h"
#include "views/view3d/mapping.h"
#include "views/view3d/view3d_frames.h"

namespace torlen {
namespace {

// The X server and window come from the program's UiDriverEnvironment.

using test::UiScript;
using test::View3DRig;

Vec2 onTop(AppState& app, Vec2 p) {
  return projectToScreen(app.renderer3d->camera, {p.x, p.y, stockTopZ(app.doc->job)});
}

// The 2D view of view2d_frames.h: world (x, y) in the middle of pixel (170 + x, 320 - y).
Vec2 on2D(Vec2 p) { return {170.5 + p.x, 320.5 - p.y}; }

// A press at a, moves in steps to b, the release at b.
UiScript dragScript(Vec2 a, Vec2 b, int steps = 4) {
  UiScript s;
  s.moveTo(a.x, a.y).next().press(a.x, a.y).next();
  for (int i = 1; i <= steps; ++i)
    s.moveTo(a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps).next();
  s.release(b.x, b.y).next().next();
  return s;
}

// Three clicks apart in time (no double click), then Enter.
UiScript clicksThenEnter(const std::vector<Vec2>& points) {
  UiScript s;
  for (Vec2 p : points) s.moveTo(p.x, p.y).next().click(p.x, p.y).next().wait(0.5).next();
  s.keyPress(keyEnter).next().next();
  return s;
}

// Equal JSON within tol for numbers, leaving out the "id" and "uid" keys.
void expectSameJson(const nlohmann::json& a, const nlohmann::json& b, const std::string& at) {
  if (a.is_number() && b.is_number()) {
    EXPECT_NEAR(a.get<double>(), b.get<double>(), 1e-6) << at;
    return;
  }
  ASSERT_EQ(a.type(), b.type()) << at;
  if (a.is_object()) {
    for (auto it = a.begin(); it != a.end(); ++it) {
      if (it.key() == "id" || it.key() == "uid") continue;
      ASSERT_TRUE(b.contains(it.key())) << at << "/" << it.key();
      expectSameJson(it.value(), b[it.key()], at + "/" + it.key());
    }
    EXPECT_EQ(a.size(), b.size()) << at;
  } else if (a.is_array()) {
    ASSERT_EQ(a.size(), b.size()) << at;
    for (std::size_t i = 0; i < a.size(); ++i)
      expectSameJson(a[i], b[i], at + "/" + std::to_string(i));
  } else {
    EXPECT_EQ(a, b) << at;
  }
}

// The same tool sessions between the same work points, through a view's pointer mapping: a
// Rectangle drag, a three-click Polyline, a Bezier with one pulled handle and a Freehand stroke.
void drawSessions(AppState& app, const std::function<Vec2(Vec2)>& screen,
                  const std::function<void(const UiScript&)>& run) {
  app.settings.snapGrid = false;
  app.settings.snapObjects = false;
  app.view.drawTool = dtRectangle;
  run(dragScript(screen({20.3, 30.2}), screen({80.1, 69.8})));
  app.view.drawTool = dtPolyline;
  run(clicksThenEnter({screen({100.2, 20.1}), screen({160.4, 40.3}), screen({130.1, 90.2})}));
  app.view.drawTool = dtBezier;
  UiScript bezier;
  const Vec2 b0 = screen({30.5, 120.5}), b1 = screen({80.25, 150.75}), pull = screen({95, 170});
  bezier.moveTo(b0.x, b0.y).next().click(b0.x, b0.y).next().wait(0.5).next();
  bezier.moveTo(b1.x, b1.y).next().press(b1.x, b1.y).next();
  for (int i = 1; i <= 3; ++i)
    bezier.moveTo(b1.x + (pull.x - b1.x) * i / 3, b1.y + (pull.y - b1.y) * i / 3).next();
  bezier.release(pull.x, pull.y).next().wait(0.5).next();
  const Vec2 b2 = screen({140.5, 120.25});
  bezier.moveTo(b2.x, b2.y).next().click(b2.x, b2.y).next().wait(0.5).next();
  bezier.keyPress(keyEnter).next().next();
  run(bezier);
  app.view.drawTool = dtFreehand;
  UiScript stroke;
  const Vec2 f0 = screen({200, 60});
  stroke.moveTo(f0.x, f0.y).next().press(f0.x, f0.y).next();
  for (int i = 1; i <= 24; ++i) {
    const double t = i / 24.0;
    const Vec2 p = screen({200 + 70 * t, 60 + 30 * std::sin(3.2 * t)});
    stroke.moveTo(p.x, p.y).next();
  }
  const Vec2 f1 = screen({270, 60 + 30 * std::sin(3.2)});
  stroke.release(f1.x, f1.y).next().next();
  run(stroke);
}

// The four sessions seen from straight above in the 3D view, at one pixel a millimetre, make what
// they make in the 2D view: the project JSON of the objects agrees within 1e-6 mm.
TEST(View3DDrawingTools, MakeTheSameObjectsAsThe2DView) {
  nlohmann::json made3D;
  {
    View3DRig rig(test::cameraApp(400, 300));
    AppState& app = *rig.app;
    OrbitCamera& camera = rig.camera();
    setViewByName(camera, "top");
    camera.orthographic = 1;
    frameMaterial(app, camera);
    const Vec3 centre{150, 100, stockTopZ(app.doc->job)};
    camera.distance *= pixelsPerMmAt3D(camera, centre);
    setViewSize(*app.renderer3d, 400, 300);
    ASSERT_NEAR(pixelsPerMmAt3D(camera, centre), 1, 1e-9);
    drawSessions(
        app, [&app](Vec2 p) { return onTop(app, p); }, [&rig](const UiScript& s) { rig.run(s); });
    EXPECT_EQ(app.pointer.viewDrag, 0);
    EXPECT_EQ(app.doc->undoSteps.size(), 4u) << "one step a vector";
    made3D = documentToJson(*app.doc)["objects"];
  }
  AppStateRef app2D = test::viewState(test::UiDriver::get());
  AppState& app = *app2D;
  JobSetup job = app.doc->job;
  job.width = 300;
  job.height = 200;
  job.thickness = 18;
  setJobSetup(*app.doc, job);
  // The shell's shortcuts take the 2D view's Enter.
  drawSessions(app, on2D, [&app](const UiScript& s) {
    test::UiDriver::get().run(s, [&](UiContext&, int) {
      drawView2D(app);
      handleDrawingKeys(app);
    });
  });
  const nlohmann::json made2D = documentToJson(*app.doc)["objects"];
  ASSERT_EQ(made2D.size(), 4u);
  expectSameJson(made3D, made2D, "objects");
  dropAppState(app2D);
}

// Looking level with the stock top, or above the horizon, the pointer has no point on it: a
// drawing-tool press does nothing and starts no drag.
TEST(View3DDrawingTools, APressWithoutAStockTopPointDoesNothing) {
  View3DRig rig(test::cameraApp(400, 300));
  AppState& app = *rig.app;
  OrbitCamera& camera = rig.camera();
  for (const double pitch : {0.0, 5 * kPi / 180}) {
    camera.pitch = pitch;
    camera.target = {150, 100, stockTopZ(app.doc->job)};
    const double y = pitch == 0 ? 150 : 5;
    for (DrawTool tool : {dtRectangle, dtPolyline, dtFreehand, dtSmartCut, dtFillet, dtText}) {
      app.view.drawTool = tool;
      UiScript s;
      s.moveTo(200, y).next().press(200, y).next().moveTo(220, y).next();
      rig.run(s);
      EXPECT_EQ(app.pointer.viewDrag, 0) << int(tool);
      UiScript up;
      up.release(220, y).next();
      rig.run(up);
      EXPECT_TRUE(app.hover.drawPoints.empty()) << int(tool);
    }
  }
  EXPECT_TRUE(app.doc->objects.empty());
  EXPECT_TRUE(app.doc->undoSteps.empty());
}

// A square seen from above at a slant.
DocObjectPtr addSquare(AppState& app) {
  DocObjectPtr o = test::undoTablePath({{100, 60}, {140, 60}, {140, 100}, {100, 100}}, true);
  addObject(*app.doc, o);
  return o;
}

TEST(View3DDrawingTools, AFilletClickFilletsAtOnceAndStartsNoDrag) {
  View3DRig rig(test::cameraApp(400, 300));
  AppState& app = *rig.app;
  rig.camera().pitch = 1.1;
  frameMaterial(app, rig.camera());
  const DocObjectPtr square = addSquare(app);
  app.view.drawTool = dtFillet;
  const Vec2 at = onTop(app, {140, 100});
  UiScript s;
  s.moveTo(at.x, at.y).next().press(at.x, at.y).next();
  rig.run(s);
  EXPECT_EQ(app.pointer.viewDrag, 0);
  EXPECT_EQ(app.doc->undoSteps.size(), 1u);
  EXPECT_GT(square->path.verts.size(), 4u) << "the corner became an arc";
  UiScript up;
  up.moveTo(at.x + 30, at.y).next().release(at.x + 30, at.y).next();
  rig.run(up);
  EXPECT_EQ(app.doc->undoSteps.size(), 1u);
}

// The section a Smart Cut would take out shows in red under the pointer and stays while its
// drag runs, even out of the view.
TEST(View3DDrawingTools, ASmartCutPreviewStaysWhileItsDragLeavesTheView) {
  View3DRig rig(test::cameraApp(400, 300), 300, 300);
  AppState& app = *rig.app;
  rig.camera().pitch = 1.1;
  frameMaterial(app, rig.camera());
  addSquare(app);
  addObject(*app.doc, test::undoTablePath({{120, 40}, {120, 120}}, false));
  app.view.drawTool = dtSmartCut;
  const Vec2 at = onTop(app, {100, 80});
  UiScript s;
  s.moveTo(at.x, at.y).next().next().press(at.x, at.y).next().moveTo(at.x - 20, at.y).next();
  s.moveTo(360, at.y).next().moveTo(380, at.y).next();
  const test::UiPicture& pic = rig.run(s);
  EXPECT_EQ(app.pointer.viewDrag, dkSmartCut);
  EXPECT_FALSE(app.view3D.pointerOver3D);
  const Color red = hexColor(0xE53935, 1);
  EXPECT_GT(pic.count(red, {0, 0, 300, 300}, 30), 20);
  UiScript up;
  up.release(380, at.y).next();
  rig.run(up);
  EXPECT_EQ(app.pointer.viewDrag, 0);
}

// With one Polyline point and Shift, the rubber band runs along a 45-degree guide drawn strongly;
// the other three guides are faint.
TEST(View3DDrawingTools, TheGuideThePolylineFollowsStandsOut) {
  View3DRig rig(test::cameraApp(400, 300));
  AppState& app = *rig.app;
  OrbitCamera& camera = rig.camera();
  setViewByName(camera, "top");
  camera.orthographic = 1;
  frameMaterial(app, camera);
  app.settings.snapObjects = false;
  app.settings.snapGrid = false;
  app.view.drawTool = dtPolyline;
  app.hover.drawPoints = {{150, 100}};
  const Vec2 at = onTop(app, {190, 139});  // near the 45-degree line
  UiScript s;
  InputEvent shift = test::key(ieKeyDown, keyShift, keyModShift);
  s.add(shift).next();
  InputEvent m = test::move(at.x, at.y);
  m.mods = keyModShift;
  s.add(m).next().next();
  const test::UiPicture& pic = rig.run(s);
  ASSERT_TRUE(app.constraintGuide.shown);
  const double pinkR = 0xFF / 255.0, pinkG = 0x2D / 255.0, pinkB = 0x95 / 255.0;
  const Color strong = rgba(pinkR, pinkG, pinkB, 1);
  // Along the guides, well away from the point and the rubber band: 45 degrees at (x, y) =
  // (110, 60) and beyond, the others at 90 (150, 40), 0 (80, 100) and 135 (190, 60).
  const auto strongNear = [&](Vec2 w) {
    const Vec2 p = onTop(app, w);
    return pic.count(strong, {p.x - 6, p.y - 6, 13, 13}, 40);
  };
  EXPECT_GT(strongNear({110, 60}) + strongNear({100, 50}), 0);
  EXPECT_EQ(strongNear({150, 40}) + strongNear({80, 100}) + strongNear({190, 60}), 0);
}

// Freehand considers the snap marker in every frame: a green ring on a snapped object point,
// never with both snap settings off.
TEST(View3DDrawingTools, TheSnapMarkerShowsOnASnappedPointUnlessSnappingIsOff) {
  View3DRig rig(test::cameraApp(400, 300));
  AppState& app = *rig.app;
  rig.camera().pitch = 1.1;
  frameMaterial(app, rig.camera());
  addSquare(app);
  app.view.drawTool = dtFreehand;
  app.settings.snapObjects = true;
  app.settings.snapGrid = false;
  const Vec2 corner = onTop(app, {140, 100});
  const Color green = hexColor(0x2FA84B, 1);
  const UiRect around{corner.x - 8, corner.y - 8, 17, 17};
  UiScript s;
  s.moveTo(corner.x + 2, corner.y + 1).next().next();
  EXPECT_GT(rig.run(s).count(green, around, 40), 4);
  app.settings.snapObjects = false;
  EXPECT_EQ(rig.run(s).count(green, around, 40), 0);
}

// The caret of a text placed in the 3D view blinks, one second a period, while the canvas text
// editor holds the keyboard focus, and stays on while another widget holds it.
TEST(View3DDrawingTools, TheCaretBlinksOnlyWhileTheCanvasEditorHasTheFocus) {
  View3DRig rig(test::cameraApp(400, 300));
  AppState& app = *rig.app;
  OrbitCamera& camera = rig.camera();
  setViewByName(camera, "top");
  camera.orthographic = 1;
  frameMaterial(app, camera);
  app.settings.snapObjects = false;
  app.settings.snapGrid = false;
  app.view.drawTool = dtText;
  app.dock.activeFeature = fkText;
  const Vec2 at = onTop(app, {150, 100});
  UiScript click;
  click.moveTo(at.x, at.y).next().click(at.x, at.y).next().moveTo(10, 10).next();
  rig.run(click);
  ASSERT_TRUE(app.textEditing.newTextPending || app.textEditing.textEditId != 0);
  const Color ink = test::UiDriver::get().ctx().theme.textColor;
  // Pixels of the caret's colour in a box round the click, at a UI clock of t with the focus.
  const auto caretPixels = [&](double t, std::uint64_t focus) {
    const test::UiPicture& pic =
        test::UiDriver::get().run(UiScript{}.moveTo(10, 10), [&](UiContext& ui, int) {
          ui.time = t;
          ui.focusId = focus;
          rig.step(ui);
        });
    return pic.count(ink, {at.x - 20, at.y - 40, 40, 60}, 40);
  };
  const int on = caretPixels(0.25, kTextEditorFocusId);
  EXPECT_GT(on, 4);
  EXPECT_EQ(caretPixels(0.75, kTextEditorFocusId), 0);
  EXPECT_EQ(caretPixels(1.25, kTextEditorFocusId), on);
  EXPECT_EQ(caretPixels(0.75, 77), on) << "steady while a form field has the focus";
}

}  // namespace
}  // namespace torlen
