#pragma once

#include <cstdint>
#include <string_view>

#include "geometry/core/core.h"

namespace torlen {

// World units are millimetres with +Z up. Yaw turns about +Z; at yaw 0 the eye
// lies on the -Y side of the target looking towards +Y with +X to the right.
// Positive pitch raises the eye. Screen pixels start at the top-left corner
// with y growing downwards.
struct OrbitCamera {
  Vec3 target;
  double distance = 300;
  double yaw = -0.6108652381980153;   // -35 degrees
  double pitch = 0.6108652381980153;  // 35 degrees
  std::uint8_t orthographic = 0;
  // Vertical field of view; in orthographic mode it sets the visible height.
  double fieldOfView = 0.6981317007977318;  // 40 degrees
  double aspect = 1;
  double width = 0;
  double height = 0;
  // Towards the light, for the lit programs.
  Vec3 lightDirection{0.40561610125071507, 0.5070201265633938, 0.7605301898450908};
};

struct CameraBasis {
  Vec3 right;
  Vec3 up;
  Vec3 forward;
};

struct Ray {
  Vec3 origin;
  Vec3 direction;
};

struct ScreenSegment {
  std::uint8_t visible = 0;
  Vec2 first;
  Vec2 second;
};

Vec3 cameraEye(const OrbitCamera& camera);
// +Z until the pitch is within 1e-4 of vertical, then the tilted screen up.
Vec3 cameraUp(const OrbitCamera& camera);
CameraBasis cameraBasis(const OrbitCamera& camera);
Mat4 viewMatrix(const OrbitCamera& camera);
Mat4 projectionMatrix(const OrbitCamera& camera);
Mat4 viewProjection(const OrbitCamera& camera);
double nearPlane(const OrbitCamera& camera);
// Stores the viewport size and aspect and refreshes the owner's view-projection.
void setViewSize(OrbitCamera& camera, Mat4& viewProj, double width, double height);
// "top", "iso", "front", "right", "back", "left" or "bottom"; others do nothing.
void setViewByName(OrbitCamera& camera, std::string_view name);

Vec2 projectToScreen(const OrbitCamera& camera, const Vec3& point);
// The part of a-b in front of the near plane, in pixels.
ScreenSegment projectSegment(const OrbitCamera& camera, const Vec3& a, const Vec3& b);
// The world point under pixel (x, y) at depth 0 (near plane) to 1 (far plane).
Vec3 unprojectPoint(const OrbitCamera& camera, double x, double y, double depth);
// From the near plane through pixel (x, y).
Ray screenRay(const OrbitCamera& camera, double x, double y);
Vec3 rayAtHeight(const Vec3& origin, const Vec3& direction, double z);
double viewDepth(const OrbitCamera& camera, const Vec3& point);
bool inFrontOfNear(const OrbitCamera& camera, const Vec3& point);
double pixelsPerUnitAt(const OrbitCamera& camera, const Vec3& point);
// What pixelsPerUnitAt needs of a camera, worked out once for many points: the same results.
struct PixelScale {
  Vec3 eye, forward;
  double tanHalf = 0, distance = 0, height = 0;
  bool orthographic = false;
};
PixelScale pixelScaleOf(const OrbitCamera& camera);
double pixelsPerUnitAt(const PixelScale& scale, const Vec3& point);

void zoomCamera(OrbitCamera& camera, double factor);
// Zooms so that point keeps its place.
void zoomCameraAbout(OrbitCamera& camera, const Vec3& point, double factor);
void panCamera(OrbitCamera& camera, double dx, double dy);
void orbitCameraFree(OrbitCamera& camera, double dx, double dy);
void orbitCameraClamped(OrbitCamera& camera, double dx, double dy);
// Orbits (free or clamped) so that the pivot keeps its place on the screen.
void orbitCameraAbout(OrbitCamera& camera, const Vec3& pivot, double dx, double dy, bool free);
void turnCameraAbout(OrbitCamera& camera, const Vec3& pivot, double angle);
// Brings a pitch past vertical back over the top and keeps it 0.001 short of it.
void normalizePitch(OrbitCamera& camera);
double wrapAngle(double angle);

// Frames the box in a width x height view with a margin in pixels; yaw, pitch
// and field of view stay.
void fitCameraToBox(OrbitCamera& camera, const Box3& box, double width, double height,
                    double margin);
void fitCameraToSphere(OrbitCamera& camera, const Box3& box);

}  // namespace torlen
