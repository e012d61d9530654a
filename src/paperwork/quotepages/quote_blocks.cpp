/*
 * Draws the blocks that quote pages are put together from, and builds the text rows some of them
 * show. The blocks work at a shared cursor and move its y down past themselves, so the order of
 * calls is the order on the page. Tables and totals go on on a new page when they reach the bottom
 * limit, while the party block stays on its page and cuts its columns short. Money rows are made
 * from costs already computed, so the drawing code does no pricing.
 */
#include <algorithm>
#include <cmath>

#include "document/document.h"
#include "document/units.h"
#include "paperwork/price_lines.h"
#include "paperwork/quote_rates.h"
#include "paperwork/quotepages/quotepages.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "ui/widgets/expression.h"
#include "ui/widgets/text.h"
#include "ui/widgets/text_field.h"

namespace torlen {

namespace {

// The ellipsis that a column cut short ends with.
constexpr std::string_view kEllipsis = "\u2026";

// Font 1 is the bold face used for the leading name, and font 2 marks the muted placeholder.
struct PartyLine {
  std::string text;
  double size = 9;
  int font = 0;
};

// One piece of a column as laid out: its text, where its baseline goes, and where its line
// ends below. A label is drawn with the value piece after it and never cut.
struct PlacedPiece {
  std::string text;
  double size = 9;
  int font = 0;
  double x = 0, y = 0;
  PageColor colour;
  double bottom = 0;
  double width = 0;  // the room the text was fitted to
  bool label = false;
};

// The first line present is the prominent one: a company without a contact name gets size 11 bold,
// but under a name it drops to 9.5 plain. Blank fields leave no gap.
std::vector<PartyLine> customerLines(const QuoteCustomer& customer) {
  std::vector<PartyLine> lines;
  const std::string_view name = trimBlanks(customer.name);
  const std::string_view company = trimBlanks(customer.company);
  if (!name.empty()) lines.push_back({std::string(name), 11, 1});
  if (!company.empty())
    lines.push_back(lines.empty() ? PartyLine{std::string(company), 11, 1}
                                  : PartyLine{std::string(company), 9.5, 0});
  for (std::string& piece : splitLines(customer.address)) lines.push_back({std::move(piece), 9, 0});
  for (const std::string* field : {&customer.email, &customer.phone}) {
    const std::string_view text = trimBlanks(*field);
    if (!text.empty()) lines.push_back({std::string(text), 9, 0});
  }
  // The list is never returned empty, so the customer column has a line even for a new quote.
  if (lines.empty()) lines.push_back({"(no customer yet)", 9, 2});
  return lines;
}

// Draws the pieces of a column whose lines end at or above the limit and gives the y where the
// column ends. When a piece is left out, the last drawn value piece ends with "…" cut to its
// width, and a label left without its value goes too.
double drawColumnPieces(PageDoc& doc, std::int64_t page, std::vector<PlacedPiece>& pieces,
                        double limit, double emptyEnd) {
  // Counting stops at the first piece that passes the limit, so what is drawn is an unbroken run
  // from the top.
  std::size_t shown = 0;
  while (shown < pieces.size() && pieces[shown].bottom <= limit) ++shown;
  if (shown < pieces.size()) {
    while (shown > 0 && pieces[shown - 1].label) --shown;
    if (shown > 0) {
      PlacedPiece& last = pieces[shown - 1];
      // The ellipsis is added before fitting, so that its own width counts against the room of the
      // column.
      last.text =
          fitPageText(doc, last.text + std::string(kEllipsis), last.width, last.size, last.font);
    }
  }
  for (std::size_t k = 0; k < shown; ++k)
    drawPageText(doc, page, pieces[k].x, pieces[k].y, pieces[k].text, pieces[k].size,
                 pieces[k].font, pieces[k].colour);
  return shown == 0 ? emptyEnd : pieces[shown - 1].bottom;
}

}  // namespace

// The material goes in front only when it is known, so the text never starts with a stray comma.
// The thickness is given to two decimals, the other sizes to one.
std::string sheetSizeText(const AppState& app, const QuoteSheet& sheet) {
  const JobSetup job = app.doc ? app.doc->job : JobSetup{};
  std::string text = formatNumber(toUserUnits(job, sheet.width), 1) + " x " +
                     formatNumber(toUserUnits(job, sheet.height), 1) + " x " +
                     formatLength(job, sheet.thickness, 2);
  if (!sheet.material.empty()) text = sheet.material + ", " + text;
  return text;
}

std::string percentText(double x) { return formatNumber(x, 2) + "%"; }

// Room is asked for line by line, not for the whole paragraph, so a long text can be split between
// pages. The cursor's page is read again for each line for the same reason. Size 9 moves y down by
// 4.68 a line.
void drawParagraph(AppState& app, PageCursor& cursor, std::string_view text, double size,
                   PageColor colour, int font) {
  const double width = cursor.pageWidth - 2 * kSheetMargin;
  for (const std::string& line : wrapPageLines(*cursor.doc, text, width, size, font)) {
    ensureSheetSpace(app, cursor, 5);
    drawPageText(*cursor.doc, cursor.page, kSheetMargin, cursor.y, line, size, font, colour);
    cursor.y += size * 0.52;
  }
}

// Lays both columns out as pieces first and draws them afterwards, because only then is it known
// which piece must carry the ellipsis. The two columns start level, and the cursor ends below the
// longer one.
void drawPartyBlock(AppState& /*app*/, PageCursor& cursor, std::string_view heading,
                    const QuoteCustomer& customer, const PageFacts& facts) {
  PageDoc& doc = *cursor.doc;
  const double contentWidth = cursor.pageWidth - 2 * kSheetMargin;
  const double limit = sheetBottomLimit(cursor);
  const double y0 = cursor.y + 2;
  drawPageText(doc, cursor.page, kSheetMargin, y0, heading, 8.5, 0, kSheetMuted);

  std::vector<PlacedPiece> left;
  // With a content width of 180 the left column gets 86. The right one starts 100.8 in from the
  // margin, and after 30 for the label its values have 49.2.
  const double leftWidth = contentWidth * 0.5 - 4;
  double ly = y0 + 5.5;
  for (const PartyLine& line : customerLines(customer)) {
    const PageColor colour = line.font == 2 ? kSheetMuted : kSheetDark;
    for (std::string& piece : wrapCellText(doc, line.text, leftWidth, line.size, line.font)) {
      const double top = ly;
      // The step comes before the push so that the piece's bottom includes its own line: a size 11
      // line ends 5.5 below its baseline.
      ly += line.size * 0.5;
      left.push_back({std::move(piece), line.size, line.font, kSheetMargin, top, colour, ly,
                      leftWidth, false});
    }
  }
  const double leftEnd = drawColumnPieces(doc, cursor.page, left, limit, y0 + 5.5);

  double ry = y0;
  if (!facts.empty()) {
    const double x = 0.56 * contentWidth + kSheetMargin;
    const double valueWidth = (cursor.pageWidth - kSheetMargin) - x - 30;
    std::vector<PlacedPiece> right;
    double y = y0;
    for (const auto& [label, value] : facts) {
      const std::vector<std::string> pieces = wrapCellText(doc, value, valueWidth, 9, 1);
      // The label has the same y and bottom as the first piece of its value, so the two fit or
      // fail together. It must be pushed before the value, since the cutting code drops labels
      // left at the end.
      right.push_back({label, 8.5, 0, x, y, kSheetMuted, y + 4.6, 30, true});
      for (const std::string& piece : pieces) {
        right.push_back({piece, 9, 1, x + 30, y, kSheetDark, y + 4.6, valueWidth, false});
        y += 4.6;
      }
      y += 0.6;
    }
    const std::size_t count = right.size();
    ry = drawColumnPieces(doc, cursor.page, right, limit, y0);
    // Bottoms only grow down the column, so if the last piece fits, all do. The end is then y,
    // which includes the 0.6 gap after the last fact; a cut column ends at its last drawn piece.
    if (count > 0 && right.back().bottom <= limit) ry = y;
  }
  cursor.y = std::max(leftEnd, ry) + 1;
}

// The title is cut to one line, while the sheet lines below it wrap. With a single sheet the line
// starts with "Material: ", because the sheet's name would tell the reader nothing to choose by.
void drawWorkDescription(AppState& app, PageCursor& cursor, const Quote& quote,
                         const QuoteCosts& costs, bool showRuns) {
  drawSheetSection(app, cursor, "Description");
  const double width = cursor.pageWidth - 2 * kSheetMargin;
  drawPageText(*cursor.doc, cursor.page, kSheetMargin, cursor.y,
               fitPageText(*cursor.doc, quoteDisplayTitle(quote), width, 10.5, 1), 10.5, 1,
               kSheetDark);
  cursor.y += 5.5;
  const std::vector<QuoteSheet>& sheets = quote.job.sheets;
  for (const QuoteSheet& sheet : sheets) {
    std::string text = sheets.size() == 1 ? "Material: " : sheet.name + ": ";
    text += sheetSizeText(app, sheet);
    if (sheet.setups > 1) text += ", machined on both sides";
    drawParagraph(app, cursor, text, 9, kSheetDark, 0);
  }
  // The sentence is left out when each run makes one part, as quantity and runs are then equal.
  // With perRun 4, quantity 10 and runs 3 it reads "Made 4 at a time, in 3 runs."
  if (showRuns && costs.quantity >= 2 && costs.quantity != costs.runs) {
    const std::int64_t perRun = quote.perRun > 0 ? quote.perRun : 1;
    std::string text =
        "Made " + std::to_string(perRun) + " at a time, in " + std::to_string(costs.runs) + " run";
    if (costs.runs != 1) text += "s";
    drawParagraph(app, cursor, text + ".", 9, kSheetDark, 0);
  }
  cursor.y += 1;
}

namespace {

// Asks for 14 although the header takes 6.5: the 7.5 left over holds a one-line row of 5.8, so a
// header is not stranded at the foot of a page.
void drawTableHeader(PageTable& table) {
  PageCursor& cursor = *table.cursor;
  ensureSheetSpace(*table.app, cursor, 14);
  drawPageRect(*table.doc, cursor.page, kSheetMargin, cursor.y - 4, table.tableWidth, 6.0, true,
               kSheetHeaderFill, 0);
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    const TableColumn& column = table.columns[c];
    if (column.rightAligned)
      drawPageTextAligned(*table.doc, cursor.page, table.left[c], cursor.y, table.width[c] - 1.5,
                          column.title, 8.5, paRight, 1, kSheetDark);
    else
      drawPageText(*table.doc, cursor.page, table.left[c] + 1.5, cursor.y, column.title, 8.5, 1,
                   kSheetDark);
  }
  cursor.y += 6.5;
}

void drawTableCell(PageTable& table, std::size_t column, double y, std::string_view text,
                   int font) {
  const std::int64_t page = table.cursor->page;
  if (table.columns[column].rightAligned)
    drawPageTextAligned(*table.doc, page, table.left[column], y, table.width[column] - 1.5, text,
                        8.5, paRight, font, kSheetDark);
  else
    drawPageText(*table.doc, page, table.left[column] + 1.5, y, text, 8.5, font, kSheetDark);
}

}  // namespace

// Column places are worked out once and kept for the whole table, so the header and rows line up
// on each page it runs over. Rows are numbered from 0 in boldRows.
void drawPageTable(AppState& app, PageCursor& cursor, const std::vector<TableColumn>& columns,
                   const std::vector<std::vector<std::string>>& rows,
                   const std::vector<std::int64_t>& boldRows) {
  PageTable table{&app, &cursor, cursor.doc.get(), cursor.pageWidth - 2 * kSheetMargin, columns,
                  {},   {}};
  double fixed = 0;
  for (const TableColumn& column : columns) fixed += column.width;
  double x = kSheetMargin;
  for (const TableColumn& column : columns) {
    // A width of 0 means the rest of the table. For fixed columns of 22, 32 and 34 in a table 180
    // wide that is 92, and it is never less than 20. Each such column would get the whole rest, so
    // a table should have just one.
    const double w = column.width > 0 ? column.width : std::max(20.0, table.tableWidth - fixed);
    table.left.push_back(x);
    table.width.push_back(w);
    x += w;
  }
  drawTableHeader(table);
  std::vector<std::vector<std::string>> pieces(columns.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const bool bold =
        std::find(boldRows.begin(), boldRows.end(), static_cast<std::int64_t>(r)) != boldRows.end();
    const int font = bold ? 1 : 0;
    std::size_t n = 1;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      // A row with fewer cells than columns is filled up with empty ones.
      const std::string_view text = c < rows[r].size() ? std::string_view(rows[r][c]) : "";
      // The 3 taken off is the 1.5 of padding at both edges. Wrapping uses the row's own font,
      // since bold text is wider.
      pieces[c] = wrapCellText(*table.doc, text, table.width[c] - 3, 8.5, font);
      n = std::max(n, pieces[c].size());
    }
    // The tallest cell sets the height: one line gives 5.8, three lines give 2 * 3.9 + 5.8 = 13.6.
    const double h = static_cast<double>(n - 1) * 3.9 + 5.8;
    // The check comes before any cell is drawn, so a row moves to the next page whole, under a
    // repeated header.
    if (cursor.y + h > sheetBottomLimit(cursor)) {
      newSheetPage(app, cursor);
      drawTableHeader(table);
    }
    for (std::size_t c = 0; c < columns.size(); ++c)
      for (std::size_t k = 0; k < pieces[c].size(); ++k)
        drawTableCell(table, c, cursor.y + static_cast<double>(k) * 3.9, pieces[c][k], font);
    // The cursor's y is the baseline of the first line, 4 below the top of the row, so the rule at
    // its bottom is at y - 4 + h.
    drawPageLine(*table.doc, cursor.page, kSheetMargin, cursor.y - 4 + h,
                 kSheetMargin + table.tableWidth, cursor.y - 4 + h, 0.1, kSheetRule, 0);
    cursor.y += h;
  }
  cursor.y += 2;
}

void drawQuoteLines(AppState& app, PageCursor& cursor, const Quote& quote,
                    const QuoteCosts& costs) {
  static const std::vector<TableColumn> kColumns = {
      {"Description", 0, false}, {"Quantity", 22, true}, {"Each", 32, true}, {"Amount", 34, true}};
  std::vector<std::vector<std::string>> rows;
  for (const PriceLine& line : priceLines(quote, costs))
    rows.push_back({line.text, formatNumber(line.quantity, 2),
                    formatMoney(quote.rates, line.unitPrice),
                    formatMoney(quote.rates, line.amount)});
  drawPageTable(app, cursor, kColumns, rows, {});
}

// Rows follow the order of the sum: subtotal, discounts as negative amounts, taxes, then the
// total. Steps that are zero are left out, so a plain quote has the last row alone.
std::vector<TotalRow> totalRows(const Quote& quote, const QuoteCosts& costs,
                                std::string_view lastLabel, bool showCurrency) {
  const QuoteRates& rates = quote.rates;
  std::vector<TotalRow> rows;
  const bool taxed = costs.tax1 > 0 || costs.tax2 > 0;
  if (costs.breakDiscount > 0 || costs.discount > 0) {
    rows.push_back({"Subtotal", formatMoney(rates, costs.subtotal), false});
    if (costs.breakDiscount > 0)
      rows.push_back({"Quantity discount (" + percentText(costs.breakPercent) + ")",
                      formatMoney(rates, -costs.breakDiscount), false});
    if (costs.discount > 0) {
      std::string label(trimBlanks(quote.discountLabel));
      if (label.empty()) label = "Discount";
      // The percentage is shown only when it is the one setting in use. With 10 percent and a
      // fixed amount of 25 both set, the label stays plain.
      if (quote.discountPercent > 0 && !(quote.discountAmount > 0))
        label += " (" + percentText(quote.discountPercent) + ")";
      rows.push_back({label, formatMoney(rates, -costs.discount), false});
    }
    // This row is added only inside the discount part, and only when a tax row follows it.
    if (taxed) rows.push_back({"Price before tax", formatMoney(rates, costs.net), false});
  }
  if (costs.tax1 > 0) {
    std::string name(trimBlanks(rates.taxName));
    if (name.empty()) name = "Tax";
    rows.push_back(
        {name + " " + percentText(rates.taxRate), formatMoney(rates, costs.tax1), false});
  }
  if (costs.tax2 > 0)
    rows.push_back({std::string(trimBlanks(rates.tax2Name)) + " " + percentText(rates.tax2Rate),
                    formatMoney(rates, costs.tax2), false});
  std::string last(lastLabel);
  const std::string_view currency = trimBlanks(rates.currency);
  if (showCurrency && !currency.empty()) last += " (" + std::string(currency) + ")";
  // The same flag that adds the currency also makes the row bold, which drawTotals then draws
  // larger and on a filled band.
  rows.push_back({last, formatMoney(rates, costs.total), showCurrency});
  return rows;
}

// The block is at most 92 wide and ends at the right margin. A bold row takes 7.5 and a plain one
// 5.4, and the page check uses the same two heights as the steps below.
void drawTotals(AppState& app, PageCursor& cursor, const std::vector<TotalRow>& rows) {
  const double b = std::min(cursor.pageWidth - 2 * kSheetMargin, 92.0);
  const double x = cursor.pageWidth - kSheetMargin - b;
  for (const TotalRow& row : rows) {
    // A row that would end past the bottom limit (many payments) goes on on a new page; the
    // block has no header to repeat.
    if (cursor.y + (row.bold ? 7.5 : 5.4) > sheetBottomLimit(cursor)) newSheetPage(app, cursor);
    PageDoc& doc = *cursor.doc;
    if (row.bold) {
      drawPageRect(doc, cursor.page, x, cursor.y - 4.6, b, 7.0, true, kSheetHeaderFill, 0);
      drawPageText(doc, cursor.page, x + 1.5, cursor.y, row.label, 10.5, 1, kSheetDark);
      drawPageTextAligned(doc, cursor.page, x, cursor.y, b - 1.5, row.amount, 10.5, paRight, 1,
                          kSheetDark);
      cursor.y += 7.5;
    } else {
      // Only the label is shortened, never the amount: in a block of 92 the label gets 60 and the
      // rest is kept for the money.
      drawPageText(doc, cursor.page, x + 1.5, cursor.y, fitPageText(doc, row.label, b - 32, 9, 0),
                   9, 0, kSheetDark);
      drawPageTextAligned(doc, cursor.page, x, cursor.y, b - 1.5, row.amount, 9, paRight, 0,
                          kSheetDark);
      cursor.y += 5.4;
    }
  }
}

// The widget id is made from the label, so rewording a label also gives the field a new id. Enter
// is reported like a change, so the caller can act on both in one place.
bool quoteFieldRow(std::string_view label, std::string& value, std::string_view hint,
                   const QuoteForm& form) {
  UiContext& ui = *form.ui;
  row(ui, rowPx(ui), {form.labelWidth, -1});
  // The namespace is spelled out because the parameter of the same name hides the function.
  torlen::label(ui, label, 0, 0, false, false, {});
  const UiRect field = nextRect(ui, rowPx(ui), 0);
  const TextFieldResult result =
      textField(ui, widgetId(ui, "q" + std::string(label)), value, field, hint);
  reportLabel(ui, label, field);
  endRow(ui);
  return result == tfChanged || result == tfEnter;
}

// The pages hold their document weakly, so this can turn false once that document is gone. The
// test of made matters: without it, an expired document and no open document would compare equal
// as two nulls.
bool quotePagesForOpenDocument(const AppState& app) {
  const std::shared_ptr<Document> made = app.quotes.pagesDocument.lock();
  return app.quotes.quotePages && made && made == app.doc;
}

}  // namespace torlen
