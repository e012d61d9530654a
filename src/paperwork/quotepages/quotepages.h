#pragma once

// The pages of quotes and invoices, laid onto page documents through the sheet page kit: the
// customer block, the work description, tables that continue on new pages, the priced lines
// and totals, the shop's cost breakdown; and the quote's snapshot of the open job.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "paperwork/pagekit/pagekit.h"
#include "paperwork/quote.h"
#include "paperwork/quote_costs.h"

namespace torlen {

struct AppState;
struct Document;
struct QuoteWindowState;
struct Tool;
struct UiContext;

// ---- Building blocks ----

struct TableColumn {
  std::string_view title;
  double width = 0;  // mm; 0 or less: the fill column, at least 20 mm
  bool rightAligned = false;
};

// One call of drawPageTable: the columns laid out across the content width.
struct PageTable {
  AppState* app = nullptr;
  PageCursor* cursor = nullptr;
  PageDoc* doc = nullptr;
  double tableWidth = 0;
  std::vector<TableColumn> columns;
  std::vector<double> left, width;
};

struct TotalRow {
  std::string label;
  std::string amount;  // already formatted
  bool bold = false;
};

using PageFacts = std::vector<std::pair<std::string, std::string>>;

// "Oak, 600 x 400 x 18 mm": the stock in the open document's units, its material first.
std::string sheetSizeText(const AppState& app, const QuoteSheet& sheet);
// At most two decimals and "%": "12.5%", "13%".
std::string percentText(double x);

// A paragraph wrapped across the content width, continued on new pages.
void drawParagraph(AppState& app, PageCursor& cursor, std::string_view text, double size,
                   PageColor colour, int font);
// The heading and the customer on the left, the facts (label, value) on the right. Never starts a
// page: a column that would pass the bottom limit stops there, its last piece ending in "…".
void drawPartyBlock(AppState& app, PageCursor& cursor, std::string_view heading,
                    const QuoteCustomer& customer, const PageFacts& facts);
// The "Description" section: title, one paragraph per sheet, the runs sentence when asked.
void drawWorkDescription(AppState& app, PageCursor& cursor, const Quote& quote,
                         const QuoteCosts& costs, bool showRuns);
// Rows of cell texts under a header band repeated on every page the table reaches; a short row
// leaves its last cells empty.
void drawPageTable(AppState& app, PageCursor& cursor, const std::vector<TableColumn>& columns,
                   const std::vector<std::vector<std::string>>& rows,
                   const std::vector<std::int64_t>& boldRows);
// The priced lines: description, quantity, each, amount.
void drawQuoteLines(AppState& app, PageCursor& cursor, const Quote& quote, const QuoteCosts& costs);
// Subtotal and discounts, taxes, then the last row, as the quote has them.
std::vector<TotalRow> totalRows(const Quote& quote, const QuoteCosts& costs,
                                std::string_view lastLabel, bool showCurrency);
// The totals block at the right; a row that would pass the bottom limit goes to a new page.
void drawTotals(AppState& app, PageCursor& cursor, const std::vector<TotalRow>& rows);

// What the Quote window's form rows share: the UI and the label column's width in pixels.
struct QuoteForm {
  UiContext* ui = nullptr;
  double labelWidth = 0;
};
// A label and a text field (id "q" + label) editing value in place; true when a new value was
// committed (left changed, or Enter).
bool quoteFieldRow(std::string_view label, std::string& value, std::string_view hint,
                   const QuoteForm& form);

// ---- The job snapshot ----

// The open document's sheets with work, their stock, material price, side times, setups and
// tool changes, and every tool's cutting time with its price and life.
QuoteJob buildQuoteJob(AppState& app);
// Equal for pricing: everything but the typed sheet costs, floating values exactly.
bool sameQuoteJob(const QuoteJob& a, const QuoteJob& b);
// Renews a draft quote's snapshot (any quote's when forced) when the job changed; typed sheet
// costs stay with their sheet index. True when the snapshot was replaced.
bool refreshQuoteJob(AppState& app, Quote& quote, bool force);
// The first tool of the Tool Database that is the same tool, or none.
std::shared_ptr<Tool> libraryToolFor(const AppState& app, const Tool& tool);

// ---- The cost breakdown ----

// The shop's page of how the price came about, on a new page of the cursor's document; the
// cursor keeps this page's title and header line. costs: computeQuoteCosts (quote, 0).
void drawCostBreakdown(AppState& app, PageCursor& cursor, const Quote& quote,
                       const QuoteCosts& costs);

// ---- The quote page ----

// The project's name on quote and invoice pages: the project file's name without its folder and
// extension, or the job's name for a project never saved.
std::string projectLabel(const AppState& app);
// The customer's quote from a new page on: who it is for, the work, the price with the deposit,
// the other quantities, the terms, the notes and the signature lines. costs:
// computeQuoteCosts (quote, 0).
void drawQuotePage(AppState& app, PageCursor& cursor, const Quote& quote, const QuoteCosts& costs);

// The invoice from a new page on: who it is to, the work and charges, the payments with the
// balance and a PAID stamp once nothing is owed, what to pay and how, the notes. costs:
// computeQuoteCosts (quote, 0); the balance is worked out for today.
void drawInvoicePage(AppState& app, PageCursor& cursor, const Quote& quote,
                     const QuoteCosts& costs);

// ---- Part pictures ----

// The sheet sides of the quote's snapshot that still exist in the open document, in order: side
// 0 of each sheet, and of a double-sided job with bottom work the bottom, after the top when
// the top has work too.
std::vector<SheetSide> pictureSides(const AppState& app, const Quote& quote);
// The pictures the shown pages want, none when they show no pictures.
void requestPartPictures(AppState& app, const Quote& quote);
// For every side of pictureSides, its drawing and its 3D picture (or a line saying it is being
// made, or cannot be), from a new page on; title is the page header's word.
void drawPartPictures(AppState& app, PageCursor& cursor, const Quote& quote,
                      std::string_view title);

// ---- The window's pages ----

// Whether the window's pages were laid out for the project open now, and not for one closed
// since, whatever memory the open one took.
bool quotePagesForOpenDocument(const AppState& app);

}  // namespace torlen
