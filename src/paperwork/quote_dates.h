#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/date_text.h"
#include "paperwork/quote_costs.h"

namespace torlen {

// Worked out from the invoice each time, never stored.
enum InvoiceStatus : std::uint8_t { invOpen = 0, invOverdue = 1, invPaid = 2 };

// total, paid and balance are whole numbers of cents.
struct InvoiceState {
  double total = 0;
  double paid = 0;
  double balance = 0;
  std::string dueDate;  // yyyy-MM-dd, or empty: due on receipt
  InvoiceStatus status = invOpen;
};

// Local midnight of a yyyy-MM-dd date, blanks at the ends ignored; none for any other text.
std::optional<DateTime> parseQuoteDate(std::string_view text);
// "5 March 2024" for a yyyy-MM-dd date; any other text as it is.
std::string displayDate(std::string_view text);
// Today as yyyy-MM-dd, on the local clock or the one a test put in its place.
std::string todayIso();
// The clock todayIso reads; nullptr puts the real one back.
void setQuoteClock(DateTime (*clock)());

// Days are added on the calendar, so a date is the same in every time zone. An unreadable date,
// no days, or more than a million of them give the empty text.
std::string validUntil(const Quote& quote);
std::string invoiceDueDate(const Quote& quote);

// costs: computeQuoteCosts (quote, 0); today: yyyy-MM-dd. ValueError "the quote's numbers are
// too large to price" when the payments reach 10^13.
InvoiceState invoiceState(const Quote& quote, const QuoteCosts& costs, std::string_view today);

// The number (or "Quote"), the customer, and the state in parentheses. Prices the quote, so it
// raises as computeQuoteCosts does.
std::string quoteListLabel(const Quote& quote);

// The prefix and the number, at least 1, with at least four digits: "Q-0007".
std::string formatDocNumber(std::string_view prefix, std::int64_t number);

// The quote becomes an invoice of the number and date, with no payments; a draft or sent quote
// becomes accepted. What it bills is left as priced.
void makeInvoice(Quote& quote, std::string_view number, std::string_view date);
// Adds a payment of the balance when the invoice owes at least half a cent; true when it did.
bool payInFull(Quote& quote, const QuoteCosts& costs, std::string_view date, std::string_view note);

}  // namespace torlen
