// Oracle: ezdxf's bulge_to_arc for arcs and svg.path's CubicBezier.point for Bezier curves, on
// segments split by a double-click.
#include "commands/tools/nodes/nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "../handles/drag_cases.h"
#include "commands/command_fixtures.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/undo.h"
#include "geometry/edit/join_cut.h"
#include "geometry/path/path.h"

namespace torlen {
namespace {

// A vertex holds the segment that starts at it: the kind, then a bulge for an arc or two control
// points for a Bezier, with the next vertex as the end. The last vertex of an open path starts no
// segment, so its kind and controls do not matter there. Control points are absolute positions,
// not offsets from the node.
Vertex lineVertex(Vec2 p) { return {p, skLine, 0, {}, {}}; }
Vertex arcVertex(Vec2 p, double bulge) { return {p, skArc, bulge, {}, {}}; }
Vertex bezierVertex(Vec2 p, Vec2 c1, Vec2 c2) { return {p, skBezier, 0, c1, c2}; }

Path pathOf(std::vector<Vertex> verts, bool closed) {
  Path path;
  path.verts = std::move(verts);
  path.closed = closed;
  return path;
}

// Each scene has its own document with the node tool active, so undo counts and picks do not carry
// over between tests or table rows. add() records no undo step: steps() is still 0 after it, and
// the tests count from there.
struct NodeScene {
  AppStateRef app = test::commandApp(300, 200);
  NodeScene() { app->view.drawTool = dtNodeEdit; }
  DocObjectPtr add(const Path& path, bool selected = true) {
    DocObjectPtr object = addPathObject(*app->doc, path, "Vector");
    object->selected = selected;
    return object;
  }
  std::int64_t steps() const { return static_cast<std::int64_t>(app->doc->undoSteps.size()); }
};

TEST(NodePick, FindsTheNearestNodeOrControlOfTheSelectedPaths) {
  NodeScene scene;
  // Two selected paths with nodes 2 mm either side of (10, 0); a Bezier whose c1 lies on its
  // node; a line vertex holding control point values that are no controls.
  const DocObjectPtr a = scene.add(pathOf({lineVertex({8, 0}), lineVertex({8, 10})}, false));
  const DocObjectPtr b = scene.add(pathOf({lineVertex({12, 0}), lineVertex({12, 10})}, false));
  const DocObjectPtr curve =
      scene.add(pathOf({bezierVertex({50, 0}, {50, 0}, {60, 10}), lineVertex({70, 0})}, false));
  Path fake = pathOf({lineVertex({100, 0}), lineVertex({120, 0})}, false);
  // The control is set on a line to show that the pick goes by the segment's kind before it looks
  // at controls. The nodes at (100, 0) and (120, 0) are about 11.2 mm from (110, 5), too far to be
  // found in its place.
  fake.verts[0].c1 = {110, 5};
  const DocObjectPtr line = scene.add(fake);
  const DocObjectPtr hidden =
      scene.add(pathOf({lineVertex({30, 30}), lineVertex({40, 30})}, false), false);
  // handle is 0 for the node itself, 1 for the c1 and 2 for the c2 of the vertex's own segment. A
  // pick that finds nothing has object 0, vertex -1 and handle 0.
  struct Case {
    Vec2 point;
    double radius;
    std::int64_t object, vertex, handle;
  };
  // At (10, 0) nodes of a and b are both 2 mm away: radius 3 gives the earlier object, radius 2
  // gives nothing, as 2 is not less than 2. At (11, 0) b is 1 mm away and a 3 mm. At (59, 9) the
  // curve's c2 at (60, 10) is about 1.41 mm away.
  const Case cases[] = {
      {{10, 0}, 3, a->id, 0, 0},  // equal distances: the earlier object
      {{10, 10}, 3, a->id, 1, 0},
      {{11, 0}, 3, b->id, 0, 0},
      {{10, 0}, 2, 0, -1, 0},           // strictly within the radius only
      {{50, 0.5}, 3, curve->id, 0, 0},  // a control on its node: the node
      {{59, 9}, 3, curve->id, 0, 2},
      {{110, 5}, 3, 0, -1, 0},  // a line's control values are not picked
      {{30, 30}, 3, 0, -1, 0},  // not selected
  };
  for (const Case& c : cases) {
    const NodePick pick = pickNodeOrHandle(*scene.app, c.point, c.radius);
    EXPECT_EQ(pick.objectId, c.object) << c.point.x << "," << c.point.y;
    EXPECT_EQ(pick.vertex, c.vertex) << c.point.x << "," << c.point.y;
    EXPECT_EQ(pick.handle, c.handle) << c.point.x << "," << c.point.y;
  }
  (void)line;
  (void)hidden;
}

TEST(NodeEditTarget, NeedsNodeEditAndAPickedVertexOfAPath) {
  NodeScene scene;
  const DocObjectPtr a = scene.add(pathOf({lineVertex({0, 0}), lineVertex({10, 0})}, false));
  NodeEditState& nodes = scene.app->interactiveTools.nodeEdit;
  nodes.nodeEditObjectId = a->id;
  nodes.pickedNode = 1;
  EXPECT_EQ(nodeEditTarget(*scene.app), a);
  // Index 2 is one past the end of a path of two vertices. There is then no target, while
  // canEditNodes stays true because it does not depend on the picked vertex.
  nodes.pickedNode = 2;
  EXPECT_EQ(nodeEditTarget(*scene.app), nullptr);
  EXPECT_TRUE(canEditNodes(*scene.app));  // a selected path
  // The pick is made valid again, so that the change of tool alone takes the target away.
  nodes.pickedNode = 0;
  scene.app->view.drawTool = dtSelect;
  EXPECT_EQ(nodeEditTarget(*scene.app), nullptr);
  a->selected = false;
  EXPECT_FALSE(canEditNodes(*scene.app));
}

// Prints one number per case, the largest deviation in mm. For an arc, 64 points of each half are
// measured against the original circle, or against its nearer end where a point falls outside the
// sweep. For a Bezier, the parameter t of the new node is found from 20001 samples and up to 30
// Newton steps; each half at u must then match the whole at lo + (hi - lo) * u. With t = 0.4, the
// second half at u = 0.5 is compared with the whole at 0.7. The node may also be no farther from
// the click than the curve's nearest point.
constexpr const char* kSplitOracle = R"(
import sys, json, math
import numpy as np
from ezdxf.math import bulge_to_arc
from svg.path import CubicBezier
def arc_points(a, b, bulge):
    c, sa, ea, r = bulge_to_arc(a, b, bulge)
    span = (ea - sa) % (2 * math.pi)
    return c, sa, span, r, [(c[0] + r * math.cos(sa + span * k / 63),
                             c[1] + r * math.sin(sa + span * k / 63)) for k in range(64)]
def off_arc(q, c, sa, span, r, ends):
    ang = (math.atan2(q[1] - c[1], q[0] - c[0]) - sa) % (2 * math.pi)
    if ang <= span + 1e-12 or ang >= 2 * math.pi - 1e-12:
        return abs(math.hypot(q[0] - c[0], q[1] - c[1]) - r)
    return min(math.hypot(q[0] - e[0], q[1] - e[1]) for e in ends)
out = []
for s in json.load(open(sys.argv[1])):
    if s['kind'] == 'arc':
        a, b = s['from'], s['to']
        c, sa, span, r, _ = arc_points(a, b, s['bulge'])
        worst = 0.0
        for h in s['halves']:
            _, _, _, _, pts = arc_points(h['from'], h['to'], h['bulge'])
            worst = max([worst] + [off_arc(q, c, sa, span, r, (a, b)) for q in pts])
        out.append(worst)
    else:
        z = lambda p: complex(p[0], p[1])
        o = CubicBezier(*[z(p) for p in s['curve']])
        # The split's parameter: the sample nearest to the new node, refined on the curve.
        p = np.array([z(q) for q in s['curve']])
        ts = np.linspace(0.0, 1.0, 20001)
        bez = lambda t: ((1-t)**3 * p[0] + 3*(1-t)**2*t * p[1] + 3*(1-t)*t**2 * p[2] + t**3 * p[3])
        def nearest(q):
            t = float(ts[np.argmin(np.abs(bez(ts) - q))])
            for _ in range(30):
                d1 = 3*(1-t)**2*(p[1]-p[0]) + 6*(1-t)*t*(p[2]-p[1]) + 3*t**2*(p[3]-p[2])
                d2 = 6*(1-t)*(p[2]-2*p[1]+p[0]) + 6*t*(p[3]-2*p[2]+p[1])
                g = abs(d1)**2 + ((bez(t) - q) * d2.conjugate()).real
                if abs(g) < 1e-300: break
                t = min(1.0, max(0.0, t - ((bez(t) - q) * d1.conjugate()).real / g))
            return t
        node, click = z(s['node']), z(s['click'])
        t = nearest(node)
        # The node is the curve's point nearest to the click.
        worst = max(abs(o.point(t) - node), abs(node - click) - abs(bez(nearest(click)) - click))
        for h, (lo, hi) in zip(s['halves'], ((0.0, t), (t, 1.0))):
            hb = CubicBezier(*[z(p) for p in h])
            for k in range(64):
                u = k / 63
                worst = max(worst, abs(hb.point(u) - o.point(lo + (hi - lo) * u)))
        out.append(worst)
print(json.dumps(out))
)";

// Two numbers in braces become a JSON array, which the script reads as p[0] and p[1]. Only a list
// whose entries are all pairs starting with a string becomes an object.
nlohmann::json pointJson(Vec2 p) { return {p.x, p.y}; }

TEST(InsertNode, SplitsRandomArcsAndBeziersWithoutChangingTheirShape) {
  NodeScene scene;
  // The fixed seed repeats the same cases on each run, so the index k in a failure message is
  // enough to find a case again.
  std::mt19937_64 random(88);
  // unit stays away from 0 and 1 because a click too near an end picks that node instead of adding
  // one. A bulge is the tangent of a quarter of the sweep, so 0.05 to 2.5 covers sweeps of about
  // 11 to 273 degrees, on both sides of a half circle.
  std::uniform_real_distribution<double> coord(-50, 50), unit(0.05, 0.95), off(-0.3, 0.3),
      bulge(0.05, 2.5);
  // One object serves all the cases. Its path is replaced in each round, so the document does not
  // grow with the loop.
  const DocObjectPtr object = scene.add(Path{});
  nlohmann::json cases = nlohmann::json::array();
  for (int k = 0; k < 1000; ++k) {
    const Vec2 a{coord(random), coord(random)}, b{coord(random), coord(random)};
    // Even k are arcs and odd k Beziers. Among the arcs, k = 0, 4, 8 turn one way and k = 2, 6, 10
    // the other, through the sign of the bulge.
    const bool arc = k % 2 == 0;
    const Path original =
        arc ? pathOf({arcVertex(a, (k % 4 == 0 ? 1 : -1) * bulge(random)), lineVertex(b)}, false)
            : pathOf(
                  {bezierVertex(a, {coord(random), coord(random)}, {coord(random), coord(random)}),
                   lineVertex(b)},
                  false);
    object->path = original;
    // A double-click a little off the curve.
    const double t0 = unit(random);
    // The offset runs along the curve's normal at t0, so the click leaves the curve sideways and
    // insertNode has to project it back.
    const Vec2 click =
        segmentPoint(original, 0, t0) + off(random) * leftNormal(segmentTangent(original, 0, t0));
    insertNode(*scene.app, object, click);
    // This refers to the object's own path, not to a copy, so everything needed from it has to go
    // into the JSON case before the next round overwrites it.
    const Path& split = object->path;
    // Fatal checks, because the lines below index vertices 1 and 2.
    ASSERT_EQ(split.verts.size(), 3u) << k;
    ASSERT_EQ(scene.app->interactiveTools.nodeEdit.pickedNode, 1) << k;
    // The ends are compared exactly, since a split has no reason to recompute them; only the new
    // node and the halves may carry rounding.
    EXPECT_EQ(split.verts[0].p, a);
    EXPECT_EQ(split.verts[2].p, b);
    const Vec2 node = split.verts[1].p;
    nlohmann::json c;
    if (arc) {
      c = {{"kind", "arc"},
           {"from", pointJson(a)},
           {"to", pointJson(b)},
           {"bulge", original.verts[0].bulge},
           {"halves",
            {{{"from", pointJson(a)}, {"to", pointJson(node)}, {"bulge", split.verts[0].bulge}},
             {{"from", pointJson(node)}, {"to", pointJson(b)}, {"bulge", split.verts[1].bulge}}}}};
    } else {
      // The second half's controls sit in the new vertex 1, as that vertex starts the half that
      // runs to b.
      const Vertex& o = original.verts[0];
      const Vertex &h0 = split.verts[0], &h1 = split.verts[1];
      c = {{"kind", "bezier"},
           {"curve", {pointJson(a), pointJson(o.c1), pointJson(o.c2), pointJson(b)}},
           {"node", pointJson(node)},
           {"click", pointJson(click)},
           {"halves",
            {{pointJson(a), pointJson(h0.c1), pointJson(h0.c2), pointJson(node)},
             {pointJson(node), pointJson(h1.c1), pointJson(h1.c2), pointJson(b)}}}};
    }
    cases.push_back(c);
  }
  // All cases go to the oracle in one run, after the loop, so Python and its libraries are loaded
  // once rather than a thousand times. Results come back in the order of the cases.
  const nlohmann::json worst = test::runCommandOracle(kSplitOracle, cases);
  ASSERT_EQ(worst.size(), cases.size());
  for (std::size_t k = 0; k < worst.size(); ++k)
    EXPECT_LT(worst[k].get<double>(), 1e-9) << k << " " << cases[k]["kind"];
}

TEST(InsertNode, HalvesAnArcAtItsMiddleAndPicksANodeItLandsOn) {
  NodeScene scene;
  // A closed half-disc: an arc of sweep pi from (10, 0) to (-10, 0), then the diameter.
  const Path disc = pathOf({arcVertex({10, 0}, 1), lineVertex({-10, 0})}, true);
  const DocObjectPtr object = scene.add(disc);
  // The nearest point of the arc to (0, 10.2) is its top, (0, 10), which is half of the sweep.
  // Each half then turns by pi / 2, a bulge of tan(pi / 8), about 0.414.
  insertNode(*scene.app, object, {0, 10.2});
  ASSERT_EQ(object->path.verts.size(), 3u);
  EXPECT_NEAR(object->path.verts[0].bulge, bulgeFromSweep(std::numbers::pi / 2), 1e-12);
  EXPECT_NEAR(object->path.verts[1].bulge, bulgeFromSweep(std::numbers::pi / 2), 1e-12);
  EXPECT_NEAR(object->path.verts[1].p.x, 0, 1e-12);
  EXPECT_NEAR(object->path.verts[1].p.y, 10, 1e-12);
  EXPECT_EQ(scene.steps(), 1);
  EXPECT_EQ(undoLabel(*scene.app->doc), "Insert node");

  // On an existing node (here the diameter's end, vertex 0): that node is picked, nothing is
  // added and no step is recorded.
  insertNode(*scene.app, object, {10.05, 0});
  // The closing segment runs from vertex 2 to vertex 0, so a hit on its end has to be reported as
  // index 0 and not as 3, which does not exist.
  EXPECT_EQ(object->path.verts.size(), 3u);
  EXPECT_EQ(scene.app->interactiveTools.nodeEdit.pickedNode, 0);
  EXPECT_EQ(scene.steps(), 1);

  // A text is no path: nothing happens.
  auto text = std::make_shared<DocObject>();
  text->kind = okText;
  addObject(*scene.app->doc, text);
  insertNode(*scene.app, text, {0, 0});
  EXPECT_EQ(scene.steps(), 1);
}

// A path of two Bezier segments meeting smoothly at (10, 0), closed by a line.
Path smoothCurve(bool closed) {
  // At the node (10, 0) the controls lie at offsets (-4, 4) and (4, -4): opposite directions, both
  // 4 sqrt 2 long. That makes the node smooth, and the length is what a turned control has to
  // keep.
  return pathOf({bezierVertex({0, 0}, {3, 4}, {6, 4}), bezierVertex({10, 0}, {14, -4}, {17, -4}),
                 lineVertex({20, 0})},
                closed);
}

TEST(MoveNode, NeighbouringControlsFollowAsTheTableSays) {
  struct Case {
    const char* name;
    Path start;
    std::int64_t vertex, handle;
    Vec2 point;
    bool alt;
    Path want;
  };
  // The closing segment's c2 starts at (2, 5). Moving node 0 by (1, 2) must carry it to (3, 7),
  // just as c1 goes from (3, 4) to (4, 6).
  Path closedFirst = smoothCurve(true);
  // Closing segment 2 is a Bezier too, so moving node 0 moves its c2.
  closedFirst.verts[2] = bezierVertex({20, 0}, {20, 5}, {2, 5});
  // The path is taken by value, so each row edits a copy and names only the points that change.
  // Points left out are still compared and must stay where they were.
  const auto with = [](Path p, auto edit) {
    edit(p);
    return p;
  };
  const Case cases[] = {
      {"first node of an open path: its c1 only",
       smoothCurve(false),
       0,
       0,
       {1, 2},
       false,
       with(smoothCurve(false),
            [](Path& p) {
              p.verts[0].p = {1, 2};
              p.verts[0].c1 = {4, 6};
            })},
      {"first node of a closed path: also c2 of the last segment",
       closedFirst,
       0,
       0,
       {1, 2},
       false,
       with(closedFirst,
            [](Path& p) {
              p.verts[0].p = {1, 2};
              p.verts[0].c1 = {4, 6};
              p.verts[2].c2 = {3, 7};
            })},
      // c2 of segment 0 dragged to (7, 2): c1 of segment 1 turns opposite at its length 4 sqrt 2.
      {"c2 of a smooth node turns the next c1",
       smoothCurve(false),
       0,
       2,
       {7, 1},
       false,
       with(smoothCurve(false),
            [](Path& p) {
              p.verts[0].c2 = {7, 1};
              // From the dragged control (7, 1) to the node (10, 0) the direction is (3, -1), of
              // length sqrt 10. Going on from the node in that direction for 4 sqrt 2 gives about
              // (15.37, -1.79).
              p.verts[1].c1 = Vec2{10, 0} + (4 * std::sqrt(2.0) / std::sqrt(10.0)) * Vec2{3, -1};
            })},
      {"with Alt the next c1 stays",
       smoothCurve(false),
       0,
       2,
       {7, 1},
       true,
       with(smoothCurve(false),
            [](Path& p) {
              p.verts[0].c2 = {7, 1};
            })},
      {"c1 of the middle node turns the c2 before it",
       smoothCurve(false),
       1,
       1,
       {10, -3},
       false,
       with(smoothCurve(false),
            [](Path& p) {
              p.verts[1].c1 = {10, -3};
              // The dragged c1 is now 3 mm straight below the node, so c2 goes straight above it,
              // at its own old length of 4 sqrt 2 and not at 3.
              p.verts[0].c2 = {10, 4 * std::sqrt(2.0)};
            })},
  };
  for (const Case& c : cases) {
    NodeScene scene;
    const DocObjectPtr object = scene.add(c.start);
    scene.app->interactiveTools.nodeEdit = {object->id, c.vertex, {}};
    scene.app->pointer.pickedHandle = c.handle;
    // Stands for the press that starts a drag. The first real movement records the undo step and
    // clears the flag, so later movements of the same drag add none.
    scene.app->pointer.undoPending = true;
    moveNode(*scene.app, c.point, c.alt);
    ASSERT_EQ(object->path.verts.size(), c.want.verts.size()) << c.name;
    for (std::size_t j = 0; j < c.want.verts.size(); ++j) {
      const Vertex &got = object->path.verts[j], &want = c.want.verts[j];
      for (const auto& [g, w] : {std::pair{got.p, want.p}, {got.c1, want.c1}, {got.c2, want.c2}}) {
        EXPECT_NEAR(g.x, w.x, 1e-12) << c.name << " vertex " << j;
        EXPECT_NEAR(g.y, w.y, 1e-12) << c.name << " vertex " << j;
      }
    }
    EXPECT_EQ(scene.steps(), 1) << c.name;
    EXPECT_EQ(undoLabel(*scene.app->doc), "Move node") << c.name;
    EXPECT_FALSE(scene.app->pointer.undoPending) << c.name;
  }
}

TEST(MoveNode, APressWithoutMovementRecordsNoStepAndADragRecordsOne) {
  NodeScene scene;
  const DocObjectPtr object = scene.add(smoothCurve(false));
  scene.app->interactiveTools.nodeEdit = {object->id, 1, {}};
  for (const std::int64_t handle : {0, 1, 2}) {
    scene.app->pointer.pickedHandle = handle;
    scene.app->pointer.undoPending = true;
    // The start is taken from the picked handle, so pickedHandle has to be set first. Moving to
    // exactly that point changes nothing, and the flag must survive for a movement that may still
    // come.
    rememberNodeDragStart(*scene.app);
    moveNode(*scene.app, scene.app->interactiveTools.nodeEdit.nodeDragStart, false);
    EXPECT_EQ(scene.steps(), 0) << handle;
    EXPECT_TRUE(scene.app->pointer.undoPending) << handle;
  }
  scene.app->pointer.pickedHandle = 0;
  // undoPending is still set from the loop above. The move to (11, 0) uses it up, and the next two
  // belong to the same step, so a single undo goes back to (10, 0).
  for (const Vec2 p : {Vec2{11, 0}, Vec2{12, 1}, Vec2{13, 2}}) moveNode(*scene.app, p, false);
  EXPECT_EQ(scene.steps(), 1);
  EXPECT_EQ(object->path.verts[1].p, (Vec2{13, 2}));
  undo(*scene.app->doc);
  // The object is looked up by id again, so the check reads what the document holds after the
  // undo, whether or not the old pointer still belongs to it.
  EXPECT_EQ(objectById(*scene.app->doc, object->id)->path.verts[1].p, (Vec2{10, 0}));
}

TEST(MoveNodeConstrained, AShiftDragMovesAlong45DegreesWithTheGuide) {
  const test::NodeDragCase& c = test::kShiftNodeDrag;
  NodeScene scene;
  const DocObjectPtr object = scene.add(pathOf({lineVertex(c.node), lineVertex({30, 5})}, false));
  scene.app->interactiveTools.nodeEdit = {object->id, 0, {}};
  scene.app->pointer.pickedHandle = 0;
  scene.app->pointer.undoPending = true;
  // Must come before the node moves: the constrained move and its guide start from the node's
  // position at the press, and moveNodeConstrained changes that position.
  rememberNodeDragStart(*scene.app);
  moveNodeConstrained(*scene.app, c.pointer, c.press, false, false);
  const Vec2 moved = object->path.verts[0].p;
  EXPECT_NEAR(moved.x, c.expected.x, 1e-12);
  EXPECT_NEAR(moved.y, c.expected.y, 1e-12);
  // A move of 19 / sqrt 2 along a diagonal is 9.5 mm on each axis.
  EXPECT_NEAR(length(moved - c.node), 19 / std::sqrt(2.0), 1e-12);  // about 13.4 mm
  const ConstraintGuide& guide = scene.app->constraintGuide;
  EXPECT_TRUE(guide.shown);
  EXPECT_EQ(guide.origin, c.node);
  EXPECT_NEAR(guide.angle, c.guideAngle, 1e-15);
  EXPECT_EQ(undoLabel(*scene.app->doc), "Move node");
}

}  // namespace
}  // namespace torlen
