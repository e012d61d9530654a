// settings.json is written by hand as often as by the program. Any text either gives a reading
// error or settings that write out and read back to the same text. Nothing is caught beyond the
// reader's own error, so any other exception is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/json_parse.h"
#include "state/settings/settings.h"
#include "state/settings/settings_steps.h"

namespace {

using Json = nlohmann::ordered_json;

// The limits the settings file is read with.
const torlen::JsonLimits kFuzzSettingsLimits{64, std::int64_t{1} << 20, std::int64_t{1} << 14};

std::string writtenSettings(const Json& node) {
  torlen::Settings settings;
  torlen::settingsFromJson(node, settings);
  return torlen::settingsFileText(torlen::settingsToJson(settings));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Json node;
  try {
    node = torlen::parseJson(std::string(reinterpret_cast<const char*>(data), size),
                             kFuzzSettingsLimits);
  } catch (const torlen::ValueError&) {
    return 0;
  }
  if (!node.is_object()) return 0;
  const std::string once = writtenSettings(node);
  const std::string twice = writtenSettings(torlen::parseJson(once, kFuzzSettingsLimits));
  if (once != twice) __builtin_trap();
  return 0;
}
