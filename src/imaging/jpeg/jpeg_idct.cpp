/*
 * Turns a block of coefficients into 8x8 pixels with a separable integer transform. idctBlock()
 * runs the one-dimensional step over the columns into a wider temporary array, then over its rows,
 * where it adds the level shift and clamps to bytes. Columns or rows with only their first value
 * set take a shortcut with the same result.
 */
#include "imaging/jpeg/jpeg_idct.h"

#include <cstring>

namespace torlen {

namespace {

// One-dimensional 8-point inverse DCT (Loeffler-Ligtenberg-Moschytz
// factorisation) in fixed point: the cosine constants are scaled by 4096.
struct Idct8 {
  std::int64_t o[8];
  Idct8(std::int64_t s0, std::int64_t s1, std::int64_t s2, std::int64_t s3, std::int64_t s4,
        std::int64_t s5, std::int64_t s6, std::int64_t s7) {
    // Inputs 0, 2, 4 and 6 form the even half, the others the odd half; outputs are their sums and
    // differences in mirrored pairs.
    std::int64_t p1 = (s2 + s6) * 2217;
    std::int64_t t2 = p1 - s6 * 7567;
    std::int64_t t3 = p1 + s2 * 3135;
    std::int64_t t0 = (s0 + s4) * 4096;
    std::int64_t t1 = (s0 - s4) * 4096;
    std::int64_t x0 = t0 + t3, x3 = t0 - t3, x1 = t1 + t2, x2 = t1 - t2;

    std::int64_t a = s7, b = s5, c = s3, d = s1;
    std::int64_t q3 = a + c, q4 = b + d, q1 = a + d, q2 = b + c;
    std::int64_t q5 = (q3 + q4) * 4816;
    a *= 1223;
    b *= 8410;
    c *= 12586;
    d *= 6149;
    q1 = q5 - q1 * 3685;
    q2 = q5 - q2 * 10497;
    q3 = -q3 * 8034;
    q4 = -q4 * 1597;
    d += q1 + q4;
    c += q2 + q3;
    b += q2 + q4;
    a += q1 + q3;

    o[0] = x0 + d;
    o[7] = x0 - d;
    o[1] = x1 + c;
    o[6] = x1 - c;
    o[2] = x2 + b;
    o[5] = x2 - b;
    o[3] = x3 + a;
    o[4] = x3 - a;
  }
};

inline std::uint8_t clampByte(std::int64_t v) {
  return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

void idctBlock(const std::int32_t* block, std::uint8_t* out, std::int64_t stride) {
  std::int64_t tmp[64];
  for (int col = 0; col < 8; ++col) {
    const std::int32_t* s = block + col;
    if ((s[8] | s[16] | s[24] | s[32] | s[40] | s[48] | s[56]) == 0) {
      // Equals the full step: (s0 * 4096 + 512) >> 10 is 4 * s0.
      std::int64_t dc = std::int64_t{4} * s[0];
      for (int i = 0; i < 8; ++i) tmp[i * 8 + col] = dc;
      continue;
    }
    Idct8 t(s[0], s[8], s[16], s[24], s[32], s[40], s[48], s[56]);
    // Shifting by 10 instead of 12 keeps two fraction bits for the row pass.
    for (int i = 0; i < 8; ++i) tmp[i * 8 + col] = (t.o[i] + 512) >> 10;
  }
  // The row bias holds the rounding half (1 << 16) and the level shift of 128.
  constexpr std::int64_t kBias = 65536 + (std::int64_t{128} << 17);
  for (int row = 0; row < 8; ++row) {
    const std::int64_t* s = tmp + row * 8;
    std::uint8_t* o = out + row * stride;
    if ((s[1] | s[2] | s[3] | s[4] | s[5] | s[6] | s[7]) == 0) {
      // The full step gives s0 * 4096 at every output of such a row.
      std::memset(o, clampByte((s[0] * 4096 + kBias) >> 17), 8);
      continue;
    }
    Idct8 t(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]);
    // The shift of 17 removes the 12-bit scale, those two bits and the transform's factor of 8. A
    // lone DC of 8 becomes 32 after the columns and pixel 129 here.
    for (int i = 0; i < 8; ++i) o[i] = clampByte((t.o[i] + kBias) >> 17);
  }
}

}  // namespace torlen
