/*
 * Works out the dates on quotes and invoices and what an invoice still owes. Validity and due
 * dates go from text to a day count and back without touching a clock; the clock, held in one
 * pointer for the whole program, serves only for today's date. The state of an invoice sets its
 * payments against the priced total in whole cents, and the list label and the payment in full
 * both work it out afresh at each call.
 */
#include "paperwork/quote_dates.h"

#include <atomic>
#include <cctype>

#include "base/errors.h"
#include "paperwork/money.h"

namespace torlen {

namespace {

// The widest day count the quote's fields take.
constexpr std::int64_t kMaxDays = 1'000'000;

// Null stands for the real clock. It is atomic so that swapping the clock and reading it from
// different threads is no data race.
std::atomic<DateTime (*)()> quoteClock{nullptr};

// Days since 1970-01-01 of a civil date of the proleptic Gregorian calendar, and back.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  // The year is counted from March, which puts the leap day last, so January and February belong
  // to the year before.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down to their
  // 400-year era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Days before the month, counted from March: April is month 1 and gives 155 / 5 = 31, the length
  // of March.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1970-01-01 is era 4 with 135080 days into it, and 4 * 146097 + 135080 = 719468, so it comes
  // out as day 0.
  return era * 146097 + doe - 719468;
}

DateTime civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // The terms take out the leap days, so that a leap day stays in its own year: day 1460 gives
  // 1459 / 365 = 3, where 1460 / 365 would give 4.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  DateTime when;
  when.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  when.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  when.year = static_cast<int>(yoe + era * 400 + (when.month <= 2));
  return when;
}

// The calendar date a yyyy-MM-dd text names, read from the text itself: where the clocks
// skipped that whole day, the local midnight parseIsoDate gives falls on the next one.
std::optional<DateTime> civilDate(std::string_view text) {
  // The slices below do no checking of their own, so text that is no date has to be turned away
  // here.
  if (!parseQuoteDate(text)) return std::nullopt;
  text = trimBlanks(text);
  const auto digits = [](std::string_view part) {
    int value = 0;
    for (char ch : part) value = value * 10 + (ch - '0');
    return value;
  };
  DateTime when;
  when.year = digits(text.substr(0, text.size() - 6));
  when.month = digits(text.substr(text.size() - 5, 2));
  when.day = digits(text.substr(text.size() - 2));
  return when;
}

// The sum crosses months by itself: 2024-01-31 and 30 days give 2024-03-01.
std::string addDays(std::string_view date, std::int64_t days) {
  if (days <= 0 || days > kMaxDays) return {};
  const std::optional<DateTime> start = civilDate(date);
  if (!start) return {};
  return formatIsoDate(civilFromDays(daysFromCivil(start->year, start->month, start->day) + days));
}

}  // namespace

std::optional<DateTime> parseQuoteDate(std::string_view text) {
  try {
    return parseIsoDate(trimBlanks(text));
  } catch (const ValueError&) {
    return std::nullopt;
  }
}

std::string displayDate(std::string_view text) {
  const std::optional<DateTime> date = civilDate(text);
  return date ? formatLongDate(*date) : std::string(text);
}

std::string todayIso() {
  // Loaded once, so the pointer tested is the pointer called even if the clock is swapped in
  // between.
  DateTime (*clock)() = quoteClock.load();
  return formatIsoDate(clock ? clock() : dateTimeNow());
}

void setQuoteClock(DateTime (*clock)()) { quoteClock.store(clock); }

std::string validUntil(const Quote& quote) { return addDays(quote.date, quote.rates.validDays); }

std::string invoiceDueDate(const Quote& quote) {
  return addDays(quote.invoice.date, quote.rates.paymentDays);
}

InvoiceState invoiceState(const Quote& quote, const QuoteCosts& costs, std::string_view today) {
  InvoiceState state;
  const Cents total = centsOf(costs.total);
  Cents paid = 0;
  for (const InvoicePayment& payment : quote.invoice.payments) {
    paid += roundCents(decimalOf(payment.amount));
    // Tested after each payment, so a later refund cannot bring a sum that passed the limit back
    // under it.
    if (paid >= kCentsLimit || paid <= -kCentsLimit) failTooLargeToPrice();
  }
  const Cents balance = total - paid;
  state.total = amountOf(total);
  state.paid = amountOf(paid);
  state.balance = amountOf(balance);
  state.dueDate = invoiceDueDate(quote);
  // An invoice due on receipt has no due date, and its own date decides whether it is overdue.
  const std::string& decider = state.dueDate.empty() ? quote.invoice.date : state.dueDate;
  if (balance <= 0) {
    // An invoice of nothing with nothing paid stays open; one of 100 with 120 paid is paid, with a
    // balance of -20.
    state.status = total > 0 || paid > 0 ? invPaid : invOpen;
  } else if (parseQuoteDate(decider) && std::string_view(decider) < today) {
    state.status = invOverdue;
  }
  return state;
}

std::string quoteListLabel(const Quote& quote) {
  std::string label = quote.number.empty() ? "Quote" : quote.number;
  std::string_view who = trimBlanks(quote.customer.company);
  if (who.empty()) who = trimBlanks(quote.customer.name);
  if (!who.empty()) label += "  \u00B7  " + std::string(who);
  if (quote.invoiced) {
    const InvoiceState state = invoiceState(quote, computeQuoteCosts(quote, 0), todayIso());
    label += state.status == invPaid ? "  (paid)" : "  (invoiced)";
  } else if (quote.status != qsDraft) {
    std::string name(quoteStatusName(quote.status));
    // tolower is undefined for negative values, which a plain char can hold, hence the cast.
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    label += "  (" + name + ")";
  }
  return label;
}

std::string formatDocNumber(std::string_view prefix, std::int64_t number) {
  std::string digits = std::to_string(number < 1 ? 1 : number);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return std::string(prefix) + digits;
}

// Calling this again on an invoice drops its payments, notes and purchase order. A status past
// sent is kept.
void makeInvoice(Quote& quote, std::string_view number, std::string_view date) {
  quote.invoiced = true;
  quote.invoice.number = number;
  quote.invoice.date = date;
  quote.invoice.purchaseOrder.clear();
  quote.invoice.notes.clear();
  quote.invoice.payments.clear();
  quote.invoice.showPictures = false;
  if (quote.status == qsDraft || quote.status == qsSent) quote.status = qsAccepted;
}

bool payInFull(Quote& quote, const QuoteCosts& costs, std::string_view date,
               std::string_view note) {
  const InvoiceState state = invoiceState(quote, costs, todayIso());
  // The state comes first, so payments past the limit raise even when the quote is no invoice. The
  // negated test also refuses a balance that is not a number.
  if (!quote.invoiced || !(state.balance >= 0.005)) return false;
  quote.invoice.payments.push_back({std::string(date), state.balance, std::string(note)});
  return true;
}

}  // namespace torlen
