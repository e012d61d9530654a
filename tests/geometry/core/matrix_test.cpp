/*
 * Checks the 4x4 float matrices in two ways. Products and inverses are compared bit for bit with a
 * numpy script that repeats the same float32 steps, and the inverses also with a float64 inverse
 * within a tolerance. The other tests use worked values for the singular fallback, the element
 * layout, the projections and the camera, mostly by sending points through transformPoint3.
 */
#include "geometry/core/matrix.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace torlen {
namespace {

// numpy float32 oracle: products summed in the order k = 0..3 from zero, and
// inverses by cofactors of 3x3 minors (first-row expansion) times the float32
// reciprocal of the first-column determinant; also the float64 inverse of
// numpy.linalg for the accuracy check. Matrices are column-major hex bits.
constexpr const char* kMatrixScript = R"PY(
import struct, sys
import numpy as np
f32 = np.float32

def load(words):
    v = [struct.unpack("<f", struct.pack("<I", int(w, 16)))[0] for w in words]
    return [[f32(v[c * 4 + r]) for c in range(4)] for r in range(4)]  # rows

def bits(rows):
    return " ".join("%08x" % struct.unpack("<I", struct.pack("<f", rows[r][c]))[0]
                    for c in range(4) for r in range(4))

def mul(a, b):
    out = [[f32(0)] * 4 for _ in range(4)]
    for r in range(4):
        for c in range(4):
            s = f32(0)
            for k in range(4):
                s = f32(s + f32(a[r][k] * b[k][c]))
            out[r][c] = s
    return out

def cof(m, row, col):
    rs = [i for i in range(4) if i != row]
    cs = [j for j in range(4) if j != col]
    e = lambda i, j: m[rs[i]][cs[j]]
    d = f32(f32(f32(e(0, 0) * f32(f32(e(1, 1) * e(2, 2)) - f32(e(1, 2) * e(2, 1))))
                - f32(e(0, 1) * f32(f32(e(1, 0) * e(2, 2)) - f32(e(1, 2) * e(2, 0)))))
            + f32(e(0, 2) * f32(f32(e(1, 0) * e(2, 1)) - f32(e(1, 1) * e(2, 0)))))
    return d if (row + col) % 2 == 0 else f32(-d)

def inv(m):
    det = f32(0)
    det = f32(m[0][0] * cof(m, 0, 0))
    for r in range(1, 4):
        det = f32(det + f32(m[r][0] * cof(m, r, 0)))
    if abs(float(det)) < 1e-20:
        return [[f32(1.0 if r == c else 0.0) for c in range(4)] for r in range(4)]
    q = f32(f32(1) / det)
    return [[f32(cof(m, c, r) * q) for c in range(4)] for r in range(4)]

np.seterr(all="ignore")
for line in open(sys.argv[1]):
    w = line.split()
    a, b = load(w[:16]), load(w[16:])
    try:
        ref = np.linalg.inv(np.array([[float(x) for x in row] for row in a]))
    except np.linalg.LinAlgError:
        ref = np.eye(4)
    print(bits(mul(a, b)), bits(inv(a)),
          " ".join(repr(ref[r][c]) for c in range(4) for r in range(4)))
)PY";

// Writes the 16 elements in storage order, each followed by a space, so two results joined
// together split into the 32 words the script expects on a line.
std::string hexBits(const Mat4& m) {
  std::string out;
  for (float f : m.m) {
    char hex[12];
    std::snprintf(hex, sizeof hex, "%08x ", static_cast<unsigned>(std::bit_cast<std::uint32_t>(f)));
    out += hex;
  }
  return out;
}

// Values go in storage order, column by column, so the last four of the 16 are the translation
// column.
Mat4 fromValues(std::initializer_list<float> values) {
  Mat4 m;
  std::size_t i = 0;
  for (float v : values) m.m[i++] = v;
  return m;
}

TEST(Matrix, ProductsAndInversesMatchNumpyFloat32ToTheBit) {
  // The singular matrix has to stay at index 6, because the accuracy check below skips it by that
  // number. Its second column is twice its first.
  std::vector<Mat4> mats = {
      identityMatrix(),
      mulMatrix(translationMatrix({3, -4, 5}), rotationZMatrix(0.3)),
      perspectiveProjection(0.9, 1.5, 0.1, 1000),
      orthoProjection(0, 1920, 1080, 0, -1, 1),
      lookAtMatrix({3, 4, 5}, {0, 0, 0}, {0, 0, 1}),
      fromValues({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1}),
      fromValues({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 5, 5, 5}),  // singular
  };
  // Another standard library may draw other floats from this distribution; the test still holds,
  // since the script gets the bits of whatever was drawn.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-10, 10);
  for (int i = 0; i < 40; ++i) {
    Mat4 m;
    for (float& f : m.m) f = dist(rng);
    mats.push_back(m);
  }
  test::TempDir dir;
  std::string input, script = kMatrixScript;
  for (std::size_t i = 0; i < mats.size(); ++i) {
    // Pairs each matrix with a right operand. There are 47 matrices and 7 shares no factor with
    // 47, so each one is the right operand exactly once. The product below must use the same index
    // formula, or it is compared with another pair's result.
    input += hexBits(mats[i]) + hexBits(mats[(i * 7 + 3) % mats.size()]) + "\n";
  }
  test::writeFile(dir / "mats.txt", Bytes(input.begin(), input.end()));
  test::writeFile(dir / "mat.py", Bytes(script.begin(), script.end()));
  std::istringstream out(test::runOrFail(std::string(test::kSystemPython) + " " +
                                         test::shellQuote((dir / "mat.py").string()) + " " +
                                         test::shellQuote((dir / "mats.txt").string())));
  for (std::size_t i = 0; i < mats.size(); ++i) {
    SCOPED_TRACE(i);
    std::string line;
    ASSERT_TRUE(std::getline(out, line));
    std::istringstream words(line);
    const Mat4& a = mats[i];
    Mat4 product = mulMatrix(a, mats[(i * 7 + 3) % mats.size()]);
    Mat4 inverse = invertMatrix(a);
    for (std::size_t k = 0; k < 16; ++k) {
      std::string w;
      words >> w;
      // Equal bits demand the same order of additions and rounding to float at each step; even a
      // zero of the other sign fails.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(product.m[k]), std::stoul(w, nullptr, 16)) << k;
    }
    for (std::size_t k = 0; k < 16; ++k) {
      std::string w;
      words >> w;
      // The singular matrix is checked here as well: both sides must fall back to the identity.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(inverse.m[k]), std::stoul(w, nullptr, 16)) << k;
    }
    // Its fallback inverse is the identity, so the product below would be the matrix itself and
    // not the unit matrix.
    if (i == 6) continue;  // the singular one
    Mat4 product2 = mulMatrix(a, inverse);
    for (std::size_t k = 0; k < 16; ++k) {
      std::string w;
      words >> w;
      double ref = std::stod(w);
      // The tolerance grows with the element: 1e-4 around zero, about 0.01 around 100. Float32
      // cofactors lose digits that the float64 reference keeps.
      EXPECT_NEAR(inverse.m[k], ref, 1e-4 * (1 + std::abs(ref))) << k;
      // Elements 0, 5, 10 and 15 are the diagonal.
      EXPECT_NEAR(product2.m[k], k % 5 == 0 ? 1 : 0, 1e-3) << k;
    }
  }
}

TEST(Matrix, InverseFallbacks) {
  Mat4 singular = fromValues({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 5, 5, 5});
  EXPECT_EQ(invertMatrix(singular).m, identityMatrix().m);
  // The limit applies to the determinant itself, whatever the size of the elements, so this matrix
  // counts as singular although each axis has a finite reciprocal.
  EXPECT_EQ(invertMatrix(scaleMatrix({1e-7, 1e-7, 1e-7})).m, identityMatrix().m);  // det 1e-21
  Mat4 nan = identityMatrix();
  nan.m[5] = std::numeric_limits<float>::quiet_NaN();
  // A NaN determinant is not below any limit, so the identity fallback is not taken and the NaN
  // spreads to all 16 elements.
  for (float f : invertMatrix(nan).m) EXPECT_TRUE(std::isnan(f));
  // Exact cases: powers of two and integral translations.
  Mat4 inv = invertMatrix(mulMatrix(translationMatrix({3, -4, 5}), scaleMatrix({2, 4, 0.5})));
  // Inverting a product swaps the order of its factors. These values need no rounding in float, so
  // exact equality is fair; it compares values, so -0 equals 0.
  Mat4 want = mulMatrix(scaleMatrix({0.5, 0.25, 2}), translationMatrix({-3, 4, -5}));
  EXPECT_EQ(inv.m, want.m);
}

TEST(Matrix, ElementLayout) {
  Mat4 t = translationMatrix({1, 2, 3});
  // The translation fills the fourth column, elements 12 to 14.
  EXPECT_EQ(t.m[12], 1);
  EXPECT_EQ(t.m[13], 2);
  EXPECT_EQ(t.m[14], 3);
  EXPECT_EQ(t.m[15], 1);
  Mat4 r = rotationZMatrix(std::numbers::pi / 6);
  // Element 1 is row 1 of column 0; the sine is taken in double and narrowed once.
  EXPECT_EQ(r.m[1], static_cast<float>(std::sin(std::numbers::pi / 6)));
  EXPECT_EQ(r.m[4], -r.m[1]);
  Mat4 p = perspectiveProjection(1, 2, 0.5, 100);
  // The bottom row makes w equal to -z, which is positive in front of a camera looking along -z.
  EXPECT_EQ(p.m[15], 0);
  EXPECT_EQ(p.m[11], -1);
  // translation * scale maps (1, 1, 1) to v + s.
  Vec3 q = transformPoint3(mulMatrix(translationMatrix({10, 20, 30}), scaleMatrix({2, 3, 4})),
                           {1, 1, 1});
  // The scale acts first: 1 * 2 + 10 = 12. The other order would give (22, 63, 124).
  EXPECT_EQ(q, (Vec3{12, 23, 34}));
}

TEST(Matrix, ProjectionsMapTheirVolumeOntoTheUnitCube) {
  Mat4 ui = orthoProjection(0, 800, 600, 0, -1, 1);  // y down on screen
  struct Case {
    Vec3 in, out;
  };
  // The top left pixel goes to (-1, 1) and the bottom right to (1, -1). Depth is turned round: z =
  // 1 gives -1 and z = -1 gives 1.
  for (const Case& c : {Case{{0, 0, 0}, {-1, 1, 0}}, Case{{800, 600, 1}, {1, -1, -1}},
                        Case{{400, 300, -1}, {0, 0, 1}}}) {
    Vec3 got = transformPoint3(ui, c.in);
    EXPECT_NEAR(got.x, c.out.x, 1e-6);
    EXPECT_NEAR(got.y, c.out.y, 1e-6);
    EXPECT_NEAR(got.z, c.out.z, 1e-6);
  }
  double fovy = 0.8, aspect = 1.5, near = 0.5, far = 200;
  Mat4 p = perspectiveProjection(fovy, aspect, near, far);
  // Half the height of the view at the near plane, 0.5 * tan(0.4) or about 0.211; the point built
  // from it is the volume's top right near corner.
  double top = near * std::tan(fovy / 2);
  Vec3 corner = transformPoint3(p, {top * aspect, top, -near});
  EXPECT_NEAR(corner.x, 1, 1e-6);
  EXPECT_NEAR(corner.y, 1, 1e-6);
  EXPECT_NEAR(corner.z, -1, 1e-5);
  Vec3 farPoint = transformPoint3(p, {0, 0, -far});
  EXPECT_NEAR(farPoint.z, 1, 1e-5);
  // w = 0 (a point in the eye's plane): no division.
  Vec3 flat = transformPoint3(p, {1, 1, 0});
  // Without the division x is just the scaled value, 1 / (0.423 * 1.5) or about 1.58.
  EXPECT_NEAR(flat.x, 1 / std::tan(fovy / 2) / aspect, 1e-6);
}

TEST(Matrix, LookAt) {
  // The view direction is (3, 4, 0), of length 5, so forward is (0.6, 0.8, 0) and the right side,
  // forward cross up, is (0.8, -0.6, 0).
  Vec3 eye{1, 2, 3}, target{4, 6, 3};
  Mat4 view = lookAtMatrix(eye, target, {0, 0, 1});
  auto near3 = [](Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-6);
    EXPECT_NEAR(a.y, b.y, 1e-6);
    EXPECT_NEAR(a.z, b.z, 1e-6);
  };
  near3(transformPoint3(view, eye), {0, 0, 0});
  near3(transformPoint3(view, target), {0, 0, -5});    // straight ahead, 5 away
  near3(transformPoint3(view, {1, 2, 4}), {0, 1, 0});  // up stays up
  // Right-handed: the right side of a camera looking along +y with z up is +x.
  near3(transformPoint3(view, eye + Vec3{0.8, -0.6, 0}), {1, 0, 0});
  // Degenerate cameras give zero axes, never NaN.
  for (const Mat4& m :
       {lookAtMatrix(eye, eye, {0, 0, 1}), lookAtMatrix(eye, {1, 2, 9}, {0, 0, 1})}) {
    // In the first camera the eye is the target, in the second the view runs along up; either way
    // a vector of length zero would have to be normalised.
    for (float f : m.m) EXPECT_FALSE(std::isnan(f));
    EXPECT_EQ(m.m[0], 0);
    EXPECT_EQ(m.m[5], 0);
    EXPECT_EQ(m.m[15], 1);
  }
}

}  // namespace
}  // namespace torlen
