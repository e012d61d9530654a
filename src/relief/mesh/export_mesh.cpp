/*
 * Turns a component's height cells into a closed triangle solid for export. The cells are first
 * sampled on a grid whose step comes from the vertex budget, then their heights are averaged at
 * the cell corners, and last each inside cell gets a top, a bottom and walls towards neighbours
 * that are not inside. Corner vertices are shared through two id tables, and bounds and normals
 * are computed once the triangles are complete.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "relief/mesh/mesh.h"

namespace torlen {
namespace {

// The smallest step from 1 up whose decimated grid keeps its top and bottom corner vertices
// within the budget; past the longer side a single export cell remains.
std::int64_t exportStep(std::int64_t columns, std::int64_t rows, std::int64_t budget) {
  // With 1000 x 1000 cells and a budget of 600,000, step 1 needs 2 * 1001 * 1001 = 2,004,002
  // vertices and step 2 needs 2 * 501 * 501 = 502,002, so the step is 2.
  const std::int64_t longest = std::max(columns, rows);
  std::int64_t s = 1;
  while (s <= longest && 2 * (columns / s + 1) * (rows / s + 1) > budget) ++s;
  return s;
}

}  // namespace

MeshRef buildExportMesh(const Component& component, std::int64_t vertexBudget) {
  MeshRef mesh = newMesh();
  if (!component.field) return mesh;
  const HeightGrid& field = *component.field;
  const CellBounds bounds = componentCellBounds(component);
  if (!bounds.nonEmpty) return mesh;
  const std::int64_t columns = bounds.x1 - bounds.x0 + 1;
  const std::int64_t rows = bounds.y1 - bounds.y0 + 1;
  const std::int64_t s = exportStep(columns, rows, vertexBudget);
  // Rounded up so that a partial block at the far edge still gets an export cell: 5 columns at
  // step 2 give 3.
  const std::int64_t nx = (columns + s - 1) / s;
  const std::int64_t ny = (rows + s - 1) / s;

  const auto cells = static_cast<std::size_t>(nx * ny);
  std::vector<std::uint8_t> inside(cells, 0);
  std::vector<double> height(cells, 0);
  double lowest = std::numeric_limits<double>::infinity();
  bool any = false;
  for (std::int64_t l = 0; l < ny; ++l) {
    const std::int64_t y = std::min(bounds.y0 + s * l, bounds.y1);
    for (std::int64_t m = 0; m < nx; ++m) {
      const std::int64_t x = std::min(bounds.x0 + s * m, bounds.x1);
      // An export cell takes the height and mask of the first field cell of its block, with no
      // averaging over the block. An empty mask leaves each cell inside.
      const auto from = static_cast<std::size_t>(x + y * field.w);
      if (!component.mask.empty() && component.mask[from] == 0) continue;
      const auto at = static_cast<std::size_t>(m + l * nx);
      inside[at] = 1;
      height[at] = static_cast<double>(field.data[from]) * component.zScale;
      any = true;
      if (std::isfinite(height[at])) lowest = std::min(lowest, height[at]);
    }
  }
  if (!any) return mesh;
  // Heights from 2 to 5 stand on 0 and heights from -1.5 to 3 on -1.5, so no finite top lies below
  // the bottom. If no height was finite, lowest is still infinity and the base is 0.
  const double base = lowest < 0 ? lowest : 0;
  // A stored field may hold NaN: such a cell stands at the base, so no coordinate is NaN.
  for (std::size_t k = 0; k < cells; ++k) {
    if (inside[k] && !std::isfinite(height[k])) height[k] = base;
  }

  const std::int64_t stride = nx + 1;
  // Positions off the grid count as outside, which gives border cells their walls. The range tests
  // must come before the lookup.
  const auto isInside = [&](std::int64_t i, std::int64_t k) {
    return i >= 0 && k >= 0 && i < nx && k < ny && inside[static_cast<std::size_t>(i + k * nx)];
  };
  std::vector<double> corner(static_cast<std::size_t>(stride * (ny + 1)), base);
  for (std::int64_t k = 0; k <= ny; ++k) {
    for (std::int64_t i = 0; i <= nx; ++i) {
      double sum = 0;
      int count = 0;
      for (const auto& [a, b] :
           {std::pair{i - 1, k - 1}, std::pair{i, k - 1}, std::pair{i - 1, k}, std::pair{i, k}}) {
        if (!isInside(a, b)) continue;
        sum += height[static_cast<std::size_t>(a + b * nx)];
        ++count;
      }
      // Averaging over the inside cells alone keeps the rim from sagging: cells of 2 and 4 meeting
      // at a rim corner give 3.
      if (count > 0) corner[static_cast<std::size_t>(i + k * stride)] = sum / count;
    }
  }

  // Vertices are made on first use: top ones in top, bottom ones in bottom.
  std::vector<std::int64_t> top(corner.size(), -1);
  std::vector<std::int64_t> bottom(corner.size(), -1);
  const double step = static_cast<double>(s) * field.cell;
  // Returns one id per corner and level, so neighbouring triangles share vertices instead of
  // holding separate copies.
  const auto vertex = [&](std::int64_t i, std::int64_t k, bool upper) {
    const auto at = static_cast<std::size_t>(i + k * stride);
    std::int64_t& id = upper ? top[at] : bottom[at];
    if (id < 0) {
      id = static_cast<std::int64_t>(mesh->vertices.size());
      mesh->vertices.push_back({static_cast<double>(i) * step, static_cast<double>(k) * step,
                                upper ? corner[at] : base});
    }
    return id;
  };
  mesh->vertices.reserve(2 * corner.size());
  mesh->triangles.reserve(4 * cells);
  auto& tri = mesh->triangles;
  for (std::int64_t k = 0; k < ny; ++k) {
    for (std::int64_t i = 0; i < nx; ++i) {
      if (!isInside(i, k)) continue;
      const std::int64_t t00 = vertex(i, k, true), t10 = vertex(i + 1, k, true);
      const std::int64_t t11 = vertex(i + 1, k + 1, true), t01 = vertex(i, k + 1, true);
      const std::int64_t b00 = vertex(i, k, false), b10 = vertex(i + 1, k, false);
      const std::int64_t b11 = vertex(i + 1, k + 1, false), b01 = vertex(i, k + 1, false);
      // Top triangles run anticlockwise seen from above and bottom ones the other way, so both
      // normals point out of the solid.
      tri.push_back({t00, t10, t11});
      tri.push_back({t00, t11, t01});
      tri.push_back({b00, b11, b10});
      tri.push_back({b00, b01, b11});
      // A wall between two inside cells would be an inner face, so one is made just where the
      // neighbour is outside. Its lower edge runs b00 to b10, against the bottom triangle's b10 to
      // b00, which keeps the winding consistent.
      if (!isInside(i, k - 1)) {
        tri.push_back({b00, b10, t10});
        tri.push_back({b00, t10, t00});
      }
      if (!isInside(i, k + 1)) {
        tri.push_back({b11, b01, t01});
        tri.push_back({b11, t01, t11});
      }
      if (!isInside(i - 1, k)) {
        tri.push_back({b01, b00, t00});
        tri.push_back({b01, t00, t01});
      }
      if (!isInside(i + 1, k)) {
        tri.push_back({b10, b11, t11});
        tri.push_back({b10, t11, t10});
      }
    }
  }
  updateMeshBounds(*mesh);
  computeMeshNormals(*mesh);
  return mesh;
}

}  // namespace torlen
