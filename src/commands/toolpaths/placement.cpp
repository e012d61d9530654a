/*
 * Puts calculated toolpaths into the document's list, in place of the ones they renew or at its
 * end. storeCalculatedToolpaths decides which: a recalculation is tried first, then an edit, then
 * a plain append. replaceToolpaths swaps whole groups and appendNew adds at the end. Toolpaths of
 * one calculation are tied by the "calcGroup" key in their params, whose value is the id of the
 * first, so ids have to be settled before the key is written.
 */
#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "commands/calc/calc.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "document/document.h"
#include "state/app_state.h"
#include "toolpaths/toolpath.h"

namespace torlen {
namespace {

void refreshToolpaths(AppState& app) {
  app.doc->changed = true;
  app.command.toolpathDrawingsStale = true;
  app.command.toolpathGeometryStale = true;
  app.command.simulationStale = true;
}

// Sets an integer key of the toolpath's params, making them an object first.
void setParamsKey(Toolpath& toolpath, const char* key, std::int64_t value) {
  nlohmann::ordered_json params = toolpath.params.get();
  if (!params.is_object()) params = nlohmann::ordered_json::object();
  params[key] = value;
  toolpath.params.set(std::move(params));
}

// The first toolpath's id names the group, so it must be final by now. A single toolpath forms no
// group and gets no key.
void setCalcGroup(std::span<const ToolpathPtr> toolpaths) {
  if (toolpaths.size() < 2) return;
  const std::int64_t first = toolpaths.front()->id;
  for (const ToolpathPtr& t : toolpaths) setParamsKey(*t, "calcGroup", first);
}

// The new toolpath takes the old one's identity, look and place on the sheets.
void takeIdentity(Toolpath& to, const Toolpath& from) {
  // Name, params and moves stay the new toolpath's own.
  to.id = from.id;
  to.color = from.color;
  to.colorSet = from.colorSet;
  to.visible = from.visible;
  to.enabled = from.enabled;
  to.side = from.side;
  to.sheet = from.sheet;
}

// Copies the group keys that from holds (and to lacks, unless overwrite) into to.
void copyGroupKeys(Toolpath& to, const Toolpath& from, bool overwrite) {
  const nlohmann::ordered_json& source = from.params.get();
  if (!source.is_object()) return;
  // Without overwrite, a target whose params are no object is left alone; with it, the params are
  // made an object to hold the keys.
  if (!overwrite && !to.params.get().is_object()) return;
  for (const char* key : {"calcGroup", "editGroup"}) {
    const auto it = source.find(key);
    if (it == source.end()) continue;
    if (!overwrite && to.params.get().contains(key)) continue;
    nlohmann::ordered_json params = to.params.get();
    if (!params.is_object()) params = nlohmann::ordered_json::object();
    params[key] = *it;
    to.params.set(std::move(params));
  }
}

// Returns the list's size when no toolpath has the id, which callers must test before indexing.
std::size_t indexOfId(const Document& doc, std::int64_t id) {
  for (std::size_t i = 0; i < doc.toolpaths.size(); ++i)
    if (doc.toolpaths[i] && doc.toolpaths[i]->id == id) return i;
  return doc.toolpaths.size();
}

// "calcIndex" of the params when it is an integer in [0, count); -1 otherwise.
std::int64_t storedCalcIndex(const Toolpath& toolpath, std::size_t count) {
  const nlohmann::ordered_json& params = toolpath.params.get();
  if (!params.is_object()) return -1;
  const auto it = params.find("calcIndex");
  if (it == params.end() || !it->is_number_integer()) return -1;
  // Unsigned values are compared as such, because one above the signed range would turn negative
  // if read as signed. With a count of 3, 2 is accepted while 3 and -1 both give -1.
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    return value < count ? static_cast<std::int64_t>(value) : -1;
  }
  const auto value = it->get<std::int64_t>();
  return value >= 0 && static_cast<std::uint64_t>(value) < count ? value : -1;
}

// Adds the toolpaths at the end, on the active sheet and side. A firstId other than 0 is the id of
// an edited toolpath that has left the list: the first new one takes it over, and all of them get
// it as "editGroup".
void appendNew(AppState& app, std::span<const ToolpathPtr> toolpaths, std::int64_t firstId) {
  Document& doc = *app.doc;
  for (std::size_t i = 0; i < toolpaths.size(); ++i) {
    Toolpath& t = *toolpaths[i];
    t.id = i == 0 && firstId != 0 ? firstId : newObjectId(doc);
    // The colour follows from the list's length, so it is picked before the push: with four
    // toolpaths present, two new ones take palette entries 4 and 5, wrapped to the palette's size.
    t.color = nextToolpathColor(app);
    t.colorSet = false;
    t.side = doc.activeSide;
    t.sheet = doc.activeSheet;
    if (firstId != 0) setParamsKey(t, "editGroup", firstId);
    doc.toolpaths.push_back(toolpaths[i]);
  }
  refreshToolpaths(app);
  setCalcGroup(toolpaths);
}

}  // namespace

std::array<float, 3> nextToolpathColor(const AppState& app) {
  const std::size_t count = app.doc ? app.doc->toolpaths.size() : 0;
  return toolpathPalette[count % toolpathPalette.size()];
}

// The toolpaths of the same calculation as the one with the id, itself included, in list order;
// empty when the id is not in the document.
std::vector<ToolpathPtr> calcGroupMembers(const AppState& app, std::int64_t id) {
  std::vector<ToolpathPtr> out;
  if (!app.doc) return out;
  const std::size_t at = indexOfId(*app.doc, id);
  if (at == app.doc->toolpaths.size()) return out;
  const ToolpathPtr& found = app.doc->toolpaths[at];
  const std::int64_t group = calcGroupOf(*found);
  for (const ToolpathPtr& t : app.doc->toolpaths)
    if (t && (t == found || calcGroupOf(*t) == group)) out.push_back(t);
  return out;
}

// Pairs new toolpaths with old ones, lets each paired one take over id and colour, and puts the
// new ones together where the first old one stood. The document must be open.
void replaceToolpaths(AppState& app, std::span<const ToolpathPtr> oldToolpaths,
                      std::span<const ToolpathPtr> newToolpaths, std::int64_t sheet,
                      std::int64_t side, bool keepVisibility) {
  Document& doc = *app.doc;
  // Plain pointers into the old toolpaths, which the caller's span has to keep alive until the
  // end.
  std::vector<const Toolpath*> partner(newToolpaths.size(), nullptr);
  std::vector<bool> paired(oldToolpaths.size(), false);
  // Names are matched first, and an old toolpath is used once, so equal names pair off in order.
  for (std::size_t m = 0; m < newToolpaths.size(); ++m) {
    for (std::size_t o = 0; o < oldToolpaths.size(); ++o) {
      if (!paired[o] && oldToolpaths[o]->name == newToolpaths[m]->name) {
        paired[o] = true;
        partner[m] = oldToolpaths[o].get();
        break;
      }
    }
  }
  // What is left pairs by position: with old A, B, C and new A, X, A keeps A, X takes over from B,
  // and C stays unpaired.
  for (std::size_t m = 0; m < newToolpaths.size(); ++m) {
    if (partner[m]) continue;
    for (std::size_t o = 0; o < oldToolpaths.size(); ++o) {
      if (!paired[o]) {
        paired[o] = true;
        partner[m] = oldToolpaths[o].get();
        break;
      }
    }
  }

  const auto isOld = [&](const ToolpathPtr& t) {
    return std::find(oldToolpaths.begin(), oldToolpaths.end(), t) != oldToolpaths.end();
  };
  std::vector<ToolpathPtr> list;
  std::size_t insertAt = std::string::npos;
  for (const ToolpathPtr& t : doc.toolpaths) {
    if (isOld(t)) {
      // The place is counted in the list without the old toolpaths, so it still fits after they
      // are gone: from P A Q B with A and B old, the list becomes P Q with the place at 1.
      if (insertAt == std::string::npos) insertAt = list.size();
      continue;
    }
    list.push_back(t);
  }
  // None of the old toolpaths is in the document, so the new ones go to the end.
  if (insertAt == std::string::npos) insertAt = list.size();

  // Taken once, as the document's list does not grow until the end; new toolpaths without a
  // partner share this colour.
  const std::array<float, 3> unpairedColor = nextToolpathColor(app);
  for (std::size_t m = 0; m < newToolpaths.size(); ++m) {
    Toolpath& t = *newToolpaths[m];
    t.side = side;
    t.sheet = sheet;
    if (const Toolpath* p = partner[m]) {
      t.id = p->id;
      t.color = p->color;
      t.colorSet = p->colorSet;
      if (keepVisibility) {
        t.visible = p->visible;
        t.enabled = p->enabled;
      }
    } else {
      t.id = newObjectId(doc);
      t.color = unpairedColor;
      t.colorSet = false;
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(insertAt + m), newToolpaths[m]);
  }

  // An old toolpath without a successor leaves its id in replacedToolpathIds, so a recalculation
  // of it that finishes later is dropped. If it was selected, the selection moves to the first new
  // toolpath.
  for (std::size_t o = 0; o < oldToolpaths.size(); ++o) {
    if (paired[o]) continue;
    const std::int64_t id = oldToolpaths[o]->id;
    app.command.replacedToolpathIds.push_back(id);
    if (app.command.selectedToolpathId == id && !newToolpaths.empty())
      app.command.selectedToolpathId = newToolpaths.front()->id;
  }
  if (!newToolpaths.empty()) {
    const std::int64_t first = newToolpaths.front()->id;
    for (const ToolpathPtr& t : newToolpaths) {
      setParamsKey(*t, "editGroup", first);
      if (newToolpaths.size() > 1) setParamsKey(*t, "calcGroup", first);
    }
  }
  doc.toolpaths = std::move(list);
  refreshToolpaths(app);
}

// An id of 0 means that the calculation was no recalculation or no edit. Returns false when
// nothing was stored.
bool storeCalculatedToolpaths(AppState& app, std::int64_t recalculatedId, std::int64_t editedId,
                              std::span<const ToolpathPtr> toolpaths) {
  if (!app.doc || toolpaths.empty()) return false;
  Document& doc = *app.doc;
  const std::size_t n = toolpaths.size();
  if (recalculatedId != 0) {
    const std::vector<ToolpathPtr> group = calcGroupMembers(app, recalculatedId);
    // The recalculated toolpath is no longer in the document. A result for one that was replaced
    // is dropped; otherwise the steps below go on with it.
    if (group.empty()) {
      const auto& gone = app.command.replacedToolpathIds;
      if (std::find(gone.begin(), gone.end(), recalculatedId) != gone.end()) return false;
    } else if (group.size() != n) {
      replaceToolpaths(app, group, toolpaths, group.front()->sheet, group.front()->side, true);
      return true;
    }
  }
  // With an unchanged count above one, only the toolpath asked for is exchanged; the other results
  // are left out and their counterparts in the list stay as they are.
  if (recalculatedId != 0 && n > 1) {
    const std::size_t at = indexOfId(doc, recalculatedId);
    if (at < doc.toolpaths.size()) {
      const ToolpathPtr old = doc.toolpaths[at];
      ToolpathPtr partner;
      const std::int64_t index = storedCalcIndex(*old, n);
      if (index >= 0) {
        partner = toolpaths[static_cast<std::size_t>(index)];
      } else {
        // Without a usable index the name decides; the loop does not stop, so the last match wins.
        for (const ToolpathPtr& t : toolpaths)
          if (t->name == old->name) partner = t;
      }
      if (partner) {
        takeIdentity(*partner, *old);
        copyGroupKeys(*partner, *old, true);
        doc.toolpaths[at] = partner;
        refreshToolpaths(app);
        return true;
      }
    }
  }
  // Reached with a single result, or with several of which none matched the old toolpath.
  if (recalculatedId != 0) {
    const std::size_t at = indexOfId(doc, recalculatedId);
    if (at < doc.toolpaths.size()) {
      // This copy of the pointer keeps the old toolpath alive after its slot is overwritten, since
      // its side and sheet are still read below.
      const ToolpathPtr old = doc.toolpaths[at];
      Toolpath& first = *toolpaths.front();
      takeIdentity(first, *old);
      copyGroupKeys(first, *old, false);
      doc.toolpaths[at] = toolpaths.front();
      if (n == 1) {
        refreshToolpaths(app);
        return true;
      }
      for (std::size_t i = 1; i < n; ++i) {
        Toolpath& t = *toolpaths[i];
        t.side = old->side;
        t.sheet = old->sheet;
        t.id = newObjectId(doc);
        t.color = nextToolpathColor(app);
        t.colorSet = false;
        // The further results follow directly behind the first, in the order they were calculated.
        doc.toolpaths.insert(doc.toolpaths.begin() + static_cast<std::ptrdiff_t>(at + i),
                             toolpaths[i]);
      }
      refreshToolpaths(app);
      setCalcGroup(toolpaths);
      return true;
    }
  }
  if (editedId == 0) {
    appendNew(app, toolpaths, 0);
    return true;
  }
  const std::vector<ToolpathPtr> group = calcGroupMembers(app, editedId);
  if (group.empty()) {
    // The edited toolpath has left the list, so the results are appended and the first keeps its
    // id.
    appendNew(app, toolpaths, editedId);
    return true;
  }
  // An edited group moves to the active sheet and side, and the new toolpaths keep their own
  // visible and enabled flags.
  replaceToolpaths(app, group, toolpaths, doc.activeSheet, doc.activeSide, false);
  setCalcGroup(toolpaths);
  return true;
}

}  // namespace torlen
