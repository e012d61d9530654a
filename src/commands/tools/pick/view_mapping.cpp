/*
 * Builds the mappings that carry world points and segments to the screen. The flat form needs only
 * a projection; the camera form first lifts each point to its height and, in perspective, cuts
 * segments at a near limit. The result is a set of closures that mapSegment, isPointVisible and
 * screenDirection call without knowing which view made them.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "commands/tools/pick/pick.h"
#include "simulation/scene/camera.h"

namespace torlen {

namespace {

Vec3 atHeight(Vec2 p, double z) { return {p.x, p.y, z}; }

}  // namespace

ViewMapping newViewMapping(std::function<Vec2(Vec2)> project, double pixelsPerUnit) {
  ViewMapping m;
  m.project = std::move(project);
  m.pixelsPerUnit = pixelsPerUnit;
  return m;
}

void copyViewMapping(ViewMapping& dst, const ViewMapping& src) { dst = src; }

// The reset mapping has no project function, so it must be filled again before a segment is mapped
// with it.
void destroyViewMapping(ViewMapping& m) { m = ViewMapping{}; }

bool isPointVisible(const ViewMapping& m, Vec2 p) { return !m.isVisible || m.isVisible(p); }

MappedSegment mapSegment(const ViewMapping& m, Vec2 a, Vec2 b) {
  if (m.projectSegment) return m.projectSegment(a, b);
  return {true, m.project(a), m.project(b)};
}

Vec2 screenDirection(const ViewMapping& m, Vec2 p, Vec2 d) {
  const MappedSegment s = mapSegment(m, p, p + d);
  if (!s.visible) return {};
  const Vec2 v = s.b - s.a;
  const double len = length(v);
  // Avoids dividing by a length near zero; a NaN length also ends here.
  if (!(len > 1e-9)) return {};
  return v / len;
}

// A distance of 500 gives 5, while anything below 10 is held at 0.1.
double nearLimit3D(double distance) { return std::max(0.01 * distance, 0.1); }

ViewMapping newCameraViewMapping(CameraMapping camera) {
  const double nearLimit = nearLimit3D(camera.distance);
  // The closures capture the camera by value, because they outlive this function's parameter.
  const auto lift = [camera](Vec2 p) {
    return atHeight(p, camera.heightAt ? camera.heightAt(p) : camera.z);
  };
  const auto projectWorld = [camera](const Vec3& p) {
    return camera.project(p) + camera.screenOrigin;
  };
  const auto project = [lift, projectWorld](Vec2 p) { return projectWorld(lift(p)); };
  // Depth along the view direction beyond the near limit; positive is seen.
  const auto beyondNear = [camera, nearLimit](const Vec3& p) {
    return dot(p - camera.eye, camera.forward) - nearLimit;
  };
  ViewMapping m = newViewMapping(project, std::max(camera.pixelsPerUnit, 1e-6));
  m.is3D = true;
  if (camera.orthographic) {
    // Parallel projection has no depth limit, so no point is hidden and no segment is cut.
    m.isVisible = [](Vec2) { return true; };
    m.projectSegment = [project](Vec2 a, Vec2 b) {
      return MappedSegment{true, project(a), project(b)};
    };
    return m;
  }
  m.isVisible = [lift, beyondNear](Vec2 p) { return beyondNear(lift(p)) > 0; };
  m.projectSegment = [lift, projectWorld, beyondNear](Vec2 a, Vec2 b) {
    // Only the two ends are lifted; between them the segment is straight and does not follow
    // heightAt.
    const Vec3 pa = lift(a), pb = lift(b);
    // Depths of 3 and -1 put the crossing 3 / (3 + 1) = 0.75 of the way from a to b. The divisor
    // cannot be zero there, since just one depth is positive.
    const double da = beyondNear(pa), db = beyondNear(pb);
    const bool seenA = da > 0, seenB = db > 0;
    if (!seenA && !seenB) return MappedSegment{};
    if (seenA && seenB) return MappedSegment{true, projectWorld(pa), projectWorld(pb)};
    // One end lies behind: it moves to where the straight segment crosses the near limit.
    const Vec3 crossing = pa + (pb - pa) * (da / (da - db));
    // The crossing takes the place of the hidden end, so the segment still runs from a towards b
    // and screenDirection keeps its sense.
    return seenA ? MappedSegment{true, projectWorld(pa), projectWorld(crossing)}
                 : MappedSegment{true, projectWorld(crossing), projectWorld(pb)};
  };
  return m;
}

ViewMapping newOrbitViewMapping(const OrbitCamera& camera, const UiRect& rect, double z,
                                double pixelsPerUnit) {
  // The camera is copied and its eye and forward are computed once, so a camera that moves later
  // needs a new mapping.
  CameraMapping in;
  in.project = [camera](Vec3 p) { return projectToScreen(camera, p); };
  in.eye = cameraEye(camera);
  in.forward = cameraBasis(camera).forward;
  in.distance = camera.distance;
  in.orthographic = camera.orthographic != 0;
  in.z = z;
  in.screenOrigin = {rect.x, rect.y};
  in.pixelsPerUnit = pixelsPerUnit;
  return newCameraViewMapping(std::move(in));
}

}  // namespace torlen
