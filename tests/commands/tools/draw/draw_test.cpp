// Oracles: sympy's Circle through three points for the arc centres, ezdxf's arc_to_bulge for
// their bulges, shapely's hausdorff_distance for how closely a freehand vector follows its
// stroke.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <random>

#include "commands/tools/draw/draw.h"
#include "document/object_edit.h"
#include "document/selection.h"
#include "document/undo.h"
#include "draw_fixtures.h"
#include "geometry/edit/freehand.h"
#include "geometry/path/arc.h"
#include "geometry/path/flatten.h"
#include "geometry/path/path_eval.h"
#include "geometry/path/shapes.h"

namespace torlen {
namespace {

using test::drawApp;
using test::projectText;

Rect boundsOf(const Path& path) { return pathBounds(path); }

// The press is at the origin in each case, so want is also the shape's extent relative to the
// press. Positive y is up.
struct ShapeCase {
  const char* name;
  DrawTool tool;
  Vec2 to;
  bool shift, alt;
  Rect want;  // minX, minY, maxX, maxY
};

// Shift makes the box a square whose side is the larger of the two pointer offsets, still growing
// towards the pointer on each axis: a drag to (-3, 2) gives side 3, going left and up. Alt centres
// the box on the press, so the offsets become half sizes: (2, 1) gives a box 4 wide and 2 high.
// The circle takes the distance to the pointer as its radius, 5 for (3, 4).
TEST(ShapeFromDrag, BoxesFollowShiftAndAltFromThePress) {
  const ShapeCase cases[] = {
      {"plain", dtRectangle, {4, -2}, false, false, {0, -2, 4, 0}},
      {"shift left and up", dtRectangle, {-3, 2}, true, false, {-3, 0, 0, 3}},
      {"shift right and down", dtRectangle, {1, -5}, true, false, {0, -5, 5, 0}},
      {"alt", dtRectangle, {2, 1}, false, true, {-2, -1, 2, 1}},
      // Centred on the press whatever the pointer's direction.
      {"shift and alt", dtRectangle, {1, 3}, true, true, {-3, -3, 3, 3}},
      {"shift and alt below left", dtRectangle, {-4, -1}, true, true, {-4, -4, 4, 4}},
      {"ellipse alt", dtEllipse, {3, 1}, false, true, {-3, -1, 3, 1}},
      {"circle ignores the flags", dtCircle, {3, 4}, true, true, {-5, -5, 5, 5}},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    AppStateRef app = drawApp(c.tool);
    // Bounds are compared rather than vertices, so one check serves the rectangle, the ellipse and
    // the circle, whose vertices differ in number and kind.
    const Rect r = boundsOf(shapeFromDrag(*app, {0, 0}, c.to, c.shift, c.alt));
    EXPECT_NEAR(r.minX, c.want.minX, 1e-9);
    EXPECT_NEAR(r.minY, c.want.minY, 1e-9);
    EXPECT_NEAR(r.maxX, c.want.maxX, 1e-9);
    EXPECT_NEAR(r.maxY, c.want.maxY, 1e-9);
  }
}

// The first vertex lands on the pointer, so the drag's length is the outer radius: from (1, 1) to
// (11, 1) it is 10. A star alternates outer and inner vertices, which makes ten for five points.
TEST(ShapeFromDrag, PolygonsAndStarsPointAtThePointerWithTheirLimits) {
  AppStateRef app = drawApp(dtPolygon);
  app->drawingForms.polygonSides = 2;  // at least a triangle
  Path p = shapeFromDrag(*app, {1, 1}, {11, 1}, false, false);
  ASSERT_EQ(p.verts.size(), 3u);
  EXPECT_NEAR(p.verts[0].p.x, 11, 1e-9);
  EXPECT_NEAR(p.verts[0].p.y, 1, 1e-9);
  app->view.drawTool = dtStar;
  app->drawingForms.starPoints = 5;
  app->drawingForms.starInnerPercent = 0;  // used as 1 %
  p = shapeFromDrag(*app, {0, 0}, {0, 10}, false, false);
  ASSERT_EQ(p.verts.size(), 10u);
  EXPECT_NEAR(p.verts[0].p.y, 10, 1e-9);
  // Vertex 1 is the first inner one. The press is at the origin, so its length is the inner
  // radius: 1 % of 10.
  EXPECT_NEAR(length(p.verts[1].p), 0.1, 1e-9);
}

TEST(ReleaseDrawingTool, AddsOneSelectedShapeOrNothingForAClick) {
  AppStateRef app = drawApp(dtRectangle);
  const DocObjectPtr before = addPathObject(*app->doc, circlePath({50, 50}, 5), "Old");
  // Selected beforehand, so the check of the selection below also shows that the new shape takes
  // the selection over instead of joining it.
  before->selected = true;
  // True tells the caller that the press starts a drag. The polyline's clicks below return false,
  // as each of them is complete in itself.
  EXPECT_TRUE(drawingClick(*app, {10, 10}, false, false, 0.5, false));
  // Taken after the press and before the drag. The undo below must lead back to it, so neither the
  // preview nor the release may change the document outside the one undo step.
  const std::string pressed = projectText(*app);
  dragDrawingTool(*app, {20, 15}, true, false, false);
  EXPECT_FALSE(app->drawTools.shapePreview.verts.empty());
  releaseDrawingTool(*app, {20, 15}, false, false);
  EXPECT_TRUE(app->drawTools.shapePreview.verts.empty());
  ASSERT_EQ(app->doc->objects.size(), 2u);
  EXPECT_EQ(app->doc->objects.back()->name, "Rectangle");
  EXPECT_EQ(undoLabel(*app->doc), "Create Rectangle");
  EXPECT_EQ(selectedObjects(*app->doc), (std::vector<DocObjectPtr>{app->doc->objects.back()}));
  undo(*app->doc);
  EXPECT_EQ(projectText(*app), pressed);

  // A click without a drag.
  app = drawApp(dtCircle);
  // Press and release at the same point, with no drag between them. No step may be left either, or
  // the user would have an Undo that changes nothing.
  drawingClick(*app, {10, 10}, false, false, 0.5, false);
  releaseDrawingTool(*app, {10, 10}, false, false);
  EXPECT_TRUE(app->doc->objects.empty());
  EXPECT_FALSE(canUndo(*app->doc));
}

// The flags are handed to drawingClick as they stand here. Mind the order: nearLast is the last
// argument of the call, after the pixel size.
struct PolylineClick {
  Vec2 point;
  bool nearFirst = false, doubleClick = false, nearLast = false;
};
// One run of clicks on a fresh job. The fields closed and vertices are compared only when the run
// makes an object.
struct PolylineCase {
  const char* name;
  std::vector<PolylineClick> clicks;
  std::size_t objects;  // made
  bool closed;
  std::size_t vertices;
  // Points still pending in hover.drawPoints after the last click; 0 once the line is finished or
  // dropped.
  std::size_t pointsLeft;
};

// Closing needs three pending points: with three, a click near the first closes the line and adds
// no vertex; with two, the same click is appended and three points stay pending. Finishing open
// needs two, and the finishing click is not added either: after (0, 0) and (10, 0), a double-click
// at (10, 0) gives two vertices.
TEST(DrawingClick, PolylineClosesFinishesOrAppends) {
  const PolylineCase cases[] = {
      {"closed triangle",
       {{{0, 0}}, {{10, 0}}, {{10, 10}}, {{0, 0}, true, false, false}},
       1,
       true,
       3,
       0},
      {"two points then the first is appended",
       {{{0, 0}}, {{10, 0}}, {{0, 0}, true, false, false}},
       0,
       false,
       0,
       3},
      {"one point then itself", {{{0, 0}}, {{0, 0}, true, false, true}}, 0, false, 0, 1},
      {"double-click after one point clears",
       {{{0, 0}}, {{0, 0}, false, true, false}},
       0,
       false,
       0,
       0},
      {"double-click finishes open",
       {{{0, 0}}, {{10, 0}}, {{10, 0}, false, true, false}},
       1,
       false,
       2,
       0},
      {"a click on the last point finishes open",
       {{{0, 0}}, {{10, 0}}, {{5, 5}}, {{5, 5}, false, false, true}},
       1,
       false,
       3,
       0},
  };
  for (const PolylineCase& c : cases) {
    SCOPED_TRACE(c.name);
    AppStateRef app = drawApp(dtPolyline);
    for (const PolylineClick& k : c.clicks)
      EXPECT_FALSE(drawingClick(*app, k.point, k.nearFirst, k.doubleClick, 0.5, k.nearLast));
    ASSERT_EQ(app->doc->objects.size(), c.objects);
    EXPECT_EQ(app->hover.drawPoints.size(), c.pointsLeft);
    // With no object made there is nothing to compare, and back() on an empty list would be
    // undefined.
    if (c.objects == 0) continue;
    const DocObject& made = *app->doc->objects.back();
    EXPECT_EQ(made.name, "Polyline");
    EXPECT_EQ(made.path.closed, c.closed);
    EXPECT_EQ(made.path.verts.size(), c.vertices);
    EXPECT_TRUE(made.selected);
    EXPECT_EQ(undoLabel(*app->doc), "Create Polyline");
  }
}

// A stored NaN would spread into each length and bound computed from it, and comparisons with it
// come out false. So the click is refused before it reaches any of the three stores checked here:
// the pending points, the Bezier path and the freehand stroke. The return is false even for the
// rectangle, whose finite press starts a drag.
TEST(DrawingClick, NonFinitePointsAreNotAdded) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const DrawTool tool : {dtPolyline, dtMeasure, dtArc, dtBezier, dtFreehand, dtRectangle}) {
    AppStateRef app = drawApp(tool);
    EXPECT_FALSE(drawingClick(*app, {nan, 1}, false, false, 0.5, false));
    EXPECT_TRUE(app->hover.drawPoints.empty());
    EXPECT_TRUE(app->drawTools.bezierPath.verts.empty());
    EXPECT_FALSE(strokeStarted(app->interactiveTools.freehand));
  }
}

// The first two clicks are the ends and the third is a point the arc passes through. A bulge is
// the tangent of a quarter of the arc's angle, positive when it turns anticlockwise, so a half
// circle has tan 45° = 1 in size. A third point in line with the ends gives a straight segment,
// named and labelled as a line.
TEST(DrawingClick, ArcsThroughThreeClicks) {
  struct ArcCase {
    Vec2 third;
    const char* name;
    double bulge;
  };
  // Start (0, 0), end (10, 0): above is the clockwise half circle round (5, 0).
  for (const ArcCase& c :
       {ArcCase{{5, 5}, "Arc", -1}, ArcCase{{5, -5}, "Arc", 1}, ArcCase{{20, 0}, "Line", 0}}) {
    AppStateRef app = drawApp(dtArc);
    drawingClick(*app, {0, 0}, false, false, 0.5, false);
    drawingClick(*app, {10, 0}, false, false, 0.5, false);
    drawingClick(*app, c.third, false, false, 0.5, false);
    ASSERT_EQ(app->doc->objects.size(), 1u);
    const DocObject& made = *app->doc->objects[0];
    EXPECT_EQ(made.name, c.name);
    EXPECT_EQ(undoLabel(*app->doc), std::string("Create ") + c.name);
    ASSERT_EQ(made.path.verts.size(), 2u);
    EXPECT_NEAR(made.path.verts[0].bulge, c.bulge, 1e-12);
    // A tolerance of 0 asks for the exact value: the end is the clicked point, not one computed
    // back from the centre and radius.
    EXPECT_NEAR(made.path.verts[1].p.x, 10, 0);
    if (c.bulge != 0) {
      // The middle of either half circle is the third click itself, (5, 5) or (5, -5), so this
      // fails if the bulge has the wrong sign.
      const Vec2 mid = segmentPoint(made.path, 0, 0.5);
      EXPECT_NEAR(mid.x, 5, 1e-9);
      EXPECT_NEAR(mid.y, c.third.y, 1e-9);
    }
    EXPECT_TRUE(app->hover.drawPoints.empty());
  }
}

TEST(ThreePointArc, CentresAndBulgesMatchSympyAndEzdxf) {
  // A fixed seed gives the same points in each run, so the index printed by a failure can be found
  // again.
  std::mt19937_64 rng(21118);
  std::uniform_real_distribution<double> coord(-500, 500);
  nlohmann::json input = nlohmann::json::array();
  std::vector<ThreePointArc> arcs;
  while (arcs.size() < 1000) {
    const Vec2 p0{coord(rng), coord(rng)}, p1{coord(rng), coord(rng)}, p2{coord(rng), coord(rng)};
    const ThreePointArc arc = threePointArc(p0, p1, p2);
    // Points nearly in line put the centre far away, where a tiny change of a coordinate moves it
    // a long way. Such triples are drawn again, so the loop still ends with 1000 arcs.
    if (!arc.isArc || length(arc.centre) > 5000) continue;
    arcs.push_back(arc);
    // The last entry tells the oracle which way the arc turns, since a centre and two ends alone
    // leave two arcs to choose from.
    input.push_back({p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, arc.path.verts[0].bulge > 0});
  }
  // The script reads the input from the file named by its first argument and prints one row per
  // arc. pool.map keeps the order of the input, which the comparison by index below relies on.
  const nlohmann::json out = test::runCommandOracle(R"(
import json, math, sys
from multiprocessing import Pool
from sympy import Circle, Point, Rational
from ezdxf.math import arc_to_bulge, Vec2

def row(case):
    x0, y0, x1, y1, x2, y2, ccw = case
    c = Circle(*(Point(Rational(a), Rational(b)) for a, b in ((x0, y0), (x1, y1), (x2, y2))))
    cx, cy = float(c.center.x), float(c.center.y)
    # ezdxf's arcs turn anticlockwise: a clockwise arc is the anticlockwise one from its end.
    s, e = (Vec2(x0, y0), Vec2(x1, y1)) if ccw else (Vec2(x1, y1), Vec2(x0, y0))
    a0 = math.atan2(s.y - cy, s.x - cx)
    a1 = math.atan2(e.y - cy, e.x - cx)
    _, _, bulge = arc_to_bulge(Vec2(cx, cy), a0, a1, math.hypot(s.x - cx, s.y - cy))
    return [cx, cy, bulge if ccw else -bulge]

if __name__ == "__main__":
    with Pool() as pool:
        rows = pool.map(row, json.load(open(sys.argv[1])), chunksize=25)
    print(json.dumps(rows))
)",
                                                    input);
  ASSERT_EQ(out.size(), arcs.size());
  for (std::size_t i = 0; i < arcs.size(); ++i) {
    const double cx = out[i][0], cy = out[i][1], bulge = out[i][2];
    // The tolerance grows with the centre's distance from the origin: 1e-9 up to distance 1, 5e-6
    // at 5000. The bulge is treated likewise, because it grows without limit as an arc nears a
    // full circle.
    const double scale = std::max(1.0, std::hypot(cx, cy));
    ASSERT_NEAR(arcs[i].centre.x, cx, 1e-9 * scale) << i;
    ASSERT_NEAR(arcs[i].centre.y, cy, 1e-9 * scale) << i;
    ASSERT_NEAR(arcs[i].path.verts[0].bulge, bulge, 1e-12 * std::max(1.0, std::fabs(bulge))) << i;
  }
}

TEST(DrawingClick, MeasureReportsInTheJobsUnitsAndRestartsOnTheThirdClick) {
  AppStateRef app = drawApp(dtMeasure);
  // Switched on by hand so that the check below can see the second click switch it off.
  app->constraintGuide.shown = true;
  drawingClick(*app, {0, 0}, false, false, 0.5, false);
  drawingClick(*app, {30, 40}, false, false, 0.5, false);
  EXPECT_EQ(app->statusMessage, "Distance 50 mm  dX 30 mm  dY 40 mm  angle 53.13\u00b0");
  EXPECT_FALSE(app->constraintGuide.shown);
  // The third click drops the finished pair and becomes the first point of the next measurement.
  drawingClick(*app, {1, 1}, false, false, 0.5, false);
  ASSERT_EQ(app->hover.drawPoints.size(), 1u);
  EXPECT_EQ(app->hover.drawPoints[0], (Vec2{1, 1}));
  // A copy, so the job in the document keeps its units. Coordinates stay in millimetres whatever
  // the units are; only the text is converted, 25.4 mm to 1 in.
  JobSetup job = app->doc->job;
  job.units = unInches;
  EXPECT_EQ(measureText(job, {0, 0}, {25.4, 0}), "Distance 1 in  dX 1 in  dY 0 in  angle 0\u00b0");
  EXPECT_TRUE(app->doc->objects.empty());
}

// Each vertex holds the controls of the segment that starts at it: c1 next to the vertex itself,
// c2 next to the following one. Pulling at node 1 therefore changes two vertices: its own c1 and
// the c2 of vertex 0.
TEST(DrawingClick, BezierNodesPullSmoothHandlesAndFinish) {
  AppStateRef app = drawApp(dtBezier);
  EXPECT_TRUE(drawingClick(*app, {0, 0}, false, false, 0.5, false));
  releaseDrawingTool(*app, {0, 0}, false, false);
  EXPECT_TRUE(drawingClick(*app, {10, 0}, false, false, 0.5, false));
  EXPECT_TRUE(app->drawTools.bezierPulling);
  dragDrawingTool(*app, {12, 3}, false, false, false);  // not yet moved: nothing
  EXPECT_EQ(app->drawTools.bezierPath.verts[1].kind, skLine);
  dragDrawingTool(*app, {12, 3}, true, false, false);
  // A reference, so the checks after the release read the path as it is then.
  const Path& path = app->drawTools.bezierPath;
  EXPECT_EQ(path.verts[1].kind, skBezier);
  EXPECT_EQ(path.verts[1].c1, (Vec2{12, 3}));
  EXPECT_EQ(path.verts[0].c1, (Vec2{0, 0}));
  // Node (10, 0) and pointer (12, 3): twice the node less the pointer is (8, -3).
  EXPECT_EQ(path.verts[0].c2, (Vec2{8, -3}));  // the pointer mirrored about the node
  releaseDrawingTool(*app, {12, 3}, false, false);
  EXPECT_FALSE(app->drawTools.bezierPulling);
  // No segment follows the node yet, so its second control waits on the first until the next click
  // places an end.
  EXPECT_EQ(path.verts[1].c2, path.verts[1].c1);
  drawingClick(*app, {10, 10}, false, false, 0.5, false);
  // A click on the first point closes.
  EXPECT_FALSE(drawingClick(*app, {0, 0}, true, false, 0.5, false));
  ASSERT_EQ(app->doc->objects.size(), 1u);
  EXPECT_EQ(app->doc->objects[0]->name, "Bezier");
  EXPECT_TRUE(app->doc->objects[0]->path.closed);
  EXPECT_EQ(app->doc->objects[0]->path.verts.size(), 3u);
  EXPECT_TRUE(app->drawTools.bezierPath.verts.empty());

  // A double-click drops the node its first click placed.
  drawingClick(*app, {0, 0}, false, false, 0.5, false);
  drawingClick(*app, {5, 0}, false, false, 0.5, false);
  drawingClick(*app, {9, 0}, false, false, 0.5, false);
  // Three nodes stand before this call and two after it, (0, 0) and (5, 0). The polyline differs:
  // it keeps the point placed by the first click.
  EXPECT_FALSE(drawingClick(*app, {9, 0}, false, true, 0.5, false));
  ASSERT_EQ(app->doc->objects.size(), 2u);
  EXPECT_EQ(app->doc->objects[1]->path.verts.size(), 2u);
  EXPECT_FALSE(app->doc->objects[1]->path.closed);
}

// A loop of radius 20 round (50, 50) sampled every degree, then the pointer back near or at the
// start.
void drawLoop(AppState& app, Vec2 end) {
  // The start of the loop, at angle 0. The pixel size here is 0.1.
  drawingClick(app, {70, 50}, false, false, 0.1, false);
  // The last sample is at 349 degrees, still about 3.8 from the start, so it is the release at end
  // that brings the stroke back.
  for (int i = 1; i < 350; ++i) {
    const double a = i * std::numbers::pi / 180;
    dragDrawingTool(app, {50 + 20 * std::cos(a), 50 + 20 * std::sin(a)}, true, false, false);
  }
  releaseDrawingTool(app, end, false, false);
}

TEST(FinishFreehandStroke, ClosesNearItsStartOnlyWhenClosingIsOn) {
  for (const bool closing : {true, false}) {
    AppStateRef app = drawApp(dtFreehand);
    ensureFreehandSettings(*app);
    app->drawTools.freehandSettings.closeShape = closing;
    // The release is about 0.64 from the start at (70, 50), or some six pixels of 0.1: near, but
    // not on it.
    drawLoop(*app, {70.5, 49.6});
    ASSERT_EQ(app->doc->objects.size(), 1u);
    const DocObject& made = *app->doc->objects[0];
    EXPECT_EQ(made.name, "Freehand");
    EXPECT_EQ(undoLabel(*app->doc), "Create Freehand");
    EXPECT_EQ(made.path.closed, closing);
    // An open stroke must end where the pointer was released; the fit may not move that end.
    if (!closing) {
      EXPECT_NEAR(made.path.verts.back().p.x, 70.5, 1e-9);
      EXPECT_NEAR(made.path.verts.back().p.y, 49.6, 1e-9);
    }
    const FreehandCounts& counts = app->drawTools.lastFreehandCounts;
    // The press and 349 moves are the raw samples, so most of them must have been kept as points
    // of the stroke.
    EXPECT_GT(counts.points, 300);
    EXPECT_GT(counts.lines + counts.arcs + counts.curves, 0);
  }
}

// The stroke is a sine wave of height 10 and length 100, sent both to the tool and to the oracle,
// so the fitted vector is compared with the pointer's own positions.
TEST(FinishFreehandStroke, TheFittedVectorStaysWithinTheToleranceOfTheSamples) {
  AppStateRef app = drawApp(dtFreehand);
  drawingClick(*app, {0, 0}, false, false, 0.2, false);
  nlohmann::json samples = nlohmann::json::array({{0, 0}});
  for (int i = 1; i <= 200; ++i) {
    const Vec2 p{i * 0.5, 10 * std::sin(i * 0.05)};
    dragDrawingTool(*app, p, true, false, false);
    samples.push_back({p.x, p.y});
  }
  // The same point as the last move, i = 200, so the list of samples needs no further entry.
  releaseDrawingTool(*app, {100, 10 * std::sin(10.0)}, false, false);
  ASSERT_EQ(app->doc->objects.size(), 1u);
  nlohmann::json fitted = nlohmann::json::array();
  // Shapely measures between straight lines, starting from their vertices, so arcs and curves are
  // first flattened finely, to 0.001.
  for (const Vec2& p : flattenPath(app->doc->objects[0]->path, 0.001)) fitted.push_back({p.x, p.y});
  const nlohmann::json out = test::runCommandOracle(R"(
import json, sys
from shapely.geometry import LineString
d = json.load(open(sys.argv[1]))
print(json.dumps(LineString(d["samples"]).hausdorff_distance(LineString(d["fitted"]))))
)",
                                                    {{"samples", samples}, {"fitted", fitted}});
  // The stroke's pixel of 0.2 mm times the settings' factor.
  EXPECT_LT(out.get<double>(),
            freehandToleranceFactor(app->drawTools.freehandSettings) * 0.2 + 1e-9);
}

// A key the handler uses is taken out of the UI's key list and one it does not use stays there,
// which is what keyLeft looks up.
TEST(FinishDrawnPath, EnterAndBackspaceFinishAndTakeBack) {
  AppStateRef app = drawApp(dtPolyline);
  drawingClick(*app, {0, 0}, false, false, 0.5, false);
  test::pressKey(*app, keyEnter);
  handleDrawingKeys(*app);
  EXPECT_TRUE(test::keyLeft(*app, keyEnter));  // one point: not consumed
  EXPECT_TRUE(app->doc->objects.empty());
  drawingClick(*app, {10, 0}, false, false, 0.5, false);
  drawingClick(*app, {10, 10}, false, false, 0.5, false);
  // The unused Enter is still in the list. Left there, it would finish the line in the next call,
  // now that there are three points.
  app->ui->keys.clear();
  test::pressKey(*app, keyBackspace);
  handleDrawingKeys(*app);
  EXPECT_FALSE(test::keyLeft(*app, keyBackspace));
  // Backspace took back (10, 10) alone, so the Enter that follows makes a line of two vertices.
  EXPECT_EQ(app->hover.drawPoints.size(), 2u);
  test::pressKey(*app, keyEnter);
  handleDrawingKeys(*app);
  EXPECT_FALSE(test::keyLeft(*app, keyEnter));
  ASSERT_EQ(app->doc->objects.size(), 1u);
  EXPECT_EQ(app->doc->objects[0]->path.verts.size(), 2u);
  EXPECT_FALSE(app->doc->objects[0]->path.closed);
  EXPECT_TRUE(app->hover.drawPoints.empty());

  // Closed needs three points.
  app->view.drawTool = dtBezier;
  drawingClick(*app, {0, 0}, false, false, 0.5, false);
  drawingClick(*app, {5, 0}, false, false, 0.5, false);
  // The refusal leaves both nodes in place: one more click makes three, and the same call then
  // succeeds.
  EXPECT_FALSE(finishDrawnPath(*app, true));
  drawingClick(*app, {5, 5}, false, false, 0.5, false);
  EXPECT_TRUE(finishDrawnPath(*app, true));
  EXPECT_TRUE(app->doc->objects.back()->path.closed);
  EXPECT_EQ(undoLabel(*app->doc), "Create Bezier");
}

TEST(CreateVectorObject, AnEmptyNameIsAVector) {
  AppStateRef app = drawApp(dtSelect);
  const std::string before = projectText(*app);
  // Called without a pushUndo before it: the function records its own step, and one undo takes the
  // object out again.
  createVectorObject(*app, circlePath({5, 5}, 2), "", true);
  EXPECT_EQ(undoLabel(*app->doc), "Create vector");
  undo(*app->doc);
  EXPECT_EQ(projectText(*app), before);
}

// The reach is 10 pixels times the UI scale of 2, so 20, measured on the screen after project. The
// ends land at x 0 and x 30. A pointer at 19.9 is within reach of both, being 10.1 from the last,
// while exactly 20 from the first no longer counts.
TEST(NearEnds, WithinTenScaledPixelsOfTheEnds) {
  AppStateRef app = drawApp(dtPolyline);
  app->ui->scale = 2;
  const std::vector<Vec2> points{{0, 0}, {10, 0}};
  const auto project = [](Vec2 p) { return Vec2{p.x * 3, -p.y * 3}; };
  NearEnds near = nearEnds(*app, points, 2, project, {19.9, 0});
  EXPECT_TRUE(near.nearFirst);
  EXPECT_TRUE(near.nearLast);
  near = nearEnds(*app, points, 2, project, {20, 0});
  EXPECT_FALSE(near.nearFirst);
  // The pointer is right on the first point, yet with 0 as the third argument neither end counts,
  // although the list still holds both.
  near = nearEnds(*app, points, 0, project, {0, 0});
  EXPECT_FALSE(near.nearFirst || near.nearLast);
}

}  // namespace
}  // namespace torlen

namespace torlen {
namespace {

// The stroke is set up by hand: its undo step is pushed first, then it is marked active with a
// last point. A move that is used shows in lastPoint, which the next move would start from.
TEST(SmartCutStroke, PointsOfAViewWithoutSizeAreIgnoredAndAnIdleStrokeLeavesNoStep) {
  AppStateRef app = test::drawApp(dtSmartCut);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  pushUndo(*app->doc, "Smart Cut");
  SmartCutStroke& stroke = app->interactiveTools.smartCut.smartCutStroke;
  stroke.active = true;
  stroke.lastPoint = {1, 1};
  continueSmartCutStroke(*app, {nan, nan}, 0.5);
  // A finite point with a NaN pixel size is ignored as well, since a reach cannot be derived from
  // it.
  continueSmartCutStroke(*app, {5, 1}, nan);
  EXPECT_EQ(stroke.lastPoint, (Vec2{1, 1}));
  continueSmartCutStroke(*app, {9, 1}, 0.5);
  EXPECT_EQ(stroke.lastPoint, (Vec2{9, 1}));
  // The document has no vectors, so the stroke cut nothing. Its end must take back the step pushed
  // at the start, or Undo would offer a Smart Cut that changes nothing.
  endSmartCutStroke(*app);
  EXPECT_FALSE(stroke.active);
  EXPECT_FALSE(canUndo(*app->doc));
}

}  // namespace
}  // namespace torlen
