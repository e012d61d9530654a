// Oracle: shapely's orient for the bottom side's tab outlines, which must stay anticlockwise.
#include <gtest/gtest.h>

#include <cmath>

#include "base/constants.h"
#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "document/stock.h"

namespace torlen {
namespace {

// Checks how a model tab's direction, size, height range and regions follow from its own fields,
// the document's defaults and the stock. tabAt sets only position and direction, leaving other
// fields at their defaults so each test states what it overrides. Direction feeds the distance to
// the stock edge, which bounds the length, and those together shape the regions. Expected values
// are worked out by hand for single tabs, while bottom-side regions are compared with the mirrored
// top ones and checked for winding by shapely.
ModelTab tabAt(double x, double y, double dx, double dy) {
  ModelTab t;
  t.x = x;
  t.y = y;
  t.dx = dx;
  t.dy = dy;
  return t;
}

TEST(ModelTabGeometry, DirectionWidthAndLength) {
  AppStateRef app = test::commandApp(300, 200);
  app->doc->tabWidth = 8;
  app->doc->tabThickness = 3;
  ModelTab turned = tabAt(0, 0, 3, 0);
  turned.angle = 90;
  // The direction is brought to unit length and then turned anticlockwise by the tab's angle: (3,
  // 0) at 90 degrees gives (0, 1).
  const Vec2 d = modelTabDirection(turned);
  EXPECT_NEAR(d.x, 0, 1e-12);
  EXPECT_NEAR(d.y, 1, 1e-12);
  // A vector this short has no dependable direction and yields zero instead of a normalised one.
  EXPECT_EQ(modelTabDirection(tabAt(0, 0, 1e-10, 0)), (Vec2{0, 0}));
  // The tab has no width or thickness of its own yet, so the document's 8 and 3 apply; once set,
  // its own values win.
  EXPECT_DOUBLE_EQ(modelTabWidth(*app, turned), 8);
  EXPECT_DOUBLE_EQ(modelTabThickness(*app, turned), 3);
  turned.width = 5;
  turned.thickness = 2;
  EXPECT_DOUBLE_EQ(modelTabWidth(*app, turned), 5);
  EXPECT_DOUBLE_EQ(modelTabThickness(*app, turned), 2);

  struct Case {
    ModelTab tab;
    double edge, length;
  };
  ModelTab still = tabAt(100, 100, 0, 0);
  // A length of 2 does not hold here: the result is half the 8 mm width, 4. The zero direction
  // never meets an edge, so that distance is infinite.
  still.length = 2;
  ModelTab set = tabAt(100, 100, 0, -1);
  set.length = 30;
  const Case cases[] = {
      {tabAt(290, 100, 1, 0), 10, 10},       // no model: the free run reaches the limit
      {tabAt(310, 100, 1, 0), 0, 0},         // outside the stock, going out
      {tabAt(100, 50, -3, -4), 62.5, 62.5},  // the nearer edge is y = 0 at (62.5, 0)
      {still, kInf, 4},                      // half the width
      {set, 100, 30},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(distanceToStockEdge(*app, {c.tab.x, c.tab.y}, {c.tab.dx, c.tab.dy}), c.edge)
        << c.tab.x << "," << c.tab.y;
    EXPECT_NEAR(modelTabLength(*app, c.tab), c.length, 1e-12) << c.tab.x << "," << c.tab.y;
  }
}

TEST(ModelTabGeometry, ZRangeStandsOnTheBottomOrMeetsTheOtherSide) {
  AppStateRef app = test::commandApp(300, 200, rsLow, 18);
  ModelTab tab = tabAt(50, 50, 1, 0);
  tab.thickness = 3;
  // With zero on the material surface the bed is at -18, so a 3 mm tab fills -18 to -15. With zero
  // on the bed the same tab is 0 to 3.
  EXPECT_EQ(modelTabZRange(*app, tab, 0, true), (std::pair<double, double>{-18, -15}));
  app->doc->job.zZero = zzMachineBed;
  EXPECT_EQ(modelTabZRange(*app, tab, 0, false), (std::pair<double, double>{0, 3}));
  app->doc->job.zZero = zzMaterialSurface;
  tab.hasTop = true;
  tab.top = 5;
  EXPECT_DOUBLE_EQ(modelTabDepth(*app, tab), 5);
  tab.hasTop = false;

  app->doc->job.doubleSided = true;
  // The live relief must exist before a leaf can be put on it.
  syncRelief(*app);
  test::commandLeaf(*app->relief, 10, 10, 4, 4, 10);  // top of the top side's model: 10 + 1.5
  EXPECT_DOUBLE_EQ(modelTabDepth(*app, tab), 11.5 - 1.5);
  // The tab's top is at depth 10 and its underside at 13, half its thickness either side of 11.5.
  // Seen from the bottom of 18 mm stock these become 18 - 10 = 8 and 18 - 13 = 5.
  EXPECT_EQ(modelTabZRange(*app, tab, 0, true), (std::pair<double, double>{-13, -10}));
  EXPECT_EQ(modelTabZRange(*app, tab, 1, true), (std::pair<double, double>{-8, -5}));
}

// orient returns the ring anticlockwise, and the exact comparison with zero tolerance then holds
// only for a ring that already was.
constexpr const char* kOrientOracle = R"(
import sys, json
from shapely.geometry import Polygon
from shapely.geometry.polygon import orient
rings = json.load(open(sys.argv[1]))
print(json.dumps([orient(Polygon(r), 1.0).equals_exact(Polygon(r), 0) for r in rings]))
)";

TEST(ModelTabGeometry, BottomSideRegionsAreTheTopOnesMirroredAndAnticlockwise) {
  AppStateRef app = test::commandApp(300, 200);
  app->doc->job.doubleSided = true;
  for (const bool flipX : {false, true}) {
    app->doc->job.flipHorizontal = flipX;
    app->doc->modelTabs = {tabAt(290, 60, 1, 0.2), tabAt(40, 150, -0.3, 1), tabAt(5, 5, 1, 1)};
    app->doc->modelTabs[0].inward = 2;
    // This tab is on another sheet, so asking for sheet 0 must give two regions out of three tabs.
    app->doc->modelTabs[2].sheet = 1;
    const std::vector<ModelTabRegion> top = modelTabRegions(*app, 0, 0, true);
    const std::vector<ModelTabRegion> bottom = modelTabRegions(*app, 1, 0, true);
    ASSERT_EQ(top.size(), 2u);
    ASSERT_EQ(bottom.size(), 2u);
    const Affine2 flip = flipSideTransform(app->doc->job);
    nlohmann::json rings = nlohmann::json::array();
    for (std::size_t i = 0; i < top.size(); ++i) {
      ASSERT_EQ(top[i].outline.size(), 4u);
      ASSERT_EQ(bottom[i].outline.size(), 4u);
      for (std::size_t k = 0; k < 4; ++k) {
        // A reflection turns an anticlockwise ring clockwise. The bottom side therefore runs its
        // corners backwards, matching corner k with the mirrored top corner 3 - k.
        const Vec2 m = applyAffine(flip, top[i].outline[3 - k]);
        EXPECT_NEAR(bottom[i].outline[k].x, m.x, 1e-9);
        EXPECT_NEAR(bottom[i].outline[k].y, m.y, 1e-9);
      }
      for (const Polyline* r : {&top[i].outline, &bottom[i].outline, &bottom[i].endStrip}) {
        nlohmann::json ring = nlohmann::json::array();
        for (const Vec2& p : *r) ring.push_back({p.x, p.y});
        rings.push_back(ring);
      }
    }
    EXPECT_EQ(test::runCommandOracle(kOrientOracle, rings),
              nlohmann::json(std::vector<bool>(rings.size(), true)));

    // The first tab reaches the stock edge at x = 300: 10 mm along its direction's x.
    const ModelTab& first = app->doc->modelTabs[0];
    const Vec2 u = modelTabDirection(first);
    const double l = modelTabLength(*app, first);
    // The direction (1, 0.2) has a unit x part of about 0.981, so covering 10 mm in x takes about
    // 10.2 mm. The inward 2 set above is not part of this length.
    EXPECT_NEAR(l, 10 / u.x, 1e-9);
    const Vec2 end = Vec2{290, 60} + l * u;
    double nearest = kInf;
    for (const Vec2& p : top[0].endStrip) nearest = std::min(nearest, length(p - end));
    EXPECT_NEAR(nearest, 4, 1e-9);  // half the default width from the tab's end
    EXPECT_DOUBLE_EQ(top[0].top, modelTabZRange(*app, first, 0, true).second);
  }
}

}  // namespace
}  // namespace torlen
