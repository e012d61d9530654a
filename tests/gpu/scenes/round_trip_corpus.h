/*
 * Supplies the sources and uniform values for drawing small shaders whose colours depend on the
 * language feature under test. One vertex shader serves the whole table, and roundTripFragment
 * wraps a case's body in the shared head and a main that writes r to fragColor. A case with the
 * uniforms flag also needs setRoundTripUniforms on its shader before the draw. Most inputs vary
 * through vUv, while vK and vI are flat and so constant over the picture.
 */
#pragma once

// A generated corpus of GLSL 330 fragment shaders, each drawn over a full-screen triangle: the
// shader compiler's behaviour is compared through it with Mesa's GL compiler. The one sampler is
// unit 0; the cases that read uniforms are marked.

#include <cstdint>
#include <string>

#include "geometry/core/matrix.h"
#include "gpu/gpu.h"

namespace torlen::test {

// With a target of 8 pixels a side, vUv at the pixel centres runs from 0.0625 to 0.9375 in steps
// of 0.125. No centre falls exactly on 0.5, so comparisons with 0.5 do not hang on rounding, and
// the discard above 0.9 removes just the top row.
inline constexpr std::int64_t kRoundTripSize = 8;

// A full-screen triangle from gl_VertexID with a smooth, a flat and a flat int varying.
inline const char* kRoundTripVertex = R"(#version 330 core
out vec2 vUv;
flat out float vK;
flat out int vI;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  vUv = p * 0.5 + 0.5;
  vK = float(gl_VertexID) + 0.25;
  vI = gl_VertexID + 3;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Shared declarations come before each body. With GL's default of the last vertex supplying flat
// values, drawing vertices 0 to 2 gives vK 2.25 and vI 5. The two f overloads differ in result as
// well as in type: f(vI) is 5.5 through the int one and would be 15 through the float one. In
// split, a is only written while b is read and written, so both ways of copying arguments back are
// exercised. A changed n after bump shows that the call really ran.
inline const char* kRoundTripFragmentHead = R"(#version 330 core
in vec2 vUv;
flat in float vK;
flat in int vI;
uniform sampler2D tex;
uniform vec4 uK;
uniform float uW[3];
uniform mat4 uM;
uniform int uN;
out vec4 fragColor;
void split(vec2 p, out float a, inout float b) { a = p.x * 2.0; b += p.y; }
float f(float x) { return x * 3.0; }
float f(int x) { return float(x) + 0.5; }
bool bump(inout int n, bool v) { n++; return v; }
)";

// An aggregate, so a row may leave out the last field and get false.
struct RoundTripCase {
  const char* name;
  // Runs with r already declared as a zero vec4, so it assigns r and must not declare it again.
  const char* body;       // inside main, leaves its colour in r
  bool uniforms = false;  // reads the uniforms, which setRoundTripUniforms gives
};

// Short circuits: n ends at 1 where vUv.x is above 0.5 and at 2 elsewhere; evaluating both
// operands each time would give 3. Loops: at vUv.x 0.5625 the first loop adds 0, 1, 3, 4 and 5,
// skips 2 and breaks at 6, and the second adds 0.5 once, so r is 13.5. Conversions: 2147483520 and
// 4294967040 are the largest floats below 2^31 and 2^32, so the casts stay in range. Results can
// leave 0 to 1, where a clamping target would hide differences.
inline const RoundTripCase kRoundTripCases[] = {
    {"float operators",
     "vec2 a = vUv * 3.0 - 1.0; float x = a.x / (a.y + 2.0);\n"
     "r = vec4(-a + a * a, x, float(a.x < a.y) + float(a.x >= 0.5) + float(a == a.yx));"},
    {"matrix operators",
     "mat2 m = mat2(vUv, vUv.yx + 1.0); mat2 n = m * m + m - m / 2.0;\n"
     "r = vec4(m * vUv, vUv * n) + vec4(n[1], (m * 2.0)[0]);"},
    {"int and uint operators",
     "int i = int(vUv.x * 100.0); ivec2 a = ivec2(i, vI); uint u = uint(vUv.y * 1000.0);\n"
     "ivec2 b = a / 3 + a % 5 + ((a << 1) ^ (a >> 1) & 7) | -a;\n"
     "r = vec4(b, float(u / 7u + u % 7u), float(~u & 255u) + float(u >> 2u) + float(!(i > 3)));"},
    {"vector and bool operators",
     "vec3 a = vec3(vUv, vK); ivec3 i = ivec3(a * 5.0); uvec3 u = uvec3(i) + 1u; bool p = a.x > "
     "0.5;\n"
     "bool q = p ^^ (a.y < 0.5); ivec3 j = (i & 3) | (i ^ ivec3(5)) + (~i) + (i << ivec3(1)) + (i "
     ">> 1);\n"
     "uvec3 w = (u & 6u) | (u ^ uvec3(3u)) + (~u >> 28u) + (u << 2u) + u * u - u / 2u + u % 3u;\n"
     "r = vec4(vec3(j) + vec3(w) + a * 2.0 - 1.0 / (a + 1.0), float(q) + float(!p) + float(a != "
     "a.zyx) + float(i == i) + float(u.x <= u.y) + float(+a.x > -a.y));"},
    {"matrix and vector products",
     "mat3 m = mat3(vec3(vUv, 1.0), vec3(vK, 0.5, vUv.x), vec3(0.25, vUv.y, 2.0)); vec3 v = "
     "vec3(vUv, vK);\n"
     "mat3 n = m * m * 0.5 + 2.0 * m - m / 4.0; n += m; n -= mat3(0.5); n *= 1.5;\n"
     "r = vec4(m * v + v * m + (n * v), (-n)[2].y + (n / m)[1].x);"},
    {"conversions",
     "float big = 2147483520.0 * vUv.x; float huge = 4294967040.0 * vUv.y;\n"
     "r = vec4(float(int(big)), float(uint(huge)), float(int(-big)), float(bool(vI)) + "
     "float(uint(vK * 7.0)) + float(int(vK * -7.0)));"},
    {"constructors",
     "mat4 m4 = mat4(vUv.x); mat3 m3 = mat3(mat2(vUv, vUv.yx)); mat2 m2 = mat2(m4);\n"
     "vec3 v = vec3(vUv, 1.0).zyx; ivec2 iv = ivec2(vUv * 9.0);\n"
     "r = vec4(v, 1.0) + vec4(m3[2], m3[0].x) + vec4(m2[1], iv) + vec4(vec2(m3), bvec2(iv));"},
    {"swizzles, compound assignments and increments",
     "vec4 v = vec4(vUv, vK, 1.0); v.zx = v.xz; v.yw *= 2.0; v.xyz.y += 1.0;\n"
     "float k = vK; k++; --k; k += v.y++; int i = vI; i *= 3; i -= 1; i /= 2;\n"
     "r = v + vec4(k, float(i), v.wzyx.xy);"},
    {"user functions",
     "float a; float b = 1.0; split(vUv, a, b); r = vec4(a, b, f(vUv.x), f(vI));"},
    {"conditionals and short circuits",
     "int n = 0; bool c = vUv.x > 0.5; float s = c ? vUv.y : 2.0; float t = c ? f(vI) : 1;\n"
     "bool x = c && bump(n, true); bool y = c || bump(n, false); bool z = !c && bump(n, c);\n"
     "r = vec4(s + t, float(n), float(x) + float(y) * 2.0, float(z));"},
    {"loops, break, continue and discard",
     "float s = 0.0;\n"
     "for (int i = 0; i < 10; i++) {\n"
     "  if (i == 2) continue;\n"
     "  if (float(i) > vUv.x * 10.0) break;\n"
     "  s += float(i);\n"
     "}\n"
     "for (;;) { s += 0.5; if (s > 3.0) break; }\n"
     "if (vUv.y > 0.9) discard;\n"
     "r = vec4(s);"},
    {"angle and exponential functions",
     "vec2 a = vUv * 0.9;\n"
     "r = vec4(sin(a.x) + cos(a.y) + tan(a.x), asin(a.y) + acos(a.x) + atan(a.y) + atan(a.x, a.y),"
     " sinh(a.x) + cosh(a.y) + tanh(a.x) + radians(a.y) + degrees(a.x),"
     " pow(a.x + 0.1, 1.5) + exp(a.y) + log(a.x + 1.0) + exp2(a.y) + log2(a.x + 1.0) + sqrt(a.y)"
     " + inversesqrt(a.x + 1.0));"},
    {"common functions",
     "vec2 a = vUv * 4.0 - 2.0; ivec2 i = ivec2(a * 3.0); uvec2 u = uvec2(vUv * 9.0);\n"
     "r = vec4(abs(a) + sign(a) + floor(a) + ceil(a) + fract(a) + round(a) + roundEven(a) + "
     "trunc(a), mod(a, 1.5) + min(a, 0.5) + max(a, vec2(0.25)) + clamp(a, -1.0, 1.0)) +"
     " vec4(mix(a, a.yx, 0.3) + step(0.0, a) + smoothstep(-1.0, 1.0, a),"
     " vec2(abs(i) + sign(i) + min(i, 2) + max(i, -1) + clamp(i, -1, 1)) + vec2(min(u, 3u) + "
     "max(u, 4u) + clamp(u, 2u, 5u)));"},
    {"geometric, matrix and vector functions",
     "vec3 a = vec3(vUv, vK); vec3 b = a.zxy + 0.5; mat2 m = mat2(vUv + 1.0, vUv.yx - 2.0);\n"
     "bvec2 l = lessThan(vUv, vec2(0.5)); bvec2 g = greaterThanEqual(ivec2(vI), ivec2(4, 5));\n"
     "r = vec4(length(a) + distance(a, b) + dot(a, b) + dot(a.x, b.y), cross(a, b)) +"
     " vec4(normalize(a) + reflect(a, normalize(b)), determinant(m)) +"
     " vec4(inverse(m)[0], transpose(m)[1]) + vec4(float(any(l)) + float(all(g)),"
     " float(not(l).x), float(equal(ivec2(l), ivec2(g)).y) + float(notEqual(uvec2(vI), "
     "uvec2(3)).x),"
     " float(lessThanEqual(vUv, vUv.yx).x) + float(greaterThan(vUv, vec2(0.2)).y));"},
    {"bits and derivatives",
     "r = vec4(intBitsToFloat(floatBitsToInt(vUv.x) + 1), uintBitsToFloat(floatBitsToUint(vUv.y) "
     "^ 1u), float(isnan(vUv.x)) + float(isinf(vUv.y)), dFdx(vUv.x) + dFdy(vUv.y) + "
     "fwidth(vUv.x));"},
    {"textures",
     "ivec2 size = textureSize(tex, 0);\n"
     "r = texture(tex, vUv) + textureLod(tex, vUv.yx, 0.0) + texelFetch(tex, ivec2(vUv * "
     "3.0), 0) + vec4(size, texture(tex, vUv, 0.5).x, 0.0);"},
    {"uniforms",
     "r = uK * vUv.x + vec4(uW[0], uW[1], uW[2] * vUv.y, 0.0) + vec4((uM * vec4(vUv, 0.0, "
     "1.0)).xy, float(uN), 1.0);",
     true},
};

inline std::string roundTripFragment(const RoundTripCase& c) {
  // The body sits directly inside main, so its locals share one scope with r and may hide names
  // from the head. It must end in a complete statement, because the fragColor line follows it.
  return std::string(kRoundTripFragmentHead) + "void main() {\n  vec4 r = vec4(0.0);\n  " + c.body +
         "\n  fragColor = r;\n}\n";
}

// The values the uniforms case reads, set by name as the program sets its own.
inline void setRoundTripUniforms(const GpuShader& shader) {
  // These values are exact in binary floating point, so setting them adds no rounding of its own
  // to the comparison.
  torlen::setUniformVec4(shader, "uK", 0.5, -0.25, 1.5, 0.125);
  const float weights[3] = {0.75f, -1.5f, 2.25f};
  torlen::setUniformFloats(shader, "uW", weights, 3);
  // Must come after the whole array is set, or the array would overwrite it. The shader then sees
  // 0.75, 0.375 and 2.25, which also shows that one element can be set by its indexed name.
  torlen::setUniformFloat(shader, "uW[1]", 0.375);
  torlen::setUniformInt(shader, "uN", 3);
  // A shift combined with a turn is not symmetric, so a matrix passed with rows and columns
  // swapped would give other colours.
  torlen::setUniformMat4(shader, "uM",
                         mulMatrix(translationMatrix({0.25, -0.5, 0}), rotationZMatrix(0.5)));
}

}  // namespace torlen::test
