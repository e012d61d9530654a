/*
 * Lists the recent files that still exist and makes labels that tell files of the same name apart.
 */
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "state/app_state.h"

namespace torlen {

std::vector<std::string> existingRecentFiles(const AppState& app, std::int64_t count) {
  std::vector<std::string> out;
  for (const std::string& path : app.settings.recentFiles) {
    // Counts the files kept, not the paths looked at, so missing ones don't use up places; a count
    // of 0 or less gives an empty list.
    if (static_cast<std::int64_t>(out.size()) >= count) break;
    // A path that cannot be examined counts as gone.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) out.push_back(path);
  }
  return out;
}

std::vector<std::string> recentFileLabels(std::span<const std::string> paths) {
  namespace fs = std::filesystem;
  const auto nameOf = [](const std::string& path) { return fs::path(path).filename().string(); };
  const auto folderOf = [](const std::string& path) {
    return fs::path(path).parent_path().filename().string();
  };
  const auto countWhere = [&](auto same) {
    return std::count_if(paths.begin(), paths.end(), same);
  };
  std::vector<std::string> labels;
  labels.reserve(paths.size());
  for (const std::string& path : paths) {
    const std::string name = nameOf(path);
    // The count includes the path itself, so below 2 means the name is unique and needs no folder.
    if (countWhere([&](const std::string& p) { return nameOf(p) == name; }) < 2) {
      labels.push_back(name);
      continue;
    }
    std::string folder = folderOf(path);
    const bool folderTwice = countWhere([&](const std::string& p) {
                               return nameOf(p) == name && folderOf(p) == folder;
                             }) > 1;
    // "/a/sign" and "/b/sign" become "sign (a)" and "sign (b)"; "/a/x/sign" and "/b/x/sign" share
    // the folder name too, so they show "/a/x" and "/b/x".
    if (folder.empty() || folderTwice) folder = fs::path(path).parent_path().string();
    labels.push_back(name + " (" + (folder.empty() ? std::string("/") : folder) + ")");
  }
  return labels;
}

}  // namespace torlen
