/*
 * Draws triangles into a plan-view grid and keeps the highest surface found at each cell centre.
 * Corners are first turned into a (u, v, h) frame for the chosen up axis, then one kernel,
 * rasterTriangleRows, draws them for the height field and the coverage alike. Coverage works on a
 * finer grid of sub-samples, band by band in one reused buffer, and folds the samples of each cell
 * into a covered share and a filtered height. The orienting and flipping functions build new
 * meshes and leave their input as it was.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/errors.h"
#include "relief/grid_size.h"
#include "relief/mesh/mesh_steps.h"

namespace torlen {
namespace {

// Minus infinity lets the first finite height win the plain greater-than test, so an untouched
// cell needs no flag of its own.
constexpr float kNoSurface = -std::numeric_limits<float>::infinity();
// Barycentric weights down to this count as inside, so that centres on a shared edge or vertex
// belong to every triangle that meets there.
constexpr double kInsideTolerance = -1e-9;
// Bucket entries are 32-bit triangle indices.
constexpr std::uint64_t kMaxBucketedTriangles = 2147483647;

inline bool isFiniteTriangle(const PlanTriangle& t) {
  for (const Vec3& p : t) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  }
  return true;
}

// Both axis changes are rotations, so a triangle keeps its winding; an upAxis other than 0 or 1
// leaves z up. fromBelow negates the height alone, so u and v stay put and the lowest surface wins
// the maximum: heights 2 and 5 become -2 and -5.
inline Vec3 planPoint(const Vec3& p, std::int64_t upAxis, bool fromBelow) {
  Vec3 q = upAxis == 0 ? Vec3{p.y, p.z, p.x} : upAxis == 1 ? Vec3{p.x, -p.z, p.y} : p;
  if (fromBelow) q.z = -q.z;
  return q;
}

// The cells [first, last] whose centres lie in lo .. hi, clamped to [begin, end - 1] in double
// so that far and non-finite values never convert; false when there is none.
inline bool centreRange(double lo, double hi, double origin, double cell, std::int64_t begin,
                        std::int64_t end, std::int64_t& first, std::int64_t& last) {
  // The centre of cell j is at origin + (j + 0.5)·cell, solved here for j. With origin 0 and cell
  // 1, the range 1.2 to 3.6 gives ceil(0.7) = 1 and floor(3.1) = 3. The 1e-9 keeps a centre that
  // lies on the very edge in spite of rounding.
  const double a =
      std::max(std::ceil((lo - origin) / cell - 0.5 - 1e-9), static_cast<double>(begin));
  const double b =
      std::min(std::floor((hi - origin) / cell - 0.5 + 1e-9), static_cast<double>(end - 1));
  // Negated so that a NaN bound, which std::max and std::min pass on from their first argument,
  // also means no cells.
  if (!(a <= b)) return false;
  first = static_cast<std::int64_t>(a);
  last = static_cast<std::int64_t>(b);
  return true;
}

// One triangle ready to draw: the weights of B and C are linear in the centre's offset from A,
// with coefficients divided by twice the signed area once, so no cell needs a division.
struct TriangleSetup {
  double uA, vA, hA, hB, hC;
  // wB = bu·du + bv·dv and wC = cu·du + cv·dv; wA is what remains to 1.
  double bu, bv, cu, cv;
  std::int64_t j0, j1, i0, i1;  // the cells whose centres lie in the triangle's box
};

// False means there is nothing to draw, and s may then be partly filled, so it must not be read.
// Either winding works: dividing by the signed d makes the weights positive inside.
bool setUpTriangle(const PlanTriangle& t, std::int64_t nx, std::int64_t rowBegin,
                   std::int64_t rowEnd, double ox, double oy, double cell, TriangleSetup& s) {
  if (!isFiniteTriangle(t)) return false;
  const Vec3& a = t[0];
  const Vec3& b = t[1];
  const Vec3& c = t[2];
  const double bu0 = b.x - a.x, bv0 = b.y - a.y, cu0 = c.x - a.x, cv0 = c.y - a.y;
  const double d = cv0 * bu0 - cu0 * bv0;
  const double umin = std::min({a.x, b.x, c.x}), umax = std::max({a.x, b.x, c.x});
  const double vmin = std::min({a.y, b.y, c.y}), vmax = std::max({a.y, b.y, c.y});
  const double e = std::max(umax - umin, vmax - vmin);
  // The limit scales with the square of the box side, so it does not depend on the model's size. A
  // triangle shrunk to a point gives 0 > 0 and is turned away before the divisions by d.
  if (!(std::abs(d) > 1e-12 * e * e)) return false;
  if (!centreRange(umin, umax, ox, cell, 0, nx, s.j0, s.j1)) return false;
  if (!centreRange(vmin, vmax, oy, cell, rowBegin, rowEnd, s.i0, s.i1)) return false;
  s.uA = a.x;
  s.vA = a.y;
  s.hA = a.z;
  s.hB = b.z;
  s.hC = c.z;
  // For A (0, 0), B (4, 0), C (0, 2), d is 8, bu 0.25 and cv 0.5, the other two 0; the point (1,
  // 1) then weighs B 0.25, C 0.5 and A 0.25.
  s.bu = cv0 / d;
  s.bv = -cu0 / d;
  s.cu = -bv0 / d;
  s.cv = bu0 / d;
  return true;
}

// The column bound of one weight a·du + b >= tolerance along a row, with inverse = 1 / a, or
// false when no column of the row passes it. Only an estimate: the caller widens and walks it.
inline bool narrowSpan(double a, double inverse, double b, double& lo, double& hi) {
  const double r = kInsideTolerance - b;
  // A weight that rises along the row bounds the span on the left, a falling one on the right. One
  // that stays constant either passes in all columns or rules out the row.
  if (a > 0) {
    lo = std::max(lo, r * inverse);
  } else if (a < 0) {
    hi = std::min(hi, r * inverse);
  } else if (!(b >= kInsideTolerance)) {
    return false;
  }
  return true;
}

// Boxes up to this many columns are scanned whole along each row: cheaper than a span.
constexpr std::int64_t kWholeRowColumns = 8;

}  // namespace

// Turns the side to the top first, then makes anticlockwise quarter turns about z. For vsFront and
// one turn, (1, 2, 3) becomes (1, 3, -2) and then (-3, 1, -2). Each case is a rotation, not a
// mirror, which is why orientMesh can copy the triangles without reversing them.
Vec3 orientPoint(const Vec3& p, ViewSide side, std::int64_t quarterTurns) {
  Vec3 q = p;
  switch (side) {
    case ViewSide::vsTop:
      break;
    case ViewSide::vsBottom:
      q = {p.x, -p.y, -p.z};
      break;
    case ViewSide::vsFront:
      q = {p.x, p.z, -p.y};
      break;
    case ViewSide::vsBack:
      q = {p.x, -p.z, p.y};
      break;
    case ViewSide::vsLeft:
      q = {p.z, p.y, -p.x};
      break;
    case ViewSide::vsRight:
      q = {-p.z, p.y, p.x};
      break;
  }
  // Two's complement: -1 & 3 is 3.
  switch (quarterTurns & 3) {
    case 1:
      return {-q.y, q.x, q.z};
    case 2:
      return {-q.x, -q.y, q.z};
    case 3:
      return {q.y, -q.x, q.z};
    default:
      return q;
  }
}

// Vertices keep their order, so the triangle indices stay valid, and a rotation changes no length,
// so gridStep carries over.
MeshRef orientMesh(const Mesh& mesh, ViewSide side, std::int64_t quarterTurns) {
  MeshRef out = newMesh();
  out->vertices.reserve(mesh.vertices.size());
  for (const Vec3& v : mesh.vertices) out->vertices.push_back(orientPoint(v, side, quarterTurns));
  out->triangles = mesh.triangles;
  out->gridStep = mesh.gridStep;
  updateMeshBounds(*out);
  return out;
}

// Two signs change in either case, which makes a half turn and not a mirror: winding holds, and a
// second flip about the same axis restores the mesh.
MeshRef flipMesh(const Mesh& mesh, bool aboutY) {
  MeshRef out = newMesh();
  out->vertices.reserve(mesh.vertices.size());
  for (const Vec3& v : mesh.vertices) {
    out->vertices.push_back(aboutY ? Vec3{-v.x, v.y, -v.z} : Vec3{v.x, -v.y, -v.z});
  }
  out->triangles = mesh.triangles;
  out->gridStep = mesh.gridStep;
  updateMeshBounds(*out);
  return out;
}

// Turns one triangle at a time, so that drawing needs no turned copy of the mesh. The indices are
// used unchecked and must be in range.
PlanTriangle orientTriangle(const Mesh& mesh, std::size_t triangle, std::int64_t upAxis,
                            bool fromBelow) {
  const auto& t = mesh.triangles[triangle];
  return {planPoint(mesh.vertices[static_cast<std::size_t>(t[0])], upAxis, fromBelow),
          planPoint(mesh.vertices[static_cast<std::size_t>(t[1])], upAxis, fromBelow),
          planPoint(mesh.vertices[static_cast<std::size_t>(t[2])], upAxis, fromBelow)};
}

// A known gridStep wins. Otherwise triangles are split by the sign of their plan area, and each
// side's mean area A gives sqrt(2·A), the leg of a right isosceles triangle: area 0.5 gives 1.
// Taking the smaller side keeps a finely meshed top from being averaged with a base of a few large
// triangles.
double meshTriangleSize(const Mesh& mesh, std::int64_t upAxis) {
  if (mesh.gridStep > 0) return mesh.gridStep;
  double area[2] = {0, 0};
  std::int64_t count[2] = {0, 0};
  for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
    const PlanTriangle t = orientTriangle(mesh, i, upAxis, false);
    if (!isFiniteTriangle(t)) continue;
    const double e1u = t[1].x - t[0].x, e1v = t[1].y - t[0].y;
    const double e2u = t[2].x - t[0].x, e2v = t[2].y - t[0].y;
    const double cross = e1u * e2v - e1v * e2u;
    const double m = std::max({std::abs(e1u), std::abs(e2u), std::abs(e1v), std::abs(e2v)});
    // Walls seen edge-on have almost no plan area and would drag the mean down.
    if (!(std::abs(cross) > 1e-9 * m * m)) continue;
    const int k = cross > 0 ? 0 : 1;
    area[k] += std::abs(cross) / 2;
    ++count[k];
  }
  double size[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    if (count[k] > 0) size[k] = std::sqrt(2 * area[k] / static_cast<double>(count[k]));
  }
  if (count[0] > 0 && count[1] > 0) return std::min(size[0], size[1]);
  // When no triangle counted at all, this returns 0.
  return count[0] > 0 ? size[0] : size[1];
}

// Goes by triangles rather than vertices, so that unused vertices and triangles with a non-finite
// corner do not widen the box. With none left, the empty box is returned.
Box3 meshFiniteBounds(const Mesh& mesh) {
  Box3 box = emptyBox3();
  for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
    const PlanTriangle t = orientTriangle(mesh, i, 2, false);
    if (!isFiniteTriangle(t)) continue;
    for (const Vec3& p : t) {
      box.minX = std::min(box.minX, p.x);
      box.minY = std::min(box.minY, p.y);
      box.minZ = std::min(box.minZ, p.z);
      box.maxX = std::max(box.maxX, p.x);
      box.maxY = std::max(box.maxY, p.y);
      box.maxZ = std::max(box.maxZ, p.z);
    }
  }
  return box;
}

void rasterTriangleRows(float* rows, std::int64_t nx, std::int64_t rowBegin, std::int64_t rowEnd,
                        double ox, double oy, double cell, const PlanTriangle& t) {
  TriangleSetup s;
  if (!setUpTriangle(t, nx, rowBegin, rowEnd, ox, oy, cell, s)) return;
  // wA = 1 - wB - wC, as a function of du: au·du + (1 - (bv + cv)·dv).
  const double au = -(s.bu + s.cu);
  // Computes du and the weights with the same expressions as the drawing loop below, so that
  // walking and drawing agree about cells on an edge.
  const auto inside = [&](std::int64_t j, double wbRow, double wcRow, float& height) {
    const double du = (ox + (static_cast<double>(j) + 0.5) * cell) - s.uA;
    const double wb = s.bu * du + wbRow;
    const double wc = s.cu * du + wcRow;
    const double wa = 1 - wb - wc;
    if (!(wa >= kInsideTolerance && wb >= kInsideTolerance && wc >= kInsideTolerance)) {
      return false;
    }
    height = static_cast<float>(wa * s.hA + wb * s.hB + wc * s.hC);
    return true;
  };
  const bool wholeRows = s.j1 - s.j0 < kWholeRowColumns;
  const auto inverse = [](double a) { return a != 0 ? 1 / a : 0.0; };
  // The 0 given for a zero slope is not used: narrowSpan takes its constant branch there.
  const double ib = inverse(s.bu), ic = inverse(s.cu), ia = inverse(au);
  const double perCell = 1 / cell;
  for (std::int64_t i = s.i0; i <= s.i1; ++i) {
    const double dv = (oy + (static_cast<double>(i) + 0.5) * cell) - s.vA;
    const double wbRow = s.bv * dv;
    const double wcRow = s.cv * dv;
    std::int64_t first = s.j0;
    std::int64_t last = s.j1;
    float height = 0;
    if (!wholeRows) {
      // The row's span from the three edges, widened by a cell against rounding and walked
      // out while the next cell still passes the test: the cells drawn are those of the box
      // scan.
      double lo = -std::numeric_limits<double>::infinity();
      double hi = std::numeric_limits<double>::infinity();
      if (!narrowSpan(s.bu, ib, wbRow, lo, hi) || !narrowSpan(s.cu, ic, wcRow, lo, hi) ||
          !narrowSpan(au, ia, 1 - (wbRow + wcRow), lo, hi)) {
        continue;
      }
      // Turns du back into a column and clamps it in double before it is converted. With uA and ox
      // 0, cell 1 and lo 2.2, ceil(1.7) - 1 = 1, one column before the first centre at 2.5.
      const double jlo =
          std::max(std::ceil((s.uA + lo - ox) * perCell - 0.5) - 1, static_cast<double>(s.j0));
      const double jhi =
          std::min(std::floor((s.uA + hi - ox) * perCell - 0.5) + 1, static_cast<double>(s.j1));
      if (!(jlo <= jhi)) continue;
      first = static_cast<std::int64_t>(jlo);
      last = static_cast<std::int64_t>(jhi);
      while (first > s.j0 && inside(first - 1, wbRow, wcRow, height)) --first;
      while (last < s.j1 && inside(last + 1, wbRow, wcRow, height)) ++last;
    }
    // The test of inside() without branches, so that the row vectorises. Rows are narrower
    // than 2^31 cells, and first + 0.5 + k is exact in double, as j + 0.5 is.
    float* row = rows + (i - rowBegin) * nx + first;
    const double base = static_cast<double>(first) + 0.5;
    const auto count = static_cast<std::int32_t>(last - first + 1);
    for (std::int32_t k = 0; k < count; ++k) {
      const double du = (ox + (base + static_cast<double>(k)) * cell) - s.uA;
      const double wb = s.bu * du + wbRow;
      const double wc = s.cu * du + wcRow;
      const double wa = 1 - wb - wc;
      const float h = static_cast<float>(wa * s.hA + wb * s.hB + wc * s.hC);
      // A NaN height fails the last comparison and is not stored.
      const bool in = (wa >= kInsideTolerance) & (wb >= kInsideTolerance) &
                      (wc >= kInsideTolerance) & (h > row[k]);
      row[k] = in ? h : row[k];
    }
  }
}

void rasterTriangleMax(float* grid, std::int64_t nx, std::int64_t ny, double ox, double oy,
                       double cell, const PlanTriangle& t) {
  rasterTriangleRows(grid, nx, 0, ny, ox, oy, cell, t);
}

// Each weight is the overlap of a sub-sample with a box centred in the cell, scaled so that the
// weights sum to 1. For n = 3 and width 0.6 the overlaps are 0.133, 0.333 and 0.133, giving 0.222,
// 0.556 and 0.222.
std::vector<double> filterWeights(double width, std::int64_t n) {
  if (n < 1) return {};
  const auto size = static_cast<std::size_t>(n);
  const double nd = static_cast<double>(n);
  if (std::isnan(width)) return std::vector<double>(size, 1 / nd);
  std::vector<double> w(size, 0.0);
  const double half = std::clamp(width, 0.0, 1.0) / 2;
  // With an odd n, a box this narrow fits within the middle sub-sample, which takes all the
  // weight. The slack lets a width of 1/3 with n = 3 land here despite rounding.
  if (nd * half <= 0.500000001) {
    w[size / 2] = 1;
    return w;
  }
  double sum = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const double lo = static_cast<double>(i) / nd - 0.5;
    const double hi = static_cast<double>(i + 1) / nd - 0.5;
    w[i] = std::max(0.0, std::min(hi, half) - std::max(lo, -half));
    sum += w[i];
  }
  for (double& x : w) x /= sum;
  return w;
}

// 0 becomes 1, 4 becomes 5 and 20 becomes 15. An odd count puts one sub-sample exactly on the
// cell's centre.
std::int64_t coverageSamples(std::int64_t requested) {
  return std::clamp<std::int64_t>(requested, 1, 15) | 1;
}

// Bounds the sub-samples in a band's buffer, so that memory does not grow with ny: nx 1000 at 5
// samples gives 4000000 / 25000 = 160 rows. A very wide grid still gets one row.
std::int64_t coverageBandRows(std::int64_t nx, std::int64_t ny, std::int64_t samples) {
  return std::clamp<std::int64_t>(4000000 / std::max<std::int64_t>(nx * samples * samples, 1), 1,
                                  std::max<std::int64_t>(ny, 1));
}

std::vector<float> rasterizeHeightfield(const Mesh& mesh, double ox, double oy, double cell,
                                        std::int64_t nx, std::int64_t ny, std::int64_t upAxis,
                                        bool fromBelow) {
  // The negated test turns away NaN as well.
  if (!(cell > 0)) throw ValueError("cellSize must be positive");
  if (nx < 1 || ny < 1) return {};
  checkGridSize(static_cast<double>(nx), static_cast<double>(ny));
  std::vector<float> grid(static_cast<std::size_t>(nx * ny), kNoSurface);
  for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
    rasterTriangleMax(grid.data(), nx, ny, ox, oy, cell,
                      orientTriangle(mesh, i, upAxis, fromBelow));
  }
  return grid;
}

MeshCoverage rasterizeCoverage(const Mesh& mesh, double ox, double oy, double cell, std::int64_t nx,
                               std::int64_t ny, double baseLevel, double floorLevel,
                               double blurWidth, std::int64_t upAxis, std::int64_t samplesPerSide) {
  std::int64_t rows = 1;
  // The limit on nx keeps nx·s·s from overflowing. Other sizes go on with one row and meet the
  // checks of rasterizeCoverageInBands.
  if (nx >= 1 && ny >= 1 && nx <= kMaxGridSide) {
    rows = coverageBandRows(nx, ny, coverageSamples(samplesPerSide));
  }
  return rasterizeCoverageInBands(mesh, ox, oy, cell, nx, ny, baseLevel, floorLevel, blurWidth,
                                  upAxis, samplesPerSide, rows);
}

// Coverage is the share of a cell's sub-samples at or above floorLevel; height is their filtered
// mean above baseLevel. bandRows trades memory against passes and does not change the result.
MeshCoverage rasterizeCoverageInBands(const Mesh& mesh, double ox, double oy, double cell,
                                      std::int64_t nx, std::int64_t ny, double baseLevel,
                                      double floorLevel, double blurWidth, std::int64_t upAxis,
                                      std::int64_t samplesPerSide, std::int64_t bandRows) {
  if (!(cell > 0)) throw ValueError("cellSize must be positive");
  MeshCoverage out;
  if (nx < 1 || ny < 1) return out;
  checkGridSize(static_cast<double>(nx), static_cast<double>(ny));
  if (mesh.triangles.size() > kMaxBucketedTriangles) {
    throw ValueError("mesh too large to rasterise (" + std::to_string(mesh.triangles.size()) +
                     " triangles)");
  }
  const std::int64_t s = coverageSamples(samplesPerSide);
  const std::vector<double> weights = filterWeights(blurWidth, s);
  const auto cells = static_cast<std::size_t>(nx * ny);
  out.coverage.assign(cells, 0.0f);
  out.height.assign(cells, 0.0f);

  const std::int64_t rows = std::clamp<std::int64_t>(bandRows, 1, ny);
  // Rounds up: 10 rows in bands of 4 make 3 bands, the last with 2 rows.
  const std::int64_t bands = (ny + rows - 1) / rows;
  const std::int64_t subCols = nx * s;
  const double sub = cell / static_cast<double>(s);
  const std::int64_t subRows = ny * s;
  const std::int64_t bandSubRows = rows * s;

  // Buckets: the bands that each triangle's sub-sample rows reach, worked out as the kernel
  // works out its rows, so that drawing in bands gives what one band gives.
  std::vector<std::uint32_t> starts;
  std::vector<std::uint32_t> entries;
  if (bands > 1) {
    // First 1 and last 0 form an empty range, so a triangle skipped below enters no bucket.
    std::vector<std::uint32_t> first(mesh.triangles.size(), 1);
    std::vector<std::uint32_t> last(mesh.triangles.size(), 0);
    std::vector<std::uint64_t> counts(static_cast<std::size_t>(bands) + 1, 0);
    for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
      const PlanTriangle t = orientTriangle(mesh, i, upAxis, false);
      if (!isFiniteTriangle(t)) continue;
      std::int64_t r0 = 0, r1 = 0;
      const double vmin = std::min({t[0].y, t[1].y, t[2].y});
      const double vmax = std::max({t[0].y, t[1].y, t[2].y});
      if (!centreRange(vmin, vmax, oy, sub, 0, subRows, r0, r1)) continue;
      first[i] = static_cast<std::uint32_t>(r0 / bandSubRows);
      last[i] = static_cast<std::uint32_t>(r1 / bandSubRows);
      for (std::uint32_t b = first[i]; b <= last[i]; ++b) ++counts[b + 1];
    }
    // Counts were stored one place up, so the running sum turns them into starts: bands with 2, 0
    // and 3 entries give 0, 2, 2, 5, and band b ends where b + 1 starts.
    for (std::size_t b = 1; b < counts.size(); ++b) counts[b] += counts[b - 1];
    // A triangle has an entry in each band it reaches, so this total can pass 32 bits even when
    // the triangle count does not.
    if (counts.back() > std::numeric_limits<std::uint32_t>::max()) {
      throw ValueError("mesh too large to rasterise (" + std::to_string(mesh.triangles.size()) +
                       " triangles)");
    }
    starts.assign(counts.begin(), counts.end());
    entries.resize(counts.back());
    // The next free place of each band, kept apart because starts is still needed for drawing.
    std::vector<std::uint32_t> fill(starts.begin(), starts.end() - 1);
    for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
      for (std::uint32_t b = first[i]; b <= last[i]; ++b) {
        entries[fill[b]++] = static_cast<std::uint32_t>(i);
      }
    }
  }

  std::vector<float> buffer(static_cast<std::size_t>(std::min(rows, ny) * s * subCols));
  const double cellsPerCell = static_cast<double>(s * s);
  for (std::int64_t band = 0; band < bands; ++band) {
    const std::int64_t row0 = band * rows;
    const std::int64_t row1 = std::min(ny, row0 + rows);
    const std::int64_t sub0 = row0 * s;
    const std::int64_t sub1 = row1 * s;
    // Clears what the previous band left; a short last band uses just the front of the buffer.
    std::fill(buffer.begin(), buffer.begin() + (sub1 - sub0) * subCols, kNoSurface);
    const auto draw = [&](std::size_t i) {
      rasterTriangleRows(buffer.data(), subCols, sub0, sub1, ox, oy, sub,
                         orientTriangle(mesh, i, upAxis, false));
    };
    if (bands > 1) {
      for (std::uint32_t k = starts[static_cast<std::size_t>(band)];
           k < starts[static_cast<std::size_t>(band) + 1]; ++k) {
        draw(entries[k]);
      }
    } else {
      for (std::size_t i = 0; i < mesh.triangles.size(); ++i) draw(i);
    }
    for (std::int64_t i = row0; i < row1; ++i) {
      for (std::int64_t j = 0; j < nx; ++j) {
        std::int64_t count = 0;
        double sum = 0;
        double weighted = 0;
        double total = 0;
        for (std::int64_t a = 0; a < s; ++a) {
          const float* samples = buffer.data() + ((i - row0) * s + a) * subCols + j * s;
          const double wy = weights[static_cast<std::size_t>(a)];
          for (std::int64_t b = 0; b < s; ++b) {
            const float v = samples[b];
            // minus infinity is tested by itself because it would pass the second test if
            // floorLevel were minus infinity too.
            if (v == kNoSurface || !(v >= floorLevel)) continue;
            double t = static_cast<double>(v) - baseLevel;
            // A sample between the floor and the base still counts as covered, with height 0.
            if (!(t >= 0)) t = 0;
            ++count;
            sum += t;
            const double w = weights[static_cast<std::size_t>(b)] * wy;
            // Only covered samples enter the total, so holes lower a cell's coverage but not its
            // height.
            if (w > 0) {
              weighted += t * w;
              total += w;
            }
          }
        }
        if (count == 0) continue;
        const auto at = static_cast<std::size_t>(i * nx + j);
        out.coverage[at] = static_cast<float>(static_cast<double>(count) / cellsPerCell);
        // A narrow filter may put all its weight on a middle sample that is not covered; the plain
        // mean of the covered ones then stands in.
        out.height[at] =
            static_cast<float>(total > 0 ? weighted / total : sum / static_cast<double>(count));
      }
    }
  }
  return out;
}

}  // namespace torlen
