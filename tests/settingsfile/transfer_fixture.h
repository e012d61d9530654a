#pragma once

// Installations of the settings transfer's tests: a settings folder with its stores written,
// in a home of the test's own.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "base/file_io.h"
#include "machine/machineprofiles/machineprofiles.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "settingsfile/transfer.h"
#include "settingsfile/transfer_steps.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/settings/settings.h"
#include "state/stores/stores.h"
#include "state/stores/stores_steps.h"
#include "support/test_support.h"
#include "tools/tool.h"

namespace torlen::test {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// One installation: its settings folder with its stores written, in a home of its own.
struct Installation {
  explicit Installation(const fs::path& folder, std::string machine)
      : data(folder.string() + "-data"), app(newAppState(nullptr)) {
    use();
    app->settingsDir = folder.string();
    fs::create_directories(folder);
    loadSettings(*app);
    loadTools(*app);
    loadMaterials(*app);
    MachineProfile profile = newMachineProfile(machine);
    profile.port = "/dev/ttyUSB0";
    app->machines = {profile};
    commitMachines(*app);
    saveTools(*app);
    saveMaterials(*app);
  }
  // The clip-art folder is the data home's: each installation has its own.
  void use() const { ::setenv("XDG_DATA_HOME", data.c_str(), 1); }
  // The item hashes are the program's, one table for the process: an installation's next step
  // starts from its own, as in a run of its own.
  void resume() const {
    use();
    rememberSettingsHashes(app->settings);
    rememberToolHashes(app->tools);
    for (const MaterialPtr& material : app->materials)
      rememberItemHash("material", material->uid, materialFingerprint(*material));
    for (const MachineProfile& profile : app->machines)
      rememberItemHash("machine", profile.uid, machineFingerprint(profile));
  }
  fs::path folder() const { return app->settingsDir; }
  fs::path clips() const {
    use();
    return clipartFolder(*app);
  }
  std::string text(const std::string& name) const {
    const fs::path path = fs::path(app->settingsDir) / name;
    return fs::exists(path) ? readWholeTextFile(path) : std::string("(none)");
  }
  std::map<std::string, std::string> stores() const {
    std::map<std::string, std::string> texts;
    for (const char* name : {"tools.json", "materials.json", "machines.json"})
      texts[name] = text(name);
    const fs::path posts = fs::path(app->settingsDir) / "posts";
    if (fs::exists(posts))
      for (const auto& entry : fs::directory_iterator(posts))
        texts["posts/" + entry.path().filename().string()] = readWholeTextFile(entry.path());
    return texts;
  }
  fs::path data;
  AppStateRef app;
};

class TransferFixture : public ::testing::Test {
 protected:
  // Each case starts as a run of its own, whatever cases ran before it in the process.
  void SetUp() override {
    settingsTransfer() = SettingsTransferState{};
    forgetItemHashes();
  }
  test::TempDir home;
  test::ScopedEnv config{"XDG_CONFIG_HOME", (home.path() / "config").string()};
  test::ScopedEnv data{"XDG_DATA_HOME", (home.path() / "data").string()};
};

inline Json parseJsonFile(const fs::path& path) { return Json::parse(readWholeTextFile(path)); }

}  // namespace torlen::test
