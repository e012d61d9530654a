/*
 * Checks cutting a component by the selected vectors, cell by cell. The fixture selects both a
 * component and the vectors, since the cut takes its input from these two selections. One test
 * compares the new piece and what remains with cells found by matplotlib, others cover the copy
 * and delete modes and the inputs that cut nothing. The last one skips the app and compares the
 * marks directly with a point test on random polygons.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>

#include "../command_fixtures.h"
#include "commands/components/components.h"
#include "document/selection.h"

namespace torlen {
namespace {

using CellSet = std::set<std::pair<std::int64_t, std::int64_t>>;

// Puts n corners on the circle at equal angles. The last corner is not a repeat of the first; the
// path is closed by the flag.
Path circlePath(Vec2 c, double r, int n) {
  std::vector<Vec2> points;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    points.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return pathFromPoints(points, true);
}

Path boxPath(double x0, double y0, double x1, double y1) {
  return pathFromPoints(std::vector<Vec2>{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, true);
}

// One path gives a plain object, several give a group with one member per path. The difference
// matters because a group is cut as one shape, where a path inside another makes a hole, while
// separate objects are joined.
DocObjectPtr objectOf(std::vector<Path> paths) {
  auto object = std::make_shared<DocObject>();
  if (paths.size() == 1) {
    object->path = paths[0];
    return object;
  }
  object->kind = okGroup;
  for (Path& p : paths) {
    auto member = std::make_shared<DocObject>();
    member->path = p;
    object->children.push_back(member);
  }
  return object;
}

// The relief cells the component covers.
CellSet coveredCells(const Component& c) {
  CellSet cells;
  for (std::int64_t y = 0; y < c.field->h; ++y) {
    for (std::int64_t x = 0; x < c.field->w; ++x) {
      const auto i = static_cast<std::size_t>(x + y * c.field->w);
      // An empty mask means that all cells belong to the component. Adding the component's
      // position gives relief cells, so sets taken from different components can be compared.
      if (c.mask.empty() || c.mask[i] != 0) cells.insert({x + c.cellX, y + c.cellY});
    }
  }
  return cells;
}

// A job of 0.1 mm cells with a component of 200 x 150 cells whose mask leaves out a square
// of cells, selected; the vectors are added as separate objects, each selected.
struct CutFixture {
  AppStateRef appRef = test::commandApp(60, 60, rsLow);
  AppState& app = *appRef;
  ComponentRef c;
  explicit CutFixture(const std::vector<DocObjectPtr>& objects) {
    syncRelief(app);
    c = test::commandLeaf(*app.relief, 50, 40, 200, 150);
    c->name = "Oak";
    c->mask.assign(c->field->data.size(), 1);
    // Clears columns 150 to 189 of rows 100 to 139; 200 is the row length, the component's width
    // in cells.
    for (std::int64_t y = 100; y < 140; ++y)
      for (std::int64_t x = 150; x < 190; ++x) c->mask[static_cast<std::size_t>(x + y * 200)] = 0;
    app.componentSelection.ids = {c->id};
    app.componentSelection.primary = c->id;
    // The cut works on the selected objects, so adding them to the document is not enough.
    for (const DocObjectPtr& o : objects) {
      addObject(*app.doc, o);
      o->selected = true;
    }
  }
  // Gives one shape per selected object, so the paths of a group stay together for the odd and
  // even count.
  std::vector<CutShape> shapes() const {
    std::vector<CutShape> out;
    for (const DocObjectPtr& o : selectedObjects(*app.doc)) collectCutShapes(*o, out);
    return out;
  }
};

// The cells matplotlib finds inside: per object, an odd number of its polylines contain the
// cell centre; any object.
CellSet referenceCells(const CutFixture& f) {
  nlohmann::json shapes = nlohmann::json::array();
  for (const CutShape& entry : f.shapes()) {
    nlohmann::json lines = nlohmann::json::array();
    for (const Polyline& line : entry) {
      nlohmann::json points = nlohmann::json::array();
      for (const Vec2 p : line) points.push_back({p.x, p.y});
      lines.push_back(points);
    }
    shapes.push_back(lines);
  }
  const Relief& r = *f.app.relief;
  const Component& c = *f.c;
  // The script tests cell centres, hence the half added to each index before scaling. It drops the
  // cells the component's mask leaves out and returns the indices of the others, counted row by
  // row.
  const nlohmann::json out = test::runCommandOracle(R"(
import json, sys
import numpy as np
from matplotlib.path import Path
d = json.load(open(sys.argv[1]))
w, h = d["w"], d["h"]
xs = (np.arange(w) + d["cx"] + 0.5) * d["cell"] + d["ox"]
ys = (np.arange(h) + d["cy"] + 0.5) * d["cell"] + d["oy"]
gx, gy = np.meshgrid(xs, ys)
pts = np.column_stack([gx.ravel(), gy.ravel()])
inside = np.zeros(len(pts), dtype=bool)
for entry in d["shapes"]:
    count = np.zeros(len(pts), dtype=int)
    for line in entry:
        count += Path(np.array(line), closed=False).contains_points(pts).astype(int)
    inside |= (count % 2) == 1
mask = np.array(d["mask"], dtype=bool)
inside &= mask
print(json.dumps([int(i) for i in np.nonzero(inside)[0]]))
)",
                                                    {{"w", c.field->w},
                                                     {"h", c.field->h},
                                                     {"cx", c.cellX},
                                                     {"cy", c.cellY},
                                                     {"ox", r.ox},
                                                     {"oy", r.oy},
                                                     {"cell", r.cell},
                                                     {"mask", c.mask},
                                                     {"shapes", shapes}});
  CellSet cells;
  for (const auto& i : out) {
    const std::int64_t k = i.get<std::int64_t>();
    // Turns the row by row index back into a relief cell. With 200 cells per row, index 203 is
    // column 3 of row 1, which is cell 53, 41 for a component at 50, 40.
    cells.insert({k % c.field->w + c.cellX, k / c.field->w + c.cellY});
  }
  return cells;
}

TEST(CutByVectors, TheNewAndTheRemainingCellsMatchMatplotlib) {
  struct Case {
    const char* name;
    std::vector<DocObjectPtr> objects;
  };
  // The ring is one object, so cells within its inner circle lie in two outlines and are left out.
  // The boxes are two objects, so the cells where they overlap are cut as well. The letter has a
  // hole like the ring, but with slanted edges.
  const std::vector<Case> cases = {
      {"a ring",
       {objectOf({circlePath({15.03, 11.47}, 6.2, 90), circlePath({15.03, 11.47}, 3.1, 60)})}},
      {"two overlapping objects",
       {objectOf({boxPath(6.02, 5.03, 14.07, 12.01)}),
        objectOf({boxPath(10.04, 8.06, 21.03, 17.02)})}},
      {"a letter with a hole",
       {objectOf({pathFromPoints(std::vector<Vec2>{{8.01, 6.02},
                                                   {13.03, 17.04},
                                                   {18.02, 6.03},
                                                   {16.01, 6.04},
                                                   {14.6, 9.5},
                                                   {11.4, 9.5},
                                                   {10.01, 6.01}},
                                 true),
                  pathFromPoints(std::vector<Vec2>{{12.02, 11.01}, {14.03, 11.02}, {13.02, 14.5}},
                                 true)})}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CutFixture f(k.objects);
    // Must be worked out before the cut, which takes the same cells out of this component's mask.
    const CellSet expected = referenceCells(f);
    ASSERT_FALSE(expected.empty());
    const CellSet before = coveredCells(*f.c);
    ASSERT_TRUE(cutComponentByVectors(f.app, 0));
    EXPECT_EQ(f.app.statusMessage, "Cut Oak: new component Oak (cut)");
    // After the cut the new piece is the primary selection, while the fixture's pointer still
    // refers to the original component.
    const ComponentRef piece = findComponent(*f.app.relief, f.app.componentSelection.primary);
    ASSERT_TRUE(piece);
    EXPECT_EQ(coveredCells(*piece), expected);
    CellSet rest;
    for (const auto& cell : before)
      if (!expected.contains(cell)) rest.insert(cell);
    // Together with the check above, this shows that no cell is lost and none is in both
    // components.
    EXPECT_EQ(coveredCells(*f.c), rest);
  }
}

TEST(CutByVectors, CopyLeavesTheOriginalAndAWholeCutDeleteRemovesIt) {
  CutFixture copy({objectOf({circlePath({12, 10}, 4, 40)})});
  // Copies of the values, not references, so that a change made by the cut would show up.
  const std::vector<float> data = copy.c->field->data;
  const std::vector<std::uint8_t> mask = copy.c->mask;
  // The second argument is the mode: 0 moves the cells into a new component, 1 copies them and
  // leaves the original alone, and 2 deletes them.
  ASSERT_TRUE(cutComponentByVectors(copy.app, 1));
  EXPECT_EQ(copy.app.statusMessage, "Cut Oak: new component Oak (copy)");
  EXPECT_EQ(copy.c->field->data, data);
  EXPECT_EQ(copy.c->mask, mask);
  EXPECT_EQ(copy.app.relief->components.size(), 2u);

  // The component spans 5 to 25 mm by 4 to 19 mm, so this box encloses all of it and nothing
  // remains to keep.
  CutFixture whole({objectOf({boxPath(1, 1, 40, 40)})});
  ASSERT_TRUE(cutComponentByVectors(whole.app, 2));
  EXPECT_EQ(whole.app.statusMessage,
            "Cut Oak: the whole component lay inside the vectors and was removed");
  EXPECT_TRUE(whole.app.relief->components.empty());
  EXPECT_TRUE(whole.app.componentSelection.ids.empty());
}

TEST(CutByVectors, VectorsOverMaskedOutCellsOrOpenOnesCutNothing) {
  // Cells 150 .. 189 by 100 .. 139 of the component are left out: 20 .. 24 mm by 14 .. 18 mm.
  CutFixture masked({objectOf({boxPath(20.3, 14.3, 23.7, 17.7)})});
  // The box lies within the square that the mask leaves out. It overlaps the component's rectangle
  // but none of its cells, so the call fails and records no undo step.
  EXPECT_FALSE(cutComponentByVectors(masked.app, 0));
  EXPECT_EQ(masked.app.statusMessage,
            "Cut by Vectors: nothing of Oak lies inside the selected vectors");
  EXPECT_TRUE(masked.app.reliefUndo.modelUndo.empty());

  auto open = std::make_shared<DocObject>();
  // The false leaves the path open, so it has no inside to cut with.
  open->path = pathFromPoints(std::vector<Vec2>{{6, 6}, {12, 12}}, false);
  CutFixture opened({open});
  EXPECT_FALSE(cutComponentByVectors(opened.app, 0));
  EXPECT_EQ(opened.app.statusMessage,
            "Cut by Vectors: the selected vectors are open; it cuts with closed vectors only");
}

// The row scan gives what the winding test gives at every cell centre, also for vertices and
// edges that pass exactly through cell centres.
TEST(CutByVectors, MarksEqualTheWindingTestAtEveryCell) {
  // The fixed seed makes a failing round come back on the next run.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coord(-4, 44);
  for (int round = 0; round < 20; ++round) {
    std::vector<CutShape> shapes;
    for (int e = 0; e < 3; ++e) {
      CutShape entry;
      for (int l = 0; l < 2; ++l) {
        Polyline line;
        // Polygons have 3 to 7 corners depending on the round, and may cross themselves.
        for (int v = 0; v < 3 + round % 5; ++v)
          line.push_back({0.5 * coord(random) + 0.25, 0.5 * coord(random) + 0.25});
        entry.push_back(line);
      }
      shapes.push_back(entry);
    }
    std::vector<std::uint8_t> mask(40 * 30, 1);
    // Leaves out every seventh cell. As 40 is not a multiple of 7, the gaps shift from row to row.
    for (std::size_t i = 0; i < mask.size(); i += 7) mask[i] = 0;
    const std::vector<std::uint8_t> marks = cutMarks(shapes, 40, 30, 2, 3, {-1, 0.5}, 0.5, mask);
    for (std::int64_t y = 0; y < 30; ++y) {
      for (std::int64_t x = 0; x < 40; ++x) {
        const auto i = static_cast<std::size_t>(x + y * 40);
        // The same centre that cutMarks has to use for its offset of 2, 3, origin of -1, 0.5 and
        // cell size of 0.5: cell 0, 0 is at 2.5 * 0.5 - 1 = 0.25 and 3.5 * 0.5 + 0.5 = 2.25.
        const Vec2 p{(static_cast<double>(x + 2) + 0.5) * 0.5 - 1,
                     (static_cast<double>(y + 3) + 0.5) * 0.5 + 0.5};
        // A cell left out by the mask must stay unmarked even when it lies inside a shape.
        ASSERT_EQ(marks[i] != 0, mask[i] != 0 && insideCutShapes(shapes, p))
            << "round " << round << " cell " << x << ", " << y;
      }
    }
  }
}

}  // namespace
}  // namespace torlen
