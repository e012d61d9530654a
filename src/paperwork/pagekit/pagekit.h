#pragma once

// The sheet page kit: the operations every printable page of a job is written with (the setup
// and tool sheets, quotes and invoices), on a PageDoc in mm from the page's top-left corner,
// font sizes in points, font 0 regular and 1 bold. Output continues where a PageCursor says.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pages/pagedoc/page_cursor.h"
#include "pages/pagedoc/pagedoc.h"
#include "toolpaths/toolpath.h"
#include "ui/render/color.h"
#include "ui/widgets/icons/icons.h"

namespace torlen {

struct AppState;
struct Settings;

// Layout shared by every sheet page.
inline constexpr double kSheetMargin = 14;       // left and right
inline constexpr double kSheetBottomSpace = 24;  // a block ends at or above pageHeight - 24
inline constexpr double kSheetBodyTop = 42;      // where the header band ends
inline constexpr PageColor kSheetDark{0.12, 0.13, 0.15};
inline constexpr PageColor kSheetMuted{0.42, 0.45, 0.50};
inline constexpr PageColor kSheetAccent{0.18, 0.50, 0.88};
inline constexpr PageColor kSheetRule{0.72, 0.75, 0.79};
inline constexpr PageColor kSheetHeaderFill{0.94, 0.95, 0.97};

inline double sheetBottomLimit(const PageCursor& cursor) {
  return cursor.pageHeight - kSheetBottomSpace;
}
// Whether a block ending at bottom needs a new page: it passes the bottom limit and the page's
// body already holds something (a block taller than a whole body starts at the body's top
// instead of leaving an empty page behind).
bool sheetBlockNeedsPage(const PageCursor& cursor, double bottom);

struct PaperSize {
  double width = 0, height = 0;  // mm
};
// A4 (210 x 297) or, with sheetPaper 1, Letter (215.9 x 279.4), upright.
PaperSize portraitPaperSize(const Settings& settings);
// The same turned on its side when sheetLandscape is set.
PaperSize sheetPageSize(const Settings& settings);

// Page flow.
void newSheetPage(AppState& app, PageCursor& cursor);  // adds a page with the header
void ensureSheetSpace(AppState& app, PageCursor& cursor, double height);
void drawSheetHeader(AppState& app, PageCursor& cursor);  // leaves y at 42
void drawSheetSection(AppState& app, PageCursor& cursor, std::string_view title);

// The text broken into lines of at most width mm; a word wider than that is split between
// characters. Never empty: an empty text is one empty line.
std::vector<std::string> wrapCellText(const PageDoc& doc, std::string_view text, double width,
                                      double size, int font);

using SheetPair = std::pair<std::string, std::string>;  // label, value
// Labels and values in columns filled top to bottom; columns is at least 1.
void drawKeyValueTable(AppState& app, PageCursor& cursor, std::span<const SheetPair> pairs,
                       int columns);

// The seven columns of the setup sheet's toolpath table, over the table width pageWidth - 28.
struct ToolpathTableColumns {
  AppState* app = nullptr;
  PageCursor* cursor = nullptr;
  std::vector<double> x;      // left edges
  std::vector<double> width;  // differences of the left edges; 16 for the last
  double tableWidth = 0;
};
ToolpathTableColumns toolpathTableColumns(AppState& app, PageCursor& cursor);
void drawToolpathTableHeader(ToolpathTableColumns& table);

// One material sheet (0-based) and side (0 top, 1 bottom, as the document keeps it).
struct SheetSide {
  std::int64_t sheet = 0;
  std::int64_t side = 0;
  friend bool operator==(const SheetSide&, const SheetSide&) = default;
};
// The toolpaths with moves of that sheet (and side, in a double-sided job), in document order.
std::vector<ToolpathPtr> sheetSideToolpaths(const AppState& app, SheetSide sheetSide);
std::vector<SheetSide> sheetSidesToPrint(const AppState& app);
// The sheet's name in a job of several sheets, then ", top" or ", bottom" in a double-sided
// one ("Top" or "Bottom" alone when there is no name); may be empty.
std::string sheetSideLabel(const AppState& app, SheetSide sheetSide);

// companyLogo when that file exists, else the program's icon_128.png.
std::string sheetLogoPath(const AppState& app);
// The header picture, kept in the state by its path; none when it cannot be read.
PageImage sheetLogoImage(AppState& app);

// The icon in a size x size mm square at (x, y) on the cursor's current page.
void drawSheetIcon(PageCursor& cursor, Icon icon, double x, double y, double size, PageColor color);

// The page binding of the icon painter: icon units mapped through the canvas, rounded corners
// drawn square, circles as 24-point outlines, colours opaque.
void pageCanvasPolyline(PageCanvas& canvas, const Vec2* points, std::size_t count, double width,
                        Color c, bool closed);
void pageCanvasLine(PageCanvas& canvas, Vec2 a, Vec2 b, double width, Color c);
void pageCanvasStrokeRect(PageCanvas& canvas, double x, double y, double w, double h, double radius,
                          double width, Color c);
void pageCanvasStrokeCircle(PageCanvas& canvas, double cx, double cy, double radius, double width,
                            Color c);
void pageCanvasFillPolygon(PageCanvas& canvas, const Vec2* points, std::size_t count, Color c);
void pageCanvasFillRect(PageCanvas& canvas, double x, double y, double w, double h, double radius,
                        Color c);
void pageCanvasFillCircle(PageCanvas& canvas, double cx, double cy, double radius, Color c);

// For cutter drawings on pages: a length with 2 decimals in the job's units, and a text's width
// in mm at 6 pt in the regular face.
std::string diagramLengthText(const AppState& app, double mm);
double diagramTextWidth(const PageDoc& doc, const std::string& text);

}  // namespace torlen
