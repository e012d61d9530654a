// Oracle: Shapely (GEOS) `covers` and `intersects` for window and crossing boxes, numpy's
// nonzero for the boxes of masked components.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

#include "base/constants.h"
#include "box_select_cases.h"
#include "commands/components/components.h"
#include "commands/tools/pick/pick.h"
#include "document/selection.h"
#include "pick_fixtures.h"

namespace torlen {
namespace {

// For each box and line this gives four flags: crossing, window, and whether each of these answers
// is certain. An answer is certain when a box 0.02 mm larger and one 0.02 mm smaller agree on it.
// The margin is twice the 0.01 used to flatten the paths, so keep the two in step when changing
// either. join_style=2 keeps the corners of the grown box square; round ones would make it a
// different shape.
constexpr const char* kBoxOracle = R"(
import json, sys
from shapely.geometry import LineString, box
case = json.load(open(sys.argv[1]))
out = []
for r in case["rects"]:
    b = box(*r)
    grow, shrink = b.buffer(0.02, join_style=2), b.buffer(-0.02, join_style=2)
    row = []
    for line in case["lines"]:
        g = LineString(line)
        crossing = b.intersects(g)
        window = b.covers(g)
        # Cases within 0.02 mm of the box's edges depend on flattening: left out.
        sure_cross = grow.intersects(g) == shrink.intersects(g)
        sure_window = grow.covers(g) == shrink.covers(g)
        row.append([crossing, window, sure_cross, sure_window])
    out.append(row)
print(json.dumps(out))
)";

// The mask is read row by row, with h rows of w cells. The result is the box of the set cells as
// min x, min y, max x, max y, where 1 is added to the maxima because a cell reaches to its far
// edge: a single set cell at column 3, row 4 gives [3, 4, 4, 5]. A mask with no cell set gives
// null.
constexpr const char* kMaskOracle = R"(
import json, sys
import numpy as np
case = json.load(open(sys.argv[1]))
out = []
for c in case["components"]:
    m = np.array(c["mask"], dtype=np.uint8).reshape(c["h"], c["w"])
    rows, cols = np.nonzero(m)
    if len(rows) == 0:
        out.append(None)
    else:
        out.append([int(cols.min()), int(rows.min()), int(cols.max()) + 1, int(rows.max()) + 1])
print(json.dumps(out))
)";

// Makes an open path of one to three segments, each a line, an arc or a Bezier. The next point is
// drawn before the vertex is stored, since c2 is placed relative to it. The loop runs once more
// than there are segments, and the last vertex gets a point only.
Path randomBoxPath(std::mt19937& rng) {
  std::uniform_real_distribution<double> at(0, 100), step(-15, 15), bulge(-1.5, 1.5);
  std::uniform_int_distribution<int> kind(0, 2);
  Path path = newPath(false);
  Vec2 p{at(rng), at(rng)};
  const int segments = 1 + static_cast<int>(rng() % 3);
  for (int i = 0; i <= segments; ++i) {
    Vertex v;
    v.p = p;
    if (i < segments) {
      const Vec2 next{p.x + step(rng), p.y + step(rng)};
      const int k = kind(rng);
      if (k == 1) {
        v.kind = skArc;
        v.bulge = bulge(rng);
      } else if (k == 2) {
        v.kind = skBezier;
        v.c1 = {p.x + step(rng), p.y + step(rng)};
        v.c2 = {next.x + step(rng), next.y + step(rng)};
      }
      path.verts.push_back(v);
      p = next;
    } else {
      path.verts.push_back(v);
    }
  }
  return path;
}

TEST(BoxSelect, WindowAndCrossingBoxesAgreeWithGeos) {
  AppStateRef app = test::commandApp(100, 100);
  std::mt19937 rng(87);
  nlohmann::json input;
  std::vector<DocObjectPtr> objects;
  for (int i = 0; i < 1000; ++i) {
    const Path path = randomBoxPath(rng);
    objects.push_back(addPathObject(*app->doc, path, "Random"));
    nlohmann::json line = nlohmann::json::array();
    // GEOS knows only straight lines, so it gets the flattened path, while the document keeps the
    // true arcs and curves. The line's index in the JSON is also the object's index in the vector.
    for (const Vec2& q : flattenPath(path, 0.01)) line.push_back({q.x, q.y});
    input["lines"].push_back(line);
  }
  std::vector<Rect> rects;
  std::uniform_real_distribution<double> corner(-10, 100), side(5, 60);
  for (int i = 0; i < 8; ++i) {
    // Corners from -10 to 100 and sides from 5 to 60 give boxes that hang over the 100 mm stock as
    // well as boxes inside it. The sides are far longer than 0.04 mm, so the oracle's shrunken box
    // never vanishes.
    const double x = corner(rng), y = corner(rng);
    rects.push_back({x, y, x + side(rng), y + side(rng)});
    input["rects"].push_back(
        {rects.back().minX, rects.back().minY, rects.back().maxX, rects.back().maxY});
  }
  const nlohmann::json truth = test::runCommandOracle(kBoxOracle, input);
  int checked = 0;
  for (std::size_t r = 0; r < rects.size(); ++r) {
    for (const bool crossing : {true, false}) {
      // The fourth argument keeps the earlier selection and the last one selects relief components
      // instead of paths. With both false, each call starts afresh and the flags reflect this box
      // alone.
      boxSelect(*app, rects[r], crossing, false, false);
      for (std::size_t i = 0; i < objects.size(); ++i) {
        const nlohmann::json& t = truth[r][i];
        // Entries 2 and 3 are the certainty flags, entries 0 and 1 the answers, each time crossing
        // first.
        if (!t[crossing ? 2 : 3].get<bool>()) continue;
        ++checked;
        EXPECT_EQ(objects[i]->selected, t[crossing ? 0 : 1].get<bool>())
            << (crossing ? "crossing" : "window") << " box " << r << " path " << i;
      }
    }
  }
  // 1000 paths, 8 boxes and 2 modes make 16000 comparisons. Requiring more than 15000 keeps the
  // test from passing because nearly all cases were left out as uncertain.
  EXPECT_GT(checked, 15000);
}

TEST(BoxSelect, DragCasesOfTheSharedTable) {
  AppStateRef app = test::commandApp(100, 100);
  // The order fixes the bits of the expected mask: square, line, circle. rectPath takes a width
  // and a height, so this square ends at (40, 40).
  const DocObjectPtr scene[] = {addPathObject(*app->doc, rectPath(10, 10, 30, 30), "Square"),
                                test::pickLine(*app, {50, 10}, {90, 50}),
                                addPathObject(*app->doc, circlePath({70, 80}, 10), "Circle")};
  // The rows must run in the table's order on the same scene. The row with add relies on the
  // square still being selected by the row before it, and its own box adds only the circle.
  for (const test::BoxDragCase& c : test::kBoxDragCases) {
    const bool crossing = c.release.x < c.press.x;
    boxSelect(*app, rectFromCorners(c.press, c.release), crossing, c.add, false);
    unsigned got = 0;
    for (unsigned i = 0; i < 3; ++i) got |= scene[i]->selected ? 1u << i : 0u;
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// Between boxes the frame's walk lists the selected objects; the next box clears exactly those,
// one selected directly since among them.
TEST(BoxSelect, ABoxClearsWhatWasSelectedBeforeIt) {
  AppStateRef app = test::commandApp(300, 200);
  Document& doc = *app->doc;
  const DocObjectPtr left = addPathObject(doc, rectPath(20, 20, 27, 71), "Left");
  const DocObjectPtr middle = addPathObject(doc, rectPath(139, 100, 11, 21), "Middle");
  const DocObjectPtr right = addPathObject(doc, rectPath(211, 126, 6, 50), "Right");
  syncSelectionOrder(doc);
  // The crossing box meets the right edge of Middle at x = 150 and both long sides of Right.
  boxSelect(*app, {146, 113, 235, 159}, true, false, false);
  EXPECT_TRUE(middle->selected && right->selected && !left->selected);
  syncSelectionOrder(doc);
  // The window's top at 99.8 stays below Middle, which starts at y = 100, and Left with x 20 to 47
  // and y 20 to 91 fits in whole.
  boxSelect(*app, {10.5, 12.2, 152, 99.8}, false, false, false);
  EXPECT_TRUE(left->selected && !middle->selected && !right->selected);
  // Selected behind the list's back: no syncSelectionOrder follows, so the next box has to clear
  // an object that the last walk did not see.
  middle->selected = true;
  boxSelect(*app, {200, 100, 220, 180}, false, false, false);
  EXPECT_TRUE(right->selected && !middle->selected && !left->selected);
  EXPECT_EQ(selectedInOrder(doc).size(), 1u);
}

TEST(BoxSelect, LayersSheetsSidesAndAddDecideWhatABoxTakes) {
  AppStateRef app = test::commandApp(100, 100);
  Document& doc = *app->doc;
  const DocObjectPtr inside = test::pickLine(*app, {10, 10}, {20, 20});
  const DocObjectPtr square = addPathObject(doc, rectPath(0, 0, 50, 50), "Square");
  const DocObjectPtr bitmap = test::pickBitmap(*app, {60, 60}, {30, 30});
  const DocObjectPtr otherSheet = test::pickLine(*app, {12, 12}, {18, 18});
  // This line lies well inside the window below, as does the one on the hidden layer, so position
  // cannot be what leaves them out.
  otherSheet->sheet = 1;
  const LayerPtr hidden = addLayer(doc, "Hidden");
  hidden->visible = false;
  const DocObjectPtr onHidden = test::pickLine(*app, {12, 14}, {18, 16});
  onHidden->layer = hidden->id;

  // A window over all of the square but one node selects nothing of it.
  boxSelect(*app, {-1, -1, 49, 51}, false, false, false);
  EXPECT_TRUE(inside->selected);
  EXPECT_FALSE(square->selected);
  EXPECT_FALSE(otherSheet->selected);
  EXPECT_FALSE(onHidden->selected);
  // A crossing box inside the square that touches no path takes nothing of it.
  boxSelect(*app, {30, 30, 40, 40}, true, false, false);
  // The square is tested by its outline, not its area: the box from 30 to 40 stays 10 mm away from
  // the edges at 50.
  EXPECT_FALSE(square->selected);
  EXPECT_FALSE(inside->selected);
  // With add the earlier selection stays; the bitmap is taken by any overlap.
  inside->selected = true;
  boxSelect(*app, {85, 85, 120, 120}, true, true, false);
  EXPECT_TRUE(inside->selected);
  EXPECT_TRUE(bitmap->selected);
  // Without add a box over empty space clears the selection.
  boxSelect(*app, {95, 5, 99, 9}, true, false, false);
  EXPECT_FALSE(anySelected(doc));
}

TEST(BoxSelect, MaskedComponentsAreTakenWhereTheirMaskIsSet) {
  AppStateRef app = test::commandApp(100, 100);
  Relief& relief = test::pickRelief(*app);
  const ComponentRef ring = test::commandLeaf(relief, 10, 10, 10, 10);
  ring->mask.assign(100, 0);
  // Rows 4 to 7 and columns 3 to 8 are set. With the component at cell (10, 10) and cells of 1 mm,
  // that is x 13 to 19 and y 14 to 18 in the world.
  for (int j = 4; j < 8; ++j)
    for (int i = 3; i < 9; ++i) ring->mask[static_cast<std::size_t>(j * 10 + i)] = 1;
  const ComponentRef plain = test::commandLeaf(relief, 50, 50, 10, 10);

  boxSelect(*app, {9, 9, 12, 12}, true, false, true);  // the empty corner of the grid
  EXPECT_TRUE(app->componentSelection.ids.empty());
  boxSelect(*app, {9, 9, 14.5, 14.5}, true, false, true);  // reaches cell (4, 4)
  EXPECT_EQ(app->componentSelection.ids, std::vector<std::int64_t>{ring->id});
  // A window takes the masked component by its set cells' box only.
  boxSelect(*app, {13, 14, 19, 18}, false, false, true);
  EXPECT_EQ(app->componentSelection.ids, std::vector<std::int64_t>{ring->id});
  // Starting at 13.5, the window no longer covers the cells from x = 13 and would not take the
  // component by itself; only add leaves it selected.
  boxSelect(*app, {13.5, 14, 19, 18}, false, true, true);  // add keeps it selected
  EXPECT_EQ(app->componentSelection.ids, std::vector<std::int64_t>{ring->id});
  boxSelect(*app, {45, 45, 61, 61}, false, true, true);
  EXPECT_EQ(app->componentSelection.ids.size(), 2u);
  // NaN fails every ordered comparison and has no cell index, so the result has to be marked
  // invalid rather than turned into a range of cells.
  EXPECT_FALSE(componentCellsInRect(*app, *plain, {kNaN, 0, 10, 10}).valid);

  // componentBounds2D of random masks against numpy's nonzero.
  std::mt19937 rng(11);
  nlohmann::json input;
  std::vector<ComponentRef> masked;
  for (int k = 0; k < 20; ++k) {
    const std::int64_t w = 1 + static_cast<std::int64_t>(rng() % 12),
                       h = 1 + static_cast<std::int64_t>(rng() % 12);
    const ComponentRef c = test::commandLeaf(relief, 5 + k, 70, w, h);
    c->mask.assign(static_cast<std::size_t>(w * h), 0);
    const unsigned density = rng() % 4;  // 0: no cell set
    // A larger density means fewer cells: 1 sets about one in 3, 2 one in 6 and 3 one in 9. Small
    // masks can come out empty by chance too, which is why the check goes by the oracle's null and
    // not by density.
    for (std::uint8_t& b : c->mask) b = density != 0 && rng() % (density * 3) == 0 ? 1 : 0;
    masked.push_back(c);
    input["components"].push_back({{"w", w}, {"h", h}, {"mask", c->mask}});
  }
  const nlohmann::json truth = test::runCommandOracle(kMaskOracle, input);
  for (std::size_t k = 0; k < masked.size(); ++k) {
    const Rect b = componentBounds2D(*app, *masked[k]);
    if (truth[k].is_null()) {
      EXPECT_TRUE(isEmpty(b)) << k;
      continue;
    }
    // The oracle counts cells from the mask's own corner, so the component's cell position is
    // added: cellX in x and 70 in y. All the values are small whole numbers, which doubles hold
    // exactly, so no tolerance is needed.
    const double x0 = static_cast<double>(masked[k]->cellX);
    EXPECT_EQ(b.minX, x0 + truth[k][0].get<double>()) << k;
    EXPECT_EQ(b.minY, 70 + truth[k][1].get<double>()) << k;
    EXPECT_EQ(b.maxX, x0 + truth[k][2].get<double>()) << k;
    EXPECT_EQ(b.maxY, 70 + truth[k][3].get<double>()) << k;
  }
}

}  // namespace
}  // namespace torlen
