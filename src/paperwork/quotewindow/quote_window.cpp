/*
 * Runs one frame of the Quote window. drawQuoteWindow draws the quote list, prices the selected
 * quote once into a QuoteFrame and passes that frame to the price card, the invoice switch and the
 * open sections, then draws the pages and the footer. Edits go straight into the document's
 * quotes; f.changed marks the document, while a mere switch of what is shown only asks for new
 * pages. The list has to come before the frame's quote pointer is taken, since adding or deleting
 * can move the quotes in memory.
 */
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/document.h"
#include "paperwork/price_lines.h"
#include "paperwork/quote_dates.h"
#include "paperwork/quotewindow/quote_window_steps.h"
#include "paperwork/quotewindow/quotewindow.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "ui/render/primitives.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

constexpr double kFormWidth = 350;
// Sizes here are for a UI scale of 1 and are multiplied by the scale where used. Content narrower
// than this one gets the narrow layout.
constexpr double kNarrowBelow = 700;
constexpr double kLabelColumn = 132;
constexpr double kListLabel = 56;

// Takes 0xRRGGBB and gives an opaque colour: in 0xD9453B, red is 0xD9, 217 / 255 or about 0.85.
Color hexColor(unsigned rgb) {
  return Color{static_cast<float>((rgb >> 16) & 0xff) / 255.0f,
               static_cast<float>((rgb >> 8) & 0xff) / 255.0f,
               static_cast<float>(rgb & 0xff) / 255.0f, 1.0f};
}

// Goes by the exact name, so a theme with another name gets the light colours of the price card.
bool darkTheme(const UiContext& ui) { return ui.theme.name == "Dark"; }

void emptyProjectPage(QuoteFrame& f, bool& shownChanged) {
  UiContext& ui = *f.ui;
  heading(ui, "Quotes");
  dimParagraph(ui,
               "This project has no quote yet. A quote works the job's price out from its "
               "material, its machining time and your shop's rates, and prints it for your "
               "customer.");
  if (wideButton(ui, "New Quote", bkPrimary, icPlus)) {
    // -1 asks for a new quote, where Duplicate passes the index of the one to copy. f.quote is
    // still null in this branch, so nothing here may use it.
    addQuote(*f.app, -1);
    shownChanged = true;
  }
}

// The list's label of a quote; without its state when the quote cannot be priced.
std::string listLabel(const Quote& quote) {
  // One quote that cannot be priced would otherwise take the whole list down with it. The fallback
  // works on a copy, leaving the real quote's status alone, and counts on the label of a draft
  // without an invoice not raising the same error.
  try {
    return quoteListLabel(quote);
  } catch (const std::runtime_error&) {
    Quote bare = quote;
    bare.invoiced = false;
    bare.status = qsDraft;
    return quoteListLabel(bare);
  }
}

// The list, and New, Duplicate and Delete under it. True when what is shown changed.
bool quoteList(AppState& app, UiContext& ui) {
  QuoteWindowState& state = app.quotes;
  std::vector<Quote>& quotes = app.doc->quotes;
  std::vector<std::string> labels;
  labels.reserve(quotes.size());
  for (const Quote& q : quotes) labels.push_back(listLabel(q));
  std::int64_t chosen = state.selectedQuote;
  bool shown = false;
  // Picking the quote already shown changes nothing and leaves an armed delete as it is.
  if (comboRow(ui, "Quote", chosen, labels, static_cast<int>(labels.size()),
               kListLabel * ui.scale) &&
      chosen != state.selectedQuote) {
    state.selectedQuote = chosen;
    // Disarmed on a switch, so that a confirming press can only delete the quote the first press
    // was made for.
    state.deleteArmed = false;
    state.deleteInvoiceArmed = false;
    shown = true;
  }
  row(ui, rowPx(ui), {-1, -1, -1});
  const bool add = button(ui, "New", bkNormal, icNone, 0);
  const bool copy = button(ui, "Duplicate", bkNormal, icNone, 0);
  const bool remove =
      button(ui, state.deleteArmed ? "Really Delete?" : "Delete", bkDanger, icNone, 0);
  // Reported under a fixed name, whichever of the two texts the button shows.
  reportLabel(ui, "Delete", ui.lastRect);
  endRow(ui);
  // New and Duplicate also take back a pending delete.
  if (add || copy) {
    state.deleteArmed = false;
    addQuote(app, add ? -1 : state.selectedQuote);
    shown = true;
  } else if (remove) {
    // Deleting takes two presses: the first only arms the button, which reads "Really Delete?"
    // from the next frame on.
    if (!state.deleteArmed) {
      state.deleteArmed = true;
    } else {
      quotes.erase(quotes.begin() + state.selectedQuote);
      // Moves to the quote before: deleting index 2 selects 1, and deleting index 0 stays at 0.
      // After the last quote is gone this is still 0, so the caller has to check for an empty list
      // before using it.
      state.selectedQuote = std::max<std::int64_t>(0, state.selectedQuote - 1);
      // Set here directly, because this function has no QuoteFrame whose changed flag it could
      // raise.
      app.doc->changed = true;
      state.deleteArmed = false;
      shown = true;
    }
  }
  return shown;
}

// A card of fixed height with the total on its first line and the cost, profit and margin on its
// second. The lines are placed inside the card by hand, not by rows.
void priceCard(QuoteFrame& f) {
  UiContext& ui = *f.ui;
  const double s = f.s;
  const bool dark = darkTheme(ui);
  const UiRect card = nextRect(ui, 52 * s, 0);
  Renderer2D& r = *ui.renderer;
  fillRoundRect(r, card, cornerRadius(ui.theme, s), dark ? hexColor(0x1B1E23) : hexColor(0xFFFFFF));
  strokeRoundRect(r, card, cornerRadius(ui.theme, s), 1,
                  dark ? hexColor(0x474D56) : hexColor(0xC4C9D1));
  const Color red = dark ? hexColor(0xE0564C) : hexColor(0xD9453B);
  const UiRect first{card.x + 10 * s, card.y + 4 * s, card.w - 20 * s, 24 * s};
  const UiRect second{card.x + 10 * s, card.y + 27 * s, card.w - 20 * s, 20 * s};
  const QuoteRates& rates = f.quote->rates;
  // The heading stays and the reason takes the second line, so the card keeps its height and the
  // form below does not jump.
  if (!f.costs) {
    const std::string why = "This quote cannot be priced: " + f.priceFailure;
    drawUiText(ui, why, second, red, 0, smallTextPx(ui.theme, s), false);
    reportLabel(ui, why, second);
    drawUiText(ui, "Total", first, ui.theme.textColor, 0, titleTextPx(ui.theme, s), true);
  } else {
    const QuoteCosts& c = *f.costs;
    std::string total = "Total  " + formatMoney(rates, c.total);
    // Trimmed, so a currency of blanks adds no trailing space to the total.
    const std::string_view currency = trimBlanks(rates.currency);
    if (!currency.empty()) total += " " + std::string(currency);
    drawUiText(ui, total, first, ui.theme.textColor, 0, titleTextPx(ui.theme, s), true);
    reportLabel(ui, total, first);
    const std::string line = "Cost " + formatMoney(rates, c.costWithItems) + "   Profit " +
                             formatMoney(rates, c.profit) + "   Margin " +
                             formatNumber(c.marginPercent, 1) + "%";
    const Color dim = dark ? hexColor(0x9AA3AF) : hexColor(0x667085);
    // A loss turns the whole line red.
    drawUiText(ui, line, second, c.profit < 0 ? red : dim, 0, smallTextPx(ui.theme, s), false);
    reportLabel(ui, line, second);
  }
  reportLabel(ui, "Total", card);
  space(ui, gapPx(ui));
}

// "Show" between the quote and its invoice, or "Make Invoice". True when what is shown changed.
bool invoiceSwitch(QuoteFrame& f) {
  AppState& app = *f.app;
  UiContext& ui = *f.ui;
  Quote& q = *f.quote;
  if (q.invoiced) {
    std::int64_t shown = app.quotes.showInvoice ? 1 : 0;
    // Built anew on each call, as the numbers can be edited in the form; the static lists of other
    // combos would go stale here.
    const std::vector<std::string> items = {"Quote " + q.number, "Invoice " + q.invoice.number};
    if (comboRow(ui, "Show", shown, items, 2, kListLabel * f.s)) {
      app.quotes.showInvoice = shown == 1;
      return true;
    }
    return false;
  }
  // invoiceSelectedQuote goes by the app's selection, not by f.quote; both are the same quote
  // because drawQuoteWindow took the pointer from that selection. It runs only on a press, and a
  // false result reports no change.
  if (wideButton(ui, "Make Invoice", bkNormal, icPlus) && invoiceSelectedQuote(app)) {
    f.changed = true;
    return true;
  }
  return false;
}

void formSections(QuoteFrame& f) {
  AppState& app = *f.app;
  // The order of this table is the order on screen.
  const struct {
    const char* title;
    void (*draw)(QuoteFrame&);
  } sections[] = {
      {"Details", detailsSection},   {"Customer", customerSection},
      {"Invoice", invoiceSection},   {"Quantity", quantitySection},
      {"Material", materialSection}, {"Time and labour", timeSection},
      {"Tools", toolsSection},       {"Other items", otherItemsSection},
      {"Price", priceSection},       {"Rates", ratesSection},
      {"Tax and terms", taxSection}, {"Shop rates", shopRatesSection},
      {"Pages", pagesSection},
  };
  for (const auto& section : sections) {
    // The function pointer tells the Invoice section apart, which has nothing to edit until the
    // quote is invoiced.
    if (section.draw == invoiceSection && !f.quote->invoiced) continue;
    // A closed section draws its header only; its function is not called.
    if (quoteSection(app, section.title)) section.draw(f);
  }
}

}  // namespace

void priceForFrame(QuoteFrame& f) {
  // Both are cleared first, so the frame never holds a price together with a reason for having
  // none.
  f.costs.reset();
  f.priceFailure.clear();
  // Only runtime errors count as a quote that cannot be priced; other exceptions pass through.
  try {
    f.costs = computeQuoteCosts(*f.quote, 0);
  } catch (const std::runtime_error& error) {
    f.priceFailure = error.what();
  }
}

std::string moneyUnit(const AppState& app) {
  return std::string(trimBlanks(app.settings.quoting.rates.currency));
}

bool quoteDateRow(std::string_view label, std::string& date, std::string_view hint,
                  const QuoteForm& form) {
  // Typing goes into a copy, so a half-typed date never reaches the quote.
  std::string typed = date;
  if (!quoteFieldRow(label, typed, hint, form)) return false;
  if (!parseQuoteDate(typed)) return false;
  const std::string trimmed(trimBlanks(typed));
  // Blanks added around the same date are no edit, so the document is not marked as changed for
  // them.
  if (trimmed == date) return false;
  date = trimmed;
  return true;
}

void dimParagraph(UiContext& ui, std::string_view text) { paragraph(ui, text, true, 0, {}); }

bool wideButton(UiContext& ui, std::string_view label, ButtonKind kind, Icon icon) {
  row(ui, rowPx(ui), {-1});
  const bool pressed = button(ui, label, kind, icon, 0);
  endRow(ui);
  return pressed;
}

void drawQuoteWindow(AppState& app) {
  if (!app.ui || !app.doc) return;
  UiContext& ui = *app.ui;
  QuoteWindowState& state = app.quotes;
  const std::shared_ptr<UiWindow>& window = state.window;
  if (!window || !window->open) return;
  const double s = ui.scale;
  // Has to be known before beginWindow lays the window out; a height already set is kept.
  if (window->footerHeight <= 0) window->footerHeight = rowPx(ui) + 2 * gapPx(ui);
  if (!beginWindow(ui, "quote", "Quote", window, 1120 * s, 760 * s, false, true, true, false))
    return;
  ui.labelContext = "quote";
  std::vector<Quote>& quotes = app.doc->quotes;
  // The selection may lie past the end of this document's list: with two quotes, a stored 3
  // becomes 1.
  if (!quotes.empty())
    state.selectedQuote = std::clamp<std::int64_t>(state.selectedQuote, 0, std::ssize(quotes) - 1);

  const UiRect content = windowContentRect(ui);
  const SidePanelSplit split = splitSidePanel(ui, content, kFormWidth * s, 12 * s, kNarrowBelow * s,
                                              state.showPages, "Quote");
  // The same limit that splitSidePanel was given, so the button to the pages and the short footer
  // appear together with the narrow layout.
  const bool narrow = content.w < kNarrowBelow * s;

  QuoteFrame f;
  f.app = &app;
  f.ui = &ui;
  f.s = s;
  f.form = {&ui, kLabelColumn * s};
  bool shownChanged = false;
  // With the form hidden, no quote is priced and f.changed stays false.
  if (split.showPanel) {
    beginScroll(ui, "quoteform", split.panel, transparentColor, false);
    currentArea(ui).w = std::max(0.0, split.panel.w - 12 * s);
    // The split is already made for this frame, so the pages replace the form from the next one.
    if (narrow && !quotes.empty() && wideButton(ui, "Show the pages", bkPrimary, icNone))
      state.showPages = true;
    if (quotes.empty()) {
      emptyProjectPage(f, shownChanged);
    } else {
      shownChanged = quoteList(app, ui);
      // Checked again because the list may just have deleted the only quote; the clamp is repeated
      // for the same reason.
      if (!quotes.empty()) {
        state.selectedQuote =
            std::clamp<std::int64_t>(state.selectedQuote, 0, std::ssize(quotes) - 1);
        f.quote = &quotes[static_cast<std::size_t>(state.selectedQuote)];
        // Priced once, before the card and the sections read the result. An edit made further down
        // shows in the price one frame later.
        priceForFrame(f);
        priceCard(f);
        if (invoiceSwitch(f)) shownChanged = true;
        formSections(f);
      }
    }
    endScroll(ui, "quoteform");
  }
  // Switching to another quote or to its invoice needs new pages but leaves the document as it
  // was, so shownChanged is kept apart from f.changed.
  if (f.changed) app.doc->changed = true;
  if (f.changed || shownChanged) {
    state.pagesDirty = true;
    app.redrawRequest = true;
    ui.needsFrame = true;
  }
  // Draws the pages already held; pagesDirty above only asks for new ones.
  if (split.showMain) drawQuotePagesView(app, split.main);
  quoteWindowFooter(app, narrow);
  endWindow(ui);
}

}  // namespace torlen
