#include <sys/stat.h>

#include "state/app_state.h"

namespace torlen {

std::vector<std::string> existingRecentFiles(const AppState& app, std::int64_t count) {
  std::vector<std::string> out;
  for (const std::string& path : app.settings.recentFiles) {
    if (static_cast<std::int64_t>(out.size()) >= count) break;
    // A path that cannot be examined counts as gone.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) out.push_back(path);
  }
  return out;
}

}  // namespace torlen
