// Documents made to exhaust the renderer: each must end quickly with bounded memory and draw
// what the rules say, under the address and undefined-behaviour sanitizers.
#include <gtest/gtest.h>

#include <string>

#include "vectorio/svgrender/svg_render_fixture.h"
#include "vectorio/svgrender/svgrender.h"

namespace torlen {
namespace {

using test::svgRenderAlpha;
using test::svgRenderBody;
using test::svgRenderDejaVu;
using test::svgRenderInked;

// Scaled or parsed, these coordinates leave the range of integers or become infinite or NaN. The
// loop asks only for an image of the right width; the probes after it check what was drawn.
TEST(SvgRenderHostile, CoordinatesThatDoNotConvert) {
  // Entries 3, 6 and 11 are used by index below, so a new body belongs at the end.
  const char* bodies[] = {
      "<g transform='scale(1e300)'><rect width='1' height='1' stroke='red'/><circle r='2' "
      "stroke='blue' stroke-dasharray='1 2'/><path d='M0 0 C 1 2 3 4 5 6 Q 7 8 9 1 A 3 4 5 1 1 "
      "2 2' stroke='black' stroke-linecap='round'/></g>",
      "<g transform='scale(1e300) scale(1e300)'><rect width='1' height='1'/></g>",
      "<g transform='scale(1e300, 1e-300)'><line x2='1' y2='0' stroke='black' "
      "stroke-dasharray='1'/></g>",
      "<g transform='scale(1e-300)'><rect width='1e300' height='1e300' stroke='black'/></g>",
      "<rect width='1e999' height='5' stroke-width='1e999' stroke='black'/>",
      "<rect x='-1e308' width='1e308' height='1e308' stroke='black' stroke-dasharray='3'/>",
      "<circle r='1e200' cx='20' cy='20' fill='none' stroke='black' stroke-dasharray='5 5'/>",
      "<polyline points='0 0 1e999 5 10 10 nan 3' stroke='black'/>",
      "<rect width='10' height='10' opacity='1e999' fill-opacity='1e999'/>",
      "<text font-size='1e300' y='20'>Hello</text>",
      "<text x='1e308' y='20' text-anchor='end'>Hello</text>",
      "<rect x='-1e300' y='-1e300' width='1e301' height='1e301' stroke='black' "
      "stroke-dasharray='4 4'/>",
  };
  for (const char* body : bodies) {
    const ImagePtr image = svgRenderBody(body);
    ASSERT_EQ(image->width, 40) << body;
  }
  // Inside the huge circle's stroke nothing is drawn; the canvas lies within the ring's hole.
  EXPECT_EQ(svgRenderInked(*svgRenderBody(bodies[6])), 0);
  // A square far wider than the canvas still covers it.
  EXPECT_EQ(svgRenderAlpha(*svgRenderBody(bodies[11]), 20, 20), 255);
  // The scale of 1e-300 and the side of 1e300 cancel out to a square of 1 x 1, which covers the
  // first pixel.
  EXPECT_EQ(svgRenderAlpha(*svgRenderBody(bodies[3]), 0, 0), 255);
}

// Walked dash by dash, "0 1e-9" would take about 4e12 steps along an edge of 4000 px. Each pattern
// must finish and still leave some ink.
TEST(SvgRenderHostile, DashPatternsThatWouldNeverEnd) {
  const char* patterns[] = {"-1 1.0000001", "1e-7 1e-7 1e-7 1e-7 1e-7 1e-7 1e-7 1e-7 1e-7 2e-7",
                            "1e-300",       "0 1e-9",
                            "1e308 1e308",  "nan",
                            "1e999 1"};
  for (const char* pattern : patterns) {
    const std::string body =
        "<path d='M0 2 H4000 V3 H0 Z' stroke='black' stroke-width='1' stroke-linecap='round' "
        "stroke-dasharray='" +
        std::string(pattern) + "'/>";
    const ImagePtr image = svgRenderBody(body, 4000, 4);
    ASSERT_EQ(image->width, 4000) << pattern;
    EXPECT_GT(svgRenderInked(*image), 0) << pattern;
  }
}

// One list of 100000 entries is inherited by 100000 paths. Copying or summing it for each path
// would touch 1e10 entries.
TEST(SvgRenderHostile, ManyElementsUnderALongDashList) {
  std::string dashes;
  for (int i = 0; i < 100000; ++i) dashes += i % 2 ? "1 " : "2 ";
  std::string text =
      "<svg width='40' height='40' stroke='black' stroke-dasharray='" + dashes + "'>";
  for (int i = 0; i < 100000; ++i) text += "<path d='M1 1h2'/>";
  text += "</svg>";
  const ImagePtr image = renderSvgImage(text, {}, 1);
  // The list begins with a dash of 2, as long as the path itself, so the path is drawn whole and
  // pixel (1, 1) has ink.
  EXPECT_GT(svgRenderAlpha(*image, 1, 1), 0);
}

TEST(SvgRenderHostile, DeepNestingIsDrawnToDepthSixtyFour) {
  std::string text = "<svg width='40' height='200'>";
  // Each group puts a rect on a row of its own before the next group opens, so the inked rows show
  // how deep the drawing went.
  for (int i = 0; i < 10000; ++i) {
    text += "<g><rect x='0' y='" + std::to_string(i) + "' width='1' height='1'/>";
  }
  for (int i = 0; i < 10000; ++i) text += "</g>";
  text += "</svg>";
  // The rect inside group i lies at depth i + 2: rows 0 .. 62 are drawn.
  const ImagePtr image = renderSvgImage(text, {}, 1);
  EXPECT_EQ(svgRenderAlpha(*image, 0, 62), 255);
  EXPECT_EQ(svgRenderAlpha(*image, 0, 63), 0);
  // One pixel for each of the 63 rows, and none from deeper groups, though the canvas has room for
  // rows up to 199.
  EXPECT_EQ(svgRenderInked(*image), 63);
}

TEST(SvgRenderHostile, LongTexts) {
  const std::string million(1000000, 'H');
  // A huge, an ordinary, a tiny and a negative size. Only the width is checked, so the point is
  // that a million glyphs come to an end.
  for (const char* size : {"1e300", "16", "0.001", "-16"}) {
    const std::string text = "<svg width='40' height='40'><text y='20' font-size='" +
                             std::string(size) + "'>" + million + "</text></svg>";
    EXPECT_EQ(renderSvgImage(text, svgRenderDejaVu(), 1)->width, 40) << size;
  }
  // Spans nested far deeper than the elements that are drawn still give their text.
  std::string deep = "<svg width='40' height='40'><text y='20'>";
  // Gathering text is not bound by the depth limit of 64 that holds for drawn elements, and it
  // must cope with 100000 levels.
  for (int i = 0; i < 100000; ++i) deep += "<tspan>";
  deep += "H";
  for (int i = 0; i < 100000; ++i) deep += "</tspan>";
  deep += "</text></svg>";
  EXPECT_GT(svgRenderInked(*renderSvgImage(deep, svgRenderDejaVu(), 1)), 0);
}

TEST(SvgRenderHostile, EntityPayloadsAreNotExpanded) {
  std::string doctype = "<!DOCTYPE svg [<!ENTITY a0 'HHHHHHHHHH'>";
  // Each entity names the one before it ten times. a0 has 10 letters, so a9 would expand to 1e10.
  for (int i = 1; i < 10; ++i) {
    std::string refs;
    for (int k = 0; k < 10; ++k) refs += "&a" + std::to_string(i - 1) + ";";
    doctype += "<!ENTITY a" + std::to_string(i) + " '" + refs + "'>";
  }
  doctype += "<!ENTITY ext SYSTEM 'file:///etc/passwd'>]>";
  const std::string text = "<?xml version='1.0'?>" + doctype +
                           "<svg width='40' height='40'><text y='20'>&a9;&ext;</text>"
                           "<rect width='5' height='5' fill='&a9;'/></svg>";
  const ImagePtr image = renderSvgImage(text, svgRenderDejaVu(), 1);
  // The document is still rendered at its own size instead of being refused for its entities.
  EXPECT_EQ(image->width, 40);
}

}  // namespace
}  // namespace torlen
