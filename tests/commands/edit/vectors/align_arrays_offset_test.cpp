// Oracle: shapely's buffer (round, mitre and bevel joins) and parallel_offset for the offsets.
#include <gtest/gtest.h>

#include <functional>
#include <numbers>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/edit/vectors/vectors.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/object_transform.h"
#include "document/selection.h"
#include "document/stock.h"
#include "document/undo.h"
#include "geometry/core/affine.h"
#include "geometry/path/flatten.h"
#include "geometry/polygon/polygon_ops.h"
#include "relief/relief.h"
#include "state/app/side_pages.h"
#include "support/undo_table.h"

namespace torlen {
namespace {

// Corners run round from (x, y), so with positive w and h that point is the low corner of the
// object's box.
Path box(double x, double y, double w, double h) {
  return test::commandPolygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
}

// The 1e-9 slack absorbs the rounding of adding a shift to coordinates of a few hundred at most; a
// real misplacement in these tests is far larger.
void expectRect(const Rect& got, const Rect& want) {
  EXPECT_NEAR(got.minX, want.minX, 1e-9);
  EXPECT_NEAR(got.minY, want.minY, 1e-9);
  EXPECT_NEAR(got.maxX, want.maxX, 1e-9);
  EXPECT_NEAR(got.maxY, want.maxY, 1e-9);
}

// For each mode, which edges or centres meet the target's (-1 low, 0 centre, 1 high, 2 stays).
struct AlignCase {
  // The number handed to alignVectors. Mode 3, for instance, has x = -1 and y = 2: left edges meet
  // and nothing moves vertically.
  std::int64_t mode;
  int x, y;
};

// edge(0, 10, at) gives 0, 5 or 10 for at = -1, 0 or 1. A code of 2 would also give the high edge,
// so callers must deal with 2 before calling.
double edge(double lo, double hi, int at) { return at < 0 ? lo : at > 0 ? hi : (lo + hi) / 2; }

// Runs each mode twice: as a block, where the joint box of the three objects meets the target, and
// with each object meeting it alone. The expected position comes from the table and the boxes
// measured before the call.
TEST(AlignVectors, EveryModeMeetsTheTargetAsABlockOrEachOnItsOwn) {
  const AlignCase cases[] = {{0, -1, 1},  {1, 2, 1},  {2, 1, 1},  {3, -1, 2}, {4, 0, 0}, {5, 1, 2},
                             {6, -1, -1}, {7, 2, -1}, {8, 1, -1}, {9, 0, 2},  {10, 2, 0}};
  // The fixed seed makes a build draw the same layouts on every run, so a failure can be repeated.
  // One generator serves all cases, so each case gets other boxes.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> at(-50, 50), size(1, 30);
  for (const AlignCase& c : cases) {
    for (const bool each : {false, true}) {
      SCOPED_TRACE("mode " + std::to_string(c.mode) + (each ? " each" : " block"));
      AppStateRef app = test::commandApp(200, 200);
      std::vector<std::int64_t> ids;
      for (int i = 0; i < 3; ++i)
        ids.push_back(
            addPathObject(*app->doc, box(at(random), at(random), size(random), size(random)), "B")
                ->id);
      const double tx = at(random), ty = at(random);
      // Sizes start at 1, so the target is never empty. Its size is drawn apart from those of the
      // boxes, so meeting the wrong edge or centre shows up as a difference.
      const Rect t{tx, ty, tx + size(random), ty + 40};
      selectByIds(*app->doc, ids);
      const Rect before = selectionBounds(*app->doc);
      std::vector<Rect> boxes;
      // Measured before the call, because aligning moves these same objects in place. The entries
      // follow document order, which is what lets index i pair them below.
      for (const DocObjectPtr& o : app->doc->objects) boxes.push_back(objectBounds(*o));
      // The last argument is the id of the object that must stay; 0 names none, so all three may
      // move.
      ASSERT_TRUE(alignVectors(*app, c.mode, t, each, 0));
      for (std::size_t i = 0; i < 3; ++i) {
        // As a block, the three passes check the same joint box; on their own, each pass checks a
        // different object.
        const Rect was = each ? boxes[i] : before;
        const Rect now = each ? objectBounds(*app->doc->objects[i]) : selectionBounds(*app->doc);
        // On an axis the mode leaves alone the box may differ by rounding in the last digits only,
        // which is tighter than the 1e-9 used for an aligned axis.
        if (c.x == 2)
          EXPECT_DOUBLE_EQ(now.minX, was.minX);
        else
          EXPECT_NEAR(edge(now.minX, now.maxX, c.x), edge(t.minX, t.maxX, c.x), 1e-9);
        if (c.y == 2)
          EXPECT_DOUBLE_EQ(now.minY, was.minY);
        else
          EXPECT_NEAR(edge(now.minY, now.maxY, c.y), edge(t.minY, t.maxY, c.y), 1e-9);
        // Aligning must shift and never stretch, so the width survives even where the target is
        // wider or narrower.
        EXPECT_NEAR(now.maxX - now.minX, was.maxX - was.minX, 1e-9);
      }
    }
  }
}

TEST(AlignVectors, TheReferenceStaysAndEmptyTargetsDoNothing) {
  AppStateRef app = test::commandApp(200, 200);
  const std::int64_t a = addPathObject(*app->doc, box(0, 0, 10, 10), "A")->id;
  const std::int64_t ref = addPathObject(*app->doc, box(50, 60, 20, 20), "R")->id;
  selectByIds(*app->doc, std::vector<std::int64_t>{a, ref});
  // A default Rect is empty and the next one has a NaN edge. Neither gives a position to align to,
  // so both calls must return false and leave no undo step.
  EXPECT_FALSE(alignVectors(*app, 0, Rect{}, false, 0));
  EXPECT_FALSE(alignVectors(*app, 0, {0, 0, std::nan(""), 5}, false, 0));
  EXPECT_FALSE(canUndo(*app->doc));
  const Rect refBox = objectBounds(*app->doc->objects[1]);
  // Mode 6 brings low edges to low edges, so the 10 x 10 box moves by (50, 60) to 50..60 by
  // 60..70. The reference is selected too, but its id keeps it out of the move.
  ASSERT_TRUE(alignVectors(*app, 6, refBox, false, ref));
  expectRect(objectBounds(*app->doc->objects[0]), {50, 60, 60, 70});
  expectRect(objectBounds(*app->doc->objects[1]), refBox);
  EXPECT_EQ(undoLabel(*app->doc), "Align");
}

// Moves keep the design's boxes rather than measuring it again; each kept box must still be the
// box of the object as it now is.
TEST(AlignVectors, MovesKeepTheDesignBoxesInStep) {
  AppStateRef app = test::commandApp(200, 200);
  Document& doc = *app->doc;
  // An arc can reach past its end points, so this object's box depends on more than its vertices.
  Path arcs = newPath(true);
  addVertex(arcs, {10, 0});
  arcTo(arcs, {0, 10}, 0.7);
  lineTo(arcs, {-3, 2});
  arcTo(arcs, {10, 0}, -0.4);
  closePath(arcs);
  const std::int64_t a = addPathObject(doc, arcs, "A")->id;
  const std::int64_t b = addPathObject(doc, box(40, 30, 7, 9), "B")->id;
  // No move touches this object, but its kept box is checked with the others, so a shift applied
  // to every box would be caught.
  addPathObject(doc, box(90, 90, 5, 5), "Unselected");
  const std::int64_t ref = addPathObject(doc, box(120, 10, 30, 20), "R")->id;
  selectByIds(doc, std::vector<std::int64_t>{a, b, ref});
  const Rect target = stockRect(doc.job);
  // The moves run in this order on one document, each starting from the positions the one before
  // left. They cover typed moves, a plain translation, and aligning as a block and one by one.
  const std::function<bool()> moves[] = {
      [&] {
        return moveSelection(*app, {3.25, -1.5, true, 0});
      },
      [&] {
        return moveSelection(*app, {20, 30, false, 1});
      },
      [&] {
        return transformSelectedObjects(*app, translateAffine({0.1, 0}), "Nudge", true);
      },
      [&] { return alignVectors(*app, 8, target, false, ref); },
      [&] { return alignVectors(*app, 4, target, true, 0); },
  };
  for (std::size_t k = 0; k < std::size(moves); ++k) {
    SCOPED_TRACE("move " + std::to_string(k));
    // Measures the boxes first, so that there are kept ones for the move to carry along.
    topLevelBounds(doc);
    ASSERT_TRUE(moves[k]());
    // Asked before the boxes are fetched again, since fetching could itself measure them and hide
    // that the move had dropped them.
    EXPECT_TRUE(topLevelBoundsKept(doc));
    const std::vector<Rect> kept = topLevelBounds(doc);
    for (std::size_t i = 0; i < doc.objects.size(); ++i)
      expectRect(kept[i], objectBounds(*doc.objects[i]));
  }
  // A transform that is not a move measures again.
  ASSERT_TRUE(rotateSelection(*app, {30, 0, {}}));
  // The box of a turned shape cannot be worked out from its old box alone, so shifting the kept
  // boxes is not enough after a rotation.
  EXPECT_FALSE(topLevelBoundsKept(doc));
}

// The two objects together span 30 x 6, so with gaps of 5 and 1 the cells repeat every 35 across
// and 7 up. Six cells of two objects make twelve, the originals being the first cell.
TEST(ArrayCopy, ThreeByTwoGivesFiveCopiesSpacedByTheBoxAndGaps) {
  AppStateRef app = test::commandApp(500, 500);
  addPathObject(*app->doc, box(0, 0, 10, 4), "A")->selected = true;
  addPathObject(*app->doc, box(20, 0, 10, 6), "B")->selected = true;
  ASSERT_TRUE(arrayCopy(*app, {3, 2, 5, 1}));
  ASSERT_EQ(app->doc->objects.size(), 12u);
  EXPECT_EQ(undoLabel(*app->doc), "Array copy");
  std::set<std::int64_t> ids;
  for (std::size_t i = 0; i < 12; ++i) {
    const DocObject& o = *app->doc->objects[i];
    EXPECT_TRUE(o.selected);
    ids.insert(o.id);
    if (i < 2) continue;
    // Copies follow the originals in pairs, row by row. Objects 2 and 3 are cell 1, at column 1 of
    // row 0; objects 6 and 7 are cell 3, at column 0 of row 1, so dx = 0 and dy = 7.
    const std::size_t cell = (i - 2) / 2 + 1;
    const double dx = 35.0 * static_cast<double>(cell % 3),
                 dy = 7.0 * static_cast<double>(cell / 3);
    // Within a pair the order of the originals is kept: even indices are copies of A, odd ones of
    // B.
    const double x0 = i % 2 == 0 ? 0 : 20, h = i % 2 == 0 ? 4 : 6;
    expectRect(objectBounds(o), {x0 + dx, dy, x0 + dx + 10, dy + h});
  }
  // Twelve different ids mean that no copy kept the id of its original.
  EXPECT_EQ(ids.size(), 12u);
  // A count of zero rows is refused, and the undo list still holds just the step of the first
  // array.
  EXPECT_FALSE(arrayCopy(*app, {1, 0, 5, 5}));
  EXPECT_EQ(app->doc->undoSteps.size(), 1u);
}

// A 1000 x 1000 array of a long path is refused before anything is copied; so are gaps and
// centres that are not finite.
TEST(ArrayCopy, RefusesArraysTooLargeForMemoryAndValuesThatAreNotFinite) {
  AppStateRef app = test::commandApp(500, 500);
  std::vector<Vec2> points;
  for (int i = 0; i < 100; ++i) points.push_back({static_cast<double>(i), (i % 2) * 1.0});
  addPathObject(*app->doc, test::commandPolygon(points, false), "Long")->selected = true;
  // The original fills one cell, so 1000 x 1000 asks for 999999 copies, close to 100 million
  // vertices. The message gives both numbers.
  EXPECT_FALSE(arrayCopy(*app, {1000, 1000, 1, 1}));
  EXPECT_EQ(app->statusMessage, "Array copy failed: it would make 999999 copies of 100 vertices");
  CircularArraySettings circular{300000, true, 360, 0, 0};
  EXPECT_FALSE(circularArrayCopy(*app, circular));
  EXPECT_EQ(app->statusMessage,
            "Circular array failed: it would make 299999 copies of 100 vertices");
  EXPECT_FALSE(arrayCopy(*app, {2, 1, std::numeric_limits<double>::infinity(), 0}));
  EXPECT_FALSE(circularArrayCopy(*app, {4, true, 360, std::nan(""), 0}));
  EXPECT_FALSE(circularArrayCopy(*app, {4, true, std::numeric_limits<double>::infinity(), 0, 0}));
  EXPECT_EQ(app->doc->objects.size(), 1u);
  EXPECT_FALSE(canUndo(*app->doc));
}

// The box is centred on (50, 0) and turns about the origin in steps of 360 / 4 = 90 degrees.
// Object 0 is the original, so the loop starts at 1.
TEST(CircularArrayCopy, FourCopiesSitAtQuarterTurns) {
  for (const bool rotate : {true, false}) {
    SCOPED_TRACE(rotate ? "rotated" : "carried round");
    AppStateRef app = test::commandApp(500, 500);
    const Path original = box(40, -5, 20, 10);
    addPathObject(*app->doc, original, "A")->selected = true;
    ASSERT_TRUE(circularArrayCopy(*app, {4, rotate, 360, 0, 0}));
    ASSERT_EQ(app->doc->objects.size(), 4u);
    for (int k = 1; k < 4; ++k) {
      DocObject want;
      want.path = original;
      const Affine2 turn = rotateAbout(std::numbers::pi / 2 * k, {0, 0});
      // For k = 1 the centre goes to (0, 50). Rotated, the box covers -5..5 by 40..60; carried
      // round, it is only shifted by (-50, 50) and keeps its shape, covering -10..10 by 45..55.
      const Vec2 c = applyAffine(turn, {50, 0});
      transformObject(want, rotate ? turn : translateAffine(c - Vec2{50, 0}));
      expectRect(objectBounds(*app->doc->objects[static_cast<std::size_t>(k)]), objectBounds(want));
    }
    EXPECT_EQ(undoLabel(*app->doc), "Circular array");
  }
}

// Closed input prints the area of the buffered polygon, open input the length of the line beside
// it. The join kinds 0, 1 and 2 become shapely's 1, 2 and 3 (round, mitre, bevel). A positive
// distance grows a closed shape and lies to the right of an open one.
constexpr const char* kOffsetOracle = R"(
import json, sys
from shapely.geometry import Polygon, LineString
d = json.load(open(sys.argv[1]))
join = d["join"] + 1
if d["closed"]:
    print(json.dumps(Polygon(d["points"]).buffer(d["distance"], 256, join_style=join).area))
else:
    side = "right" if d["distance"] > 0 else "left"
    line = LineString(d["points"]).parallel_offset(abs(d["distance"]), side, 256, join)
    print(json.dumps(line.length))
)";

// Gives the same quantity as the oracle prints. The area is taken without its sign, so the
// direction in which the outline runs does not matter.
double measure(const DocObject& o, bool closed) {
  const Polyline points = flattenPath(o.path, 0.001);
  if (closed) return std::abs(polygonsArea(PolygonSet{points}));
  // This local hides the vector function of the same name, hence the qualified call in the loop.
  double length = 0;
  for (std::size_t i = 1; i < points.size(); ++i)
    length += ::torlen::length(points[i] - points[i - 1]);
  return length;
}

// For the square and a distance of 4, a mitre gives 108 x 108 = 11664, a round join about 11650
// and a bevel 11632. With -4 each join gives 92 x 92 = 8464, as convex corners need no join on the
// inside.
TEST(OffsetVectors, AreasAndLengthsMatchShapely) {
  Path circle = newPath(true);
  addVertex(circle, {70, 50});
  arcTo(circle, {30, 50}, 1);
  arcTo(circle, {70, 50}, 1);
  closePath(circle);
  const std::pair<const char*, Path> shapes[] = {
      {"square", box(0, 0, 100, 100)},
      {"circle", circle},
      {"polyline", test::commandPolygon({{0, 0}, {60, 0}, {60, 40}, {100, 60}}, false)}};
  for (const auto& [name, path] : shapes) {
    for (const std::int64_t kind : {0, 1, 2}) {
      for (const double distance : {4.0, -4.0}) {
        SCOPED_TRACE(std::string(name) + " kind " + std::to_string(kind) + " d " +
                     std::to_string(distance));
        AppStateRef app = test::commandApp(300, 300);
        addPathObject(*app->doc, path, "S")->selected = true;
        ASSERT_TRUE(offsetVectors(*app, distance, true, kind));
        // One offset object, the bevels of an open path included.
        ASSERT_EQ(app->doc->objects.size(), 2u);
        // The selection passes from the source to the offset.
        EXPECT_FALSE(app->doc->objects.front()->selected);
        double got = 0;
        for (std::size_t i = 1; i < app->doc->objects.size(); ++i) {
          const DocObject& made = *app->doc->objects[i];
          EXPECT_EQ(made.name, "Offset");
          EXPECT_TRUE(made.selected);
          got += measure(made, path.closed);
        }
        nlohmann::json points = nlohmann::json::array();
        // The oracle is fed the path flattened to the same 0.001 that measure uses, so arcs reach
        // it as short chords.
        for (Vec2 p : flattenPath(path, 0.001)) points.push_back({p.x, p.y});
        const double want = test::runCommandOracle(
            kOffsetOracle,
            {{"points", points}, {"closed", path.closed}, {"distance", distance}, {"join", kind}});
        // The slack is a thousandth of the expected value, about 11.7 for the grown square, which
        // still tells its three joins apart.
        EXPECT_NEAR(got, want, 1e-3 * want);
      }
    }
  }
}

TEST(OffsetVectors, ImagesAndDistancesThatAreNotFiniteDoNothing) {
  AppStateRef app = test::commandApp(300, 300);
  auto image = std::make_shared<DocObject>();
  image->kind = okBitmap;
  image->size = {10, 10};
  image->selected = true;
  addObject(*app->doc, image);
  EXPECT_FALSE(offsetVectors(*app, 2, false, 0));
  // Takes the image out of the selection, so that the next refusal can only come from the infinite
  // distance.
  deselectAll(*app->doc);
  addPathObject(*app->doc, box(0, 0, 10, 10), "S")->selected = true;
  EXPECT_FALSE(offsetVectors(*app, std::numeric_limits<double>::infinity(), false, 0));
  // Putting objects into the document directly records no step, so an undo step here could only
  // come from a refused offset.
  EXPECT_FALSE(canUndo(*app->doc));
  ASSERT_TRUE(offsetVectors(*app, 1, false, 1));
  ASSERT_EQ(app->doc->objects.size(), 2u);
  expectRect(objectBounds(*app->doc->objects.back()), {-1, -1, 11, 11});
  EXPECT_EQ(undoLabel(*app->doc), "Offset");
}

// Cells of 0.5 mm: two components of 10 x 10 cells at cells (40, 40) and (100, 60).
struct ComponentScene {
  AppStateRef app = test::commandApp(300, 150, rsLow);
  ComponentRef a, b;
  // syncRelief must come first, because the lines after it dereference the app's relief.
  ComponentScene() {
    syncRelief(*app);
    a = test::undoTableLeaf(*app->relief, 40, 40, 10, 10, 1);
    addComponent(*app->relief, a, true);
    b = test::undoTableLeaf(*app->relief, 100, 60, 10, 10, 1);
    addComponent(*app->relief, b, true);
  }
};

TEST(AlignComponents, MovesByWholeCellsAndKeepsTheReference) {
  ComponentScene s;
  // With 0.5 mm cells b starts at x = 50 mm and a at 20 mm, so meeting left edges takes 30 mm, or
  // 60 cells.
  const Rect bBox = componentFootprint(*s.app, *s.b);
  // Left edges: a moves 60 cells right; b, the reference, stays.
  ASSERT_TRUE(alignComponents(*s.app, {s.a->id, s.b->id}, 3, bBox, false, s.b->id));
  EXPECT_EQ(s.a->cellX, 100);
  EXPECT_EQ(s.a->cellY, 40);
  EXPECT_EQ(s.b->cellX, 100);
  EXPECT_EQ(s.app->reliefUndo.modelUndo.size(), 1u);

  // Under half a cell moves nothing; the reference alone is nothing to do.
  const Rect aBox = componentFootprint(*s.app, *s.a);
  // A shift of 0.2 mm is below the 0.25 mm of half a cell and rounds to no cells. The call still
  // succeeds and records a step.
  const Rect nearly{aBox.minX + 0.2, aBox.minY, aBox.maxX + 0.2, aBox.maxY};
  ASSERT_TRUE(alignComponents(*s.app, {s.a->id}, 4, nearly, false, 0));
  EXPECT_EQ(s.a->cellX, 100);
  EXPECT_FALSE(alignComponents(*s.app, {s.b->id}, 4, aBox, false, s.b->id));
  EXPECT_FALSE(alignComponents(*s.app, {s.a->id}, 4, Rect{}, false, 0));
  // The target is finite, but the shift it asks for is far beyond any cell index an integer can
  // hold.
  EXPECT_FALSE(alignComponents(*s.app, {s.a->id}, 4, {1e300, 0, 1e300, 1}, false, 0));
  // One step from the real move and one from the move of no cells; the three refused calls add
  // none.
  EXPECT_EQ(s.app->reliefUndo.modelUndo.size(), 2u);
  EXPECT_EQ(s.a->cellX, 100);
}

TEST(AlignComponents, EachOnItsOwnOrAsABlock) {
  for (const bool each : {false, true}) {
    SCOPED_TRACE(each ? "each" : "block");
    ComponentScene s;
    const Rect stock = stockRect(s.app->doc->job);
    // Mode 6 brings low edges to low edges. Passing 0 as the reference leaves both components free
    // to move.
    ASSERT_TRUE(alignComponents(*s.app, {s.a->id, s.b->id}, 6, stock, each, 0));
    const Rect a = componentFootprint(*s.app, *s.a), b = componentFootprint(*s.app, *s.b);
    EXPECT_NEAR(a.minX, stock.minX, 1e-9);
    EXPECT_NEAR(a.minY, stock.minY, 1e-9);
    if (each) {
      EXPECT_NEAR(b.minX, stock.minX, 1e-9);
      EXPECT_NEAR(b.minY, stock.minY, 1e-9);
    } else {
      // As a block the gap between the components is kept: 100 - 40 = 60 cells is 30 mm across,
      // and 60 - 40 = 20 cells is 10 mm up.
      EXPECT_NEAR(b.minX - a.minX, 30, 1e-9);
      EXPECT_NEAR(b.minY - a.minY, 10, 1e-9);
    }
  }
}

}  // namespace
}  // namespace torlen
