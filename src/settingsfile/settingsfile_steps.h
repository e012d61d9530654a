#pragma once

// The steps of writing and reading a settings archive that the tests call.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/compress/compress.h"
#include "settingsfile/settingsfile.h"

namespace torlen {

// "uid", "name", "modified", then "deleted": true, "data" and "file" only when set.
nlohmann::ordered_json itemToJson(const SettingsItem& item);
// "section", "version", "minReader", "modified", "settings", "items", then the extra keys.
nlohmann::ordered_json sectionToJson(const SettingsSection& section);
// The UTC text yyyy-MM-ddTHH:mm:ssZ of seconds since 1970, rounded down; empty for a time that
// is not finite or outside the years 0 to 9999.
std::string createdText(double seconds);
// The deflate level of a "files/" entry: 1 for names ending ".png" or ".jpg" (any case) or
// holding ".torlen", else 6.
int settingsFileLevel(std::string_view name);

// The zip entries and their levels that writeSettingsFile packs, in order.
struct SettingsFileEntries {
  std::vector<ZipEntry> entries;
  std::vector<int> levels;
};
SettingsFileEntries settingsFileEntries(const SettingsArchive& archive);

SettingsItem itemFromJson(const nlohmann::ordered_json& object);

// Raises SettingsFileError with the message.
[[noreturn]] void settingsFail(const std::string& message);

}  // namespace torlen
