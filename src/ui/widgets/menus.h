#pragma once

#include <cstdint>
#include <string_view>

#include "ui/core/core.h"
#include "ui/widgets/icons/icons.h"

namespace torlen {

// What the text menu's chosen item asks of its caller.
enum TextMenuAction : std::uint8_t {
  tmNone = 0,
  tmUndo = 1,
  tmRedo = 2,
  tmCut = 3,
  tmCopy = 4,
  tmPaste = 5,
  tmDelete = 6,
  tmSelectAll = 7,
};

// A menu is a bracket: a begin call that returns true, its items, endMenu. Only one popup is
// open at a time; a choice, a press outside it or Escape closes it.

// Opens the context menu of this name at pos; it shows from the next begin call.
void openContextMenu(UiContext& ctx, std::string_view name, Vec2 pos);
// With openOnRightClick, a right press this frame over the last widget opens the menu at the
// mouse first. True while it is open. width 0 or less is 200 x scale.
bool beginContextMenu(UiContext& ctx, std::string_view name, double width = 0,
                      bool openOnRightClick = true);
// The common begin: false unless the popup id is open; else places the menu at its anchor,
// inside the window, at least its measured size, draws it and begins its items under
// itemsLabel.
bool beginPopupMenu(UiContext& ctx, WidgetId id, double width, std::string_view itemsLabel);
// Draws the open menu's panel in rect, scrolling when contentHeight is taller, and begins its
// items; the menu bar's drop-downs call it with their own placement.
void beginMenuPanel(UiContext& ctx, const UiRect& rect, double contentHeight,
                    std::string_view itemsLabel);
// One item; true in the frame it is chosen, which also closes the menu. shortcut is shown
// only; tickColumn keeps a column for ticks so that icons line up.
bool menuItem(UiContext& ctx, std::string_view label, std::string_view shortcut = {},
              bool enabled = true, bool ticked = false, Icon icon = icNone,
              bool tickColumn = false);
void menuSeparator(UiContext& ctx);
// Ends the menu begun by a begin call that returned true, keeping its measured size.
void endMenu(UiContext& ctx);

// The right button went down this frame over rect and no popup is open.
bool rightClickedOn(UiContext& ctx, const UiRect& rect);
// The popup id of the text menu of the field whose widget id is n.
WidgetId textMenuId(const UiContext& ctx, WidgetId n);
// Opens it at the mouse, noting whether the clipboard holds text now, and takes this frame's
// right press so nothing else acts on it.
void openTextMenu(UiContext& ctx, WidgetId n);
// The Undo (with withUndo), Cut, Copy, Paste, Delete and Select All menu of a text; the caller
// performs the action chosen this frame.
TextMenuAction textContextMenu(UiContext& ctx, WidgetId n, bool hasSelection, bool hasText,
                               bool editable, bool copyAllowed, bool withUndo, bool canUndo,
                               bool canRedo);

}  // namespace torlen
