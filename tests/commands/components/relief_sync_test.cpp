// The live relief follows the material: cell size, origin and cell counts; refusals leave the
// relief as it was (compared through reliefToJson).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "document/stock.h"
#include "relief/relief_json.h"
#include "support/error_text.h"

namespace torlen {
namespace {

// Checks how syncRelief derives the live relief's grid from the material and carries existing
// components over when that grid changes. The cell is the longer side of the base material divided
// by a count set by the resolution, such as 600 / 1000 = 0.6 mm. Later syncs alter the same Relief
// object, raise reliefRedraw when something moved, and leave both alone when nothing did. Material
// that gives no usable grid raises ValueError with the relief unchanged.
TEST(SyncRelief, CellSizeAndCountsFollowTheMaterial) {
  struct Case {
    double w, h;
    Resolution res;
    double cell;
    std::int64_t nx, ny;
  };
  const Case cases[] = {
      {600, 300, rsStandard, 0.6, 1000, 500},
      {100, 0.1, rsLow, 100.0 / 600, 600, 2},
      {50, 50, rsVeryHigh, 50.0 / 2400, 2400, 2400},
  };
  for (const Case& c : cases) {
    AppStateRef app = test::commandApp(c.w, c.h, c.res);
    syncRelief(*app);
    ASSERT_TRUE(app->relief);
    EXPECT_EQ(app->sideReliefs[0], app->relief);
    EXPECT_TRUE(app->reliefRedraw);
    EXPECT_NEAR(app->relief->cell, c.cell, 1e-12) << c.w;
    EXPECT_EQ(app->relief->width, c.nx) << c.w;
    EXPECT_EQ(app->relief->height, c.ny) << c.w;
  }
}

TEST(SyncRelief, ResolutionRegridsLeavesAndOriginMovesComponents) {
  AppStateRef app = test::commandApp(600, 300);
  syncRelief(*app);
  // This reference is used across the later syncs, which works only because they regrid the object
  // in place; the pointer check further down guards that.
  Relief& r = *app->relief;
  const ComponentRef a = test::commandLeaf(r, 10, 20, 5, 4);
  const ComponentRef b = test::commandLeaf(r, 100, 50, 3, 3);

  JobSetup job = app->doc->job;
  job.origin = soCenter;
  test::setCommandJob(*app, job);
  app->reliefRedraw = false;
  syncRelief(*app);
  EXPECT_TRUE(app->reliefRedraw);
  EXPECT_DOUBLE_EQ(r.ox, -300);
  EXPECT_DOUBLE_EQ(r.oy, -150);
  // Moving the origin shifts the leaf's millimetre position by -300 while its cell index stays 10,
  // since indices count from the relief's own corner.
  EXPECT_DOUBLE_EQ(a->field->ox, 10 * 0.6 - 300);
  EXPECT_DOUBLE_EQ(a->field->oy, 20 * 0.6 - 150);
  EXPECT_EQ(a->cellX, 10);

  job.resolution = rsHigh;
  test::setCommandJob(*app, job);
  syncRelief(*app);
  EXPECT_EQ(app->relief.get(), &r);
  EXPECT_DOUBLE_EQ(r.cell, 600.0 / 1600);
  EXPECT_EQ(r.width, 1600);
  for (const ComponentRef& c : {a, b}) {
    EXPECT_DOUBLE_EQ(c->field->cell, r.cell);
    EXPECT_NEAR(c->field->ox, r.ox + static_cast<double>(c->cellX) * r.cell, 1e-9);
  }
  EXPECT_EQ(a->cellX, 16);  // 6 mm in 0.375 mm cells
  // Five cells of 0.6 mm span 3 mm, which is 8 cells of 0.375 mm.
  EXPECT_EQ(a->field->w, 8);

  // A sync with nothing changed must be a no-op: identical data and no redraw request.
  const auto before = reliefToJson(r);
  app->reliefRedraw = false;
  syncRelief(*app);
  EXPECT_EQ(reliefToJson(*app->relief), before);
  EXPECT_FALSE(app->reliefRedraw);
}

TEST(SyncRelief, SheetCountsAtTheBaseCellAndTheStoredSideComesBack) {
  AppStateRef app = test::commandApp(100, 100);
  const std::int64_t sheet = addSheet(*app->doc, "");
  Sheet tall;
  tall.width = 50;
  tall.height = 250;
  setSheetStock(*app->doc, sheet, tall);
  activateSheet(*app->doc, sheet);
  syncRelief(*app);
  // The cell still comes from the 100 mm base, 100 / 1000 = 0.1; taken from the sheet's 250 mm
  // side it would be 0.25. Only the counts follow the sheet: 50 / 0.1 by 250 / 0.1.
  EXPECT_DOUBLE_EQ(app->relief->cell, 0.1);
  EXPECT_EQ(app->relief->width, 500);
  EXPECT_EQ(app->relief->height, 2500);

  const ReliefRef stored = app->relief;
  // With the live pointer gone, the sync must take the side's relief from sideReliefs, not build a
  // new one.
  app->relief = nullptr;
  syncRelief(*app);
  EXPECT_EQ(app->relief, stored);
}

TEST(SyncRelief, MaterialWithoutAUsableGridIsRefusedWithTheReliefUnchanged) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double baseW, sheetW;
    const char* message;
  };
  const Case cases[] = {
      {100, 1e9,
       "the material is too large for the 3D model at this resolution (10000000000 x 1000 "
       "cells)"},
      {100, 1e300, "the material is too large for the 3D model at this resolution ("},
      {100, -5, "the material has no size"},
      {100, inf, "the material has no size"},
      {0, 0, "the material has no size"},
      {nan, 0, "the material has no size"},
  };
  for (const Case& c : cases) {
    AppStateRef app = test::commandApp(100, 100);
    syncRelief(*app);
    test::commandLeaf(*app->relief, 3, 4, 2, 2);
    const auto before = reliefToJson(*app->relief);
    app->doc->baseWidth = c.baseW;
    // A sheetW of 0 means the row sets no separate sheet width. A base width other than 100 goes
    // into the job as well, and NaN passes that test because it compares unequal to everything.
    if (c.sheetW != 0) app->doc->job.width = c.sheetW;
    if (c.baseW != 100) app->doc->job.width = c.baseW;
    const std::string message = test::valueErrorOf([&] { syncRelief(*app); });
    // Finding the text at position 0 makes this a prefix match, so the 1e300 row can stop before
    // the cell count.
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    EXPECT_EQ(reliefToJson(*app->relief), before);
    // Asking for the bottom side meets the same refusal, and no half-made relief may stay behind
    // in its slot.
    EXPECT_THROW(reliefOfSide(*app, 1), ValueError);
    EXPECT_FALSE(app->sideReliefs[1]);
  }
}

}  // namespace
}  // namespace torlen
