/*
 * Lays out the operator's setup sheet by moving one PageCursor down the paper, so the order of the
 * drawing calls is the order of the sections. drawSetupSheet starts the page and draws the Job
 * table, the optional layout drawing, the toolpath table and the notes. The texts come from
 * setupJobPairs and toolpathRowCells, which draw nothing. Disabled toolpaths are listed and
 * counted, but their time is left out of both totals.
 */
#include <algorithm>
#include <filesystem>
#include <set>

#include "commands/toolpaths/toolpath_commands.h"
#include "document/document.h"
#include "document/sheets.h"
#include "document/stock.h"
#include "document/units.h"
#include "paperwork/pagekit/job_layout.h"
#include "paperwork/setupsheets/setupsheets.h"
#include "paperwork/setupsheets/setupsheets_steps.h"
#include "state/app_state.h"
#include "state/names.h"
#include "state/toolpathform/time_estimate.h"
#include "toolpaths/machining_time.h"
#include "toolpaths/toolpath_bounds.h"
#include "tools/tool.h"
#include "ui/widgets/expression.h"

namespace torlen {
namespace {

// kRowLine is the step between wrapped lines of a cell, and kRowHeight is the full height of a row
// with one line, both in page units.
constexpr double kRowLine = 3.6;
constexpr double kRowHeight = 5.6;
constexpr PageColor kRowStripe{0.985, 0.985, 0.99};
// The drawing has a fixed height on portrait paper. On landscape paper it takes what the Job table
// leaves of the page, but no less than kLandscapeLayoutLeast.
constexpr double kPortraitLayoutHeight = 110;
constexpr double kLandscapeLayoutLeast = 55;

// Takes a decoded code point, not a byte: 0x85 and 0xa0 also occur as continuation bytes inside
// other UTF-8 characters, so a test by bytes would cut those apart.
bool isUnicodeSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

// The text without Unicode white space at either end.
std::string stripSpace(std::string_view text) {
  // One pass finds both ends: start is set at the first character that is not white space, and end
  // moves past each later one. For " a b " start is 1 and end is 4, which gives "a b" with its
  // inner space kept.
  std::size_t start = 0, end = 0, pos = 0;
  bool seen = false;
  while (pos < text.size()) {
    // nextPageCodePoint moves pos past the character, so its first byte has to be noted beforehand
    // for start.
    const std::size_t at = pos;
    const char32_t c = nextPageCodePoint(text, pos);
    if (isUnicodeSpace(c)) continue;
    if (!seen) start = at;
    seen = true;
    end = pos;
  }
  return seen ? std::string(text.substr(start, end - start)) : std::string();
}

// Sums the enabled toolpaths by the same rule as the total line of drawToolpathTable, so the Job
// table and the toolpath table state the same time. The pointers must not be null.
double toolpathSeconds(AppState& app, std::span<const ToolpathPtr> toolpaths) {
  double total = 0;
  for (const ToolpathPtr& tp : toolpaths)
    if (tp->enabled) total += estimateMachiningTime(app, *tp);
  return total;
}

// Gives feed and plunge rate in the units chosen in the settings, followed by the power in percent
// for a laser or the spindle speed for other tools.
std::string rateCell(const AppState& app, const Tool& tool) {
  const FeedUnits units = app.settings.speedUnits;
  // The larger the unit, the more decimals it needs: 1524 mm/min is just 1 inch per second, so
  // whole numbers would hide real differences there.
  const int decimals = units == fuMmPerMin ? 0 : units == fuInchPerSec ? 2 : 1;
  std::string text = formatNumber(rateFromMmMin(feedRateMmMin(tool), units), decimals) + " / " +
                     formatNumber(rateFromMmMin(plungeRateMmMin(tool), units), decimals) + " " +
                     std::string(feedUnitsName(units));
  if (tool.kind == tkLaser) return text + " \u00b7 " + formatNumber(tool.power, 0) + "%";
  return text + " / " + formatNumber(tool.spindleSpeed, 0);
}

// Joins the job's notes and the operator's notes into one text. When both are blank the section is
// left out, heading included.
void drawNotes(AppState& app, PageCursor& c, const JobSetup& job) {
  const std::string jobNotes = stripSpace(job.notes);
  const std::string operatorNotes = stripSpace(app.sheetOptions.operatorNotes);
  std::string text = jobNotes;
  // The line break is added only after job notes, so operator notes on their own do not begin with
  // an empty line.
  if (!operatorNotes.empty()) text += (jobNotes.empty() ? "" : "\n") + operatorNotes;
  if (text.empty()) return;
  drawSheetSection(app, c, "Notes");
  for (const std::string& line :
       wrapPageLines(*c.doc, text, c.pageWidth - 2 * kSheetMargin, 9, 0)) {
    // Room is checked for each line, so long notes run on to further pages. The "Notes" heading is
    // not drawn again there.
    if (sheetBlockNeedsPage(c, c.y + 5)) newSheetPage(app, c);
    drawPageText(*c.doc, c.page, kSheetMargin, c.y, line, 9, 0, kSheetDark);
    c.y += 4.8;
  }
}

}  // namespace

std::vector<SheetPair> setupJobPairs(AppState& app, SheetSide ss,
                                     std::span<const ToolpathPtr> toolpaths) {
  const Document& doc = *app.doc;
  // The sheet's own setup supplies the size, datum and units, and its units format the lengths in
  // these rows.
  const JobSetup job = sheetJobSetup(doc, ss.sheet);
  const auto sheets = static_cast<std::int64_t>(doc.sheetNames.size());
  std::vector<SheetPair> pairs;
  pairs.emplace_back("Job", job.name);
  pairs.emplace_back("Project", doc.filePath.empty()
                                    ? std::string("(unsaved)")
                                    : std::filesystem::path(doc.filePath).filename().string());
  std::string material = sheetMaterial(doc, ss.sheet);
  if (material.empty()) material = "-";
  if (sheets > 1) material += " (" + sheetName(doc, ss.sheet) + ")";
  pairs.emplace_back("Material", material);
  pairs.emplace_back("Size", formatLength(job, job.width, 2) + " x " +
                                 formatLength(job, job.height, 2) + " x " +
                                 formatLength(job, job.thickness, 2));
  pairs.emplace_back("XY datum", std::string(originName(job.origin)));
  pairs.emplace_back("Z zero", std::string(zZeroName(job.zZero)));
  pairs.emplace_back("Units", job.units == unInches ? "inches" : "mm");
  if (job.doubleSided)
    pairs.emplace_back("Side", std::string(ss.side != 0 ? "Bottom" : "Top") + ", flip " +
                                   (job.flipHorizontal ? "horizontal" : "vertical"));
  if (sheets > 1)
    pairs.emplace_back("Sheet", sheetName(doc, ss.sheet) + " (" + std::to_string(ss.sheet + 1) +
                                    " of " + std::to_string(sheets) + ")");
  if (!app.posts.empty()) {
    // The stored index may lie outside the list: with three posts, 7 shows the last and -1 the
    // first. An empty entry gives an empty name.
    const auto last = static_cast<std::int64_t>(app.posts.size()) - 1;
    const auto& post =
        app.posts[static_cast<std::size_t>(std::clamp<std::int64_t>(app.postIndex, 0, last))];
    pairs.emplace_back("Post processor", post ? post->name : std::string());
  }
  // The form holds home and safe Z as heights above the stock, so the stock top is added to get
  // job coordinates. With the top at Z 18, a safe height of 5 is listed as 23.
  const double top = stockTopZ(job);
  const ToolpathParams& form = app.toolpathForm;
  pairs.emplace_back("Home", "X" + formatLength(job, form.homeX, 1) + " Y" +
                                 formatLength(job, form.homeY, 1) + " Z" +
                                 formatLength(job, top + form.homeZ, 1));
  pairs.emplace_back("Safe Z", formatLength(job, top + form.safeZ, 2));
  // Counts distinct tool numbers, disabled toolpaths included. Toolpaths without a tool count
  // together as number 0, so T1, T1, T3 and one without a tool make 3.
  std::set<std::int64_t> tools;
  for (const ToolpathPtr& tp : toolpaths) tools.insert(tp->tool ? tp->tool->toolNumber : 0);
  pairs.emplace_back("Toolpaths", std::to_string(toolpaths.size()) + " using " +
                                      std::to_string(tools.size()) + " tool(s)");
  pairs.emplace_back("Est. time", formatDuration(toolpathSeconds(app, toolpaths)));
  return pairs;
}

// The order of the cells is the order of the table's columns: drawToolpathTable pairs them by
// position and treats cell 1 as the name, which shares its column with the icon.
std::vector<std::string> toolpathRowCells(AppState& app, const Toolpath& tp, std::size_t index) {
  const JobSetup& job = app.doc->job;
  std::string name = tp.name;
  if (!tp.enabled) name += " (off)";
  if (tp.shankCheck.rubCount > 0)
    name +=
        tp.shankCheck.narrowShank ? " - shank rubs the material!" : " - shank hits the material!";
  const double spoil = measureSpoilboardCut(app, tp);
  if (spoil > 0) name += " - cuts " + formatLength(job, spoil, 2) + " into the spoilboard";
  const Box3 box = toolpathCutBounds(tp);
  // Bounds with minX above maxX are empty, meaning there is no cut to give a Z range for.
  const std::string zRange = box.minX > box.maxX ? std::string("-")
                                                 : formatLength(job, box.minZ, 2) + " .. " +
                                                       formatLength(job, box.maxZ, 2);
  std::string toolCell = "-", rates = "-";
  if (tp.tool) {
    toolCell = "T" + std::to_string(tp.tool->toolNumber) + " " + tp.tool->name;
    rates = rateCell(app, *tp.tool);
  }
  // The time is given for a disabled toolpath too, although the totals leave it out.
  return {std::to_string(index + 1),
          name,
          tp.opKind,
          toolCell,
          zRange,
          rates,
          formatDuration(estimateMachiningTime(app, tp))};
}

void drawToolpathTable(AppState& app, PageCursor& c, std::span<const ToolpathPtr> toolpaths) {
  ToolpathTableColumns table = toolpathTableColumns(app, c);
  // Where the first row of a page goes when the header stands at the top of that page's body:
  // a row that does not fit there would not fit on a new page either.
  std::int64_t topPage = -1;
  double topY = 0;
  const auto header = [&] {
    // Has to be read before the header is drawn, because drawing it moves c.y.
    const bool atTop = c.page >= 0 && c.y == kSheetBodyTop;
    drawToolpathTableHeader(table);
    topPage = atTop ? c.page : -1;
    topY = c.y;
  };
  header();
  double total = 0;
  for (std::size_t i = 0; i < toolpaths.size(); ++i) {
    const Toolpath& tp = *toolpaths[i];
    const std::vector<std::string> cells = toolpathRowCells(app, tp, i);
    std::vector<std::vector<std::string>> lines;
    std::size_t most = 1;
    for (std::size_t k = 0; k < cells.size(); ++k) {
      // The name column gives up 7 for the icon and margins, the others 2. Text starts 6 or 1 in
      // from the left, so 1 stays free at the right.
      const double inset = k == 1 ? 7 : 2;
      lines.push_back(wrapCellText(*c.doc, cells[k], table.width[k] - inset, 8, 0));
      most = std::max(most, lines.back().size());
    }
    // One line gives 5.6 and three give 2 * 3.6 + 5.6 = 12.8. most starts at 1, so the unsigned
    // subtraction cannot wrap.
    const double height = (most - 1) * kRowLine + kRowHeight;
    const bool firstOnPage = c.page == topPage && c.y == topY;
    if (!firstOnPage && sheetBlockNeedsPage(c, c.y + height)) {
      newSheetPage(app, c);
      header();
    }
    PageDoc& doc = *c.doc;
    // c.y is the text line of the row and its box starts 4 above. The stripe is drawn first so
    // that icon and text lie on top of it.
    if (i % 2 == 1)
      drawPageRect(doc, c.page, kSheetMargin, c.y - 4, table.tableWidth, height, true, kRowStripe,
                   0);
    drawSheetIcon(c, toolpathTypeIcon(tp), 23, c.y - 3.4, 4, toolpathColor(tp));
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const double x = table.x[k] + (k == 1 ? 6 : 1);
      for (std::size_t l = 0; l < lines[k].size(); ++l)
        drawPageText(doc, c.page, x, c.y + kRowLine * l, lines[k][l], 8, 0, kSheetDark);
    }
    const double ruleY = c.y - 4 + height;
    drawPageLine(doc, c.page, kSheetMargin, ruleY, kSheetMargin + table.tableWidth, ruleY, 0.1,
                 kSheetRule, 0);
    if (tp.enabled) total += estimateMachiningTime(app, tp);
    c.y += height;
  }
  c.y += 1;
  drawPageTextAligned(*c.doc, c.page, kSheetMargin, c.y, table.tableWidth,
                      "Total estimated machining time: " + formatDuration(total), 9, paRight, 1,
                      kSheetDark);
  c.y += 6;
}

void drawSetupSheet(AppState& app, PageCursor& c, SheetSide ss,
                    std::span<const ToolpathPtr> toolpaths) {
  c.title = "Setup Sheet";
  newSheetPage(app, c);
  const std::vector<SheetPair> pairs = setupJobPairs(app, ss, toolpaths);
  drawSheetSection(app, c, "Job");
  drawKeyValueTable(app, c, pairs, 2);
  if (app.sheetOptions.layoutDrawing) {
    drawSheetSection(app, c, "Layout");
    // Square paper counts as portrait.
    if (c.pageHeight >= c.pageWidth) {
      drawJobLayout(app, c, ss, toolpaths, kPortraitLayoutHeight);
    } else {
      const std::int64_t page = c.page;
      // With 80 left above the bottom limit the drawing gets 76; with 40 left it still asks for
      // 55.
      const double height = std::max(kLandscapeLayoutLeast, sheetBottomLimit(c) - c.y - 4);
      drawJobLayout(app, c, ss, toolpaths, height);
      // The toolpath table starts on a fresh page after the drawing. If drawJobLayout already
      // changed the page, or nothing stands in the body yet, another break would waste a page.
      if (c.page == page && c.y > kSheetBodyTop) newSheetPage(app, c);
    }
  }
  drawSheetSection(app, c, "Toolpaths");
  drawToolpathTable(app, c, toolpaths);
  drawNotes(app, c, sheetJobSetup(*app.doc, ss.sheet));
}

}  // namespace torlen
