/*
 * Draws the invoice part of the Quote window: the invoice's own fields, its list of payments, the
 * balance with its buttons, and the deletion of the invoice. Edits go straight into the quote and
 * raise f.changed. The payment rows run first, so the balance is worked out from amounts as they
 * stand after this frame's typing, and it is worked out again once the buttons have acted.
 */
#include <string>

#include "paperwork/price_lines.h"
#include "paperwork/quote_dates.h"
#include "paperwork/quotewindow/quote_window_steps.h"
#include "paperwork/quotewindow/quotewindow.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

void paymentRows(QuoteFrame& f) {
  UiContext& ui = *f.ui;
  Quote& q = *f.quote;
  const double s = f.s;
  const std::string money = moneyUnit(*f.app);
  row(ui, rowPx(ui), {-1});
  label(ui, "Payments", 0, 0, false, false, {});
  endRow(ui);
  // Erasing inside the loop would shift the payments under the index and the reference p, so the
  // row is remembered and removed afterwards.
  std::int64_t removed = -1;
  for (std::size_t i = 0; i < q.invoice.payments.size(); ++i) {
    InvoicePayment& p = q.invoice.payments[i];
    pushId(ui, "pay" + std::to_string(i));
    row(ui, rowPx(ui), {104 * s, -1, rowPx(ui)});
    // Typing happens in a copy. The stored date is replaced only by a text that parses as a date
    // and differs once trimmed, so a half-typed date never reaches the invoice.
    std::string typed = p.date;
    const UiRect dateField = nextRect(ui, rowPx(ui), 0);
    const TextFieldResult dateResult =
        textField(ui, widgetId(ui, "paid on"), typed, dateField, "2026-11-14");
    if ((dateResult == tfChanged || dateResult == tfEnter) && parseQuoteDate(typed) &&
        trimBlanks(typed) != p.date) {
      p.date = std::string(trimBlanks(typed));
      f.changed = true;
    }
    // Unlike the rates, an amount may be negative, down to -1e9.
    if (numberField(ui, "amount", p.amount, -1e9, 1e9, 1, 2, money)) f.changed = true;
    if (iconButton(ui, icDelete, "Remove this payment", rowPx(ui)))
      removed = static_cast<std::int64_t>(i);
    endRow(ui);
    row(ui, rowPx(ui), {-1});
    const UiRect noteField = nextRect(ui, rowPx(ui), 0);
    const TextFieldResult noteResult = textField(ui, widgetId(ui, "for"), p.note, noteField,
                                                 "deposit, e-transfer, a cheque's number...");
    if (noteResult == tfChanged || noteResult == tfEnter) f.changed = true;
    endRow(ui);
    popId(ui);
  }
  if (removed >= 0) {
    q.invoice.payments.erase(q.invoice.payments.begin() + removed);
    f.changed = true;
  }
}

}  // namespace

// Puts the state into one sentence: overdue, open, or otherwise paid. An open invoice without a
// due date reads "due on receipt"; an overdue one without it names the invoice's own date.
std::string balanceLine(const Quote& quote, const InvoiceState& balance) {
  const QuoteRates& rates = quote.rates;
  std::string text;
  if (balance.status == invOverdue) {
    text = "Overdue: " + formatMoney(rates, balance.balance) + " was due " +
           displayDate(balance.dueDate.empty() ? quote.invoice.date : balance.dueDate);
  } else if (balance.status == invOpen) {
    text = formatMoney(rates, balance.balance) + " due " +
           (balance.dueDate.empty() ? std::string("on receipt")
                                    : "by " + displayDate(balance.dueDate));
  } else {
    text = "Paid in full";
    // Leaves out rounding dust: a balance of -0.002 reads just "Paid in full", while -12.50 adds
    // 12.50 in credit.
    if (balance.balance < -0.004)
      text += ", with " + formatMoney(rates, -balance.balance) + " in credit";
  }
  // Part payments are mentioned only while something is still owed.
  if (balance.paid != 0 && balance.status != invPaid)
    text += "  (" + formatMoney(rates, balance.paid) + " paid)";
  return text;
}

void invoiceSection(QuoteFrame& f) {
  AppState& app = *f.app;
  UiContext& ui = *f.ui;
  Quote& q = *f.quote;
  QuoteInvoice& inv = q.invoice;
  const QuoteForm& form = f.form;
  if (quoteFieldRow("Invoice number", inv.number, "", form)) f.changed = true;
  if (quoteDateRow("Invoice date", inv.date, "2026-11-14", form)) f.changed = true;
  if (quoteWholeRow("Payment due in", q.rates.paymentDays, 0, "days", form)) f.changed = true;
  if (quoteFieldRow("Purchase order", inv.purchaseOrder, "your customer's order number", form))
    f.changed = true;
  if (quoteFieldRow("How to pay", q.rates.payInfo, "e-transfer, cheque... (use ; for a new line)",
                    form))
    f.changed = true;
  if (quoteFieldRow("Invoice notes", inv.notes, "for the customer (use ; for a new line)", form))
    f.changed = true;
  paymentRows(f);

  // The balance only when the quote can be priced; the rows above stay to mend it.
  if (f.costs) {
    const InvoiceState before = invoiceState(q, *f.costs, todayIso());
    row(ui, rowPx(ui), {-1, -1});
    const bool add = button(ui, "Add Payment", bkNormal, icPlus, 0);
    // Disabled once less than half a cent is owed: 0.004 counts as settled, 0.01 does not.
    const bool full = button(ui, "Paid in Full", bkNormal, icNone, 0, before.balance < 0.005);
    endRow(ui);
    if (add) {
      // Starts as a zero payment dated today. The payment rows are already drawn, so its row
      // appears at the next drawing.
      inv.payments.push_back(InvoicePayment{todayIso(), 0, ""});
      f.changed = true;
    }
    if (full && payInFull(q, *f.costs, todayIso(), "")) f.changed = true;
    // The buttons may just have added a payment, so the state taken before them no longer holds.
    const InvoiceState after = invoiceState(q, *f.costs, todayIso());
    row(ui, rowPx(ui), {-1});
    // An overdue balance is the one case not drawn dim.
    label(ui, balanceLine(q, after), 0, 0, after.status != invOverdue, false, {});
    endRow(ui);
  } else {
    // Recording a payment needs no costs, so this button stays when the quote cannot be priced;
    // the balance and Paid in Full do need them.
    row(ui, rowPx(ui), {-1});
    if (button(ui, "Add Payment", bkNormal, icPlus, 0)) {
      inv.payments.push_back(InvoicePayment{todayIso(), 0, ""});
      f.changed = true;
    }
    endRow(ui);
  }
  if (tickBox(ui, "Pictures on the invoice", inv.showPictures)) f.changed = true;

  QuoteWindowState& state = app.quotes;
  row(ui, rowPx(ui), {-1});
  const bool remove =
      button(ui, state.deleteInvoiceArmed ? "Really Delete Invoice?" : "Delete Invoice", bkDanger,
             icNone, 0);
  // Reported under one fixed name, whichever of the two texts the button shows.
  reportLabel(ui, "Delete Invoice", ui.lastRect);
  endRow(ui);
  if (remove) {
    // The first press only arms the button and changes its text; the second deletes. Deleting
    // resets the invoice with its payments and goes back to the quote, but does not turn the
    // number counter back.
    if (!state.deleteInvoiceArmed) {
      state.deleteInvoiceArmed = true;
    } else {
      q.invoiced = false;
      q.invoice = QuoteInvoice{};
      state.showInvoice = false;
      state.deleteInvoiceArmed = false;
      f.changed = true;
    }
  }
  space(ui, 4 * f.s);
}

}  // namespace torlen
