#pragma once

// The fixed table of the dock's sections: key, title and the panel each starts on.

#include <cstdint>
#include <span>
#include <string_view>

namespace torlen {

struct SectionInfo {
  std::string_view key;
  std::string_view title;
  std::int64_t defaultPanel = 0;  // 0 to 7
};

// The 31 sections in their fixed order, grouped by default panel.
std::span<const SectionInfo> sectionRegistry();
// The names of the built-in panels 0 to 7.
std::span<const std::string_view> defaultPanelNames();
// The key's default panel; -1 for a key the registry does not list.
std::int64_t sectionDefaultPanel(std::string_view key);
// The key's title; the key itself for a key the registry does not list.
std::string_view sectionTitle(std::string_view key);

}  // namespace torlen
