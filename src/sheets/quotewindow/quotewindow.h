#pragma once

// What the Quote window does to the project's quotes: new quotes and copies, invoices, and the
// shop's numbers for them, which are never given twice.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sheets/quotepages/quotepages.h"

namespace torlen {

struct AppState;

enum DocCounter : std::uint8_t { dcQuote = 0, dcInvoice = 1 };

// The next quote or invoice number of the shop, kept before it is given: under an exclusive
// lock on numbers.lock in the settings folder, the larger of the counter in memory and the one
// in settings.json on disk is taken and the counter past it is written. None when that write
// fails (failure says why; the counter in memory is as it was), or at the counter's end.
std::optional<std::int64_t> takeDocNumber(AppState& app, DocCounter counter, std::string& failure);

// A new quote from the shop's rates and defaults (from outside the list), or a copy of quote
// from as a new draft; numbered, dated today, its snapshot taken afresh, appended and selected.
// The new index, or -1 when its number could not be kept (said in the status line).
std::int64_t addQuote(AppState& app, std::int64_t from);
// The selected quote made an invoice, numbered from the shop's invoice counter; false when there
// is none, it is invoiced already, or its number could not be kept.
bool invoiceSelectedQuote(AppState& app);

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
