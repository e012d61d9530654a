// Oracle: Python's json module reads the counters back from settings.json on disk; two states
// on one settings folder stand for two copies of the program.
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <thread>

#include "document/document.h"
#include "sheets/quote_dates.h"
#include "sheets/quotewindow/quotewindow.h"
#include "state/app_state.h"
#include "state/settings/settings.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// Passed to setQuoteClock as a plain function, so a quote made in these tests has the known date
// "2026-11-14".
DateTime novemberFourteenth() { return DateTime{2026, 11, 14}; }

// The members depend on their order: dir must exist before newState() reads its path, and app
// binds to the object that state holds. Calling newState() again gives a second state on the same
// folder.
struct NewQuotes : testing::Test {
  test::TempDir dir;
  AppStateRef state = newState();
  AppState& app = *state;

  // The two counters start at different values, so a mix-up shows: quotes begin at Q-0007 and
  // invoices at INV-0012. They are set in memory only.
  AppStateRef newState() {
    AppStateRef s = newAppState(nullptr);
    s->doc = newDocument();
    s->doc->job.name = "Sign job";
    s->settingsDir = dir.path().string();
    s->settings.quoting.nextNumber = 7;
    s->settings.quoting.nextInvoice = 12;
    s->settings.quoting.rates.payInfo = "Bank 123";
    return s;
  }
  NewQuotes() { setQuoteClock(novemberFourteenth); }
  ~NewQuotes() override { setQuoteClock(nullptr); }

  // The text keeps the newline from Python's print, so the tests compare with "8\n". The key goes
  // into the shell command unquoted and must be a plain word.
  std::string counterOnDisk(const char* key) {
    return test::runOrFail(
        "python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))"
        "[\"quoting\"][sys.argv[2]])' " +
        test::shellQuote((dir / "settings.json").string()) + " " + key);
  }
};

TEST_F(NewQuotes, ANewQuoteTakesTheNextNumberAndKeepsTheCounterOnDisk) {
  app.settings.quoting.showBreakdown = true;
  EXPECT_EQ(addQuote(app, -1), 0);
  const Quote& q = app.doc->quotes.at(0);
  EXPECT_EQ(q.number, "Q-0007");
  EXPECT_EQ(q.date, "2026-11-14");
  EXPECT_EQ(q.title, "Sign job");
  EXPECT_TRUE(q.showBreakdown);
  EXPECT_EQ(q.rates, app.settings.quoting.rates);
  EXPECT_EQ(q.job.sheets.size(), 1u);
  EXPECT_TRUE(app.doc->changed.value);
  EXPECT_EQ(app.settings.quoting.nextNumber, 8);
  EXPECT_EQ(counterOnDisk("nextNumber"), "8\n");
  // Read and write for the owner and nothing for others, mode 0600. The mask drops the set-id and
  // sticky bits.
  EXPECT_EQ(
      std::filesystem::status(dir / "numbers.lock").permissions() & std::filesystem::perms::all,
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // Another copy went on to 12: the larger counter wins.
  AppStateRef other = newState();
  // other takes 12 and leaves 13 on disk, while app still holds 8 in memory. app must then take 13
  // and go on to 14.
  other->settings.quoting.nextNumber = 12;
  EXPECT_EQ(addQuote(*other, -1), 0);
  EXPECT_EQ(addQuote(app, -1), 1);
  EXPECT_EQ(app.doc->quotes[1].number, "Q-0013");
  EXPECT_EQ(app.settings.quoting.nextNumber, 14);
}

TEST_F(NewQuotes, ACopyIsANewDraftAndAnInvoiceTakesTheInvoiceCounter) {
  addQuote(app, -1);
  Quote& first = app.doc->quotes[0];
  first.customer.name = "Ann";
  first.discountPercent = 10;
  // A single space, not an empty text: pay info that is only blank is filled from the settings
  // when the invoice is made.
  first.rates.payInfo = " ";
  EXPECT_TRUE(invoiceSelectedQuote(app));
  EXPECT_TRUE(first.invoiced);
  EXPECT_EQ(first.invoice.number, "INV-0012");
  EXPECT_EQ(first.status, qsAccepted);
  EXPECT_EQ(first.rates.payInfo, "Bank 123");
  EXPECT_TRUE(app.quotes.showInvoice && app.quotes.pagesDirty);
  EXPECT_EQ(counterOnDisk("nextInvoice"), "13\n");
  // The refused call must not use up a number, so the counter stays at 13.
  EXPECT_FALSE(invoiceSelectedQuote(app));  // invoiced already
  EXPECT_EQ(app.settings.quoting.nextInvoice, 13);

  // Index 0 copies that quote, where -1 makes a fresh one. The customer and the discount come
  // along; the number, status and invoice start anew. first is not used after this call, because
  // adding to quotes can move its elements.
  EXPECT_EQ(addQuote(app, 0), 1);
  const Quote& copy = app.doc->quotes[1];
  EXPECT_EQ(copy.number, "Q-0008");
  EXPECT_EQ(copy.status, qsDraft);
  EXPECT_FALSE(copy.invoiced);
  EXPECT_EQ(copy.invoice, QuoteInvoice{});
  EXPECT_EQ(copy.customer.name, "Ann");
  EXPECT_EQ(copy.discountPercent, 10);
  EXPECT_FALSE(app.quotes.showInvoice);
}

TEST_F(NewQuotes, ANumberThatCannotBeKeptIsNotGiven) {
  struct Case {
    std::function<void()> breakIt;
    const char* reason;
  };
  // The cases run in order on one state and saveOff stays on for the second. That one still
  // expects the reason about the counter, so the counter's end has to be found before the save is
  // tried.
  const std::vector<Case> cases = {
      {[&] { app.settingsFile.saveOff = true; },
       "settings.json could not be read, so it is left alone"},
      {[&] { app.settings.quoting.nextNumber = std::numeric_limits<std::int64_t>::max(); },
       "the counter is at its end"},
  };
  for (const Case& c : cases) {
    c.breakIt();
    // Read after breakIt, since the second case changes the counter itself.
    const std::int64_t before = app.settings.quoting.nextNumber;
    EXPECT_EQ(addQuote(app, -1), -1);
    EXPECT_TRUE(app.doc->quotes.empty());
    EXPECT_EQ(app.settings.quoting.nextNumber, before);
    EXPECT_EQ(app.statusMessage,
              std::string("New quote failed: the next quote number could not be kept (") +
                  c.reason + ")");
  }
  // The quote is put in directly because addQuote still fails here. nextInvoice is a usable 12, so
  // the invoice fails through saveOff.
  app.doc->quotes.push_back(newQuote(defaultQuoteRates(), "Q-0001", "2026-11-01"));
  EXPECT_FALSE(invoiceSelectedQuote(app));
  EXPECT_FALSE(app.doc->quotes[0].invoiced);
  EXPECT_TRUE(app.statusMessage.starts_with("Make Invoice failed: the next invoice number"));
}

TEST_F(NewQuotes, TwoCopiesTakingNumbersAtOnceNeverShareOne) {
  AppStateRef other = newState();
  std::vector<std::int64_t> mine, theirs;
  // A failed take is skipped here and shows up later as a total below 40.
  auto take = [](AppState& a, std::vector<std::int64_t>& out) {
    std::string failure;
    for (int i = 0; i < 20; ++i)
      if (auto n = takeDocNumber(a, dcQuote, failure)) out.push_back(*n);
  };
  // std::ref is needed because std::thread copies its arguments, while take writes through
  // references.
  std::thread first(take, std::ref(app), std::ref(mine));
  take(*other, theirs);
  // The join must come before mine is read.
  first.join();
  std::set<std::int64_t> all(mine.begin(), mine.end());
  all.insert(theirs.begin(), theirs.end());
  // 20 + 20 numbers were given, and the set stays at 40 only if no two are equal.
  EXPECT_EQ(mine.size() + theirs.size(), 40u);
  EXPECT_EQ(all.size(), 40u);
}

}  // namespace
}  // namespace torlen
