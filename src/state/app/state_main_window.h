#pragma once

// The main window's toolbars and dock regions.

#include "state/app/state_base.h"

namespace torlen {

// A toolbar button or separator as drawn in this frame; a separator's rectangle is widened by
// half the gap on each side.
struct ToolbarItem {
  std::string id;
  UiRect rect;
};

// One stack of a side as the dock drew it in this frame: its tab bar, its content and each
// tab's rectangle in tab order.
struct DockRegion {
  std::int64_t side = 0, group = 0;
  UiRect tabBar, content;
  std::vector<UiRect> tabs;
};

// What the main window's chrome keeps between frames: the toolbar's drawn items and drag, the
// dock's regions and menus, the view rectangle and the 3D picture asked for.
struct MainWindowState {
  std::vector<std::string> toolbarList;       // the list shown this frame
  std::vector<std::uint8_t> toolbarFitKinds;  // per list entry: dropped, drawn or overflow
  std::vector<ToolbarItem> toolbarItems;
  std::vector<std::string> toolbarOverflow;  // ids that did not fit this frame
  std::int64_t toolbarDragIndex = -1;        // into toolbarItems; -1 none
  bool toolbarDragging = false;
  Vec2 toolbarPressPoint;
  std::int64_t toolbarMenuIndex = -1;  // the item right-clicked; -1 none
  std::int64_t toolbarInsertIndex = 0;
  UiRect moreButtonRect, sheetChooserRect;
  std::string sheetSearch;
  std::vector<DockRegion> dockRegions;  // the first dockRegionsUsed drawn this frame
  std::size_t dockRegionsUsed = 0;
  std::vector<std::string> drawnSections;  // the section headers drawn this frame
  std::vector<std::string> tabTitles;      // of the stack being drawn
  std::vector<Icon> tabIcons;
  std::vector<double> stackWeights, stackHeights;  // of the dock side being drawn
  std::int64_t panelMenuPanel = -1;
  bool resetScroll = false;
  std::int64_t resetScrollPanel = -1;
  double dockContentHeight = 0;
  // Per dock area the content it showed last ("<panel>:<form kind>"), and the scroll offset
  // each content had there.
  std::map<std::string, std::string, std::less<>> dockAreaContent;
  std::map<std::string, double, std::less<>> dockScrollOffsets;
  std::string statusPosition, statusMode, statusMessage;  // the status bar's texts
  UiRect viewRect;
  bool savePreviewRequested = false;
  std::shared_ptr<Image> previewImage;
  // Named rectangles of the parts drawn ("status:busy" ...), filled while collectParts is set.
  bool collectParts = false;
  std::vector<std::pair<std::string, UiRect>> partRects;
};

}  // namespace torlen
