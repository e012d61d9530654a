/*
 * Checks the SVG import from text or file to shapes in millimetres with y pointing up. The tests
 * follow the import's stages: the page size and viewBox mapping, the walk through the elements
 * with its names, transforms and depth limit, and then whole inputs that are empty, overflowing,
 * huge, cut short or in other encodings. Most bodies are wrapped in a root element by a small
 * helper, and results are compared by vertex positions, names and shape counts. Because y is
 * mirrored on the page, each expected y is the page height minus the document's y, so a wrong page
 * size shows up as shifted points.
 */
#include "vectorio/svg/svg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "geometry/path/path.h"
#include "support/error_text.h"
#include "support/test_support.h"
#include "vectorio/svg/svg_steps.h"

namespace torlen {
namespace {

// This is 25.4 / 96, CSS's 96 pixels to the inch in millimetres.
constexpr double kMm = 0.26458333333333334;  // one user unit

// Only the default namespace is declared. Prefixes such as svg:, x: and inkscape: in the bodies
// stay undeclared, so the tests also rely on the import accepting them that way.
std::string svgOf(std::string_view rootAttributes, std::string_view body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + std::string(rootAttributes) + ">" +
         std::string(body) + "</svg>";
}

// Keeps the positions alone, for exact comparison between two imports; bulges and Bezier controls
// are not compared through it.
std::vector<Vec2> pointsOf(const ImportedShape& s) {
  std::vector<Vec2> out;
  for (const Vertex& v : s.path.verts) out.push_back(v.p);
  return out;
}

void expectNear(Vec2 got, Vec2 want, double tol = 1e-9) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
}

// The fatal assertion leaves only this helper, so the calling test goes on after a failure. Bulge
// and controls are checked whatever the segment's kind.
void expectAllFinite(const std::vector<ImportedShape>& shapes) {
  for (const ImportedShape& s : shapes) {
    for (const Vertex& v : s.path.verts) {
      ASSERT_TRUE(std::isfinite(v.p.x) && std::isfinite(v.p.y) && std::isfinite(v.bulge) &&
                  std::isfinite(v.c1.x) && std::isfinite(v.c1.y) && std::isfinite(v.c2.x) &&
                  std::isfinite(v.c2.y));
    }
  }
}

TEST(SvgPage, ViewBoxAlignmentsAndSizes) {
  struct Case {
    std::string_view root;
    Vec2 userOrigin;  // where user (0, 0) lands, in mm
    Vec2 userFar;     // where user (200, 100) lands
  };
  // With "meet" the smaller scale wins: 200 x 100 units on 100 x 100 mm scale by 0.5 to 50 mm of
  // height, and the spare 50 mm is split, so y runs from 75 down to 25. With "slice" the larger
  // scale, 1, wins: the content is 200 mm wide and centring puts it from -50 to 150. With "none"
  // each axis has its own scale, so the viewBox origin (100, 50) moves user (0, 0) to x = -100 *
  // 0.5 = -50 and y = 100 + 50 = 150.
  const Case cases[] = {
      {R"s(width="100mm" height="50mm" viewBox="0 0 200 100")s", {0, 50}, {100, 0}},
      {R"s(width="100mm" height="100mm" viewBox="0 0 200 100")s", {0, 75}, {100, 25}},
      {R"s(width="100mm" height="100mm" viewBox="0 0 200 100" preserveAspectRatio="xMidYMin")s",
       {0, 100},
       {100, 50}},
      {R"s(width="100mm" height="100mm" viewBox="0 0 200 100" preserveAspectRatio="xMidYMax meet")s",
       {0, 50},
       {100, 0}},
      {R"s(width="100mm" height="100mm" viewBox="0 0 200 100" preserveAspectRatio="xMidYMid slice")s",
       {-50, 100},
       {150, 0}},
      {R"s(width="100mm" height="100mm" viewBox="0 0 200 100" preserveAspectRatio="xMinYMid slice")s",
       {0, 100},
       {200, 0}},
      {R"s(width="100mm" height="100mm" viewBox="0 0 200 100" preserveAspectRatio="xMaxYMid slice")s",
       {-100, 100},
       {100, 0}},
      {R"s(width="100mm" height="100mm" viewBox="0 0 200 100" preserveAspectRatio=" NONE ")s",
       {0, 100},
       {100, 0}},
      {R"s(width="100mm" height="100mm" viewBox="100 50 200 100" preserveAspectRatio="none")s",
       {-50, 150},
       {50, 50}},
      // A width or height alone takes the other from the viewBox's ratio.
      {R"s(width="100mm" viewBox="0 0 200 100")s", {0, 50}, {100, 0}},
      {R"s(height="50mm" viewBox="0 0 200 100")s", {0, 50}, {100, 0}},
      {R"s(viewBox="0 0 200 100")s", {0, 100 * kMm}, {200 * kMm, 0}},
      // An unusable viewBox is no viewBox: one user unit is kMm.
      {R"s(width="100mm" height="50mm" viewBox="0 0 0 100")s",
       {0, 50},
       {200 * kMm, 50 - 100 * kMm}},
      {R"s(width="100mm" height="50mm" viewBox="0 0 200")s", {0, 50}, {200 * kMm, 50 - 100 * kMm}},
  };
  // One line between the two probed user points yields both expected positions as its vertices.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.root));
    std::vector<ImportedShape> shapes =
        importSvg(svgOf(c.root, R"s(<line x1="0" y1="0" x2="200" y2="100"/>)s")).shapes;
    ASSERT_EQ(shapes.size(), 1u);
    expectNear(shapes[0].path.verts[0].p, c.userOrigin);
    expectNear(shapes[0].path.verts[1].p, c.userFar);
  }
}

TEST(SvgPage, SizedByTheShapesWithoutAViewBox) {
  // The page reaches from the origin to the farthest shape.
  std::vector<ImportedShape> shapes =
      importSvg(svgOf("", R"s(<line x1="10" y1="20" x2="110" y2="70"/>)s")).shapes;
  ASSERT_EQ(shapes.size(), 1u);
  // The lowest point has y 70, so the page is 70 units high: the start lands at (70 - 20) * kMm =
  // 13.229 and the end at 0.
  EXPECT_DOUBLE_EQ(shapes[0].path.verts[0].p.x, 2.6458333333333335);
  EXPECT_DOUBLE_EQ(shapes[0].path.verts[0].p.y, 13.229166666666664);
  EXPECT_DOUBLE_EQ(shapes[0].path.verts[1].p.x, 29.104166666666668);
  EXPECT_DOUBLE_EQ(shapes[0].path.verts[1].p.y, 0);

  XmlDocument doc = parseXml(svgOf("", ""), "svg");
  Vec2 ends[] = {{10, 20}, {110, 70}};
  // The page is measured on shapes still in document units with y downwards; the returned size is
  // already in millimetres.
  std::vector<ImportedShape> inDocument{{pathFromPoints(ends, false), ""}};
  SvgPage page = svgPage(doc.root(), inDocument);
  EXPECT_EQ(page.width, 29.104166666666668);
  EXPECT_EQ(page.height, 18.520833333333332);

  // A Bezier's bulge past its end points counts: the curve reaches y 75.
  std::vector<ImportedShape> curve =
      importSvg(svgOf("", R"s(<path d="M0 0 C0 100 100 100 100 0"/>)s")).shapes;
  ASSERT_EQ(curve.size(), 1u);
  // At t = 0.5 the curve's y is (3 * 100 + 3 * 100) / 8 = 75. The start at y 0 lies on the page's
  // top edge, so its y equals the page height.
  EXPECT_NEAR(curve[0].path.verts[0].p.y, 75 * kMm, 1e-12);
  // Shapes left of and above the origin make no negative page.
  std::vector<ImportedShape> negative =
      importSvg(svgOf("", R"s(<line x1="-10" y1="-20" x2="-5" y2="-1"/>)s")).shapes;
  ASSERT_EQ(negative.size(), 1u);
  // The page height is 0 here, so mirroring alone turns y -20 into +20 units.
  expectNear(negative[0].path.verts[0].p, {-10 * kMm, 20 * kMm});

  // A length without a unit is in user units, 200 * 25.4 / 96. An em counts as one user unit too,
  // since no font size is applied, and text that is not a length is reported as not given.
  EXPECT_EQ(svgDocLengthMm("200").mm, 52.916666666666664);
  EXPECT_TRUE(svgDocLengthMm("200").given);
  EXPECT_FALSE(svgDocLengthMm("100%").given);
  EXPECT_FALSE(svgDocLengthMm(" 100 % ").given);
  EXPECT_FALSE(svgDocLengthMm("").given);
  EXPECT_FALSE(svgDocLengthMm("wide").given);
  EXPECT_DOUBLE_EQ(svgDocLengthMm("2in").mm, 50.8);
  EXPECT_DOUBLE_EQ(svgDocLengthMm("10em").mm, 10 * kMm);
  // A percentage width counts as not given: the page comes from the shapes.
  std::vector<ImportedShape> percent = importSvg(svgOf(R"s(width="100%" height="50mm")s",
                                                       R"s(<line x1="0" y1="0" x2="40" y2="0"/>)s"))
                                           .shapes;
  ASSERT_EQ(percent.size(), 1u);
  // The given height still holds although the width does not: y 0 lands at 50 mm.
  expectNear(percent[0].path.verts[0].p, {0, 50});
}

TEST(SvgWalk, WhatImportsAndWhatNot) {
  struct Case {
    std::string_view body;
    std::size_t shapes;
  };
  // Hiding works in two ways. display:none on a group removes everything below it, while hidden
  // visibility counts only on the shape itself, so a path in a hidden group still imports. Element
  // names match without regard to case or prefix, unknown containers are walked like groups, and a
  // use element does not bring in the symbol it refers to.
  const Case cases[] = {
      {R"s(<g style="display:none"><path d="M0 0 L1 1"/></g>)s", 0},
      {R"s(<g display="none"><path d="M0 0 L1 1"/></g>)s", 0},
      {R"s(<path display=" NONE " d="M0 0 L1 1"/>)s", 0},
      {R"s(<g style="visibility:hidden"><path d="M0 0 L1 1"/></g>)s", 1},
      {R"s(<path style="visibility:hidden" d="M0 0 L1 1"/>)s", 0},
      {R"s(<path visibility="collapse" d="M0 0 L1 1"/>)s", 0},
      {R"s(<path visibility="visible" d="M0 0 L1 1"/>)s", 1},
      {R"s(<defs><path d="M0 0 L1 1"/></defs>)s", 0},
      {R"s(<symbol id="s"><path d="M0 0 L1 1"/></symbol><use href="#s"/>)s", 0},
      {R"s(<clipPath><rect width="1" height="1"/></clipPath>)s", 0},
      {R"s(<mask><rect width="1" height="1"/></mask><pattern><circle r="1"/></pattern>)s", 0},
      {R"s(<text><tspan>hi</tspan></text><svg:TEXT/>)s", 0},
      {R"s(<marker><path d="M0 0 L1 1"/></marker><foreignObject><rect width="1" height="1"/></foreignObject>)s",
       0},
      {R"s(<switch><path d="M0 0 L1 1"/><path d="M0 0 L2 2"/></switch>)s",
       1},  // the first alternative
      {R"s(<a href="x"><path d="M0 0 L1 1"/></a>)s", 1},
      {R"s(<unknown><path d="M0 0 L1 1"/></unknown>)s", 1},
      {R"s(<svg:path d="M0 0 L1 1"/><PATH d="M0 0 L1 1"/><x:Rect width="1" height="1"/>)s", 3},
      {R"s(<path d="M5 5"/><line x1="3" y1="3" x2="3" y2="3"/>)s", 1},
      {R"s(<path d="M0 0 L1 1"><path d="M0 0 L1 1"/></path>)s", 1},  // shapes have no children
      {R"s(<!-- a comment --><?pi x?>text<path d="M0 0 L1 1"/>)s", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.body));
    // The page size is fixed, so a body without shapes and one with several go through the same
    // page mapping.
    EXPECT_EQ(importSvg(svgOf(R"s(width="10" height="10")s", c.body)).shapes.size(), c.shapes);
  }
}

TEST(SvgWalk, GroupNamesTransformsAndNestedViewports) {
  std::vector<ImportedShape> shapes = importSvg(svgOf(R"s(width="100" height="100")s", R"s(
    <path id="own" d="M0 0 L1 0"/>
    <g id="outer">
      <path d="M0 0 L1 0"/>
      <g><path d="M0 0 L1 0"/></g>
      <g id="inner" inkscape:label="Layer 1"><path d="M0 0 L1 0"/></g>
      <g id=""><path d="M0 0 L1 0"/></g>
      <g id="second"><path d="M0 0 L1 0"/></g>
    </g>)s"))
                                          .shapes;
  std::vector<std::string> names;
  for (const ImportedShape& s : shapes) names.push_back(s.name);
  // Names come from groups, so the path's own id is ignored. A group without a name, or with an
  // empty id, passes on its parent's name, and a label wins over an id. Leaving "inner" brings
  // "outer" back for the next sibling.
  EXPECT_EQ(names, (std::vector<std::string>{"", "outer", "outer", "Layer 1", "outer", "second"}));

  // The element's own transform applies first, then its parents'; a nested
  // svg moves its content by x and y and ignores its viewBox.
  std::vector<ImportedShape> moved = importSvg(svgOf(R"s(width="100" height="100")s", R"s(
    <g transform="translate(10 0)"><path transform="scale(2)" d="M1 1 L2 1"/></g>
    <svg x="10" y="20" width="5" height="5" viewBox="0 0 1 1"><path d="M0 0 L1 0"/></svg>
    <path style="transform:scale(3)" d="M1 1 L2 1"/>)s"))
                                         .shapes;
  ASSERT_EQ(moved.size(), 3u);
  // Scaling first gives (2, 2), then the move gives (12, 2), and 100 - 2 = 98. The opposite order
  // would give x = (1 + 10) * 2 = 22.
  expectNear(moved[0].path.verts[0].p, {12 * kMm, 98 * kMm});
  expectNear(moved[0].path.verts[1].p, {14 * kMm, 98 * kMm});
  expectNear(moved[1].path.verts[0].p, {10 * kMm, 80 * kMm});
  // A transform inside the style attribute has no effect; scale(3) would have put this point at
  // (3, 97) units.
  expectNear(moved[2].path.verts[0].p, {1 * kMm, 99 * kMm});

  // The root's own transform counts; a root that is not svg still imports,
  // its page sized from the shapes.
  std::vector<ImportedShape> rooted =
      importSvg(
          R"s(<svg width="100" height="100" transform="translate(5 5)"><path d="M0 0 L1 0"/></svg>)s")
          .shapes;
  ASSERT_EQ(rooted.size(), 1u);
  expectNear(rooted[0].path.verts[0].p, {5 * kMm, 95 * kMm});
  std::vector<ImportedShape> bare =
      importSvg(R"s(<g id="top"><path d="M0 0 L10 10"/></g>)s").shapes;
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_EQ(bare[0].name, "top");
  // The root group names its shapes like any other group, and the page height of 10 units comes
  // from the path's end.
  expectNear(bare[0].path.verts[0].p, {0, 10 * kMm});
  // The root may itself be the shape.
  ASSERT_EQ(importSvg(R"s(<path d="M0 0 L10 10" width="1mm"/>)s").shapes.size(), 1u);
}

TEST(SvgWalk, ArcsStayArcsUnderSimilaritiesAndMirror) {
  std::vector<ImportedShape> round =
      importSvg(svgOf(R"s(width="100" height="100")s", R"s(<circle cx="50" cy="50" r="10"/>)s"))
          .shapes;
  ASSERT_EQ(round.size(), 1u);
  // A uniform scale keeps circles round, so each quarter remains an arc.
  for (const Vertex& v : round[0].path.verts) {
    EXPECT_EQ(v.kind, skArc);
    EXPECT_LT(v.bulge, 0);  // the page's mirroring turns the bulges round
  }
  std::vector<ImportedShape> stretched =
      importSvg(
          svgOf(R"s(width="100" height="100" viewBox="0 0 100 50" preserveAspectRatio="none")s",
                R"s(<circle cx="50" cy="25" r="10"/>)s"))
          .shapes;
  ASSERT_EQ(stretched.size(), 1u);
  // The viewBox is stretched to twice its height and not in width. The circle becomes an ellipse,
  // which a bulge cannot describe, so its segments must turn into Beziers.
  for (const Vertex& v : stretched[0].path.verts) EXPECT_EQ(v.kind, skBezier);
}

TEST(SvgWalk, DeepNestingIsCut) {
  // Elements below level 256 (the root is 0) are passed over with what they
  // hold; the shapes above import.
  auto nested = [](int groups) {
    std::string body;
    for (int i = 0; i < groups; ++i) body += "<g>";
    body += R"s(<path d="M0 0 L1 1"/>)s";
    for (int i = 0; i < groups; ++i) body += "</g>";
    return svgOf("", body);
  };
  // With 255 groups at levels 1 to 255 the path sits at level 256, the last one walked. One more
  // group moves it to 257 and it is dropped.
  EXPECT_EQ(importSvg(nested(255)).shapes.size(), 1u);  // the path at level 256
  EXPECT_EQ(importSvg(nested(256)).shapes.size(), 0u);
}

TEST(SvgImport, TextsWithoutDrawings) {
  // Text without any drawing gives an empty result and must not throw; that includes a byte-order
  // mark with nothing behind it.
  EXPECT_TRUE(importSvg("").shapes.empty());
  EXPECT_TRUE(importSvg("just some words").shapes.empty());
  EXPECT_TRUE(importSvg("\xEF\xBB\xBF").shapes.empty());
  EXPECT_TRUE(importSvg(svgOf("", "")).shapes.empty());
  std::string text = svgOf(R"s(width="10" height="10")s", R"s(<path d="M0 0 L1 1"/>)s");
  std::vector<ImportedShape> plain = importSvg(text).shapes;
  std::vector<ImportedShape> marked = importSvg("\xEF\xBB\xBF" + text).shapes;
  ASSERT_EQ(plain.size(), 1u);
  ASSERT_EQ(marked.size(), 1u);
  // A UTF-8 byte-order mark must leave the coordinates bit for bit the same.
  EXPECT_EQ(pointsOf(plain[0]), pointsOf(marked[0]));
}

TEST(SvgImport, NonFiniteGeometryIsDropped) {
  struct Case {
    std::string_view root;
    std::string_view body;
    std::size_t shapes;
  };
  // Each row reaches infinity by another route. 1e999 is beyond float64 as it is read; two nested
  // scales of 1e200 multiply to 1e400; the matrix adds 1e308 + 1e308 at the first control point.
  // In the viewBox row the scale is about 100 / 1e-300 = 1e302, so 1e-301 lands at 10 mm while
  // 1e10 overflows. An infinite height spoils each mirrored y, so nothing is left there.
  const Case cases[] = {
      // Infinite coordinates would make the page, and with it every shape,
      // infinite.
      {"", R"s(<path d="M0 0 L1e999 0"/><line x1="0" y1="0" x2="10" y2="10"/>)s", 1},
      {"", R"s(<path d="M0 0 L-1e999 5"/><line x1="0" y1="0" x2="10" y2="10"/>)s", 1},
      {"", R"s(<circle r="1e999"/><rect width="1e999" height="1"/><line x2="10" y2="10"/>)s", 1},
      {"", R"s(<g transform="scale(1e300)"><path d="M0 0 L1e10 0"/></g><line x2="10" y2="10"/>)s",
       1},
      {"",
       R"s(<g transform="scale(1e200)"><g transform="scale(1e200)"><line x2="1" y2="1"/></g></g><line x2="10" y2="10"/>)s",
       1},
      {"",
       R"s(<path transform="matrix(1e308 1e308 1e308 1e308 0 0)" d="M0 0 C1 1 2 2 3 3"/><line x2="10" y2="10"/>)s",
       1},
      // Finite in the document, overflowing on the page.
      {R"s(width="100mm" height="100mm" viewBox="0 0 1e-300 1e-300")s",
       R"s(<line x2="1e-301" y2="1e-301"/><line x2="1e10" y2="1"/>)s", 1},
      {R"s(width="1e999" height="10")s", R"s(<line x2="1" y2="1"/>)s", 1},  // x ignores the width
      {R"s(width="10" height="1e999")s", R"s(<line x2="1" y2="1"/>)s", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.body));
    std::vector<ImportedShape> shapes = importSvg(svgOf(c.root, c.body)).shapes;
    EXPECT_EQ(shapes.size(), c.shapes);
    expectAllFinite(shapes);
  }
  // The finite line sizes the page alone.
  std::vector<ImportedShape> kept =
      importSvg(svgOf("", R"s(<path d="M0 0 L1e999 0"/><line x1="0" y1="0" x2="10" y2="10"/>)s"))
          .shapes;
  ASSERT_EQ(kept.size(), 1u);
  // Had the dropped path taken part in the sizing, this y could not be exactly its 10 units.
  expectNear(kept[0].path.verts[0].p, {0, 10 * kMm});
}

TEST(SvgImport, FileOnDisk) {
  test::TempDir dir;
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the import opens the file.
  std::ofstream(dir / "a.svg") << svgOf(R"s(width="10mm" height="10mm")s",
                                        R"s(<path d="M0 0 L1 1"/>)s");
  EXPECT_EQ(importSvgFile(dir / "a.svg").shapes.size(), 1u);
  // A missing file is reported as an I/O error whose text carries the path, not as an empty
  // import.
  EXPECT_EQ(test::ioErrorOf([&] { importSvgFile(dir / "missing.svg"); }),
            "cannot open: " + (dir / "missing.svg").string());
}

// The fuzzer's seed files.
TEST(SvgImport, FixtureFiles) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  // Must be fatal: building a path from a null pointer below would be undefined behaviour.
  ASSERT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
  const std::filesystem::path dir = std::filesystem::path(source) / "tests/fixtures/svg";
  std::vector<ImportedShape> shapes = importSvgFile(dir / "shapes.svg").shapes;
  // Fatal as well, since the last name is read at index 8.
  ASSERT_EQ(shapes.size(), 9u);
  EXPECT_EQ(shapes[0].name, "outer");
  EXPECT_EQ(shapes[8].name, "Nested");
  std::vector<ImportedShape> layers = importSvgFile(dir / "layers.svg").shapes;
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0].name, "Layer 1");
  EXPECT_TRUE(importSvgFile(dir / "hostile.svg").shapes.empty());
}

// Hostile files end with a result in bounded time and memory; nothing a
// file names is ever read.
TEST(SvgHostile, EntityPayloadsStayLiteral) {
  // Nine levels of ten references each would grow to a billion "lol"s.
  std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY lol \"lol\">\n";
  for (int i = 1; i <= 9; ++i) {
    // Each entity refers ten times to the one before it, and the first refers to the plain "lol".
    std::string prev = i == 1 ? "lol" : "lol" + std::to_string(i - 1);
    laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) laughs += "&" + prev + ";";
    laughs += "\">\n";
  }
  laughs += "]>\n" + svgOf(R"s(width="10" height="10")s",
                           R"s(<g id="&lol9;"><path d="M0 0 L1 1"/></g>)s"
                           R"s(<g inkscape:label="a&lol9;b"><path d="M0 0 L1 1"/></g>)s");
  std::vector<ImportedShape> shapes = importSvg(laughs).shapes;
  ASSERT_EQ(shapes.size(), 2u);
  // The reference comes out as the six characters written in the attribute, on its own and in the
  // middle of other text.
  EXPECT_EQ(shapes[0].name, "&lol9;");
  EXPECT_EQ(shapes[1].name, "a&lol9;b");

  // External entities naming a local file and a web address.
  test::TempDir dir;
  const std::string marker = "TORLEN-ENTITY-MARKER-7d1f";
  // The marker exists only in this file, so finding it in a shape's name would prove that an
  // entity had been loaded.
  std::ofstream(dir / "secret.txt") << marker;
  std::string external =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY xxe SYSTEM \"file://" +
      (dir / "secret.txt").string() +
      "\">\n<!ENTITY web SYSTEM \"http://127.0.0.1:9/x\">\n"
      "<!ENTITY % p SYSTEM \"file://" +
      (dir / "secret.txt").string() + "\"> %p;\n]>\n" +
      svgOf(R"s(width="10" height="10")s", R"s(<g id="&xxe;"><path d="M0 0 L1 1"/></g>)s"
                                           R"s(<g id="&web;"><path d="M0 0 L1 1"/></g>)s");
  shapes = importSvg(external).shapes;
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0].name, "&xxe;");
  EXPECT_EQ(shapes[1].name, "&web;");
  for (const ImportedShape& s : shapes) EXPECT_EQ(s.name.find(marker), std::string::npos);
}

TEST(SvgHostile, HugeInputs) {
  // A million nested groups: the walk stops at its depth limit, the shape
  // beside them imports.
  {
    const int depth = 1000000;
    std::string text = "<svg width=\"10\" height=\"10\"><path d=\"M0 0 L1 1\"/>";
    // Each level adds seven characters, three for the opening tag and four for the closing one;
    // the 64 leave room for the two paths and the root's end.
    text.reserve(text.size() + depth * 7 + 64);
    for (int i = 0; i < depth; ++i) text += "<g>";
    text += "<path d=\"M0 0 L2 2\"/>";
    for (int i = 0; i < depth; ++i) text += "</g>";
    text += "</svg>";
    // The one shape is the path before the groups; the one in the innermost group lies far below
    // the depth limit.
    EXPECT_EQ(importSvg(text).shapes.size(), 1u);
  }
  // Numbers of 10,000 digits, and beyond float64's range.
  {
    std::string digits(10000, '3');
    std::vector<ImportedShape> shapes =
        importSvg(svgOf(R"s(width="10" height="10")s", "<path d=\"M0." + digits + " 0 L1 1\"/>" +
                                                           "<path d=\"M" + digits + " 0 L1 1\"/>" +
                                                           R"s(<path d="M1e-999 0 L1 1"/>)s"))
            .shapes;
    // Of the three paths the second is dropped, because an integer of 10,000 digits overflows to
    // infinity. The first reads as one third, and in the last 1e-999 underflows to 0.
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_NEAR(shapes[0].path.verts[0].p.x, 0.3333333333333333 * kMm, 1e-15);
    EXPECT_EQ(shapes[1].path.verts[0].p.x, 0);
  }
  // One path of a million commands.
  {
    std::string d = "M0 0";
    for (int i = 0; i < 500000; ++i) d += " L1 1 l-1 -1";
    std::vector<ImportedShape> shapes =
        importSvg(svgOf(R"s(width="10" height="10")s", "<path d=\"" + d + "\"/>")).shapes;
    ASSERT_EQ(shapes.size(), 1u);
    // The starting point plus two vertices for each of the 500,000 rounds. The path runs back and
    // forth between the same two points, so this also shows that repeated points are not merged.
    EXPECT_EQ(shapes[0].path.verts.size(), 1000001u);
  }
  // A transform list of a million items.
  {
    std::string list;
    for (int i = 0; i < 1000000; ++i) list += "translate(1 0) ";
    std::vector<ImportedShape> shapes =
        importSvg(svgOf(R"s(width="10" height="10" viewBox="0 0 10 10")s",
                        "<path transform=\"" + list + "\" d=\"M0 0 L1 0\"/>"))
            .shapes;
    ASSERT_EQ(shapes.size(), 1u);
    // The moves add up to 1,000,000 user units, and the viewBox matches the page in user units, so
    // only the factor kMm remains.
    EXPECT_NEAR(shapes[0].path.verts[0].p.x, 1000000 * kMm, 1e-6);
  }
}

TEST(SvgHostile, BrokenAtEveryByte) {
  // The shapes whose elements end before the break import as in the whole
  // file; at most the one broken in the middle follows them.
  const std::string text =
      svgOf(R"s(width="40mm" height="30mm" viewBox="0 0 40 30")s",
            R"s(<g id="one" transform="rotate(10)"><path d="M1 2 C3 4 5 6 7 8 A3 3 0 0 1 9 9 Z"/>)s"
            R"s(<rect x="2" y="3" width="10" height="5" rx="1"/></g>)s"
            R"s(<circle cx="20" cy="15" r="4"/><polygon points="1,1 5,1 3,4"/>)s"
            R"s(<line x1="0" y1="0" x2="40" y2="30"/>)s");
  const std::vector<ImportedShape> whole = importSvg(text).shapes;
  ASSERT_EQ(whole.size(), 5u);
  // The root tag fixes the page size and viewBox. Once it is complete, shapes missing from the
  // tail can no longer shift the earlier ones, which is what makes the exact comparison below
  // possible.
  const std::size_t rootEnd = text.find('>') + 1;
  for (std::size_t cut = 0; cut < text.size(); ++cut) {
    std::string_view prefix(text.data(), cut);
    std::vector<ImportedShape> part = importSvg(prefix).shapes;
    expectAllFinite(part);
    // Inside the root tag the page may still come out differently, so there only finite results
    // are required.
    if (cut < rootEnd) continue;
    std::size_t complete = 0;
    // Each shape element closes itself and nothing else in the text contains "/>", so counting
    // that pair counts the finished shapes.
    for (std::size_t at = 0; (at = prefix.find("/>", at)) != std::string_view::npos; at += 2) {
      ++complete;
    }
    SCOPED_TRACE(cut);
    ASSERT_GE(part.size(), complete);
    // The one extra shape is an element cut off in its middle whose attributes so far already draw
    // something.
    ASSERT_LE(part.size(), complete + 1);
    for (std::size_t i = 0; i < complete; ++i) {
      EXPECT_EQ(pointsOf(part[i]), pointsOf(whole[i]));
      EXPECT_EQ(part[i].name, whole[i].name);
    }
  }
}

// Other encodings: UTF-16 and UTF-32 with a byte-order mark, and Latin-1
// declared in the XML declaration. Names come out as UTF-8.
TEST(SvgHostile, Encodings) {
  const std::string utf8 =
      "<?xml version=\"1.0\"?>" +
      svgOf(R"s(width="10mm" height="10mm")s", "<g id=\"Caf\xC3\xA9\"><path d=\"M0 0 L1 2\"/></g>");
  const std::vector<ImportedShape> want = importSvg(utf8).shapes;
  ASSERT_EQ(want.size(), 1u);
  // UTF-8 to code points (the text is two-byte at most).
  std::vector<char32_t> codes;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      codes.push_back(b);
    } else {
      // The lead byte gives the upper five bits and the next byte, taken by the ++i, the lower
      // six: C3 A9 becomes (3 << 6) | 0x29 = 0xE9.
      codes.push_back(((b & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    }
  }
  // Writes each code point as one unit of the given width. For two bytes that is valid UTF-16,
  // since none of these characters needs a surrogate pair.
  auto encode = [&](int width, bool bigEndian) {
    std::string out;
    auto put = [&](char32_t c) {
      for (int k = 0; k < width; ++k) {
        // For width 2 the mark 0xFEFF is written as FE FF in big-endian order and as FF FE in
        // little-endian order.
        int shift = bigEndian ? 8 * (width - 1 - k) : 8 * k;
        out += static_cast<char>((c >> shift) & 0xFF);
      }
    };
    // The mark must come first, since the XML declaration in this text names no encoding. In
    // little-endian order the UTF-32 mark begins with the same two bytes as the UTF-16 one and
    // differs by the two zero bytes after them.
    put(0xFEFF);
    for (char32_t c : codes) put(c);
    return out;
  };
  std::string latin1 =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
      svgOf(R"s(width="10mm" height="10mm")s", "<g id=\"Caf\xE9\"><path d=\"M0 0 L1 2\"/></g>");
  // The Latin-1 text has no mark, so its declaration alone tells that the single byte E9 is a
  // whole character.
  for (const std::string& text :
       {encode(2, false), encode(2, true), encode(4, false), encode(4, true), latin1}) {
    std::vector<ImportedShape> got = importSvg(text).shapes;
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "Caf\xC3\xA9");
    EXPECT_EQ(pointsOf(got[0]), pointsOf(want[0]));
  }
}

}  // namespace
}  // namespace torlen
