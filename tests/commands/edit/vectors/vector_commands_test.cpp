// Oracle: shapely's union, intersection and difference of the same flattened shapes, and its
// areas of a letter's outlines.
#include <gtest/gtest.h>

#include "commands/command_fixtures.h"
#include "commands/edit/vectors/vectors.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/undo.h"
#include "geometry/path/flatten.h"
#include "state/app/app.h"
#include "state/app/edit_tools.h"

namespace torlen {
namespace {

// Runs the commands that combine, join, convert, release and fillet vectors on small documents,
// then checks the objects, selection, undo label and status text they leave. Each test builds an
// app, adds shapes, selects them by id and calls the command directly. For combining and text
// conversion, ringsOf flattens the shapes to point rings and a Python script gives the shapely
// areas to compare with; the other tests compare with values written in place. Rings of the picked
// shapes have to be taken before the command, because it replaces those objects.
Path square(double x, double y, double size) {
  return test::commandPolygon({{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}});
}

// Goes out from the rightmost point to the leftmost and back in two arcs, since one arc ending
// where it starts would not fix a centre. For centre (55, 50) and radius 25 the points are (80,
// 50), (30, 50) and (80, 50) again.
Path circle(Vec2 c, double r) {
  Path p = newPath(true);
  addVertex(p, {c.x + r, c.y});
  arcTo(p, {c.x - r, c.y}, 1);
  arcTo(p, {c.x + r, c.y}, 1);
  closePath(p);
  return p;
}

// An "O": an outer square with a square hole, as a text object's outlines.
DocObjectPtr letterWithHole(Vec2 at) {
  auto text = std::make_shared<DocObject>();
  text->kind = okText;
  text->name = "Text";
  // Both squares run in the same direction, so the hole shows only by nesting, not by winding. The
  // filled area is 900 - 100 = 800.
  text->outlines = {square(at.x, at.y, 30), square(at.x + 10, at.y + 10, 10)};
  return text;
}

std::int64_t addPath(AppState& app, const Path& path) {
  return addPathObject(*app.doc, path, "Shape")->id;
}

// Gives one ring per path, so letterWithHole yields two, the outer square first. Curves become
// short chords, which is why the comparison with shapely needs a tolerance.
nlohmann::json ringsOf(const DocObject& object) {
  nlohmann::json rings = nlohmann::json::array();
  forEachObjectPath(object, [&](const Path& path) {
    nlohmann::json ring = nlohmann::json::array();
    for (Vec2 p : flattenPath(path, 0.001)) ring.push_back({p.x, p.y});
    rings.push_back(ring);
  });
  return rings;
}

// Rings are folded with symmetric_difference, an even-odd fill: the 10 square inside the 30 square
// cuts a hole instead of adding area. Intersect takes the first shape against the union of the
// rest, and subtract takes the last shape minus the union of the others, so the order of "shapes"
// matters. "diff" is the area covered by just one of result and expectation, so a shape of the
// right size in the wrong place still fails.
constexpr const char* kBooleanOracle = R"(
import json, sys
from shapely.geometry import Polygon
from shapely.ops import unary_union
data = json.load(open(sys.argv[1]))
def shape(rings):
    g = Polygon()
    for r in rings:
        g = g.symmetric_difference(Polygon(r).buffer(0))
    return g
shapes = [shape(s) for s in data["shapes"]]
op = data["op"]
if op == 0:
    want = unary_union(shapes)
elif op == 1:
    want = shapes[0].intersection(unary_union(shapes[1:]))
else:
    want = shapes[-1].difference(unary_union(shapes[:-1]))
got = shape(data["result"])
print(json.dumps({"area": want.area, "diff": got.symmetric_difference(want).area}))
)";

struct BooleanCase {
  const char* name;
  // Goes both to combineVectors and to the script, so the two must agree: 0 welds, 1 intersects, 2
  // subtracts.
  std::int64_t op;
  bool circleLast;
};

// Weld, Intersect and Subtract of a square, a circle and a letter with a hole, picked in both
// orders: the result read back as one shape equals shapely's of the picked shapes.
TEST(CombineVectors, MatchesShapelyInSelectionOrder) {
  // Weld appears once because a union does not depend on the order; the other two change with the
  // shape that is first or last.
  const BooleanCase cases[] = {{"weld", 0, true},
                               {"intersect", 1, true},
                               {"intersect", 1, false},
                               {"subtract", 2, true},
                               {"subtract", 2, false}};
  for (const BooleanCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.circleLast ? ", circle last" : ", circle first"));
    AppStateRef app = test::commandApp(200, 200);
    const std::int64_t sq = addPath(*app, square(10, 10, 50));
    const std::int64_t ci = addPath(*app, circle({55, 50}, 25));
    // The letter covers x 30 to 60 and y 20 to 50, so it lies inside the square (10 to 60 both
    // ways) and shares part of its right edge. The circle overlaps both.
    DocObjectPtr letter = letterWithHole({30, 20});
    addObject(*app->doc, letter);
    std::vector<std::int64_t> order = {sq, letter->id, ci};
    if (!c.circleLast) order = {ci, letter->id, sq};
    selectByIds(*app->doc, order);
    nlohmann::json shapes = nlohmann::json::array();
    // Read in selection order, not document order, because the script relies on the first and last
    // entries.
    for (const DocObjectPtr& o : selectedInOrder(*app->doc)) shapes.push_back(ringsOf(*o));

    ASSERT_TRUE(combineVectors(*app, c.op));
    nlohmann::json result = nlohmann::json::array();
    const char* label = c.op == 0 ? "Weld" : c.op == 1 ? "Intersect" : "Subtract";
    // All three objects were picked, so whatever is in the document now must be the result; a
    // leftover source would fail the name check.
    for (const DocObjectPtr& o : app->doc->objects) {
      EXPECT_EQ(o->name, label);
      EXPECT_TRUE(o->selected);
      // Rings of all result objects go into one list, so a result split over several objects is
      // still compared as one shape.
      for (auto& ring : ringsOf(*o)) result.push_back(ring);
    }
    const nlohmann::json out = test::runCommandOracle(
        kBooleanOracle, {{"shapes", shapes}, {"op", c.op}, {"result", result}});
    EXPECT_GT(out["area"].get<double>(), 100);
    // The mismatch may reach a thousandth of the area, for example 0.8 on an area of 800.
    EXPECT_LT(out["diff"].get<double>(), 1e-3 * out["area"].get<double>());
    EXPECT_EQ(undoLabel(*app->doc), label);
  }
}

// The cases with nothing to act on record nothing; an empty overlap removes both, and one
// Undo brings them back.
TEST(CombineVectors, NothingToDoAndEmptyResult) {
  AppStateRef app = test::commandApp(200, 200);
  const std::int64_t line = addPath(*app, test::commandPolygon({{0, 0}, {10, 0}}, false));
  selectByIds(*app->doc, std::vector<std::int64_t>{line});
  EXPECT_FALSE(combineVectors(*app, 0));
  EXPECT_FALSE(combineVectors(*app, 1));
  // Also shows that addPath itself records no undo step, which the count of one step further down
  // depends on.
  EXPECT_FALSE(canUndo(*app->doc));

  const std::int64_t a = addPath(*app, square(0, 0, 10));
  const std::int64_t b = addPath(*app, square(50, 50, 10));
  selectByIds(*app->doc, std::vector<std::int64_t>{a, b});
  // The squares end at 10 and start at 50, so the overlap is empty, yet the command counts as
  // done. The unselected line is the one object that stays.
  EXPECT_TRUE(combineVectors(*app, 1));
  EXPECT_EQ(app->doc->objects.size(), 1u);
  EXPECT_EQ(app->doc->undoSteps.size(), 1u);
  undo(*app->doc);
  EXPECT_EQ(app->doc->objects.size(), 3u);
}

TEST(JoinSelectedVectors, ChainsOpenPathsAndSkipsClosedOnes) {
  AppStateRef app = test::commandApp(200, 200);
  const std::int64_t closed = addPath(*app, square(0, 0, 10));
  selectByIds(*app->doc, std::vector<std::int64_t>{closed});
  EXPECT_FALSE(joinSelectedVectors(*app, 0.05));
  EXPECT_FALSE(canUndo(*app->doc));

  const std::int64_t a = addPath(*app, test::commandPolygon({{20, 0}, {30, 0}}, false));
  // Drawn towards the first line, so two end points meet and one path has to be reversed to chain
  // them. The gap from (30, 0) to (30.01, 0.01) is about 0.014, under the 0.05 allowed, and the
  // meeting points merge: four points become three.
  const std::int64_t b = addPath(*app, test::commandPolygon({{30.02, 10}, {30.01, 0.01}}, false));
  selectByIds(*app->doc, std::vector<std::int64_t>{closed, a, b});
  ASSERT_TRUE(joinSelectedVectors(*app, 0.05));
  ASSERT_EQ(app->doc->objects.size(), 2u);
  const DocObject& joined = *app->doc->objects.back();
  EXPECT_EQ(joined.name, "Joined");
  EXPECT_TRUE(joined.selected);
  EXPECT_EQ(joined.path.verts.size(), 3u);
  EXPECT_EQ(undoLabel(*app->doc), "Join vectors");
}

// A letter with a hole becomes two "Text outline" objects on its layer, with the areas of its
// outlines.
TEST(ConvertTextToVectors, OneObjectPerOutline) {
  AppStateRef app = test::commandApp(200, 200);
  DocObjectPtr letter = letterWithHole({0, 0});
  letter->layer = app->doc->layers.back()->id;
  addObject(*app->doc, letter);
  const nlohmann::json rings = ringsOf(*letter);
  selectByIds(*app->doc, std::vector<std::int64_t>{letter->id});
  ASSERT_TRUE(convertTextToVectors(*app));
  ASSERT_EQ(app->doc->objects.size(), 2u);
  // Each ring is measured alone here, so the hole counts as 100 and is not taken off the outer
  // 900.
  const nlohmann::json areas = test::runCommandOracle(
      "import json, sys\nfrom shapely.geometry import Polygon\n"
      "print(json.dumps([Polygon(r).area for r in json.load(open(sys.argv[1]))]))",
      rings);
  for (std::size_t i = 0; i < 2; ++i) {
    const DocObject& o = *app->doc->objects[i];
    EXPECT_EQ(o.name, "Text outline");
    EXPECT_EQ(o.kind, okPath);
    EXPECT_TRUE(o.selected);
    EXPECT_EQ(o.layer, letter->layer);
    const Rect b = objectBounds(o);
    // Width times height equals the area only because the outlines are axis-aligned squares.
    // Objects must come in the order of the outlines for index i to match.
    EXPECT_NEAR((b.maxX - b.minX) * (b.maxY - b.minY), areas[i].get<double>(), 1e-9);
  }
  // The selection now holds the new paths and no text, so a second run has nothing to convert.
  EXPECT_FALSE(convertTextToVectors(*app));
}

TEST(TurnAvoidAreasBack, ClearsOnlyTheFlag) {
  AppStateRef app = test::commandApp(200, 200);
  const std::int64_t id = addPath(*app, square(0, 0, 10));
  selectByIds(*app->doc, std::vector<std::int64_t>{id});
  EXPECT_FALSE(turnAvoidAreasBack(*app));
  EXPECT_EQ(app->statusMessage, "Select an avoid area first");
  // The same reference is read after the command, so the flag has to be cleared on this object and
  // not on a replacement.
  DocObject& area = *app->doc->objects.front();
  area.avoid = true;
  area.clearance = 2;
  area.passOver = true;
  ASSERT_TRUE(turnAvoidAreasBack(*app));
  EXPECT_EQ(app->statusMessage, "1 avoid area is ordinary vectors again");
  EXPECT_FALSE(area.avoid);
  EXPECT_EQ(area.clearance, 2);
  EXPECT_TRUE(area.passOver);
}

// Every Corner: a square gives 4 corners; a typed radius that is not finite changes nothing.
TEST(FilletSelectedCorners, CountsCornersAndRefusesSizesThatAreNotFinite) {
  AppStateRef app = test::commandApp(200, 200);
  const std::int64_t id = addPath(*app, square(0, 0, 50));
  selectByIds(*app->doc, std::vector<std::int64_t>{id});
  FilletToolState& tool = app->interactiveTools.fillet;
  tool.cornerKind = ckRound;
  tool.filletRadius = std::numeric_limits<double>::infinity();
  filletSelectedCorners(*app);
  EXPECT_FALSE(canUndo(*app->doc));
  // The refusal has to come before any edit: no undo step, and the square keeps its four points.
  EXPECT_EQ(app->doc->objects.front()->path.verts.size(), 4u);
  // A radius of 3 uses 3 units at each end of a side, 6 of the 50 available, so every corner fits.
  tool.filletRadius = 3;
  filletSelectedCorners(*app);
  EXPECT_EQ(app->statusMessage, "4 corners done");
}

}  // namespace
}  // namespace torlen
