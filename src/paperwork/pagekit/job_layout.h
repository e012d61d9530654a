#pragma once

// The job layout drawing: the plan view of one sheet and side (stock, pictures of the 3D models,
// design vectors and, when asked for, the toolpaths and the XY datum) scaled into a box on a
// page, with a one-line caption under it.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/core/vec.h"
#include "pages/pagedoc/page_cursor.h"
#include "relief/relief.h"
#include "paperwork/pagekit/pagekit.h"
#include "toolpaths/toolpath.h"

namespace torlen {

struct AppState;

// The bottom 7.5 mm of a layout box hold the caption.
inline constexpr double kLayoutCaptionBand = 7.5;

// Draws into the box (page mm) on the cursor's current page, leaving its y alone. An empty
// caption stands for the job summary. Nothing is drawn when the picture has no area.
void drawJobLayoutAt(AppState& app, PageCursor& cursor, SheetSide sheetSide,
                     std::span<const ToolpathPtr> toolpaths, double x, double y, double width,
                     double height, bool drawToolpaths, std::string_view caption);
// The drawing across the page at the cursor's y, height mm high, on a new page when it does not
// fit; y advances by height + 4.
void drawJobLayout(AppState& app, PageCursor& cursor, SheetSide sheetSide,
                   std::span<const ToolpathPtr> toolpaths, double height);

// The relief of a side: the stored one for the side not being worked on in a double-sided job.
ReliefRef sideRelief(const AppState& app, std::int64_t side);
// The visible components with a grid of that sheet and side whose layer is visible.
std::vector<ComponentRef> sheetSideComponents(const AppState& app, SheetSide sheetSide);
// The component's grid in job mm; empty without a grid.
Rect componentFootprint(const Relief& relief, const Component& component);
// The component's shaded picture, made once for each content; none when it cannot be made.
PageImage componentPicture(AppState& app, const Component& component);

// The kinds drawn as the dashed box of their cuts: Texture, 3D Roughing, 3D Finishing and Laser
// Picture. Every other kind, Laser Fill among them, is drawn by its moves.
bool isAreaToolpathKind(std::string_view kind);
PageColor toolpathColor(const Toolpath& toolpath);

// The polylines a toolpath's moves draw on the plan: rapids left out, every cutting run from
// the point before it. Toolpaths of 40000 moves or more keep every (n div 20000)-th point of a
// run and the last point of every run.
std::vector<Polyline> toolpathPlanLines(const Toolpath& toolpath);

}  // namespace torlen
