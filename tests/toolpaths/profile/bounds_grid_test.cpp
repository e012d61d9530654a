/*
 * Puts random rectangles into a grid and also scans them one by one, then requires both to agree
 * on the nearest index, its squared distance and the ascending list of boxes round each query.
 */
#include "toolpaths/profile/bounds_grid.h"

#include <gtest/gtest.h>

#include <random>

namespace torlen {
namespace {

// The grid's answers equal a search of every item, ties included.
TEST(BoundsGrid, AnswersAsASearchOfEveryItem) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(0, 100);
  std::uniform_int_distribution<int> grid(0, 20);
  std::vector<Rect> points, boxes;
  for (int i = 0; i < 400; ++i) {
    // Points on a 5 mm lattice, so that many lie equally near a query.
    Vec2 p{grid(rng) * 5.0, grid(rng) * 5.0};
    points.push_back({p.x, p.y, p.x, p.y});
    double w = coord(rng) / 4, h = coord(rng) / 4;
    Vec2 q{coord(rng), coord(rng)};
    boxes.push_back({q.x, q.y, q.x + w, q.y + h});
  }
  BoundsGrid pointGrid(points), boxGrid(boxes);
  std::vector<int> got;
  for (int k = 0; k < 500; ++k) {
    // Queries run from -20 to 120, so some fall outside the data.
    Vec2 q{coord(rng) * 1.4 - 20, coord(rng) * 1.4 - 20};
    // At (2.5, 2.5) four lattice sites tie at squared distance 12.5.
    if (k % 5 == 0) q = {grid(rng) * 5.0 + 2.5, grid(rng) * 5.0 + 2.5};  // equidistant
    double best = INFINITY;
    int index = -1;
    pointGrid.nearestPoint(q, best, index);
    double want = INFINITY;
    int wantIndex = -1;
    for (int i = 0; i < static_cast<int>(points.size()); ++i) {
      double d = lengthSquared(Vec2{points[i].minX, points[i].minY} - q);
      // Strict less-than keeps the lowest index among equals, duplicates included, so the grid
      // must settle ties likewise.
      if (d < want) want = d, wantIndex = i;
    }
    EXPECT_EQ(index, wantIndex) << q.x << ", " << q.y;
    EXPECT_EQ(best, want);
    boxGrid.itemsAt(q, got);
    std::vector<int> inside;
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i)
      if (q.x >= boxes[i].minX && q.x <= boxes[i].maxX && q.y >= boxes[i].minY &&
          q.y <= boxes[i].maxY)
        inside.push_back(i);
    EXPECT_EQ(got, inside);
  }
}

}  // namespace
}  // namespace torlen
