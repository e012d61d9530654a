#pragma once

// The records of a settings archive (.torlensettings): a zip holding "mimetype", the manifest
// "manifest.json", one "sections/<id>.json" per section and the "files/" payloads that items
// or settings name.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/json_value.h"
#include "state/settings/settings.h"

namespace torlen {

// The content of the "mimetype" entry, stored first.
inline constexpr std::string_view kSettingsMimeType = "application/vnd.torlencnc.settings";
// The manifest's "format".
inline constexpr std::string_view kSettingsFormat = "torlen-settings";
// The zip archive's comment.
inline constexpr std::string_view kSettingsComment = "Torlen settings file";

// Where an archive was made.
struct SettingsDevice {
  std::string id, name, system, screen;
  bool operator==(const SettingsDevice&) const = default;
};

// One element of the manifest's "sections", as read.
struct SectionSummary {
  std::string id, title;
  std::int64_t version = 1;
  std::int64_t minReader = 1;
  std::int64_t items = 0;  // the count the writer gave, deleted items included
  std::int64_t bytes = 0;
  double modified = 0;  // seconds since 1970
  bool operator==(const SectionSummary&) const = default;
};

// One tool, material, machine profile, post processor or clip art file.
struct SettingsItem {
  std::string uid;  // 32 lower-case hexadecimal digits
  std::string name;
  double modified = 0;  // seconds since 1970
  bool deleted = false;
  std::optional<JsonValue> data;  // none: the item has no inline content
  std::string file;               // the "files/" entry of its bytes; empty when none
  bool operator==(const SettingsItem&) const = default;
};

struct SettingsSection {
  SettingsSectionKind kind = sskPreferences;
  std::int64_t version = 1;
  std::int64_t minReader = 1;
  double modified = 0;  // seconds since 1970
  JsonValue settings;   // an object: preference key to value
  std::vector<SettingsItem> items;
  JsonValue extra;  // an object: further keys of the section file, written after "items"
  bool operator==(const SettingsSection&) const = default;
};

struct SettingsArchive {
  std::int64_t formatVersion = 1;  // read only
  std::int64_t minReader = 1;      // read only
  std::string appVersion;
  double createdAt = 0;  // seconds since 1970
  SettingsDevice device;
  std::vector<SectionSummary> listed;  // every manifest entry, in order (read only)
  std::map<SettingsSectionKind, SettingsSection> sections;
  std::vector<SectionSummary> skipped;  // manifest entries whose section was not loaded
  std::map<std::string, Bytes> files;   // by entry name, "files/" included
  bool operator==(const SettingsArchive&) const = default;
};

}  // namespace torlen
