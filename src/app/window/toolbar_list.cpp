/*
 * Works out which commands the toolbar lists and in what order, from a stored order and a set of
 * hidden ids, and edits those two lists. effectiveToolbarInto cleans the stored order and then
 * puts back each known command that is neither listed nor hidden, so a command stays away only if
 * its id is in the hidden list. The editing functions keep to that rule by changing both lists
 * together. All state belongs to the caller; the tables here are constant.
 */
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/window/main_window.h"

namespace torlen {

namespace {

// The size is written out: an entry too many fails to compile, while one too few leaves an entry
// with an empty id.
constexpr std::array<ToolbarCommandName, 31> kToolbarRegistry = {{
    {"new", "New job"},
    {"open", "Open"},
    {"save", "Save"},
    {"undo", "Undo"},
    {"redo", "Redo"},
    {"cut", "Cut"},
    {"copy", "Copy"},
    {"paste", "Paste"},
    {"delete", "Delete"},
    {"select", "Select"},
    {"multiselect", "Add to selection"},
    {"nodeedit", "Node edit"},
    {"zoomin", "Zoom in"},
    {"zoomout", "Zoom out"},
    {"zoomfit", "Zoom extents"},
    {"grid", "Grid"},
    {"snap", "Snap to grid"},
    {"rulers", "Rulers"},
    {"view2d", "2D view"},
    {"view3d", "3D view"},
    {"top", "Top view"},
    {"iso", "Isometric"},
    {"front", "Front view"},
    {"side", "Side view"},
    {"preview", "Preview toolpaths"},
    {"savetp", "Save toolpaths"},
    {"notes", "Project notes"},
    {"quote", "Job quote"},
    {"sheets", "Setup and tool sheets"},
    {"tooldb", "Tool Database"},
    {"machine", "Machine view"},
}};

// Holds every registry id once, with "|" for separators. effectiveToolbarInto depends on that to
// place missing commands.
constexpr std::array<std::string_view, 40> kDefaultToolbar = {
    "new",     "open",    "save",   "|",     "undo",   "redo",        "|",        "cut",
    "copy",    "paste",   "delete", "|",     "select", "multiselect", "nodeedit", "|",
    "grid",    "snap",    "rulers", "|",     "view2d", "view3d",      "|",        "zoomin",
    "zoomout", "zoomfit", "|",      "top",   "iso",    "front",       "side",     "|",
    "preview", "savetp",  "notes",  "quote", "sheets", "tooldb",      "|",        "machine"};

bool listHolds(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

bool isHidden(std::span<const std::string> hidden, std::string_view id) {
  return std::find(hidden.begin(), hidden.end(), id) != hidden.end();
}

}  // namespace

std::span<const ToolbarCommandName> toolbarRegistry() { return kToolbarRegistry; }

std::span<const std::string_view> defaultToolbarOrder() { return kDefaultToolbar; }

// An unknown id comes back as its own label, so that result views the caller's string and lives no
// longer than it.
std::string_view toolbarLabel(std::string_view id) {
  for (const ToolbarCommandName& entry : kToolbarRegistry)
    if (entry.id == id) return entry.label;
  return id;
}

bool isToolbarCommand(std::string_view id) {
  return std::any_of(kToolbarRegistry.begin(), kToolbarRegistry.end(),
                     [id](const ToolbarCommandName& entry) { return entry.id == id; });
}

// The list is cleared before order and hidden are read, so neither may view the list's own
// strings.
void effectiveToolbarInto(std::span<const std::string> order, std::span<const std::string> hidden,
                          std::vector<std::string>& list) {
  list.clear();
  // Separators pass through even when repeated. A command is dropped when it is unknown, hidden or
  // already listed, so the first of two duplicates wins.
  const auto keep = [&](std::string_view id) {
    if (id == "|")
      list.emplace_back(id);
    else if (isToolbarCommand(id) && !isHidden(hidden, id) && !listHolds(list, id))
      list.emplace_back(id);
  };
  // An empty order means the default one, not an empty toolbar.
  if (order.empty())
    for (std::string_view id : kDefaultToolbar) keep(id);
  else
    for (const std::string& id : order) keep(id);
  for (const ToolbarCommandName& entry : kToolbarRegistry) {
    if (listHolds(list, entry.id) || isHidden(hidden, entry.id)) continue;
    // Before the first command after it in the default order that the list holds.
    auto at = list.end();
    // Must find the id: otherwise self would be the end and self + 1 would lie past it. Separators
    // are skipped as anchors because they are not unique. With a stored order of "new", "save",
    // the missing "open" finds "save" and goes before it, while "undo" finds no later command and
    // goes to the end.
    const auto self = std::find(kDefaultToolbar.begin(), kDefaultToolbar.end(), entry.id);
    for (auto next = self + 1; next < kDefaultToolbar.end() && at == list.end(); ++next)
      if (*next != "|") at = std::find(list.begin(), list.end(), *next);
    list.emplace(at, entry.id);
  }
}

std::vector<std::string> effectiveToolbar(std::span<const std::string> order,
                                          std::span<const std::string> hidden) {
  std::vector<std::string> list;
  effectiveToolbarInto(order, hidden, list);
  return list;
}

void hideToolbarItem(std::vector<std::string>& list, std::vector<std::string>& hidden,
                     std::int64_t i) {
  if (i < 0 || i >= static_cast<std::int64_t>(list.size())) return;
  // Copied, not referenced, because the erase below moves or destroys the string in the list.
  const std::string id = list[static_cast<std::size_t>(i)];
  list.erase(list.begin() + i);
  // Without this entry effectiveToolbarInto would put the command back. A separator is never put
  // back, so erasing it is enough.
  if (id != "|" && !listHolds(hidden, id)) hidden.push_back(id);
}

// The target is a gap counted before the item is taken out, from 0 to n. The gaps on either side
// of the item leave it where it is. Moving from 0 to 3 in a, b, c, d first leaves b, c, d, then
// lowers the target to 2 and gives b, c, a, d.
void moveToolbarItem(std::vector<std::string>& list, std::int64_t from, std::int64_t to) {
  const auto n = static_cast<std::int64_t>(list.size());
  if (from < 0 || from >= n) return;
  to = std::clamp<std::int64_t>(to, 0, n);
  if (to == from || to == from + 1) return;
  std::string item = std::move(list[static_cast<std::size_t>(from)]);
  list.erase(list.begin() + from);
  if (to > from) --to;
  list.insert(list.begin() + to, std::move(item));
}

void insertToolbarSeparator(std::vector<std::string>& list, std::int64_t at) {
  at = std::clamp<std::int64_t>(at, 0, static_cast<std::int64_t>(list.size()));
  list.insert(list.begin() + at, "|");
}

// The id must not view a string in hidden, since that string is erased before the id is read
// again. The command goes to the end of the list, not to its default place.
void showToolbarItem(std::vector<std::string>& list, std::vector<std::string>& hidden,
                     std::string_view id) {
  std::erase_if(hidden, [id](const std::string& h) { return h == id; });
  if (isToolbarCommand(id) && !listHolds(list, id)) list.emplace_back(id);
}

}  // namespace torlen
