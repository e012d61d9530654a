/*
 * Gives the settings record its starting values and snaps numbers to preset lists. initSettings
 * builds on the record's member initialisers, then fills the groups whose defaults come from other
 * subsystems. The index functions pick the nearest preset, and settings loading uses them to
 * replace a stored value by that preset.
 */
#include "state/settings/settings.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace torlen {

namespace {

constexpr SimResolutionPreset kSimResolutionPresets[] = {
    {768, "Low"}, {1536, "Standard"}, {2048, "High"}, {4096, "Very high"}};
constexpr double kUiScalePresets[] = {0.7, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5};

// |a - b| for any two int64, in the unsigned type that holds every such difference.
std::uint64_t int64Distance(std::int64_t a, std::int64_t b) {
  // Unsigned wrap-around gives the true difference where a signed one would overflow: the lowest
  // and highest int64 are 2^64 - 1 apart.
  const auto ua = static_cast<std::uint64_t>(a), ub = static_cast<std::uint64_t>(b);
  return a >= b ? ua - ub : ub - ua;
}

}  // namespace

void defaultQuoteSettings(QuoteSettings& quoting) {
  quoting = QuoteSettings{};
  quoting.rates = defaultQuoteRates();
}

void initSettings(Settings& settings) {
  settings = Settings{};
  settings.lastForms = JsonValue(nlohmann::ordered_json());
  settings.sectionTimes = JsonValue(nlohmann::ordered_json());
  settings.gamepad = defaultGamepadSettings();
  settings.pathOpt = defaultCutOrderOptions();
  defaultQuoteSettings(settings.quoting);
}

std::span<const SimResolutionPreset> simResolutionPresets() { return kSimResolutionPresets; }

std::span<const double> uiScalePresets() { return kUiScalePresets; }

std::int64_t simResolutionIndex(std::int64_t size) {
  std::int64_t best = 0;
  // Only a strictly nearer preset replaces the best, so 1152, which is 384 from both 768 and 1536,
  // stays at index 0.
  for (std::int64_t i = 1; i < 4; ++i)
    if (int64Distance(size, kSimResolutionPresets[i].size) <
        int64Distance(size, kSimResolutionPresets[best].size))
      best = i;
  return best;
}

std::vector<std::string> simResolutionLabels() {
  std::vector<std::string> out;
  for (const SimResolutionPreset& p : kSimResolutionPresets)
    out.push_back(std::string(p.name) + " (" + std::to_string(p.size) + ")");
  return out;
}

std::int64_t uiScaleIndex(double scale) {
  if (std::isnan(scale)) return 3;
  // Starting at the default 1.0 means an infinite scale, equally far from each preset, stays at
  // index 3.
  std::int64_t best = 3;
  if (std::fabs(kUiScalePresets[0] - scale) < std::fabs(kUiScalePresets[3] - scale)) best = 0;
  for (std::int64_t i = 1; i < 7; ++i)
    if (std::fabs(kUiScalePresets[i] - scale) < std::fabs(kUiScalePresets[best] - scale)) best = i;
  return best;
}

}  // namespace torlen
