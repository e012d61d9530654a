/*
 * Pins down the text the SVG export writes, from single numbers and points through path data to
 * whole documents, and finally reads a written file back through the import. Paths count y upwards
 * and SVG counts it downwards, so the expected strings hold the page height minus y. Documents are
 * compared as exact strings, so a change in spacing, digits or attribute order fails here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "support/test_support.h"
#include "vectorio/svg/svg.h"
#include "vectorio/svg/svg_steps.h"

namespace torlen {
namespace {

Path square(bool closed) {
  return pathFromPoints(std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, closed);
}

TEST(SvgExport, Numbers) {
  struct Case {
    double v;
    const char* want;
  };
  // Four decimals are kept and trailing zeros cut. A negative that rounds to zero loses its sign,
  // so -0.00004 gives "0", while -0.00006 rounds to -0.0001.
  for (Case c : {Case{12.5, "12.5"}, Case{100, "100"}, Case{-3.14159, "-3.1416"},
                 Case{1234.56789, "1234.5679"}, Case{0.00004, "0"}, Case{-0.00004, "0"},
                 Case{-0.00006, "-0.0001"}, Case{1e6, "1000000"}}) {
    EXPECT_EQ(formatSvgNumber(c.v), c.want) << c.v;
  }
  EXPECT_EQ(formatSvgPoint({2, 10}, 10), "2 0");
}

TEST(SvgExport, PathData) {
  EXPECT_EQ(svgPathData(square(true), 10), "M 0 10 L 10 10 L 10 0 L 0 0 Z");
  EXPECT_EQ(svgPathData(square(false), 10), "M 0 10 L 10 10 L 10 0 L 0 0");
  // Four quarter arcs: the closing arc is written.
  EXPECT_EQ(svgPathData(circlePath({5, 5}, 5), 10),
            "M 10 5 A 5 5 0 0 0 5 0 A 5 5 0 0 0 0 5 A 5 5 0 0 0 5 10 A 5 5 0 0 0 10 5 Z");
  // More than half a turn clockwise: both flags 1.
  Path big = newPath(false);
  addVertex(big, {0, 0});
  // The radius is chord * (1 + bulge^2) / (4 * |bulge|) = 10 * 5 / 8 = 6.25, and the turn is 4 *
  // atan(2), about 254 degrees.
  arcTo(big, {10, 0}, -2);
  EXPECT_EQ(svgPathData(big, 0).substr(0, 19), "M 0 0 A 6.25 6.25 0");
  EXPECT_NE(svgPathData(big, 0).find(" 0 1 1 10 0"), std::string::npos) << svgPathData(big, 0);
  // A closed path whose closing segment is a straight arc writes it; a Bezier keeps its controls.
  Path mixed = newPath(true);
  addVertex(mixed, {0, 0});
  bezierTo(mixed, {1, 1}, {2, 1}, {3, 0});
  // The last vertex of a closed path describes the segment back to the first one, so this turns
  // the closing segment into an almost flat arc.
  mixed.verts.back().kind = skArc;
  mixed.verts.back().bulge = 1e-13;
  EXPECT_EQ(svgPathData(mixed, 0), "M 0 0 C 1 -1 2 -1 3 0 L 0 0 Z");
}

TEST(SvgExport, Documents) {
  EXPECT_EQ(exportSvg({}, 210, 297),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"210mm\" height=\"297mm\" "
            "viewBox=\"0 0 210 297\">\n"
            "</svg>\n");
  Path one = newPath(false);
  addVertex(one, {1, 1});
  Path nan = square(false);
  nan.verts[2].p.x = std::numeric_limits<double>::quiet_NaN();
  Path inf = square(true);
  inf.verts[1].bulge = std::numeric_limits<double>::infinity();
  inf.verts[1].kind = skArc;
  // Only the last path reaches the output: a single point, an empty path and non-finite
  // coordinates or bulges are left out.
  const std::vector<Path> paths = {one, Path{}, nan, inf, square(true)};
  EXPECT_EQ(exportSvg(paths, 100.5, 10),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100.5mm\" height=\"10mm\" "
            "viewBox=\"0 0 100.5 10\">\n"
            "  <path d=\"M 0 10 L 10 10 L 10 0 L 0 0 Z\" fill=\"none\" stroke=\"#000000\" "
            "stroke-width=\"0.1\"/>\n"
            "</svg>\n");
}

TEST(SvgExport, ReadsBackThroughTheImport) {
  test::TempDir dir;
  const std::vector<Path> paths = {square(true), circlePath({20, 5}, 3)};
  // The coordinates fit in four decimals, so rounding loses nothing; mirroring on the way out and
  // again on the way in restores the sign of each bulge.
  exportSvgFile(dir / "out.svg", paths, 30, 10);
  VectorImport back = importSvgFile(dir / "out.svg");
  ASSERT_EQ(back.shapes.size(), 2u);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    ASSERT_EQ(back.shapes[i].path.verts.size(), paths[i].verts.size());
    for (std::size_t k = 0; k < paths[i].verts.size(); ++k) {
      EXPECT_NEAR(back.shapes[i].path.verts[k].p.x, paths[i].verts[k].p.x, 1e-9);
      EXPECT_NEAR(back.shapes[i].path.verts[k].p.y, paths[i].verts[k].p.y, 1e-9);
      EXPECT_NEAR(back.shapes[i].path.verts[k].bulge, paths[i].verts[k].bulge, 1e-9);
    }
  }
}

}  // namespace
}  // namespace torlen
