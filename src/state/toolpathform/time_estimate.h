#pragma once

// Where the motion limits of the time estimate come from (the connected controller, a machine
// profile's saved settings, or none: the feed rates and the Rapid rate), and the per-toolpath
// cache of the estimates that panels show in every frame.

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "machine/machineprofiles/machineprofiles.h"
#include "toolpaths/motion/motion.h"
#include "toolpaths/toolpath.h"

namespace torlen {

struct AppState;

// One choice of the time dialog's source list. Keys: "live", "machine:<profile name>", "feeds".
struct MotionSource {
  std::string key;
  std::string label;
};

struct TimeCacheEntry {
  double seconds = 0;  // the toolpath's stored seconds
  std::int64_t moveCount = 0;
  double rapidRate = 0;
  std::string source;      // the source key used
  std::string limitsText;  // the limits used; empty when they were not valid
  double result = 0;       // the estimate, seconds
};

// The texts of the seven settings the motion limits are read from ($110-$112, $120-$122, $11);
// bit i of present is set when setting i is there.
struct MotionSettingTexts {
  std::array<std::string, 7> texts;
  std::uint8_t present = 0;
};

// A machine profile as far as the source choice reads it.
struct ProfileMotionInputs {
  std::string name;
  std::string motionSaved;
  MotionSettingTexts settings;
};

// The source last resolved, with everything it follows from, so that an estimate taken from the
// cache neither parses settings nor builds the list of choices.
struct MotionSourceMemo {
  bool valid = false;
  bool connected = false;
  MotionSettingTexts live;
  std::vector<ProfileMotionInputs> profiles;
  std::int64_t selectedMachine = 0;
  std::string chosen;
  std::string key;
  MotionLimits limits;
  std::string limitsText;
};

struct MachiningTimeCache {
  std::string motionSource;  // the key the user chose; empty when never chosen
  std::unordered_map<std::int64_t, TimeCacheEntry> entries;  // by toolpath id
  // The document's toolpath count when the entries of deleted toolpaths were last dropped.
  std::int64_t toolpathCount = 0;
  std::int64_t computations = 0;  // estimates worked out rather than taken from the cache
  MotionSourceMemo resolved;
};

// The connected controller's limits when valid ("<profile or controller> (connected)"), each
// profile with valid saved limits ("<name> (saved <motionSaved>)"), and "Feed rates and Rapid
// rate (Preferences)".
std::vector<MotionSource> motionSourceChoices(const AppState& app);
// "live" when it is the first choice; else the selected profile when it is a choice; else the
// profile with valid saved limits whose motionSaved text is greatest (byte-wise; the earlier of
// equal texts, never an empty one); else "feeds".
std::string defaultMotionSource(const AppState& app, const std::vector<MotionSource>& choices);
// The user's choice while it is offered, else the default; the choice itself is kept.
std::string motionSourceKey(const AppState& app);
// "live": the controller's settings (valid or not); "machine:<name>": the first profile of that
// name's saved settings, all zero without one; anything else all zero.
MotionLimits motionLimitsFor(const AppState& app, std::string_view key);
MotionLimits currentMotionLimits(const AppState& app);
// The profile's saved settings as a table; a later pair of a number replaces an earlier one.
GrblSettings savedSettingsTable(const MachineProfile& profile);

// The toolpath's machining time in seconds: the motion model under valid limits of the current
// source, else the feed rates with the Rapid rate preference. Worked out once for each toolpath
// and each combination of its seconds, move count, the Rapid rate, the source and the limits;
// the entries of toolpaths no longer in the document are dropped when their count changes.
double estimateMachiningTime(AppState& app, const Toolpath& toolpath);

}  // namespace torlen
