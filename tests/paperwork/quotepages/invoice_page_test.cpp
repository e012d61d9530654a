// Oracle: poppler's pdftotext reads the invoice page back from its PDF (-layout for the texts,
// -bbox for the stamp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paperwork/quote_dates.h"
#include "paperwork/quotepages/page_reading.h"

namespace torlen {
namespace {

// A fixed day, equal to the invoice's date, so the results don't depend on the machine's clock.
DateTime invoiceToday() { return DateTime{2026, 11, 14}; }

struct InvoicePage : test::QuotePageTest {
  Quote quote = newQuote(defaultQuoteRates(), "Q-0007", "2026-11-01");

  InvoicePage() {
    // Set before makeInvoice, so whatever asks for the day from here on gets the fixed one.
    setQuoteClock(invoiceToday);
    quote.items = {{"Sign", 1, 1000, false}};  // 1,130.00 with HST
    makeInvoice(quote, "INV-0012", "2026-11-14");
    quote.rates.payInfo = "Bank 123; Ref INV-0012";
  }
  // The clock outlives the fixture, so it's reset here, which also happens when a test stops at a
  // failed ASSERT.
  ~InvoicePage() override { setQuoteClock(nullptr); }

  std::vector<std::string> lines() {
    // Without this a second call would read the earlier pages along with the new one.
    cursor.doc->pages.clear();
    drawInvoicePage(app, cursor, quote, computeQuoteCosts(quote, 0));
    return layoutLines();
  }
  static bool has(const std::vector<std::string>& lines, const std::vector<std::string>& cells) {
    for (const std::string& line : lines)
      if (test::rowMatches(line, cells)) return true;
    return false;
  }
};

TEST_F(InvoicePage, OwedPaidAndInCredit) {
  std::vector<std::string> l = lines();
  EXPECT_TRUE(has(l, {"Invoice number", "INV-0012"}));
  // 30 days after 14 November.
  EXPECT_TRUE(has(l, {"Payment due", "14 December 2026"}));
  EXPECT_TRUE(has(l, {"Quote number", "Q-0007"}));
  EXPECT_TRUE(has(l, {"Total due (CAD)", "$1,130.00"}));
  EXPECT_TRUE(has(l, {"Please pay $1,130.00 by 14 December 2026."}));
  EXPECT_TRUE(has(l, {"Bank 123"}));
  // The semicolon in payInfo splits it into separate texts and isn't printed.
  EXPECT_TRUE(has(l, {"Ref INV-0012"}));
  EXPECT_TRUE(find(words(), "PAID").empty());

  quote.invoice.payments = {{"2026-11-14", 1130, ""}, {"later", 0, ""}};
  l = lines();
  EXPECT_TRUE(has(l, {"Total", "$1,130.00"}));
  EXPECT_TRUE(has(l, {"Paid 14 November 2026", "-$1,130.00"}));
  EXPECT_TRUE(has(l, {"Balance due (CAD)", "$0.00"}));
  EXPECT_TRUE(has(l, {"This invoice is paid in full. Thank you."}));
  EXPECT_FALSE(has(l, {"Bank 123"}));
  // words() writes whatever lines() drew last, so it has to come after it.
  const std::vector<test::PdfWord> all = words();
  const std::vector<test::PdfWord> paid = find(all, "PAID");
  ASSERT_EQ(paid.size(), 1u);
  // 52 mm wide on A4 portrait, centred over its box at the margin.
  EXPECT_NEAR((paid[0].x0 + paid[0].x1) / 2, 14 + 26, 0.05);
  // y grows downwards, so the stamp's bottom edge lies above the last "November" on the page.
  EXPECT_LT(paid[0].y1, find(all, "November").back().y0);

  // 1,150 less the 20 paid back is 1,130, which settles the invoice. The negative payment prints
  // as a positive amount, its note trimmed and its unreadable date left out.
  quote.invoice.payments = {{"2026-11-14", 1150, ""}, {"soon", -20, "  cheque back  "}};
  EXPECT_TRUE(has(lines(), {"Paid back, cheque back", "$20.00"}));
  quote.invoice.payments = {{"2026-11-14", 1150, ""}};
  l = lines();
  // 1,150 paid against 1,130 leaves 20 over.
  EXPECT_TRUE(has(l, {"Credit (CAD)", "$20.00"}));
  EXPECT_TRUE(has(l, {"This invoice is paid, with $20.00 in credit. Thank you."}));
}

TEST_F(InvoicePage, DueOnReceiptWithoutPaymentDaysAndNoStampOnANarrowPage) {
  quote.rates.paymentDays = 0;
  // A blank currency drops the brackets from the "Total due" label.
  quote.rates.currency = " ";
  quote.invoice.purchaseOrder = "  ";
  std::vector<std::string> l = lines();
  EXPECT_TRUE(has(l, {"Payment due", "On receipt"}));
  EXPECT_TRUE(has(l, {"Please pay $1,130.00 when you receive this invoice."}));
  EXPECT_TRUE(has(l, {"Total due", "$1,130.00"}));
  for (const std::string& line : l) EXPECT_EQ(line.find("Purchase order"), std::string::npos);
  quote.invoice.payments = {{"2026-11-14", 1130, ""}};
  cursor.pageWidth = 28 + 92 + 6 + 33;
  // The comma runs lines() first, so the page is redrawn at the 159 mm width before its words are
  // read.
  EXPECT_TRUE(find((lines(), words()), "PAID").empty());
}

}  // namespace
}  // namespace torlen
