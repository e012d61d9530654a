/*
 * Checks how the comments at the head of a G-code program are turned into a stock. The first tests
 * take the steps apart: splitting a line into comments, finding numbers and units in them, and
 * judging where Z zero lies. The last one passes such a result, or an empty one, to
 * fitStockToGcode with the box of the cuts, and checks that header values win and that the box
 * fills in what the header leaves out.
 */
#include "post/readback/gcode_header.h"

#include <gtest/gtest.h>

#include <cmath>

namespace torlen {
namespace {

// The 200 is the number of lines examined, far more than the sample texts have.
std::vector<double> stockOf(const std::string& text, bool inches = false) {
  return readGcodeHeader(text, inches, 200).stock;
}

// The size check ends this helper early, so the loop cannot read past a shorter result. The
// tolerance absorbs rounding from the inch conversion.
void expectStock(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

TEST(GcodeHeader, CommentsOfALine) {
  using V = std::vector<std::string>;
  // Nested parentheses stay inside the outer comment, and one that is never closed gives nothing.
  EXPECT_EQ(commentsOfLine("G0 X1 ( a (b) c ) Y2 (d"), (V{"a (b) c"}));
  // After a semicolon the rest of the line is one comment, parentheses and further semicolons
  // included; inside parentheses a semicolon is plain text.
  EXPECT_EQ(commentsOfLine("(one)(two) ; three (x; y)  "), (V{"one", "two", "three (x; y)"}));
  EXPECT_EQ(commentsOfLine("(inside ; text) G1 ) X1"), (V{"inside ; text"}));
  EXPECT_EQ(commentsOfLine("G1 X1"), V{});
}

TEST(GcodeHeader, StockSizesOfTheCommentKinds) {
  // Sizes come out in millimetres, so 24 inches is expected as 609.6. In "24x16x0.75" only the 24
  // counts, because digits joined to a letter before them are no number, and a single number makes
  // no stock. That rule also keeps T1 out of the size. A negative X or Y rejects the stock, while
  // a negative Z only drops the thickness. Of two stock comments the first wins.
  struct Case {
    const char* text;
    bool inches;
    std::vector<double> stock;
  } cases[] = {
      {"(Material: 600 x 400 x 18 mm)", false, {600, 400, 18}},
      {"(Stock X=24 Y=16 Z=0.75 inch)", false, {609.6, 406.4, 19.05}},
      {"(stock 24x16x0.75 in)", false, {}},
      {"(Material size)\n(600, 400, 18)", false, {600, 400, 18}},
      {"(Material size)\n(Tool 6)\n(600, 400, 18)", false, {}},  // one number cancels
      {"(Material size)\n\r(600, 400)", true, {15240, 10160}},   // no units named: inches
      {"(blank 24 16 \")", false, {609.6, 406.4}},               // the inch mark
      {"; Workpiece X: 300 Y: 200 Z: 12", true, {300 * 25.4, 200 * 25.4, 12 * 25.4}},
      {"(Workpiece X: 300 Y: 200 Z: 12 mm)", true, {300, 200, 12}},
      {"(STOCK X 300 Y 200)", false, {300, 200}},  // spaced letters give plain numbers
      {"(stock x=100 y=-5)", false, {}},
      {"(stock X=100 Y=50 Z=-3)", false, {100, 50}},
      {"(stock 1.2.3 100 50)", false, {100, 50}},
      {"(T1 stock 500 300)(stock 10 10)", false, {500, 300}},
      {"G0 X1\n(stock 500 300 (inner 2))", false, {500, 300, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    expectStock(stockOf(c.text, c.inches), c.stock);
  }
  // Only the given number of lines is examined.
  EXPECT_TRUE(readGcodeHeader("G0 X0\n(stock 100 50)", false, 1).stock.empty());
  EXPECT_EQ(readGcodeHeader("G0 X0\r\n(stock 100 50)", false, 2).stock.size(), 2u);
}

TEST(GcodeHeader, CommentNumbersAndUnits) {
  // "-." starts no number, so "-.5" reads as .5.
  std::vector<CommentNumber> n = commentNumbers("X: 5 y=-2.5 600x400 T1 M6 -.5 .25 Z 3 3z4");
  // A letter is kept, in upper case, only when a colon or equals sign ties it to the number: "X:
  // 5" gives X but "Z 3" gives a blank. The 400 of "600x400", T1, M6 and the 4 of "3z4" are left
  // out.
  std::vector<std::pair<char, double>> want = {{'X', 5},    {'Y', -2.5}, {' ', 600}, {' ', 0.5},
                                               {' ', 0.25}, {' ', 3},    {' ', 3}};
  ASSERT_EQ(n.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(n[i].letter, want[i].first) << i;
    EXPECT_EQ(n[i].value, want[i].second) << i;
  }
  // A unit named in the comment overrides the program's own, which counts only when none is named.
  // "in" must be a whole word, so "inside" names no unit.
  struct Case {
    const char* comment;
    bool inches;
    double factor;
  } cases[] = {{"600 x 400 mm", true, 1},     {"(24,16)mm", true, 1},
               {"24 x 16 inch", false, 25.4}, {"24 x 16 in", false, 25.4},
               {"24 x 16 \"", false, 25.4},   {"24 x 16", true, 25.4},
               {"24 x 16", false, 1},         {"24 inside", false, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(commentUnitFactor(c.comment, c.inches), c.factor) << c.comment;
}

TEST(GcodeHeader, ZZeroKeywords) {
  // 0 means zero on top of the stock, 1 on the bed and -1 no verdict. "zeroing" is not taken for
  // the word zero.
  struct Case {
    const char* comment;
    int verdict;
  } cases[] = {{"Z zero: top of material", 0},
               {"Zero at the spoilboard", 1},
               {"Origin: bottom left", -1},
               {"Z zero on the bottom", 1},
               {"Z origin = stock surface", 0},
               {"Z0 is the machine bed", 1},
               {"Z datum table", 1},
               {"z-zero base", 1},
               {"Z zero at bottom, origin top", 0},  // from the last keyword on
               {"Z zero somewhere", -1},
               {"zeroing the top", -1}};
  for (const Case& c : cases) EXPECT_EQ(zZeroVerdict(c.comment), c.verdict) << c.comment;
  // The first comment with a verdict decides, and those without one are passed over.
  EXPECT_EQ(readGcodeHeader("(Z zero: top)\n(Zero at the bed)", false, 200).zZero, 0);
  EXPECT_EQ(readGcodeHeader("(nothing)\n(Zero at the bed)", false, 200).zZero, 1);
}

// The box's maxZ is fixed at 0; tests give the top of the cuts to fitStockToGcode as a separate
// argument.
Box3 box(double x0, double y0, double z0, double x1, double y1) {
  Box3 b;
  b.minX = x0, b.minY = y0, b.minZ = z0, b.maxX = x1, b.maxY = y1, b.maxZ = 0;
  return b;
}

TEST(GcodeHeader, FitsAStockAtEveryOrigin) {
  // The -1 says the header gave no Z zero, so it has to come from the cuts.
  GcodeHeaderInfo sized{{600, 400}, -1};
  FittedStock f = fitStockToGcode(sized, box(5, 5, -6, 595, 395), 0, false, 18);
  EXPECT_TRUE(f.ok && f.sizeFromHeader && !f.thicknessFromHeader && !f.zZeroFromHeader);
  EXPECT_EQ(f.origin, 0);
  EXPECT_EQ(f.overhang, 0);
  EXPECT_EQ(f.zZero, 0);
  EXPECT_EQ(f.thickness, 18);
  // Cuts 20 deep do not fit the default thickness of 18, so the thickness grows to 20.
  EXPECT_EQ(fitStockToGcode(sized, box(5, 5, -20, 595, 395), 0, false, 18).thickness, 20);
  // A header size placed at each origin; the cuts fill it less 5 mm all round.
  struct Case {
    double x0, y0, x1, y1;
    std::uint8_t origin;
  } corners[] = {{5, 5, 595, 395, 0},
                 {-595, 5, -5, 395, 1},
                 {-595, -395, -5, -5, 2},
                 {5, -395, 595, -5, 3},
                 {-295, -195, 295, 195, 4}};
  // Origins 0 to 3 put zero at low X and low Y, high X and low Y, both high, and low X and high Y;
  // 4 is the centre.
  for (const Case& c : corners) {
    FittedStock h = fitStockToGcode(sized, box(c.x0, c.y0, -1, c.x1, c.y1), 0, true, 10);
    EXPECT_EQ(h.origin, c.origin) << int(c.origin);
    EXPECT_EQ(h.overhang, 0);
    EXPECT_TRUE(h.inches);
    FittedStock g = fitStockToGcode({}, box(c.x0, c.y0, -1, c.x1, c.y1), 0, false, 10);
    EXPECT_EQ(g.origin, c.origin) << int(c.origin);
    EXPECT_FALSE(g.sizeFromHeader);
    // Without a header size the stock reaches from the origin to the farthest cut, 595 by 395. At
    // the centre it is twice the reach to one side: 2 x 295 = 590 and 2 x 195 = 390.
    double w = c.origin == 4 ? 590 : 595, hh = c.origin == 4 ? 390 : 395;
    EXPECT_EQ(g.width, w);
    EXPECT_EQ(g.height, hh);
  }
  FittedStock over = fitStockToGcode(sized, box(-10, 0, -1, 600, 400), 0, false, 10);
  EXPECT_EQ(over.origin, 0);
  // The cuts start at X-10 while the stock starts at 0, so they stick out by 10. That is still the
  // best fit: about the centre they would pass the right edge by 300.
  EXPECT_NEAR(over.overhang, 10, 1e-12);

  FittedStock c = fitStockToGcode({}, box(-290, -190, -3, 290, 190), 0, false, 18);
  EXPECT_EQ(c.origin, 4);
  EXPECT_EQ(c.width, 580);
  EXPECT_EQ(c.height, 380);
  FittedStock br = fitStockToGcode({}, box(-590, 5, -3, -5, 395), 0, false, 18);
  EXPECT_EQ(br.origin, 1);
  EXPECT_EQ(br.width, 590);
  EXPECT_EQ(br.height, 395);
  // One axis centred: the centre, sizes from the larger side of each.
  FittedStock one = fitStockToGcode({}, box(-100, 2, -3, 90, 50), 0, false, 18);
  EXPECT_EQ(one.origin, 4);
  // X reaches 100 to one side and Y 50, which doubled give 200 and 100.
  EXPECT_EQ(one.width, 200);
  EXPECT_EQ(one.height, 100);
  // On the bed: the top of the cuts rounded up to 0.1 mm.
  FittedStock bed = fitStockToGcode({}, box(0, 0, 2, 100, 100), 17.95, false, 10);
  EXPECT_EQ(bed.zZero, 1);
  EXPECT_NEAR(bed.thickness, 18, 1e-12);
  // The same cuts as before, but the header's word wins: Z zero on top and 12 thick, although the
  // cuts reach up to 17.95.
  FittedStock told = fitStockToGcode({{100, 100, 12}, 0}, box(0, 0, 2, 100, 100), 17.95, false, 10);
  EXPECT_EQ(told.zZero, 0);
  EXPECT_TRUE(told.zZeroFromHeader && told.thicknessFromHeader);
  EXPECT_EQ(told.thickness, 12);
  // Nothing fits an empty box or a size under 1 mm.
  EXPECT_FALSE(fitStockToGcode({}, Box3{}, 0, true, 10).ok);
  // The units are reported even when no stock could be fitted.
  EXPECT_TRUE(fitStockToGcode({}, Box3{}, 0, true, 10).inches);
  EXPECT_FALSE(fitStockToGcode({}, box(0, 0, -1, 0.5, 100), 0, false, 10).ok);
}

}  // namespace
}  // namespace torlen
