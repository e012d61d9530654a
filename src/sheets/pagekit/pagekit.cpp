/*
 * Lays out printable pages through a cursor that holds the page document, the current page and the
 * height where the next block goes. Starting a page adds it, draws the header and sets that height
 * to the top of the body; each block then draws at the cursor and moves it down. Blocks check
 * their room first and start a page themselves when they would pass the bottom limit. The cursor
 * needs its document, page size and title before the first page is started.
 */
#include "sheets/pagekit/pagekit.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/date_text.h"
#include "document/document.h"
#include "sheets/price_lines.h"
#include "state/app_state.h"

namespace torlen {

namespace {

// The file name with its extension once the job has a file, else the job's own name; empty without
// a job.
std::string jobName(const AppState& app) {
  if (!app.doc) return {};
  if (!app.doc->filePath.empty())
    return std::filesystem::path(app.doc->filePath).filename().string();
  return app.doc->job.name;
}

// Address lines, then one line of the phone, email and web address that are set.
std::vector<std::string> companyLines(const Settings& s) {
  std::vector<std::string> lines = splitLines(s.companyAddress);
  std::string contact;
  for (const std::string* part : {&s.companyPhone, &s.companyEmail, &s.companyWeb}) {
    if (part->empty()) continue;
    // The separator goes in only between parts that are set, so an empty email leaves a single one
    // between phone and web.
    if (!contact.empty()) contact += "   \u00b7   ";
    contact += *part;
  }
  if (!contact.empty()) lines.push_back(contact);
  return lines;
}

}  // namespace

// Any sheetPaper value other than 1 gives A4.
std::pair<double, double> portraitPaperSize(const Settings& settings) {
  if (settings.sheetPaper == 1) return {215.9, 279.4};
  return {210, 297};
}

std::pair<double, double> sheetPageSize(const Settings& settings) {
  auto [w, h] = portraitPaperSize(settings);
  if (settings.sheetLandscape) std::swap(w, h);
  return {w, h};
}

// The page index must be set before the header is drawn, since the header draws on the cursor's
// current page.
void newSheetPage(AppState& app, PageCursor& cursor) {
  cursor.page = addPage(*cursor.doc, cursor.pageWidth, cursor.pageHeight);
  ++cursor.pageNumber;
  drawSheetHeader(app, cursor);
}

void ensureSheetSpace(AppState& app, PageCursor& cursor, double height) {
  // Upright A4 has its limit at 273, so at y 270 a 3 mm block still fits and a 4 mm one does not.
  // The page index is not looked at: with the cursor's starting values a small block passes, so
  // newSheetPage has to come first. A block taller than the body is not split.
  if (cursor.y + height > sheetBottomLimit(cursor)) newSheetPage(app, cursor);
}

void drawSheetHeader(AppState& app, PageCursor& cursor) {
  PageDoc& doc = *cursor.doc;
  const std::int64_t page = cursor.page;
  const double w = cursor.pageWidth;
  const Settings& s = app.settings;
  const double textX = kSheetMargin;
  double y = 19.5;
  if (!s.companyName.empty()) {
    drawPageText(doc, page, textX, y, s.companyName, 14, 1, kSheetInk);
    y = 25.5;
  }
  for (const std::string& line : companyLines(s)) {
    drawPageText(doc, page, textX, y, line, 8, 0, kSheetMuted);
    y += 3.8;
  }

  // The right half of the page up to the margin: on upright A4 it starts at 105 and is 91 wide,
  // ending at 196.
  const double boxX = w / 2, boxW = w / 2 - kSheetMargin;
  drawPageTextAligned(doc, page, boxX, 21, boxW, cursor.title, 18, paRight, 1, kSheetInk);
  // Without a set date the clock is read again for each page's header.
  const std::string date = cursor.date.empty() ? formatSheetStamp(dateTimeNow()) : cursor.date;
  drawPageTextAligned(doc, page, boxX, 26.5, boxW, date, 8.5, paRight, 0, kSheetMuted);
  std::string third = cursor.headerLine;
  if (third.empty()) {
    third = jobName(app);
    if (!cursor.sheetLabel.empty()) third += "  \u00b7  " + cursor.sheetLabel;
  }
  drawPageTextAligned(doc, page, boxX, 31.5, boxW, third, 9, paRight, 0, kSheetInk);
  drawPageLine(doc, page, kSheetMargin, 36, w - kSheetMargin, 36, 0.4, kSheetAccent, 0);
  // The body starts at a fixed height, however many company lines were drawn.
  cursor.y = kSheetBodyTop;
}

void drawSheetSection(AppState& app, PageCursor& cursor, std::string_view title) {
  // Reserves 12 mm, a little more than the 10.5 the heading uses, so its rule does not end up
  // below the limit.
  if (cursor.y + 12 > sheetBottomLimit(cursor)) newSheetPage(app, cursor);
  cursor.y += 4;
  drawPageText(*cursor.doc, cursor.page, kSheetMargin, cursor.y, title, 11, 1, kSheetAccent);
  cursor.y += 1.5;
  drawPageLine(*cursor.doc, cursor.page, kSheetMargin, cursor.y, cursor.pageWidth - kSheetMargin,
               cursor.y, 0.25, kSheetRule, 0);
  cursor.y += 5;
}

// Wraps by words first, then cuts any line that is still too wide. Blank lines are dropped.
std::vector<std::string> wrapCellText(const PageDoc& doc, std::string_view text, double width,
                                      double size, int font) {
  std::vector<std::string> out;
  for (const std::string& line : wrapPageLines(doc, text, width, size, font)) {
    if (line.empty()) continue;
    std::string_view rest = line;
    while (!rest.empty() && measurePageText(doc, rest, size, font) > width) {
      // The longest run of whole characters that fits, at least one.
      std::size_t pos = 0, cut = 0;
      while (pos < rest.size()) {
        std::size_t next = pos;
        nextPageCodePoint(rest, next);
        // The test for cut lets the first character through even when it is wider than the column;
        // otherwise nothing would be removed from rest and the outer loop would not end. Where
        // three letters fit, "abcdefgh" becomes "abc", "def" and "gh".
        if (cut > 0 && measurePageText(doc, rest.substr(0, next), size, font) > width) break;
        cut = pos = next;
      }
      out.emplace_back(rest.substr(0, cut));
      rest.remove_prefix(cut);
    }
    if (!rest.empty()) out.emplace_back(rest);
  }
  // One empty line stands for empty text, so row heights counted from the size come out as one
  // line.
  if (out.empty()) out.emplace_back();
  return out;
}

void drawKeyValueTable(AppState& app, PageCursor& cursor,
                       const std::vector<std::pair<std::string, std::string>>& pairs, int columns) {
  const int n = std::max(columns, 1);
  const double c = (cursor.pageWidth - 2 * kSheetMargin) / n;
  // Rounded up: five pairs in two columns give three rows, with pairs 0 to 2 on the left and 3 and
  // 4 on the right.
  const std::size_t rows = (pairs.size() + n - 1) / n;
  std::vector<std::vector<std::string>> values;
  std::vector<double> columnHeight(n, 0);
  for (std::size_t j = 0; j < pairs.size(); ++j) {
    // Values start 34 mm into the column, so wrapping at its width less 38 leaves a 4 mm gap
    // before the next.
    values.push_back(wrapCellText(*cursor.doc, pairs[j].second, c - 38, 9, 1));
    // The first line takes 5.2 mm and each further one 4.2, so three lines take 13.6. The drawing
    // loop below must advance by the same sum.
    columnHeight[j / rows] += (static_cast<double>(values.back().size()) - 1) * 4.2 + 5.2;
  }
  const double tallest = *std::max_element(columnHeight.begin(), columnHeight.end());
  // The table moves to a new page as a whole; it is not split between pages.
  if (cursor.y + tallest + 2 > sheetBottomLimit(cursor)) newSheetPage(app, cursor);
  std::vector<double> offset(n, 0);
  for (std::size_t j = 0; j < pairs.size(); ++j) {
    const std::size_t col = j / rows;
    const double x = kSheetMargin + static_cast<double>(col) * c;
    const double top = cursor.y + offset[col];
    drawPageText(*cursor.doc, cursor.page, x, top, pairs[j].first, 8.5, 0, kSheetMuted);
    for (std::size_t k = 0; k < values[j].size(); ++k)
      drawPageText(*cursor.doc, cursor.page, x + 34, top + 4.2 * static_cast<double>(k),
                   values[j][k], 9, 1, kSheetInk);
    offset[col] += (static_cast<double>(values[j].size()) - 1) * 4.2 + 5.2;
  }
  cursor.y += tallest + 2;
}

}  // namespace torlen
