/*
 * Turns an orbiting camera, stored as a target, a distance and two angles, into an eye point, axes
 * and matrices, and maps between world points and pixels in both directions. The projections, rays
 * and drags all start from the eye and the axes, which are worked out afresh from the angles on
 * each call. The moving and fitting functions change the camera in place and keep nothing else. Of
 * these only setViewSize refreshes the caller's view-projection matrix, so after another change a
 * kept matrix is stale until viewProjection is called again.
 */
#include "simulation/scene/camera.h"

#include <cmath>
#include <numbers>

#include "base/constants.h"
#include "geometry/core/core.h"

namespace torlen {

namespace {

// Lies nearer to vertical than the two limits below, so a clamped or normalised pitch still takes
// +Z as its up direction.
constexpr double kUpSwitchPitch = kPi / 2 - 1e-4;
constexpr double kClampedPitch = kPi / 2 - 0.01;
constexpr double kNearVerticalPitch = kPi / 2 - 0.001;
constexpr double kSidePitch = 0.001;
// A drag of 100 pixels turns the camera by one radian, about 57 degrees.
constexpr double kRadiansPerPixel = 0.01;
constexpr double kMinDistance = 1;
constexpr double kMaxDistance = 100000;

struct NamedView {
  std::string_view name;
  double yaw;
  double pitch;
};

// The top and bottom views stop 0.001 short of vertical, where the cross product with +Z is still
// long enough to give a right axis.
constexpr NamedView kNamedViews[] = {
    {"top", 0, kNearVerticalPitch},     {"iso", -0.6108652381980153, 0.6108652381980153},
    {"front", 0, kSidePitch},           {"right", kPi / 2, kSidePitch},
    {"back", kPi, kSidePitch},          {"left", -kPi / 2, kSidePitch},
    {"bottom", 0, -kNearVerticalPitch},
};

Vec3 boxCentre(const Box3& box) {
  return {(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2, (box.minZ + box.maxZ) / 2};
}

// The target's offset from the pivot in the camera's axes, and back.
Vec3 offsetInBasis(const CameraBasis& b, const Vec3& v) {
  return {dot(v, b.right), dot(v, b.up), dot(v, b.forward)};
}
Vec3 offsetFromBasis(const CameraBasis& b, const Vec3& v) {
  return b.right * v.x + b.up * v.y + b.forward * v.z;
}

}  // namespace

// The direction has length 1 for any angles, so the eye lies exactly the distance away from the
// target.
Vec3 cameraEye(const OrbitCamera& camera) {
  double cp = std::cos(camera.pitch);
  Vec3 direction{cp * std::sin(camera.yaw), -cp * std::cos(camera.yaw), std::sin(camera.pitch)};
  return camera.target + direction * camera.distance;
}

Vec3 cameraUp(const OrbitCamera& camera) {
  double p = camera.pitch;
  // Looking straight down, +Z is parallel to the view and its cross product with it vanishes, so
  // the tilted up takes over. At yaw 0 and pitch 90 degrees that is (0, 1, 0); past vertical its z
  // turns negative and the picture is upside down.
  if (std::abs(p) <= kUpSwitchPitch) return {0, 0, 1};
  return {-std::sin(p) * std::sin(camera.yaw), std::sin(p) * std::cos(camera.yaw), std::cos(p)};
}

CameraBasis cameraBasis(const OrbitCamera& camera) {
  CameraBasis b;
  b.forward = normalisedOrZero(camera.target - cameraEye(camera));
  b.right = normalisedOrZero(cross(b.forward, cameraUp(camera)));
  // Needs no normalising, because right and forward are perpendicular unit vectors.
  b.up = cross(b.right, b.forward);
  return b;
}

Mat4 viewMatrix(const OrbitCamera& camera) {
  return lookAtMatrix(cameraEye(camera), camera.target, cameraUp(camera));
}

Mat4 projectionMatrix(const OrbitCamera& camera) {
  // At a distance of 300 this is 7000. screenRay repeats the formula for its orthographic start,
  // so the two must change together.
  double far = 20 * camera.distance + 1000;
  if (!camera.orthographic) {
    return perspectiveProjection(camera.fieldOfView, camera.aspect, nearPlane(camera), far);
  }
  // Half the height that a perspective view shows at the target's depth, so the target keeps its
  // size when the projection is switched.
  double h = camera.distance * std::tan(camera.fieldOfView / 2);
  double w = camera.aspect * h;
  return orthoProjection(-w, w, -h, h, -far, far);
}

Mat4 viewProjection(const OrbitCamera& camera) {
  return mulMatrix(projectionMatrix(camera), viewMatrix(camera));
}

double nearPlane(const OrbitCamera& camera) {
  double near = 0.01 * camera.distance;
  return near > 0.1 ? near : 0.1;
}

void setViewSize(OrbitCamera& camera, Mat4& viewProj, double width, double height) {
  camera.width = width;
  camera.height = height;
  // A height of 1 or less counts as 1, which avoids a division by zero before the view has a size.
  camera.aspect = height > 1 ? width / height : width;
  viewProj = viewProjection(camera);
}

void setViewByName(OrbitCamera& camera, std::string_view name) {
  for (const NamedView& view : kNamedViews) {
    if (view.name == name) {
      camera.yaw = view.yaw;
      camera.pitch = view.pitch;
      return;
    }
  }
}

// The projection in double precision from the camera's axes: the single-precision matrices
// that the GPU takes are off by up to a ten-thousandth of a pixel, which the picks and the
// handles must not inherit.
Vec2 projectToScreen(const OrbitCamera& camera, const Vec3& point) {
  const CameraBasis b = cameraBasis(camera);
  const Vec3 v = point - cameraEye(camera);
  const double t = std::tan(camera.fieldOfView / 2);
  // Half the visible height at the point's own depth. In perspective a point level with the eye
  // divides by zero and one behind it comes out mirrored, so callers check inFrontOfNear or go
  // through projectSegment.
  const double halfH = camera.orthographic ? camera.distance * t : dot(v, b.forward) * t;
  const double halfW = halfH * camera.aspect;
  const double nx = dot(v, b.right) / halfW, ny = dot(v, b.up) / halfH;
  return {(nx * 0.5 + 0.5) * camera.width, (1 - (ny * 0.5 + 0.5)) * camera.height};
}

ScreenSegment projectSegment(const OrbitCamera& camera, const Vec3& a, const Vec3& b) {
  // Without a division by depth no point needs cutting off, so the whole segment counts as
  // visible.
  if (camera.orthographic) return {1, projectToScreen(camera, a), projectToScreen(camera, b)};
  double near = nearPlane(camera);
  double da = viewDepth(camera, a) - near;
  double db = viewDepth(camera, b) - near;
  if (da <= 0 && db <= 0) return {};
  Vec3 first = a;
  Vec3 second = b;
  if (da < 0 || db < 0) {
    // The signed distances from the near plane give the share along a-b: with da = -1 and db = 3
    // it is -1 / -4 = 0.25. Here just one end is behind the plane, so the divisor is not zero.
    Vec3 crossing = a + (b - a) * (da / (da - db));
    if (da < 0)
      first = crossing;
    else
      second = crossing;
  }
  return {1, projectToScreen(camera, first), projectToScreen(camera, second)};
}

Vec3 unprojectPoint(const OrbitCamera& camera, double x, double y, double depth) {
  Vec3 ndc{x / camera.width * 2 - 1, 1 - y / camera.height * 2, depth * 2 - 1};
  return transformPoint3(invertMatrix(viewProjection(camera)), ndc);
}

// From the near plane of the projection (behind the eye for an orthographic camera), in double
// precision as projectToScreen.
Ray screenRay(const OrbitCamera& camera, double x, double y) {
  const CameraBasis b = cameraBasis(camera);
  const Vec3 eye = cameraEye(camera);
  const double nx = x / camera.width * 2 - 1, ny = 1 - y / camera.height * 2;
  const double t = std::tan(camera.fieldOfView / 2);
  if (camera.orthographic) {
    const double h = camera.distance * t, w = camera.aspect * h;
    const double far = 20 * camera.distance + 1000;
    // Orthographic rays are parallel: the pixel moves the origin and leaves the direction alone.
    return {eye + b.right * (nx * w) + b.up * (ny * h) - b.forward * far, b.forward};
  }
  // Left unnormalised with a forward part of exactly 1, so that multiplying by the near distance
  // lands on the near plane.
  const Vec3 d = b.forward + b.right * (nx * t * camera.aspect) + b.up * (ny * t);
  return {eye + d * nearPlane(camera), normalisedOrZero(d)};
}

Vec3 rayAtHeight(const Vec3& origin, const Vec3& direction, double z) {
  // A level ray never reaches another height, so the origin is moved straight up or down instead.
  // For other rays the result may lie behind the origin.
  if (std::abs(direction.z) < 1e-9) return {origin.x, origin.y, z};
  return origin + direction * ((z - origin.z) / direction.z);
}

double viewDepth(const OrbitCamera& camera, const Vec3& point) {
  return dot(point - cameraEye(camera), cameraBasis(camera).forward);
}

bool inFrontOfNear(const OrbitCamera& camera, const Vec3& point) {
  return camera.orthographic || viewDepth(camera, point) > nearPlane(camera);
}

double pixelsPerUnitAt(const OrbitCamera& camera, const Vec3& point) {
  return pixelsPerUnitAt(pixelScaleOf(camera), point);
}

// A snapshot: it has to be taken again after the camera moves or the view is resized.
PixelScale pixelScaleOf(const OrbitCamera& camera) {
  PixelScale s;
  s.eye = cameraEye(camera);
  s.forward = cameraBasis(camera).forward;
  s.tanHalf = std::tan(camera.fieldOfView / 2);
  s.distance = camera.distance;
  s.height = camera.height;
  s.orthographic = camera.orthographic != 0;
  return s;
}

double pixelsPerUnitAt(const PixelScale& scale, const Vec3& point) {
  const double t = scale.tanHalf;
  double visibleHeight;
  if (scale.orthographic) {
    visibleHeight = 2 * scale.distance * t;
  } else {
    double d = dot(point - scale.eye, scale.forward);
    // Points at or behind the eye count as a millionth of a unit in front, which keeps the height
    // positive. With a 40 degree field, a depth of 300 shows about 218 mm, or 4.6 pixels per mm in
    // a view 1000 pixels high.
    visibleHeight = t * (d > 1e-6 ? 2 * d : 2e-6);
  }
  return visibleHeight <= 1e-9 ? 1e9 : scale.height / visibleHeight;
}

void zoomCamera(OrbitCamera& camera, double factor) {
  camera.distance = clampValue(camera.distance * factor, kMinDistance, kMaxDistance);
}

void zoomCameraAbout(OrbitCamera& camera, const Vec3& point, double factor) {
  double old = camera.distance > 1e-9 ? camera.distance : 1e-9;
  zoomCamera(camera, factor);
  // Uses the ratio actually reached, not the factor. At distance 1 a factor of 0.5 is clamped, the
  // ratio is 1 and the target stays instead of sliding.
  camera.target = point + (camera.target - point) * (camera.distance / old);
}

void panCamera(OrbitCamera& camera, double dx, double dy) {
  double h = camera.height > 1 ? camera.height : 1;
  // Millimetres per pixel at the target's depth, so what lies there follows the pointer.
  double s = 2 * camera.distance * std::tan(camera.fieldOfView / 2) / h;
  CameraBasis b = cameraBasis(camera);
  camera.target = camera.target - b.right * (dx * s) + b.up * (dy * s);
}

void orbitCameraFree(OrbitCamera& camera, double dx, double dy) {
  // Past vertical the picture is upside down, so the yaw is reversed to keep the drag's direction
  // on the screen.
  double turn = std::cos(camera.pitch) < 0 ? -dx : dx;
  camera.yaw = wrapAngle(camera.yaw + kRadiansPerPixel * turn);
  camera.pitch = wrapAngle(camera.pitch + kRadiansPerPixel * dy);
}

void orbitCameraClamped(OrbitCamera& camera, double dx, double dy) {
  camera.yaw += kRadiansPerPixel * dx;
  camera.pitch = clampValue(camera.pitch + kRadiansPerPixel * dy, -kClampedPitch, kClampedPitch);
}

void orbitCameraAbout(OrbitCamera& camera, const Vec3& pivot, double dx, double dy, bool free) {
  // Must be taken before the angles change. Rebuilding the same offset in the turned axes leaves
  // the pivot's position relative to the eye, and so its pixel, unchanged.
  Vec3 offset = offsetInBasis(cameraBasis(camera), camera.target - pivot);
  if (free)
    orbitCameraFree(camera, dx, dy);
  else
    orbitCameraClamped(camera, dx, dy);
  camera.target = pivot + offsetFromBasis(cameraBasis(camera), offset);
}

void turnCameraAbout(OrbitCamera& camera, const Vec3& pivot, double angle) {
  Vec3 offset = offsetInBasis(cameraBasis(camera), camera.target - pivot);
  // From below, a yaw turn looks reversed on the screen, hence the change of sign.
  camera.yaw = wrapAngle(camera.yaw + (std::sin(camera.pitch) < 0 ? -angle : angle));
  camera.target = pivot + offsetFromBasis(cameraBasis(camera), offset);
}

void normalizePitch(OrbitCamera& camera) {
  if (std::abs(camera.pitch) > kPi / 2) {
    // Half a turn of yaw with the mirrored pitch gives the same eye: a pitch of 100 degrees
    // becomes 80 from the opposite side.
    camera.yaw = wrapAngle(camera.yaw + kPi);
    camera.pitch = wrapAngle(kPi - camera.pitch);
  }
  camera.pitch = clampValue(camera.pitch, -kNearVerticalPitch, kNearVerticalPitch);
}

double wrapAngle(double angle) {
  // fmod keeps the sign of its input, so both ends need a check: 270 degrees becomes -90.
  double r = std::fmod(angle, 2 * kPi);
  if (r > kPi) return r - 2 * kPi;
  if (r < -kPi) return r + 2 * kPi;
  return r;
}

void fitCameraToBox(OrbitCamera& camera, const Box3& box, double width, double height,
                    double margin) {
  // A NaN size is refused as well: it would leave the target at NaN.
  if (box.minX > box.maxX || !(width >= 1) || !(height >= 1)) return;
  CameraBasis b = cameraBasis(camera);
  Vec3 c = boxCentre(box);
  double t = std::tan(camera.fieldOfView / 2);
  // The share of the view left inside the margins: 50 pixels in a height of 1000 leave 0.9. The
  // floor of 0.05 below keeps an oversized margin from making it zero or negative.
  double fv = 1 - 2 * margin / height;
  double fh = 1 - 2 * margin / width;
  fv = fv > 0.05 ? fv : 0.05;
  fh = fh > 0.05 ? fh : 0.05;
  double tv = fv * t;
  double th = (width * t / height) * fh;
  double zh = camera.orthographic ? 0 : th;
  double zv = camera.orthographic ? 0 : tv;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double xmin = kInf, xmax = -kInf, ymin = kInf, ymax = -kInf;
  for (int k = 0; k < 8; ++k) {
    Vec3 corner{k & 1 ? box.maxX : box.minX, k & 2 ? box.maxY : box.minY,
                k & 4 ? box.maxZ : box.minZ};
    Vec3 q = offsetInBasis(b, corner - c);
    // A corner is in view when its offset from the target is at most th * (distance + depth).
    // Moving the depth term to the corner's side leaves four bounds, whose middle gives the target
    // and whose half-width over th the distance. In orthographic mode depth has no effect, so zh
    // and zv are 0.
    xmax = maxSkipNaN(xmax, q.x - zh * q.z);
    xmin = minSkipNaN(xmin, q.x + zh * q.z);
    ymax = maxSkipNaN(ymax, q.y - zv * q.z);
    ymin = minSkipNaN(ymin, q.y + zv * q.z);
  }
  camera.target = c + b.right * ((xmin + xmax) / 2) + b.up * ((ymin + ymax) / 2);
  double dh = (xmax - xmin) / 2 / th;
  double dv = (ymax - ymin) / 2 / tv;
  double distance = kMinDistance;
  // The axis that needs more room decides.
  if (dh > distance) distance = dh;
  if (dv > distance) distance = dv;
  camera.distance = distance;
}

void fitCameraToSphere(OrbitCamera& camera, const Box3& box) {
  if (box.maxX < box.minX) return;
  Vec3 diagonal{box.maxX - box.minX, box.maxY - box.minY, box.maxZ - box.minZ};
  // At radius / sin(half the field) the vertical field's edges touch the sphere around the box,
  // and 5 percent is added. A 100 mm cube has radius 86.6 and gives about 266 at 40 degrees.
  double distance = length(diagonal) / 2 / std::sin(camera.fieldOfView / 2) * 1.05;
  camera.target = boxCentre(box);
  camera.distance = distance > kMinDistance ? distance : kMinDistance;
}

}  // namespace torlen
