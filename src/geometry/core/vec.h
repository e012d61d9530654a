#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace torlen {

// Geometry is y-up: angles, bulges, signed areas and winding numbers are
// positive anticlockwise. Only UiRect is y-down.

struct Vec2 {
  double x = 0;
  double y = 0;
};

struct Vec3 {
  double x = 0;
  double y = 0;
  double z = 0;
};

// Axis-aligned box; empty when min exceeds max on an axis. The canonical empty
// box (+inf, +inf, -inf, -inf) takes the first merged point exactly.
struct Rect {
  double minX = std::numeric_limits<double>::infinity();
  double minY = std::numeric_limits<double>::infinity();
  double maxX = -std::numeric_limits<double>::infinity();
  double maxY = -std::numeric_limits<double>::infinity();
};

struct Box3 {
  double minX = std::numeric_limits<double>::infinity();
  double minY = std::numeric_limits<double>::infinity();
  double minZ = std::numeric_limits<double>::infinity();
  double maxX = -std::numeric_limits<double>::infinity();
  double maxY = -std::numeric_limits<double>::infinity();
  double maxZ = -std::numeric_limits<double>::infinity();
};

// Screen or layout rectangle: top-left corner, y grows downwards.
struct UiRect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
};

// x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Affine2 {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

// Column-major 4x4 float32 matrix as the GPU takes it: element index is
// column * 4 + row; the translation is in elements 12, 13 and 14.
struct Mat4 {
  std::array<float, 16> m{};
};

// min and max that ignore a NaN second operand (a NaN first operand yields
// the second), so boxes merged with them skip NaN coordinates.
inline constexpr double minSkipNaN(double a, double b) { return (a <= b || b != b) ? a : b; }
inline constexpr double maxSkipNaN(double a, double b) { return (b <= a || b != b) ? a : b; }
// lo when v < lo, else hi when hi < v, else v (a NaN v passes through).
inline constexpr double clampValue(double v, double lo, double hi) {
  return v < lo ? lo : (hi < v ? hi : v);
}

// Plain value copies, for callers that name the copy.
inline constexpr Vec2 copyVec2(Vec2 v) { return v; }
inline constexpr Vec3 copyVec3(const Vec3& v) { return v; }

inline constexpr bool isEmpty(const Rect& r) { return r.minX > r.maxX || r.minY > r.maxY; }
// r grown to hold p, by the NaN-skipping min and max.
inline constexpr Rect includePoint(Rect r, Vec2 p) {
  return {minSkipNaN(r.minX, p.x), minSkipNaN(r.minY, p.y), maxSkipNaN(r.maxX, p.x),
          maxSkipNaN(r.maxY, p.y)};
}
inline constexpr Rect unionRects(Rect r, const Rect& s) {
  return {minSkipNaN(r.minX, s.minX), minSkipNaN(r.minY, s.minY), maxSkipNaN(r.maxX, s.maxX),
          maxSkipNaN(r.maxY, s.maxY)};
}

inline constexpr Vec2 operator+(Vec2 p, Vec2 q) { return {p.x + q.x, p.y + q.y}; }
inline constexpr Vec2 operator-(Vec2 p, Vec2 q) { return {p.x - q.x, p.y - q.y}; }
inline constexpr Vec2 operator-(Vec2 p) { return {-p.x, -p.y}; }
inline constexpr Vec2 operator*(Vec2 p, double s) { return {p.x * s, p.y * s}; }
inline constexpr Vec2 operator*(double s, Vec2 p) { return {p.x * s, p.y * s}; }
inline constexpr Vec2 operator/(Vec2 p, double s) { return {p.x / s, p.y / s}; }
inline constexpr bool operator==(Vec2 p, Vec2 q) { return p.x == q.x && p.y == q.y; }
inline constexpr double dot(Vec2 p, Vec2 q) { return p.x * q.x + p.y * q.y; }
// z of the 3D cross product: positive when q turns anticlockwise from p.
inline constexpr double cross(Vec2 p, Vec2 q) { return p.x * q.y - p.y * q.x; }
inline double length(Vec2 p) { return std::sqrt(p.x * p.x + p.y * p.y); }
inline constexpr double lengthSquared(Vec2 p) { return p.x * p.x + p.y * p.y; }
// v divided by its length, or (0, 0) when that is 1e-9 or less.
inline Vec2 normalisedOrZero(Vec2 v) {
  double len = length(v);
  return len > 1e-9 ? v / len : Vec2{0, 0};
}
inline bool isFinitePoint(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }
// The unit vector from a to b; (0, 0) for points 1e-9 or less apart.
inline Vec2 unitDirection(Vec2 a, Vec2 b) { return normalisedOrZero(b - a); }
// v turned a quarter turn clockwise: to the right of travel along v.
inline constexpr Vec2 rightNormal(Vec2 v) { return {v.y, -v.x}; }
// v turned a quarter turn anticlockwise: to the left of travel along v.
inline constexpr Vec2 leftNormal(Vec2 v) { return {-v.y, v.x}; }
// centre + radius (cos angle, sin angle).
inline Vec2 pointOnCircle(Vec2 centre, double radius, double angle) {
  return {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
}
// True when p and q differ by at most tolerance on each axis.
inline bool equalWithin(Vec2 p, Vec2 q, double tolerance) {
  return std::abs(p.x - q.x) <= tolerance && std::abs(p.y - q.y) <= tolerance;
}

inline constexpr Vec3 operator+(Vec3 p, Vec3 q) { return {p.x + q.x, p.y + q.y, p.z + q.z}; }
inline constexpr Vec3 operator-(Vec3 p, Vec3 q) { return {p.x - q.x, p.y - q.y, p.z - q.z}; }
inline constexpr Vec3 operator-(Vec3 p) { return {-p.x, -p.y, -p.z}; }
inline constexpr Vec3 operator*(Vec3 p, double s) { return {p.x * s, p.y * s, p.z * s}; }
inline constexpr Vec3 operator*(double s, Vec3 p) { return {p.x * s, p.y * s, p.z * s}; }
inline constexpr bool operator==(Vec3 p, Vec3 q) { return p.x == q.x && p.y == q.y && p.z == q.z; }
inline constexpr double dot(Vec3 p, Vec3 q) { return p.x * q.x + p.y * q.y + p.z * q.z; }
inline constexpr Vec3 cross(Vec3 p, Vec3 q) {
  return {p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x};
}
inline double length(Vec3 p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }
// v divided by its length, or the zero vector when that is 1e-9 or less.
inline Vec3 normalisedOrZero(const Vec3& v) {
  double len = length(v);
  return len > 1e-9 ? Vec3{v.x / len, v.y / len, v.z / len} : Vec3{};
}

}  // namespace torlen
