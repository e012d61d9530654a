#pragma once

// The page-writing kit of every printable page of a job: a cursor that says where output goes
// on, the page flow (a new page with the company and job header, room checks, section headings),
// cell text and label/value blocks. Pages are in millimetres from the top-left corner, text
// sizes in points, fonts the PageDoc's indices.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pages/pagedoc/pagedoc.h"

namespace torlen {

struct AppState;
struct Settings;

// Text from x 14 to pageWidth - 14; a block ends at or above pageHeight - 24; the header band
// ends at y 42.
inline constexpr double kSheetMargin = 14;
inline constexpr double kSheetBottomRoom = 14 + 10;
inline constexpr double kSheetBodyTop = 42;

inline constexpr PageColor kSheetInk{0.12, 0.13, 0.15};
inline constexpr PageColor kSheetMuted{0.42, 0.45, 0.50};
inline constexpr PageColor kSheetAccent{0.18, 0.50, 0.88};
inline constexpr PageColor kSheetRule{0.72, 0.75, 0.79};
inline constexpr PageColor kSheetBand{0.94, 0.95, 0.97};

struct PageCursor {
  PageDocPtr doc;
  std::int64_t page = -1;  // none before the first page
  double y = 0;            // mm from the top where the next block goes
  double pageWidth = 210, pageHeight = 297;
  std::string title;
  std::string sheetLabel;  // shown after the job name
  std::int64_t pageNumber = 0;
  std::string date;        // empty: now, "d MMMM yyyy  HH:mm"
  std::string headerLine;  // when set, replaces the job name and sheet label
};
using PageCursorPtr = std::shared_ptr<PageCursor>;

// A4 210 x 297 or Letter 215.9 x 279.4 (sheetPaper 1), upright.
std::pair<double, double> portraitPaperSize(const Settings& settings);
// The same, turned when sheetLandscape is set.
std::pair<double, double> sheetPageSize(const Settings& settings);

// The bottom limit of blocks on the cursor's pages.
inline double sheetBottomLimit(const PageCursor& cursor) {
  return cursor.pageHeight - kSheetBottomRoom;
}

// Adds a page of the cursor's size, makes it current, counts it and draws the header.
void newSheetPage(AppState& app, PageCursor& cursor);
// A new page when a block of that height would pass the bottom limit.
void ensureSheetSpace(AppState& app, PageCursor& cursor, double height);
// The company block on the left, title, date and job line on the right, the accent rule; y 42.
void drawSheetHeader(AppState& app, PageCursor& cursor);
// A blue heading with a rule under it; y advances 10.5 mm.
void drawSheetSection(AppState& app, PageCursor& cursor, std::string_view title);
// The text's lines for the width, a word too wide broken by characters; never empty.
std::vector<std::string> wrapCellText(const PageDoc& doc, std::string_view text, double width,
                                      double size, int font);
// Label/value pairs dealt into columns top to bottom, then left to right; columns at least 1.
void drawKeyValueTable(AppState& app, PageCursor& cursor,
                       const std::vector<std::pair<std::string, std::string>>& pairs, int columns);

}  // namespace torlen
