/*
 * Draws three of the Preferences pages: company details and paper for the setup sheets, the rates
 * a new quote starts with, and the numbering, terms and content of quotes and invoices. The rows
 * edit app.settings in place. The two quote pages gather the result of every row in one changed
 * flag and save once at the end of the frame, while the setup sheets page leaves saving to the
 * closing of the window. The caller must have opened a layout area first, since the rows are
 * placed in the current one.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dialogs/app/app_dialogs_steps.h"
#include "dialogs/common/common.h"
#include "paperwork/quote_rates.h"
#include "state/app_state.h"
#include "state/settings/settings.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Label widths at UI scale 1. Number and combo rows are given them already multiplied by the
// scale, but labelledTextRow multiplies by itself and must be given the bare value.
constexpr double kQuotePagesLabelWidth = 140;
constexpr double kQuoteRatesLabelWidth = 132;
// Upper limit of each currency row.
constexpr double kQuoteMoney = 1000000000;

// A number row of the rates, step 1; true when the value changed. A currency row shows the
// current "Currency" text as its unit.
bool quoteRateRow(UiContext& ui, std::string_view label, double& value, std::string_view unit,
                  double max) {
  return numberRow(ui, label, value, 0, max, 1, 4, unit, kQuoteRatesLabelWidth * ui.scale);
}

bool quoteRateTextRow(UiContext& ui, std::string_view label, std::string_view id, std::string& text,
                      std::string_view placeholder) {
  // The width goes in without the scale, because labelledTextRow applies it; scaling here too
  // would put the text fields out of line with the number rows at any scale but 1.
  return labelledTextRow(ui, label, id, text, placeholder, kQuoteRatesLabelWidth);
}

// A whole number of the rates: the typed value rounded.
bool wholeNumberRow(UiContext& ui, std::string_view label, std::int64_t& number,
                    std::string_view unit) {
  // The row edits a double copy and number is written only when that changes: 14.5 is stored as
  // 15, since std::round takes halves away from zero.
  double value = static_cast<double>(number);
  if (!numberRow(ui, label, value, 0, 1000000, 1, 4, unit, kQuotePagesLabelWidth * ui.scale))
    return false;
  number = static_cast<std::int64_t>(std::round(value));
  return true;
}

// Each row is joined with |= and not ||, because || would skip drawing the remaining rows once one
// had changed. currency is the unit text of the money rows, taken by the caller before any row
// could edit it.
bool ratesLeftColumn(UiContext& ui, QuoteRates& rates, const std::string& currency) {
  bool changed = false;
  heading(ui, "Rates by the hour");
  changed |= quoteRateRow(ui, "Machine rate", rates.machineRate, currency, kQuoteMoney);
  changed |= quoteRateRow(ui, "Labour rate", rates.labourRate, currency, kQuoteMoney);
  changed |= quoteRateRow(ui, "Design rate", rates.designRate, currency, kQuoteMoney);
  changed |= quoteRateRow(ui, "Overhead rate", rates.overheadRate, currency, kQuoteMoney);
  heading(ui, "Tools and material");
  changed |= quoteRateRow(ui, "Tool price", rates.toolPrice, currency, kQuoteMoney);
  // Measured in hours and so not bounded by the money limit. The percentage rows have limits of
  // their own too: markup may go up to 10000 %, while a deposit cannot exceed the whole price.
  changed |= quoteRateRow(ui, "Tool life", rates.toolLife, "h", 1000000);
  changed |= quoteRateRow(ui, "Waste and handling", rates.wastePercent, "%", 1000);
  heading(ui, "Price");
  changed |= quoteRateRow(ui, "Markup", rates.markup, "%", 10000);
  changed |= quoteRateRow(ui, "Minimum charge", rates.minimumCharge, currency, kQuoteMoney);
  changed |= quoteRateRow(ui, "Round up to", rates.roundTo, currency, kQuoteMoney);
  changed |= quoteRateRow(ui, "Deposit", rates.depositPercent, "%", 100);
  return changed;
}

// Returns true when any row changed, like the left column. A text row counts only once its text is
// committed, so typing a currency or tax name does not save on each key.
bool ratesRightColumn(UiContext& ui, QuoteRates& rates) {
  bool changed = false;
  const std::string currency = rates.currency;
  heading(ui, "Time");
  changed |= quoteRateRow(ui, "Time allowance", rates.timeAllowance, "%", 1000);
  changed |= quoteRateRow(ui, "Load and unload", rates.loadMinutes, "min", 100000);
  changed |= quoteRateRow(ui, "Tool change", rates.toolChangeMinutes, "min", 100000);
  changed |= quoteRateRow(ui, "Operator stands by", rates.attendance, "%", 100);
  heading(ui, "Currency and tax");
  // Edits the same string that the money rows show as their unit. They are given a copy, so this
  // row can change it while the frame is being drawn.
  changed |= quoteRateTextRow(ui, "Currency", "qcur", rates.currency, "CAD");
  changed |= quoteRateTextRow(ui, "Symbol", "qsym", rates.symbol, "$");
  changed |= quoteRateTextRow(ui, "Tax name", "qtax", rates.taxName, "HST");
  changed |= quoteRateRow(ui, "Tax rate", rates.taxRate, "%", 100);
  changed |=
      quoteRateTextRow(ui, "Tax number", "qtaxno", rates.taxNumber, "your registration number");
  changed |= quoteRateTextRow(ui, "Second tax name", "qtax2", rates.tax2Name, "none");
  changed |= quoteRateRow(ui, "Second tax rate", rates.tax2Rate, "%", 100);
  return changed;
}

// Label, text field, label, whole-number field: the prefix and next-number rows.
bool prefixAndNumberRow(UiContext& ui, std::string_view prefixLabel, std::string_view prefixId,
                        std::string& prefix, std::string_view placeholder,
                        std::string_view numberLabel, std::string_view numberId,
                        std::int64_t& number) {
  const double s = ui.scale;
  // The two labels have fixed widths and the two fields share what is left of the row.
  row(ui, rowPx(ui), {kQuotePagesLabelWidth * s, -1, 104 * s, -1});
  label(ui, prefixLabel, 0, 0, false, false, {});
  // Both fields are drawn and their results kept before the return combines them. Calling intField
  // inside that || expression would make it vanish for a frame whenever the prefix changed.
  const TextFieldResult typed = textInput(ui, prefixId, prefix, placeholder);
  label(ui, numberLabel, 0, 0, false, false, {});
  // A typed value is rounded to a whole number, then held to 1 .. 1000000.
  const bool numbered = intField(ui, numberId, number, 1, 1000000);
  // Files the number field's rectangle under its label. It has to follow intField directly, while
  // lastRect still belongs to that field.
  ui.fieldRects[std::string(numberLabel)] = ui.lastRect;
  endRow(ui);
  // Both a changed text and Enter count as an edit of the prefix; the other results of the text
  // field do not lead to a save.
  return typed == tfChanged || typed == tfEnter || numbered;
}

}  // namespace

// What the rows return is ignored here: the fields are already in app.settings, and
// preferencesWindow saves them when the window closes.
void preferencesSheetsPage(AppState& app) {
  UiContext& ui = *app.ui;
  Settings& s = app.settings;
  const double sc = ui.scale;
  heading(ui, "Company");
  paragraph(ui,
            "Printed in the header of the setup and tool sheets (Toolpaths > Setup and Tool "
            "Sheets).",
            true, smallTextPx(ui), {});
  labelledTextRow(ui, "Company name", "coname", s.companyName, "Your shop", kQuotePagesLabelWidth);
  labelledTextRow(ui, "Address", "coaddr", s.companyAddress, "Street, town (use ; for a new line)",
                  kQuotePagesLabelWidth);
  labelledTextRow(ui, "Phone", "cophone", s.companyPhone, "", kQuotePagesLabelWidth);
  labelledTextRow(ui, "Email", "coemail", s.companyEmail, "", kQuotePagesLabelWidth);
  labelledTextRow(ui, "Website", "coweb", s.companyWeb, "", kQuotePagesLabelWidth);

  row(ui, rowPx(ui), {kQuotePagesLabelWidth * sc, -1, 80 * sc, 80 * sc});
  label(ui, "Logo (PNG)", 0, 0, false, false, {});
  // The path can be typed as well as chosen. While it is empty the placeholder tells the user that
  // the built-in logo is used.
  textInput(ui, "cologo", s.companyLogo, "built-in Torlen logo (choose an image to use your own)");
  if (button(ui, "Browse...")) {
    static const std::vector<std::string> kImages{".png", ".jpg",  ".jpeg", ".gif",
                                                  ".tif", ".tiff", ".webp", ".bmp"};
    // Only starts the choice. The chosen path is not available here; it is stored through
    // chooseCompanyLogo once the operation foChooseLogo has a result. The extensions are in lower
    // case with their dot, as chooseSaveFile expects.
    chooseSaveFile(app, foChooseLogo, kImages, "", "");
  }
  // Disabled when no logo of the user's own is set; clearing the path is what goes back to the
  // built-in one.
  if (button(ui, "Built-in", bkNormal, icNone, 0, s.companyLogo.empty())) s.companyLogo.clear();
  endRow(ui);
  labelledTextRow(ui, "Sheet footer", "cofooter", s.sheetFooter, "e.g. Checked by: ____________",
                  kQuotePagesLabelWidth);

  space(ui, 6 * sc);
  heading(ui, "Page layout");
  static const std::vector<std::string> kPapers{"A4", "Letter"};
  // A stored value other than 0 or 1 is shown as the nearer of the two papers and is replaced only
  // when the user picks one.
  std::int64_t paper = std::clamp<std::int64_t>(s.sheetPaper, 0, 1);
  if (comboRow(ui, "Paper", paper, kPapers, 2, kQuotePagesLabelWidth * sc)) s.sheetPaper = paper;
  static const std::vector<std::string> kOrientations{"Portrait", "Landscape"};
  // The setting is a bool, so it is turned into a list index for the combo box and back: 1 is
  // Landscape.
  std::int64_t orientation = s.sheetLandscape ? 1 : 0;
  if (comboRow(ui, "Orientation", orientation, kOrientations, 2, kQuotePagesLabelWidth * sc))
    s.sheetLandscape = orientation == 1;
}

// Saves at once, unlike the other fields of the setup sheets page, since the path arrives apart
// from the drawing of that page and need not wait for Preferences to close.
void chooseCompanyLogo(AppState& app, const std::string& path) {
  app.settings.companyLogo = path;
  saveSettings(app);
}

// Shows the rates in two columns, or one below the other when the area is narrow. Both layouts
// call the same two column functions, so a row added to either appears in both.
void preferencesQuoteRatesPage(AppState& app) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  QuoteRates& rates = app.settings.quoting.rates;
  paragraph(ui,
            "What a new quote starts with (File > Quote...). Every quote keeps its own copy, so "
            "the quotes you have written stay as they are.",
            true, smallTextPx(ui), {});
  // The money rows take the currency as it stands at the start of the frame; a change to it
  // shows on them from the next frame, which the change asks for.
  const std::string currency = rates.currency;
  bool changed = false;
  // The width is that of the page area, without the page list beside it, and it is compared with a
  // threshold given at scale 1.
  const LayoutArea& outer = currentArea(ui);
  if (outer.w < kQuoteRatesTwoColumnsFrom * s) {
    changed |= ratesLeftColumn(ui, rates, currency);
    changed |= ratesRightColumn(ui, rates);
  } else {
    // The left column must be drawn between the begin and next calls and the right one between
    // next and end, since each call moves the layout to where the following rows go.
    DialogColumns columns = beginDialogColumns(ui, 20 * s);
    changed |= ratesLeftColumn(ui, rates, currency);
    nextDialogColumn(ui, columns);
    changed |= ratesRightColumn(ui, rates);
    endDialogColumns(ui, columns);
  }
  // However many rows changed, the settings are written once per frame.
  if (changed) {
    saveSettings(app);
    ui.needsFrame = true;
    app.redrawRequest = true;
  }
}

// Number prefix, footer and page content belong to q, while terms, days and payment details belong
// to the rates inside it. Both are part of app.settings.quoting, so one save covers them.
void preferencesQuotesPage(AppState& app) {
  UiContext& ui = *app.ui;
  const double s = ui.scale;
  QuoteSettings& q = app.settings.quoting;
  QuoteRates& rates = q.rates;
  bool changed = false;
  heading(ui, "Quotes");
  changed |= prefixAndNumberRow(ui, "Number prefix", "qprefix", q.prefix, "Q-", "Next number",
                                "qnext", q.nextNumber);
  // Whole days: typing 30.4 stores 30.
  changed |= wholeNumberRow(ui, "Valid for", rates.validDays, "days");
  changed |= labelledTextRow(ui, "Terms", "qterms", rates.terms, "use ; for a new line",
                             kQuotePagesLabelWidth);
  changed |= labelledTextRow(ui, "Footer", "qfooter", q.footer, "e.g. Thank you for your business",
                             kQuotePagesLabelWidth);

  space(ui, 6 * s);
  heading(ui, "Invoices");
  changed |= prefixAndNumberRow(ui, "Invoice prefix", "qinvprefix", q.invoicePrefix, "INV-",
                                "Next invoice", "qnextinv", q.nextInvoice);
  changed |= wholeNumberRow(ui, "Payment due in", rates.paymentDays, "days");
  changed |= labelledTextRow(ui, "How to pay", "qpay", rates.payInfo,
                             "e-transfer, cheque... (use ; for a new line)", kQuotePagesLabelWidth);

  space(ui, 6 * s);
  heading(ui, "New quote pages");
  // Copied once into strings for the combo box. The names must come in the order one price, then
  // material, machining and labour, because the index is matched to the enum by hand below.
  static const std::vector<std::string> kDetails(pricingModeNames().begin(),
                                                 pricingModeNames().end());
  // Any detail other than pdMaterialMachiningLabour is shown as entry 0, and picking that entry
  // stores pdOnePrice.
  std::int64_t detail = q.detail == pdMaterialMachiningLabour ? 1 : 0;
  if (comboRow(ui, "Price shown as", detail, kDetails, 2, kQuotePagesLabelWidth * s)) {
    q.detail = detail == 1 ? pdMaterialMachiningLabour : pdOnePrice;
    changed = true;
  }
  changed |= tickBox(ui, "Setup and design on their own line", q.setupApart);
  // Two stretching cells put a pair of tick boxes side by side; each such row must be ended before
  // the next begins.
  row(ui, rowPx(ui), {-1, -1});
  changed |= tickBox(ui, "Drawings", q.showDrawings);
  changed |= tickBox(ui, "3D pictures", q.showRenders);
  endRow(ui);
  row(ui, rowPx(ui), {-1, -1});
  changed |= tickBox(ui, "Toolpaths on the drawings", q.showToolpaths);
  changed |= tickBox(ui, "Signature line", q.showSignature);
  endRow(ui);
  changed |= tickBox(ui, "Cost breakdown for the shop", q.showBreakdown);
  // Reached after every row has been drawn, so edits made in the same frame go into one write.
  if (changed) saveSettings(app);
}

}  // namespace torlen
