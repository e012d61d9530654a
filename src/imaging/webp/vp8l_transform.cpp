/*
 * Reverses the transforms of a lossless WebP image in place, a band of rows at a time, on ARGB
 * words. undoVp8lTransformRows picks the routine for one transform; rows y0 to y1 - 1 lie at the
 * start of the buffer, while y itself still selects the tile row in the transform's data. The
 * colour, green and palette steps need no pixels from outside the band. The predictor builds on
 * finished neighbours, so its bands have to come in order from the top, with `above` carrying the
 * last finished row from one call to the next.
 */
#include "imaging/webp/vp8l_transform.h"

#include <algorithm>

namespace torlen {
namespace {

using Pixel = std::uint32_t;

// Component-wise sum modulo 256.
inline Pixel addPixels(Pixel a, Pixel b) {
  // Alternate bytes are summed so that a carry lands in a gap byte and is masked away: green 0xFF
  // + 0x02 gives 0x01 and leaves red alone.
  const Pixel ag = (a & 0xFF00FF00u) + (b & 0xFF00FF00u);
  const Pixel rb = (a & 0x00FF00FFu) + (b & 0x00FF00FFu);
  return (ag & 0xFF00FF00u) | (rb & 0x00FF00FFu);
}

// Component-wise (a + b) / 2, rounded down.
inline Pixel average2(Pixel a, Pixel b) { return (((a ^ b) & 0xFEFEFEFEu) >> 1) + (a & b); }

inline int component(Pixel p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

inline int absDiff(Pixel a, Pixel b, int shift) {
  const int d = component(a, shift) - component(b, shift);
  return d < 0 ? -d : d;
}

// The estimate differs from L by T - TL and from T by L - TL, so it need not be computed itself.
// With L 10, T 50, TL 12 in one channel and the others equal, toLeft is 38 and toTop 2, so top is
// chosen; a tie also gives top.
inline Pixel select(Pixel left, Pixel top, Pixel topLeft) {
  // Distance of the gradient estimate L + T - TL from L and from T.
  const int toLeft = absDiff(top, topLeft, 0) + absDiff(top, topLeft, 8) +
                     absDiff(top, topLeft, 16) + absDiff(top, topLeft, 24);
  const int toTop = absDiff(left, topLeft, 0) + absDiff(left, topLeft, 8) +
                    absDiff(left, topLeft, 16) + absDiff(left, topLeft, 24);
  return toLeft < toTop ? left : top;
}

inline int clampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Clamping comes after the whole sum of a channel, so 200 + 100 - 50 gives 250, not 205.
inline Pixel clampAddSubtractFull(Pixel a, Pixel b, Pixel c) {
  Pixel out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int v = component(a, shift) + component(b, shift) - component(c, shift);
    out |= static_cast<Pixel>(clampByte(v)) << shift;
  }
  return out;
}

// Rounding matters for negative differences: a 10 and b 15 give -5 / 2 = -2 and so 8, where a
// right shift would give 7.
inline Pixel clampAddSubtractHalf(Pixel a, Pixel b) {
  Pixel out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int ca = component(a, shift);
    // Division truncating towards zero, as the standard writes it.
    const int v = ca + (ca - component(b, shift)) / 2;
    out |= static_cast<Pixel>(clampByte(v)) << shift;
  }
  return out;
}

// Predictions of the lossless predictor modes 0-13; 14 and 15 act as 0.
// `cur` points at the pixel, `top` at the one above it.
template <int Mode>
inline Pixel predict(const Pixel* cur, const Pixel* top) {
  // Read whatever the mode, so cur must have a pixel before it; undoPredictor starts its runs at x
  // = 1 for this reason.
  const Pixel l = cur[-1];
  if constexpr (Mode == 1) return l;
  if constexpr (Mode == 2) return top[0];
  if constexpr (Mode == 3) return top[1];
  if constexpr (Mode == 4) return top[-1];
  if constexpr (Mode == 5) return average2(average2(l, top[1]), top[0]);
  if constexpr (Mode == 6) return average2(l, top[-1]);
  if constexpr (Mode == 7) return average2(l, top[0]);
  if constexpr (Mode == 8) return average2(top[-1], top[0]);
  if constexpr (Mode == 9) return average2(top[0], top[1]);
  if constexpr (Mode == 10) return average2(average2(l, top[-1]), average2(top[0], top[1]));
  if constexpr (Mode == 11) return select(l, top[0], top[-1]);
  if constexpr (Mode == 12) return clampAddSubtractFull(l, top[0], top[-1]);
  if constexpr (Mode == 13) return clampAddSubtractHalf(average2(l, top[0]), top[-1]);
  return 0xFF000000u;
}

template <int Mode>
void predictRun(Pixel* cur, const Pixel* top, int count) {
  // The order must stay left to right, as cur[i - 1] has to be finished before pixel i is
  // predicted from it.
  for (int i = 0; i < count; ++i) cur[i] = addPixels(cur[i], predict<Mode>(cur + i, top + i));
}

using RunFn = void (*)(Pixel*, const Pixel*, int);
constexpr RunFn kPredictRuns[16] = {predictRun<0>,  predictRun<1>,  predictRun<2>,  predictRun<3>,
                                    predictRun<4>,  predictRun<5>,  predictRun<6>,  predictRun<7>,
                                    predictRun<8>,  predictRun<9>,  predictRun<10>, predictRun<11>,
                                    predictRun<12>, predictRun<13>, predictRun<0>,  predictRun<0>};

void undoPredictor(const Vp8lTransform& t, int y0, int y1, Pixel* rows, Pixel* above) {
  const int w = t.width;
  const int tilesPerRow = (w + (1 << t.bits) - 1) >> t.bits;
  for (int y = y0; y < y1; ++y) {
    Pixel* row = rows + static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(w);
    // The top row has nothing above it, so its tile modes are ignored: the first pixel adds opaque
    // black, the others their left neighbour.
    if (y == 0) {
      row[0] = addPixels(row[0], 0xFF000000u);
      for (int x = 1; x < w; ++x) row[x] = addPixels(row[x], row[x - 1]);
      continue;
    }
    // Within the band the row above is already finished in the buffer; for the band's first row it
    // comes from the previous call. `above` needs room for w + 1 pixels.
    Pixel* top = y == y0 ? above : row - w;
    row[0] = addPixels(row[0], top[0]);
    // The top-right neighbour of a row's last pixel is the row's own first
    // pixel: where top[w] points in the buffer, and set so in `above`.
    if (y == y0) above[w] = row[0];
    const Pixel* modes = t.data.data() + static_cast<std::size_t>(y >> t.bits) * tilesPerRow;
    for (int tile = 0; tile < tilesPerRow; ++tile) {
      const int start = tile == 0 ? 1 : tile << t.bits;
      const int end = std::min(w, (tile + 1) << t.bits);
      if (start >= end) continue;
      kPredictRuns[(modes[tile] >> 8) & 0xF](row + start, top + start, end - start);
    }
  }
  if (y1 > y0) {
    // The next band's first row predicts from this copy, so the buffer itself may be changed or
    // reused in between.
    const Pixel* last = rows + static_cast<std::size_t>(y1 - y0 - 1) * static_cast<std::size_t>(w);
    std::copy(last, last + w, above);
  }
}

inline int signedByte(Pixel v) { return static_cast<std::int8_t>(static_cast<std::uint8_t>(v)); }

void undoColour(const Vp8lTransform& t, int y0, int y1, Pixel* rows) {
  const int w = t.width;
  const int tilesPerRow = (w + (1 << t.bits) - 1) >> t.bits;
  for (int y = y0; y < y1; ++y) {
    Pixel* row = rows + static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(w);
    const Pixel* tiles = t.data.data() + static_cast<std::size_t>(y >> t.bits) * tilesPerRow;
    for (int tile = 0; tile < tilesPerRow; ++tile) {
      const Pixel m = tiles[tile];
      // Multipliers are signed with 5 fraction bits: greenToRed 0x20 times green 0x10 gives 512 >>
      // 5 = 16, while green 0xF0 counts as -16 and lowers red by 16.
      const int greenToRed = signedByte(m);
      const int greenToBlue = signedByte(m >> 8);
      const int redToBlue = signedByte(m >> 16);
      const int end = std::min(w, (tile + 1) << t.bits);
      for (int x = tile << t.bits; x < end; ++x) {
        const Pixel p = row[x];
        const int green = signedByte(p >> 8);
        const int red = (component(p, 16) + ((greenToRed * green) >> 5)) & 0xFF;
        // Blue depends on the restored red, not the stored one, so red has to be computed first.
        const int blueDelta =
            ((greenToBlue * green) >> 5) + ((redToBlue * signedByte(static_cast<Pixel>(red))) >> 5);
        const int blue = (component(p, 0) + blueDelta) & 0xFF;
        row[x] = (p & 0xFF00FF00u) | (static_cast<Pixel>(red) << 16) | static_cast<Pixel>(blue);
      }
    }
  }
}

void undoSubtractGreen(const Vp8lTransform& t, int y0, int y1, Pixel* pixels) {
  const std::size_t count = static_cast<std::size_t>(t.width) * static_cast<std::size_t>(y1 - y0);
  for (std::size_t i = 0; i < count; ++i) {
    const Pixel p = pixels[i];
    const Pixel green = (p >> 8) & 0xFF;
    // Green is added to red and blue at once, and the mask drops the carries: red 0xF0 with green
    // 0x20 becomes 0x10.
    const Pixel rb = ((p & 0x00FF00FFu) + ((green << 16) | green)) & 0x00FF00FFu;
    pixels[i] = (p & 0xFF00FF00u) | rb;
  }
}

void undoColourIndexing(const Vp8lTransform& t, int y0, int y1, Pixel* pixels) {
  // The table is indexed directly, so it must have an entry for each value a pixel can hold: 256
  // when bits is 0, otherwise 1 << indexBits.
  const Pixel* table = t.data.data();
  const std::size_t w = static_cast<std::size_t>(t.width);
  const std::size_t height = static_cast<std::size_t>(y1 - y0);
  if (t.bits == 0) {
    const std::size_t count = w * height;
    for (std::size_t i = 0; i < count; ++i) pixels[i] = table[(pixels[i] >> 8) & 0xFF];
    return;
  }
  // Widen from the last pixel backwards: every packed word is read before
  // any wider row can overwrite it.
  const int indexBits = 8 >> t.bits;
  // Rows arrive packed at this width and leave w wide, so the buffer must have room for w * height
  // words.
  const std::size_t packedWidth = (w + (std::size_t{1} << t.bits) - 1) >> t.bits;
  const Pixel xMask = (1u << t.bits) - 1;
  const Pixel indexMask = (1u << indexBits) - 1;
  for (std::size_t y = height; y-- > 0;) {
    const Pixel* packed = pixels + y * packedWidth;
    Pixel* row = pixels + y * w;
    for (std::size_t x = w; x-- > 0;) {
      const Pixel bundle = packed[x >> t.bits] >> 8;
      // With bits 2, x = 6 reads packed word 1, shifts by (6 & 3) * 2 = 4 and keeps 2 bits.
      const Pixel index = (bundle >> ((x & xMask) * indexBits)) & indexMask;
      row[x] = table[index];
    }
  }
}

}  // namespace

void undoVp8lTransformRows(const Vp8lTransform& transform, int y0, int y1, std::uint32_t* rows,
                           std::uint32_t* above) {
  switch (transform.type) {
    case Vp8lTransform::vtPredictor:
      undoPredictor(transform, y0, y1, rows, above);
      break;
    case Vp8lTransform::vtColour:
      undoColour(transform, y0, y1, rows);
      break;
    case Vp8lTransform::vtSubtractGreen:
      undoSubtractGreen(transform, y0, y1, rows);
      break;
    default:
      undoColourIndexing(transform, y0, y1, rows);
      break;
  }
}

}  // namespace torlen
