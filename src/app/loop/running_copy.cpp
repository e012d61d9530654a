#include "app/loop/running_copy.h"

#include <filesystem>

#include "app/loop/loop_steps.h"
#include "commands/files/files.h"
#include "platform/platform.h"
#include "platform/singlecopy/singlecopy.h"
#include "state/app_state.h"

namespace torlen {

bool ensureSingleInstance(std::span<const std::string> arguments) {
  return handOffOrClaimLock(runningLockPath(), arguments);
}

bool checkRunningLock(AppState& app) {
  const std::string lockPath = runningLockPath();
  const bool other = lockHeldByOther(lockPath);
  if (!other) claimLock(lockPath);
  app.frameValues.lockHeldByOther = other;
  return other;
}

void stampRunningLock(AppState& app) {
  for (const HandedFiles& handed : takeHandedFiles(runningLockPath())) {
    if (app.window) bringToFront(*app.window);
    openGivenFiles(app, handed.files, false);
    app.redrawRequest = true;
  }
}

void openHandedPaths(AppState& app, std::span<const std::string> paths) {
  if (paths.empty()) return;
  if (openPaths(app, paths, {0, 0}, false)) app.showWelcome = false;
}

std::vector<std::string> existingFileArguments(std::span<const std::string> arguments) {
  std::vector<std::string> files;
  for (const std::string& argument : arguments) {
    std::error_code error;
    if (argument.empty() || !std::filesystem::is_regular_file(argument, error)) continue;
    const std::filesystem::path absolute = std::filesystem::absolute(argument, error);
    if (!error) files.push_back(absolute.string());
  }
  return files;
}

bool isProjectFile(std::string_view path) {
  constexpr std::string_view kExtension = ".torlen";
  if (path.size() < kExtension.size()) return false;
  const std::string_view tail = path.substr(path.size() - kExtension.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExtension[i]) return false;
  }
  return true;
}

}  // namespace torlen
