#pragma once

// How a settings file is fed untrusted bytes, by its fuzz target and by the test that reads the
// files under tests/fixtures/settings_archive/: any bytes as a settings file, and a file that
// reads is written again, and reading that must give the same device, sections and files; any
// text as a path from an archive, and what passes is never absolute and holds no "..", ":" or
// control character.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "settingsfile/settingsfile_steps.h"

namespace torlen::fuzz {

// The section as the writer puts it in its file, its time the latest of its items'.
inline std::string writtenSectionText(const SettingsSection& section) {
  SettingsSection latest = section;
  for (const SettingsItem& item : section.items)
    latest.modified = std::max(latest.modified, item.modified);
  return sectionToJson(latest).dump();
}

inline bool pathCheckHolds(std::string_view text) {
  const std::string safe = safeRelativePath(text);
  if (safe.empty()) return true;
  if (safe.front() == '/' || safe.find(':') != std::string::npos) return false;
  for (unsigned char c : safe)
    if (c < 0x20 || c == 0x7f || c == '\\') return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = safe.find('/', start);
    const std::string part =
        safe.substr(start, slash == std::string::npos ? safe.npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

// False when the bytes break a rule above; a refused file breaks none.
inline bool settingsArchiveHolds(std::span<const std::uint8_t> data) {
  if (!pathCheckHolds({reinterpret_cast<const char*>(data.data()), data.size()})) return false;
  SettingsArchive first;
  try {
    first = parseSettingsFile(data);
  } catch (const SettingsFileError&) {
    return true;
  }
  const SettingsArchive second = parseSettingsFile(writeSettingsFile(first));
  if (second.device != first.device || second.files != first.files ||
      second.sections.size() != first.sections.size() || !second.skipped.empty())
    return false;
  for (const auto& [kind, section] : first.sections)
    if (!second.sections.contains(kind) ||
        sectionToJson(second.sections.at(kind)).dump() != writtenSectionText(section))
      return false;
  return true;
}

}  // namespace torlen::fuzz
