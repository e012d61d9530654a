/*
 * Checks the LightBurn project writer from single numbers up to whole files, and the thumbnail it
 * embeds. Small helpers wrap the writers of cut values and shapes, which append to a string, so
 * that their text can be compared exactly or cut out between two tags. Larger tests send a project
 * through the program's own import and compare settings, shape counts and curves. The thumbnail
 * tests use hand-computed pixels for one line and a slower reference renderer for crowded
 * drawings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/xml.h"
#include "geometry/fit/fit_deviation.h"
#include "geometry/path/path.h"
#include "geometry/polygon/polygon.h"
#include "imaging/png/png.h"
#include "support/test_support.h"
#include "support/thumbnail_reference.h"
#include "vectorio/export_paths.h"
#include "vectorio/lightburn/lightburn.h"
#include "vectorio/lightburn/lightburn_steps.h"

namespace torlen {
namespace {

// The lines of writeCutValues between the name and priority lines of a layer's block.
std::string cutValues(const LbrnCutSetting& c) {
  std::string out;
  writeCutValues(out, c, 8);
  return out;
}

// The fixed 3 is the cut index, which reappears as CutIndex in the expected text.
std::string shapeOf(const Path& p, std::vector<Vec2> tabs = {}) {
  std::string out;
  writeShape(out, p, 3, tabs);
  return out;
}

std::string between(const std::string& text, const std::string& open, const std::string& close) {
  const std::size_t a = text.find(open);
  if (a == std::string::npos) return "<none>";
  const std::size_t b = text.find(close, a + open.size());
  return text.substr(a + open.size(), b - a - open.size());
}

TEST(LbrnExport, Numbers) {
  struct Case {
    double v;
    const char* want;
  };
  // Numbers are rounded to six decimals and lose their trailing zeros. What rounds to zero is
  // written without a sign, so -4e-7 gives "0", while -0.0000006 rounds away from zero to
  // "-0.000001".
  for (Case c : {Case{3, "3"}, Case{-2.5, "-2.5"}, Case{1e-7, "0"}, Case{-4e-7, "0"},
                 Case{1234.5678901, "1234.56789"}, Case{0.0000006, "0.000001"},
                 Case{0.1234567, "0.123457"}, Case{-0.0000006, "-0.000001"}}) {
    EXPECT_EQ(lbrnNumber(c.v), c.want) << c.v;
  }
}

TEST(LbrnExport, CutValuesByKind) {
  LbrnCutSetting cut;
  cut.speed = 1200;
  cut.maxPower = 50;
  // The speed is divided by 60 on writing, 1200 to 20, and the one maximum power fills both power
  // lines.
  EXPECT_EQ(cutValues(cut),
            "        <maxPower Value=\"50\"/>\n        <maxPower2 Value=\"50\"/>\n"
            "        <speed Value=\"20\"/>\n");
  LbrnCutSetting scan;
  scan.kind = lkScan;
  // The bidir line appears for a scan even at its default, unlike doOutput, which is written only
  // once it is switched off.
  EXPECT_EQ(cutValues(scan), "        <bidir Value=\"1\"/>\n");
  scan.bidir = false;
  scan.doOutput = false;
  EXPECT_EQ(cutValues(scan), "        <bidir Value=\"0\"/>\n        <doOutput Value=\"0\"/>\n");
  LbrnCutSetting image;
  image.kind = lkImage;
  image.tabsEnabled = image.floodFill = true;
  // Tabs and flood fill do not apply to an image layer, so both flags leave no line.
  EXPECT_EQ(cutValues(image), "");
  LbrnCutSetting tabs;
  tabs.tabsEnabled = tabs.skipInnerTabs = true;
  // A count of 0 is raised to 1 in the file, for tabCount and tabCountMax alike.
  tabs.tabCount = 0;
  EXPECT_EQ(cutValues(tabs),
            "        <tabsEnabled Value=\"1\"/>\n        <tabSize Value=\"0.5\"/>\n"
            "        <tabCount Value=\"1\"/>\n        <tabCountMax Value=\"1\"/>\n"
            "        <tabsUseSpacing Value=\"0\"/>\n        <tabSpacing Value=\"50\"/>\n"
            "        <tabCutPower Value=\"0\"/>\n        <skipInnerTabs Value=\"1\"/>\n");
}

TEST(LbrnExport, NamesAndScanOptionsCannotAddMarkup) {
  LbrnCutSetting c;
  c.kind = lkScan;
  c.index = 2;
  c.name = "A&B \"x\" 'y'";
  // This text would close its attribute and add a rectangle on the same layer if the quote and the
  // angle brackets were written as they are.
  c.scanOpt = "mergeAll\"/><Shape Type=\"Rect\" W=\"9\" H=\"9\" CutIndex=\"2\"/><x a=\"";
  std::string out;
  writeCutSetting(out, c);
  EXPECT_NE(out.find("<name Value=\"A&amp;B &quot;x&quot; 'y'\"/>"), std::string::npos) << out;
  EXPECT_NE(out.find("<scanOpt Value=\"mergeAll&quot;/&gt;&lt;Shape"), std::string::npos) << out;
  // Control characters are dropped, bytes that are not UTF-8 become U+FFFD, the rest stays.
  c.name = std::string("a\x01\tb\x1F\xC3\xA9\xFF\xEF\xBF\xBEz", 13);
  c.scanOpt = "\x7F\x80";
  out.clear();
  writeCutSetting(out, c);
  // The 13 bytes given above include the terminating zero of the literal, which is dropped like
  // the other control characters. The lone FF gives one U+FFFD, and so does the three-byte
  // sequence after it: it is well-formed UTF-8, but XML does not allow its character U+FFFE.
  EXPECT_NE(out.find("<name Value=\"a\tb\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBDz\"/>"), std::string::npos)
      << out;
  EXPECT_NE(out.find("<scanOpt Value=\"\x7F\xEF\xBF\xBD\"/>"), std::string::npos) << out;
  // The whole project parses and reads back with the texts and no extra shape.
  LbrnExportLayer layer{c, {circlePath({0, 0}, 1)}, {}};
  LbrnProject back = importLbrn2(exportLbrn2({&layer, 1}, defaultLbrnOptimize()));
  // One cut setting and one shape are what was put in; markup escaping from scanOpt would have
  // added a second shape.
  ASSERT_EQ(back.cutSettings.size(), 1u);
  EXPECT_EQ(back.cutSettings[0].scanOpt, "\x7F\xEF\xBF\xBD");
  EXPECT_EQ(back.shapes.size(), 1u);
}

TEST(LbrnExport, Shapes) {
  const std::vector<Vec2> tri = {{0, 0}, {10, 0}, {10, 5}};
  std::string open = shapeOf(pathFromPoints(tri, false));
  EXPECT_EQ(open,
            "    <Shape Type=\"Path\" CutIndex=\"3\">\n        <XForm>1 0 0 1 0 0</XForm>\n"
            "        <VertList>V0 0V10 0V10 5</VertList>\n        <PrimList>L0 1L1 2</PrimList>\n"
            "    </Shape>\n");
  EXPECT_EQ(between(shapeOf(pathFromPoints(tri, true)), "<PrimList>", "</PrimList>"),
            "L0 1L1 2L2 0");
  // Two half circles: four quarter pieces, the last back to vertex 0, which has both controls.
  Path halves = newPath(true);
  addVertex(halves, {1, 0});
  arcTo(halves, {-1, 0}, 1);
  // arcTo describes only the segment that ends at the new vertex, so the closing arc has to be set
  // on the last vertex itself.
  halves.verts.back().kind = skArc;
  halves.verts.back().bulge = 1;
  const std::string h = shapeOf(halves);
  EXPECT_EQ(between(h, "<PrimList>", "</PrimList>"), "B0 1B1 2B2 3B3 0");
  const std::string verts = between(h, "<VertList>", "</VertList>");
  // The controls of a quarter arc lie 4/3 * tan(22.5 degrees) = 0.552285 radii along the tangents.
  // Vertex 0 is the start of the first piece and the end of the last, hence one control above it
  // and one below.
  EXPECT_TRUE(verts.starts_with("V1 0c0x1c0y0.552285c1x1c1y-0.552285V")) << verts;
  // A quarter turn is one piece; a quarter turn and 1e-6 two.
  EXPECT_EQ(arcToBeziers({1, 0}, {0, 1}, std::tan(std::numbers::pi / 8)).size(), 1u);
  const double past = (std::numbers::pi / 2 + 1e-6);
  const std::vector<LbrnBezierPiece> two =
      arcToBeziers({1, 0}, {std::cos(past), std::sin(past)}, std::tan(past / 4));
  ASSERT_EQ(two.size(), 2u);
  // Exact equality is meant: the last piece must end on the given point and not on one recomputed
  // from centre and angle, or neighbouring segments would no longer meet.
  EXPECT_EQ(two[1].end.x, std::cos(past));
  // Tabs: each point followed by a space.
  EXPECT_EQ(between(shapeOf(pathFromPoints(tri, false), {{1, 2}, {3, 4}}), "<Tabs>", "</Tabs>"),
            "1,2 3,4 ");
}

TEST(LbrnExport, ProjectReadsBackThroughTheImport) {
  LbrnExportLayer cut;
  cut.cut.index = 0;
  cut.cut.name = "Outline";
  cut.cut.speed = 1000;
  cut.cut.maxPower = 80;
  cut.cut.numPasses = 3;
  cut.cut.tabsEnabled = true;
  cut.cut.subLayers.push_back(LbrnCutSetting{});
  cut.cut.subLayers[0].kind = lkScan;
  cut.cut.subLayers[0].interval = 0.1;
  Path one = newPath(false);
  addVertex(one, {5, 5});
  Path curve = newPath(false);
  addVertex(curve, {0, 0});
  bezierTo(curve, {1, 2}, {3, 2}, {4, 0});
  arcTo(curve, {8, 0}, -0.7);
  cut.paths = {circlePath({10, 10}, 4), one, curve};
  // The entries go by path position; this one holds a single tab for the first path, at the
  // rightmost point of the circle, 10 + 4 = 14.
  cut.tabs = {{{14, 10}}};
  LbrnExportLayer scan;
  scan.cut.index = 1;
  scan.cut.kind = lkScan;
  scan.cut.name = "Fill";
  scan.cut.interval = 0.08;
  scan.cut.angle = 45;
  LbrnOptimize options = defaultLbrnOptimize();
  options.byGroup = false;
  const std::vector<LbrnExportLayer> layers = {cut, scan};
  test::TempDir dir;
  exportLbrn2File(dir / "out.lbrn2", layers, options);
  LbrnProject back = importLbrn2File(dir / "out.lbrn2");
  ASSERT_EQ(back.cutSettings.size(), 2u);
  const LbrnCutSetting& c = back.cutSettings[0];
  EXPECT_EQ(c.name, "Outline");
  // The file holds 1000 / 60 as 16.666667, which reads back as 1000.00002, so the wanted value
  // takes the same rounding first.
  EXPECT_NEAR(c.speed, std::stod(lbrnNumber(1000.0 / 60)) * 60, 1e-9);
  EXPECT_EQ(c.maxPower, 80);
  EXPECT_EQ(c.numPasses, 3);
  EXPECT_TRUE(c.tabsEnabled);
  ASSERT_EQ(c.subLayers.size(), 1u);
  EXPECT_EQ(c.subLayers[0].kind, lkScan);
  EXPECT_EQ(c.subLayers[0].interval, 0.1);
  EXPECT_EQ(back.cutSettings[1].kind, lkScan);
  EXPECT_EQ(back.cutSettings[1].angle, 45);
  EXPECT_TRUE(back.hasOptimize);
  EXPECT_FALSE(back.optimize.byGroup);
  EXPECT_TRUE(back.optimize.byPriority);
  EXPECT_EQ(back.optimize.overlapDist, 0.025);
  ASSERT_EQ(back.shapes.size(), 2u);  // the one-vertex path is left out
  ASSERT_EQ(back.shapes[0].tabs.size(), 1u);
  EXPECT_EQ(back.shapes[0].tabs[0].x, 14);
  // The shapes come back as the curves written (arcs as their cubic pieces) within 1e-6 mm.
  for (std::size_t i = 0; i < 2; ++i) {
    // The one-vertex path at position 1 was not written, so the second shape read back belongs to
    // position 2.
    const Path& given = layers[0].paths[i == 0 ? 0 : 2];
    // Stays open even for the circle: its closing segment is added as a piece that ends on the
    // start, so the flattened points already hold that edge.
    Path want = newPath(false);
    addVertex(want, given.verts[0].p);
    for (int s = 0; s < segmentCount(given); ++s) {
      const Vertex& v = given.verts[static_cast<std::size_t>(s)];
      const Vec2 e = nextVertexPoint(given, s);
      if (v.kind == skArc) {
        for (const LbrnBezierPiece& b : arcToBeziers(v.p, e, v.bulge))
          bezierTo(want, b.c1, b.c2, b.end);
      } else if (v.kind == skBezier) {
        bezierTo(want, v.c1, v.c2, e);
      } else {
        lineTo(want, e);
      }
    }
    ASSERT_EQ(back.shapes[i].paths.size(), 1u);
    // Flattening ten times finer than the allowed 1e-6 keeps its own error from deciding the
    // result.
    const Polyline a = flattenPath(want, 1e-7), b = flattenPath(back.shapes[i].paths[0], 1e-7);
    // Each point of the written curve to its nearest edge of the one read back (the edges as
    // flattened, without a closing one), found through a grid of the edges.
    const double worst = maxDistanceToSegments(a, segmentsOfPolyline(b, false));
    EXPECT_LE(worst, 1e-6) << i;
  }
}

TEST(LbrnThumbnail, PixelsOfTheRule) {
  // One horizontal line: rows 127 and 128 at 102 between its ends, 126 and 129 white.
  Path line = newPath(false);
  addVertex(line, {0, 0});
  lineTo(line, {10, 0});
  // The line has no height, so it is centred at y = 128, on the border of rows 127 and 128. Both
  // row centres are half a pixel away and get the same shade. In x it runs from 10.24 to 245.76,
  // so the columns sampled below stay clear of its ends.
  ImagePtr img = renderThumbnail({&line, 1}, 256);
  // Four bytes per pixel with red first; the loop over every fourth byte from 3 checks that alpha
  // is full.
  auto red = [&](int x, int y) { return img->pixels[static_cast<std::size_t>(y * 256 + x) * 4]; };
  for (int x = 12; x < 244; x += 7) {
    EXPECT_EQ(red(x, 127), 102) << x;
    EXPECT_EQ(red(x, 128), 102) << x;
    EXPECT_EQ(red(x, 126), 255) << x;
    EXPECT_EQ(red(x, 129), 255) << x;
  }
  for (std::size_t i = 3; i < img->pixels.size(); i += 4) ASSERT_EQ(img->pixels[i], 255);
  // Nothing, or a lone vertex: all white.
  Path one = newPath(false);
  addVertex(one, {3, 3});
  // Neither list has an extent, which must not upset the scaling.
  for (const std::vector<Path>& paths : {std::vector<Path>{}, std::vector<Path>{one}}) {
    ImagePtr white = renderThumbnail(paths, 64);
    EXPECT_EQ(white->width, 64);
    for (std::uint8_t b : white->pixels) ASSERT_EQ(b, 255);
  }
  // Visiting only the columns near each segment gives the pixels of the whole boxes.
  for (unsigned seed : {1u, 2u, 3u}) {
    std::vector<Path> paths = test::randomExportPaths(seed, 30);
    std::mt19937 rng(seed);
    for (int i = 0; i < 40; ++i) {  // long diagonals
      Path d = newPath(false);
      addVertex(d, {double(rng() % 1000), double(rng() % 1000)});
      lineTo(d, {double(rng() % 1000), double(rng() % 1000)});
      paths.push_back(d);
    }
    // Every byte has to match, so a column wrongly skipped beside a steep or a flat segment shows
    // up.
    EXPECT_EQ(renderThumbnail(paths, 256)->pixels, test::thumbnailByBoxes(paths, 256)) << seed;
  }
  // Many crossing diagonals: most pixels go dark early and later segments skip them.
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> u(0, 1000);
  std::vector<Path> fan;
  for (int i = 0; i < 600; ++i) {
    Path d = newPath(false);
    const double a = u(rng);
    addVertex(d, {a, 0});
    // The ends mirror each other, so each line passes through (500, 500) whatever a is, and the
    // pixels there are hit by all 600 segments.
    lineTo(d, {1000 - a, 1000});
    fan.push_back(d);
  }
  // Two sizes other than the 256 of the project, one of them odd, so that the scaling does not
  // rest on one width.
  for (int size : {71, 130})
    EXPECT_EQ(renderThumbnail(fan, size)->pixels, test::thumbnailByBoxes(fan, size)) << size;
}

TEST(LbrnExport, EmptyProject) {
  const std::string p = exportLbrn2({}, defaultLbrnOptimize());
  EXPECT_TRUE(
      p.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LightBurnProject "
                    "AppVersion=\"2.1.04\" FormatVersion=\"1\" MaterialHeight=\"0\" "
                    "MirrorX=\"False\" MirrorY=\"False\">\n    <Thumbnail Source=\""));
  EXPECT_TRUE(
      p.ends_with("        <Optimize_OverlapDist Value=\"0.025\"/>\n    </UIPrefs>\n"
                  "    <Notes ShowOnLoad=\"0\" Notes=\"\"/>\n</LightBurnProject>\n"));
  EXPECT_NE(p.find("<Optimize_ByGroup Value=\"-1\"/>\n        <Optimize_ByPriority Value=\"1\"/>\n"
                   "        <Optimize_WhichDirection Value=\"0\"/>"),
            std::string::npos);
  // The first Source attribute holds the thumbnail as a PNG in base64; decoding it shows that a
  // project without layers still carries a picture of full size.
  ImagePtr png = decodePng(decodeBase64(between(p, "Source=\"", "\"")));
  EXPECT_EQ(png->width, 256);
}

}  // namespace
}  // namespace torlen
