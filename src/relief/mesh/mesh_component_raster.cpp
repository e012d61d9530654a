/*
 * Rasterises a placed mesh onto the relief's cell lattice. The usual path draws a fine source grid
 * at a cell size suited to the mesh, renders that source into a lattice patch, and returns the
 * patch with a link back to the source. When the patch would be too large, the mesh is drawn
 * straight at relief resolution and the result has no link. Both paths share the extent of the
 * finite triangles, the edge blur factor and the step that turns coverage into heights and mask
 * bytes. Mesh units become mm through scale, so lengths must be converted before they are compared
 * with the relief cell.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include "base/errors.h"
#include "relief/grid_size.h"
#include "relief/mesh/mesh_steps.h"
#include "relief/render/render.h"
#include "relief/samplers.h"

namespace torlen {
namespace {

// Sources up to this many cells are drawn with 5 samples per side, larger ones with 3: 1200 x 1200
// = 1,440,000 cells get 5, 1300 x 1300 = 1,690,000 get 3.
constexpr std::int64_t kFineSamplesLimit = 1500000;
// Cell positions beyond this are too far for any placement to reach the relief.
constexpr double kFarMeshCell = 4.0e18;

// The plan extent of the mesh's finite triangles, in mesh units.
struct MeshExtent {
  bool any = false;
  double minX = 0, minY = 0, x = 0, y = 0;
};

MeshExtent meshExtent(const Mesh& mesh) {
  const Box3 b = meshFiniteBounds(mesh);
  // An inverted box, or one with NaN, fails this test and yields an extent with any unset.
  if (!(b.minX <= b.maxX && b.minY <= b.maxY)) return {};
  return {true, b.minX, b.minY, b.maxX - b.minX, b.maxY - b.minY};
}

void checkMeshScale(double reliefCell, double scale) {
  // The negated comparisons reject NaN as well as zero and negative values.
  if (!(reliefCell > 0) || !(scale > 0)) throw ValueError("cellSize must be positive");
}

MeshRaster emptyMeshRaster(Vec2 reliefOrigin) {
  MeshRaster r;
  r.originX = reliefOrigin.x;
  r.originY = reliefOrigin.y;
  return r;
}

std::int64_t meshCornerCell(double corner, double origin, double cell) {
  // Rounds down, also below zero: corner -0.3 from origin 0 with cell 0.5 gives -0.6 and so cell
  // -1, which keeps the cell's start at or before the corner.
  const double c = std::floor((corner - origin) / cell);
  // NaN fails this test too. The limit lies below the int64 maximum of about 9.2e18, so the cast
  // is well defined.
  if (!(std::abs(c) <= kFarMeshCell)) {
    throw OverflowError("the model is placed too far from the relief");
  }
  return static_cast<std::int64_t>(c);
}

// Columns and rows of a source of that cell over an extent of sx by sy mm.
inline double fineSide(double extent, double cell) {
  // The small allowance absorbs division error: 10.0000000001 gives 10 cells, not 11. A flat
  // extent still gets one cell.
  return std::max(1.0, std::ceil(extent / cell - 1e-9));
}

bool fineSourceFits(double sx, double sy, double cell) {
  // Compared as doubles, so huge sizes are refused before a conversion to integers could overflow.
  const double w = fineSide(sx, cell);
  const double h = fineSide(sy, cell);
  return w <= static_cast<double>(kMaxGridSide) && h <= static_cast<double>(kMaxGridSide) &&
         w * h <= static_cast<double>(kMaxReliefCells);
}

}  // namespace

double edgeCoverageFactor(const Mesh& mesh, double cell, std::int64_t upAxis) {
  const double t = meshTriangleSize(mesh, upAxis);
  if (!(t > 0) || !(cell > 0)) return 1;
  // Falls as triangles grow towards the cell size: size 0.25 in a cell of 1 gives 0.75, and
  // triangles as large as the cell give 0. Callers pass it to rasterizeCoverage as the blur width.
  return std::clamp(1 - t / cell, 0.0, 1.0);
}

double meshRasterCell(const Mesh& mesh, double scale, double reliefCell) {
  const MeshExtent e = meshExtent(mesh);
  const double longer = std::isnan(e.y) ? e.x : std::max(e.x, e.y);
  const double size = scale * meshTriangleSize(mesh, 2);
  const double extent = std::max(scale * longer, 1e-9);
  const double lower = extent / 2048;
  double cell = 0;
  if (mesh.gridStep > 0) {
    // A mesh built from a height grid keeps that grid's step, which meshTriangleSize returns,
    // unless it is finer than 1/2048 of the longer side.
    cell = std::max(size, lower);
  } else {
    double upper = extent / 1024;
    // For a 100 mm side the bounds are about 0.0488 and 0.0977. A triangle size of 0.08 stays as
    // it is, and with a relief cell of 0.1 the result is 0.08.
    if (size > 0) upper = std::clamp(size, lower, upper);
    cell = std::min(reliefCell, upper);
  }
  // Raised until the source fits the grid limits, so that a saved component keeps its source.
  const double sx = scale * e.x;
  const double sy = scale * e.y;
  if (!(cell > 0) || fineSourceFits(sx, sy, cell)) return cell;
  // The smallest cell that meets both side limits and the area limit before rounding. Dividing
  // before multiplying by sy keeps the product from overflowing.
  cell = std::max({cell, sx / static_cast<double>(kMaxGridSide),
                   sy / static_cast<double>(kMaxGridSide),
                   std::sqrt(sx / static_cast<double>(kMaxReliefCells) * sy)});
  // Rounding the sides up can still exceed a limit by a cell, so the size creeps up by a millionth
  // at a time. The round limit ends the loop in any case.
  for (int k = 0; k < 100000 && std::isfinite(cell) && !fineSourceFits(sx, sy, cell); ++k) {
    cell *= 1 + 1e-6;
  }
  return cell;
}

void rasterToFieldAndMask(MeshRaster& raster, const MeshCoverage& coverage, double a, double b) {
  const auto n = static_cast<std::size_t>(raster.w * raster.h);
  raster.values.assign(n, 0.0f);
  raster.mask.assign(n, 0);
  const std::size_t m = std::min({n, coverage.coverage.size(), coverage.height.size()});
  for (std::size_t k = 0; k < m; ++k) {
    const double g = coverage.coverage[k];
    if (!(g > 0)) continue;
    const std::uint8_t byte = coverageByte(g);
    // The height is weighted by the stored byte rather than by the raw coverage, so value and mask
    // agree exactly. A partly covered rim cell thus holds a reduced height.
    raster.mask[k] = byte;
    raster.values[k] = static_cast<float>((static_cast<double>(coverage.height[k]) * a + b) *
                                          maskByteWeight(byte));
  }
}

MeshRaster meshDirectRaster(const Mesh& mesh, Vec2 reliefOrigin, double reliefCell, double scale,
                            Vec2 corner, double baseLevel) {
  checkMeshScale(reliefCell, scale);
  const MeshExtent e = meshExtent(mesh);
  if (!e.any) return emptyMeshRaster(reliefOrigin);
  MeshRaster r;
  r.cellX = meshCornerCell(corner.x, reliefOrigin.x, reliefCell);
  r.cellY = meshCornerCell(corner.y, reliefOrigin.y, reliefCell);
  r.originX = reliefOrigin.x + static_cast<double>(r.cellX) * reliefCell;
  r.originY = reliefOrigin.y + static_cast<double>(r.cellY) * reliefCell;
  // One spare cell takes up the fraction by which the corner is off the lattice.
  const auto side = [&](double extent) {
    // 10 mm at cell 0.5 gives 20 + 1 = 21 cells, or 10.5 mm, enough for a corner lying 0.3 mm into
    // its cell.
    const double n = std::ceil(scale * extent / reliefCell);
    return n < 0 ? 1.0 : n + 1;
  };
  const double w = side(e.x);
  const double h = side(e.y);
  checkGridSize(w, h);
  r.w = static_cast<std::int64_t>(w);
  r.h = static_cast<std::int64_t>(h);
  const double meshCell = reliefCell / scale;
  // The lattice origin is mapped back to mesh units, with the corner matching the mesh's lowest x
  // and y. The floor lies 1e-6 mm under the base level, so surface exactly at that level still
  // counts as covered.
  const MeshCoverage coverage =
      rasterizeCoverage(mesh, (r.originX - corner.x) / scale + e.minX,
                        (r.originY - corner.y) / scale + e.minY, meshCell, r.w, r.h, baseLevel,
                        baseLevel - 1e-6 / scale, edgeCoverageFactor(mesh, meshCell, 2), 2, 5);
  rasterToFieldAndMask(r, coverage, scale, 0);
  return r;
}

MeshRaster meshSourceRaster(const Mesh& mesh, Vec2 reliefOrigin, double reliefCell, double scale,
                            Vec2 corner, double baseLevel) {
  checkMeshScale(reliefCell, scale);
  const MeshExtent e = meshExtent(mesh);
  if (!e.any) return emptyMeshRaster(reliefOrigin);
  // A patch this large would fall back to the direct raster, which is larger still: refuse it
  // before the fine source is drawn.
  const double patchW = scale * e.x / reliefCell - 2;
  const double patchH = scale * e.y / reliefCell - 2;
  if (patchW > static_cast<double>(kMaxGridSide) || patchH > static_cast<double>(kMaxGridSide) ||
      (patchW > 0 && patchH > 0 && patchW * patchH > static_cast<double>(kMaxReliefCells))) {
    // The direct raster's own size check raises the error here, before memory for a fine source is
    // taken.
    return meshDirectRaster(mesh, reliefOrigin, reliefCell, scale, corner, baseLevel);
  }
  const double cell = meshRasterCell(mesh, scale, reliefCell);
  const double wd = fineSide(scale * e.x, cell);
  const double hd = fineSide(scale * e.y, cell);
  checkGridSize(wd, hd);
  MeshRaster fine;
  fine.w = static_cast<std::int64_t>(wd);
  fine.h = static_cast<std::int64_t>(hd);
  const double meshCell = cell / scale;
  const MeshCoverage coverage = rasterizeCoverage(
      mesh, e.minX, e.minY, meshCell, fine.w, fine.h, baseLevel, baseLevel - 1e-6 / scale,
      edgeCoverageFactor(mesh, meshCell, 2), 2, fine.w * fine.h <= kFineSamplesLimit ? 5 : 3);
  rasterToFieldAndMask(fine, coverage, scale, 0);

  auto source = std::make_shared<ReliefSource>();
  source->grid.w = fine.w;
  source->grid.h = fine.h;
  source->grid.cell = cell;
  source->grid.data = std::move(fine.values);
  source->mask = std::move(fine.mask);
  // The centre is that of the mesh extent, not of the grid, which may be slightly larger after
  // rounding up. It has to match t, the same centre in relief cells.
  source->cx = scale * e.x / 2 / cell;
  source->cy = scale * e.y / 2 / cell;
  const double m[4] = {cell, 0, 0, cell};
  const Vec2 t{(corner.x + scale * e.x / 2 - reliefOrigin.x) / reliefCell,
               (corner.y + scale * e.y / 2 - reliefOrigin.y) / reliefCell};
  SourcePatch patch = renderSourcePatch(*source, m, t, reliefCell, 1, 0, kUnboundedClip);
  if (patch.tooLarge)
    return meshDirectRaster(mesh, reliefOrigin, reliefCell, scale, corner, baseLevel);

  MeshRaster r;
  r.w = patch.w;
  r.h = patch.h;
  r.cellX = patch.x0;
  r.cellY = patch.y0;
  r.originX = reliefOrigin.x + static_cast<double>(patch.x0) * reliefCell;
  r.originY = reliefOrigin.y + static_cast<double>(patch.y0) * reliefCell;
  HeightGrid field;
  field.w = patch.w;
  field.h = patch.h;
  field.data = std::move(patch.data);
  auto link = std::make_shared<SourceLink>();
  // The source is given away here, so this must stay after the rendering that reads it.
  link->source = std::move(source);
  std::copy(m, m + 4, link->m);
  // The offset in mm from the patch centre to the placed mesh centre. With t.x 10.25, width 8 and
  // cellX 6 the patch centre is 10, so a cell of 0.5 gives 0.125.
  link->ox = (t.x - (static_cast<double>(r.w) / 2 + static_cast<double>(r.cellX))) * reliefCell;
  link->oy = (t.y - (static_cast<double>(r.h) / 2 + static_cast<double>(r.cellY))) * reliefCell;
  // Taken over the very values and mask that are returned, and before both are moved out below.
  link->hash = gridMaskHash(field, patch.mask);
  r.values = std::move(field.data);
  r.mask = std::move(patch.mask);
  r.src = std::move(link);
  return r;
}

}  // namespace torlen
