/*
 * Lays out an invoice: the parties and facts, the work, the charges with their totals, and the
 * request for payment. The state of the invoice is worked out once and handed to the parts that
 * need it, so the due date, the balance row, the stamp and the closing sentence agree. Once
 * nothing is owed on a paid invoice, the stamp and a thank-you take the place of the request and
 * the payment details.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "paperwork/price_lines.h"
#include "paperwork/quote_dates.h"
#include "paperwork/quotepages/quotepages.h"

namespace torlen {

namespace {

constexpr PageColor kStampGreen{0.1, 0.5, 0.24};

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The purchase order, quote number and tax number are left out when blank. The tax number is
// labelled with the tax's name when there is one, as in "HST number".
Pairs invoiceFacts(const AppState& app, const Quote& quote, const InvoiceState& balance) {
  Pairs facts = {{"Invoice number", quote.invoice.number},
                 {"Date", displayDate(quote.invoice.date)},
                 {"Payment due", balance.dueDate.empty() ? std::string("On receipt")
                                                         : displayDate(balance.dueDate)}};
  const std::string_view order = trimBlanks(quote.invoice.purchaseOrder);
  if (!order.empty()) facts.push_back({"Purchase order", std::string(order)});
  const std::string_view number = trimBlanks(quote.number);
  if (!number.empty()) facts.push_back({"Quote number", std::string(number)});
  facts.push_back({"Project", projectLabel(app)});
  const std::string_view taxNumber = trimBlanks(quote.rates.taxNumber);
  const std::string_view taxName = trimBlanks(quote.rates.taxName);
  if (!taxNumber.empty())
    facts.push_back({taxName.empty() ? std::string("Tax number") : std::string(taxName) + " number",
                     std::string(taxNumber)});
  return facts;
}

std::vector<TotalRow> invoiceRows(const Quote& quote, const QuoteCosts& costs,
                                  const InvoiceState& balance) {
  const std::vector<InvoicePayment>& payments = quote.invoice.payments;
  // Payments of 0 count as none, so an invoice with only such entries keeps the short form with a
  // single total due.
  const bool anyPaid = std::any_of(payments.begin(), payments.end(),
                                   [](const InvoicePayment& p) { return p.amount != 0; });
  if (!anyPaid) return totalRows(quote, costs, "Total due", true);
  std::vector<TotalRow> rows = totalRows(quote, costs, "Total", false);
  for (const InvoicePayment& p : payments) {
    if (p.amount == 0) continue;
    std::string label = p.amount < 0 ? "Paid back" : "Paid";
    // A payment whose date cannot be read is still listed, just without a date.
    if (parseQuoteDate(p.date)) label += " " + displayDate(p.date);
    const std::string_view note = trimBlanks(p.note);
    if (!note.empty()) label += ", " + std::string(note);
    // The sign is turned because the rows lead from the total down to the balance: a payment of 50
    // shows as -50, and 20 paid back shows as 20 and raises what is owed.
    rows.push_back({label, formatMoney(quote.rates, -p.amount), false});
  }
  const std::string_view currency = trimBlanks(quote.rates.currency);
  const std::string suffix = currency.empty() ? "" : " (" + std::string(currency) + ")";
  // The balance is in whole cents, so the smallest credit is -0.01, and -0.004 only keeps a stray
  // fraction from counting as one. The label tells the direction, so the amount is shown without
  // its sign.
  rows.push_back({(balance.balance < -0.004 ? "Credit" : "Balance due") + suffix,
                  formatMoney(quote.rates, std::fabs(balance.balance)), true});
  return rows;
}

// The green stamp left of the totals once nothing is owed, dated with the latest payment.
// The stamp stays beside the first rows when the totals went on onto another page.
void drawPaidStamp(PageCursor& cursor, const Quote& quote, std::int64_t page, double y0) {
  // yyyy-MM-dd texts sort as dates, so the greatest is the latest. It stays empty when no payment
  // has a readable date, and the stamp is then drawn undated.
  std::string latest;
  for (const InvoicePayment& p : quote.invoice.payments)
    if (parseQuoteDate(p.date) && p.date > latest) latest = p.date;
  const double content = cursor.pageWidth - 2 * kSheetMargin;
  // Leaves 92 of the width and a gap of 6 free on the right, and is at most 52 wide. A content
  // width of 180 would leave 82, so the stamp is 52; one of 130 leaves 32, too narrow for a stamp.
  const double s = std::min(content - std::min(content, 92.0) - 6, 52.0);
  if (s < 34) return;
  PageDoc& doc = *cursor.doc;
  const double top = y0 - 2.8;
  drawPageRect(doc, page, kSheetMargin, top, s, 15, false, kStampGreen, 0.6);
  drawPageRect(doc, page, kSheetMargin + 1, top + 1, s - 2, 13, false, kStampGreen, 0.2);
  drawPageTextAligned(doc, page, kSheetMargin, latest.empty() ? top + 10 : top + 8, s, "PAID", 17,
                      paCentre, 1, kStampGreen);
  if (!latest.empty())
    drawPageTextAligned(doc, page, kSheetMargin, top + 12.4, s, displayDate(latest), 7.5, paCentre,
                        0, kStampGreen);
  // Moves the cursor below the stamp, which is 15 high, but never back up. When the totals ended
  // on another page the cursor's height belongs to that page and is left alone.
  if (cursor.page == page) cursor.y = std::max(cursor.y, top + 18);
}

// Paid is tested first, as a paid invoice can still have a due date. An overdue invoice gets the
// same sentence as an open one.
std::string paymentSentence(const QuoteRates& rates, const InvoiceState& balance) {
  if (balance.status == invPaid)
    return balance.balance < -0.004
               ? "This invoice is paid, with " + formatMoney(rates, -balance.balance) +
                     " in credit. Thank you."
               : "This invoice is paid in full. Thank you.";
  if (balance.dueDate.empty())
    return "Please pay " + formatMoney(rates, balance.balance) + " when you receive this invoice.";
  return "Please pay " + formatMoney(rates, balance.balance) + " by " +
         displayDate(balance.dueDate) + ".";
}

void drawParagraphs(AppState& app, PageCursor& cursor, const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    drawParagraph(app, cursor, text, 9, kSheetDark, 0);
    cursor.y += 0.6;
  }
}

}  // namespace

void drawInvoicePage(AppState& app, PageCursor& cursor, const Quote& quote,
                     const QuoteCosts& costs) {
  // The costs have to be those of the quote's own quantity, since the balance is taken from their
  // total.
  const InvoiceState balance = invoiceState(quote, costs, todayIso());
  newSheetPage(app, cursor);
  drawPartyBlock(app, cursor, "Invoice to", quote.customer, invoiceFacts(app, quote, balance));
  drawWorkDescription(app, cursor, quote, costs, false);
  drawSheetSection(app, cursor, "Charges");
  drawQuoteLines(app, cursor, quote, costs);
  const std::vector<TotalRow> rows = invoiceRows(quote, costs, balance);
  // Room for all rows at 5.6 each and 6 more, but at least 22 so that the stamp fits beside a
  // short block: 2 rows need 17.2 and get 22, 5 rows get 34.
  ensureSheetSpace(app, cursor, std::max(static_cast<double>(rows.size()) * 5.6 + 6, 22.0));
  // Place and page are noted after the space is ensured and before the totals are drawn, since
  // either step can move on to a new page and the stamp belongs beside the first row.
  const double y0 = cursor.y;
  const std::int64_t stampPage = cursor.page;
  drawTotals(app, cursor, rows);
  if (balance.status == invPaid) drawPaidStamp(cursor, quote, stampPage, y0);
  cursor.y += 2;
  drawSheetSection(app, cursor, "Payment");
  drawParagraphs(app, cursor, {paymentSentence(quote.rates, balance)});
  // The payment details are left out once the invoice is paid, so that nobody pays it twice.
  if (balance.status != invPaid) drawParagraphs(app, cursor, splitLines(quote.rates.payInfo));
  if (!trimBlanks(quote.invoice.notes).empty()) {
    drawSheetSection(app, cursor, "Notes");
    drawParagraphs(app, cursor, splitLines(quote.invoice.notes));
  }
}

}  // namespace torlen
