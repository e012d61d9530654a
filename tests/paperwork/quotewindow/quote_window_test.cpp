// Real UI frames of the Quote window on a private X server (Mesa's software OpenGL): the labels
// it draws come from the label hook, clicks go where those labels were drawn, colours are read
// from the pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/document.h"
#include "pages/page_fonts.h"
#include "paperwork/quote_dates.h"
#include "paperwork/quotewindow/quote_window_steps.h"
#include "paperwork/quotewindow/quotewindow.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "support/x_server.h"
#include "ui/core/context.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

// A fixed today, from which the invoice's due date of 14 December 2026 follows, 30 days on.
DateTime windowToday() { return DateTime{2026, 11, 14}; }

// Only this suite opens a window here, so it starts its own server.
struct QuoteWindow : testing::Test {
  static inline test::XServerEnvironment* server = nullptr;
  static void SetUpTestSuite() {
    server = new test::XServerEnvironment;
    server->SetUp();
  }
  static void TearDownTestSuite() {
    // Must come before the server is stopped, as the driver's window lives on it.
    test::UiDriver::get().close();
    server->TearDown();
    delete server;
  }

  test::UiDriver& driver = test::UiDriver::get();
  test::TempDir dir;
  AppStateRef state = newAppState(nullptr);
  AppState& app = *state;
  // The texts drawn during the latest run(), over all its frames. A label from an early frame
  // stays in the list even if a later frame no longer draws it, so tests call run(2) before they
  // check that something is gone.
  std::vector<std::string> labels;

  QuoteWindow() {
    setQuoteClock(windowToday);
    app.doc = newDocument();
    // The slash is there for the file name check: it may not appear in a file name, and
    // quotePdfName turns it into "1-2".
    app.doc->job.name = "Sign 1/2";
    app.settingsDir = dir.path().string();
  }
  ~QuoteWindow() override {
    // The context belongs to the driver, which outlives this app, so the pointer is let go here.
    app.ui = nullptr;
    setQuoteClock(nullptr);
  }

  // Folds every section but these, so that what a case clicks is in view.
  void onlyOpen(const std::vector<std::string>& open) {
    // Folding is stored by title, so the list below must spell the titles as the window does; a
    // section missing from it would stay open.
    app.quotes.closedSections.clear();
    for (const char* title :
         {"Details", "Customer", "Invoice", "Quantity", "Material", "Time and labour", "Tools",
          "Other items", "Price", "Rates", "Tax and terms", "Shop rates", "Pages"})
      if (std::find(open.begin(), open.end(), title) == open.end())
        app.quotes.closedSections.emplace_back(title);
  }

  // Adds a quote with one item and returns a reference into the list. The reference is good only
  // until a quote is added or removed, so tests that do so go back to app.doc->quotes.
  Quote& addFixture(const std::string& number, double price = 1000) {
    Quote q = newQuote(defaultQuoteRates(), number, "2026-11-14");
    q.items = {{"Sign", 1, price, false}};
    q.status = qsSent;  // keeps its snapshot: priced from the items alone
    q.showRenders = false;
    app.doc->quotes.push_back(q);
    return app.doc->quotes.back();
  }

  // Frames of the window in a window of the driver, width by 800.
  void frames(int width = 1200, int count = 2, const test::UiScript& script = {}) {
    // setUp comes first: app.ui and the label hook both have to be attached to the context it
    // prepares.
    UiContext& ctx = driver.setUp(width, 800);
    app.ui = driver.contextRef();
    ctx.collectLabels = true;
    ctx.labelHook = [&](std::string_view, std::string_view text) { labels.emplace_back(text); };
    app.quotes.window->open = true;
    // Cleared so that the window is sized again; a test can then go from frames(650) to
    // frames(1200) and see the wide layout.
    app.quotes.window->sized = false;
    run(count, script);
  }
  void run(int count, const test::UiScript& script = {}) {
    // Emptied at the start, so shown() speaks only of the frames run from here.
    labels.clear();
    auto ui = [&](UiContext&, int) {
      // The pages are brought up to date before the window is drawn, so the drawing shows this
      // frame's state.
      quotePagesFrame(app);
      drawQuoteWindow(app);
    };
    // Runs at least one frame past the script, so that the effect of its last input is drawn too.
    driver.run(script, ui, std::max(count, script.frames() + 1));
  }
  // Compares whole labels, so a part of a longer text does not count as shown.
  bool shown(const std::string& text) const {
    return std::find(labels.begin(), labels.end(), text) != labels.end();
  }
  // Clicks the centre of what the label was last drawn over, then runs a frame more.
  void click(const std::string& text) {
    const auto it = driver.ctx().labelTexts.find(text);
    ASSERT_NE(it, driver.ctx().labelTexts.end()) << text;
    // Copied before anything runs, since the frames below draw again and change the map it comes
    // from.
    const UiRect r = it->second;
    test::UiScript script;
    script.click(r.x + r.w / 2, r.y + r.h / 2).next();
    run(script.frames() + 1, script);
  }
};

TEST_F(QuoteWindow, AnEmptyProjectOffersANewQuoteAndDeletingNeedsTwoPresses) {
  // At 650 wide the form and the pages take turns, yet with no quote there are no pages to switch
  // to, so the button must be missing.
  frames(650);
  EXPECT_TRUE(shown("Quotes"));
  EXPECT_TRUE(shown("New Quote"));
  EXPECT_FALSE(shown("Show the pages"));
  frames();
  click("New Quote");
  ASSERT_EQ(app.doc->quotes.size(), 1u);
  EXPECT_EQ(app.doc->quotes[0].number, "Q-0001");
  EXPECT_TRUE(shown("Delete"));
  click("New");
  click("New");
  ASSERT_EQ(app.doc->quotes.size(), 3u);
  // Selects the first of the three by hand, so that it is known which quote the deletion removes.
  app.quotes.selectedQuote = 0;
  run(2);
  click("Delete");
  EXPECT_EQ(app.doc->quotes.size(), 3u) << "the first press only arms it";
  EXPECT_TRUE(shown("Really Delete?"));
  click("Really Delete?");
  ASSERT_EQ(app.doc->quotes.size(), 2u);
  EXPECT_EQ(app.doc->quotes[0].number, "Q-0002");
  // The index stays 0 but now means the next quote, Q-0002, which has moved up.
  EXPECT_EQ(app.quotes.selectedQuote, 0);
  EXPECT_TRUE(app.doc->changed.value);

  // A selection left beyond the list is clamped before anything is drawn.
  app.quotes.selectedQuote = 9;
  // Two quotes are left, with indexes 0 and 1, so 9 comes back as 1.
  run(2);
  EXPECT_EQ(app.quotes.selectedQuote, 1);
  app.doc->quotes.resize(1);
  app.quotes.selectedQuote = 0;
  run(2);
  click("Delete");
  click("Really Delete?");
  // Deleting the last quote leaves nothing to select, and the window returns to the offer of a new
  // one.
  EXPECT_TRUE(app.doc->quotes.empty());
  EXPECT_TRUE(shown("New Quote"));
}

TEST_F(QuoteWindow, TheCardTheRunsAndTheInvoiceFollowTheQuote) {
  Quote& q = addFixture("Q-0007");
  // 12 pieces at 5 to a run need 3 runs, the last one not full: 5 + 5 + 2. The total stays
  // 1,130.00, because the item has its own quantity of 1.
  q.quantity = 12;
  q.perRun = 5;
  onlyOpen({"Quantity", "Invoice"});
  frames();
  EXPECT_TRUE(shown("Total  $1,130.00 CAD"));
  EXPECT_TRUE(shown("3 runs of the job"));
  EXPECT_TRUE(shown("Make Invoice"));
  app.settings.quoting.nextInvoice = 1;
  click("Make Invoice");
  ASSERT_TRUE(app.doc->quotes[0].invoiced);
  EXPECT_EQ(app.doc->quotes[0].invoice.number, "INV-0001");
  EXPECT_TRUE(shown("Show"));
  EXPECT_TRUE(shown("$1,130.00 due by 14 December 2026"));
  click("Paid in Full");
  ASSERT_EQ(app.doc->quotes[0].invoice.payments.size(), 1u);
  // The button records one payment of all that is owed, here the full 1,130.
  EXPECT_DOUBLE_EQ(app.doc->quotes[0].invoice.payments[0].amount, 1130);
  run(2);
  EXPECT_TRUE(shown("Paid in full"));
  // The button is still drawn once the invoice is paid, so the click finds its label, but it must
  // not add a second payment.
  click("Paid in Full");
  EXPECT_EQ(app.doc->quotes[0].invoice.payments.size(), 1u) << "disabled once nothing is owed";

  // The pages are laid out for the invoice, and the chooser would offer a file name.
  run(3);
  EXPECT_TRUE(quotePagesReady(app));
  EXPECT_EQ(quotePdfName(app), "Sign 1-2 invoice INV-0001.pdf");
  // A slash in the invoice number is replaced in the file name just as one in the job name is.
  app.doc->quotes[0].invoice.number = "2026/07";
  EXPECT_EQ(quotePdfName(app), "Sign 1-2 invoice 2026-07.pdf");

  click("Delete Invoice");
  // The first press only arms the button, whose label then changes to the question clicked next.
  EXPECT_TRUE(app.doc->quotes[0].invoiced);
  click("Really Delete Invoice?");
  EXPECT_FALSE(app.doc->quotes[0].invoiced);
  // Starts a new list of labels, so that "Show", drawn in the frames before the press, is not
  // counted below.
  run(2);
  EXPECT_TRUE(shown("Make Invoice"));
  EXPECT_FALSE(shown("Show"));
}

// A price that cannot be worked out must not shut the form: the reason is shown, and the Machine
// rate field that caused it can still be reached.
TEST_F(QuoteWindow, AQuoteThatCannotBePricedStaysOpenToMend) {
  Quote& q = addFixture("Q-0007");
  q.rates.machineRate = 1e300;
  q.job.sheets = {QuoteSheet{}};
  q.job.sheets[0].seconds = {3600, 0};
  // The invoice is set by hand so that its section is drawn for a quote without a total. "Paid in
  // Full" is then missing, as there is no balance to pay.
  q.invoiced = true;
  q.invoice.number = "INV-0001";
  onlyOpen({"Invoice", "Rates"});
  // Runs 60 frames, so the window has to keep drawing and keep its message while the layout goes
  // on being impossible.
  frames(1200, 60);
  EXPECT_TRUE(shown("This quote cannot be priced: the quote's numbers are too large to price"));
  EXPECT_TRUE(shown("Machine rate"));
  EXPECT_FALSE(shown("Paid in Full"));
  EXPECT_EQ(app.quotes.layoutFailure,
            "Could not lay out the quote: the quote's numbers are too large to price");
}

TEST_F(QuoteWindow, ShopRatesThatCannotBeSavedSaySo) {
  addFixture("Q-0007");
  // Makes saving the settings fail without touching the disk's permissions; it is switched off
  // again below to see the same button succeed.
  app.settingsFile.saveOff = true;
  onlyOpen({"Shop rates"});
  frames();
  click("Save as Shop Rates");
  EXPECT_TRUE(app.statusMessage.starts_with("Save as Shop Rates failed: ")) << app.statusMessage;
  app.settingsFile.saveOff = false;
  click("Save as Shop Rates");
  EXPECT_EQ(app.statusMessage, "New quotes start with these rates");
  // The shop rates were saved from this very quote, so taking them back gives equal values. The
  // flag is cleared to show that this does not mark the project as changed.
  app.doc->changed = false;
  click("Use Shop Rates");
  EXPECT_FALSE(app.doc->changed.value) << "the same rates change nothing";
}

TEST_F(QuoteWindow, ADateIsStoredOnlyWhenItIsOne) {
  addFixture("Q-0007");
  onlyOpen({"Details"});
  frames();
  const auto type = [&](const std::string& text) {
    // Clicks 20 in from the right edge of what "Date" was drawn over, so as to land in the field
    // and not on its title.
    const UiRect r = driver.ctx().labelTexts.at("Date");
    test::UiScript script;
    script.click(r.x + r.w - 20, r.y + r.h / 2)
        .next()
        .keyPress(keyA, keyModCtrl)
        .type(text)
        .keyPress(keyEnter)
        .next();
    run(script.frames() + 1, script);
  };
  // The first has the form of a date but names a day February does not have; the second is no date
  // at all. Both leave the stored date alone.
  for (const char* refused : {"2026-02-30", "next week"}) {
    type(refused);
    EXPECT_EQ(app.doc->quotes[0].date, "2026-11-14") << refused;
  }
  // Spaces around a date are dropped before it is stored.
  type(" 2026-03-01 ");
  EXPECT_EQ(app.doc->quotes[0].date, "2026-03-01");
  // Either flag will do, because a frame run after the edit may already have laid the pages out
  // and cleared pagesDirty.
  EXPECT_TRUE(app.quotes.pagesDirty || app.doc->changed.value);
}

TEST_F(QuoteWindow, TheCardsSecondLineIsRedForALossAndDimmedOtherwise) {
  // Items alone cost what they are priced at: a profit of exactly 0, or a loss once discounted.
  const struct {
    double discount;
    // With no discount the price equals the cost of 1,000 and the profit is 0, which is not a
    // loss. Taking 100 off leaves 900 against 1,000, a loss of 100.
    bool red;
  } kCases[] = {{0, false}, {100, true}};
  for (const auto& c : kCases) {
    app.doc->quotes.clear();
    addFixture("Q-0007").discountAmount = c.discount;
    onlyOpen({});
    frames();
    UiRect line;
    // The line goes on with amounts, so it is found by how it starts. If none is found, line keeps
    // its zero width and the ASSERT below stops the test.
    for (const auto& [text, rect] : driver.ctx().labelTexts)
      if (text.starts_with("Cost ")) line = rect;
    ASSERT_GT(line.w, 0) << c.discount;
    int red = 0, dim = 0;
    for (double y = line.y; y < line.y + line.h; ++y)
      for (double x = line.x; x < line.x + line.w; ++x) {
        const test::Rgba p = driver.picture().at(x, y);
        // Each comparison adds 0 or 1 to a count of pixels. No pixel can count as both: red needs
        // a red channel above 170, while dim keeps it below 126.
        red += p.r > 170 && p.g < 120 && p.b < 120;
        // Up to 23 either way in each channel is let through, as smoothed letter edges blend with
        // the background.
        dim += std::abs(p.r - 0x66) < 24 && std::abs(p.g - 0x70) < 24 && std::abs(p.b - 0x85) < 24;
      }
    if (c.red) {
      // More than 20 pixels are asked for, so a few stray ones cannot pass for a line of text.
      EXPECT_GT(red, 20);
      EXPECT_EQ(dim, 0);
    } else {
      EXPECT_EQ(red, 0);
      EXPECT_GT(dim, 20);
    }
  }
}

TEST_F(QuoteWindow, ByPriceTakesBackATypedSheetCost) {
  Quote& q = addFixture("Q-0007");
  q.job.sheets = {QuoteSheet{}};
  // Oak is given no price in this test, so the form has to ask for the sheet's cost.
  q.job.sheets[0].material = "Oak";
  onlyOpen({"Material"});
  frames();
  // Paragraphs are drawn, not labelled: the last frame's texts hold them.
  const auto paragraphShown = [&] {
    // labelTexts holds the whole paragraph as one entry, so the text must match to the letter.
    return driver.ctx().labelTexts.contains(
        "Oak has no price in the Material Database: type what the sheet costs.");
  };
  EXPECT_TRUE(paragraphShown());
  // Cleared so that the press on the disabled button can be seen to change nothing.
  app.doc->changed = false;
  click("By Price");
  EXPECT_FALSE(app.doc->changed.value) << "disabled until a cost is typed";

  const UiRect field = driver.ctx().labelTexts.at("Sheet cost");
  test::UiScript typing;
  typing.click(field.x + field.w / 2, field.y + field.h / 2)
      .next()
      .keyPress(keyA, keyModCtrl)
      .type("25")
      .keyPress(keyEnter)
      .next();
  run(typing.frames() + 1, typing);
  run(2);
  // hasCost is what tells a typed cost from none, so it is checked before the amount.
  ASSERT_TRUE(app.doc->quotes[0].job.sheets[0].hasCost);
  EXPECT_DOUBLE_EQ(app.doc->quotes[0].job.sheets[0].cost, 25);
  EXPECT_FALSE(paragraphShown());
  click("By Price");
  // Taking the cost back clears hasCost, and the request to type a cost returns with the next
  // frames.
  EXPECT_FALSE(app.doc->quotes[0].job.sheets[0].hasCost);
  run(2);
  EXPECT_TRUE(paragraphShown());
}

TEST_F(QuoteWindow, ToolpathsOnTheDrawingsWaitForTheDrawings) {
  Quote& q = addFixture("Q-0007");
  q.showDrawings = false;
  onlyOpen({"Pages"});
  frames();
  // The option is drawn even while it is greyed out, so the click finds it; only after Drawings is
  // switched on does the same click take effect.
  click("Toolpaths on the drawings");
  EXPECT_FALSE(app.doc->quotes[0].showToolpaths) << "greyed out while Drawings is off";
  click("Drawings");
  ASSERT_TRUE(app.doc->quotes[0].showDrawings);
  click("Toolpaths on the drawings");
  EXPECT_TRUE(app.doc->quotes[0].showToolpaths);
}

TEST_F(QuoteWindow, NarrowTheFormAndThePagesTakeTurns) {
  addFixture("Q-0007");
  onlyOpen({});
  frames(650);
  EXPECT_TRUE(shown("Total  $1,130.00 CAD"));
  click("Show the pages");
  EXPECT_TRUE(app.quotes.showPages);
  // The frames of the click itself still drew the form before the press, so a new run is needed
  // before checking that it is gone.
  run(2);
  EXPECT_FALSE(shown("Total  $1,130.00 CAD")) << "the pages alone";
  click("Quote");
  EXPECT_FALSE(app.quotes.showPages);
  run(2);
  EXPECT_TRUE(shown("Total  $1,130.00 CAD"));
  // Wide again: both side by side, and no button to switch.
  frames(1200);
  EXPECT_TRUE(shown("Total  $1,130.00 CAD"));
  EXPECT_FALSE(shown("Show the pages"));
}

// These helpers work on plain values, so they are tested without the fixture, its server or a
// window.
TEST(QuoteWindowSteps, LinesBreaksZoomAndNames) {
  QuoteCosts costs;
  costs.runs = 1;
  EXPECT_EQ(runsLine(costs), "1 run of the job");
  costs.runs = 3;
  costs.breakPercent = 12.5;
  EXPECT_EQ(runsLine(costs), "3 runs of the job, 12.5% quantity discount");

  Quote q = newQuote(defaultQuoteRates(), "Q-1", "2026-11-14");
  q.quantity = 10;
  // The first break starts from the quote's quantity: 10 gives 20 at 5%. The second goes on from
  // the last break, to 40 at 10%.
  q.breaks.push_back(nextQuantityBreak(q));
  EXPECT_EQ(q.breaks.back(), (QuantityBreak{20, 5}));
  q.breaks.push_back(nextQuantityBreak(q));
  EXPECT_EQ(q.breaks.back(), (QuantityBreak{40, 10}));
  // Doubling from 40 passes a million after 15 steps, and adding 5 reaches 100% after 18, so 80
  // more breaks run well into both limits.
  for (int i = 0; i < 80; ++i) q.breaks.push_back(nextQuantityBreak(q));
  EXPECT_EQ(q.breaks.back(), (QuantityBreak{1000000, 100}));

  InvoiceState paid;
  paid.status = invPaid;
  // A negative balance means that too much was paid: 1,150 against 1,130 leaves 20, shown as
  // credit without the minus sign.
  paid.balance = -20;
  paid.paid = 1150;
  EXPECT_EQ(balanceLine(q, paid), "Paid in full, with $20.00 in credit");
  InvoiceState open;
  open.balance = 100;
  open.paid = 30;
  // No due date is set in this test, so the line says "on receipt" instead of naming a day.
  EXPECT_EQ(balanceLine(q, open), "$100.00 due on receipt  ($30.00 paid)");

  // The zoom is given as a multiple of the second argument, so the choice has to come from the
  // ratio of the two, 2.83. A zoom of 0 is the first choice.
  EXPECT_EQ(zoomChoice(1.25 * 2.83, 1.25), 2);
  EXPECT_EQ(zoomChoice(0, 1.25), 0);

  AppStateRef state = newAppState(nullptr);
  state->doc = newDocument();
  state->quotes.quotePages = newPageDoc(test::pageFace("DejaVuSans"));
  addPage(*state->quotes.quotePages, 210, 297);
  // The page is 210 wide, and 10 + 32 of the 600 are kept free around it: 558 / 210 is about 2.66,
  // the zoom at which its width fits.
  EXPECT_DOUBLE_EQ(previewZoom(*state, 600), (600.0 - 10 - 32) / 210);
}

}  // namespace
}  // namespace torlen
