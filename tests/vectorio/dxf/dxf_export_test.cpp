/*
 * Checks the DXF writer in three ways: by the exact text it produces, by its geometry steps called
 * alone, and by reading a written file back. Paths go through exportDxf, and entitiesOf cuts out
 * the entity groups so that they can be compared whole. The steps fullCircleOf and
 * lwPolylineVertices are tested directly because they settle whether a path is a circle and which
 * vertices a polyline gets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "support/test_support.h"
#include "vectorio/dxf/dxf.h"
#include "vectorio/dxf/dxf_steps.h"

namespace torlen {
namespace {

// The groups between the ENTITIES section's head and its end.
std::string entitiesOf(const std::string& dxf) {
  // The head must be in the text, since its length is added to the position found. Searching
  // backwards for ENDSEC works because ENTITIES is the last section written.
  const std::string head = "  2\nENTITIES\n";
  const std::size_t from = dxf.find(head) + head.size();
  return dxf.substr(from, dxf.rfind("  0\nENDSEC\n") - from);
}

TEST(DxfExport, EmptyDrawingIsTheFixedPart) {
  // With no paths the extents are zeros and the handle seed is 40 in hexadecimal, which is 64, the
  // base that the path count is added to.
  const std::string dxf = exportDxf({}, "0");
  EXPECT_TRUE(
      dxf.starts_with("  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  9\n$INSUNITS\n"
                      " 70\n4\n  9\n$EXTMIN\n 10\n0.000000\n 20\n0.000000\n 30\n0.000000\n"
                      "  9\n$EXTMAX\n 10\n0.000000\n 20\n0.000000\n 30\n0.000000\n"
                      "  9\n$HANDSEED\n  5\n40\n  0\nENDSEC\n"));
  EXPECT_TRUE(
      dxf.ends_with("  0\nSECTION\n  2\nBLOCKS\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n"
                    "  0\nENDSEC\n  0\nEOF\n"));
  EXPECT_NE(dxf.find("  0\nLAYER\n  5\n10\n100\nAcDbSymbolTableRecord\n100\nAcDbLayerTableRecord\n"
                     "  2\n0\n 70\n0\n 62\n7\n  6\nCONTINUOUS\n"),
            std::string::npos);
  EXPECT_EQ(dxf.find('\r'), std::string::npos);
}

TEST(DxfExport, EntitiesByKind) {
  Path line = newPath(false);
  addVertex(line, {1, 2});
  lineTo(line, {3.5, -4});
  // Two points, but closed: this has a segment back to the start, which a LINE cannot hold, so it
  // is expected as an LWPOLYLINE with flag 70 set to 1.
  Path closedLine = pathFromPoints(std::vector<Vec2>{{0, 0}, {5, 0}}, true);
  Path three = newPath(true);  // three arcs about different centres
  addVertex(three, {0, 0});
  arcTo(three, {10, 0}, 0.5);
  arcTo(three, {5, 8}, 0.3);
  // A vertex holds the kind and bulge of the segment that leaves it. The closing segment adds no
  // vertex, so its arc is set on the last one by hand and shows up as the final group 42.
  three.verts.back().kind = skArc;
  three.verts.back().bulge = 0.2;
  Path straight = newPath(false);  // a bulge of 1e-13 is straight
  addVertex(straight, {0, 0});
  straight.verts[0].kind = skArc;
  // The expected text has no group 42 for this vertex, just as for a plain line.
  straight.verts[0].bulge = 1e-13;
  addVertex(straight, {1, 0});
  lineTo(straight, {1, 1});
  Path one = newPath(false);
  addVertex(one, {7, 7});
  // One vertex that is not a number is enough for the whole path to be left out, as is the path of
  // a single vertex.
  Path nan = line;
  nan.verts[1].p.y = std::numeric_limits<double>::quiet_NaN();
  // Skipped paths use up no handle: the closed line gets 33 right after the line's 32, though a
  // lone point stands between them. The circle reaches x = 1 - 3 = -2 and the line y = -4, which
  // give the lower extents.
  const std::vector<Path> paths = {
      circlePath({1, 2}, 3), line, one, closedLine, three, nan, straight};
  // The carriage return and the line feed each become a space, hence two in "Cut  Layer"; left in,
  // they would split the value over several lines and shift the groups after it.
  const std::string dxf = exportDxf(paths, "Cut\r\nLayer");
  // Seven paths given: 64 + 7 = 0x47; five written, handles 31 to 35.
  EXPECT_NE(dxf.find("  9\n$HANDSEED\n  5\n47\n"), std::string::npos);
  EXPECT_NE(dxf.find("  2\nCut  Layer\n"), std::string::npos);
  const std::string e = entitiesOf(dxf);
  EXPECT_EQ(e,
            "  0\nCIRCLE\n  5\n31\n100\nAcDbEntity\n  8\nCut  Layer\n100\nAcDbCircle\n"
            " 10\n1.000000\n 20\n2.000000\n 30\n0.000000\n 40\n3.000000\n"
            "  0\nLINE\n  5\n32\n100\nAcDbEntity\n  8\nCut  Layer\n100\nAcDbLine\n"
            " 10\n1.000000\n 20\n2.000000\n 30\n0.000000\n 11\n3.500000\n 21\n-4.000000\n"
            " 31\n0.000000\n"
            "  0\nLWPOLYLINE\n  5\n33\n100\nAcDbEntity\n  8\nCut  Layer\n100\nAcDbPolyline\n"
            " 90\n2\n 70\n1\n 43\n0.000000\n 10\n0.000000\n 20\n0.000000\n 10\n5.000000\n"
            " 20\n0.000000\n"
            "  0\nLWPOLYLINE\n  5\n34\n100\nAcDbEntity\n  8\nCut  Layer\n100\nAcDbPolyline\n"
            " 90\n3\n 70\n1\n 43\n0.000000\n 10\n0.000000\n 20\n0.000000\n 42\n0.500000\n"
            " 10\n10.000000\n 20\n0.000000\n 42\n0.300000\n 10\n5.000000\n 20\n8.000000\n"
            " 42\n0.200000\n"
            "  0\nLWPOLYLINE\n  5\n35\n100\nAcDbEntity\n  8\nCut  Layer\n100\nAcDbPolyline\n"
            " 90\n3\n 70\n0\n 43\n0.000000\n 10\n0.000000\n 20\n0.000000\n 10\n1.000000\n"
            " 20\n0.000000\n 10\n1.000000\n 20\n1.000000\n");
  // $EXTMIN and $EXTMAX hold the exact bounds of the written paths.
  EXPECT_NE(dxf.find("$EXTMIN\n 10\n-2.000000\n 20\n-4.000000\n"), std::string::npos) << dxf;
}

TEST(DxfExport, CirclesAndPolylineVertices) {
  // Two half arcs make a circle; a full turn of arcs about other centres does not.
  Path halves = newPath(true);
  addVertex(halves, {2, 0});
  // A bulge is the tangent of a quarter of the sweep, so -1 is a clockwise half turn; over a chord
  // of 4 it gives radius 2 about the origin.
  arcTo(halves, {-2, 0}, -1);
  halves.verts.back().kind = skArc;
  halves.verts.back().bulge = -1;
  std::optional<DxfCircle> c = fullCircleOf(halves);
  ASSERT_TRUE(c.has_value());
  EXPECT_NEAR(c->centre.x, 0, 1e-12);
  EXPECT_NEAR(c->radius, 2, 1e-12);
  Path open = circlePath({0, 0}, 1);
  // Opening the path drops its closing segment, so the arcs no longer make a full turn.
  open.closed = false;
  EXPECT_FALSE(fullCircleOf(open).has_value());
  // A Bezier flattened within the tolerance: its start and inner points, then the end vertex.
  Path curve = newPath(false);
  addVertex(curve, {0, 0});
  bezierTo(curve, {0, 10}, {10, 10}, {10, 0});
  std::vector<DxfPolylineVertex> v = lwPolylineVertices(curve, 0.01);
  // Stops here if the list is too short, before front and back are read.
  ASSERT_GT(v.size(), 10u);
  EXPECT_EQ(v.front().p.x, 0);
  EXPECT_EQ(v.back().p.x, 10);
  // The flattened curve is joined by straight segments, so no vertex may carry an arc.
  for (const DxfPolylineVertex& p : v) EXPECT_EQ(p.bulge, 0);
}

TEST(DxfExport, ReadsBackThroughTheImport) {
  test::TempDir dir;
  Path poly = newPath(true);
  addVertex(poly, {0, 0});
  // The negative bulge shows that the clockwise direction survives the trip through the file.
  arcTo(poly, {10, 0}, -0.4);
  lineTo(poly, {10, 5});
  const std::vector<Path> paths = {circlePath({5, 5}, 2), poly};
  exportDxfFile(dir / "out.dxf", paths, "0");
  VectorImport back = importDxfFile(dir / "out.dxf");
  ASSERT_EQ(back.shapes.size(), 2u);
  EXPECT_TRUE(back.shapes[0].path.closed);
  ASSERT_EQ(back.shapes[1].path.verts.size(), 3u);
  EXPECT_NEAR(back.shapes[1].path.verts[0].bulge, -0.4, 1e-9);
  // The layer given to the export comes back as the name of the shape.
  EXPECT_EQ(back.shapes[1].name, "0");
}

}  // namespace
}  // namespace torlen
