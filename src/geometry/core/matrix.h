#pragma once

#include "geometry/core/vec.h"

namespace torlen {

// 4x4 float32 matrices for the GPU, column-major (element = column * 4 + row).
// Entries are computed in float64 and stored as float32 unless noted.

Mat4 identityMatrix();
Mat4 translationMatrix(const Vec3& v);
Mat4 scaleMatrix(const Vec3& v);
// Anticlockwise rotation about the z axis.
Mat4 rotationZMatrix(double angle);
Mat4 orthoProjection(double left, double right, double bottom, double top, double near, double far);
// fovy is the full vertical field of view in radians.
Mat4 perspectiveProjection(double fovy, double aspect, double near, double far);
// The view matrix of a camera at eye looking at target; degenerate axes
// (eye at target, up along the view) become zero vectors.
Mat4 lookAtMatrix(const Vec3& eye, const Vec3& target, const Vec3& up);
// a * b, in float32.
Mat4 mulMatrix(const Mat4& a, const Mat4& b);
// The inverse by cofactors, in float32; the identity when abs(det) < 1e-20.
Mat4 invertMatrix(const Mat4& m);
// m applied to p in float64, divided by w when abs(w) > 1e-12.
Vec3 transformPoint3(const Mat4& m, const Vec3& p);

}  // namespace torlen
