#include <gtest/gtest.h>

#include <cmath>

#include "commands/tools/pick/pick.h"
#include "simulation/scene/camera.h"

namespace torlen {
namespace {

// A pinhole camera at (0, -50, 10) looking along +y, focal length 100 px, centred on (100, 100):
// world points stand at z = 0, its distance of 100 mm puts the near limit 1 mm in front.
CameraMapping pinholeCamera() {
  CameraMapping c;
  c.eye = {0, -50, 10};
  c.forward = {0, 1, 0};
  c.distance = 100;
  c.z = 0;
  c.screenOrigin = {20, 30};
  c.pixelsPerUnit = 2;
  c.project = [eye = c.eye](Vec3 p) {
    const Vec3 v = p - eye;
    return Vec2{100 + 100 * v.x / v.y, 100 - 100 * v.z / v.y};
  };
  return c;
}

Vec2 pinholeScreen(Vec2 world) {
  const double depth = world.y + 50;
  return Vec2{20 + 100 + 100 * world.x / depth, 30 + 100 + 100 * 10 / depth};
}

TEST(ViewMapping, TwoDimensionalMappingSeesEverything) {
  ViewMapping m = newViewMapping([](Vec2 p) { return Vec2{p.x * 3, -p.y * 3}; }, 3);
  EXPECT_TRUE(isPointVisible(m, {1e9, -1e9}));
  const MappedSegment s = mapSegment(m, {1, 2}, {3, 4});
  EXPECT_TRUE(s.visible);
  EXPECT_EQ(s.a.x, 3);
  EXPECT_EQ(s.b.y, -12);
  EXPECT_FALSE(m.is3D);
  EXPECT_FALSE(m.pointerInView);
  const Vec2 e = screenDirection(m, {0, 0}, {0, 1});
  EXPECT_DOUBLE_EQ(e.y, -1);  // y up in the world is y down on the screen
  const Vec2 zero = screenDirection(m, {5, 5}, {0, 0});
  EXPECT_EQ(zero.x, 0);
  EXPECT_EQ(zero.y, 0);

  ViewMapping copy;
  copyViewMapping(copy, m);
  destroyViewMapping(m);
  EXPECT_FALSE(m.project);
  EXPECT_EQ(copy.project({1, 1}).x, 3);  // the copy keeps the closure alive
}

TEST(ViewMapping, PerspectiveSegmentsAreCutAtTheNearLimit) {
  EXPECT_DOUBLE_EQ(nearLimit3D(100), 1);
  EXPECT_DOUBLE_EQ(nearLimit3D(3), 0.1);
  const ViewMapping m = newCameraViewMapping(pinholeCamera());
  EXPECT_TRUE(m.is3D);
  EXPECT_FALSE(isPointVisible(m, {0, -49.5}));
  EXPECT_TRUE(isPointVisible(m, {0, -48.5}));

  // Both ends behind: neither drawn nor hit.
  EXPECT_FALSE(mapSegment(m, {-10, -60}, {10, -70}).visible);
  EXPECT_EQ(screenDirection(m, {0, -60}, {1, 0}).x, 0);

  // One end behind: it moves to the crossing with the near limit at y = -49.
  struct Case {
    Vec2 a, b, crossing;
  };
  const Case cases[] = {
      {{0, -100}, {0, 0}, {0, -49}},
      {{8, 30}, {-2, -70}, {-2 + 10 * (21.0 / 100), -49}},
  };
  for (const Case& c : cases) {
    const MappedSegment s = mapSegment(m, c.a, c.b);
    ASSERT_TRUE(s.visible);
    const bool aBehind = c.a.y < -49;
    const Vec2 cut = aBehind ? s.a : s.b;
    const Vec2 kept = aBehind ? s.b : s.a;
    const Vec2 expected = pinholeScreen(c.crossing);
    EXPECT_NEAR(cut.x, expected.x, 1e-9);
    EXPECT_NEAR(cut.y, expected.y, 1e-9);
    const Vec2 keptExpected = pinholeScreen(aBehind ? c.b : c.a);
    EXPECT_NEAR(kept.x, keptExpected.x, 1e-9);
    EXPECT_NEAR(kept.y, keptExpected.y, 1e-9);
  }
}

TEST(ViewMapping, OrthographicCameraSeesBehindItsEye) {
  CameraMapping c = pinholeCamera();
  c.orthographic = true;
  c.pixelsPerUnit = 0;
  const ViewMapping m = newCameraViewMapping(c);
  EXPECT_TRUE(isPointVisible(m, {0, -1000}));
  EXPECT_TRUE(mapSegment(m, {0, -100}, {0, -90}).visible);
  EXPECT_DOUBLE_EQ(m.pixelsPerUnit, 1e-6);
}

TEST(ViewMapping, AnOrbitCameraSeesOnlyBeyondItsNearLimit) {
  OrbitCamera camera;
  camera.width = 640;
  camera.height = 480;
  camera.aspect = 640.0 / 480.0;
  const Vec3 eye = cameraEye(camera);
  const ViewMapping m = newOrbitViewMapping(camera, {10, 20, 640, 480}, 0, 3);
  const Vec2 target{camera.target.x, camera.target.y};
  EXPECT_TRUE(isPointVisible(m, target));
  const Vec2 screen = m.project(target);
  const Vec2 direct = projectToScreen(camera, camera.target);
  EXPECT_NEAR(screen.x, direct.x + 10, 1e-9);
  EXPECT_NEAR(screen.y, direct.y + 20, 1e-9);
  // Mirrored through the eye's foot on the plane: a point behind the camera, 35 degrees above.
  const Vec2 passed{eye.x - (target.x - eye.x), eye.y - (target.y - eye.y)};
  EXPECT_FALSE(isPointVisible(m, passed));
  EXPECT_FALSE(mapSegment(m, passed, passed + Vec2{1, 1}).visible);
  EXPECT_TRUE(mapSegment(m, passed, target).visible);
}

}  // namespace
}  // namespace torlen
