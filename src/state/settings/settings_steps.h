#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace torlen {

// The largest settings.json read; a larger file counts as damaged.
inline constexpr std::int64_t kSettingsFileLimit = std::int64_t{16} << 20;

// The text of settings.json: two-blank indent, UTF-8 (a byte that is not UTF-8 written as
// U+FFFD), floats in their shortest form laid out as Python writes them, non-finite ones as
// "nan", "inf" and "-inf", no line break at the end.
std::string settingsFileText(const nlohmann::ordered_json& json);
// The compact text whose hash stands for a section's content.
std::string compactJsonText(const nlohmann::ordered_json& json);

}  // namespace torlen
