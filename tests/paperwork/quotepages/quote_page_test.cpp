// Oracle: poppler's pdftotext reads the quote page back from its PDF (-layout for the texts,
// -bbox for where the signature lines stand).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paperwork/quote_dates.h"
#include "paperwork/quotepages/page_reading.h"

namespace torlen {
namespace {

// Draws whole quote pages and checks the texts and positions read back from the PDF. The base
// quote is one sign at 1,000.00, so the expected amounts can be worked out by hand. Tests change
// the quote and call lines(), which clears the document, prices the quote anew, draws it and
// returns its text. The cursor and document are shared, so a later words() or cursor.y tells of
// the latest drawing.
struct QuotePage : test::QuotePageTest {
  Quote quote = newQuote(defaultQuoteRates(), "Q-0007", "2026-11-14");

  QuotePage() {
    quote.items = {{"Sign", 1, 1000, false}};  // 1,000.00 + 13% HST = 1,130.00
    quote.customer.name = "Ann Lee";
  }
  std::vector<std::string> lines() {
    cursor.doc->pages.clear();
    drawQuotePage(app, cursor, quote, computeQuoteCosts(quote, 0));
    return layoutLines();
  }
  static bool has(const std::vector<std::string>& lines, const std::vector<std::string>& cells) {
    for (const std::string& line : lines)
      if (test::rowMatches(line, cells)) return true;
    return false;
  }
  // A plain search within the line, suited to checking that a phrase is nowhere on the page.
  static bool contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(QuotePage, FactsTotalsDepositAndTerms) {
  quote.leadTime = " two weeks ";
  // Terms are split at semicolons and trimmed, and the empty piece between the two semicolons
  // gives no line.
  quote.rates.terms = " Prices in CAD ;; Delivery extra ";
  quote.rates.taxNumber = "123";
  std::vector<std::string> l = lines();
  EXPECT_TRUE(has(l, {"Quote number", "Q-0007"}));
  EXPECT_TRUE(has(l, {"Valid until", "14 December 2026"}));
  EXPECT_TRUE(has(l, {"Project", "Untitled"}));
  EXPECT_TRUE(has(l, {"Lead time", "two weeks"}));
  EXPECT_TRUE(has(l, {"Total (CAD)", "$1,130.00"}));
  EXPECT_TRUE(has(l, {"Deposit with the order (50%): $565.00"}));
  for (const char* term :
       {"This quote is valid until 14 December 2026.", "Lead time: two weeks.",
        "A deposit of 50% ($565.00) confirms the order; the balance is due when the work is done.",
        "Prices in CAD", "Delivery extra", "HST registration number: 123"})
    EXPECT_TRUE(has(l, {term})) << term;
  EXPECT_TRUE(contains(l, "Accepted by (name)"));
  EXPECT_FALSE(contains(l, "Other quantities"));

  // No valid date, a blank lead time, payment in full, a tax number without a tax name.
  quote.date = "soon";
  quote.leadTime = "  ";
  quote.rates.depositPercent = 100;
  quote.rates.taxName = "";
  quote.showSignature = false;
  l = lines();
  // The search minds case, so both spellings are needed: one for the fact, one for the sentence in
  // the terms.
  for (const char* absent : {"Valid until", "valid until", "Lead time", "Deposit with"})
    EXPECT_FALSE(contains(l, absent)) << absent;
  EXPECT_TRUE(has(l, {"Payment in full confirms the order."}));
  EXPECT_TRUE(has(l, {"Tax registration number: 123"}));
  EXPECT_FALSE(contains(l, "Accepted by (name)"));
  quote.rates.depositPercent = 0;
  EXPECT_FALSE(contains(lines(), "confirms the order"));
}

TEST_F(QuotePage, OtherQuantitiesListEachPriceWithThisQuoteInBold) {
  // The sign's 1,000 is for the whole job, so more pieces share it: at 10 each costs 100, less 5%
  // is 95.00; at 50 each costs 20, less 12.5% is 17.50, or 875.00 in all.
  quote.breaks = {{10, 5}, {50, 12.5}};
  const std::vector<std::string> l = lines();
  EXPECT_TRUE(has(l, {"1  (this quote)", "-", "$1,000.00", "$1,000.00"}));
  EXPECT_TRUE(has(l, {"10", "5%", "$95.00", "$950.00"}));
  EXPECT_TRUE(has(l, {"50", "12.5%", "$17.50", "$875.00"}));
  const PageItem* first = nullptr;
  for (const PageItem& item : cursor.doc->pages[0].items)
    if (item.text == "1  (this quote)") first = &item;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->font, 1);
}

TEST_F(QuotePage, TheSignatureGapFollowsTheRoomLeft) {
  struct Case {
    double room, gap;
    int page;
  };
  // Where the block starts: the end of the page without it, which the page height leaves alone.
  quote.showSignature = false;
  lines();
  const double before = cursor.y;
  quote.showSignature = true;
  // Ample room gives the full gap of 12, room for 17 narrows it to 10, and 14 is too little, so
  // the block starts a new page with the full gap again.
  for (const Case c : {Case{100, 12, 0}, Case{17, 10, 0}, Case{14, 12, 1}}) {
    cursor.pageHeight = before + c.room + 24;
    // The comma makes lines() draw before words() reads.
    const std::vector<test::PdfWord> accepted = find((lines(), words()), "Accepted");
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0].page, c.page) << c.room;
    const double top = c.page == 0 ? before : kSheetBodyTop;
    EXPECT_NEAR(cursor.y - 8 - top, c.gap, 1e-9) << c.room;
  }
}

TEST_F(QuotePage, TheProjectIsTheFileNameWithoutItsExtension) {
  EXPECT_EQ(projectLabel(app), "Untitled");
  app.doc->filePath = "/home/ann/jobs/Shop sign.v2.torlen";
  // Just the last extension goes, so the ".v2" stays.
  EXPECT_EQ(projectLabel(app), "Shop sign.v2");
}

}  // namespace
}  // namespace torlen
