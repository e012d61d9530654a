/*
 * Draws the form sections for a quote's details, customer, quantities and other items, and
 * proposes the next quantity discount. The sections edit the frame's quote in place and set
 * f.changed, which drawQuoteWindow turns into a changed document and a request for new pages. The
 * price in f.costs was worked out before the sections ran, so a text built from it shows the quote
 * as it was before this frame's edits. The lists put off a removal until their rows are drawn.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "paperwork/quote_dates.h"
#include "paperwork/quotepages/quotepages.h"
#include "paperwork/quotewindow/quote_window_steps.h"
#include "paperwork/quotewindow/quotewindow.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Upper limit of the number fields for a discount's quantity and an item's quantity, and the cap
// for the doubling in nextQuantityBreak.
constexpr double kMaxParts = 1000000;

void statusRows(QuoteFrame& f) {
  UiContext& ui = *f.ui;
  Quote& q = *f.quote;
  std::int64_t status = q.status;
  static const std::vector<std::string> kStatuses = {"Draft", "Sent", "Accepted", "Declined"};
  // The combo works on a copy, so picking the status the quote already has does not mark the
  // document as changed.
  if (comboRow(ui, "Status", status, kStatuses, 4, f.form.labelWidth) && status != q.status) {
    q.status = static_cast<QuoteStatus>(status);
    f.changed = true;
  }
  // A draft without an invoice ends here; one that has been invoiced goes on, since its job data
  // is kept as well.
  if (q.status == qsDraft && !q.invoiced) return;
  dimParagraph(ui, q.status != qsDraft
                       ? "Its times, tools and material are kept as they were when it left Draft."
                       : "Its times, tools and material are kept as they were when it was "
                         "invoiced.");
  // The refresh runs only on a press, and only a true result from it counts as an edit.
  if (wideButton(ui, "Update from the Project", bkNormal, icReset) &&
      refreshQuoteJob(*f.app, q, true))
    f.changed = true;
}

}  // namespace

std::string runsLine(const QuoteCosts& costs) {
  std::string text =
      costs.runs == 1 ? "1 run of the job" : std::to_string(costs.runs) + " runs of the job";
  if (costs.breakPercent > 0) text += ", " + percentText(costs.breakPercent) + " quantity discount";
  return text;
}

// With no breaks, a quote for 10 parts gives 20 parts at 5 percent; adding again gives 40 at 10,
// then 80 at 15.
QuantityBreak nextQuantityBreak(const Quote& quote) {
  const std::int64_t cap = static_cast<std::int64_t>(kMaxParts);
  QuantityBreak next;
  if (quote.breaks.empty()) {
    // Clamping before doubling keeps the product from overflowing and makes a quantity of zero or
    // less count as 1, which gives 2.
    next.quantity = std::min(cap, 2 * std::clamp<std::int64_t>(quote.quantity, 1, cap));
    next.percent = 5;
  } else {
    const QuantityBreak& last = quote.breaks.back();
    next.quantity = std::min(cap, 2 * std::clamp<std::int64_t>(last.quantity, 1, cap));
    // Near the top the step is cut short: after 98 percent comes 100, not 103.
    next.percent = std::min(100.0, last.percent + 5);
  }
  next.quantity = std::max<std::int64_t>(next.quantity, 2);
  return next;
}

void detailsSection(QuoteFrame& f) {
  UiContext& ui = *f.ui;
  Quote& q = *f.quote;
  const QuoteForm& form = f.form;
  if (quoteFieldRow("Number", q.number, "", form)) f.changed = true;
  // Unlike the plain text rows, this one leaves the stored date alone while the typed text does
  // not parse.
  if (quoteDateRow("Date", q.date, "2026-11-14", form)) f.changed = true;
  if (quoteWholeRow("Valid for", q.rates.validDays, 0, "days", form)) f.changed = true;
  statusRows(f);
  if (quoteFieldRow("Title", q.title, "what is being made", form)) f.changed = true;
  if (quoteFieldRow("Lead time", q.leadTime, "2 weeks from the order", form)) f.changed = true;
  if (quoteFieldRow("Notes", q.notes, "for the customer (use ; for a new line)", form))
    f.changed = true;
  space(ui, 4 * f.s);
}

void customerSection(QuoteFrame& f) {
  QuoteCustomer& c = f.quote->customer;
  const QuoteForm& form = f.form;
  if (quoteFieldRow("Name", c.name, "", form)) f.changed = true;
  if (quoteFieldRow("Company", c.company, "", form)) f.changed = true;
  if (quoteFieldRow("Address", c.address, "Street, town (use ; for a new line)", form))
    f.changed = true;
  if (quoteFieldRow("Email", c.email, "", form)) f.changed = true;
  if (quoteFieldRow("Phone", c.phone, "", form)) f.changed = true;
  space(*f.ui, 4 * f.s);
}

void quantitySection(QuoteFrame& f) {
  UiContext& ui = *f.ui;
  Quote& q = *f.quote;
  const double s = f.s;
  if (quoteWholeRow("Parts wanted", q.quantity, 1, "", f.form)) f.changed = true;
  if (quoteWholeRow("Parts in a run", q.perRun, 1, "", f.form)) f.changed = true;
  // Without a price there is no run count to show. After an edit in the two rows above, this line
  // still has the old count; the new one comes with the frame drawQuoteWindow asks for.
  if (f.costs) {
    row(ui, rowPx(ui), {-1});
    label(ui, runsLine(*f.costs), 0, 0, true, false, {});
    endRow(ui);
  }
  row(ui, rowPx(ui), {-1});
  label(ui, "Quantity discounts", 0, 0, false, false, {});
  endRow(ui);
  // Index of the row to remove, -1 for none. Erasing inside the loop would leave b pointing at the
  // wrong element while the rest of its row is drawn.
  std::int64_t removed = -1;
  for (std::size_t i = 0; i < q.breaks.size(); ++i) {
    QuantityBreak& b = q.breaks[i];
    // The rows use the same widget names, "from" and "off", so the index in the id keeps them
    // apart.
    pushId(ui, "brk" + std::to_string(i));
    row(ui, rowPx(ui), {40 * s, -1, -1, rowPx(ui)});
    label(ui, "From", 0, 0, true, false, {});
    // The field edits a double while the break holds a whole number. The value is written back
    // only on an edit, rounded to the nearest: 99.6 is stored as 100.
    double from = static_cast<double>(b.quantity);
    if (numberField(ui, "from", from, 1, kMaxParts, 1, 0, "parts")) {
      b.quantity = std::llround(from);
      f.changed = true;
    }
    if (numberField(ui, "off", b.percent, 0, 100, 1, 2, "% off")) f.changed = true;
    if (iconButton(ui, icDelete, "Remove this quantity discount", rowPx(ui)))
      removed = static_cast<std::int64_t>(i);
    endRow(ui);
    popId(ui);
  }
  if (removed >= 0) {
    q.breaks.erase(q.breaks.begin() + removed);
    f.changed = true;
  }
  if (wideButton(ui, "Add Quantity Discount", bkNormal, icPlus)) {
    // Comes after the erase, so the new break follows the row that is last now, and the result is
    // complete before push_back can move the vector.
    q.breaks.push_back(nextQuantityBreak(q));
    f.changed = true;
  }
  space(ui, 4 * s);
}

void otherItemsSection(QuoteFrame& f) {
  UiContext& ui = *f.ui;
  Quote& q = *f.quote;
  const double s = f.s;
  const std::string money = moneyUnit(*f.app);
  // As with the discounts, the removal waits until the loop is done, so that item stays valid for
  // both of its rows.
  std::int64_t removed = -1;
  for (std::size_t i = 0; i < q.items.size(); ++i) {
    QuoteItem& item = q.items[i];
    pushId(ui, "item" + std::to_string(i));
    row(ui, rowPx(ui), {-1, rowPx(ui)});
    // textField is placed by a rectangle, so the cell is taken from the row by hand.
    const UiRect field = nextRect(ui, rowPx(ui), 0);
    const TextFieldResult result =
        textField(ui, widgetId(ui, "text"), item.text, field, "hardware, a finish, delivery...");
    // Enter counts as an edit too, not only a changed text.
    if (result == tfChanged || result == tfEnter) f.changed = true;
    if (iconButton(ui, icDelete, "Remove this item", rowPx(ui)))
      removed = static_cast<std::int64_t>(i);
    endRow(ui);
    row(ui, rowPx(ui), {74 * s, -1, 96 * s});
    if (numberField(ui, "qty", item.quantity, 0, kMaxParts, 1, 2, "x")) f.changed = true;
    // The range goes below zero, so a deduction can be entered as an item.
    if (numberField(ui, "price", item.price, -1e9, 1e9, 1, 2, money)) f.changed = true;
    if (tickBox(ui, "Each part", item.perPart)) f.changed = true;
    endRow(ui);
    popId(ui);
  }
  if (removed >= 0) {
    q.items.erase(q.items.begin() + removed);
    f.changed = true;
  }
  if (wideButton(ui, "Add Item", bkNormal, icPlus)) {
    q.items.push_back(QuoteItem{"", 1, 0, false});
    f.changed = true;
  }
  space(ui, 4 * s);
}

}  // namespace torlen
