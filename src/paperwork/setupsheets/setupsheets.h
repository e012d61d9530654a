#pragma once

// The setup and tool sheets of one material sheet and side of the open job, written into a page
// document through a PageCursor.

#include <span>

#include "pages/pagedoc/page_cursor.h"
#include "paperwork/pagekit/pagekit.h"
#include "toolpaths/toolpath.h"
#include "tools/cutterdiagram/cutterdiagram.h"

namespace torlen {

struct AppState;
struct Tool;

// The operator's overview: the Job table, the layout drawing, the toolpath table and the notes,
// on new pages titled "Setup Sheet". toolpaths are sheetSideToolpaths of the pair.
void drawSetupSheet(AppState& app, PageCursor& cursor, SheetSide sheetSide,
                    std::span<const ToolpathPtr> toolpaths);
// The toolpath table with its total line from the cursor's y onward.
void drawToolpathTable(AppState& app, PageCursor& cursor, std::span<const ToolpathPtr> toolpaths);

// One framed block per tool, in the order the toolpaths first need them, from the cursor's y.
void drawToolSheet(AppState& app, PageCursor& cursor, std::span<const ToolpathPtr> toolpaths);
// The tool's cutter drawing laid out for a box of width x height page mm.
CutterDiagram layoutToolDiagram(const AppState& app, const PageCursor& cursor, const Tool& tool,
                                double width, double height);
// The laid-out drawing offset by (x, y) on the cursor's current page.
void drawToolDiagram(PageCursor& cursor, const CutterDiagram& diagram, double x, double y);

}  // namespace torlen
