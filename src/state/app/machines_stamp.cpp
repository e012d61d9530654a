/*
 * Keeps machines.json and the profiles' change times up to date. Changes are found by comparing
 * texts: a fingerprint per profile for the stamps, and the whole file's text, held in
 * machinesWritten, for the writes.
 */
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "base/file_io.h"
#include "machine/machineprofiles/machineprofiles.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/settings/settings_steps.h"

namespace torlen {

std::string machinesFile(const AppState& app) {
  return (std::filesystem::path(app.settingsDir) / "machines.json").string();
}

// Leaving "modified" in would make each new stamp look like another change.
std::string machineFingerprint(const MachineProfile& profile) {
  nlohmann::ordered_json json = machineToJson(profile);
  json.erase("uid");
  json.erase("modified");
  return compactJsonText(json);
}

void stampMachineChanges(std::vector<MachineProfile>& profiles) {
  // Uids come first because stampItem is given the uid to tell profiles apart.
  ensureUids(profiles, "machine",
             [](const MachineProfile& profile) { return nameKey(profile.name); });
  for (MachineProfile& profile : profiles) {
    using namespace std::chrono;
    const double now = duration<double>(system_clock::now().time_since_epoch()).count();
    stampItem("machine", profile.uid, machineFingerprint(profile), profile.modified, now);
  }
}

void rememberMachinesFile(AppState& app) {
  try {
    app.machinesWritten = readWholeTextFile(machinesFile(app));
  } catch (const IOError&) {
    app.machinesWritten.clear();
  }
}

void writeMachineProfiles(AppState& app) {
  // With an empty folder the path would be a bare "machines.json" in the working folder.
  if (app.settingsDir.empty()) return;
  const std::string text = machinesFileText(app.machines);
  std::error_code missing;
  // Passing an error code keeps exists from throwing; on an error it gives false and the file is
  // written.
  if (text == app.machinesWritten && std::filesystem::exists(machinesFile(app), missing)) return;
  const std::string failure = saveMachines(machinesFile(app), app.machines);
  reportKeptFileWrite(app, "machines.json", "the machine profiles", failure);
  if (failure.empty()) app.machinesWritten = text;
}

}  // namespace torlen
