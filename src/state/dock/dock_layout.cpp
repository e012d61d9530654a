/*
 * Keeps the dock's arrangement consistent and turns it into JSON text and back. Loading starts
 * from the default layout, overwrites it with what the text holds, passes an accepted layout
 * through normalizeDock and returns to the defaults if the text is refused. Saving goes from
 * AppState to the settings and writes only when the text differs. Two parts of the state have to
 * agree: dockSides says where a panel stands, DockSectionState which panels and sections exist,
 * and a section counts as placed only if its panel is in both.
 */
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "base/errors.h"
#include "base/json_fields.h"
#include "base/json_parse.h"
#include "base/utf8.h"
#include "state/app_state.h"
#include "state/dock/dock.h"
#include "state/dock/dock_steps.h"
#include "ui/core/core.h"

namespace torlen {
namespace {

using Json = nlohmann::ordered_json;

// The widest side the stored form keeps, in pixels.
constexpr double kMaxStoredWidth = 10000;

// The two orders hold the same six keys and differ only in compprops, which goes from second place
// to fifth. migrateModelingOrder indexes both with one counter, so they must stay equally long.
constexpr std::array<std::string_view, 6> kEarlierModelingOrder = {
    "components", "compprops", "modeltools", "comptransform", "comporganise", "modelpos"};
constexpr std::array<std::string_view, 6> kModelingOrder = {
    "components", "modeltools", "comptransform", "comporganise", "compprops", "modelpos"};

bool isNamedPanel(const AppState& app, std::int64_t panel) {
  return app.dock.panelNames.contains(panel);
}

// A stored width: 0 (the default width) unless a finite number, then within 0..kMaxStoredWidth.
double storedWidth(const Json& root, std::string_view key) {
  const double width = jsonReal(root, key, 0);
  return std::isfinite(width) ? std::clamp(width, 0.0, kMaxStoredWidth) : 0.0;
}

// Reads the current form's tabs, hidden entries, open flags, widths and open sides.
void readDockObject(AppState& app, const Json& root, const Json& tabs) {
  DockSectionState& dock = app.dock;
  // Tabs are replaced, not merged: a default panel absent from the text is gone afterwards. A key
  // enters taken at its first use, so it ends up on one panel or among the hidden ones, not both.
  dock.panelNames.clear();
  dock.panelSections.clear();
  std::set<std::string, std::less<>> taken;
  for (const Json& tab : tabs) {
    if (!tab.is_object()) continue;
    const std::int64_t id = jsonInt(tab, "id", -1);
    const std::string name(trimPanelName(jsonString(tab, "name")));
    // The upper bound keeps stored ids off kHelpPanelId. Of two tabs with the same id, the first
    // wins.
    if (id < 0 || id > kMaxNamedPanelId || name.empty() || dock.panelNames.contains(id)) continue;
    dock.panelNames[id] = name;
    std::vector<std::string>& sections = dock.panelSections[id];
    // A stored id of kMaxNamedPanelId leaves no next id in range; addPanel then searches.
    dock.nextPanelId = std::max(dock.nextPanelId, std::min(id + 1, kMaxNamedPanelId));
    const auto list = tab.find("sections");
    if (list == tab.end() || !list->is_array()) continue;
    for (const Json& entry : *list) {
      std::string key = entry.is_string() ? entry.get<std::string>() : std::string();
      if (sectionDefaultPanel(key) < 0 || taken.contains(key)) continue;
      taken.insert(key);
      sections.push_back(std::move(key));
    }
  }
  // The throw reaches loadDockLayout, which resets the half-filled state. Past this line
  // panelNames has a first entry for fallback to use.
  if (dock.panelNames.empty()) throw ValueError("No tabs");

  if (jsonInt(root, "order", 0) < 2 && dock.panelSections.contains(kModelingPanelId))
    migrateModelingOrder(dock.panelSections[kModelingPanelId]);
  const std::int64_t fallback = dock.panelNames.begin()->first;

  const auto hidden = root.find("hidden");
  if (hidden != root.end() && hidden->is_object()) {
    for (const auto& [key, place] : hidden->items()) {
      if (sectionDefaultPanel(key) < 0 || taken.contains(key) || !place.is_object()) continue;
      taken.insert(key);
      dock.hiddenSections[key] = {jsonInt(place, "tab", -1),
                                  std::max<std::int64_t>(jsonInt(place, "index", 0), 0)};
    }
  }
  // Runs after the tabs and hidden entries so that it sees each key they claim. A registry section
  // the text leaves out lands on its default panel or, if that is gone, on the lowest id: with
  // only tabs 2 and 9 stored, a section of panel 5 goes to panel 2.
  for (const SectionInfo& info : sectionRegistry()) {
    if (taken.contains(info.key)) continue;
    const std::int64_t panel = isNamedPanel(app, info.defaultPanel) ? info.defaultPanel : fallback;
    dock.panelSections[panel].emplace_back(info.key);
  }

  const auto open = root.find("open");
  if (open != root.end() && open->is_object()) {
    for (const auto& [key, value] : open->items()) {
      if (sectionDefaultPanel(key) < 0) continue;
      sectionOpenRef(app, key, true) = value.is_boolean() ? value.get<bool>() : true;
    }
  }
  // Without this marker the widths keep the 0 that resetDockLayout gave them.
  if (jsonInt(root, "widths", 0) == 2) {
    dock.leftWidth = storedWidth(root, "leftWidth");
    dock.rightWidth = storedWidth(root, "rightWidth");
  }
  app.settings.leftPanelOpen = jsonBool(root, "leftOpen", true);
  app.settings.rightPanelOpen = jsonBool(root, "rightOpen", true);
}

// One side of the stored form; ids already kept elsewhere are skipped.
std::vector<DockStack> readDockSide(const AppState& app, const Json& side,
                                    std::set<std::int64_t>& kept) {
  if (!side.is_array()) throw ValueError("Invalid side");
  std::vector<DockStack> stacks;
  for (const Json& node : side) {
    DockStack stack;
    // Neither value is checked here: normalizeDock clamps active to the panels that remain and
    // replaces a weight that is not finite and positive.
    stack.active = jsonInt(node, "active", 0);
    stack.weight = jsonReal(node, "weight", 1.0);
    const auto panels = node.is_object() ? node.find("panels") : node.end();
    if (!node.is_object() || panels == node.end() || !panels->is_array()) continue;
    for (const Json& entry : *panels) {
      const std::int64_t id = jsonIntValue(entry, -1);
      if (!isNamedPanel(app, id) && id != kHelpPanelId) continue;
      // kept is shared by both sides, so a panel listed twice stays where it is met first, left
      // before right.
      if (kept.insert(id).second) stack.panels.push_back(id);
    }
    if (!stack.panels.empty()) stacks.push_back(std::move(stack));
  }
  return stacks;
}

// Accepts two forms: a bare array of two sides, which keeps the panels and sections of the
// preceding reset, and a version 2 object with its own tabs. A ValueError can leave app partly
// changed, which loadDockLayout undoes.
bool applyDockLayout(AppState& app, std::string_view text) {
  const Json root = parseJson(text);
  const Json* sides = root.is_array() ? &root : nullptr;
  if (root.is_object()) {
    const auto found = root.find("sides");
    if (found != root.end()) sides = &*found;
  }
  if (!sides || !sides->is_array() || sides->size() != 2) return false;
  if (root.is_object()) {
    if (jsonInt(root, "version", 0) != 2) return false;
    const auto tabs = root.find("tabs");
    if (tabs == root.end() || !tabs->is_array() || tabs->empty()) return false;
    // Tabs come before sides because readDockSide drops ids that panelNames does not hold, Help
    // excepted.
    readDockObject(app, root, *tabs);
  }
  std::set<std::int64_t> kept;
  DockSides read;
  for (std::size_t side = 0; side < 2; ++side) read[side] = readDockSide(app, (*sides)[side], kept);
  app.dockSides = std::move(read);
  normalizeDock(app);
  app.dock.layoutDirty = false;
  return true;
}

}  // namespace

std::string_view trimPanelName(std::string_view text) { return trimAsciiSpace(text); }

// Rewrites only the slots the six keys occupy, so other sections between them stay put:
// components, compprops, layers, modeltools... becomes components, modeltools, layers,
// comptransform... A list that lacks one of the six, or holds them in another order, is left
// alone.
void migrateModelingOrder(std::vector<std::string>& sections) {
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (std::find(kModelingOrder.begin(), kModelingOrder.end(), sections[i]) !=
        kModelingOrder.end())
      positions.push_back(i);
  }
  if (positions.size() != kModelingOrder.size()) return;
  for (std::size_t k = 0; k < positions.size(); ++k) {
    if (sections[positions[k]] != kEarlierModelingOrder[k]) return;
  }
  for (std::size_t k = 0; k < positions.size(); ++k)
    sections[positions[k]] = std::string(kModelingOrder[k]);
}

// Puts back the built-in panels, four on each side. Menus, renames and drags are cleared too,
// since they may refer to panels or sections the reset takes away.
void resetDockLayout(AppState& app) {
  if (app.ui) resetScrollStates(*app.ui);
  app.dockSides = {};
  app.dockSides[0].push_back({{0, 1, 2, 3}, 0, 1.0});
  app.dockSides[1].push_back({{4, 5, 6, 7}, 0, 1.0});
  DockSectionState& dock = app.dock;
  dock.panelNames.clear();
  dock.panelSections.clear();
  dock.sectionOpen.clear();
  const auto names = defaultPanelNames();
  for (std::size_t id = 0; id < names.size(); ++id) {
    dock.panelNames[static_cast<std::int64_t>(id)] = std::string(names[id]);
    dock.panelSections[static_cast<std::int64_t>(id)] = {};
  }
  for (const SectionInfo& info : sectionRegistry())
    dock.panelSections[info.defaultPanel].emplace_back(info.key);
  dock.nextPanelId = kFirstUserPanelId;
  dock.leftWidth = 0;
  dock.rightWidth = 0;
  dock.hiddenSections.clear();
  dock.revealSection.clear();
  dock.dockMenu = {};
  dock.panelRename = {};
  dock.sectionMenu = {};
  dock.sectionDrag = {};
  dock.panelDrag = {};
  app.settings.leftPanelOpen = true;
  app.settings.rightPanelOpen = true;
  dock.lastShownPanel = -1;
  dock.lastShownFeature = fkNone;
  dock.layoutDirty = true;
}

// Restores the rules the rest of the dock relies on: no empty stack, active within its stack, a
// positive finite weight and a place for each named panel. Empty stacks go first, as the clamp's
// upper bound would be -1 for them.
void normalizeDock(AppState& app) {
  for (std::vector<DockStack>& side : app.dockSides) {
    std::erase_if(side, [](const DockStack& stack) { return stack.panels.empty(); });
    for (DockStack& stack : side) {
      const auto last = static_cast<std::int64_t>(stack.panels.size()) - 1;
      stack.active = std::clamp<std::int64_t>(stack.active, 0, last);
      // Splitter drags can leave any number here, NaN included.
      if (!(std::isfinite(stack.weight) && stack.weight > 0)) stack.weight = 1.0;
    }
  }
  // A named panel without a place joins the last stack of its home side: 6 goes right, 2 and 9 go
  // left. Help is not in panelNames, so it can stay closed.
  for (const auto& [id, name] : app.dock.panelNames) {
    if (findDockPanel(app, id).found()) continue;
    std::vector<DockStack>& side = app.dockSides[id >= 4 && id <= 7 ? 1 : 0];
    if (side.empty()) side.push_back({});
    side.back().panels.push_back(id);
  }
}

// Returns indices into dockSides, which go stale once a stack or panel is inserted or erased. The
// default DockPlace stands for not found.
DockPlace findDockPanel(const AppState& app, std::int64_t panel) {
  for (std::size_t side = 0; side < 2; ++side) {
    const std::vector<DockStack>& stacks = app.dockSides[side];
    for (std::size_t stack = 0; stack < stacks.size(); ++stack) {
      const std::vector<std::int64_t>& panels = stacks[stack].panels;
      const auto at = std::find(panels.begin(), panels.end(), panel);
      if (at != panels.end())
        return {static_cast<std::int64_t>(side), static_cast<std::int64_t>(stack),
                at - panels.begin()};
    }
  }
  return {};
}

// Passes over a panel that lists the key but has no name or no place, so -1 covers more than the
// sections recorded in hiddenSections.
std::int64_t findPanelOfSection(const AppState& app, std::string_view key) {
  for (const auto& [id, sections] : app.dock.panelSections) {
    if (std::find(sections.begin(), sections.end(), key) == sections.end()) continue;
    if (isNamedPanel(app, id) && findDockPanel(app, id).found()) return id;
  }
  return -1;
}

std::int64_t firstPlacedPanel(const AppState& app) {
  for (const std::vector<DockStack>& side : app.dockSides) {
    for (const DockStack& stack : side) {
      for (std::int64_t id : stack.panels) {
        if (isNamedPanel(app, id)) return id;
      }
    }
  }
  return -1;
}

std::string panelName(const AppState& app, std::int64_t panel) {
  if (panel == kHelpPanelId) return "Help";
  const auto found = app.dock.panelNames.find(panel);
  return found == app.dock.panelNames.end() ? "Tab" : found->second;
}

// Derived from what stands on placed panels, not read from hiddenSections, so a section missing
// without a record is listed too. The result follows registry order.
std::vector<std::string> hiddenSectionList(const AppState& app) {
  std::set<std::string_view> placed;
  for (const auto& [id, sections] : app.dock.panelSections) {
    if (!isNamedPanel(app, id) || !findDockPanel(app, id).found()) continue;
    placed.insert(sections.begin(), sections.end());
  }
  std::vector<std::string> out;
  for (const SectionInfo& info : sectionRegistry()) {
    if (!placed.contains(info.key)) out.emplace_back(info.key);
  }
  return out;
}

// ordered_json keeps members in the order they are added, which helps an unchanged layout give the
// same text for saveDockLayout to compare. Tabs are collected by walking the sides, so a panel
// without a place is not written.
std::string dockLayoutJson(const AppState& app) {
  const DockSectionState& dock = app.dock;
  Json root = Json::object();
  // The object's members live in a vector whose growth copies them (a member's key is const),
  // the sides and tabs with them: room for all eleven first.
  root.get_ref<Json::object_t&>().reserve(11);
  root["version"] = 2;
  Json sides = Json::array();
  Json tabs = Json::array();
  for (const std::vector<DockStack>& side : app.dockSides) {
    Json stacks = Json::array();
    for (const DockStack& stack : side) {
      Json node = Json::object();
      node["panels"] = stack.panels;
      node["active"] = stack.active;
      node["weight"] = stack.weight;
      stacks.push_back(std::move(node));
      for (std::int64_t id : stack.panels) {
        // Help keeps its place in the sides but gets no tab entry; readDockSide admits its id
        // without one.
        if (id == kHelpPanelId) continue;
        Json tab = Json::object();
        tab["id"] = id;
        tab["name"] = panelName(app, id);
        const auto sections = dock.panelSections.find(id);
        tab["sections"] =
            sections == dock.panelSections.end() ? Json::array() : Json(sections->second);
        tabs.push_back(std::move(tab));
      }
    }
    sides.push_back(std::move(stacks));
  }
  root["sides"] = std::move(sides);
  root["tabs"] = std::move(tabs);
  Json open = Json::object();
  for (const auto& [key, flag] : dock.sectionOpen) open[key] = flag;
  root["open"] = std::move(open);
  Json hidden = Json::object();
  for (const auto& [key, place] : dock.hiddenSections) {
    if (findPanelOfSection(app, key) >= 0) continue;
    Json node = Json::object();
    node["tab"] = place.panel;
    node["index"] = place.index;
    hidden[key] = std::move(node);
  }
  root["hidden"] = std::move(hidden);
  root["leftOpen"] = app.settings.leftPanelOpen;
  root["rightOpen"] = app.settings.rightPanelOpen;
  root["leftWidth"] = dock.leftWidth;
  root["rightWidth"] = dock.rightWidth;
  // Markers for readDockObject: it ignores the widths without this 2 and may reorder the Modeling
  // sections when order is below 2.
  root["widths"] = 2;
  root["order"] = 2;
  return root.dump();
}

void saveDockLayout(AppState& app) {
  std::string text = dockLayoutJson(app);
  // A layout shown again each frame costs no write.
  if (text == app.settings.dockLayout) return;
  app.settings.dockLayout = std::move(text);
  saveSettings(app);
}

// Returns true only if the text was applied; after false the default layout stands, for empty text
// as well. The second reset clears what a failed read has already put into app.
bool loadDockLayout(AppState& app, std::string_view text) {
  resetDockLayout(app);
  if (text.empty()) return false;
  try {
    if (applyDockLayout(app, text)) return true;
  } catch (const ValueError&) {}
  resetDockLayout(app);
  return false;
}

}  // namespace torlen
