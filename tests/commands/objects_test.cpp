// Oracle: shapely's project, distance and interpolate along random closed and open polylines.
#include "commands/objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "base/constants.h"
#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "document/undo.h"
#include "geometry/polygon/polyline.h"
#include "relief/edit/edit.h"

namespace torlen {
namespace {

// Checks object and component commands: measuring along polylines, adding objects in one undo
// step, reading the component selection and choosing an object's outline. The measures are first
// compared with shapely, run by the Python script below on random cases passed as JSON, then with
// hand-worked values on a 10 by 10 square. The other tests change the objects or the selection
// directly and read the command's answer back. The script uses single quotes throughout, since a
// closing parenthesis followed by a double quote would end the raw string.
constexpr const char* kMeasureOracle = R"(
import sys, json
from shapely.geometry import LineString, Point
out = []
for c in json.load(open(sys.argv[1])):
    pts = c['points'] + ([c['points'][0]] if c['closed'] else [])
    line = LineString(pts)
    total = line.length
    proj = [[line.project(Point(q)), line.distance(Point(q))] for q in c['queries']]
    at = []
    for s in c['lengths']:
        s = s % total if c['closed'] else max(0.0, min(s, total))
        p = line.interpolate(s)
        at.append([p.x, p.y])
    out.append({'project': proj, 'at': at})
print(json.dumps(out))
)";

TEST(OutlineMeasures, AgreeWithShapelyOnRandomPolylines) {
  std::mt19937_64 random(4096);
  // Lengths from -150 to 250 can lie before the start or past the end, so closed lines have to
  // wrap and open ones to clamp. Python's % is never negative for a positive total: -5 on a length
  // of 40 gives 35.
  std::uniform_real_distribution<double> coord(-20, 20), along(-150, 250);
  nlohmann::json cases = nlohmann::json::array();
  std::vector<Polyline> lines;
  for (int k = 0; k < 8; ++k) {
    Polyline points(4 + random() % 6);
    // Braced lists are evaluated left to right, so x is drawn before y and the fixed seed repeats
    // the same points.
    for (Vec2& p : points) p = {coord(random), coord(random)};
    nlohmann::json c{{"closed", k % 2 == 0},
                     {"points", nlohmann::json::array()},
                     {"queries", nlohmann::json::array()},
                     {"lengths", nlohmann::json::array()}};
    for (const Vec2& p : points) c["points"].push_back({p.x, p.y});
    for (int i = 0; i < 25; ++i) {
      c["queries"].push_back({coord(random), coord(random)});
      c["lengths"].push_back(along(random));
    }
    lines.push_back(points);
    cases.push_back(c);
  }
  // One run answers all cases in input order, so entry i of want[k] belongs to query i or length i
  // of lines[k].
  const nlohmann::json want = test::runCommandOracle(kMeasureOracle, cases);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const bool closed = cases[k]["closed"];
    for (std::size_t i = 0; i < 25; ++i) {
      const auto& q = cases[k]["queries"][i];
      const auto [s, d] = projectOntoPolyline(lines[k], {q[0], q[1]}, closed);
      EXPECT_NEAR(s, want[k]["project"][i][0].get<double>(), 1e-9) << k << " " << i;
      EXPECT_NEAR(d, want[k]["project"][i][1].get<double>(), 1e-9) << k << " " << i;
      const Vec2 p = pointOnPolylineAt(lines[k], cases[k]["lengths"][i], closed);
      EXPECT_NEAR(p.x, want[k]["at"][i][0].get<double>(), 1e-9) << k << " " << i;
      EXPECT_NEAR(p.y, want[k]["at"][i][1].get<double>(), 1e-9) << k << " " << i;
    }
  }
}

TEST(OutlineMeasures, SquareEndsAndValuesThatAreNotFinite) {
  const Polyline square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The nearest point is (10, 3) on the second side: 10 for the first side plus 3 gives 13, at
  // distance 0.5.
  EXPECT_EQ(projectOntoPolyline(square, {10.5, 3}, true), (std::pair<double, double>{13, 0.5}));
  // The nearest point is (1, 10) on the third side, which runs from x = 10 to 0: 20 + 9 = 29.
  EXPECT_EQ(projectOntoPolyline(square, {1, 11}, false), (std::pair<double, double>{29, 1}));
  // Open: no closing side, so (0, 0) and (0, 10) tie and the earlier wins.
  EXPECT_EQ(projectOntoPolyline(square, {-1, 5}, false).first, 0);
  // With a NaN coordinate, or fewer than two points, there is no nearest side. The answer is
  // position 0 at infinite distance, so the distance tells this apart from a real hit at the
  // start.
  EXPECT_EQ(projectOntoPolyline(square, {nan, 5}, true), (std::pair<double, double>{0, kInf}));
  EXPECT_EQ(projectOntoPolyline({}, {1, 1}, true), (std::pair<double, double>{0, kInf}));
  EXPECT_EQ(projectOntoPolyline({{1, 1}}, {1, 1}, false), (std::pair<double, double>{0, kInf}));
  struct Case {
    double s;
    bool closed;
    Vec2 want;
  };
  // Closed, the perimeter is 40: -5 wraps to 35, halfway down the closing side, and 40 wraps to
  // the start. Open, the length is 30: 1000 clamps to the last point. Lengths that are not finite
  // give the first point in either mode.
  const Case cases[] = {
      {-5, true, {0, 5}},     {35, true, {0, 5}},  {1000, false, {0, 10}},
      {-3, false, {0, 0}},    {nan, true, {0, 0}}, {kInf, true, {0, 0}},
      {-kInf, false, {0, 0}}, {40, true, {0, 0}},  {15, false, {10, 5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pointOnPolylineAt(square, c.s, c.closed), c.want) << c.s << " " << c.closed;
  }
  EXPECT_EQ(pointOnPolylineAt({}, 3, true), (Vec2{0, 0}));
  EXPECT_EQ(pointOnPolylineAt({{2, 3}}, 3, false), (Vec2{2, 3}));
}

// Sets only the path. The object belongs to no document and gets no id here, so a test can see
// whether a command assigns one.
DocObjectPtr pathObject(const std::vector<Vec2>& points, bool closed) {
  auto o = std::make_shared<DocObject>();
  o->path = test::commandPolygon(points, closed);
  return o;
}

TEST(AddObjects, OneUndoStepAndTheNewObjectsSelectedOrNot) {
  AppStateRef app = test::commandApp(100, 100);
  Document& doc = *app->doc;
  auto old = pathObject({{0, 0}, {1, 1}}, false);
  // Selected and pushed without a command, so there is no undo step yet. The empty addObjects call
  // must not create one.
  old->selected = true;
  doc.objects.push_back(old);
  addObjects(*app, {}, "Paste", true);
  EXPECT_FALSE(canUndo(doc));

  auto group = std::make_shared<DocObject>();
  group->kind = okGroup;
  group->children = {pathObject({{0, 0}, {2, 2}}, false)};
  const std::vector<DocObjectPtr> added = {group, pathObject({{5, 5}, {6, 6}}, false)};
  addObjects(*app, added, "Paste", true);
  EXPECT_EQ(undoLabel(doc), "Paste");
  ASSERT_EQ(doc.objects.size(), 3u);
  EXPECT_FALSE(old->selected);
  EXPECT_TRUE(added[0]->selected && added[1]->selected);
  // Ids are given through the whole tree: the group's child gets one too, though only the group is
  // listed in doc.objects.
  EXPECT_NE(group->children[0]->id, 0);

  auto marked = pathObject({{7, 7}, {8, 8}}, false);
  marked->selected = true;
  // With false the new object's own selected flag is cleared, while the earlier selection stays as
  // it was.
  addObjects(*app, std::vector<DocObjectPtr>{marked}, "Import", false);
  EXPECT_FALSE(marked->selected);
  EXPECT_TRUE(added[0]->selected);
  EXPECT_EQ(undoLabel(doc), "Import");

  clearObjectIds(*group);
  EXPECT_EQ(group->id, 0);
  EXPECT_EQ(group->children[0]->id, 0);
}

TEST(SelectedComponents, ExistingIdsOnceThenThePrimary) {
  AppStateRef app = test::commandApp(100, 100);
  // Id 3 is selected before any component exists, so the answer is empty.
  app->componentSelection.ids = {3};
  EXPECT_TRUE(selectedComponentIds(*app).empty());
  syncRelief(*app);
  for (int i = 0; i < 7; ++i) test::commandLeaf(*app->relief, i, i, 1, 1);
  // The order of first appearance is kept. The second 3 and the unknown 99 drop out, and the
  // primary 5 is not added again because it is already listed.
  app->componentSelection.ids = {3, 5, 3, 99, 2};
  app->componentSelection.primary = 5;
  EXPECT_EQ(selectedComponentIds(*app), (std::vector<std::int64_t>{3, 5, 2}));
  app->componentSelection.primary = 7;
  EXPECT_EQ(selectedComponentIds(*app), (std::vector<std::int64_t>{3, 5, 2, 7}));
  // The removal is given only the relief, so the selection still lists 5; the id is filtered out
  // when the selection is read.
  removeComponent(*app->relief, 5);
  EXPECT_EQ(selectedComponentIds(*app), (std::vector<std::int64_t>{3, 2, 7}));
  // A large selection gives the same answer: members of groups count, repeats and missing ids
  // do not.
  for (int i = 0; i < 30; ++i) test::commandLeaf(*app->relief, i, 20, 1, 1);
  const ComponentRef group = groupComponents(*app->relief, {8, 9}, "Group");
  ASSERT_TRUE(group);
  std::vector<std::int64_t> many, expected;
  for (std::int64_t id = 1; id <= 40; ++id) {
    many.push_back(id);
    many.push_back(id);
    // Each id was pushed twice but is expected once, and only if a component has it. The primary 9
    // is in the list already, so it adds nothing at the end.
    if (id != 5 && findComponent(*app->relief, id)) expected.push_back(id);
  }
  app->componentSelection.ids = many;
  app->componentSelection.primary = 9;
  EXPECT_EQ(selectedComponentIds(*app), expected);
}

TEST(FlattenObjectOutline, FirstClosedPathOfMoreThanTwoVertices) {
  auto group = std::make_shared<DocObject>();
  group->kind = okGroup;
  // The first child is open and the second has only two vertices, so the search goes on to the
  // third.
  group->children = {pathObject({{0, 0}, {5, 0}, {5, 5}}, false),
                     pathObject({{0, 0}, {1, 0}}, true),
                     pathObject({{0, 0}, {4, 0}, {4, 3}}, true)};
  EXPECT_EQ(flattenObjectOutline(*group), (Polyline{{0, 0}, {4, 0}, {4, 3}}));
  DocObject text;
  text.kind = okText;
  // Text is searched through its outlines by the same rule: the open triangle is passed over for
  // the closed square.
  text.outlines = {test::commandPolygon({{0, 0}, {1, 0}, {1, 1}}, false),
                   test::commandPolygon({{2, 0}, {3, 0}, {3, 1}, {2, 1}}, true)};
  EXPECT_EQ(flattenObjectOutline(text), (Polyline{{2, 0}, {3, 0}, {3, 1}, {2, 1}}));
  EXPECT_TRUE(flattenObjectOutline(*pathObject({{0, 0}, {1, 1}}, false)).empty());
}

}  // namespace
}  // namespace torlen
