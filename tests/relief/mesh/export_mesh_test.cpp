// Oracles: admesh checks the written export solids and measures their volume against numpy's
// exact volume of the grid over its base; numpy-stl and meshio read the same triangles back.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "relief/mesh/solid_oracle.h"

namespace torlen {
namespace {

TEST(ExportMesh, OneCellIsABox) {
  ComponentRef c = test::meshTestComponent(1, 1, 1, {2});
  const MeshRef mesh = buildExportMesh(*c, kExportVertexBudget);
  EXPECT_EQ(mesh->vertices.size(), 8u);
  EXPECT_EQ(mesh->triangles.size(), 12u);
  EXPECT_EQ(mesh->bounds.maxX - mesh->bounds.minX, 1);
  EXPECT_EQ(mesh->bounds.maxY - mesh->bounds.minY, 1);
  EXPECT_EQ(mesh->bounds.maxZ - mesh->bounds.minZ, 2);
  EXPECT_EQ(mesh->gridStep, 0);
  EXPECT_EQ(mesh->normals.size(), 12u);
  // Nothing to export: no field, or no inside cell.
  EXPECT_TRUE(buildExportMesh(*newComponent(), kExportVertexBudget)->triangles.empty());
  ComponentRef masked = test::meshTestComponent(2, 1, 1, {1, 1}, {0, 0});
  EXPECT_TRUE(buildExportMesh(*masked, kExportVertexBudget)->vertices.empty());
}

TEST(ExportMesh, StepsKeepTheCornersWithinTheBudget) {
  struct Case {
    std::int64_t side;
    std::int64_t cells;    // export cells a side
    std::size_t vertices;  // every corner is used
  };
  for (const Case& k : {Case{500, 500, 2 * 501 * 501}, Case{1000, 500, 2 * 501 * 501},
                        Case{1001, 501, 2 * 502 * 502}}) {
    ComponentRef c = test::meshTestComponent(k.side, k.side, 0.1, {});
    c->field->data.assign(static_cast<std::size_t>(k.side * k.side), 1.5f);
    const MeshRef mesh = buildExportMesh(*c, kExportVertexBudget);
    EXPECT_EQ(mesh->vertices.size(), k.vertices) << k.side;
    EXPECT_EQ(mesh->triangles.size(),
              static_cast<std::size_t>(4 * k.cells * k.cells + 8 * k.cells));
    const double step = static_cast<double>((k.side + k.cells - 1) / k.cells);
    EXPECT_NEAR(mesh->bounds.maxX, static_cast<double>(k.cells) * step * 0.1, 1e-9) << k.side;
  }
}

TEST(ExportMesh, DecimatedCellsSampleTheGrid) {
  // 5 x 4 cells of x + 10 y; a budget of 18 corner vertices needs a step of 2: 3 x 2 cells
  // taking the cells (0, 2, 4) x (0, 2).
  std::vector<float> v(20);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x)
      v[static_cast<std::size_t>(x + 5 * y)] = static_cast<float>(x + 10 * y);
  }
  std::vector<std::uint8_t> mask(20, 1);
  mask[4 + 5 * 2] = 0;  // export cell (2, 1) is outside
  ComponentRef c = test::meshTestComponent(5, 4, 0.5, v, mask);
  const MeshRef mesh = buildExportMesh(*c, 18);
  EXPECT_EQ(mesh->bounds.maxX, 3.0);
  EXPECT_EQ(mesh->bounds.maxY, 2.0);
  EXPECT_EQ(mesh->bounds.minZ, 0);
  const auto topAt = [&](double x, double y) {
    double z = -1;
    for (const Vec3& p : mesh->vertices) {
      if (p.x == x && p.y == y) z = std::max(z, p.z);
    }
    return z;
  };
  EXPECT_EQ(topAt(1, 1), (0 + 2 + 20 + 22) / 4.0);
  EXPECT_EQ(topAt(3, 1), 4);  // only export cell (2, 0) is inside around it
  EXPECT_EQ(topAt(1, 2), (20 + 22) / 2.0);
  EXPECT_EQ(topAt(2, 2), 22);
  EXPECT_EQ(topAt(3, 2), -1);  // a corner of no inside cell is never made
  // A budget no step meets leaves one export cell.
  EXPECT_EQ(buildExportMesh(*c, 1)->triangles.size(), 12u);
}

TEST(ExportMesh, SolidsAreClosedOverTheirBase) {
  test::TempDir dir;
  std::mt19937 rng(41);
  std::uniform_real_distribution<float> height(0.25f, 3.0f);
  const auto heights = [&](std::int64_t n) {
    std::vector<float> out(static_cast<std::size_t>(n));
    for (float& x : out) x = std::round(height(rng) * 64) / 64;
    return out;
  };
  struct Case {
    std::int64_t w, h;
    double cell, zScale;
    std::int64_t budget;
    std::vector<std::uint8_t> mask;
    std::vector<std::pair<std::size_t, float>> set;  // cells given other heights
    double base;
  };
  std::vector<std::uint8_t> holed(14 * 9, 3);
  for (std::size_t i : {0u, 1u, 14u, 50u, 51u, 64u, 65u, 125u}) holed[i] = 0;
  const std::vector<Case> table = {
      {14, 9, 0.5, 1, kExportVertexBudget, holed, {{30, -1.5f}, {80, std::nanf("")}}, -1.5},
      {14, 9, 0.25, -2, kExportVertexBudget, {}, {{40, 3.5f}}, -7},
      {14, 9, 1, 1, kExportVertexBudget, holed, {{80, std::nanf("")}}, 0},
      {20, 16, 0.5, 1, 90, {}, {}, 0},  // decimated to a step of 3
  };
  nlohmann::json volumes = nlohmann::json::array();
  std::vector<std::string> files;
  std::vector<MeshRef> meshes;
  std::vector<test::AdmeshReport> reports;
  for (std::size_t k = 0; k < table.size(); ++k) {
    const Case& t = table[k];
    SCOPED_TRACE(k);
    std::vector<float> z = heights(t.w * t.h);
    for (const auto& [at, value] : t.set) z[at] = value;
    ComponentRef c = test::meshTestComponent(t.w, t.h, t.cell, z, t.mask);
    c->zScale = t.zScale;
    const MeshRef mesh = buildExportMesh(*c, t.budget);
    EXPECT_EQ(mesh->bounds.minZ, t.base);
    for (const Vec3& p : mesh->vertices) ASSERT_TRUE(std::isfinite(p.z));
    const std::string name = "export" + std::to_string(k) + ".stl";
    writeStl(*mesh, dir / name);
    reports.push_back(test::admeshCheck(dir / name));
    test::expectClosedSolid(reports.back(), static_cast<std::int64_t>(mesh->triangles.size()));
    EXPECT_EQ(reports.back().parts, 1);
    // The volume oracle sees the export grid: the decimated case keeps every third cell.
    if (t.budget < kExportVertexBudget) {
      const std::int64_t nx = (t.w + 2) / 3, ny = (t.h + 2) / 3;
      std::vector<float> kept;
      for (std::int64_t l = 0; l < ny; ++l) {
        for (std::int64_t m = 0; m < nx; ++m) {
          kept.push_back(z[static_cast<std::size_t>(std::min(3 * m, t.w - 1) +
                                                    std::min(3 * l, t.h - 1) * t.w)]);
        }
      }
      c = test::meshTestComponent(nx, ny, 3 * t.cell, kept);
      EXPECT_EQ(mesh->bounds.maxX, static_cast<double>(nx) * 3 * t.cell);
    }
    volumes.push_back(test::solidVolumeCase(*c, "export"));
    files.push_back(name);
    meshes.push_back(mesh);
  }
  const std::vector<double> want = test::runSolidOracle(dir, volumes, files);
  for (std::size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k]);
    EXPECT_NEAR(reports[k].volume, want[k], 1e-6 * want[k]);
    test::expectSolidReadBack(dir, files[k], *meshes[k]);
  }
}

}  // namespace
}  // namespace torlen
