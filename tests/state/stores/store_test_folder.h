#pragma once

// An application state whose settings folder lies in a temporary XDG_CONFIG_HOME, for the tests
// of the stores.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/app_data.h"
#include "state/app_state.h"
#include "support/test_support.h"

namespace torlen::test {

struct StoreTestFolder {
  StoreTestFolder() : config("XDG_CONFIG_HOME", home.path().string()), app(newAppState(nullptr)) {
    app->settingsDir = appDataDir();
    std::filesystem::create_directories(app->settingsDir);
  }

  std::filesystem::path storePath(std::string_view name) const {
    return std::filesystem::path(app->settingsDir) / name;
  }
  void writeStoreText(std::string_view name, std::string_view text) const {
    writeFile(storePath(name), Bytes(text.begin(), text.end()));
  }
  std::string storeText(std::string_view name) const {
    const Bytes bytes = readFile(storePath(name));
    return std::string(bytes.begin(), bytes.end());
  }
  // A new state on the same folder, as the next run starts.
  AppStateRef nextRun() const {
    AppStateRef next = newAppState(nullptr);
    next->settingsDir = app->settingsDir;
    return next;
  }

  TempDir home;
  ScopedEnv config;
  AppStateRef app;
};

}  // namespace torlen::test
