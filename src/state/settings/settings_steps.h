#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace torlen {

struct Settings;
enum SettingsSectionKind : std::uint8_t;

// The largest settings.json read; a larger file counts as damaged.
inline constexpr std::int64_t kSettingsFileLimit = std::int64_t{16} << 20;

// The text of settings.json: two-blank indent, UTF-8 (a byte that is not UTF-8 written as
// U+FFFD), floats in their shortest form laid out as Python writes them, non-finite ones as
// "nan", "inf" and "-inf", no line break at the end.
std::string settingsFileText(const nlohmann::ordered_json& json);
std::string compactJsonText(const nlohmann::ordered_json& json);
// The compact text of sectionSettings of the section: its hash stands for the content.
std::string settingsSectionText(SettingsSectionKind kind, const nlohmann::ordered_json& json);
// stampSectionTimes with the settings' JSON already built.
void stampSectionTimes(Settings& settings, const nlohmann::ordered_json& json, double now);

}  // namespace torlen
