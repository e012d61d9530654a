#include "imaging/jpeg/jpeg_blocks.h"

#include <cstring>

#include "imaging/jpeg/jpeg_fail.h"
#include "imaging/jpeg/jpeg_idct.h"

namespace torlen {

void decodeBlockBaseline(JpegBitReader& r, std::int64_t& dcPredictor, const JpegHuffTable& dc,
                         const JpegHuffTable& ac, const std::int32_t* quant, std::uint8_t* out,
                         std::int64_t stride) {
  int t = decodeHuffSymbol(r, dc);
  if (t > 16) jpegFail("bad DC code");
  dcPredictor += extendBits(getBits(r, t), t);

  alignas(16) std::int32_t work[64];
  bool haveAc = false;
  for (int k = 1; k < 64;) {
    int rs = decodeHuffSymbol(r, ac);
    int run = rs >> 4;
    int s = rs & 15;
    if (s == 0) {
      if (rs != 0xF0) break;
      k += 16;
      continue;
    }
    int m = k + run;
    if (m >= 64) jpegFail("bad AC run");
    if (!haveAc) {
      std::memset(work, 0, sizeof work);
      haveAc = true;
    }
    int z = JPEG_ZIGZAG[m];
    work[z] = static_cast<std::int32_t>(extendBits(getBits(r, s), s) * quant[z]);
    k = m + 1;
  }

  std::int64_t dcValue = quant[0] * dcPredictor;
  if (haveAc) {
    work[0] = static_cast<std::int32_t>(dcValue);
    idctBlock(work, out, stride);
    return;
  }
  std::int64_t v = ((dcValue + 4) >> 3) + 128;
  auto pixel = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
  for (int row = 0; row < 8; ++row) std::memset(out + row * stride, pixel, 8);
}

void decodeDcProgressive(JpegBitReader& r, std::int64_t& dcPredictor, const JpegHuffTable* dc,
                         std::int16_t* coefficients, bool refine, int al) {
  if (refine) {
    if (getBit(r)) coefficients[0] = static_cast<std::int16_t>(coefficients[0] | (1 << al));
    return;
  }
  int t = decodeHuffSymbol(r, *dc);
  if (t > 16) jpegFail("bad DC code");
  dcPredictor += extendBits(getBits(r, t), t);
  coefficients[0] = static_cast<std::int16_t>(dcPredictor * (std::int64_t{1} << al));
}

void decodeAcFirst(JpegBitReader& r, const JpegHuffTable& ac, std::int16_t* coefficients, int ss,
                   int se, int al, std::int64_t& eobrun) {
  for (int k = ss; k <= se;) {
    int rs = decodeHuffSymbol(r, ac);
    int run = rs >> 4;
    int s = rs & 15;
    if (s == 0) {
      if (run < 15) {
        eobrun = (std::int64_t{1} << run) - 1;
        if (run > 0) eobrun += getBits(r, run);
        return;
      }
      k += 16;
      continue;
    }
    if (k + run > 63) jpegFail("bad AC run");
    k += run;
    coefficients[JPEG_ZIGZAG[k]] =
        static_cast<std::int16_t>(extendBits(getBits(r, s), s) * (std::int64_t{1} << al));
    ++k;
  }
}

namespace {

// A refinement bit moves a coefficient that already has its magnitude one step
// further from zero.
inline void refineCoefficient(JpegBitReader& r, std::int16_t& c, int p) {
  if (getBit(r) && (c & p) == 0) c = static_cast<std::int16_t>(c > 0 ? c + p : c - p);
}

}  // namespace

void decodeAcRefine(JpegBitReader& r, const JpegHuffTable& ac, std::int16_t* coefficients, int ss,
                    int se, int al, std::int64_t& eobrun) {
  const int p = 1 << al;
  if (eobrun > 0) {
    --eobrun;
    for (int k = ss; k <= se; ++k) {
      std::int16_t& c = coefficients[JPEG_ZIGZAG[k]];
      if (c != 0) refineCoefficient(r, c, p);
    }
    return;
  }
  int k = ss;
  while (k <= se) {
    int rs = decodeHuffSymbol(r, ac);
    int run = rs >> 4;
    int s = rs & 15;
    int value = 0;
    if (s != 0) {
      if (s != 1) jpegFail("bad refinement code");
      value = getBit(r) ? p : -p;
    } else if (run < 15) {
      eobrun = (std::int64_t{1} << run) - 1;
      if (run > 0) eobrun += getBits(r, run);
      run = 64;
    }
    while (k <= se) {
      std::int16_t& c = coefficients[JPEG_ZIGZAG[k]];
      ++k;
      if (c != 0) {
        refineCoefficient(r, c, p);
      } else {
        if (run == 0) {
          if (value != 0) c = static_cast<std::int16_t>(value);
          break;
        }
        --run;
      }
    }
  }
}

}  // namespace torlen
