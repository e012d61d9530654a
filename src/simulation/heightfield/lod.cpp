#include "simulation/heightfield/lod.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "simulation/heightfield/heightfield_steps.h"
#include "simulation/heightfield/measure.h"

namespace torlen {

namespace {

constexpr std::size_t kFanList = 4;
constexpr std::size_t kSideList = 7;
constexpr std::int64_t kLodGridSide[4] = {9, 5, 3, 2};

}  // namespace

int levelForSpacing(double pixelsPerCell, double allowed) {
  if (allowed < 2 * pixelsPerCell) return 0;
  if (allowed < 4 * pixelsPerCell) return 1;
  if (allowed >= 8 * pixelsPerCell) return 3;
  return 2;
}

int toleranceCode(double mm) {
  if (mm < 1e-5) return 0;
  // Clamped before the conversion: a NaN or huge value never reaches the integer.
  double code = std::floor(8 * std::log2(mm / 1e-5)) + 1;
  if (!(code >= 0)) return 0;
  if (code > 254) return 254;
  return static_cast<int>(code);
}

CellRect tileCellRect(const HeightFieldSurfaceObject& s, std::int64_t tx, std::int64_t ty) {
  return {128 * tx, 128 * ty, std::min(128 * tx + 128, s.cols - 1),
          std::min(128 * ty + 128, s.rows - 1)};
}

bool boxInFrustum(const Mat4& matrix, const Vec3& min, const Vec3& max) {
  // Per plane: all corners outside it.
  bool out[6] = {true, true, true, true, true, true};
  for (int k = 0; k < 8; ++k) {
    double p[3] = {(k & 1) ? max.x : min.x, (k & 2) ? max.y : min.y, (k & 4) ? max.z : min.z};
    double c[4];
    for (int row = 0; row < 4; ++row) {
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

std::uint8_t blockLevelCode(std::uint32_t info, int v, bool errorRule, int t) {
  if (!errorRule) return static_cast<std::uint8_t>(v);
  unsigned cls = info >> 24;
  auto e = [&](int level) { return static_cast<int>((info >> (8 * (level - 1))) & 0xFF); };
  if (cls == 255 || cls == 1 || v == 3) return static_cast<std::uint8_t>(v);
  if (cls == 0) {
    if (e(3) <= t) return 0x83;
    if (v == 2) return 2;
    if (e(2) <= t) return 0x82;
    if (v == 1) return 1;
    if (e(1) <= t) return 0x81;
    return 0;
  }
  return static_cast<std::uint8_t>(v);
}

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

std::uint64_t instanceWord(std::int64_t x, std::int64_t y, std::int64_t edges,
                           std::int64_t smooth) {
  return (static_cast<std::uint64_t>(x) & 0xFFFF) |
         ((static_cast<std::uint64_t>(y) & 0xFFFF) << 16) |
         ((static_cast<std::uint64_t>(edges) & 0xFFFF) << 32) |
         ((static_cast<std::uint64_t>(smooth) & 0xFFFF) << 48);
}

InstanceLists collectInstances(const HeightFieldSurfaceObject& s, SurfaceStats& stats) {
  InstanceLists out;
  auto code = [&](std::int64_t bx, std::int64_t by) {
    return s.blockLevel[static_cast<std::size_t>(by * s.blocksX + bx)];
  };
  auto edgeLevel = [&](std::uint8_t a, std::int64_t nx, std::int64_t ny) -> int {
    int la = a & 3;
    if (nx < 0 || ny < 0 || nx >= s.blocksX || ny >= s.blocksY) return la;
    std::uint8_t b = code(nx, ny);
    int lb = b & 3;
    bool sa = (a >> 7) != 0, sb = (b >> 7) != 0;
    if (sa != sb) return sa ? lb : la;
    return std::max(la, lb);
  };
  std::int64_t finestLevel = 3;
  for (std::int64_t ty = 0; ty < s.tilesY; ++ty)
    for (std::int64_t tx = 0; tx < s.tilesX; ++tx) {
      if (!s.tileVisible[static_cast<std::size_t>(ty * s.tilesX + tx)]) continue;
      CellRect r = tileCellRect(s, tx, ty);
      std::int64_t bxEnd = std::min(s.blocksX - 1, (r.x1 - 1) / 8);
      std::int64_t byEnd = std::min(s.blocksY - 1, (r.y1 - 1) / 8);
      for (std::int64_t by = r.y0 / 8; by <= byEnd; ++by)
        for (std::int64_t bx = r.x0 / 8; bx <= bxEnd; ++bx) {
          std::uint8_t a = code(bx, by);
          int level = a & 3;
          int smooth = a >> 7;
          int left = edgeLevel(a, bx - 1, by), right = edgeLevel(a, bx + 1, by);
          int lower = edgeLevel(a, bx, by - 1), upper = edgeLevel(a, bx, by + 1);
          std::int64_t edges = left | (right << 2) | (lower << 4) | (upper << 6);
          std::uint64_t word = instanceWord(bx, by, edges, smooth);
          ++stats.instances;
          if (smooth) ++stats.smoothInstances;
          int m = std::min({left, right, lower, upper});
          std::int64_t spacing;
          if (m < level) {
            out.lists[kFanList + static_cast<std::size_t>(m)].push_back(word);
            stats.vertices += 4 * (8 >> m) + 2;
            stats.triangles += (8 >> left) + (8 >> right) + (8 >> lower) + (8 >> upper);
            spacing = std::int64_t{1} << m;
          } else {
            out.lists[static_cast<std::size_t>(level)].push_back(word);
            std::int64_t n = kLodGridSide[level];
            stats.vertices += n * n;
            stats.triangles += 2 * (n - 1) * (n - 1);
            spacing = std::int64_t{1} << level;
          }
          stats.finestSpacing = std::min(stats.finestSpacing, spacing);
          stats.coarsestSpacing = std::max(stats.coarsestSpacing, std::int64_t{1} << level);
          finestLevel = std::min<std::int64_t>({finestLevel, m, level});
          auto side = [&](std::size_t which, std::int64_t x) {
            out.lists[kSideList + which * 4 + static_cast<std::size_t>(level)].push_back(
                instanceWord(x, 0, 0, 0));
          };
          if (by == 0) side(0, bx);
          if (bx == s.blocksX - 1) side(1, by);
          if (by == s.blocksY - 1) side(2, bx);
          if (bx == 0) side(3, by);
        }
    }
  stats.finestLevel = finestLevel;
  return out;
}

std::pair<double, double> surfaceZRange(const HeightFieldSurfaceObject& s, bool depthMode,
                                        double depthNear, double depthFar, bool widen,
                                        double bottomZ) {
  double lo, hi;
  if (depthMode) {
    lo = std::min(depthNear, depthFar);
    hi = std::max(depthNear, depthFar);
  } else {
    double a = s.minRaw * s.zScale + s.zOffset, b = s.maxRaw * s.zScale + s.zOffset;
    lo = std::min(a, b);
    hi = std::max(a, b);
  }
  if (widen && !std::isnan(bottomZ)) {
    lo = std::min(lo, bottomZ);
    hi = std::max(hi, bottomZ);
  }
  return {lo, hi};
}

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
      bool wait = o.wait > 0 && s.staleNow >= o.wait && !s.pendingReads.empty();
      collectReads(s, wait, o.late != 0);
    }
  } else {
    s.fragShaded = 0;
  }
  SurfaceStats stats;
  stats.tiles = s.tilesX * s.tilesY;
  stats.finestSpacing = std::numeric_limits<std::int64_t>::max();
  for (std::int64_t ty = 0; ty < s.tilesY; ++ty)
    for (std::int64_t tx = 0; tx < s.tilesX; ++tx) {
      CellRect cr = tileCellRect(s, tx, ty);
      Vec3 lo{s.originX + static_cast<double>(cr.x0) * s.cell,
              s.originY + static_cast<double>(cr.y0) * s.cell, zLo};
      Vec3 hi{s.originX + static_cast<double>(cr.x1 + 1) * s.cell,
              s.originY + static_cast<double>(cr.y1 + 1) * s.cell, zHi};
      int v = std::clamp(level, 0, 3);
      int t = 0;
      if (lodOn) {
        double p =
            pixelsPerUnitAt(r.camera, {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2});
        for (int k = 0; k < 8; ++k) {
          double q = pixelsPerUnitAt(
              r.camera, {(k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z});
          if (!std::isnan(q)) p = std::isnan(p) ? q : std::max(p, q);
        }
        double allowed = s.fragShaded ? o.dist : 1.0;
        v = levelForSpacing(p * s.cell, allowed);
        if (p > 0 && o.tol / p >= 1e-5) t = toleranceCode(o.tol / p);
      }
      std::size_t ti = static_cast<std::size_t>(ty * s.tilesX + tx);
      s.tileLevel[ti] = static_cast<std::int8_t>(v);
      bool visible = boxInFrustum(r.viewProj, lo, hi);
      s.tileVisible[ti] = visible ? 1 : 0;
      if (visible) ++stats.visibleTiles;
      std::int64_t bxEnd = std::min(s.blocksX - 1, (cr.x1 - 1) / 8);
      std::int64_t byEnd = std::min(s.blocksY - 1, (cr.y1 - 1) / 8);
      for (std::int64_t by = cr.y0 / 8; by <= byEnd; ++by)
        for (std::int64_t bx = cr.x0 / 8; bx <= bxEnd; ++bx) {
          std::size_t b = static_cast<std::size_t>(by * s.blocksX + bx);
          if (errorRule && (s.blockInfo[b] >> 24) == 255 && visible) ++stats.visibleStaleBlocks;
          s.blockLevel[b] = blockLevelCode(s.blockInfo[b], v, errorRule, t);
        }
    }
  if (errorRule) lowerRaisedBlocks(s.blockLevel, s.blocksX, s.blocksY);
  InstanceLists lists = collectInstances(s, stats);
  if (stats.visibleTiles == 0 || stats.instances == 0) stats.finestSpacing = 0;
  s.stats = stats;
  s.instances.clear();
  std::array<BlockRun*, 23> runs;
  for (std::size_t i = 0; i < 4; ++i) runs[i] = &s.levelRuns[i];
  for (std::size_t i = 0; i < 3; ++i) runs[4 + i] = &s.fanRuns[i];
  for (std::size_t i = 0; i < 16; ++i) runs[7 + i] = &s.sideRuns[i];
  for (std::size_t i = 0; i < 23; ++i) {
    runs[i]->start = static_cast<std::int64_t>(s.instances.size());
    runs[i]->count = static_cast<std::int64_t>(lists.lists[i].size());
    s.instances.insert(s.instances.end(), lists.lists[i].begin(), lists.lists[i].end());
  }
  auto total = static_cast<std::int64_t>(s.instances.size());
  if (total == 0) return;
  if (s.instanceCapacity < total) {
    s.instanceCapacity = total + total / 2;
    std::vector<std::byte> zeros(static_cast<std::size_t>(s.instanceCapacity * 8));
    setMeshInstances(s.instanceMesh, zeros, s.instanceCapacity * 8, buStream);
  }
  updateMeshInstances(s.instanceMesh, std::as_bytes(std::span<const std::uint64_t>(s.instances)),
                      total * 8);
}

void prepareSurface(Renderer3DObject& r, HeightFieldSurfaceObject& s, const GpuTexture& heights,
                    bool depthMode, double depthNear, double depthFar, bool cutThrough,
                    double bottomZ, bool lodOn, int level, bool planeOn, double planeZ,
                    bool errorAllowed, const GpuTexture& underside) {
  if (!gpuBufferAlive(s.levelIndices[0].indices)) return;
  auto [zLo, zHi] = surfaceZRange(s, depthMode, depthNear, depthFar, cutThrough, bottomZ);
  SurfaceMeasureParams params = measureParams(s, heights, depthMode, depthNear, depthFar,
                                              cutThrough, bottomZ, planeOn, planeZ, underside);
  buildBlockInstances(r, s, zLo, zHi, lodOn, level, params, errorAllowed);
}

}  // namespace torlen
