#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "machine/machineprofiles/machineprofiles.h"
#include "state/app_state.h"
#include "state/settings/settings_steps.h"

namespace torlen {

std::string machinesFile(const AppState& app) {
  return (std::filesystem::path(app.settingsDir) / "machines.json").string();
}

std::string machineFingerprint(const MachineProfile& profile) {
  nlohmann::ordered_json json = machineToJson(profile);
  json.erase("uid");
  json.erase("modified");
  return compactJsonText(json);
}

void stampMachineChanges(std::vector<MachineProfile>& profiles) {
  ensureUids(profiles, "machine",
             [](const MachineProfile& profile) { return nameKey(profile.name); });
  for (MachineProfile& profile : profiles) {
    using namespace std::chrono;
    const double now = duration<double>(system_clock::now().time_since_epoch()).count();
    stampItem("machine", profile.uid, machineFingerprint(profile), profile.modified, now);
  }
}

}  // namespace torlen
