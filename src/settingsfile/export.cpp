/*
 * Collects the program's live settings, lists, post files and clipart into an archive, and saves
 * it where the user chose. finishExport reads the ticked sections from the shared transfer state
 * and calls exportSettingsTo, which collects, packs and writes, and hands any failure back as text
 * for the message. collectSettings also serves the backup made before an import, with a flag that
 * keeps values tied to this installation. Further helpers name the device and the suggested file,
 * and fill the count texts shown beside the sections.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/date_text.h"
#include "base/file_io.h"
#include "base/sha256.h"
#include "base/utf8.h"
#include "base/version.h"
#include "clipart/library/library.h"
#include "commands/files/files.h"
#include "document/material.h"
#include "machine/machinejob/machinejob.h"
#include "machine/machineprofiles/machineprofiles.h"
#include "platform/identity/identity.h"
#include "settingsfile/transfer.h"
#include "settingsfile/transfer_steps.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/settings/settings.h"
#include "state/stores/stores.h"
#include "state/stores/stores_steps.h"
#include "tools/tool.h"
#include "tools/tool_json.h"

namespace torlen {

namespace {

using nlohmann::ordered_json;

// An unset variable gives an empty text; building a string from the null pointer would be
// undefined.
std::string envText(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// lstat looks at the link itself, so a symbolic link to a folder does not count as a folder.
bool isDirectoryNoFollow(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Gives 0 when the times are not an object, the section has no entry or the entry is not a number.
double sectionTime(const Settings& settings, SettingsSectionKind kind) {
  const ordered_json& times = settings.sectionTimes.get();
  if (!times.is_object()) return 0;
  const auto it = times.find(std::string(sectionId(kind)));
  return it != times.end() && it->is_number() ? it->get<double>() : 0.0;
}

// A list's entry in the file: the record's id, name and time beside its values.
template <typename Record>
SettingsItem listRecordItem(const Record& record, ordered_json data) {
  SettingsItem item;
  item.uid = record.uid;
  item.name = record.name;
  item.modified = record.modified;
  item.data = JsonValue(std::move(data));
  return item;
}

SettingsItem machineItem(const MachineProfile& profile) {
  ordered_json data = machineToJson(profile);
  // The id and time travel beside the data in the item, so they are not repeated inside it.
  data.erase("uid");
  data.erase("modified");
  return listRecordItem(profile, std::move(data));
}

}  // namespace

// Changes A to Z whatever the locale. Bytes of multi-byte UTF-8 characters lie outside that range
// and pass unchanged.
std::string asciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

double nowSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Accepts both kinds of slash, so a path from another system works too: "C:\cam\mill.pp" gives
// "mill.pp". A path that ends in a slash gives an empty text.
std::string lastPathPart(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Keeps the first 16 hex digits of a SHA-256 hash, 64 bits, so the archive carries a stable id
// without the machine id itself.
std::string deviceId() {
  return sha256Hex(std::string("torlen-settings-device|") + machineId()).substr(0, 16);
}

// The first source with a name wins: the environment, then /etc/hostname, then the system call.
// The last resort is a fixed text that suggestedExportName compares against, so the two must stay
// the same.
std::string deviceName() {
  for (const char* name : {"COMPUTERNAME", "HOSTNAME"}) {
    const std::string value = envText(name);
    if (!value.empty()) return value;
  }
  try {
    const std::string file = std::string(trimAsciiSpace(readWholeTextFile("/etc/hostname")));
    if (!file.empty()) return file;
  } catch (const std::exception&) {
    // No file: the next way.
  }
  char host[256] = {};
  // One byte less than the zeroed buffer is offered, so a name cut to fit still ends in a zero.
  if (::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0')
    return std::string(trimAsciiSpace(host));
  return "this computer";
}

// Lists the posts directly in the folder, without entering subfolders. Symbolic links are skipped,
// the ending may be in either case, and a folder that cannot be opened gives an empty list.
// Sorting makes the result independent of the directory's order.
std::vector<std::string> ownPostFiles(const AppState& app) {
  std::vector<std::string> paths;
  const std::string folder = postsFolder(app);
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "/" + name;
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      if (asciiLower(path).ends_with(".pp")) paths.push_back(path);
    }
    ::closedir(dir);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Seconds since 1970 with the nanoseconds as a fraction: 20 s and 500000000 ns give 20.5. A file
// that cannot be examined gives 0.
double fileModifiedTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

std::string clipartFolder(const AppState& app) { return userClipartDir(app); }

// Walks the clipart tree with a stack of folders still to read and returns sorted paths relative
// to its root, such as "birds/owl.svg". Links are neither followed nor listed, so the walk cannot
// run in a circle. Files whose names begin with a dot are left out, but folders named that way are
// entered.
std::vector<std::string> ownClipFiles(const AppState& app) {
  std::vector<std::string> paths;
  const std::string root = clipartFolder(app);
  if (!isDirectoryNoFollow(root)) return paths;
  // The empty text stands for the root itself, so paths directly below it get no leading slash.
  std::vector<std::string> stack{""};
  while (!stack.empty()) {
    // A copy is needed, since pop_back destroys the element.
    const std::string folder = stack.back();
    stack.pop_back();
    DIR* dir = ::opendir((folder.empty() ? root : root + "/" + folder).c_str());
    if (!dir) break;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string relative = folder.empty() ? name : folder + "/" + name;
      struct stat st {};
      if (::lstat((root + "/" + relative).c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode))
        stack.push_back(relative);
      else if (S_ISREG(st.st_mode) && !name.starts_with("."))
        paths.push_back(relative);
    }
    ::closedir(dir);
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

SettingsArchive collectSettings(AppState& app, SettingsSectionSet sections) {
  return collectSettings(app, sections, false);
}

SettingsArchive collectSettings(AppState& app, SettingsSectionSet sections, bool backup) {
  // Comes before anything is read: the section times and values taken below are those left by this
  // save.
  saveSettings(app);
  // As the save does for the sections, the lists' times are brought up to date: an item
  // changed since its last save carries this moment, not the time of its older content.
  const double now = nowSeconds();
  if (sections & sectionBit(sskMachines)) stampMachineChanges(app.machines);
  if (sections & sectionBit(sskTools)) stampToolChanges(app.tools, now);
  if (sections & sectionBit(sskMaterials)) stampMaterialChanges(app.materials, now);
  SettingsArchive archive;
  archive.appVersion = kTorlenVersion;
  archive.createdAt = nowSeconds();
  archive.device = {deviceId(), deviceName(), currentSystem(), screenKind(currentSystem())};
  // One snapshot supplies the values of all the sections, each of which picks its own part.
  const ordered_json settingsJson = settingsToJson(app.settings);
  for (int k = 0; k < kSettingsSectionCount; ++k) {
    const auto kind = static_cast<SettingsSectionKind>(k);
    if (!(sections & sectionBit(kind))) continue;
    SettingsSection section = newSettingsSection(kind);
    ordered_json values = sectionSettings(kind, settingsJson);
    section.modified = sectionTime(app.settings, kind);
    // A backup is for this installation: it keeps every value as it stands.
    if (kind == sskPreferences && !backup && !app.settings.simResolutionChosen)
      values.erase("simResolution");
    // The logo setting is a path, which means nothing on another device, so an export carries the
    // image itself and names it under "logo". A backup keeps the path.
    if (kind == sskSheets && !backup) {
      values.erase("companyLogo");
      const std::string& logo = app.settings.companyLogo;
      struct stat st {};
      if (!logo.empty() && ::stat(logo.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        try {
          const std::string name = lastPathPart(logo);
          // Just the extension of the local name is kept, in lower case: "Our Logo.PNG" becomes
          // "files/sheets/logo.png". A dot in first place marks a hidden file, not an extension.
          const std::size_t dot = name.find_last_of('.');
          const std::string entry =
              "files/sheets/logo" +
              (dot == std::string::npos || dot == 0 ? std::string() : asciiLower(name.substr(dot)));
          // The right side of an assignment is evaluated first, so a failed read throws before the
          // map gains an entry. The section names the logo after that, and so never points to an
          // absent payload.
          archive.files[entry] = readWholeFile(logo);
          ordered_json extra = ordered_json::object();
          extra["logo"] = entry;
          section.extra = JsonValue(std::move(extra));
        } catch (const std::exception&) {
          // The section goes without its logo.
        }
      }
    }
    section.settings = JsonValue(std::move(values));
    // The file's section time is the latest of the values' and the items': a backup keeps the
    // values' own, which its undo puts back.
    if (backup && k <= sskTools) {
      ordered_json extra =
          section.extra.get().is_object() ? section.extra.get() : ordered_json::object();
      // The writer replaces a section's time with the latest of its items' times. With values from
      // 100 and a tool from 250 the file says 250, and this key still says 100.
      extra["settingsTime"] = section.modified;
      section.extra = JsonValue(std::move(extra));
    }
    if (kind == sskMachines)
      for (const MachineProfile& profile : app.machines)
        section.items.push_back(machineItem(profile));
    if (kind == sskTools)
      for (const ToolPtr& tool : app.tools)
        section.items.push_back(listRecordItem(*tool, toolToJson(*tool)));
    if (kind == sskMaterials)
      for (const MaterialPtr& material : app.materials)
        section.items.push_back(listRecordItem(*material, materialToJson(*material)));
    if (kind == sskPosts)
      for (const std::string& path : ownPostFiles(app)) {
        try {
          const std::string name = lastPathPart(path);
          SettingsItem item;
          // The name is lowered first, so "Mill.pp" and "mill.pp" ask for the same uid.
          item.uid = itemUid("post", asciiLower(name));
          item.name = name;
          item.modified = fileModifiedTime(path);
          // A post's text travels inside the section's JSON. The item's file name stays empty, so
          // the post adds nothing to the section's byte count.
          item.data = JsonValue(ordered_json{{"file", name}, {"text", readWholeTextFile(path)}});
          section.items.push_back(std::move(item));
        } catch (const std::exception&) {
          // A file that cannot be read is left out.
        }
      }
    if (kind == sskClipart) {
      const std::string root = clipartFolder(app);
      for (const std::string& relative : ownClipFiles(app)) {
        try {
          // The "files/" prefix is required: settingsFileEntries leaves out payloads under other
          // names.
          const std::string entry = "files/clipart/" + relative;
          archive.files[entry] = readWholeFile(root + "/" + relative);
          SettingsItem item;
          item.uid = itemUid("clip", asciiLower(relative));
          item.name = relative;
          item.modified = fileModifiedTime(root + "/" + relative);
          item.data = JsonValue(ordered_json{{"path", relative}});
          // The same key as in archive.files, by which namedBytes finds the size of the clip.
          item.file = entry;
          section.items.push_back(std::move(item));
        } catch (const std::exception&) {
          // A file that cannot be read is left out.
        }
      }
    }
    // A requested section is stored even when it has no items.
    archive.sections[kind] = std::move(section);
  }
  return archive;
}

// An empty text means success. The bytes are complete before the path is touched, so a failure
// while collecting leaves an existing file as it was.
std::string exportSettingsTo(AppState& app, const std::string& path, SettingsSectionSet sections) {
  try {
    const Bytes bytes = writeSettingsFile(collectSettings(app, sections));
    writeFileAtomic(path, bytes);
    return "";
  } catch (const std::exception& error) {
    return error.what();
  }
}

// Each tick's index is the number of its section kind, so the array must follow the order of the
// kinds.
SettingsSectionSet tickedSections(const std::array<bool, kSettingsSectionCount>& ticks) {
  SettingsSectionSet set = 0;
  for (int k = 0; k < kSettingsSectionCount; ++k)
    if (ticks[static_cast<std::size_t>(k)]) set |= sectionBit(static_cast<SettingsSectionKind>(k));
  return set;
}

void finishExport(AppState& app, const std::string& path) {
  SettingsTransferState& state = settingsTransfer();
  const std::string failure = exportSettingsTo(app, path, tickedSections(state.exportInclude));
  // A failure leaves by its own way, without the scroll request and the status text of a
  // successful save.
  if (!failure.empty()) {
    state.message = "Could not save the settings: " + failure;
    state.messageIcon = icWarning;
    return;
  }
  const std::string name = lastPathPart(path);
  state.message = "Saved " + name + ". Open it with Import on your other devices.";
  state.messageIcon = icCheck;
  state.scrollFrames = 3;
  showStatus(app, "Settings exported to " + name);
}

// The singular is for exactly 1; zero takes the plural, as in "0 tools".
std::string countText(std::int64_t n, std::string_view singular, std::string_view plural) {
  return std::to_string(n) + " " + std::string(n == 1 ? singular : plural);
}

std::string byteSizeText(std::int64_t n) {
  // Megabytes start at 1048576, shown with one decimal: 1572864 gives "1.5 MB". Kilobytes below
  // are whole and rounded down, so 2047 gives "1 KB" and 1048575 gives "1023 KB".
  if (n > 1048575) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(n) / 1048576.0);
    return text;
  }
  if (n >= 1024) return std::to_string(n / 1024) + " KB";
  return std::to_string(n) + " bytes";
}

// Reads the posts folder and the whole clipart tree again on each call, so it belongs after a
// change and not in a drawing loop.
void refreshSectionCounts(AppState& app) {
  SettingsTransferState& state = settingsTransfer();
  // Clearing them all leaves the sections without a count below with an empty text.
  for (std::string& text : state.countTexts) text.clear();
  auto counted = [](std::int64_t n, std::string_view one, std::string_view many) {
    return " (" + countText(n, one, many) + ")";
  };
  state.countTexts[sskMachines] =
      counted(static_cast<std::int64_t>(app.machines.size()), "machine", "machines");
  state.countTexts[sskPosts] =
      counted(static_cast<std::int64_t>(ownPostFiles(app).size()), "of your own", "of your own");
  state.countTexts[sskTools] =
      counted(static_cast<std::int64_t>(app.tools.size()), "tool", "tools");
  state.countTexts[sskMaterials] =
      counted(static_cast<std::int64_t>(app.materials.size()), "material", "materials");
  const std::vector<std::string> clips = ownClipFiles(app);
  std::int64_t bytes = 0;
  const std::string root = clipartFolder(app);
  for (const std::string& relative : clips) {
    struct stat st {};
    // A clip that has vanished since the listing still counts as a file but adds no bytes.
    if (::stat((root + "/" + relative).c_str(), &st) == 0) bytes += st.st_size;
  }
  std::string clipText = " (" + countText(static_cast<std::int64_t>(clips.size()), "file", "files");
  // The size is left out when it is zero. Three clips of 4096 bytes each give " (3 files, 12 KB)".
  if (bytes >= 1) clipText += ", " + byteSizeText(bytes);
  state.countTexts[sskClipart] = clipText + ")";
}

std::string suggestedExportName() {
  const std::string name = deviceName();
  const std::string part = name == "this computer" ? std::string() : name + " ";
  // The extension is added after safeJobName has run, so its cleaning cannot alter it.
  return safeJobName("Torlen settings " + part + formatIsoDate(dateTimeNow())) + ".torlensettings";
}

}  // namespace torlen
