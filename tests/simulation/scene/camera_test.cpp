// Oracle: numpy (camera_oracle.py) evaluates the camera in float64 from the same values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/constants.h"
#include "geometry/core/core.h"
#include "simulation/scene/scene.h"
#include "support/byte_fixtures.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// Tests the orbit camera in two ways. Random cameras are written to a text file, evaluated by a
// numpy script in one run, and compared row by row with tolerances that follow float32 rounding.
// The other tests use values worked out by hand, or properties such as a pivot that stays at its
// place on the screen and a box that touches its margin; where float32 matrices would be too
// coarse for these, positions come from exactScreen. Seeds are fixed, so a failing case number
// means the same camera on each run with the same library.
constexpr double kFloat32Eps = 1.1920928955078125e-7;

// A tolerance of 0 asks for equal values, which some callers use for results that must not change
// at all.
void expectVec(const Vec3& got, const Vec3& want, double tolerance, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// The camera's own float64 screen position of p, from its basis (no float32 matrix).
Vec2 exactScreen(const OrbitCamera& c, const Vec3& p) {
  CameraBasis b = cameraBasis(c);
  // The point is taken relative to the eye and split along the camera's axes. scale is half the
  // height of the view at the point's depth, constant for an orthographic camera; dividing by it
  // gives -1 to 1 up the view, and y is subtracted because screen rows count downwards. A
  // perspective point must lie in front of the eye.
  Vec3 q = p - cameraEye(c);
  double t = std::tan(c.fieldOfView / 2);
  double scale = c.orthographic ? c.distance * t : dot(q, b.forward) * t;
  return {c.width / 2 + dot(q, b.right) / scale / c.aspect * c.width / 2,
          c.height / 2 - dot(q, b.up) / scale * c.height / 2};
}

// Seeded uniform numbers in [lo, hi).
struct Uniform {
  explicit Uniform(unsigned seed) : rng(seed) {}
  // The numbers depend on how many were drawn before, so an added or moved draw changes every case
  // after it.
  double operator()(double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
  }
  std::mt19937_64 rng;
};

// A camera near the origin looking from an ordinary angle at an ordinary distance.
OrbitCamera ordinaryCamera(Uniform& uniform, bool orthographic, double width, double height) {
  OrbitCamera c;
  c.target = {uniform(-100, 100), uniform(-100, 100), uniform(-20, 20)};
  c.yaw = uniform(-4, 4);
  // 1.5 stays short of a quarter turn, 1.5708, so these cameras are never upside down.
  c.pitch = uniform(-1.5, 1.5);
  c.orthographic = orthographic;
  c.distance = uniform(50, 2000);
  // setViewSize also writes the view-projection matrix. It isn't needed here, as the tests work it
  // out from the camera.
  Mat4 unused;
  setViewSize(c, unused, width, height);
  return c;
}

struct RandomCase {
  OrbitCamera camera;
  // point is for the projection, a and b are the ends of a segment; sx, sy and depth are the
  // screen position to turn back into space.
  Vec3 point, a, b;
  double sx = 0, sy = 0, depth = 0;
};

std::vector<RandomCase> randomCases(int count) {
  Uniform uniform(14102);
  std::vector<RandomCase> cases;
  for (int i = 0; i < count; ++i) {
    RandomCase k;
    OrbitCamera& c = k.camera;
    c.target = {uniform(-500, 500), uniform(-500, 500), uniform(-100, 100)};
    // Even in the exponent, from 0.001 to 1000000, so small and large distances are equally well
    // covered.
    c.distance = std::pow(10.0, uniform(-3, 6));
    c.yaw = uniform(-7, 7);
    // Pitches up to and past vertical, some within 1e-4 of it.
    c.pitch = i % 5 == 0 ? (i % 2 ? 1 : -1) * (kPi / 2 + uniform(-2e-4, 2e-4)) : uniform(-2.5, 2.5);
    c.orthographic = i % 2;
    c.fieldOfView = uniform(0.2, 2.4);
    Mat4 unused;
    setViewSize(c, unused, std::floor(uniform(1, 2000)), std::floor(uniform(1, 1500)));
    // The points grow with the distance. At half a distance per axis, point is at most 0.87
    // distances from the target and so in front of the eye; a and b reach twice the distance per
    // axis, which puts some ends behind the eye to exercise the clipping.
    double r = c.distance;
    k.point = c.target + Vec3{uniform(-r, r), uniform(-r, r), uniform(-r, r)} * 0.5;
    k.a = c.target + Vec3{uniform(-r, r), uniform(-r, r), uniform(-r, r)} * 2;
    k.b = c.target + Vec3{uniform(-r, r), uniform(-r, r), uniform(-r, r)} * 2;
    k.sx = uniform(0, c.width);
    k.sy = uniform(0, c.height);
    k.depth = uniform(0, 1);
    cases.push_back(k);
  }
  return cases;
}

std::vector<std::vector<double>> numpyReference(const std::vector<RandomCase>& cases) {
  std::string text;
  char line[1024];
  for (const RandomCase& k : cases) {
    const OrbitCamera& c = k.camera;
    // One line of 22 numbers for each camera, in the order the script reads them. 17 significant
    // digits bring a double back exactly, so both sides start from the same values.
    std::snprintf(line, sizeof line,
                  "%.17g %.17g %.17g %.17g %.17g %.17g %d %.17g %.17g %.17g %.17g %.17g %.17g "
                  "%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n",
                  c.target.x, c.target.y, c.target.z, c.distance, c.yaw, c.pitch, c.orthographic,
                  c.fieldOfView, c.width, c.height, k.point.x, k.point.y, k.point.z, k.sx, k.sy,
                  k.depth, k.a.x, k.a.y, k.a.z, k.b.x, k.b.y, k.b.z);
    text += line;
  }
  test::TempDir dir;
  test::writeFile(dir / "cameras.txt", test::bytesOf(text));
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  std::string script =
      std::string(source ? source : ".") + "/tests/simulation/scene/camera_oracle.py";
  std::istringstream out(test::runOrFail(std::string(test::kSystemPython) + " " +
                                         test::shellQuote(script) + " " +
                                         test::shellQuote((dir / "cameras.txt").string())));
  std::vector<std::vector<double>> rows;
  std::string row;
  // Each output line becomes a row, whatever its length; the calling test checks the number of
  // rows and their sizes.
  while (std::getline(out, row)) {
    std::istringstream values(row);
    rows.emplace_back();
    double v = 0;
    while (values >> v) rows.back().push_back(v);
  }
  return rows;
}

double maxAbs(const double* m) {
  double r = 0;
  for (int i = 0; i < 16; ++i) r = std::max(r, std::abs(m[i]));
  return r;
}

// Each float32 entry within a few roundings of the float64 one; bound[i] is the sum of the
// magnitudes that went into the entry (the entry itself for a matrix built directly).
void expectMatrix(const Mat4& got, const double* want, const double* bound, double scale,
                  const std::string& what) {
  for (int i = 0; i < 16; ++i) {
    // The second term is a floor for entries that are zero or nearly so, where a tolerance
    // relative to the entry would leave no room for rounding. For a bound of 100 the first term is
    // about 3.6e-5.
    double tolerance = 3 * kFloat32Eps * std::abs(bound[i]) + 1e-12 * scale;
    EXPECT_NEAR(got.m[i], want[i], tolerance) << what << " element " << i;
  }
}

TEST(OrbitCamera, AgreesWithNumpyOnRandomCameras) {
  std::vector<RandomCase> cases = randomCases(2000);
  std::vector<std::vector<double>> rows = numpyReference(cases);
  // Rows are matched to cameras by index, so one missing line would shift all that follow.
  ASSERT_EQ(rows.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const OrbitCamera& c = cases[i].camera;
    const RandomCase& k = cases[i];
    const std::vector<double>& r = rows[i];
    // The row's layout: 15 numbers for the eye, the up vector and the basis; 64 for the view,
    // projection and combined matrices and the bounds of the last; 4 for the screen position with
    // its tolerances; 3 for the unprojected point; 6 for the ray; 1 for the pixels per unit; 9 for
    // the segment; 1 for the conditioning. v moves along it block by block.
    ASSERT_EQ(r.size(), 15u + 64 + 4 + 3 + 6 + 1 + 9 + 1) << i;
    std::string what = "camera " + std::to_string(i);
    const double* v = r.data();
    double lengthScale = c.distance + length(c.target);
    expectVec(cameraEye(c), {v[0], v[1], v[2]}, 1e-13 * lengthScale, what + " eye");
    expectVec(cameraUp(c), {v[3], v[4], v[5]}, 1e-15, what + " up");
    CameraBasis b = cameraBasis(c);
    expectVec(b.right, {v[6], v[7], v[8]}, 1e-12, what + " right");
    expectVec(b.up, {v[9], v[10], v[11]}, 1e-12, what + " basis up");
    expectVec(b.forward, {v[12], v[13], v[14]}, 1e-12, what + " forward");
    v += 15;
    expectMatrix(viewMatrix(c), v, v, maxAbs(v), what + " view");
    expectMatrix(projectionMatrix(c), v + 16, v + 16, maxAbs(v + 16), what + " projection");
    // Terms of the product can cancel, so a small entry may carry the rounding of large ones. The
    // bound is therefore the block of summed magnitudes at v + 48, not the entry itself.
    expectMatrix(viewProjection(c), v + 32, v + 48, maxAbs(v + 48), what + " view-projection");
    v += 64;

    // Screen positions within float32 rounding of the matrix: the tolerance follows the
    // magnitudes that meet in the clip coordinates.
    Vec2 s = projectToScreen(c, k.point);
    EXPECT_NEAR(s.x, v[0], 1e-6 * std::abs(v[0]) + v[2]) << what << " screen x";
    EXPECT_NEAR(s.y, v[1], 1e-6 * std::abs(v[1]) + v[3]) << what << " screen y";
    v += 4;

    // The float32 inverse loses what the conditioning of the matrix costs.
    double conditioning = r.back();
    // Measured by the camera's distance, its target and the point itself, because a far away
    // result loses more in absolute terms.
    double unprojectScale = lengthScale + std::abs(v[0]) + std::abs(v[1]) + std::abs(v[2]);
    // With a conditioning of 1000 the relative part is 1e-6 + 2.4e-4.
    double unprojectTolerance = (1e-6 + 2 * kFloat32Eps * conditioning) * unprojectScale;
    expectVec(unprojectPoint(c, k.sx, k.sy, k.depth), {v[0], v[1], v[2]}, unprojectTolerance,
              what + " unproject");
    Ray ray = screenRay(c, k.sx, k.sy);
    expectVec(ray.origin, {v[3], v[4], v[5]}, unprojectTolerance, what + " ray origin");
    expectVec(ray.direction, {v[6], v[7], v[8]}, 1e-6 + 3 * kFloat32Eps * conditioning,
              what + " ray direction");
    v += 9;
    // Much tighter than the checks above, since no float32 matrix takes part in this value.
    EXPECT_NEAR(pixelsPerUnitAt(c, k.point), v[0], 1e-9 * std::abs(v[0])) << what << " ppu";
    v += 1;
    ScreenSegment seg = projectSegment(c, k.a, k.b);
    EXPECT_EQ(seg.visible, v[0]) << what << " segment";
    // An invisible segment has no end points worth comparing. The last four numbers of the block
    // are the tolerances of the four coordinates.
    if (seg.visible && v[0]) {
      EXPECT_NEAR(seg.first.x, v[1], 1e-6 * std::abs(v[1]) + v[5]) << what;
      EXPECT_NEAR(seg.first.y, v[2], 1e-6 * std::abs(v[2]) + v[6]) << what;
      EXPECT_NEAR(seg.second.x, v[3], 1e-6 * std::abs(v[3]) + v[7]) << what;
      EXPECT_NEAR(seg.second.y, v[4], 1e-6 * std::abs(v[4]) + v[8]) << what;
    }
    if (HasFailure()) return;  // one failing camera is enough to read
  }
}

TEST(OrbitCamera, DefaultsAndNamedViews) {
  OrbitCamera c;
  // The length of this vector is 300, the default distance.
  expectVec(cameraEye(c), {-140.96, -201.31, 172.07}, 0.01, "default eye");
  expectVec(c.lightDirection, normalisedOrZero({0.4, 0.5, 0.75}), 1e-16, "light");

  c.distance = 100;
  setViewByName(c, "front");
  // A pitch of 0.001 at a distance of 100 lifts the eye by 0.1.
  expectVec(cameraEye(c), {0, -100, 0.1}, 1e-4, "front eye");
  CameraBasis b = cameraBasis(c);
  expectVec(b.right, {1, 0, 0}, 1e-12, "front right");
  expectVec(b.up, {0, 0.001, 1}, 1e-6, "front up");

  // The top and bottom pitches stop 0.001 short of a quarter turn, and the level views are raised
  // by 0.001. The iso view uses 35 degrees for both angles.
  struct View {
    const char* name;
    double yaw, pitch;
  } views[] = {{"top", 0, 1.5697963267948967},
               {"iso", -0.6108652381980153, 0.6108652381980153},
               {"front", 0, 0.001},
               {"right", kPi / 2, 0.001},
               {"back", kPi, 0.001},
               {"left", -kPi / 2, 0.001},
               {"bottom", 0, -1.5697963267948967}};
  for (const View& v : views) {
    // A value that no view uses, so that a view which left an angle alone would be noticed.
    c.yaw = 9;
    c.pitch = 9;
    setViewByName(c, v.name);
    EXPECT_EQ(c.yaw, v.yaw) << v.name;
    EXPECT_EQ(c.pitch, v.pitch) << v.name;
    expectVec(cameraUp(c), {0, 0, 1}, 0, v.name);
  }
  // Names are matched exactly and with their case; whatever is not known ends up as the bottom
  // view.
  for (const char* other : {"Top", "", "isometric"}) {
    setViewByName(c, other);
    EXPECT_EQ(c.yaw, 0) << other;
    EXPECT_EQ(c.pitch, -1.5697963267948967) << other;
  }
}

TEST(OrbitCamera, ViewSizeZoomAndPitchLimits) {
  OrbitCamera c;
  Mat4 viewProj;
  // A height of 0 counts as 1, so the aspect is 640 / 1 and not a division by zero.
  setViewSize(c, viewProj, 640, 0);
  EXPECT_EQ(c.aspect, 640);
  // setViewSize has to refresh the matrix together with the size; a stale one would draw with the
  // old shape.
  EXPECT_EQ(viewProj.m, viewProjection(c).m);
  EXPECT_NE(viewProj.m[0], 0);
  setViewSize(c, viewProj, 640, 480);
  EXPECT_DOUBLE_EQ(c.aspect, 640.0 / 480.0);

  // The factor multiplies the distance, which is then held between 1 and 100000.
  zoomCamera(c, 0);
  EXPECT_EQ(c.distance, 1);
  zoomCamera(c, 1e30);
  EXPECT_EQ(c.distance, 100000);
  // The near plane lies at a hundredth of the distance but not below 0.1: 100000 gives 1000, while
  // 5 would give 0.05 and gets 0.1. NaN also ends at 0.1.
  EXPECT_EQ(nearPlane(c), 1000);
  c.distance = 5;
  EXPECT_EQ(nearPlane(c), 0.1);
  c.distance = std::nan("");
  EXPECT_EQ(nearPlane(c), 0.1);

  c = OrbitCamera{};
  c.pitch = 1.9;
  // 10 pixels turn the camera by 0.1, and the free orbit may go past the vertical: 1.9 becomes
  // 2.0.
  orbitCameraFree(c, 0, 10);
  EXPECT_DOUBLE_EQ(c.pitch, 2.0);
  double yaw = c.yaw;
  // Past the vertical, half a turn of yaw and a pitch of pi - 2.0 = 1.14 put the eye at the same
  // place with the camera upright again.
  normalizePitch(c);
  EXPECT_NEAR(c.yaw, wrapAngle(yaw + kPi), 1e-15);
  EXPECT_NEAR(c.pitch, kPi - 2.0, 1e-15);
  // Just below a quarter turn, 1.5708, yet within the 0.001 kept free, so it is pulled back to the
  // limit.
  c.pitch = 1.5707;
  normalizePitch(c);
  EXPECT_EQ(c.pitch, 1.5697963267948967);
  // 1000 pixels would be 10 radians of pitch; this orbit stops 0.01 short of the vertical, a
  // little earlier than normalizePitch does.
  orbitCameraClamped(c, 100, 1000);
  EXPECT_EQ(c.pitch, 1.5607963267948965);
  EXPECT_NEAR(c.yaw, wrapAngle(yaw + kPi) + 1.0, 1e-15);  // not wrapped
  orbitCameraClamped(c, 0, -1000);
  EXPECT_EQ(c.pitch, -1.5607963267948965);

  // Both ends of the range, pi and -pi, stay as they are. 13 needs two full turns taken off.
  struct {
    double angle, wrapped;
  } wraps[] = {
      {0, 0},           {kPi, kPi},        {-kPi, -kPi},      {4, 4 - 2 * kPi}, {-4, 2 * kPi - 4},
      {7, 7 - 2 * kPi}, {-7, 2 * kPi - 7}, {13, 13 - 4 * kPi}};
  for (auto w : wraps) EXPECT_NEAR(wrapAngle(w.angle), w.wrapped, 1e-14) << w.angle;
}

TEST(OrbitCamera, RaysAndSegments) {
  OrbitCamera c;
  c.distance = 200;
  setViewByName(c, "top");
  Mat4 viewProj;
  setViewSize(c, viewProj, 800, 600);
  Ray ray = screenRay(c, 400, 300);
  // The top view is tilted by 0.001, which shows up as the small y of the centre ray.
  expectVec(ray.direction, {0, 0.001, -1}, 1e-5, "top view centre ray");
  expectVec(rayAtHeight(ray.origin, ray.direction, 0), {0, 0, 0}, 1e-2, "ray hits the target");
  // A ray that rises by 1e-10 counts as level: x and y stay and the height is simply set, instead
  // of running off to a far crossing.
  expectVec(rayAtHeight({1, 2, 3}, {1, 0, 1e-10}, 7), {1, 2, 7}, 0, "level ray");
  // From height 3 down to 1 at -2 a step takes one step, which moves x and y by 1.
  expectVec(rayAtHeight({1, 2, 3}, {1, 1, -2}, 1), {2, 3, 1}, 1e-15, "sloped ray");
  Vec2 right = projectToScreen(c, {10, 0, 0});
  Vec2 up = projectToScreen(c, {0, 10, 0});
  EXPECT_GT(right.x, 400);  // +X to the right
  EXPECT_LT(up.y, 300);     // +Y up the screen

  c.orthographic = 1;
  Ray a = screenRay(c, 10, 20);
  Ray b = screenRay(c, 700, 500);
  expectVec(a.direction, b.direction, 1e-6, "orthographic rays are parallel");
  // One unit below the eye is nearer than the perspective near plane, 200 / 100 = 2. It still
  // counts as in front, because the orthographic near plane lies behind the eye.
  EXPECT_TRUE(inFrontOfNear(c, cameraEye(c) - Vec3{0, 0, 1}));

  c = OrbitCamera{};
  setViewSize(c, viewProj, 800, 600);
  Vec3 eye = cameraEye(c);
  CameraBasis basis = cameraBasis(c);
  Vec3 behind = eye - basis.forward * 10;
  Vec3 ahead = c.target;
  // Both ends lie behind the near plane, so nothing is left to draw.
  EXPECT_FALSE(projectSegment(c, behind, behind - basis.right * 5).visible);
  EXPECT_FALSE(inFrontOfNear(c, behind));
  EXPECT_TRUE(inFrontOfNear(c, ahead));
  // Crossing the near plane: the end behind it becomes the crossing point, either way round.
  Vec3 far = ahead + basis.right * 50;
  Vec3 near = behind + basis.right * -10;
  // Depth changes evenly along the segment, so the crossing is found by its share of the depth.
  // With depths of -10 and 300 and the plane at 3, the share is 13 / 310.
  Vec3 hit = near + (far - near) * ((viewDepth(c, near) - nearPlane(c)) /
                                    (viewDepth(c, near) - viewDepth(c, far)));
  EXPECT_NEAR(viewDepth(c, hit), nearPlane(c), 1e-9);
  ScreenSegment s1 = projectSegment(c, near, far);
  ScreenSegment s2 = projectSegment(c, far, near);
  ASSERT_TRUE(s1.visible && s2.visible);
  Vec2 hitScreen = projectToScreen(c, hit);
  EXPECT_NEAR(s1.first.x, hitScreen.x, 1e-9);
  EXPECT_NEAR(s1.first.y, hitScreen.y, 1e-9);
  // With the ends swapped, the crossing has to come out as the second end; the order of the
  // arguments is kept.
  EXPECT_NEAR(s2.second.x, hitScreen.x, 1e-9);
  // Tolerance 0: clipping one end must leave the other untouched.
  EXPECT_NEAR(s1.second.x, projectToScreen(c, far).x, 0);
  // An end exactly on the near plane stays.
  Vec3 onPlane = eye + basis.forward * nearPlane(c);
  ScreenSegment s3 = projectSegment(c, onPlane, far);
  EXPECT_TRUE(s3.visible);
}

TEST(OrbitCamera, UnprojectAndRaysOnOrdinaryCameras) {
  Uniform uniform(7);
  for (int i = 0; i < 400; ++i) {
    OrbitCamera c = ordinaryCamera(uniform, i % 2, 1200, 800);
    // In perspective a depth of 0.9 is only about ten near distances away. The last tenth holds
    // all the rest up to the far plane, where float32 could no longer keep the pixel positions
    // apart.
    double x = uniform(0, 1200), y = uniform(0, 800), depth = uniform(0, 0.9);
    Vec3 p = unprojectPoint(c, x, y, depth);
    Vec2 s = projectToScreen(c, p);
    // Within float32 rounding of the inverse: 1e-5 of the view.
    EXPECT_NEAR(s.x, x, 0.012) << i;
    EXPECT_NEAR(s.y, y, 0.012) << i;
    // Depth 0 to 1 corresponds to -1 to 1 in normalised coordinates: 0.25 becomes -0.5.
    Vec3 ndc = transformPoint3(viewProjection(c), p);
    EXPECT_NEAR(ndc.z, depth * 2 - 1, 1e-4) << i;

    // The ray through the pixel, from the camera's axes.
    CameraBasis b = cameraBasis(c);
    double t = std::tan(c.fieldOfView / 2);
    // Orthographic rays all run along the view axis. In perspective the pixel is shifted along
    // right and up: x = 900 of 1200 gives 0.5, and y is turned round because rows count downwards.
    Vec3 want = b.forward;
    if (!c.orthographic) {
      want = normalisedOrZero(b.forward + b.right * ((x / 1200 * 2 - 1) * t * c.aspect) +
                              b.up * ((1 - y / 800 * 2) * t));
    }
    Ray ray = screenRay(c, x, y);
    expectVec(ray.direction, want, 1e-4, "ray " + std::to_string(i));
    // Rays start on the near plane; the orthographic one lies behind the eye.
    double far = 20 * c.distance + 1000;
    EXPECT_NEAR(viewDepth(c, ray.origin), c.orthographic ? -far : nearPlane(c), 1e-5 * far) << i;
  }
}

TEST(OrbitCamera, OrbitTurnZoomAndPanKeepTheirPoints) {
  Uniform uniform(11);
  for (int i = 0; i < 300; ++i) {
    OrbitCamera c = ordinaryCamera(uniform, i % 2, 1000, 700);
    Vec3 pivot = c.target + Vec3{uniform(-30, 30), uniform(-30, 30), uniform(-10, 10)};
    // Measured in float64. The rounding of the float32 matrix would hide a drift of 1e-6, which is
    // why matrixScreen below gets 1e-2.
    Vec2 before = exactScreen(c, pivot);
    double distance = c.distance;
    // Every third camera passes true as the last argument, so both ways of orbiting must hold the
    // pivot.
    orbitCameraAbout(c, pivot, uniform(-200, 200), uniform(-200, 200), i % 3 == 0);
    // Orbiting moves the eye and the target together around the pivot and must not change the
    // distance at all.
    EXPECT_NEAR(c.distance, distance, 0);
    Vec2 after = exactScreen(c, pivot);
    EXPECT_NEAR(after.x, before.x, 1e-6) << i;
    EXPECT_NEAR(after.y, before.y, 1e-6) << i;
    turnCameraAbout(c, pivot, uniform(-3, 3));
    after = exactScreen(c, pivot);
    EXPECT_NEAR(after.x, before.x, 1e-6) << i;
    EXPECT_NEAR(after.y, before.y, 1e-6) << i;
    Vec2 matrixScreen = projectToScreen(c, pivot);
    EXPECT_NEAR(matrixScreen.x, before.x, 1e-2) << i;

    Vec3 point = c.target + Vec3{uniform(-30, 30), uniform(-30, 30), uniform(-10, 10)};
    Vec2 pointBefore = exactScreen(c, point);
    // Factors from 0.5 to 2 go both nearer and further away; the target has to shift so that the
    // point stays under the same pixel.
    zoomCameraAbout(c, point, uniform(0.5, 2));
    Vec2 pointAfter = exactScreen(c, point);
    EXPECT_NEAR(pointAfter.x, pointBefore.x, 1e-6) << i;
    EXPECT_NEAR(pointAfter.y, pointBefore.y, 1e-6) << i;

    // Panning moves a point at the target's depth by the pixels dragged.
    Vec3 onTarget = c.target;
    Vec2 targetBefore = exactScreen(c, onTarget);
    panCamera(c, 30, -20);
    Vec2 targetAfter = exactScreen(c, onTarget);
    EXPECT_NEAR(targetAfter.x - targetBefore.x, 30, 1e-6) << i;
    EXPECT_NEAR(targetAfter.y - targetBefore.y, -20, 1e-6) << i;
  }
  OrbitCamera c;
  Vec3 target = c.target;
  // A factor of 1 must not let the target creep, wherever the point is.
  zoomCameraAbout(c, {10, 20, 30}, 1);
  expectVec(c.target, target, 1e-12, "zoom by 1");
}

TEST(OrbitCamera, PixelsPerUnitMatchesTheProjection) {
  OrbitCamera c;
  Mat4 viewProj;
  setViewSize(c, viewProj, 900, 600);
  for (int ortho = 0; ortho < 2; ++ortho) {
    c.orthographic = ortho;
    Vec3 p = c.target + cameraBasis(c).forward * 40;
    Vec2 a = exactScreen(c, p);
    // A small step along the up axis keeps the depth, so the change in y over the step is the
    // scale. a.y - b.y is positive because y grows downwards.
    Vec2 b = exactScreen(c, p + cameraBasis(c).up * 1e-3);
    EXPECT_NEAR(pixelsPerUnitAt(c, p), (a.y - b.y) / 1e-3, 1e-6) << ortho;
  }
  c.orthographic = 0;
  // At the eye the depth is 0; it is raised to 1e-6, so the result is large but finite.
  EXPECT_EQ(pixelsPerUnitAt(c, cameraEye(c)), 600 / (std::tan(c.fieldOfView / 2) * 2e-6));
  c.fieldOfView = 0;
  // A field of view of 0 leaves nothing to divide by, and a fixed 1e9 is returned.
  EXPECT_EQ(pixelsPerUnitAt(c, c.target), 1e9);
}

TEST(OrbitCamera, FitToBoxTouchesTheMargin) {
  Uniform uniform(5);
  for (int i = 0; i < 400; ++i) {
    OrbitCamera c;
    c.yaw = uniform(-4, 4);
    c.pitch = uniform(-1.56, 1.56);
    c.fieldOfView = uniform(0.3, 1.5);
    c.orthographic = i % 2;
    double width = std::floor(uniform(200, 1600)), height = std::floor(uniform(200, 1200));
    double margin = uniform(0, 60);
    Mat4 viewProj;
    setViewSize(c, viewProj, width, height);
    // The upper corner is filled in afterwards because it is drawn relative to the lower one,
    // which keeps every side at least 10, or 1 in height.
    Box3 box{uniform(-500, 0), uniform(-500, 0), uniform(-50, 0), 0, 0, 0};
    box.maxX = box.minX + uniform(10, 600);
    box.maxY = box.minY + uniform(10, 600);
    box.maxZ = box.minZ + uniform(1, 100);
    fitCameraToBox(c, box, width, height, margin);
    ASSERT_GE(c.distance, 1);
    double closest = 1e300;
    for (int k = 0; k < 8; ++k) {
      // The three bits of k choose the upper or lower bound for x, y and z: k = 5 is maxX, minY,
      // maxZ.
      Vec3 corner{k & 1 ? box.maxX : box.minX, k & 2 ? box.maxY : box.minY,
                  k & 4 ? box.maxZ : box.minZ};
      Vec2 s = exactScreen(c, corner);
      // The distance to the nearest edge of the frame inside the margin, negative when the corner
      // is outside it.
      double inside =
          std::min({s.x - margin, width - margin - s.x, s.y - margin, height - margin - s.y});
      EXPECT_GE(inside, -1e-4) << i << " corner " << k;
      closest = std::min(closest, inside);
    }
    // The nearest corner has to touch the frame; without this check a camera placed much too far
    // away would pass as well.
    EXPECT_LE(closest, 1e-4) << i;
  }
}

TEST(OrbitCamera, FitRefusesWhatCannotBeFramed) {
  OrbitCamera c;
  c.target = {1, 2, 3};
  OrbitCamera before = c;
  // A default box, a view narrower or lower than one pixel and a NaN width must all leave the
  // camera as it was; the checks come after all five calls.
  fitCameraToBox(c, Box3{}, 800, 600, 10);
  fitCameraToBox(c, Box3{0, 0, 0, 10, 10, 10}, 0.5, 600, 10);
  fitCameraToBox(c, Box3{0, 0, 0, 10, 10, 10}, 800, 0.5, 10);
  fitCameraToBox(c, Box3{0, 0, 0, 10, 10, 10}, std::nan(""), 600, 10);
  fitCameraToSphere(c, Box3{});
  expectVec(c.target, before.target, 0, "unchanged target");
  EXPECT_EQ(c.distance, before.distance);

  // A point box frames at the least distance; a huge margin keeps 5 % of the view.
  fitCameraToBox(c, Box3{5, 5, 5, 5, 5, 5}, 800, 600, 10);
  expectVec(c.target, {5, 5, 5}, 1e-12, "point box");
  // A box without extent would ask for a distance of 0, so the lower limit of 1 applies.
  EXPECT_EQ(c.distance, 1);
  c.orthographic = 1;
  fitCameraToBox(c, Box3{-10, -10, -10, 10, 10, 10}, 800, 600, 1e6);
  double full = c.distance;
  fitCameraToBox(c, Box3{-10, -10, -10, 10, 10, 10}, 800, 600, 0);
  // 5 % of the view shows the box at a twentieth of the size, which takes 20 times the distance.
  EXPECT_NEAR(full, c.distance / 0.05, 1e-9 * full);

  fitCameraToSphere(c, Box3{0, 0, 0, 30, 40, 0});
  expectVec(c.target, {15, 20, 0}, 0, "sphere centre");
  // The diagonal of 30 x 40 is 50, so the sphere's radius is 25, and the factor 1.05 leaves some
  // room around it.
  EXPECT_NEAR(c.distance, 25 / std::sin(c.fieldOfView / 2) * 1.05, 1e-12);
  fitCameraToSphere(c, Box3{1, 1, 1, 1, 1, 1});
  EXPECT_EQ(c.distance, 1);
}

}  // namespace
}  // namespace torlen
