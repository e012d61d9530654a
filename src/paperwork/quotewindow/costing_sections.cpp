/*
 * Draws the costing sections of the Quote window and edits the quote in place while drawing. Each
 * section works on the shared frame: it shows the current values, writes an accepted edit straight
 * into the quote and sets f.changed, which is set but not cleared here, so edits from several
 * sections add up for the caller. Most rows come from small tables that rateRows turns into number
 * fields on the quote's own rates. The last section copies those rates to or from the shop's
 * settings.
 */
#include <string>

#include "dialogs/common/common.h"
#include "paperwork/price_lines.h"
#include "paperwork/quotepages/quotepages.h"
#include "paperwork/quotewindow/quote_window_steps.h"
#include "paperwork/quotewindow/quotewindow.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/settings/settings.h"
#include "toolpaths/machining_time.h"
#include "ui/widgets/expression.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// The upper limit handed to every money field in these sections.
constexpr double kMaxMoney = 1e9;

// One flag drives two label arguments in opposite directions, so a line is either bold or dim, not
// both.
void dimLine(UiContext& ui, const std::string& text, bool bold = false) {
  row(ui, rowPx(ui), {-1});
  label(ui, text, 0, 0, !bold, bold, {});
  endRow(ui);
}

// Mind the order when adding a row: {..., 1000, 1, 2} means at most 1000, step 1, 2 decimals,
// while quoteNumberRow takes the decimals before the step. There is no minimum here because
// quoteNumberRow passes 0.
struct NumberSpec {
  const char* label;
  // A pointer to member, so a row names which rate to edit and the quote is chosen only when the
  // row is drawn.
  double QuoteRates::*field;
  const char* unit;  // nullptr: the money unit
  double max;
  double step;
  int decimals;
};

// unitAfter is added to the money unit only; a row with a unit of its own ignores it. The loop
// goes on after a change, because every row still has to be drawn in this frame.
void rateRows(QuoteFrame& f, std::initializer_list<NumberSpec> rows,
              std::string_view unitAfter = {}) {
  const std::string money = moneyUnit(*f.app) + std::string(unitAfter);
  for (const NumberSpec& spec : rows)
    if (quoteNumberRow(spec.label, f.quote->rates.*spec.field, spec.unit ? spec.unit : money,
                       spec.max, spec.decimals, spec.step, f.form))
      f.changed = true;
}

}  // namespace

void materialSection(QuoteFrame& f) {
  AppState& app = *f.app;
  UiContext& ui = *f.ui;
  const double s = f.s;
  std::vector<QuoteSheet>& sheets = f.quote->job.sheets;
  const std::string money = moneyUnit(app);
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    QuoteSheet& sheet = sheets[i];
    // Every sheet uses the same widget names, so the index keeps the ids of one sheet's field and
    // button apart from the next one's.
    pushId(ui, "sheet" + std::to_string(i));
    // The sheet's name is put in front only when there are two or more to tell apart.
    dimLine(ui,
            (sheets.size() >= 2 ? sheet.name + ": " : std::string()) + sheetSizeText(app, sheet));
    row(ui, rowPx(ui), {f.form.labelWidth, -1, 74 * s});
    label(ui, "Sheet cost", 0, 0, false, false, {});
    // The field edits a copy. Only a reported edit is written back and marks the cost as typed, so
    // merely showing a cost worked out from the price does not fix it.
    double cost = sheetMaterialCost(sheet);
    if (numberField(ui, "cost", cost, 0, kMaxMoney, 1, 2, money)) {
      sheet.cost = cost;
      sheet.hasCost = true;
      f.changed = true;
    }
    // ui.lastRect belongs to the widget drawn just before, so this has to follow the field
    // directly.
    reportLabel(ui, "Sheet cost", ui.lastRect);
    // Has an effect only on a typed cost. It drops the flag and leaves the number in sheet.cost,
    // which hasCost alone brings into use.
    if (button(ui, "By Price", bkNormal, icNone, 0, !sheet.hasCost)) {
      sheet.hasCost = false;
      f.changed = true;
    }
    reportLabel(ui, "By Price", ui.lastRect);
    endRow(ui);
    // Asked again after the field and the button, so the hint follows an edit made in this same
    // frame. A typed cost of 0 brings it up too.
    if (sheetMaterialCost(sheet) <= 0)
      dimParagraph(ui,
                   (sheet.material.empty() ? std::string("The material") : sheet.material + "") +
                       " has no price in the Material Database: type what the sheet costs.");
    popId(ui);
  }
  rateRows(f, {{"Waste and handling", &QuoteRates::wastePercent, "%", 1000, 1, 2}});
  space(ui, 4 * s);
}

// Mixes two owners: the rateRows values live in the quote's rates, while setup, design and
// finishing times are fields of the quote itself and so are not carried along by Save as Shop
// Rates.
void timeSection(QuoteFrame& f) {
  Quote& q = *f.quote;
  dimLine(*f.ui, "Machining: " + formatDuration(jobRunSeconds(q.job)) + " a run");
  rateRows(f, {{"Time allowance", &QuoteRates::timeAllowance, "%", 1000, 1, 2}});
  if (quoteNumberRow("Setup time", q.setupHours, "h", 100000, 2, 0.25, f.form)) f.changed = true;
  if (quoteNumberRow("Design time", q.designHours, "h", 100000, 2, 0.25, f.form)) f.changed = true;
  rateRows(f, {{"Load and unload", &QuoteRates::loadMinutes, "min", 100000, 1, 2},
               {"Tool change", &QuoteRates::toolChangeMinutes, "min", 100000, 1, 2},
               {"Operator stands by", &QuoteRates::attendance, "%", 100, 1, 2}});
  if (quoteNumberRow("Finishing", q.finishMinutes, "min a part", 100000, 2, 1, f.form))
    f.changed = true;
  space(*f.ui, 4 * f.s);
}

// The tool lines are for reading only; the two rows at the end edit the quote's fallback price and
// life. Those rows come after the lines, so an edit there can reach the wear figures only at the
// next drawing.
void toolsSection(QuoteFrame& f) {
  UiContext& ui = *f.ui;
  const Quote& q = *f.quote;
  if (q.job.tools.empty()) dimLine(ui, "No toolpaths yet.");
  for (const QuoteTool& tool : q.job.tools) {
    dimLine(ui, "T" + std::to_string(tool.number) + " " + tool.name, true);
    const ToolWear wear = toolWear(q.rates, tool);
    std::string text = formatDuration(tool.seconds) + " a run";
    // A life of 0 or less gives nothing to spread the tool's price over, so only the cutting time
    // is shown.
    if (wear.life > 0)
      text += " of " + formatNumber(wear.life, 1) + " h, at " + formatMoney(q.rates, wear.price) +
              ": " + formatMoney(q.rates, wear.cost);
    else
      text += ": no wear counted";
    dimLine(ui, text);
  }
  dimParagraph(ui,
               "A tool's own price and life are set in the Tool Database. The others use these:");
  rateRows(f, {{"Tool price", &QuoteRates::toolPrice, nullptr, kMaxMoney, 1, 2},
               {"Tool life", &QuoteRates::toolLife, "h", 1000000, 1, 2}});
  space(ui, 4 * f.s);
}

// Markup, minimum, rounding and deposit are rates; the discount and the separate setup line belong
// to this quote alone.
void priceSection(QuoteFrame& f) {
  UiContext& ui = *f.ui;
  Quote& q = *f.quote;
  const std::string money = moneyUnit(*f.app);
  rateRows(f, {{"Markup", &QuoteRates::markup, "%", 10000, 1, 2},
               {"Minimum charge", &QuoteRates::minimumCharge, nullptr, kMaxMoney, 1, 2},
               {"Round up to", &QuoteRates::roundTo, nullptr, kMaxMoney, 1, 2}});
  if (tickBox(ui, "Setup and design on their own line", q.setupApart)) f.changed = true;
  if (quoteNumberRow("Discount", q.discountPercent, "%", 100, 2, 1, f.form)) f.changed = true;
  if (quoteNumberRow("Discount amount", q.discountAmount, money, kMaxMoney, 2, 1, f.form))
    f.changed = true;
  if (quoteFieldRow("Discount name", q.discountLabel, "Discount", f.form)) f.changed = true;
  rateRows(f, {{"Deposit", &QuoteRates::depositPercent, "%", 100, 1, 2}});
  space(ui, 4 * f.s);
}

// These rows have no unit of their own, so each shows the money unit followed by " an hour".
void ratesSection(QuoteFrame& f) {
  rateRows(f,
           {{"Machine rate", &QuoteRates::machineRate, nullptr, kMaxMoney, 1, 2},
            {"Labour rate", &QuoteRates::labourRate, nullptr, kMaxMoney, 1, 2},
            {"Design rate", &QuoteRates::designRate, nullptr, kMaxMoney, 1, 2},
            {"Overhead rate", &QuoteRates::overheadRate, nullptr, kMaxMoney, 1, 2}},
           " an hour");
  space(*f.ui, 4 * f.s);
}

void taxSection(QuoteFrame& f) {
  QuoteRates& r = f.quote->rates;
  const QuoteForm& form = f.form;
  if (quoteFieldRow("Currency", r.currency, "CAD", form)) f.changed = true;
  if (quoteFieldRow("Symbol", r.symbol, "$", form)) f.changed = true;
  if (quoteFieldRow("Tax name", r.taxName, "HST", form)) f.changed = true;
  // Three decimals, so that a rate such as 9.975 % can be entered in full.
  rateRows(f, {{"Tax rate", &QuoteRates::taxRate, "%", 100, 1, 3}});
  if (quoteFieldRow("Tax number", r.taxNumber, "your registration number", form)) f.changed = true;
  if (quoteFieldRow("Second tax name", r.tax2Name, "none", form)) f.changed = true;
  rateRows(f, {{"Second tax rate", &QuoteRates::tax2Rate, "%", 100, 1, 3}});
  if (quoteFieldRow("Terms", r.terms, "use ; for a new line", form)) f.changed = true;
  space(*f.ui, 4 * f.s);
}

void shopRatesSection(QuoteFrame& f) {
  AppState& app = *f.app;
  UiContext& ui = *f.ui;
  dimParagraph(ui,
               "Every rate, percentage, tax and term above belongs to this quote. Your shop's own "
               "are what a new quote starts with.");
  row(ui, rowPx(ui), {-1, -1});
  // Both presses are only noted here and acted on after endRow, when the row is complete.
  const bool save = button(ui, "Save as Shop Rates", bkNormal, icNone, 0);
  const bool use = button(ui, "Use Shop Rates", bkNormal, icNone, 0);
  endRow(ui);
  if (save) {
    // The settings are changed first because saveSettings takes the whole app state; an empty text
    // from it means success.
    app.settings.quoting.rates = f.quote->rates;
    const std::string failure = saveSettings(app);
    showStatus(app, failure.empty() ? "New quotes start with these rates"
                                    : "Save as Shop Rates failed: " + failure);
  }
  // Equal rates are left alone, so pressing the button without effect does not mark the quote as
  // changed. Otherwise the whole set is replaced, with currency, taxes and terms.
  if (use && f.quote->rates != app.settings.quoting.rates) {
    f.quote->rates = app.settings.quoting.rates;
    f.changed = true;
  }
  if (wideButton(ui, "Quote defaults...", bkNormal, icSettings)) openPreferences(app, false, 7);
  space(ui, 4 * f.s);
}

}  // namespace torlen
