// Oracle: ezdxf's bulge_to_arc for the arcs on either side of a cut between nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

#include "../draw/draw_fixtures.h"
#include "base/errors.h"
#include "commands/edit/edit.h"
#include "commands/tools/nodes/node_commands.h"
#include "commands/tools/nodes/nodes.h"
#include "document/object_edit.h"
#include "document/undo.h"
#include "geometry/edit/join_cut.h"
#include "geometry/path/path_build.h"
#include "geometry/path/path_eval.h"
#include "geometry/path/shapes.h"

namespace torlen {
namespace {

using test::drawApp;
using test::projectText;

// Without closing, n points make n - 1 segments and the last vertex starts none.
Path openPolyline(std::vector<Vec2> points) { return pathFromPoints(points, false); }

// A vertex holds the kind, bulge and handles of the segment that starts at it, so the conversions
// of segment 0 are all read from verts[0].
TEST(NodePathEdits, ArcTwiceMirrorsAndLineCurveKeepTheEnds) {
  Path path = openPolyline({{0, 0}, {10, 0}, {10, 10}});
  makeSegmentArc(path, 0);
  EXPECT_EQ(path.verts[0].kind, skArc);
  // A bulge is the tangent of a quarter of the arc's angle; tan(22.5°) makes this a quarter
  // circle. A second call flips the sign, which puts the arc on the other side of its chord.
  EXPECT_EQ(path.verts[0].bulge, 0.41421356237309503);
  makeSegmentArc(path, 0);
  EXPECT_EQ(path.verts[0].bulge, -0.41421356237309503);
  makeSegmentCurve(path, 0);  // from the arc's middle
  // The middle of the mirrored arc: half the chord times the bulge is 5 * 0.4142 = 2.071, so m is
  // (5, 2.071). Each handle goes 0.66 of the way from its end to m. The start is the origin, which
  // gives c1.x = 3.3, and both ends lie on y = 0, which gives c2.y = 1.367.
  const Vec2 m = Vec2{5, 0} + Vec2{0, 5 * (1 - std::sqrt(2.0))} * -1;
  EXPECT_EQ(path.verts[0].kind, skBezier);
  EXPECT_NEAR(path.verts[0].c1.x, 0.66 * m.x, 1e-9);
  EXPECT_NEAR(path.verts[0].c2.y, 0.66 * m.y, 1e-9);
  makeSegmentLine(path, 0);
  EXPECT_EQ(path.verts[0].kind, skLine);
  // The last node of an open path starts no segment.
  const Path before = path;
  makeSegmentArc(path, 2);
  EXPECT_EQ(path.verts[2].kind, before.verts[2].kind);
  EXPECT_FALSE(startsSegment(path, 2));
  // In a closed path the last vertex does start a segment, the one back to node 0.
  EXPECT_TRUE(startsSegment(pathFromPoints(std::vector<Vec2>{{0, 0}, {1, 0}, {1, 1}}, true), 2));
}

TEST(NodePathEdits, SmoothingPutsBothHandlesOnOneLineThroughTheNode) {
  struct Case {
    const char* name;
    Path path;
    std::int64_t node;
  };
  Path curved = openPolyline({{0, 0}, {10, 3}, {20, -4}});
  curved.verts[0].kind = skBezier;
  curved.verts[0].c1 = {2, 5};
  curved.verts[0].c2 = {7, 9};
  const Case cases[] = {
      {"corner of lines", openPolyline({{0, 0}, {10, 0}, {10, 10}}), 1},
      {"after a curve", curved, 1},
      {"node 0 of a closed path", rectPath(0, 0, 30, 20), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Path path = c.path;
    ASSERT_TRUE(smoothPathNode(path, c.node));
    const std::size_t i = static_cast<std::size_t>(c.node);
    // The handle arriving at a node is stored as c2 of the vertex before it. For node 0 of a
    // closed path that is the last vertex.
    const std::size_t prev = c.node == 0 ? path.verts.size() - 1 : i - 1;
    const Vec2 p = path.verts[i].p;
    const Vec2 in = path.verts[prev].c2, out = path.verts[i].c1;
    EXPECT_EQ(path.verts[prev].kind, skBezier);
    EXPECT_EQ(path.verts[i].kind, skBezier);
    // Divided by both lengths, the cross product is the sine of the angle between the handles, so
    // the limit does not depend on their size. A handle of zero length would give NaN and fail
    // here.
    EXPECT_NEAR(cross(in - p, out - p) / (length(in - p) * length(out - p)), 0, 1e-12);
    // The cross product is also zero when both handles point the same way; a negative dot product
    // puts them on opposite sides of the node.
    EXPECT_LT(dot(in - p, out - p), 0);
  }
  Path open = openPolyline({{0, 0}, {10, 0}});
  EXPECT_FALSE(smoothPathNode(open, 0));  // no previous segment
}

TEST(NodePathEdits, DeletingANodeKeepsThePreviousSegmentsShape) {
  Path path = openPolyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  path.verts[0].kind = skArc;
  path.verts[0].bulge = 0.3;
  // Dropping vertex 1 takes the segment that started there with it. Vertex 0 keeps its arc and
  // bulge, which now reach to (10, 10).
  const Path out = pathWithoutNode(path, 1);
  ASSERT_EQ(out.verts.size(), 3u);
  EXPECT_EQ(out.verts[0].bulge, 0.3);
  EXPECT_EQ(out.verts[1].p, (Vec2{10, 10}));
}

TEST(NodePathEdits, ACutBetweenNodesKeepsAnArcAnArcOnBothSides) {
  Path arc = openPolyline({{0, 0}, {10, 0}, {20, 5}});
  arc.verts[0].kind = skArc;
  arc.verts[0].bulge = 0.6;
  const DocObject object = [&] {
    DocObject o;
    o.path = arc;
    return o;
  }();
  const Vec2 onArc = segmentPoint(arc, 0, 0.3);
  // The click lies slightly off the arc, so the cut position has to be found on the vector and
  // cannot be the clicked point itself.
  const CutPosition at = cutPositionOnVector(object, onArc + Vec2{0.01, 0.01});
  EXPECT_EQ(at.segment, 0);
  Path copy = arc;
  // The split adds a vertex and returns its index, and the cut then divides the path there. The
  // second piece holds the rest of the arc and the line after it.
  const std::int64_t node = splitSegmentAt(copy, at.segment, at.t);
  const std::vector<Path> pieces = cutAtVertex(copy, node);
  ASSERT_EQ(pieces.size(), 2u);
  const Path& first = pieces[0];
  const Path& second = pieces[1];
  ASSERT_EQ(first.verts[0].kind, skArc);
  ASSERT_EQ(second.verts[0].kind, skArc);
  // Row 0 is the whole arc and rows 1 and 2 are its two parts. A cut must leave both on the same
  // circle, here with centre (5, 2.667) and radius 5.667, though their bulges are smaller.
  const nlohmann::json out =
      test::runCommandOracle(R"(
import json, sys
from ezdxf.math import bulge_to_arc
rows = []
for x0, y0, x1, y1, b in json.load(open(sys.argv[1])):
    c, a0, a1, r = bulge_to_arc((x0, y0), (x1, y1), b)
    rows.append([c.x, c.y, r])
print(json.dumps(rows))
)",
                             {{0, 0, 10, 0, 0.6},
                              {first.verts[0].p.x, first.verts[0].p.y, first.verts[1].p.x,
                               first.verts[1].p.y, first.verts[0].bulge},
                              {second.verts[0].p.x, second.verts[0].p.y, second.verts[1].p.x,
                               second.verts[1].p.y, second.verts[0].bulge}});
  for (int i = 1; i < 3; ++i) {
    EXPECT_NEAR(out[i][0].get<double>(), out[0][0].get<double>(), 1e-9);
    EXPECT_NEAR(out[i][1].get<double>(), out[0][1].get<double>(), 1e-9);
    EXPECT_NEAR(out[i][2].get<double>(), out[0][2].get<double>(), 1e-9);
  }
}

// Each test gets a fresh app with the node tool active. Objects added here record no undo step, so
// a test can start from an empty history.
class NodeCommands : public ::testing::Test {
 protected:
  void SetUp() override { app = drawApp(dtNodeEdit); }
  DocObjectPtr add(const Path& path, bool selected = false) {
    DocObjectPtr object = addPathObject(*app->doc, path, "Vector");
    object->selected = selected;
    return object;
  }
  AppStateRef app;
};

// The cases share one document, which works because a refusal must leave the project text and the
// undo history as they were.
TEST_F(NodeCommands, RefusalsSayWhyAndRecordNothing) {
  struct Case {
    const char* name;
    std::function<bool(AppState&)> run;
    const char* status;
  };
  add(openPolyline({{0, 0}, {10, 0}, {20, 0}}), true);
  auto group = std::make_shared<DocObject>();
  group->kind = okGroup;
  group->children.push_back(std::make_shared<DocObject>());
  // The child lies on y = 50, away from the plain vector, so a click at (5, 50) hits a path that
  // belongs to a group.
  group->children[0]->path = openPolyline({{0, 50}, {10, 50}});
  addObject(*app->doc, group);
  const Case cases[] = {
      {"cut at an open end",
       [](AppState& a) {
         return cutVectorAt(a, {0, 0}, 0.5);
       },
       "That is already an end of the vector: nothing to cut"},
      {"cut a group",
       [](AppState& a) {
         return cutVectorAt(a, {5, 50}, 0.5);
       },
       "Only plain vectors can be cut: ungroup it or make the text vectors first"},
      {"delete a segment of a group",
       [](AppState& a) {
         return deleteSegmentAt(a, {5, 50}, 0.5);
       },
       "Only plain vectors can be cut: ungroup it or make the text vectors first"},
      {"start on a group",
       [](AppState& a) {
         return setStartPointAt(a, {5, 50}, 0.5);
       },
       "Only plain vectors have a start point to set: ungroup it or make the text vectors first"},
      {"start inside an open vector",
       [](AppState& a) {
         // (10, 0) is the middle one of three nodes, so turning the vector round could not make it
         // the start.
         return setStartPointAt(a, {10, 0}, 0.5);
       },
       "An open vector starts at one of its ends: set the start on an end node, or reverse it (R)"},
      {"start where it starts",
       [](AppState& a) {
         return setStartPointAt(a, {0, 0}, 0.5);
       },
       "The vector already starts there"},
      {"nothing there",
       [](AppState& a) {
         return cutVectorAt(a, {100, 100}, 0.5);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared each time so that the empty status of the last case means that nothing was said, not
    // that an old message was skipped.
    app->statusMessage.clear();
    const std::string before = projectText(*app);
    EXPECT_FALSE(c.run(*app));
    EXPECT_EQ(app->statusMessage, c.status);
    EXPECT_EQ(projectText(*app), before);
    EXPECT_FALSE(canUndo(*app->doc));
  }
}

// Make Line on a segment that is already a line changes nothing and records no step; Make Arc
// then Make Line are one step each.
TEST_F(NodeCommands, AChangeThatLeavesTheSegmentRecordsNothing) {
  const DocObjectPtr line = add(openPolyline({{0, 0}, {10, 0}, {20, 0}}), true);
  // The conversions take no segment as argument: they work on the object and node stored here, and
  // node 0 stands for the segment from (0, 0) to (10, 0).
  app->interactiveTools.nodeEdit.nodeEditObjectId = line->id;
  app->interactiveTools.nodeEdit.pickedNode = 0;
  ASSERT_EQ(nodeEditTarget(*app), line);
  const std::string before = projectText(*app);
  convertToLine(*app);
  EXPECT_EQ(projectText(*app), before);
  EXPECT_FALSE(canUndo(*app->doc));
  convertToArc(*app);
  EXPECT_EQ(line->path.verts[0].kind, skArc);
  convertToLine(*app);
  EXPECT_EQ(line->path.verts[0].kind, skLine);
  EXPECT_EQ(app->doc->undoSteps.size(), 2u);
}

TEST_F(NodeCommands, StartBetweenNodesOfAClosedVectorKeepsTabsOnTheMaterial) {
  const DocObjectPtr square = add(rectPath(0, 0, 10, 10));
  // A tab half way round: at (10, 10).
  app->toolpathForm.profile.tabs.positions = {{square->id, 0.5}};
  const std::string before = projectText(*app);
  // The click is 0.1 off the right edge and lands on it at (10, 5), between two nodes. The start
  // needs a node there, so the square goes from four vertices to five.
  ASSERT_TRUE(setStartPointAt(*app, {10.1, 5}, 0.5));
  EXPECT_EQ(undoLabel(*app->doc), "Set start point");
  ASSERT_EQ(square->path.verts.size(), 5u);
  EXPECT_NEAR(square->path.verts[0].p.x, 10, 1e-12);
  EXPECT_NEAR(square->path.verts[0].p.y, 5, 1e-12);
  EXPECT_TRUE(square->path.closed);
  EXPECT_EQ(app->interactiveTools.nodeEdit.nodeEditObjectId, square->id);
  EXPECT_EQ(app->interactiveTools.nodeEdit.pickedNode, 0);
  ASSERT_EQ(app->reliefUndo.vectorShifts.size(), 1u);
  const VectorShift& shift = app->reliefUndo.vectorShifts[0];
  // The serial ties the shift to its undo step, so that undoing the step can move the tabs back as
  // well.
  EXPECT_EQ(shift.serial, lastUndoSerial(*app->doc));
  EXPECT_EQ(shift.vectorId, square->id);
  // From (0, 0) round to (10, 5) is 15 of the 40 mm perimeter, or 0.375. The tab's 0.5 becomes 0.5
  // - 0.375 = 0.125.
  EXPECT_NEAR(shift.shift, 0.375, 1e-12);
  // 5 along the new start is still (10, 10).
  EXPECT_NEAR(app->toolpathForm.profile.tabs.positions[0].t, 0.125, 1e-12);
  undoCommand(*app);
  EXPECT_EQ(projectText(*app), before);
  EXPECT_NEAR(app->toolpathForm.profile.tabs.positions[0].t, 0.5, 1e-12);
}

TEST_F(NodeCommands, StartAtTheLastNodeOfAnOpenVectorTurnsItRound) {
  const DocObjectPtr line = add(openPolyline({{0, 0}, {10, 0}, {20, 5}}), true);
  ASSERT_TRUE(setStartPointAt(*app, {20, 5}, 0.5));
  EXPECT_EQ(line->path.verts[0].p, (Vec2{20, 5}));
  EXPECT_EQ(line->path.verts[2].p, (Vec2{0, 0}));
  // Turning an open vector round reverses it instead of moving its start along the path, so no
  // shift is recorded.
  EXPECT_TRUE(app->reliefUndo.vectorShifts.empty());
  EXPECT_EQ(app->statusMessage,
            "Start point set: the open vector was turned round to start at that end");
}

// This form takes the object itself and needs no search radius. A search by position could not
// tell the two squares apart, so the selected one must stay as it was.
TEST_F(NodeCommands, TheMenusStartPointGoesOnTheGivenVectorEvenUnselected) {
  const DocObjectPtr square = add(rectPath(0, 0, 10, 10));
  add(rectPath(0, 0, 10, 10), true);  // the same nodes on a selected vector
  ASSERT_TRUE(setStartPointAt(*app, square, {10, 10}));
  EXPECT_EQ(square->path.verts[0].p, (Vec2{10, 10}));
  // (10, 10) is a node already, so no vertex is added. It lies 20 of 40 mm along, a shift of 0.5.
  EXPECT_EQ(square->path.verts.size(), 4u);
  EXPECT_NEAR(app->reliefUndo.vectorShifts.back().shift, 0.5, 1e-12);
  EXPECT_EQ(app->doc->objects[1]->path.verts[0].p, (Vec2{0, 0}));
}

TEST_F(NodeCommands, AnErrorAfterTheStepTakesTheStepBack) {
  const DocObjectPtr square = add(rectPath(0, 0, 10, 10));
  // An older step shows that exactly one step is taken back, and the text kept next is the state
  // to return to.
  pushUndo(*app->doc, "Earlier");
  const std::string before = projectText(*app);
  runGuardedCommand(*app, "Cut vector", [&] {
    // The step is pushed before the vertex goes, so it holds the whole square. The shift after it
    // carries the new step's serial and has to disappear together with it.
    pushUndo(*app->doc, "Cut vector");
    square->path.verts.pop_back();
    app->reliefUndo.vectorShifts.push_back({lastUndoSerial(*app->doc), square->id, 0.25});
    throw IndexError("segment index outside the path");
  });
  EXPECT_EQ(app->statusMessage, "Cut vector: segment index outside the path");
  EXPECT_EQ(projectText(*app), before);
  EXPECT_EQ(undoLabel(*app->doc), "Earlier");
  // The failed step is dropped for good: a redo would bring the half-done edit back.
  EXPECT_FALSE(canRedo(*app->doc));
  EXPECT_TRUE(app->reliefUndo.vectorShifts.empty());
  // One raised before any step leaves the history alone.
  runGuardedCommand(*app, "Delete segment", [] { throw ValueError("bad"); });
  EXPECT_EQ(app->statusMessage, "Delete segment: bad");
  EXPECT_EQ(undoLabel(*app->doc), "Earlier");
}

TEST_F(NodeCommands, FindNodeNearLetsTheLaterNodeWinATie) {
  add(openPolyline({{0, 0}, {10, 0}}), true);
  const DocObjectPtr second = add(openPolyline({{2, 0}, {5, 5}}), true);
  // Both first nodes are exactly 1 from (1, 0), so a distance equal to the radius still counts,
  // and the later object wins the tie. With a radius of 0.5 neither is reached and the node is -1.
  const NodeHit hit = findNodeNear(*app, {1, 0}, 1);
  EXPECT_EQ(hit.object, second);
  EXPECT_EQ(hit.node, 0);
  EXPECT_EQ(findNodeNear(*app, {1, 0}, 0.5).node, -1);
}

}  // namespace
}  // namespace torlen
