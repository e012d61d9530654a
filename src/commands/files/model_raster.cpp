/*
 * Turns an imported 3D mesh into height rasters on the relief's grid, with the placement figures
 * that go with them. The mesh is oriented, measured, scaled to the wanted width and checked
 * against the grid limits before a raster is made, because the raster size follows from the scale.
 * A slice height sets the level the top raster is made at; when the job spans both sides, a
 * flipped copy gives the bottom raster at the negated level. Two coarse 120-column profiles, from
 * above and from below, complete the result.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/constants.h"
#include "base/errors.h"
#include "commands/files/files.h"

namespace torlen {

namespace {

std::string modelSizeText(double w, double l) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.1f x %.1f mm", w, l);
  return buf;
}

// The relief cells the fitted model covers must be a grid the relief can hold.
void checkFittedSize(double w, double l, double scale, double cell) {
  const double sw = scale * w, sl = scale * l;
  const double cw = std::ceil(sw / cell), cl = std::ceil(sl / cell);
  // Written as !(x <= limit) so that NaN, which fails the comparison, is refused too. A cell size
  // of 0 also ends here, as infinity or NaN.
  if (!std::isfinite(sw) || !std::isfinite(sl) || !(cw <= static_cast<double>(kMaxGridSide)) ||
      !(cl <= static_cast<double>(kMaxGridSide)) ||
      !(cw * cl <= static_cast<double>(kMaxReliefCells)))
    throw ValueError("the model is too large for the material after fitting (" +
                     modelSizeText(sw, sl) + ")");
}

// Takes the highest finite z of each column over the rows, or the lowest when seen from below, and
// gives it as a scaled height above z0: a best z of 5 with z0 2 and scale 3 gives 9. A column
// without a finite sample stays NaN, so a gap cannot pass for height 0.
std::vector<float> columnProfile(const std::vector<float>& heights, std::int64_t rows, bool top,
                                 double z0, double scale) {
  std::vector<float> out(120, static_cast<float>(kNaN));
  for (std::int64_t i = 0; i < 120; ++i) {
    double best = top ? -kInf : kInf;
    bool found = false;
    for (std::int64_t r = 0; r < rows; ++r) {
      const float raw = heights[static_cast<std::size_t>(r * 120 + i)];
      if (!std::isfinite(raw)) continue;
      const double z = top ? raw : -static_cast<double>(raw);  // from below heights are negated
      best = top ? std::max(best, z) : std::min(best, z);
      found = true;
    }
    if (found) out[static_cast<std::size_t>(i)] = static_cast<float>((best - z0) * scale);
  }
  return out;
}

}  // namespace

void rasterizeImportedMesh(const Mesh& mesh, const ModelImportJob& job, ModelImportResult& result) {
  result = {};
  const MeshRef m = orientMesh(mesh, job.upAxis, job.quarterTurns);
  updateMeshBounds(*m);
  const Box3 b = m->bounds;
  const double w = b.maxX - b.minX, l = b.maxY - b.minY, h = b.maxZ - b.minZ;
  if (!std::isfinite(w) || !std::isfinite(l) || !std::isfinite(h) || !(w > 0 || l > 0))
    throw ValueError("the model has no size seen from this side");
  const double fit = job.fitWidth > 0 ? job.fitWidth : job.defaultSize;
  result.fitWidth = fit;
  // The floor avoids dividing by zero for a mesh without width. With fit 100 and a length of 50
  // the size check then sees 5e12 mm.
  const double scale = fit / std::max(w, 1e-9);
  checkFittedSize(w, l, scale, job.reliefCell);
  result.x = job.centre.x - 0.5 * scale * w;
  result.y = job.centre.y - 0.5 * scale * l;
  // A solid made of a height grid (a component clip) lands with its corner on a relief cell
  // corner, within half a cell of the point: at the grid's own cell size every cell comes back
  // whole, so the component keeps the size it was exported with.
  if (m->gridStep > 0 && job.reliefCell > 0 &&
      (job.upAxis == ViewSide::vsTop || job.upAxis == ViewSide::vsBottom)) {
    const auto onLattice = [&](double at, double origin) {
      // With origin 0 and cell 0.5, a corner at 10.3 is 20.6 cells away, rounds to 21 and lands at
      // 10.5.
      return origin + std::round((at - origin) / job.reliefCell) * job.reliefCell;
    };
    result.x = onLattice(result.x, job.reliefOrigin.x);
    result.y = onLattice(result.y, job.reliefOrigin.y);
  }
  // The fraction counts up from the model's bottom: minZ 2, height 10 and fraction 0.25 put the
  // slice at 4.5.
  const double zs = b.minZ + std::clamp(job.sliceFraction, 0.0, 1.0) * h;

  result.topRaster =
      meshSourceRaster(*m, job.reliefOrigin, job.reliefCell, scale, {result.x, result.y}, zs);
  if (job.spansSides) {
    const MeshRef flipped = flipMesh(*m, job.flipHorizontal);
    // The corner is mirrored within the stock along the flipped axis. On stock from 0 to 100, a
    // model spanning 10 to 40 must span 60 to 90 after the flip, so its corner is 100 - 10 - 30 =
    // 60.
    const Vec2 corner =
        job.flipHorizontal ? Vec2{job.stock.minX + job.stock.maxX - result.x - scale * w, result.y}
                           : Vec2{result.x, job.stock.minY + job.stock.maxY - result.y - scale * l};
    result.bottomRaster =
        meshSourceRaster(*flipped, job.reliefOrigin, job.reliefCell, scale, corner, -zs);
    result.hasLowerPart = true;
  }

  ModelPlacement& p = result.placement;
  p.scaledWidth = scale * w;
  p.scaledLength = scale * l;
  p.modelHeight = scale * h;
  p.meshWidth = w;
  p.meshLength = l;
  p.meshHeight = h;
  p.lowerHeight = (zs - b.minZ) * scale;
  p.triangles = static_cast<std::int64_t>(mesh.triangles.size());

  const double step = std::max(w, 1e-9) / 120;
  // Rows use the column step, so a model twice as long as wide gets about 240. At least one row
  // remains when the length is 0.
  const auto rows = static_cast<std::int64_t>(std::clamp(std::ceil(l / step), 1.0, 400.0));
  const std::vector<float> above =
      rasterizeHeightfield(*m, b.minX, b.minY, step, 120, rows, 2, false);
  const std::vector<float> below =
      rasterizeHeightfield(*m, b.minX, b.minY, step, 120, rows, 2, true);
  p.topProfile = columnProfile(above, rows, true, b.minZ, scale);
  p.bottomProfile = columnProfile(below, rows, false, b.minZ, scale);
}

}  // namespace torlen
