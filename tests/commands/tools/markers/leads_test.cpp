// Oracle: shapely's distance and containment for the lead anchors of random outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "commands/command_fixtures.h"
#include "commands/objects.h"
#include "commands/tools/markers/markers.h"
#include "commands/tools/markers/positions.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "geometry/polygon/polyline.h"
#include "toolpaths/generators/leads.h"

namespace torlen {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

Path squarePath(double x0, double y0, double x1, double y1, bool anticlockwise = true) {
  std::vector<Vec2> p{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  if (!anticlockwise) std::reverse(p.begin(), p.end());
  return test::commandPolygon(p);
}

// A 200 x 200 job with the Profile form open on a selected 100 mm square from (0, 0),
// anticlockwise: its perimeter is 400 mm.
struct LeadScene {
  AppStateRef app = test::commandApp(200, 200);
  DocObjectPtr square;
  LeadScene() {
    square = addPathObject(*app->doc, squarePath(0, 0, 100, 100), "Square");
    square->selected = true;
    app->dock.activeFeature = fkProfile;
    app->toolpathForm.profile.lead.kind = lkArc;
    app->toolpathForm.profile.lead.length = 5;
  }
  std::vector<LeadPosition>& leads() { return app->toolpathForm.profile.lead.positions; }
  Vec2 at(double t) const {
    const Polyline outline = flattenObjectOutline(*square);
    return pointOnPolylineAt(outline, t * 400, true);
  }
};

TEST(LeadHelpers, CutSenseAndLeadSide) {
  struct Case {
    CutSide side;
    CutDirection direction;
    bool reverse, sense;
  };
  const Case cases[] = {
      {csOnLine, cdClimb, false, true},       {csOnLine, cdConventional, false, false},
      {csOutside, cdClimb, false, false},     {csOutside, cdConventional, false, true},
      {csInside, cdClimb, false, true},       {csInside, cdConventional, false, false},
      {csInside, cdConventional, true, true}, {csOnLine, cdClimb, true, false},
  };
  for (const Case& c : cases) {
    ProfileParams p;
    p.side = c.side;
    p.direction = c.direction;
    p.reverse = c.reverse;
    EXPECT_EQ(cutDirectionSense(p), c.sense) << int(c.side) << int(c.direction) << c.reverse;
  }
  EXPECT_EQ(leadSideNormal({1, 0}, csInside, true), (Vec2{0, 1}));
  EXPECT_EQ(leadSideNormal({1, 0}, csOutside, false), (Vec2{0, 1}));
  EXPECT_EQ(leadSideNormal({1, 0}, csOutside, true), (Vec2{0, -1}));
  EXPECT_EQ(leadSideNormal({1, 0}, csOnLine, false), (Vec2{0, -1}));
  const Polyline ring{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const OutlineHit hit = nearestOutlineEdge(std::vector<Polyline>{ring}, {12, 4});
  ASSERT_TRUE(hit.found);
  EXPECT_EQ(hit.point, (Vec2{10, 4}));
  EXPECT_EQ(hit.normal, (Vec2{1, 0}));
  EXPECT_DOUBLE_EQ(hit.distance, 2);
  EXPECT_FALSE(nearestOutlineEdge(std::vector<Polyline>{{{0, 0}, {1, 1}}}, {0, 0}).found);
}

TEST(LeadPositions, ClosedPointAtLengthWrapsAndSkipsEmptySegments) {
  const Polyline ring{{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}};
  struct Case {
    double d;
    Vec2 point, direction;
    std::int64_t segment;
  };
  const Case cases[] = {
      {5, {5, 0}, {1, 0}, 0},           {15, {10, 5}, {0, 1}, 2},  {45, {5, 0}, {1, 0}, 0},
      {-5, {0, 5}, {0, -1}, 4},         {kNaN, {0, 0}, {1, 0}, 0}, {kInfinity, {0, 0}, {1, 0}, 0},
      {39.999, {0, 0.001}, {0, -1}, 4},
  };
  for (const Case& c : cases) {
    const OutlinePoint p = closedPointAtLength(ring, c.d);
    EXPECT_NEAR(p.point.x, c.point.x, 1e-9) << c.d;
    EXPECT_NEAR(p.point.y, c.point.y, 1e-9) << c.d;
    EXPECT_EQ(p.direction, c.direction) << c.d;
    EXPECT_EQ(p.segment, c.segment) << c.d;
  }
  const OutlinePoint lone = closedPointAtLength({{3, 4}, {3, 4}}, 2);
  EXPECT_EQ(lone.point, (Vec2{3, 4}));
  EXPECT_EQ(lone.direction, (Vec2{1, 0}));
}

TEST(LeadPositions, PreviewOfASquare) {
  LeadScene s;
  AppState& app = *s.app;
  ProfileParams& p = app.toolpathForm.profile;
  // On the line: the markers sit on the outline; 1.25 is a quarter of the way round.
  p.side = csOnLine;
  LeadPreview onLine = leadPreview(app, {s.square->id, 1.25, 0.5});
  ASSERT_TRUE(onLine.ok);
  EXPECT_NEAR(onLine.leadIn.back().x, 100, 1e-9);
  EXPECT_NEAR(onLine.leadIn.back().y, 0, 1e-9);
  EXPECT_EQ(onLine.leadIn.size(), 13u);
  EXPECT_EQ(onLine.leadInStart, onLine.leadIn.front());
  EXPECT_EQ(onLine.leadOutEnd, onLine.leadOut.back());
  EXPECT_NEAR(onLine.leadOut.front().x, 100, 1e-9);
  EXPECT_NEAR(onLine.leadOut.front().y, 100, 1e-9);
  // Climb on the line runs along the anticlockwise outline: 100 mm, 2 samples a millimetre.
  ASSERT_EQ(onLine.cutStretch.size(), 201u);
  EXPECT_NEAR(onLine.cutStretch[100].x, 100, 1e-9);
  EXPECT_NEAR(onLine.cutStretch[100].y, 50, 1e-9);
  // Equal ends: no stretch; the whole way round is capped at 401 points.
  EXPECT_TRUE(leadPreview(app, {s.square->id, 0.3, 0.3}).cutStretch.empty());
  EXPECT_EQ(leadPreview(app, {s.square->id, 0, 0.99}).cutStretch.size(), 401u);
  // Outside with the 6 mm tool and 0.5 allowance: 3.5 mm out, climb runs clockwise.
  p.side = csOutside;
  p.allowance = 0.5;
  const LeadPreview outside = leadPreview(app, {s.square->id, 0.125, 0.125});
  EXPECT_NEAR(outside.leadIn.back().x, 50, 1e-9);
  EXPECT_NEAR(outside.leadIn.back().y, -3.5, 1e-9);
  const Vec2 stretchSecond = leadPreview(app, {s.square->id, 0.125, 0.2}).cutStretch.at(1);
  EXPECT_LT(stretchSecond.x, 50);
  // An outline of two points or a missing vector: no preview.
  const DocObjectPtr line = addPathObject(*app.doc, test::commandPolygon({{0, 0}, {5, 5}}), "L");
  EXPECT_FALSE(leadPreview(app, {line->id, 0, 0.5}).ok);
  EXPECT_FALSE(leadPreview(app, {999, 0, 0.5}).ok);
}

TEST(LeadPositions, AHoleIsOffsetIntoItselfAndCutTheOtherWay) {
  LeadScene s;
  AppState& app = *s.app;
  app.toolpathForm.profile.side = csOutside;
  const DocObjectPtr hole = addPathObject(*app.doc, squarePath(40, 40, 60, 60), "Hole");
  hole->selected = true;
  s.square->selected = false;
  const LeadPreview alone = leadPreview(app, {hole->id, 0.125, 0.2});
  s.square->selected = true;
  const LeadPreview inside = leadPreview(app, {hole->id, 0.125, 0.2});
  EXPECT_NEAR(alone.leadIn.back().y, 37, 1e-9);
  EXPECT_NEAR(inside.leadIn.back().y, 43, 1e-9);
  ASSERT_GT(alone.cutStretch.size(), 2u);
  ASSERT_GT(inside.cutStretch.size(), 2u);
  EXPECT_LT(alone.cutStretch[1].x, 50);
  EXPECT_GT(inside.cutStretch[1].x, 50);
  EXPECT_FALSE(cutsAnticlockwise(app, *s.square));
  EXPECT_TRUE(cutsAnticlockwise(app, *hole));
}

// Random convex outlines, every third inside the one before it, each previewed for its three
// sides; shapely checks which side the anchors lie on and their distance from the outline: the
// tool offset outwards, at most that inwards (a corner brings the next edge nearer).
TEST(LeadPositions, AnchorsLieAtTheToolOffsetOnTheCutSide) {
  AppStateRef ref = test::commandApp(2000, 2000);
  AppState& app = *ref;
  app.dock.activeFeature = fkProfile;
  app.toolpathForm.profile.allowance = 0.25;  // 3.25 mm with the 6 mm tool
  std::mt19937 rng(90);
  std::uniform_real_distribution<double> unit(0, 1);
  nlohmann::json input = nlohmann::json::array();
  struct Shape {
    DocObjectPtr object;
    Vec2 centre;
    double radius;
  };
  std::vector<Shape> shapes;
  for (int i = 0; i < 60; ++i) {
    const bool nested = i % 3 == 2;
    const Vec2 c = nested ? shapes.back().centre
                          : Vec2{100 + 180 * static_cast<double>(i % 10), 100 + 180.0 * (i / 10)};
    const double r = nested ? shapes.back().radius * 0.3 : 40 + 30 * unit(rng);
    const int n = 5 + static_cast<int>(unit(rng) * 20);
    std::vector<Vec2> points;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * std::numbers::pi * (k + 0.6 * unit(rng) - 0.3) / n;
      points.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    if (unit(rng) < 0.5) std::reverse(points.begin(), points.end());
    const DocObjectPtr o = addPathObject(*app.doc, test::commandPolygon(points), "Ring");
    o->selected = true;
    shapes.push_back({o, c, r});
  }
  for (const Shape& shape : shapes) {
    const Polyline outline = flattenObjectOutline(*shape.object);
    nlohmann::json ring = nlohmann::json::array();
    for (const Vec2 p : outline) ring.push_back({p.x, p.y});
    for (const CutSide side : {csOutside, csInside, csOnLine}) {
      app.toolpathForm.profile.side = side;
      const double in = unit(rng) * 3 - 1, out = unit(rng);
      const LeadPreview preview = leadPreview(app, {shape.object->id, in, out});
      ASSERT_TRUE(preview.ok);
      EXPECT_LE(preview.cutStretch.size(), 401u);
      nlohmann::json anchors = nlohmann::json::array();
      anchors.push_back({preview.leadIn.back().x, preview.leadIn.back().y});
      anchors.push_back({preview.leadOut.front().x, preview.leadOut.front().y});
      for (std::size_t k = 0; k < preview.cutStretch.size(); k += 37)
        anchors.push_back({preview.cutStretch[k].x, preview.cutStretch[k].y});
      // The cut side of the outline: outside for an outside profile of a part, inside the
      // ring for a hole (an odd nesting) and the other way for an inside profile.
      const bool hole =
          isInsideOtherOutline(app, *shape.object) != cutDirectionSense(app.toolpathForm.profile);
      const int want = side == csOnLine ? 0 : ((side == csOutside) != hole ? 1 : -1);
      input.push_back({{"ring", ring},
                       {"anchors", anchors},
                       {"offset", side == csOnLine ? 0 : 3.25},
                       {"want", want}});
    }
  }
  const nlohmann::json result = test::runCommandOracle(R"PY(
import json, sys
from shapely.geometry import Point, Polygon, LinearRing
cases = json.load(open(sys.argv[1]))
bad = []
for i, c in enumerate(cases):
    ring = LinearRing(c["ring"]); poly = Polygon(c["ring"])
    for a in c["anchors"]:
        p = Point(a)
        d = ring.distance(p)
        if (abs(d - c["offset"]) > 1e-6) if c["want"] >= 0 else (d > c["offset"] + 1e-6):
            bad.append([i, "distance", d])
        elif c["want"] == 1 and poly.contains(p):
            bad.append([i, "inside"])
        elif c["want"] == -1 and not poly.contains(p):
            bad.append([i, "outside"])
print(json.dumps({"bad": bad[:10], "cases": len(cases)}))
)PY",
                                                       input);
  EXPECT_EQ(result["cases"], 180);
  EXPECT_TRUE(result["bad"].empty()) << result["bad"].dump();
}

TEST(LeadPositions, DragsFollowThePartsTable) {
  LeadScene s;
  AppState& app = *s.app;
  s.leads() = {{s.square->id, 0.90, 0.97}};
  // The in marker carries the out marker round the corner of the closed outline.
  startLeadDrag(app, 0, 0, s.at(0.90));
  dragLead(app, s.at(0.95));
  EXPECT_NEAR(s.leads()[0].in, 0.95, 1e-9);
  EXPECT_NEAR(s.leads()[0].out, 0.02, 1e-9);
  // The out marker alone, grabbed 1 mm off the outline.
  startLeadDrag(app, 0, 1, s.at(0.02) + Vec2{0, -1});
  dragLead(app, s.at(0.10) + Vec2{0, -1});
  EXPECT_NEAR(s.leads()[0].in, 0.95, 1e-9);
  EXPECT_NEAR(s.leads()[0].out, 0.10, 1e-9);
  app.markerDrags.hoverLead = -1;
  // A click on a vector with a lead moves the whole lead there.
  EXPECT_EQ(pickOrAddLead(app, s.at(0.5) + Vec2{0.5, 0}, 2), 0);
  EXPECT_NEAR(s.leads()[0].in, 0.5, 1e-9);
  EXPECT_NEAR(s.leads()[0].out, 0.65, 1e-9);
  EXPECT_EQ(app.markerDrags.hoverLead, 0);
  EXPECT_EQ(app.markerDrags.draggedLeadEnd, 0);
  EXPECT_NEAR(app.markerDrags.leadGrab.x, 0.5, 1e-9);
  // Farther than the pick distance: nothing.
  EXPECT_EQ(pickOrAddLead(app, {50, 110}, 2), -1);
  EXPECT_EQ(s.leads().size(), 1u);
  // A vector without a lead gets one with in = out at the click.
  const DocObjectPtr other = addPathObject(*app.doc, squarePath(120, 0, 160, 40), "Other");
  other->selected = true;
  EXPECT_EQ(pickOrAddLead(app, {140, 40.5}, 2), 1);
  EXPECT_EQ(leadIndexOf(app, other->id), 1);
  EXPECT_NEAR(s.leads()[1].in, 0.625, 1e-9);
  EXPECT_EQ(s.leads()[1].in, s.leads()[1].out);
  // Positions of a deleted vector stay and are not moved.
  app.doc->objects.erase(app.doc->objects.begin());
  startLeadDrag(app, 0, 0, {0, 0});
  dragLead(app, {100, 50});
  EXPECT_NEAR(s.leads()[0].in, 0.5, 1e-9);
  EXPECT_EQ(leadIndexOf(app, 12345), -1);
}

TEST(TabPositions, AddDragAndDeleteOnTheFormsList) {
  LeadScene s;
  AppState& app = *s.app;
  EXPECT_EQ(addTabPosition(app, {50, 103}, 2), -1);
  EXPECT_TRUE(tabPositions(app).empty());
  EXPECT_EQ(addTabPosition(app, {50, 101}, 2), 0);
  EXPECT_TRUE(app.toolpathForm.profile.tabs.manual);
  EXPECT_NEAR(tabPositions(app)[0].t, 0.625, 1e-9);
  const TabMarkerPoint at = tabMarkerPoint(app, tabPositions(app)[0]);
  ASSERT_TRUE(at.found);
  EXPECT_NEAR(at.point.x, 50, 1e-9);
  EXPECT_NEAR(at.point.y, 100, 1e-9);
  dragTabPosition(app, 0, {-4, 25});
  EXPECT_NEAR(tabPositions(app)[0].t, 0.9375, 1e-9);
  dragTabPosition(app, 3, {0, 0});
  // The Laser Cut form keeps its own list.
  app.dock.activeFeature = fkLaserCut;
  EXPECT_TRUE(tabPositions(app).empty());
  EXPECT_EQ(addTabPosition(app, {101, 0}, 2), 0);
  EXPECT_TRUE(app.toolpathForm.laserCut.manualTabs);
  EXPECT_EQ(app.toolpathForm.laserCut.tabPositions.size(), 1u);
  deleteTabPosition(app, 0);
  deleteTabPosition(app, 0);
  EXPECT_TRUE(tabPositions(app).empty());
  app.dock.activeFeature = fkProfile;
  EXPECT_EQ(tabPositions(app).size(), 1u);
  // A deleted vector's position has no marker and stays where it was.
  app.doc->objects.clear();
  EXPECT_FALSE(tabMarkerPoint(app, tabPositions(app)[0]).found);
  dragTabPosition(app, 0, {50, 0});
  EXPECT_NEAR(tabPositions(app)[0].t, 0.9375, 1e-9);
}

// Fractions from a project file may be anything: markers and stored values stay finite.
TEST(TabPositions, FractionsThatAreNotFiniteCountAsZero) {
  LeadScene s;
  AppState& app = *s.app;
  for (const double bad : {kNaN, kInfinity, -kInfinity}) {
    const TabMarkerPoint tab = tabMarkerPoint(app, {s.square->id, bad});
    ASSERT_TRUE(tab.found);
    EXPECT_EQ(tab.point, (Vec2{0, 0})) << bad;
    const LeadPreview preview = leadPreview(app, {s.square->id, bad, bad});
    ASSERT_TRUE(preview.ok);
    for (const std::vector<Vec2>* list : {&preview.leadIn, &preview.leadOut, &preview.cutStretch})
      for (const Vec2 p : *list) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << bad;
    s.leads() = {{s.square->id, bad, 0.5}, {999, bad, bad}};
    EXPECT_EQ(pickOrAddLead(app, s.at(0.25), 1), 0);
    EXPECT_NEAR(s.leads()[0].in, 0.25, 1e-9);
    EXPECT_NEAR(s.leads()[0].out, 0.75, 1e-9);
    s.leads()[0] = {s.square->id, 0.1, bad};
    startLeadDrag(app, 0, 0, s.at(0.1));
    dragLead(app, s.at(0.3));
    EXPECT_NEAR(s.leads()[0].in, 0.3, 1e-9);
    EXPECT_NEAR(s.leads()[0].out, 0.2, 1e-9);
    startLeadDrag(app, 0, 1, {kNaN, 0});
    dragLead(app, s.at(0.4));
    EXPECT_TRUE(std::isfinite(s.leads()[0].out));
  }
  EXPECT_EQ(fraction(1 - 1e-17), 0);
  EXPECT_EQ(fraction(-0.25), 0.75);
}

}  // namespace
}  // namespace torlen
