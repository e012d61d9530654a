/*
 * Turns the bytes of a settings file into a SettingsArchive. loadSettingsFile reads the file under
 * a size bound; parseSettingsFile unzips it, checks the mimetype, manifest and reader level, and
 * has readSection load each section the manifest lists. A fault of the file as a whole raises
 * SettingsFileError through settingsFail, while a section that cannot be used is only noted in
 * skipped and the others still load.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "base/errors.h"
#include "base/json_fields.h"
#include "base/json_parse.h"
#include "base/utf8.h"
#include "settingsfile/settingsfile_steps.h"

namespace torlen {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kNotAZip =
    "This is not a Torlen settings file (it is not a ZIP archive, or it is damaged).";
constexpr const char* kNotSettings = "This is not a Torlen settings file.";
constexpr const char* kDamagedManifest =
    "This settings file is damaged (its list of contents cannot be read).";

// The keys a section file gives meaning to; any other is kept as a further key.
constexpr std::string_view kSectionFileKeys[] = {"section",  "version",  "minReader",
                                                 "modified", "settings", "items"};

// A view without a copy: it is good only as long as data lives.
std::string_view textOf(const Bytes& data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// An entry's JSON through the bounded parse; none when it is not JSON.
std::optional<Json> parsedEntry(const Bytes& data) {
  try {
    return parseJson(textOf(data));
  } catch (const ValueError&) {
    return std::nullopt;
  }
}

// A time in seconds since 1970: any finite JSON number. JSON has no infinity, so a number too
// large for a double counts as missing, as the writer could not give it back.
double timeField(const Json& object, std::string_view key, double fallback) {
  const double value = jsonReal(object, key, fallback);
  return std::isfinite(value) ? value : fallback;
}

// A missing key gives a shared null value, so callers can go straight to is_object() or
// is_string(). Otherwise the reference leads into object and must not outlive it.
const Json& member(const Json& object, std::string_view key) {
  static const Json kNone;
  if (!object.is_object()) return kNone;
  auto it = object.find(key);
  return it == object.end() ? kNone : *it;
}

SectionSummary summaryFromJson(const Json& entry) {
  SectionSummary summary;
  summary.id = jsonString(entry, "id");
  summary.title = jsonString(entry, "title");
  summary.version = jsonInt(entry, "version", 1);
  // An entry without a reader level counts as level 1, which this reader accepts.
  summary.minReader = jsonInt(entry, "minReader", 1);
  summary.items = jsonInt(entry, "items", 0);
  summary.bytes = jsonInt(entry, "bytes", 0);
  summary.modified = timeField(entry, "modified", 0);
  return summary;
}

// The section of a manifest entry, or none when it cannot be used.
std::optional<SettingsSection> readSection(
    const Json& entry, const SectionSummary& summary,
    const std::unordered_map<std::string, const Bytes*>& entries) {
  const std::optional<SettingsSectionKind> kind = parseSectionId(summary.id);
  // This reader is level 1: an unknown id, or a section that asks for level 2, is left out.
  if (!kind || summary.minReader > 1) return std::nullopt;
  // Without a "file" key the name follows from the id: "tools" gives "sections/tools.json".
  const std::string file = jsonString(entry, "file", "sections/" + summary.id + ".json");
  auto found = entries.find(file);
  if (found == entries.end()) return std::nullopt;
  std::optional<Json> json = parsedEntry(*found->second);
  if (!json || !json->is_object()) return std::nullopt;
  // The section file may ask for a higher level than its manifest entry, so it is checked too;
  // without its own value the entry's counts.
  if (jsonInt(*json, "minReader", summary.minReader) > 1) return std::nullopt;

  SettingsSection section = newSettingsSection(*kind);
  // Version and time come from the section file first and from the manifest entry when it has
  // none.
  section.version = jsonInt(*json, "version", summary.version);
  section.modified = timeField(*json, "modified", summary.modified);
  if (const Json& settings = member(*json, "settings"); settings.is_object())
    section.settings = JsonValue(settings);
  if (const Json& items = member(*json, "items"); items.is_array())
    for (const Json& element : items) {
      if (!element.is_object()) continue;
      SettingsItem item = itemFromJson(element);
      // Deleted items are dropped here, so the section can hold fewer items than its summary
      // counts.
      if (!item.deleted) section.items.push_back(std::move(item));
    }
  // Keys outside the known list are kept, not lost: the "logo" and "settingsTime" that an import
  // reads arrive this way.
  Json extra = Json::object();
  for (const auto& [key, value] : json->items())
    if (std::find(std::begin(kSectionFileKeys), std::end(kSectionFileKeys), key) ==
        std::end(kSectionFileKeys))
      extra[key] = value;
  section.extra = JsonValue(std::move(extra));
  return section;
}

// The whole file, refused past the zip reader's bound before anything is read.
Bytes readSettingsBytes(const std::string& path) {
  // Messages name only the last part of the path, after either kind of slash; a path without one
  // is used whole.
  std::string name =
      path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
  // Does not come back, because settingsFail throws, so the code after each call can rely on
  // success.
  auto readFailure = [&](int error) {
    settingsFail("Could not read " + name + ": " + std::strerror(error));
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) readFailure(errno);
  // Closes the descriptor on every way out, including the exceptions thrown below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) readFailure(errno);
  // Only a regular file has a size to trust in advance; for anything else the bound is kept inside
  // the read loop.
  if (S_ISREG(info.st_mode) && info.st_size > kDefaultMaxUnzipSize) settingsFail(kNotAZip);
  Bytes data;
  if (S_ISREG(info.st_mode) && info.st_size > 0)
    data.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before any data came, so it is simply tried again.
      if (errno == EINTR) continue;
      readFailure(errno);
    }
    if (n == 0) break;
    // A pipe or a file that grows while read is held to the same bound.
    if (static_cast<std::int64_t>(data.size()) + n > kDefaultMaxUnzipSize) settingsFail(kNotAZip);
    data.insert(data.end(), buffer, buffer + n);
  }
  return data;
}

}  // namespace

// Must always throw: parseSettingsFile uses the manifest right after calling this for a missing
// one.
void settingsFail(const std::string& message) { throw SettingsFileError(message); }

SettingsItem itemFromJson(const Json& object) {
  SettingsItem item;
  item.uid = jsonString(object, "uid");
  item.name = jsonString(object, "name");
  item.modified = timeField(object, "modified", 0);
  item.deleted = jsonBool(object, "deleted", false);
  // A "data" of null still counts as present and is stored as a JSON null; only a missing key
  // leaves data unset.
  if (object.is_object())
    if (auto it = object.find("data"); it != object.end()) item.data = JsonValue(*it);
  item.file = jsonString(object, "file");
  return item;
}

SettingsArchive parseSettingsFile(std::span<const std::uint8_t> data) {
  std::vector<ZipEntry> zip;
  try {
    zip = unzipBytes(data);
  } catch (const ValueError&) {
    settingsFail(kNotAZip);
  }
  // Later names win.
  std::unordered_map<std::string, const Bytes*> entries;
  // The map points into zip, so zip must not grow or lose its data while entries is in use.
  for (const ZipEntry& entry : zip) entries[entry.name] = &entry.data;

  auto mimetype = entries.find("mimetype");
  // Space around the type is ignored, so a line end after it does no harm. A missing entry gives
  // an empty type, which fails the test below.
  const std::string_view type =
      mimetype == entries.end() ? std::string_view() : trimAsciiSpace(textOf(*mimetype->second));
  auto manifestEntry = entries.find("manifest.json");
  if (type != kSettingsMimeType || manifestEntry == entries.end()) settingsFail(kNotSettings);
  const std::optional<Json> manifest = parsedEntry(*manifestEntry->second);
  if (!manifest) settingsFail(kDamagedManifest);
  if (!manifest->is_object() || !member(*manifest, "format").is_string() ||
      member(*manifest, "format").get_ref<const std::string&>() != kSettingsFormat)
    settingsFail(kNotSettings);

  SettingsArchive archive;
  archive.formatVersion = jsonInt(*manifest, "formatVersion", 1);
  archive.minReader = jsonInt(*manifest, "minReader", 1);
  archive.appVersion = jsonString(*manifest, "appVersion");
  // appVersion is read before this test so that the message can name it.
  if (archive.minReader > 1)
    settingsFail("This settings file was made by a newer Torlen (" + archive.appVersion +
                 "). Update Torlen to import it.");
  archive.createdAt = timeField(*manifest, "createdAt", 0);
  const Json& device = member(*manifest, "device");
  archive.device.id = jsonString(device, "id");
  archive.device.name = jsonString(device, "name");
  archive.device.system = jsonString(device, "system");
  // Without a "screen" key the value is derived from the system, which therefore has to be read
  // first.
  archive.device.screen = jsonString(device, "screen", screenKind(archive.device.system));

  if (const Json& sections = member(*manifest, "sections"); sections.is_array())
    for (const Json& entry : sections) {
      SectionSummary summary = summaryFromJson(entry);
      // A copy goes into listed, because the summary itself may be moved into skipped below.
      archive.listed.push_back(summary);
      std::optional<SettingsSection> section = readSection(entry, summary, entries);
      if (!section) {
        archive.skipped.push_back(std::move(summary));
        continue;
      }
      const SettingsSectionKind kind = section->kind;
      // When two entries name the same section, the later one replaces the earlier; both stay in
      // listed.
      archive.sections.insert_or_assign(kind, std::move(*section));
    }
  // Has to come last: moving the bytes out empties the entries that readSection reads through the
  // map.
  for (ZipEntry& entry : zip)
    if (entry.name.starts_with("files/")) archive.files[entry.name] = std::move(entry.data);
  return archive;
}

SettingsArchive loadSettingsFile(const std::string& path) {
  const Bytes data = readSettingsBytes(path);
  return parseSettingsFile(data);
}

// A system name not known here is shown as it is, so files from other systems still get a label.
std::string systemDisplayName(std::string_view system) {
  if (system == "windows") return "Windows";
  if (system == "linux") return "Linux";
  if (system == "macos") return "Mac";
  if (system == "android") return "Android";
  if (system == "ios") return "iPhone or iPad";
  if (system.empty()) return "another system";
  return std::string(system);
}

}  // namespace torlen
