/*
 * Builds, multiplies and inverts 4x4 matrices and applies them to points. The builders start from
 * a zeroed Mat4 or the identity and fill in only the elements that differ, narrowing float64
 * results through set. Products and inverses stay in float32, while transformPoint3 widens the
 * elements to float64 first.
 */
#include "geometry/core/matrix.h"

#include <cmath>

namespace torlen {

namespace {

void set(Mat4& m, int index, double value) {
  m.m[static_cast<std::size_t>(index)] = static_cast<float>(value);
}

// Element at (row, col) of the matrix, column-major.
float at(const Mat4& m, int row, int col) { return m.m[static_cast<std::size_t>(col * 4 + row)]; }

// The signed cofactor of (row, col): the determinant of the 3x3 minor
// (remaining rows and columns in ascending order), expanded along its first
// row, negated when row + col is odd.
float cofactor(const Mat4& m, int row, int col) {
  // r and c list the three rows and columns that remain; leaving out row 1 gives r = {0, 2, 3}.
  int r[3], c[3];
  for (int i = 0, j = 0; i < 4; ++i) {
    if (i != row) r[j++] = i;
  }
  for (int i = 0, j = 0; i < 4; ++i) {
    if (i != col) c[j++] = i;
  }
  auto e = [&](int i, int j) { return at(m, r[i], c[j]); };
  float det = e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
              e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
              e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
  return (row + col) % 2 == 0 ? det : -det;
}

}  // namespace

Mat4 identityMatrix() {
  Mat4 m;
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1;
  return m;
}

Mat4 translationMatrix(const Vec3& v) {
  Mat4 m = identityMatrix();
  set(m, 12, v.x);
  set(m, 13, v.y);
  set(m, 14, v.z);
  return m;
}

Mat4 scaleMatrix(const Vec3& v) {
  Mat4 m;
  set(m, 0, v.x);
  set(m, 5, v.y);
  set(m, 10, v.z);
  m.m[15] = 1;
  return m;
}

Mat4 rotationZMatrix(double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  Mat4 m;
  set(m, 0, c);
  set(m, 1, s);
  set(m, 4, -s);
  set(m, 5, c);
  m.m[10] = m.m[15] = 1;
  return m;
}

Mat4 orthoProjection(double left, double right, double bottom, double top, double near,
                     double far) {
  // Maps left and right to x = -1 and 1, and z = -near and -far to -1 and 1. For left 0 and right
  // 200, element 0 is 0.01 and element 12 is -1. Each pair of bounds must differ, since their
  // difference is a divisor.
  Mat4 m;
  set(m, 0, 2 / (right - left));
  set(m, 5, 2 / (top - bottom));
  set(m, 10, -2 / (far - near));
  set(m, 12, -(right + left) / (right - left));
  set(m, 13, -(top + bottom) / (top - bottom));
  set(m, 14, -(far + near) / (far - near));
  m.m[15] = 1;
  return m;
}

Mat4 perspectiveProjection(double fovy, double aspect, double near, double far) {
  // t is half the visible height at distance 1; a field of view of pi/2 gives 1.
  double t = std::tan(fovy / 2);
  Mat4 m;
  set(m, 0, 1 / t / aspect);
  set(m, 5, 1 / t);
  set(m, 10, (far + near) / (near - far));
  // Makes w equal to -z, so points in front of the camera, at negative z, get a positive w to
  // divide by. Element 15 has to stay 0 for this.
  m.m[11] = -1;
  set(m, 14, 2 * far * near / (near - far));
  return m;
}

Mat4 lookAtMatrix(const Vec3& eye, const Vec3& target, const Vec3& up) {
  Vec3 f = normalisedOrZero(target - eye);
  // The cross product shrinks as up nears the view direction, so it is normalised. s and f are
  // then perpendicular unit vectors, and u needs no normalising of its own.
  Vec3 s = normalisedOrZero(cross(f, up));
  Vec3 u = cross(s, f);
  Mat4 m;
  set(m, 0, s.x);
  set(m, 4, s.y);
  set(m, 8, s.z);
  set(m, 1, u.x);
  set(m, 5, u.y);
  set(m, 9, u.z);
  set(m, 2, -f.x);
  set(m, 6, -f.y);
  set(m, 10, -f.z);
  set(m, 12, -dot(s, eye));
  set(m, 13, -dot(u, eye));
  set(m, 14, dot(f, eye));
  m.m[15] = 1;
  return m;
}

Mat4 mulMatrix(const Mat4& a, const Mat4& b) {
  Mat4 out;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += at(a, r, k) * at(b, k, c);
      out.m[static_cast<std::size_t>(c * 4 + r)] = sum;
    }
  }
  return out;
}

Mat4 invertMatrix(const Mat4& m) {
  float c0 = cofactor(m, 0, 0), c1 = cofactor(m, 1, 0), c2 = cofactor(m, 2, 0),
        c3 = cofactor(m, 3, 0);
  // Expands along column 0, which is elements 0 to 3, matching the cofactors of rows 0 to 3 above.
  float det = m.m[0] * c0 + m.m[1] * c1 + m.m[2] * c2 + m.m[3] * c3;
  // A NaN determinant passes and gives NaN elements.
  if (std::abs(static_cast<double>(det)) < 1e-20) return identityMatrix();
  float q = 1.0f / det;
  Mat4 out;
  // Element (row r, column c) of the inverse is cofactor (c, r) times 1/det.
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) out.m[static_cast<std::size_t>(c * 4 + r)] = cofactor(m, c, r) * q;
  }
  return out;
}

Vec3 transformPoint3(const Mat4& m, const Vec3& p) {
  auto e = [&](int i) { return static_cast<double>(m.m[static_cast<std::size_t>(i)]); };
  // For a matrix whose bottom row is 0, 0, 0, 1 this is 1 and the division changes nothing.
  double w = e(3) * p.x + e(7) * p.y + e(11) * p.z + e(15);
  Vec3 out{e(0) * p.x + e(4) * p.y + e(8) * p.z + e(12),
           e(1) * p.x + e(5) * p.y + e(9) * p.z + e(13),
           e(2) * p.x + e(6) * p.y + e(10) * p.z + e(14)};
  if (std::abs(w) > 1e-12) out = Vec3{out.x / w, out.y / w, out.z / w};
  return out;
}

}  // namespace torlen
