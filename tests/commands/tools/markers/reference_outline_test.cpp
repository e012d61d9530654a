// Oracle: numpy's nonzero for the boxes of the cells that hold a height.
#include <gtest/gtest.h>

#include <random>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/tools/markers/markers.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/stock.h"

namespace torlen {
namespace {

// B is selected alone, then A as well. A comes first in the document, so an answer of A can only
// come from the order of selection. The size outline stays on that vector with alignTo at 1 and at
// 0, while the align outline switches to the material.
TEST(ReferenceOutlines, TheVectorSelectedLastOrTheMaterial) {
  AppStateRef app = test::commandApp(300, 200);
  const DocObjectPtr a =
      addPathObject(*app->doc, test::commandPolygon({{10, 10}, {30, 10}, {30, 40}, {10, 40}}), "A");
  const DocObjectPtr b =
      addPathObject(*app->doc, test::commandPolygon({{50, 60}, {90, 60}, {90, 70}, {50, 70}}), "B");
  b->selected = true;
  // The order is synced after each flag is set. With both flags already up, a single call could
  // not tell from them which vector was selected last.
  syncSelectionOrder(*app->doc);
  app->transform.alignTo = 1;
  // One selected vector is no reference for itself: the rectangle is empty and the id is 0.
  EXPECT_TRUE(isEmpty(sizeReferenceOutline(*app, false).rect));
  EXPECT_TRUE(isEmpty(alignReferenceOutline(*app, false).rect));
  EXPECT_EQ(sizeReferenceOutline(*app, false).objectId, 0);
  a->selected = true;
  syncSelectionOrder(*app->doc);
  const ReferenceOutline last = sizeReferenceOutline(*app, false);
  EXPECT_EQ(last.objectId, a->id);
  EXPECT_EQ(last.name, "A");
  const Rect box = objectBounds(*a);
  EXPECT_EQ(last.rect.minX, box.minX);
  EXPECT_EQ(last.rect.maxY, box.maxY);
  EXPECT_EQ(alignReferenceOutline(*app, false).objectId, a->id);
  app->transform.alignTo = 0;
  // At 0 the align outline is the stock rectangle, with id 0 and an empty name because no object
  // stands behind it.
  const ReferenceOutline material = alignReferenceOutline(*app, false);
  const Rect stock = stockRect(app->doc->job);
  EXPECT_EQ(material.rect.minX, stock.minX);
  EXPECT_EQ(material.rect.maxX, stock.maxX);
  EXPECT_EQ(material.rect.maxY, stock.maxY);
  EXPECT_EQ(material.objectId, 0);
  EXPECT_TRUE(material.name.empty());
  EXPECT_EQ(sizeReferenceOutline(*app, false).objectId, a->id);
}

TEST(ReferenceOutlines, ComponentBoxesOfTheCellsThatHoldAHeight) {
  AppStateRef app = test::commandApp(300, 200, rsLow);
  syncRelief(*app);
  Relief& relief = *app->relief;
  // The leaf starts at column 3, row 4, and is 6 cells wide and 5 high, so its top edge is 4 + 5 =
  // 9 cells above oy.
  const ComponentRef flat = test::commandLeaf(relief, 3, 4, 6, 5, 0);
  std::fill(flat->field->data.begin(), flat->field->data.end(), 0.0f);
  const Rect cells = componentRect(*app, *flat);
  EXPECT_DOUBLE_EQ(cells.minX, relief.ox + 3 * relief.cell);
  EXPECT_DOUBLE_EQ(cells.maxY, relief.oy + 9 * relief.cell);
  // With no height in any cell the content box falls back to the whole component instead of an
  // empty rectangle.
  const Rect zero = componentContentRect(*app, *flat);
  EXPECT_EQ(zero.minX, cells.minX);
  EXPECT_EQ(zero.maxX, cells.maxX);
  EXPECT_EQ(zero.minY, cells.minY);
  EXPECT_EQ(zero.maxY, cells.maxY);
  const Rect kept = cachedComponentRect(*app, *flat);
  EXPECT_EQ(kept.maxX, cells.maxX);

  // A cached rectangle answers until the relief's generation moves on.
  flat->field->data[7] = 1;
  EXPECT_EQ(componentContentRect(*app, *flat).minX, cells.minX);
  ++relief.generation;
  // Index 7 in rows of 6 is row 1, column 1, so the left edge moves from column 3 to 3 + 1 = 4.
  EXPECT_EQ(componentContentRect(*app, *flat).minX, relief.ox + 4 * relief.cell);

  std::mt19937 rng(90);
  nlohmann::json input = nlohmann::json::array();
  std::vector<Rect> ours;
  for (int k = 0; k < 20; ++k) {
    const std::int64_t w = 3 + static_cast<std::int64_t>(rng() % 30),
                       h = 3 + static_cast<std::int64_t>(rng() % 30);
    const ComponentRef c = test::commandLeaf(relief, 2 + k, 1 + k, w, h, 0);
    std::vector<float> heights(static_cast<std::size_t>(w * h), 0.0f);
    std::vector<int> mask;
    // Up to five dots, some of which may land on the same cell. A round with none tests the fall
    // back to the whole component.
    const int dots = static_cast<int>(rng() % 6);
    for (int d = 0; d < dots; ++d) heights[rng() % heights.size()] = 1 + static_cast<float>(d);
    // Odd rounds get a mask that clears about a quarter of the cells, so a dot can be masked away.
    // Even rounds send an empty list, which the script takes as no mask.
    if (k % 2 == 1) {
      c->mask.resize(heights.size());
      for (std::uint8_t& m : c->mask) m = rng() % 4 != 0;
      for (const std::uint8_t m : c->mask) mask.push_back(m);
    }
    // Heights and mask are in place before the box is asked for, since the generation stands still
    // in this loop and an earlier answer could be kept.
    c->field->data = heights;
    ours.push_back(componentContentRect(*app, *c));
    const Rect all = componentRect(*app, *c);
    input.push_back({{"w", w},
                     {"h", h},
                     {"heights", heights},
                     {"mask", mask},
                     {"cell", relief.cell},
                     {"x0", relief.ox + static_cast<double>(2 + k) * relief.cell},
                     {"y0", relief.oy + static_cast<double>(1 + k) * relief.cell},
                     {"all", {all.minX, all.minY, all.maxX, all.maxY}}});
  }
  // The script adds 1 to the largest index because a box ends at the far edge of its last cell. In
  // round 0 a lone dot in column 2 spans ox + 4 to ox + 5 cells.
  const nlohmann::json boxes = test::runCommandOracle(R"PY(
import json, sys
import numpy as np
out = []
for c in json.load(open(sys.argv[1])):
    g = np.array(c["heights"], dtype=np.float32).reshape(c["h"], c["w"])
    keep = g != 0
    if c["mask"]:
        keep &= np.array(c["mask"]).reshape(c["h"], c["w"]) != 0
    ys, xs = np.nonzero(keep)
    if len(xs) == 0:
        out.append(c["all"])
        continue
    s = c["cell"]
    out.append([c["x0"] + xs.min() * s, c["y0"] + ys.min() * s,
                c["x0"] + (xs.max() + 1) * s, c["y0"] + (ys.max() + 1) * s])
print(json.dumps(out))
)PY",
                                                      input);
  ASSERT_EQ(boxes.size(), ours.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    EXPECT_NEAR(ours[i].minX, boxes[i][0].get<double>(), 1e-9) << i;
    EXPECT_NEAR(ours[i].minY, boxes[i][1].get<double>(), 1e-9) << i;
    EXPECT_NEAR(ours[i].maxX, boxes[i][2].get<double>(), 1e-9) << i;
    EXPECT_NEAR(ours[i].maxY, boxes[i][3].get<double>(), 1e-9) << i;
  }
}

}  // namespace
}  // namespace torlen
