/*
 * Lays out the Quote window's pages and keeps them up to date while the window is open. Each frame
 * a stamp of what the pages depend on is compared with the stamp of the last layout; a difference,
 * a dirty flag or another open document leads to a new layout. Pending 3D pictures are made in
 * short slices between frames, and a finished one brings another layout. The same pages serve the
 * window and the PDF, and a failed layout is remembered so that it does not repeat in every frame.
 */
#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/file_io.h"
#include "document/change_counters.h"
#include "document/document.h"
#include "document/material.h"
#include "fonts/atlas/glyph_atlas.h"
#include "pages/pdf/pdf.h"
#include "pages/print/print.h"
#include "paperwork/quote_dates.h"
#include "paperwork/quotepages/quotepages.h"
#include "paperwork/quotewindow/quotewindow.h"
#include "paperwork/setupsheets/sheets_document.h"
#include "simulation/pictures/pictures.h"
#include "state/app/app.h"
#include "state/app/own_window.h"
#include "state/app_state.h"
#include "tools/tool.h"
#include "ui/core/context.h"
#include "ui/widgets/windows.h"

namespace torlen {

namespace {

// The pictures' share of a frame, in ms.
constexpr double kPictureBudgetMs = 30;

FontPtr quotePageFace(AppState& app, PageFontStyle style) {
  const GlyphAtlasPtr atlas = loadPageFonts(app, style);
  return atlas ? atlas->font : nullptr;
}

// A 64-bit mix of values fed in order; only compared with itself.
class StampHash {
 public:
  // Each value is mixed into the state left by the ones before, so the order counts: the same
  // values fed differently give another result.
  void add(std::uint64_t v) {
    h_ ^= v + 0x9e3779b97f4a7c15ULL + (h_ << 6) + (h_ >> 2);
    h_ = (h_ ^ (h_ >> 31)) * 0xbf58476d1ce4e5b9ULL;
  }
  void add(std::int64_t v) { add(static_cast<std::uint64_t>(v)); }
  void add(bool v) { add(std::uint64_t{v ? 1u : 2u}); }
  // Takes the exact bits, so even the smallest change of a price or size counts.
  void add(double v) { add(std::bit_cast<std::uint64_t>(v)); }
  void add(std::string_view text) {
    // The length goes in ahead of the text's own hash.
    add(static_cast<std::uint64_t>(text.size()));
    add(static_cast<std::uint64_t>(std::hash<std::string_view>{}(text)));
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 0x6a09e667f3bcc908ULL;
};

bool hasQuotes(const AppState& app) { return app.doc && !app.doc->quotes.empty(); }

// Needs an open document with at least one quote. It also writes the corrected index back, so a
// selection left past the end after a deletion is mended here.
Quote& clampedQuote(AppState& app) {
  std::vector<Quote>& quotes = app.doc->quotes;
  app.quotes.selectedQuote =
      std::clamp<std::int64_t>(app.quotes.selectedQuote, 0, std::ssize(quotes) - 1);
  return quotes[static_cast<std::size_t>(app.quotes.selectedQuote)];
}

void dropQuotePages(AppState& app) {
  app.quotes.quotePages = nullptr;
  app.quotes.pagesDocument.reset();
  setWantedPictures(app, {});
}

// Lays the pages out, remembering a failure with what it was tried for instead of raising: the
// same failure is not tried again in every frame.
void layOutPages(AppState& app) {
  QuoteWindowState& state = app.quotes;
  try {
    rebuildQuotePages(app);
    // Taken after the rebuild, so that whatever the rebuild itself changed does not make the fresh
    // pages look stale in the next frame.
    state.lastPagesStamp = quotePagesStamp(app);
    state.layoutFailure.clear();
  } catch (const std::runtime_error& error) {
    state.lastPagesStamp = quotePagesStamp(app);
    state.layoutFailure = std::string("Could not lay out the quote: ") + error.what();
    // Stamp, quote and kind of page together say what the failure belongs to; sameFailure tries
    // again as soon as one of them differs.
    state.failedStamp = state.lastPagesStamp;
    state.failedQuote = state.selectedQuote;
    state.failedInvoice = invoiceShown(app);
    showStatus(app, state.layoutFailure);
  }
  redrawQuoteWindow(app);
}

// Whether the last layout failed for what would be laid out now.
bool sameFailure(AppState& app, std::uint64_t stamp) {
  const QuoteWindowState& state = app.quotes;
  return !state.layoutFailure.empty() && !state.pagesDirty && state.failedStamp == stamp &&
         state.failedQuote == state.selectedQuote && state.failedInvoice == invoiceShown(app);
}

}  // namespace

// Builds the document without touching the window's state, and lets errors out to the caller.
// Quote and invoice share the header and footer, but the breakdown goes with the quote only, since
// it shows the shop's own costs.
PageDocPtr buildQuoteDocument(AppState& app, const Quote& quote, bool invoice) {
  PageDocPtr doc = newPageDoc(quotePageFace(app, pfRegular), quotePageFace(app, pfBold));
  doc->italic = quotePageFace(app, pfOblique);
  doc->boldItalic = quotePageFace(app, pfBoldOblique);
  doc->mono = quotePageFace(app, pfMono);
  const std::string word = invoice ? "Invoice" : "Quote";
  const std::string number = invoice ? quote.invoice.number : quote.number;
  doc->title = word + " " + number;
  doc->author = app.settings.companyName.empty() ? "Torlen" : app.settings.companyName;
  doc->subject = word;

  const PaperSize size = sheetPageSize(app.settings);
  PageCursor c;
  c.doc = doc;
  c.pageWidth = size.width;
  c.pageHeight = size.height;
  c.title = word;
  c.date = displayDate(invoice ? quote.invoice.date : quote.date);
  c.headerLine = "No. " + number;

  // Worked out once and passed to every page, so all of them show the same figures; a quote that
  // cannot be priced ends the layout here.
  const QuoteCosts costs = computeQuoteCosts(quote, 0);
  if (invoice) {
    drawInvoicePage(app, c, quote, costs);
    if (quote.invoice.showPictures) drawPartPictures(app, c, quote, "Invoice");
  } else {
    drawQuotePage(app, c, quote, costs);
    drawPartPictures(app, c, quote, "Quote");
    if (quote.showBreakdown) drawCostBreakdown(app, c, quote, costs);
  }
  // Comes last, when all the pages exist.
  drawSheetFooters(app, doc, size.width, size.height, app.settings.quoting.footer);
  return doc;
}

// Takes a changeable state because clampedQuote may correct the selected index.
bool invoiceShown(AppState& app) {
  if (!hasQuotes(app)) return false;
  return clampedQuote(app).invoiced && app.quotes.showInvoice;
}

void rebuildQuotePages(AppState& app) {
  QuoteWindowState& state = app.quotes;
  if (!hasQuotes(app)) {
    state.pagesDirty = false;
    dropQuotePages(app);
    return;
  }
  Quote& quote = clampedQuote(app);
  // Cleared before the steps that can throw. Left set after a failure, it would make sameFailure
  // answer no and the layout run again every frame.
  state.pagesDirty = false;
  if (refreshQuoteJob(app, quote, false)) app.doc->changed = true;
  // Asked for before drawing, so the pages can tell which pictures are still on their way.
  requestPartPictures(app, quote);
  ++state.pagesLaidOut;
  state.quotePages = buildQuoteDocument(app, quote, invoiceShown(app));
  // Kept with the pages, to tell later whether they belong to the document now open.
  state.pagesDocument = app.doc;
}

// Of the quotes it feeds in only their number, no fields of theirs, so an edit to a quote has to
// set pagesDirty to be seen. Anything new that the pages read from the project, settings or stores
// should be added here, or its change may leave old pages standing.
std::uint64_t quotePagesStamp(const AppState& app) {
  StampHash h;
  if (!app.doc) return h.value();
  const Document& doc = *app.doc;
  h.add(objectsCounter(doc));
  h.add(std::string_view(doc.filePath));
  h.add(static_cast<std::int64_t>(doc.sheetNames.size()));
  h.add(doc.activeSheet);
  h.add(static_cast<std::int64_t>(doc.quotes.size()));
  for (const ToolpathPtr& tp : doc.toolpaths) {
    if (!tp) continue;
    h.add(tp->id);
    h.add(tp->movesRevision);
    h.add(static_cast<std::int64_t>(tp->moves.size()));
    h.add(tp->enabled);
    h.add(tp->seconds);
    h.add(tp->side);
    h.add(tp->sheet);
  }
  const Settings& s = app.settings;
  for (const std::string* text :
       {&s.companyName, &s.companyAddress, &s.companyPhone, &s.companyEmail, &s.companyWeb,
        &s.companyLogo, &s.quoting.footer})
    h.add(std::string_view(*text));
  h.add(s.sheetPaper);
  h.add(s.sheetLandscape);
  h.add(std::string_view(doc.job.material));
  h.add(doc.job.width);
  h.add(doc.job.height);
  h.add(doc.job.thickness);
  h.add(doc.job.doubleSided);
  // The prices a draft's snapshot reads from the stores.
  for (const MaterialPtr& m : app.materials) {
    if (!m) continue;
    h.add(std::string_view(m->name));
    h.add(m->price);
    h.add(static_cast<std::int64_t>(m->priceBy));
  }
  for (const ToolPtr& t : app.tools) {
    if (!t) continue;
    h.add(t->toolNumber);
    h.add(std::string_view(t->name));
    h.add(static_cast<std::int64_t>(t->kind));
    h.add(t->diameter);
    h.add(t->price);
    h.add(t->lifeHours);
  }
  return h.value();
}

// Called once a frame. With the window open it renews stale pages and moves the pictures on; with
// it closed it lets the pages go.
void quotePagesFrame(AppState& app) {
  QuoteWindowState& state = app.quotes;
  if (state.window && state.window->open) {
    if (hasQuotes(app)) {
      // Done for its effect on the selected index, which sameFailure compares next.
      clampedQuote(app);
      const std::uint64_t stamp = quotePagesStamp(app);
      const bool stale =
          state.pagesDirty || !quotePagesForOpenDocument(app) || stamp != state.lastPagesStamp;
      if (stale && !sameFailure(app, stamp)) layOutPages(app);
      if (pendingPictures(app) > 0) {
        bool finished = false;
        try {
          // Works for about the given time and returns, so the window keeps responding while a
          // picture takes many frames.
          finished = makePictures(app, kPictureBudgetMs);
        } catch (const std::runtime_error& error) {
          // That picture is given up; its page says so.
          showStatus(app, std::string("The 3D picture could not be made: ") + error.what());
          // A picture given up counts as finished too: the pages must be laid out again to say so.
          finished = true;
        }
        if (finished) layOutPages(app);
        redrawQuoteWindow(app);
      }
    } else if (state.quotePages || state.pagesDirty) {
      rebuildQuotePages(app);
    }
    return;
  }
  // A running print may still need the pages, so they stay until it has ended.
  if (state.quotePages && !isPrinting(app)) dropQuotePages(app);
}

void openQuoteWindow(AppState& app) {
  QuoteWindowState& state = app.quotes;
  if (state.window) {
    state.window->open = true;
    state.window->sized = false;
  }
  state.showPages = false;
  state.deleteArmed = false;
  // Together with the cleared failure this makes the next frame lay out afresh, even when the last
  // try failed for the same content.
  state.quotePages = nullptr;
  state.layoutFailure.clear();
}

void saveQuotePdf(AppState& app, const std::string& path) {
  if (!hasQuotes(app)) return;
  try {
    const Quote& quote = clampedQuote(app);
    QuoteWindowState& state = app.quotes;
    // Pages already laid out are reused, so the PDF matches the window; they are built here only
    // when there are none.
    if (!state.quotePages) {
      state.quotePages = buildQuoteDocument(app, quote, invoiceShown(app));
      state.pagesDocument = app.doc;
    }
    const PageDoc& doc = *state.quotePages;
    writeFileAtomic(path, pageDocToPdf(doc));
    showStatus(app, "Saved " + std::filesystem::path(path).filename().string() + " (" +
                        std::to_string(doc.pages.size()) + " page(s))");
  } catch (const std::runtime_error& error) {
    showStatus(app, std::string("PDF failed: ") + error.what());
  }
}

bool quotePagesReady(const AppState& app) {
  const QuoteWindowState& state = app.quotes;
  // The first test has to stay first, since the next one reads through quotePages.
  return quotePagesForOpenDocument(app) && !state.quotePages->pages.empty() && !state.pagesDirty &&
         state.layoutFailure.empty() && pendingPictures(app) == 0;
}

void redrawQuoteWindow(AppState& app) {
  app.redrawRequest = true;
  // The window may be shown in a system window of its own, which has a separate redraw flag.
  if (const OwnWindowRef own = ownWindowShowing(app, app.quotes.window)) own->redraw = true;
}

}  // namespace torlen
