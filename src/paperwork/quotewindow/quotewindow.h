#pragma once

// What the Quote window does to the project's quotes: new quotes and copies, invoices, and the
// shop's numbers for them, which are never given twice.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "paperwork/quotepages/quotepages.h"

namespace torlen {

struct AppState;
struct Document;

enum DocCounter : std::uint8_t { dcQuote = 0, dcInvoice = 1 };

// The largest number of the project's quotes (or invoices) written as the prefix and digits;
// 0 when none is.
std::int64_t highestDocNumber(const Document& doc, std::string_view prefix, DocCounter counter);
// The next quote or invoice number of the shop, kept before it is given: under an exclusive
// lock on numbers.lock in the settings folder, the largest of the counter in memory, the one in
// settings.json on disk and one above highestDocNumber of the open project (of the current
// prefix) is taken and the counter past it is written. None when that write
// fails (failure says why; the counter in memory is as it was), or at the counter's end.
std::optional<std::int64_t> takeDocNumber(AppState& app, DocCounter counter, std::string& failure);

// A new quote from the shop's rates and defaults (from outside the list), or a copy of quote
// from as a new draft; numbered, dated today, its snapshot taken afresh, appended and selected.
// The new index, or -1 when its number could not be kept (said in the status line).
std::int64_t addQuote(AppState& app, std::int64_t from);
// The selected quote made an invoice, numbered from the shop's invoice counter; false when there
// is none, it is invoiced already, it cannot be priced ("Make Invoice failed: <reason>", no
// number taken) or its number could not be kept.
bool invoiceSelectedQuote(AppState& app);

// ---- The pages of the shown quote ----

// The quote's pages, or its invoice's: the quote or invoice page, the part pictures and, for a
// quote that asks for it, the cost breakdown, each page with its footer. Raises what laying the
// pages out raises.
PageDocPtr buildQuoteDocument(AppState& app, const Quote& quote, bool invoice);
// Whether the selected quote (clamped into the list) is an invoice and the invoice is shown.
bool invoiceShown(AppState& app);
// Lays the selected quote's pages out again; raises what the layout raises, the pages then
// staying as they were.
void rebuildQuotePages(AppState& app);
// A hash of everything outside the quote that its pages show: the design and its toolpaths,
// the project's file, the business details and paper, the stock, and the stores' prices.
std::uint64_t quotePagesStamp(const AppState& app);
// Once a frame: lays the pages out again when what they show changed, and makes the pending
// part pictures within the frame's budget. A layout that fails is said once in the status line
// and kept in the window's state until something changes. With the window closed, the pages
// are dropped unless printing needs them.
void quotePagesFrame(AppState& app);
// Opens the Quote window at its default place; the next frame lays its pages out.
void openQuoteWindow(AppState& app);
// Writes the shown quote or invoice as a PDF file, whole or not at all, and says so in the
// status line ("Saved <file> (<n> page(s))" or "PDF failed: <reason>").
void saveQuotePdf(AppState& app, const std::string& path);
// The pages are laid out for the open project, up to date and with every picture made.
bool quotePagesReady(const AppState& app);
// Asks for another frame of the Quote window, also in a top-level window of its own.
void redrawQuoteWindow(AppState& app);

// ---- The window ----

// The Quote window for one frame while it is open: the project's quotes with their actions, the
// selected quote's price and form, its pages as they print, and Print and Save PDF.
void drawQuoteWindow(AppState& app);

// ---- Form pieces of the Quote window ----

// A foldable section header, its folded state kept by title in the window's closedSections;
// true while it is open.
bool quoteSection(AppState& app, std::string_view title);
// A labelled number from 0 to max; true when the value changed.
bool quoteNumberRow(std::string_view label, double& value, std::string_view unit, double max,
                    int decimals, double step, const QuoteForm& form);
// A labelled whole number from min to 1000000, a typed fraction rounded to the nearest; true
// when the value changed.
bool quoteWholeRow(std::string_view label, std::int64_t& value, std::int64_t min,
                   std::string_view unit, const QuoteForm& form);

}  // namespace torlen
