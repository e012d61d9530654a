#pragma once

// The dock of the side panels: each side a column of stacks of tabbed panels, each panel a list
// of sections known by their registry keys. The model lives in the application state; here are
// its records, the default arrangement and its stored form, the operations that change it at
// the user's request, and the movable section headers.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/core/vec.h"
#include "state/dock/dock_ids.h"
#include "state/dock/section_registry.h"
#include "state/toolpathform/feature_keys.h"

namespace torlen {

struct AppState;
enum Icon : std::uint8_t;

// ---- Records ----

// One stack of a side: its tab headers' panels, the shown one and its share of the height.
struct DockStack {
  std::vector<std::int64_t> panels;
  std::int64_t active = 0;  // position in panels
  double weight = 1.0;      // relative to the side's other stacks
};

// The stacks of the left (0) and right (1) side, top to bottom.
using DockSides = std::array<std::vector<DockStack>, 2>;

// Where a hidden section stood: the panel and the index in its list.
struct HiddenPlace {
  std::int64_t panel = -1;
  std::int64_t index = 0;
};

// The tab header being dragged (the shell's).
struct PanelDrag {
  bool pressed = false;
  bool moving = false;
  std::int64_t panel = 0;
  double startX = 0, startY = 0;  // pixels
};

// A section dragged by its header; started by sectionHeader, moved and ended by the shell.
struct SectionDrag {
  bool active = false;
  bool moving = false;
  std::string key;
  std::int64_t panel = 0;
  std::int64_t dropPosition = -1;  // -1: none yet
  double startX = 0, startY = 0;   // pixels
  double shellValue = 0;           // the shell's own, 0 when the drag starts
};

// The right-click menu of a section header.
struct SectionMenu {
  bool open = false;
  std::string key;
  std::int64_t panel = 0;
};

// The panel whose name is being edited.
struct PanelRename {
  bool active = false;
  std::int64_t panel = 0;
  std::string text;
  bool focusRequest = false;
};

// The shell's dock menus.
struct DockMenuState {
  bool hiddenMenuRequest = false;  // open the hidden-sections menu
  std::int64_t page = 0;           // of the open menu
  std::int64_t firstEntry = 0;     // first entry shown
  std::int64_t panel = 0;          // the menu acts on
};

// Open flags by section key, in the order the keys were first entered. Entries are never moved,
// so a reference to a flag stays good while the table grows.
using SectionOpenTable = std::deque<std::pair<std::string, bool>>;

// The docked panels, their tabs, sections and sizes. Tables keyed by panel id are walked in id
// order, which decides where unplaced panels are put back.
struct DockSectionState {
  PanelDrag panelDrag;
  bool layoutDirty = false;                 // the layout is to be written
  std::map<std::int64_t, UiRect> tabRects;  // the shell's tab headers, by panel id
  FeatureKey activeFeature = fkNone;        // the form or tool open in the side panel
  SectionOpenTable sectionOpen;
  std::map<std::int64_t, std::vector<std::string>> panelSections;  // keys in display order
  std::map<std::string, UiRect, std::less<>> sectionRects;         // headers of the last frame
  SectionDrag sectionDrag;
  SectionMenu sectionMenu;
  std::map<std::string, HiddenPlace, std::less<>> hiddenSections;
  std::string revealSection;  // scrolled into view once by its panel's drawing
  PanelRename panelRename;
  std::map<std::int64_t, std::string> panelNames;  // every named panel; not Help
  double leftWidth = 0, rightWidth = 0;            // pixels; 0 or less: the default width
  std::int64_t nextPanelId = kFirstUserPanelId;
  std::int64_t lastShownPanel = -1;
  FeatureKey lastShownFeature = fkNone;  // activeFeature when lastShownPanel was shown
  std::string soloSection;               // not empty: only this section is drawn
  std::int64_t currentPanelId = 0;       // the panel being drawn
  DockMenuState dockMenu;
};

// ---- Layout, look-ups and stored form ----

struct DockPlace {
  std::int64_t side = -1, stack = -1, position = -1;
  bool found() const { return side >= 0; }
};

// The default arrangement (left 0 to 3, right 4 to 7, the registry's sections on their default
// panels), both sides open, the transient state cleared and layoutDirty set.
void resetDockLayout(AppState& app);
// Drops empty stacks, clamps active, gives a weight that is not a finite number above 0 the
// weight 1, and appends every named panel that stands in no stack to its side's last stack
// (right for 4 to 7, left otherwise).
void normalizeDock(AppState& app);
DockPlace findDockPanel(const AppState& app, std::int64_t panel);
// The named, placed panel whose list holds the key; -1 when there is none.
std::int64_t findPanelOfSection(const AppState& app, std::string_view key);
// The first named panel in the stacks; -1 when there is none.
std::int64_t firstPlacedPanel(const AppState& app);
// "Help" for the Help panel, "Tab" for an id without a name.
std::string panelName(const AppState& app, std::int64_t panel);
// The registry's keys, in its order, that stand on no named, placed panel.
std::vector<std::string> hiddenSectionList(const AppState& app);
// The stored form: compact JSON, version 2.
std::string dockLayoutJson(const AppState& app);
// Puts dockLayoutJson into the settings and writes the settings file.
void saveDockLayout(AppState& app);
// Reads a stored form, the bare array of two sides included. False, with the default layout,
// when the text is empty or cannot be used; every error stays inside.
bool loadDockLayout(AppState& app, std::string_view text);

// ---- Panel and section operations ----

// Where the shell drops a dragged tab header.
struct DropTarget {
  bool valid = false;
  std::int64_t side = 0;      // 0 left, 1 right
  std::int64_t stack = 0;     // for a new stack: the index it is inserted at
  std::int64_t position = 0;  // among the stack's tab headers
  bool newStack = false;
};

// The panel to bring forward for an id: for 0 to 7 the panel holding that kind's section.
std::int64_t resolvePanel(const AppState& app, std::int64_t panel);
// Brings the panel forward and opens its side; the side, or -1 when the panel stands nowhere.
std::int64_t showPanel(AppState& app, std::int64_t panel);
void openSidePanel(AppState& app, std::int64_t side);
// A new empty panel named by the trimmed name, active at the end of the side's last stack; -1
// for a blank name or when every id is taken.
std::int64_t addPanel(AppState& app, std::string_view name, std::int64_t side);
// Moves a tab header to the drop target, opens that side and writes the layout.
void movePanel(AppState& app, std::int64_t panel, const DropTarget& target);
// Removes panel a, its sections appended to b, and brings b forward.
bool removePanel(AppState& app, std::int64_t a, std::int64_t b);
// Puts the key at the index (clamped) of the panel's list, off every other panel.
void moveSection(AppState& app, std::string_view key, std::int64_t panel, std::int64_t index);
// Takes the key off its panel, remembering the place.
bool hideSection(AppState& app, std::string_view key);
// Puts a hidden section at the top of a placed panel, open.
bool restoreSection(AppState& app, std::string_view key, std::int64_t panel);
// Makes the section seen: back from hiding if need be (with a status line), open, its panel
// forward and scrolled to it. The panel, or -1 (also for a key the registry does not list).
std::int64_t showSection(AppState& app, std::string_view key);
void setPanelSectionsOpen(AppState& app, std::int64_t panel, bool open);
// Names a named panel by the trimmed text; false for a blank text or an unknown panel.
bool setPanelName(AppState& app, std::int64_t panel, std::string_view text);
// The panel is the active one of its stack and its side is open.
bool panelShown(const AppState& app, std::int64_t panel);

// ---- Section headers ----

// The key's open flag, entered with the default when missing.
bool& sectionOpenRef(AppState& app, std::string_view key, bool fallback);
// A section's header drawn through the toolkit's section widget, its open state kept under the
// key: arms a drag on a press, opens the section menu on a right click. True when the section's
// body is to be drawn.
bool sectionHeader(AppState& app, std::string_view title, std::string_view key, Icon icon,
                   bool defaultOpen);

}  // namespace torlen
