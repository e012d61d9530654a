// Oracles: Python's datetime (date + timedelta) and GNU date, under four time zones.
#include "paperwork/quote_dates.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <sstream>

#include "../support/test_support.h"
#include "base/errors.h"

namespace torlen {
namespace {

// The validity period is stored in the quote's rates, so it is set there once the quote exists.
Quote datedQuote(std::string date, std::int64_t validDays) {
  Quote q = newQuote(defaultQuoteRates(), "Q-0001", date);
  q.rates.validDays = validDays;
  return q;
}

class ZoneScope {
 public:
  // env_ is initialised before the body runs, so tzset() reads the zone that was just put into TZ.
  explicit ZoneScope(const char* zone) : env_("TZ", std::string(zone)) { tzset(); }
  ~ZoneScope() { tzset(); }

 private:
  test::ScopedEnv env_;
};

TEST(QuoteDates, CalendarDaysInEveryZone) {
  std::mt19937_64 rng(5);
  std::string input, gnu;
  std::vector<std::pair<std::string, std::int64_t>> cases;
  for (int i = 0; i < 1000; ++i) {
    char date[16];
    // Days stop at 28, so every date exists in every month. The years run from 1971 to 2090.
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", 1971 + static_cast<int>(rng() % 120),
                  1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28));
    // About half of the spans are at most 40 days, to cross month ends often; the others reach
    // 20000 days, over 54 years, and so cross many leap years.
    const std::int64_t days = 1 + static_cast<std::int64_t>(rng() % (rng() % 2 ? 40 : 20000));
    cases.emplace_back(date, days);
    input += std::string(date) + " " + std::to_string(days) + "\n";
    // GNU date reads its own form of the same case, so both oracles answer the same list in the
    // same order.
    gnu += std::string(date) + " +" + std::to_string(days) + " days\n";
  }
  test::TempDir dir;
  test::writeFile(dir / "cases", Bytes(input.begin(), input.end()));
  test::writeFile(dir / "gnu", Bytes(gnu.begin(), gnu.end()));
  const std::string py =
      "import sys\nfrom datetime import date, timedelta\n"
      "for line in open(sys.argv[1]):\n"
      "  d, n = line.split()\n"
      "  print((date.fromisoformat(d) + timedelta(days=int(n))).isoformat())\n";
  std::istringstream python(test::runOrFail("python3 -c " + test::shellQuote(py) + " " +
                                            test::shellQuote((dir / "cases").string())));
  std::vector<std::string> expected;
  for (std::string line; std::getline(python, line);) expected.push_back(line);
  // The answers are matched to the cases by position, so a missing line has to stop the test here.
  ASSERT_EQ(expected.size(), cases.size());

  for (const char* zone :
       {"America/Toronto", "Europe/London", "Australia/Lord_Howe", "Pacific/Apia"}) {
    // TZ is set for this command alone. LC_ALL=C keeps the locale from influencing how the dates
    // are read.
    std::istringstream date(test::runOrFail("TZ=" + std::string(zone) + " LC_ALL=C date -f " +
                                            test::shellQuote((dir / "gnu").string()) + " +%F"));
    ZoneScope scope(zone);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const std::string got = validUntil(datedQuote(cases[i].first, cases[i].second));
      std::string local;
      // Read for every case, even when the comparison below is skipped; otherwise later answers
      // would be matched with the wrong cases.
      std::getline(date, local);
      EXPECT_EQ(got, expected[i]) << zone << " " << cases[i].first << " +" << cases[i].second;
      // Local midnight plus days agrees wherever the clocks showed that day.
      if (parseIsoDate(got).day == std::stoi(got.substr(8))) {
        EXPECT_EQ(local, got) << zone << " " << cases[i].first << " +" << cases[i].second;
      }
    }
  }
  // Samoa skipped 30 December 2011: by the calendar the day after the 29th is still the 30th.
  ZoneScope apia("Pacific/Apia");
  EXPECT_EQ(validUntil(datedQuote("2011-12-29", 1)), "2011-12-30");
  // GNU date works in local time and lands on the 31st here, which is why its answers are compared
  // only under a condition in the loop above.
  EXPECT_EQ(test::runOrFail("TZ=Pacific/Apia date -d '2011-12-29 +1 days' +%F"), "2011-12-31\n");
  EXPECT_EQ(displayDate("2011-12-30"), "30 December 2011");
}

TEST(QuoteDates, ValidityDueDatesAndDisplay) {
  // 26 days remain in March after the 5th, and the other 4 reach 4 April.
  EXPECT_EQ(validUntil(datedQuote("2024-03-05", 30)), "2024-04-04");
  EXPECT_EQ(validUntil(datedQuote(" 2024-03-05 ", 30)), "2024-04-04");
  EXPECT_EQ(validUntil(datedQuote("2024-03-05", 0)), "");
  EXPECT_EQ(validUntil(datedQuote("5/3/2024", 30)), "");
  // The text has the right form but names a day that does not exist, so it counts as no date and
  // is not carried over into March.
  EXPECT_EQ(validUntil(datedQuote("2024-02-30", 30)), "");
  // One million days is the longest validity accepted. One more gives no date, as does a count so
  // large that adding it to a day number could overflow.
  EXPECT_EQ(validUntil(datedQuote("2024-03-05", 1'000'000)), "4762-01-31");
  EXPECT_EQ(validUntil(datedQuote("2024-03-05", 1'000'001)), "");
  EXPECT_EQ(validUntil(datedQuote("2024-03-05", 9'000'000'000'000'000'000)), "");
  // Text that is not an ISO date is shown as it was typed.
  EXPECT_EQ(displayDate("5/3/2024"), "5/3/2024");
  // The first 12 characters are exactly "5 March 2024"; the cut removes the newline that date
  // prints.
  EXPECT_EQ(displayDate("2024-03-05"),
            test::runOrFail("LC_ALL=C date -d 2024-03-05 '+%-d %B %Y'").substr(0, 12));
  EXPECT_EQ(displayDate("2024-03-05"), "5 March 2024");
  // Month and day need their leading zeros.
  EXPECT_FALSE(parseQuoteDate("2024-3-5"));
  EXPECT_TRUE(parseQuoteDate("2024-03-05"));
}

// Passed to setQuoteClock so that today is always 10 February 2024.
DateTime fixedToday() {
  DateTime when;
  when.year = 2024;
  when.month = 2;
  when.day = 10;
  return when;
}

// An invoice of the total given, dated 2024-01-10.
Quote invoiceOf(double total, std::int64_t paymentDays) {
  Quote q = newQuote(defaultQuoteRates(), "Q-0003", "2024-01-02");
  // With no tax the invoice's total is exactly the price of its single item.
  q.rates.taxRate = 0;
  q.items = {{"Sign", 1, total, false}};
  q.rates.paymentDays = paymentDays;
  makeInvoice(q, "INV-0001", "2024-01-10");
  return q;
}

TEST(QuoteDates, InvoiceStates) {
  Quote q = invoiceOf(100, 30);
  const QuoteCosts costs = computeQuoteCosts(q, 0);
  InvoiceState s = invoiceState(q, costs, "2024-02-09");
  // 21 days remain in January after the 10th, and 9 more reach 9 February. The invoice is still
  // open on the due day and overdue from the next.
  EXPECT_EQ(s.dueDate, "2024-02-09");
  EXPECT_EQ(s.status, invOpen);
  EXPECT_EQ(invoiceState(q, costs, "2024-02-10").status, invOverdue);
  // The due date is worked out anew from the rates at each call, so this change acts on the
  // existing invoice. Zero days makes it due on its own date.
  q.rates.paymentDays = 0;
  EXPECT_EQ(invoiceState(q, costs, "2024-01-10").status, invOpen);
  EXPECT_EQ(invoiceState(q, costs, "2024-01-11").status, invOverdue);
  // A date that cannot be read gives no due date, so the invoice stays open however late today is.
  // The checks that follow keep this date, which is why an unpaid one is open and not overdue in
  // March.
  q.invoice.date = "soon";
  EXPECT_EQ(invoiceState(q, costs, "9999-12-31").status, invOpen);

  // 39.996 is rounded to 40.00 before it is added, so the two payments make up the full 100.
  q.invoice.payments = {{"", 60, ""}, {"", 39.996, ""}};
  s = invoiceState(q, costs, "2024-03-01");
  EXPECT_EQ(s.status, invPaid);
  EXPECT_EQ(s.paid, 100);
  q.invoice.payments = {{"", 60, ""}, {"", 39.99, ""}};
  s = invoiceState(q, costs, "2024-03-01");
  EXPECT_EQ(s.status, invOpen);
  EXPECT_EQ(s.balance, 0.01);
  // A payment of 1.005 counts 1.01.
  q.invoice.payments = {{"", 98.995, ""}, {"", 1.005, ""}};
  EXPECT_EQ(invoiceState(q, costs, "2024-03-01").status, invPaid);
  q.invoice.payments = {{"", 200, ""}};
  s = invoiceState(q, costs, "2024-03-01");
  EXPECT_EQ(s.status, invPaid);
  // An overpaid invoice counts as paid, and its balance goes negative by the excess.
  EXPECT_EQ(s.balance, -100);
  q.invoice.payments = {{"", 1e300, ""}};
  EXPECT_THROW(invoiceState(q, costs, "2024-03-01"), ValueError);

  const Quote nothing = invoiceOf(0, 30);
  // An invoice over nothing is open and not paid, although its balance is zero.
  EXPECT_EQ(invoiceState(nothing, computeQuoteCosts(nothing, 0), "2024-01-01").status, invOpen);
}

TEST(QuoteDates, InvoicingPayingAndLabels) {
  // todayIso() now gives the fixed date whatever day the test runs on.
  setQuoteClock(fixedToday);
  EXPECT_EQ(todayIso(), "2024-02-10");

  Quote q = newQuote(defaultQuoteRates(), "", "2024-01-02");
  EXPECT_EQ(quoteListLabel(q), "Quote");
  q.customer.name = " Ann ";
  q.status = qsAccepted;
  EXPECT_EQ(quoteListLabel(q), "Quote  \u00B7  Ann  (accepted)");
  // The company takes the place of the customer's name in the label, as the checks below show.
  q.customer.company = "Acme";
  q.number = "Q-0004";
  q.status = qsSent;
  q.rates.taxRate = 0;
  q.items = {{"Sign", 1, 100, false}};
  // Leftovers from an earlier invoice, set so that the checks after makeInvoice can see them
  // cleared.
  q.invoice.notes = "old";
  q.invoice.showPictures = true;
  q.invoice.payments = {{"", 5, ""}};
  makeInvoice(q, "INV-0012", "2024-01-10");
  EXPECT_EQ(q.status, qsAccepted);
  EXPECT_TRUE(q.invoice.payments.empty());
  EXPECT_EQ(q.invoice.notes, "");
  EXPECT_FALSE(q.invoice.showPictures);
  EXPECT_EQ(quoteListLabel(q), "Q-0004  \u00B7  Acme  (invoiced)");

  // 40 of the 100 is already paid, so payInFull has to add a payment of the remaining 60 and not
  // of the whole total. A second call finds nothing owing and returns false.
  q.invoice.payments = {{"", 40, ""}};
  const QuoteCosts costs = computeQuoteCosts(q, 0);
  EXPECT_TRUE(payInFull(q, costs, "2024-02-01", "cheque"));
  ASSERT_EQ(q.invoice.payments.size(), 2u);
  EXPECT_EQ(q.invoice.payments[1].amount, 60);
  EXPECT_EQ(q.invoice.payments[1].note, "cheque");
  EXPECT_FALSE(payInFull(q, costs, "2024-02-01", "again"));
  EXPECT_EQ(quoteListLabel(q), "Q-0004  \u00B7  Acme  (paid)");

  Quote declined = newQuote(defaultQuoteRates(), "Q-1", "");
  declined.status = qsDeclined;
  makeInvoice(declined, "INV-2", "");
  // Invoicing moves a sent quote to accepted, but a declined one keeps its status.
  EXPECT_EQ(declined.status, qsDeclined);
  EXPECT_FALSE(payInFull(declined, computeQuoteCosts(declined, 0), "", ""));

  // The label shows whether the invoice is paid, so building it prices the quote. An item charged
  // for each of 9e18 parts is too large for that, and the error reaches the caller.
  Quote absurd = q;
  absurd.quantity = 9'000'000'000'000'000'000;
  absurd.items[0].perPart = true;
  EXPECT_THROW(quoteListLabel(absurd), ValueError);
  setQuoteClock(nullptr);

  // Numbers are padded to four digits, longer ones are kept whole, and anything below 1 counts as
  // 1.
  EXPECT_EQ(formatDocNumber("Q-", 7), "Q-0007");
  EXPECT_EQ(formatDocNumber("INV-", 12345), "INV-12345");
  EXPECT_EQ(formatDocNumber("Q-", 0), "Q-0001");
  EXPECT_EQ(formatDocNumber("Q-", -5), "Q-0001");
}

}  // namespace
}  // namespace torlen
