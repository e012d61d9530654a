// The orientation cube on screen and its camera turn, in scripted real frames (Mesa's llvmpipe
// on the tests' Xvfb), 400 x 300; the UI clock runs 1/60 s a frame.
#include "views/view3d/cube_turn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/constants.h"
#include "document/stock.h"
#include "views/view3d/view3d_frames.h"

namespace torlen {
namespace {

using test::UiScript;
using test::View3DRig;

constexpr double kDeg = kPi / 180;

// The screen point of a cube-space point for the rig's camera.
Vec2 cubePoint(View3DRig& rig, const Vec3& p) {
  const UiRect square = viewCubeRect(*rig.app, rig.frame.view);
  const CameraBasis b = cameraBasis(rig.camera());
  const double k = square.w / 4;
  return {square.x + square.w / 2 + k * dot(b.right, p),
          square.y + square.h / 2 - k * dot(b.up, p)};
}

// Runs the script, then frames until the UI clock has passed the turn's end.
void runTurn(View3DRig& rig, const UiScript& script, const std::function<void()>& each = {}) {
  test::UiDriver::get().run(
      script,
      [&](UiContext& ui, int) {
        rig.step(ui);
        if (each) each();
      },
      script.frames() + 30);
}

TEST(ViewCubeOnScreen, HoveringTheTopFaceLightsItWithTheHandAndTooltip) {
  for (const int side : {0, 1}) {
    View3DRig rig(test::cameraApp(400, 300));
    JobSetup job = rig.app->doc->job;
    job.doubleSided = true;
    setJobSetup(*rig.app->doc, job);
    rig.side = side;
    rig.camera().yaw = -35 * kDeg;
    rig.camera().pitch = 35 * kDeg;
    const Vec2 centre = cubePoint(rig, {0, 0, 1});
    // Beside the face text, inside the face.
    const Vec2 probe = cubePoint(rig, {0.5, 0.5, 1});
    const test::UiPicture& picture =
        rig.run(UiScript{}.moveTo(centre.x, centre.y).next().moveTo(probe.x, probe.y).next());
    EXPECT_TRUE(picture.near(probe.x, probe.y, hexColor(0x4A91E8, 1)))
        << test::describe(picture.at(probe.x, probe.y));
    EXPECT_EQ(rig.app->ui->cursor, curHand);
    // The tooltip shows once the pointer has rested on the piece.
    rig.run(UiScript{}.moveTo(probe.x, probe.y).next().wait(0.5).next().next());
    EXPECT_EQ(rig.app->ui->tooltipShown, side == 0 ? "Look from the top (drag to orbit)"
                                                   : "Look from the bottom (drag to orbit)");
  }
}

TEST(ViewCubeTurn, TakesTheShortWayToBackInAThirdOfASecond) {
  View3DRig rig(test::cameraApp(400, 300));
  rig.camera().yaw = -170 * kDeg;
  rig.camera().pitch = 0.3;
  const Vec2 back = cubePoint(rig, {0, 1, 0});
  std::vector<double> yaws;
  runTurn(rig, UiScript{}.moveTo(back.x, back.y).click(back.x, back.y),
          [&] { yaws.push_back(rig.camera().yaw); });
  EXPECT_FALSE(viewCubeTurn().active);
  EXPECT_DOUBLE_EQ(rig.camera().yaw, -kPi);
  EXPECT_NEAR(rig.camera().pitch, 0, 1e-12);
  // Each step stays between the start and the end: 10 degrees, not 350.
  for (const double yaw : yaws) {
    EXPECT_LE(yaw, -170 * kDeg + 1e-12);
    EXPECT_GE(yaw, -kPi - 1e-12);
  }
}

TEST(ViewCubeTurn, KeepsTheStockCentreInPlaceAndLandsOnTop) {
  View3DRig rig(test::cameraApp(400, 300));
  frameMaterial(*rig.app, rig.camera());
  rig.camera().target = rig.camera().target + Vec3{40, -30, 10};
  const Vec3 centre = stockCentre(*rig.app);
  const JobSetup& job = rig.app->doc->job;
  EXPECT_NEAR(centre.z, (stockTopZ(job) + stockBottomZ(job)) / 2, 1e-12);
  const Vec2 start = projectToScreen(rig.camera(), centre);
  const Vec2 top = cubePoint(rig, {0, 0, 1});
  double worst = 0;
  runTurn(rig, UiScript{}.moveTo(top.x, top.y).click(top.x, top.y), [&] {
    const Vec2 now = projectToScreen(rig.camera(), centre);
    worst = std::max(worst, std::hypot(now.x - start.x, now.y - start.y));
  });
  EXPECT_LT(worst, 0.5);
  EXPECT_EQ(rig.camera().yaw, 0);
  EXPECT_DOUBLE_EQ(rig.camera().pitch, kPi / 2 - 0.001);
}

TEST(ViewCubeTurn, ADoubleClickAlsoFramesTheStockGeometrically) {
  View3DRig rig(test::cameraApp(400, 300));
  rig.camera().distance = 3000;
  const Vec2 front = cubePoint(rig, {0, -1, 0});
  UiScript script;
  script.moveTo(front.x, front.y).doubleClick(front.x, front.y);
  struct Sample {
    double yaw, distance;
  };
  std::vector<Sample> samples;
  runTurn(rig, script, [&] { samples.push_back({rig.camera().yaw, rig.camera().distance}); });
  OrbitCamera want = rig.camera();
  frameMaterial(*rig.app, want);
  EXPECT_NEAR(rig.camera().distance, want.distance, 1e-9);
  EXPECT_NEAR(rig.camera().target.x, want.target.x, 1e-9);
  EXPECT_NEAR(rig.camera().target.y, want.target.y, 1e-9);
  EXPECT_NEAR(rig.camera().target.z, want.target.z, 1e-9);
  EXPECT_EQ(rig.camera().yaw, 0);
  // From the second release on, the share of the turn done equals the share of the distance's
  // logarithm: the distance changes by the same factor as the angle eases.
  const ViewCubeTurn& turn = viewCubeTurn();
  const double y0 = turn.startYaw, y1 = turn.endYaw;
  const double d0 = turn.startDistance, d1 = turn.endDistance;
  ASSERT_GT(std::abs(y1 - y0), 0.1);
  int compared = 0;
  for (std::size_t i = 4; i < samples.size(); ++i) {
    const double e = (samples[i].yaw - y0) / (y1 - y0);
    EXPECT_NEAR(std::log(samples[i].distance / d0) / std::log(d1 / d0), e, 1e-9) << i;
    ++compared;
  }
  EXPECT_GT(compared, 15);
}

TEST(ViewCubeTurn, AReleaseTwoPixelsAwayIsAClickThreeOnlyOrbit) {
  for (const double away : {2.0, 3.0}) {
    View3DRig rig(test::cameraApp(400, 300));
    const Vec2 right = cubePoint(rig, {1, 0, 0});
    UiScript s;
    s.moveTo(right.x, right.y).press(right.x, right.y).next().moveTo(right.x + away, right.y);
    s.next().release(right.x + away, right.y);
    rig.run(s);
    EXPECT_EQ(viewCubeTurn().active, away < 3) << away;
    EXPECT_FALSE(rig.app->view3D.cubeClickPending);
    EXPECT_EQ(rig.app->pointer.viewDrag, 0);
  }
}

TEST(ViewCubeTurn, AWheelStepOrAPanDuringTheTurnStopsIt) {
  for (const bool wheel : {true, false}) {
    View3DRig rig(test::cameraApp(400, 300));
    const Vec2 right = cubePoint(rig, {1, 0, 0});
    UiScript s;
    s.moveTo(right.x, right.y).click(right.x, right.y).next(3);
    if (wheel)
      s.wheelAt(150, 150, 1).next();
    else
      s.moveTo(150, 150).press(150, 150, 3).next().moveTo(160, 150).next();
    rig.run(s);
    EXPECT_FALSE(viewCubeTurn().active) << wheel;
    const OrbitCamera stopped = rig.camera();
    rig.run(UiScript{}.moveTo(160, 150), 30);
    EXPECT_EQ(rig.camera().yaw, stopped.yaw) << wheel;
    EXPECT_GT(std::abs(rig.camera().yaw - kPi / 2), 0.1);
    if (wheel) {
      EXPECT_LT(rig.camera().distance, stopped.distance);  // the wheel's zoom goes on
    } else {
      EXPECT_EQ(rig.camera().target.x, stopped.target.x);
    }
  }
}

}  // namespace
}  // namespace torlen
