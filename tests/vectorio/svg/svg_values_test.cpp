// Oracle for the number scanner: Python's float() of the decimal text that
// the scanner's rules assemble (sign, integer part or "0", ".", fraction or
// "0", exponent).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/constants.h"
#include "support/test_support.h"
#include "vectorio/svg/svg_steps.h"

namespace torlen {
namespace {

// Scans from the start of the text until a scan yields nothing and gathers the values in order.
// The optional endPos receives the cursor after that failed scan, which shows what a failing scan
// consumes: for "1e" it is 1, so the e was given back.
std::vector<double> scanAll(std::string_view text, std::size_t* endPos = nullptr) {
  SvgCursor cursor{text};
  std::vector<double> out;
  while (std::optional<double> v = scanSvgNumber(cursor)) out.push_back(*v);
  if (endPos) *endPos = cursor.pos;
  return out;
}

TEST(SvgNumbers, FormsAndWhereTheCursorStops) {
  struct Case {
    std::string_view text;
    std::vector<double> values;
    std::size_t end;  // cursor after the last failed scan
  };
  // A sign or a second dot starts a new number without any separator: "10-20" is 10 and -20,
  // "1.5.5" is 1.5 and .5. An exponent counts only with at least one digit, so in "3e+x" the
  // cursor returns to 1, just behind the 3.
  const Case cases[] = {
      {"10-20", {10, -20}, 5},
      {"0.5.5", {0.5, 0.5}, 5},
      {"1.5.5", {1.5, 0.5}, 5},
      {"1e3", {1000}, 3},
      {"1e", {1}, 1},    // the e is left
      {"3e+x", {3}, 1},  // and its sign
      {"-.5e2", {-50}, 5},
      {"+.5E-1", {0.05}, 6},
      {"5.", {5}, 2},
      {" ,\t\r\n7", {7}, 6},
      {"  -", {}, 2},  // a sign alone is not consumed, the blanks are
      {".", {}, 0},
      {"-.e1", {}, 0},
      {"1 2,3", {1, 2, 3}, 5},
      {"0x10", {0}, 1},  // no hexadecimal: 0, then x ends the list
      {"inf", {}, 0},
      {"1e+0002", {100}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    std::size_t end = 0;
    EXPECT_EQ(scanAll(c.text, &end), c.values);
    EXPECT_EQ(end, c.end);
    // The list parser must stop where the scanner does and keep what it has read: "0x10" gives the
    // list {0}, not an empty one.
    EXPECT_EQ(parseSvgNumberList(c.text), c.values);
  }
}

// Magnitudes outside float64 are no scan failures. They become an infinity, a signed zero or the
// nearest subnormal, and the whole text is consumed all the same.
TEST(SvgNumbers, BeyondTheRangeOfFloat64) {
  // Long enough to overflow by digits alone, yet with e-9999 behind it the value is 7.78 again.
  // The digit count and the exponent must therefore be weighed together before a range is decided.
  std::string tenThousandDigits(10000, '7');
  struct Case {
    std::string text;
    double value;
  };
  // Half of the smallest subnormal is about 2.47e-324. That is why 3000e-327, or 3e-324, rounds up
  // to it while 1000e-327, or 1e-324, falls to 0. At the top, the two texts ending in 8 and 9 lie
  // on either side of the point where rounding passes from the largest double to infinity.
  const Case cases[] = {
      {"1e999", kInf},
      {"-1e999", -kInf},
      {"1e-999", 0},
      {"-1e-999", -0.0},
      {"4.9e-324", std::numeric_limits<double>::denorm_min()},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},  // subnormal, rounded once
      {"1.7976931348623158e308", std::numeric_limits<double>::max()},
      {"1.7976931348623159e308", kInf},
      {"1e99999999999999999999999999", kInf},
      {"0.000e99999999999999999999", 0},
      {"0.0001e-325", 0},
      {"3000e-327", std::numeric_limits<double>::denorm_min()},  // 3e-324 rounds up
      {"1000e-327", 0},
      {tenThousandDigits, kInf},
      {"." + tenThousandDigits, 0.7777777777777778},
      {"0." + std::string(9999, '0') + "1", 0},
      {tenThousandDigits + "e-9999", 7.777777777777778},
  };
  for (const Case& c : cases) {
    // Cut to 40 characters, as some texts have ten thousand.
    SCOPED_TRACE(c.text.substr(0, 40));
    std::size_t end = 0;
    std::vector<double> v = scanAll(c.text, &end);
    ASSERT_EQ(v.size(), 1u);
    // Bits are compared because == holds 0 and -0.0 to be equal and would miss a lost sign in
    // "-1e-999".
    EXPECT_EQ(std::bit_cast<std::uint64_t>(v[0]), std::bit_cast<std::uint64_t>(c.value));
    EXPECT_EQ(end, c.text.size());
  }
}

// Random number texts of every form, read by us and by Python: the bits
// must agree.
TEST(SvgNumbers, MatchPythonFloatBitForBit) {
  // The fixed seed repeats the same texts on each run, so a failing one can be found again.
  std::mt19937_64 rng(20240633);
  auto digits = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
    return s;
  };
  // An index from 0 to n - 1; n must not be 0.
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) {
    std::string sign = std::vector<std::string>{"", "-", "+"}[pick(3)];
    // Long mantissas, ones near the limits of float64 and subnormals.
    std::size_t intLength = std::vector<std::size_t>{0, 1, 3, 17, 40, 400}[pick(6)];
    std::size_t fracLength = std::vector<std::size_t>{0, 1, 5, 20, 60, 800}[pick(6)];
    // At least one digit is needed. A text such as "-" or "." holds no number, and the check for
    // exactly one value below would fail.
    if (intLength == 0 && fracLength == 0) fracLength = 1;
    std::string text = sign + digits(intLength);
    // Without fraction digits, about half of the texts still get a bare trailing dot, as in "12.".
    if (fracLength > 0 || pick(2)) text += "." + digits(fracLength);
    int exponent = 0;
    // Cases 2 and up subtract intLength because the integer digits already scale the value. With
    // 40 of them, case 2 picks exponents 250 to 279, which puts the value near 1e290 to 1e319,
    // around the largest double. The last two cases do the same around the subnormals and the
    // underflow to 0.
    switch (pick(5)) {
      case 0:
        break;
      case 1:
        exponent = static_cast<int>(pick(40)) - 20;
        break;
      case 2:
        exponent = 290 + static_cast<int>(pick(30)) - static_cast<int>(intLength);
        break;
      case 3:
        exponent = -300 - static_cast<int>(pick(30)) - static_cast<int>(intLength);
        break;
      default:
        exponent = -330 + static_cast<int>(pick(20)) - static_cast<int>(intLength);
        break;
    }
    // A zero exponent is written out one time in four, so that forms like "e0" and "E+0" occur
    // too.
    if (exponent != 0 || pick(4) == 0) {
      // std::to_string brings its own minus, so a plus is added only to exponents that are not
      // negative.
      text += std::string(pick(2) ? "e" : "E") + (exponent >= 0 && pick(2) ? "+" : "") +
              std::to_string(exponent);
    }
    texts.push_back(text);
  }
  test::TempDir dir;
  {
    // The stream has a block of its own so that it is flushed and closed before Python opens the
    // file.
    std::ofstream out(dir / "numbers.txt");
    for (const std::string& t : texts) out << t << '\n';
  }
  std::ofstream script(dir / "float.py");
  // Missing parts become "0", so "-.5e2" is handed to float() as "-0.5e2". The result is printed
  // as the unsigned integer of its 64 bits, which keeps decimal formatting out of the comparison.
  script << R"(import re, struct, sys
for line in open(sys.argv[1]):
    m = re.fullmatch(r'([+-]?)(\d*)(?:\.(\d*))?((?:[eE][+-]?\d+)?)', line.strip())
    sign, whole, frac, exp = m.group(1), m.group(2), m.group(3) or '', m.group(4)
    text = sign + (whole or '0') + '.' + (frac or '0') + exp
    print(struct.unpack('<Q', struct.pack('<d', float(text)))[0])
)";
  // This stream lives until the test ends, so it must be closed by hand; otherwise the script
  // could still sit in the buffer when Python starts.
  script.close();
  std::istringstream bits(test::runOrFail(std::string(test::kSystemPython) + " " +
                                          test::shellQuote((dir / "float.py").string()) + " " +
                                          test::shellQuote((dir / "numbers.txt").string())));
  std::size_t checked = 0;
  for (const std::string& t : texts) {
    std::uint64_t want = 0;
    // Answers are matched to texts by order alone, one per line, so the test stops at the first
    // one missing.
    ASSERT_TRUE(bits >> want) << "no answer for " << t;
    std::vector<double> v = scanAll(t);
    ASSERT_EQ(v.size(), 1u) << t;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(v[0]), want) << t;
    ++checked;
  }
  EXPECT_EQ(checked, texts.size());
}

// Parses a snippet and reports any parser message as a failure without stopping the test. Callers
// keep the returned document in a variable while they use its root.
XmlDocument xml(std::string_view text) {
  XmlDocument doc = parseXml(text, "test");
  EXPECT_EQ(doc.message, "");
  return doc;
}

// The last argument of svgLengthAttr is the fallback for an absent or unreadable attribute. -1 is
// used in the table because no readable case yields it.
TEST(SvgLengths, UnitsAndDefaults) {
  struct Case {
    std::string_view value;
    double want;
  };
  // Units convert at 96 px to the inch: 12pt is 12 * 96 / 72 = 16. An unknown suffix, "em" and "%"
  // included, leaves the number as it is. The suffix must match as a whole, so "2mmx" is 2 and not
  // 2 mm.
  const Case cases[] = {
      {"10mm", 37.795275590551185},
      {"1in", 96},
      {"12pt", 16},
      {"2pc", 32},
      {"3cm", 3 * 37.795275590551185},
      {"5px", 5},
      {"5PX", 5},
      {" 7 ", 7},
      {"5em", 5},
      {"50%", 50},
      {"4 mm", 4 * 3.7795275590551185},
      {"abc", -1},
      {"", -1},
      {"  ", -1},
      {"2mmx", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value));
    XmlDocument doc = xml("<rect width=\"" + std::string(c.value) + "\"/>");
    EXPECT_EQ(svgLengthAttr(doc.root(), "width", -1), c.want);
  }
  XmlDocument doc = xml("<rect/>");
  // With no attribute at all the fallback comes back unchanged.
  EXPECT_EQ(svgLengthAttr(doc.root(), "width", 42), 42);
  EXPECT_EQ(svgUnitFactor("Mm"), 3.7795275590551185);
  EXPECT_EQ(svgUnitFactor("mmm"), 1);
  EXPECT_EQ(svgUnitFactor(""), 1);
}

// A local name is what follows the last colon, in lower case; nothing after the colon gives an
// empty name.
TEST(SvgNames, LocalNamesAndStyleProperties) {
  EXPECT_EQ(svgLocalName("svg:PATH"), "path");
  EXPECT_EQ(svgLocalName("a:b:Rect"), "rect");
  EXPECT_EQ(svgLocalName("G"), "g");
  EXPECT_EQ(svgLocalName("x:"), "");

  struct Case {
    std::string_view element;
    std::string_view property;
    std::string_view want;
  };
  // The first declaration of a property wins within a style, and a style declaration beats the
  // attribute even when its value is empty. Property names match in any case while values keep
  // theirs. A declaration splits at its first colon, so "a:b:c" gives "b:c".
  const Case cases[] = {
      {R"(<p style="fill:red; FILL:blue"/>)", "fill", "red"},
      {R"(<p style="stroke : #00F !important"/>)", "stroke", "#00F"},
      {R"(<p style="stroke:blue" fill=" green "/>)", "fill", "green"},
      {R"(<p style="fill:" fill="green"/>)", "fill", ""},
      {R"(<p style="nonsense; display :None;"/>)", "display", "None"},
      {R"(<p style="a:b:c"/>)", "a", "b:c"},
      {R"(<p/>)", "display", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.element));
    XmlDocument doc = xml(c.element);
    EXPECT_EQ(svgStyleProperty(doc.root(), c.property), c.want);
  }
}

// Compares with a tolerance because rotations and skews go through trigonometric functions, where
// the cosine of 90 degrees comes out near 6e-17 instead of 0.
void expectAffine(const Affine2& m, const Affine2& want) {
  EXPECT_NEAR(m.a, want.a, 1e-12);
  EXPECT_NEAR(m.b, want.b, 1e-12);
  EXPECT_NEAR(m.c, want.c, 1e-12);
  EXPECT_NEAR(m.d, want.d, 1e-12);
  EXPECT_NEAR(m.tx, want.tx, 1e-12);
  EXPECT_NEAR(m.ty, want.ty, 1e-12);
}

TEST(SvgTransforms, ItemsAndFaults) {
  const double t30 = std::tan(30 * 3.141592653589793 / 180);
  struct Case {
    std::string_view text;
    Affine2 want;
  };
  // Fields run a, b, c, d, tx, ty, with x' = a x + c y + tx and y' = b x + d y + ty. An item with
  // an unknown name or too few numbers is skipped and reading goes on, but text that forms no item
  // ends the reading and keeps what came before.
  const Case cases[] = {
      {"translate(10)", {1, 0, 0, 1, 10, 0}},
      {"translate(3,4)", {1, 0, 0, 1, 3, 4}},
      {"scale(2)", {2, 0, 0, 2, 0, 0}},
      {"scale(2 3)", {2, 0, 0, 3, 0, 0}},
      {"rotate(90)", {0, 1, -1, 0, 0, 0}},
      {"rotate(90 7)", {0, 1, -1, 0, 0, 0}},  // a lone second number is ignored
      {"rotate(90 10 10)", {0, 1, -1, 0, 20, 0}},
      {"skewX(30)", {1, 0, t30, 1, 0, 0}},
      {"SKEWY(30)", {1, t30, 0, 1, 0, 0}},
      {"matrix(1 2 3 4 5 6)", {1, 2, 3, 4, 5, 6}},
      {"translate(10,0) scale(2)", {2, 0, 0, 2, 10, 0}},
      {"translate(10,0),scale(2)", {2, 0, 0, 2, 10, 0}},
      {"matrix(1 0 0 1 5) translate(1)", {1, 0, 0, 1, 1, 0}},  // too few numbers: passed over
      {"shear(3) translate(1)", {1, 0, 0, 1, 1, 0}},
      {"translate (1) scale\f(2)", {2, 0, 0, 2, 1, 0}},
      {"translate(1)\vscale(2)", {1, 0, 0, 1, 1, 0}},  // a vertical tab is no separator
      {"translate(10", {}},
      {"translate(1) 5 translate(2)", {1, 0, 0, 1, 1, 0}},  // stops at the fault
      {"translate(1) scale", {1, 0, 0, 1, 1, 0}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    expectAffine(parseSvgTransform(c.text), c.want);
  }
  // Items apply right to left: (1, 0) scaled first, then moved.
  Affine2 m = parseSvgTransform("translate(10,0) scale(2)");
  // 1 * 2 + 10 = 12; the other order would give (1 + 10) * 2 = 22.
  EXPECT_EQ(m.a * 1 + m.tx, 12);
}

TEST(SvgColours, FormsNamesAndClamping) {
  struct Case {
    std::string_view text;
    std::uint32_t want;
  };
  // Short forms double each digit, and any alpha is dropped. Channels are clamped to 0 .. 255
  // after rounding is no longer a concern for infinities: 1e999 ends at 255. 50% is 127.5 and
  // rounds to 128, or 0x80. Text that cannot be read gives 0, the same value as black.
  const Case cases[] = {
      {"#F80", 0xFF8800},
      {"#f80c", 0xFF8800},
      {"#ff8800", 0xFF8800},
      {"#FF8800CC", 0xFF8800},
      {"#12345", 0},
      {"#12", 0},
      {"#", 0},
      {"#zz8800", 0x008800},
      {"rgb(255, 128, 0)", 0xFF8000},
      {"rgba(255,128,0,0.5)", 0xFF8000},
      {"rgb(100%, 50%, 0%)", 0xFF8000},
      {"rgb(300, -5, 0)", 0xFF0000},
      {"rgb(0.5, 1.5, 254.5)", 0x0102FF},  // halves away from zero
      {"rgb(1e300, 0, 0)", 0xFF0000},
      {"rgb(1e999, -1e999, 1e999%)", 0xFF00FF},
      {"rgb(1, 2)", 0},
      {"rgb)1, 2, 3(", 0},
      {"rgb(1, 2, 3", 0},
      {" Grey ", 0x808080},
      {"BEIGE", 0xF5F5DC},
      {"none", 0},
      {"currentColor", 0},
      {"url(#g)", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(parseSvgColor(c.text), c.want);
  }
  // A character that is no hex digit counts as 0, which is why "#zz8800" above keeps its green and
  // loses only its red.
  EXPECT_EQ(hexDigitValue('7'), 7);
  EXPECT_EQ(hexDigitValue('b'), 11);
  EXPECT_EQ(hexDigitValue('F'), 15);
  EXPECT_EQ(hexDigitValue('g'), 0);
}

}  // namespace
}  // namespace torlen
