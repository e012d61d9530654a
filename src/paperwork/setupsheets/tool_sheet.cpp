/*
 * Prints the tool pages of the setup sheets. Toolpaths are grouped by tool, and each group becomes
 * a framed block with a cutter drawing on the left and properties, users and notes on the right. A
 * block is measured before it is drawn, because its height decides whether it starts a new page
 * and how many user lines it keeps. The page cursor carries the state between blocks: each one
 * starts from its y and leaves y below itself for the next. Positions are in millimetres, with y
 * growing down the page.
 */
#include <algorithm>
#include <cmath>

#include "document/document.h"
#include "document/units.h"
#include "paperwork/pagekit/job_layout.h"
#include "paperwork/setupsheets/setupsheets.h"
#include "paperwork/setupsheets/setupsheets_steps.h"
#include "state/app_state.h"
#include "state/names.h"
#include "state/units/units.h"
#include "toolpaths/toolpath_bounds.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"
#include "ui/widgets/expression.h"

namespace torlen {
namespace {

constexpr double kTextX = 72;
constexpr double kPanelWidth = 54;
constexpr PageColor kPanelFill{0.9725, 0.9765, 0.9843};
constexpr double kPropertyRow = 4.6;
constexpr double kUsedByLine = 4.4;
constexpr double kEntryGap = 4;
constexpr double kEntryIcon = 3.6;

// The diagram's colours, from light to dark.
constexpr PageColor kDiagramOutlineFill{0.9451, 0.9529, 0.9647};
constexpr PageColor kDiagramNeck{0.8985, 0.9068, 0.9193};
constexpr PageColor kDiagramShank{0.8519, 0.8607, 0.8739};
constexpr PageColor kDiagramStroke{0.1686, 0.1843, 0.2078};
constexpr PageColor kDiagramCutting{0.6773, 0.7944, 0.9351};
constexpr PageColor kDiagramFlute{0.3292, 0.5883, 0.8965};
constexpr PageColor kDiagramCentre{0.594, 0.615, 0.65};

// One toolpath named in a block or, when toolpath is null, the closing "and <n> more" text, which
// is drawn without an icon. The pointer is borrowed from the group, which must outlive the lines.
// For a toolpath, width is untrimmed and includes the icon.
struct UsedByEntry {
  const Toolpath* toolpath = nullptr;
  std::string text;
  double width = 0;
};
using UsedByLine = std::vector<UsedByEntry>;

// Lengths are written in the open job's units.
JobSetup jobOf(const AppState& app) { return app.doc ? app.doc->job : defaultJobSetup(); }

std::string degrees(double angle) { return formatNumber(angle, 1) + "\u00b0"; }

double lineWidth(const UsedByLine& line) {
  double w = 0;
  for (const UsedByEntry& e : line) w += e.width;
  return w + kEntryGap * (line.empty() ? 0 : static_cast<double>(line.size() - 1));
}

// Fills the lines greedily in toolpath order. Each line made here holds at least one entry, which
// fitUsedByLines relies on when it pops from the last one it keeps.
std::vector<UsedByLine> usedByLines(const AppState& app, const PageDoc& doc, const ToolGroup& group,
                                    double room) {
  const JobSetup job = jobOf(app);
  std::vector<UsedByLine> lines;
  for (const ToolpathPtr& tp : group.toolpaths) {
    UsedByEntry entry{tp.get(), tp->name, 0};
    const Box3 box = toolpathCutBounds(*tp);
    if (box.minX <= box.maxX) entry.text += " (to Z " + formatLength(job, box.minZ, 2) + ")";
    entry.width = measurePageText(doc, entry.text, 8, 0) + kEntryIcon + 1;
    // An entry wider than the room still gets a line to itself and is cut to fit when drawn. With
    // 100 of room, a line at 70 takes an entry of 26 (70 + 4 + 26 = 100) but not one of 27.
    if (lines.empty() ||
        (!lines.back().empty() && lineWidth(lines.back()) + kEntryGap + entry.width > room))
      lines.emplace_back();
    lines.back().push_back(std::move(entry));
  }
  return lines;
}

// 38 covers three property rows, one user line and a line of notes; further rows and lines add
// their own pitch. Five rows and three lines give 38 + 9.2 + 8.8 = 56, while three rows and one
// line are raised to the minimum of 46. The pitches must match those drawToolBlock steps by, or
// the text leaves the frame.
double blockHeight(std::size_t rows, std::size_t lines) {
  const double extraRows = rows > 3 ? static_cast<double>(rows - 3) : 0;
  const double extraLines = lines > 1 ? static_cast<double>(lines - 1) : 0;
  return std::max(46.0, 38 + kPropertyRow * extraRows + kUsedByLine * extraLines);
}

// Keeps the lines that let the block end above the bottom limit (at least one); the last kept
// line then ends with "and <n> more" in place of the entries it can no longer show.
void fitUsedByLines(const PageDoc& doc, std::vector<UsedByLine>& lines, std::size_t rows,
                    double top, double limit, double room) {
  std::size_t keep = lines.size();
  while (keep > 1 && top + blockHeight(rows, keep) > limit) --keep;
  if (keep == lines.size()) return;
  std::size_t hidden = 0;
  for (std::size_t i = keep; i < lines.size(); ++i) hidden += lines[i].size();
  lines.resize(keep);
  UsedByLine& last = lines.back();
  UsedByEntry more;
  // The text is measured again each turn because the count can make it wider. When three lines of
  // two entries are cut to one, hidden starts at 4 and the first turn gives "and 5 more"; if that
  // is too wide beside the entry left, a second turn leaves "and 6 more" alone.
  do {
    last.pop_back();
    ++hidden;
    more.text = "and " + std::to_string(hidden) + " more";
    more.width = measurePageText(doc, more.text, 8, 0);
  } while (!last.empty() && lineWidth(last) + kEntryGap + more.width > room);
  last.push_back(std::move(more));
}

void drawToolBlock(AppState& app, PageCursor& c, const ToolGroup& group) {
  PageDoc& doc = *c.doc;
  const double w = c.pageWidth;
  const double u = w - 17 - kTextX, right = w - 17;
  // Three columns need a page at least 239 wide (239 - 17 - 72 = 150); a page 210 wide has 121
  // left and gets two.
  const std::size_t columns = u >= 150 ? 3 : 2;
  const double usedByWidth = measurePageText(doc, "Used by: ", 8, 0);
  const double room = right - (usedByWidth + kTextX);
  std::vector<UsedByLine> lines = usedByLines(app, doc, group, room);
  const std::vector<SheetPair> properties = toolProperties(app, group.tool);
  double labelWidth = 0;
  for (const SheetPair& p : properties)
    labelWidth = std::max(labelWidth, measurePageText(doc, p.first, 7.5, 0));
  // Rounds up: 10 properties in 3 columns take (10 + 2) / 3 = 4 rows.
  const std::size_t rows = (properties.size() + columns - 1) / columns;

  // The test counts all the lines, so a new page is considered before any user is dropped. The top
  // is read afterwards because a new page can move the cursor.
  if (sheetBlockNeedsPage(c, c.y + 4 + blockHeight(rows, lines.size()))) newSheetPage(app, c);
  const double top = c.y - 3;
  fitUsedByLines(doc, lines, rows, top, sheetBottomLimit(c), room);
  const double height = blockHeight(rows, lines.size());

  // The panel goes under the frame, so that the frame's rule shows all round.
  drawPageRect(doc, c.page, kSheetMargin, top, kPanelWidth, height, true, kPanelFill, 0);
  drawPageRect(doc, c.page, kSheetMargin, top, w - 2 * kSheetMargin, height, false, kSheetRule,
               0.25);
  const CutterDiagram diagram = layoutToolDiagram(app, c, group.tool, 50, height - 4);
  drawToolDiagram(c, diagram, kSheetMargin + (kPanelWidth - diagram.width) / 2,
                  top + (height - diagram.height) / 2);

  const std::string title = "T" + std::to_string(group.tool.toolNumber) + "   " + group.tool.name;
  drawPageText(doc, c.page, kTextX, top + 7, fitPageText(doc, title, u, 11, 1), 11, 1, kSheetDark);
  const double columnWidth = u / static_cast<double>(columns);
  for (std::size_t j = 0; j < properties.size(); ++j) {
    const double x = kTextX + static_cast<double>(j % columns) * columnWidth;
    const double y = top + 13 + static_cast<double>(j / columns) * kPropertyRow;
    drawPageText(doc, c.page, x, y, properties[j].first, 7.5, 0, kSheetMuted);
    // The widest label sets where the values start, so they line up within a column; the last 2
    // keeps a long value clear of the next column.
    const std::string value =
        fitPageText(doc, properties[j].second, columnWidth - (labelWidth + 2.5) - 2, 8, 1);
    drawPageText(doc, c.page, x + labelWidth + 2.5, y, value, 8, 1, kSheetDark);
  }

  const double y0 = top + 13 + static_cast<double>(rows) * kPropertyRow + 1.5;
  drawPageText(doc, c.page, kTextX, y0, "Used by: ", 8, 0, kSheetDark);
  // The line's room less the icon and its gap. Only an entry alone on its line can be longer than
  // this, so trimming leaves no hole before a neighbour.
  const double entryRoom = right - (kTextX + usedByWidth) - kEntryIcon - 1;
  double lastY = y0;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const double y = y0 + kUsedByLine * static_cast<double>(l);
    double x = kTextX + usedByWidth;
    for (const UsedByEntry& e : lines[l]) {
      if (e.toolpath) {
        drawSheetIcon(c, toolpathTypeIcon(*e.toolpath), x, y - 3.1, kEntryIcon,
                      toolpathColor(*e.toolpath));
        drawPageText(doc, c.page, x + kEntryIcon + 1, y, fitPageText(doc, e.text, entryRoom, 8, 0),
                     8, 0, kSheetDark);
      } else {
        drawPageText(doc, c.page, x, y, e.text, 8, 0, kSheetDark);
      }
      x += kEntryGap + e.width;
    }
    lastY = y;
  }
  if (!group.tool.notes.empty())
    drawPageText(doc, c.page, kTextX, lastY + kUsedByLine,
                 fitPageText(doc, group.tool.notes, u, 7.5, 0), 7.5, 0, kSheetMuted);
  // The next block's frame starts 3 above the cursor, so this leaves a gap of 2 between frames.
  c.y = top + height + 5;
}

}  // namespace

// Groups keep the order in which their tools first appear. A toolpath that is null or has no tool
// is left out, so a list of nothing else gives no groups.
std::vector<ToolGroup> toolGroups(std::span<const ToolpathPtr> toolpaths) {
  std::vector<ToolGroup> groups;
  for (const ToolpathPtr& tp : toolpaths) {
    if (!tp || !tp->tool) continue;
    const Tool& tool = *tp->tool;
    const auto same = [&](const ToolGroup& g) {
      // Number, name and diameter decide. Other differences, such as the feed, do not split a
      // group, and the block then prints the settings of its first toolpath.
      return g.tool.toolNumber == tool.toolNumber && g.tool.name == tool.name &&
             std::abs(g.tool.diameter - tool.diameter) < 1e-9;
    };
    const auto found = std::find_if(groups.begin(), groups.end(), same);
    if (found != groups.end()) {
      found->toolpaths.push_back(tp);
      continue;
    }
    groups.push_back({tool, {tp}});
  }
  return groups;
}

// The order here is the reading order on the page, since drawToolBlock fills each row from left to
// right before the next.
std::vector<SheetPair> toolProperties(const AppState& app, const Tool& t) {
  const JobSetup job = jobOf(app);
  const auto length = [&](double mm, int decimals) { return formatLength(job, mm, decimals); };
  const ToolKind k = t.kind;
  const bool laser = k == tkLaser;
  std::vector<SheetPair> p;
  p.emplace_back("Type", std::string(toolKindName(k)));
  p.emplace_back(laser ? "Beam width" : "Diameter", length(t.diameter, 3));
  if (k == tkVBit || k == tkEngraving || k == tkDrill) {
    p.emplace_back("Included angle", degrees(t.includedAngle));
    p.emplace_back("Tip diameter", length(t.tipDiameter, 3));
  }
  // This kind shares two fields with the pointed tools under other meanings: tipDiameter is the
  // ball and includedAngle the taper.
  if (k == tkTaperedBallNose) {
    p.emplace_back("Ball diameter", length(t.tipDiameter, 3));
    p.emplace_back("Taper angle", degrees(t.includedAngle));
  }
  if (k == tkRadiusedEndMill) p.emplace_back("Corner radius", length(t.cornerRadius, 3));
  if (k == tkThreadMill) {
    p.emplace_back("Pitch", t.threadPitch > 0 ? length(t.threadPitch, 3) : "any (single point)");
    p.emplace_back("Rows of teeth", std::to_string(threadMillTeeth(t)));
  }
  if (k == tkEndMill || k == tkBallNose || k == tkFormTool || k == tkThreadMill)
    p.emplace_back("Flutes", std::to_string(t.numFlutes));
  if (laser) p.emplace_back("Power", formatNumber(t.power, 0) + "%");
  if (!laser) {
    p.emplace_back("Flute length", length(t.fluteLength, 1));
    p.emplace_back("Shank", length(2 * shankRadius(t), 3));
    if (t.neckLength > 0) p.emplace_back("Neck length", length(t.neckLength, 1));
    if (t.overallLength > 0) p.emplace_back("Overall", length(t.overallLength, 1));
    p.emplace_back("Spindle", formatNumber(t.spindleSpeed, 0) + " rpm");
    p.emplace_back("Pass depth", length(t.passDepth, 3));
  }
  p.emplace_back("Feed", formatFeedRate(app, feedRateMmMin(t)));
  if (!laser) p.emplace_back("Plunge", formatFeedRate(app, plungeRateMmMin(t)));
  std::string stepover = length(t.stepover, 3);
  // A stepover of 2.4 on a diameter of 6 adds "(40%)"; the test avoids a division by zero.
  if (t.diameter > 0) stepover += " (" + formatNumber(t.stepover / t.diameter * 100, 0) + "%)";
  p.emplace_back("Stepover", stepover);
  return p;
}

CutterDiagram layoutToolDiagram(const AppState& app, const PageCursor& cursor, const Tool& tool,
                                double width, double height) {
  const PageDocPtr doc = cursor.doc;
  DiagramStyle style;
  // One unit is 1/10.5 of the 6 point label size, about 0.2 mm. drawToolDiagram works out its line
  // widths from the same figure, so the two must change together.
  style.unit = ptToMm(6) / 10.5;
  style.textHeight = 1.15 * ptToMm(6);
  style.labelWidth = [doc](const std::string& text) { return diagramTextWidth(*doc, text); };
  style.lengthLabel = [&app](double mm) { return diagramLengthText(app, mm); };
  style.width = width;
  style.height = height;
  style.maxToolWidth = width / 2;
  return buildCutterDiagram(tool, style);
}

// x and y shift the diagram's own coordinates onto the page. The order of painting makes the
// layers: body fills, the outline over them, the cutting part over both, then the flutes, and
// lines and labels last.
void drawToolDiagram(PageCursor& c, const CutterDiagram& d, double x, double y) {
  PageDoc& doc = *c.doc;
  const double u = ptToMm(6) / 10.5;
  const auto moved = [x, y](const std::vector<Vec2>& points) {
    std::vector<Vec2> out;
    out.reserve(points.size());
    for (Vec2 p : points) out.push_back({p.x + x, p.y + y});
    return out;
  };
  const auto fill = [&](const std::vector<Vec2>& points, PageColor color) {
    if (points.size() > 2) drawPagePath(doc, c.page, moved(points), 0, color, true, true);
  };
  const auto stroke = [&](const std::vector<Vec2>& points, double width, PageColor color,
                          bool closed) {
    drawPagePath(doc, c.page, moved(points), width, color, closed, false);
  };
  fill(d.outline, kDiagramOutlineFill);
  fill(d.neck, kDiagramNeck);
  fill(d.shank, kDiagramShank);
  stroke(d.outline, 1.2 * u, kDiagramStroke, true);
  fill(d.cuttingPart, kDiagramCutting);
  stroke(d.cuttingPart, 1.2 * u, kSheetAccent, true);
  for (const Polyline& flute : d.flutes) stroke(flute, 0.9 * u, kDiagramFlute, false);
  for (const DiagramLine& line : d.lines) {
    const bool centre = line.kind == dlCentre;
    drawPageLine(doc, c.page, line.from.x + x, line.from.y + y, line.to.x + x, line.to.y + y,
                 centre ? 0.6 * u : 0.8 * u, centre ? kDiagramCentre : kSheetMuted, line.kind);
  }
  for (const DiagramLabel& label : d.labels)
    drawPageText(doc, c.page, label.x + x, label.y + y + 0.92 * ptToMm(6), label.text, 6, 0,
                 kSheetMuted);
}

void drawToolSheet(AppState& app, PageCursor& c, std::span<const ToolpathPtr> toolpaths) {
  const std::vector<ToolGroup> groups = toolGroups(toolpaths);
  if (groups.empty()) {
    drawPageText(*c.doc, c.page, kSheetMargin, c.y, "No toolpaths yet.", 9, 0, kSheetMuted);
    c.y += 6;
    return;
  }
  for (const ToolGroup& group : groups) drawToolBlock(app, c, group);
}

}  // namespace torlen
