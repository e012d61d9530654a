/*
 * Checks that traceContours turns a grid of samples into closed rings along a threshold,
 * anticlockwise round regions and clockwise round holes. Small grids with results worked out by
 * hand fix the geometry: sample (x, y) sits at origin + (x + 0.5, y + 0.5) * cell, and the grid
 * behaves as if framed by samples of threshold - 1. Larger grids then check progress calls,
 * exceptions, simplification and non-finite input. The form that reads inside bits must give the
 * same rings as the sampled one. The last test writes its cases and rings to a text file, has a
 * Python script trace the same fields, and compares the figures it prints.
 */
#include "geometry/fit/contour_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <span>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "base/constants.h"
#include "geometry/polygon/polyline.h"
#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// A field stored row by row, y up, with a sampler that counts its calls.
struct Field {
  std::int64_t w = 0, h = 0;
  std::vector<double> values;
  // Mutable because the sampler is called through a const operator.
  mutable std::int64_t calls = 0;
  // Has no bounds check: x must be in [0, w) and y in [0, h), with row 0 at the bottom.
  double operator()(std::int64_t x, std::int64_t y) const {
    ++calls;
    return values[static_cast<std::size_t>(y * w + x)];
  }
};

// Rows given from the top, as they read in the source.
Field fieldOf(std::vector<std::vector<double>> rowsFromTop) {
  Field f;
  f.h = std::ssize(rowsFromTop);
  // Needs at least one row, and rows of equal length, or values would not hold w * h entries.
  f.w = std::ssize(rowsFromTop[0]);
  // Inserts the last row first, so that y = 0 is the bottom one: {{0, 1}, {1, 0}} is stored as 1,
  // 0, 0, 1, with ones at (0, 0) and (1, 1).
  for (auto row = rowsFromTop.rbegin(); row != rowsFromTop.rend(); ++row)
    f.values.insert(f.values.end(), row->begin(), row->end());
  return f;
}

// Passes a simplify tolerance of 0, so the rings keep all their crossing points and the tests can
// count and measure them exactly.
PolygonSet trace(const Field& f, double threshold, bool unionRings = false, Vec2 origin = {},
                 double cell = 1) {
  return traceContours(f.w, f.h, f, origin, cell, threshold, 0, unionRings);
}

TEST(TraceContours, EmptyGridsCallNothing) {
  Field f = fieldOf({{1}});
  int progressCalls = 0;
  ContourProgress progress = [&](std::int64_t) { ++progressCalls; };
  // A zero or negative side is an empty grid, not an error, and must return before any sampler or
  // progress call.
  for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-3, 2}}) {
    EXPECT_TRUE(traceContours(w, h, f, {}, 1, 0.5, 0, false, progress).empty());
  }
  EXPECT_EQ(f.calls, 0);
  EXPECT_EQ(progressCalls, 0);
  EXPECT_NE(test::valueErrorOf([&] {
              traceContours(kMaxContourSide + 1, 1, f, {}, 1, 0.5, 0, false);
            }).find("contour grid too large"),
            std::string::npos);
}

TEST(TraceContours, SingleSamples) {
  // threshold + 1: a diamond half a cell from the centre, anticlockwise.
  PolygonSet rings = trace(fieldOf({{1.5}}), 0.5, false, {2, 3}, 2);
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_EQ(rings[0].size(), 4u);
  // The centre is (2, 3) + 0.5 * 2 = (3, 4). The value is 1 above the threshold and the frame 1
  // below, so each crossing lies halfway to the next centre: 0.5 * 2 = 1 away.
  for (Vec2 p : rings[0]) EXPECT_DOUBLE_EQ(length(p - Vec2{3, 4}), 1);
  EXPECT_GT(polygonArea(rings[0]), 0);
  // Exactly the threshold is inside, but all crossings sit on the centre.
  EXPECT_TRUE(trace(fieldOf({{0.5}}), 0.5).empty());
  // The ring shrinks to a single point, since the crossing lies 1 / (0.5 - 0.5 + 1) = 1 of the way
  // from the frame to the centre; it must be dropped with or without the union.
  EXPECT_TRUE(trace(fieldOf({{0.5}}), 0.5, true).empty());
  EXPECT_TRUE(trace(fieldOf({{0.4999}}), 0.5).empty());
}

TEST(TraceContours, BorderCrossingsAtTheirFraction) {
  // Sample value v closes 1/(v - threshold + 1) of the way out from the border.
  for (double v : {1.0, 3.0, 0.75}) {
    PolygonSet rings = trace(fieldOf({{v}}), 0);
    ASSERT_EQ(rings.size(), 1u);
    double left = kInf;
    for (Vec2 p : rings[0]) left = std::min(left, p.x);
    // The frame's centre is at x = -0.5 and the sample's at 0.5. With threshold 0, v = 1 crosses
    // at 0, v = 3 at -0.25 and v = 0.75 at about 0.071: larger values push the ring outward.
    EXPECT_DOUBLE_EQ(left, -0.5 + 1 / (v + 1)) << v;
  }
}

TEST(TraceContours, SaddlesFollowTheCellMean) {
  // The ones touch only at a corner. A mean equal to the threshold counts as inside and links them
  // into one ring; at 0.6 the mean is below and each gets its own.
  Field diagonal = fieldOf({{0, 1}, {1, 0}});
  EXPECT_EQ(trace(diagonal, 0.5).size(), 1u);  // mean 0.5 joins the two
  EXPECT_EQ(trace(diagonal, 0.6).size(), 2u);
  // The mirrored diagonal covers the other of the two saddle patterns.
  Field other = fieldOf({{1, 0}, {0, 1}});
  EXPECT_EQ(trace(other, 0.5).size(), 1u);
  EXPECT_EQ(trace(other, 0.55).size(), 2u);
  // A centre held up by a high neighbour joins at a level above 0.5.
  EXPECT_EQ(trace(fieldOf({{0, 1.6}, {1, 0}}), 0.6).size(), 1u);
}

TEST(TraceContours, RegionsOnTheBorderAndHoles) {
  // Inside everywhere: one anticlockwise ring round the grid through its
  // edge (values threshold + 1), corners cut.
  PolygonSet all = trace(fieldOf({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}), 0);
  ASSERT_EQ(all.size(), 1u);
  // The crossings lie halfway to the frame, so the ring follows the 3 x 3 square except at the
  // corners, where each cut is a triangle with legs of 0.5 and area 0.125.
  EXPECT_DOUBLE_EQ(polygonArea(all[0]), 9 - 4 * 0.125);
  // One outside sample inside: an outer ring and a clockwise hole.
  PolygonSet holed = trace(fieldOf({{1, 1, 1}, {1, -1, 1}, {1, 1, 1}}), 0);
  ASSERT_EQ(holed.size(), 2u);
  EXPECT_DOUBLE_EQ(polygonArea(holed[0]), 8.5);
  // The hole is a diamond with both diagonals 1 long, so its area is 0.5, negative because it runs
  // clockwise. The indices also fix the order: outer ring first.
  EXPECT_DOUBLE_EQ(polygonArea(holed[1]), -0.5);
  // union: the same region in the clean form of the polygon operations.
  PolygonSet merged = trace(fieldOf({{1, 1, 1}, {1, -1, 1}, {1, 1, 1}}), 0, true);
  ASSERT_EQ(merged.size(), 2u);
  double area = 0;
  for (const Polyline& r : merged) area += polygonArea(r);
  // 8.5 - 0.5 = 8. The sum does not depend on the order of the rings, and the tolerance allows for
  // the union's integer grid.
  EXPECT_NEAR(area, 8, 1e-9);
}

TEST(TraceContours, SimplifyTolerance) {
  // The values fall with the distance from (20, 20) and reach 0 at radius 18.3. That is less than
  // the 20 cells to the outermost samples, so the contour never meets the border.
  Field disc;
  disc.w = disc.h = 41;
  for (std::int64_t y = 0; y < 41; ++y)
    for (std::int64_t x = 0; x < 41; ++x)
      disc.values.push_back(18.3 - std::hypot(double(x - 20), double(y - 20)));
  PolygonSet every = traceContours(41, 41, disc, {}, 1, 0, 0, false);
  PolygonSet simple = traceContours(41, 41, disc, {}, 1, 0, 0.5, false);
  ASSERT_EQ(every.size(), 1u);
  ASSERT_EQ(simple.size(), 1u);
  // One point per crossed grid edge.
  std::size_t crossed = 0;
  // Samples off the grid count as outside, as the tracer treats them.
  auto in = [&](std::int64_t x, std::int64_t y) {
    return x >= 0 && y >= 0 && x < 41 && y < 41 && disc(x, y) >= 0;
  };
  // Each sample is compared with its right and upper neighbour only, so no edge is counted twice;
  // starting at -1 takes in the edges across the left and bottom borders.
  for (std::int64_t y = -1; y <= 41; ++y)
    for (std::int64_t x = -1; x <= 41; ++x)
      crossed += (in(x, y) != in(x + 1, y)) + (in(x, y) != in(x, y + 1));
  EXPECT_EQ(every[0].size(), crossed);
  EXPECT_LT(simple[0].size(), every[0].size() / 3);
}

TEST(TraceContours, ProgressEvery64RowsAndErrorsPropagate) {
  Field tall;
  tall.w = 3;
  tall.h = 130;
  tall.values.assign(3 * 130, 1.0);
  std::vector<std::int64_t> rows;
  traceContours(tall.w, tall.h, tall, {}, 1, 0.5, 0, false,
                [&](std::int64_t row) { rows.push_back(row); });
  // With 130 rows the multiples of 64 are 0, 64 and 128.
  EXPECT_EQ(rows, (std::vector<std::int64_t>{0, 64, 128}));

  // Lets the call for row 0 pass and throws at the second, so the exception leaves a trace that is
  // already under way.
  auto failingProgress = [](std::int64_t row) {
    if (row == 64) throw std::runtime_error("stopped");
  };
  EXPECT_THROW(traceContours(tall.w, tall.h, tall, {}, 1, 0.5, 0, false, failingProgress),
               std::runtime_error);
  std::int64_t seen = 0;
  // Throws only after more than 20 reads and above row 2, so the failure comes in mid-trace rather
  // than on the first sample.
  auto failingSampler = [&](std::int64_t, std::int64_t y) {
    if (++seen > 20 && y > 2) throw std::runtime_error("bad sample");
    return 1.0;
  };
  EXPECT_THROW(traceContours(3, 130, failingSampler, {}, 1, 0.5, 0, false), std::runtime_error);
}

TEST(TraceContours, NonFiniteFieldsAndSettingsReturnRings) {
  const std::vector<double> specials = {kNaN, kInf, -kInf, 1e300, -1e300, 0.5};
  std::mt19937 rng(8);
  for (double special : specials) {
    Field f;
    f.w = 9;
    f.h = 7;
    // About a third of the samples are special and the others 0 or 1, so the odd values meet
    // ordinary crossings on many sides.
    for (int i = 0; i < 63; ++i) f.values.push_back(rng() % 3 == 0 ? special : double(rng() % 2));
    for (double threshold : {0.5, kNaN, kInf, -kInf, 1e300, -1e300}) {
      for (double cell : {1.0, kNaN, kInf, 0.0, -1.0}) {
        for (double tol : {0.0, kNaN, kInf, 0.3}) {
          for (bool u : {false, true}) {
            // The union refuses coordinates off its integer grid.
            try {
              PolygonSet rings = traceContours(f.w, f.h, f, {0.5, 1}, cell, threshold, tol, u);
              // 63 is the number of samples, 9 * 7. No more rings than samples may come back,
              // whatever the values.
              EXPECT_LE(rings.size(), 63u);
            } catch (const ValueError&) {
              // Only the union may refuse its input; a ValueError from a plain trace is a failure.
              EXPECT_TRUE(u);
            }
            // Outside the try block, so that any exception for a NaN origin without the union
            // fails the test.
            EXPECT_LE(traceContours(f.w, f.h, f, {kNaN, 1}, cell, threshold, tol, false).size(),
                      63u);
          }
        }
      }
    }
  }
}

// The bits form against the sampled one: the same rings in the same order, values read only at
// crossed cells.
TEST(TraceContours, FromBitsGivesTheSameRings) {
  std::mt19937 rng(31);
  std::vector<Field> fields;
  // The widths sit around the 64-bit word size. Sample x uses bit x + 1, so 63 samples end on the
  // last bit of the first word, 64 spill one bit into the second, and 130 reach a third.
  for (std::int64_t w : {1, 63, 64, 130}) {
    Field f;
    f.w = w;
    f.h = 1 + w % 7 + w / 3;
    std::uniform_real_distribution<double> value(-1, 2);
    for (std::int64_t i = 0; i < f.w * f.h; ++i)
      f.values.push_back(rng() % 5 == 0 ? (rng() % 2 ? kNaN : kInf) : value(rng));
    fields.push_back(f);
  }
  Field wide;  // mostly outside: few cells to read
  wide.w = 300;
  wide.h = 200;
  for (std::int64_t y = 0; y < wide.h; ++y)
    for (std::int64_t x = 0; x < wide.w; ++x)
      wide.values.push_back(std::hypot(x - 150.5, y - 100.5) < 40 ? 0.9 : 0.1);
  fields.push_back(wide);
  for (const Field& f : fields) {
    for (double threshold : {0.5, -1.0, kNaN}) {
      std::int64_t reads = 0;
      // Bit 0 stays clear for the frame to the left of the grid. The callback only sets bits and
      // never clears them, so it relies on the row arriving zeroed.
      auto bits = [&](std::int64_t y, std::span<std::uint64_t> row) {
        for (std::int64_t x = 0; x < f.w; ++x)
          if (isInsideValue(f.values[static_cast<std::size_t>(y * f.w + x)], threshold))
            row[static_cast<std::size_t>(x + 1) / 64] |= std::uint64_t{1} << ((x + 1) % 64);
      };
      // Counts the reads, to show that the bits decide inside or outside and values serve only to
      // place crossings.
      auto value = [&](std::int64_t x, std::int64_t y) {
        ++reads;
        return f.values[static_cast<std::size_t>(y * f.w + x)];
      };
      std::vector<std::int64_t> rows;
      PolygonSet fromBits =
          traceContoursFromBits(f.w, f.h, bits, value, {0.5, -2}, 0.75, threshold, 0, false,
                                [&](std::int64_t row) { rows.push_back(row); });
      PolygonSet sampled = traceContours(f.w, f.h, f, {0.5, -2}, 0.75, threshold, 0, false);
      ASSERT_EQ(fromBits.size(), sampled.size()) << f.w << ' ' << threshold;
      // No tolerance: both forms must place each point with the same result to the last bit.
      for (std::size_t i = 0; i < sampled.size(); ++i) EXPECT_EQ(fromBits[i], sampled[i]);
      // The heights 2, 22, 23 and 48 expect one progress call, and 200 expects 200 / 64 + 1 = 4.
      EXPECT_EQ(rows.size(), static_cast<std::size_t>(f.h / 64 + 1));
      if (f.w == 300 && threshold == 0.5) {
        // The limit is 6000 of 60000 samples. The circle of radius 40 is only about 251 cells
        // round, so reads limited to crossed cells stay well below it.
        EXPECT_LT(reads, f.w * f.h / 10);
      }
    }
  }
}

// Oracle: scikit-image's marching squares (measure.find_contours) on the
// padded field, and scipy.ndimage.label for the rings' topology.
TEST(TraceContours, MatchesScikitImageAndScipyLabels) {
  struct Case {
    Field field;
    double threshold;
    // True for fields of 0 and 1 only. Their saddles have mean 0.5, equal to the threshold, and so
    // join, which matches the script's 'high' connectivity and the 8-connected labels. Other
    // fields are compared by point distance alone, as the saddle choice does not move a crossing.
    bool binary;
    Vec2 origin;
    double cell;
  };
  std::vector<Case> cases;
  std::mt19937 rng(21);
  for (int k = 0; k < 6; ++k) {
    Field f;
    f.w = 23 + k * 5;
    f.h = 17 + k * 3;
    // The share of inside samples rises from 0.3 to 0.7, from scattered islands to regions with
    // many holes.
    std::bernoulli_distribution inside(0.3 + 0.08 * k);
    for (std::int64_t i = 0; i < f.w * f.h; ++i) f.values.push_back(inside(rng) ? 1 : 0);
    cases.push_back({f, 0.5, true, {-3.25, 7.5}, 0.5 + k * 0.25});
  }
  std::uniform_real_distribution<double> phase(0, 6.28);
  for (int k = 0; k < 4; ++k) {
    Field f;
    f.w = 40 + k * 9;
    f.h = 31 + k * 4;
    double a = phase(rng), b = phase(rng);
    for (std::int64_t y = 0; y < f.h; ++y)
      for (std::int64_t x = 0; x < f.w; ++x)
        f.values.push_back(std::sin(x * 0.31 + a) * std::cos(y * 0.27 + b) +
                           0.1 * std::sin(x * y * 0.05));
    cases.push_back({f, 0.05 * k - 0.1, false, {1, 2}, 1.5});
  }

  test::TempDir dir;
  std::ofstream in(dir / "cases.txt");
  // 17 significant digits bring a double back unchanged, so the script works on the same values.
  in.precision(17);
  std::vector<PolygonSet> ours;
  for (const Case& c : cases) {
    ours.push_back(
        traceContours(c.field.w, c.field.h, c.field, c.origin, c.cell, c.threshold, 0, false));
    in << c.field.w << ' ' << c.field.h << ' ' << c.threshold << ' ' << c.binary << ' '
       << c.origin.x << ' ' << c.origin.y << ' ' << c.cell << '\n';
    for (double v : c.field.values) in << v << ' ';
    in << '\n' << ours.back().size() << '\n';
    for (const Polyline& ring : ours.back()) {
      in << ring.size();
      for (Vec2 p : ring) in << ' ' << p.x << ' ' << p.y;
      in << '\n';
    }
  }
  // Closing flushes the file, which the script opens while this test still runs.
  in.close();
  std::ofstream script(dir / "contours.py");
  // Pads with thr - 1 like the tracer's frame, which shifts indices by one, so a column c maps to
  // ox + (c - 0.5) * cell. Distances are taken both ways, to find points lacking on either side.
  // Ring keys are sorted and rounded, so start and direction do not matter, and t[:-1] drops the
  // repeated closing point. Background areas that do not reach the padded border count as holes.
  script << R"(import sys
import numpy as np
from scipy import ndimage
from scipy.spatial import cKDTree
from skimage import measure
tokens = iter(open(sys.argv[1]).read().split())
nxt = lambda: next(tokens, None)
while True:
    w = nxt()
    if w is None:
        break
    w, h = int(w), int(nxt())
    thr, binary = float(nxt()), nxt() == '1'
    ox, oy, cell = float(nxt()), float(nxt()), float(nxt())
    field = np.array([float(nxt()) for _ in range(w * h)]).reshape(h, w)
    rings = []
    for _ in range(int(nxt())):
        n = int(nxt())
        rings.append(np.array([[float(nxt()), float(nxt())] for _ in range(n)]))
    padded = np.pad(field, 1, constant_values=thr - 1)
    contours = measure.find_contours(padded, thr, fully_connected='high' if binary else 'low')
    theirs = [np.column_stack((ox + (c[:, 1] - 0.5) * cell, oy + (c[:, 0] - 0.5) * cell))
              for c in contours]
    mine = np.vstack(rings)
    allTheirs = np.vstack(theirs)
    d1 = cKDTree(allTheirs).query(mine)[0].max()
    d2 = cKDTree(mine).query(allTheirs)[0].max()
    same = -1
    if binary:
        key = lambda pts: tuple(sorted(map(tuple, np.round(pts, 9))))
        same = int(sorted(key(r) for r in rings) == sorted(key(t[:-1]) for t in theirs))
    inside = field >= thr
    _, outer = ndimage.label(inside, structure=np.ones((3, 3)))
    holes_lab, nh = ndimage.label(~np.pad(inside, 1, constant_values=False))
    border = set(np.unique(np.concatenate(
        [holes_lab[0], holes_lab[-1], holes_lab[:, 0], holes_lab[:, -1]])))
    holes = len(set(range(1, nh + 1)) - border)
    print(max(d1, d2), same, outer, holes)
)";
  script.close();
  std::istringstream out(test::runOrFail(std::string(test::kSystemPython) + " " +
                                         test::shellQuote((dir / "contours.py").string()) + " " +
                                         test::shellQuote((dir / "cases.txt").string())));
  for (std::size_t k = 0; k < cases.size(); ++k) {
    // Starts above the limit, so that it cannot pass without a value read from the script.
    double distance = 1;
    int same = 0, outer = 0, holes = 0;
    ASSERT_TRUE(out >> distance >> same >> outer >> holes) << "case " << k;
    EXPECT_LE(distance, 1e-12) << "case " << k;
    int ccw = 0, cw = 0;
    // A positive area means anticlockwise, an outer boundary; the others count as holes.
    for (const Polyline& ring : ours[k]) (polygonArea(ring) > 0 ? ccw : cw)++;
    if (cases[k].binary) {
      EXPECT_EQ(same, 1) << "case " << k;
      EXPECT_EQ(ccw, outer) << "case " << k;
      EXPECT_EQ(cw, holes) << "case " << k;
    }
  }
}

}  // namespace
}  // namespace torlen
