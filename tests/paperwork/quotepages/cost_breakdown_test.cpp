// Oracle: tests/paperwork/quote_reference.py gives the money texts of each generated quote's
// breakdown, read back from the PDF with poppler's pdftotext -layout; qpdf --check checks the
// file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "paperwork/quotepages/page_reading.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

struct CostBreakdown : test::QuotePageTest {
  // The lines from `from` on that match the row, the first of them; -1 when none does.
  static long findRow(const std::vector<std::string>& lines, std::size_t from,
                      const std::vector<std::string>& cells) {
    for (std::size_t i = from; i < lines.size(); ++i)
      if (test::rowMatches(lines[i], cells)) return static_cast<long>(i);
    return -1;
  }

  // A label with its value beside it. A label longer than the 34 mm before its value runs into
  // the value, which the layout then reads onto a line of its own above or below.
  static bool hasPair(const std::vector<std::string>& lines, const std::string& label,
                      const std::string& value) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (test::rowMatches(lines[i], {label, value})) return true;
      if (!test::rowMatches(lines[i], {label})) continue;
      if ((i > 0 && test::rowMatches(lines[i - 1], {value})) ||
          (i + 1 < lines.size() && test::rowMatches(lines[i + 1], {value})))
        return true;
    }
    return false;
  }

  std::vector<std::string> pageOf(const Quote& quote) {
    cursor.doc->pages.clear();
    drawCostBreakdown(app, cursor, quote, computeQuoteCosts(quote, 0));
    return layoutLines();
  }
};

TEST_F(CostBreakdown, MoneyTextsMatchThePythonReference) {
  const std::string script =
      std::string(std::getenv("TORLEN_SOURCE_DIR")) + "/tests/paperwork/quote_reference.py";
  std::istringstream out(
      test::runOrFail("python3 " + test::shellQuote(script) + " breakdown 20240306 40"));
  int checked = 0;
  for (std::string text; std::getline(out, text);) {
    const Json line = Json::parse(text);
    const Quote quote = quoteFromJson(line["quote"]);
    const std::vector<std::string> lines = pageOf(quote);
    const Json& page = line["page"];
    const std::string context = line["quote"].dump();
    // Tables in order: the sheets, the tools, the cost rows.
    std::size_t at = 0;
    for (const char* table : {"sheets", "tools", "rows"}) {
      for (const Json& row : page[table]) {
        const long found = findRow(lines, at, row.get<std::vector<std::string>>());
        ASSERT_GE(found, 0) << table << " " << row.dump() << "\n" << context;
        at = static_cast<std::size_t>(found);
      }
    }
    for (const Json& pair : page["pairs"])
      EXPECT_TRUE(hasPair(lines, pair[0], pair[1])) << pair.dump() << "\n" << context;
    ++checked;
  }
  EXPECT_EQ(checked, 40);
}

TEST_F(CostBreakdown, HeaderSectionsAndTheirEdgeCases) {
  Quote quote = newQuote(defaultQuoteRates(), "Q-0007", "2024-03-05");
  quote.quantity = 1;
  QuoteSheet typed;
  typed.name = "Top";
  typed.material = "Oak";
  typed.width = 600;
  typed.height = 400;
  typed.thickness = 18;
  typed.seconds = {3600, 0};
  typed.setups = 1;
  typed.hasCost = true;
  QuoteSheet unpriced = typed;
  unpriced.name = "Legs";
  unpriced.hasCost = false;
  quote.job.sheets = {typed, unpriced};
  quote.job.tools = {{"Laser", 5, 600, 0, 0, true}, {"Flat 6", 1, 7200, 0, 0, false}};
  const std::string path = writePdf("empty.pdf");
  const std::vector<std::string> lines = pageOf(quote);
  EXPECT_EQ(test::runCommand("qpdf --check " + test::shellQuote(writePdf())).exitCode, 0);

  auto has = [&](const std::vector<std::string>& cells) { return findRow(lines, 0, cells) >= 0; };
  EXPECT_TRUE(has({"Cost Breakdown"}));
  EXPECT_TRUE(has({"No. Q-0007  \u00b7  for the shop, not the customer"}));
  EXPECT_TRUE(has({"Cost of 1 part"}));
  EXPECT_TRUE(has({"Quantity", "1"}));
  EXPECT_TRUE(has({"Machining", "2h 0m 0s a run"}));  // the laser's time is not the sheets'
  EXPECT_TRUE(has({"Machine time", "2.20 h with 10% allowance"}));
  EXPECT_TRUE(has({"Top", "Oak, 600 x 400 x 18 mm", "typed", "$0.00"}));
  EXPECT_TRUE(has({"Legs", "Oak, 600 x 400 x 18 mm", "no price", "$0.00"}));
  // A laser without its own price and life wears nothing; another tool takes the rates'.
  EXPECT_TRUE(has({"T5  Laser", "10m 0s", "-", "-", "$0.00"}));
  EXPECT_TRUE(has({"T1  Flat 6", "2h 0m 0s", "$30.00", "20 h", "$3.00"}));
  EXPECT_TRUE(has({"Tool wear", "1 run", "$3.00"}));
  for (const char* absent : {"Setup", "Design", "Other items", "Discounts", "Minimum adds"})
    EXPECT_LT(findRow(lines, 0, {absent}), 0) << absent;

  // Parts per run above 1, setup and design hours, items cancelling to 0, no tools, no price.
  quote.quantity = 4;
  quote.perRun = 2;
  quote.setupHours = 1;
  quote.designHours = 0.5;
  quote.items = {{"Paint", 1, 5, false}, {"Credit", 1, -5, false}};
  quote.job.tools.clear();
  const std::vector<std::string> more = pageOf(quote);
  auto hasMore = [&](const std::vector<std::string>& cells) {
    return findRow(more, 0, cells) >= 0;
  };
  EXPECT_TRUE(hasMore({"Quantity", "4 (2 a run)"}));
  EXPECT_TRUE(hasMore({"Cost of 4 parts"}));
  EXPECT_TRUE(hasMore({"Setup", "1.00 h at $45.00 an hour (labour and overhead)", "$45.00"}));
  EXPECT_TRUE(hasMore({"Design", "30 min at $50.00 an hour", "$25.00"}));
  EXPECT_TRUE(hasMore({"Setup and design", "$91.00"}));
  EXPECT_TRUE(hasMore({"Tool wear", "2 runs", "$0.00"}));
  EXPECT_FALSE(hasMore({"Tool wear in one run"}));
  EXPECT_FALSE(hasMore({"Other items"}));

  quote.job.sheets.clear();
  quote.setupHours = quote.designHours = 0;
  quote.items.clear();
  const std::vector<std::string> none = pageOf(quote);
  EXPECT_GE(findRow(none, 0, {"Margin", "0% of the price"}), 0);
  EXPECT_GE(findRow(none, 0, {"Sheet", "Material", "Cost from", "Cost"}), 0);
}

}  // namespace
}  // namespace torlen
