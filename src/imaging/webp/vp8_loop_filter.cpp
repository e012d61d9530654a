#include "imaging/webp/vp8_loop_filter.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "imaging/webp/vp8_tables.h"

namespace torlen {

namespace {

// Signed 8-bit saturation.
inline int clampSigned(int v) { return v < -128 ? -128 : v > 127 ? 127 : v; }

enum EdgeKind { ekSimple, ekMacroblock, ekSubblock };

// -1 when the condition holds, else 0; picks with `pick` keep the filter
// loop free of branches, so that it runs on vectors.
inline int maskOf(bool condition) { return -static_cast<int>(condition); }
inline int pick(int mask, int ifSet, int otherwise) { return (ifSet & mask) | (otherwise & ~mask); }

// The pixels around 16 positions of an edge (or of the U and the V block's
// edge, 8 each), line k holding p3, p2, p1, p0, q0, q1, q2, q3 for k = 0 to 7.
using EdgeLines = std::uint8_t[8][16];

// Lines changed by each kind of edge filter.
template <EdgeKind kind>
constexpr int kFirstChanged = kind == ekMacroblock ? 1
                              : kind == ekSubblock ? 2
                                                   : 3;

// Filters the positions of an edge in place (RFC 6386 sections 15.2 to
// 15.4). The edge test |p0 - q0| * 2 + |p1 - q1| / 2 <= E is taken as
// 4 |p0 - q0| + |p1 - q1| <= 2 E + 1, without the division.
template <EdgeKind kind>
void filterLines(EdgeLines& l, int edgeLimit, int interiorLimit, int hevThreshold) {
  const int edge2 = 2 * edgeLimit + 1;
  for (int i = 0; i < 16; ++i) {
    const int p3 = l[0][i], p2 = l[1][i], p1 = l[2][i], p0 = l[3][i];
    const int q0 = l[4][i], q1 = l[5][i], q2 = l[6][i], q3 = l[7][i];
    int filter = maskOf(4 * std::abs(p0 - q0) + std::abs(p1 - q1) <= edge2);
    int hev = -1;  // the simple filter always uses the outer taps
    if constexpr (kind != ekSimple) {
      const int interior = std::max(std::max(std::max(std::abs(p3 - p2), std::abs(p2 - p1)),
                                             std::max(std::abs(p1 - p0), std::abs(q1 - q0))),
                                    std::max(std::abs(q2 - q1), std::abs(q3 - q2)));
      filter &= maskOf(interior <= interiorLimit);
      hev = maskOf(std::max(std::abs(p1 - p0), std::abs(q1 - q0)) > hevThreshold);
    }
    // The common adjustment: p0 and q0 move towards each other, with the
    // outer taps p1 - q1 under high edge variance.
    const int outer = clampSigned(p1 - q1);
    const int a = clampSigned((outer & hev) + 3 * (q0 - p0));
    const int fromQ = clampSigned(a + 4) >> 3;
    const int toP = clampSigned(a + 3) >> 3;
    const int newP0 = clampPixel(p0 + toP), newQ0 = clampPixel(q0 - fromQ);
    if constexpr (kind == ekSimple) {
      l[3][i] = static_cast<std::uint8_t>(pick(filter, newP0, p0));
      l[4][i] = static_cast<std::uint8_t>(pick(filter, newQ0, q0));
    } else if constexpr (kind == ekSubblock) {
      // Without high edge variance p1 and q1 move by half as much.
      const int half = (fromQ + 1) >> 1;
      const int inner = filter & ~hev;
      l[2][i] = static_cast<std::uint8_t>(pick(inner, clampPixel(p1 + half), p1));
      l[3][i] = static_cast<std::uint8_t>(pick(filter, newP0, p0));
      l[4][i] = static_cast<std::uint8_t>(pick(filter, newQ0, q0));
      l[5][i] = static_cast<std::uint8_t>(pick(inner, clampPixel(q1 - half), q1));
    } else {
      // Without high edge variance three pixels each side move by 3/7, 2/7
      // and 1/7 of the edge difference.
      const int w = clampSigned(outer + 3 * (q0 - p0));
      const int a0 = (27 * w + 63) >> 7;
      const int a1 = (18 * w + 63) >> 7;
      const int a2 = (9 * w + 63) >> 7;
      const int wide = filter & ~hev;
      const int narrow = filter & hev;
      l[1][i] = static_cast<std::uint8_t>(pick(wide, clampPixel(p2 + a2), p2));
      l[2][i] = static_cast<std::uint8_t>(pick(wide, clampPixel(p1 + a1), p1));
      l[3][i] = static_cast<std::uint8_t>(pick(wide, clampPixel(p0 + a0), pick(narrow, newP0, p0)));
      l[4][i] = static_cast<std::uint8_t>(pick(wide, clampPixel(q0 - a0), pick(narrow, newQ0, q0)));
      l[5][i] = static_cast<std::uint8_t>(pick(wide, clampPixel(q1 - a1), q1));
      l[6][i] = static_cast<std::uint8_t>(pick(wide, clampPixel(q2 - a2), q2));
    }
  }
}

// Filters one edge of the planes. q0 is the first pixel after the edge;
// between rows (a horizontal edge) the positions run along the row, between
// columns down the column. An edge of 8 lanes is a chroma pair: the U
// block's edge, then the V block's edge from `second`.
template <EdgeKind kind, bool betweenRows, int lanes = 16>
void filterEdge(std::uint8_t* q0, std::ptrdiff_t stride, int edgeLimit, int interiorLimit,
                int hevThreshold, std::uint8_t* second = nullptr) {
  constexpr int firstChanged = kFirstChanged<kind>;
  EdgeLines lines;
  if constexpr (betweenRows) {
    for (int k = 0; k < 8; ++k) {
      std::memcpy(lines[k], q0 + (k - 4) * stride, lanes);
      if constexpr (lanes == 8) std::memcpy(lines[k] + 8, second + (k - 4) * stride, 8);
    }
  } else {
    for (int i = 0; i < 16; ++i) {
      const std::uint8_t* p = (i < lanes ? q0 + i * stride : second + (i - lanes) * stride) - 4;
      for (int k = 0; k < 8; ++k) lines[k][i] = p[k];
    }
  }
  filterLines<kind>(lines, edgeLimit, interiorLimit, hevThreshold);
  if constexpr (betweenRows) {
    for (int k = firstChanged; k < 8 - firstChanged; ++k) {
      std::memcpy(q0 + (k - 4) * stride, lines[k], lanes);
      if constexpr (lanes == 8) std::memcpy(second + (k - 4) * stride, lines[k] + 8, 8);
    }
  } else {
    for (int i = 0; i < 16; ++i) {
      std::uint8_t* p = (i < lanes ? q0 + i * stride : second + (i - lanes) * stride) - 4;
      for (int k = firstChanged; k < 8 - firstChanged; ++k) p[k] = lines[k][i];
    }
  }
}

void filterSimple(std::uint8_t* y, std::ptrdiff_t stride, int mbX, int mbY, const FilterInfo& f) {
  if (mbX > 0) filterEdge<ekSimple, false>(y, stride, f.limit + 4, 0, 0);
  if (f.inner) {
    for (int x = 4; x < 16; x += 4) filterEdge<ekSimple, false>(y + x, stride, f.limit, 0, 0);
  }
  if (mbY > 0) filterEdge<ekSimple, true>(y, stride, f.limit + 4, 0, 0);
  if (f.inner) {
    for (int r = 4; r < 16; r += 4)
      filterEdge<ekSimple, true>(y + r * stride, stride, f.limit, 0, 0);
  }
}

void filterNormal(std::uint8_t* y, std::uint8_t* u, std::uint8_t* v, std::ptrdiff_t yStride,
                  std::ptrdiff_t uvStride, int mbX, int mbY, const FilterInfo& f) {
  const int mbLimit = f.limit + 4, inner = f.limit, interior = f.interiorLimit,
            hev = f.hevThreshold;
  if (mbX > 0) {
    filterEdge<ekMacroblock, false>(y, yStride, mbLimit, interior, hev);
    filterEdge<ekMacroblock, false, 8>(u, uvStride, mbLimit, interior, hev, v);
  }
  if (f.inner) {
    for (int x = 4; x < 16; x += 4)
      filterEdge<ekSubblock, false>(y + x, yStride, inner, interior, hev);
    filterEdge<ekSubblock, false, 8>(u + 4, uvStride, inner, interior, hev, v + 4);
  }
  if (mbY > 0) {
    filterEdge<ekMacroblock, true>(y, yStride, mbLimit, interior, hev);
    filterEdge<ekMacroblock, true, 8>(u, uvStride, mbLimit, interior, hev, v);
  }
  if (f.inner) {
    for (int r = 4; r < 16; r += 4)
      filterEdge<ekSubblock, true>(y + r * yStride, yStride, inner, interior, hev);
    filterEdge<ekSubblock, true, 8>(u + 4 * uvStride, uvStride, inner, interior, hev,
                                    v + 4 * uvStride);
  }
}

}  // namespace

void loopFilterRow(Vp8Decoder& decoder, int mbY) {
  const auto yStride = static_cast<std::ptrdiff_t>(decoder.yStride);
  const auto uvStride = static_cast<std::ptrdiff_t>(decoder.uvStride);
  std::uint8_t* const yRow = currentPlaneRow(decoder.yPlane, decoder.yStride, 16);
  std::uint8_t* const uRow = currentPlaneRow(decoder.uPlane, decoder.uvStride, 8);
  std::uint8_t* const vRow = currentPlaneRow(decoder.vPlane, decoder.uvStride, 8);
  for (int mbX = 0; mbX < decoder.mbWidth; ++mbX) {
    const FilterInfo& f = decoder.filterInfos[static_cast<std::size_t>(mbX)];
    if (f.limit == 0) continue;
    if (decoder.filterType == 1) {
      filterSimple(yRow + 16 * mbX, yStride, mbX, mbY, f);
    } else {
      filterNormal(yRow + 16 * mbX, uRow + 8 * mbX, vRow + 8 * mbX, yStride, uvStride, mbX, mbY, f);
    }
  }
}

}  // namespace torlen
