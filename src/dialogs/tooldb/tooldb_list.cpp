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

std::int64_t toolDbList(AppState& app, const UiRect& rect) {
  UiContext& ctx = *app.ui;
  ToolDbWindowState& db = app.toolDbWindow;
  const double s = ctx.scale;
  std::int64_t picked = -1;

  const ToolFilter filter = effectiveToolSearch(app);
  const bool searching = filterIsActive(filter);
  if (!searching) db.searchClosed.clear();
  const std::vector<ToolTreeRow> rows =
      buildToolTree(app.tools, app.settings.toolFolders, filter, app.settings.toolFoldersClosed,
                    db.searchClosed, &db.searchTexts);
  db.listClicked = false;
  if (db.dragTool && std::find(app.tools.begin(), app.tools.end(), db.dragTool) == app.tools.end())
    db.dragTool = nullptr;

  const std::shared_ptr<ScrollState> scroll =
      scrollState(ctx, joinedWidgetId(ctx, "scroll", "toollist"));
  const UiRect area = beginScroll(ctx, "toollist", rect, transparentColor, false);
  indent(ctx, 4 * s);
  currentArea(ctx).w = std::max(0.0, currentArea(ctx).w - 4 * s);
  bool rowAsked = false;
  std::vector<ListRowSpan> spans;
  spans.reserve(rows.size());
  const ToolPtr editTool = db.editTool;

  if (rows.empty()) paragraph(ctx, emptyToolListText(filter), true, 0, {});

  std::int64_t revealTop = -1;
  for (const ToolTreeRow& row : rows) {
    const double indentPx = 16 * s * static_cast<double>(row.depth);
    const double top = cursorY(ctx);
    // A row wholly outside the view only takes its place: the pointer cannot reach it.
    const bool renamingRow =
        db.renaming &&
        (row.isTool ? db.renameTool == app.tools[static_cast<std::size_t>(row.toolIndex)]
                    : !db.renameTool && db.renameFolder == row.folder);
    if (!renamingRow && (top > area.y + area.h || top + boxPx(ctx) < area.y)) {
      nextRect(ctx, boxPx(ctx), 0);
      if (row.isTool && app.tools[static_cast<std::size_t>(row.toolIndex)] == editTool)
        revealTop = static_cast<std::int64_t>(spans.size());
      spans.push_back(ListRowSpan{top, cursorY(ctx), &row.folder, row.isTool, row.toolIndex});
      continue;
    }
    if (row.isTool) {
      const ToolPtr& tool = app.tools[static_cast<std::size_t>(row.toolIndex)];
      if (db.renaming && db.renameTool == tool) {
        const UiRect r = nextRect(ctx, boxPx(ctx), 0);
        listRenameField(app, ctx, r, r.x + indentPx + 28 * s, tool, "");
      } else {
        const ListItemResult in = listItem(ctx, "tool" + std::to_string(row.toolIndex), tool->name,
                                           tool == editTool, toolKindIcon(tool->kind), indentPx);
        const UiRect r = ctx.lastRect;
        if (in.clicked) {
          selectLibraryTool(app, row.toolIndex);
          if (!db.dragMoving) db.listClicked = true;
        }
        if (in.rightClicked) {
          selectLibraryTool(app, row.toolIndex);
          db.menuFolder = tool->folder;
          db.menuTool = tool;
          rowAsked = true;
        }
        if (!db.dragTool && ctx.buttonsPressed[kLeftButton] && hovering(ctx, r)) {
          db.dragTool = tool;
          db.dragStart = ctx.mouse;
          db.dragMoving = false;
        }
        if (in.doubleClicked) {
          selectLibraryTool(app, row.toolIndex);
          if (db.pickMode > 0) {
            picked = row.toolIndex;
            if (db.window) db.window->open = false;
          }
        }
      }
      if (tool == editTool) revealTop = static_cast<std::int64_t>(spans.size());
    } else {
      const std::string leaf = folderName(row.folder);
      const bool open = searching ? !listHas(db.searchClosed, row.folder)
                                  : !listHas(app.settings.toolFoldersClosed, row.folder);
      if (db.renaming && !db.renameTool && db.renameFolder == row.folder) {
        const UiRect r = nextRect(ctx, boxPx(ctx), 0);
        listRenameField(app, ctx, r, r.x + indentPx + 38 * s, nullptr, row.folder);
      } else {
        const bool selected = !editTool && db.selectedFolder == row.folder;
        const ListItemResult in =
            listItem(ctx, "fld:" + row.folder, leaf + "  (" + std::to_string(row.count) + ")",
                     selected, icFolder, indentPx + 16 * s);
        const UiRect r = ctx.lastRect;
        const double chevron = 14 * s;
        drawIcon(*ctx.renderer, open ? icChevronDown : icChevronRight,
                 UiRect{r.x + indentPx + 4 * s, r.y + (r.h - chevron) / 2, chevron, chevron},
                 ctx.theme.textColor, 1);
        const bool inChevron = ctx.pressPos.x < r.x + indentPx + 22 * s;
        if (in.doubleClicked) {
          // The second press of a double-click; its release is not a click of its own, and on
          // the chevron the first click has toggled already.
          db.listDoubleClick = true;
          if (!inChevron) toggleListFolder(app, row.folder, open, searching);
        } else if (in.clicked && db.listDoubleClick) {
          db.listDoubleClick = false;
        } else if (in.clicked && inChevron) {
          toggleListFolder(app, row.folder, open, searching);
        } else if (in.clicked && !db.dragMoving) {
          selectToolFolder(app, row.folder);
          db.listClicked = true;
        }
        if (in.rightClicked) {
          selectToolFolder(app, row.folder);
          db.menuFolder = row.folder;
          db.menuTool = nullptr;
          rowAsked = true;
        }
      }
    }
    spans.push_back(ListRowSpan{top, cursorY(ctx), &row.folder, row.isTool, row.toolIndex});
  }

  if (db.revealSelection) {
    db.revealSelection = false;
    if (revealTop >= 0 && scroll) {
      const ListRowSpan& span = spans[static_cast<std::size_t>(revealTop)];
      const double height = span.bottom - span.top;
      if (span.top < area.y || span.bottom > area.y + area.h) {
        const double content = scroll->contentHeight;
        const double wanted = scroll->offset + (span.top - area.y) - (area.h - height) / 2;
        scroll->offset = std::clamp(wanted, 0.0, std::max(0.0, content - area.h));
      }
    }
  }
  endScroll(ctx, "toollist");

  const bool overList = hovering(ctx, rect);
  if (rowAsked || (overList && ctx.buttonsPressed[kRightButton] &&
                   !isPopupOpen(ctx, joinedWidgetId(ctx, "ctx", "tooldblist")))) {
    if (!rowAsked) {
      db.menuFolder.clear();
      db.menuTool = nullptr;
    }
    openContextMenu(ctx, "tooldblist", ctx.mouse);
  }
  toolDbContextMenu(app);

  // Drag and drop.
  if (db.dragTool) {
    const bool released = ctx.buttonsReleased[kLeftButton];
    if (keyPressed(ctx, keyEscape, 0, false) || (!ctx.buttonsHeld[kLeftButton] && !released)) {
      db.dragTool = nullptr;
    } else if (!db.dragMoving && std::abs(ctx.mouse.y - db.dragStart.y) <= 6 * s) {
      if (released) db.dragTool = nullptr;
    } else {
      db.dragMoving = true;
      if (!overList) {
        if (released) db.dragTool = nullptr;
      } else {
        std::string target;
        for (const ListRowSpan& span : spans)
          if (ctx.mouse.y >= span.top && ctx.mouse.y < span.bottom) target = *span.folder;
        Renderer2D& renderer = *ctx.renderer;
        if (!target.empty()) {
          const auto own = std::find_if(spans.begin(), spans.end(), [&](const ListRowSpan& span) {
            return !span.isTool && *span.folder == target;
          });
          if (own != spans.end())
            strokeRoundRect(renderer,
                            UiRect{area.x + 4 * s, own->top, std::max(0.0, area.w - 8 * s),
                                   own->bottom - own->top},
                            3 * s, 2, ctx.theme.accentColor);
        }
        const int layerBefore = currentLayer(renderer);
        setLayer(renderer, kTooltipLayer);
        std::string text = db.dragTool->name;
        if (!target.empty())
          text += "  \u2192  " + target;
        else if (!db.dragTool->folder.empty())
          text += "  \u2192  no folder";
        drawUiText(ctx, text,
                   UiRect{ctx.mouse.x + 14 * s, ctx.mouse.y - 8 * s - 16 * s, 320 * s, 16 * s},
                   ctx.theme.textColor, smallTextPx(ctx), 0, false);
        setLayer(renderer, layerBefore);
        if (released) {
          moveToolToFolder(app, db.dragTool, target);
          db.dragTool = nullptr;
        }
      }
    }
    if (!db.dragTool) db.dragMoving = false;
  }
  return picked;
}

}  // namespace torlen
