/*
 * Paints the panel of mouse and key hints in the lower right corner of the view while the Node
 * Edit tool is active. hintRows picks the rows that suit the selection, and drawNodeHints measures
 * them, sizes the box from the widest texts and then draws a title and one line per row. Rows that
 * need a picked node are dimmed as long as nodeEditTarget finds none. No state is kept between
 * calls.
 */
#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "commands/tools/nodes/nodes.h"
#include "document/selection.h"
#include "state/app_state.h"
#include "ui/core/context.h"
#include "ui/render/primitives.h"
#include "ui/widgets/text.h"

namespace torlen {

namespace {

// The views must outlive the row; string literals do, text built at run time would not.
struct HintRow {
  std::string_view key;
  std::string_view description;
  bool needsPickedNode = false;  // dimmed while no node is picked
};

// The size has to follow the list: too many rows do not compile, too few leave blank ones at the
// end.
constexpr std::array<HintRow, 12> kPathRows{{
    {"Click", "a node to pick it"},
    {"Drag", "a node or handle to move it"},
    {"Shift+drag", "keep it on a 0 / 45 / 90\u00B0 line"},
    {"Alt+drag", "one handle on its own (corner)"},
    {"Double-click", "a segment to add a node"},
    {"Del", "delete the picked node", true},
    {"C", "cut the vector at the cursor"},
    {"D", "delete the segment at the cursor"},
    {"L / B / A", "line / curve / arc (A again flips)", true},
    {"S", "smooth the picked node", true},
    {"R", "reverse the direction (green = start)"},
    {"P", "start the vector at the cursor"},
}};
constexpr HintRow kNoPathRow{"Click", "a vector to show its nodes"};
constexpr std::array<HintRow, 2> kEndRows{{
    {"Right-click", "node menu"},
    {"N / Esc", "back to Select"},
}};
constexpr std::string_view kTitle = "Node editing";

// Reads app.doc unchecked, so the caller tests it first. One selected path is enough for the full
// list, which gives 12 + 2 rows; without one it is 1 + 2.
std::vector<HintRow> hintRows(AppState& app) {
  bool anyPath = false;
  for (const DocObjectPtr& object : selectedObjects(*app.doc)) anyPath |= object->kind == okPath;
  std::vector<HintRow> rows;
  if (anyPath)
    rows.assign(kPathRows.begin(), kPathRows.end());
  else
    rows.push_back(kNoPathRow);
  rows.insert(rows.end(), kEndRows.begin(), kEndRows.end());
  return rows;
}

}  // namespace

void drawNodeHints(AppState& app, Renderer2D& r, const UiRect& viewRect) {
  if (app.view.drawTool != dtNodeEdit || !app.settings.nodeHints || !app.ui || !app.doc) return;
  UiContext& ui = *app.ui;
  const double s = ui.scale, size = smallTextPx(ui);
  const std::vector<HintRow> rows = hintRows(app);
  // The description width starts from the title's, so the panel is wide enough for the title even
  // when every description is shorter.
  double keyWidth = 0, textWidthMax = textWidth(ui, kTitle, size, false);
  for (const HintRow& row : rows) {
    keyWidth = std::max(keyWidth, textWidth(ui, row.key, size, false));
    textWidthMax = std::max(textWidthMax, textWidth(ui, row.description, size, false));
  }
  const double rowHeight = 16 * s;
  // 26 is 8 on the left, 10 between the columns and 8 on the right; the extra row is the title.
  // Fourteen rows at scale 1 give 15 * 16 + 16 = 256 px.
  const UiRect panel{0, 0, keyWidth + textWidthMax + 26 * s,
                     static_cast<double>(rows.size() + 1) * rowHeight + 16 * s};
  const double x = viewRect.x + viewRect.w - 12 * s - panel.w;
  const double y = viewRect.y + viewRect.h - 12 * s - panel.h;
  // A view too small for the panel shows none, rather than one spilling over its edge.
  if (x < viewRect.x || y < viewRect.y) return;
  const UiRect box{x, y, panel.w, panel.h};
  const Theme& theme = ui.theme;
  fillRoundRect(r, box, 4 * s, withAlpha(theme.panelFill, 0.88));
  strokeRoundRect(r, box, 4 * s, 1, theme.borderColor);
  if (!ui.regularAtlas) return;
  GlyphAtlas& atlas = *ui.regularAtlas;
  drawTextAligned(r, atlas, kTitle, {x + 8 * s, y + 8 * s, panel.w - 16 * s, rowHeight}, size,
                  theme.textColor, 0);
  const bool nodePicked = nodeEditTarget(app) != nullptr;
  double rowY = y + 8 * s + rowHeight;
  for (const HintRow& row : rows) {
    const bool active = !row.needsPickedNode || nodePicked;
    drawTextAligned(r, atlas, row.key, {x + 8 * s, rowY, keyWidth, rowHeight}, size,
                    active ? theme.accentColor : theme.dimTextColor, 0);
    drawTextAligned(r, atlas, row.description,
                    {x + 8 * s + keyWidth + 10 * s, rowY, textWidthMax, rowHeight}, size,
                    active ? theme.textColor : theme.dimTextColor, 0);
    rowY += rowHeight;
  }
}

}  // namespace torlen
