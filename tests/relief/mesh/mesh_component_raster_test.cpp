// Oracles: buildExportMesh's solid of a plane rasterised back at the component's own lattice,
// and the plan area of a solid from numpy-stl (the up-facing triangles' projected areas).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/constants.h"
#include "relief/mesh/mesh_fixtures.h"
#include "relief/mesh/mesh_steps.h"
#include "relief/render/render.h"
#include "relief/samplers.h"
#include "support/error_text.h"

namespace torlen {
namespace {

// Runs f and hands back the exact text of its OverflowError, so a test can compare the whole
// message with one EXPECT_EQ. Any other exception type passes through and fails the calling test,
// and a call that throws nothing gives "no error", which shows up as a plain mismatch.
std::string meshOverflowOf(const auto& f) {
  try {
    f();
  } catch (const OverflowError& e) {
    return e.what();
  }
  return "no error";
}

// A closed prism over a star of `points` tips, its top a low dome; anticlockwise outside.
MeshRef starPrism(int points, double outer, double inner, Vec2 centre, double z0, double z1) {
  std::vector<Vec2> ring;
  // Even k puts a corner on the outer radius and odd k on the inner one, in equal angle steps.
  // Five points give 10 corners, 36 degrees apart.
  for (int k = 0; k < 2 * points; ++k) {
    const double a = kPi * k / points;
    const double r = k % 2 == 0 ? outer : inner;
    ring.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
  }
  MeshRef mesh = newMesh();
  // The apex sits 1 above the rim, so the top is a fan rising from z1 to z1 + 1. The height checks
  // of the area test rest on that difference.
  const Vec3 top = test::meshFloatPoint(centre.x, centre.y, z1 + 1);
  const Vec3 bottom = test::meshFloatPoint(centre.x, centre.y, z0);
  for (std::size_t k = 0; k < ring.size(); ++k) {
    const Vec2 p = ring[k];
    // The modulo joins the last corner to the first; without it the prism would lack one wedge.
    const Vec2 q = ring[(k + 1) % ring.size()];
    const Vec3 tp = test::meshFloatPoint(p.x, p.y, z1), tq = test::meshFloatPoint(q.x, q.y, z1);
    const Vec3 bp = test::meshFloatPoint(p.x, p.y, z0), bq = test::meshFloatPoint(q.x, q.y, z0);
    // Each ring edge adds one top, one bottom and two wall triangles. The ring runs anticlockwise,
    // so the top fan keeps its order while the bottom one swaps its rim corners to face down. The
    // area oracle counts up-facing triangles only and would be wrong if a winding were turned.
    appendTriangle(*mesh, top, tp, tq);
    appendTriangle(*mesh, bottom, bq, bp);
    appendTriangle(*mesh, bp, bq, tq);
    appendTriangle(*mesh, bp, tq, tp);
  }
  updateMeshBounds(*mesh);
  return mesh;
}

// All 2 * points edges are equally long, so one is measured and multiplied. For 5 points with
// radii 10 and 4 the angle is 36 degrees, an edge is hypot(6.76, 2.35) = 7.16 and the perimeter
// about 71.6.
double starPerimeter(int points, double outer, double inner) {
  const double a = kPi / points;
  return 2 * points * std::hypot(outer - inner * std::cos(a), inner * std::sin(a));
}

// Adds each cell by the weight of its mask byte, so a partly covered edge cell counts with its
// share and not as a whole cell.
double maskArea(const MeshRaster& r, double cell) {
  double sum = 0;
  for (std::uint8_t b : r.mask) sum += maskByteWeight(b);
  return sum * cell * cell;
}

// Builds a solid whose top is a known plane, then draws it back both directly and through the fine
// source. An inner corner of the solid is the mean of its four cells and so lies on the plane
// itself, which makes the height at a cell centre the original cell height.
TEST(MeshComponentRaster, ExportedPlaneRasterisesBackToItsHeights) {
  constexpr std::int64_t kW = 12, kH = 9;
  constexpr double kCell = 0.5;
  std::vector<float> plane(kW * kH);
  for (std::int64_t y = 0; y < kH; ++y) {
    for (std::int64_t x = 0; x < kW; ++x) {
      // Heights run from 2 to 6.1, all above 0.
      plane[static_cast<std::size_t>(x + y * kW)] =
          static_cast<float>(2 + 0.3 * static_cast<double>(x) + 0.1 * static_cast<double>(y));
    }
  }
  ComponentRef c = test::meshTestComponent(kW, kH, kCell, plane);
  const MeshRef mesh = buildExportMesh(*c, kExportVertexBudget);
  const Vec2 origin{1, 2};
  // The corner lies 5 cells right of and 3 cells below the origin, at (3.5, 0.5), exactly on the
  // lattice. That is where the expected cellX of 5 and cellY of -3 come from.
  const Vec2 corner{origin.x + 5 * kCell, origin.y - 3 * kCell};
  const MeshRaster direct = meshDirectRaster(*mesh, origin, kCell, 1, corner, 0);
  EXPECT_FALSE(direct.src);
  EXPECT_EQ(direct.cellX, 5);
  EXPECT_EQ(direct.cellY, -3);
  EXPECT_EQ(direct.w, kW + 1);  // the spare column and row of a corner on the lattice
  EXPECT_EQ(direct.h, kH + 1);
  EXPECT_DOUBLE_EQ(direct.originX, corner.x);
  EXPECT_DOUBLE_EQ(direct.originY, corner.y);
  for (std::int64_t y = 0; y <= kH; ++y) {
    for (std::int64_t x = 0; x <= kW; ++x) {
      // The stride is direct.w, which is 13 here and not kW; using kW would shift each further row
      // by one cell.
      const auto at = static_cast<std::size_t>(x + y * direct.w);
      if (x == kW || y == kH) {
        EXPECT_EQ(direct.mask[at], 0);
        continue;
      }
      EXPECT_EQ(direct.mask[at], 255);
      // Corner means of the outer ring differ from the plane; inside the solid's top is it.
      if (x == 0 || y == 0 || x == kW - 1 || y == kH - 1) continue;
      const float want = plane[static_cast<std::size_t>(x + y * kW)];
      // The allowance is about four float32 steps at these heights.
      EXPECT_NEAR(direct.values[at], want, 2e-6) << x << ", " << y;
    }
  }

  // Through the fine source: the box filter of a plane is the plane at the cell's centre.
  const MeshRaster fine = meshSourceRaster(*mesh, origin, kCell, 1, corner, 0);
  ASSERT_TRUE(fine.src);
  EXPECT_EQ(fine.cellX, 5);
  EXPECT_EQ(fine.cellY, -3);
  EXPECT_DOUBLE_EQ(fine.originX, origin.x + 5 * kCell);
  for (std::int64_t y = 1; y < kH - 1; ++y) {
    for (std::int64_t x = 1; x < kW - 1; ++x) {
      const auto at = static_cast<std::size_t>(x + y * fine.w);
      EXPECT_EQ(fine.mask[at], 255);
      // The tolerance is wider than for the direct raster because each value is now filtered from
      // many source samples.
      EXPECT_NEAR(fine.values[at], plane[static_cast<std::size_t>(x + y * kW)], 1e-4);
    }
  }
  // The link is current for exactly these values, and rendering it again gives them back.
  HeightGrid field;
  field.w = fine.w;
  field.h = fine.h;
  field.data = fine.values;
  // The hash takes in both the heights and the mask, so the field has to be filled from the raster
  // before the two hashes can agree.
  EXPECT_EQ(fine.src->hash, gridMaskHash(field, fine.mask));
  // The patch is placed by its centre, counted in relief cells from the origin: half its size plus
  // its first cell, plus the link's offset, which is a length and is divided by the cell. A raster
  // 12 wide that starts at cell 5 has its centre at 11 before that offset.
  const Vec2 t{
      static_cast<double>(fine.w) / 2 + static_cast<double>(fine.cellX) + fine.src->ox / kCell,
      static_cast<double>(fine.h) / 2 + static_cast<double>(fine.cellY) + fine.src->oy / kCell};
  const SourcePatch again =
      renderSourcePatch(*fine.src->source, fine.src->m, t, kCell, 1, 0, kUnboundedClip);
  // The sizes must agree before the loop below, which uses one index for both rasters.
  ASSERT_EQ(again.w, fine.w);
  ASSERT_EQ(again.h, fine.h);
  EXPECT_EQ(again.mask, fine.mask);
  for (std::size_t i = 0; i < again.data.size(); ++i) {
    EXPECT_NEAR(again.data[i], fine.values[i], 1e-5) << i;
  }
}

// The oracle sees only the STL file, so the drawn area is checked against a sum that shares no
// code with the rasteriser. Both paths, direct and through a source, are held to the same bounds.
TEST(MeshComponentRaster, CoveredAreaIsThePlanAreaOfNumpyStl) {
  test::TempDir dir;
  struct Case {
    int points;
    double outer, inner, scale, cell;
    Vec2 corner;
    bool direct;
  };
  // The first two rows are the same model and placement drawn by each path. Corners such as 3.2 at
  // a cell of 0.5 (6.4 cells) do not fall on the lattice.
  const Case table[] = {{5, 10, 4, 1, 0.5, {3.2, -7.9}, false},
                        {5, 10, 4, 1, 0.5, {3.2, -7.9}, true},
                        {7, 3, 2, 2.5, 0.4, {-1.05, 0.33}, false},
                        {3, 20, 9, 0.3, 0.25, {0, 0}, true}};
  int k = 0;
  for (const Case& c : table) {
    SCOPED_TRACE(k);
    const MeshRef mesh = starPrism(c.points, c.outer, c.inner, {1.5, -4}, -1, 2);
    const std::string name = "star" + std::to_string(k++) + ".stl";
    writeStl(*mesh, dir / name);
    // The script sums half the plan cross product where it is positive. Walls give 0 and the
    // bottom gives negative values, so just the top fan counts.
    const std::string area =
        test::runMeshOracle(dir,
                            "import sys, numpy as np\nfrom stl import mesh\n"
                            "m = mesh.Mesh.from_file(sys.argv[1] + '/" +
                                name +
                                "')\n"
                                "v = m.vectors.astype(np.float64)\n"
                                "e1 = v[:, 1, :2] - v[:, 0, :2]; e2 = v[:, 2, :2] - v[:, 0, :2]\n"
                                "z = e1[:, 0] * e2[:, 1] - e1[:, 1] * e2[:, 0]\n"
                                "print(repr(0.5 * z[z > 0].sum()))\n");
    // Plan area grows with the square of the scale.
    const double want = std::stod(area) * c.scale * c.scale;
    const MeshRaster r = c.direct
                             ? meshDirectRaster(*mesh, {0.25, 0.5}, c.cell, c.scale, c.corner, -1)
                             : meshSourceRaster(*mesh, {0.25, 0.5}, c.cell, c.scale, c.corner, -1);
    EXPECT_EQ(static_cast<bool>(r.src), !c.direct);
    // An error of one cell all along the outline bounds the difference. In the first case that is
    // 71.6 * 0.5 = 35.8 against an area of about 117.6.
    const double slack = starPerimeter(c.points, c.outer, c.inner) * c.scale * c.cell;
    EXPECT_NEAR(maskArea(r, c.cell), want, slack);
    // Some edge cells must hold a byte between empty and full, on the direct path too.
    EXPECT_GT(std::ranges::count_if(r.mask, [](std::uint8_t b) { return b > 1 && b < 255; }), 3);
    // Heights: 3 above the base over the flat ring, scaled.
    const auto top = *std::max_element(r.values.begin(), r.values.end());
    // The base is -1, the rim 2 and the apex 3, so heights above the base span 3 to 4 before
    // scaling; at a scale of 2.5 the highest cell must lie between 7.5 and 10.
    EXPECT_LE(top, 4 * c.scale + 1e-4);
    EXPECT_GE(top, 3 * c.scale - 1e-4);
  }
}

// Pins how the source cell is chosen: the triangle size, held between 1/2048 and 1/1024 of the
// longer side, and no coarser than the relief cell. A grid step overrides this, and the grid
// limits can coarsen the result.
TEST(MeshComponentRaster, SourceCellsAndMaskBytes) {
  // A 100 x 50 mm model whose triangles measure 0.07 mm.
  MeshRef model = newMesh();
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, std::pair{99.93, 0.0}, std::pair{0.0, 49.93},
                             std::pair{99.93, 49.93}}) {
    appendTriangle(*model, {x, y, 0}, {x + 0.07, y, 0}, {x, y + 0.07, 1});
  }
  // Right triangles with legs of 0.07 have a size of sqrt(2 * area) = 0.07. For a side of 100 the
  // bounds are 0.049 and 0.098, so the size is kept as it is.
  EXPECT_NEAR(meshRasterCell(*model, 1, 0.5), 0.07, 1e-12);
  EXPECT_NEAR(meshRasterCell(*model, 1, 0.05), 0.05, 1e-12);
  EXPECT_NEAR(meshRasterCell(*model, 2, 0.5), 0.14, 1e-12);  // 200 mm wide: within both bounds
  // Coarse triangles clamp to 1024 cells along the longer side, tiny ones to 2048.
  MeshRef coarse = newMesh();
  appendTriangle(*coarse, {0, 0, 0}, {100, 0, 0}, {0, 50, 1});
  EXPECT_NEAR(meshRasterCell(*coarse, 1, 0.5), 100.0 / 1024, 1e-12);
  MeshRef tiny = newMesh();
  appendTriangle(*tiny, {0, 0, 0}, {1e-3, 0, 0}, {0, 1e-3, 1});
  appendTriangle(*tiny, {100, 50, 0}, {100 - 1e-3, 50, 0}, {100, 50 - 1e-3, 1});
  EXPECT_NEAR(meshRasterCell(*tiny, 1, 0.5), 100.0 / 2048, 1e-12);
  // A mesh made from a 0.2 mm grid keeps its step, whatever the relief cell.
  model->gridStep = 0.2;
  // A step of 0.2 is above both the 0.098 bound and the 0.05 relief cell, so neither of them
  // applies to it.
  for (double cell : {0.5, 0.05, 3.0}) EXPECT_DOUBLE_EQ(meshRasterCell(*model, 1, cell), 0.2);

  // The source of a long model at a fine relief cell is coarsened to fit the grid limits.
  for (const auto& [ex, ey] : {std::pair{4000.0, 10.0}, std::pair{12000.0, 12000.0}}) {
    MeshRef big = newMesh();
    appendTriangle(*big, {0, 0, 0}, {ex, 0, 0}, {ex, ey, 1});
    const double cell = meshRasterCell(*big, 1, 0.05);
    // Taking off 1e-9 before rounding up stops a quotient a hair above a whole number from
    // counting as one more cell.
    const double w = std::ceil(ex / cell - 1e-9);
    const double h = std::ceil(ey / cell - 1e-9);
    EXPECT_LE(w, static_cast<double>(kMaxGridSide));
    EXPECT_LE(w * h, static_cast<double>(kMaxReliefCells));
    EXPECT_GE(std::max(w, h), 11000) << "coarsened no more than needed";
  }

  MeshRaster r;
  r.w = 2;
  r.h = 2;
  // Coverage 0.5 becomes byte 128 (127.5 rounded up), while 0.001 becomes 2 where plain rounding
  // would lose it. The height, 4 * 2 = 8, is then multiplied by the stored byte over 255, so mask
  // and height agree: 8 * 128 / 255 is about 4.02.
  rasterToFieldAndMask(r, {{0.999f, 0.5f, 0.001f, 0.0f}, {4, 4, 4, 4}}, 2, 0);
  EXPECT_EQ(r.mask, (std::vector<std::uint8_t>{255, 128, 2, 0}));
  EXPECT_EQ(r.values[0], 8.0f);
  EXPECT_EQ(r.values[1], static_cast<float>(8 * 128.0 / 255));
  EXPECT_EQ(r.values[2], static_cast<float>(8 * 2.0 / 255));
  EXPECT_EQ(r.values[3], 0.0f);

  // These results fit 1 - size / second argument, not below 0: 1 - 1 / 4 = 0.75, and 1 - 1 / 0.5
  // ends at 0. A zero argument or a mesh without triangles gives 1.
  EXPECT_EQ(edgeCoverageFactor(*coarse, 0, 2), 1);
  MeshRef flat = newMesh();
  appendTriangle(*flat, {0, 0, 0}, {0, 1, 0}, {1, 0, 0});  // down-facing, size 1
  EXPECT_EQ(edgeCoverageFactor(*flat, 4, 2), 0.75);
  EXPECT_EQ(edgeCoverageFactor(*flat, 0.5, 2), 0);
  EXPECT_EQ(edgeCoverageFactor(*newMesh(), 0.5, 2), 1);
}

TEST(MeshComponentRaster, HostileModelsEndWithTheirMessages) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // NaN and infinite triangles draw nothing and are left out of the extent.
  MeshRef mesh = starPrism(4, 5, 2, {0, 0}, 0, 1);
  // Drawn before the bad triangles are added. They reach out to 100 and up to 50, so one that
  // leaked in would change the size or the values.
  const MeshRaster clean = meshDirectRaster(*mesh, {0, 0}, 0.5, 1, {0, 0}, 0);
  appendTriangle(*mesh, {nan, 0, 0}, {100, 0, 0}, {0, 100, 50});
  appendTriangle(*mesh, {-inf, 0, 0}, {100, 0, 0}, {0, 100, 50});
  appendTriangle(*mesh, {0, 0, 0}, {100, 0, nan}, {0, 100, 50});
  for (bool source : {false, true}) {
    const MeshRaster r = source ? meshSourceRaster(*mesh, {0, 0}, 0.5, 1, {0, 0}, 0)
                                : meshDirectRaster(*mesh, {0, 0}, 0.5, 1, {0, 0}, 0);
    // The direct raster has its spare column and row.
    EXPECT_EQ(r.w, source ? 20 : 21);
    EXPECT_EQ(r.h, source ? 20 : 21);
    if (!source) {
      EXPECT_EQ(r.values, clean.values);
    }
  }
  // No finite triangle: the empty raster.
  MeshRef broken = newMesh();
  appendTriangle(*broken, {nan, nan, nan}, {1, 0, 0}, {0, 1, 0});
  for (bool source : {false, true}) {
    const MeshRaster r = source ? meshSourceRaster(*broken, {3, 4}, 0.5, 1, {0, 0}, 0)
                                : meshDirectRaster(*broken, {3, 4}, 0.5, 1, {0, 0}, 0);
    // An empty result is still one valid cell, with height 0 and mask 0, and has no source link
    // even on the source path.
    EXPECT_EQ(r.w, 1);
    EXPECT_EQ(r.h, 1);
    EXPECT_EQ(r.values, std::vector<float>{0});
    EXPECT_EQ(r.mask, std::vector<std::uint8_t>{0});
    EXPECT_FALSE(r.src);
  }
  // Far coordinates, a model scaled to 10 m at a 0.05 mm cell, a far corner, a zero scale.
  MeshRef far = newMesh();
  appendTriangle(*far, {-1e300, 0, 0}, {1e300, 0, 0}, {0, 1, 1});
  EXPECT_EQ(meshOverflowOf([&] {
              meshSourceRaster(*far, {0, 0}, 0.5, 1, {0, 0}, 0);
            }),
            "height grid too large (inf x 3)");
  // The star is 1 wide and 0.866 high. The sizes in the messages are the scaled extents in cells,
  // rounded up, plus one: 1900 / 0.05 + 1 = 38001 and 32909 + 1 = 32910.
  const MeshRef unit = starPrism(6, 0.5, 0.3, {0.5, 0.5}, 0, 1);
  EXPECT_EQ(meshOverflowOf([&] {
              meshSourceRaster(*unit, {0, 0}, 0.05, 10000, {0, 0}, 0);
            }),
            "height grid too large (200001 x 173207)");
  EXPECT_EQ(meshOverflowOf([&] {
              meshSourceRaster(*unit, {0, 0}, 0.05, 1900, {0, 0}, 0);
            }),
            "height grid too large (38001 x 32910)");
  // The model itself is small here; just its placement is out of range, so the message names the
  // distance and not the grid size. A NaN corner ends the same way.
  EXPECT_EQ(meshOverflowOf([&] {
              meshDirectRaster(*unit, {0, 0}, 0.5, 1, {1e300, 0}, 0);
            }),
            "the model is placed too far from the relief");
  EXPECT_EQ(meshOverflowOf([&] {
              meshSourceRaster(*unit, {0, 0}, 0.5, 1, {nan, 0}, 0);
            }),
            "the model is placed too far from the relief");
  // A zero scale is reported as a cell size error although the relief cell is a valid 0.5.
  EXPECT_EQ(test::valueErrorOf([&] {
              meshSourceRaster(*unit, {0, 0}, 0.5, 0, {0, 0}, 0);
            }),
            "cellSize must be positive");
  EXPECT_EQ(test::valueErrorOf([&] {
              meshDirectRaster(*unit, {0, 0}, -1, 1, {0, 0}, 0);
            }),
            "cellSize must be positive");
}

}  // namespace
}  // namespace torlen
