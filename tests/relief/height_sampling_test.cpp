// Oracle: scipy's ndimage.map_coordinates (order 1, mode 'nearest'); scikit-image's
// measure.find_contours on the padded grid for the outlines.
#include "relief/height_sampling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/polygon/polygon.h"
#include "support/byte_fixtures.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// The grid's size, origin and cell are repeated as numbers in the Python script, so a change here
// needs the same change there. The script turns a point into a cell index with (p - origin) / cell
// - 0.5, because a value belongs to the centre of its cell.
TEST(HeightSampling, MatchesScipyAtAnyPoint) {
  HeightGrid g;
  g.w = 5;
  g.h = 4;
  g.ox = -3;
  g.oy = 2;
  g.cell = 0.5;
  std::mt19937 rng(3);
  std::string values, points;
  for (int i = 0; i < 20; ++i) {
    g.data.push_back(std::uniform_real_distribution<float>(-10, 10)(rng));
    char text[40];
    // Nine significant digits bring a float back unchanged, and the 17 used for the points do so
    // for a double, so both sides sample the same numbers.
    std::snprintf(text, sizeof text, "%.9g\n", g.data.back());
    values += text;
  }
  // The first point is the centre of cell (2, 3), the second lies halfway between two centres of
  // the first row, and the last two lie outside the grid.
  std::vector<Vec2> ps = {{-2.75 + 2 * 0.5, 2.25 + 3 * 0.5}, {-2.5, 2.25}, {-8, 3}, {5, 10}};
  // The grid spans x -3 to -0.5 and y 2 to 4. The points are drawn from a wider box, so they can
  // fall past each of its edges.
  for (int i = 0; i < 40; ++i) {
    ps.push_back({std::uniform_real_distribution<double>(-5, 1)(rng),
                  std::uniform_real_distribution<double>(0, 6)(rng)});
  }
  for (const Vec2& p : ps) {
    char text[80];
    std::snprintf(text, sizeof text, "%.17g %.17g\n", p.x, p.y);
    points += text;
  }
  test::TempDir dir;
  test::writeFile(dir / "values.txt", test::bytesOf(values));
  test::writeFile(dir / "points.txt", test::bytesOf(points));
  test::writeFile(dir / "ref.py", test::bytesOf(R"(
import sys, numpy as np
from scipy import ndimage
d = sys.argv[1]
grid = np.loadtxt(d + '/values.txt', dtype=np.float32).astype(np.float64).reshape(4, 5)
p = np.loadtxt(d + '/points.txt')
fx = (p[:, 0] + 3) / 0.5 - 0.5
fy = (p[:, 1] - 2) / 0.5 - 0.5
for v in ndimage.map_coordinates(grid, [fy, fx], order=1, mode='nearest'):
    print(repr(float(v)))
)"));
  std::istringstream want(test::runOrFail(std::string(test::kSystemPython) + " " +
                                          test::shellQuote((dir / "ref.py").string()) + " " +
                                          test::shellQuote(dir.path().string())));
  for (const Vec2& p : ps) {
    double expected = 0;
    want >> expected;
    EXPECT_NEAR(sampleHeightGrid(g, p), expected, 1e-12) << p.x << " " << p.y;
  }
  // At a cell centre the neighbours have weight 0, so the value must be equal and not just close.
  // This relies on ps[0] staying the first point.
  EXPECT_EQ(sampleHeightGrid(g, ps[0]), g.data[2 + 3 * 5]);  // a cell centre exactly
}

// The rows are 1, 3 and 5, 7, with centres at 0.5 and 1.5. The point (-10, 1) is held to the left
// column and lies midway between its rows, (1 + 5) / 2 = 3. Infinite coordinates are held to the
// edge in the same way, but a NaN in either coordinate gives NaN, unlike componentHeightAt, which
// reads a value for a NaN x.
TEST(HeightSampling, EdgesNaNAndFarPoints) {
  HeightGrid g{2, 2, 0, 0, 1, {1, 3, 5, 7}};
  EXPECT_EQ(sampleHeightGrid(g, {1, 0.5}), 2);         // halfway between two centres
  EXPECT_EQ(sampleHeightGrid(g, {-10, 1}), 3);         // along the left column only
  EXPECT_EQ(sampleHeightGrid(g, {1e300, -1e300}), 3);  // the corner value continues
  EXPECT_EQ(sampleHeightGrid(g, {-INFINITY, INFINITY}), 5);
  EXPECT_TRUE(std::isnan(sampleHeightGrid(g, {std::nan(""), 0})));
  EXPECT_TRUE(std::isnan(sampleHeightGrid(g, {0, std::nan("")})));
  HeightGrid one{1, 1, 4, 4, 2, {6.5f}};
  // With a single cell there is no neighbour to blend with, so its value holds everywhere.
  for (Vec2 p : {Vec2{0, 0}, Vec2{5, 5}, Vec2{100, -3}}) EXPECT_EQ(sampleHeightGrid(one, p), 6.5);

  HeightGridRef copy = cloneHeightGrid(g);
  // Changing the clone must leave the source alone, so the clone needs its own height data.
  copy->data[0] = 9;
  EXPECT_EQ(g.data[0], 1);
  EXPECT_EQ(copy->w, 2);
  EXPECT_EQ(copy->cell, 1);
}

// Makes a grid of zeros with ones from (x0, y0) to (x1, y1), both corners included. The indices
// are not checked, so the block has to lie inside the grid.
HeightGrid blockGrid(std::int64_t w, std::int64_t h, std::int64_t x0, std::int64_t y0,
                     std::int64_t x1, std::int64_t y1) {
  HeightGrid g{w, h, 0, 0, 1, std::vector<float>(static_cast<std::size_t>(w * h), 0)};
  for (std::int64_t y = y0; y <= y1; ++y)
    for (std::int64_t x = x0; x <= x1; ++x) g.data[static_cast<std::size_t>(x + y * w)] = 1;
  return g;
}

// Sorts a copy by x and then y, so two rings can be compared whatever point they start from. The
// order round the ring is lost, so its direction has to be checked separately, as the signed area
// does.
std::vector<Vec2> sortedPoints(Polyline ring) {
  std::sort(ring.begin(), ring.end(),
            [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  return ring;
}

TEST(GridOutline, BlocksBordersAndEmptyGrids) {
  // A 3 x 3 block: one outline through the midpoints between its edge cells and their
  // neighbours, corners cut, points along the straight sides merged away.
  HeightGrid block = blockGrid(7, 7, 2, 2, 4, 4);
  block.ox = -1.5;
  block.oy = 4;
  PolygonSet rings = gridOutline(block, 0.5, 0);
  ASSERT_EQ(rings.size(), 1u);
  // The block of 9 cells loses a triangle of 1/8 at each of its four corners: 9 - 0.5 = 8.5. The
  // sign shows the direction, which sorting the points hides.
  EXPECT_EQ(polygonArea(rings[0]), 8.5);  // anticlockwise
  Polyline want = {{2.5, 2}, {4.5, 2}, {5, 2.5}, {5, 4.5}, {4.5, 5}, {2.5, 5}, {2, 4.5}, {2, 2.5}};
  for (Vec2& p : want) p = p + Vec2{-1.5, 4};
  EXPECT_EQ(sortedPoints(rings[0]), sortedPoints(want));

  // Touching the border: cells beyond it count as level - 1 = -0.5, so the outline closes a
  // third of a cell beyond the last cell centres.
  HeightGrid corner = blockGrid(4, 4, 0, 0, 1, 1);
  corner.cell = 3;
  rings = gridOutline(corner, 0.5, 0);
  ASSERT_EQ(rings.size(), 1u);
  const Rect box = polylinesBounds(rings);
  // The height falls from 1 at the first centre to -0.5 one cell further out, and crosses 0.5
  // after 0.5 / 1.5 = 1/3 of a cell. On the inner side it falls from 1 to 0 and crosses midway, at
  // 2 cells, which is x = 6.
  EXPECT_NEAR(box.minX, (0.5 - 1.0 / 3) * 3, 1e-4);
  EXPECT_NEAR(box.minY, (0.5 - 1.0 / 3) * 3, 1e-4);
  EXPECT_EQ(box.maxX, 6);

  EXPECT_TRUE(gridOutline(block, 1.5, 0).empty());
  const HeightGrid flat{3, 2, 0, 0, 1, std::vector<float>(6, -2)};
  EXPECT_EQ(gridOutline(flat, -2, 0).size(), 1u);  // a value at the level counts
  EXPECT_TRUE(gridOutline(flat, -1.999, 0).empty());

  // A disc simplified: fewer points, the same area within the tolerance's reach.
  HeightGrid disc{40, 40, 0, 0, 0.5, std::vector<float>(1600)};
  // A cone with its top in the middle of the grid, falling by 1 for each cell of distance. The
  // level 0.01 is met 14.99 cells out, which at a cell of 0.5 is a radius close to 7.5.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) disc.data[x + y * 40] = 15.0f - std::hypot(x - 19.5f, y - 19.5f);
  const PolygonSet fine = gridOutline(disc, 0.01, 0);
  const PolygonSet coarse = gridOutline(disc, 0.01, 0.25);
  ASSERT_EQ(fine.size(), 1u);
  ASSERT_EQ(coarse.size(), 1u);
  EXPECT_LT(coarse[0].size(), fine[0].size() / 2);
  EXPECT_NEAR(polygonArea(coarse[0]), polygonArea(fine[0]), 0.25 * polylineLength(fine[0], true));
  EXPECT_NEAR(polygonArea(fine[0]), M_PI * 7.5 * 7.5, 0.5);
}

// Whether a padded cell of the field is a saddle at level: two inside corners on one diagonal
// only.
bool hasSaddle(const HeightGrid& g, double level) {
  // Takes indices of the padded grid, where the field starts at 1. The ring of cells around it is
  // outside the outline, as its height of level - 1 requires.
  const auto inside = [&](std::int64_t i, std::int64_t j) {
    if (i < 1 || j < 1 || i > g.w || j > g.h) return false;
    return g.data[static_cast<std::size_t>(i - 1 + (j - 1) * g.w)] >= level;
  };
  // Starting at 0 and ending at w and h also visits the squares that touch the padded border.
  for (std::int64_t j = 0; j <= g.h; ++j) {
    for (std::int64_t i = 0; i <= g.w; ++i) {
      const bool a = inside(i, j), b = inside(i + 1, j), c = inside(i + 1, j + 1),
                 d = inside(i, j + 1);
      if (a == c && b == d && a != b) return true;
    }
  }
  return false;
}

TEST(GridOutline, MatchesScikitImageWithoutSaddles) {
  // Heights of 0, 2 and 4 at levels 1 and 3 put every crossing, the border's included, at a
  // multiple of 1/4 of a cell, so the points are exact on both sides and on the union's grid.
  struct Case {
    HeightGrid grid;
    double level;
  };
  std::vector<Case> cases;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(0, 1);
  // A saddle can be joined up in two valid ways, so grids with one are thrown away and drawn
  // again. A rejected grid does not change cases.size(), so its slot keeps the same cell size and
  // level, while the generator has moved on to new numbers.
  while (cases.size() < 12) {
    const std::int64_t w = 8 + static_cast<std::int64_t>(rng() % 20);
    const std::int64_t h = 6 + static_cast<std::int64_t>(rng() % 20);
    // Powers of two keep the step from cells to world coordinates exact, which the comparison for
    // equal points needs.
    const double cells[] = {1, 0.5, 0.25, 2};
    HeightGrid g{w,
                 h,
                 -3.25 + static_cast<double>(rng() % 8),
                 7.5,
                 cells[cases.size() % 4],
                 std::vector<float>(static_cast<std::size_t>(w * h))};
    struct Bump {
      double x, y, r;
    };
    std::vector<Bump> bumps;
    for (int k = 0; k < 4; ++k) bumps.push_back({unit(rng) * w, unit(rng) * h, 1 + 3 * unit(rng)});
    for (std::int64_t y = 0; y < h; ++y) {
      for (std::int64_t x = 0; x < w; ++x) {
        double s = 0;
        for (const Bump& b : bumps)
          s += std::exp(-(std::pow(x - b.x, 2) + std::pow(y - b.y, 2)) / (b.r * b.r));
        // The smooth sum is cut into three flat heights, so crossings can sit at just a few
        // fractions of a cell.
        g.data[static_cast<std::size_t>(x + y * w)] = s < 0.3 ? 0.0f : s < 0.7 ? 2.0f : 4.0f;
      }
    }
    // At level 1 a step from 0 to 2 crosses at 1/2 and one from 0 to 4 at 1/4; at level 3 a step
    // from 0 to 4 crosses at 3/4 and one from 2 to 4 at 1/2. The border counts as 0 or 2, so it
    // follows the same steps.
    const double level = cases.size() % 2 ? 3 : 1;
    if (!hasSaddle(g, level)) cases.push_back({g, level});
  }

  test::TempDir dir;
  std::ostringstream in;
  in.precision(17);
  for (const Case& c : cases) {
    // Tolerance 0 leaves the outline unsimplified; otherwise its points could not be matched one
    // by one.
    const PolygonSet rings = gridOutline(c.grid, c.level, 0);
    in << c.grid.w << ' ' << c.grid.h << ' ' << c.level << ' ' << c.grid.ox << ' ' << c.grid.oy
       << ' ' << c.grid.cell << '\n';
    for (float v : c.grid.data) in << v << ' ';
    in << '\n' << rings.size() << '\n';
    // Each ring starts with its number of points. The script reads plain tokens in the order
    // written here, so both have to change together.
    for (const Polyline& ring : rings) {
      in << ring.size();
      for (Vec2 p : ring) in << ' ' << p.x << ' ' << p.y;
      in << '\n';
    }
  }
  test::writeFile(dir / "cases.txt", test::bytesOf(in.str()));
  // Each ring is reduced to its smallest form over all starting points and both directions, and
  // the rings are sorted, so neither order nor direction matters. scikit-image gives row before
  // column and repeats the first point at the end, hence the swap and the dropped point. The -0.5
  // is the padding of one cell less the half cell to a centre.
  test::writeFile(dir / "outline.py", test::bytesOf(R"(
import sys
import numpy as np
from skimage import measure
tokens = iter(open(sys.argv[1] + '/cases.txt').read().split())
nxt = lambda: next(tokens, None)
def clean(ring):
    # Drops repeated and straight-through points, which the merged outlines do not keep.
    pts = [tuple(p) for p in ring]
    changed = True
    while changed and len(pts) > 2:
        changed = False
        for k in range(len(pts)):
            a, b, c = pts[k - 1], pts[k], pts[(k + 1) % len(pts)]
            if (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]) == 0:
                del pts[k]
                changed = True
                break
    return pts
def canonical(pts):
    forms = []
    for seq in (pts, pts[::-1]):
        for k in range(len(seq)):
            forms.append(tuple(seq[k:] + seq[:k]))
    return min(forms)
while True:
    w = nxt()
    if w is None:
        break
    w, h, level = int(w), int(nxt()), float(nxt())
    ox, oy, cell = float(nxt()), float(nxt()), float(nxt())
    field = np.array([float(nxt()) for _ in range(w * h)]).reshape(h, w)
    mine = []
    for _ in range(int(nxt())):
        n = int(nxt())
        mine.append(canonical([(float(nxt()), float(nxt())) for _ in range(n)]))
    padded = np.pad(field, 1, constant_values=level - 1)
    theirs = []
    for c in measure.find_contours(padded, level):
        world = np.column_stack((ox + (c[:-1, 1] - 0.5) * cell, oy + (c[:-1, 0] - 0.5) * cell))
        theirs.append(canonical(clean(world.tolist())))
    print(int(sorted(mine) == sorted(theirs)), len(theirs))
)"));
  std::istringstream out(test::runOrFail(std::string(test::kSystemPython) + " " +
                                         test::shellQuote((dir / "outline.py").string()) + " " +
                                         test::shellQuote(dir.path().string())));
  for (std::size_t k = 0; k < cases.size(); ++k) {
    int same = 0, count = 0;
    ASSERT_TRUE(out >> same >> count) << "case " << k;
    EXPECT_EQ(same, 1) << "case " << k;
    // Without this, a case where both sides found no outline would pass as a match.
    EXPECT_GT(count, 0) << "case " << k;
  }
}

}  // namespace
}  // namespace torlen
