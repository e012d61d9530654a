// Oracle: a Python reference of the change hash over random grids.
#include "relief/relief.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "relief/compose.h"
#include "support/byte_fixtures.h"
#include "support/error_text.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// The tests build small trees by hand with leafOf and group, then check grid creation, tree
// searches, edits, snapshots, height queries and source links against numbers worked out
// beforehand. Ids, offsets and sizes are set directly on the structs, so a test that needs
// composed state either fills it in itself or calls a function that composes. Only the change hash
// has an outside reference: the same random grids go to a Python script as hex text and the
// results are compared line by line.
ComponentRef leafOf(std::int64_t id, std::int64_t w, std::int64_t h, float value) {
  ComponentRef c = newComponent();
  c->id = id;
  c->field = newHeightGrid(w, h, {0, 0}, 1, value);
  return c;
}

// The group has no field of its own; a test that needs one must set it or have the relief
// composed.
ComponentRef group(std::int64_t id, std::vector<ComponentRef> children) {
  ComponentRef g = newComponent();
  g->id = id;
  g->children = std::move(children);
  return g;
}

TEST(Relief, NewReliefForAMaterial) {
  ReliefRef r = newRelief(300, 200, {5, -7}, 10);
  // The requested 10 cells are raised to 16 along the longer side: 300 / 16 = 18.75. The height is
  // then 200 / 18.75 = 10.67, rounded up to 11 rows.
  EXPECT_EQ(r->cell, 18.75);
  EXPECT_EQ(r->width, 16);
  EXPECT_EQ(r->height, 11);
  EXPECT_EQ(r->ox, 5);
  EXPECT_TRUE(r->dirty);
  EXPECT_EQ(r->nextId, 1);
  ASSERT_TRUE(r->composed);
  EXPECT_EQ(r->composed->data.size(), 16u * 11u);
  // The cell is 500 / 100 = 5, so a width of 1 would fill a fifth of a cell; a side never gets
  // fewer than 2 here.
  EXPECT_EQ(newRelief(1, 500, {0, 0}, 100)->width, 2);
  // A NaN height falls back to the width and gives a square, whereas a NaN width is refused in the
  // next test.
  EXPECT_EQ(newRelief(100, std::nan(""), {0, 0}, 100)->height, 100);
}

TEST(Relief, GridsThatCouldNotBeReadBackAreRefused) {
  // A resolution too fine, or sizes that are no sizes, raise before anything is made.
  EXPECT_NE(test::valueErrorOf([] { newRelief(1000, 1000, {0, 0}, 40000); }), "no error");
  EXPECT_NE(test::valueErrorOf([] { newRelief(std::nan(""), 10, {0, 0}, 100); }), "no error");
  EXPECT_NE(test::valueErrorOf([] { newRelief(-5, -5, {0, 0}, 100); }), "no error");
  EXPECT_NE(test::valueErrorOf([] { newRelief(1e300, 1, {0, 0}, 100); }), "no error");
  // Each side is limited as well as the product. The case with the largest int64 needs the sides
  // checked first, since multiplying it by 2 would overflow.
  struct Case {
    std::int64_t w, h;
    double cell;
    const char* message;
  } cases[] = {
      {32769, 1, 1, "height grid too large (32769 x 1)"},
      {32768, 4097, 1, "height grid too large (32768 x 4097)"},
      {std::numeric_limits<std::int64_t>::max(), 2, 1,
       "height grid too large (9223372036854775807 x 2)"},
      {0, 5, 1, "height grid size is invalid (0 x 5, cell 1.0)"},
      {5, -1, 1, "height grid size is invalid (5 x -1, cell 1.0)"},
      {2, 2, 0, "height grid size is invalid (2 x 2, cell 0.0)"},
      {2, 2, std::nan(""), "height grid size is invalid (2 x 2, cell nan)"},
      {2, 2, INFINITY, "height grid size is invalid (2 x 2, cell inf)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(test::valueErrorOf([&] { newHeightGrid(c.w, c.h, {0, 0}, c.cell); }), c.message);
  }
  EXPECT_THROW(newHeightGrid(32769, 1, {0, 0}, 1), OverflowError);
  // NaN is a valid fill value although it is refused as a cell size; the last of the 2 x 3 cells
  // shows that the whole grid is filled.
  HeightGridRef g = newHeightGrid(2, 3, {1, 2}, 0.5, std::nanf(""));
  EXPECT_EQ(g->data.size(), 6u);
  EXPECT_TRUE(std::isnan(g->data[5]));
}

TEST(Relief, TreeSearchesAndIds) {
  Relief r;
  ComponentRef a1 = leafOf(4, 1, 1, 0);
  ComponentRef a = group(3, {a1});
  ComponentRef b = leafOf(5, 1, 1, 0);
  ComponentRef g = group(2, {a, b});
  ComponentRef top = leafOf(1, 1, 1, 0);
  // The tree is 1, then 2 holding 3 and 5, with 4 inside 3. Listed parent first, the ids therefore
  // come out in counting order.
  r.components = {top, g};
  EXPECT_EQ(findComponent(r, 4), a1);
  EXPECT_EQ(findParent(r, 4), a);
  EXPECT_EQ(findParent(r, 5), g);
  EXPECT_EQ(findParent(r, 1), nullptr);
  EXPECT_EQ(findComponent(r, 9), nullptr);
  std::vector<std::int64_t> order;
  for (const ComponentRef& c : allComponents(r)) order.push_back(c->id);
  EXPECT_EQ(order, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
  // Groups are replaced by their leaves: 2 stands for 4 and 5, but 4 is already listed and is not
  // repeated. The unknown 9 is skipped, and the order of the request is kept.
  EXPECT_EQ(collectComponentIds(r, {4, 2, 9, 1}), (std::vector<std::int64_t>{4, 5, 1}));

  r.nextId = 10;
  ComponentRef copy = duplicateComponent(r, *g);
  EXPECT_EQ(copy->id, 10);
  // Fresh ids go to the last child first, so B gets 11 before A gets 12, although the children
  // keep their order in the copy.
  EXPECT_EQ(copy->children[1]->id, 11);  // B
  EXPECT_EQ(copy->children[0]->id, 12);  // A
  EXPECT_EQ(copy->children[0]->children[0]->id, 13);
  EXPECT_EQ(r.nextId, 14);
  EXPECT_EQ(g->id, 2);

  r.dirty = false;
  // An unknown id must leave the dirty flag alone, or a removal that does nothing would cost a new
  // composition.
  removeComponent(r, 99);
  EXPECT_FALSE(r.dirty);
  removeComponent(r, 5);
  EXPECT_TRUE(r.dirty);
  EXPECT_EQ(g->children.size(), 1u);

  // With nextId at the largest value the counter cannot advance, so the copy is refused where
  // wrapping would give negative ids.
  r.nextId = std::numeric_limits<std::int64_t>::max();
  EXPECT_THROW(duplicateComponent(r, *top), OverflowError);
}

TEST(Relief, ShiftMovesAGroupAndItsDescendants) {
  ComponentRef child = leafOf(2, 2, 2, 1);
  child->cellX = 4;
  ComponentRef g = group(1, {child});
  // The field and the composed offset are set as if the group had been composed at column 4, so
  // that the shift can be seen to move both together.
  g->field = newHeightGrid(2, 2, {4, 0}, 1);
  g->cellX = g->composedCellX = 4;
  shiftComponent(*g, 2, -1);
  EXPECT_EQ(g->cellX, 6);
  EXPECT_EQ(g->cellY, -1);
  EXPECT_EQ(g->composedCellX, 6);
  EXPECT_EQ(g->composedCellY, -1);
  EXPECT_EQ(child->cellX, 6);
  // The field origin moves by cells times cell size from where it was: 0 + 2 * 1 = 2, while cellX
  // goes from 4 to 6.
  EXPECT_EQ(child->field->ox, 2);
  EXPECT_EQ(child->field->oy, -1);
  EXPECT_EQ(g->field->ox, 6);
  child->cellX = std::numeric_limits<std::int64_t>::max();
  EXPECT_THROW(shiftComponent(*child, 1, 0), OverflowError);
}

TEST(Relief, SnapshotsShareNothingThatChangesInPlace) {
  Relief r;
  ComponentRef c = leafOf(1, 2, 1, 3);
  c->params.set({{"radius", 2}});
  auto source = std::make_shared<ReliefSource>();
  // The hash 7 matches nothing, which does no harm because only the pointer is compared below.
  c->src = std::make_shared<SourceLink>(SourceLink{source, {1, 0, 0, 1}, 0, 0, 1, 0, 7});
  r.components = {c};
  r.planes = {4};
  const ReliefSnapshot s = snapshotRelief(r, "edit", 42);
  c->params.set({{"radius", 5}});
  // The edit is made in place, so a snapshot that shared the field would now show 9.
  c->field->data[0] = 9;
  r.planes[0] = 1;
  const Component& kept = *s.components[0];
  EXPECT_EQ(kept.params.get()["radius"], 2);
  EXPECT_EQ(kept.field->data[0], 3);
  EXPECT_EQ(kept.src, c->src);  // sources keep their identity for the writer
  EXPECT_EQ(s.planes, std::vector<double>{4});
  EXPECT_EQ(s.label, "edit");
  EXPECT_EQ(s.stamp, 42u);
}

TEST(Relief, TopBoundsAndSheetQueries) {
  ComponentRef c = leafOf(1, 3, 2, 0);
  c->field->data = {1, 7, 2, std::nanf(""), 4, 5};
  c->zScale = 2;
  // The NaN cell is skipped, so the top is 7 * 2 = 14.
  EXPECT_EQ(componentTop(*c), 14);
  c->mask = {1, 0, 0, 0, 200, 0};
  // The mask leaves the values 1 and 4, so the top is 4 * 2 = 8; any nonzero byte such as 200
  // counts as covered.
  EXPECT_EQ(componentTop(*c), 8);
  const CellBounds b = componentCellBounds(*c);
  EXPECT_TRUE(b.nonEmpty);
  EXPECT_EQ(b.x0, 0);
  EXPECT_EQ(b.y0, 0);
  // The bounds include their last cell: the covered cells are (0, 0) and (1, 1), so x1 is 1 and
  // not 2.
  EXPECT_EQ(b.x1, 1);
  EXPECT_EQ(b.y1, 1);
  c->mask.assign(6, 0);
  EXPECT_EQ(componentTop(*c), 0);
  EXPECT_FALSE(componentCellBounds(*c).nonEmpty);
  c->field->data.assign(6, std::nanf(""));
  c->mask.clear();
  EXPECT_EQ(componentTop(*c), 0);
  c->field->data[4] = -INFINITY;
  // Minus infinity is a real height here, unlike NaN. A search that starts at minus infinity and
  // takes that value to mean "no cell found" would wrongly return 0.
  EXPECT_EQ(componentTop(*c), -INFINITY);

  // Grids long enough for the wide loop, with the top in each lane and in the tail.
  for (const std::size_t at : {0u, 3u, 6u, 13u, 35u}) {
    SCOPED_TRACE(at);
    ComponentRef wide = leafOf(2, 37, 1, -3);
    wide->field->data[5] = std::nanf("");
    wide->field->data[at] = 9;
    // The index wraps: for 35 it is 42 % 37 = 5, where the 12 replaces the NaN set above. The
    // first check expects this 12, the second masks it out and expects the 9.
    wide->field->data[(at + 7) % 37] = 12;  // masked out below
    EXPECT_EQ(componentTop(*wide), 12);
    wide->mask.assign(37, 1);
    wide->mask[(at + 7) % 37] = 0;
    EXPECT_EQ(componentTop(*wide), 9);
  }

  std::vector<double> list;
  EXPECT_TRUE(setSheetValue(list, 3, 2.5));
  ASSERT_EQ(list.size(), 4u);
  // Growing the list to reach index 3 fills the skipped sheets with NaN, which means no plane.
  EXPECT_TRUE(std::isnan(list[0]) && std::isnan(list[2]));
  EXPECT_FALSE(setSheetValue(list, 3, 2.5));
  // NaN over NaN counts as no change, although NaN never equals itself; a plain comparison would
  // report an edit each time.
  EXPECT_FALSE(setSheetValue(list, 1, std::nan("")));
  EXPECT_FALSE(setSheetValue(list, -1, 1));

  Relief r;
  r.activeSheet = 2;
  r.planes = {1, 2};
  c->sheet = 0;
  // Sheets count from 1, with 0 for the active one, while the result is an index from 0: sheet 1
  // gives 0 and sheet 0 gives activeSheet.
  EXPECT_EQ(componentSheet(r, *c), 2);
  c->sheet = 1;
  EXPECT_EQ(componentSheet(r, *c), 0);
  EXPECT_EQ(planeHeight(r, 1), 2);
  EXPECT_TRUE(std::isnan(planeHeight(r, 2)));
  EXPECT_TRUE(std::isnan(planeHeight(r, -1)));
  const auto [lo, hi] = gridValueRange(HeightGrid{});
  // An empty grid gives a low above its high, so it can be merged with other ranges by min and max
  // without changing them.
  EXPECT_EQ(lo, INFINITY);
  EXPECT_EQ(hi, -INFINITY);
}

TEST(Relief, AddComponentDerivesTheTopGap) {
  Relief r;
  r.width = r.height = 4;
  r.cell = 1;
  ComponentRef kept = leafOf(1, 1, 1, 3);
  kept->topGap = 2.5;
  addComponent(r, kept, false);
  EXPECT_EQ(kept->topGap, 2.5);
  ComponentRef derived = leafOf(2, 1, 1, 1.5);
  derived->sheet = 1;
  addComponent(r, derived, false);
  EXPECT_EQ(derived->topGap, 4);  // the plane 3 + 2.5 minus its top
  ComponentRef above = leafOf(3, 1, 1, 50);
  addComponent(r, above, false);
  // The plane is at 5.5, so the difference would be -44.5; the gap stops at 0.
  EXPECT_EQ(above->topGap, 0);
  EXPECT_EQ(r.components.size(), 3u);
  EXPECT_TRUE(r.dirty);
}

TEST(Relief, IdentityLinkAndCacheValidity) {
  ComponentRef c = leafOf(1, 2, 2, 1);
  c->field->cell = 0.5;
  c->mask = {1, 1, 0, 1};
  auto source = std::make_shared<ReliefSource>();
  source->grid = *c->field;
  source->mask = c->mask;
  SourceLink link{source, {0.5, 0, 0, 0.5}, 3, 4, 1, 0, gridMaskHash(*c->field, c->mask)};
  c->src = std::make_shared<SourceLink>(link);
  EXPECT_TRUE(isIdentityLink(*c));
  EXPECT_TRUE(componentCacheValid(*c));
  // The link is compared exactly, with no tolerance: even this small change of scale has to be
  // kept as a real link.
  link.z = 1.0000001;
  c->src = std::make_shared<SourceLink>(link);
  EXPECT_FALSE(isIdentityLink(*c));
  link.z = 1;
  c->src = std::make_shared<SourceLink>(link);
  // The source holds its own copy of the mask, so this edit breaks both tests: the mask no longer
  // equals the source's, and the stored hash no longer fits.
  c->mask[2] = 1;
  EXPECT_FALSE(isIdentityLink(*c));
  EXPECT_FALSE(componentCacheValid(*c));
}

// The hash takes whole values, not bytes: width, height, each float as one 32-bit word, then each
// mask byte. Masking to 64 bits imitates unsigned wraparound, and a result of 0 becomes 1. The
// split on a single space keeps empty data and mask fields, which a bare split would drop.
constexpr const char* kHashReference = R"(
import sys, struct
P, M = 0x100000001b3, (1 << 64) - 1
for line in sys.stdin:
    w, h, data, mask = line.split(' ')
    v = 0xcbf29ce484222325
    v = ((v ^ int(w)) * P) & M
    v = ((v ^ int(h)) * P) & M
    raw = bytes.fromhex(data)
    for (bits,) in struct.iter_unpack('<I', raw):
        v = ((v ^ bits) * P) & M
    for b in bytes.fromhex(mask.strip()):
        v = ((v ^ b) * P) & M
    print(v or 1)
)";

TEST(Relief, GridMaskHashMatchesAReference) {
  test::TempDir dir;
  std::mt19937 rng(11);
  std::string input;
  std::vector<std::uint64_t> ours;
  // Round 0 is the empty grid, and odd rounds carry a mask.
  for (int n = 0; n < 20; ++n) {
    HeightGrid g;
    g.w = n == 0 ? 0 : 1 + static_cast<std::int64_t>(rng() % 7);
    g.h = n == 0 ? 0 : 1 + static_cast<std::int64_t>(rng() % 5);
    std::vector<std::uint8_t> mask;
    std::string data, maskHex;
    char hex[3];
    for (std::int64_t i = 0; i < g.w * g.h; ++i) {
      const float v = std::uniform_real_distribution<float>(-50, 50)(rng);
      g.data.push_back(v);
      const auto bits = std::bit_cast<std::uint32_t>(v);
      // The low byte goes first, to match the little-endian '<I' of the script. Passing the bits
      // avoids any rounding that decimal text could bring.
      for (int k = 0; k < 4; ++k) {
        std::snprintf(hex, sizeof hex, "%02x", (bits >> (8 * k)) & 0xFF);
        data += hex;
      }
      if (n % 2) {
        mask.push_back(static_cast<std::uint8_t>(rng()));
        std::snprintf(hex, sizeof hex, "%02x", mask.back());
        maskHex += hex;
      }
    }
    input += std::to_string(g.w) + " " + std::to_string(g.h) + " " + data + " " + maskHex + "\n";
    ours.push_back(gridMaskHash(g, mask));
  }
  test::writeFile(dir / "hash.py", test::bytesOf(kHashReference));
  test::writeFile(dir / "in.txt", test::bytesOf(input));
  std::istringstream want(test::runOrFail(std::string(test::kSystemPython) + " " +
                                          test::shellQuote((dir / "hash.py").string()) + " < " +
                                          test::shellQuote((dir / "in.txt").string())));
  for (std::uint64_t h : ours) {
    // If the script prints too few lines the read fails and this stays 0, which is never a valid
    // hash, so the check fails too.
    std::uint64_t expected = 0;
    want >> expected;
    EXPECT_EQ(h, expected);
  }
}

TEST(Relief, HeightRangeInTheModel) {
  // A top-level component on a sheet whose plane is 6, and a child two groups deep.
  ComponentRef top = leafOf(1, 1, 1, 4);
  // The top of 4 plus this gap puts the sheet's plane at 6, which the outer group is measured
  // against as well.
  top->topGap = 2;
  ComponentRef child = leafOf(4, 1, 1, 3);
  ComponentRef inner = group(3, {child});
  inner->zScale = 2;
  ComponentRef outer = group(2, {inner});
  outer->zScale = 0.5;
  Relief r;
  r.width = r.height = 2;
  r.cell = 1;
  r.components = {top, outer};
  const ComponentZRange a = componentZRange(r, *top);
  EXPECT_FALSE(r.dirty);  // composed first
  EXPECT_EQ(r.planes[0], 6);
  EXPECT_EQ(a.gap, 2);
  EXPECT_EQ(a.span, 4);
  EXPECT_EQ(a.scale, 1);
  // The child's top 3 is 6 in its group and 3 in the outer one, whose plane gap is 3.
  const ComponentZRange b = componentZRange(r, *child);
  EXPECT_EQ(b.scale, 1);
  EXPECT_EQ(b.span, 3);
  // The plane is the outer group's top plus its gap, and the child's top is carried up through
  // both scales and shifts. With both shifts at 0 this is 6 - 0.5 * 3 * 2 = 3.
  EXPECT_EQ(b.gap,
            outer->cachedTop + outer->topGap - 0.5 * (child->zShift + 3) * 2 - 0.5 * inner->zShift);
  EXPECT_EQ(b.gap, 3);
}

}  // namespace
}  // namespace torlen
