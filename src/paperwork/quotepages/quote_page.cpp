/*
 * Puts the quote page together from top to bottom: the parties, the work, the price, other
 * quantities, terms, notes and a place to sign. All of it is drawn through one cursor, so each
 * step starts where the one before ended, on whatever page that is. The small helpers turn the
 * quote and its costs into lists of text, and leave out what is blank or does not apply. One
 * shared test decides whether a deposit is mentioned, so the price block and the terms agree.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "document/document.h"
#include "paperwork/price_lines.h"
#include "paperwork/quote_dates.h"
#include "paperwork/quotepages/quotepages.h"
#include "state/app_state.h"

namespace torlen {

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Number, date and project are listed even when blank; the validity and the lead time only when
// there is something to say.
Pairs quoteFacts(const AppState& app, const Quote& quote) {
  Pairs facts = {{"Quote number", quote.number}, {"Date", displayDate(quote.date)}};
  const std::string valid = validUntil(quote);
  if (!valid.empty()) facts.push_back({"Valid until", displayDate(valid)});
  facts.push_back({"Project", projectLabel(app)});
  const std::string_view lead = trimBlanks(quote.leadTime);
  if (!lead.empty()) facts.push_back({"Lead time", std::string(lead)});
  return facts;
}

// A deposit of 100 percent or more is not treated as a deposit here, because quoteTerms then words
// it as payment in full.
bool depositAsked(const Quote& quote, const QuoteCosts& costs) {
  return costs.deposit > 0 && quote.rates.depositPercent < 100;
}

// Uses the same width and right edge as drawTotals, so the text ends under the amounts. It makes
// no page check of its own and relies on the room asked for before the totals.
void drawDepositLine(PageCursor& cursor, const Quote& quote, const QuoteCosts& costs) {
  if (!depositAsked(quote, costs)) return;
  const double w = cursor.pageWidth;
  const double b = std::min(w - 2 * kSheetMargin, 92.0);
  const std::string text = "Deposit with the order (" + percentText(quote.rates.depositPercent) +
                           "): " + formatMoney(quote.rates, costs.deposit);
  drawPageTextAligned(*cursor.doc, cursor.page, kSheetMargin + (w - 2 * kSheetMargin) - b, cursor.y,
                      b - 1.5, text, 8.5, paRight, 0, kSheetMuted);
  cursor.y += 5;
}

// Prices the same quote again for each quantity, so breaks and shared setup are worked out per
// row. A net price of 500 for 10 parts shows 50 as Each.
void drawOtherQuantities(AppState& app, PageCursor& cursor, const Quote& quote,
                         const QuoteCosts& costs) {
  const std::vector<std::int64_t> quantities = quantityColumns(quote);
  if (quantities.size() <= 1) return;
  drawSheetSection(app, cursor, "Other quantities");
  static const std::vector<TableColumn> kColumns = {{"Quantity", 0, false},
                                                    {"Quantity discount", 36, true},
                                                    {"Each", 34, true},
                                                    {"Price before tax", 38, true}};
  std::vector<std::vector<std::string>> rows;
  std::vector<std::int64_t> bold;
  for (const std::int64_t q : quantities) {
    const QuoteCosts priced = computeQuoteCosts(quote, q);
    std::string first = std::to_string(q);
    if (q == costs.quantity) {
      first += "  (this quote)";
      // Taken before the row is added, so the current size is the index that row will have.
      bold.push_back(std::ssize(rows));
    }
    rows.push_back({first, priced.breakPercent > 0 ? percentText(priced.breakPercent) : "-",
                    formatMoney(quote.rates, priced.net / static_cast<double>(q)),
                    formatMoney(quote.rates, priced.net)});
  }
  drawPageTable(app, cursor, kColumns, rows, bold);
  drawParagraph(app, cursor, "Each is the whole price shared over the parts, setup included.", 8,
                kSheetMuted, 0);
  cursor.y += 2;
}

std::vector<std::string> quoteTerms(const Quote& quote, const QuoteCosts& costs) {
  const QuoteRates& r = quote.rates;
  std::vector<std::string> terms;
  const std::string valid = validUntil(quote);
  if (!valid.empty()) terms.push_back("This quote is valid until " + displayDate(valid) + ".");
  const std::string_view lead = trimBlanks(quote.leadTime);
  if (!lead.empty()) terms.push_back("Lead time: " + std::string(lead) + ".");
  // A deposit of 30 percent gives the first sentence, 100 percent the second when the total is
  // above zero, and 0 percent neither.
  if (depositAsked(quote, costs))
    terms.push_back("A deposit of " + percentText(r.depositPercent) + " (" +
                    formatMoney(r, costs.deposit) +
                    ") confirms the order; the balance is due when the work is done.");
  else if (r.depositPercent >= 100 && costs.total > 0)
    terms.push_back("Payment in full confirms the order.");
  // Each line of the user's own terms becomes a paragraph of its own, after the computed ones and
  // before the tax number.
  for (std::string& piece : splitLines(r.terms)) terms.push_back(std::move(piece));
  const std::string_view number = trimBlanks(r.taxNumber), name = trimBlanks(r.taxName);
  if (!number.empty())
    terms.push_back((name.empty() ? std::string("Tax") : std::string(name)) +
                    " registration number: " + std::string(number));
  return terms;
}

// An empty list returns before the heading is drawn, so callers need not check for it.
void drawTextSection(AppState& app, PageCursor& cursor, std::string_view title,
                     const std::vector<std::string>& texts) {
  if (texts.empty()) return;
  drawSheetSection(app, cursor, title);
  for (const std::string& text : texts) {
    drawParagraph(app, cursor, text, 9, kSheetDark, 0);
    cursor.y += 0.6;
  }
}

void drawSignatureBlock(AppState& app, PageCursor& cursor) {
  const double room = sheetBottomLimit(cursor) - cursor.y;
  double gap = 12;
  // The gap shrinks before the block is moved: room of 19 or more gives 12, room of 16 gives 9,
  // and below 15 the block starts on a new page with the full 12.
  if (room < 15)
    newSheetPage(app, cursor);
  else
    gap = std::clamp(room - 7, 7.0, 12.0);
  cursor.y += gap;
  static const char* const kLabels[] = {"Accepted by (name)", "Signature", "Date"};
  // Three fields with two gaps of 6: a content width of 180 gives fields of 56, starting 0, 62 and
  // 124 in from the margin.
  const double c = (cursor.pageWidth - 2 * kSheetMargin - 12) / 3;
  for (int j = 0; j < 3; ++j) {
    const double x = kSheetMargin + j * (c + 6);
    drawPageLine(*cursor.doc, cursor.page, x, cursor.y, x + c, cursor.y, 0.25, kSheetDark, 0);
    drawPageText(*cursor.doc, cursor.page, x, cursor.y + 4, kLabels[j], 8, 0, kSheetMuted);
  }
  cursor.y += 8;
}

}  // namespace

// Only the last extension is removed, so a file named "shelf.v2.job" gives "shelf.v2". The job's
// name is used until the document has a file.
std::string projectLabel(const AppState& app) {
  if (!app.doc) return {};
  if (!app.doc->filePath.empty()) return std::filesystem::path(app.doc->filePath).stem().string();
  return app.doc->job.name;
}

void drawQuotePage(AppState& app, PageCursor& cursor, const Quote& quote, const QuoteCosts& costs) {
  newSheetPage(app, cursor);
  drawPartyBlock(app, cursor, "Quote for", quote.customer, quoteFacts(app, quote));
  drawWorkDescription(app, cursor, quote, costs, true);
  drawSheetSection(app, cursor, "Price");
  drawQuoteLines(app, cursor, quote, costs);
  const std::vector<TotalRow> rows = totalRows(quote, costs, "Total", true);
  // Tries to keep the totals together. Three plain rows and a bold one ask for 28.4 and use 23.7,
  // which leaves 4.7 for the deposit line.
  ensureSheetSpace(app, cursor, static_cast<double>(rows.size()) * 5.6 + 6);
  drawTotals(app, cursor, rows);
  drawDepositLine(cursor, quote, costs);
  cursor.y += 1;
  drawOtherQuantities(app, cursor, quote, costs);
  drawTextSection(app, cursor, "Terms", quoteTerms(quote, costs));
  if (!trimBlanks(quote.notes).empty())
    drawTextSection(app, cursor, "Notes", splitLines(quote.notes));
  if (quote.showSignature) drawSignatureBlock(app, cursor);
}

}  // namespace torlen
