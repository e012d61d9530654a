// Oracle: the analytic ridge of a symmetric section; shapely's buffer of the drive with mitre or
// round joins for the covered area.
#include <gtest/gtest.h>

#include <cmath>

#include "base/constants.h"
#include "relief/builders/builder_fixtures.h"
#include "relief/builders/builders_steps.h"

namespace torlen {
namespace {

// An arch of radius 5 over (0, 0) .. (10, 0), and its height at fraction f of its width.
Path extrudeArch() {
  // A bulge of -1 is a half circle run clockwise, so going from (0, 0) to (10, 0) it passes over
  // the top and peaks at (5, 5). A positive bulge would hang the arch below the line.
  Path p = newPath(false);
  addVertex(p, {0, 0});
  arcTo(p, {10, 0}, -1.0);
  return p;
}
double extrudeArchAt(double f) {
  // x is the offset from the middle of the arch: f = 0.5 gives height 5, f = 0.8 gives x = 3 and
  // height 4. The clamp below keeps the root real when rounding puts x just past 5.
  const double x = f * 10 - 5;
  return std::sqrt(std::max(0.0, 25 - x * x));
}

double coveredArea(const Component& c) {
  double n = 0;
  for (std::uint8_t m : c.mask) n += m != 0 ? 1 : 0;
  return n * c.field->cell * c.field->cell;
}

// The distance from p to the polyline.
double extrudeDistance(const Polyline& line, Vec2 p) {
  // Stays infinite for a line of fewer than two points. The closing edge of a ring is not
  // measured, so pass open drives only.
  double best = kInf;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    best = std::min(best, distToSegment(line[i], line[i + 1], p));
  }
  return best;
}

TEST(ExtrudeComponent, SymmetricSectionMakesARidgeWithRoundEnds) {
  const double cell = 0.25;
  const ReliefRef r = test::builderRelief(cell);
  const Polyline drive = {{0, 0}, {30, 0}};
  const ComponentRef c =
      newExtrudeComponent(*r, test::builderPolyline(drive, false), extrudeArch(), {}, "Bead");
  std::size_t checked = 0;
  for (std::int64_t j = 0; j < c->field->h; ++j) {
    for (std::int64_t i = 0; i < c->field->w; ++i) {
      const Vec2 q = test::fieldCellCentre(*c, i, j);
      const double d = extrudeDistance(drive, q);
      const bool covered = test::fieldMaskAt(*c, i, j) != 0;
      if (d > 5 + cell) {
        EXPECT_FALSE(covered) << q.x << " " << q.y;
      }
      // Cells from 4.9 to 5 + cell away are checked for neither cover nor height: the rim passes
      // through them and the arch is close to vertical there.
      if (d > 4.9) continue;
      ASSERT_TRUE(covered) << q.x << " " << q.y;
      // The section turned about each end point beyond the drive's ends.
      const double want = extrudeArchAt(0.5 + d / 10);
      // Slope of the arch at distance d. An error in position turns into a height error in
      // proportion to it, so the tolerance grows from 0.022 on the ridge to about 0.08 at d = 4.9.
      const double slope = d / std::sqrt(std::max(1e-6, 25 - d * d));
      EXPECT_NEAR(test::fieldHeightAt(*c, i, j), want, 0.012 * (1 + slope) + 0.01)
          << q.x << " " << q.y;
      ++checked;
    }
  }
  // The region within 4.9 of the drive is 30 x 9.8 plus a disc, about 369 mm² or 5900 cells, so a
  // field that holds only a small part of the band fails here.
  EXPECT_GT(checked, 2500u);
}

TEST(ExtrudeComponent, LowSideOnTheLeftAndReversalMirrors) {
  const double cell = 0.25;
  const ReliefRef r = test::builderRelief(cell);
  // Its peak lies at a fifth of its width: on the left of the drive, 3 mm from it.
  const Path section = test::builderPolyline({{0, 0}, {2, 4}, {10, 0}}, false);
  const Path forward = test::builderPolyline({{0, 0}, {20, 0}}, false);
  const Path backward = test::builderPolyline({{20, 0}, {0, 0}}, false);
  ExtrudeOptions o;
  o.sharpCorners = false;
  const ComponentRef a = newExtrudeComponent(*r, forward, section, o, "a");
  const ComponentRef b = newExtrudeComponent(*r, backward, section, o, "b");
  // The loops below index both fields with a's size, so the sizes must agree first.
  ASSERT_EQ(a->field->w, b->field->w);
  ASSERT_EQ(a->field->h, b->field->h);
  // Cell centres lie symmetric about y = 0.
  EXPECT_EQ(a->field->oy + static_cast<double>(a->field->h) * cell, -a->field->oy);
  const std::int64_t w = a->field->w;
  const std::int64_t h = a->field->h;
  for (std::int64_t j = 0; j < h; ++j) {
    for (std::int64_t i = 0; i < w; ++i) {
      // Reversing the drive swaps its left and right, which mirrors the field about y = 0: row j
      // of one is row h - 1 - j of the other.
      EXPECT_EQ(test::fieldMaskAt(*a, i, j), test::fieldMaskAt(*b, i, h - 1 - j));
      EXPECT_NEAR(test::fieldHeightAt(*a, i, j), test::fieldHeightAt(*b, i, h - 1 - j), 1e-5);
    }
  }
  const auto rowOf = [&](double y) {
    return static_cast<std::int64_t>(std::floor((y - a->field->oy) / cell));
  };
  // Halfway along the drive, more than the half width of 5 from either end, so the round ends have
  // no part in these heights.
  const auto col = static_cast<std::int64_t>(std::floor((10.125 - a->field->ox) / cell));
  // y = 2.875 is 5 - 2.875 = 2.125 from the section's start, just past the peak at 2, giving 3.94.
  // On the right, y = -2.875 is 7.875 from the start, giving 1.06.
  EXPECT_NEAR(test::fieldHeightAt(*a, col, rowOf(2.875)), 4 * (1 - 0.125 / 8), 0.02);
  EXPECT_NEAR(test::fieldHeightAt(*a, col, rowOf(-2.875)), 4 * (5 - 2.875) / 8, 0.02);
}

constexpr const char* kBufferOracle = R"(
import sys, json
from shapely.geometry import LinearRing
c = json.load(open(sys.argv[1]))
band = LinearRing(c['ring']).buffer(c['half'], join_style=2 if c['sharp'] else 1, mitre_limit=5.0)
length = band.exterior.length + sum(i.length for i in band.interiors)
print(json.dumps({'area': band.area, 'length': length}))
)";

TEST(ExtrudeComponent, ClosedSquareCoversTheBufferOfItsJoins) {
  const double cell = 0.25;
  const ReliefRef r = test::builderRelief(cell, {-20, -20});
  const Polyline square = {{-8, -8}, {8, -8}, {8, 8}, {-8, 8}};
  for (bool sharp : {true, false}) {
    ExtrudeOptions o;
    o.sharpCorners = sharp;
    const ComponentRef c =
        newExtrudeComponent(*r, test::builderPolyline(square, true), extrudeArch(), o, "Frame");
    const nlohmann::json want = test::runBuilderOracle(
        kBufferOracle, {{"ring", test::pointsJson(square)}, {"half", 5}, {"sharp", sharp}});
    // The tolerance is one cell width along the whole outline, inner hole included. For mitred
    // joins the area is 26² - 6² = 640 mm² and the outline 104 + 24 = 128 mm, which allows 32 mm².
    EXPECT_NEAR(coveredArea(*c), want["area"].get<double>(), want["length"].get<double>() * cell)
        << sharp;
    // The section meets itself on the diagonals.
    const auto at = [&](double x, double y) {
      return test::fieldHeightAt(*c,
                                 static_cast<std::int64_t>(std::floor((x - c->field->ox) / cell)),
                                 static_cast<std::int64_t>(std::floor((y - c->field->oy) / cell)));
    };
    // The two points mirror each other across the diagonal through the corner (8, 8), so both
    // joins must give them equal heights.
    EXPECT_NEAR(at(10.125, 11.375), at(11.375, 10.125), 1e-5);
    if (sharp) {
      EXPECT_NEAR(at(11.375, 10.125), at(11.375, 0.125), 1e-5);  // mitred: as on the side
      EXPECT_GT(at(12.375, 12.375), 0);
    } else {
      EXPECT_EQ(at(12.375, 12.375), 0);  // round: 6.2 mm from the corner
    }
  }
}

TEST(ExtrudeComponent, ASharpSpikeGrowsNoMitre) {
  const double cell = 0.25;
  const ReliefRef r = test::builderRelief(cell, {-10, -10});
  // The turn is the change of direction, so 170 degrees nearly doubles back. A full mitre there
  // would reach 5 / cos(85°), about 57 mm from the corner; at 90 degrees it reaches 5 * sqrt(2),
  // about 7.07 mm.
  for (double turn : {170.0, 90.0}) {
    const double a = turn * kPi / 180;
    const Polyline drive = {{0, 0}, {20, 0}, {20 + 20 * std::cos(a), 20 * std::sin(a)}};
    const ComponentRef c =
        newExtrudeComponent(*r, test::builderPolyline(drive, false), extrudeArch(), {}, "Spike");
    double farthest = 0;
    for (std::int64_t j = 0; j < c->field->h; ++j) {
      for (std::int64_t i = 0; i < c->field->w; ++i) {
        if (test::fieldMaskAt(*c, i, j) == 0) continue;
        farthest = std::max(farthest, extrudeDistance(drive, test::fieldCellCentre(*c, i, j)));
      }
    }
    if (turn == 170) {
      EXPECT_LE(farthest, 5 + cell) << turn;
    } else {
      EXPECT_GT(farthest, 5 * std::sqrt(2.0) - cell) << turn;  // the mitred corner
    }
  }
}

TEST(ExtrudeComponent, CornerWedgesAreSquaresAtRightAngles) {
  const RailIndex rail = newRailIndex({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, true, 1, false);
  const PolygonSet wedges = cornerWedges(rail, 2);
  ASSERT_EQ(wedges.size(), 4u);
  for (const Polyline& w : wedges) {
    EXPECT_TRUE(isCounterClockwise(w));
    // At a right angle the gap between the two sides' outer edges is a square with the half width
    // as its side: 2 x 2 = 4.
    EXPECT_NEAR(polygonArea(w), 4, 1e-12);
  }
  // The first corner's wedge lies beyond (0, 0), on the outer side.
  for (const Vec2& p : wedges[0]) {
    EXPECT_LE(p.x, 1e-12);
    EXPECT_LE(p.y, 1e-12);
  }
}

TEST(ExtrudeComponent, EdgeCellsBaseParamsAndTheEmptyField) {
  const double cell = 0.5;
  const ReliefRef r = test::builderRelief(cell);
  r->nextId = 3;
  ExtrudeOptions o;
  o.baseHeight = 0.75;
  const Polyline drive = {{1, 1}, {11, 1}};
  const Path tent = test::builderPolyline({{0, 0}, {5, 1}, {10, 0}}, false);
  const ComponentRef c =
      newExtrudeComponent(*r, test::builderPolyline(drive, false), tent, o, "Extrude 3");
  EXPECT_EQ(c->id, 3);
  EXPECT_EQ(c->kind, "extrude");
  // The base is already in the field's heights, which start at 0.75 below, so the component's own
  // base stays 0.
  EXPECT_EQ(c->baseHeight, 0);
  for (std::int64_t j = 0; j < c->field->h; ++j) {
    for (std::int64_t i = 0; i < c->field->w; ++i) {
      if (test::fieldMaskAt(*c, i, j) == 0) continue;
      const double d = extrudeDistance(drive, test::fieldCellCentre(*c, i, j));
      EXPECT_LE(d, 5 + cell);
      // Cells whose centre lies up to one cell outside the band may be covered too; they take the
      // height of the section's end, 0 plus the base.
      if (d >= 5) {
        EXPECT_NEAR(test::fieldHeightAt(*c, i, j), 0.75, 0.005);  // the section's end value
      }
      EXPECT_GE(test::fieldHeightAt(*c, i, j), 0.75f);
    }
  }
  std::vector<std::string> keys;
  for (const auto& [key, value] : c->params.get().items()) keys.push_back(key);
  // The order of the keys is compared too, and it is not alphabetical.
  EXPECT_EQ(keys, (std::vector<std::string>{"sharpCorners", "baseHeight", "drive", "section"}));

  // Two inputs that sweep no area: a section without width, then a drive of a single point. Each
  // still yields a component with a field of one uncovered cell.
  const Path upright = test::builderPolyline({{1, 0}, {1, 4}}, false);
  const Path dot = test::builderPolyline({{3, 3}}, false);
  for (const auto& [d, s] :
       {std::pair{test::builderPolyline(drive, false), upright}, std::pair{dot, extrudeArch()}}) {
    const ComponentRef empty = newExtrudeComponent(*r, d, s, o, "Empty");
    EXPECT_EQ(empty->field->w * empty->field->h, 1);
    EXPECT_EQ(empty->mask, std::vector<std::uint8_t>{0});
    EXPECT_EQ(empty->cellX, 0);
  }
  // Starting from 3, each of the three components drew an id, the two empty ones included.
  EXPECT_EQ(r->nextId, 6);
}

}  // namespace
}  // namespace torlen
