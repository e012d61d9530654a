#pragma once

// The steps of the settings transfer that its parts share and the tests call.

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "settingsfile/transfer.h"

namespace torlen {

double nowSeconds();
// ASCII letters lowered, every other byte kept.
std::string asciiLower(std::string text);
// The text after the last "/" or "\".
std::string lastPathPart(std::string_view path);
// The user's own clip-art folder.
std::string clipartFolder(const AppState& app);
// collectSettings; a backup keeps every value of its sections as it stands ("simResolution"
// and "companyLogo" included), an export leaves out what belongs to this computer only.
SettingsArchive collectSettings(AppState& app, SettingsSectionSet sections, bool backup);
// Bit k for each tick that is on.
SettingsSectionSet tickedSections(const std::array<bool, kSettingsSectionCount>& ticks);

// The file-carrying sections: each gives "<summary>" and, when some were not written,
// ", <n> not written". They write files at once; the post list is reloaded by the caller.
std::string importPostFiles(AppState& app, const SettingsSection& section, ImportMode mode);
std::string importClipFiles(AppState& app, const SettingsSection& section,
                            const SettingsArchive& archive);

// Writes data as name in the folder below root reached by the relative parts, walking down
// one part at a time without following any link and making missing folders; the file goes in
// under a temporary name first. Sets the file's time when modified is above 0. False when a
// part is a link or not a folder, or writing fails.
bool writeBelow(const std::string& root, std::string_view relative, std::string_view data,
                double modified);

}  // namespace torlen
