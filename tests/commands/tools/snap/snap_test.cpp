// Oracle: Shapely (GEOS) `intersection` for the crossings snapping finds.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "../pick/pick_fixtures.h"
#include "base/constants.h"
#include "commands/tools/snap/snap.h"
#include "snap_cases.h"

namespace torlen {
namespace {

// Every expected point in the shared table is worked out for these lines, guides and grid step, so
// a change here means recomputing the table. The snapping switches are not set here: a test whose
// result depends on one sets it itself.
AppStateRef snapScene() {
  AppStateRef app = test::commandApp(100, 100);
  test::pickLine(*app, {20, 20}, {80, 80});
  test::pickLine(*app, {20, 80}, {80, 20});
  test::pickLine(*app, {60, 5}, {90, 5});
  app->doc->guides = {{true, 33.3}, {false, 66.6}};
  app->settings.gridSpacing = 5;
  return app;
}

// One scene serves the whole table, so the three switches are written afresh for each case and
// nothing carries over from the case before.
TEST(Snap, CasesOfTheSharedTable) {
  AppStateRef app = snapScene();
  for (const test::SnapCase& c : test::kSnapCases) {
    app->settings.snapObjects = c.snapObjects;
    app->settings.snapGrid = c.snapGrid;
    app->settings.showRulers = c.showRulers;
    // The radius is exclusive: (100, 96) lies exactly 4 from the corner (100, 100) and must stay
    // put, while (76, 6.5) lies about 1.8 from the middle (75, 5) and moves there. Cases without a
    // snap expect the pointer itself back, so the point is compared either way.
    const SnapResult r = snapPoint(*app, c.pointer, test::kSnapCaseRadius, true);
    EXPECT_EQ(r.snapped, c.snapped) << c.name;
    EXPECT_NEAR(r.point.x, c.expected.x, 1e-9) << c.name;
    EXPECT_NEAR(r.point.y, c.expected.y, 1e-9) << c.name;
  }
}

// Puts NaN and infinite coordinates among usable ones. They must neither catch the pointer nor
// leak into a result, and the healthy candidates beside them must go on working.
TEST(Snap, DamagedValuesNeverSnapOrReachTheGrid) {
  AppStateRef app = snapScene();
  app->settings.snapGrid = true;
  app->doc->guides.push_back({true, kNaN});
  app->doc->guides.push_back({false, kInf});
  test::pickLine(*app, {kNaN, 5}, {90, 5});
  SnapResult r = snapPoint(*app, {kNaN, 3}, 4, true);
  EXPECT_FALSE(r.snapped);
  // (91, 6) is about 1.41 from (90, 5), the end of both a healthy line and the one starting at
  // NaN, so a finite snap has to be found in spite of the damaged neighbour.
  r = snapPoint(*app, {91, 6}, 4, true);
  EXPECT_TRUE(r.snapped);
  EXPECT_TRUE(std::isfinite(r.point.x) && std::isfinite(r.point.y));
  // No line feature or guide is within 4 of (41.4, 12.6); the nearest guide, x = 33.3, is 8.1
  // away. Only the grid could move the point, and with an unusable spacing it must come back bit
  // for bit, hence the exact comparison.
  for (const double spacing : {0.0, -5.0, kNaN, kInf}) {
    app->settings.gridSpacing = spacing;
    r = snapPoint(*app, {41.4, 12.6}, 4, true);
    EXPECT_FALSE(r.snapped) << spacing;
    EXPECT_EQ(r.point.x, 41.4);
  }
  // Selected objects are left out when asked.
  app->settings.gridSpacing = 5;
  // With the grid off, only the vertex (20, 80), about 1.41 away, can catch (21, 81), so the last
  // argument alone decides the two results below.
  app->settings.snapGrid = false;
  for (const DocObjectPtr& o : app->doc->objects) o->selected = true;
  EXPECT_FALSE(snapPoint(*app, {21, 81}, 4, true).snapped);
  EXPECT_TRUE(snapPoint(*app, {21, 81}, 4, false).snapped);
}

// Compares the crossings of random line pairs with an independent geometry library. All pairs go
// to the oracle in one run, and each usable one is then snapped in a document of its own.
TEST(Snap, CrossingsAgreeWithGeos) {
  constexpr const char* kOracle = R"(
import json, sys
from shapely.geometry import LineString
pairs = json.load(open(sys.argv[1]))
out = []
for a, b in pairs:
    x = LineString(a).intersection(LineString(b))
    out.append([x.x, x.y] if x.geom_type == "Point" else None)
print(json.dumps(out))
)";
  // The fixed seed repeats the same pairs on every run with a given standard library, so an index
  // printed by a failure can be looked up again.
  std::mt19937 rng(500);
  std::uniform_real_distribution<double> at(10, 90);
  nlohmann::json pairs;
  std::vector<std::array<Vec2, 4>> ends;
  for (int i = 0; i < 500; ++i) {
    std::array<Vec2, 4> e{
        {{at(rng), at(rng)}, {at(rng), at(rng)}, {at(rng), at(rng)}, {at(rng), at(rng)}}};
    ends.push_back(e);
    pairs.push_back({{{e[0].x, e[0].y}, {e[1].x, e[1].y}}, {{e[2].x, e[2].y}, {e[3].x, e[3].y}}});
  }
  const nlohmann::json truth = test::runCommandOracle(kOracle, pairs);
  int checked = 0;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    // The script answers null when the two lines do not meet in a single point, which leaves no
    // crossing to snap to.
    if (truth[i].is_null()) continue;
    const Vec2 x{truth[i][0].get<double>(), truth[i][1].get<double>()};
    const std::array<Vec2, 4>& e = ends[i];
    // Another candidate (a vertex, a middle, a bounds centre, the stock's points) near the
    // crossing would win: such pairs are left out.
    bool clear = true;
    const Vec2 others[] = {e[0],
                           e[1],
                           e[2],
                           e[3],
                           (e[0] + e[1]) / 2,
                           (e[2] + e[3]) / 2,
                           {(std::min(e[0].x, e[1].x) + std::max(e[0].x, e[1].x)) / 2,
                            (std::min(e[0].y, e[1].y) + std::max(e[0].y, e[1].y)) / 2},
                           {(std::min(e[2].x, e[3].x) + std::max(e[2].x, e[3].x)) / 2,
                            (std::min(e[2].y, e[3].y) + std::max(e[2].y, e[3].y)) / 2},
                           {50, 50}};
    // The pointer is placed about 0.36 from the crossing and the radius is 1. A candidate more
    // than 2 from the crossing is thus more than 1.6 from the pointer and out of reach.
    for (const Vec2& o : others) clear = clear && length(o - x) > 2;
    if (!clear) continue;
    // A new document per pair keeps earlier lines from adding vertices and crossings of their own.
    AppStateRef app = test::commandApp(100, 100);
    test::pickLine(*app, e[0], e[1]);
    test::pickLine(*app, e[2], e[3]);
    // The offset makes sure that handing the pointer straight back does not pass for a snap.
    const SnapResult r = snapPoint(*app, x + Vec2{0.3, -0.2}, 1, true);
    ASSERT_TRUE(r.snapped) << i;
    EXPECT_NEAR(r.point.x, x.x, 1e-9) << i;
    EXPECT_NEAR(r.point.y, x.y, 1e-9) << i;
    ++checked;
  }
  // Without this the test would also pass if the oracle or the filter above left nothing to check.
  EXPECT_GT(checked, 50);
}

// The direction from the last placed point is rounded to a multiple of 45 degrees and the point is
// projected onto it. From (10, 10), the pointer (31, 29) is off by (21, 19), about 42 degrees; on
// the 45 degree line that becomes (20, 20), giving (30, 30).
TEST(Snap, ShiftLocksAPolylineToFortyFiveDegreeLines) {
  AppStateRef app = snapScene();
  app->view.drawTool = dtPolyline;
  app->hover.drawPoints = {{10, 10}};
  struct Case {
    Vec2 raw, snapped;
    bool didSnap;
    Vec2 expected;
    double angleDegrees;
  };
  const Case cases[] = {
      {{30, 12}, {30, 12}, false, {30, 10}, 0},
      {{11, 40}, {11, 40}, false, {10, 40}, 90},
      {{31, 29}, {31, 29}, false, {30, 30}, 45},
      // A snapped feature point slides onto the locked direction.
      {{30, 13}, {28, 16}, true, {28, 10}, 0},
  };
  for (const Case& c : cases) {
    const Vec2 p = constrainDrawPoint(*app, c.raw, c.snapped, c.didSnap, true);
    EXPECT_NEAR(p.x, c.expected.x, 1e-9);
    EXPECT_NEAR(p.y, c.expected.y, 1e-9);
    EXPECT_TRUE(app->constraintGuide.shown);
    EXPECT_NEAR(app->constraintGuide.angle, c.angleDegrees * kPi / 180, 1e-12);
    EXPECT_EQ(app->constraintGuide.origin.x, 10);
  }
  // Without Shift the snapped point is returned as it is, and the guide left visible by the loop
  // above must go.
  const Vec2 free = constrainDrawPoint(*app, {30, 13}, {31, 14}, true, false);
  EXPECT_EQ(free.x, 31);
  EXPECT_FALSE(app->constraintGuide.shown);
  EXPECT_TRUE(drawingAwaitsPoint(*app));
  // Two points complete a measurement, so no further point is awaited and there is nothing to lock
  // from.
  app->view.drawTool = dtMeasure;
  app->hover.drawPoints = {{0, 0}, {5, 5}};
  EXPECT_FALSE(drawingAwaitsPoint(*app));
  EXPECT_FALSE(drawingAnchor(*app).found);
}

// Polygon and star lock from where the drag began, and only during a drag; polyline, arc and
// Bézier lock from the last placed point. A dimension with two points has no anchor left, and a
// rectangle has none even while it is dragged.
TEST(Snap, EachDrawingToolLocksFromItsOwnAnchor) {
  AppStateRef app = snapScene();
  app->pointer.dragStart = {7, 8};
  struct Case {
    DrawTool tool;
    std::uint8_t drag;
    std::vector<Vec2> placed;
    bool found;
    Vec2 anchor;
  };
  const Case cases[] = {
      {dtPolygon, dsToolDrag, {}, true, {7, 8}},
      {dtStar, 24, {}, true, {7, 8}},
      {dtStar, dsNone, {}, false, {}},
      {dtPolyline, dsNone, {{1, 1}, {2, 3}}, true, {2, 3}},
      {dtPolyline, dsNone, {}, false, {}},
      {dtArc, dsNone, {{4, 4}}, true, {4, 4}},
      {dtDimension, dsNone, {{4, 4}, {5, 5}}, false, {}},
      {dtBezier, dsNone, {{1, 1}, {6, 2}}, true, {6, 2}},
      {dtRectangle, dsToolDrag, {{1, 1}}, false, {}},
  };
  for (const Case& c : cases) {
    app->view.drawTool = c.tool;
    app->pointer.viewDrag = c.drag;
    app->hover.drawPoints = c.placed;
    const DrawingAnchor a = drawingAnchor(*app);
    EXPECT_EQ(a.found, c.found) << int(c.tool);
    if (c.found) {
      EXPECT_EQ(a.point.x, c.anchor.x) << int(c.tool);
    }
  }
  // Without an anchor Shift changes nothing and a drawing tool hides the guide; Pan does not.
  app->constraintGuide.shown = true;
  app->view.drawTool = dtPan;
  constrainDrawPoint(*app, {1, 1}, {1, 1}, false, true);
  EXPECT_TRUE(app->constraintGuide.shown);
  app->view.drawTool = dtRectangle;
  EXPECT_EQ(constrainDrawPoint(*app, {1, 1}, {2, 2}, true, true).x, 2);
  EXPECT_FALSE(app->constraintGuide.shown);
}

// Ctrl inverts the grid setting for one move, so steps apply when exactly one of the two is on.
// The displacement itself is rounded, not the final position: (7.3, 2.4) on a 5 mm grid becomes
// (5, 0).
TEST(Snap, CtrlTogglesGridStepsOfAMove) {
  AppStateRef app = snapScene();
  struct Case {
    bool snapGrid, ctrl;
    Vec2 expected;
  };
  for (const Case c : {Case{true, true, {7.3, 2.4}}, Case{false, true, {5, 0}},
                       Case{true, false, {5, 0}}, Case{false, false, {7.3, 2.4}}}) {
    app->settings.snapGrid = c.snapGrid;
    const Vec2 d = constrainMove(*app, {7.3, 2.4}, false, c.ctrl, {0, 0}, 0, true);
    EXPECT_NEAR(d.x, c.expected.x, 1e-12);
    EXPECT_NEAR(d.y, c.expected.y, 1e-12);
  }
  // The loop ended with the grid off, so only Shift acts here: (7.3, 2.4) points about 18 degrees
  // up, which rounds to the horizontal. The guide takes the height passed in, 18.
  const Vec2 locked = constrainMove(*app, {7.3, 2.4}, true, false, {1, 2}, 18, true);
  EXPECT_NEAR(locked.y, 0, 1e-12);
  EXPECT_TRUE(app->constraintGuide.shown);
  EXPECT_EQ(app->constraintGuide.z, 18);
}

}  // namespace
}  // namespace torlen
