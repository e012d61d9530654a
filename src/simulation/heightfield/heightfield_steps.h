#pragma once

// Steps of the height-field surface that tests call.

#include <array>
#include <cstdint>
#include <vector>

#include "geometry/core/core.h"
#include "simulation/heightfield/heightfield.h"

namespace torlen {

// Triangle-strip indices of an n x n vertex grid, each row ended by the restart index.
std::vector<std::uint32_t> stripIndices(std::int64_t n);

int levelForSpacing(double pixelsPerCell, double allowed);
int toleranceCode(double mm);
CellRect tileCellRect(const HeightFieldSurfaceObject& s, std::int64_t tx, std::int64_t ty);
bool boxInFrustum(const Mat4& matrix, const Vec3& min, const Vec3& max);

// A block's level code from its distance level v and, with the error rule, its block
// information and the tile's tolerance code t.
std::uint8_t blockLevelCode(std::uint32_t info, int v, bool errorRule, int t);
// A block raised to level 1 by its error beside a plain level-0 block goes back to level 0
// (still smooth); codes in row order, blocksX per row.
void lowerRaisedBlocks(std::vector<std::uint8_t>& codes, std::int64_t blocksX,
                       std::int64_t blocksY);

// The instance words of one prepare over the surface's visible tiles, from its blockLevel: the 23
// lists (levels 0-3, fans of spacing 1, 2, 4, then the sides lower, right, upper, left, each for
// levels 0-3) concatenated into the surface's instances, each list's start and count its run; and
// the vertex, triangle, spacing, level and instance statistics.
void collectInstances(HeightFieldSurfaceObject& s, SurfaceStats& stats);

// The error code of an error in mm: 0 for none, else ceil(8 log2(mm / 1e-5)) + 1 within 1 ... 254.
int blockErrorCode(double mm);
// Frees every read in flight and forgets them.
void dropPendingReads(HeightFieldSurfaceObject& s);
// The rectangles a measuring pass draws: every dirty tile that is not empty, in tile order, or
// their union when there are more than 16; the tiles are emptied. With most >= 0 only the first
// most of those tiles are taken, the others left dirty.
std::vector<CellRect> takeDirtyRects(HeightFieldSurfaceObject& s, std::int64_t most = -1);

std::uint64_t instanceWord(std::int64_t x, std::int64_t y, std::int64_t edges, std::int64_t smooth);

}  // namespace torlen
