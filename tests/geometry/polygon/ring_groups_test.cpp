/*
 * Checks that groupApartRings splits a set of rings into groups of indices that stay farther apart
 * than a margin. A table of small sets pins the exact groups and their order. Random boxes are
 * then tested pair by pair, and by comparing the union area of the whole set with the sum over the
 * groups.
 */
#include "geometry/polygon/ring_groups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "geometry/polygon/polygon_ops.h"

namespace torlen {
namespace {

// Point 0 is the low corner and point 2 the high one; the pairwise test below reads a box's extent
// from these two.
Polyline box(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

using Groups = std::vector<std::vector<std::size_t>>;

TEST(GroupApartRings, OverlapsChainIntoGroups) {
  struct Case {
    const char* name;
    PolygonSet set;
    double margin;
    Groups expected;
  };
  // Indices ascend within a group, and groups follow their smallest index.
  const Case cases[] = {
      {"empty", {}, 0.1, {}},
      {"apart", {box(0, 0, 1, 1), box(2, 0, 3, 1), box(0, 2, 1, 3)}, 0.1, {{0}, {1}, {2}}},
      {"within the margin", {box(0, 0, 1, 1), box(1.05, 0, 2, 1)}, 0.1, {{0, 1}}},
      {"chain", {box(0, 0, 1, 1), box(5, 0, 6, 1), box(0.5, 0.5, 5.5, 0.6)}, 0, {{0, 1, 2}}},
      // Met through a ring that comes later in x.
      {"late link",
       {box(0, 0, 1, 1), box(0, 5, 1, 6), box(0.5, 0.5, 3, 0.8), box(2.5, 0, 2.8, 5.5)},
       0,
       {{0, 2, 3}, {1}}},
      {"nested", {box(0, 0, 10, 10), box(4, 4, 5, 5), box(20, 0, 21, 1)}, 0, {{0, 1}, {2}}},
      {"no points", {{}, box(0, 0, 1, 1), {}}, 0, {{1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(groupApartRings(c.set, c.margin), c.expected) << c.name;
}

// Random boxes: rings of different groups never come within the margin, so
// a Boolean operation per group gives the operation on the whole set.
TEST(GroupApartRings, GroupsNeverMeetAndUnionsAgree) {
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> coord(0, 100), size(0.1, 12);
  for (int round = 0; round < 20; ++round) {
    PolygonSet set;
    for (int i = 0; i < 60; ++i) {
      // Every third box is drawn up to 48 wide instead of 12, so that overlaps chain.
      double x = coord(rng), y = coord(rng);
      set.push_back(box(x, y, x + size(rng) * (i % 3 ? 1 : 4), y + size(rng)));
    }
    const double margin = 0.5;
    Groups groups = groupApartRings(set, margin);
    std::vector<std::size_t> groupOf(set.size());
    std::vector<std::size_t> all;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      EXPECT_TRUE(std::is_sorted(groups[g].begin(), groups[g].end()));
      for (std::size_t i : groups[g]) groupOf[i] = g, all.push_back(i);
    }
    // Sorted, the indices must read 0 to 59: no box lost or listed twice.
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), set.size());
    for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], i);
    for (std::size_t a = 0; a < set.size(); ++a)
      for (std::size_t b = a + 1; b < set.size(); ++b) {
        const Polyline& p = set[a];
        const Polyline& q = set[b];
        bool meet = p[0].x <= q[2].x + margin && q[0].x <= p[2].x + margin &&
                    p[0].y <= q[2].y + margin && q[0].y <= p[2].y + margin;
        // Only this direction holds: boxes of one group may be linked through others without
        // meeting.
        if (meet) {
          ASSERT_EQ(groupOf[a], groupOf[b]) << "round " << round;
        }
      }
    // An overlap between two groups would count twice in the sum of parts.
    double whole = polygonsArea(unionPolygons(set, frNonZero, kClipScale));
    double parts = 0;
    for (const auto& g : groups) {
      PolygonSet part;
      for (std::size_t i : g) part.push_back(set[i]);
      parts += polygonsArea(unionPolygons(part, frNonZero, kClipScale));
    }
    EXPECT_NEAR(parts, whole, 1e-6) << "round " << round;
  }
}

}  // namespace
}  // namespace torlen
