// Oracle: tests/paperwork/quote_reference.py, pricing in Python floats and rounding with its
// decimal module (halves away from zero, on the shortest text of each float).
#include "paperwork/quote_costs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "../support/test_support.h"
#include "base/errors.h"
#include "base/json_parse.h"
#include "paperwork/money.h"
#include "paperwork/price_lines.h"
#include "paperwork/quote_dates.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;
using Sorted = nlohmann::json;

// Turns the costs into texts in a fixed order, since the whole list is compared with the
// reference's "fields" array. A field added, removed or moved here needs the same change in the
// script. Comparing formatted texts makes the check exact to the cent without a tolerance.
std::vector<std::string> fieldTexts(const Quote& q, const QuoteCosts& c) {
  const QuoteRates& r = q.rates;
  std::vector<std::string> out{std::to_string(c.quantity) + " " + std::to_string(c.runs),
                               formatHours(c.machineHours), formatHours(c.labourHours)};
  for (double v :
       {c.material,   c.waste,        c.materialTotal, c.machining,     c.toolWear,  c.labour,
        c.overhead,   c.setup,        c.design,        c.totalCost,     c.unitPrice, c.setupCharge,
        c.itemsTotal, c.minimumTopUp, c.subtotal,      c.breakDiscount, c.discount,  c.net,
        c.tax1,       c.tax2,         c.total,         c.deposit})
    out.push_back(formatMoney(r, v));
  out.push_back(formatAmount(c.breakPercent));
  out.push_back(formatMoney(r, c.costWithItems));
  out.push_back(formatMoney(r, c.profit));
  out.push_back(formatAmount(c.marginPercent));
  return out;
}

// These words must match the ones the reference script writes for an invoice's status.
const char* statusText(InvoiceStatus s) {
  return s == invPaid ? "paid" : s == invOverdue ? "overdue" : "open";
}

TEST(QuoteCosts, AgreeWithTheReferenceToTheCent) {
  // TORLEN_SOURCE_DIR has to be set when the tests run, because getenv's result goes straight into
  // a std::string.
  const std::string script =
      std::string(std::getenv("TORLEN_SOURCE_DIR")) + "/tests/paperwork/quote_reference.py";
  const std::string output =
      test::runOrFail("python3 " + test::shellQuote(script) + " 20240305 10000");
  std::istringstream lines(output);
  std::string line;
  int quotes = 0;
  // The script prints one JSON object per line, each with a quote and the results expected for it,
  // so a failing line is a complete case to reproduce.
  while (std::getline(lines, line)) {
    // Sorted objects: the library's ordered ones copy their members whenever they grow. The
    // reader takes the quote's members by name.
    const Sorted expected = parseJsonSorted(line);
    const Quote quote = quoteFromJson(Json(expected["quote"]));
    const std::vector<std::int64_t> columns = quantityColumns(quote);
    // The column counts must agree before the loop uses the same index for both lists.
    ASSERT_EQ(columns.size(), expected["columns"].size()) << line;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const QuoteCosts costs = computeQuoteCosts(quote, columns[i]);
      const Sorted& column = expected["columns"][i];
      ASSERT_EQ(Sorted(fieldTexts(quote, costs)), column["fields"]) << line;
      Sorted got = Sorted::array();
      // Summed in whole cents, so adding many lines brings in no floating-point error of its own.
      Cents sum = 0;
      for (const PriceLine& l : priceLines(quote, costs)) {
        got.push_back({l.text, formatAmount(l.quantity), formatMoney(quote.rates, l.unitPrice),
                       formatMoney(quote.rates, l.amount)});
        sum += centsOf(l.amount);
      }
      ASSERT_EQ(got, column["lines"]) << line;
      // The lines a customer reads add up to the subtotal.
      ASSERT_EQ(sum, centsOf(costs.subtotal)) << line;
    }
    if (expected.contains("invoice")) {
      // A quantity of 0 prices the quote at its own quantity. The date is passed in as today,
      // which keeps the open or overdue result independent of the day the test runs.
      const InvoiceState s = invoiceState(quote, computeQuoteCosts(quote, 0), "2024-06-15");
      const Sorted got{formatMoney(quote.rates, s.total), formatMoney(quote.rates, s.paid),
                     formatMoney(quote.rates, s.balance), s.dueDate, statusText(s.status)};
      ASSERT_EQ(got, expected["invoice"]) << line;
    }
    ++quotes;
  }
  // Without this count a script that printed nothing, or stopped early, would pass.
  EXPECT_EQ(quotes, 10000);
}

// A quote of the defaults with one sheet, one tool and the given changes.
Quote sampleQuote() {
  Quote q = newQuote(defaultQuoteRates(), "Q-0001", "2024-03-05");
  // The sheet and the tool both carry 3600 seconds, one hour, which keeps the expected costs easy
  // to work out by hand.
  q.job.sheets.push_back(QuoteSheet{.index = 0, .seconds = {3600, 0}, .setups = 1, .autoCost = 20});
  q.job.tools.push_back(QuoteTool{.name = "1/4 in", .number = 1, .seconds = 3600});
  return q;
}

TEST(QuoteCosts, HalfCentsRoundAwayFromZero) {
  struct Case {
    const char* name;
    void (*change)(Quote&);
    // A pointer to member picks the one cost each case checks, so a single loop can serve taxes,
    // items and discounts.
    double QuoteCosts::*field;
    double expected;
  };
  const Case cases[] = {
      // Binary doubles give 0.28 and 0.14 for these taxes.
      {"15 % of 1.90",
       [](Quote& q) {
         q.rates.taxRate = 15;
         q.items = {{"x", 1, 1.9, false}};
       },
       &QuoteCosts::tax1, 0.29},
      {"5 % of 2.90",
       [](Quote& q) {
         q.rates.taxRate = 5;
         q.items = {{"x", 1, 2.9, false}};
       },
       &QuoteCosts::tax1, 0.15},
      {"an item at 0.145",
       [](Quote& q) {
         q.items = {{"x", 1, 0.145, false}};
       },
       &QuoteCosts::itemsTotal, 0.15},
      {"a credit at -0.145",
       [](Quote& q) {
         // Halves go away from zero on both sides, so a credit of 0.145 becomes -0.15, the mirror
         // image of the charge above.
         q.items = {{"x", 1, -0.145, false}};
       },
       &QuoteCosts::itemsTotal, -0.15},
      {"half a cent of discount",
       [](Quote& q) {
         q.items = {{"x", 1, 10, false}};
         q.discountAmount = 0.005;
       },
       &QuoteCosts::discount, 0.01},
  };
  for (const Case& c : cases) {
    // The quote has no sheets or tools, so the result comes from the items and rates that the case
    // sets.
    Quote q = newQuote(defaultQuoteRates(), "", "");
    q.setupApart = false;
    c.change(q);
    EXPECT_EQ(computeQuoteCosts(q, 0).*c.field, c.expected) << c.name;
  }
  EXPECT_EQ(roundMoney(1.005), 1.01);
  // The double nearest 2.675 lies slightly below it, so rounding the binary value would give
  // -2.67.
  EXPECT_EQ(roundMoney(-2.675), -2.68);
}

TEST(QuoteCosts, TheModelsSteps) {
  Quote q = sampleQuote();
  q.quantity = 7;
  // Seven parts at three per run need three runs, the last one not full. With perRun at 0, one
  // part per run is assumed, hence seven runs.
  q.perRun = 3;
  QuoteCosts c = computeQuoteCosts(q, 0);
  EXPECT_EQ(c.quantity, 7);
  EXPECT_EQ(c.runs, 3);
  q.perRun = 0;
  EXPECT_EQ(computeQuoteCosts(q, 0).runs, 7);

  // A router bit without price or life uses 30 and 20 hours: 3600 s cost 1.50.
  EXPECT_EQ(toolWear(q.rates, q.job.tools[0]).cost, 1.5);
  QuoteTool laser{.seconds = 3600, .laser = true};
  EXPECT_EQ(toolWear(q.rates, laser).cost, 0);

  // hasCost makes the typed cost win over autoCost, even when it is 0; otherwise a sheet could not
  // be priced as free.
  QuoteSheet typed{.autoCost = 50, .hasCost = true, .cost = 0};
  EXPECT_EQ(sheetMaterialCost(typed), 0);

  QuoteRates rates;
  rates.roundTo = 5;
  // Prices go up to the next multiple of the step, so 12.01 becomes 15, while an exact multiple
  // such as 15 stays.
  EXPECT_EQ(roundPrice(rates, 12.01), 15);
  EXPECT_EQ(roundPrice(rates, 15), 15);
  rates.roundTo = 0.01;
  EXPECT_EQ(roundPrice(rates, 12.345), 12.35);
  // A step that is not whole cents gives a price in cents: 12.125 is 12.13.
  rates.roundTo = 0.125;
  // 12.1 / 0.125 is 96.8, which goes up to 97 steps, or 12.125; that is then rounded to cents.
  EXPECT_EQ(roundPrice(rates, 12.1), 12.13);

  Quote empty = newQuote(defaultQuoteRates(), "", "");
  EXPECT_EQ(computeQuoteCosts(empty, 0).total, 0);
  empty.rates.minimumCharge = 100;
  empty.items = {{"a", 1, 10, false}};
  c = computeQuoteCosts(empty, 0);
  // The only item comes to 10, so 90 is added to reach the minimum of 100. The quote with nothing
  // in it, priced just before, stays at 0.
  EXPECT_EQ(c.minimumTopUp, 90);
  EXPECT_EQ(c.subtotal, 100);

  Quote breaks = empty;
  // The entries are unsorted, 10 appears twice and one starts at 0. From 10 parts on the 7 % entry
  // counts and not the 5 % one, and the entry at 0 never applies, since 9 parts get no discount.
  breaks.breaks = {{10, 5}, {50, 12}, {10, 7}, {0, 50}};
  EXPECT_EQ(breakPercentFor(breaks, 9), 0);
  EXPECT_EQ(breakPercentFor(breaks, 10), 7);
  EXPECT_EQ(breakPercentFor(breaks, 49), 7);
  EXPECT_EQ(breakPercentFor(breaks, 50), 12);
  breaks.breaks.push_back({60, 150});
  // A break above 100 % counts as 100, so it cannot turn the price negative.
  EXPECT_EQ(breakPercentFor(breaks, 60), 100);
  breaks.quantity = 25;
  // The quote's own quantity of 25 is sorted in among the break quantities. The repeated 10
  // appears once and the 0 is left out.
  EXPECT_EQ(quantityColumns(breaks), (std::vector<std::int64_t>{10, 25, 50, 60}));

  Quote discounted = newQuote(defaultQuoteRates(), "", "");
  discounted.items = {{"a", 1, 500, false}};
  // 10 % of 500 plus 1000 would be 1050 off; the discount stops at the 500 there is, and net ends
  // at 0.
  discounted.discountPercent = 10;
  discounted.discountAmount = 1000;
  c = computeQuoteCosts(discounted, 0);
  EXPECT_EQ(c.discount, 500);
  EXPECT_EQ(c.net, 0);

  Quote taxed = discounted;
  taxed.discountPercent = taxed.discountAmount = 0;
  // A second tax whose name is blank is not charged, whatever its rate. The total of 565 is 500
  // plus 65 from the first tax alone, and a deposit of 120 % is held to that total.
  taxed.rates.tax2Name = " \t";
  taxed.rates.tax2Rate = 7;
  taxed.rates.depositPercent = 120;
  c = computeQuoteCosts(taxed, 0);
  EXPECT_EQ(c.tax2, 0);
  EXPECT_EQ(c.total, 565);
  EXPECT_EQ(c.deposit, 565);

  // Setup apart with no hours prices as setup shared.
  Quote apart = sampleQuote();
  apart.setupApart = true;
  Quote shared = apart;
  shared.setupApart = false;
  EXPECT_EQ(computeQuoteCosts(apart, 0).setupCharge, 0);
  EXPECT_EQ(computeQuoteCosts(apart, 0).unitPrice, computeQuoteCosts(shared, 0).unitPrice);
}

TEST(QuoteCosts, NegativeRatesCountAsZero) {
  Quote q = sampleQuote();
  // The hours give the labour and design rates something to multiply; with none, a negative rate
  // could not show up in the price.
  q.setupHours = 2;
  q.designHours = 1;
  Quote zero = q;
  // Both quotes are changed rate by rate, one to -150 and the other to 0, and then priced once.
  // The results must be the same, which also covers the rates acting together.
  for (double QuoteRates::*rate :
       {&QuoteRates::machineRate, &QuoteRates::labourRate, &QuoteRates::designRate,
        &QuoteRates::overheadRate, &QuoteRates::toolPrice, &QuoteRates::toolLife,
        &QuoteRates::loadMinutes, &QuoteRates::toolChangeMinutes, &QuoteRates::markup,
        &QuoteRates::minimumCharge}) {
    q.rates.*rate = -150;
    zero.rates.*rate = 0;
  }
  const QuoteCosts negative = computeQuoteCosts(q, 0), none = computeQuoteCosts(zero, 0);
  EXPECT_EQ(negative.unitPrice, none.unitPrice);
  EXPECT_EQ(negative.total, none.total);
  EXPECT_GE(negative.unitPrice, 0);
}

TEST(QuoteCosts, AbsurdNumbersRaiseInsteadOfOverflowing) {
  // Returns the exception's message, or "priced" when nothing is thrown, so each check below also
  // fixes which error is raised. An exception of another type escapes and fails the test.
  const auto tooLarge = [](void (*change)(Quote&)) {
    Quote q = sampleQuote();
    change(q);
    try {
      computeQuoteCosts(q, 0);
    } catch (const ValueError& e) {
      return std::string(e.what());
    }
    return std::string("priced");
  };
  const std::string message = "the quote's numbers are too large to price";
  // This still fits a 64-bit integer, whose largest value is about 9.22e18, but leaves hardly any
  // room for further arithmetic.
  EXPECT_EQ(tooLarge([](Quote& q) { q.quantity = 9'000'000'000'000'000'000; }), message);
  EXPECT_EQ(tooLarge([](Quote& q) { q.rates.machineRate = 1e300; }), message);
  EXPECT_EQ(tooLarge([](Quote& q) { q.rates.taxRate = 1e300; }), message);
  EXPECT_EQ(tooLarge([](Quote& q) { q.items = {{"x", 1e200, 1e200, true}}; }), message);
  EXPECT_EQ(tooLarge([](Quote& q) { q.rates.minimumCharge = 1e300; }), message);
  EXPECT_EQ(tooLarge([](Quote& q) {
              q.job.sheets.push_back(q.job.sheets[0]);
              // The second sheet still has one setup, so adding the two counts would pass the
              // largest 64-bit integer.
              q.job.sheets[0].setups = std::numeric_limits<std::int64_t>::max();
            }),
            message);
  // A tiny rate is no error: it simply rounds away to nothing.
  EXPECT_EQ(tooLarge([](Quote& q) { q.rates.machineRate = 1e-300; }), "priced");
  // A rate of 1e300 on no hours prices nothing.
  Quote idle = newQuote(defaultQuoteRates(), "", "");
  idle.rates.machineRate = 1e300;
  EXPECT_EQ(computeQuoteCosts(idle, 0).total, 0);
}

}  // namespace
}  // namespace torlen
