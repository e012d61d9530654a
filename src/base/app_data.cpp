#include "base/app_data.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace torlen {

std::string appDataDir() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config) return std::string(config) + "/Torlen";
  const char* home = std::getenv("HOME");
  std::string base = home && *home ? home : "";
  if (base.empty()) {
    // No HOME: the account's own home folder.
    const passwd* entry = ::getpwuid(::getuid());
    if (entry && entry->pw_dir) base = entry->pw_dir;
  }
  return base + "/.config/Torlen";
}

}  // namespace torlen
