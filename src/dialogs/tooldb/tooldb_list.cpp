#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "dialogs/tooldb/tooldb.h"
#include "dialogs/tooldb/tooldb_steps.h"
#include "state/app_state.h"
#include "ui/render/render.h"
#include "ui/widgets/widget_ids.h"
#include "ui/widgets/widgets.h"

namespace torlen {

namespace {

// Where each row of this frame was drawn, for the reveal and the drop target.
struct ListRowSpan {
  double top = 0, bottom = 0;
  const std::string* folder = nullptr;  // the row's, which outlives the spans
  bool isTool = false;
  std::int64_t toolIndex = -1;
};

bool listHas(const std::vector<std::string>& list, std::string_view path) {
  return std::find(list.begin(), list.end(), path) != list.end();
}

void toggleListFolder(AppState& app, const std::string& path, bool open, bool searching) {
  auto& list = searching ? app.toolDbWindow.searchClosed : app.settings.toolFoldersClosed;
  if (open)
    list.push_back(path);
  else
    std::erase(list, path);
  if (!searching) saveSettings(app);
}

// The rename field over the row from x; true while it shows.
bool listRenameField(AppState& app, UiContext& ctx, const UiRect& row, double x,
                     const ToolPtr& tool, const std::string& folder) {
  ToolDbWindowState& db = app.toolDbWindow;
  const WidgetId id = widgetId(ctx, "tooldbrename");
  if (db.renameFocus) {
    setFocus(ctx, id);
    db.renameFocus = false;
  }
  std::string text = db.renameText;
  const UiRect field{x, row.y, std::max(0.0, row.x + row.w - x), row.h};
  const TextFieldResult result = textField(ctx, id, text, field);
  if (hasFocus(ctx, id)) db.renameFocused = true;
  if (result == tfEnter || result == tfChanged) {
    db.renaming = false;
    if (tool) {
      const std::string_view name = trimAsciiSpace(text, kFieldBlanks);
      if (!name.empty()) {
        tool->name = name;
        saveTools(app);
      }
    } else {
      const std::string cleaned = normalizeFolderPath(text);
      if (cleaned != folderName(folder)) {
        const FolderRenameResult done = renameToolFolder(app, folder, text);
        const std::string message = folderRenameMessage(done, cleaned);
        if (!message.empty()) db.message = message;
      }
    }
  } else if (result == tfEscape || (db.renameFocused && !hasFocus(ctx, id))) {
    db.renaming = false;
  }
  return true;
}

}  // namespace

std::string emptyToolListText(const ToolFilter& filter) {
  const std::string_view words = trimAsciiSpace(filter.search, kFieldBlanks);
  if (!words.empty())
    return "No tool matches \"" + std::string(words) + "\"" +
           (filterHasSettings(filter) ? " with the advanced search." : ".");
  if (filterIsActive(filter)) return "No tool matches the advanced search.";
  return "No tools.";
}

namespace {

// One frame of the list: what its rows share and what they report.
struct ListFrame {
  AppState& app;
  UiContext& ctx;
  ToolDbWindowState& db;
  ToolPtr editTool;
  bool searching = false;
  bool rowAsked = false;        // a row's right click asked for the menu
  std::int64_t picked = -1;     // the tool a double click picked
  std::int64_t revealTop = -1;  // the span of the tool being edited
  std::vector<ListRowSpan> spans;
};

// The rows of the tree as the search shows them; a dragged tool no longer in the library is
// let go.
std::vector<ToolTreeRow> listRows(AppState& app, const ToolFilter& filter, bool searching) {
  ToolDbWindowState& db = app.toolDbWindow;
  if (!searching) db.searchClosed.clear();
  std::vector<ToolTreeRow> rows =
      buildToolTree(app.tools, app.settings.toolFolders, filter, app.settings.toolFoldersClosed,
                    db.searchClosed, &db.searchTexts);
  db.listClicked = false;
  if (db.dragTool && std::find(app.tools.begin(), app.tools.end(), db.dragTool) == app.tools.end())
    db.dragTool = nullptr;
  return rows;
}

bool renamingRow(const ListFrame& f, const ToolTreeRow& row) {
  return f.db.renaming &&
         (row.isTool ? f.db.renameTool == f.app.tools[static_cast<std::size_t>(row.toolIndex)]
                     : !f.db.renameTool && f.db.renameFolder == row.folder);
}

// A tool's row: the rename field, or the row with its click, menu, drag start and pick.
void toolRow(ListFrame& f, const ToolTreeRow& row, double indentPx) {
  UiContext& ctx = f.ctx;
  ToolDbWindowState& db = f.db;
  const double s = ctx.scale;
  const ToolPtr& tool = f.app.tools[static_cast<std::size_t>(row.toolIndex)];
  if (renamingRow(f, row)) {
    const UiRect r = nextRect(ctx, boxPx(ctx), 0);
    listRenameField(f.app, ctx, r, r.x + indentPx + 28 * s, tool, "");
  } else {
    const ListItemResult in = listItem(ctx, "tool" + std::to_string(row.toolIndex), tool->name,
                                       tool == f.editTool, toolKindIcon(tool->kind), indentPx);
    const UiRect r = ctx.lastRect;
    if (in.clicked) {
      selectLibraryTool(f.app, row.toolIndex);
      if (!db.dragMoving) db.listClicked = true;
    }
    if (in.rightClicked) {
      selectLibraryTool(f.app, row.toolIndex);
      db.menuFolder = tool->folder;
      db.menuTool = tool;
      f.rowAsked = true;
    }
    if (!db.dragTool && ctx.buttonsPressed[kLeftButton] && hovering(ctx, r)) {
      db.dragTool = tool;
      db.dragStart = ctx.mouse;
      db.dragMoving = false;
    }
    if (in.doubleClicked) {
      selectLibraryTool(f.app, row.toolIndex);
      if (db.pickMode > 0) {
        f.picked = row.toolIndex;
        if (db.window) db.window->open = false;
      }
    }
  }
  if (tool == f.editTool) f.revealTop = static_cast<std::int64_t>(f.spans.size());
}

// A folder's row: the rename field, or the row with its chevron, opening, selection and menu.
void folderRow(ListFrame& f, const ToolTreeRow& row, double indentPx) {
  UiContext& ctx = f.ctx;
  ToolDbWindowState& db = f.db;
  const double s = ctx.scale;
  const std::string leaf = folderName(row.folder);
  const bool open = f.searching ? !listHas(db.searchClosed, row.folder)
                                : !listHas(f.app.settings.toolFoldersClosed, row.folder);
  if (renamingRow(f, row)) {
    const UiRect r = nextRect(ctx, boxPx(ctx), 0);
    listRenameField(f.app, ctx, r, r.x + indentPx + 38 * s, nullptr, row.folder);
    return;
  }
  const bool selected = !f.editTool && db.selectedFolder == row.folder;
  const ListItemResult in =
      listItem(ctx, "fld:" + row.folder, leaf + "  (" + std::to_string(row.count) + ")", selected,
               icFolder, indentPx + 16 * s);
  const UiRect r = ctx.lastRect;
  const double chevron = 14 * s;
  drawIcon(*ctx.renderer, open ? icChevronDown : icChevronRight,
           UiRect{r.x + indentPx + 4 * s, r.y + (r.h - chevron) / 2, chevron, chevron},
           ctx.theme.textColor, 1);
  const bool inChevron = ctx.pressPos.x < r.x + indentPx + 22 * s;
  if (in.doubleClicked) {
    // The second press of a double-click; its release is not a click of its own, and on the
    // chevron the first click has toggled already.
    db.listDoubleClick = true;
    if (!inChevron) toggleListFolder(f.app, row.folder, open, f.searching);
  } else if (in.clicked && db.listDoubleClick) {
    db.listDoubleClick = false;
  } else if (in.clicked && inChevron) {
    toggleListFolder(f.app, row.folder, open, f.searching);
  } else if (in.clicked && !db.dragMoving) {
    selectToolFolder(f.app, row.folder);
    db.listClicked = true;
  }
  if (in.rightClicked) {
    selectToolFolder(f.app, row.folder);
    db.menuFolder = row.folder;
    db.menuTool = nullptr;
    f.rowAsked = true;
  }
}

// One row and its span. A row wholly outside the view only takes its place: the pointer cannot
// reach it.
void listRow(ListFrame& f, const ToolTreeRow& row, const UiRect& area) {
  UiContext& ctx = f.ctx;
  const double indentPx = 16 * ctx.scale * static_cast<double>(row.depth);
  const double top = cursorY(ctx);
  if (!renamingRow(f, row) && (top > area.y + area.h || top + boxPx(ctx) < area.y)) {
    nextRect(ctx, boxPx(ctx), 0);
    if (row.isTool && f.app.tools[static_cast<std::size_t>(row.toolIndex)] == f.editTool)
      f.revealTop = static_cast<std::int64_t>(f.spans.size());
  } else if (row.isTool) {
    toolRow(f, row, indentPx);
  } else {
    folderRow(f, row, indentPx);
  }
  f.spans.push_back(ListRowSpan{top, cursorY(ctx), &row.folder, row.isTool, row.toolIndex});
}

// An asked-for reveal scrolls the edited tool's row to the middle of the view when it is not
// wholly in view.
void revealEditedRow(ListFrame& f, ScrollState* scroll, const UiRect& area) {
  if (!f.db.revealSelection) return;
  f.db.revealSelection = false;
  if (f.revealTop < 0 || !scroll) return;
  const ListRowSpan& span = f.spans[static_cast<std::size_t>(f.revealTop)];
  const double height = span.bottom - span.top;
  if (span.top < area.y || span.bottom > area.y + area.h) {
    const double content = scroll->contentHeight;
    const double wanted = scroll->offset + (span.top - area.y) - (area.h - height) / 2;
    scroll->offset = std::clamp(wanted, 0.0, std::max(0.0, content - area.h));
  }
}

// A right click on a row opens the menu for it, one on the empty list the menu for no row.
void listContextMenu(ListFrame& f, bool overList) {
  UiContext& ctx = f.ctx;
  if (f.rowAsked || (overList && ctx.buttonsPressed[kRightButton] &&
                     !isPopupOpen(ctx, joinedWidgetId(ctx, "ctx", "tooldblist")))) {
    if (!f.rowAsked) {
      f.db.menuFolder.clear();
      f.db.menuTool = nullptr;
    }
    openContextMenu(ctx, "tooldblist", ctx.mouse);
  }
  toolDbContextMenu(f.app);
}

// The folder of the row under y; empty for none or a tool without one.
std::string dropFolder(const std::vector<ListRowSpan>& spans, double y) {
  std::string target;
  for (const ListRowSpan& span : spans)
    if (y >= span.top && y < span.bottom) target = *span.folder;
  return target;
}

// The target folder's row outlined, and the dragged tool's name with where it goes beside the
// pointer.
void drawToolDrag(const ListFrame& f, const UiRect& area, const std::string& target) {
  UiContext& ctx = f.ctx;
  const double s = ctx.scale;
  Renderer2D& renderer = *ctx.renderer;
  if (!target.empty()) {
    const auto own = std::find_if(f.spans.begin(), f.spans.end(), [&](const ListRowSpan& span) {
      return !span.isTool && *span.folder == target;
    });
    if (own != f.spans.end())
      strokeRoundRect(
          renderer,
          UiRect{area.x + 4 * s, own->top, std::max(0.0, area.w - 8 * s), own->bottom - own->top},
          3 * s, 2, ctx.theme.accentColor);
  }
  const int layerBefore = currentLayer(renderer);
  setLayer(renderer, kTooltipLayer);
  std::string text = f.db.dragTool->name;
  if (!target.empty())
    text += "  \u2192  " + target;
  else if (!f.db.dragTool->folder.empty())
    text += "  \u2192  no folder";
  drawUiText(ctx, text, UiRect{ctx.mouse.x + 14 * s, ctx.mouse.y - 8 * s - 16 * s, 320 * s, 16 * s},
             ctx.theme.textColor, smallTextPx(ctx), 0, false);
  setLayer(renderer, layerBefore);
}

// A pressed tool becomes a drag once the pointer moves more than 6 px up or down; released over
// the list it moves to the folder of the row under the pointer. Escape, or a press lost, drops it.
void dragToolToFolder(ListFrame& f, const UiRect& area, bool overList) {
  UiContext& ctx = f.ctx;
  ToolDbWindowState& db = f.db;
  if (!db.dragTool) return;
  const bool released = ctx.buttonsReleased[kLeftButton];
  const bool escape = keyPressed(ctx, keyEscape, 0, false);
  if (escape || (!ctx.buttonsHeld[kLeftButton] && !released)) {
    // The Escape that drops the drag does nothing else: the window stays open.
    if (escape) consumeKey(ctx, keyEscape);
    db.dragTool = nullptr;
  } else if (!db.dragMoving && std::abs(ctx.mouse.y - db.dragStart.y) <= 6 * ctx.scale) {
    if (released) db.dragTool = nullptr;
  } else {
    db.dragMoving = true;
    if (!overList) {
      if (released) db.dragTool = nullptr;
    } else {
      const std::string target = dropFolder(f.spans, ctx.mouse.y);
      drawToolDrag(f, area, target);
      if (released) {
        moveToolToFolder(f.app, db.dragTool, target);
        db.dragTool = nullptr;
      }
    }
  }
  if (!db.dragTool) db.dragMoving = false;
}

}  // namespace

std::int64_t toolDbList(AppState& app, const UiRect& rect) {
  UiContext& ctx = *app.ui;
  ToolDbWindowState& db = app.toolDbWindow;
  const double s = ctx.scale;
  const ToolFilter filter = effectiveToolSearch(app);
  const bool searching = filterIsActive(filter);
  const std::vector<ToolTreeRow> rows = listRows(app, filter, searching);

  const std::shared_ptr<ScrollState> scroll =
      scrollState(ctx, joinedWidgetId(ctx, "scroll", "toollist"));
  const UiRect area = beginScroll(ctx, "toollist", rect, transparentColor, false);
  indent(ctx, 4 * s);
  currentArea(ctx).w = std::max(0.0, currentArea(ctx).w - 4 * s);
  ListFrame f{app, ctx, db, db.editTool, searching, false, -1, -1, {}};
  f.spans.reserve(rows.size());
  if (rows.empty()) paragraph(ctx, emptyToolListText(filter), true, 0, {});
  for (const ToolTreeRow& row : rows) listRow(f, row, area);
  revealEditedRow(f, scroll.get(), area);
  endScroll(ctx, "toollist");

  const bool overList = hovering(ctx, rect);
  listContextMenu(f, overList);
  dragToolToFolder(f, area, overList);
  return f.picked;
}

}  // namespace torlen
