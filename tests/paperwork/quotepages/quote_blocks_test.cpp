// Oracle: poppler's pdftotext (-bbox for the positions of words) reads the blocks back from the
// PDF written of their page document.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "paperwork/quotepages/page_reading.h"

namespace torlen {
namespace {

using test::PdfWord;

// Draws the blocks of a quote (party block, tables, priced lines, totals, work description) into a
// page document and checks them twice over: by the items in that document and by the words read
// back from its PDF. The drawing tests start a page with newSheetPage, then pass the shared cursor
// on; each block draws from its y and page and moves them forward. words() and layoutLines() read
// the whole document, so they come after the drawing, and loops either clear the pages or count on
// them adding up. The last test checks when stored pages still belong to the open document.
constexpr double kBlockNear = 0.05;  // mm
// The lowest y a word may reach: 273 mm, the 297 mm height of an A4 page less 24 mm at its foot.
constexpr double kLimit = 297 - 24;

// What the tests compare of one drawn text. Equality is exact, also for the size, and leaves
// position and colour out.
struct Line {
  std::string text;
  double size = 0;
  int font = 0;
  bool operator==(const Line&) const = default;
};

// The texts drawn at the left margin of a page below y, in drawing order.
std::vector<Line> marginLines(const PageDoc& doc, std::int64_t page, double below) {
  // The exact match on x picks out the left column: facts drawn further right on the same page do
  // not get in. The page has to exist already, as it is used as an index.
  std::vector<Line> out;
  for (const PageItem& item : doc.pages[static_cast<std::size_t>(page)].items)
    if (item.kind == pikText && item.x == kSheetMargin && item.y > below)
      out.push_back({item.text, item.size, item.font});
  return out;
}

std::vector<std::string> pageTexts(const PageDoc& doc) {
  std::vector<std::string> out;
  for (const DocPage& page : doc.pages)
    for (const PageItem& item : page.items)
      if (item.kind == pikText) out.push_back(item.text);
  return out;
}

// Compares whole drawn texts, so a part of a longer text does not count as found.
bool hasText(const PageDoc& doc, const std::string& text) {
  const std::vector<std::string> texts = pageTexts(doc);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

QuoteSheet oakSheet(std::string name = "Sheet 1") {
  QuoteSheet sheet;
  sheet.name = std::move(name);
  sheet.material = "Oak";
  sheet.width = 600;
  sheet.height = 400;
  sheet.thickness = 18;
  sheet.setups = 1;
  return sheet;
}

using QuoteBlocks = test::QuotePageTest;

TEST_F(QuoteBlocks, CustomerLinesBySizeAndFont) {
  struct Case {
    QuoteCustomer customer;
    std::vector<Line> lines;
  };
  // A name of one space counts as missing, and the company then moves up to 11 pt in font 1; below
  // a name it is 9.5 pt in font 0. The address " a ; b ;" gives two trimmed lines, and the empty
  // piece after the last semicolon gives none.
  const std::vector<Case> cases = {
      {{}, {{"(no customer yet)", 9, 2}}},
      {{" ", "Acme Signs", "", "", ""}, {{"Acme Signs", 11, 1}}},
      {{"Ann Lee", "Acme Signs", "", "ann@acme.test", "555 0100"},
       {{"Ann Lee", 11, 1}, {"Acme Signs", 9.5, 0}, {"ann@acme.test", 9, 0}, {"555 0100", 9, 0}}},
      {{"", "", " a ; b ;", "", ""}, {{"a", 9, 0}, {"b", 9, 0}}},
  };
  for (const Case& c : cases) {
    // The cases share one document and take a page each, numbered from 0 in their order. The page
    // numbers checked after the loop rest on that order.
    newSheetPage(app, cursor);
    const double top = cursor.y;
    drawPartyBlock(app, cursor, "Quote for", c.customer, {});
    // Starting 2 mm below the top keeps the block's title out of the compared lines.
    EXPECT_EQ(marginLines(*cursor.doc, cursor.page, top + 2), c.lines) << c.lines[0].text;
  }
  // The placeholder is grey; the lines start at the margin and step by half their size.
  const PageItem& placeholder = cursor.doc->pages[0].items.back();
  // The first case passes no facts, so the last item on its page is the placeholder.
  EXPECT_EQ(placeholder.color.r, kSheetMuted.r);
  const std::vector<PdfWord> all = words();
  // "Acme" is on page 1 for the second case and on page 2 for the third, so index 1 picks the word
  // of the third case.
  const PdfWord ann = find(all, "Ann").at(0), acme = find(all, "Acme").at(1);
  EXPECT_NEAR(ann.x0, 14, kBlockNear);
  EXPECT_EQ(ann.page, 2);
  EXPECT_EQ(acme.page, 2);
}

TEST_F(QuoteBlocks, FactsStandRightOfTheCustomer) {
  newSheetPage(app, cursor);
  drawPartyBlock(app, cursor, "Quote for", {"Ann", "", "", "", ""},
                 {{"Number", "Q-0007"}, {"Valid", "until 4 April 2024"}});
  const std::vector<PdfWord> all = words();
  // The facts begin at 56% of the 182 mm between the margins: 0.56 x 182 + 14 = 115.92. Their
  // values stand 30 mm further right, at 145.92.
  const double x = 0.56 * (210 - 28) + 14;
  EXPECT_NEAR(find(all, "Number").at(0).x0, x, kBlockNear);
  EXPECT_NEAR(find(all, "Q-0007").at(0).x0, x + 30, kBlockNear);
  // Each fact takes 4.6 mm a piece and 0.6 mm after it.
  EXPECT_NEAR(find(all, "Valid").at(0).y0 - find(all, "Number").at(0).y0, 5.2, kBlockNear);
  // The customer column ends lower: 5.5 to the first line, then 11 pt x 0.5.
  EXPECT_NEAR(cursor.y, 42 + 2 + 5.5 + 5.5 + 1, 1e-9);
}

TEST_F(QuoteBlocks, ACustomerTooLongForThePageStopsAboveTheLimitWithAnEllipsis) {
  // The two customers overrun the page in different ways: 60 address pieces that take a line each,
  // and one name of 300 words that has to wrap.
  std::string address, name;
  for (int i = 1; i <= 60; ++i) address += "Line " + std::to_string(i) + ";";
  for (int i = 0; i < 300; ++i) name += "Name" + std::to_string(i) + " ";
  const std::vector<QuoteCustomer> customers = {{"", "", address, "", ""}, {name, "", "", "", ""}};
  for (const QuoteCustomer& customer : customers) {
    newSheetPage(app, cursor);
    drawPartyBlock(app, cursor, "Invoice to", customer, {{"Invoice", "I-0001"}});
    // 45 lies between the block's title and the first customer line, which stands at 42 + 2 + 5.5
    // = 49.5.
    const std::vector<Line> lines = marginLines(*cursor.doc, cursor.page, 45);
    // Stops here on an empty result, since back() below needs at least one line.
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().text.ends_with("\u2026")) << lines.back().text;
    // The cursor ends 1 mm below the block's last line, hence the extra 1 over the limit for the
    // texts.
    EXPECT_LE(cursor.y, kLimit + 1);
  }
  for (const PdfWord& w : words()) EXPECT_LE(w.y1, kLimit) << w.text;
}

TEST_F(QuoteBlocks, TableRowsPiecesAndPageBreaks) {
  newSheetPage(app, cursor);
  const std::vector<TableColumn> columns = {{"Description", 0, false}, {"Qty", 22, true}};
  // The second row has one cell for two columns, so a short row has to be accepted and still take
  // its full height. From 42 the cursor gets to 69.9.
  drawPageTable(app, cursor, columns, {{"alpha\nbeta\ngamma", "1"}, {"delta"}}, {1});
  // Header 6.5, a row of three pieces 3.9 x 2 + 5.8, a row of one 5.8, then 2.
  EXPECT_NEAR(cursor.y, 42 + 6.5 + 13.6 + 5.8 + 2, 1e-9);
  // A three-piece row that no longer fits moves whole to a new page under the band.
  cursor.y = 255;
  // From y 255 the header ends at 261.5, and a row of 13.6 would reach 275.1, past the limit of
  // 273. The header is therefore already on page 0 when the row moves over.
  drawPageTable(app, cursor, columns, {{"omega\npsi\nchi", "2"}}, {});
  const std::vector<PdfWord> all = words();
  EXPECT_NEAR(find(all, "delta")[0].y0 - find(all, "alpha")[0].y0, 13.6, kBlockNear);
  EXPECT_NEAR(find(all, "beta")[0].y0 - find(all, "alpha")[0].y0, 3.9, kBlockNear);
  for (const char* piece : {"omega", "psi", "chi"}) EXPECT_EQ(find(all, piece).at(0).page, 1);
  const std::vector<PdfWord> headers = find(all, "Description");
  // The three are the first table's header, the second table's on page 0 and its repeat on page 1
  // above the moved row.
  ASSERT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers[2].page, 1);
  EXPECT_EQ(headers[1].page, 0);
  EXPECT_LT(headers[2].y0, find(all, "omega")[0].y0);
  // The bold row is drawn bold; the quantity stands right-aligned in its column.
  EXPECT_NEAR(find(all, "1")[0].x1, 210 - 14 - 1.5, kBlockNear);
}

TEST_F(QuoteBlocks, CellsAndColumnsKeepToTheirWidths) {
  newSheetPage(app, cursor);
  // There is no space to wrap at, so the cell has to break inside the word. The pieces joined
  // again must give the same word, which shows that no character is lost or doubled at a break.
  const std::string word = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  drawPageTable(app, cursor, {{"Code", 20, false}, {"Rest", 0, false}}, {{word, "x"}}, {});
  // Fixed columns wider than the table still leave the fill column 20 mm.
  drawPageTable(app, cursor, {{"A", 150, false}, {"Fill", 0, false}, {"B", 150, false}}, {}, {});
  const std::vector<PdfWord> all = words();
  std::string joined;
  for (const PdfWord& w : all) {
    // The second column starts at 14 + 20 = 34, so a word that starts left of 30 is in the first
    // one. The two headers there are skipped to leave the pieces of the long word.
    if (w.x0 > 30 || w.text == "Code" || w.text == "A") continue;
    // The 20 mm column ends at 34 and keeps 1.5 mm free on either side, which leaves 17 mm for
    // text, up to x 32.5.
    EXPECT_LE(w.x1, 14 + 1.5 + 17 + kBlockNear) << w.text;
    joined += w.text;
  }
  EXPECT_EQ(joined, word);
  // The table is 182 mm wide and its fixed columns take 300, so what is left for the fill column
  // would be negative. With its 20 mm it runs from 164 to 184, where B starts.
  EXPECT_NEAR(find(all, "Fill").at(0).x0, 14 + 150 + 1.5, kBlockNear);
  EXPECT_NEAR(find(all, "B").at(0).x0, 14 + 150 + 20 + 1.5, kBlockNear);
}

// Oracle: tests/paperwork/quote_reference.py prices the same generated quotes; the lines and totals
// read back with pdftotext -layout carry its texts.
TEST_F(QuoteBlocks, PricedLinesAndTotalsMatchThePythonReference) {
  // Needs TORLEN_SOURCE_DIR in the environment, naming the folder that holds tests/.
  const std::string script =
      std::string(std::getenv("TORLEN_SOURCE_DIR")) + "/tests/paperwork/quote_reference.py";
  std::istringstream out(test::runOrFail("python3 " + test::shellQuote(script) + " 20240307 25"));
  // Each output line is a JSON object of its own, with one quote and the reference's columns for
  // it.
  for (std::string text; std::getline(out, text);) {
    const nlohmann::ordered_json line = nlohmann::ordered_json::parse(text);
    const Quote quote = quoteFromJson(line["quote"]);
    const nlohmann::ordered_json* column = nullptr;
    // Picks the column for the quote's own quantity by the start of its first field. The space
    // after the number keeps quantity 1 from matching a field that starts with 10.
    for (const auto& c : line["columns"])
      if (c["fields"][0].get<std::string>().starts_with(std::to_string(quote.quantity) + " "))
        column = &c;
    ASSERT_NE(column, nullptr);
    // Without this, layoutLines would also return the texts of the quotes before, and a row of
    // theirs could pass for one of this quote.
    cursor.doc->pages.clear();
    newSheetPage(app, cursor);
    const QuoteCosts costs = computeQuoteCosts(quote, 0);
    drawQuoteLines(app, cursor, quote, costs);
    drawTotals(app, cursor, totalRows(quote, costs, "Total", false));
    const std::vector<std::string> lines = layoutLines();
    // Moves forward through the page and does not go back, so the lines have to appear in the
    // reference's order.
    std::size_t at = 0;
    // Description, each and amount in order; the quantity prints without trailing zeros here.
    for (const auto& cells : (*column)["lines"]) {
      const std::vector<std::string> want = {cells[0], cells[2], cells[3]};
      while (at < lines.size() && !test::rowMatches(lines[at], want)) ++at;
      ASSERT_LT(at, lines.size()) << cells.dump() << "\n" << line["quote"].dump();
    }
    const nlohmann::ordered_json& fields = (*column)["fields"];
    auto shown = [&](const std::string& label, const std::string& amount) {
      for (const std::string& l : lines)
        if (test::rowMatches(l, {label, amount})) return true;
      return false;
    };
    EXPECT_TRUE(shown("Total", fields[23])) << line["quote"].dump();
    // The Subtotal row is there when something is taken off; without a discount there is no such
    // row to look for.
    if (costs.breakDiscount > 0 || costs.discount > 0) {
      EXPECT_TRUE(shown("Subtotal", fields[17])) << line["quote"].dump();
    }
  }
}

TEST_F(QuoteBlocks, TotalRowsAndPercentages) {
  Quote quote = newQuote(defaultQuoteRates(), "Q-0001", "2024-03-05");
  quote.items = {{"Sign", 1, 100, false}};
  // Takes the quote by reference and prices it anew at each call, so every change made below shows
  // in the next result.
  auto labels = [&](bool showCurrency) {
    std::vector<std::string> out;
    for (const TotalRow& row : totalRows(quote, computeQuoteCosts(quote, 0), "Total", showCurrency))
      out.push_back(row.label + (row.bold ? " [bold]" : "") + " = " + row.amount);
    return out;
  };
  quote.rates.taxRate = 0;
  EXPECT_EQ(labels(true), (std::vector<std::string>{"Total (CAD) [bold] = $100.00"}));
  EXPECT_EQ(labels(false), (std::vector<std::string>{"Total = $100.00"}));
  quote.rates.taxRate = 13;
  EXPECT_EQ(labels(false), (std::vector<std::string>{"HST 13% = $13.00", "Total = $113.00"}));
  // An amount off shows no percentage even with one set; a percentage alone shows it.
  quote.discountPercent = 10;
  quote.discountAmount = 5;
  // 10% of 100 and the fixed 5 together take off 15. Tax is on what is left: 13% of 85 is 11.05,
  // which gives 96.05.
  EXPECT_EQ(labels(false), (std::vector<std::string>{"Subtotal = $100.00", "Discount = -$15.00",
                                                     "Price before tax = $85.00",
                                                     "HST 13% = $11.05", "Total = $96.05"}));
  quote.discountAmount = 0;
  quote.discountLabel = " Loyalty ";
  quote.breaks = {{1, 12.5}};
  EXPECT_EQ(labels(false)[1], "Quantity discount (12.5%) = -$12.50");
  // Both percentages are taken from the subtotal of 100: the 10% is 10.00, not 8.75 as it would be
  // after the quantity discount. The label's outer spaces are trimmed.
  EXPECT_EQ(labels(false)[2], "Loyalty (10%) = -$10.00");
  EXPECT_EQ(percentText(12.5), "12.5%");
  EXPECT_EQ(percentText(13), "13%");
  // At most two decimals are shown, and zeros at the end are dropped, as in the two lines above.
  EXPECT_EQ(percentText(33.333), "33.33%");
}

TEST_F(QuoteBlocks, TotalsRunningPastThePageGoOnOnTheNext) {
  newSheetPage(app, cursor);
  // Leaves 73 mm above the limit, so that the 81 rows need three pages and both a first break and
  // a later one are tested.
  cursor.y = 200;
  std::vector<TotalRow> rows;
  for (int i = 1; i <= 80; ++i)
    rows.push_back({"Payment " + std::to_string(i), "-$" + std::to_string(i) + ".00", false});
  rows.push_back({"Balance due", "$0.00", true});
  drawTotals(app, cursor, rows);
  const std::vector<PdfWord> all = words();
  for (const PdfWord& w : all) EXPECT_LE(w.y1, kLimit) << w.text << " on page " << w.page;
  EXPECT_EQ(find(all, "80").at(0).page, 2);
  EXPECT_EQ(find(all, "due").at(0).page, 2);
  // A new page takes the rows right below its header, at the block's left edge: 13 rows from
  // y 200 fit the first page.
  const PdfWord next = find(all, "Payment").at(13);
  EXPECT_EQ(next.page, 1);
  // The block is 92 mm wide and ends at the right margin: 210 - 14 - 92 = 104, plus 1.5 mm before
  // the text.
  EXPECT_NEAR(next.x0, 210 - 14 - 92 + 1.5, kBlockNear);
  EXPECT_LT(next.y1, 43);
}

TEST_F(QuoteBlocks, WorkDescriptionSheetsAndRuns) {
  Quote quote = newQuote(defaultQuoteRates(), "Q-0001", "2024-03-05");
  struct Case {
    std::vector<QuoteSheet> sheets;
    std::int64_t quantity, perRun;
    std::vector<std::string> shown, absent;
  };
  QuoteSheet both = oakSheet();
  both.setups = 2;
  // Runs are rounded up: 12 at 4 a time are 3 runs, and 3 at 5 a time are still 1, written "run".
  // One at a time gives no such line. A second setup adds "machined on both sides", and with two
  // sheets each line starts with the sheet's name in place of "Material".
  const std::vector<Case> cases = {
      {{oakSheet()},
       12,
       4,
       {"Material: Oak, 600 x 400 x 18 mm", "Made 4 at a time, in 3 runs."},
       {}},
      {{both}, 1, 1, {"Material: Oak, 600 x 400 x 18 mm, machined on both sides"}, {"Made"}},
      {{oakSheet("Top"), oakSheet("Legs")},
       4,
       1,
       {"Top: Oak, 600 x 400 x 18 mm", "Legs: Oak, 600 x 400 x 18 mm"},
       {"Made", "Material"}},
      {{oakSheet()}, 3, 5, {"Made 5 at a time, in 1 run."}, {}},
  };
  for (const Case& c : cases) {
    cursor.doc->pages.clear();
    newSheetPage(app, cursor);
    quote.job.sheets = c.sheets;
    quote.quantity = c.quantity;
    quote.perRun = c.perRun;
    drawWorkDescription(app, cursor, quote, computeQuoteCosts(quote, 0), true);
    EXPECT_TRUE(hasText(*cursor.doc, "Parts as drawn"));
    for (const std::string& text : c.shown) EXPECT_TRUE(hasText(*cursor.doc, text)) << text;
    // The absent texts are matched by their start, so "Made" rules out the line whatever numbers
    // would follow.
    for (const std::string& text : pageTexts(*cursor.doc))
      for (const std::string& start : c.absent) EXPECT_FALSE(text.starts_with(start)) << text;
  }
}

TEST_F(QuoteBlocks, SheetSizeInTheDocumentsUnits) {
  QuoteSheet sheet = oakSheet();
  EXPECT_EQ(sheetSizeText(app, sheet), "Oak, 600 x 400 x 18 mm");
  app.doc->job.units = unInches;
  // Sheet sizes stay in millimetres whatever the units shown: 609.6 / 25.4 = 24, 304.8 / 25.4 = 12
  // and 19.05 / 25.4 = 0.75. With no material, its comma goes too.
  sheet.material.clear();
  sheet.width = 609.6;
  sheet.height = 304.8;
  sheet.thickness = 19.05;
  EXPECT_EQ(sheetSizeText(app, sheet), "24 x 12 x 0.75 in");
}

// A project closed and the next one put at its address: the pages made for the first do not
// pass for the second.
TEST(QuoteWindowPages, PagesOfAClosedProjectDoNotPassForTheNextAtItsAddress) {
  AppStateRef state = newAppState(nullptr);
  AppState& app = *state;
  // Fixed storage puts both documents at the same address, which the heap would not promise. The
  // deleter runs the destructor and frees nothing, as the bytes are static; the first document has
  // to be destroyed before the second is built in them.
  alignas(Document) static unsigned char arena[sizeof(Document)];
  auto openAt = [&] {
    return std::shared_ptr<Document>(new (arena) Document(),
                                     [](Document* doc) { doc->~Document(); });
  };
  app.doc = openAt();
  const Document* first = app.doc.get();
  app.quotes.quotePages = std::make_shared<PageDoc>();
  app.quotes.pagesDocument = app.doc;
  EXPECT_TRUE(quotePagesForOpenDocument(app));
  app.doc.reset();
  app.doc = openAt();
  // Makes sure the case is the intended one: with equal addresses, comparing plain pointers could
  // not tell the two documents apart.
  ASSERT_EQ(app.doc.get(), first);
  EXPECT_FALSE(quotePagesForOpenDocument(app));
  app.quotes.pagesDocument = app.doc;
  EXPECT_TRUE(quotePagesForOpenDocument(app));
  app.doc.reset();
}

}  // namespace
}  // namespace torlen
