/*
 * Turns a settings archive held in memory into the bytes of a zip file. writeSettingsFile asks
 * settingsFileEntries for the list of entries and a matching list of compression levels, then
 * packs both with zipBytes. The entries run in a fixed order: the type marker, the manifest, one
 * JSON file per section, then the payload files. The JSON helpers use an ordered type, so the
 * order in which keys are assigned is their order in the file. Nothing here touches the disk or
 * changes the archive.
 */
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/date_text.h"
#include "settingsfile/settingsfile_steps.h"

namespace torlen {

namespace {

using Json = nlohmann::ordered_json;

// Bytes from a text, for the fixed entries.
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Indents by two spaces. The library's dump throws on text that is not valid UTF-8, so a bad name
// or value stops the whole write, and it writes a NaN number as null.
Bytes jsonEntry(const Json& json) { return bytesOf(json.dump(2)); }

// Seconds since 1970 of 0000-01-01T00:00:00Z and of 9999-12-31T23:59:59Z.
constexpr double kFirstWritableSecond = -62167219200.0;
constexpr double kLastWritableSecond = 253402300799.0;

// The latest of the section's time and its items' times; times that are not numbers pass.
double latestTime(const SettingsSection& section) {
  // A section time that is NaN gives way to the first item time that is a number. With NaN here
  // and items at 100, NaN and 250 the result is 250; if no time is a number, NaN is returned.
  double latest = section.modified;
  for (const SettingsItem& item : section.items)
    if (!std::isnan(item.modified) && (std::isnan(latest) || item.modified > latest))
      latest = item.modified;
  return latest;
}

// Adds up the payload sizes the section's items name. An item whose file is not in the archive
// adds nothing, and a file named by two items is counted twice.
std::int64_t namedBytes(const SettingsSection& section, const SettingsArchive& archive) {
  std::int64_t total = 0;
  for (const SettingsItem& item : section.items) {
    if (item.file.empty()) continue;
    if (auto it = archive.files.find(item.file); it != archive.files.end())
      total += static_cast<std::int64_t>(it->second.size());
  }
  return total;
}

// The length test comes first: without it a short text would make the subtraction wrap and substr
// throw.
bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

// The deleted, data and file keys are written just when they hold something, so their absence
// means not deleted, no data and no payload.
Json itemToJson(const SettingsItem& item) {
  Json out = Json::object();
  out["uid"] = item.uid;
  out["name"] = item.name;
  out["modified"] = item.modified;
  if (item.deleted) out["deleted"] = true;
  if (item.data) out["data"] = item.data->get();
  if (!item.file.empty()) out["file"] = item.file;
  return out;
}

Json sectionToJson(const SettingsSection& section) {
  Json out = Json::object();
  out["section"] = std::string(sectionId(section.kind));
  out["version"] = section.version;
  out["minReader"] = section.minReader;
  out["modified"] = section.modified;
  out["settings"] = section.settings.get().is_object() ? section.settings.get() : Json::object();
  Json items = Json::array();
  for (const SettingsItem& item : section.items) items.push_back(itemToJson(item));
  out["items"] = std::move(items);
  // Extra keys come last and never replace a key set above. This is how the logo and settingsTime
  // values from collectSettings become top-level keys of the section.
  const Json& extra = section.extra.get();
  if (extra.is_object())
    for (const auto& [key, value] : extra.items())
      if (!out.contains(key)) out[key] = value;
  return out;
}

std::string createdText(double seconds) {
  if (!std::isfinite(seconds)) return {};
  const double whole = std::floor(seconds);
  // The range is tested before the cast, because converting a double that does not fit the integer
  // is undefined. Rounding down makes -0.5 the second -1, and a time outside the range gives an
  // empty text.
  if (whole < kFirstWritableSecond || whole > kLastWritableSecond) return {};
  return formatUtcStamp(dateTimeAt(static_cast<std::int64_t>(whole), dzUtc));
}

std::string currentSystem() { return "linux"; }

std::string screenKind(std::string_view system) {
  return system == "android" || system == "ios" ? "mobile" : "desktop";
}

int settingsFileLevel(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; });
  // Images and the program's own containers are compressed already: a quick pass is enough.
  if (endsWith(lower, ".png") || endsWith(lower, ".jpg") ||
      lower.find(".torlen") != std::string::npos)
    return 1;
  return 6;
}

SettingsFileEntries settingsFileEntries(const SettingsArchive& archive) {
  SettingsFileEntries out;
  // As in other zip-based document formats, the type marker is the first entry and is left
  // uncompressed. Each push to entries needs a push to levels, since the two lists are matched by
  // position.
  out.entries.push_back({"mimetype", bytesOf(kSettingsMimeType)});
  out.levels.push_back(0);

  Json manifest = Json::object();
  manifest["format"] = std::string(kSettingsFormat);
  manifest["formatVersion"] = 1;
  manifest["minReader"] = 1;
  manifest["app"] = "Torlen";
  manifest["appVersion"] = archive.appVersion;
  manifest["created"] = createdText(archive.createdAt);
  manifest["createdAt"] = archive.createdAt;
  manifest["device"] = Json{{"id", archive.device.id},
                            {"name", archive.device.name},
                            {"system", archive.device.system},
                            {"screen", archive.device.screen}};
  // The manifest precedes the sections in the file but lists facts about them, so the section
  // files wait in sectionFiles until the manifest is complete.
  Json listed = Json::array();
  std::vector<ZipEntry> sectionFiles;
  // The map runs in kind order, the order of the sections in a file.
  for (const auto& [kind, section] : archive.sections) {
    if (kind >= kSettingsSectionCount) continue;
    const double modified = latestTime(section);
    Json file = sectionToJson(section);
    // Replaces the section's own time, so that the section file and its manifest entry carry the
    // same one. The key keeps its place in the order.
    file["modified"] = modified;
    Json entry = Json::object();
    entry["id"] = std::string(sectionId(kind));
    entry["title"] = std::string(sectionTitle(kind));
    entry["version"] = section.version;
    entry["minReader"] = section.minReader;
    entry["file"] = sectionFileName(kind);
    entry["items"] = static_cast<std::int64_t>(section.items.size());
    entry["bytes"] = namedBytes(section, archive);
    entry["modified"] = modified;
    listed.push_back(std::move(entry));
    sectionFiles.push_back({sectionFileName(kind), jsonEntry(file)});
  }
  manifest["sections"] = std::move(listed);
  out.entries.push_back({"manifest.json", jsonEntry(manifest)});
  out.levels.push_back(6);
  for (ZipEntry& file : sectionFiles) {
    out.entries.push_back(std::move(file));
    out.levels.push_back(6);
  }
  // std::map orders its names by plain byte comparison. Only "files/" names are payloads: any
  // other name could stand in for a fixed entry, since a reader takes the later of two.
  for (const auto& [name, data] : archive.files) {
    if (!name.starts_with("files/")) continue;
    out.entries.push_back({name, data});
    out.levels.push_back(settingsFileLevel(name));
  }
  return out;
}

Bytes writeSettingsFile(const SettingsArchive& archive) {
  const SettingsFileEntries packed = settingsFileEntries(archive);
  const auto* comment = reinterpret_cast<const std::uint8_t*>(kSettingsComment.data());
  return zipBytes(packed.entries, 6, packed.levels, {},
                  std::span<const std::uint8_t>(comment, kSettingsComment.size()));
}

}  // namespace torlen
