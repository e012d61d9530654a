#pragma once

// The Quote window's frame as its sections share it: the selected quote, priced once at the
// start of the frame, the form's rows and whether anything changed the quote.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "paperwork/quote.h"
#include "paperwork/quote_costs.h"
#include "paperwork/quote_dates.h"
#include "paperwork/quotepages/quotepages.h"
#include "ui/core/core.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/icons/icons.h"

namespace torlen {

struct AppState;
struct UiContext;

struct QuoteFrame {
  AppState* app = nullptr;
  UiContext* ui = nullptr;
  Quote* quote = nullptr;
  QuoteForm form;
  double s = 1;  // the UI scale
  // The price at the quote's own quantity; none when the quote cannot be priced, with the
  // reason in priceFailure.
  std::optional<QuoteCosts> costs;
  std::string priceFailure;
  bool changed = false;  // the quote was edited in this frame
};

// The quote priced at its own quantity, a failure kept as its reason instead of raised.
void priceForFrame(QuoteFrame& f);
// The money unit of the form's fields: the shop's currency text.
std::string moneyUnit(const AppState& app);
// A text row holding a date: only a text that parses as a date is stored, trimmed.
bool quoteDateRow(std::string_view label, std::string& date, std::string_view hint,
                  const QuoteForm& form);
// A dimmed wrapped paragraph across the form.
void dimParagraph(UiContext& ui, std::string_view text);
// A button across the whole width of the form.
bool wideButton(UiContext& ui, std::string_view label, ButtonKind kind, Icon icon);

// ---- Sections, each drawn while it is open ----

void detailsSection(QuoteFrame& f);
void customerSection(QuoteFrame& f);
void quantitySection(QuoteFrame& f);
void otherItemsSection(QuoteFrame& f);
void invoiceSection(QuoteFrame& f);
void materialSection(QuoteFrame& f);
void timeSection(QuoteFrame& f);
void toolsSection(QuoteFrame& f);
void priceSection(QuoteFrame& f);
void ratesSection(QuoteFrame& f);
void taxSection(QuoteFrame& f);
void shopRatesSection(QuoteFrame& f);
void pagesSection(QuoteFrame& f);

// The line under the quantities: "3 runs of the job", with the quantity discount.
std::string runsLine(const QuoteCosts& costs);
// The invoice's balance in words: open, overdue, or paid with any credit.
std::string balanceLine(const Quote& quote, const InvoiceState& balance);
// A new quantity break after the last: twice its quantity (or the quote's), at most 1,000,000,
// and 5 percent more off, at most 100.
QuantityBreak nextQuantityBreak(const Quote& quote);

// ---- The pages and the footer ----

// The Zoom item shown for a zoom in pixels per mm at a UI scale: 0 "Fit width" to 4 "150%".
std::int64_t zoomChoice(double zoom, double scale);
// Pixels per mm the preview draws at: the zoom chosen, or the width of the pages area fitted.
double previewZoom(const AppState& app, double areaWidth);
// Page i of the document into rect at zoom pixels per mm; an index outside it draws nothing.
void drawPageToScreen(AppState& app, const PageDoc& doc, std::int64_t page, const UiRect& rect,
                      double zoom);
void drawQuotePagesView(AppState& app, const UiRect& rect);
// The footer's line: printing, the pictures, a failed layout, or how quotes are kept.
std::string quoteFooterText(AppState& app);
// "<base> quote Q-0007.pdf" or "<base> invoice INV-0012.pdf", with no "/" or control character
// in it.
std::string quotePdfName(AppState& app);
void quoteWindowFooter(AppState& app, bool narrow);

}  // namespace torlen
