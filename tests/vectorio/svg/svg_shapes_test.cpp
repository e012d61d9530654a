/*
 * Checks how a single SVG element becomes paths, without going through a whole document import.
 * Each test hands a literal element to shapeOf, which parses it and passes its root to
 * svgShapePaths, then inspects the vertices that come back. A segment's kind and bulge sit on the
 * vertex where it starts, so the tests read a corner or arc from its first vertex. Coordinates
 * that need no rounding are compared exactly, others within 1e-12.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vectorio/svg/svg_steps.h"

namespace torlen {
namespace {

// A bulge is the tangent of a quarter of the arc's sweep, so a 90 degree arc has tan(22.5 degrees)
// = sqrt(2) - 1. The tests compare it with EXPECT_EQ, so the literal carries all the digits of the
// double.
constexpr double kQuarterBulge = 0.41421356237309503;

// A parse error is reported here with the element's text, so an empty result in a caller is not
// mistaken for a shape that gives nothing.
std::vector<Path> shapeOf(std::string_view element) {
  XmlDocument doc = parseXml(element, "test");
  EXPECT_EQ(doc.message, "") << element;
  return svgShapePaths(doc.root(), svgLocalName(doc.root().name()));
}

// A missing width or radius counts as zero. Point lists need two complete points: "1 2 3" holds
// one and a leftover number, so it gives nothing.
TEST(SvgShapes, ShapesWithoutAreaOrPointsGiveNothing) {
  for (std::string_view e : {
           R"(<rect width="0" height="5"/>)",
           R"(<rect width="5" height="-1"/>)",
           R"(<rect width="5"/>)",
           R"(<circle r="0"/>)",
           R"(<circle cx="3"/>)",
           R"(<ellipse rx="3" ry="0"/>)",
           R"(<polyline points="1 2"/>)",
           R"(<polygon points="1 2 3"/>)",
           R"(<polygon points=""/>)",
           R"(<path/>)",
           R"(<text x="1"/>)",
       }) {
    EXPECT_TRUE(shapeOf(e).empty()) << e;
  }
}

TEST(SvgShapes, RectangleCorners) {
  struct Case {
    std::string_view element;
    std::size_t vertices;
    SegKind corner;  // the kind of the first corner's segment
    Vec2 first;
  };
  // A rounded rectangle has two vertices per corner, eight in all, and starts where the top edge
  // leaves the top left corner, at x + rx. With x = 1 and rx = 2 that is 3; with rx = 9 on a width
  // of 10 the radius is held to 5, so the start is 5.
  const Case cases[] = {
      {R"(<rect x="1" y="2" width="10" height="6"/>)", 4, skLine, {1, 2}},
      {R"(<rect x="1" y="2" width="10" height="6" rx="2"/>)", 8, skArc, {3, 2}},
      {R"(<rect x="1" y="2" width="10" height="6" ry="2"/>)", 8, skArc, {3, 2}},
      {R"(<rect x="1" y="2" width="10" height="6" rx="2" ry="2"/>)", 8, skArc, {3, 2}},
      {R"(<rect x="0" y="0" width="10" height="10" rx="8"/>)", 8, skArc, {5, 0}},  // both held to 5
      // rx held to 5, ry = 8 kept: elliptical.
      {R"(<rect x="0" y="0" width="10" height="20" rx="8"/>)", 8, skBezier, {5, 0}},
      {R"(<rect width="10" height="6" rx="0" ry="3"/>)", 4, skLine, {0, 0}},
      // Elliptical corners are cubic pieces.
      {R"(<rect x="1" y="2" width="10" height="6" rx="2" ry="1"/>)", 8, skBezier, {3, 2}},
      {R"(<rect width="10" height="6" rx="9" ry="1"/>)", 8, skBezier, {5, 0}},  // rx held, ry not
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.element));
    std::vector<Path> paths = shapeOf(c.element);
    ASSERT_EQ(paths.size(), 1u);
    const Path& p = paths[0];
    EXPECT_TRUE(p.closed);
    ASSERT_EQ(p.verts.size(), c.vertices);
    EXPECT_NEAR(p.verts[0].p.x, c.first.x, 1e-12);
    EXPECT_NEAR(p.verts[0].p.y, c.first.y, 1e-12);
    EXPECT_EQ(p.verts[0].kind, skLine);  // the top edge comes first
    // The corner column is checked for rounded rows only; with four vertices there is no corner
    // segment.
    if (c.vertices == 8) {
      EXPECT_EQ(p.verts[1].kind, c.corner);
      if (c.corner == skArc) {
        EXPECT_EQ(p.verts[1].bulge, kQuarterBulge);
      }
    }
  }
  // rx 5 only: the corner reaches 5 down the side too.
  std::vector<Path> r = shapeOf(R"(<rect width="20" height="20" rx="5"/>)");
  ASSERT_EQ(r.size(), 1u);
  // Vertices 0 and 1 bound the top edge, (5, 0) to (15, 0), so vertex 2 is where the first corner
  // ends on the right side.
  EXPECT_EQ(r[0].verts[2].p, (Vec2{20, 5}));
  // ry 5 only: rx takes it, then ry is held to half the height.
  std::vector<Path> held = shapeOf(R"(<rect width="20" height="6" ry="5"/>)");
  ASSERT_EQ(held.size(), 1u);
  // The order matters: rx copies 5 before ry drops to 3, so the radii differ and the corner is
  // cubic. Holding ry first would give 3 and 3, a circular arc.
  EXPECT_EQ(held[0].verts[1].kind, skBezier);
  EXPECT_NEAR(held[0].verts[0].p.x, 5, 1e-12);
  EXPECT_NEAR(held[0].verts[2].p.x, 20, 1e-12);
  EXPECT_NEAR(held[0].verts[2].p.y, 3, 1e-12);
  // Elliptical corners: rx 4 along x, ry 1 along y.
  std::vector<Path> e = shapeOf(R"(<rect width="20" height="10" rx="4" ry="1"/>)");
  ASSERT_EQ(e.size(), 1u);
  EXPECT_NEAR(e[0].verts[1].p.x, 16, 1e-12);
  EXPECT_NEAR(e[0].verts[2].p.x, 20, 1e-12);
  EXPECT_NEAR(e[0].verts[2].p.y, 1, 1e-12);
}

TEST(SvgShapes, CirclesEllipsesLinesAndPointLists) {
  std::vector<Path> circle = shapeOf(R"(<circle cx="5" cy="6" r="2"/>)");
  ASSERT_EQ(circle.size(), 1u);
  ASSERT_EQ(circle[0].verts.size(), 4u);
  // The circle starts at (cx + r, cy) and goes towards positive y, one vertex per quarter. The
  // fourth arc closes back to vertex 0, so the start is not repeated.
  EXPECT_EQ(circle[0].verts[0].p, (Vec2{7, 6}));
  EXPECT_EQ(circle[0].verts[1].p, (Vec2{5, 8}));
  for (const Vertex& v : circle[0].verts) EXPECT_EQ(v.bulge, kQuarterBulge);

  std::vector<Path> round = shapeOf(R"(<ellipse cx="5" cy="6" rx="2" ry="2"/>)");
  ASSERT_EQ(round.size(), 1u);
  // Equal radii give true arcs even on an ellipse element; unequal ones need cubics, as a bulge
  // can only describe a circle.
  EXPECT_EQ(round[0].verts[0].kind, skArc);
  std::vector<Path> oval = shapeOf(R"(<ellipse cx="5" cy="6" rx="3" ry="2"/>)");
  ASSERT_EQ(oval.size(), 1u);
  ASSERT_EQ(oval[0].verts.size(), 4u);
  EXPECT_EQ(oval[0].verts[0].kind, skBezier);
  EXPECT_NEAR(oval[0].verts[0].p.x, 8, 1e-12);
  EXPECT_NEAR(oval[0].verts[1].p.y, 8, 1e-12);

  std::vector<Path> dot = shapeOf(R"(<line x1="3" y1="4" x2="3" y2="4"/>)");
  ASSERT_EQ(dot.size(), 1u);
  // A line of no length keeps both of its coinciding vertices.
  EXPECT_EQ(dot[0].verts.size(), 2u);
  EXPECT_FALSE(dot[0].closed);
  std::vector<Path> line = shapeOf(R"(<line x1="1cm" y2="2in"/>)");
  ASSERT_EQ(line.size(), 1u);
  // Lengths convert at 96 pixels to the inch: 1cm is 96 / 2.54 = 37.795 and 2in is 192. The absent
  // y1 and x2 read as 0.
  EXPECT_EQ(line[0].verts[0].p, (Vec2{37.795275590551185, 0}));
  EXPECT_EQ(line[0].verts[1].p, (Vec2{0, 192}));

  std::vector<Path> polygon = shapeOf(R"(<polygon points="0,0 10,0 10,10 0,0"/>)");
  ASSERT_EQ(polygon.size(), 1u);
  EXPECT_TRUE(polygon[0].closed);
  // The closing edge already returns to the start, so the repeated last point is dropped; the open
  // polyline below must keep its own.
  EXPECT_EQ(polygon[0].verts.size(), 3u);
  std::vector<Path> polyline = shapeOf(R"(<polyline points="0,0 10,0 10,10 0,0 7"/>)");
  ASSERT_EQ(polyline.size(), 1u);
  EXPECT_FALSE(polyline[0].closed);
  EXPECT_EQ(polyline[0].verts.size(), 4u);  // the odd number is dropped

  std::vector<Path> path = shapeOf(R"(<path d="M0 0 L1 1 M2 2 L3 3"/>)");
  // Each moveto starts a path of its own, so one element can yield several.
  EXPECT_EQ(path.size(), 2u);
}

}  // namespace
}  // namespace torlen
