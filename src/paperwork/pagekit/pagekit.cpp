/*
 * Lays out sheet pages by writing text, lines, rectangles, paths and pictures into a PageDoc at
 * the place a PageCursor holds. Blocks measure their height first, ask sheetBlockNeedsPage whether
 * it fits, start a page with its header if not, then draw and move the cursor's y down. Other
 * functions choose which sheets and sides to print, gather their toolpaths and name them. The
 * header logo is decoded once and kept in the app state. The canvas functions at the end map icon
 * shapes into page mm, so the icon painter can draw on paper.
 */
#include "paperwork/pagekit/pagekit.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "base/date_text.h"
#include "base/errors.h"
#include "base/utf8.h"
#include "document/document.h"
#include "document/sheets.h"
#include "document/units.h"
#include "imaging/image_sniff.h"
#include "state/app_state.h"

namespace torlen {
namespace {

constexpr double kA4Width = 210, kA4Height = 297;
constexpr double kLetterWidth = 215.9, kLetterHeight = 279.4;
// One point every 15 degrees; the chords stay within 1% of the radius of the true circle.
constexpr int kCirclePoints = 24;

// A saved job goes by its file name, extension included; the name in the job setup serves only
// until there is a file path.
std::string jobName(const AppState& app) {
  if (!app.doc) return "";
  if (!app.doc->filePath.empty())
    return std::filesystem::path(app.doc->filePath).filename().string();
  return app.doc->job.name;
}

// The header's left block: the logo, the company's name, address and contact lines.
void drawHeaderCompany(AppState& app, PageCursor& c) {
  PageDoc& doc = *c.doc;
  const Settings& s = app.settings;
  double textX = kSheetMargin;
  if (const PageImage logo = sheetLogoImage(app)) {
    const double w = static_cast<double>(logo->width), h = static_cast<double>(logo->height);
    // The logo is fitted into 34 x 16 mm with its proportions kept: full width first, then full
    // height if that is too tall. 680 x 170 pixels give 34 x 8.5 mm; a square picture would be 34
    // mm high and so becomes 16 x 16.
    const double a = w <= 1 ? 34 * h : 34 * h / w;
    double drawW = 34, drawH = a;
    if (a > 16) {
      drawH = 16;
      drawW = h < 2 ? 16 * w : 16 * w / h;
    }
    drawPageImage(doc, c.page, logo, kSheetMargin, 14, drawW, drawH);
    textX = kSheetMargin + drawW + 5;
  }
  // Without a company name the address moves up into its place.
  double y = 19.5;
  if (!s.companyName.empty()) {
    drawPageText(doc, c.page, textX, 19.5, s.companyName, 14, 1, kSheetDark);
    y = 25.5;
  }
  std::vector<std::string> lines;
  std::string_view address = s.companyAddress;
  // The address is one string with semicolons between its lines. Blank parts are dropped, so
  // "a;;b" gives two lines; the part after the last semicolon is taken before the loop ends.
  while (true) {
    const std::size_t cut = address.find(';');
    std::string part = std::string(trimAsciiSpace(address.substr(0, cut), kFieldBlanks));
    if (!part.empty()) lines.push_back(std::move(part));
    if (cut == std::string_view::npos) break;
    address.remove_prefix(cut + 1);
  }
  std::string contact;
  for (const std::string* item : {&s.companyPhone, &s.companyEmail, &s.companyWeb}) {
    if (item->empty()) continue;
    if (!contact.empty()) contact += "   \u00b7   ";
    contact += *item;
  }
  if (!contact.empty()) lines.push_back(std::move(contact));
  for (const std::string& line : lines) {
    drawPageText(doc, c.page, textX, y, line, 8, 0, kSheetMuted);
    y += 3.8;
  }
}

}  // namespace

// The exact comparison of y works because drawSheetHeader sets it to this same constant and
// drawing a block moves it on. On upright A4 the limit is 273: a block from 200 to 300 asks for a
// new page, one from 42 to 300 stays where it is.
bool sheetBlockNeedsPage(const PageCursor& cursor, double bottom) {
  if (bottom <= sheetBottomLimit(cursor)) return false;
  return !(cursor.page >= 0 && cursor.y == kSheetBodyTop);
}

PaperSize portraitPaperSize(const Settings& settings) {
  if (settings.sheetPaper == 1) return {kLetterWidth, kLetterHeight};
  return {kA4Width, kA4Height};
}

PaperSize sheetPageSize(const Settings& settings) {
  PaperSize size = portraitPaperSize(settings);
  if (settings.sheetLandscape) std::swap(size.width, size.height);
  return size;
}

void drawSheetHeader(AppState& app, PageCursor& c) {
  PageDoc& doc = *c.doc;
  const double w = c.pageWidth;
  drawHeaderCompany(app, c);
  // The right half of the page up to the margin; on upright A4 it starts at 105 and is 91 wide,
  // ending at 196.
  const double boxX = w / 2, boxW = w / 2 - kSheetMargin;
  drawPageTextAligned(doc, c.page, boxX, 21, boxW, c.title, 18, paRight, 1, kSheetDark);
  // An empty date is replaced by the clock's time at each header, so only a set date is sure to be
  // the same on all pages.
  const std::string date = c.date.empty() ? formatSheetStamp(dateTimeNow()) : c.date;
  drawPageTextAligned(doc, c.page, boxX, 26.5, boxW, date, 8.5, paRight, 0, kSheetMuted);
  // A header line given by the caller replaces both the job name and the sheet label.
  std::string third = c.headerLine;
  if (third.empty()) {
    third = jobName(app);
    if (!c.sheetLabel.empty()) third += "  \u00b7  " + c.sheetLabel;
  }
  drawPageTextAligned(doc, c.page, boxX, 31.5, boxW, third, 9, paRight, 0, kSheetDark);
  drawPageLine(doc, c.page, kSheetMargin, 36, w - kSheetMargin, 36, 0.4, kSheetAccent, 0);
  c.y = kSheetBodyTop;
}

void newSheetPage(AppState& app, PageCursor& c) {
  // The new page must be current before the header is drawn, because the header goes onto c.page
  // and resets y.
  c.page = addPage(*c.doc, c.pageWidth, c.pageHeight);
  c.pageNumber += 1;
  drawSheetHeader(app, c);
}

// Only makes room; the caller draws the block and advances y itself.
void ensureSheetSpace(AppState& app, PageCursor& c, double height) {
  if (sheetBlockNeedsPage(c, c.y + height)) newSheetPage(app, c);
}

void drawSheetSection(AppState& app, PageCursor& c, std::string_view title) {
  // The heading uses 10.5 of these 12 mm, so a caller that wants it kept together with a taller
  // block must reserve that space beforehand.
  if (sheetBlockNeedsPage(c, c.y + 12)) newSheetPage(app, c);
  c.y += 4;
  drawPageText(*c.doc, c.page, kSheetMargin, c.y, title, 11, 1, kSheetAccent);
  c.y += 1.5;
  drawPageLine(*c.doc, c.page, kSheetMargin, c.y, c.pageWidth - kSheetMargin, c.y, 0.25, kSheetRule,
               0);
  c.y += 5;
}

// Wraps at words first, then cuts up the lines that are still too wide. Blank lines from the
// wrapping are dropped, so line breaks in the text leave no gaps in a cell.
std::vector<std::string> wrapCellText(const PageDoc& doc, std::string_view text, double width,
                                      double size, int font) {
  std::vector<std::string> out;
  for (std::string& line : wrapPageLines(doc, text, width, size, font)) {
    if (line.empty()) continue;
    std::string_view rest = line;
    while (!rest.empty() && measurePageText(doc, rest, size, font) > width) {
      // The longest run of whole code points within the width, at least one.
      std::size_t pos = 0, end = 0;
      while (pos < rest.size()) {
        std::size_t next = pos;
        nextPageCodePoint(rest, next);
        // The check waits until one code point has been taken, so each piece is at least one
        // character long and the outer loop ends even when the width is zero or negative.
        if (end > 0 && measurePageText(doc, rest.substr(0, next), size, font) > width) break;
        end = next;
        pos = next;
      }
      out.emplace_back(rest.substr(0, end));
      rest.remove_prefix(end);
    }
    if (!rest.empty()) out.emplace_back(rest);
  }
  // Callers compute heights from size() - 1, which is unsigned and would wrap round to a huge
  // number for an empty list.
  if (out.empty()) out.emplace_back();
  return out;
}

// Works in two passes: the first wraps the values and adds up the column heights, the second
// draws. The page break is decided between them, so the table moves to a new page as a whole and
// is not split.
void drawKeyValueTable(AppState& app, PageCursor& c, std::span<const SheetPair> pairs,
                       int columns) {
  if (columns < 1) throw ValueError("label table: at least one column");
  PageDoc& doc = *c.doc;
  const double colWidth = (c.pageWidth - 2 * kSheetMargin) / columns;
  const std::size_t count = pairs.size();
  // Rounded up: 7 pairs in 3 columns give 3 rows, filled 3, 3 and 1. Without pairs rows is 0, but
  // then neither loop runs and nothing is divided by it.
  const std::size_t rows = (count + columns - 1) / columns;
  std::vector<std::vector<std::string>> values(count);
  std::vector<double> columnHeight(columns, 0);
  for (std::size_t j = 0; j < count; ++j) {
    // Values start 34 mm into the column, which leaves 4 mm free before the next one.
    values[j] = wrapCellText(doc, pairs[j].second, colWidth - 38, 9, 1);
    columnHeight[j / rows] += (values[j].size() - 1) * 4.2 + 5.2;
  }
  const double tallest =
      count == 0 ? 0 : *std::max_element(columnHeight.begin(), columnHeight.end());
  if (sheetBlockNeedsPage(c, c.y + tallest + 2)) newSheetPage(app, c);
  std::vector<double> offset(columns, 0);
  for (std::size_t j = 0; j < count; ++j) {
    const std::size_t k = j / rows;
    const double x = kSheetMargin + k * colWidth, y = c.y + offset[k];
    drawPageText(doc, c.page, x, y, pairs[j].first, 8.5, 0, kSheetMuted);
    for (std::size_t line = 0; line < values[j].size(); ++line)
      drawPageText(doc, c.page, x + 34, y + 4.2 * line, values[j][line], 9, 1, kSheetDark);
    offset[k] += (values[j].size() - 1) * 4.2 + 5.2;
  }
  c.y += tallest + 2;
}

// The result points to the app and the cursor, so both must outlive it.
ToolpathTableColumns toolpathTableColumns(AppState& app, PageCursor& cursor) {
  ToolpathTableColumns t;
  t.app = &app;
  t.cursor = &cursor;
  const double b = cursor.pageWidth - 2 * kSheetMargin;
  t.tableWidth = b;
  // On upright A4 b is 182 and the edges are 14, 22, 60.22, 82.06, 116.64, 140.3 and 180; the last
  // column's 16 mm then end at the right margin, 196.
  t.x = {14, 22, 22 + 0.21 * b, 22 + 0.33 * b, 22 + 0.52 * b, 22 + 0.65 * b, cursor.pageWidth - 30};
  for (std::size_t k = 0; k + 1 < t.x.size(); ++k) t.width.push_back(t.x[k + 1] - t.x[k]);
  t.width.push_back(16);
  return t;
}

void drawToolpathTableHeader(ToolpathTableColumns& t) {
  static constexpr std::string_view kTitles[] = {
      "#", "Toolpath", "Operation", "Tool", "Z range", "Feed / plunge / rpm", "Time"};
  PageCursor& c = *t.cursor;
  PageDoc& doc = *c.doc;
  std::vector<std::vector<std::string>> lines;
  std::size_t most = 1;
  for (std::size_t k = 0; k < t.x.size(); ++k) {
    // Titles are wrapped before anything is drawn, because the one with the most lines sets the
    // height of the whole band: 6 mm for one line, 9.6 for two.
    lines.push_back(wrapCellText(doc, kTitles[k], t.width[k] - 2, 8, 1));
    most = std::max(most, lines.back().size());
  }
  const double hh = (most - 1) * 3.6 + 6;
  if (sheetBlockNeedsPage(c, c.y + hh + 2)) newSheetPage(*t.app, c);
  drawPageRect(doc, c.page, kSheetMargin, c.y - 4, t.tableWidth, hh, true, kSheetHeaderFill, 0);
  for (std::size_t k = 0; k < lines.size(); ++k)
    for (std::size_t l = 0; l < lines[k].size(); ++l)
      drawPageText(doc, c.page, t.x[k] + 1, c.y + 3.6 * l, lines[k][l], 8, 1, kSheetDark);
  // The band started 4 mm above the old y, so the next row's y lies 4.5 mm below its lower edge.
  c.y += hh + 0.5;
}

std::vector<ToolpathPtr> sheetSideToolpaths(const AppState& app, SheetSide ss) {
  std::vector<ToolpathPtr> out;
  if (!app.doc) return out;
  const bool doubleSided = app.doc->job.doubleSided;
  for (const ToolpathPtr& tp : app.doc->toolpaths) {
    if (!tp || tp->moves.empty() || tp->sheet != ss.sheet) continue;
    // A single-sided job ignores the stored side, so a toolpath marked for the bottom is still
    // listed.
    if (doubleSided && tp->side != ss.side) continue;
    out.push_back(tp);
  }
  return out;
}

// With allSheets set and several sheets, lists them all in order; otherwise just the active sheet
// and side. A single-sided job always gives side 0.
std::vector<SheetSide> sheetSidesToPrint(const AppState& app) {
  std::vector<SheetSide> out;
  if (!app.doc) return out;
  const Document& doc = *app.doc;
  const bool doubleSided = doc.job.doubleSided;
  const auto count = static_cast<std::int64_t>(doc.sheetNames.size());
  if (app.sheetOptions.allSheets && count > 1) {
    for (std::int64_t sheet = 0; sheet < count; ++sheet) {
      if (!doubleSided) {
        out.push_back({sheet, 0});
        continue;
      }
      const bool top = !sheetSideToolpaths(app, {sheet, 0}).empty();
      const bool bottom = !sheetSideToolpaths(app, {sheet, 1}).empty();
      // A side without toolpaths is left out, but a sheet with none on either side still gets its
      // top, so each sheet appears at least once.
      if (top || !bottom) out.push_back({sheet, 0});
      if (bottom) out.push_back({sheet, 1});
    }
    return out;
  }
  out.push_back({doc.activeSheet, doubleSided ? doc.activeSide : 0});
  return out;
}

std::string sheetSideLabel(const AppState& app, SheetSide ss) {
  if (!app.doc) return "";
  const Document& doc = *app.doc;
  std::string label;
  if (doc.sheetNames.size() > 1) label = sheetName(doc, ss.sheet);
  if (doc.job.doubleSided) {
    if (label.empty()) return ss.side != 0 ? "Bottom" : "Top";
    label += ss.side != 0 ? ", bottom" : ", top";
  }
  return label;
}

std::string sheetLogoPath(const AppState& app) {
  const std::string& logo = app.settings.companyLogo;
  // The overload with an error code keeps a path that cannot be examined from throwing; it falls
  // back to the icon instead.
  std::error_code error;
  if (!logo.empty() && std::filesystem::is_regular_file(logo, error)) return logo;
  return (std::filesystem::path(app.assetsDir) / "icon_128.png").string();
}

PageImage sheetLogoImage(AppState& app) {
  const std::string path = sheetLogoPath(app);
  // Only the path is compared, not the file's content.
  if (app.sheetLogo.image && app.sheetLogo.path == path) return app.sheetLogo.image;
  ImagePtr image;
  try {
    image = loadImageFile(path);
  } catch (const std::runtime_error&) {
    return nullptr;  // a header without a logo; the file is tried again next time
  }
  if (!image || image->width <= 0 || image->height <= 0) return nullptr;
  const std::int64_t n = image->width * image->height, ch = image->channels;
  // The copy loop reads ch bytes for each of n pixels, so the buffer must hold at least that many.
  if (ch < 1 || ch > 4 || static_cast<std::int64_t>(image->pixels.size()) < n * ch) return nullptr;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(n) * 4);
  for (std::int64_t i = 0; i < n; ++i) {
    const std::uint8_t* p = image->pixels.data() + i * ch;
    std::uint8_t* q = rgba.data() + i * 4;
    // One or two channels mean grey, the second being alpha: the pair 200, 128 becomes 200, 200,
    // 200, 128. Three channels get alpha 255.
    const bool grey = ch < 3;
    q[0] = p[0];
    q[1] = grey ? p[0] : p[1];
    q[2] = grey ? p[0] : p[2];
    q[3] = ch == 2 ? p[1] : ch == 4 ? p[3] : 255;
  }
  PageImage page = newPageImage(image->width, image->height, rgba);
  app.sheetLogo = {path, page};
  return page;
}

namespace {

PageColor opaque(Color c) { return {c.r, c.g, c.b}; }

Vec2 mapped(const PageCanvas& canvas, double x, double y) {
  return {canvas.originX + canvas.scale * x, canvas.originY + canvas.scale * y};
}

// The stroke width is in canvas units and scales with the points; a filled shape gets width 0 and
// so no outline.
void canvasPath(PageCanvas& canvas, const std::vector<Vec2>& points, double width, Color c,
                bool closed, bool fill) {
  std::vector<Vec2> page;
  page.reserve(points.size());
  for (Vec2 p : points) page.push_back(mapped(canvas, p.x, p.y));
  drawPagePath(*canvas.doc, canvas.page, page, fill ? 0 : width * canvas.scale, opaque(c), closed,
               fill);
}

// The first point is not repeated at the end; the callers pass the path as closed.
std::vector<Vec2> circlePoints(double cx, double cy, double radius) {
  std::vector<Vec2> points;
  for (int i = 0; i < kCirclePoints; ++i) {
    const double a = 2 * std::numbers::pi * i / kCirclePoints;
    points.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
  }
  return points;
}

std::vector<Vec2> rectPoints(double x, double y, double w, double h) {
  return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

}  // namespace

void pageCanvasPolyline(PageCanvas& canvas, const Vec2* points, std::size_t count, double width,
                        Color c, bool closed) {
  if (count < 2) return;
  canvasPath(canvas, std::vector<Vec2>(points, points + count), width, c, closed, false);
}

void pageCanvasLine(PageCanvas& canvas, Vec2 a, Vec2 b, double width, Color c) {
  const Vec2 p = mapped(canvas, a.x, a.y), q = mapped(canvas, b.x, b.y);
  drawPageLine(*canvas.doc, canvas.page, p.x, p.y, q.x, q.y, width * canvas.scale, opaque(c), 0);
}

// The unnamed parameter is the corner radius, accepted and ignored.
void pageCanvasStrokeRect(PageCanvas& canvas, double x, double y, double w, double h, double,
                          double width, Color c) {
  canvasPath(canvas, rectPoints(x, y, w, h), width, c, true, false);
}

void pageCanvasStrokeCircle(PageCanvas& canvas, double cx, double cy, double radius, double width,
                            Color c) {
  canvasPath(canvas, circlePoints(cx, cy, radius), width, c, true, false);
}

void pageCanvasFillPolygon(PageCanvas& canvas, const Vec2* points, std::size_t count, Color c) {
  // Fewer than three points enclose no area.
  if (count <= 2) return;
  canvasPath(canvas, std::vector<Vec2>(points, points + count), 0, c, true, true);
}

void pageCanvasFillRect(PageCanvas& canvas, double x, double y, double w, double h, double,
                        Color c) {
  canvasPath(canvas, rectPoints(x, y, w, h), 0, c, true, true);
}

void pageCanvasFillCircle(PageCanvas& canvas, double cx, double cy, double radius, Color c) {
  canvasPath(canvas, circlePoints(cx, cy, radius), 0, c, true, true);
}

void drawSheetIcon(PageCursor& cursor, Icon icon, double x, double y, double size,
                   PageColor color) {
  // Icons are drawn in a 16 x 16 box, so at size 8 the scale is 0.5 and the icon's corner (16, 16)
  // lands at (x + 8, y + 8).
  PageCanvas canvas{cursor.doc, cursor.page, x, y, size / 16};
  const Color c{static_cast<float>(color.r), static_cast<float>(color.g),
                static_cast<float>(color.b), 1.0f};
  drawIcon(canvas, icon, UiRect{0, 0, 16, 16}, c, 1.0);
}

std::string diagramLengthText(const AppState& app, double mm) {
  // Without a document the default job setup decides the units.
  if (!app.doc) return formatLength(defaultJobSetup(), mm, 2);
  return formatLength(app.doc->job, mm, 2);
}

double diagramTextWidth(const PageDoc& doc, const std::string& text) {
  return measurePageText(doc, text, 6, 0);
}

}  // namespace torlen
