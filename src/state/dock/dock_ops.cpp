/*
 * Carries out changes to the dock: showing, adding, moving, renaming and removing panels, and
 * moving, hiding and bringing back sections. Places are changed in dockSides, names and section
 * lists in the dock's maps. Sections reach a panel through moveSection, which keeps a key on one
 * panel at most. movePanel saves the layout itself, while operations that change names, sections
 * or the shown panel raise layoutDirty instead.
 */
#include <algorithm>
#include <numeric>
#include <string>

#include "state/app_state.h"
#include "state/dock/dock.h"
#include "state/dock/dock_steps.h"

namespace torlen {
namespace {

// The section that stands for each built-in panel when a caller asks for that kind of panel.
constexpr std::array<std::string_view, 8> kRepresentativeSections = {
    "create", "components", "layers", "clipitems", "tpops", "mcconn", "runrun", "console"};

bool& sideOpenFlag(AppState& app, std::int64_t side) {
  return side == 0 ? app.settings.leftPanelOpen : app.settings.rightPanelOpen;
}

bool isPlacedNamedPanel(const AppState& app, std::int64_t panel) {
  return app.dock.panelNames.contains(panel) && findDockPanel(app, panel).found();
}

// Shows the stack position and opens its side.
void bringForward(AppState& app, const DockPlace& place) {
  // place must have been found: its indices are used unchecked.
  app.dockSides[static_cast<std::size_t>(place.side)][static_cast<std::size_t>(place.stack)]
      .active = place.position;
  sideOpenFlag(app, place.side) = true;
  app.panelBookkeeping.activeSide = place.side;
}

void takeSectionOffPanels(AppState& app, std::string_view key) {
  for (auto& [id, sections] : app.dock.panelSections)
    std::erase_if(sections, [key](const std::string& s) { return s == key; });
}

// The id a new panel takes: nextPanelId when it is in range and free, else the smallest free id
// in range; -1 when there is none. Ids beyond the range would reach the Help panel's.
std::int64_t freePanelId(const AppState& app) {
  // With ids 8 and 10 taken and nextPanelId out of range, the walk starts at candidate 8, steps to
  // 9 and stops at 10, since 10 is not 9: the result is 9. This needs panelNames in ascending id
  // order.
  const auto& names = app.dock.panelNames;
  const std::int64_t next = app.dock.nextPanelId;
  if (next >= kFirstUserPanelId && next <= kMaxNamedPanelId && !names.contains(next)) return next;
  std::int64_t candidate = kFirstUserPanelId;
  for (auto it = names.lower_bound(kFirstUserPanelId);
       it != names.end() && it->first == candidate && candidate <= kMaxNamedPanelId; ++it)
    ++candidate;
  return candidate <= kMaxNamedPanelId ? candidate : -1;
}

DockStack newStackOf(std::int64_t panel, double weight) { return {{panel}, 0, weight}; }

}  // namespace

// A built-in id asks for a kind of panel, so the answer is whichever panel now holds its
// representative section: with layers moved to panel 9, asking for 2 gives 9. If that section is
// on no placed panel, the id stands for itself as long as the panel exists.
std::int64_t resolvePanel(const AppState& app, std::int64_t panel) {
  if (panel >= 0 && panel < kBuiltInPanelCount) {
    const std::int64_t holder =
        findPanelOfSection(app, kRepresentativeSections[static_cast<std::size_t>(panel)]);
    if (holder >= 0) return holder;
  }
  if (app.dock.panelNames.contains(panel)) return panel;
  return panel == kHelpPanelId ? panel : -1;
}

// Returns the side the panel stands on, or -1, with nothing changed, if it cannot be resolved or
// has no place.
std::int64_t showPanel(AppState& app, std::int64_t panel) {
  const std::int64_t resolved = resolvePanel(app, panel);
  const DockPlace place = findDockPanel(app, resolved);
  if (!place.found()) return -1;
  app.dock.lastShownPanel = resolved;
  app.dock.lastShownFeature = app.dock.activeFeature;
  bringForward(app, place);
  app.dock.layoutDirty = true;
  return place.side;
}

void openSidePanel(AppState& app, std::int64_t side) {
  sideOpenFlag(app, side == 0 ? 0 : 1) = true;
  app.panelBookkeeping.activeSide = side;
}

// The new panel becomes the active tab of the side's last stack, but a closed side stays closed.
// -1 means a blank name or no free id; both are tested before anything changes.
std::int64_t addPanel(AppState& app, std::string_view name, std::int64_t side) {
  const std::string_view trimmed = trimPanelName(name);
  if (trimmed.empty()) return -1;
  const std::int64_t id = freePanelId(app);
  if (id < 0) return -1;
  app.dock.nextPanelId = id + 1;
  app.dock.panelNames[id] = std::string(trimmed);
  app.dock.panelSections[id] = {};
  std::vector<DockStack>& stacks = app.dockSides[side <= 0 ? 0 : 1];
  if (stacks.empty()) stacks.push_back({});
  DockStack& stack = stacks.back();
  stack.panels.push_back(id);
  stack.active = static_cast<std::int64_t>(stack.panels.size()) - 1;
  app.dock.layoutDirty = true;
  return id;
}

// The target's indices count the dock as it is before the move, with the panel still in place.
// Dropping the first panel of A, B, C at position 2 therefore means index 1 after the removal,
// giving B, A, C.
void movePanel(AppState& app, std::int64_t panel, const DropTarget& target) {
  if (!target.valid) return;
  const DockPlace from = findDockPanel(app, panel);
  if (!from.found()) return;
  std::int64_t stackIndex = target.stack;
  std::int64_t position = target.position;
  if (!target.newStack && target.side == from.side && target.stack == from.stack &&
      position > from.position)
    --position;

  std::vector<DockStack>& fromSide = app.dockSides[static_cast<std::size_t>(from.side)];
  DockStack& source = fromSide[static_cast<std::size_t>(from.stack)];
  source.panels.erase(source.panels.begin() + from.position);
  if (!source.panels.empty()) {
    source.active = std::clamp<std::int64_t>(source.active, 0,
                                             static_cast<std::int64_t>(source.panels.size()) - 1);
  } else {
    fromSide.erase(fromSide.begin() + from.stack);
    // Erasing the emptied stack shifts the later ones: a target at stack 2 becomes 1 when stack 0
    // goes.
    if (target.side == from.side && stackIndex > from.stack) --stackIndex;
  }

  const std::int64_t side = std::clamp<std::int64_t>(target.side, 0, 1);
  std::vector<DockStack>& stacks = app.dockSides[static_cast<std::size_t>(side)];
  const auto count = static_cast<std::int64_t>(stacks.size());
  if (target.newStack || stacks.empty()) {
    double weight = 1.0;
    // A new stack takes the mean weight of those already there, such as 1.5 beside 1 and 2.
    if (target.newStack && !stacks.empty()) {
      weight = std::accumulate(stacks.begin(), stacks.end(), 0.0,
                               [](double sum, const DockStack& s) { return sum + s.weight; }) /
               static_cast<double>(count);
    }
    const std::int64_t at = target.newStack ? std::clamp<std::int64_t>(stackIndex, 0, count) : 0;
    stacks.insert(stacks.begin() + at, newStackOf(panel, weight));
  } else {
    DockStack& into =
        stacks[static_cast<std::size_t>(std::clamp<std::int64_t>(stackIndex, 0, count - 1))];
    const std::int64_t at =
        std::clamp<std::int64_t>(position, 0, static_cast<std::int64_t>(into.panels.size()));
    into.panels.insert(into.panels.begin() + at, panel);
    into.active = at;
  }
  sideOpenFlag(app, side) = true;
  app.panelBookkeeping.activeSide = side;
  normalizeDock(app);
  saveDockLayout(app);
}

// Hands the sections of a to b, in their order and after b's own, before a is dropped. Both must
// be named panels, so Help can be neither.
bool removePanel(AppState& app, std::int64_t a, std::int64_t b) {
  DockSectionState& dock = app.dock;
  if (a == b || !dock.panelNames.contains(a) || !dock.panelNames.contains(b)) return false;
  const auto sections = dock.panelSections.find(a);
  if (sections != dock.panelSections.end()) {
    // A copy, because moveSection erases each key from the very list being walked.
    const std::vector<std::string> moving = sections->second;
    for (const std::string& key : moving)
      moveSection(app, key, b, static_cast<std::int64_t>(dock.panelSections[b].size()));
  }
  const DockPlace place = findDockPanel(app, a);
  if (place.found()) {
    std::vector<std::int64_t>& panels =
        app.dockSides[static_cast<std::size_t>(place.side)][static_cast<std::size_t>(place.stack)]
            .panels;
    panels.erase(panels.begin() + place.position);
  }
  // The name has to go before normalizeDock runs, which would otherwise give the panel a new
  // place. That call also removes the stack if this was its only panel.
  dock.panelNames.erase(a);
  dock.panelSections.erase(a);
  if (dock.panelRename.active && dock.panelRename.panel == a) dock.panelRename = {};
  if (dock.lastShownPanel == a) dock.lastShownPanel = b;
  normalizeDock(app);
  showPanel(app, b);
  dock.layoutDirty = true;
  return true;
}

// index counts the list after key has been taken out: in x, y, z, moving x to 2 gives y, z, x. key
// must not view a string held in the section lists or hiddenSections, because those are erased
// before key is copied.
void moveSection(AppState& app, std::string_view key, std::int64_t panel, std::int64_t index) {
  DockSectionState& dock = app.dock;
  if (!dock.panelNames.contains(panel) || sectionDefaultPanel(key) < 0) return;
  if (const auto hidden = dock.hiddenSections.find(key); hidden != dock.hiddenSections.end())
    dock.hiddenSections.erase(hidden);
  takeSectionOffPanels(app, key);
  std::vector<std::string>& sections = dock.panelSections[panel];
  const std::int64_t at =
      std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(sections.size()));
  sections.insert(sections.begin() + at, std::string(key));
  dock.layoutDirty = true;
}

// Panel and index are recorded before the removal, while the list can still tell them; showSection
// uses them to put the section back.
bool hideSection(AppState& app, std::string_view key) {
  DockSectionState& dock = app.dock;
  const std::int64_t panel = findPanelOfSection(app, key);
  if (panel < 0) return false;
  const std::vector<std::string>& sections = dock.panelSections[panel];
  const auto at = std::find(sections.begin(), sections.end(), key) - sections.begin();
  dock.hiddenSections[std::string(key)] = {panel, at};
  takeSectionOffPanels(app, key);
  if (dock.sectionMenu.key == key) dock.sectionMenu.key.clear();
  dock.layoutDirty = true;
  return true;
}

// Puts the section at the top of the panel the caller names, whatever place was remembered for it.
// A section that is not hidden, or a key the registry lacks, is refused.
bool restoreSection(AppState& app, std::string_view key, std::int64_t panel) {
  if (!isPlacedNamedPanel(app, panel)) return false;
  const std::vector<std::string> hidden = hiddenSectionList(app);
  if (std::find(hidden.begin(), hidden.end(), key) == hidden.end()) return false;
  moveSection(app, key, panel, 0);
  sectionOpenRef(app, key, true) = true;
  return true;
}

// Returns the panel the section ends up on, or -1 if there is none for it. A hidden section goes
// to the panel it was hidden from, else its default panel, else the first placed one; the
// remembered index counts only for the first of these.
std::int64_t showSection(AppState& app, std::string_view key) {
  DockSectionState& dock = app.dock;
  // A key the registry does not list can stand on no panel; it is not reported as brought back.
  if (sectionDefaultPanel(key) < 0) return -1;
  std::int64_t panel = findPanelOfSection(app, key);
  if (panel < 0) {
    std::int64_t index = 0;
    if (const auto hidden = dock.hiddenSections.find(key); hidden != dock.hiddenSections.end()) {
      panel = hidden->second.panel;
      index = hidden->second.index;
    }
    if (!isPlacedNamedPanel(app, panel)) {
      panel = sectionDefaultPanel(key);
      index = 0;
    }
    if (!isPlacedNamedPanel(app, panel)) {
      panel = firstPlacedPanel(app);
      index = 0;
    }
    if (panel < 0) return -1;
    moveSection(app, key, panel, index);
    showStatus(app, std::string(sectionTitle(key)) + " was hidden: it is back on the " +
                        panelName(app, panel) + " tab");
  }
  sectionOpenRef(app, key, true) = true;
  // The lookup finds a place: panel either came from findPanelOfSection or firstPlacedPanel, or
  // passed a placement test above.
  bringForward(app, findDockPanel(app, panel));
  dock.revealSection = std::string(key);
  dock.layoutDirty = true;
  return panel;
}

void setPanelSectionsOpen(AppState& app, std::int64_t panel, bool open) {
  const auto sections = app.dock.panelSections.find(panel);
  if (sections != app.dock.panelSections.end()) {
    for (const std::string& key : sections->second) sectionOpenRef(app, key, open) = open;
  }
  app.dock.layoutDirty = true;
}

// Names need not be unique, since panels are told apart by id. Blank text is refused and leaves
// the old name.
bool setPanelName(AppState& app, std::int64_t panel, std::string_view text) {
  const auto entry = app.dock.panelNames.find(panel);
  if (entry == app.dock.panelNames.end()) return false;
  const std::string_view name = trimPanelName(text);
  if (name.empty()) return false;
  entry->second = std::string(name);
  app.dock.layoutDirty = true;
  return true;
}

// An active tab on a closed side does not count as shown.
bool panelShown(const AppState& app, std::int64_t panel) {
  const DockPlace place = findDockPanel(app, panel);
  if (!place.found()) return false;
  const DockStack& stack =
      app.dockSides[static_cast<std::size_t>(place.side)][static_cast<std::size_t>(place.stack)];
  const bool open = place.side == 0 ? app.settings.leftPanelOpen : app.settings.rightPanelOpen;
  return stack.active == place.position && open;
}

}  // namespace torlen
