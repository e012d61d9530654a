// Oracles: GNU units converts the same lengths; Python's fractions reckon the same arithmetic
// exactly; Python's '%.*f' writes the same numbers.
// Typed field texts with units, percentages and names, and numbers written back.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "support/test_support.h"
#include "ui/widgets/expression.h"

namespace torlen {
namespace {

// Lengths held by name are millimetres whatever the field shows: "x" gives 300 in a millimetre
// field and 300 / 25.4 in an inch field.
const NamedValues kStockNames = {{"x", 300}, {"y", 200}, {"z", 18}};

// One typed text and what it must give. An empty want means the text must be refused, which is a
// different outcome from the value 0.
struct ExprCase {
  const char* text;
  bool inches;
  std::optional<double> want;
  // The value the field held before: a leading "=" with an operator works on it, and _prev reads
  // it. With 10, "=-1" gives 9 while a plain "-1" gives -1.
  double previous = 10;
  // Evaluates with an empty name table, so "x" has to be refused instead of giving 300.
  bool noNames = false;
};

// Runs the whole grammar through evalExpression, which gives only the value or nothing;
// RefusalsSayWhy checks the reasons. The rows pin how the parts bind. A unit after a fraction
// covers the whole fraction, so "1/4in" is 25.4 / 4 = 6.35. A percentage after plus or minus is a
// share of the left side, so "80 - 25%" is 80 - 20 = 60, while alone or in a product it is a plain
// hundredth.
TEST(Expression, FieldTextsGiveTheirValues) {
  const std::optional<double> none;
  const ExprCase cases[] = {
      {"10+2.5", false, 12.5},
      {"2*3mm", false, 6},
      {"1in", false, 25.4},
      {"1/4in", false, 6.35},
      {"1in/4", false, 6.35},
      {"2'+6\"", false, 762},
      {"3 ft", false, 914.4},
      {"5MM", false, 5},
      {"25.4mm", true, 1},
      {"1/4", true, 0.25},
      {"1/4mm", true, 0.25 / 25.4},
      {"x", true, 300 / 25.4},
      {"100+10%", false, 110},
      {"50%", false, 0.5},
      {"10%*50", false, 5},  // a percentage on the left of a product is its hundredth
      {"50*10%", false, 5},
      {"50% * 2", false, 1},
      {"200 * 50%", false, 100},
      {"200 + 50%", false, 300},
      {"80 - 25%", false, 60},
      {"10 + 10%", false, 11},
      {"(1+2)*3", false, 9},
      {"(1+2", false, 3},
      {"-(2+3)", false, -5},
      {"--4", false, 4},
      {"+4", false, 4},
      {"1/0", false, none},  // division by zero, not 0
      {"5/0", false, none},
      {"0/0", false, none},
      {"5/(2-2)", false, none},
      {"1/0in", false, none},
      {"1/0in", true, none},
      {"0/0in", true, 0},
      {"2 3", false, none},
      {"1 1/2in", false, none},
      {"5mmx", false, none},
      {"abc", false, none},
      {"", false, none},
      {"  \t ", false, none},
      {"PI*2", false, 6.283185307179586},
      {"_PREV", false, 10},
      {"_prev", false, 10},
      {"=+5", false, 15},
      {"=*2", false, 20},
      {"=/4", false, 2.5},
      {"=-1", false, 9},
      {"=5", false, 5},
      {"= 5", false, 5},
      {"=", false, none},
      {"-1", false, -1},
      {"3+", false, none},
      {"1e3", false, 1000},
      {"1e13", false, none},
      {"1e12", false, 1e12},
      {"-1e12", false, -1e12},
      {"1e400", false, none},
      {"1e-400", false, 0},
      {"1_000mm", false, 1000},
      {"1\"", false, 25.4},
      {"1'", false, 304.8},
      {"1 thou", false, 0.0254},
      {"2mil", false, 0.0508},
      {"1m", false, 1000},
      {"1min", false, none},
      {"2 cm", false, 20},
      {"1 inch", false, 25.4},
      {"12.5", false, 12.5},
      {"1' + 6\"", false, 457.2},
      {"2*(3+4)", false, 14},
      {"x/2", false, 150},
      {"X", false, 300},
      {"x", false, none, 10, true},
      {"=+0.5", false, 10.5},
      {"3/8", true, 0.375},
      {".5", false, 0.5},
      {"5.", false, 5},
      {".", false, none},
      {"1.5.3", false, none},
      {"1e", false, none},
      {"2e-1", false, 0.2},
      {"inf", false, none},
      {"nan", false, none},
      {"0x10", false, none},
      {"1,5", false, none},
      {"\xC2\xA0 12 \xE3\x80\x80", false, 12},  // no-break and ideographic spaces
      {"\xE2\x80\x83=\xE2\x80\x83*3", false, 30},
  };
  for (const ExprCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.inches ? " (inches)" : " (mm)"));
    // A bare number is read in the field's own unit and the result is in that unit too, so
    // "25.4mm" gives 1 when inches is set.
    const auto got =
        evalExpression(c.text, c.inches, c.previous, c.noNames ? NamedValues{} : kStockNames);
    // Has to come before the comparison: once both sides agree on having a value, *c.want below
    // can be read. The message prints 0 for an empty result because an empty optional must not be
    // dereferenced.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << (got ? *got : 0);
    if (got) {
      // The tolerance is absolute up to 1 and relative above it: 0.25 may be off by 1e-12, 1e12 by
      // 1.
      EXPECT_NEAR(*got, *c.want, 1e-12 * std::max(1.0, std::abs(*c.want)));
    }
  }
  // To the bit: the unit of the fraction divides and multiplies by 25.4.
  EXPECT_EQ(evalExpression("1/2in", true, 0, {}), 0.49999999999999994);
  // Four decimals round the last-bit difference away and the trailing zeros are trimmed, so a user
  // who typed 1/2in still reads 0.5.
  EXPECT_EQ(formatNumber(0.49999999999999994, 4), "0.5");
}

// Each bracket or sign costs the recursive parser a level, so both the length and the depth are
// bounded. The cases sit on each limit and one step past it.
TEST(Expression, DeepNestingIsRefusedNotOverflowed) {
  for (const char c : {'(', '-', '+'}) {
    std::string text(100000, c);
    text += "1";
    // This text breaks both limits, and the reason shows that the length is checked first.
    EXPECT_EQ(evaluateExpression(text, false, 0, {}).reason, "expression too long") << c;
    // Within the length, the nesting bound refuses it before recursing further.
    text = std::string(kMaxExprDepth + 1, c) + "1";
    EXPECT_EQ(evaluateExpression(text, false, 0, {}).reason, "expression nested too deeply") << c;
    // Exactly kMaxExprDepth levels still pass, with the brackets left unclosed. The sign of the
    // result depends on whether the count of minus signs is even, hence the abs; a refusal would
    // read as 0 and fail.
    text = std::string(kMaxExprDepth, c) + "2";
    EXPECT_EQ(std::abs(evalExpression(text, false, 0, {}).value_or(0)), 2) << c;
  }
  // Brackets and signs count together.
  std::string mixed;
  // Each "-(" uses two levels, so this fills the depth exactly when kMaxExprDepth is even. The
  // expected +3 also needs an even number of pairs, so kMaxExprDepth has to stay a multiple of 4
  // for these checks.
  for (int i = 0; i < kMaxExprDepth / 2; ++i) mixed += "-(";
  EXPECT_EQ(evalExpression(mixed + "3", false, 0, {}), 3);
  EXPECT_EQ(evaluateExpression("+" + mixed + "3", false, 0, {}).reason,
            "expression nested too deeply");
  // Brackets one after another do not nest.
  std::string flat = "0";
  while (flat.size() < 990) flat += "+(1)";
  // The text starts as one byte and grows by four for each "+(1)". It stops at 993 bytes, which
  // makes 248 ones and a value of 248. Had closed brackets kept their level, a long flat sum could
  // run into the depth limit.
  EXPECT_EQ(evalExpression(flat, false, 0, {}), static_cast<double>((flat.size() - 1) / 4));
  // Leading zeros fill the text to exactly kMaxExprBytes while its value stays 7.
  const std::string longest = std::string(kMaxExprBytes - 1, '0') + "7";
  // The spaces around the text do not count towards its length, or these four extra bytes would
  // have it refused.
  EXPECT_EQ(evalExpression("  " + longest + "  ", false, 0, {}), 7);
  EXPECT_EQ(evaluateExpression(longest + "0", false, 0, {}).reason, "expression too long");
  // Calls the parser without evaluateExpression in front of it, to show that the depth bound is
  // kept by the parser itself. Nothing here has a case, so text and lowerText can be the same
  // string.
  ExprParser p;
  p.text = p.lowerText = std::string(kMaxExprDepth + 1, '(') + "1";
  try {
    parseSum(p);
    ADD_FAILURE() << "no error";
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "expression nested too deeply");
  }
}

// Calls parseAtom directly, where a failure is a thrown ValueError and not an ExprResult. The name
// in the message comes out in lower case, "width" for "Width".
TEST(Expression, TheAtomNamesWhatItCannotRead) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "number expected"}, {"+", "number expected"}, {"Width", "unknown name width"}};
  for (const auto& [text, message] : cases) {
    ExprParser p;
    p.text = text;
    p.lowerText = text;
    // lowerText must match text byte for byte apart from case. The cast is needed because
    // std::tolower is undefined for a negative char, which bytes above 127 can be.
    for (char& ch : p.lowerText)
      ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    try {
      parseAtom(p);
      ADD_FAILURE() << text;
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

// Why a text has no value: the one line a refused field shows.
TEST(Expression, RefusalsSayWhy) {
  // Text left over is reported by its first unread character: "1min" is read as 1 m and stops at
  // 'i'. A divisor very close to zero counts as zero, so "1/1e-301" is a division by zero and not
  // a value out of range.
  const std::pair<const char*, const char*> cases[] = {
      {"", "number expected"},
      {"   ", "number expected"},
      {"=", "number expected"},
      {"3+", "number expected"},
      {"2*(", "number expected"},
      {"depth", "unknown name depth"},
      {"X/Width", "unknown name width"},
      {"2 3", "unexpected '3' after the number"},
      {"1 1/2in", "unexpected '1' after the number"},
      {"5mmx", "unexpected 'x' after the number"},
      {"1min", "unexpected 'i' after the number"},
      {"1,5", "unexpected ',' after the number"},
      {"(1+2))", "unexpected ')' after the number"},
      {"3\xC3\x97"
       "2",
       "unexpected '\xC3\x97' after the number"},  // the whole character
      {"5/0", "division by zero"},
      {"1/1e-301", "division by zero"},
      {"1e13", "value out of range"},
      {"-1e13", "value out of range"},
      {"1e400", "value out of range"},
      {"1/0in", "value out of range"},
      {"1e300*1e300", "value out of range"},
  };
  for (const auto& [text, reason] : cases) {
    const ExprResult r = evaluateExpression(text, false, 10, kStockNames);
    EXPECT_FALSE(r.value.has_value()) << text;
    EXPECT_EQ(r.reason, reason) << text;
  }
  // A text that has a value leaves the reason empty.
  const ExprResult ok = evaluateExpression("x/2", false, 10, kStockNames);
  EXPECT_EQ(ok.value, 150);
  EXPECT_EQ(ok.reason, "");
}

// 600 seeded texts of one length, a fraction of a unit, a sum of two lengths or a length times
// a number, in millimetre and inch fields, against GNU units (which reads the inch and foot
// marks as angles: it is given their names).
TEST(Expression, LengthsAgreeWithGnuUnits) {
  // The fixed seed repeats the same texts from run to run with the same standard library. An added
  // or moved draw changes the texts that follow it.
  std::mt19937_64 rng(20240611);
  struct UnitName {
    const char* ours;
    const char* theirs;
  };
  const UnitName units[] = {{"mm", "mm"},     {"cm", "cm"},    {"m", "m"},   {"in", "in"},
                            {"inch", "inch"}, {"\"", "inch"},  {"ft", "ft"}, {"'", "ft"},
                            {"mil", "mil"},   {"thou", "thou"}};
  // unitOf has to cover the indexes of units, 0 to 9 for its ten entries. small starts at 1, so no
  // fraction gets a zero denominator.
  std::uniform_int_distribution<int> unitOf(0, 9), form(0, 3), small(1, 64);
  std::uniform_real_distribution<double> length(0.001, 1000);
  // A length of 0.001 to 1000 written with 0 to 6 decimals. A small one can round to "0", which is
  // a valid text as well.
  const auto number = [&] {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(rng() % 7), length(rng));
    return std::string(buf);
  };
  // The same length in both spellings, with the unit the answer is wanted in.
  struct Typed {
    std::string ours, theirs;
    bool inches;
  };
  std::vector<Typed> texts;
  for (int i = 0; i < 600; ++i) {
    const UnitName& u = units[unitOf(rng)];
    const UnitName& v = units[unitOf(rng)];
    const bool inches = i % 2 == 1;
    const std::string ou = u.ours, tu = u.theirs, ov = v.ours, tv = v.theirs;
    switch (form(rng)) {
      case 0: {
        const std::string n = number();
        texts.push_back({n + " " + ou, n + " " + tu, inches});
        break;
      }
      case 1: {
        const std::string a = std::to_string(small(rng)), b = std::to_string(small(rng));
        // GNU units binds a unit written after a number tighter than the division, so 3/4 in would
        // be 3 / (4 in). The brackets give it the meaning the field uses.
        texts.push_back({a + "/" + b + ou, "(" + a + "/" + b + ") " + tu, inches});
        break;
      }
      case 2: {
        const std::string a = number(), b = number();
        texts.push_back(
            {a + ou + " + " + b + " " + ov, a + " " + tu + " + " + b + " " + tv, inches});
        break;
      }
      default: {
        const std::string a = number(), k = std::to_string(small(rng));
        // Puts the plain number on either side of the length, since the unit must hold in both
        // orders.
        if (rng() % 2)
          texts.push_back({k + " * " + a + ou, k + " * " + a + " " + tu, inches});
        else
          texts.push_back({a + ou + "*" + k, a + " " + tu + " * " + k, inches});
      }
    }
  }
  test::TempDir dir;
  std::string input;
  // GNU units reads two lines for each conversion, the expression and then the unit to convert to.
  for (const Typed& t : texts) input += t.theirs + "\n" + (t.inches ? "in" : "mm") + "\n";
  test::writeFile(dir / "in.txt", Bytes(input.begin(), input.end()));
  // The terse option prints the bare number, one line per conversion, so the output can be read in
  // step with texts. Fifteen digits leave room for the 1e-12 comparison below.
  const test::CommandResult units_ =
      test::runCommand("units -t -d 15 < " + test::shellQuote((dir / "in.txt").string()));
  ASSERT_EQ(units_.exitCode, 0) << "GNU units is needed (scripts/setup installs it)";
  std::istringstream lines(units_.output);
  for (const Typed& t : texts) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << t.theirs;
    SCOPED_TRACE(t.ours + (t.inches ? " in an inch field" : " in a millimetre field"));
    const double want = std::stod(line);
    const auto got = evalExpression(t.ours, t.inches, 0, {});
    ASSERT_TRUE(got.has_value());
    // Purely relative, so a length that was rounded to 0 must come back as exactly 0.
    EXPECT_NEAR(*got, want, 1e-12 * std::abs(want));
  }
}

// Seeded plain arithmetic: sums of products of numbers, brackets and minus signs.
std::string arithmeticSum(std::mt19937_64& rng, int depth);
// Gives a bracketed sum one time in four while depth is left, otherwise sometimes a negated atom,
// otherwise a number. Only brackets use up depth; a run of minus signs ends by chance.
std::string arithmeticAtom(std::mt19937_64& rng, int depth) {
  if (depth > 0 && rng() % 4 == 0) return "(" + arithmeticSum(rng, depth - 1) + ")";
  if (rng() % 6 == 0) return "-" + arithmeticAtom(rng, depth);
  if (rng() % 2) return std::to_string(1 + rng() % 99);
  char buf[32];
  // The fraction is padded to at least 1 to 3 digits, so 7 can become ".7", ".07" or ".007", and
  // 47 keeps both digits at width 1. A result such as "0.0" is possible, and so is a division by
  // zero.
  std::snprintf(buf, sizeof buf, "%llu.%0*llu", static_cast<unsigned long long>(rng() % 100),
                static_cast<int>(1 + rng() % 3), static_cast<unsigned long long>(rng() % 100));
  return buf;
}
std::string arithmeticTerm(std::mt19937_64& rng, int depth) {
  std::string out = arithmeticAtom(rng, depth);
  // The count is drawn once, in the loop's initialiser. Drawn in the condition, it would change on
  // each pass and use up random numbers.
  for (std::uint64_t i = 0, n = rng() % 3; i < n; ++i)
    out += (rng() % 2 ? " * " : "/") + arithmeticAtom(rng, depth);
  return out;
}
// One to three terms. The minus has no spaces around it, so a negated atom after it gives texts
// like "3--4", which both sides must read as 3 + 4.
std::string arithmeticSum(std::mt19937_64& rng, int depth) {
  std::string out = arithmeticTerm(rng, depth);
  for (std::uint64_t i = 0, n = rng() % 3; i < n; ++i)
    out += (rng() % 2 ? " + " : "-") + arithmeticTerm(rng, depth);
  return out;
}

TEST(Expression, ArithmeticAgreesWithPythonFractions) {
  std::mt19937_64 rng(615);
  std::vector<std::string> texts;
  for (int i = 0; i < 400; ++i) texts.push_back(arithmeticSum(rng, 3));
  std::string input;
  for (const std::string& t : texts) input += t + "\n";
  test::TempDir dir;
  test::writeFile(dir / "exprs.txt", Bytes(input.begin(), input.end()));
  // Wraps each number as Fraction('0.5') before eval, so Python works on the decimal digits as
  // typed and rounds once, on turning the result into a float.
  const std::string py =
      "import re, sys\n"
      "from fractions import Fraction\n"
      "for line in open(sys.argv[1]):\n"
      "    e = re.sub(r'\\d+(\\.\\d+)?', lambda m: \"Fraction('%s')\" % m.group(0), line)\n"
      "    try:\n"
      "        print(repr(float(eval(e))))\n"
      "    except ZeroDivisionError:\n"
      "        print('zero')\n";
  test::writeFile(dir / "reckon.py", Bytes(py.begin(), py.end()));
  const std::string out = test::runOrFail(std::string(test::kSystemPython) + " " +
                                          test::shellQuote((dir / "reckon.py").string()) + " " +
                                          test::shellQuote((dir / "exprs.txt").string()));
  std::istringstream lines(out);
  int compared = 0;
  for (const std::string& t : texts) {
    std::string want;
    ASSERT_TRUE(std::getline(lines, want)) << t;
    if (want == "zero") continue;  // floating point need not meet the exact zero
    const double exact = std::stod(want);
    const ExprResult got = evaluateExpression(t, false, 0, {});
    // Results beyond 1e12 either way are refused by the evaluator, so here the refusal is the
    // right answer.
    if (std::abs(exact) > 1e12) {
      EXPECT_EQ(got.reason, "value out of range") << t;
      continue;
    }
    ASSERT_TRUE(got.value.has_value()) << t << ": " << got.reason;
    // Looser than the 1e-12 used for single lengths, because rounding adds up over many operations
    // and subtraction can magnify it.
    EXPECT_NEAR(*got.value, exact, 1e-9 * std::max(1.0, std::abs(exact))) << t;
    ++compared;
  }
  // Zero divisions and results out of range are skipped above. This fails if the generator drifts
  // so far that few of the 400 texts are really compared.
  EXPECT_GT(compared, 300);
}

// 10,000 seeded values with 0 to 32 decimals against Python's '%.*f' with the same trimming.
TEST(Expression, FormatNumberAgreesWithPython) {
  std::mt19937_64 rng(77);
  std::uniform_real_distribution<double> mantissa(-1, 1);
  std::uniform_int_distribution<int> exponent(-12, 16);
  // Chosen values come first: both zeros, a negative that rounds to zero, and magnitudes far
  // outside the random range.
  std::vector<double> values = {0.0, -0.0, 2.5, 0.125, -0.00001, 1e300, -1.5e-300, 12.5, 7};
  while (values.size() < 10000) {
    double v = mantissa(rng) * std::pow(10.0, exponent(rng));
    if (rng() % 8 == 0) v = std::round(v * 64) / 64;  // exact binary fractions: ties to even
    values.push_back(v);
  }
  std::string input;
  for (std::size_t i = 0; i < values.size(); ++i) {
    char buf[64];
    // "%a" writes the double exactly in hexadecimal, so Python formats the same bits. The decimals
    // go from 0 to 32 by index, and the call to formatNumber below has to use the same i % 33.
    std::snprintf(buf, sizeof buf, "%a %zu\n", values[i], i % 33);
    input += buf;
  }
  test::TempDir dir;
  test::writeFile(dir / "values.txt", Bytes(input.begin(), input.end()));
  test::writeFile(dir / "format.py", [] {
    // Zeros are trimmed only behind a decimal point, so 100 with no decimals stays "100". A value
    // that rounds to minus zero is written "0".
    const std::string py =
        "import sys\n"
        "for line in open(sys.argv[1]):\n"
        "    h, d = line.split()\n"
        "    d = int(d)\n"
        "    s = '%.*f' % (d, float.fromhex(h))\n"
        "    if '.' in s:\n"
        "        if d > 0:\n"
        "            s = s.rstrip('0')\n"
        "        if s.endswith('.'):\n"
        "            s = s[:-1]\n"
        "    print('0' if s == '-0' else s)\n";
    return Bytes(py.begin(), py.end());
  }());
  const std::string out = test::runOrFail(std::string(test::kSystemPython) + " " +
                                          test::shellQuote((dir / "format.py").string()) + " " +
                                          test::shellQuote((dir / "values.txt").string()));
  std::istringstream lines(out);
  int mismatches = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::string want;
    ASSERT_TRUE(std::getline(lines, want));
    const std::string got = formatNumber(values[i], static_cast<int>(i % 33));
    // Every mismatch is counted but only the first five are printed, so a broad failure stays
    // readable.
    if (got != want && ++mismatches <= 5)
      ADD_FAILURE() << values[i] << " with " << i % 33 << " decimals: " << got << ", not " << want;
  }
  EXPECT_EQ(mismatches, 0);
  const std::pair<double, int> examples[] = {{12.5, 4}, {100, 2}, {-0.00001, 3}, {3.14159, 2},
                                             {7, 0},    {2.5, 4}, {-0.0, 3}};
  // Paired with examples by position. -0.00001 with 3 decimals goes from "-0.000" to "-0" and ends
  // as "0".
  const char* written[] = {"12.5", "100", "0", "3.14", "7", "2.5", "0"};
  for (std::size_t i = 0; i < std::size(examples); ++i)
    EXPECT_EQ(formatNumber(examples[i].first, examples[i].second), written[i]);
  // One step outside each end of the accepted range, 0 to 32 decimals, throws.
  for (const int bad : {33, -1}) EXPECT_THROW(formatNumber(1, bad), ValueError) << bad;
}

}  // namespace
}  // namespace torlen
