/*
 * Estimates a toolpath's running time, either from motion limits of the connected controller or a
 * saved machine profile, or from feed and rapid rates. The chosen source and its limits are kept
 * in a memo until one of their inputs changes. Results are cached by toolpath id and reused while
 * the toolpath's figures, the rapid rate and the source all match. Both caches live in
 * app.machiningTimeCache, which estimateMachiningTime brings up to date before it uses them.
 */
#include "state/toolpathform/time_estimate.h"

#include <bit>
#include <charconv>
#include <unordered_set>

#include "state/app_state.h"
#include "toolpaths/machining_time.h"

namespace torlen {

namespace {

constexpr std::string_view kLiveSource = "live";
constexpr std::string_view kFeedsSource = "feeds";
constexpr std::string_view kMachineSourcePrefix = "machine:";

// The settings motionLimitsFromGrbl reads, in the order of MotionSettingTexts.
constexpr std::int64_t kMotionSettingNumbers[] = {110, 111, 112, 120, 121, 122, 11};

// Must agree with the order of kMotionSettingNumbers: 110 to 112 go to slots 0 to 2, 120 to 122 to
// slots 3 to 5 (121 - 117 = 4), and 11 to slot 6. Other numbers give -1 and are passed over.
int motionSettingSlot(std::int64_t number) {
  if (number >= 110 && number <= 112) return static_cast<int>(number - 110);
  if (number >= 120 && number <= 122) return static_cast<int>(number - 117);
  return number == 11 ? 6 : -1;
}

std::string machineSourceKey(std::string_view name) {
  std::string key(kMachineSourcePrefix);
  key.append(name);
  return key;
}

bool selectedProfileInRange(const AppState& app) {
  return app.machine.selectedMachine >= 0 &&
         app.machine.selectedMachine < static_cast<std::int64_t>(app.machines.size());
}

bool profileLimitsValid(const MachineProfile& profile) {
  return motionLimitsValid(motionLimitsFromGrbl(savedSettingsTable(profile)));
}

// The value texts of a profile's seven motion settings, the last pair of each number winning.
std::array<const std::string*, 7> profileMotionTexts(const MachineProfile& profile) {
  std::array<const std::string*, 7> texts{};
  for (const MotionSetting& setting : profile.motion)
    if (const int slot = motionSettingSlot(setting.number); slot >= 0) texts[slot] = &setting.value;
  return texts;
}

std::array<const std::string*, 7> liveMotionTexts(const GrblSettings& settings) {
  std::array<const std::string*, 7> texts{};
  for (int i = 0; i < 7; ++i)
    if (auto it = settings.find(kMotionSettingNumbers[i]); it != settings.end())
      texts[i] = &it->second;
  return texts;
}

// Presence is compared before the text, so no null pointer is read and a missing setting differs
// from one with an empty text.
bool sameMotionTexts(const MotionSettingTexts& kept, const std::array<const std::string*, 7>& now) {
  for (int i = 0; i < 7; ++i) {
    const bool present = (kept.present >> i) & 1;
    if (present != (now[i] != nullptr) || (present && kept.texts[i] != *now[i])) return false;
  }
  return true;
}

// Copies the texts, because the memo outlives the pointers' sources. Bit i of present marks slot
// i: slots 0 and 6 alone give 1 + 64 = 65.
MotionSettingTexts keepMotionTexts(const std::array<const std::string*, 7>& now) {
  MotionSettingTexts kept;
  for (int i = 0; i < 7; ++i)
    if (now[i]) {
      kept.texts[i] = *now[i];
      kept.present |= static_cast<std::uint8_t>(1 << i);
    }
  return kept;
}

// Covers the inputs from which the source is resolved. An input added to motionSourceChoices,
// defaultMotionSource or motionLimitsFor must be compared here and stored in resolvedMotionSource,
// or an outdated source would stay in use.
bool memoStillHolds(const MotionSourceMemo& memo, const AppState& app) {
  if (!memo.valid || memo.connected != app.machine.connected ||
      memo.selectedMachine != app.machine.selectedMachine ||
      memo.chosen != app.machiningTimeCache.motionSource ||
      memo.profiles.size() != app.machines.size())
    return false;
  // Controller settings count only while connected, as motionSourceChoices offers the live source
  // only then.
  if (memo.connected &&
      !sameMotionTexts(memo.live, liveMotionTexts(app.machine.controllerSettings)))
    return false;
  for (std::size_t i = 0; i < app.machines.size(); ++i) {
    const ProfileMotionInputs& kept = memo.profiles[i];
    const MachineProfile& profile = app.machines[i];
    if (kept.name != profile.name || kept.motionSaved != profile.motionSaved ||
        !sameMotionTexts(kept.settings, profileMotionTexts(profile)))
      return false;
  }
  return true;
}

// Renders the limits exactly: the shortest texts that read back as the same numbers.
std::string motionLimitsText(const MotionLimits& l) {
  std::string text;
  for (double value :
       {l.maxRateX, l.maxRateY, l.maxRateZ, l.accelX, l.accelY, l.accelZ, l.junctionDeviation}) {
    // The shortest text of a double has at most 24 characters, so the buffer cannot run out.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    text.append(buffer, end).push_back(' ');
  }
  return text;
}

// The reference leads into the app's cache, and a later call may refill what it points to.
const MotionSourceMemo& resolvedMotionSource(AppState& app) {
  MotionSourceMemo& memo = app.machiningTimeCache.resolved;
  if (memoStillHolds(memo, app)) return memo;
  memo = {};
  memo.connected = app.machine.connected;
  if (memo.connected) memo.live = keepMotionTexts(liveMotionTexts(app.machine.controllerSettings));
  for (const MachineProfile& profile : app.machines)
    memo.profiles.push_back(
        {profile.name, profile.motionSaved, keepMotionTexts(profileMotionTexts(profile))});
  memo.selectedMachine = app.machine.selectedMachine;
  memo.chosen = app.machiningTimeCache.motionSource;
  memo.key = motionSourceKey(app);
  memo.limits = motionLimitsFor(app, memo.key);
  // limitsText stays empty when the limits are not valid; estimateMachiningTime takes that as the
  // sign to use the rates.
  if (motionLimitsValid(memo.limits)) memo.limitsText = motionLimitsText(memo.limits);
  memo.valid = true;
  return memo;
}

// Compares bits, not values: a number that is NaN matches itself, where == would make its entry
// miss on every call. 0.0 and -0.0 count as different, which costs no more than a new computation.
bool sameCacheNumber(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Drops the entries of toolpaths that have left the document, once its toolpath count changed.
void pruneTimeCache(AppState& app) {
  MachiningTimeCache& cache = app.machiningTimeCache;
  if (!app.doc) return;
  const auto count = static_cast<std::int64_t>(app.doc->toolpaths.size());
  if (count == cache.toolpathCount) return;
  cache.toolpathCount = count;
  std::unordered_set<std::int64_t> ids;
  for (const ToolpathPtr& toolpath : app.doc->toolpaths)
    if (toolpath) ids.insert(toolpath->id);
  std::erase_if(cache.entries, [&](const auto& entry) { return !ids.contains(entry.first); });
}

}  // namespace

GrblSettings savedSettingsTable(const MachineProfile& profile) {
  GrblSettings table;
  for (const MotionSetting& setting : profile.motion) table[setting.number] = setting.value;
  return table;
}

// The live source, when offered, is first, which defaultMotionSource relies on. The feed rates
// come last and are always there, so the list is never empty.
std::vector<MotionSource> motionSourceChoices(const AppState& app) {
  std::vector<MotionSource> choices;
  if (app.machine.connected &&
      motionLimitsValid(motionLimitsFromGrbl(app.machine.controllerSettings))) {
    const std::string name =
        selectedProfileInRange(app) ? app.machines[app.machine.selectedMachine].name : "controller";
    choices.push_back({std::string(kLiveSource), name + " (connected)"});
  }
  for (const MachineProfile& profile : app.machines)
    if (profileLimitsValid(profile))
      choices.push_back(
          {machineSourceKey(profile.name), profile.name + " (saved " + profile.motionSaved + ")"});
  choices.push_back({std::string(kFeedsSource), "Feed rates and Rapid rate (Preferences)"});
  return choices;
}

// Prefers the live source, then the selected profile if it is offered, then the valid profile with
// the greatest motionSaved, and the feed rates last.
std::string defaultMotionSource(const AppState& app, const std::vector<MotionSource>& choices) {
  if (!choices.empty() && choices.front().key == kLiveSource) return std::string(kLiveSource);
  auto offered = [&](const std::string& key) {
    return std::any_of(choices.begin(), choices.end(),
                       [&](const MotionSource& c) { return c.key == key; });
  };
  if (selectedProfileInRange(app)) {
    std::string key = machineSourceKey(app.machines[app.machine.selectedMachine].name);
    if (offered(key)) return key;
  }
  std::string result(kFeedsSource);
  std::string best;
  // motionSaved is compared as text. On a tie the earlier profile stays, and one with an empty
  // motionSaved cannot win.
  for (const MachineProfile& profile : app.machines)
    if (profile.motionSaved > best && profileLimitsValid(profile)) {
      best = profile.motionSaved;
      result = machineSourceKey(profile.name);
    }
  return result;
}

// A choice that is no longer offered is passed over but not erased, so it applies again once its
// source is back, as after a reconnection.
std::string motionSourceKey(const AppState& app) {
  const std::vector<MotionSource> choices = motionSourceChoices(app);
  const std::string& chosen = app.machiningTimeCache.motionSource;
  for (const MotionSource& choice : choices)
    if (choice.key == chosen) return chosen;
  return defaultMotionSource(app, choices);
}

// Where profiles share a name, the first one counts. The feeds key, or a name that no profile has,
// gives default-constructed limits.
MotionLimits motionLimitsFor(const AppState& app, std::string_view key) {
  if (key == kLiveSource) return motionLimitsFromGrbl(app.machine.controllerSettings);
  if (key.starts_with(kMachineSourcePrefix)) {
    const std::string_view name = key.substr(kMachineSourcePrefix.size());
    for (const MachineProfile& profile : app.machines)
      if (profile.name == name) return motionLimitsFromGrbl(savedSettingsTable(profile));
  }
  return {};
}

MotionLimits currentMotionLimits(const AppState& app) {
  return motionLimitsFor(app, motionSourceKey(app));
}

double estimateMachiningTime(AppState& app, const Toolpath& toolpath) {
  pruneTimeCache(app);
  const MotionSourceMemo& source = resolvedMotionSource(app);
  MachiningTimeCache& cache = app.machiningTimeCache;
  const auto moveCount = static_cast<std::int64_t>(toolpath.moves.size());
  const double rapidRate = app.settings.rapidRate;
  auto found = cache.entries.find(toolpath.id);
  if (found != cache.entries.end()) {
    const TimeCacheEntry& e = found->second;
    // The moves are not compared one by one; their count and the toolpath's own seconds are
    // checked in their place.
    if (sameCacheNumber(e.seconds, toolpath.seconds) && e.moveCount == moveCount &&
        sameCacheNumber(e.rapidRate, rapidRate) && e.source == source.key &&
        e.limitsText == source.limitsText)
      return e.result;
  }
  const double result = source.limitsText.empty() ? toolpathSeconds(toolpath, rapidRate)
                                                  : plannedToolpathSeconds(toolpath, source.limits);
  ++cache.computations;
  // Creates the entry or overwrites the outdated one, so each toolpath id has one result at most.
  TimeCacheEntry& entry = cache.entries[toolpath.id];
  entry = {toolpath.seconds, moveCount, rapidRate, source.key, source.limitsText, result};
  return result;
}

}  // namespace torlen
