/*
 * Creates quotes and invoices, gives them their numbers, and holds a few form helpers for the
 * Quote window. A number is taken under a file lock, from the highest of several counters, and is
 * handed out only after the raised counter has been saved. Both creating functions do the work
 * that can fail first, then take the number, and change the project's list or the invoice last, so
 * a refusal uses up no number.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/file_io.h"
#include "base/json_parse.h"
#include "document/document.h"
#include "paperwork/quote_costs.h"
#include "paperwork/quote_dates.h"
#include "paperwork/quotepages/quotepages.h"
#include "paperwork/quotewindow/quotewindow.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/settings/settings.h"
#include "ui/widgets/forms/number_field.h"
#include "ui/widgets/forms/section.h"

namespace torlen {

namespace {

// Holds an exclusive lock on a file while it lives; other copies of the program wait for it.
class FileLock {
 public:
  // Waits until the lock is free. After construction an empty reason() means the lock is held;
  // callers must check it, since a failure is not thrown.
  explicit FileLock(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ < 0) reason_ = "cannot open " + path.string() + ": " + std::strerror(errno);
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      // A signal can interrupt the wait without anything being wrong, so it is simply tried again.
      if (errno == EINTR) continue;
      reason_ = "cannot lock " + path.string() + ": " + std::strerror(errno);
      break;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  // A copy would close the same descriptor a second time and let go of the lock early.
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  const std::string& reason() const { return reason_; }

 private:
  int fd_;
  std::string reason_;
};

// The counter that settings.json on disk holds; 0 when the file or the key is missing or
// unreadable.
std::int64_t counterOnDisk(const std::filesystem::path& file, const char* key) {
  // Any failure counts as 0, which lets the other candidates in takeDocNumber decide instead of
  // blocking a new number.
  try {
    const nlohmann::ordered_json json = parseJson(readWholeTextFile(file));
    const auto quoting = json.find("quoting");
    if (quoting == json.end() || !quoting->is_object()) return 0;
    const auto value = quoting->find(key);
    if (value == quoting->end() || !value->is_number_integer()) return 0;
    return value->get<std::int64_t>();
  } catch (const IOError&) {
  } catch (const ValueError&) {
  } catch (const nlohmann::json::exception&) {}
  return 0;
}

// The number of a text "<prefix><digits>", 0 for any other text (or one past int64).
std::int64_t docNumberOf(std::string_view text, std::string_view prefix) {
  // The prefix alone holds no number.
  if (!text.starts_with(prefix) || text.size() == prefix.size()) return 0;
  std::int64_t n = 0;
  const char* first = text.data() + prefix.size();
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, n);
  // The whole rest must be digits: with prefix "Q-", "Q-0012" gives 12 and "Q-12b" gives 0.
  // from_chars would accept a minus sign, so a sign is refused separately.
  return error == std::errc() && end == last && *first != '-' && *first != '+' ? n : 0;
}

}  // namespace

std::int64_t highestDocNumber(const Document& doc, std::string_view prefix, DocCounter counter) {
  std::int64_t highest = 0;
  for (const Quote& q : doc.quotes) {
    const std::string& number = counter == dcInvoice ? q.invoice.number : q.number;
    // A quote without an invoice has no say in the invoice numbers.
    if (counter == dcInvoice && !q.invoiced) continue;
    highest = std::max(highest, docNumberOf(number, prefix));
  }
  return highest;
}

// Takes the largest of the counter in memory, the one on disk, one past the project's highest, and
// 1. With 12 in memory, 15 on disk and 17 in the project, it returns 18 and saves 19 as the next.
// On failure it returns nothing and fills in the reason.
std::optional<std::int64_t> takeDocNumber(AppState& app, DocCounter counter, std::string& failure) {
  // A reference into the settings, so raising it below is what saveSettings writes out.
  std::int64_t& next =
      counter == dcInvoice ? app.settings.quoting.nextInvoice : app.settings.quoting.nextNumber;
  if (app.settingsDir.empty()) {
    failure = "there is no settings folder";
    return std::nullopt;
  }
  std::error_code error;
  // The error is not looked at here; a folder that could not be made shows up as a failure to open
  // the lock file.
  std::filesystem::create_directories(app.settingsDir, error);
  const std::filesystem::path folder(app.settingsDir);
  // Held until the function returns, so reading the counter on disk and saving the raised one are
  // a single step for other copies of the program.
  const FileLock lock(folder / "numbers.lock");
  if (!lock.reason().empty()) {
    failure = lock.reason();
    return std::nullopt;
  }
  // Above the numbers the open project holds too: another computer's counter, or one reset
  // with the settings, starts lower.
  const QuoteSettings& shop = app.settings.quoting;
  const std::int64_t stored =
      app.doc ? highestDocNumber(*app.doc, counter == dcInvoice ? shop.invoicePrefix : shop.prefix,
                                 counter)
              : 0;
  // Checked before stored + 1 is formed, which would overflow; the check on n below does the same
  // for n + 1.
  if (stored == std::numeric_limits<std::int64_t>::max()) {
    failure = "the counter is at its end";
    return std::nullopt;
  }
  const std::int64_t n = std::max(
      {next,
       counterOnDisk(folder / "settings.json", counter == dcInvoice ? "nextInvoice" : "nextNumber"),
       stored + 1, std::int64_t{1}});
  if (n == std::numeric_limits<std::int64_t>::max()) {
    failure = "the counter is at its end";
    return std::nullopt;
  }
  next = n + 1;
  failure = saveSettings(app);
  if (!failure.empty()) {
    // The number was not handed out, so the counter goes back to n and the next try can offer it
    // again.
    next = n;
    return std::nullopt;
  }
  return n;
}

// Appends a draft and returns its index, or -1 when no number could be kept. A from outside the
// list starts a fresh quote from the shop's defaults; otherwise that quote is copied, without its
// status and invoice.
std::int64_t addQuote(AppState& app, std::int64_t from) {
  Document& doc = *app.doc;
  const QuoteSettings& shop = app.settings.quoting;
  const bool copy = from >= 0 && from < std::ssize(doc.quotes);
  Quote q;
  if (copy) {
    q = doc.quotes[static_cast<std::size_t>(from)];
    q.status = qsDraft;
    q.invoiced = false;
    q.invoice = QuoteInvoice{};
  } else {
    q = newQuote(shop.rates, "", "");
    q.title = doc.job.name;
    q.detail = shop.detail;
    q.setupApart = shop.setupApart;
    q.showDrawings = shop.showDrawings;
    q.showRenders = shop.showRenders;
    q.showToolpaths = shop.showToolpaths;
    q.showBreakdown = shop.showBreakdown;
    q.showSignature = shop.showSignature;
  }
  // An error of the snapshot leaves the counter and the project as they were.
  refreshQuoteJob(app, q, true);
  std::string failure;
  const std::optional<std::int64_t> number = takeDocNumber(app, dcQuote, failure);
  if (!number) {
    showStatus(app, "New quote failed: the next quote number could not be kept (" + failure + ")");
    return -1;
  }
  q.number = formatDocNumber(shop.prefix, *number);
  q.date = todayIso();
  // The project is touched only from here on, after the snapshot and the number have both
  // succeeded.
  doc.quotes.push_back(std::move(q));
  doc.changed = true;
  app.quotes.selectedQuote = std::ssize(doc.quotes) - 1;
  // The pages on hand show another quote, so they are dropped.
  app.quotes.quotePages = nullptr;
  app.quotes.showInvoice = false;
  return app.quotes.selectedQuote;
}

// Returns true only when an invoice was made; an empty list or an already invoiced quote is left
// as it is.
bool invoiceSelectedQuote(AppState& app) {
  Document& doc = *app.doc;
  if (doc.quotes.empty()) return false;
  // The list is known not to be empty here, which clamp needs for its upper bound not to fall
  // below 0.
  app.quotes.selectedQuote =
      std::clamp<std::int64_t>(app.quotes.selectedQuote, 0, std::ssize(doc.quotes) - 1);
  Quote& quote = doc.quotes[static_cast<std::size_t>(app.quotes.selectedQuote)];
  if (quote.invoiced) return false;
  refreshQuoteJob(app, quote, false);
  // An invoice that cannot be priced is not made, and takes no number.
  try {
    // The result is not used: the call is made for the ValueError it throws when the quote cannot
    // be priced.
    computeQuoteCosts(quote, 0);
  } catch (const ValueError& e) {
    showStatus(app, std::string("Make Invoice failed: ") + e.what());
    return false;
  }
  std::string failure;
  const std::optional<std::int64_t> number = takeDocNumber(app, dcInvoice, failure);
  if (!number) {
    showStatus(app,
               "Make Invoice failed: the next invoice number could not be kept (" + failure + ")");
    return false;
  }
  makeInvoice(quote, formatDocNumber(app.settings.quoting.invoicePrefix, *number), todayIso());
  // A quote with no payment details of its own takes the shop's current ones.
  if (trimBlanks(quote.rates.payInfo).empty())
    quote.rates.payInfo = app.settings.quoting.rates.payInfo;
  doc.changed = true;
  app.quotes.showInvoice = true;
  app.quotes.deleteInvoiceArmed = false;
  app.quotes.pagesDirty = true;
  return true;
}

// Remembers the closed sections rather than the open ones, so a title not met before starts open.
// The title is the key: two sections with the same title would open and close together.
bool quoteSection(AppState& app, std::string_view title) {
  std::vector<std::string>& closed = app.quotes.closedSections;
  const bool wasOpen = std::find(closed.begin(), closed.end(), title) == closed.end();
  bool open = wasOpen;
  section(*app.ui, title, open);
  if (open != wasOpen) {
    if (open)
      std::erase(closed, std::string(title));
    else
      closed.emplace_back(title);
  }
  return open;
}

// The lower bound is fixed at 0. Decimals come before the step here, but after it in numberRow.
bool quoteNumberRow(std::string_view label, double& value, std::string_view unit, double max,
                    int decimals, double step, const QuoteForm& form) {
  return numberRow(*form.ui, label, value, 0, max, step, decimals, unit, form.labelWidth);
}

bool quoteWholeRow(std::string_view label, std::int64_t& value, std::int64_t min,
                   std::string_view unit, const QuoteForm& form) {
  // The number field works on doubles. The value is rounded back only when it changed, so drawing
  // alone never rewrites it.
  double shown = static_cast<double>(value);
  const bool changed = numberRow(*form.ui, label, shown, static_cast<double>(min), 1000000, 1, 0,
                                 unit, form.labelWidth);
  if (changed) value = std::llround(shown);
  return changed;
}

}  // namespace torlen
