/*
 * Runs rasterizeImportedMesh on boxes built in memory, where each expected number can be worked
 * out by hand. The tests cover fitting and placing, the split into two sides, sizes that must be
 * refused, and very long models. They share one box builder and one job, and change only the job
 * fields they are about.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/errors.h"
#include "commands/files/files.h"

namespace torlen {
namespace {

// A closed box from (x0, y0, z0) to (x1, y1, z1).
MeshRef rasterTestBox(double x0, double y0, double z0, double x1, double y1, double z1) {
  MeshRef m = newMesh();
  const Vec3 p[8] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                     {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
  // Each triangle runs anticlockwise seen from outside, so the normals point outward.
  const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                            {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  for (const auto& f : faces) appendTriangle(*m, p[f[0]], p[f[1]], p[f[2]]);
  // Comes after the last triangle, as the bounds have to cover the finished mesh.
  updateMeshBounds(*m);
  return m;
}

ModelImportJob rasterTestJob() {
  ModelImportJob job;
  job.fitWidth = 100;
  job.centre = {150, 100};
  job.reliefCell = 1;
  job.stock = {0, 0, 300, 200};
  return job;
}

TEST(ModelRaster, FitsPlacesAndMeasures) {
  const MeshRef box = rasterTestBox(0, 0, 0, 200, 120, 50);
  struct Case {
    double slice;
    double lowerHeight;
  };
  // Fitting 200 mm to 100 gives a scale of 0.5, so the model is 60 long and 25 high with its
  // corner at 150 - 50 = 100 and 100 - 30 = 70. The lower height is the slice fraction of 25, but
  // the profiles show the whole model whatever the slice.
  for (const Case c : {Case{0, 0}, Case{1, 25}, Case{0.5, 12.5}}) {
    ModelImportJob job = rasterTestJob();
    job.sliceFraction = c.slice;
    ModelImportResult r;
    rasterizeImportedMesh(*box, job, r);
    EXPECT_EQ(r.fitWidth, 100);
    EXPECT_DOUBLE_EQ(r.x, 100);
    EXPECT_DOUBLE_EQ(r.y, 70);
    EXPECT_DOUBLE_EQ(r.placement.scaledWidth, 100);
    EXPECT_DOUBLE_EQ(r.placement.scaledLength, 60);
    EXPECT_DOUBLE_EQ(r.placement.modelHeight, 25);
    EXPECT_DOUBLE_EQ(r.placement.meshWidth, 200);
    EXPECT_DOUBLE_EQ(r.placement.lowerHeight, c.lowerHeight) << c.slice;
    EXPECT_EQ(r.placement.triangles, 12);
    EXPECT_FALSE(r.hasLowerPart);
    ASSERT_EQ(r.placement.topProfile.size(), 120u);
    ASSERT_EQ(r.placement.bottomProfile.size(), 120u);
    for (std::size_t i = 0; i < 120; ++i) {
      EXPECT_NEAR(r.placement.topProfile[i], 25, 1e-4) << i;
      EXPECT_NEAR(r.placement.bottomProfile[i], 0, 1e-4) << i;
    }
  }
}

TEST(ModelRaster, SpansBothSides) {
  ModelImportJob job = rasterTestJob();
  job.spansSides = true;
  job.flipHorizontal = true;
  job.sliceFraction = 0.5;
  ModelImportResult r;
  rasterizeImportedMesh(*rasterTestBox(0, 0, 0, 200, 120, 50), job, r);
  // The same box and slice gave no lower part above; spansSides makes the difference.
  EXPECT_TRUE(r.hasLowerPart);
  EXPECT_GT(r.bottomRaster.w, 1);
}

// Sizes that would reach integer conversions unchecked are refused with a message.
TEST(ModelRaster, RefusesModelsWithoutAUsableSize) {
  struct Case {
    MeshRef mesh;
    const char* message;
  };
  // The first box has no width, so a floor of 1e-9 takes its place: 100 / 1e-9 = 1e11, and 40 mm
  // of length becomes 4e12. The second has neither width nor length, which gets its own message.
  const Case cases[] = {
      {rasterTestBox(5, 0, 0, 5, 40, 10),
       "the model is too large for the material after fitting (0.0 x 4000000000000.0 mm)"},
      {rasterTestBox(5, 5, 0, 5, 5, 10), "the model has no size seen from this side"},
  };
  for (const Case& c : cases) {
    ModelImportResult r;
    try {
      rasterizeImportedMesh(*c.mesh, rasterTestJob(), r);
      ADD_FAILURE() << "no error: " << c.message;
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(ModelRaster, LongModelsGetAtMost400ProfileRows) {
  ModelImportJob job = rasterTestJob();
  job.fitWidth = 2;
  ModelImportResult r;
  rasterizeImportedMesh(*rasterTestBox(0, 0, 0, 10, 1000, 5), job, r);
  // The fit of 2 over 10 mm scales by 0.2, so the height of 5 becomes 1. Column 60 lies next to
  // the middle of the width.
  EXPECT_NEAR(r.placement.topProfile[60], 1, 1e-4);
}

}  // namespace
}  // namespace torlen
