// Oracle: shapely's intersection points of the drive curves, its flat-capped buffer of a
// straight drive, and the analytic semicircular tube.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "base/constants.h"
#include "relief/builders/builder_fixtures.h"
#include "relief/builders/builders_steps.h"
#include "support/error_text.h"

namespace torlen {
namespace {

// Tests how a rope is laid along drive curves: where passes cross and which goes on top, how high
// the rope is at a point along and across a curve, and which cells the finished component covers.
// Drives are prepared into curves, the rope's field is made from those curves, and the component
// builder goes from drives to cells in one call. Geometry is checked against shapely, heights
// against worked numbers. The script here intersects pairs of segments, skips neighbours that
// merely share a vertex, and merges points closer than 1e-6, so that a crossing on a vertex counts
// once.
constexpr const char* kCrossingOracle = R"(
import sys, json
from shapely.geometry import LineString
c = json.load(open(sys.argv[1]))
curves = c['curves']
found = []
for a in range(len(curves)):
    for b in range(a, len(curves)):
        pa, pb = curves[a]['points'], curves[b]['points']
        for i in range(len(pa) - 1):
            for j in range(len(pb) - 1):
                if a == b:
                    if j <= i + 1: continue
                    if curves[a]['closed'] and i == 0 and j == len(pa) - 2: continue
                x = LineString([pa[i], pa[i + 1]]).intersection(LineString([pb[j], pb[j + 1]]))
                if x.geom_type != 'Point': continue
                if any(abs(x.x - f[0]) < 1e-6 and abs(x.y - f[1]) < 1e-6 for f in found): continue
                found.append([x.x, x.y])
print(json.dumps(found))
)";

// The counts must agree and each oracle point needs a crossing within 1e-9, in whatever order. A
// failed ASSERT leaves only this helper, so callers check the size again before they index the
// result.
void expectShapelyCrossings(const std::vector<DriveCurve>& curves,
                            const std::vector<RopeCrossing>& got) {
  nlohmann::json input{{"curves", nlohmann::json::array()}};
  for (const DriveCurve& c : curves) {
    input["curves"].push_back({{"points", test::pointsJson(c.points)}, {"closed", c.closed}});
  }
  const nlohmann::json want = test::runBuilderOracle(kCrossingOracle, input);
  ASSERT_EQ(got.size(), want.size());
  for (const nlohmann::json& w : want) {
    const Vec2 p{w[0].get<double>(), w[1].get<double>()};
    const bool matched = std::any_of(got.begin(), got.end(), [&](const RopeCrossing& c) {
      return std::abs(c.point.x - p.x) <= 1e-9 && std::abs(c.point.y - p.y) <= 1e-9;
    });
    EXPECT_TRUE(matched) << p.x << " " << p.y;
  }
}

// The default rope with the corners of its drive left sharp, so that distances along the curve can
// be worked out by hand.
RopeParams straightRope() {
  RopeParams p = ropeDefaults();
  p.roundCorners = false;
  return p;
}

TEST(RopeCrossings, AFigureEightCrossesOnceAndGoesOverFirst) {
  std::vector<Vec2> eight;
  for (int k = 0; k < 40; ++k) {
    // The curve runs through its double point at t = 0 and t = pi, where k + 0.3 would be 0 and
    // 20. The offset puts both passes inside a segment instead of on a vertex, one of them on the
    // closing segment.
    const double t = kTwoPi * (k + 0.3) / 40;
    eight.push_back({20 * std::sin(t), 12 * std::sin(t) * std::cos(t)});
  }
  const std::vector<Path> drives = {test::builderPolyline(eight, true)};
  const RopeParams p = straightRope();
  const std::vector<RopeCrossing> got = findRopeCrossings(drives, p);
  expectShapelyCrossings(prepareRopeCurves(drives, p), got);
  ASSERT_EQ(got.size(), 1u);
  // Both passes belong to curve 0, so only the distance along it tells the earlier from the later.
  EXPECT_EQ(got[0].curveA, 0);
  EXPECT_EQ(got[0].curveB, 0);
  EXPECT_LT(got[0].alongA, got[0].alongB);
  EXPECT_FALSE(got[0].laterOver);  // the first pass along the curve goes over
}

TEST(RopeCrossings, ThreeCrossingsAlternateOverUnderOver) {
  // Each of the zigzag's three edges spans y 0 to 4 and so meets the nearly level second drive, at
  // y 2 to 2.5, exactly once.
  const std::vector<Path> drives = {test::builderPolyline({{0, 0}, {2, 4}, {4, 0}, {6, 4}}, false),
                                    test::builderPolyline({{-1, 2}, {9, 2.5}}, false)};
  RopeParams p = straightRope();
  const std::vector<RopeCrossing> got = findRopeCrossings(drives, p);
  expectShapelyCrossings(prepareRopeCurves(drives, p), got);
  ASSERT_EQ(got.size(), 3u);
  // Along curve 0, the earlier of each pair: over, under, over.
  EXPECT_FALSE(got[0].laterOver);
  EXPECT_TRUE(got[1].laterOver);
  EXPECT_FALSE(got[2].laterOver);
  EXPECT_LT(got[0].alongA, got[1].alongA);
  EXPECT_NEAR(length(got[0].dirA), 1, 1e-12);

  for (CrossingMode mode : {cxLaterOnTop, cxEarlierOnTop}) {
    p.crossings = mode;
    // With a fixed mode the order of the crossings along the curve no longer matters: each one
    // gets the same answer.
    for (const RopeCrossing& c : findRopeCrossings(drives, p)) {
      EXPECT_EQ(c.laterOver, mode == cxLaterOnTop);
    }
  }

  // A pick 0.04 mm from a crossing controls it; one 0.06 mm away does not.
  p.crossings = cxAlternate;
  // Both picks ask for the later pass on top at crossings where alternation says otherwise, so a
  // pick that takes effect is visible.
  p.picks = {{got[0].point.x + 0.04, got[0].point.y, true},
             {got[2].point.x, got[2].point.y - 0.06, true}};
  const std::vector<RopeCrossing> picked = findRopeCrossings(drives, p);
  EXPECT_TRUE(picked[0].laterOver);
  EXPECT_TRUE(picked[0].picked);
  EXPECT_FALSE(picked[2].laterOver);
  EXPECT_FALSE(picked[2].picked);

  // Toggling swaps a crossing, and toggling it again swaps it back through the same pick.
  RopeParams q = straightRope();
  // got[1] has the later pass on top, so the pick stored for it says the opposite.
  togglePick(q, got[1]);
  ASSERT_EQ(q.picks.size(), 1u);
  EXPECT_FALSE(q.picks[0].laterOver);
  EXPECT_FALSE(findRopeCrossings(drives, q)[1].laterOver);
  // The crossing is found afresh because its laterOver must already reflect the first pick. The
  // list stays at one pick: the toggle changes the existing entry instead of adding a second at
  // the same point.
  togglePick(q, findRopeCrossings(drives, q)[1]);
  ASSERT_EQ(q.picks.size(), 1u);
  EXPECT_TRUE(findRopeCrossings(drives, q)[1].laterOver);
}

TEST(RopeCrossings, BumpsLiftThePassOnTop) {
  const std::vector<Path> drives = {test::builderPolyline({{0, 0}, {40, 0}}, false),
                                    test::builderPolyline({{20, -20}, {20, 20}}, false)};
  RopeParams p = straightRope();
  // Curve 1 is the later pass, so it is lifted and curve 0 pressed down. The crossing lies 20 mm
  // along both: at x 20 on curve 0, and 20 mm up from y -20 on curve 1.
  p.crossings = cxLaterOnTop;
  // Without grooves the centre line has the full height of 6 wherever no bump acts.
  p.grooveDepth = 0;
  const std::vector<DriveCurve> curves = prepareRopeCurves(drives, p);
  const RopeField f = newRopeField(curves, p, nullptr);
  // Y = 6 x 150%: the pass on top +0.4 Y at the crossing, the one underneath -0.6 Y.
  EXPECT_NEAR(ropeHeightAt(f, 1, 20, 0), 6 + 0.4 * 9, 1e-12);
  EXPECT_NEAR(ropeHeightAt(f, 0, 20, 0), 6 - 0.6 * 9, 1e-12);
  // 6 - 2.7 = 3.3. The dip is symmetric in its fading: full at the crossing, half at 9 mm, nothing
  // left at 18 mm.
  EXPECT_NEAR(ropeHeightAt(f, 0, 20 + 9, 0), 6 + 0.5 * (-0.6 * 9), 1e-12);  // halfway out
  EXPECT_NEAR(ropeHeightAt(f, 0, 20 + 18, 0), 6, 1e-12);
}

// Gives the flat-ended band grown and shrunk by one cell. A covered cell must lie in the grown
// band, and a cell of the shrunk band must be covered; in the strip between them either answer
// passes.
constexpr const char* kBandOracle = R"(
import sys, json, numpy as np
from shapely.geometry import LineString
from shapely import vectorized
c = json.load(open(sys.argv[1]))
band = LineString(c['line']).buffer(c['half'], cap_style=2)
X, Y = np.meshgrid(c['ox'] + (np.arange(c['w']) + 0.5) * c['cell'], c['oy'] + (np.arange(c['h']) + 0.5) * c['cell'])
grown = vectorized.contains(band.buffer(c['cell'], join_style=2), X, Y)
shrunk = vectorized.contains(band.buffer(-c['cell'], join_style=2), X, Y)
print(json.dumps({'grown': grown.astype(np.uint8).tobytes().hex(), 'shrunk': shrunk.astype(np.uint8).tobytes().hex()}))
)";

TEST(RopeComponent, AStraightDriveIsAFlatEndedTube) {
  const double cell = 0.25;
  const ReliefRef r = test::builderRelief(cell, {-3, -9});
  RopeParams p = straightRope();
  p.grooveDepth = 0;
  p.baseHeight = 0.5;
  const Polyline line = {{1.1, 0.3}, {31.1, 8.3}};
  const std::vector<Path> drives = {test::builderPolyline(line, false)};
  const ComponentRef c = makeRopeComponent(*r, drives, p, nullptr, "Rope 1");
  EXPECT_EQ(c->kind, "rope");
  test::expectFieldOnLattice(*c, {-3, -9}, cell);
  // The half width is that of the default 12 mm rope. Origin and size come from the component's
  // own field, so both masks share its cell numbers.
  const nlohmann::json want = test::runBuilderOracle(kBandOracle, {{"line", test::pointsJson(line)},
                                                                   {"half", 6},
                                                                   {"cell", cell},
                                                                   {"ox", c->field->ox},
                                                                   {"oy", c->field->oy},
                                                                   {"w", c->field->w},
                                                                   {"h", c->field->h}});
  const auto grown = test::fromHex<std::uint8_t>(want["grown"]);
  const auto shrunk = test::fromHex<std::uint8_t>(want["shrunk"]);
  const Vec2 d = normalisedOrZero(line[1] - line[0]);
  for (std::int64_t j = 0; j < c->field->h; ++j) {
    for (std::int64_t i = 0; i < c->field->w; ++i) {
      // Row by row with x running fastest, the order in which numpy writes out its arrays.
      const auto at = static_cast<std::size_t>(i + j * c->field->w);
      const bool covered = c->mask[at] != 0;
      if (covered) {
        EXPECT_EQ(grown[at], 1) << i << " " << j;
      }
      if (shrunk[at]) {
        EXPECT_TRUE(covered) << i << " " << j;
      }
      if (!covered) continue;
      // The smooth tube: a semicircle of the rope's height across it.
      const double v = cross(d, test::fieldCellCentre(*c, i, j) - line[0]) / 6;
      // v is the signed distance from the centre line over the half width. On the line the height
      // is 6.5; 3.6 mm off it v = 0.6 and the height is 0.5 + 6 * 0.8 = 5.3. The max keeps the
      // root defined for a cell a hair outside |v| = 1.
      EXPECT_NEAR(c->field->data[at], 0.5 + 6 * std::sqrt(std::max(0.0, 1 - v * v)), 2e-6);
    }
  }
}

TEST(RopeComponent, LaysStrandsAndLinks) {
  RopeParams p = ropeDefaults();
  // A closed circle of length 100 with a 30 mm lay takes three lays of 33.33 mm.
  const double radius = 100 / kTwoPi;
  const std::vector<Path> circle = {test::builderCircle({0, 0}, radius)};
  std::vector<DriveCurve> curves = prepareRopeCurves(circle, p);
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_NEAR(curves[0].length, 100, 0.05);  // the flattened circle is a little shorter
  // A prepared closed curve repeats its first point at the end, so its last segment is the closing
  // one, which is what the crossing oracle relies on when it skips that neighbour.
  EXPECT_EQ(curves[0].points.front(), curves[0].points.back());
  RopeField f = newRopeField(curves, p, nullptr);
  // 100 / 30 = 3.33 becomes 3 whole lays, stretched to fill the length. With a whole number the
  // strands meet themselves again where the closed curve joins.
  EXPECT_NEAR(f.layLength[0], curves[0].length / 3, 1e-12);
  EXPECT_EQ(f.strands, 3);
  // The field limits the strand count by the kind of link: for a braid 5 comes down to 3 and 0
  // goes up to 2, while twisted strands accept as few as 1.
  p.strands = 5;
  p.link = rlBraided;
  EXPECT_EQ(newRopeField(curves, p, nullptr).strands, 3);
  p.strands = 0;
  EXPECT_EQ(newRopeField(curves, p, nullptr).strands, 2);
  p.link = rlTwistedStrands;
  EXPECT_EQ(newRopeField(curves, p, nullptr).strands, 1);

  // Grooves of 100% reach the section's base between strands.
  p.strands = 3;
  p.grooveDepth = 100;
  f = newRopeField(curves, p, nullptr);
  EXPECT_NEAR(ropeHeightAt(f, 0, 0, 0), 0, 1e-12);
  // Three strands repeat every third of a lay, so with a groove at 0 the next is at lay / 3, and
  // the strand's crown, at the full height of 6, lies halfway at lay / 6.
  EXPECT_NEAR(ropeHeightAt(f, 0, f.layLength[0] / 6, 0), 6, 1e-12);

  // A link component repeats along the rope: a 4 x 2 cell box, 2 mm across the rope.
  const ReliefRef r = test::builderRelief(0.5);
  ComponentRef link = newComponent();
  // 6 x 4 cells with an uncovered border one cell wide. Only the covered 4 x 2 cells inside may
  // count towards the link's length and width.
  link->field = newHeightGrid(6, 4, {0, 0}, 0.5, 0);
  link->mask.assign(24, 0);
  for (std::int64_t y = 1; y < 3; ++y) {
    for (std::int64_t x = 1; x < 5; ++x) {
      link->mask[static_cast<std::size_t>(x + y * 6)] = 1;
      // The lowest covered height, 1, serves as the link's base, so this column ends up at 0 and
      // the others at 1 x 2 = 2.
      link->field->data[static_cast<std::size_t>(x + y * 6)] = x == 1 ? 1.0f : 2.0f;
    }
  }
  RopeParams q = straightRope();
  q.link = rlComponent;
  q.width = 2;
  // With the 4 mm link this makes a pitch of 5 mm, and six of them fill the 30 mm drive exactly.
  q.linkSpacing = 1;
  q.crossingHeight = 0;
  const std::vector<DriveCurve> line =
      prepareRopeCurves(std::vector<Path>{test::builderPolyline({{0, 0}, {30, 0}}, false)}, q);
  const RopeField lf = newRopeField(line, q, link.get());
  EXPECT_EQ(lf.link.scale, 2);                  // 2 mm across over 2 cells of 0.5 mm
  EXPECT_EQ(lf.link.length, 4);                 // 4 cells of 0.5 mm, scaled by 2
  EXPECT_EQ(lf.linkSpacing[0], 5);              // the link's length and a 1 mm gap
  EXPECT_EQ(lf.ropeHeight, 2);                  // (2 - 1) x 2
  // Scaled by 2, a cell of the link is 1 mm along the rope: 0.5 falls in the first column, 3.5 in
  // the fourth, and 5.5 is 0.5 mm into the second link.
  EXPECT_EQ(ropeHeightAt(lf, 0, 0.5, 0.5), 0);  // the link's low first column
  EXPECT_EQ(ropeHeightAt(lf, 0, 5.5, 0.5), 0);  // the next link
  EXPECT_EQ(ropeHeightAt(lf, 0, 3.5, -0.5), 2);
  // A negative height stands for no rope, which has to be told apart from a link's real height of
  // 0.
  EXPECT_EQ(ropeHeightAt(lf, 0, 4.5, 0), -1);  // in the gap
  const ComponentRef chain =
      makeRopeComponent(*r, std::vector<Path>{test::builderPolyline({{0, 0}, {30, 0}}, false)}, q,
                        link.get(), "Chain");
  std::size_t covered = 0;
  for (std::uint8_t m : chain->mask) covered += m != 0;
  // Cells are 0.25 square mm each, so 48 square mm are 192 cells, and the margin of 8 allows 32
  // cells of difference along the links' edges.
  EXPECT_NEAR(static_cast<double>(covered) * 0.25, 6 * 4 * 2, 8);  // six links of 4 x 2 mm

  // A Component rope without a component is empty.
  const ComponentRef empty = makeRopeComponent(
      *r, std::vector<Path>{test::builderPolyline({{0, 0}, {30, 0}}, false)}, q, nullptr, "None");
  EXPECT_EQ(empty->field->w * empty->field->h, 1);
  EXPECT_EQ(empty->mask, std::vector<std::uint8_t>{0});
}

TEST(RopeComponent, FilletsRoundTheCorners) {
  const Polyline corner = {{0, 0}, {10, 0}, {10, 10}};
  // For a right angle the arc starts radius * tan(45 degrees) = 3 before the corner. Round corners
  // replace the vertex at (10, 0) but leave the two ends of an open line where they were.
  const Polyline round = filletCorners(corner, false, 3, 0.01);
  EXPECT_EQ(round.front(), corner.front());
  EXPECT_EQ(round.back(), corner.back());
  // Stops here if the arc has too few points, since the lines below index from both ends.
  ASSERT_GT(round.size(), 5u);
  // The arc runs from 3 before the corner to 3 after it about (7, 3).
  EXPECT_NEAR(round[1].x, 7, 1e-12);
  EXPECT_NEAR(round[1].y, 0, 1e-12);
  EXPECT_NEAR(round[round.size() - 2].x, 10, 1e-12);
  EXPECT_NEAR(round[round.size() - 2].y, 3, 1e-12);
  // The first and last points are the drive's own ends, so only those between them lie on the arc.
  for (std::size_t i = 1; i + 1 < round.size(); ++i) {
    EXPECT_NEAR(length(round[i] - Vec2{7, 3}), 3, 1e-12);
  }
  // Short edges limit the tangent to half of them; slight turns and two points stay.
  const Polyline tight = filletCorners(Polyline{{0, 0}, {2, 0}, {2, 2}}, false, 3, 0.01);
  // Half of a 2 mm edge is 1, so the arc starts at x = 1 although a radius of 3 would need 3 mm of
  // edge.
  EXPECT_NEAR(tight[1].x, 1, 1e-12);
  // The turn is atan(1 / 10), about 5.7 degrees, and the line must come back unchanged, not merely
  // close.
  const Polyline slight = {{0, 0}, {10, 0}, {20, 1}};
  EXPECT_EQ(filletCorners(slight, false, 3, 0.01), slight);
  EXPECT_EQ(filletCorners(Polyline{{0, 0}, {1, 1}}, true, 3, 0.01).size(), 2u);
}

TEST(RopeComponent, ParamsRecordTheCall) {
  const ReliefRef r = test::builderRelief(0.5);
  // The component takes the relief's next id and moves the counter on by one.
  r->nextId = 12;
  RopeParams p = ropeDefaults();
  p.picks = {{1, 2, true}};
  p.twist = rtLeftHand;
  const std::vector<Path> drives = {test::builderPolyline({{0, 0}, {20, 5}}, false)};
  const ComponentRef c = makeRopeComponent(*r, drives, p, nullptr, "Rope 12");
  EXPECT_EQ(c->id, 12);
  EXPECT_EQ(r->nextId, 13);
  // The whole text is compared, so key order and number form count too: lengths are written as
  // doubles with ".0", strands as an integer. The drive is stored with the options, after them.
  EXPECT_EQ(c->params.get().dump(),
            R"j({"link":"Twisted strands","width":12.0,"height":6.0,"strands":3,)j"
            R"j("layLength":30.0,"twist":"Left hand (S)","grooveDepth":35.0,"roundCorners":true,)j"
            R"j("linkSpacing":0.0,"crossings":"Alternate (knot)","crossingHeight":150.0,)j"
            R"j("picks":[{"x":1.0,"y":2.0,"laterOver":true}],"baseHeight":0.0,)j"
            R"j("drive":[{"closed":false,"v":[{"x":0.0,"y":0.0},{"x":20.0,"y":5.0}]}]})j");
  // Values cast from outside the named ones must still be written, as an empty name instead of an
  // error.
  p.link = static_cast<RopeLink>(9);
  p.twist = static_cast<RopeTwist>(2);
  p.crossings = static_cast<CrossingMode>(3);
  const nlohmann::ordered_json odd = ropeToJson(p, drives);
  EXPECT_EQ(odd["link"], "");
  EXPECT_EQ(odd["twist"], "");
  EXPECT_EQ(odd["crossings"], "");
  EXPECT_EQ(ropeLinkName(rlBraided), "Braided");
  EXPECT_EQ(crossingModeName(cxEarlierOnTop), "Earlier pass on top");
}

TEST(RopeComponent, HostileDrivesGiveTheirMessageQuickly) {
  const ReliefRef r = test::builderRelief(0.25);
  const std::vector<Path> drives = {test::builderPolyline({{0, 0}, {20, 5}}, false)};
  RopeParams p = ropeDefaults();
  p.width = 1e6;
  const auto start = std::chrono::steady_clock::now();
  // 1e6 / 0.25 = 4000000 cells for the width, plus 20 / 0.25 = 80 or 5 / 0.25 = 20 for the drive's
  // extent, plus 4 more on each axis.
  EXPECT_EQ(test::valueErrorOf([&] { makeRopeComponent(*r, drives, p, nullptr, "Wide"); }),
            "height grid too large (4000084 x 4000024)");
  // Restored so that the empty results below come from the drives and not from this width.
  p.width = 12;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  // The refusal comes before an id is taken.
  EXPECT_EQ(r->nextId, 1);
  // Nothing to lay: the empty component. A curve with a point that is not a number is left out.
  const std::vector<Path> lost = {
      test::builderPolyline({{0, 0}, {std::nan(""), 5}, {9, 9}}, false)};
  // The whole curve is dropped, not just its bad point; otherwise (0, 0) and (9, 9) would still
  // leave a rope to lay.
  EXPECT_EQ(makeRopeComponent(*r, lost, p, nullptr, "Lost")->mask, std::vector<std::uint8_t>{0});
  const std::vector<Path> dot = {test::builderPolyline({{3, 3}}, false)};
  const ComponentRef empty = makeRopeComponent(*r, dot, p, nullptr, "Dot");
  EXPECT_EQ(empty->mask, std::vector<std::uint8_t>{0});
  // The drive is sound this time, so the empty mask is due to the width alone.
  p.width = 0;
  EXPECT_EQ(makeRopeComponent(*r, drives, p, nullptr, "Thin")->mask, std::vector<std::uint8_t>{0});
}

}  // namespace
}  // namespace torlen
