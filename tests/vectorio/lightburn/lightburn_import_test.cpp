/*
 * Exercises the LightBurn importer from whole project texts down to the vertex and primitive list
 * parsers and the path builder beneath it. Several cases assemble XML with two small string
 * helpers, import it in memory and compare settings, shapes and outlines with values worked out by
 * hand. Bad input falls into two groups: pieces that are dropped, clamped or replaced by a default
 * while the rest is kept, and damage that raises a value error with a fixed message. The fixture
 * cases find their files through an environment variable, and the last case folds the imported
 * shapes into one hash to pin down exact coordinates.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "base/file_io.h"
#include "geometry/path/path.h"
#include "support/error_text.h"
#include "support/test_support.h"
#include "vectorio/lightburn/lightburn.h"
#include "vectorio/lightburn/lightburn_steps.h"

namespace torlen {
namespace {

// Wraps the body in a declaration and a root element. The closing tail is 21 characters long,
// which the truncation check in RootsMarksAndSniffing counts on when it cuts the last 10.
std::string project(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LightBurnProject AppVersion=\"1\">\n" +
         body + "\n</LightBurnProject>\n";
}

// The value goes into the attribute unescaped, so a caller must pass text that is valid there. The
// entity check in the hostile cases depends on this to get its references into the XML as written.
std::string setting(const std::string& name, const std::string& value) {
  return "<" + name + " Value=\"" + value + "\"/>";
}

// The tolerance leaves room for rounding in computed points such as the 2/3 control of a raised
// quadratic.
void expectLbPoint(Vec2 p, double x, double y) {
  EXPECT_NEAR(p.x, x, 1e-12);
  EXPECT_NEAR(p.y, y, 1e-12);
}

TEST(LbrnRecords, NamesKindsAndCopies) {
  // Indices 29 and 30 sit on either side of the switch from C names to T names. From 30 on the
  // number is the index less 29, so 45 gives T16.
  for (auto [index, name] :
       {std::pair{0, "C00"}, {9, "C09"}, {29, "C29"}, {30, "T1"}, {45, "T16"}}) {
    EXPECT_EQ(defaultCutName(index), name);
  }
  EXPECT_EQ(lbrnKindName(lkScanCut), "Scan+Cut");
  // A value without a name gives an empty string rather than an error.
  EXPECT_EQ(lbrnKindName(static_cast<LbrnLayerKind>(6)), "");
  LbrnOptimize o = defaultLbrnOptimize();
  EXPECT_TRUE(o.byPriority && o.innerToOuter && o.reduceTravel && o.allowReverse);
  EXPECT_FALSE(o.byLayer || o.byGroup || o.chooseCorners || o.hideBacklash);
  EXPECT_EQ(o.overlapDist, 0.025);
  // A cut setting holds further cut settings, so copying one must copy the whole tree. The copy is
  // taken before the original's sublayer is renamed and removed, and neither change may reach it.
  LbrnCutSetting a;
  a.subLayers.push_back(LbrnCutSetting{});
  a.subLayers[0].name = "inner";
  LbrnCutSetting b = a;
  a.subLayers[0].name = "changed";
  a.subLayers.clear();
  ASSERT_EQ(b.subLayers.size(), 1u);
  EXPECT_EQ(b.subLayers[0].name, "inner");
}

TEST(LbrnImport, RootsMarksAndSniffing) {
  const std::string p = project("<Shape Type=\"Rect\" W=\"10\" H=\"4\"/>");
  // A UTF-8 byte order mark ahead of the XML declaration must not hide the root element.
  EXPECT_EQ(importLbrn2("\xEF\xBB\xBF" + p).shapes.size(), 1u);
  // The second text begins with the right root name but carries one more letter, so a prefix match
  // on the name would wrongly accept it.
  for (std::string bad :
       {std::string(""), std::string("<LightBurnProjectX/>"), std::string("no xml at all")}) {
    EXPECT_EQ(test::valueErrorOf([&] { importLbrn2(bad); }), "not a LightBurn project") << bad;
  }
  // A syntax error late in the file keeps what was read before it.
  EXPECT_EQ(importLbrn2(p.substr(0, p.size() - 10) + "<<<").shapes.size(), 1u);
  // Sniffing reads a bounded stretch from the start: a root after 4000 blanks is still found, one
  // after 5000 is not.
  EXPECT_TRUE(looksLikeLbrn2(std::string(4000, ' ') + "<LightBurnProject>"));
  EXPECT_FALSE(looksLikeLbrn2(std::string(5000, ' ') + "<LightBurnProject>"));
}

TEST(LbrnImport, CutSettings) {
  // The second setting packs one odd value into each field, so the expectations below show field
  // by field what is clamped, defaulted or converted. The later settings cover the image element,
  // an unknown type name and a repeated index.
  LbrnProject p = importLbrn2(project(
      "<CutSetting type=\"Cut\">" + setting("name", "ignored") + "</CutSetting>" +
      "<CutSetting type=\"Offset Fill\">" + setting("index", "3") + setting("speed", "10") +
      setting("numPasses", "0") + setting("bidir", "0") + setting("maxPower", "1e999") +
      setting("priority", "1e300") + setting("tabCount", "-5") + setting("perfLen", "x") +
      setting("scanOpt", "individual") + setting("crossHatch", "2") + setting("tabSize", "1.5") +
      "<SubLayer type=\"Scan\">" + setting("index", "9") + setting("name", "own") +
      setting("numPasses", "4") + "<SubLayer>" + setting("speed", "1") + "</SubLayer></SubLayer>" +
      "</CutSetting>" + "<CutSetting_Img>" + setting("index", "31") + "</CutSetting_Img>" +
      "<CutSetting type=\"Bitmap\">" + setting("index", "0") + setting("name", "A") +
      "</CutSetting>" + "<CutSetting>" + setting("index", "0") + setting("name", "B") +
      setting("speed", "1e308") + "</CutSetting>" + "<Shape Type=\"Line\" CutIndex=\"0\"/>"));
  ASSERT_EQ(p.cutSettings.size(), 4u);  // the one without an index is dropped
  const LbrnCutSetting& c = p.cutSettings[0];
  EXPECT_EQ(c.index, 3);
  // Without a name element the name is made from the index, as defaultCutName does.
  EXPECT_EQ(c.name, "C03");
  EXPECT_EQ(c.kind, lkOffset);
  // Speeds are given per second and kept per minute, so 10 becomes 600.
  EXPECT_EQ(c.speed, 600);
  // Zero passes would mean no work at all, so the count is raised to 1. The negative tab count
  // below is raised to 1 in the same way.
  EXPECT_EQ(c.numPasses, 1);
  EXPECT_FALSE(c.bidir);
  EXPECT_TRUE(c.doOutput);
  EXPECT_EQ(c.maxPower, 0);          // not finite: the default
  EXPECT_EQ(c.priority, INT64_MAX);  // saturated
  EXPECT_EQ(c.tabCount, 1);
  // Text that is no number leaves the field at its default, here 1.0.
  EXPECT_EQ(c.perfLen, 1.0);
  EXPECT_EQ(c.scanOpt, "individual");
  // A switch need not be exactly 1: the text says 2. The Optimize case shows that -1 counts as
  // off.
  EXPECT_TRUE(c.crossHatch);
  EXPECT_EQ(c.tabSize, 1.5);
  ASSERT_EQ(c.subLayers.size(), 1u);
  // A sublayer takes index and name from its parent, and its own 9 and "own" are ignored. Fields
  // such as type and numPasses remain its own.
  EXPECT_EQ(c.subLayers[0].index, 3);
  EXPECT_EQ(c.subLayers[0].name, "C03");
  EXPECT_EQ(c.subLayers[0].kind, lkScan);
  EXPECT_EQ(c.subLayers[0].numPasses, 4);
  // Sublayers nest, and the inner one goes through the same speed conversion: 1 becomes 60.
  ASSERT_EQ(c.subLayers[0].subLayers.size(), 1u);
  EXPECT_EQ(c.subLayers[0].subLayers[0].speed, 60);
  EXPECT_EQ(p.cutSettings[1].name, "T2");
  // This element has no type attribute, so its kind follows from the element name alone.
  EXPECT_EQ(p.cutSettings[1].kind, lkImage);
  // The type "Bitmap" is not a known cut kind here and falls back to a plain cut.
  EXPECT_EQ(p.cutSettings[2].kind, lkCut);
  EXPECT_EQ(p.cutSettings[3].speed, 0);  // 1e308 per second overflows per minute
  // Two layers of index 0: both kept, shapes see the later name, wherever the shape stands.
  ASSERT_EQ(p.shapes.size(), 1u);
  EXPECT_EQ(p.shapes[0].name, "B");
  EXPECT_FALSE(p.hasOptimize);
  // Without a preferences element the flags stay off. The record is not filled from
  // defaultLbrnOptimize, where byPriority is on.
  EXPECT_FALSE(p.optimize.byPriority);
}

TEST(LbrnImport, Optimize) {
  // Flags that the preferences leave out read as off, even reduceTravel, which defaultLbrnOptimize
  // turns on.
  LbrnProject p = importLbrn2(project("<UIPrefs>" + setting("Optimize_ByGroup", "-1") +
                                      setting("Optimize_ByLayer", "1") +
                                      setting("Optimize_OverlapDist", "0.5") +
                                      setting("Optimize_HideBacklash", "2") + "</UIPrefs>"));
  EXPECT_TRUE(p.hasOptimize);
  EXPECT_FALSE(p.optimize.byGroup);
  EXPECT_TRUE(p.optimize.byLayer);
  EXPECT_TRUE(p.optimize.hideBacklash);
  EXPECT_FALSE(p.optimize.reduceTravel);
  EXPECT_EQ(p.optimize.overlapDist, 0.5);
}

TEST(LbrnImport, ShapesAndTransforms) {
  // The order of these shapes fixes the indices used below. Twelve are written at the top level
  // and seven come out, so adding or removing one shifts the later checks.
  LbrnProject p = importLbrn2(project(
      "<Shape Type=\"Rect\" W=\"10\" H=\"4\" CutIndex=\"2\"/>"
      "<Shape Type=\"Rect\" W=\"10\" H=\"4\"><XForm>1 0 0 1 100 50</XForm></Shape>"
      "<Shape Type=\"Rect\" W=\"10\" H=\"4\" XForm=\"2 0 0 2 7\"/>"
      "<Shape Type=\"Rect\" W=\"0\" H=\"4\"/>"
      "<Shape Type=\"Group\" XForm=\"1 0 0 1 10 0\"><Children>"
      "<Shape Type=\"Circle\" Rx=\"1\" XForm=\"1 0 0 1 5 0\"/></Children></Shape>"
      "<Shape Type=\"Group\"><Children/></Shape>"
      "<Shape Type=\"Bitmap\"/><Shape Type=\"Text\" Str=\"x\"/>"
      "<Shape Type=\"Polygon\" Rx=\"2\" N=\"1e300\"/>"
      "<Shape Type=\"Star\" Rx=\"2\" N=\"-1e12\"/>"
      "<Shape Type=\"Line\" X1=\"1\" Y1=\"2\" X2=\"3\" Y2=\"4\" XForm=\"1e308 0 0 1e308 0 0\"/>"
      "<Shape Type=\"Line\" X1=\"1\" Y1=\"2\" X2=\"3\" Y2=\"4\"><Tabs>1,2 3,x 4,5,6 7,8</Tabs>"
      "</Shape>"));
  EXPECT_EQ(p.skippedShapes, 2);  // the Bitmap and the Text without outline
  // The rectangle of zero width, the empty group and the line that overflows also vanish, but they
  // are not part of the skipped count.
  ASSERT_EQ(p.shapes.size(), 7u);
  Rect r = pathBounds(p.shapes[0].paths[0]);
  EXPECT_TRUE(p.shapes[0].paths[0].closed);
  EXPECT_EQ(p.shapes[0].name, "C02");
  EXPECT_EQ(p.shapes[0].cutIndex, 2);
  // A rectangle is centred on its origin, so W of 10 spans -5 to 5 and H of 4 reaches up to 2.
  EXPECT_EQ(r.minX, -5);
  EXPECT_EQ(r.maxY, 2);
  // The last two numbers of a transform are the shift: -5 + 100 = 95.
  EXPECT_EQ(pathBounds(p.shapes[1].paths[0]).minX, 95);
  EXPECT_EQ(pathBounds(p.shapes[2].paths[0]).maxX, 5);  // five numbers: the identity
  const LbrnShape& group = p.shapes[3];
  EXPECT_TRUE(group.grouped);
  EXPECT_TRUE(group.paths.empty());
  ASSERT_EQ(group.children.size(), 1u);
  // The group's transform is already applied to the child's points: the left edge of the unit
  // circle is -1 + 5 + 10 = 14. A caller must not apply it again.
  EXPECT_NEAR(pathBounds(group.children[0].paths[0]).minX, 14, 1e-12);
  // N is held to 100,000 and raised to 3.
  EXPECT_EQ(p.shapes[4].paths[0].verts.size(), 100'000u);
  // A star has an outer and an inner vertex for each of its points, so the raised N of 3 gives 6.
  EXPECT_EQ(p.shapes[5].paths[0].verts.size(), 6u);
  // The line moved beyond float64's range is dropped; the tabs read two of four pieces.
  EXPECT_EQ(p.shapes[6].tabs.size(), 2u);
  expectLbPoint(p.shapes[6].tabs[1], 7, 8);
}

TEST(LbrnImport, TextsAndSharedLists) {
  const std::string lists = "<VertList>V0 0V10 0V10 10</VertList><PrimList>L0 1L1 2L2 0</PrimList>";
  // The second shape holds no lists and borrows those of the first through the IDs. The third
  // names lists that do not exist at that point and yields no shape, which is why five elements
  // give four shapes.
  LbrnProject p = importLbrn2(project(
      "<Shape Type=\"Path\" VertID=\"1\" PrimID=\"2\">" + lists +
      "</Shape>"
      "<Shape Type=\"Path\" VertID=\"1\" PrimID=\"2\"/>"
      "<Shape Type=\"Path\" VertID=\"5\" PrimID=\"6\"/>"
      "<Shape Type=\"Path\" VertID=\"5\" PrimID=\"6\"><VertList>V0 0V1 1</VertList></Shape>"
      "<Shape Type=\"Text\" Str=\"  Hello \"><BackupPath><VertList>V0 0V1 0V1 1V0 1</VertList>"
      "<PrimList>L0 1L1 0L2 3L3 2</PrimList></BackupPath></Shape>"));
  ASSERT_EQ(p.shapes.size(), 4u);
  for (int i : {0, 1}) {
    ASSERT_EQ(p.shapes[i].paths.size(), 1u);
    EXPECT_TRUE(p.shapes[i].paths[0].closed);
    EXPECT_EQ(p.shapes[i].paths[0].verts.size(), 3u);
  }
  EXPECT_FALSE(p.shapes[2].paths[0].closed);  // defined later: the earlier shape had none
  // The text's name is its string with the blanks at both ends removed.
  EXPECT_EQ(p.shapes[3].name, "Hello");
  EXPECT_TRUE(p.shapes[3].grouped);
  // The four primitives form two separate there-and-back loops, 0-1-0 and 2-3-2, and the text
  // keeps them together as one grouped shape.
  EXPECT_EQ(p.shapes[3].paths.size(), 2u);
}

TEST(LbrnPathData, VertexAndPrimitiveLists) {
  // "Vx 1" has no readable x and "V5" no y, so both are dropped and three vertices remain.
  // Dropping a vertex moves the later ones down, and primitives refer to vertices by position.
  std::vector<LbrnVertex> v = parseVertList("V0 0c0x1c0y2V10 0c1x8c1y-2 Vx 1V5V3 4c0x1");
  ASSERT_EQ(v.size(), 3u);
  EXPECT_TRUE(v[0].hasC0);
  EXPECT_FALSE(v[0].hasC1);
  expectLbPoint(v[0].c0, 1, 2);
  EXPECT_TRUE(v[1].hasC1);
  expectLbPoint(v[1].c1, 8, -2);
  EXPECT_FALSE(v[2].hasC0);  // c0x without c0y
  std::vector<LbrnPrim> prims = parsePrimList("L0 1L1 2B2 3 L0,1 Q 4  5 X");
  // "L0,1" and the lone "X" are passed over, while "Q 4  5" shows that blanks around the numbers
  // are allowed.
  ASSERT_EQ(prims.size(), 4u);
  EXPECT_EQ(prims[2].kind, 'B');
  EXPECT_EQ(prims[3].a, 4);
  EXPECT_EQ(prims[3].b, 5);
  // The word for a closed outline becomes a primitive of its own kind, which the builder expands
  // over the whole vertex list.
  EXPECT_EQ(parsePrimList(" LineClosed ")[0].kind, 'Z');
  // An index too large to hold is reported, unlike a malformed primitive, which is merely left
  // out.
  EXPECT_EQ(test::valueErrorOf([] { parsePrimList("L0 99999999999999999999"); }),
            "the path data of the project is damaged: a vertex index is too large");
}

TEST(LbrnPathData, VertexListsOfEveryForm) {
  // The plain form is read in one pass; each other form must read as it does word by word.
  struct Case {
    // The points and the flags run in parallel, with one entry in each for every vertex expected.
    const char* text;
    std::vector<Vec2> points;
    std::vector<bool> hasC0;
  };
  const Case cases[] = {
      {"V1 2V3 4", {{1, 2}, {3, 4}}, {false, false}},
      {"V-1 +2 c0x3 c0y4", {{-1, 2}}, {true}},
      {" V 1\t2 c0x 3 c0y 4 \nV5 6", {{1, 2}, {5, 6}}, {true, false}},
      {"V1 2 3", {{1, 2}}, {false}},           // a third word is not read
      {"V1 2x", {}, {}},                       // nor is a number run into a letter
      {"V1.5e V2 3", {{2, 3}}, {false}},       // an "e" without digits
      {"V1c0x5V2 3", {{2, 3}}, {false}},       // no y before the controls
      {"V1 2c2x5c0x1c0y1", {{1, 2}}, {true}},  // an unknown control is passed over
      {"V1 2c0y1c0x5 junk", {{1, 2}}, {false}},
      {"V1 2c0x c0y4", {{1, 2}}, {false}},
      {"VV1 2V", {{1, 2}}, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<LbrnVertex> v = parseVertList(c.text);
    // This has to stop the test on a mismatch, since the loop below indexes the expected lists by
    // the parsed count.
    ASSERT_EQ(v.size(), c.points.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      expectLbPoint(v[i].p, c.points[i].x, c.points[i].y);
      EXPECT_EQ(v[i].hasC0, c.hasC0[i]);
    }
  }
  // The coordinates of the two controls come interleaved and with y first, so each must be matched
  // by its label and not by its place.
  const std::vector<LbrnVertex> controls = parseVertList("V0 0c1y-2c0x1.25c1x8c0y2");
  ASSERT_EQ(controls.size(), 1u);
  expectLbPoint(controls[0].c0, 1.25, 2);
  expectLbPoint(controls[0].c1, 8, -2);
}

TEST(LbrnPathData, BuildingPaths) {
  // One budget serves all the builds in this case.
  PointBudget budget(kMaxImportPoints, "the project");
  auto build = [&](const std::string& verts, const std::string& prims) {
    return buildLbrnPaths(parseVertList(verts), parsePrimList(prims), budget);
  };
  const std::string tri = "V0 0V10 0V10 10";
  // The last primitive ends at the vertex where the first began, which closes the path. The start
  // is not stored twice: three vertices remain.
  EXPECT_TRUE(build(tri, "L0 1L1 2L2 0")[0].closed);
  EXPECT_EQ(build(tri, "LineClosed")[0].verts.size(), 3u);
  EXPECT_FALSE(build(tri, "")[0].closed);
  const std::string four = "V0 0c0x1c0y1V10 0V10 10c1x9c1y9V0 10";
  // The second line does not start where the first one ended, so it opens a new path.
  EXPECT_EQ(build(four, "L0 1L2 3").size(), 2u);
  std::vector<Path> back = build(four, "L0 1L1 0");
  EXPECT_TRUE(back[0].closed);
  EXPECT_EQ(back[0].verts.size(), 2u);
  // A line from a vertex to itself is not taken for a closed loop. It stays an open path holding
  // the point twice.
  std::vector<Path> same = build(four, "L0 0");
  EXPECT_FALSE(same[0].closed);
  EXPECT_EQ(same[0].verts.size(), 2u);
  // A curve needs the outgoing control of its start and the incoming one of its end. If either is
  // missing, the segment becomes a straight line.
  EXPECT_EQ(build(four, "B1 2")[0].verts[0].kind, skLine);    // vertex 1 has no c0
  EXPECT_EQ(build(four, "B0 2")[0].verts[0].kind, skBezier);  // c0 of 0, c1 of 2
  // The quadratic becomes a cubic whose first control lies two thirds of the way from the start to
  // the single control. From (0, 0) towards (1, 1) that is (2/3, 2/3).
  Path q = build(four, "Q0 1")[0];
  EXPECT_EQ(q.verts[0].kind, skBezier);
  expectLbPoint(q.verts[0].c1, 2.0 / 3, 2.0 / 3);
  // An index past the end of the vertex list drops the primitive, and no empty path is left
  // behind.
  EXPECT_EQ(build(four, "L0 7").size(), 0u);
}

TEST(LbrnHostile, AmplificationDepthAndSizes) {
  // One shared list named by many shapes: the points are counted and the bound stops it.
  std::string body = "<Shape Type=\"Path\" VertID=\"1\"><VertList>";
  for (int i = 0; i < 1000; ++i) body += "V" + std::to_string(i) + " 0";
  body += "</VertList></Shape>";
  for (int i = 0; i < 200; ++i) body += "<Shape Type=\"Path\" VertID=\"1\"/>";
  EXPECT_EQ(test::valueErrorOf([&] { importLbrn2(project(body), 100'000); }),
            "the project is too detailed to import: more than 100,000 points");
  // One shape that defines the list and 200 that borrow it make 201 x 1000 = 201,000 points. This
  // equals the limit exactly, so the limit itself is still allowed.
  EXPECT_EQ(importLbrn2(project(body), 201'000).shapes.size(), 201u);
  // N of 1e12 is held to 100,000.
  EXPECT_EQ(test::valueErrorOf([&] {
              importLbrn2(project("<Shape Type=\"DualStar\" Rx=\"1\" N=\"1e12\"/>"), 300'000);
            }),
            "the project is too detailed to import: more than 300,000 points");
  // 100,000 nested groups: levels past 256 are passed over, their shapes counted as skipped.
  std::string deep;
  for (int i = 0; i < 100'000; ++i) deep += "<Shape Type=\"Group\"><Children>";
  deep += "<Shape Type=\"Rect\" W=\"1\" H=\"1\"/>";
  for (int i = 0; i < 100'000; ++i) deep += "</Children></Shape>";
  LbrnProject p = importLbrn2(project(deep));
  // The rectangle at the bottom is out of reach, which leaves the groups above it empty, and empty
  // groups are dropped.
  EXPECT_TRUE(p.shapes.empty());
  EXPECT_GT(p.skippedShapes, 99'000);
  std::string subs;
  for (int i = 0; i < 10'000; ++i) subs += "<SubLayer>";
  for (int i = 0; i < 10'000; ++i) subs += "</SubLayer>";
  // Sublayers nested 10,000 deep must neither exhaust the stack nor cost the setting that holds
  // them.
  EXPECT_EQ(importLbrn2(project("<CutSetting>" + setting("index", "1") + subs + "</CutSetting>"))
                .cutSettings.size(),
            1u);
  // Random bytes are no project; random bytes inside a project root raise nothing.
  std::mt19937 rng(4);
  std::string noise(1 << 16, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  EXPECT_EQ(test::valueErrorOf([&] { importLbrn2(noise); }), "not a LightBurn project");
  EXPECT_NO_THROW(importLbrn2("<LightBurnProject>" + noise));
  // Entities stay as written, and nothing outside the text is read.
  LbrnProject e = importLbrn2(
      "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">"
      "<!ENTITY c SYSTEM \"file:///etc/passwd\">]><LightBurnProject>"
      "<CutSetting>" +
      setting("index", "1") + setting("name", "&b;&c;") + "</CutSetting></LightBurnProject>");
  ASSERT_EQ(e.cutSettings.size(), 1u);
  EXPECT_EQ(e.cutSettings[0].name, "&b;&c;");
}

TEST(LbrnImport, FileOnDisk) {
  test::TempDir dir;
  std::string text = project("<Shape Type=\"Rect\" W=\"1\" H=\"1\"/>");
  test::writeFile(dir / "a.lbrn2", Bytes(text.begin(), text.end()));
  EXPECT_EQ(importLbrn2File(dir / "a.lbrn2").shapes.size(), 1u);
  // A file that cannot be read raises an IOError, which callers can tell from the value error for
  // bad content.
  EXPECT_THROW(importLbrn2File(dir / "missing.lbrn2"), IOError);
}

// The fuzzer's seeds and findings: each gives a result or a project error.
TEST(LbrnImport, FixtureFiles) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  // The check must stop the test here, because building a path from a null pointer is undefined.
  ASSERT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  const std::filesystem::path dir = std::filesystem::path(source) / "tests/fixtures/lbrn2";
  EXPECT_FALSE(importLbrn2File(dir / "generated_a.lbrn2").shapes.empty());
  EXPECT_EQ(test::valueErrorOf([&] { importLbrn2File(dir / "hostile.lbrn2"); }),
            "the path data of the project is damaged: a vertex index is too large");
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Only the project's value error is accepted. Any other exception escapes the loop and fails
    // the test.
    try {
      importLbrn2File(entry.path());
    } catch (const ValueError&) {}
  }
}

// Every number, kind and name of the result folded into one value.
class LbrnResultDigest {
 public:
  // The stored digests depend on this starting value, on the multiplier and on the order of the
  // add calls. Changing one of them means computing all of the digests anew.
  std::uint64_t value = 1469598103934665603ull;
  void add(std::uint64_t x) {
    // Bytes are taken by shifting, lowest first, so the result does not depend on the machine's
    // byte order. The multiplication wraps, which is well defined for unsigned numbers.
    for (int i = 0; i < 8; ++i) value = (value ^ ((x >> (8 * i)) & 0xff)) * 1099511628211ull;
  }
  // The bit pattern is hashed, so there is no tolerance, and 0.0 and -0.0 count as different.
  void add(double x) { add(std::bit_cast<std::uint64_t>(x)); }
  void add(Vec2 p) { add(p.x), add(p.y); }
  void add(std::string_view s) {
    // The length goes in first so that neighbouring strings cannot trade letters unnoticed: "ab"
    // then "c" differs from "a" then "bc". The casts matter too, since an int argument would be
    // ambiguous between the integer and the double overload.
    add(static_cast<std::uint64_t>(s.size()));
    for (char c : s) add(static_cast<std::uint64_t>(static_cast<unsigned char>(c)));
  }
  void add(const LbrnShape& shape) {
    add(static_cast<std::uint64_t>(shape.cutIndex));
    add(std::string_view(shape.name));
    add(static_cast<std::uint64_t>(shape.grouped));
    add(static_cast<std::uint64_t>(shape.paths.size()));
    for (const Path& path : shape.paths) {
      add(static_cast<std::uint64_t>(path.closed));
      add(static_cast<std::uint64_t>(path.verts.size()));
      for (const Vertex& v : path.verts) {
        // The bulge and both controls enter whatever the segment's kind, so unused fields must
        // hold the same values on every run.
        add(v.p), add(static_cast<std::uint64_t>(v.kind)), add(v.bulge), add(v.c1), add(v.c2);
      }
    }
    add(static_cast<std::uint64_t>(shape.tabs.size()));
    for (Vec2 t : shape.tabs) add(t);
    add(static_cast<std::uint64_t>(shape.children.size()));
    // Children follow their parent depth first. The count added before them keeps a nested shape
    // distinct from a sibling.
    for (const LbrnShape& child : shape.children) add(child);
  }
};

// Cut settings and optimize flags do not enter the digest, apart from the setting names that
// shapes carry.
std::uint64_t lbrnDigestOf(const LbrnProject& project) {
  LbrnResultDigest d;
  d.add(static_cast<std::uint64_t>(project.skippedShapes));
  for (const LbrnShape& shape : project.shapes) d.add(shape);
  return d.value;
}

// Shapes of every kind, shared and redefined lists, arcs under mirroring and shearing
// transforms: the result must stay the same to the last bit.
TEST(LbrnImport, ResultsStayTheSame) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  const std::filesystem::path dir = std::filesystem::path(source) / "tests/fixtures/lbrn2";
  const std::string path =
      "<VertList>V0 0c0x1c0y2V10 0c1x8c1y-2V10 10V0 10</VertList>"
      "<PrimList>L0 1B1 2L2 3L3 0</PrimList>";
  // The order of the shapes is part of the test: list 3 is defined, borrowed, given new vertices
  // and borrowed again, and the text inside the group refers to it once more.
  const std::string mixed = project(
      "<CutSetting type=\"Cut\"><index Value=\"1\"/><name Value=\"Edge\"/></CutSetting>"
      "<Shape Type=\"Path\" CutIndex=\"1\" VertID=\"3\" PrimID=\"3\" XForm=\"1 0 0.5 1 2 3\">" +
      path +
      "<Tabs>1,2 3,4 x,5</Tabs></Shape>"
      "<Shape Type=\"Path\" VertID=\"3\" PrimID=\"3\" XForm=\"-1 0 0 1 0 0\"/>"
      "<Shape Type=\"Path\" VertID=\"x7\" PrimID=\"07\"><VertList>V1 1V2 2V3 1</VertList>"
      "<PrimList>LineClosed</PrimList></Shape>"
      "<Shape Type=\"Path\" VertID=\"x7\" PrimID=\"7\"/>"
      "<Shape Type=\"Path\" VertID=\"3\"><VertList>V5 5V6 6</VertList></Shape>"
      "<Shape Type=\"Path\" VertID=\"3\" PrimID=\"3\" XForm=\"2 0 0 3 0 0\"/>"
      "<Shape Type=\"Path\"><VertList>V1 0V2 0V2 2</VertList><PrimList>L0 1Q1 2</PrimList></Shape>"
      "<Shape Type=\"Group\" XForm=\"0 1 -1 0 5 5\"><Children>"
      "<Shape Type=\"Rect\" W=\"4\" H=\"2\" Cr=\"0.5\" XForm=\"1 0 0.3 2 0 0\"/>"
      "<Shape Type=\"Ellipse\" Rx=\"3\" Ry=\"2\" XForm=\"-1 0 0 1 1 1\"/>"
      "<Shape Type=\"Circle\" Rx=\"3\"/><Shape Type=\"Star\" Rx=\"3\" N=\"6\"/>"
      "<Shape Type=\"Polygon\" Rx=\"3\" Ry=\"1\" N=\"7\"/><Shape Type=\"DualStar\" Rx=\"2\"/>"
      "<Shape Type=\"Line\" X1=\"0\" Y1=\"0\" X2=\"4\" Y2=\"1\"/>"
      "<Shape Type=\"Text\" Str=\"Hi\"><BackupPath VertID=\"3\" PrimID=\"3\"/></Shape>"
      "<Shape Type=\"Bitmap\"/></Children></Shape>");
  const std::pair<std::string, std::uint64_t> cases[] = {
      {readWholeTextFile(dir / "generated_a.lbrn2"), 1286645502673049579ull},
      {readWholeTextFile(dir / "generated_b.lbrn2"), 5985222677120299181ull},
      {mixed, 11477822765183730412ull},
  };
  for (const auto& [text, digest] : cases) {
    // The start of the text is printed on a mismatch because two bare hashes would not tell which
    // case failed.
    EXPECT_EQ(lbrnDigestOf(importLbrn2(text)), digest) << text.substr(0, 200);
  }
}

}  // namespace
}  // namespace torlen
