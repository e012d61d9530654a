/*
 * Merges the machines, tools and materials of a settings file into the lists held here. One
 * template does the work for all three, and an adapter of plain functions supplies what differs
 * between them. Each list is reduced to keys, planMerge turns the keys into steps, and mergeList
 * carries those out on the real items. The caller's list is changed in place, texts for the items
 * brought in are added to hashes, and the counts of the actions are returned.
 */
#include "settingsfile/merge_lists.h"

#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "machine/machineprofiles/machineprofiles.h"
#include "state/app/app.h"
#include "state/stores/stores_steps.h"
#include "tools/tool.h"
#include "tools/tool_json.h"

namespace torlen {

namespace {

using nlohmann::ordered_json;

// What the list merge needs of one item kind.
template <class Item>
struct MergeAdapter {
  // Marks the item kind in each remembered hash.
  std::string_view word;
  std::string (*name)(const Item&);
  // The text planMerge compares to judge content; it may leave out what belongs to this computer.
  std::string (*fingerprint)(const Item&);
  // The text stored for an item after the merge, taken from the item as it stands in the merged
  // list.
  std::string (*remembered)(const Item&);
  // Carries local values over to an incoming item before it replaces the one here; null when there
  // are none.
  void (*onUpdate)(const Item& here, Item& incoming);
  // Builds an item with the content from here and the uid from the file.
  Item (*copyForSame)(const Item& here, const std::string& uid);
};

template <class Item>
auto& record(Item& item) {
  // Tools and materials are held by pointer, machines by value. The test whether item->uid
  // compiles picks the right form, and the reference returned avoids a copy.
  if constexpr (requires { item->uid; })
    return *item;
  else
    return item;
}
template <class Item>
const auto& record(const Item& item) {
  if constexpr (requires { item->uid; })
    return *item;
  else
    return item;
}

template <class Item>
MergeKey keyOf(const MergeAdapter<Item>& adapter, const Item& item) {
  const auto& r = record(item);
  return {r.uid, adapter.name(item), r.modified, adapter.fingerprint(item)};
}

// The list merge: here becomes the merged list; the texts to remember are added to hashes.
template <class Item>
MergeCounts mergeList(const MergeAdapter<Item>& adapter, std::vector<Item>& here,
                      const std::vector<Item>& file, ImportMode mode,
                      std::vector<RememberedHash>& hashes) {
  // The keys are in the same order as the lists, so the indexes in a step address both.
  std::vector<MergeKey> hereKeys, fileKeys;
  for (const Item& item : here) hereKeys.push_back(keyOf(adapter, item));
  for (const Item& item : file) fileKeys.push_back(keyOf(adapter, item));
  const std::vector<MergeStep> plan = planMerge(hereKeys, fileKeys, mode == imReplace);
  // Removals are just marked during the loop: erasing at once would shift the items that later
  // steps address by index.
  std::vector<bool> removed(here.size(), false);
  std::vector<Item> additions;
  std::set<std::string> brought;
  for (const MergeStep& step : plan) {
    // Both indexes are converted before the action is known. An add uses only i and a remove only
    // u, so the other must not be used in those cases.
    const auto u = static_cast<std::size_t>(step.hereIndex);
    const auto i = static_cast<std::size_t>(step.fileIndex);
    switch (step.action) {
      case mergeUpdate: {
        Item copy = file[i];
        // Has to run while here[u] still holds the old item.
        if (adapter.onUpdate) adapter.onUpdate(here[u], copy);
        here[u] = std::move(copy);
        brought.insert(record(file[i]).uid);
        break;
      }
      case mergeSame:
        // The content is already equal, so just the file's uid is taken over. The item is not
        // noted as brought in.
        here[u] = adapter.copyForSame(here[u], record(file[i]).uid);
        break;
      case mergeRemove:
        removed[u] = true;
        break;
      case mergeAdd:
        additions.push_back(file[i]);
        brought.insert(record(file[i]).uid);
        break;
      case mergeKeep:
        break;
    }
  }
  std::vector<Item> merged;
  for (std::size_t u = 0; u < here.size(); ++u)
    if (!removed[u]) merged.push_back(std::move(here[u]));
  for (Item& item : additions) merged.push_back(std::move(item));
  here = std::move(merged);
  // The texts are taken from the merged items and not from the file's, so they include the local
  // values that onUpdate put back.
  for (const Item& item : here)
    if (brought.contains(record(item).uid))
      hashes.push_back({std::string(adapter.word), record(item).uid, adapter.remembered(item)});
  return countMergeActions(plan);
}

std::string machineName(const MachineProfile& p) { return p.name; }
std::string machineText(const MachineProfile& p) { return machineFingerprint(p); }
// Clears the port on a copy, so two machines that differ in nothing but the port compare as equal.
std::string machineMatch(const MachineProfile& p) {
  MachineProfile copy = p;
  copy.port.clear();
  return machineFingerprint(copy);
}
void keepLocalPort(const MachineProfile& here, MachineProfile& incoming) { incoming.port = here.port; }
// Everything but the uid stays as it is here, including the port and the modified time.
MachineProfile sameMachine(const MachineProfile& here, const std::string& uid) {
  MachineProfile copy = here;
  copy.uid = uid;
  return copy;
}

std::string toolName(const ToolPtr& t) { return toolIdentity(*t); }
std::string toolText(const ToolPtr& t) { return toolFingerprint(*t); }
void keepLocalToolId(const ToolPtr& here, ToolPtr& incoming) { incoming->id = here->id; }
// The library's tool is shared with the program until the import is taken: the new uid goes on
// a copy.
ToolPtr sameTool(const ToolPtr& here, const std::string& uid) {
  ToolPtr copy = cloneTool(*here);
  // The id and time are set from the original, so they do not depend on what cloneTool gives the
  // copy.
  copy->id = here->id;
  copy->uid = uid;
  copy->modified = here->modified;
  return copy;
}

std::string materialName(const MaterialPtr& m) { return lowerNameKey(m->name); }
std::string materialText(const MaterialPtr& m) { return materialFingerprint(*m); }
MaterialPtr sameMaterial(const MaterialPtr& here, const std::string& uid) {
  // A new object is made, so other holders of the old pointer do not see the uid change.
  auto copy = std::make_shared<Material>(*here);
  copy->uid = uid;
  return copy;
}

}  // namespace

MergeCounts mergeMachines(std::vector<MachineProfile>& here,
                          const std::vector<MachineProfile>& file, ImportMode mode,
                          std::vector<RememberedHash>& hashes) {
  // The two text functions have the same type, so swapping them would compile. The one without the
  // port must come first, for comparing, and the one with it second, for remembering.
  const MergeAdapter<MachineProfile> adapter{"machine",     machineName,   machineMatch,
                                             machineText,   keepLocalPort, sameMachine};
  return mergeList(adapter, here, file, mode, hashes);
}

MergeCounts mergeTools(std::vector<ToolPtr>& here, const std::vector<ToolPtr>& file,
                       ImportMode mode, std::vector<RememberedHash>& hashes) {
  const MergeAdapter<ToolPtr> adapter{"tool", toolName, toolText, toolText, keepLocalToolId,
                                      sameTool};
  return mergeList(adapter, here, file, mode, hashes);
}

MergeCounts mergeMaterials(std::vector<MaterialPtr>& here, const std::vector<MaterialPtr>& file,
                           ImportMode mode, std::vector<RememberedHash>& hashes) {
  // A material has no value to carry over from here, hence the null, which mergeList tests before
  // calling.
  const MergeAdapter<MaterialPtr> adapter{"material",   materialName, materialText,
                                          materialText, nullptr,      sameMaterial};
  return mergeList(adapter, here, file, mode, hashes);
}

}  // namespace torlen
