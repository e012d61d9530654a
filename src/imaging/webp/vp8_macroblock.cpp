/*
 * Turns the entropy-coded modes and tokens of a VP8 key frame into pixels, one macroblock row at a
 * time. allocateMacroblockRows and precomputeFilterLevels run once the header is known. Then, for
 * each row, readModeRow fills the macroblock records, decodeMacroblock adds coefficients and
 * transform codes column by column, and rebuildMacroblockRow predicts in the work buffer and
 * copies the result to the planes. Contexts from above persist between rows, while
 * resetLeftContexts must run between one row's modes and tokens and the next's. advancePlaneWindow
 * frees the current half of the window before the next rebuild.
 */
#include "imaging/webp/vp8_macroblock.h"

#include <algorithm>
#include <cstring>

#include "imaging/webp/vp8_tables.h"

namespace torlen {

namespace {

// Sub-block mode tree, RFC 6386 section 11.2: even entries point to the next
// node pair, the others are leaves holding minus the mode.
constexpr std::int8_t kSubblockModeTree[18] = {-smDc, 2,  -smTm, 4,  -smVe, 6,
                                               8,     12, -smHe, 10, -smRd, -smVr,
                                               -smLd, 14, -smVl, 16, -smHd, -smHu};

// The sub-block mode that a 16x16 mode stands for in later mode contexts.
constexpr std::uint8_t kSubblockModeOf[4] = {smDc, smVe, smHe, smTm};

// --- Modes ---------------------------------------------------------------

int readSubblockMode(BoolDecoder& d, const std::uint8_t* probs) {
  // Each node pair shares one probability, hence i >> 1. The bits 1, 1, 0 visit entries 1, 3 and 4
  // and give smVe. smDc is stored as 0, so the loop must stop on zero as well as on negative
  // entries.
  int i = 0;
  while ((i = kSubblockModeTree[i + readBit(d, probs[i >> 1])]) > 0) {}
  return -i;
}

// --- Tokens --------------------------------------------------------------

// The magnitude of a token known to be above one (RFC 6386 section 13.2).
int readTokenValue(BoolDecoder& d, const std::uint8_t* p) {
  // p[3] separates the values 2 to 4 from the larger ones; p[4] and p[5] then choose among these
  // three.
  if (!readBit(d, p[3])) {
    if (!readBit(d, p[4])) return 2;
    return 3 + readBit(d, p[5]);
  }
  if (!readBit(d, p[6])) {
    // 5 and 6 take one extra bit, 7 to 10 take two, high bit first. These extra bits use fixed
    // probabilities, not the adaptive ones in p.
    if (!readBit(d, p[7])) return 5 + readBit(d, 159);
    const int high = readBit(d, 165);
    return 7 + 2 * high + readBit(d, 145);
  }
  static constexpr const std::uint8_t* kExtraProbs[4] = {kCategory3Probs, kCategory4Probs,
                                                         kCategory5Probs, kCategory6Probs};
  // The smallest value of each category. Each base continues where the previous range ends: three
  // extra bits from 11 reach 18, and the next category starts at 19.
  static constexpr int kBase[4] = {11, 19, 35, 67};
  const int high = readBit(d, p[8]);
  // The first bit also chooses which probability decodes the second: p[9] for the lower two
  // categories, p[10] for the upper two. The bits 1, 0 give category 2, with base 35.
  const int category = 2 * high + readBit(d, p[9 + high]);
  int extra = 0;
  // The probability tables end in a zero, which also sets the number of extra bits. The bits
  // arrive highest first.
  for (const std::uint8_t* prob = kExtraProbs[category]; *prob; ++prob) {
    extra = 2 * extra + readBit(d, *prob);
  }
  return kBase[category] + extra;
}

// Reads the tokens of one block from position `n` on, storing the
// dequantised values at their raster positions. Returns the position after
// the last non-zero token (`n` when the block ends at once, 16 when the last
// position was reached).
int readCoefficients(BoolDecoder& d, const CoefficientContextProbs* const* probs, int context,
                     int dcFactor, int acFactor, int n, std::int16_t* out) {
  // The caller's context, 0 to 2, counts the neighbouring blocks with tokens. Later contexts
  // depend on the token just read: 0 after a zero, 1 after a one, 2 after anything larger.
  const std::uint8_t* p = (*probs[n])[context];
  while (n < 16) {
    if (!readBit(d, p[0])) return n;  // end of block
    while (!readBit(d, p[1])) {       // a zero token; no end of block may follow
      // A run of zeros may reach the end of the block, and then the result is 16 even if no value
      // was stored.
      if (++n == 16) return 16;
      p = (*probs[n])[0];
    }
    int value;
    if (!readBit(d, p[2])) {
      value = 1;
      // With n at 15 this reads entry 16 of the position table. The loop ends before that
      // probability set is used, but the pointer must exist.
      p = (*probs[n + 1])[1];
    } else {
      value = readTokenValue(d, p);
      p = (*probs[n + 1])[2];
    }
    // The sign has even odds and follows the magnitude, extra bits included.
    if (readBit(d, 128)) value = -value;
    // Only position 0 uses the DC factor. A block started at position 1 therefore uses acFactor
    // throughout and leaves its DC slot alone.
    out[kZigzag[n]] = static_cast<std::int16_t>(value * (n > 0 ? acFactor : dcFactor));
    ++n;
  }
  return 16;
}

// Chooses the cheapest transform that is still exact. The first three zigzag positions are raster
// 0, 1 and 4, so a count of 2 or 3 fits the three-value transform. At a count of 0 or 1 the DC
// value itself decides, because in a 16x16 macroblock it comes from the second-order block and not
// from the tokens counted here.
int transformCode(int count, std::int16_t dc) {
  if (count > 3) return 3;
  if (count > 1) return 2;
  return dc != 0 ? 1 : 0;
}

// Inverse Walsh-Hadamard transform of the second-order block (RFC 6386
// section 14.3), writing the DC value of each of the 16 luma blocks.
void inverseWht(const std::int16_t* in, std::int16_t* coefficients) {
  int tmp[16];
  // The first pass combines the four rows of each column. tmp keeps full int precision, and
  // rounding happens in the second pass alone.
  for (int i = 0; i < 4; ++i) {
    const int a1 = in[i] + in[12 + i];
    const int b1 = in[4 + i] + in[8 + i];
    const int c1 = in[4 + i] - in[8 + i];
    const int d1 = in[i] - in[12 + i];
    tmp[i] = a1 + b1;
    tmp[4 + i] = c1 + d1;
    tmp[8 + i] = a1 - b1;
    tmp[12 + i] = d1 - c1;
  }
  for (int i = 0; i < 4; ++i) {
    const int* row = tmp + 4 * i;
    const int a1 = row[0] + row[3];
    const int b1 = row[1] + row[2];
    const int c1 = row[1] - row[2];
    const int d1 = row[0] - row[3];
    // A block holds 16 coefficients, so a row of four blocks spans 64. out[0], out[16], out[32]
    // and out[48] are the DC slots of four neighbouring luma blocks.
    std::int16_t* out = coefficients + 16 * 4 * i;
    out[0] = static_cast<std::int16_t>((a1 + b1 + 3) >> 3);
    out[16] = static_cast<std::int16_t>((c1 + d1 + 3) >> 3);
    out[32] = static_cast<std::int16_t>((a1 - b1 + 3) >> 3);
    out[48] = static_cast<std::int16_t>((d1 - c1 + 3) >> 3);
  }
}

// Reads the blocks in stream order: the optional second-order block, 16 luma, 4 U and 4 V. Each
// block's context comes from the flags of the blocks above and to its left, and its own flag then
// replaces both. Columns must therefore be read from left to right, after the row above.
void readResiduals(Vp8Decoder& decoder, MacroblockData& mb, int mbX, BoolDecoder& d,
                   const CoefficientContextProbs* const (*probs)[17]) {
  std::int16_t* coefficients = mb.coefficients;
  // readCoefficients stores non-zero tokens only, so values left from the previous row would
  // otherwise survive in this record.
  std::memset(coefficients, 0, sizeof mb.coefficients);
  const QuantMatrix& q = decoder.quantizers[mb.segment];
  int first = 0;
  // The type selects the probability set: 3 for luma blocks with their own DC, 0 for luma without
  // it, 1 for the second-order block and 2 for chroma.
  int lumaType = 3;
  if (!mb.is4x4) {
    std::int16_t dc[16] = {};
    const int context = decoder.topNonZeroDc[mbX] + decoder.leftNonZeroDc;
    const int count = readCoefficients(d, probs[1], context, q.y2Dc, q.y2Ac, 0, dc);
    // Only macroblocks with a second-order block touch this context. A 4x4 macroblock leaves it as
    // it was for the next 16x16 one in the row or column.
    decoder.topNonZeroDc[mbX] = decoder.leftNonZeroDc = count > 0;
    if (count > 1) {
      inverseWht(dc, coefficients);
    } else {
      // With dc[0] as the only possible value, the full transform gives this same number for all
      // 16 blocks. For example, 20 becomes (20 + 3) >> 3 = 2.
      const auto value = static_cast<std::int16_t>((dc[0] + 3) >> 3);
      for (int i = 0; i < 16; ++i) coefficients[16 * i] = value;
    }
    // The luma DC slots are now filled, so luma tokens start at position 1 and use the matching
    // probability type.
    first = 1;
    lumaType = 0;
  }

  // Working copies of the context bits. They change block by block and are stored once the chroma
  // blocks are done.
  unsigned top = decoder.topNonZero[mbX];
  unsigned left = decoder.leftNonZero;
  std::uint32_t nonZeroY = 0;
  for (int by = 0; by < 4; ++by) {
    unsigned leftFlag = (left >> by) & 1;
    for (int bx = 0; bx < 4; ++bx) {
      std::int16_t* block = coefficients + 16 * (4 * by + bx);
      const int context = static_cast<int>(leftFlag + ((top >> bx) & 1));
      const int count = readCoefficients(d, probs[lumaType], context, q.y1Dc, q.y1Ac, first, block);
      // A block that ends at once returns `first`, so this flag means that tokens were read. A DC
      // value supplied by the second-order transform does not count.
      leftFlag = count > first;
      top = (top & ~(1u << bx)) | (leftFlag << bx);
      // After 16 shifts block 0 has reached bits 30 and 31, where the rebuild reads it first.
      nonZeroY = (nonZeroY << 2) | static_cast<std::uint32_t>(transformCode(count, block[0]));
    }
    left = (left & ~(1u << by)) | (leftFlag << by);
  }

  std::uint32_t nonZeroUV = 0;
  for (int plane = 0; plane < 2; ++plane) {
    // U uses context bits 4 and 5, V uses 6 and 7, in both the top and the left byte.
    const int shift = 4 + 2 * plane;  // context bits of this plane
    std::uint32_t codes = 0;
    for (int by = 0; by < 2; ++by) {
      unsigned leftFlag = (left >> (shift + by)) & 1;
      for (int bx = 0; bx < 2; ++bx) {
        std::int16_t* block = coefficients + 256 + 64 * plane + 16 * (2 * by + bx);
        const int context = static_cast<int>(leftFlag + ((top >> (shift + bx)) & 1));
        const int count = readCoefficients(d, probs[2], context, q.uvDc, q.uvAc, 0, block);
        leftFlag = count > 0;
        top = (top & ~(1u << (shift + bx))) | (leftFlag << (shift + bx));
        codes = (codes << 2) | static_cast<std::uint32_t>(transformCode(count, block[0]));
      }
      left = (left & ~(1u << (shift + by))) | (leftFlag << (shift + by));
    }
    // Within each plane's byte the first block ends in bits 6 and 7, so the byte runs from block 0
    // down to block 3.
    nonZeroUV |= codes << (8 * plane);
  }
  decoder.topNonZero[mbX] = static_cast<std::uint8_t>(top);
  decoder.leftNonZero = static_cast<std::uint8_t>(left);
  mb.nonZeroY = nonZeroY;
  mb.nonZeroUV = nonZeroUV;
}

// --- Transforms ----------------------------------------------------------

// Multiplications by sqrt(2) cos(pi/8) and sqrt(2) sin(pi/8) in 16-bit fixed
// point (RFC 6386 section 14.4). The second pass of a crafted block gets
// values up to about 2^17, whose products pass 2^31; 64-bit products give the
// same results wherever 32-bit ones fit.
inline int mulCos(int x) { return x + static_cast<int>((std::int64_t{x} * 20091) >> 16); }
// 35468 / 65536 is about 0.5412. The cosine factor, about 1.3066, is above one, so mulCos adds x
// apart from the fraction. For x = 100 the results are 54 and 130.
inline int mulSin(int x) { return static_cast<int>((std::int64_t{x} * 35468) >> 16); }

// Inverse DCT of one block added to the prediction at dst (RFC 6386 section
// 14.4): vertical pass first, second pass rounded by 4 >> 3.
void addInverseDct(const std::int16_t* in, std::uint8_t* dst) {
  int tmp[16];
  for (int i = 0; i < 4; ++i) {
    // Rows 0 and 2 form the even part, rows 1 and 3 the odd part. Sum and difference of the two
    // give output rows 0 and 3, then 1 and 2.
    const int a1 = in[i] + in[8 + i];
    const int b1 = in[i] - in[8 + i];
    const int c1 = mulSin(in[4 + i]) - mulCos(in[12 + i]);
    const int d1 = mulCos(in[4 + i]) + mulSin(in[12 + i]);
    tmp[i] = a1 + d1;
    tmp[12 + i] = a1 - d1;
    tmp[4 + i] = b1 + c1;
    tmp[8 + i] = b1 - c1;
  }
  for (int i = 0; i < 4; ++i) {
    const int* row = tmp + 4 * i;
    // Adding 4 to the even part puts the rounding into all four outputs of the row before the
    // shift by 3.
    const int a1 = row[0] + row[2] + 4;
    const int b1 = row[0] - row[2] + 4;
    const int c1 = mulSin(row[1]) - mulCos(row[3]);
    const int d1 = mulCos(row[1]) + mulSin(row[3]);
    std::uint8_t* out = dst + kWorkStride * i;
    out[0] = clampPixel(out[0] + ((a1 + d1) >> 3));
    out[3] = clampPixel(out[3] + ((a1 - d1) >> 3));
    out[1] = clampPixel(out[1] + ((b1 + c1) >> 3));
    out[2] = clampPixel(out[2] + ((b1 - c1) >> 3));
  }
}

// A block whose only value is at position 0.
void addInverseDctDc(const std::int16_t* in, std::uint8_t* dst) {
  // A lone DC value passes through both passes unchanged, so one rounded value serves the whole
  // block: 20 gives 24 >> 3 = 3.
  const int dc = (in[0] + 4) >> 3;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x)
      dst[y * kWorkStride + x] = clampPixel(dst[y * kWorkStride + x] + dc);
  }
}

// A block whose only values are at positions 0, 1 and 4: the inverse DCT
// above with the zero terms left out (the same pixels).
void addInverseDctThree(const std::int16_t* in, std::uint8_t* dst) {
  const int c4 = mulSin(in[4]), d4 = mulCos(in[4]);
  // The result of the vertical pass for column 0, with the rounding term already added. in[1] is
  // alone in its column and so is the same in each row after that pass, which is why c1 and d1 are
  // computed once.
  const int column0[4] = {in[0] + d4 + 4, in[0] + c4 + 4, in[0] - c4 + 4, in[0] - d4 + 4};
  const int c1 = mulSin(in[1]), d1 = mulCos(in[1]);
  for (int y = 0; y < 4; ++y) {
    std::uint8_t* out = dst + kWorkStride * y;
    const int base = column0[y];
    out[0] = clampPixel(out[0] + ((base + d1) >> 3));
    out[1] = clampPixel(out[1] + ((base + c1) >> 3));
    out[2] = clampPixel(out[2] + ((base - c1) >> 3));
    out[3] = clampPixel(out[3] + ((base - d1) >> 3));
  }
}

// Applies the transform chosen by transformCode. Code 0 leaves the prediction as it is.
void addResidual(int code, const std::int16_t* in, std::uint8_t* dst) {
  if (code == 3) {
    addInverseDct(in, dst);
  } else if (code == 2) {
    addInverseDctThree(in, dst);
  } else if (code == 1) {
    addInverseDctDc(in, dst);
  }
}

// Adds the four 4x4 residuals of one chroma plane. Only the low byte of codes counts, so the U
// call may carry the V codes above it.
void addChromaResiduals(std::uint32_t codes, const std::int16_t* in, std::uint8_t* dst) {
  if ((codes & 0xFF) == 0) return;
  // 0xAA tests the high bit of each 2-bit code. If any block has code 2 or 3, all four take the
  // full transform, which gives the same pixels for the simpler ones. With 0x41, blocks 0 and 3
  // have code 1 and the DC path is enough.
  const bool full = (codes & 0xAA) != 0;
  for (int i = 0; i < 4; ++i) {
    std::uint8_t* block = dst + (i >> 1) * 4 * kWorkStride + (i & 1) * 4;
    if (full) {
      addInverseDct(in + 16 * i, block);
    } else if (in[16 * i] != 0) {
      addInverseDctDc(in + 16 * i, block);
    }
  }
}

// --- Prediction ----------------------------------------------------------

void fillBlock(std::uint8_t* dst, int size, int value) {
  for (int y = 0; y < size; ++y)
    std::memset(dst + y * kWorkStride, value, static_cast<std::size_t>(size));
}

// 16x16 luma (size 16, log2 4) or 8x8 chroma (size 8, log2 3) prediction.
void predictBlock(std::uint8_t* dst, int size, int log2Size, int mode, int mbX, int mbY) {
  // Only the DC mode looks at mbX and mbY. The other modes read the edge pixels as they stand, so
  // the caller must have set the border values at the picture's edges.
  const std::uint8_t* above = dst - kWorkStride;
  switch (mode) {
    case mmDc: {
      int sum = 0;
      if (mbY > 0) {
        for (int i = 0; i < size; ++i) sum += above[i];
      }
      if (mbX > 0) {
        for (int i = 0; i < size; ++i) sum += dst[i * kWorkStride - 1];
      }
      // Edges outside the picture are left out of the mean. For size 16, two edges give (sum + 16)
      // >> 5, one edge (sum + 8) >> 4, and no edge gives 128.
      int value = 128;
      if (mbX > 0 && mbY > 0) {
        value = (sum + size) >> (log2Size + 1);
      } else if (mbX > 0 || mbY > 0) {
        value = (sum + (size >> 1)) >> log2Size;
      }
      fillBlock(dst, size, value);
      break;
    }
    case mmV:
      for (int y = 0; y < size; ++y)
        std::memcpy(dst + y * kWorkStride, above, static_cast<std::size_t>(size));
      break;
    case mmH:
      for (int y = 0; y < size; ++y) {
        std::memset(dst + y * kWorkStride, dst[y * kWorkStride - 1],
                    static_cast<std::size_t>(size));
      }
      break;
    default: {  // mmTm
      const int aboveLeft = above[-1];
      for (int y = 0; y < size; ++y) {
        std::uint8_t* row = dst + y * kWorkStride;
        // Each pixel is left + above - aboveLeft. The part that is constant along a row is taken
        // out of the inner loop, and the clamp handles results outside 0 to 255.
        const int base = row[-1] - aboveLeft;
        for (int x = 0; x < size; ++x) row[x] = clampPixel(base + above[x]);
      }
      break;
    }
  }
}

// Weights 1, 2, 1 with rounding: 10, 20, 40 gives 92 >> 2 = 23. The result stays within a byte for
// byte inputs.
inline std::uint8_t avg3(int x, int y, int z) {
  return static_cast<std::uint8_t>((x + 2 * y + z + 2) >> 2);
}
// Mean of two pixels, halves rounded up.
inline std::uint8_t avg2(int x, int y) { return static_cast<std::uint8_t>((x + y + 1) >> 1); }

// 4x4 luma prediction (RFC 6386 section 12.3) from the row above (8 pixels
// with the 4 above and to the right), the pixel above-left and the left
// column.
void predictSubblock(std::uint8_t* dst, int mode) {
  const std::uint8_t* a = dst - kWorkStride;  // a[-1] is the pixel above-left
  const int p = a[-1];
  const int l0 = dst[-1], l1 = dst[kWorkStride - 1], l2 = dst[2 * kWorkStride - 1],
            l3 = dst[3 * kWorkStride - 1];
  // a4 to a7 lie above the sub-block to the right. They must hold valid pixels even for the right
  // column of the macroblock, which rebuildMacroblockRow sees to.
  const int a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3], a4 = a[4], a5 = a[5], a6 = a[6], a7 = a[7];
  auto at = [dst](int y, int x) -> std::uint8_t& { return dst[y * kWorkStride + x]; };
  switch (mode) {
    case smDc: {
      const int v = (a0 + a1 + a2 + a3 + l0 + l1 + l2 + l3 + 4) >> 3;
      fillBlock(dst, 4, v);
      break;
    }
    case smTm: {
      const int left[4] = {l0, l1, l2, l3};
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) at(y, x) = clampPixel(left[y] + a[x] - p);
      }
      break;
    }
    case smVe: {
      // Smoothing the last column needs a4, so this mode too reads one pixel above and to the
      // right.
      const std::uint8_t row[4] = {avg3(p, a0, a1), avg3(a0, a1, a2), avg3(a1, a2, a3),
                                   avg3(a2, a3, a4)};
      for (int y = 0; y < 4; ++y) std::memcpy(&at(y, 0), row, 4);
      break;
    }
    case smHe: {
      // No pixel below l3 is available, so l3 stands in for it in the last row.
      const std::uint8_t col[4] = {avg3(p, l0, l1), avg3(l0, l1, l2), avg3(l1, l2, l3),
                                   avg3(l2, l3, l3)};
      for (int y = 0; y < 4; ++y) std::memset(&at(y, 0), col[y], 4);
      break;
    }
    // Pixels with the same x + y share a value. The last one repeats a7 because the edge ends
    // there.
    case smLd:
      at(0, 0) = avg3(a0, a1, a2);
      at(0, 1) = at(1, 0) = avg3(a1, a2, a3);
      at(0, 2) = at(1, 1) = at(2, 0) = avg3(a2, a3, a4);
      at(0, 3) = at(1, 2) = at(2, 1) = at(3, 0) = avg3(a3, a4, a5);
      at(1, 3) = at(2, 2) = at(3, 1) = avg3(a4, a5, a6);
      at(2, 3) = at(3, 2) = avg3(a5, a6, a7);
      at(3, 3) = avg3(a6, a7, a7);
      break;
    case smRd:  // edge e0..e8 = l3 l2 l1 l0 p a0 a1 a2 a3
      at(3, 0) = avg3(l3, l2, l1);
      at(3, 1) = at(2, 0) = avg3(l2, l1, l0);
      at(3, 2) = at(2, 1) = at(1, 0) = avg3(l1, l0, p);
      at(3, 3) = at(2, 2) = at(1, 1) = at(0, 0) = avg3(l0, p, a0);
      at(2, 3) = at(1, 2) = at(0, 1) = avg3(p, a0, a1);
      at(1, 3) = at(0, 2) = avg3(a0, a1, a2);
      at(0, 3) = avg3(a1, a2, a3);
      break;
    // Rows 2 and 3 repeat rows 0 and 1 moved one pixel to the right; the pixels entering at column
    // 0 come from the left edge.
    case smVr:
      at(3, 0) = avg3(l2, l1, l0);
      at(2, 0) = avg3(l1, l0, p);
      at(3, 1) = at(1, 0) = avg3(l0, p, a0);
      at(2, 1) = at(0, 0) = avg2(p, a0);
      at(3, 2) = at(1, 1) = avg3(p, a0, a1);
      at(2, 2) = at(0, 1) = avg2(a0, a1);
      at(3, 3) = at(1, 2) = avg3(a0, a1, a2);
      at(2, 3) = at(0, 2) = avg2(a1, a2);
      at(1, 3) = avg3(a1, a2, a3);
      at(0, 3) = avg2(a2, a3);
      break;
    // Rows 2 and 3 repeat rows 0 and 1 moved one pixel to the left.
    case smVl:
      at(0, 0) = avg2(a0, a1);
      at(1, 0) = avg3(a0, a1, a2);
      at(2, 0) = at(0, 1) = avg2(a1, a2);
      at(1, 1) = at(3, 0) = avg3(a1, a2, a3);
      at(2, 1) = at(0, 2) = avg2(a2, a3);
      at(3, 1) = at(1, 2) = avg3(a2, a3, a4);
      at(2, 2) = at(0, 3) = avg2(a3, a4);
      at(3, 2) = at(1, 3) = avg3(a3, a4, a5);
      // The last column of rows 2 and 3 leaves that pattern: both pixels use the three-pixel
      // filter. VP8 defines them so, and making them regular would break decoding.
      at(2, 3) = avg3(a4, a5, a6);
      at(3, 3) = avg3(a5, a6, a7);
      break;
    // Each row repeats the row below it moved two pixels to the left, so the values start from l3
    // at the bottom left and end along the top edge.
    case smHd:
      at(3, 0) = avg2(l3, l2);
      at(3, 1) = avg3(l3, l2, l1);
      at(2, 0) = at(3, 2) = avg2(l2, l1);
      at(2, 1) = at(3, 3) = avg3(l2, l1, l0);
      at(2, 2) = at(1, 0) = avg2(l1, l0);
      at(2, 3) = at(1, 1) = avg3(l1, l0, p);
      at(1, 2) = at(0, 0) = avg2(l0, p);
      at(1, 3) = at(0, 1) = avg3(l0, p, a0);
      at(0, 2) = avg3(p, a0, a1);
      at(0, 3) = avg3(a0, a1, a2);
      break;
    // Uses the left column only. Each row continues the one above from two pixels further on, and
    // positions past the end of the column take l3.
    default:  // smHu
      at(0, 0) = avg2(l0, l1);
      at(0, 1) = avg3(l0, l1, l2);
      at(0, 2) = at(1, 0) = avg2(l1, l2);
      at(0, 3) = at(1, 1) = avg3(l1, l2, l3);
      at(1, 2) = at(2, 0) = avg2(l2, l3);
      at(1, 3) = at(2, 1) = avg3(l2, l3, l3);
      at(2, 2) = at(2, 3) = at(3, 0) = at(3, 1) = at(3, 2) = at(3, 3) =
          static_cast<std::uint8_t>(l3);
      break;
  }
}

// Moves the 4 rightmost columns of a block (with the row above) to the 4
// columns left of it, for the next macroblock.
void shiftLeftColumns(std::uint8_t* block, int width, int rows) {
  // Starting at -1 also moves the row above, which gives the next macroblock its above-left pixel.
  // For width 16, columns 12 to 15 go to -4 to -1.
  for (int y = -1; y < rows; ++y)
    std::memcpy(block + y * kWorkStride - 4, block + y * kWorkStride + width - 4, 4);
}

// Sets the pixels left of rows 0 and below. The above-left pixel is not included and has to be set
// separately.
void setLeftColumn(std::uint8_t* block, int rows, int value) {
  for (int y = 0; y < rows; ++y) block[y * kWorkStride - 1] = static_cast<std::uint8_t>(value);
}

// Copies a finished square from the work buffer, with its fixed stride, to a plane with its own
// stride.
void copyBlockOut(const std::uint8_t* block, int size, std::uint8_t* dst, std::size_t stride) {
  for (int y = 0; y < size; ++y)
    std::memcpy(dst + y * stride, block + y * kWorkStride, static_cast<std::size_t>(size));
}

}  // namespace

// assign also resets the contexts: smDc and zero flags are what the first row must see above the
// picture.
void allocateMacroblockRows(Vp8Decoder& decoder) {
  const auto columns = static_cast<std::size_t>(decoder.mbWidth);
  decoder.macroblocks.assign(columns, MacroblockData{});
  decoder.filterInfos.assign(columns, FilterInfo{});
  decoder.topModes.assign(4 * columns, smDc);
  decoder.topNonZero.assign(columns, 0);
  decoder.topNonZeroDc.assign(columns, 0);
  decoder.topSamples.assign(32 * columns, 0);
  std::memset(decoder.work, 0, sizeof decoder.work);
  decoder.yStride = 16 * columns;
  decoder.uvStride = 8 * columns;
  // Two macroblock rows per plane: 32 lines of luma and 16 of each chroma plane.
  decoder.yPlane.assign(32 * decoder.yStride, 0);
  decoder.uPlane.assign(16 * decoder.uvStride, 0);
  decoder.vPlane.assign(16 * decoder.uvStride, 0);
  // The pointers refer into decoder.coefficientProbs, so that table must stay in place while
  // tokens are read. n & 15 gives the guard position 16 the band of position 0, which keeps the
  // pointer valid.
  for (int t = 0; t < 4; ++t) {
    for (int n = 0; n < 17; ++n)
      decoder.positionProbs[t][n] = &decoder.coefficientProbs[t][kCoefficientBands[n & 15]];
  }
  resetLeftContexts(decoder);
}

// Works out each combination of segment and luma kind once, so decodeMacroblock only has to copy
// an entry.
void precomputeFilterLevels(Vp8Decoder& decoder) {
  for (int s = 0; s < 4; ++s) {
    int base = decoder.filterLevel;
    if (decoder.segmentationEnabled) {
      // A segment's level either replaces the frame level or is added to it. The sum may leave the
      // valid range until the clamp below.
      base = decoder.segmentFilterLevel[s] + (decoder.absoluteDelta ? 0 : decoder.filterLevel);
    }
    for (int is4x4 = 0; is4x4 < 2; ++is4x4) {
      int level = base;
      if (decoder.useLfDelta) {
        level += decoder.refLfDelta[0];              // intra frame
        if (is4x4) level += decoder.modeLfDelta[0];  // B_PRED
      }
      level = std::clamp(level, 0, 63);
      FilterInfo& info = decoder.filterLevels[s][is4x4];
      info = FilterInfo{};
      info.inner = is4x4 != 0;
      // The entry keeps limit 0, which marks the macroblock as unfiltered.
      if (level == 0) continue;
      int interior = level;
      // Sharpness lowers the interior limit. Level 32 with sharpness 5 gives 32 >> 2 = 8, capped
      // to 9 - 5 = 4, so limit becomes 2 * 32 + 4 = 68. The largest limit, 3 * 63 = 189, fits in a
      // byte.
      if (decoder.sharpness > 0) {
        interior >>= decoder.sharpness > 4 ? 2 : 1;
        interior = std::min(interior, 9 - decoder.sharpness);
      }
      interior = std::max(interior, 1);
      info.interiorLimit = static_cast<std::uint8_t>(interior);
      info.limit = static_cast<std::uint8_t>(2 * level + interior);
      info.hevThreshold = level >= 40 ? 2 : level >= 15 ? 1 : 0;
    }
  }
}

// Reads the modes of all columns before any pixel is rebuilt. topModes carries modes down from the
// previous row and leftModes along this one.
void readModeRow(Vp8Decoder& decoder) {
  BoolDecoder& d = decoder.first;
  for (int mbX = 0; mbX < decoder.mbWidth; ++mbX) {
    MacroblockData& mb = decoder.macroblocks[static_cast<std::size_t>(mbX)];
    mb.segment = 0;
    if (decoder.updateMap) {
      // A two-level tree: the first bit chooses segments 0 and 1 or 2 and 3, and each pair has its
      // own probability for the second bit.
      mb.segment = static_cast<std::uint8_t>(!readBit(d, decoder.segmentProbs[0])
                                                 ? readBit(d, decoder.segmentProbs[1])
                                                 : 2 + readBit(d, decoder.segmentProbs[2]));
    }
    // The flag is in the stream only with useSkipProb set. The short circuit matters, since
    // reading a bit that is not there would shift everything after it.
    mb.skip = decoder.useSkipProb && readBit(d, decoder.skipProb);
    mb.is4x4 = !readBit(d, kKeyFrameLumaModeProbs[0]);
    std::uint8_t* top = &decoder.topModes[4 * static_cast<std::size_t>(mbX)];
    if (!mb.is4x4) {
      int mode;
      if (readBit(d, kKeyFrameLumaModeProbs[1])) {
        mode = readBit(d, kKeyFrameLumaModeProbs[3]) ? mmTm : mmH;
      } else {
        mode = readBit(d, kKeyFrameLumaModeProbs[2]) ? mmV : mmDc;
      }
      mb.lumaModes[0] = static_cast<std::uint8_t>(mode);
      // A 16x16 mode counts as its matching sub-block mode on all four columns and rows, so that a
      // neighbouring 4x4 macroblock finds a context.
      std::memset(top, kSubblockModeOf[mode], 4);
      std::memset(decoder.leftModes, kSubblockModeOf[mode], 4);
    } else {
      for (int y = 0; y < 4; ++y) {
        int left = decoder.leftModes[y];
        for (int x = 0; x < 4; ++x) {
          // top[x] is overwritten as the rows proceed, so it holds the mode directly above for the
          // next y and, after the last row, the context for the macroblock below.
          const int mode = readSubblockMode(d, kKeyFrameSubblockModeProbs[top[x]][left]);
          mb.lumaModes[4 * y + x] = static_cast<std::uint8_t>(mode);
          top[x] = static_cast<std::uint8_t>(mode);
          left = mode;
        }
        decoder.leftModes[y] = static_cast<std::uint8_t>(left);
      }
    }
    if (!readBit(d, kKeyFrameChromaModeProbs[0])) {
      mb.chromaMode = mmDc;
    } else if (!readBit(d, kKeyFrameChromaModeProbs[1])) {
      mb.chromaMode = mmV;
    } else {
      mb.chromaMode = readBit(d, kKeyFrameChromaModeProbs[2]) ? mmTm : mmH;
    }
  }
}

// Call this once per column, from left to right, after readModeRow has set skip, is4x4 and segment
// for the row.
void decodeMacroblock(Vp8Decoder& decoder, int mbX, BoolDecoder& tokens) {
  const auto column = static_cast<std::size_t>(mbX);
  MacroblockData& mb = decoder.macroblocks[column];
  if (decoder.useSkipProb && mb.skip) {
    // A skipped macroblock counts as empty for its neighbours. The second-order context is cleared
    // only if this macroblock would have had such a block. Old coefficients may remain, because
    // zero codes keep the rebuild from reading them.
    decoder.leftNonZero = decoder.topNonZero[column] = 0;
    if (!mb.is4x4) decoder.leftNonZeroDc = decoder.topNonZeroDc[column] = 0;
    mb.nonZeroY = mb.nonZeroUV = 0;
  } else {
    readResiduals(decoder, mb, mbX, tokens, decoder.positionProbs);
  }
  if (decoder.filterType > 0) {
    FilterInfo& info = decoder.filterInfos[column];
    info = decoder.filterLevels[mb.segment][mb.is4x4];
    // Inner edges are filtered for 4x4 luma, or once any block has a transform to apply.
    info.inner = info.inner || (mb.nonZeroY | mb.nonZeroUV) != 0;
  }
}

// Left of the picture, modes count as smDc and blocks as empty. Modes and tokens share this reset,
// so it must wait until both are read for the row.
void resetLeftContexts(Vp8Decoder& decoder) {
  std::memset(decoder.leftModes, smDc, 4);
  decoder.leftNonZero = 0;
  decoder.leftNonZeroDc = 0;
}

// Prediction has to use unfiltered pixels, but the loop filter changes the planes. The neighbours
// therefore come from topSamples and the work buffer, and the planes are only written here.
void rebuildMacroblockRow(Vp8Decoder& decoder, int mbY) {
  std::uint8_t* const y = decoder.work + kWorkYOffset;
  std::uint8_t* const u = decoder.work + kWorkUOffset;
  std::uint8_t* const v = decoder.work + kWorkVOffset;

  setLeftColumn(y, 16, 129);
  setLeftColumn(u, 8, 129);
  setLeftColumn(v, 8, 129);
  if (mbY > 0) {
    // Set again for each row, because the shifts of the previous row left other pixels here. In
    // the first row the above-left pixel is 127 instead.
    y[-kWorkStride - 1] = u[-kWorkStride - 1] = v[-kWorkStride - 1] = 129;
  } else {
    // Above the picture everything is 127, the above-right pixels included.
    std::memset(y - kWorkStride - 1, 127, 16 + 4 + 1);
    std::memset(u - kWorkStride - 1, 127, 8 + 1);
    std::memset(v - kWorkStride - 1, 127, 8 + 1);
  }

  const bool lastRow = mbY == decoder.mbHeight - 1;
  std::uint8_t* const yRow = currentPlaneRow(decoder.yPlane, decoder.yStride, 16);
  std::uint8_t* const uRow = currentPlaneRow(decoder.uPlane, decoder.uvStride, 8);
  std::uint8_t* const vRow = currentPlaneRow(decoder.vPlane, decoder.uvStride, 8);
  for (int mbX = 0; mbX < decoder.mbWidth; ++mbX) {
    const auto column = static_cast<std::size_t>(mbX);
    const MacroblockData& mb = decoder.macroblocks[column];
    // The shift must come before the new top samples are copied in, since it takes the above-left
    // pixel from the old row above.
    if (mbX > 0) {
      shiftLeftColumns(y, 16, 16);
      shiftLeftColumns(u, 8, 8);
      shiftLeftColumns(v, 8, 8);
    }
    std::uint8_t* const topSamples = &decoder.topSamples[32 * column];
    if (mbY > 0) {
      std::memcpy(y - kWorkStride, topSamples, 16);
      std::memcpy(u - kWorkStride, topSamples + 16, 8);
      std::memcpy(v - kWorkStride, topSamples + 24, 8);
    }

    if (mb.is4x4) {
      std::uint8_t* const aboveRight = y - kWorkStride + 16;
      if (mbY > 0) {
        if (mbX + 1 < decoder.mbWidth) {
          // The next column's entry still holds the previous row's pixels, because a column is
          // saved only after it has been rebuilt.
          std::memcpy(aboveRight, topSamples + 32, 4);
        } else {
          // The last column has no neighbour above and to the right, so its own last top pixel is
          // repeated.
          std::memset(aboveRight, topSamples[15], 4);
        }
      }
      // The right column's sub-blocks below the first take the same pixels.
      for (int row = 1; row < 4; ++row)
        std::memcpy(aboveRight + 4 * row * kWorkStride, aboveRight, 4);
      std::uint32_t codes = mb.nonZeroY;
      for (int i = 0; i < 16; ++i, codes <<= 2) {
        std::uint8_t* const block = y + (i >> 2) * 4 * kWorkStride + (i & 3) * 4;
        // Prediction and residual alternate block by block, because the next sub-block predicts
        // from the finished pixels of this one.
        predictSubblock(block, mb.lumaModes[i]);
        addResidual(static_cast<int>(codes >> 30), mb.coefficients + 16 * i, block);
      }
    } else {
      // A 16x16 prediction depends only on the macroblock's edges, so it is made in full before
      // any residual is added.
      predictBlock(y, 16, 4, mb.lumaModes[0], mbX, mbY);
      std::uint32_t codes = mb.nonZeroY;
      if (codes != 0) {
        for (int i = 0; i < 16; ++i, codes <<= 2) {
          std::uint8_t* const block = y + (i >> 2) * 4 * kWorkStride + (i & 3) * 4;
          addResidual(static_cast<int>(codes >> 30), mb.coefficients + 16 * i, block);
        }
      }
    }
    predictBlock(u, 8, 3, mb.chromaMode, mbX, mbY);
    predictBlock(v, 8, 3, mb.chromaMode, mbX, mbY);
    addChromaResiduals(mb.nonZeroUV, mb.coefficients + 256, u);
    addChromaResiduals(mb.nonZeroUV >> 8, mb.coefficients + 320, v);

    copyBlockOut(y, 16, yRow + 16 * column, decoder.yStride);
    copyBlockOut(u, 8, uRow + 8 * column, decoder.uvStride);
    copyBlockOut(v, 8, vRow + 8 * column, decoder.uvStride);
    if (!lastRow) {
      // Saved before any filtering, for the prediction of the row below. The last row has none
      // below it.
      std::memcpy(topSamples, y + 15 * kWorkStride, 16);
      std::memcpy(topSamples + 16, u + 7 * kWorkStride, 8);
      std::memcpy(topSamples + 24, v + 7 * kWorkStride, 8);
    }
  }
}

// Run this once the current row is no longer needed in its place. The two halves do not overlap,
// so memcpy is enough. The current half keeps its old pixels until the next rebuild overwrites it.
void advancePlaneWindow(Vp8Decoder& decoder) {
  std::memcpy(decoder.yPlane.data(), decoder.yPlane.data() + 16 * decoder.yStride,
              16 * decoder.yStride);
  std::memcpy(decoder.uPlane.data(), decoder.uPlane.data() + 8 * decoder.uvStride,
              8 * decoder.uvStride);
  std::memcpy(decoder.vPlane.data(), decoder.vPlane.data() + 8 * decoder.uvStride,
              8 * decoder.uvStride);
}

}  // namespace torlen
