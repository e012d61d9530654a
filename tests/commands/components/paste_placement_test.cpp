// Pasted components land on the destination's lattice; the small callbacks other commands take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "support/error_text.h"

namespace torlen {
namespace {

// Drives placePastedComponent with clips and destinations of chosen cell sizes, then checks the
// small callables that other commands receive. pasteRelief makes a blank 200 x 200 grid, used for
// the clipboard side and again for the destination, and pasteInto bundles destination, document,
// offset and cell ratio into the record the placement reads. The component is changed in place, so
// the tests inspect the same pointers they passed in. The refusal case checks instead that nothing
// was written.
ReliefRef pasteRelief(double cell) {
  auto r = std::make_shared<Relief>();
  r->width = 200;
  r->height = 200;
  r->cell = cell;
  return r;
}

// The record keeps bare pointers to the destination and the document, so both must outlive it. The
// ratio is clip cell over destination cell: 0.5 / 0.25 = 2 needs twice the cells each way. A ratio
// within 1e-6 of 1 counts as equal, so rounding noise does not set rescale.
PasteRecord pasteInto(Relief& destination, const Document& doc, double clipCell, Vec2 offset) {
  PasteRecord p;
  p.clipCell = clipCell;
  p.offset = offset;
  p.destination = &destination;
  p.ratio = clipCell / destination.cell;
  p.rescale = std::abs(p.ratio - 1) > 1e-6;
  p.doc = &doc;
  return p;
}

TEST(PastedComponent, EqualCellsMoveALeafByTheOffsetBitForBit) {
  AppStateRef app = test::commandApp(100, 100);
  const ReliefRef clip = pasteRelief(0.5);
  const ComponentRef leaf = test::commandLeaf(*clip, 4, 6, 5, 3);
  const std::vector<float> values = leaf->field->data;
  leaf->layerId = 99;
  app->doc->activeSheet = 2;
  const ReliefRef dest = pasteRelief(0.5);
  // 10 mm over 0.5 mm cells is 20 cells, so column 4 becomes 24 and the grid origin goes from 2 to
  // 12 mm. With activeSheet 2 the leaf's sheet becomes 3, one above the index.
  placePastedComponent(*leaf, pasteInto(*dest, *app->doc, 0.5, {10, 0}));
  EXPECT_EQ(leaf->cellX, 24);
  EXPECT_EQ(leaf->cellY, 6);
  EXPECT_EQ(leaf->composedCellX, 24);
  EXPECT_DOUBLE_EQ(leaf->field->ox, 12);
  EXPECT_DOUBLE_EQ(leaf->field->oy, 3);
  EXPECT_EQ(leaf->field->data, values);
  EXPECT_EQ(leaf->layerId, app->doc->activeLayer);
  EXPECT_EQ(leaf->sheet, 3);
}

TEST(PastedComponent, GroupFromCoarserCellsDoublesItsGridAndKeepsItsLayer) {
  AppStateRef app = test::commandApp(100, 100);
  const ReliefRef clip = pasteRelief(0.5);
  const ComponentRef a = test::commandLeaf(*clip, 2, 2, 3, 2);
  const ComponentRef b = test::commandLeaf(*clip, 6, 3, 2, 2);
  ComponentRef group = newComponent(*clip, "Group", "group");
  group->children = {a, b};
  group->field = newHeightGrid(6, 3, {1, 1}, 0.5, 2);
  group->cellX = 2;
  group->cellY = 2;
  group->layerId = app->doc->activeLayer;
  const ReliefRef dest = pasteRelief(0.25);
  dest->ox = 1;
  // The group grid's origin takes the offset exactly, 1 + 0.55 = 1.55 mm, while its cell index is
  // rounded to the destination lattice, which starts at x = 1. In y, 1 mm / 0.25 mm gives row 4.
  // The children differ: their origins must lie on the lattice itself.
  placePastedComponent(*group, pasteInto(*dest, *app->doc, 0.5, {0.55, 0}));
  EXPECT_EQ(group->field->w, 12);
  EXPECT_EQ(group->field->h, 6);
  EXPECT_DOUBLE_EQ(group->field->cell, 0.25);
  EXPECT_DOUBLE_EQ(group->field->ox, 1.55);
  EXPECT_EQ(group->cellX, 2);  // 0.55 mm / 0.25 mm = 2.2 cells
  EXPECT_EQ(group->cellY, 4);
  EXPECT_EQ(group->layerId, app->doc->activeLayer);
  for (const ComponentRef& c : {a, b}) {
    EXPECT_DOUBLE_EQ(c->field->cell, 0.25);
    EXPECT_NEAR(c->field->ox, 1 + static_cast<double>(c->cellX) * 0.25, 1e-12);
  }
}

TEST(PastedComponent, PositionsBeyondTheCellsAreRefusedWithTheComponentUnchanged) {
  const double inf = std::numeric_limits<double>::infinity();
  AppStateRef app = test::commandApp(100, 100);
  // With 1 mm cells, -9.3e18 is finite but already below the smallest 64-bit index, about
  // -9.22e18, so a test for infinity and NaN alone would let it through.
  const Vec2 offsets[] = {{inf, 0}, {0, std::nan("")}, {1e300, 0}, {0, -9.3e18}};
  for (const Vec2 offset : offsets) {
    const ReliefRef clip = pasteRelief(1);
    const ComponentRef leaf = test::commandLeaf(*clip, 1, 1, 2, 2);
    ComponentRef group = newComponent(*clip, "Group", "group");
    group->children = {leaf};
    const ReliefRef dest = pasteRelief(1);
    EXPECT_EQ(test::valueErrorOf(
                  [&] { placePastedComponent(*group, pasteInto(*dest, *app->doc, 1, offset)); }),
              "the pasted component cannot be placed there");
    // The leaf is a child of the refused group: finding it unmoved shows that a refusal does not
    // leave the tree half placed.
    EXPECT_EQ(leaf->cellX, 1);
    EXPECT_DOUBLE_EQ(leaf->field->ox, 1);
    EXPECT_EQ(group->sheet, 0);
  }
}

TEST(PasteCallbacks, GroupPathsReverseInPlaceAndComparisonsOrder) {
  auto inner = std::make_shared<DocObject>();
  inner->kind = okGroup;
  for (double y : {0.0, 5.0}) {
    auto p = std::make_shared<DocObject>();
    p->path = test::commandPolygon({{0, y}, {1, y}, {2, y + 1}}, false);
    inner->children.push_back(p);
  }
  auto text = std::make_shared<DocObject>();
  text->kind = okText;
  text->path = test::commandPolygon({{0, 0}, {1, 0}}, false);
  DocObject outer;
  outer.kind = okGroup;
  outer.children = {inner, text};
  // The paths sit two levels down, so the reversal has to descend into nested groups; the text's
  // path must keep its order.
  reverseGroupPaths(outer);
  EXPECT_EQ(inner->children[0]->path.verts.front().p, (Vec2{2, 1}));
  EXPECT_EQ(inner->children[1]->path.verts.front().p, (Vec2{2, 6}));
  EXPECT_EQ(inner->children[1]->path.verts.back().p, (Vec2{0, 5}));
  EXPECT_EQ(text->path.verts.front().p, (Vec2{0, 0}));

  std::vector<std::size_t> order = {0, 1, 2};
  // The braced key list is gone after this statement, so the callable must hold the keys itself.
  // Keys 5, 3, 5 put index 1 first, and the tie between 0 and 2 falls to the lower index.
  const auto byKey = compareByKeyThenIndex({5, 3, 5});
  std::sort(order.begin(), order.end(), [&](auto i, auto j) { return byKey(i, j) < 0; });
  EXPECT_EQ(order, (std::vector<std::size_t>{1, 0, 2}));
  EXPECT_EQ(byKey(0, 0), 0);
  std::vector<std::pair<std::int64_t, std::int64_t>> depths = {{1, 2}, {2, 5}, {3, 2}, {4, 7}};
  // Only the second number is compared, so {1, 2} and {3, 2} tie and the stable sort keeps their
  // order.
  std::stable_sort(depths.begin(), depths.end(),
                   [](const auto& a, const auto& b) { return compareKeyDescending(a, b) < 0; });
  EXPECT_EQ(depths,
            (std::vector<std::pair<std::int64_t, std::int64_t>>{{4, 7}, {2, 5}, {1, 2}, {3, 2}}));

  Component c;
  c.field = newHeightGrid(3, 2, {0, 0}, 1, 0);
  // Without a mask the whole grid counts as covered.
  EXPECT_EQ(componentMaskSample(c)(2, 1), 1.0);
  c.mask = {0, 1, 0, 0, 0, 9};
  // The sampler must own a copy of the mask, because the component's mask is cleared before it is
  // called. Cell (2, 1) is index 1 * 3 + 2 = 5, whose value 9 reads as 1.0: anything nonzero is
  // full coverage.
  const auto sample = componentMaskSample(c);
  c.mask.clear();
  EXPECT_EQ(sample(1, 0), 1.0);
  EXPECT_EQ(sample(0, 0), 0.0);
  EXPECT_EQ(sample(2, 1), 1.0);

  AppStateRef app = test::commandApp(100, 100);
  EXPECT_EQ(lengthText(*app)(3.25), "3.25 mm");
}

}  // namespace
}  // namespace torlen
