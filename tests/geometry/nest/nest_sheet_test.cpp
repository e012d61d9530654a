/*
 * Checks how a sheet outline and its parts become the rasters that nesting works on. prepareSheet
 * derives the cell size and the free runs from outline and settings, or leaves the sheet not
 * ready; prepareOrientations then fills the rasters of one part, so it has to run before
 * sheet.orientations is read. acquireSheet and releaseSheets move working sheets between use and a
 * pool.
 */
#include "geometry/nest/nest_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/errors.h"
#include "nest_fixtures.h"

namespace torlen {
namespace {

using test::rectSet;

NestSheet sheetFor(const std::vector<PolygonSet>& parts, const PolygonSet& sheet,
                   const NestSettings& settings, std::int64_t maxSheets = 1) {
  return prepareSheet(parts, sheet, settings, maxSheets);
}

// An empty return means that nothing was thrown, so a missing error fails the comparison with the
// expected text. Other exception types pass through and fail the test themselves.
std::string valueErrorText(const std::vector<PolygonSet>& parts, const PolygonSet& sheet,
                           const NestSettings& settings) {
  try {
    sheetFor(parts, sheet, settings);
  } catch (const ValueError& e) {
    return e.what();
  }
  return "";
}

// Usable cells counted from the free-run table.
std::int64_t usableCells(const NestSheet& sheet) {
  std::int64_t count = 0;
  for (std::int64_t r = 0; r < sheet.ny; ++r) {
    for (std::int64_t c = 0; c < sheet.nx; ++c) {
      // An entry equal to its own column marks a cell with no free run. Rows hold nx + 1 entries,
      // so with 100 columns the cell at column 2 of row 3 is entry 3 * 101 + 2 = 305.
      count += sheet.freeRuns[static_cast<std::size_t>(r * (sheet.nx + 1) + c)] != c;
    }
  }
  return count;
}

// Occupied cells of a raster, by its runs.
std::int64_t rasterCells(const PartRaster& raster) {
  std::int64_t count = 0;
  for (const RowRun& run : raster.runs) count += run.length;
  return count;
}

// Row r owns the runs from rowStart[r] up to rowStart[r + 1], which is why the table has one entry
// more than there are rows; r must be below ny. A run is half open: start 3 and length 2 cover
// columns 3 and 4.
bool rasterCell(const PartRaster& raster, std::int64_t c, std::int64_t r) {
  for (std::int32_t k = raster.rowStart[static_cast<std::size_t>(r)];
       k < raster.rowStart[static_cast<std::size_t>(r + 1)]; ++k) {
    const RowRun run = raster.runs[static_cast<std::size_t>(k)];
    if (c >= run.start && c < run.start + run.length) return true;
  }
  return false;
}

TEST(NestSettings, Defaults) {
  const NestSettings s = defaultNestSettings();
  EXPECT_EQ(s.partSpacing, 8.0);
  EXPECT_EQ(s.borderGap, 4.0);
  EXPECT_EQ(s.rotationSteps, 4);
  EXPECT_FALSE(s.mirrorParts);
  EXPECT_TRUE(s.allowInside);
  EXPECT_EQ(s.nestFrom, 0);
  EXPECT_EQ(s.direction, 0);
  EXPECT_EQ(s.cellSize, 0.0);
}

TEST(NestSheet, FrameMapsTheStartCornerToTheLowerLeft) {
  const PolygonSet sheet = rectSet(0, 0, 200, 100);
  struct Case {
    std::uint8_t nestFrom, direction;
    Vec2 corner;  // world corner that becomes the frame's lower left
    Vec2 along;   // world direction of the frame's X axis
  };
  const Case cases[] = {
      {0, 0, {0, 0}, {1, 0}},      {1, 0, {200, 0}, {-1, 0}}, {2, 0, {0, 100}, {1, 0}},
      {3, 0, {200, 100}, {-1, 0}}, {0, 1, {0, 0}, {0, 1}},    {3, 1, {200, 100}, {0, -1}},
  };
  for (const Case& c : cases) {
    NestSettings settings;
    settings.nestFrom = c.nestFrom;
    settings.direction = c.direction;
    // The frame maps world to sheet, so its inverse takes the frame's origin back to the world
    // corner. Bit 0 of nestFrom picks the right side and bit 1 the top: 3 starts at (200, 100).
    const Affine2 f = sheetFrame(sheet, settings);
    const Affine2 inv = invertAffine(f);
    const Vec2 corner = applyAffine(inv, {0, 0});
    const Vec2 along = applyAffine(inv, {1, 0}) - corner;
    SCOPED_TRACE(testing::Message() << int(c.nestFrom) << "/" << int(c.direction));
    EXPECT_NEAR(corner.x, c.corner.x, 1e-9);
    EXPECT_NEAR(corner.y, c.corner.y, 1e-9);
    EXPECT_NEAR(along.x, c.along.x, 1e-12);
    EXPECT_NEAR(along.y, c.along.y, 1e-12);
  }
}

TEST(NestSheet, TransformReversesRingsUnderAMirror) {
  const PolygonSet set = rectSet(0, 0, 2, 1);
  const PolygonSet mirrored = transformPolylines(set, scaleAffine(-1, 1));
  // Negating x turns the ring clockwise, and reversing its points makes the area positive again.
  // The last point, (0, 1), so comes first and is followed by (-2, 1).
  EXPECT_GT(polygonArea(mirrored[0]), 0);
  EXPECT_EQ(mirrored[0][0].y, 1.0);
  EXPECT_EQ(mirrored[0][1].x, -2.0);
  EXPECT_EQ(mirrored[0][1].y, 1.0);
}

TEST(NestSheet, AutomaticCellSize) {
  const std::vector<PolygonSet> parts = {rectSet(0, 0, 10, 10)};
  struct Case {
    double w, h, cell;
    std::int64_t nx, ny;
  };
  // The defaults leave the outline as it is (borderGap = partSpacing / 2).
  const Case cases[] = {
      {2440, 1220, 1.5, 1626, 813}, {50, 20, 0.2, 250, 100}, {500, 300, 1.0, 500, 300}};
  for (const Case& c : cases) {
    const NestSheet sheet = sheetFor(parts, rectSet(0, 0, c.w, c.h), defaultNestSettings());
    ASSERT_TRUE(sheet.ready);
    EXPECT_EQ(sheet.cellSize, c.cell);
    // Only whole cells count: 2440 / 1.5 = 1626.67 gives 1626 columns and 1220 / 1.5 = 813.33
    // gives 813 rows.
    EXPECT_EQ(sheet.nx, c.nx);
    EXPECT_EQ(sheet.ny, c.ny);
    EXPECT_EQ(sheet.edgeMargin, 0.0);
    EXPECT_NEAR(sheet.sheetArea, c.w * c.h, 1e-6);
    EXPECT_EQ(sheet.usable.minX, 0.0);
    EXPECT_EQ(sheet.usable.maxX, c.w);
    // Every cell of a rectangle's raster is usable.
    EXPECT_EQ(usableCells(sheet), c.nx * c.ny);
    EXPECT_EQ(sheet.rowLongestRun[0], c.nx);
  }
}

TEST(NestSheet, RasterStaysWithinItsBound) {
  const std::vector<PolygonSet> parts = {rectSet(0, 0, 10, 10)};
  // A sheet in the wrong units: 100 m square, or 100 m by 1 mm.
  for (const PolygonSet& outline : {rectSet(0, 0, 100000, 100000), rectSet(0, 0, 1e7, 1)}) {
    const NestSheet sheet = sheetFor(parts, outline, defaultNestSettings());
    ASSERT_TRUE(sheet.ready);
    // At 1.5 the 100 m square would take about 4.4 billion cells, so the automatic size grows. The
    // lower limit shows that it does not grow far beyond what is needed. A 3000 square takes 2000
    // * 2000 = 4,000,000 cells and keeps 1.5.
    EXPECT_GT(sheet.cellSize, 1.5);
    EXPECT_LE(sheet.nx * sheet.ny, kMaxSheetCells);
    EXPECT_GT(sheet.nx * sheet.ny, kMaxSheetCells / 2);
  }
  // Sheets up to about 3 m square keep the 1.5 cell.
  EXPECT_EQ(sheetFor(parts, rectSet(0, 0, 3000, 3000), defaultNestSettings()).cellSize, 1.5);

  NestSettings fine;
  // A size set by hand is not enlarged: 100 / 1e-6 is 1e8 cells a side, so the call throws
  // instead.
  fine.cellSize = 1e-6;
  EXPECT_EQ(valueErrorText(parts, rectSet(0, 0, 100, 100), fine),
            "nest: the sheet needs more than 4194304 raster cells; use a larger cell size");
  for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    NestSettings s;
    s.cellSize = bad;
    EXPECT_EQ(valueErrorText(parts, rectSet(0, 0, 100, 100), s),
              "nest: the raster cell size is not a finite number");
  }
}

TEST(NestSheet, BorderGapShrinksTheUsableRegion) {
  const std::vector<PolygonSet> parts = {rectSet(0, 0, 10, 10)};
  struct Case {
    double spacing, border, inset, margin;
  };
  // inset: how far the usable bounds lie inside the sheet (negative: outside).
  const Case cases[] = {
      {8, 4, 0, 0},
      {0, 5, 5, 5},
      {2, 10, 9, 9},
      {8, 0, -4, 0},
      // A negative or NaN gap is 0, like the spacing.
      {0, -20, 0, 0},
      {0, std::nan(""), 0, 0},
      {-3, 2, 2, 2},
      {std::nan(""), 2, 2, 2},
  };
  for (const Case& c : cases) {
    NestSettings s;
    s.partSpacing = c.spacing;
    s.borderGap = c.border;
    // The inset is the border gap less half the spacing, because each part is itself grown by half
    // the spacing: {2, 10} gives 10 - 1 = 9. For {8, 0} it is -4, and the usable region reaches
    // outside the sheet.
    const NestSheet sheet = sheetFor(parts, rectSet(0, 0, 200, 100), s);
    SCOPED_TRACE(testing::Message() << c.spacing << " " << c.border);
    ASSERT_TRUE(sheet.ready);
    EXPECT_NEAR(sheet.usable.minX, c.inset, 1e-3);
    EXPECT_NEAR(sheet.usable.maxY, 100 - c.inset, 1e-3);
    // The margin is the same inset held at 0 or above.
    EXPECT_NEAR(sheet.edgeMargin, c.margin, 1e-12);
  }
}

TEST(NestSheet, NotReady) {
  const std::vector<PolygonSet> parts = {rectSet(0, 0, 10, 10)};
  EXPECT_FALSE(sheetFor({}, rectSet(0, 0, 100, 100), defaultNestSettings()).ready);
  EXPECT_FALSE(sheetFor(parts, {}, defaultNestSettings()).ready);
  NestSettings wide;
  wide.partSpacing = 0;
  // 60 from both sides of a 100 wide sheet leaves no region.
  wide.borderGap = 60;
  EXPECT_FALSE(sheetFor(parts, rectSet(0, 0, 100, 100), wide).ready);
}

TEST(NestSheet, OrientationCounts) {
  const std::vector<PolygonSet> parts = {
      test::lShape(20, 30, 5), rectSet(0, 0, 300, 5), {}, rectSet(0, 0, 400, 400)};
  struct Case {
    std::int64_t steps;
    bool mirror;
    std::size_t lShape, strip;
  };
  // The strip fits the 200 by 100 sheet only lying along X.
  const Case cases[] = {{4, false, 4, 0}, {1, true, 2, 0},  {0, false, 1, 0},
                        {-5, true, 2, 0}, {2, false, 2, 0}, {100000, false, 360, 0}};
  for (const Case& c : cases) {
    NestSettings s;
    // Step counts are held within 1 to 360, as -5 gives one turn and 100000 gives 360. A mirror
    // doubles the turns, so one step yields 2.
    s.rotationSteps = c.steps;
    s.mirrorParts = c.mirror;
    s.partSpacing = 0;
    s.borderGap = 0;
    NestSheet sheet = sheetFor(parts, rectSet(0, 0, 200, 100), s);
    for (std::int64_t p = 0; p < 4; ++p) prepareOrientations(sheet, p);
    SCOPED_TRACE(c.steps);
    EXPECT_EQ(sheet.orientations[0].size(), c.lShape);
    // 300 is longer than the sheet's diagonal of about 223.6, so no turn fits.
    EXPECT_EQ(sheet.orientations[1].size(), c.strip);
    EXPECT_TRUE(sheet.orientations[2].empty());
    EXPECT_TRUE(sheet.orientations[3].empty());
  }
  NestSettings s;
  s.partSpacing = 0;
  s.borderGap = 0;
  NestSheet sheet = sheetFor({rectSet(0, 0, 150, 5)}, rectSet(0, 0, 200, 100), s);
  // A quarter turn would need a height of 150 where the sheet has 100. The half turn covers the
  // same area but keeps its own entry.
  prepareOrientations(sheet, 0);
  EXPECT_EQ(sheet.orientations[0].size(), 2u);  // 0 and 180 degrees
}

TEST(NestSheet, PartRasterCoversTheSpacedOutline) {
  NestSettings s;
  s.partSpacing = 2;
  s.borderGap = 1;
  s.rotationSteps = 1;
  s.cellSize = 1;
  NestSheet sheet = sheetFor({rectSet(0, 0, 10, 6)}, rectSet(0, 0, 100, 100), s);
  prepareOrientations(sheet, 0);
  ASSERT_EQ(sheet.orientations[0].size(), 1u);
  const PartRaster& r = sheet.orientations[0][0];
  // Grown by 1 on every side: 12 by 8 cells, all occupied.
  EXPECT_EQ(r.nx, 12);
  EXPECT_EQ(r.ny, 8);
  EXPECT_EQ(rasterCells(r), 96);
  EXPECT_NEAR(r.origin.x, -1, 1e-3);
  EXPECT_NEAR(r.origin.y, -1, 1e-3);
  EXPECT_EQ(r.rowStart.size(), 9u);
  // A column's top is one past its highest occupied row, so a full column of 8 rows reads 8.
  for (std::int32_t top : r.columnTop) EXPECT_EQ(top, 8);
  for (std::int32_t longest : r.rowLongestRun) EXPECT_EQ(longest, 12);
}

TEST(NestSheet, HolesStayFreeOnlyWhenPartsMayGoInside) {
  NestSettings s;
  s.partSpacing = 0;
  s.borderGap = 0;
  s.rotationSteps = 1;
  s.cellSize = 1;
  const std::vector<PolygonSet> parts = {test::squareRing(40, 20)};
  for (bool inside : {true, false}) {
    s.allowInside = inside;
    NestSheet sheet = sheetFor(parts, rectSet(0, 0, 100, 100), s);
    prepareOrientations(sheet, 0);
    const PartRaster& r = sheet.orientations[0][0];
    ASSERT_EQ(r.nx, 40);
    EXPECT_EQ(rasterCell(r, 20, 20), !inside);
    EXPECT_TRUE(rasterCell(r, 5, 5));
    // The hole's boundary crosses the cells of columns 9 and 10 and rows 9, 10.
    EXPECT_TRUE(rasterCell(r, 10, 20));
    EXPECT_EQ(rasterCell(r, 12, 20), !inside);
    // Cells touched by the hole's edge count as occupied, so a free hole keeps 18 of its 20 cells
    // each way: 1600 - 324 = 1276. The slack of 80 is about one ring of cells along that edge.
    const std::int64_t expected = inside ? 1600 - 18 * 18 : 1600;
    EXPECT_NEAR(static_cast<double>(rasterCells(r)), static_cast<double>(expected), 80.0);
  }
}

TEST(NestSheet, ThinPartOccupiesTheCellsItCrosses) {
  NestSettings s;
  s.partSpacing = 0;
  s.borderGap = 0;
  s.rotationSteps = 1;
  s.cellSize = 1;
  // 0.1 wide and slanted: no cell centre lies inside it.
  const PolygonSet sliver = {{{0, 0}, {30, 10}, {30, 10.1}, {0, 0.1}}};
  NestSheet sheet = sheetFor({sliver}, rectSet(0, 0, 100, 100), s);
  prepareOrientations(sheet, 0);
  ASSERT_EQ(sheet.orientations[0].size(), 1u);
  const PartRaster& r = sheet.orientations[0][0];
  // A column top of 0 would mean a gap in the sliver, where another part could be laid across it.
  for (std::int64_t c = 0; c < r.nx; ++c) {
    EXPECT_GT(r.columnTop[static_cast<std::size_t>(c)], 0) << c;
  }
  EXPECT_GE(rasterCells(r), 30);
}

TEST(NestSheet, SheetsComeBackFromThePool) {
  NestSheet sheet =
      sheetFor({rectSet(0, 0, 10, 10)}, rectSet(0, 0, 100, 50), defaultNestSettings());
  EXPECT_EQ(acquireSheet(sheet), 0);
  EXPECT_EQ(acquireSheet(sheet), 1);
  // Changes a sheet in use, so that the checks after the next acquire can show that rows and free
  // runs are reset.
  sheet.sheetsInUse[1].usedRows = 7;
  sheet.sheetsInUse[1].freeRuns[0] = 0;
  releaseSheets(sheet);
  EXPECT_TRUE(sheet.sheetsInUse.empty());
  EXPECT_EQ(sheet.sparePool.size(), 2u);
  // Indices start again from 0 after a release, and a pooled sheet is taken before a new one is
  // made.
  EXPECT_EQ(acquireSheet(sheet), 0);
  EXPECT_EQ(sheet.sparePool.size(), 1u);
  EXPECT_EQ(sheet.sheetsInUse[0].usedRows, 0);
  EXPECT_EQ(sheet.sheetsInUse[0].freeRuns, sheet.freeRuns);
  EXPECT_EQ(sheet.sheetsInUse[0].skyline.size(), static_cast<std::size_t>(sheet.nx));
}

}  // namespace
}  // namespace torlen
