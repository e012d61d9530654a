// Oracle: scipy's ndimage.distance_transform_edt on the coverage that shapely tests at the cell
// centres, shapely's distances to the outline and its areas and perimeters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/constants.h"
#include "relief/builders/builder_fixtures.h"
#include "relief/builders/builders_steps.h"
#include "support/error_text.h"

namespace torlen {
namespace {

// Rings are joined by symmetric difference, so an area covered twice counts as outside, as with a
// ring inside another. The grid part runs only when the input holds nx. Its arrays go row by row
// with x fastest, the order in which the tests index them. The transform's result is in cells,
// while the distance to the outline is in the units of the rings. Arrays travel as the hex of
// their raw bytes, so no digits are lost in decimal text.
constexpr const char* kShapeOracle = R"(
import sys, json, functools, numpy as np
from shapely.geometry import Point, Polygon
from shapely import vectorized
from scipy import ndimage
c = json.load(open(sys.argv[1]))
geom = functools.reduce(lambda a, b: a.symmetric_difference(b), [Polygon(r) for r in c['rings']])
out = {'area': geom.area, 'perimeter': geom.length}
if 'nx' in c:
    nx, ny, cell = c['nx'], c['ny'], c['cell']
    xs = c['ox'] + (np.arange(nx) + 0.5) * cell
    ys = c['oy'] + (np.arange(ny) + 0.5) * cell
    X, Y = np.meshgrid(xs, ys)
    inside = vectorized.contains(geom, X, Y)
    edt = ndimage.distance_transform_edt(inside)
    edge = geom.boundary
    boundary = np.array([[edge.distance(Point(x, y)) for x in xs] for y in ys])
    out['inside'] = inside.astype(np.uint8).tobytes().hex()
    out['edt'] = edt.tobytes().hex()
    out['boundary'] = boundary.tobytes().hex()
print(json.dumps(out))
)";

// With a null grid the input has no nx, so the script returns just the area and the perimeter, and
// cell goes unused.
nlohmann::json shapeOracle(const PolygonSet& rings, const ShapeDistances* grid, double cell) {
  nlohmann::json input{{"rings", nlohmann::json::array()}};
  for (const Polyline& r : rings) input["rings"].push_back(test::pointsJson(r));
  if (grid) {
    input["nx"] = grid->window.w;
    input["ny"] = grid->window.h;
    input["cell"] = cell;
    // The window's origin is its corner, not a cell centre; the script adds the half cell itself.
    input["ox"] = grid->window.origin.x;
    input["oy"] = grid->window.origin.y;
  }
  return test::runBuilderOracle(kShapeOracle, input);
}

// A star with a square hole, vertices off the cell lattice.
std::vector<Path> starWithHole() {
  std::vector<Vec2> star;
  // Ten corners 36 degrees apart alternate between the radii 9.3 and 4.1, starting straight up: i
  // = 0 gives (0.13, 9.37).
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 == 0 ? 9.3 : 4.1;
    const double a = kPi / 2 + i * kPi / 5;
    star.push_back({0.13 + r * std::cos(a), 0.07 + r * std::sin(a)});
  }
  // Both rings run anticlockwise, so the hole must come from their overlap and not from opposite
  // directions.
  return {
      test::builderPolyline(star, true),
      test::builderPolyline({{-1.31, -1.17}, {1.29, -1.17}, {1.29, 1.43}, {-1.31, 1.43}}, true)};
}

TEST(ShapeDistances, MatchTheDistanceTransformAndTheOutline) {
  const double cell = 0.25;
  const ReliefRef r = test::builderRelief(cell, {-0.4, 0.3});
  const std::vector<Path> paths = starWithHole();
  // The code and the oracle get the same polygons, so a mismatch cannot come from how the paths
  // were turned into rings.
  const PolygonSet polygons = pathsToPolygons(paths, 0.5 * cell);
  const ShapeDistances s = shapeCellDistances(*r, polygons);
  const nlohmann::json want = shapeOracle(polygons, &s, cell);
  const auto inside = test::fromHex<std::uint8_t>(want["inside"]);
  const auto edt = test::fromHex<double>(want["edt"]);
  const auto boundary = test::fromHex<double>(want["boundary"]);
  // The loop indexes both arrays with one counter, so a size mismatch has to stop the test here.
  ASSERT_EQ(inside.size(), s.inside.size());
  std::size_t band = 0;
  for (std::size_t i = 0; i < inside.size(); ++i) {
    ASSERT_EQ(s.inside[i], inside[i]) << i;
    if (inside[i] == 0) continue;
    // Up to three cells deep the distance must be the true one to the outline. Deeper cells carry
    // the transform's distance between centres: an edt of 4 at a cell of 0.25 means 1.0, within
    // one part in a million.
    if (edt[i] <= 3) {
      ++band;
      EXPECT_NEAR(s.distance[i], boundary[i], 1e-9) << i;
    } else {
      EXPECT_NEAR(s.distance[i], edt[i] * cell, 1e-6 * edt[i] * cell) << i;
    }
  }
  // Without enough cells in the exact band, the stricter of the two checks could pass without
  // testing anything.
  EXPECT_GT(band, 100u);
}

TEST(ShapeComponent, RoundDomesPeakAtTheirHeight) {
  const double cell = 0.5;
  for (double radius : {5.0, 20.0, 50.0}) {
    for (double angle : {10.0, 45.0, 80.0}) {
      const ReliefRef r = test::builderRelief(cell);
      ShapeParams p;
      p.angle = angle;
      // Centred on a cell centre.
      const std::vector<Path> paths = {test::builderCircle({10.25, 10.25}, radius)};
      const ComponentRef c = createShapeComponent(*r, paths, p, "Dome");
      const double peak = *std::max_element(c->field->data.begin(), c->field->data.end());
      // A circular cap over radius R that leaves its edge at angle a rises to R * tan(a / 2), and
      // angle * kPi / 360 is that half angle in radians. Radius 20 at 45 degrees gives 20 *
      // tan(22.5 degrees), about 8.28.
      EXPECT_NEAR(peak, radius * std::tan(angle * kPi / 360), cell / 2) << radius << " " << angle;
    }
  }
}

TEST(ShapeComponent, AngledRoofsWithTheirHeightLimits) {
  const double cell = 0.5;
  // Edges midway between cell centres: the first centre outside lies half a cell beyond them.
  const std::vector<Path> paths = {
      test::builderPolyline({{0, 0}, {20, 0}, {20, 40}, {0, 40}}, true)};
  // Limit 0 ignores the height, 1 cuts the roof off at it and 2 scales the whole roof to it, which
  // halves the slope when a ridge of 10 has to become 5. The last case has a cut at 50, above the
  // ridge, so it changes nothing.
  struct Case {
    std::uint8_t limit;
    double height;
    double ridge;
    double slope;  // height per mm inwards
  };
  for (const Case& k :
       {Case{0, 5, 10, 1}, Case{1, 5, 5, 1}, Case{2, 5, 5, 0.5}, Case{1, 50, 10, 1}}) {
    const ReliefRef r = test::builderRelief(cell);
    ShapeParams p;
    // Profile 2 rises in a straight line from the edge, at the default 45 degrees by 1 mm per mm.
    // The ridge is exactly 10 because the centre at x = 9.75 measures to the outside centre at
    // -0.25.
    p.profile = 2;
    p.heightLimit = k.limit;
    p.height = k.height;
    const ComponentRef c = createShapeComponent(*r, paths, p, "Roof");
    const float peak = *std::max_element(c->field->data.begin(), c->field->data.end());
    EXPECT_NEAR(peak, k.ridge, 1e-5) << int(k.limit);
    // Along the middle row, from the cell 3.25 mm in from the left edge: past the exact band,
    // the transform measures to the first centre outside, 3.5 mm away.
    const auto row = static_cast<std::int64_t>(std::floor((20.25 - c->field->oy) / cell));
    // The row at y = 20.25 is far from the short ends at 0 and 40, so the left edge is the nearest
    // one for the cells read here.
    const auto col = static_cast<std::int64_t>(std::floor((3.25 - c->field->ox) / cell));
    EXPECT_NEAR(test::fieldCellCentre(*c, col, row).x, 3.25, 1e-12);
    EXPECT_NEAR(test::fieldHeightAt(*c, col, row), k.slope * 3.5, 1e-5);
    // Two cells further in, at 4.25 mm, the transform measures 4.5. That is still below the cut at
    // 5, so the slope shows unclipped in the limited case too.
    EXPECT_NEAR(test::fieldHeightAt(*c, col + 2, row) - test::fieldHeightAt(*c, col, row),
                k.slope * 2 * cell, 1e-5);
    // Within three cells of the edge the distance is exact: 0.75 mm in.
    EXPECT_NEAR(test::fieldHeightAt(*c, col - 5, row), k.slope * 0.75, 1e-5);
  }
}

TEST(ShapeComponent, FlatCoverageAreaAndHoles) {
  const double cell = 0.2;
  const ReliefRef r = test::builderRelief(cell);
  ShapeParams p;
  p.profile = 0;
  p.height = 1.5;
  p.heightLimit = 2;  // ignored by the flat profile
  const std::vector<Path> paths = starWithHole();
  const ComponentRef c = createShapeComponent(*r, paths, p, "Plateau");
  double weights = 0;
  for (std::size_t i = 0; i < c->mask.size(); ++i) {
    const double w = maskByteWeight(c->mask[i]);
    weights += w;
    // The height is weighted by the same coverage byte as the mask, so a cell half covered by the
    // plateau would stand at half of 1.5.
    EXPECT_FLOAT_EQ(c->field->data[i], static_cast<float>(1.5 * w));
  }
  const nlohmann::json want = shapeOracle(pathsToPolygons(paths, 0.1), nullptr, cell);
  // Summed weights times the cell area approximate the enclosed area. The error may grow with the
  // outline's length, by 5% of a cell's width per unit of it, since partly covered cells lie along
  // the outline.
  EXPECT_NEAR(weights * cell * cell, want["area"].get<double>(),
              want["perimeter"].get<double>() * 0.05 * cell);

  // A letter O keeps its counter, and the dome rises from both edges.
  const std::vector<Path> o = {test::builderCircle({0.1, 0.1}, 6),
                               test::builderCircle({0.1, 0.1}, 3)};
  // The defaults are the round profile at 45 degrees, as the ProfileHeights test checks.
  ShapeParams round;
  const ComponentRef ring = createShapeComponent(*r, o, round, "O");
  const auto cellAt = [&](Vec2 w) {
    return std::pair{static_cast<std::int64_t>(std::floor((w.x - ring->field->ox) / cell)),
                     static_cast<std::int64_t>(std::floor((w.y - ring->field->oy) / cell))};
  };
  const auto [ci, cj] = cellAt({0.1, 0.1});
  EXPECT_EQ(test::fieldMaskAt(*ring, ci, cj), 0);
  EXPECT_EQ(test::fieldHeightAt(*ring, ci, cj), 0);
  const auto [mi, mj] = cellAt({4.6, 0.1});  // midway across the ring
  // The ring is 3 wide, so its deepest point is 1.5 from both edges, at 4.5 from the centre. The
  // dome there is 1.5 * tan(22.5 degrees), about 0.62.
  EXPECT_NEAR(test::fieldHeightAt(*ring, mi, mj), 1.5 * std::tan(kPi / 8), cell / 2);
}

TEST(ShapeComponent, BaseIdsPlacementAndParams) {
  const double cell = 0.5;
  const ReliefRef r = test::builderRelief(cell, {-3, 2});
  r->nextId = 41;
  const std::vector<Path> paths = {
      test::builderPolyline({{1.1, 3.3}, {6.1, 3.3}, {6.1, 7.3}, {1.1, 7.3}}, true)};
  ShapeParams p;
  p.profile = 0;
  p.height = 1;
  p.baseHeight = 2;
  const ComponentRef c = createShapeComponent(*r, paths, p, "Shape 41");
  EXPECT_EQ(c->id, 41);
  EXPECT_EQ(r->nextId, 42);
  EXPECT_EQ(c->kind, "shape");
  EXPECT_EQ(c->name, "Shape 41");
  EXPECT_TRUE(c->visible);
  EXPECT_EQ(c->mode, cmAdd);
  EXPECT_EQ(c->zScale, 1);
  EXPECT_EQ(c->baseHeight, 2);
  // Two cells beyond the box: floor((1.1 - 1 - (-3)) / 0.5) = 6, floor((3.3 - 1 - 2) / 0.5) = 0.
  EXPECT_EQ(c->cellX, 6);
  EXPECT_EQ(c->cellY, 0);
  test::expectFieldOnLattice(*c, {-3, 2}, cell);
  for (std::size_t i = 0; i < c->mask.size(); ++i) {
    const double w = maskByteWeight(c->mask[i]);
    // The base is part of the stored heights and is weighted along with the shape: (2 + 1) * w.
    EXPECT_FLOAT_EQ(c->field->data[i], static_cast<float>(3 * w));
  }
  const std::string params = c->params.get().dump();
  // The text is compared instead of parsed values, which pins the order of the keys and whether a
  // number is written as an integer or with a decimal point.
  EXPECT_EQ(params.substr(0, params.find("\"paths\"")),
            "{\"profile\":0,\"angle\":45.0,\"baseHeight\":2.0,\"heightLimit\":0,\"height\":1.0,");
  EXPECT_EQ(c->params.get()["paths"].size(), 1u);

  // A negative base is stored as 0 on the component but still lowers the surface: 1 + (-1) = 0.
  // Were it clamped in the heights as well, the maximum would be 1.
  p.baseHeight = -1;
  const ComponentRef lowered = createShapeComponent(*r, paths, p, "Shape 42");
  EXPECT_EQ(lowered->id, 42);
  EXPECT_EQ(lowered->baseHeight, 0);
  EXPECT_FLOAT_EQ(*std::max_element(lowered->field->data.begin(), lowered->field->data.end()), 0);

  // Nothing enclosed: the empty one-cell field.
  const std::vector<Path> open = {test::builderPolyline({{0, 0}, {5, 0}}, false)};
  const ComponentRef empty = createShapeComponent(*r, open, p, "Nothing");
  EXPECT_EQ(empty->field->w * empty->field->h, 1);
  EXPECT_EQ(empty->mask, std::vector<std::uint8_t>{0});
  // The empty field sits at the relief's own origin, not at the open path's.
  EXPECT_EQ(empty->field->ox, -3);
  EXPECT_EQ(empty->field->oy, 2);
}

TEST(ShapeComponent, ProfileHeights) {
  ShapeParams p;
  EXPECT_EQ(p.profile, 1);
  EXPECT_EQ(p.angle, 45);
  EXPECT_EQ(p.height, 5);
  p.height = 9;
  // Setting up the parameters puts the height back to its default, whatever it was before.
  initShapeParams(p);
  EXPECT_EQ(p.height, 5);
  // The round profile leaves the edge at the angle and is level at dMax.
  EXPECT_EQ(shapeProfileHeight(0, 10, p), 0);
  EXPECT_NEAR(shapeProfileHeight(10, 10, p), 10 * std::tan(kPi / 8), 1e-12);
  // The slope right at the edge is tan(45 degrees) = 1, read as the height over a tiny distance.
  EXPECT_NEAR(shapeProfileHeight(1e-6, 10, p) / 1e-6, 1, 1e-5);
  // A shape with almost no depth gives 0, so the curve is not evaluated for a vanishing dMax.
  EXPECT_EQ(shapeProfileHeight(3, 1e-10, p), 0);
  // Angles of 0 and 90 act as 0.5 and 89.5.
  p.profile = 2;
  p.angle = 0;
  EXPECT_DOUBLE_EQ(shapeProfileHeight(2, 5, p), 2 * std::tan(0.5 * kPi / 180));
  p.angle = 90;
  EXPECT_DOUBLE_EQ(shapeProfileHeight(2, 5, p), 2 * std::tan(89.5 * kPi / 180));
  // An unknown profile number gives height 0 and does not fail.
  p.profile = 7;
  EXPECT_EQ(shapeProfileHeight(2, 5, p), 0);
}

TEST(ShapeComponent, HostileOutlinesGiveTheirMessage) {
  const ReliefRef r = test::builderRelief(0.1);
  ShapeParams p;
  const auto build = [&](std::vector<Vec2> points) {
    const std::vector<Path> paths = {test::builderPolyline(points, true)};
    return test::valueErrorOf([&] { createShapeComponent(*r, paths, p, "x"); });
  };
  // One stray point 10 km away asks for a grid of 10^8 cells a side.
  EXPECT_EQ(build({{0, 0}, {10, 0}, {1e7, 5}}), "height grid too large (100000004 x 54)");
  EXPECT_EQ(build({{0, 0}, {10, 0}, {std::nan(""), 5}}),
            "polygon coordinate is not a finite number");
  EXPECT_EQ(r->nextId, 1);  // nothing was made
}

}  // namespace
}  // namespace torlen
