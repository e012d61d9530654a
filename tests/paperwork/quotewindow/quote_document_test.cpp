// Oracles: qpdf --check for the file's structure, poppler's pdfinfo for its information and page
// size, pdftotext -layout for its text.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "document/change_counters.h"
#include "document/document.h"
#include "document/material.h"
#include "document/sheets.h"
#include "paperwork/quote_dates.h"
#include "paperwork/quotewindow/quotewindow.h"
#include "paperwork/sheet_pages.h"
#include "state/app_state.h"
#include "tools/tool.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

// Fixes today's date for the whole fixture. Dates in the expected text follow from it: 14 November
// plus 30 days is the "valid until 14 December 2026" that the first test looks for.
DateTime documentToday() { return DateTime{2026, 11, 14}; }

struct QuoteDocument : testing::Test {
  test::TempDir dir;
  // state is declared before app, since members are initialised in that order and app refers to
  // what state holds.
  AppStateRef state = test::sheetApp();
  AppState& app = *state;

  QuoteDocument() {
    // The clock is set for the whole process, not for this app, so the destructor has to put it
    // back for the tests that follow.
    setQuoteClock(documentToday);
    test::loadSheetPageFonts(app);
    app.settingsDir = (dir / "settings").string();
    app.doc->job.name = "Sign job";
    app.settings.quoting.rates.taxNumber = "123";
    Quote q = newQuote(defaultQuoteRates(), "Q-0007", "2026-11-14");
    // The quote is made from the default rates rather than the app's settings, and it carries its
    // own copy of the tax number, so the number is set here as well.
    q.rates.taxNumber = "123";
    // One Sign at 1,000 plus 13% tax makes 1,130.00, and the 50% deposit on that is the 565.00
    // expected on the page.
    q.items = {{"Sign", 1, 1000, false}};  // 1,130.00 with HST
    q.breaks = {{10, 5}};
    // With renders and drawings off the quote fits on one page, which the first test counts in the
    // status message and in "Page 1 of 1".
    q.showRenders = false;
    q.showDrawings = false;
    // The list gets a copy, so later changes must go through quote() and not through q.
    app.doc->quotes.push_back(q);
  }
  ~QuoteDocument() override { setQuoteClock(nullptr); }

  // at(0) throws when the list is empty, where an index would read past it. The reference holds
  // only until the list itself is changed.
  Quote& quote() { return app.doc->quotes.at(0); }

  // Returns the path whether or not a file was written; callers that expect no file check for it
  // themselves.
  std::string save(const std::string& name) {
    const std::string path = (dir / name).string();
    saveQuotePdf(app, path);
    return path;
  }
  // Picks one value out of pdfinfo's "Key:   value" lines. "Title:   Quote Q-0007" gives "Quote
  // Q-0007", and a key that is not there gives an empty string, which then fails the comparison.
  // The key goes into the pattern as it is, so it must hold no regex characters.
  static std::string info(const std::string& pdf, const std::string& key) {
    const std::string text = test::runOrFail("pdfinfo " + test::shellQuote(pdf));
    const std::regex line("(^|\n)" + key + ":\\s*([^\n]*)");
    std::smatch m;
    return std::regex_search(text, m, line) ? m.str(2) : "";
  }
  // The closing "-" makes pdftotext write to standard output, which is what runOrFail hands back.
  static std::string layout(const std::string& pdf) {
    return test::runOrFail("pdftotext -layout " + test::shellQuote(pdf) + " -");
  }
  // -layout pads columns with as many spaces as the page needs, so both the page text and the
  // expected text are compared without spaces. Line breaks stay, so an expected phrase must stand
  // on one line of the page.
  static std::string squeezed(std::string text) {
    std::string out;
    for (char c : text)
      if (c != ' ') out += c;
    return out;
  }
  // ASSERT_TRUE needs a function returning void, and when it fails it leaves only this helper, not
  // the test that called it.
  void openWindow() {
    openQuoteWindow(app);
    ASSERT_TRUE(app.quotes.window && app.quotes.window->open);
  }
};

// Saves three times from one app: the quote, its invoice and the quote with its breakdown. Each
// save builds on the state the one before left, so the order of the parts matters.
TEST_F(QuoteDocument, QuoteAndInvoiceAsPdfFiles) {
  const std::string pdf = save("Job quote Q-0007.pdf");
  EXPECT_EQ(app.statusMessage, "Saved Job quote Q-0007.pdf (1 page(s))");
  test::runOrFail("qpdf --check " + test::shellQuote(pdf));
  EXPECT_EQ(info(pdf, "Title"), "Quote Q-0007");
  EXPECT_EQ(info(pdf, "Author"), "Torlen");
  EXPECT_EQ(info(pdf, "Subject"), "Quote");
  // A4 is 210 by 297 mm; at 72 points to 25.4 mm that is 595.276 by 841.89.
  EXPECT_EQ(info(pdf, "Page size"), "595.276 x 841.89 pts (A4)");
  const std::string text = squeezed(layout(pdf));
  for (const char* expected :
       {"Deposit with the order (50%): $565.00", "This quote is valid until 14 December 2026.",
        "1 (this quote)", "HST registration number: 123", "Total (CAD)", "$1,130.00", "No. Q-0007",
        "14 November 2026", "Page 1 of 1"})
    EXPECT_NE(text.find(squeezed(expected)), std::string::npos) << expected;

  // The invoice, paid and shown, on Letter turned on its side, for a named shop; the pages the
  // window had are laid out anew for it.
  app.settings.companyName = "Acme Signs";
  app.settings.sheetPaper = 1;
  app.settings.sheetLandscape = true;
  // The next number, 12, is padded to four digits in INV-0012.
  app.settings.quoting.nextInvoice = 12;
  ASSERT_TRUE(invoiceSelectedQuote(app));
  // The payment equals the total of 1,130.00, which leaves the $0.00 balance and brings the PAID
  // mark looked for below.
  quote().invoice.payments = {{"2026-11-14", 1130, ""}};
  // No window frames run in this test, so nothing else would drop the pages laid out earlier; they
  // are cleared by hand before the next save.
  app.quotes.quotePages = nullptr;
  const std::string invoice = save("Job invoice INV-0012.pdf");
  test::runOrFail("qpdf --check " + test::shellQuote(invoice));
  EXPECT_EQ(info(invoice, "Title"), "Invoice INV-0012");
  EXPECT_EQ(info(invoice, "Author"), "Acme Signs");
  EXPECT_EQ(info(invoice, "Subject"), "Invoice");
  // Letter is 8.5 by 11 inches; on its side that is 11 × 72 = 792 by 8.5 × 72 = 612 points.
  EXPECT_EQ(info(invoice, "Page size"), "792 x 612 pts (letter)");
  const std::string paid = squeezed(layout(invoice));
  for (const char* expected : {"PAID", "Balance due (CAD)", "$0.00", "No. INV-0012"})
    EXPECT_NE(paid.find(squeezed(expected)), std::string::npos) << expected;

  // With the breakdown asked for, the quote has a page more, each numbered of the whole.
  app.quotes.showInvoice = false;
  // The invoice still exists at this point. Clearing showInvoice, just above, is what makes the
  // next save write the quote again.
  quote().showBreakdown = true;
  app.quotes.quotePages = nullptr;
  app.settings.sheetPaper = 0;
  app.settings.sheetLandscape = false;
  const std::string two = save("two.pdf");
  EXPECT_EQ(app.statusMessage, "Saved two.pdf (2 page(s))");
  // Written without spaces because it is searched for in squeezed text.
  EXPECT_NE(squeezed(layout(two)).find("Page2of2"), std::string::npos);
}

TEST_F(QuoteDocument, SavingWithoutQuotesDoesNothingAndAFailedWriteSaysWhy) {
  // Starts from an empty message, so that finding it empty after the save proves that nothing was
  // reported.
  app.statusMessage.clear();
  // A moved-from vector is valid but its contents are unspecified, hence the clear() that follows.
  std::vector<Quote> kept = std::move(app.doc->quotes);
  app.doc->quotes.clear();
  const std::string none = save("none.pdf");
  EXPECT_FALSE(std::filesystem::exists(none));
  EXPECT_EQ(app.statusMessage, "");

  app.doc->quotes = kept;
  // The parent folder does not exist, so the file cannot be opened. The save must report that and
  // must not create the folder.
  saveQuotePdf(app, (dir / "no such folder" / "q.pdf").string());
  EXPECT_TRUE(app.statusMessage.starts_with("PDF failed: ")) << app.statusMessage;
  EXPECT_FALSE(std::filesystem::exists(dir / "no such folder"));
}

// pagesLaidOut counts layouts, so comparing it before and after a frame tells whether that frame
// did the work. The test first builds one of everything the pages depend on, then changes one
// thing at a time.
TEST_F(QuoteDocument, PagesAreLaidOutOnceForEachChangeTheyShow) {
  Document& doc = *app.doc;
  addSheet(doc, "Second");
  const LayerPtr layer = addLayer(doc, "Layer 2");
  auto square = std::make_shared<DocObject>();
  square->kind = okPath;
  square->layer = layer->id;
  square->path.closed = true;
  // Three corners and a closed path, so the shape is a triangle: (10,10), (50,10), (50,50).
  for (Vec2 p : {Vec2{10, 10}, Vec2{50, 10}, Vec2{50, 50}}) {
    Vertex v;
    v.p = p;
    square->path.verts.push_back(v);
  }
  // The local pointers share their objects with the document and the app, so the changes below
  // reach what the pages are drawn from.
  doc.objects.push_back(square);
  ToolpathPtr tp = test::sheetToolpath("Profile 1", test::squareCut(0, 0, 20));
  doc.toolpaths.push_back(tp);
  auto material = std::make_shared<Material>();
  material->name = "Oak";
  app.materials.push_back(material);
  ToolPtr tool = newTool("Cutter 1", tkEndMill, 6);
  app.tools.push_back(tool);

  openWindow();
  quotePagesFrame(app);
  ASSERT_TRUE(quotePagesReady(app));
  // The baseline is read after the first layout; the next frame changes nothing and must leave it
  // as it is.
  const std::int64_t first = app.quotes.pagesLaidOut;
  quotePagesFrame(app);
  EXPECT_EQ(app.quotes.pagesLaidOut, first) << "an idle frame lays nothing out";

  // Each entry makes one change, and none is undone before the next. The vector, layer and sheet
  // name entries also set doc.changed, whereas the prices, the file name, the paper and the phone
  // number are merely assigned, so the frame has to notice those values by itself.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"moving a vector",
       [&] {
         for (Vertex& v : square->path.verts) v.p.x += 5;
         doc.changed = true;
       }},
      {"hiding a layer",
       [&] {
         layer->visible = false;
         doc.changed = true;
       }},
      {"renaming sheet 2",
       [&] {
         doc.sheetNames[1] = "Back";
         doc.changed = true;
       }},
      {"a material's price", [&] { material->price = 12; }},
      {"a library tool's price", [&] { tool->price = 45; }},
      {"saving under a new name", [&] { doc.filePath = (dir / "other.torlen").string(); }},
      {"recalculating a toolpath",
       [&] {
         tp->moves = test::squareCut(0, 0, 30);
         // Called after the new moves are in place; this is how the replaced moves are reported,
         // since doc.changed is not set here.
         touchToolpathMoves(*tp);
       }},
      {"the paper", [&] { app.settings.sheetLandscape = true; }},
      {"the business details", [&] { app.settings.companyPhone = "555"; }},
      {"the quote itself", [&] { app.quotes.pagesDirty = true; }},
  };
  for (const auto& [what, change] : changes) {
    // Read afresh for each change, so before + 1 means exactly one layout: 0 would be a missed
    // change and 2 a repeated one.
    const std::int64_t before = app.quotes.pagesLaidOut;
    change();
    quotePagesFrame(app);
    EXPECT_EQ(app.quotes.pagesLaidOut, before + 1) << what;
    quotePagesFrame(app);
    EXPECT_EQ(app.quotes.pagesLaidOut, before + 1) << what << ", then idle";
    EXPECT_TRUE(quotePagesReady(app)) << what;
  }

  // Closed, the window's pages are let go; opened again, they are laid out at once.
  app.quotes.window->open = false;
  // Clearing open does not free the pages by itself; the next frame does.
  quotePagesFrame(app);
  EXPECT_FALSE(app.quotes.quotePages);
  EXPECT_FALSE(quotePagesReady(app));
  openWindow();
  quotePagesFrame(app);
  EXPECT_TRUE(quotePagesReady(app));

  // Another project: its pages are its own.
  app.doc = newDocument();
  // The window is still open, but the new document has no quotes, so no pages may remain. doc
  // refers to the document just replaced and must not be used from here on.
  quotePagesFrame(app);
  EXPECT_FALSE(app.quotes.quotePages);
}

TEST_F(QuoteDocument, AQuoteThatCannotBeLaidOutSaysSoOnce) {
  // 1e300 is still a finite double, so the refusal has to come from the pricing and not from the
  // number being infinite already.
  quote().rates.machineRate = 1e300;
  quote().job.sheets = {QuoteSheet{}};
  // The sheet is given 3600 seconds so that the rate has time to be charged for.
  quote().job.sheets[0].seconds = {3600, 0};
  quote().status = qsSent;  // keeps its snapshot
  openWindow();
  // Cleared after the window is opened, so the message checked below can only come from the frame.
  app.statusMessage.clear();
  quotePagesFrame(app);
  const std::string message =
      "Could not lay out the quote: the quote's numbers are too large to price";
  EXPECT_EQ(app.statusMessage, message);
  EXPECT_EQ(app.quotes.layoutFailure, message);
  EXPECT_FALSE(quotePagesReady(app));
  // The count is taken after the failed try. If each frame tried again, the 60 frames below would
  // raise it and fill the cleared message again.
  const std::int64_t tries = app.quotes.pagesLaidOut;
  app.statusMessage.clear();
  for (int i = 0; i < 60; ++i) quotePagesFrame(app);
  EXPECT_EQ(app.quotes.pagesLaidOut, tries);
  EXPECT_EQ(app.statusMessage, "");

  // Mended, it is laid out at the next change.
  quote().rates.machineRate = 20;
  // The rate is written straight into the quote, so the flag has to tell the next frame that there
  // is something new to try.
  app.quotes.pagesDirty = true;
  quotePagesFrame(app);
  EXPECT_TRUE(quotePagesReady(app));
  EXPECT_EQ(app.quotes.layoutFailure, "");
}

}  // namespace
}  // namespace torlen
