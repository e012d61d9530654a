// The renderer's own rules, case by case: sizes and viewports, the cascade, what is drawn and
// what is not, fills, strokes, dashes and text, and documents that try to make it misbehave.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "base/xml.h"
#include "fonts/ttf/ttf.h"
#include "vectorio/svgrender/svg_render_fixture.h"
#include "vectorio/svgrender/svgrender.h"
#include "vectorio/svgrender/svgrender_steps.h"

namespace torlen {
namespace {

using test::svgRenderAlpha;
using test::svgRenderBody;
using test::svgRenderDejaVu;
using test::svgRenderInked;
using test::svgRenderPixel;

// svgSize returns unscaled, possibly fractional sizes, and 0 x 0 for text that is not XML. The
// name of the root element does not matter.
TEST(SvgRender, IntrinsicSizes) {
  struct Case {
    const char* text;
    double width, height;
  };
  // A missing side follows from the viewBox ratio: height 100 with a box of 40 x 20 gives 100 * 40
  // / 20 = 200. A width in percent counts as missing. Negative sides become 0, and a viewBox
  // without four numbers is ignored.
  const Case cases[] = {
      {"<svg width='200' height='100'/>", 200, 100},
      {"<svg width='50%' viewBox='0 0 40 20'/>", 40, 20},
      {"<svg height='100' viewBox='0 0 40 20'/>", 200, 100},
      {"<svg width='10mm' height='5'/>", 37.795275590551185, 5},
      {"<svg width='80' viewBox='0 0 40 20'/>", 80, 40},
      {"<svg width='-5' height='7'/>", 0, 7},
      {"<svg viewBox='0 0 -4 20'/>", 0, 20},
      {"<svg viewBox='0 0 40'/>", 0, 0},
      {"<svg/>", 0, 0},
      {"<any width='3' height='4'/>", 3, 4},
      {"not xml at all", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    const SvgSize size = svgSize(c.text);
    EXPECT_EQ(size.width, c.width) << c.text;
    EXPECT_EQ(size.height, c.height) << c.text;
  }
  // The canvas needs whole pixels, so 37.795 becomes 38.
  EXPECT_EQ(renderSvgImage("<svg width='10mm' height='5'/>", {}, 1)->width, 38);
}

TEST(SvgRender, ViewBoxIsStretchedOverTheCanvas) {
  // x by 2, y by 4: the 10 x 10 square covers 20 .. 40 and 40 .. 80.
  const ImagePtr image = renderSvgImage(
      "<svg width='200' height='200' viewBox='0 0 100 50'><rect x='10' y='10' width='10' "
      "height='10'/></svg>",
      {}, 1);
  ASSERT_EQ(image->width, 200);
  // The probes sit on both sides of every edge: columns 20 and 39 are inside, 19 and 40 outside,
  // and likewise for the rows. The ink count then rules out stray pixels elsewhere.
  EXPECT_EQ(svgRenderAlpha(*image, 20, 40), 255);
  EXPECT_EQ(svgRenderAlpha(*image, 39, 79), 255);
  EXPECT_EQ(svgRenderAlpha(*image, 19, 60), 0);
  EXPECT_EQ(svgRenderAlpha(*image, 40, 60), 0);
  EXPECT_EQ(svgRenderAlpha(*image, 30, 39), 0);
  EXPECT_EQ(svgRenderAlpha(*image, 30, 80), 0);
  EXPECT_EQ(svgRenderInked(*image), 20 * 40);
}

TEST(SvgRender, PaintAndOpacityCascade) {
  struct Case {
    const char* body;
    std::array<int, 4> pixel;  // at (5, 5)
  };
  const char* square = "x='0' y='0' width='10' height='10'";
  const std::string s(square);
  // Opacities multiply down the tree: 0.5 * 0.5 * 255 = 63.75, stored as 64. An empty or inherited
  // fill keeps the parent's red, an unknown colour is black, and the style attribute beats the
  // plain one. Colours are stored without being multiplied by alpha, so half-opaque lime keeps its
  // green of 255. An opacity that is no number has no effect here.
  const std::vector<std::pair<std::string, std::array<int, 4>>> cases = {
      {"<g opacity='0.5'><rect " + s + " opacity='0.5'/></g>", {0, 0, 0, 64}},
      {"<rect " + s + " fill='CurrentColor'/>", {0, 0, 0, 255}},
      {"<rect " + s + " fill='transparent'/>", {0, 0, 0, 0}},
      {"<g fill='red'><rect " + s + " fill=''/></g>", {255, 0, 0, 255}},
      {"<g fill='red'><rect " + s + " fill='inherit'/></g>", {255, 0, 0, 255}},
      {"<g fill='red'><rect " + s + " style='fill:  inherit'/></g>", {255, 0, 0, 255}},
      {"<rect " + s + " fill='notacolour'/>", {0, 0, 0, 255}},
      {"<rect " + s + " fill='red' style='fill:#0000ff'/>", {0, 0, 255, 255}},
      {"<rect " + s + " fill='\xC2\xA0 blue \xE3\x80\x80'/>", {0, 0, 255, 255}},
      {"<rect " + s + " fill='lime' fill-opacity='0.5'/>", {0, 255, 0, 128}},
      {"<rect " + s + " fill='lime' fill-opacity='inherit' opacity='x'/>", {0, 255, 0, 255}},
      {"<rect " + s + " fill-opacity='0'/>", {0, 0, 0, 0}},
      {"<rect " + s + " fill='red'/><rect " + s + " fill='blue' opacity='0.5'/>",
       {128, 0, 128, 255}},
  };
  for (const auto& [body, pixel] : cases) {
    const ImagePtr image = svgRenderBody(body, 20, 20);
    EXPECT_EQ(svgRenderPixel(*image, 5, 5), pixel) << body;
  }
}

TEST(SvgRender, StyleCascadeValues) {
  const XmlDocument doc = parseXml(
      "<svg><g font-weight='bold' stroke-dasharray='1 2 3' font-size='12pt' "
      "stroke-width='2mm'><text id='a' font-weight='inherit'/><text id='b' font-weight='600' "
      "stroke-dasharray='inherit' font-style='Oblique' text-anchor='MIDDLE'/></g></svg>",
      "test");
  const XmlNode g = doc.root().first_child();
  // Styles are computed from the top down: each call takes the finished style of the parent, and
  // the outermost starts from the defaults.
  const SvgStyle group = computeSvgStyle(g, defaultSvgStyle());
  EXPECT_TRUE(group.bold);
  EXPECT_EQ(svgDashList(group).size(), 6u);  // 1 2 3 repeated once
  // Units are dropped for font size and stroke width: 12pt is 12 and 2mm is 2. The width and
  // height of the root do convert theirs.
  EXPECT_EQ(group.fontSize, 12);
  EXPECT_EQ(group.strokeWidth, 2);
  const SvgStyle a = computeSvgStyle(g.first_child(), group);
  // The word inherit is not resolved for font-weight: the result is not bold even under a bold
  // parent.
  EXPECT_FALSE(a.bold);
  // Sharing keeps inheritance cheap when many elements stand under one long list.
  EXPECT_EQ(a.dashArray, group.dashArray);  // the same list, not a copy
  const SvgStyle b = computeSvgStyle(g.last_child(), group);
  // A numeric weight of 600 counts as bold, and the keywords for style and anchor are matched in
  // any case.
  EXPECT_TRUE(b.bold);
  EXPECT_TRUE(b.italic);
  // For stroke-dasharray, inherit gives an empty list and so a solid line, not the parent's
  // dashes.
  EXPECT_TRUE(svgDashList(b).empty());
  EXPECT_EQ(b.textAnchor, "middle");
}

TEST(SvgRender, WhatIsDrawnAndWhatIsNot) {
  const std::string rect = "<rect x='2' y='2' width='6' height='6'/>";
  struct Case {
    std::string body;
    bool drawn;
  };
  // Definitions and titles are skipped with all they contain, by local name, so a prefix makes no
  // difference. A use element draws nothing. Unknown elements are treated like groups, every child
  // of a switch is drawn, and visibility is ignored. The nested svg shows its rect although x='30'
  // would move it off the 10 px canvas, so its x has no effect.
  const std::vector<Case> cases = {
      {"<defs>" + rect + "</defs>", false},
      {"<clipPath>" + rect + "</clipPath>", false},
      {"<linearGradient>" + rect + "</linearGradient>", false},
      {"<symbol id='s'>" + rect + "</symbol><use href='#s'/>", false},
      {"<svg:title xmlns:svg='http://www.w3.org/2000/svg'>" + rect + "</svg:title>", false},
      {"<unknown><a>" + rect + "</a></unknown>", true},
      {"<g display='none'>" + rect + "</g>", false},
      {"<g style='display: NONE'>" + rect + "</g>", false},
      {"<g visibility='hidden'>" + rect + "</g>", true},
      {"<switch><g/>" + rect + "</switch>", true},
      {"<svg x='30' width='1' viewBox='0 0 1 1'>" + rect + "</svg>", true},
      {"<line x1='1' y1='1' x2='9' y2='9' fill='black'/>", false},
      {"<rect width='0' height='5'/>", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(svgRenderInked(*svgRenderBody(c.body, 10, 10)) > 0, c.drawn) << c.body;
  }
}

TEST(SvgRender, DepthSixtyFourIsDrawnSixtyFiveIsNot) {
  // The root is at depth 0 and the groups follow from 1, so the rect inside 63 groups is at depth
  // 64 and still drawn; one more group puts it at 65.
  for (int groups : {63, 64}) {
    std::string body;
    for (int i = 0; i < groups; ++i) body += "<g>";
    body += "<rect width='5' height='5'/>";
    for (int i = 0; i < groups; ++i) body += "</g>";
    EXPECT_EQ(svgRenderInked(*svgRenderBody(body, 10, 10)) > 0, groups == 63) << groups;
  }
}

TEST(SvgRender, CanvasLimit) {
  SvgCanvas canvas;
  EXPECT_TRUE(renderSvg("<svg width='4000' height='4000'/>", {}, 1, canvas));
  EXPECT_EQ(canvas.width, 4000);
  EXPECT_EQ(canvas.pixels.size(), std::size_t{4000} * 4000 * 4);
  // The same canvas is passed again on purpose: a refused call must clear the size and the pixels
  // left by the call before.
  EXPECT_FALSE(renderSvg("<svg width='4000' height='4000'/>", {}, 1.0001, canvas));
  EXPECT_EQ(canvas.width, 0);
  EXPECT_TRUE(canvas.pixels.empty());
  // The image form reports a refusal as a 0 x 0 image, so callers have to look at its size.
  const ImagePtr refused = renderSvgImage("<svg width='4000' height='4000'/>", {}, 1.0001);
  EXPECT_EQ(refused->width, 0);
  EXPECT_EQ(refused->height, 0);
  // An empty side keeps the other: a transparent image of the computed size.
  const ImagePtr flat = renderSvgImage("<svg width='30' height='0'/>", {}, 1);
  EXPECT_EQ(flat->width, 30);
  EXPECT_EQ(flat->height, 0);
  // A negative scale gives an empty image as well.
  EXPECT_EQ(renderSvgImage("<svg width='30' height='10'/>", {}, -1)->width, 0);
}

TEST(SvgRender, SizesThatDoNotConvert) {
  struct Case {
    const char* text;
    double scale;
  };
  // A side, the scale or their product is infinite, NaN or far above any pixel count: 1e200 *
  // 1e-190 is still 1e10 px. In the second case the empty side does not help, because the other
  // side must be a usable size too.
  const Case cases[] = {
      {"<svg width='1e300' height='1e300'><rect width='5' height='5'/></svg>", 1},
      {"<svg width='1e300' height='0'/>", 1},
      {"<svg width='1e999' height='10'/>", 1},
      {"<svg width='10' height='10'/>", std::nan("")},
      {"<svg width='10' height='10'/>", 1e300},
      {"<svg width='1e200' height='1e200'/>", 1e-190},
      {"<svg viewBox='0 0 1e308 1e308' width='1e308'/>", 1e10},
  };
  for (const Case& c : cases) {
    SvgCanvas canvas;
    // The false return matters by itself, since an image with an empty side has no pixels either.
    EXPECT_FALSE(renderSvg(c.text, {}, c.scale, canvas)) << c.text;
    EXPECT_TRUE(canvas.pixels.empty());
    const ImagePtr image = renderSvgImage(c.text, {}, c.scale);
    EXPECT_TRUE(image->pixels.empty()) << c.text;
  }
}

TEST(SvgRender, FillsUnderTheNonZeroRule) {
  // A self-crossing star has its centre filled.
  const ImagePtr star = svgRenderBody("<polygon points='20,2 31,36 2,14 38,14 9,36'/>");
  // The outline winds twice around the centre, so the even-odd rule would leave a hole there.
  EXPECT_EQ(svgRenderAlpha(*star, 20, 20), 255);
  // Two circles of opposite direction in one path make a ring.
  const ImagePtr ring = svgRenderBody(
      "<path d='M5,20 a15,15 0 1,0 30,0 a15,15 0 1,0 -30,0 Z M12,20 a8,8 0 1,1 16,0 a8,8 0 "
      "1,1 -16,0 Z'/>");
  // The outer circle adds one turn and the inner one takes it away, which leaves 0 at the centre.
  // The next probe lies between the radii 8 and 15, where only the outer circle counts.
  EXPECT_EQ(svgRenderAlpha(*ring, 20, 20), 0);
  EXPECT_EQ(svgRenderAlpha(*ring, 20, 8), 255);
  // Two in the same direction count once: the overlap is no darker at opacity 0.5.
  const ImagePtr twice = svgRenderBody(
      "<path fill-opacity='0.5' d='M2,20 a10,10 0 1,0 20,0 a10,10 0 1,0 -20,0 Z M14,20 "
      "a10,10 0 1,0 20,0 a10,10 0 1,0 -20,0 Z'/>");
  // x = 18 lies in both circles, which span 2 .. 22 and 14 .. 34. Painting them one after the
  // other would give 0.75 * 255, about 191, instead of 128.
  EXPECT_EQ(svgRenderAlpha(*twice, 18, 20), 128);
  EXPECT_EQ(svgRenderAlpha(*twice, 6, 20), 128);
  // A polyline is filled as if closed; a shape partly outside paints its inside part.
  const ImagePtr open = svgRenderBody("<polyline points='5,5 35,5 35,35'/>");
  EXPECT_EQ(svgRenderAlpha(*open, 30, 10), 255);
  const ImagePtr outside = svgRenderBody("<rect x='-10' y='-5' width='20' height='60'/>");
  EXPECT_EQ(svgRenderAlpha(*outside, 9, 39), 255);
  EXPECT_EQ(svgRenderAlpha(*outside, 10, 0), 0);
  // Only columns 0 .. 9 of the rect are on the canvas, over all 40 rows.
  EXPECT_EQ(svgRenderInked(*outside), 10 * 40);
}

TEST(SvgRender, JoinsAndCaps) {
  const std::string corner = "<polyline points='5,5 30,5 30,30' fill='none' stroke='black' ";
  // The outer corner pixel of a right-angle turn: full for a miter, partly covered by a round
  // join, empty for a bevel that adds nothing.
  const int miter2 = svgRenderAlpha(*svgRenderBody(corner + "stroke-width='2'/>"), 30, 4);
  // The bounds exclude both a full corner and an empty one. A quarter disc of radius 1 covers pi /
  // 4 of the pixel, an alpha of about 200.
  EXPECT_GT(miter2, 100);
  EXPECT_LT(miter2, 230);
  EXPECT_EQ(
      svgRenderAlpha(*svgRenderBody(corner + "stroke-width='2' stroke-linejoin='bevel'/>"), 30, 4),
      0);
  // At width 3 the bevel runs from (30, 3.5) to (31.5, 5) and cuts just an eighth off this pixel,
  // which leaves about 223.
  EXPECT_GT(
      svgRenderAlpha(*svgRenderBody(corner + "stroke-width='3' stroke-linejoin='bevel'/>"), 30, 4),
      200);

  const std::string line = "<line x1='10' y1='20' x2='30' y2='20' stroke='black' stroke-width='4' ";
  const ImagePtr butt = svgRenderBody(line + "/>");
  const ImagePtr square = svgRenderBody(line + "stroke-linecap='square'/>");
  const ImagePtr round = svgRenderBody(line + "stroke-linecap='round'/>");
  // The stroke covers rows 18 .. 21. A butt cap ends at x = 10 exactly, while a square cap reaches
  // half the width further, to 8 on the left and through column 31 on the right. The round cap
  // nearly fills the pixel by the axis and barely touches the one at its corner.
  EXPECT_EQ(svgRenderAlpha(*butt, 9, 19), 0);
  EXPECT_EQ(svgRenderAlpha(*butt, 10, 19), 255);
  EXPECT_EQ(svgRenderAlpha(*square, 8, 18), 255);
  EXPECT_EQ(svgRenderAlpha(*square, 31, 21), 255);
  EXPECT_EQ(svgRenderAlpha(*square, 7, 19), 0);
  EXPECT_GT(svgRenderAlpha(*round, 9, 19), 128);
  EXPECT_LT(svgRenderAlpha(*round, 8, 18), 128);
  // The length of 20 plus two caps of 2, times the width of 4.
  EXPECT_EQ(svgRenderInked(*square), 24 * 4);

  // A closed shape has no caps; each dash of a dashed one has.
  const std::string rect =
      "<rect x='10' y='10' width='20' height='20' fill='none' stroke='black' stroke-width='4' "
      "stroke-linecap='square' ";
  EXPECT_LT(svgRenderAlpha(*svgRenderBody(rect + "/>"), 8, 8), 200);
  // The pattern of 6 + 14 equals one side of 20, so a dash starts at each corner. Its square cap
  // reaches 2 px back and fills the corner pixel that the undashed outline covers only in part.
  EXPECT_EQ(svgRenderAlpha(*svgRenderBody(rect + "stroke-dasharray='6 14'/>"), 8, 8), 255);
}

TEST(SvgRender, Dashes) {
  const std::string line =
      "<line x1='0' y1='5' x2='40' y2='5' stroke='black' stroke-width='2' stroke-dasharray=";
  // Draws the line with the given dash list, quotes included, and returns the alpha at each x in
  // row 4, which the stroke over rows 4 and 5 covers fully.
  auto alphas = [&](const std::string& dashes, std::initializer_list<int> xs) {
    const ImagePtr image = svgRenderBody(line + dashes + "/>", 40, 10);
    std::vector<int> out;
    for (int x : xs) out.push_back(svgRenderAlpha(*image, x, 4));
    return out;
  };
  // A single entry serves as both dash and gap: on for 0 .. 5, off for 5 .. 10, and so on.
  EXPECT_EQ(alphas("'5'", {2, 7, 12, 17}), (std::vector<int>{255, 0, 255, 0}));
  EXPECT_EQ(alphas("'inherit'", {2, 7, 12, 17}), (std::vector<int>{255, 255, 255, 255}));
  // A pattern that adds up to 0 could never advance along the line, so it counts as no pattern.
  EXPECT_EQ(alphas("'0 0'", {2, 7, 12, 17}), (std::vector<int>{255, 255, 255, 255}));
  // SVG takes a negative entry as an error that leaves the line solid.
  EXPECT_EQ(alphas("'-1 1.0000001'", {2, 7, 12, 17}), (std::vector<int>{255, 255, 255, 255}));
  EXPECT_EQ(alphas("'5 -5'", {2, 7, 12, 17}), (std::vector<int>{255, 255, 255, 255}));
  // A pattern far finer than a pixel looks like a solid line of its drawn share.
  EXPECT_EQ(alphas("'1e-6 3e-6'", {2, 7, 12, 17}), (std::vector<int>{64, 64, 64, 64}));
  // Zero dashes with round caps are dots 10 apart (the walk ends before a dash that would
  // start at the very end).
  const ImagePtr dots = svgRenderBody(
      "<line x1='5' y1='20' x2='35' y2='20' stroke='black' stroke-width='4' "
      "stroke-linecap='round' stroke-dasharray='0 10'/>");
  for (int x : {5, 15, 25}) EXPECT_GT(svgRenderAlpha(*dots, x, 20), 200) << x;
  for (int x : {10, 20, 30}) EXPECT_EQ(svgRenderAlpha(*dots, x, 20), 0) << x;
  // No stroke at a width of 0 or a stroke opacity of 0.
  EXPECT_EQ(svgRenderInked(*svgRenderBody(
                "<line x1='0' y1='5' x2='40' y2='5' stroke='black' stroke-width='0'/>")),
            0);
  EXPECT_EQ(svgRenderInked(*svgRenderBody(
                "<line x1='0' y1='5' x2='40' y2='5' stroke='black' stroke-opacity='0'/>")),
            0);
}

TEST(SvgRender, StrokesUnderAStretchingTransform) {
  // scale(4, 1): the mean scale is 2, so strokes are 2 px wide every way and dashes 2 x long.
  const ImagePtr across = svgRenderBody(
      "<g transform='scale(4,1)'><line x1='1' y1='20' x2='9' y2='20' stroke='black' "
      "stroke-dasharray='2'/></g>");
  // The mean is the square root of 4 * 1. A dash of 2 becomes 4 px: drawn over 4 .. 8, blank over
  // 8 .. 12, drawn again from 12. Hence ink at 6 and 14 but not at 10.
  EXPECT_EQ(svgRenderAlpha(*across, 6, 19), 255);
  EXPECT_EQ(svgRenderAlpha(*across, 6, 20), 255);
  EXPECT_EQ(svgRenderAlpha(*across, 6, 21), 0);
  EXPECT_EQ(svgRenderAlpha(*across, 10, 19), 0);
  EXPECT_EQ(svgRenderAlpha(*across, 14, 19), 255);
  const ImagePtr down = svgRenderBody(
      "<g transform='scale(4,1)'><line x1='5' y1='5' x2='5' y2='35' stroke='black'/></g>");
  EXPECT_EQ(svgRenderAlpha(*down, 19, 20), 255);
  EXPECT_EQ(svgRenderAlpha(*down, 20, 20), 255);
  EXPECT_EQ(svgRenderAlpha(*down, 18, 20), 0);
  EXPECT_EQ(svgRenderAlpha(*down, 21, 20), 0);
}

// The pixels of a text picture.
Bytes svgRenderTextPixels(const std::string& text, const SvgFonts& fonts = svgRenderDejaVu()) {
  // The canvas size is fixed so that the pixel bytes of any two texts can be compared directly.
  return renderSvgImage("<svg width='60' height='40'>" + text + "</svg>", fonts, 1)->pixels;
}

TEST(SvgRender, TextRules) {
  const Bytes hi = svgRenderTextPixels("<text x='5' y='30'>Hi</text>");
  // The reference must show something, or every comparison with it below could pass on blank
  // pictures.
  ASSERT_NE(hi, Bytes(hi.size(), 0));
  EXPECT_EQ(svgRenderTextPixels("<text x='5' y='30'>   </text>"), Bytes(hi.size(), 0));
  EXPECT_EQ(svgRenderTextPixels("<text x='5' y='30'> \n Hi\t </text>"), hi);
  // Only the first number of an x list is used; the letters are not placed one by one.
  EXPECT_EQ(svgRenderTextPixels("<text x='5 20 30' y='30'>Hi</text>"), hi);
  // Offsets are added to the position: 2 + 3 = 5 and 20 + 10 = 30.
  EXPECT_EQ(svgRenderTextPixels("<text x='2' dx='3' y='20' dy='10'>Hi</text>"), hi);
  EXPECT_EQ(svgRenderTextPixels("<text x='5' transform='translate(0 30)'>Hi</text>"), hi);
  // A tspan gives only its text: its own x and fill have no effect.
  EXPECT_EQ(svgRenderTextPixels("<text x='5' y='30'>H<tspan x='40' fill='red'>i</tspan></text>"),
            hi);
  EXPECT_EQ(svgRenderTextPixels("<text x='5' y='30'><![CDATA[Hi]]></text>"), hi);
  // Text is filled and never outlined, so a stroke without a fill leaves it invisible.
  EXPECT_EQ(svgRenderTextPixels("<text x='5' y='30' fill='none' stroke='black'>Hi</text>"),
            Bytes(hi.size(), 0));
  EXPECT_EQ(svgRenderTextPixels("<text x='5' y='30' fill-opacity='0'>Hi</text>"),
            Bytes(hi.size(), 0));

  // Fonts: bold without a bold face is the regular one, bold italic with only an italic the
  // italic; no font draws nothing.
  SvgFonts regularOnly{svgRenderDejaVu().regular, nullptr, nullptr, nullptr};
  EXPECT_EQ(svgRenderTextPixels("<text x='5' y='30' font-weight='bold'>Hi</text>", regularOnly),
            hi);
  SvgFonts italicOnly{svgRenderDejaVu().regular, nullptr, svgRenderDejaVu().italic, nullptr};
  EXPECT_EQ(svgRenderTextPixels(
                "<text x='5' y='30' font-weight='bold' font-style='italic'>Hi</text>", italicOnly),
            svgRenderTextPixels("<text x='5' y='30' font-style='italic'>Hi</text>"));
  EXPECT_EQ(svgRenderTextPixels("<text x='5' y='30'>Hi</text>", {}), Bytes(hi.size(), 0));
  // With a bold face present the picture does change, so the match with regularOnly above comes
  // from the fallback.
  EXPECT_NE(svgRenderTextPixels("<text x='5' y='30' font-weight='bold'>Hi</text>"), hi);

  Font& font = *svgRenderDejaVu().regular;
  // The factor below is 16 / 2048 = 0.0078125 and holds only for this number of units per em.
  ASSERT_EQ(font.unitsPerEm, 2048);
  EXPECT_EQ(svgTextWidth(font, "H", 16), glyphAdvance(font, glyphIndex(font, 'H')) * 0.0078125);
}

TEST(SvgRender, FontChoice) {
  const SvgFonts& all = svgRenderDejaVu();
  EXPECT_EQ(pickSvgFont(all, true, true), all.boldItalic);
  EXPECT_EQ(pickSvgFont(all, true, false), all.bold);
  EXPECT_EQ(pickSvgFont(all, false, true), all.italic);
  EXPECT_EQ(pickSvgFont(all, false, false), all.regular);
  const SvgFonts bold{nullptr, all.bold, nullptr, nullptr};
  // Without the combined face or an italic, bold italic falls back to bold. Italic alone never
  // falls back to bold: with no regular face either, the result is null, which callers must
  // expect.
  EXPECT_EQ(pickSvgFont(bold, true, true), all.bold);
  EXPECT_EQ(pickSvgFont(bold, false, true), nullptr);
  // Works on a copy, because the shared set is loaded once and used by the other tests of the
  // program.
  SvgFonts copy = all;
  destroySvgFonts(copy);
  EXPECT_EQ(copy.regular, nullptr);
  EXPECT_EQ(copy.boldItalic, nullptr);
}

}  // namespace
}  // namespace torlen
