// Oracle: librsvg (rsvg-convert, Debian librsvg2-bin) renders the fixtures for an English user;
// the comparing script fills our shapes and measures where the two pictures differ.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "geometry/path/path.h"
#include "support/test_support.h"
#include "vectorio/svg/svg.h"
#include "vectorio/svg/svg_steps.h"

namespace torlen {
namespace {

std::filesystem::path svgFixture(const std::string& name) {
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  return std::filesystem::path(source ? source : ".") / "tests/fixtures/svg" / name;
}

struct Rendering {
  double iou = 0, oursOutside = 0, theirsOutside = 0;  // areas in square millimetres
};

Rendering compareWithRsvg(const std::filesystem::path& svg, const VectorImport& result,
                          double width, double height) {
  test::TempDir dir;
  {
    std::ofstream out(dir / "ours.txt");
    out.precision(17);
    out << "page " << width << ' ' << height << '\n';
    for (const ImportedShape& s : result.shapes) {
      Polyline flat = flattenPath(s.path, 1e-3);
      out << "shape " << flat.size() << '\n';
      for (Vec2 p : flat) out << p.x << ' ' << p.y << '\n';
    }
  }
  const char* source = std::getenv("TORLEN_SOURCE_DIR");
  EXPECT_NE(source, nullptr);
  std::string report = test::runOrFail(
      std::string(test::kSystemPython) + " " +
      test::shellQuote(std::string(source) + "/tests/vectorio/svg/svg_render_oracle.py") + " " +
      test::shellQuote(svg.string()) + " " + test::shellQuote((dir / "ours.txt").string()) + " 20");
  Rendering r;
  EXPECT_EQ(std::sscanf(report.c_str(), "iou %lf ours_outside %lf theirs_outside %lf", &r.iou,
                        &r.oursOutside, &r.theirsOutside),
            3)
      << report;
  return r;
}

TEST(SvgLeftOut, SwitchTakesOneAlternativeAsTheRendererDoes) {
  const std::filesystem::path file = svgFixture("switch.svg");
  VectorImport result = importSvgFile(file);
  // The first rect for English, the circle after Illustrator's foreignObject, and nothing from
  // the third switch, whose first child element (a desc) draws nothing.
  ASSERT_EQ(result.shapes.size(), 2u);
  EXPECT_EQ(result.leftOut[loSwitchAlternative], 6);
  Rendering r = compareWithRsvg(file, result, 40, 20);
  EXPECT_GE(r.iou, 0.99);
  EXPECT_LE(r.oursOutside, 0.2);
  EXPECT_LE(r.theirsOutside, 0.2);
}

TEST(SvgLeftOut, ReferencesAndViewportsAreCountedWhereTheRendererDrawsMore) {
  struct Case {
    const char* file;
    double width, height;
    std::size_t shapes;
    LeftOutKind kind;
    std::int64_t count;
    double missingArea;  // square millimetres the renderer fills and we do not
  };
  const Case cases[] = {
      // Two clones of a circle of radius 4.
      {"use_symbol.svg", 30, 10, 1, loUseReference, 2, 2 * 3.14159 * 16},
      // A viewport that doubles its 4 x 4 square; its position is applied.
      {"nested_viewport.svg", 40, 20, 3, loNestedViewport, 1, 64 - 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::filesystem::path file = svgFixture(c.file);
    VectorImport result = importSvgFile(file);
    EXPECT_EQ(result.shapes.size(), c.shapes);
    for (int k = 0; k < loKindCount; ++k) {
      EXPECT_EQ(result.leftOut[static_cast<std::size_t>(k)], k == c.kind ? c.count : 0) << k;
    }
    Rendering r = compareWithRsvg(file, result, c.width, c.height);
    EXPECT_LE(r.oursOutside, 0.2);
    EXPECT_NEAR(r.theirsOutside, c.missingArea, 0.01 * c.missingArea + 0.2);
  }
}

TEST(SvgLeftOut, LengthsInUnitsTheTableLacks) {
  VectorImport result = importSvgFile(svgFixture("units.svg"));
  EXPECT_EQ(result.shapes.size(), 4u);
  // 1em, 50%, 2ex, 1vw, 1rem; 10mm and 4px read.
  EXPECT_EQ(result.leftOut[loUnknownUnit], 5);
  EXPECT_EQ(result.leftOut[loNestedViewport], 0);
  // The root's size in em reads as pixels; as a percentage it counts as not given.
  EXPECT_EQ(importSvg(R"(<svg width="10em" height="5ex"/>)").leftOut[loUnknownUnit], 2);
  EXPECT_EQ(importSvg(R"(<svg width="100%" height="100%"/>)").leftOut[loUnknownUnit], 0);
  struct Case {
    const char* text;
    bool read;
  };
  for (Case c : {Case{"", true}, Case{"12", true}, Case{" 3.5 MM ", true}, Case{"2px", true},
                 Case{"4em", false}, Case{"10%", false}, Case{"1 vh", false}, Case{"auto", true}}) {
    EXPECT_EQ(svgLengthUnitRead(c.text), c.read) << c.text;
  }
}

TEST(SvgLeftOut, SwitchConditions) {
  struct Case {
    const char* attributes;
    bool holds;
  };
  const Case cases[] = {
      {"", true},
      {R"(systemLanguage="en")", true},
      {R"(systemLanguage="EN-gb")", true},
      {R"(systemLanguage="fr, en-AU")", true},
      {R"(systemLanguage="english")", false},
      {R"(systemLanguage="")", false},
      {R"(requiredExtensions="http://example.org/x")", false},
      {R"(requiredExtensions="")", false},
      {R"(requiredFeatures="http://www.w3.org/TR/SVG11/feature#Shape )"
       R"(http://www.w3.org/TR/SVG11/feature#Gradient")",
       true},
      {R"(requiredFeatures="http://www.w3.org/TR/SVG11/feature#Animation")", false},
      {R"(requiredFeatures="")", false},
  };
  for (const Case& c : cases) {
    XmlDocument doc = parseXml(std::string("<rect ") + c.attributes + "/>", "svg");
    EXPECT_EQ(svgConditionsHold(doc.root()), c.holds) << c.attributes;
  }
  // No alternative applies: nothing is imported and each is counted.
  VectorImport none =
      importSvg(R"(<svg><switch><rect width="5" height="5" systemLanguage="de"/>)"
                R"(<rect width="5" height="5" requiredExtensions="x"/></switch></svg>)");
  EXPECT_TRUE(none.shapes.empty());
  EXPECT_EQ(none.leftOut[loSwitchAlternative], 2);
}

}  // namespace
}  // namespace torlen
