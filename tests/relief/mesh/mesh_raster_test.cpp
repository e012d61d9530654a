// Oracle: a brute-force ray cast in numpy over triangles read back from STL with numpy-stl
// (barycentric test at -1e-9 in float64, over every cell centre of each triangle's box widened
// by a cell), and a numpy gather of the sub-samples for the coverage raster.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>

#include "base/constants.h"
#include "relief/mesh/mesh_fixtures.h"
#include "relief/mesh/mesh_steps.h"
#include "support/error_text.h"

namespace torlen {
namespace {

// Marks a cell without surface. Any finite height is greater, so keeping the maximum needs no
// separate "already drawn" flag, and the oracle fills its grids with the same value.
constexpr float kNone = -std::numeric_limits<float>::infinity();

// Reads cases.json from the folder it is given and writes one raw array per case. Without "s" that
// is a float32 height grid. With "s" it casts s x s rays per cell and writes float64 values, first
// the coverage of all cells and then their heights. The plan step turns (x, y, z) into (y, z, x)
// for up 0 and (x, -z, y) for up 1, and seen from below it negates the height alone.
constexpr const char* kRayCastOracle = R"(
import sys, json, numpy as np
from stl import mesh as stlmesh
d = sys.argv[1]
def plan(v, up, below):
    if up == 0: p = np.stack([v[..., 1], v[..., 2], v[..., 0]], -1)
    elif up == 1: p = np.stack([v[..., 0], -v[..., 2], v[..., 1]], -1)
    else: p = v.copy()
    if below: p[..., 2] = -p[..., 2]
    return p
def raycast(P, ox, oy, cell, nx, ny):
    g = np.full((ny, nx), -np.inf, np.float32)
    for A, B, C in P:
        if not np.all(np.isfinite([A, B, C])): continue
        bu0, bv0, cu0, cv0 = B[0] - A[0], B[1] - A[1], C[0] - A[0], C[1] - A[1]
        D = cv0 * bu0 - cu0 * bv0
        us, vs = [A[0], B[0], C[0]], [A[1], B[1], C[1]]
        e = max(max(us) - min(us), max(vs) - min(vs))
        if not abs(D) > 1e-12 * e * e: continue
        j0 = max(int(np.floor((min(us) - ox) / cell)) - 1, 0)
        j1 = min(int(np.ceil((max(us) - ox) / cell)) + 1, nx - 1)
        i0 = max(int(np.floor((min(vs) - oy) / cell)) - 1, 0)
        i1 = min(int(np.ceil((max(vs) - oy) / cell)) + 1, ny - 1)
        if j0 > j1 or i0 > i1: continue
        du = (ox + (np.arange(j0, j1 + 1) + 0.5) * cell) - A[0]
        dv = (oy + (np.arange(i0, i1 + 1) + 0.5) * cell) - A[1]
        wb = (cv0 / D) * du[None, :] + (-cu0 / D) * dv[:, None]
        wc = (-bv0 / D) * du[None, :] + (bu0 / D) * dv[:, None]
        wa = 1 - wb - wc
        inside = (wa >= -1e-9) & (wb >= -1e-9) & (wc >= -1e-9)
        h = (wa * A[2] + wb * B[2] + wc * C[2]).astype(np.float32)
        sub = g[i0:i1 + 1, j0:j1 + 1]
        np.copyto(sub, np.where(inside & (h > sub), h, sub))
    return g
def weights(width, n):
    if np.isnan(width): return np.full(n, 1.0 / n)
    w = min(max(width, 0.0), 1.0) / 2
    out = np.zeros(n)
    if n * w <= 0.500000001:
        out[n // 2] = 1
        return out
    lo = np.arange(n) / n - 0.5
    out = np.maximum(0, np.minimum(lo + 1.0 / n, w) - np.maximum(lo, -w))
    return out / out.sum()
for c in json.load(open(d + '/cases.json')):
    P = plan(stlmesh.Mesh.from_file(d + '/' + c['stl']).vectors.astype(np.float64), c['up'], c['below'])
    s = c.get('s', 0)
    if s == 0:
        g = raycast(P, c['ox'], c['oy'], c['cell'], c['nx'], c['ny'])
        open(d + '/' + c['out'], 'wb').write(g.tobytes())
        continue
    nx, ny = c['nx'], c['ny']
    r = raycast(P, c['ox'], c['oy'], c['cell'] / s, nx * s, ny * s).astype(np.float64)
    r = r.reshape(ny, s, nx, s)
    covered = (r != -np.inf) & (r >= c['floor'])
    t = np.where(covered, r - c['base'], 0.0)
    t = np.where(np.isnan(t) | (t < 0), 0.0, t)
    wf = weights(c['blur'], s)
    w = wf[None, None, None, :] * wf[None, :, None, None] * covered
    count = covered.sum(axis=(1, 3))
    plain = t.sum(axis=(1, 3))
    total = w.sum(axis=(1, 3))
    weighted = (t * w).sum(axis=(1, 3))
    with np.errstate(invalid='ignore', divide='ignore'):
        h = np.where(total > 0, weighted / np.where(total > 0, total, 1), plain / np.maximum(count, 1))
    h = np.where(count > 0, h, 0)
    out = np.concatenate([(count / (s * s)).ravel(), h.ravel()]).astype(np.float64)
    open(d + '/' + c['out'], 'wb').write(out.tobytes())
)";

// A sphere of radius about 10 with noise on its radius, closed, anticlockwise outside.
MeshRef noisySphere(unsigned seed) {
  // The seed makes the mesh repeatable with one standard library. Another library may draw other
  // noise from the same seed, so tests should rely on the radius range and not on exact points.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> noise(-0.8, 0.8);
  constexpr int kAround = 28, kUp = 14;
  // One column more than kAround, so that i + 1 needs no wrap when the triangles are made; the
  // last column repeats the first.
  std::vector<Vec3> ring((kAround + 1) * (kUp + 1));
  for (int j = 0; j <= kUp; ++j) {
    const double phi = kPi * j / kUp;
    for (int i = 0; i <= kAround; ++i) {
      // The modulo gives the last column an angle of exactly 0. Computing it from a full turn
      // would leave a rounding difference at the seam.
      const double theta = kTwoPi * (i % kAround) / kAround;
      // The poles have no noise because every column of a pole row must land on one point; a
      // radius per column would split the tip.
      const double r = (j == 0 || j == kUp) ? 10 : 10 + noise(rng);
      ring[static_cast<std::size_t>(j * (kAround + 1) + i)] =
          test::meshFloatPoint(3 + r * std::sin(phi) * std::cos(theta),
                               -2 + r * std::sin(phi) * std::sin(theta), 5 + r * std::cos(phi));
    }
    // The last column drew its own noise above, so it is overwritten with the first column's
    // point. Otherwise the sphere would stay open along the seam.
    if (j > 0 && j < kUp) {
      ring[static_cast<std::size_t>(j * (kAround + 1) + kAround)] =
          ring[static_cast<std::size_t>(j * (kAround + 1))];
    }
  }
  MeshRef mesh = newMesh();
  const auto at = [&](int i, int j) {
    return ring[static_cast<std::size_t>(j * (kAround + 1) + i)];
  };
  for (int j = 0; j < kUp; ++j) {
    for (int i = 0; i < kAround; ++i) {
      // Next to a pole one of a quad's two triangles would have two equal corners, so it is left
      // out. 13 rows of 28 remain for each kind, 728 triangles in all.
      if (j > 0) appendTriangle(*mesh, at(i, j), at(i + 1, j + 1), at(i + 1, j));
      if (j < kUp - 1) appendTriangle(*mesh, at(i, j + 1), at(i + 1, j + 1), at(i, j));
    }
  }
  updateMeshBounds(*mesh);
  return mesh;
}

// Random triangles over a 30 x 20 box, a third of them slivers: two corners a hair apart, or
// three corners nearly on one line.
MeshRef sliverSoup(unsigned seed, int count) {
  std::mt19937 rng(seed);
  // The last range is the hair: up to 1e-4 either way in x and y, while z keeps its full range.
  std::uniform_real_distribution<double> x(-15, 15), y(-10, 10), z(-4, 6), tiny(-1e-4, 1e-4);
  MeshRef mesh = newMesh();
  for (int i = 0; i < count; ++i) {
    const Vec3 a = test::meshFloatPoint(x(rng), y(rng), z(rng));
    Vec3 b = test::meshFloatPoint(x(rng), y(rng), z(rng));
    Vec3 c = test::meshFloatPoint(x(rng), y(rng), z(rng));
    // Two of every six triangles are made thin. Here the last corner nearly meets the second in x
    // and y but has its own height, so the triangle is a sliver seen along z and an ordinary one
    // seen along x or y.
    if (i % 6 == 1) c = test::meshFloatPoint(b.x + tiny(rng), b.y + tiny(rng), z(rng));
    if (i % 6 == 3) {
      // The corner lies within 0.01 of the midpoint of the other two in x and y, so all three are
      // nearly on one line.
      c = test::meshFloatPoint((a.x + b.x) / 2 + tiny(rng) * 100, (a.y + b.y) / 2 + tiny(rng) * 100,
                               z(rng));
    }
    appendTriangle(*mesh, a, b, c);
  }
  // The bounds are not refreshed here; frameFor measures the corners itself.
  return mesh;
}

// Triangles with corners on cell centres (cell 1, origin 0), shared edges at other heights and
// vertical triangles.
MeshRef centreRowTriangles() {
  MeshRef mesh = newMesh();
  // With a cell of 1 and origin 0 the centres lie at 0.5, 1.5 and so on, so y = 2.5 is exactly the
  // centre line of row 2 and x = 0.5 that of column 0.
  appendTriangle(*mesh, {0.5, 2.5, 1}, {8.5, 2.5, 1}, {4.5, 8.5, 4});
  appendTriangle(*mesh, {8.5, 2.5, 2}, {0.5, 2.5, 2}, {4.5, -3.5, 2});     // shares the row 2 edge
  appendTriangle(*mesh, {10.5, 0.5, 0}, {10.5, 9.5, 7}, {10.5, 9.5, -3});  // vertical
  appendTriangle(*mesh, {11.5, 1.5, 3}, {14.5, 1.5, 3}, {11.5, 4.5, 3});
  appendTriangle(*mesh, {14.5, 1.5, 3.5}, {14.5, 4.5, 3.5}, {11.5, 4.5, 3.5});  // diagonal shared
  return mesh;
}

// A closed block of a random terrain, walls straight down.
MeshRef terrainBlock(unsigned seed, std::int64_t side) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> height(0.5f, 4.0f);
  std::vector<float> heights(static_cast<std::size_t>(side * side));
  for (float& v : heights) v = height(rng);
  ComponentRef c = test::meshTestComponent(side, side, 0.5, heights);
  // The budget is far above the 2 * 71 * 71 = 10082 corners that 70 x 70 cells need, so the grid
  // is not decimated.
  MeshRef mesh = buildExportMesh(*c, 1 << 30);
  // The shift comes first and the float32 rounding after it, so the STL file holds exactly the
  // points that are drawn here. Rounding before the shift would let the two differ. The bounds
  // still describe the unshifted block.
  for (Vec3& v : mesh->vertices) v = test::meshFloatPoint(v.x - 7.3, v.y + 2.1, v.z);
  return mesh;
}

// The placement of a test grid: its low corner, the cell size and the number of cells along each
// plan axis. The same numbers go to the rasteriser and into the oracle's case, so both look at the
// same cell centres.
struct GridFrame {
  double ox = 0, oy = 0, cell = 1;
  std::int64_t nx = 1, ny = 1;
};

// A grid a little larger than the plan box of the mesh for the up axis, at most 256 a side.
GridFrame frameFor(const Mesh& mesh, std::int64_t up, double cell) {
  // The box starts inside out, so the first corner sets all four limits. A mesh without triangles
  // would leave it infinite and must not be passed in.
  double u0 = kInf, v0 = kInf, u1 = -kInf, v1 = -kInf;
  for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
    // The corners are taken as seen from above even for the cases seen from below. That view
    // changes the sign of the height and leaves the plan position alone, so one frame fits both.
    for (const Vec3& p : orientTriangle(mesh, i, up, false)) {
      u0 = std::min(u0, p.x);
      u1 = std::max(u1, p.x);
      v0 = std::min(v0, p.y);
      v1 = std::max(v1, p.y);
    }
  }
  GridFrame f;
  f.cell = cell;
  // The first column's centre falls 0.87 cells before the box and the first row's 0.21 cells below
  // it, so both stay uncovered. The tests use this when they ask for some empty cells.
  f.ox = u0 - 1.37 * cell;
  f.oy = v0 - 0.71 * cell;
  // Adding 3 after the truncation leaves empty cells past the far edge as well. A box that needs
  // more than 256 cells is cut off there.
  f.nx = std::min<std::int64_t>(256, static_cast<std::int64_t>((u1 - f.ox) / cell) + 3);
  f.ny = std::min<std::int64_t>(256, static_cast<std::int64_t>((v1 - f.oy) / cell) + 3);
  return f;
}

// Equal within one float32 step, -inf included.
void expectFloatSteps(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  std::size_t bad = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    // Equality comes first because -inf minus -inf is NaN, which would fail the distance test. If
    // only one side is -inf the distance test fails too, so a missing or extra cell is always
    // reported. The factor 1.0001 leaves room for rounding in the comparison itself.
    const bool same =
        got[i] == want[i] ||
        std::abs(got[i] - want[i]) <= std::abs(std::nextafter(want[i], kNone) - want[i]) * 1.0001f;
    // Details are printed for the first five bad cells; the counter still takes in all of them for
    // the check at the end.
    if (!same && bad++ < 5) ADD_FAILURE() << "cell " << i << ": " << got[i] << " want " << want[i];
  }
  EXPECT_EQ(bad, 0u);
}

// Each input is drawn for its axes from both sides, 20 cases in all, and all of them go to the
// oracle in a single Python run. The results and the case list grow in step, which pairs result k
// with its file.
TEST(MeshRaster, HeightfieldMatchesTheRayCast) {
  test::TempDir dir;
  struct Input {
    const char* name;
    MeshRef mesh;
    double cell;
    std::vector<int> axes;
  };
  const std::vector<Input> inputs = {{"sphere", noisySphere(3), 0.37, {0, 1, 2}},
                                     {"soup", sliverSoup(5, 900), 0.29, {0, 1, 2}},
                                     {"rows", centreRowTriangles(), 0.5, {0, 1, 2}},
                                     {"terrain", terrainBlock(9, 70), 0.17, {2}}};
  nlohmann::json cases = nlohmann::json::array();
  std::vector<std::vector<float>> ours;
  for (const Input& in : inputs) {
    writeStl(*in.mesh, dir / (std::string(in.name) + ".stl"));
    for (int up : in.axes) {
      for (bool below : {false, true}) {
        const GridFrame f = frameFor(*in.mesh, up, in.cell);
        // This side uses the mesh in memory while the oracle reads the STL file. The comparison
        // works because the inputs have float32 coordinates, which the file stores unchanged.
        ours.push_back(rasterizeHeightfield(*in.mesh, f.ox, f.oy, f.cell, f.nx, f.ny, up, below));
        // The name uses the count after the push, so files start at hf1 and result k is read back
        // from hf(k + 1).
        cases.push_back({{"stl", std::string(in.name) + ".stl"},
                         {"up", up},
                         {"below", below},
                         {"ox", f.ox},
                         {"oy", f.oy},
                         {"cell", f.cell},
                         {"nx", f.nx},
                         {"ny", f.ny},
                         {"out", "hf" + std::to_string(ours.size())}});
      }
    }
  }
  // The full terrain has 4 * 70 * 70 + 8 * 70 = 20160 triangles; a decimated block would fall
  // below this limit.
  EXPECT_GE(inputs.back().mesh->triangles.size(), 19000u);
  const std::string text = cases.dump();
  test::writeFile(dir / "cases.json", Bytes(text.begin(), text.end()));
  test::runMeshOracle(dir, kRayCastOracle);
  for (std::size_t k = 0; k < ours.size(); ++k) {
    SCOPED_TRACE(cases[k].dump());
    const std::vector<float> want =
        test::readMeshArray<float>(dir / ("hf" + std::to_string(k + 1)));
    expectFloatSteps(ours[k], want);
    // Every case draws something, and leaves something uncovered.
    EXPECT_NE(std::ranges::count(want, kNone), 0);
    EXPECT_NE(std::ranges::count(want, kNone), static_cast<std::ptrdiff_t>(want.size()));
  }
}

// Checks by hand the centres that lie exactly on edges, where a rule that dropped edge points
// would leave holes between neighbouring triangles.
TEST(MeshRaster, CentreRowsSharedEdgesAndVerticalTriangles) {
  const MeshRef mesh = centreRowTriangles();
  const std::vector<float> g = rasterizeHeightfield(*mesh, 0, 0, 1, 16, 10, 2, false);
  const auto at = [&](int j, int i) { return g[static_cast<std::size_t>(i * 16 + j)]; };
  // Row 2 holds the shared edge: both triangles write there and the higher (2) wins.
  for (int j = 0; j <= 8; ++j) EXPECT_EQ(at(j, 2), 2.0f) << j;
  // Centre (4.5, 1.5) lies in the second triangle only, which is flat at 2.
  EXPECT_EQ(at(4, 1), 2.0f);
  EXPECT_EQ(at(4, 8), 4.0f);  // the apex
  // Centre 9.5 is past the edge's end at 8.5, so the edge tolerance must not reach a whole cell
  // further.
  EXPECT_EQ(at(9, 2), kNone);
  // The vertical triangle at column 10 draws nothing.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(at(10, i), kNone) << i;
  // Two triangles on a diagonal: the diagonal's centres take the higher.
  EXPECT_EQ(at(12, 3), 3.5f);
  // Corner (11.5, 1.5) belongs to the lower triangle alone, and (14.5, 4.5) below to the upper one
  // alone.
  EXPECT_EQ(at(11, 1), 3.0f);
  EXPECT_EQ(at(14, 4), 3.5f);
  // From below the lower surface shows, negated.
  const std::vector<float> under = rasterizeHeightfield(*mesh, 0, 0, 1, 16, 10, 2, true);
  // The larger of the negated heights wins: -1 over -2 on the shared edge, and -3 over -3.5 on the
  // diagonal.
  EXPECT_EQ(under[2 * 16 + 3], -1.0f);
  EXPECT_EQ(under[3 * 16 + 12], -3.0f);
}

// The row spans give the box scan's cells: one loop over the whole box, same formula.
void boxScanTriangle(std::vector<float>& grid, std::int64_t nx, std::int64_t ny, double ox,
                     double oy, double cell, const PlanTriangle& t) {
  const Vec3 &a = t[0], &b = t[1], &c = t[2];
  const double bu0 = b.x - a.x, bv0 = b.y - a.y, cu0 = c.x - a.x, cv0 = c.y - a.y;
  // Twice the signed plan area. Either winding draws, because the weights below are divided by it
  // and the sign cancels.
  const double d = cv0 * bu0 - cu0 * bv0;
  const double umin = std::min({a.x, b.x, c.x}), umax = std::max({a.x, b.x, c.x});
  const double vmin = std::min({a.y, b.y, c.y}), vmax = std::max({a.y, b.y, c.y});
  const double e = std::max(umax - umin, vmax - vmin);
  // The cutoff grows with the square of the longer side, so it does not depend on the model's
  // units. Written as a negated comparison, it also drops a triangle whose area is NaN.
  if (!(std::abs(d) > 1e-12 * e * e)) return;
  // The centre of column j is at ox + (j + 0.5) * cell, so the first column to test is (umin - ox)
  // / cell - 0.5 rounded up. With umin 2.5, ox 0 and cell 1 that is column 2; the 1e-9 keeps it
  // when rounding puts the quotient slightly above 2.
  const auto j0 =
      static_cast<std::int64_t>(std::max(std::ceil((umin - ox) / cell - 0.5 - 1e-9), 0.0));
  const auto j1 = static_cast<std::int64_t>(
      std::min(std::floor((umax - ox) / cell - 0.5 + 1e-9), static_cast<double>(nx - 1)));
  const auto i0 =
      static_cast<std::int64_t>(std::max(std::ceil((vmin - oy) / cell - 0.5 - 1e-9), 0.0));
  const auto i1 = static_cast<std::int64_t>(
      std::min(std::floor((vmax - oy) / cell - 0.5 + 1e-9), static_cast<double>(ny - 1)));
  for (std::int64_t i = i0; i <= i1; ++i) {
    for (std::int64_t j = j0; j <= j1; ++j) {
      const double du = (ox + (static_cast<double>(j) + 0.5) * cell) - a.x;
      const double dv = (oy + (static_cast<double>(i) + 0.5) * cell) - a.y;
      // The test compares the two grids without tolerance, so this must stay the same arithmetic
      // in the same order as in the rasteriser. Dividing by d at the end instead, for example,
      // could change the last bit of a height.
      const double wb = (cv0 / d) * du + (-cu0 / d) * dv;
      const double wc = (-bv0 / d) * du + (bu0 / d) * dv;
      const double wa = 1 - wb - wc;
      // The weights may fall 1e-9 below zero, which keeps a centre that lies on an edge for both
      // neighbours.
      if (!(wa >= -1e-9 && wb >= -1e-9 && wc >= -1e-9)) continue;
      const auto h = static_cast<float>(wa * a.z + wb * b.z + wc * c.z);
      float& cellValue = grid[static_cast<std::size_t>(i * nx + j)];
      // The highest surface stays whatever the order of the triangles, and a NaN height never
      // replaces a value.
      if (h > cellValue) cellValue = h;
    }
  }
}

// Draws 3000 triangles into two grids, one by row spans and one by the plain box scan, each grid
// keeping its maxima over all of them. A cell missed or added at the end of a span shows up as a
// difference.
TEST(MeshRaster, RowSpansDrawTheCellsOfTheBoxScan) {
  std::mt19937 rng(17);
  // The grid covers about 0.25 to 101.05 in x and -0.5 to 100.3 in y, so these corners also fall
  // outside it and the clamping at all four sides is used.
  std::uniform_real_distribution<double> pos(-3, 103), z(-5, 5), tiny(-1e-7, 1e-7);
  constexpr std::int64_t kSide = 96;
  std::vector<float> spans(kSide * kSide, kNone), box(kSide * kSide, kNone);
  for (int k = 0; k < 3000; ++k) {
    PlanTriangle t{Vec3{pos(rng), pos(rng), z(rng)}, Vec3{pos(rng), pos(rng), z(rng)},
                   Vec3{pos(rng), pos(rng), z(rng)}};
    if (k % 3 == 0) {  // a sliver across the grid
      t[0] = {-2, -3.0 + k % 7, z(rng)};
      t[1] = {101, 99.0 - k % 11, z(rng)};
      // The third corner is at most 0.1 away from the second in x and 0.04 in y, which makes a
      // needle across almost the whole grid.
      t[2] = {t[1].x + tiny(rng) * 1e6, t[1].y + 0.01 * (k % 5), z(rng)};
    }
    // Here the third corner is within 1e-7 of the midpoint of the first two. For a side of 100
    // twice the area is at most about 1e-5 and the cutoff 1e-8, so such a triangle can be drawn
    // although it is almost a line. Every fifteenth triangle is set by both conditions, and this
    // one decides its third corner.
    if (k % 5 == 0) t[2] = {(t[0].x + t[1].x) / 2 + tiny(rng), (t[0].y + t[1].y) / 2, z(rng)};
    rasterTriangleMax(spans.data(), kSide, kSide, 0.25, -0.5, 1.05, t);
    boxScanTriangle(box, kSide, kSide, 0.25, -0.5, 1.05, t);
  }
  EXPECT_EQ(spans, box);
  // Two empty grids would be equal as well, so something must have been drawn.
  EXPECT_NE(std::ranges::count(spans, kNone), kSide * kSide);
}

// Only the first triangle, flat at height 1, may draw. The others carry height 9, so a single 9 in
// the grid gives away one that was not rejected.
TEST(MeshRaster, HostileCoordinatesAndSizes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  MeshRef mesh = newMesh();
  appendTriangle(*mesh, {0, 0, 1}, {4, 0, 1}, {0, 4, 1});
  appendTriangle(*mesh, {nan, 0, 9}, {4, 0, 9}, {0, 4, 9});
  appendTriangle(*mesh, {0, 0, 9}, {inf, 0, 9}, {0, 4, 9});
  appendTriangle(*mesh, {0, 0, inf}, {4, 0, 9}, {0, 4, 9});
  // Products of such coordinates overflow. By the box scan's formula the area is infinite and so
  // is the cutoff, and infinite is not greater than infinite.
  appendTriangle(*mesh, {-1e300, -1e300, 9}, {1e300, -1e300, 9}, {0, 1e300, 9});
  // Here both products in the area overflow, and their difference is NaN instead of infinite.
  appendTriangle(*mesh, {-1e300, -1e300, 9}, {1e300, 0, 9}, {0, 1e300, 9});
  updateMeshBounds(*mesh);
  const std::vector<float> g = rasterizeHeightfield(*mesh, 0, 0, 1, 5, 5, 2, false);
  // Centre (0.5, 0.5) is inside the first triangle; cell 24 has its centre at (4.5, 4.5), beyond
  // the slanted edge x + y = 4.
  EXPECT_EQ(g[0], 1.0f);
  EXPECT_EQ(g[24], kNone);
  EXPECT_EQ(std::ranges::count(g, 9.0f), 0);
  // All nine sub-samples of cell 0 are inside the triangle, so its coverage is a full 1 and the
  // height is 1 above a base of 0.
  const MeshCoverage cover = rasterizeCoverage(*mesh, 0, 0, 1, 5, 5, 0, -1, 1, 2, 3);
  EXPECT_EQ(cover.coverage[0], 1.0f);
  EXPECT_EQ(cover.height[0], 1.0f);
  EXPECT_EQ(cover.coverage[24], 0.0f);
  // Far grid origins and non-finite ones draw nothing.
  for (double o : {nan, inf, -inf, 1e300, -1e300}) {
    EXPECT_EQ(std::ranges::count(rasterizeHeightfield(*mesh, o, 0, 1, 4, 4, 2, false), kNone), 16);
  }
  EXPECT_EQ(test::valueErrorOf([&] { rasterizeHeightfield(*mesh, 0, 0, 0, 4, 4, 2, false); }),
            "cellSize must be positive");
  // NaN is refused with the same message as 0; a check written as cellSize <= 0 would let it
  // through.
  EXPECT_EQ(test::valueErrorOf([&] { rasterizeCoverage(*mesh, 0, 0, nan, 4, 4, 0, 0, 1, 2, 3); }),
            "cellSize must be positive");
  const auto overflowOf = [](auto f) -> std::string {
    try {
      f();
    } catch (const OverflowError& e) {
      return e.what();
    }
    return "no error";
  };
  // This grid has just 400,000 cells, so it is refused for the length of its side and not for its
  // total.
  EXPECT_EQ(overflowOf([&] { rasterizeHeightfield(*mesh, 0, 0, 1, 40000, 10, 2, false); }),
            "height grid too large (40000 x 10)");
  EXPECT_EQ(overflowOf([&] { rasterizeCoverage(*mesh, 0, 0, 1, 20000, 20000, 0, 0, 1, 2, 5); }),
            "height grid too large (20000 x 20000)");
  // A zero or negative size is not an error: the result is empty.
  EXPECT_TRUE(rasterizeHeightfield(*mesh, 0, 0, 1, 0, 7, 2, false).empty());
  EXPECT_TRUE(rasterizeCoverage(*mesh, 0, 0, 1, 3, -2, 0, 0, 1, 2, 3).coverage.empty());
  // An empty mesh: no surface anywhere.
  const MeshRef none = newMesh();
  EXPECT_EQ(std::ranges::count(rasterizeHeightfield(*none, 0, 0, 1, 3, 2, 2, false), kNone), 6);
  const MeshCoverage empty = rasterizeCoverage(*none, 0, 0, 1, 3, 2, 0, 0, 1, 2, 3);
  EXPECT_EQ(empty.coverage, std::vector<float>(6, 0.0f));
  // In a coverage raster an uncovered cell has height 0, unlike the height grid, which marks it
  // with -inf.
  EXPECT_EQ(empty.height, std::vector<float>(6, 0.0f));
}

// Compares coverage and height with the oracle's plain gather over all sub-samples, for several
// axes, sample counts, floor levels and blur widths.
TEST(MeshRaster, CoverageMatchesTheSubSampleGather) {
  test::TempDir dir;
  const MeshRef sphere = noisySphere(11);
  const MeshRef soup = sliverSoup(13, 300);
  writeStl(*sphere, dir / "sphere.stl");
  writeStl(*soup, dir / "soup.stl");
  struct Case {
    const char* stl;
    const Mesh* mesh;
    std::int64_t up, s;
    double cell, base, floor, blur;
  };
  // The table borrows raw pointers, so sphere and soup have to stay alive until the last case is
  // drawn.
  const std::vector<Case> table = {
      {"sphere.stl", sphere.get(), 2, 3, 0.9, 2, 4, 1},
      {"sphere.stl", sphere.get(), 0, 5, 1.1, -1, -1, 0.4},
      {"sphere.stl", sphere.get(), 1, 15, 1.7, 0.5, 0.5, 0.75},
      {"soup.stl", soup.get(), 2, 5, 1.3, 1, 0.5, 0},  // blur 0: the middle sub-sample
      {"soup.stl", soup.get(), 2, 15, 2.1, -3, -10, std::nan("")},
      {"soup.stl", soup.get(), 1, 3, 1.0, 0, 1, 0.2},
  };
  nlohmann::json cases = nlohmann::json::array();
  std::vector<MeshCoverage> ours;
  for (const Case& c : table) {
    const GridFrame f = frameFor(*c.mesh, c.up, c.cell);
    ours.push_back(rasterizeCoverage(*c.mesh, f.ox, f.oy, f.cell, f.nx, f.ny, c.base, c.floor,
                                     c.blur, c.up, c.s));
    // The quoted word stands in for NaN because the JSON writer would turn a NaN number into null,
    // which the oracle could not use as a width.
    cases.push_back({{"stl", c.stl},
                     {"up", c.up},
                     {"below", false},
                     {"ox", f.ox},
                     {"oy", f.oy},
                     {"cell", f.cell},
                     {"nx", f.nx},
                     {"ny", f.ny},
                     {"s", c.s},
                     {"base", c.base},
                     {"floor", c.floor},
                     {"blur", std::isnan(c.blur) ? nlohmann::json("nan") : nlohmann::json(c.blur)},
                     {"out", "cov" + std::to_string(ours.size())}});
  }
  std::string text = cases.dump();
  // JSON has no NaN: the oracle reads the word as a float.
  for (std::size_t at; (at = text.find("\"nan\"")) != std::string::npos;)
    text.replace(at, 5, "NaN");
  test::writeFile(dir / "cases.json", Bytes(text.begin(), text.end()));
  test::runMeshOracle(dir, kRayCastOracle);
  for (std::size_t k = 0; k < ours.size(); ++k) {
    SCOPED_TRACE(cases[k].dump());
    const std::vector<double> want =
        test::readMeshArray<double>(dir / ("cov" + std::to_string(k + 1)));
    const std::size_t n = ours[k].coverage.size();
    // The file holds all coverages first and then all heights, which is why the height of cell i
    // is read at n + i.
    ASSERT_EQ(want.size(), 2 * n);
    std::size_t covered = 0, partial = 0;
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_NEAR(ours[k].coverage[i], want[i], 1e-6) << i;
      // The tolerance is absolute for heights up to 1 and relative above that.
      EXPECT_NEAR(ours[k].height[i], want[n + i], 1e-6 * std::max(1.0, std::abs(want[n + i]))) << i;
      covered += want[i] > 0;
      partial += want[i] > 0 && want[i] < 1;
    }
    // Asks for partly covered cells too; full and empty ones alone would not test the gather.
    EXPECT_GT(covered, 10u);
    EXPECT_GT(partial, 5u);
  }
}

// With one sub-sample there is nothing to filter, so each blur width must give the same result:
// coverage 0 or 1, and the height above the base of 6 wherever the surface reaches the floor of 9.
TEST(MeshRaster, OneSampleIsTheHeightfieldAboveTheBase) {
  const MeshRef mesh = noisySphere(21);
  const GridFrame f = frameFor(*mesh, 2, 0.8);
  const std::vector<float> top =
      rasterizeHeightfield(*mesh, f.ox, f.oy, f.cell, f.nx, f.ny, 2, false);
  for (double blur : {0.0, 0.5, 1.0}) {
    const MeshCoverage c =
        rasterizeCoverage(*mesh, f.ox, f.oy, f.cell, f.nx, f.ny, 6, 9, blur, 2, 1);
    for (std::size_t i = 0; i < top.size(); ++i) {
      if (top[i] >= 9) {
        EXPECT_EQ(c.coverage[i], 1.0f);
        // The base is subtracted in double and the result rounded once to float. The comparison is
        // exact, so the expected value has to take the same steps.
        EXPECT_EQ(c.height[i], static_cast<float>(static_cast<double>(top[i]) - 6));
      } else {
        EXPECT_EQ(c.coverage[i], 0.0f);  // below the floor level, or no surface
        EXPECT_EQ(c.height[i], 0.0f);
      }
    }
  }
}

// The band height should affect memory and not results. Comparing bit for bit also catches a band
// that works out its sample centres from its own start and rounds them differently.
TEST(MeshRaster, BandsGiveTheOneBandResultBitForBit) {
  const MeshRef mesh = sliverSoup(23, 400);
  const GridFrame f = frameFor(*mesh, 2, 0.6);
  // The last argument is the number of rows per band; f.ny puts the whole grid into one.
  const MeshCoverage whole =
      rasterizeCoverageInBands(*mesh, f.ox, f.oy, f.cell, f.nx, f.ny, 0.5, -1, 0.6, 2, 5, f.ny);
  for (std::int64_t rows : {1, 2, 7}) {
    const MeshCoverage banded =
        rasterizeCoverageInBands(*mesh, f.ox, f.oy, f.cell, f.nx, f.ny, 0.5, -1, 0.6, 2, 5, rows);
    EXPECT_EQ(banded.coverage, whole.coverage) << rows;
    EXPECT_EQ(banded.height, whole.height) << rows;
  }
  EXPECT_GT(std::ranges::count_if(whole.coverage, [](float g) { return g > 0; }), 100);
}

TEST(MeshRaster, SubSamplesBandsAndFilterWeights) {
  struct Samples {
    std::int64_t requested, used;
  };
  // The count in use is odd and between 1 and 15: even requests go up by one, so a middle sample
  // exists, 20 drops to 15, and 0 and -3 become 1.
  for (const Samples& s : {Samples{4, 5}, Samples{0, 1}, Samples{20, 15}, Samples{2, 3},
                           Samples{14, 15}, Samples{-3, 1}, Samples{7, 7}}) {
    EXPECT_EQ(coverageSamples(s.requested), s.used) << s.requested;
  }
  // 80 rows of 2000 cells with 25 sub-samples each make 4,000,000 sub-samples. The next case is
  // limited by its 50 rows, and in the last one a single row already has 7,372,800, yet a band
  // never has less than one row.
  EXPECT_EQ(coverageBandRows(2000, 5000, 5), 80);
  EXPECT_EQ(coverageBandRows(2000, 50, 5), 50);
  EXPECT_EQ(coverageBandRows(32768, 100, 15), 1);
  // Widths: none or a third of a cell at 3 sub-samples keep the middle one; a full cell weighs
  // them equally; half a cell at 5 covers the middle one and three quarters of its neighbours.
  EXPECT_EQ(filterWeights(0, 5), (std::vector<double>{0, 0, 1, 0, 0}));
  EXPECT_EQ(filterWeights(1.0 / 3, 3), (std::vector<double>{0, 1, 0}));
  const std::vector<double> full = filterWeights(1, 3);
  for (double w : full) EXPECT_NEAR(w, 1.0 / 3, 1e-15);
  // The filter reaches 0.25 either side of the centre and each sample is 0.2 wide. The middle one
  // is covered for 0.2 and its neighbours for 0.15, which divided by the total of 0.5 gives 0.4
  // and 0.3.
  const std::vector<double> half = filterWeights(0.5, 5);
  EXPECT_NEAR(half[0], 0, 1e-15);
  EXPECT_NEAR(half[1], 0.3, 1e-12);
  EXPECT_NEAR(half[2], 0.4, 1e-12);
  EXPECT_NEAR(half[3], 0.3, 1e-12);
  // A NaN width falls back to equal weights, even for an even count without a middle sample.
  EXPECT_EQ(filterWeights(std::nan(""), 4), std::vector<double>(4, 0.25));
  EXPECT_EQ(filterWeights(7, 1), std::vector<double>{1});
}

// Checks single points against a fixed table first, then whole meshes. A side that mirrored the
// model instead of turning it would pass no normal check, since mirroring reverses the winding.
TEST(MeshOrient, SidesAndTurnsFollowTheTable) {
  // The table's rows for (1, 2, 3), then the quarter turns of (x, y).
  struct Row {
    ViewSide side;
    Vec3 want;
    Vec3 face;  // the named face's outward normal, which ends up facing +z
  };
  const Row rows[] = {
      {ViewSide::vsTop, {1, 2, 3}, {0, 0, 1}},     {ViewSide::vsBottom, {1, -2, -3}, {0, 0, -1}},
      {ViewSide::vsFront, {1, 3, -2}, {0, -1, 0}}, {ViewSide::vsBack, {1, -3, 2}, {0, 1, 0}},
      {ViewSide::vsLeft, {3, 2, -1}, {-1, 0, 0}},  {ViewSide::vsRight, {-3, 2, 1}, {1, 0, 0}}};
  for (const Row& r : rows) {
    const Vec3 p = orientPoint({1, 2, 3}, r.side, 0);
    EXPECT_EQ(p.x, r.want.x);
    EXPECT_EQ(p.y, r.want.y);
    EXPECT_EQ(p.z, r.want.z);
    const Vec3 up = orientPoint(r.face, r.side, 0);
    EXPECT_EQ(up.x, 0);
    EXPECT_EQ(up.y, 0);
    EXPECT_EQ(up.z, 1);
    for (std::int64_t turns : {0, 1, 2, 3, -1, 5}) {
      const Vec3 q = orientPoint({1, 2, 3}, r.side, turns);
      // Each turn maps (x, y) to (-y, x), a quarter anticlockwise. The mask by 3 wraps the count
      // both ways: -1 uses entry 3 and 5 uses entry 1.
      const double qx[4] = {p.x, -p.y, -p.x, p.y};
      const double qy[4] = {p.y, p.x, -p.y, -p.x};
      EXPECT_EQ(q.x, qx[turns & 3]);
      EXPECT_EQ(q.y, qy[turns & 3]);
      EXPECT_EQ(q.z, p.z);
    }
  }
  // The front view turns (1, 2, 3) into (1, 3, -2), and one quarter turn then gives (-3, 1, -2).
  // Turning before choosing the side would give another point.
  const Vec3 front = orientPoint({1, 2, 3}, ViewSide::vsFront, 1);
  EXPECT_EQ(front.x, -3);
  EXPECT_EQ(front.y, 1);
  EXPECT_EQ(front.z, -2);

  // Turned and flipped meshes keep their winding: every normal is the turned normal.
  const MeshRef sphere = noisySphere(31);
  computeMeshNormals(*sphere);
  sphere->gridStep = 0.25;
  for (int side = 0; side < 6; ++side) {
    for (std::int64_t turns : {0, 1, 2, 3, -1}) {
      const MeshRef m = orientMesh(*sphere, static_cast<ViewSide>(side), turns);
      // The old normals are dropped and not turned along, so a caller has to compute them again
      // before using them.
      EXPECT_TRUE(m->normals.empty());
      EXPECT_EQ(m->triangles, sphere->triangles);
      EXPECT_EQ(m->gridStep, 0.25);
      computeMeshNormals(*m);
      // A stride of 37 samples 20 of the 728 triangles, spread over the sphere.
      for (std::size_t i = 0; i < m->normals.size(); i += 37) {
        const Vec3 want = orientPoint(sphere->normals[i], static_cast<ViewSide>(side), turns);
        EXPECT_NEAR(m->normals[i].x, want.x, 1e-9);
        EXPECT_NEAR(m->normals[i].y, want.y, 1e-9);
        EXPECT_NEAR(m->normals[i].z, want.z, 1e-9);
      }
      // The poles are 20 apart, and the noisy equator has opposite points on both other axes at
      // least 9.2 from the centre, so the height is 18.4 or more for every side. Bounds left from
      // before the turn could not be told apart here, but empty ones would fail.
      EXPECT_GE(m->bounds.maxZ - m->bounds.minZ, 18);
    }
  }
  for (bool aboutY : {true, false}) {
    const MeshRef m = flipMesh(*sphere, aboutY);
    computeMeshNormals(*m);
    // The flip is a half turn about y or x: z changes sign together with the one other axis that
    // is not turned about, which keeps the winding.
    const Vec3 n = sphere->normals[5];
    EXPECT_NEAR(m->normals[5].x, aboutY ? -n.x : n.x, 1e-9);
    EXPECT_NEAR(m->normals[5].y, aboutY ? n.y : -n.y, 1e-9);
    EXPECT_NEAR(m->normals[5].z, -n.z, 1e-9);
    EXPECT_EQ(m->bounds.maxZ, -sphere->bounds.minZ);
  }
}

TEST(MeshOrient, TriangleSizeByClass) {
  MeshRef mesh = newMesh();
  // Two up-facing triangles of area 2 and 8, one down-facing of area 0.5, and a sliver.
  appendTriangle(*mesh, {0, 0, 0}, {2, 0, 0}, {0, 2, 0});
  appendTriangle(*mesh, {0, 0, 0}, {4, 0, 0}, {0, 4, 0});
  appendTriangle(*mesh, {0, 0, 0}, {0, 1, 0}, {1, 0, 0});
  appendTriangle(*mesh, {0, 0, 0}, {1, 0, 0}, {2, 1e-12, 0});
  // The two facings are sized apart and the smaller wins: sqrt(10) = 3.16 for the up-facing pair
  // against 1 for the down-facing one. Pooling the three would give sqrt(2 * 10.5 / 3) = 2.65.
  EXPECT_DOUBLE_EQ(meshTriangleSize(*mesh, 2), 1.0);  // min(sqrt(2·10/2), sqrt(2·0.5/1))
  EXPECT_DOUBLE_EQ(meshTriangleSize(*mesh, 0), 0.0);  // no plan area seen along x
  mesh->gridStep = 0.2;
  // A known grid step is returned as it is, even for an axis along which the triangles have no
  // plan area.
  EXPECT_EQ(meshTriangleSize(*mesh, 0), 0.2);
}

}  // namespace
}  // namespace torlen
