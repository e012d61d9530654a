/*
 * Chooses how finely each block of 8 x 8 cells is drawn and packs the visible blocks into 64-bit
 * instance words for the GPU. prepareSurface finds the height range and the measuring parameters;
 * buildBlockInstances then gives every tile a level from its size on screen, refines that per
 * block with measured errors and marks visible tiles. collectInstances sorts the blocks of those
 * tiles into runs that the drawing passes read. Neighbouring blocks look at each other's codes, so
 * all codes must be final before any word is made. cullBlockInstances can later thin the finished
 * runs for another view.
 */
#include "simulation/heightfield/lod.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "simulation/heightfield/heightfield_steps.h"
#include "simulation/heightfield/measure.h"

namespace torlen {

namespace {

// Lists are numbered levels 0-3, then three fan lists, then sixteen side lists, 23 in all.
constexpr std::size_t kFanList = 4;
constexpr std::size_t kSideList = 7;
constexpr std::int64_t kLodGridSide[4] = {9, 5, 3, 2};

}  // namespace

int levelForSpacing(double pixelsPerCell, double allowed) {
  if (allowed < 2 * pixelsPerCell) return 0;
  if (allowed < 4 * pixelsPerCell) return 1;
  // A NaN makes all three comparisons false and ends at level 2.
  if (allowed >= 8 * pixelsPerCell) return 3;
  return 2;
}

// Eight steps per doubling, rounded down, while blockErrorCode rounds up; an error code within the
// tolerance code thus means an error within the tolerance, up to the cap. 0.01 gives 8 *
// log2(1000) = 79.7, so code 80.
int toleranceCode(double mm) {
  if (mm < 1e-5) return 0;
  // Clamped before the conversion: a NaN or huge value never reaches the integer.
  double code = std::floor(8 * std::log2(mm / 1e-5)) + 1;
  // Written as a negation so that NaN, which fails every comparison, also gives 0.
  if (!(code >= 0)) return 0;
  if (code > 254) return 254;
  return static_cast<int>(code);
}

// A tile spans 128 cells, and its end is the first cell of the next tile. The last one stops at
// cols - 1, as cols vertices bound one cell fewer: with 300 columns tile 2 runs from 256 to 299.
CellRect tileCellRect(const HeightFieldSurfaceObject& s, std::int64_t tx, std::int64_t ty) {
  return {128 * tx, 128 * ty, std::min(128 * tx + 128, s.cols - 1),
          std::min(128 * ty + 128, s.rows - 1)};
}

// Says no only when all eight corners lie beyond one and the same plane, so a box near a corner of
// the view may be kept although it is not seen, but one that reaches into the view is not dropped.
bool boxInFrustum(const Mat4& matrix, const Vec3& min, const Vec3& max) {
  // Per plane: all corners outside it.
  bool out[6] = {true, true, true, true, true, true};
  for (int k = 0; k < 8; ++k) {
    // The bits of k pick the corner: 5 takes max.x, min.y and max.z.
    double p[3] = {(k & 1) ? max.x : min.x, (k & 2) ? max.y : min.y, (k & 4) ? max.z : min.z};
    double c[4];
    for (int row = 0; row < 4; ++row) {
      // The matrix is stored by columns, so its translation starts at element 12. Comparing with w
      // instead of dividing by it keeps corners behind the eye on their proper side.
      c[row] = static_cast<double>(matrix.m[static_cast<std::size_t>(12 + row)]);
      for (int col = 0; col < 3; ++col)
        c[row] += static_cast<double>(matrix.m[static_cast<std::size_t>(col * 4 + row)]) * p[col];
    }
    double w = c[3];
    out[0] = out[0] && c[0] < -w;
    out[1] = out[1] && c[0] > w;
    out[2] = out[2] && c[1] < -w;
    out[3] = out[3] && c[1] > w;
    out[4] = out[4] && c[2] < -w;
    out[5] = out[5] && c[2] > w;
  }
  return std::none_of(std::begin(out), std::end(out), [](bool b) { return b; });
}

// The result holds the level in bits 0-1 and the smooth mark in bit 7. Info has the block's class
// in its top byte and the error codes of levels 1-3 in the bytes below, level 1 lowest.
std::uint8_t blockLevelCode(std::uint32_t info, int v, bool errorRule, int t) {
  if (!errorRule) return static_cast<std::uint8_t>(v);
  unsigned cls = info >> 24;
  auto e = [&](int level) { return static_cast<int>((info >> (8 * (level - 1))) & 0xFF); };
  // Class 255 is what buildBlockInstances counts as stale. These blocks keep the distance level,
  // and level 3 cannot be raised further.
  if (cls == 255 || cls == 1 || v == 3) return static_cast<std::uint8_t>(v);
  if (cls == 0) {
    // Tried from the coarsest down, so an error can raise a block above its distance level but
    // never refine it. With v 1, t 80 and codes 120 for level 3 and 70 for level 2, the answer is
    // 0x82.
    if (e(3) <= t) return 0x83;
    if (v == 2) return 2;
    if (e(2) <= t) return 0x82;
    if (v == 1) return 1;
    if (e(1) <= t) return 0x81;
    return 0;
  }
  return static_cast<std::uint8_t>(v);
}

// Works in place: a lowered block becomes 0x80, which is not the plain 0 looked for, so one change
// does not set off another and the order of the walk does not matter.
void lowerRaisedBlocks(std::vector<std::uint8_t>& codes, std::int64_t blocksX,
                       std::int64_t blocksY) {
  auto at = [&](std::int64_t x, std::int64_t y) -> std::uint8_t& {
    return codes[static_cast<std::size_t>(y * blocksX + x)];
  };
  for (std::int64_t by = 0; by < blocksY; ++by)
    for (std::int64_t bx = 0; bx < blocksX; ++bx) {
      if (at(bx, by) != 0x81) continue;
      bool plainBeside =
          (bx > 0 && at(bx - 1, by) == 0) || (bx + 1 < blocksX && at(bx + 1, by) == 0) ||
          (by > 0 && at(bx, by - 1) == 0) || (by + 1 < blocksY && at(bx, by + 1) == 0);
      if (plainBeside) at(bx, by) = 0x80;
    }
}

// Four fields of 16 bits: x, y, edge levels, smooth. x 3, y 2, edges 0x55 and smooth 1 give
// 0x0001005500020003. wordBlockRow writes the same layout by hand and cullBlockInstances reads it
// back, so the three must change together.
std::uint64_t instanceWord(std::int64_t x, std::int64_t y, std::int64_t edges,
                           std::int64_t smooth) {
  return (static_cast<std::uint64_t>(x) & 0xFFFF) |
         ((static_cast<std::uint64_t>(y) & 0xFFFF) << 16) |
         ((static_cast<std::uint64_t>(edges) & 0xFFFF) << 32) |
         ((static_cast<std::uint64_t>(smooth) & 0xFFFF) << 48);
}

namespace {

// A code's key: its level and smooth bits, level | smooth << 2.
const std::array<std::uint8_t, 256>& codeKeys() {
  static constexpr auto kKey = [] {
    std::array<std::uint8_t, 256> t{};
    // Bit 7 of the code moves down to bit 2: 0x82 becomes 2 | 4 = 6. Three bits per key keep the
    // table at 2^15 entries.
    for (int a = 0; a < 256; ++a)
      t[static_cast<std::size_t>(a)] = static_cast<std::uint8_t>((a & 3) | ((a >> 5) & 4));
    return t;
  }();
  return kKey;
}

// Everything a block's word and list need, indexed by the keys of the block and of its left,
// right, lower and upper neighbours (block << 12 | left << 9 | right << 6 | lower << 3 | upper):
// the edge levels (bits 0-7), the list (bits 8-10: levels 0-3, fans of spacing 1, 2, 4), the
// fan's triangles (bits 11-16) and the finest of the block's and its edges' levels (bits
// 17-18). An edge takes, when exactly one of the two blocks is smooth, the level of the other,
// otherwise the larger; a neighbour outside the grid is passed as the block itself, which gives
// the block's own level.
const std::vector<std::uint32_t>& blockTable() {
  static const std::vector<std::uint32_t> kBlockTable = [] {
    std::vector<std::uint32_t> t(std::size_t{1} << 15);
    auto edge = [](int a, int b) {
      int la = a & 3, lb = b & 3;
      bool sa = (a >> 2) != 0, sb = (b >> 2) != 0;
      // The rule gives the same answer from either block, so both sides of a shared edge use the
      // same vertex spacing and no crack opens between them.
      return sa != sb ? (sa ? lb : la) : std::max(la, lb);
    };
    for (std::size_t i = 0; i < t.size(); ++i) {
      const int a = static_cast<int>(i >> 12), level = a & 3;
      const int left = edge(a, static_cast<int>(i >> 9) & 7),
                right = edge(a, static_cast<int>(i >> 6) & 7);
      const int lower = edge(a, static_cast<int>(i >> 3) & 7),
                upper = edge(a, static_cast<int>(i) & 7);
      const int m = std::min(std::min(left, right), std::min(lower, upper));
      // An edge finer than the block cannot be met by its regular grid, so the block becomes a
      // fan. A smooth level-2 block with a plain level-0 block on its left and equals elsewhere
      // has edges 0, 2, 2, 2: list 4, with 8 + 2 + 2 + 2 = 14 triangles.
      const int kind = m < level ? static_cast<int>(kFanList) + m : level;
      const int fan = m < level ? (8 >> left) + (8 >> right) + (8 >> lower) + (8 >> upper) : 0;
      t[i] = static_cast<std::uint32_t>(left | (right << 2) | (lower << 4) | (upper << 6) |
                                        (kind << 8) | (fan << 11) | (std::min(m, level) << 17));
    }
    return t;
  }();
  return kBlockTable;
}

// The blocks of a tile: first and last column, first and last row.
std::array<std::int64_t, 4> tileBlocks(const HeightFieldSurfaceObject& s, std::int64_t tx,
                                       std::int64_t ty) {
  // The end cell is exclusive, hence the minus 1: cells 256-299 give blocks 32-37. A tile without
  // cells at 256 gives last block 31 below first block 32, an empty range.
  CellRect r = tileCellRect(s, tx, ty);
  return {r.x0 / 8, std::min(s.blocksX - 1, (r.x1 - 1) / 8), r.y0 / 8,
          std::min(s.blocksY - 1, (r.y1 - 1) / 8)};
}

bool tileShown(const HeightFieldSurfaceObject& s, std::int64_t tx, std::int64_t ty) {
  return s.tileVisible[static_cast<std::size_t>(ty * s.tilesX + tx)];
}

// Exactly as many blocks as collectInstances will write. wordBlockRow does not check its output's
// size, so this count must follow the same tile ranges.
std::int64_t visibleBlockCount(const HeightFieldSurfaceObject& s) {
  std::int64_t visibleBlocks = 0;
  for (std::int64_t ty = 0; ty < s.tilesY; ++ty)
    for (std::int64_t tx = 0; tx < s.tilesX; ++tx)
      if (tileShown(s, tx, ty)) {
        auto [x0, x1, y0, y1] = tileBlocks(s, tx, ty);
        visibleBlocks +=
            std::max<std::int64_t>(0, x1 - x0 + 1) * std::max<std::int64_t>(0, y1 - y0 + 1);
      }
  return visibleBlocks;
}

// The grid and fan words in block order with their list (bits 0-2: levels 0-3, fans of spacing
// 1, 2, 4; bit 3: smooth), and what the stats need of them. Raw pointers: the byte stores could
// alias anything reached through the vectors.
struct BlockWords {
  std::uint64_t* words;
  std::uint8_t* lists;
  std::size_t n = 0;
  std::int64_t smooth = 0, fanTriangles = 0;
  unsigned finestLevels = 0, levels = 0;  // bit l: some block has level l, finest level l
};

// Reads eight bytes at p, so the caller must keep them inside the array. The product repeats a in
// each byte, and memcpy allows any alignment.
bool sameEight(const std::uint8_t* p, std::uint8_t a) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v == 0x0101010101010101ULL * a;
}

// One row of a tile's blocks, from column x0 to x1, into out.
void wordBlockRow(const HeightFieldSurfaceObject& s, std::int64_t by, std::int64_t x0,
                  std::int64_t x1, BlockWords& out) {
  // The running totals are kept in locals and written back at the end, for the reason given at
  // BlockWords.
  const std::int64_t bw = s.blocksX, bh = s.blocksY;
  const std::array<std::uint8_t, 256>& kKey = codeKeys();
  const std::uint32_t* table = blockTable().data();
  std::uint64_t* wordOut = out.words;
  std::uint8_t* kindOut = out.lists;
  std::size_t n = out.n;
  std::int64_t smooth = out.smooth, fanTriangles = out.fanTriangles;
  unsigned finestLevels = out.finestLevels, levels = out.levels;
  const std::uint8_t* row = s.blockLevel.data() + by * bw;
  // At the grid's border the row stands in for its missing neighbour, which gives that edge the
  // block's own level.
  const std::uint8_t* below = by > 0 ? row - bw : row;
  const std::uint8_t* above = by + 1 < bh ? row + bw : row;
  const std::uint64_t y = (static_cast<std::uint64_t>(by) & 0xFFFF) << 16;
  for (std::int64_t bx = x0; bx <= x1; ++bx) {
    const std::uint8_t a = row[bx];
    // Eight blocks of one code among neighbours of that code (most of a settled view): one entry
    // for all of them.
    if (bx > 0 && bx + 8 < bw && bx + 7 <= x1 && sameEight(row + bx - 1, a) &&
        sameEight(row + bx + 1, a) && sameEight(below + bx, a) && sameEight(above + bx, a)) {
      // The two shifted reads cover bx - 1 to bx + 8, which are the left and right neighbours of
      // all eight blocks. The bounds tested with them keep the reads within the row and the eight
      // blocks within the tile.
      const std::size_t k = kKey[a];
      // Equal keys all round give edges at the block's own level, so the entry is a grid, not a
      // fan, and has no fan triangles to add. Code 0x82 gives edges 0xAA.
      const std::uint32_t e = table[k << 12 | k << 9 | k << 6 | k << 3 | k];
      const std::uint64_t base =
          y | static_cast<std::uint64_t>(e & 0xFF) << 32 | static_cast<std::uint64_t>(a >> 7) << 48;
      for (std::int64_t i = 0; i < 8; ++i) {
        wordOut[n + static_cast<std::size_t>(i)] =
            base | (static_cast<std::uint64_t>(bx + i) & 0xFFFF);
        kindOut[n + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(((e >> 8) & 7) | (a >> 7) << 3);
      }
      n += 8;
      smooth += 8 * (a >> 7);
      finestLevels |= 1u << (e >> 17);
      levels |= 1u << (a & 3);
      // The loop's own increment makes up the eighth.
      bx += 7;
      continue;
    }
    // A neighbour may belong to a tile that is not shown, so its code has to be valid too.
    const std::uint8_t l = bx > 0 ? row[bx - 1] : a, r = bx + 1 < bw ? row[bx + 1] : a;
    const std::uint32_t e =
        table[static_cast<std::size_t>(kKey[a]) << 12 | static_cast<std::size_t>(kKey[l]) << 9 |
              static_cast<std::size_t>(kKey[r]) << 6 |
              static_cast<std::size_t>(kKey[below[bx]]) << 3 | kKey[above[bx]]];
    const unsigned isSmooth = a >> 7, kind = (e >> 8) & 7;
    wordOut[n] = (static_cast<std::uint64_t>(bx) & 0xFFFF) | y |
                 static_cast<std::uint64_t>(e & 0xFF) << 32 |
                 static_cast<std::uint64_t>(isSmooth) << 48;
    // Bit 3 is the smooth mark, which makes list + 8 the smooth half of a list in countLists and
    // placeRuns.
    kindOut[n++] = static_cast<std::uint8_t>(kind | isSmooth << 3);
    smooth += isSmooth;
    fanTriangles += (e >> 11) & 63;
    finestLevels |= 1u << (e >> 17);
    levels |= 1u << (a & 3);
  }
  // n moves on with the row, so the next call appends after it.
  out.n = n;
  out.smooth = smooth;
  out.fanTriangles = fanTriangles;
  out.finestLevels = finestLevels;
  out.levels = levels;
}

using SideWords = std::array<std::vector<std::uint64_t>, 16>;

// The side words of a tile's blocks on the grid's border, each at its block's level, straight
// into their lists (side * 4 + level).
void addSideWords(const HeightFieldSurfaceObject& s, const std::array<std::int64_t, 4>& blocks,
                  SideWords& sides) {
  const std::int64_t bw = s.blocksX, bh = s.blocksY;
  const auto [x0, x1, y0, y1] = blocks;
  auto side = [&](std::size_t which, std::int64_t bx, std::int64_t by, std::int64_t x) {
    const std::size_t level = s.blockLevel[static_cast<std::size_t>(by * bw + bx)] & 3;
    // The word holds just the position along the edge, a column for the lower and upper sides and
    // a row for the others. The mask drops the smooth mark from the level.
    sides[which * 4 + level].push_back(instanceWord(x, 0, 0, 0));
  };
  // The border test in the loop condition makes the loop run zero times for inner tiles. A corner
  // block gets a word for each side it touches.
  for (std::int64_t bx = x0; bx <= x1 && y0 == 0; ++bx) side(0, bx, 0, bx);
  for (std::int64_t by = y0; by <= y1 && x1 == bw - 1; ++by) side(1, bw - 1, by, by);
  for (std::int64_t bx = x0; bx <= x1 && y1 == bh - 1; ++bx) side(2, bx, bh - 1, bx);
  for (std::int64_t by = y0; by <= y1 && x0 == 0; ++by) side(3, 0, by, by);
}

// Blocks per list (bits 0-2) and smoothness (bit 3), counted afterwards into four tallies in
// turn: an increment per block while the words are written, or into one tally, waits for the
// one before.
std::array<std::int64_t, 16> countLists(const std::uint8_t* lists, std::size_t n) {
  std::int64_t tally[4][16] = {};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4)
    for (std::size_t t = 0; t < 4; ++t) ++tally[t][lists[i + t] & 15];
  // The last up to three blocks, which do not fill a group of four.
  for (; i < n; ++i) ++tally[0][lists[i] & 15];
  std::array<std::int64_t, 16> counts{};
  for (std::size_t k = 0; k < counts.size(); ++k)
    counts[k] = tally[0][k] + tally[1][k] + tally[2][k] + tally[3][k];
  return counts;
}

std::int64_t listCount(const std::array<std::int64_t, 16>& counts, std::size_t list) {
  return counts[list] + counts[list + 8];
}

// Adds to stats rather than filling it, so finestSpacing must come in at a large value for the
// minimum to work.
void addInstanceStats(const BlockWords& blocks, const std::array<std::int64_t, 16>& counts,
                      SurfaceStats& stats) {
  // The lowest set bit is the finest level, the highest the coarsest: levels 0b0110 gives 2. An
  // empty set is handled apart, since it has no such bit.
  const int finestLevel = blocks.finestLevels ? std::countr_zero(blocks.finestLevels) : 3;
  const int coarsestLevel = blocks.levels ? 31 - std::countl_zero(blocks.levels) : 0;
  stats.instances += static_cast<std::int64_t>(blocks.n);
  stats.smoothInstances += blocks.smooth;
  stats.triangles += blocks.fanTriangles;
  for (std::size_t l = 0; l < 4; ++l) {
    const std::int64_t side = kLodGridSide[l];
    // A level-1 block has 5 x 5 = 25 vertices and 2 * 4 * 4 = 32 triangles. Fan triangles depend
    // on the edges and were summed from the table instead.
    stats.vertices += listCount(counts, l) * side * side;
    stats.triangles += listCount(counts, l) * 2 * (side - 1) * (side - 1);
    if (listCount(counts, l) > 0)
      stats.finestSpacing = std::min(stats.finestSpacing, std::int64_t{1} << l);
  }
  for (std::size_t m = 0; m < 3; ++m) {
    stats.vertices += listCount(counts, kFanList + m) * (4 * (8 >> m) + 2);
    if (listCount(counts, kFanList + m) > 0)
      stats.finestSpacing = std::min(stats.finestSpacing, std::int64_t{1} << m);
  }
  if (blocks.n > 0)
    stats.coarsestSpacing = std::max(stats.coarsestSpacing, std::int64_t{1} << coarsestLevel);
  stats.finestLevel = finestLevel;
}

// The 23 runs laid out one after another (levels, fans, sides), smooth blocks first in their
// list; returns each list's first place (smooth lists at list + 8) and sizes the instances.
std::array<std::size_t, 16> placeRuns(HeightFieldSurfaceObject& s,
                                      const std::array<std::int64_t, 16>& counts,
                                      const SideWords& sides) {
  std::array<BlockRun*, 23> runs;
  for (std::size_t i = 0; i < 4; ++i) runs[i] = &s.levelRuns[i];
  for (std::size_t i = 0; i < 3; ++i) runs[kFanList + i] = &s.fanRuns[i];
  for (std::size_t i = 0; i < 16; ++i) runs[kSideList + i] = &s.sideRuns[i];
  std::int64_t total = 0;
  std::array<std::size_t, 16> cursor{};
  for (std::size_t i = 0; i < 23; ++i) {
    // With 3 smooth and 5 plain blocks in list 0, the run has start 0, count 8 and smooth 3;
    // smooth words go in from place 0 and plain ones from 3.
    runs[i]->start = total;
    runs[i]->count = i < kSideList ? listCount(counts, i)
                                   : static_cast<std::int64_t>(sides[i - kSideList].size());
    runs[i]->smooth = i < kSideList ? counts[i + 8] : 0;
    if (i < kSideList) {
      cursor[i + 8] = static_cast<std::size_t>(total);
      cursor[i] = static_cast<std::size_t>(total + counts[i + 8]);
    }
    total += runs[i]->count;
  }
  // Old contents need no clearing: the runs cover the whole array and scatterWords fills each of
  // them.
  s.instances.resize(static_cast<std::size_t>(total));
  return cursor;
}

// The block words moved to their lists' places, then the side words to theirs. The cursor of the
// list last written stays in a register while the list does not change.
void scatterWords(HeightFieldSurfaceObject& s, const BlockWords& blocks,
                  std::array<std::size_t, 16> cursor, const SideWords& sides) {
  // Needs the sizes and starts that placeRuns has just set. Within a list the words keep their
  // block order.
  std::uint64_t* out = s.instances.data();
  const std::uint8_t* kindOut = blocks.lists;
  const std::uint64_t* wordOut = blocks.words;
  // The first list is read before the loop, which needs at least one block.
  if (blocks.n > 0) {
    std::size_t list = kindOut[0], at = cursor[list];
    for (std::size_t i = 0; i < blocks.n; ++i) {
      if (kindOut[i] != list) {
        // The local cursor goes back to the array before another list's is loaded; otherwise a
        // later return to this list would overwrite its words.
        cursor[list] = at;
        list = kindOut[i];
        at = cursor[list];
      }
      out[at++] = wordOut[i];
    }
  }
  for (std::size_t i = 0; i < 16; ++i)
    std::copy(sides[i].begin(), sides[i].end(), out + s.sideRuns[i].start);
}

}  // namespace

void collectInstances(HeightFieldSurfaceObject& s, SurfaceStats& stats) {
  const std::int64_t visibleBlocks = visibleBlockCount(s);
  // The scratch arrays grow but do not shrink, so later prepares can reuse them. Their pointers
  // are taken after the resize, which may move them.
  if (s.blockWords.size() < static_cast<std::size_t>(visibleBlocks)) {
    s.blockWords.resize(static_cast<std::size_t>(visibleBlocks));
    s.blockLists.resize(static_cast<std::size_t>(visibleBlocks));
  }
  BlockWords blocks{s.blockWords.data(), s.blockLists.data()};
  SideWords sides;
  for (std::int64_t ty = 0; ty < s.tilesY; ++ty)
    for (std::int64_t tx = 0; tx < s.tilesX; ++tx) {
      if (!tileShown(s, tx, ty)) continue;
      const std::array<std::int64_t, 4> range = tileBlocks(s, tx, ty);
      for (std::int64_t by = range[2]; by <= range[3]; ++by)
        wordBlockRow(s, by, range[0], range[1], blocks);
      addSideWords(s, range, sides);
    }
  const std::array<std::int64_t, 16> counts = countLists(blocks.lists, blocks.n);
  addInstanceStats(blocks, counts, stats);
  scatterWords(s, blocks, placeRuns(s, counts, sides), sides);
}

// The lowest and highest z the surface can reach, used for the tiles' boxes.
std::pair<double, double> surfaceZRange(const HeightFieldSurfaceObject& s, bool depthMode,
                                        double depthNear, double depthFar, bool widen,
                                        double bottomZ) {
  double lo, hi;
  if (depthMode) {
    lo = std::min(depthNear, depthFar);
    hi = std::max(depthNear, depthFar);
  } else {
    // A negative zScale turns the raw minimum into the top, so the ends are sorted again.
    double a = s.minRaw * s.zScale + s.zOffset, b = s.maxRaw * s.zScale + s.zOffset;
    lo = std::min(a, b);
    hi = std::max(a, b);
  }
  // The walls reach down to bottomZ, so it belongs in the range when asked for. NaN stands for no
  // bottom.
  if (widen && !std::isnan(bottomZ)) {
    lo = std::min(lo, bottomZ);
    hi = std::max(hi, bottomZ);
  }
  return {lo, hi};
}

// Fills tileLevel, tileVisible, blockLevel, the runs and stats, then uploads the words if they
// changed. Without lodOn every block takes the given level, clamped to 0-3.
void buildBlockInstances(Renderer3DObject& r, HeightFieldSurfaceObject& s, double zLo, double zHi,
                         bool lodOn, int level, const SurfaceMeasureParams& params,
                         bool errorAllowed) {
  const HeightFieldOptions& o = r.hfOptions;
  bool errorRule = false;
  if (lodOn) {
    bool measured = measureBlocks(r, s, params);
    s.fragShaded = measured ? 1 : 0;
    errorRule = errorAllowed && measured && o.ease;
    if (measured) {
      // Waiting is asked for only when at least o.wait blocks are stale and a read is in flight; a
      // wait option of 0 turns it off.
      bool wait = o.wait > 0 && s.staleNow >= o.wait && !s.pendingReads.empty();
      collectReads(s, wait, o.late != 0);
    }
  } else {
    s.fragShaded = 0;
  }
  SurfaceStats stats;
  const PixelScale scale = pixelScaleOf(r.camera);
  stats.tiles = s.tilesX * s.tilesY;
  // Starts at the largest value for the minimum in addInstanceStats; an empty view sets it to 0
  // further down.
  stats.finestSpacing = std::numeric_limits<std::int64_t>::max();
  for (std::int64_t ty = 0; ty < s.tilesY; ++ty)
    for (std::int64_t tx = 0; tx < s.tilesX; ++tx) {
      CellRect cr = tileCellRect(s, tx, ty);
      Vec3 lo{s.originX + static_cast<double>(cr.x0) * s.cell,
              s.originY + static_cast<double>(cr.y0) * s.cell, zLo};
      // One cell past the end, so the last of 300 columns ends at 300 cells, the width that
      // renderSurfaceTopDown gives the surface.
      Vec3 hi{s.originX + static_cast<double>(cr.x1 + 1) * s.cell,
              s.originY + static_cast<double>(cr.y1 + 1) * s.cell, zHi};
      int v = std::clamp(level, 0, 3);
      int t = 0;
      if (lodOn) {
        // The largest scale among the centre and the corners counts, so the tile is fine enough
        // where it appears biggest. NaN samples are passed over as long as one other is a number.
        double p =
            pixelsPerUnitAt(scale, {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2});
        for (int k = 0; k < 8; ++k) {
          double q = pixelsPerUnitAt(
              scale, {(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z});
          if (!std::isnan(q)) p = std::isnan(p) ? q : std::max(p, q);
        }
        double allowed = s.fragShaded ? o.dist : 1.0;
        v = levelForSpacing(p * s.cell, allowed);
        // Converts the tolerance from pixels to surface units: 0.3 pixels at 30 per unit is 0.01,
        // code 80. Otherwise t stays 0 and only an error code of 0 can raise a block.
        if (p > 0 && o.tol / p >= 1e-5) t = toleranceCode(o.tol / p);
      }
      std::size_t ti = static_cast<std::size_t>(ty * s.tilesX + tx);
      s.tileLevel[ti] = static_cast<std::int8_t>(v);
      bool visible = boxInFrustum(r.viewProj, lo, hi);
      s.tileVisible[ti] = visible ? 1 : 0;
      if (visible) ++stats.visibleTiles;
      std::int64_t bxEnd = std::min(s.blocksX - 1, (cr.x1 - 1) / 8);
      std::int64_t byEnd = std::min(s.blocksY - 1, (cr.y1 - 1) / 8);
      // Codes are written for hidden tiles as well, because shown blocks beside them read them for
      // their edges.
      const std::uint32_t* info = s.blockInfo.data();
      std::uint8_t* codes = s.blockLevel.data();
      std::int64_t stale = 0;
      for (std::int64_t by = cr.y0 / 8; by <= byEnd; ++by)
        for (std::int64_t bx = cr.x0 / 8; bx <= bxEnd; ++bx) {
          const std::size_t b = static_cast<std::size_t>(by * s.blocksX + bx);
          stale += (info[b] >> 24) == 255;
          codes[b] = blockLevelCode(info[b], v, errorRule, t);
        }
      if (errorRule && visible) stats.visibleStaleBlocks += stale;
    }
  // Neighbours cross tile borders, so this waits until all tiles have codes, and it must precede
  // collectInstances, which takes the codes as final.
  if (errorRule) lowerRaisedBlocks(s.blockLevel, s.blocksX, s.blocksY);
  collectInstances(s, stats);
  if (stats.visibleTiles == 0 || stats.instances == 0) stats.finestSpacing = 0;
  s.stats = stats;
  auto total = static_cast<std::int64_t>(s.instances.size());
  // Nothing to upload; the runs have count 0, so the drawing passes skip them.
  if (total == 0) return;
  if (s.instanceCapacity < total) {
    // Half as much again in reserve, so a slowly growing view does not reallocate each time: 1000
    // words make room for 1500, or 12000 bytes.
    s.instanceCapacity = total + total / 2;
    std::vector<std::byte> zeros(static_cast<std::size_t>(s.instanceCapacity * 8));
    setMeshInstances(s.instanceMesh, zeros, s.instanceCapacity * 8, buStream);
    // The new buffer holds zeros, so the record of the last upload no longer applies and the
    // comparison below must fail.
    s.uploadedInstances.clear();
  }
  // An unchanged view costs no transfer.
  if (s.instances == s.uploadedInstances) return;
  updateMeshInstances(s.instanceMesh, std::as_bytes(std::span<const std::uint64_t>(s.instances)),
                      total * 8);
  s.uploadedInstances = s.instances;
}

// With a dead index buffer it returns before touching stats, so a surface that was never prepared
// still counts as unprepared.
void prepareSurface(Renderer3DObject& r, HeightFieldSurfaceObject& s, const GpuTexture& heights,
                    bool depthMode, double depthNear, double depthFar, bool cutThrough,
                    double bottomZ, bool lodOn, int level, bool planeOn, double planeZ,
                    bool errorAllowed, const GpuTexture& underside) {
  if (!gpuBufferAlive(s.levelIndices[0].indices)) return;
  // cutThrough decides whether bottomZ widens the range.
  auto [zLo, zHi] = surfaceZRange(s, depthMode, depthNear, depthFar, cutThrough, bottomZ);
  SurfaceMeasureParams params = measureParams(s, heights, depthMode, depthNear, depthFar,
                                              cutThrough, bottomZ, planeOn, planeZ, underside);
  buildBlockInstances(r, s, zLo, zHi, lodOn, level, params, errorAllowed);
}

}  // namespace torlen

namespace torlen {

// Removes block words outside viewProj from the prepared runs and closes the gaps. Removed blocks
// return only with the next prepare, and stats, levels and edges stay as prepared.
void cullBlockInstances(HeightFieldSurfaceObject& s, const Mat4& viewProj, double zLo, double zHi) {
  if (s.instances.empty()) return;
  std::vector<std::uint64_t> kept;
  kept.reserve(s.instances.size());
  auto shown = [&](std::uint64_t word) {
    const auto bx = static_cast<double>(word & 0xFFFF),
               by = static_cast<double>((word >> 16) & 0xFFFF);
    const double side = 8 * s.cell;
    // The box is a cell wider than the block on each side: with origin 0 and cell 0.5, block 2
    // covers 8 to 12 and is tested as 7.5 to 12.5.
    const Vec3 lo{s.originX + bx * side - s.cell, s.originY + by * side - s.cell, zLo};
    const Vec3 hi{s.originX + (bx + 1) * side + s.cell, s.originY + (by + 1) * side + s.cell, zHi};
    return boxInFrustum(viewProj, lo, hi);
  };
  // Each run's smooth blocks stay first; the side words are all kept.
  auto keep = [&](BlockRun& run, bool blocks) {
    // The old start is needed to read the words, so it is saved before the run gets its new one.
    const auto from = static_cast<std::size_t>(run.start);
    run.start = static_cast<std::int64_t>(kept.size());
    std::int64_t smooth = 0;
    for (std::int64_t i = 0; i < run.count; ++i) {
      const std::uint64_t word = s.instances[from + static_cast<std::size_t>(i)];
      if (blocks && !shown(word)) continue;
      kept.push_back(word);
      // Words keep their order, so counting the survivors from the smooth front part gives the new
      // split.
      if (i < run.smooth) ++smooth;
    }
    run.count = static_cast<std::int64_t>(kept.size()) - run.start;
    run.smooth = smooth;
  };
  for (BlockRun& run : s.levelRuns) keep(run, true);
  for (BlockRun& run : s.fanRuns) keep(run, true);
  // A side word has no full block position, so the box test would look at the wrong place.
  for (BlockRun& run : s.sideRuns) keep(run, false);
  s.instances = std::move(kept);
  // The list can only have shrunk since the prepare, so the buffer needs no growth check.
  if (s.instances.empty() || s.instances == s.uploadedInstances) return;
  updateMeshInstances(s.instanceMesh, std::as_bytes(std::span<const std::uint64_t>(s.instances)),
                      static_cast<std::int64_t>(s.instances.size()) * 8);
  s.uploadedInstances = s.instances;
}

}  // namespace torlen
