// Oracles: Python's json module and jq read the counters back from settings.json on disk; two
// processes of this program on one settings folder are two copies of it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "base/file_io.h"
#include "document/document.h"
#include "paperwork/quote_dates.h"
#include "paperwork/quotewindow/quotewindow.h"
#include "state/app_state.h"
#include "state/settings/settings.h"
#include "support/test_support.h"

namespace torlen {
namespace {

// Checks how quotes and invoices get their numbers, and that a number is given out only if its
// counter can be kept on disk. The tests call addQuote or invoiceSelectedQuote on a state with a
// temporary settings folder, then look at the document's quotes, the counter in memory and the one
// in settings.json. All three bear on the next number, and the highest wins. The last two tests
// belong together: one starts two processes of this program that run the other, both taking
// numbers from one folder.
std::string fileText(const std::filesystem::path& path) {
  const Bytes bytes = test::readFile(path);
  return {bytes.begin(), bytes.end()};
}

DateTime novemberFourteenth() { return DateTime{2026, 11, 14}; }

struct NewQuotes : testing::Test {
  test::TempDir dir;
  // Has to be declared after dir: members are initialised in that order, and newState reads the
  // folder's path.
  AppStateRef state = newState();
  AppState& app = *state;

  // Each state made here uses the same folder, so a second one acts as another copy of the
  // program. The counters 7 and 12 are set in memory and not saved.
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
  // The clock is set for the whole process, so it is put back for the tests that run after this
  // one.
  ~NewQuotes() override { setQuoteClock(nullptr); }

  // The result keeps the newline that print adds, hence "8\n" in the comparisons.
  std::string counterOnDisk(const char* key) {
    return test::runOrFail(
        "python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))"
        "[\"quoting\"][sys.argv[2]])' " +
        test::shellQuote((dir / "settings.json").string()) + " " + key);
  }
};

TEST_F(NewQuotes, ANewQuoteTakesTheNextNumberAndKeepsTheCounterOnDisk) {
  app.settings.quoting.showBreakdown = true;
  // -1 asks for a new quote rather than a copy of one; the result is the index of the quote added.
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
  // The lock file may be read and written by its owner and by nobody else.
  EXPECT_EQ(
      std::filesystem::status(dir / "numbers.lock").permissions() & std::filesystem::perms::all,
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // Another copy went on to 12: the larger counter wins.
  AppStateRef other = newState();
  // The other copy takes 12 and leaves 13 on disk. This one still has 8 in memory, finds the
  // larger 13, gives it out and goes on to 14.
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
  // A blank payment text is filled from the settings when the invoice is made.
  first.rates.payInfo = " ";
  EXPECT_TRUE(invoiceSelectedQuote(app));
  EXPECT_TRUE(first.invoiced);
  EXPECT_EQ(first.invoice.number, "INV-0012");
  EXPECT_EQ(first.status, qsAccepted);
  EXPECT_EQ(first.rates.payInfo, "Bank 123");
  EXPECT_TRUE(app.quotes.showInvoice && app.quotes.pagesDirty);
  EXPECT_EQ(counterOnDisk("nextInvoice"), "13\n");
  // A second try is refused before a number is taken, so the counter stays at 13.
  EXPECT_FALSE(invoiceSelectedQuote(app));  // invoiced already
  EXPECT_EQ(app.settings.quoting.nextInvoice, 13);

  // The copy keeps the customer and the discount but gets its own number, and it starts as a draft
  // without the invoice of its source.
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
  const std::vector<Case> cases = {
      {[&] { app.settingsFile.saveOff = true; },
       "settings.json could not be read, so it is left alone"},
      {[&] { app.settings.quoting.nextNumber = std::numeric_limits<std::int64_t>::max(); },
       "the counter is at its end"},
  };
  // The cases are not undone between rounds: saving is still off in the second one, yet the
  // message names the counter, so that is checked first. The invoice after the loop fails because
  // saving is off, as its own counter is still 12.
  for (const Case& c : cases) {
    c.breakIt();
    const std::int64_t before = app.settings.quoting.nextNumber;
    EXPECT_EQ(addQuote(app, -1), -1);
    EXPECT_TRUE(app.doc->quotes.empty());
    EXPECT_EQ(app.settings.quoting.nextNumber, before);
    EXPECT_EQ(app.statusMessage,
              std::string("New quote failed: the next quote number could not be kept (") +
                  c.reason + ")");
  }
  app.doc->quotes.push_back(newQuote(defaultQuoteRates(), "Q-0001", "2026-11-01"));
  EXPECT_FALSE(invoiceSelectedQuote(app));
  EXPECT_FALSE(app.doc->quotes[0].invoiced);
  EXPECT_TRUE(app.statusMessage.starts_with("Make Invoice failed: the next invoice number"));
}

TEST_F(NewQuotes, NumbersStayAboveThoseTheProjectHolds) {
  // A project from another computer: Q-0007 and INV-0003 are taken, the counter here is fresh.
  app.settings.quoting.nextNumber = 1;
  app.settings.quoting.nextInvoice = 1;
  app.doc->quotes.push_back(newQuote(defaultQuoteRates(), "Q-0007", "2026-11-01"));
  app.doc->quotes.push_back(newQuote(defaultQuoteRates(), "Q-0002", "2026-11-01"));
  app.doc->quotes.push_back(newQuote(defaultQuoteRates(), "EST-0099", "2026-11-01"));
  makeInvoice(app.doc->quotes[1], "INV-0003", "2026-11-02");
  // Only numbers with the asked prefix count, so EST-0099 does not raise the result to 99.
  EXPECT_EQ(highestDocNumber(*app.doc, "Q-", dcQuote), 7);
  EXPECT_EQ(highestDocNumber(*app.doc, "INV-", dcInvoice), 3);
  EXPECT_EQ(highestDocNumber(*app.doc, "", dcQuote), 0);  // no number is only digits

  // The counter says 1 but the project already holds 7, so the quote gets 8 and 9 is saved.
  ASSERT_EQ(addQuote(app, -1), 3);
  EXPECT_EQ(app.doc->quotes[3].number, "Q-0008");
  EXPECT_EQ(app.settings.quoting.nextNumber, 9);
  EXPECT_EQ(counterOnDisk("nextNumber"), "9\n");
  // A copy of the invoiced quote is a new quote, numbered above every one.
  ASSERT_EQ(addQuote(app, 1), 4);
  EXPECT_EQ(app.doc->quotes[4].number, "Q-0009");

  // An invoice that cannot be priced is not made and takes no number.
  app.quotes.selectedQuote = 0;
  // Too large a price has to be found before a number is taken; otherwise the failed invoice would
  // leave a gap. The counter is still 1 afterwards, and the next good invoice gets 4, one above
  // INV-0003.
  app.doc->quotes[0].rates.minimumCharge = 1e300;
  EXPECT_FALSE(invoiceSelectedQuote(app));
  EXPECT_FALSE(app.doc->quotes[0].invoiced);
  EXPECT_EQ(app.statusMessage, "Make Invoice failed: the quote's numbers are too large to price");
  EXPECT_EQ(app.settings.quoting.nextInvoice, 1);
  app.doc->quotes[0].rates.minimumCharge = 0;
  ASSERT_TRUE(invoiceSelectedQuote(app));
  EXPECT_EQ(app.doc->quotes[0].invoice.number, "INV-0004");
  EXPECT_EQ(app.settings.quoting.nextInvoice, 5);
  EXPECT_EQ(counterOnDisk("nextInvoice"), "5\n");

  // The user's counter above the project's numbers still wins.
  app.settings.quoting.nextNumber = 40;
  // The project's highest is 9 by now, so the counter's 40 is used as it stands.
  ASSERT_EQ(addQuote(app, -1), 5);
  EXPECT_EQ(app.doc->quotes[5].number, "Q-0040");
}

// One copy of the program taking 100 quote numbers from the settings folder that the case
// below names, its counter in memory read once at its start; it waits for the case's start
// file, so that both copies take their numbers at the same moment. Run only as that case's
// child.
TEST(NumberTakingCopy, TakesAHundredQuoteNumbers) {
  const char* folder = std::getenv("TORLEN_NUMBERS_FOLDER");
  const char* out = std::getenv("TORLEN_NUMBERS_OUT");
  // In an ordinary run of all tests the two variables are not set, and the case is skipped.
  if (!folder || !out)
    GTEST_SKIP() << "a copy started by TwoCopiesTakingNumbersAtOnceNeverShareOne";
  AppStateRef state = newAppState(nullptr);
  state->settingsDir = folder;
  // Loaded before the wait, so the counter in memory falls behind as soon as the other copy takes
  // a number. That is the situation the test is after.
  loadSettings(*state);
  const std::filesystem::path start = std::filesystem::path(folder) / "start";
  // Ends the wait after a minute if the start file does not come, so a copy cannot hang and keep
  // its parent in waitpid.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(start)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no start file";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::string numbers, failure;
  for (int i = 0; i < 100; ++i) {
    const std::optional<std::int64_t> n = takeDocNumber(*state, dcQuote, failure);
    ASSERT_TRUE(n) << failure;
    numbers += std::to_string(*n) + "\n";
  }
  writeFileAtomic(out, numbers);
}

TEST_F(NewQuotes, TwoCopiesTakingNumbersAtOnceNeverShareOne) {
  app.settings.quoting.nextNumber = 1;
  // Puts the counter on disk first, so that both copies load 1.
  ASSERT_EQ(saveSettings(app), "");
  // Two processes of this program, each running the copy's case above.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<pid_t> copies;
  for (int c = 0; c < 2; ++c) {
    const std::string out = (dir / ("numbers" + std::to_string(c))).string();
    // exec replaces the shell with the test program, so the process waited for below is the copy
    // itself and the exit status is its own.
    const std::string line = "TORLEN_NUMBERS_FOLDER=" + test::shellQuote(dir.path().string()) +
                             " TORLEN_NUMBERS_OUT=" + test::shellQuote(out) + " exec " +
                             test::shellQuote(self) + " --gtest_filter=NumberTakingCopy.* >" +
                             test::shellQuote(out + ".log") + " 2>&1";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
      // Reached when the shell cannot be started. _exit leaves out the exit handlers and buffered
      // output the child shares with its parent, which would otherwise run or be written twice.
      _exit(127);
    }
    copies.push_back(pid);
  }
  // Written once both processes exist. A copy that is slower to load finds the file there already
  // and starts at once.
  writeFileAtomic(dir / "start", std::string_view("go"));
  std::set<std::int64_t> all;
  for (int c = 0; c < 2; ++c) {
    int status = 0;
    ASSERT_EQ(waitpid(copies[static_cast<std::size_t>(c)], &status, 0),
              copies[static_cast<std::size_t>(c)]);
    const std::string log = fileText(dir / ("numbers" + std::to_string(c) + ".log"));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    // A skipped case also exits with 0, so the log has to show that one test really passed.
    ASSERT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;
    std::istringstream numbers(fileText(dir / ("numbers" + std::to_string(c))));
    std::int64_t taken = 0;
    for (std::int64_t n = 0; numbers >> n; ++taken) all.insert(n);
    EXPECT_EQ(taken, 100);
  }
  // The set drops repeats, so two times 100 numbers make 200 entries only if none was given twice.
  // With 1 as the lowest and 200 as the highest, none is missing either.
  EXPECT_EQ(all.size(), 200u) << "a number given twice";
  EXPECT_EQ(*all.begin(), 1);
  EXPECT_EQ(*all.rbegin(), 200);
  EXPECT_EQ(test::runOrFail("jq .quoting.nextNumber " +
                            test::shellQuote((dir / "settings.json").string())),
            "201\n");
}

}  // namespace
}  // namespace torlen
