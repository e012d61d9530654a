/*
 * Brings the chosen sections of a settings archive into the running program. applySettingsArchive
 * copies settings, machines, tools and materials into a Working record, merges section after
 * section there, and then moves the results into app, saving and reloading as it goes. For post
 * processors and clip art, Working keeps only a flag that makes the second half reload them. The
 * order matters: forms are merged after the tools because they need the new tool ids, and settings
 * are stored before machines and posts, which are selected by names found in them.
 */
#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "clipart/library/library.h"
#include "commands/files/files.h"
#include "document/material.h"
#include "machine/machineprofiles/machineprofiles.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "platform/platform.h"
#include "post/post.h"
#include "settingsfile/merge_lists.h"
#include "settingsfile/transfer_steps.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/dock/dock.h"
#include "state/settings/settings.h"
#include "state/stores/stores.h"
#include "state/stores/stores_steps.h"
#include "tools/tool.h"
#include "tools/tool_json.h"

namespace torlen {

namespace {

using nlohmann::ordered_json;

// Gives 0 for a missing value, a string or a fraction such as 1.5, so callers can compare counters
// without testing them first.
std::int64_t archiveInteger(const ordered_json* value) {
  if (!value || !value->is_number_integer()) return 0;
  // The JSON library can hold integers above INT64_MAX as unsigned; read as signed they would turn
  // negative.
  if (value->is_number_unsigned() && value->get<std::uint64_t>() > INT64_MAX) return 0;
  return value->get<std::int64_t>();
}

// The pointer leads into the object itself and is good only until that object changes: adding a
// key to an ordered_json can move its members.
const ordered_json* jsonMember(const ordered_json& object, const std::string& key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Every element of file's array appended unless an equal one is there.
ordered_json unionOf(const ordered_json* here, const ordered_json& file) {
  // This program's elements come first and keep their order: ["A","B"] with ["B","C"] gives
  // ["A","B","C"]. A value here that is not an array counts as empty.
  ordered_json list = here && here->is_array() ? *here : ordered_json::array();
  if (file.is_array())
    for (const ordered_json& element : file)
      if (std::find(list.begin(), list.end(), element) == list.end()) list.push_back(element);
  return list;
}

// The quote and invoice counters only ever go up: a number is never given twice.
ordered_json quotingOf(const ordered_json* here, const ordered_json& file) {
  ordered_json quoting = file;
  if (!quoting.is_object() || !here || !here->is_object()) return quoting;
  for (const char* key : {"nextNumber", "nextInvoice"}) {
    const std::int64_t mine = archiveInteger(jsonMember(*here, key));
    // With 120 here and 95 in the file, 120 stays. A counter the file lacks reads as 0, so the one
    // here is kept; the other members come from the file.
    if (mine > archiveInteger(jsonMember(quoting, key))) quoting[key] = mine;
  }
  return quoting;
}

// The section's values that belong to it go into the working settings; any other member of
// the file is ignored.
void applyValues(ordered_json& working, const SettingsSection& section, ImportMode mode,
                 ApplyKind kind) {
  const ordered_json& values = section.settings.get();
  const auto keys = sectionSettingKeys(section.kind);
  for (const auto& [key, value] : values.items()) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) continue;
    // A restore puts each value back as it was, lastForms and companyLogo included, with no
    // merging.
    if (kind == akRestore) {
      working[key] = value;
      continue;
    }
    // These two cannot be copied as they stand: forms hold tool ids of the archive, which
    // mergeLastForms translates, and the logo path is set by takeLogo.
    if (key == "lastForms" || key == "companyLogo") continue;
    if (key == "toolFolders" || key == "toolFoldersClosed") {
      working[key] = mode == imMerge ? unionOf(jsonMember(working, key), value) : value;
    } else if (key == "toolLibraryVersion") {
      const std::int64_t mine = archiveInteger(jsonMember(working, key));
      const std::int64_t theirs = archiveInteger(&value);
      // Merging keeps the higher version, so 3 here and 5 in the file give 5; otherwise the file's
      // number is taken, even when lower.
      working[key] = mode == imMerge ? std::max(mine, theirs) : theirs;
    } else if (key == "quoting") {
      // Goes through quotingOf in both modes, so replacing does not lower the counters either.
      working[key] = quotingOf(jsonMember(working, key), value);
    } else {
      working[key] = value;
    }
  }
}

bool isLogoExtension(const std::string& extension) {
  const std::string lower = asciiLower(extension);
  return lower == ".png" || lower == ".jpg" || lower == ".jpeg";
}

// Follows the section's "logo" name to the bytes in archive.files and stores them in the settings
// folder. When there is no name, no such entry or no accepted image extension, the logo setting is
// emptied.
void takeLogo(const AppState& app, ordered_json& working, const SettingsSection& section,
              const SettingsArchive& archive) {
  const ordered_json* logo = jsonMember(section.extra.get(), "logo");
  const std::string entry = logo && logo->is_string() ? logo->get<std::string>() : std::string();
  const auto bytes = archive.files.find(entry);
  const std::string name = lastPathPart(entry);
  // Only the last path part is searched, so a dot in a folder name is not taken for an extension:
  // "files/a.b/logo" has none.
  const std::size_t dot = name.find_last_of('.');
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  if (entry.empty() || bytes == archive.files.end() || !isLogoExtension(extension)) {
    working["companyLogo"] = "";
    return;
  }
  try {
    // Only the extension is taken from the archive; the folder and the rest of the name are fixed
    // here.
    const std::string destination =
        (std::filesystem::path(app.settingsDir) / ("company-logo" + extension)).string();
    // Written before the setting changes, so a failed write leaves the old path in place.
    writeFileAtomic(destination, bytes->second);
    working["companyLogo"] = destination;
  } catch (const std::exception&) {
    // The logo stays as it was.
  }
}

// An item of a list section is one record: anything but a JSON object is bad data, which ends
// the import before the program takes any of it.
const ordered_json& itemObject(const SettingsSection& section, std::size_t index) {
  const SettingsItem& item = section.items[index];
  // The message counts from 1, so index 0 is reported as item 1.
  if (!item.data || !item.data->get().is_object())
    throw SettingsFileError(std::string(sectionTitle(section.kind)) + " item " +
                            std::to_string(index + 1) + " is not a JSON object");
  return item.data->get();
}

std::string summaryOrNothing(const std::string& text) {
  return text.empty() ? std::string("nothing in the file") : text;
}

// What the import builds before anything in the program changes.
struct Working {
  ordered_json settings;
  std::vector<MachineProfile> machines;
  std::vector<ToolPtr> tools;
  std::vector<MaterialPtr> materials;
  // Collected by the merges and passed to rememberItemHash only in the second half, so an import
  // that fails while merging records none.
  std::vector<RememberedHash> hashes;
  // From a tool's id in the archive to its id in the merged list; filled by mergeToolSection and
  // read by mergeLastForms.
  std::map<std::int64_t, std::int64_t> toolIdMap;
  bool settingsChanged = false, layoutChanged = false, toolsChanged = false;
  bool machinesTaken = false, materialsTaken = false, postsTaken = false, clipsTaken = false;
};

std::string mergeMachineSection(Working& work, const SettingsSection& section,
                                const SettingsArchive& archive, ImportMode mode) {
  std::vector<MachineProfile> file;
  for (std::size_t n = 0; n < section.items.size(); ++n) {
    const SettingsItem& item = section.items[n];
    MachineProfile profile = machineFromJson(itemObject(section, n));
    // The item record, not its inline data, decides uid and time, so these are set after
    // machineFromJson.
    profile.uid = item.uid;
    profile.modified = item.modified;
    // Port names differ between operating systems: a "COM3" from Windows names nothing on Linux.
    if (archive.device.system != currentSystem()) profile.port.clear();
    file.push_back(std::move(profile));
  }
  const MergeCounts counts = mergeMachines(work.machines, file, mode, work.hashes);
  // The list is not left empty. This comes before ensureUids so that the added machine is covered
  // too.
  if (work.machines.empty()) work.machines.push_back(newMachineProfile("My machine"));
  ensureUids(work.machines, "machine", [](const MachineProfile& p) { return nameKey(p.name); });
  work.machinesTaken = true;
  return mergeSummary(counts);
}

std::string mergeToolSection(Working& work, const SettingsSection& section, ImportMode mode) {
  std::vector<ToolPtr> file;
  std::vector<std::int64_t> notedIds;
  for (std::size_t n = 0; n < section.items.size(); ++n) {
    const SettingsItem& item = section.items[n];
    ToolPtr tool = toolFromJson(itemObject(section, n));
    tool->uid = item.uid;
    tool->modified = item.modified;
    // Noted before merging and normalizing, because the archive's forms refer to this id.
    // notedIds[i] belongs to file[i].
    notedIds.push_back(tool->id);
    file.push_back(std::move(tool));
  }
  const MergeCounts counts = mergeTools(work.tools, file, mode, work.hashes);
  normalizeToolIds(work.tools);
  ensureUids(work.tools, "tool", [](const Tool& t) { return toolIdentity(t); });
  // Finds each archived tool in the merged list by uid: if the archive's tool 7 now has id 12,
  // toolIdMap[7] is 12. A tool that is not in the list gets no entry.
  for (std::size_t i = 0; i < file.size(); ++i)
    for (const ToolPtr& tool : work.tools)
      if (tool->uid == file[i]->uid) {
        if (tool->id > 0) work.toolIdMap[notedIds[i]] = tool->id;
        break;
      }
  work.toolsChanged = true;
  return mergeSummary(counts);
}

std::string mergeMaterialSection(Working& work, const SettingsSection& section, ImportMode mode) {
  std::vector<MaterialPtr> file;
  for (std::size_t n = 0; n < section.items.size(); ++n) {
    const SettingsItem& item = section.items[n];
    MaterialPtr material = materialFromJson(itemObject(section, n));
    material->uid = item.uid;
    material->modified = item.modified;
    file.push_back(std::move(material));
  }
  const MergeCounts counts = mergeMaterials(work.materials, file, mode, work.hashes);
  // As with the machines, an empty result is filled, here with the default materials, before uids
  // are given out.
  if (work.materials.empty()) work.materials = defaultMaterials();
  ensureUids(work.materials, "material", [](const Material& m) { return lowerNameKey(m.name); });
  work.materialsTaken = true;
  return mergeSummary(counts);
}

void mergeLastForms(Working& work, const SettingsArchive& archive, SettingsSectionSet sections,
                    ApplyKind kind) {
  // On a restore applyValues has already taken lastForms whole, ids included, so there is nothing
  // to translate.
  if (kind == akRestore || !(sections & sectionBit(sskTools))) return;
  const auto tools = archive.sections.find(sskTools);
  if (tools == archive.sections.end()) return;
  const ordered_json* forms = jsonMember(tools->second.settings.get(), "lastForms");
  if (!forms || !forms->is_object()) return;
  const ordered_json* mine = jsonMember(work.settings, "lastForms");
  // Starts from the forms here: those the file does not name stay, and those it does name are
  // replaced.
  ordered_json merged = mine && mine->is_object() ? *mine : ordered_json::object();
  for (const auto& [name, value] : forms->items()) {
    ordered_json copy = value;
    if (copy.is_object())
      for (const char* key : {"toolId", "clearanceToolId"}) {
        const std::int64_t id = archiveInteger(jsonMember(copy, key));
        if (id <= 0) continue;
        const auto mapped = work.toolIdMap.find(id);
        // Id 7 becomes 12 when the map says so, and 0 when the tool is not in the merged list, so
        // that a form does not point at a different tool that happens to have number 7.
        copy[key] = mapped == work.toolIdMap.end() ? 0 : mapped->second;
      }
    merged[name] = std::move(copy);
  }
  work.settings["lastForms"] = std::move(merged);
}

std::int64_t clampIndex(std::int64_t index, std::size_t size) {
  // Without this an empty list would give clamp an upper bound of -1, below its lower bound, which
  // is undefined. In a list of 4, index 9 becomes 3.
  if (size == 0) return 0;
  return std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(size) - 1);
}

}  // namespace

std::vector<std::string> applySettingsArchive(AppState& app, const SettingsArchive& archive,
                                              SettingsSectionSet sections, ImportMode mode,
                                              ApplyKind kind) {
  Working work;
  work.settings = settingsToJson(app.settings);
  work.machines = app.machines;
  work.tools = app.tools;
  work.materials = app.materials;
  std::vector<std::string> lines;
  // Sections are taken in the order of the enum, whatever order the archive lists them in; those
  // not chosen or not present add no line to the result.
  for (int k = 0; k < kSettingsSectionCount; ++k) {
    const auto sectionKind = static_cast<SettingsSectionKind>(k);
    if (!(sections & sectionBit(sectionKind))) continue;
    const auto found = archive.sections.find(sectionKind);
    if (found == archive.sections.end()) continue;
    const SettingsSection& section = found->second;
    std::string outcome;
    // Relies on the enum's order: kinds after sskTools carry items only, and any values in them
    // are passed over.
    const bool hasValues =
        k <= sskTools && section.settings.get().is_object() && !section.settings.get().empty();
    if (hasValues) {
      applyValues(work.settings, section, mode, kind);
      // Indexing a missing key creates a null member, which is then replaced by an object before a
      // time is put into it.
      if (!work.settings["sectionTimes"].is_object())
        work.settings["sectionTimes"] = ordered_json::object();
      const ordered_json* own = jsonMember(section.extra.get(), std::string("settingsTime"));
      // A restore brings back the time noted in "settingsTime" when the file has one; otherwise
      // the section's own time counts.
      work.settings["sectionTimes"][std::string(sectionId(sectionKind))] =
          kind == akRestore && own && own->is_number() ? own->get<double>() : section.modified;
      work.settingsChanged = true;
      if (sectionKind == sskLayout) work.layoutChanged = true;
      // Comes after applyValues, which leaves companyLogo alone on an import; a restore has
      // already set it there.
      if (sectionKind == sskSheets && kind == akImport)
        takeLogo(app, work.settings, section, archive);
    }
    switch (sectionKind) {
      case sskMachines:
        outcome = mergeMachineSection(work, section, archive, mode);
        break;
      case sskPosts:
        outcome = importPostFiles(app, section, mode);
        work.postsTaken = true;
        break;
      case sskTools:
        outcome = mergeToolSection(work, section, mode);
        break;
      case sskMaterials:
        outcome = mergeMaterialSection(work, section, mode);
        break;
      case sskClipart:
        outcome = importClipFiles(app, section, archive);
        work.clipsTaken = true;
        break;
      default:
        break;
    }
    // Values taken read "taken" when the section's items say nothing.
    if (outcome.empty() && hasValues) outcome = "taken";
    lines.push_back(std::string(sectionTitle(sectionKind)) + ": " + summaryOrNothing(outcome));
  }
  // Has to wait for the loop to end, as toolIdMap is filled by the tools section.
  mergeLastForms(work, archive, sections, kind);

  // Everything that can fail on the archive's data is done before the program takes any of it.
  Settings next = app.settings;
  // The tools alone are reason enough, since mergeLastForms may have written new forms into the
  // settings.
  if (work.settingsChanged || work.toolsChanged) {
    // Read into a copy, so an exception here leaves app.settings untouched.
    settingsFromJson(work.settings, next);
    // Light or dark stays as chosen in this program, whatever the archive says.
    next.darkTheme = app.settings.darkTheme;
    // An archive from a system with several windows may ask for them; here that is turned off
    // again.
    if (!supportsMultipleWindows()) {
      next.helpPlace = 1;
      next.ownWindows = false;
    }
  }

  for (const RememberedHash& hash : work.hashes) rememberItemHash(hash.word, hash.uid, hash.text);
  if (work.settingsChanged || work.toolsChanged) {
    app.settings = std::move(next);
    rememberSettingsHashes(app.settings);
    // Theme, console log and dock layout are set up from app.settings, so they follow the
    // assignment above.
    applyTheme(app, true);
    startConsoleLog(app);
    // Only when the layout section was taken; other imports leave the panels as the user has them.
    if (work.layoutChanged) loadDockLayout(app, app.settings.dockLayout);
    saveSettings(app);
  }
  if (kind == akImport && work.toolsChanged) {
    // The cached choices belong to the tool list from before the import, so they are emptied and
    // the cache is marked as not loaded.
    for (ToolChoice& choice : app.formCache.choices) choice = ToolChoice{};
    app.formCache.loaded = false;
  }
  if (work.machinesTaken) {
    app.machines = std::move(work.machines);
    // Merging can move machines, so the index is found again by name in the settings just stored.
    // Without a match the first machine is selected; with equal names the last one wins.
    std::int64_t selected = 0;
    for (std::size_t i = 0; i < app.machines.size(); ++i)
      if (app.machines[i].name == app.settings.lastMachine) selected = static_cast<std::int64_t>(i);
    app.machine.selectedMachine = selected;
    commitMachines(app);
  }
  if (work.toolsChanged) {
    app.tools = std::move(work.tools);
    // Saved before loadTools, so that loading finds the merged list.
    saveTools(app);
    loadTools(app);
    // The new list may be shorter than the old one, so both selections are brought back into
    // range.
    app.toolDbWindow.selected = clampIndex(app.toolDbWindow.selected, app.tools.size());
    app.toolpathForm.toolIdx = clampIndex(app.toolpathForm.toolIdx, app.tools.size());
  }
  if (work.materialsTaken) {
    app.materials = std::move(work.materials);
    saveMaterials(app);
  }
  if (work.postsTaken) {
    loadPostProcessors(app);
    // The reload can change the order, so the post is looked up by name; without a match postIndex
    // keeps its value.
    for (std::size_t i = 0; i < app.posts.size(); ++i)
      if (app.posts[i]->name == app.settings.lastPost) app.postIndex = static_cast<std::int64_t>(i);
  }
  if (work.clipsTaken) rescanLibraryNow(app);
  app.redrawRequest = true;
  return lines;
}

}  // namespace torlen
