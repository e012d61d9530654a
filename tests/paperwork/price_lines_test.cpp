// Oracle: Python's decimal, format(Decimal, ',.2f') after quantizing halves away from zero.
#include "paperwork/price_lines.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "../support/test_support.h"
#include "base/errors.h"
#include "paperwork/money.h"

namespace torlen {
namespace {

TEST(PriceLines, AmountsAndHours) {
  const QuoteRates rates;
  struct Case {
    double x;
    const char* amount;
    const char* money;
  };
  const Case cases[] = {
      {1234567.891, "1,234,567.89", "$1,234,567.89"},
      {999.5, "999.50", "$999.50"},
      {-2.5, "-2.50", "-$2.50"},
      {1000, "1,000.00", "$1,000.00"},
      {-0.003, "0.00", "$0.00"},
      {-0.0045, "0.00", "$0.00"},  // rounds to no cents, so no sign
      {-0.005, "-0.01", "-$0.01"},
      {1.005, "1.01", "$1.01"},
      {0.125, "0.13", "$0.13"},
      {123456789012.345, "123,456,789,012.35", "$123,456,789,012.35"},
      {std::numeric_limits<double>::quiet_NaN(), "-", "-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatAmount(c.x), c.amount) << c.x;
    EXPECT_EQ(formatMoney(rates, c.x), c.money) << c.x;
  }
  EXPECT_EQ(formatHours(0.25), "15 min");
  // Below one hour the text is in minutes, but this value would round to 60 min. It is expected to
  // switch to hours instead.
  EXPECT_EQ(formatHours(0.9999999995), "1.00 h");
  EXPECT_EQ(formatHours(2.5), "2.50 h");
  EXPECT_EQ(formatHours(1.005), "1.01 h");
  EXPECT_EQ(formatHours(0.0125), "1 min");  // 0.75 min
}

TEST(PriceLines, AmountsAgreeWithPythonsDecimal) {
  // The fixed seed gives the same values on every run, so a mismatch can be reproduced.
  std::mt19937_64 rng(17);
  std::string values, expected;
  const double scales[] = {0.001, 0.01, 1, 1000, 1e9};
  for (int i = 0; i < 2000; ++i) {
    // Thousandths and half cents make ties.
    const double x = static_cast<double>(static_cast<std::int64_t>(rng() % 2000001) - 1000000) *
                     scales[rng() % 5] / (rng() % 2 ? 1 : 8);
    char text[64];
    // Seventeen significant digits are enough for Python to read back exactly the same double.
    std::snprintf(text, sizeof text, "%.17g\n", x);
    values += text;
    // This collects the results of formatAmount, one per line. They are compared with Python's
    // output in one piece, so a single Python process covers all 2000 values.
    expected += formatAmount(x) + "\n";
  }
  test::TempDir dir;
  test::writeFile(dir / "values", Bytes(values.begin(), values.end()));
  // repr gives the shortest text that reads back as the float, and the quantizing works on that.
  // The sign is printed only when the rounded value is below zero, so a small negative amount
  // becomes 0.00 without a minus.
  const std::string py =
      "import sys\nfrom decimal import Decimal, ROUND_HALF_UP\n"
      "for line in open(sys.argv[1]):\n"
      "  c = Decimal(repr(float(line))).quantize(Decimal('0.01'), ROUND_HALF_UP)\n"
      "  print(('-' if c < 0 else '') + format(abs(c), ',.2f'))\n";
  EXPECT_EQ(test::runOrFail("python3 -c " + test::shellQuote(py) + " " +
                            test::shellQuote((dir / "values").string())),
            expected);
}

// A quote priced at unit per part, quantity parts, with the cost weights given.
QuoteCosts costsOf(double unit, std::int64_t quantity) {
  // The costs are filled in by hand instead of by computeQuoteCosts, so the tests below control
  // every number that priceLines reads.
  QuoteCosts c;
  c.quantity = quantity;
  c.unitPrice = unit;
  return c;
}

TEST(PriceLines, LinesInPrintingOrder) {
  Quote q = newQuote(defaultQuoteRates(), "", "");
  q.detail = pdMaterialMachiningLabour;
  QuoteCosts c = costsOf(10, 3);
  // Three equal weights share a unit price of 10.00. A third is 3.33, which leaves one cent over,
  // and the first line takes it: 3.34 + 3.33 + 3.33 = 10.00. Times 3 parts that is 10.02 + 9.99 +
  // 9.99 = 30.00, so the lines still add up to the price.
  c.materialTotal = 2;
  c.machining = 2;
  c.labour = 2;
  std::vector<PriceLine> lines = priceLines(q, c);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "Material");
  EXPECT_EQ(lines[0].unitPrice, 3.34);
  EXPECT_EQ(lines[0].amount, 10.02);
  EXPECT_EQ(lines[1].text, "Machining");
  EXPECT_EQ(lines[1].unitPrice, 3.33);
  EXPECT_EQ(lines[2].text, "Labour and finishing");
  EXPECT_EQ(lines[2].amount, 9.99);

  // No price: the one title line.
  lines = priceLines(q, costsOf(0, 3));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "Parts as drawn");
  EXPECT_EQ(lines[0].unitPrice, 0);

  q.detail = pdOnePrice;
  q.title = " \t";
  q.setupHours = 1;
  // An item with a blank name and no price is left out, while a blank name with a price prints as
  // "Other". Paint is per part, so its quantity is 2 * 10 = 20 and its amount 20 * 0.145 = 2.90.
  // Rounding the price to 0.15 first would give 3.00.
  q.items = {{" ", 1, 0, false}, {"", 1, 5, false}, {" Paint ", 2, 0.145, true}};
  c = costsOf(12.5, 10);
  c.setupCharge = 40;
  c.minimumTopUp = 7.25;
  lines = priceLines(q, c);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].text, "Parts as drawn");
  EXPECT_EQ(lines[0].amount, 125);
  EXPECT_EQ(lines[1].text, "Setup");
  EXPECT_EQ(lines[1].amount, 40);
  EXPECT_EQ(lines[2].text, "Other");
  EXPECT_EQ(lines[3].text, "Paint");
  EXPECT_EQ(lines[3].quantity, 20);
  EXPECT_EQ(lines[3].amount, 2.9);
  EXPECT_EQ(lines[4].text, "Minimum order charge");
  EXPECT_EQ(lines[4].amount, 7.25);

  // The label follows which of the two hours are above zero; with neither it falls back to
  // "Setup".
  q.designHours = 2;
  EXPECT_EQ(setupLineLabel(q), "Setup and design");
  q.setupHours = 0;
  EXPECT_EQ(setupLineLabel(q), "Design and programming");
  q.designHours = 0;
  EXPECT_EQ(setupLineLabel(q), "Setup");
}

TEST(PriceLines, SplitLines) {
  // Pieces are trimmed and blank ones dropped, so doubled or trailing semicolons give no empty
  // lines.
  EXPECT_EQ(splitLines(" 1 Main St ;; Town ;"), (std::vector<std::string>{"1 Main St", "Town"}));
  EXPECT_EQ(splitLines("One line"), (std::vector<std::string>{"One line"}));
  EXPECT_EQ(splitLines(" \t"), (std::vector<std::string>{}));
}

TEST(Money, ExactRoundingOfProducts) {
  // 15 % of 1.90 is 0.285: binary doubles give 0.28.
  EXPECT_EQ(roundCents(decimalOfCents(190) * decimalOf(15.0), decimalOfInt(100)), 29);
  EXPECT_EQ(roundCents(decimalOf(-0.125)), -13);
  // 10.00 * 2 / 6 is 3.333..., so 333 cents. The divisor is a separate argument, and the quotient
  // is rounded once, straight to cents.
  EXPECT_EQ(roundCents(decimalOfCents(1000) * decimalOf(2.0), decimalOf(6.0)), 333);
  EXPECT_EQ(roundCents(decimalOfCents(1), decimalOfInt(2)), 1);
  EXPECT_EQ(roundCents(decimalOf(1e-300)), 0);
  EXPECT_EQ(roundCents(decimalOf(0.005) + decimalOf(1e-30)), 1);
  // The value is a hair below the tie at 1.5 cents and must round down to 1. In double arithmetic
  // the 1e-30 would vanish and the tie would round up to 2.
  EXPECT_EQ(roundCents(decimalOf(0.015) - decimalOf(1e-30)), 1);
  // An amount of over a trillion still converts to a double and back to the same cents; 1e13 in
  // the next check is beyond the accepted range and throws.
  EXPECT_EQ(centsOf(amountOf(123456789012345)), 123456789012345);
  EXPECT_THROW(roundCents(decimalOf(1e13)), ValueError);
  EXPECT_THROW(decimalOf(std::numeric_limits<double>::infinity()), ValueError);
}

}  // namespace
}  // namespace torlen
