/*
 * Drives the placing steps one at a time on small sheets with cells one unit wide, so that
 * expected positions can be read straight off as cell columns and rows. Tests either open a sheet
 * with acquireSheet and work on its occupancy, or call placePart and let it choose the sheet. What
 * commitPlacement writes into the occupancy is the state that carries over: each search sees the
 * placements committed before it. The outcome is read from those tables, or through
 * buildNestResult and scoreNest.
 */
#include "geometry/nest/nest_steps.h"

#include <gtest/gtest.h>

#include <random>

#include "nest_fixtures.h"

namespace torlen {
namespace {

using test::rectSet;

// Spacing and border 0, whole-unit cells, turns as given.
NestSettings plainSettings(std::int64_t steps = 1) {
  NestSettings s;
  s.partSpacing = 0;
  s.borderGap = 0;
  s.rotationSteps = steps;
  // With no spacing, a cell of 1 makes a 3 by 2 rectangle take exactly 3 by 2 cells.
  s.cellSize = 1;
  return s;
}

NestSheet prepared(const std::vector<PolygonSet>& parts, const PolygonSet& outline,
                   const NestSettings& s, std::int64_t maxSheets = 1) {
  NestSheet sheet = prepareSheet(parts, outline, s, maxSheets);
  for (std::size_t p = 0; p < parts.size(); ++p)
    prepareOrientations(sheet, static_cast<std::int64_t>(p));
  return sheet;
}

// The free-run tables of an occupancy, rebuilt from a plain cell mask.
void expectTablesMatch(const NestSheet& sheet, const SheetOccupancy& o,
                       const std::vector<std::uint8_t>& blocked) {
  const std::int64_t nx = sheet.nx;
  for (std::int64_t r = 0; r < sheet.ny; ++r) {
    // The column of the nearest blocked cell at or right of c, or nx when the rest of the row is
    // free. With nx = 5 and only column 2 blocked, the row reads 2, 2, 2, 5, 5 and its longest run
    // is 2.
    std::int32_t next = static_cast<std::int32_t>(nx);
    std::int32_t longest = 0;
    std::int32_t run = 0;
    // Going from right to left lets each cell take its answer from the one just handled.
    for (std::int64_t c = nx - 1; c >= 0; --c) {
      if (blocked[static_cast<std::size_t>(r * nx + c)]) {
        next = static_cast<std::int32_t>(c);
        run = 0;
      } else {
        longest = std::max(longest, ++run);
      }
      // Rows of freeRuns are nx + 1 entries apart, while the mask has nx. The extra entry at the
      // end of a row is not compared.
      ASSERT_EQ(o.freeRuns[static_cast<std::size_t>(r * (nx + 1) + c)], next) << r << "," << c;
    }
    ASSERT_EQ(o.rowLongestRun[static_cast<std::size_t>(r)], longest) << r;
  }
}

TEST(NestPlace, FindPositionIsLowestThenLeftmost) {
  NestSheet sheet = prepared({rectSet(0, 0, 3, 2)}, rectSet(0, 0, 10, 6), plainSettings());
  const std::int64_t s = acquireSheet(sheet);
  SheetOccupancy& o = sheet.sheetsInUse[static_cast<std::size_t>(s)];
  const PartRaster& r = sheet.orientations[0][0];
  NestPosition pos = findPosition(sheet, o, r, sheet.ny, {});
  ASSERT_TRUE(pos.found);
  EXPECT_EQ(pos.x, 0);
  EXPECT_EQ(pos.y, 0);
  // The third and fourth values are the column and row. Parts at columns 0 and 6 leave columns 3
  // to 5 free, exactly one part wide.
  commitPlacement(o, r, sheet.nx, 0, NestPlacement{0, 0, 0, 0, {}});
  commitPlacement(o, r, sheet.nx, 0, NestPlacement{0, 0, 6, 0, {}});
  pos = findPosition(sheet, o, r, sheet.ny, {});
  EXPECT_EQ(pos.x, 3);  // the gap between the two
  EXPECT_EQ(pos.y, 0);
  commitPlacement(o, r, sheet.nx, 0, NestPlacement{0, 0, 3, 0, {}});
  // Only column 9 is still free in rows 0 and 1, so a part 3 wide has to move up to row 2.
  pos = findPosition(sheet, o, r, sheet.ny, {});
  EXPECT_EQ(pos.x, 0);
  EXPECT_EQ(pos.y, 2);
  // From row 2 the part would end at row 4, above the limit of 3.
  EXPECT_FALSE(findPosition(sheet, o, r, 3, {}).found);  // the row limit
  EXPECT_EQ(o.usedRows, 2);
  // The skyline is kept per column: 2 over the three parts, 0 over column 9, which none of them
  // covers.
  EXPECT_EQ(o.skyline[0], 2);
  EXPECT_EQ(o.skyline[9], 0);
  EXPECT_EQ(o.rowLongestRun[0], 1);
  EXPECT_EQ(o.placements.size(), 3u);
  // A stop callback is asked every 16 rows.
  NestSheet tall = prepared({rectSet(0, 0, 3, 2)}, rectSet(0, 0, 3, 40), plainSettings());
  acquireSheet(tall);
  // Claims that no row has a free cell, so the search finds nothing on an empty sheet and walks
  // far enough to ask the callback.
  tall.sheetsInUse[0].rowLongestRun.assign(40, 0);
  int asked = 0;
  EXPECT_FALSE(findPosition(tall, tall.sheetsInUse[0], tall.orientations[0][0], 40, [&] {
                 ++asked;
                 return false;
               }).found);
  EXPECT_EQ(asked, 2);  // rows 15 and 31
}

// Places parts one after another, marks their cells in a separate mask and compares the tables
// with it after each commit, so an error shows at the part that caused it.
TEST(NestPlace, CommitKeepsTheTablesExact) {
  std::mt19937 gen(7);
  const std::vector<PolygonSet> parts = test::mixedParts(12, 9, 3);
  NestSheet sheet = prepared(parts, rectSet(0, 0, 60, 40), plainSettings(4));
  const std::int64_t s = acquireSheet(sheet);
  std::vector<std::uint8_t> blocked(static_cast<std::size_t>(sheet.nx * sheet.ny), 0);
  for (std::size_t p = 0; p < parts.size(); ++p) {
    // Takes the first orientation that finds a position. A part that fits in none is passed over.
    for (const PartRaster& r : sheet.orientations[p]) {
      SheetOccupancy& o = sheet.sheetsInUse[static_cast<std::size_t>(s)];
      const NestPosition pos = findPosition(sheet, o, r, sheet.ny, {});
      if (!pos.found) continue;
      for (std::int64_t j = 0; j < r.ny; ++j) {
        // The runs of row j are those from rowStart[j] up to, but not including, rowStart[j + 1],
        // so a row may hold several runs, as one through a hole does.
        for (std::int32_t k = r.rowStart[static_cast<std::size_t>(j)];
             k < r.rowStart[static_cast<std::size_t>(j + 1)]; ++k) {
          const RowRun run = r.runs[static_cast<std::size_t>(k)];
          for (std::int32_t c = 0; c < run.length; ++c) {
            auto& cell =
                blocked[static_cast<std::size_t>((pos.y + j) * sheet.nx + pos.x + run.start + c)];
            // Checked before the commit, so a position that overlaps an earlier part is caught by
            // the mask and not by the tables under test.
            ASSERT_EQ(cell, 0) << "placed over a taken cell";
            cell = 1;
          }
        }
      }
      commitPlacement(o, r, sheet.nx, static_cast<std::int64_t>(p),
                      NestPlacement{0, 0, pos.x, pos.y, {}});
      expectTablesMatch(sheet, o, blocked);
      break;
    }
  }
}

TEST(NestPlace, OrientationTiesAndPreferences) {
  // A 6 by 2 bar on a 10 by 10 sheet: lying it reaches row 2, standing row 6.
  NestSheet sheet = prepared({rectSet(0, 0, 6, 2)}, rectSet(0, 0, 10, 10), plainSettings(4));
  ASSERT_EQ(sheet.orientations[0].size(), 4u);
  acquireSheet(sheet);
  // The -1 states no preferred orientation, which leaves the choice to the height reached.
  ASSERT_TRUE(placeOnSheet(sheet, 0, 0, -1, {}));
  // 0 and 180 degrees tie; the one tried first stays.
  EXPECT_EQ(sheet.sheetsInUse[0].placements[0].orientation, 0);
  // Releasing and acquiring again gives an empty sheet, so the next placement is not affected by
  // the first.
  releaseSheets(sheet);
  acquireSheet(sheet);
  // A preferred standing orientation is taken although lying reaches less height.
  ASSERT_TRUE(placeOnSheet(sheet, 0, 0, 1, {}));
  EXPECT_EQ(sheet.sheetsInUse[0].placements[0].orientation, 1);
  EXPECT_EQ(sheet.sheetsInUse[0].usedRows, 6);
  // A stop ends the choice without a placement.
  EXPECT_FALSE(placeOnSheet(sheet, 0, 0, -1, [] { return true; }));
  // Still the one placement from before the stop.
  EXPECT_EQ(sheet.sheetsInUse[0].placements.size(), 1u);
}

TEST(NestPlace, PlacedTransformMapsThePartOntoItsCells) {
  NestSettings s = plainSettings(4);
  for (std::uint8_t from = 0; from < 4; ++from) {
    for (std::uint8_t dir = 0; dir < 2; ++dir) {
      s.nestFrom = from;
      s.direction = dir;
      // Starting far from the sheet shows up a transform that forgets the part's own offset.
      const PolygonSet part = rectSet(100, 200, 6, 2);  // away from the sheet
      NestSheet sheet = prepared({part}, rectSet(10, 20, 30, 30), s);
      ASSERT_EQ(placePart(sheet, 0, -1, {}), 0);
      const NestResult result =
          buildNestResult(sheet, std::vector<std::int64_t>{0}, std::vector<std::int64_t>{-1});
      ASSERT_TRUE(result.placements[0].placed);
      const PolygonSet placed = transformPolylines(part, result.placements[0].transform);
      const Rect b = polylinesBounds(placed);
      // The part sits in the requested corner of the sheet, still 6 by 2 in area.
      SCOPED_TRACE(testing::Message() << int(from) << "/" << int(dir));
      // The absolute value allows for a transform that reverses the ring's direction, which turns
      // the signed area negative.
      EXPECT_NEAR(std::abs(polygonArea(placed[0])), 12, 1e-9);
      // The sheet spans 10 to 40 across and 20 to 50 up. Values 1 and 3 start from the right edge
      // and 2 and 3 from the top, so 3 expects maxX = 40 and maxY = 50. The direction must not
      // change the corner.
      EXPECT_NEAR(from == 1 || from == 3 ? 40 - b.maxX : b.minX - 10, 0, 1e-9);
      EXPECT_NEAR(from >= 2 ? 50 - b.maxY : b.minY - 20, 0, 1e-9);
    }
  }
}

TEST(NestPlace, SmallPartGoesIntoAHoleOnlyWhenAllowed) {
  NestSettings s = plainSettings(1);
  s.partSpacing = 2;
  s.borderGap = 1;
  const std::vector<PolygonSet> parts = {test::squareRing(60, 40), rectSet(0, 0, 20, 20)};
  for (bool inside : {true, false}) {
    s.allowInside = inside;
    // Too narrow to take the small part beside the ring.
    NestSheet sheet = prepared(parts, rectSet(0, 0, 70, 64), s);
    // The ring goes first, since its hole exists only once it is placed. Beside it remain 70 - 60
    // = 10 and above it 64 - 60 = 4, both too little for a side of 20.
    ASSERT_EQ(placePart(sheet, 0, -1, {}), 0);
    SCOPED_TRACE(inside);
    if (!inside) {
      // With the hole barred and only one sheet allowed, there is nowhere left to go.
      EXPECT_EQ(placePart(sheet, 1, -1, {}), -1);
      continue;
    }
    ASSERT_EQ(placePart(sheet, 1, -1, {}), 0);
    const NestResult result =
        buildNestResult(sheet, std::vector<std::int64_t>{0, 1}, std::vector<std::int64_t>{-1, -1});
    const Rect ring = polylinesBounds(transformPolylines(parts[0], result.placements[0].transform));
    const Rect b = polylinesBounds(transformPolylines(parts[1], result.placements[1].transform));
    // At least half the spacing from the hole's edges, which lie 10 inside the ring's.
    EXPECT_GE(b.minX - (ring.minX + 10), 1 - 1e-9);
    EXPECT_GE(ring.maxX - 10 - b.maxX, 1 - 1e-9);
    EXPECT_GE(b.minY - (ring.minY + 10), 1 - 1e-9);
    EXPECT_GE(ring.maxY - 10 - b.maxY, 1 - 1e-9);
  }
}

TEST(NestPlace, PartsThatDoNotFitAndNewSheets) {
  const NestSettings s = plainSettings(4);
  const std::vector<PolygonSet> parts = {rectSet(0, 0, 30, 30), rectSet(0, 0, 30, 30),
                                         rectSet(0, 0, 500, 5), rectSet(0, 0, 10, 10)};
  // The same parts run with one sheet and with room for more, which changes only the fate of the
  // second square: two sides of 30 do not fit within 40.
  for (std::int64_t maxSheets : {1, 50}) {
    NestSheet sheet = prepared(parts, rectSet(0, 0, 40, 40), s, maxSheets);
    EXPECT_EQ(placePart(sheet, 0, -1, {}), 0);
    EXPECT_EQ(placePart(sheet, 1, -1, {}), maxSheets == 1 ? -1 : 1);
    EXPECT_EQ(placePart(sheet, 2, -1, {}), -1);  // wider than the sheet every way
    // The strip of 10 beside the first square takes this part exactly, so it returns to sheet 0
    // even when sheet 1 is open.
    EXPECT_EQ(placePart(sheet, 3, -1, {}), 0);
    const NestResult result = buildNestResult(sheet, std::vector<std::int64_t>{0, 1, 2, 3},
                                              std::vector<std::int64_t>(4, -1));
    SCOPED_TRACE(maxSheets);
    EXPECT_EQ(result.sheetsUsed, maxSheets == 1 ? 1 : 2);
    EXPECT_EQ(result.sheetOf[2], -1);
    EXPECT_FALSE(result.placements[2].placed);
    // An unplaced part has a zero transform entry here, not the 1 of an identity, so placed must
    // be checked before the transform is used.
    EXPECT_EQ(result.placements[2].transform.a, 0.0);
    EXPECT_EQ(result.placedCount, maxSheets == 1 ? 2 : 3);
    // Only sheet 0 counts: (900 + 100) / 1600.
    EXPECT_NEAR(result.utilisation, 1000.0 / 1600.0, 1e-9);
    // The last sheet is filled to 30 either way: by the first square on a single sheet, or by the
    // second square on sheet 1.
    EXPECT_EQ(result.lastLength, 30.0);
    const NestScore score = scoreNest(sheet);
    // The long bar is left over in both runs, and the second square as well when there is only one
    // sheet.
    EXPECT_EQ(score.unplaced, maxSheets == 1 ? 2 : 1);
    EXPECT_EQ(score.sheets, result.sheetsUsed);
    EXPECT_EQ(score.lastRows, 30);
    EXPECT_TRUE(result.complete);
  }
  // A part that fits on no empty sheet leaves no sheet behind.
  NestSheet sheet = prepared({rectSet(0, 0, 500, 5)}, rectSet(0, 0, 40, 40), s, 50);
  EXPECT_EQ(placePart(sheet, 0, -1, {}), -1);
  EXPECT_EQ(sheet.sheetsInUse.size(), 1u);
}

TEST(NestPlace, EmptyTrialAndUnreadySheet) {
  // An empty outline gives a sheet on which nothing can be placed. The calls must still return
  // plain values.
  NestSheet sheet = prepared({rectSet(0, 0, 5, 5), rectSet(0, 0, 5, 5)}, {}, plainSettings());
  EXPECT_EQ(placePart(sheet, 0, -1, {}), -1);
  const NestScore score = scoreNest(sheet);
  // Both parts count as unplaced and no sheet as used.
  EXPECT_EQ(score, (NestScore{2, 0, 0, 0}));
  const NestResult result =
      buildNestResult(sheet, std::vector<std::int64_t>{0, 1}, std::vector<std::int64_t>{-1, -1});
  EXPECT_EQ(result.sheetsUsed, 0);
  EXPECT_EQ(result.lastLength, 0.0);
  // Exactly 0, so the empty case must not end in 0 / 0, which would give NaN and fail the
  // comparison.
  EXPECT_EQ(result.utilisation, 0.0);
}

}  // namespace
}  // namespace torlen
