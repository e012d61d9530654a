/*
 * Loads the tool library from its JSON file, brings a library of an earlier version up to date and
 * writes it back. loadTools reads the file, falls back to the built-in tools, repairs the ids,
 * remembers a fingerprint of each tool it read and then upgrades. The upgrade comes last because
 * it numbers new tools after the existing ids and may save. saveTools hands each tool's
 * fingerprint and modified time to stampItem, then writes the tool under its uid.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "base/errors.h"
#include "base/json_parse.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/settings/settings_steps.h"
#include "state/stores/stores.h"
#include "state/stores/stores_steps.h"
#include "tools/tool_json.h"
#include "tools/tool_profile.h"
#include "tools/toolfile/toolfile.h"

namespace torlen {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kToolKind = "tool";
constexpr std::string_view kToolsFile = "tools.json";
constexpr std::int64_t kToolLibraryVersion = 5;

bool libraryHasKind(const std::vector<ToolPtr>& tools, ToolKind kind) {
  return std::any_of(tools.begin(), tools.end(), [&](const ToolPtr& t) { return t->kind == kind; });
}

// Appends each tool with the id that follows the library's at that moment.
void appendWithFreshIds(std::vector<ToolPtr>& tools, std::vector<ToolPtr> added) {
  // One sequence, built before the first push, serves the whole batch: with library ids 3 and 7,
  // two added tools get 8 and 9.
  ToolIdSequence ids(tools);
  for (ToolPtr& tool : added) {
    tool->id = ids.next();
    tools.push_back(std::move(tool));
  }
}

void setToolLibraryVersion(AppState& app, std::int64_t version) {
  app.settings.toolLibraryVersion = version;
  saveSettings(app);
}

// Version 4: library tools without a shank or an overall length take the built-in tool's of the
// same name, kind and diameter, and its flute length when theirs is newTool's 3 x diameter.
void copyBuiltinShanks(std::vector<ToolPtr>& tools) {
  const std::vector<ToolPtr> builtins = builtinTools();
  for (const ToolPtr& tool : tools) {
    // Both sizes must be zero for the copy: a tool with just one of them set, or with a form
    // profile, keeps what it has.
    if (tool->shankDiameter != 0 || tool->overallLength != 0 || hasFormProfile(*tool)) continue;
    for (const ToolPtr& builtin : builtins) {
      // The negated comparison also rejects a diameter that is not a number, which would slip past
      // a plain "greater than" test.
      if (builtin->name != tool->name || builtin->kind != tool->kind ||
          !(std::abs(builtin->diameter - tool->diameter) < 1e-9))
        continue;
      tool->shankDiameter = builtin->shankDiameter;
      tool->overallLength = builtin->overallLength;
      // A 6 mm tool with a flute length of 18 takes the built-in length; one with 20 was set on
      // purpose or imported and keeps it.
      if (std::abs(tool->fluteLength - 3 * tool->diameter) <= 1e-6)
        tool->fluteLength = builtin->fluteLength;
    }
  }
}

// The fingerprint from the compact text of the tool's JSON: toolToJson writes the id first, as an
// integer, so the text loses its first member; the erase is the general way.
std::string fingerprintOfToolText(std::string_view compact) {
  constexpr std::string_view kIdStart = "{\"id\":";
  const std::size_t comma = compact.find(',');
  // The short way needs digits all the way from the id's start to the first comma:
  // {"id":12,"name":"A"} becomes {"name":"A"}. A text holding nothing but an id has no comma and
  // goes through the parser.
  if (compact.starts_with(kIdStart) && comma != std::string_view::npos &&
      compact.find_first_not_of("-0123456789", kIdStart.size()) == comma)
    return "{" + std::string(compact.substr(comma + 1));
  Json element = parseJson(compact);
  element.erase("id");
  return compactJsonText(element);
}

}  // namespace

// The index counts from 0, but the message counts from 1. A uid or modified time that is missing
// or of the wrong type is no error: it becomes the empty text or 0. A ValueError thrown here ends
// the reading loop in loadTools.
ToolPtr toolFromStore(const Json& element, std::size_t index) {
  if (!element.is_object())
    throw ValueError("entry " + std::to_string(index + 1) + " of the list is not a JSON object");
  ToolPtr tool = toolFromJson(element);
  const auto uid = element.find("uid");
  tool->uid = uid != element.end() && uid->is_string() ? uid->get<std::string>() : std::string();
  const auto modified = element.find("modified");
  tool->modified =
      modified != element.end() && modified->is_number() ? modified->get<double>() : 0.0;
  return tool;
}

// Counterpart of toolFromStore: the same two keys are set on top of the tool's own JSON.
Json toolToStore(const Tool& tool) {
  Json element = toolToJson(tool);
  element["uid"] = tool.uid;
  element["modified"] = tool.modified;
  return element;
}

// The id takes no part, so renumbering a tool leaves its fingerprint as it was.
std::string toolFingerprint(const Tool& tool) { return fingerprintOfToolText(toolJsonText(tool)); }

// Ids of zero or less count as no id and are skipped. Tools with 0, 4 and 9 give a largest id of
// 9, so the first call of next returns 10.
ToolIdSequence::ToolIdSequence(const std::vector<ToolPtr>& tools) {
  for (const ToolPtr& tool : tools) {
    if (tool->id <= 0) continue;
    held_.insert(tool->id);
    largest_ = std::max(largest_, tool->id);
  }
}

// Each id given out is also recorded as held, so repeated calls differ even before the tools reach
// the library.
std::int64_t ToolIdSequence::next() {
  if (largest_ < std::numeric_limits<std::int64_t>::max()) {
    held_.insert(++largest_);
    return largest_;
  }
  // No larger id exists: the smallest positive one that no tool holds.
  while (held_.contains(free_)) ++free_;
  // free_ stays on the id just given, so the next search goes on from there and not from the
  // start.
  held_.insert(free_);
  return free_;
}

// For a single tool. Called twice without adding a tool in between it gives the same id twice; a
// batch needs one ToolIdSequence kept across its tools.
std::int64_t freshToolId(const std::vector<ToolPtr>& tools) { return ToolIdSequence(tools).next(); }

// The first pass clears ids that are not positive or already taken, so the first holder of an id
// keeps it. Only then is the sequence built, from the ids that remain. Ids 5, 5, -1, 2 become 5,
// 0, 0, 2 and then 5, 6, 7, 2.
void normalizeToolIds(std::vector<ToolPtr>& tools) {
  std::unordered_set<std::int64_t> taken;
  for (const ToolPtr& tool : tools)
    if (tool->id <= 0 || !taken.insert(tool->id).second) tool->id = 0;
  ToolIdSequence ids(tools);
  for (const ToolPtr& tool : tools)
    if (tool->id == 0) tool->id = ids.next();
}

// The uids come first because each hash is remembered under its tool's uid.
void rememberToolHashes(std::vector<ToolPtr>& tools) {
  ensureUids(tools, kToolKind, toolIdentity);
  for (const ToolPtr& tool : tools) rememberItemHash(kToolKind, tool->uid, toolFingerprint(*tool));
}

// The whole pass shares one time. saveTools does the same work tool by tool, to reuse the JSON
// text it has to write anyway.
void stampToolChanges(std::vector<ToolPtr>& tools, double now) {
  ensureUids(tools, kToolKind, toolIdentity);
  for (const ToolPtr& tool : tools)
    stampItem(kToolKind, tool->uid, toolFingerprint(*tool), tool->modified, now);
}

// v holds the version on entry while the setting moves on, so an old library runs through the
// missing steps in order: from version 2 it gets the form tools, the shanks and then the thread
// mills. Each step calls saveTools before it records its version, and steps that add tools first
// check that the library has none of that sort.
void upgradeToolLibrary(AppState& app) {
  std::vector<ToolPtr>& tools = app.tools;
  const std::int64_t v = app.settings.toolLibraryVersion;
  if (v < 2) {
    if (!libraryHasKind(tools, tkLaser)) {
      std::vector<ToolPtr> lasers;
      for (ToolPtr& tool : builtinTools())
        if (tool->kind == tkLaser) lasers.push_back(std::move(tool));
      appendWithFreshIds(tools, std::move(lasers));
      saveTools(app);
    }
    setToolLibraryVersion(app, 2);
  }
  if (v < 3) {
    if (std::none_of(tools.begin(), tools.end(),
                     [](const ToolPtr& t) { return hasFormProfile(*t); })) {
      appendWithFreshIds(tools, builtinFormTools());
      saveTools(app);
    }
    setToolLibraryVersion(app, 3);
  }
  if (v < 4) {
    copyBuiltinShanks(tools);
    saveTools(app);
    setToolLibraryVersion(app, 4);
  }
  // Reads the setting afresh, since the steps above may have raised it; a library that came in
  // above version 4 stops here.
  if (app.settings.toolLibraryVersion > 4) return;
  if (v <= 4) {
    if (!libraryHasKind(tools, tkThreadMill)) {
      appendWithFreshIds(tools, builtinThreadMills());
      saveTools(app);
    }
    setToolLibraryVersion(app, kToolLibraryVersion);
  }
}

void loadTools(AppState& app) {
  app.tools.clear();
  if (!app.settingsDir.empty()) {
    const fs::path path = fs::path(app.settingsDir) / kToolsFile;
    Json elements;
    StoreFileRead read = readStoreFile(path, elements);
    // The text as read is kept for writeStoreFile, which receives it at the next save.
    app.storeFiles.toolsWritten = std::move(read.text);
    if (read.exists && read.failure.empty()) {
      try {
        for (std::size_t i = 0; i < elements.size(); ++i)
          app.tools.push_back(toolFromStore(elements[i], i));
      } catch (const ValueError& e) {
        read.failure = e.what();  // the tools before the entry stay
      }
    }
    // toolsSaveOff is passed along here; while it is set, saveTools writes nothing.
    if (!read.failure.empty())
      setAsideStoreFile(app, path, "Tool Database", read.failure, app.storeFiles.toolsSaveOff);
  }
  // Only what was read from the file is remembered: the built-in set made here is new, and
  // takes its time at its first save like any tool made in this run.
  const bool builtIn = app.tools.empty();
  // Reached without a settings folder, but also when the file's list is empty or its first entry
  // fails.
  if (builtIn) app.tools = builtinTools();
  normalizeToolIds(app.tools);
  if (builtIn)
    ensureUids(app.tools, kToolKind, toolIdentity);
  else
    rememberToolHashes(app.tools);
  // The hashes above were taken from the tools as read, before the upgrade changes any of them.
  upgradeToolLibrary(app);
}

void saveTools(AppState& app) {
  if (app.storeFiles.toolsSaveOff || app.settingsDir.empty()) return;
  // stampToolChanges and toolToStore from one compact text of each tool.
  const double now = storeEpochSeconds();
  ensureUids(app.tools, kToolKind, toolIdentity);
  StoreFileText text;
  const std::vector<std::int64_t>& unconfirmed = app.storeFiles.unconfirmedToolIds;
  for (const ToolPtr& tool : app.tools) {
    // Tools adopted from a project stay out of the file until keepProjectTools clears this list.
    if (std::find(unconfirmed.begin(), unconfirmed.end(), tool->id) != unconfirmed.end()) continue;
    std::string compact = toolJsonText(*tool);
    // The stamp comes before the store keys, because those carry tool->modified into the text.
    stampItem(kToolKind, tool->uid, fingerprintOfToolText(compact), tool->modified, now);
    text.add(withStoreKeys(std::move(compact), tool->uid, tool->modified));
  }
  writeStoreFile(app, kToolsFile, "the tool library", text.finish(), app.storeFiles.toolsWritten);
}

std::int64_t nextToolId(const AppState& app) { return freshToolId(app.tools); }

// An index out of range, such as -1 or 5 among three tools, gives the first tool. An empty library
// gives a new tool that is not in the list. Otherwise the pointer is the library's own, so a
// change made through it changes the library.
ToolPtr toolAt(const AppState& app, std::int64_t index) {
  if (app.tools.empty()) return newTool("End Mill 6mm", tkEndMill, 6.0);
  if (index >= 0 && index < static_cast<std::int64_t>(app.tools.size())) return app.tools[index];
  return app.tools.front();
}

}  // namespace torlen
