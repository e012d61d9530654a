#include "base/app_data.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "base/errors.h"

namespace torlen {

namespace {

std::string homeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  // No HOME: the account's own home folder.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir)
    return found->pw_dir;
  // Never the root or the working folder in its place.
  throw IOError("no home folder (HOME is not set)");
}

std::string xdgFolder(const char* variable, const char* underHome) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return (std::filesystem::path(value) / "Torlen").string();
  return (std::filesystem::path(homeFolder()) / underHome / "Torlen").string();
}

}  // namespace

std::string appDataDir() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }
std::string appCacheDir() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }
std::string appStateDir() { return xdgFolder("XDG_STATE_HOME", ".local/state"); }
std::string appDataHomeDir() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }

}  // namespace torlen
