/*
 * Looks up one folder in the user-dirs.dirs file by comparing its lines as plain text, without
 * shell parsing; the first line that yields an absolute path wins.
 */
#include "service/user_dirs.h"

#include <cstdlib>
#include <fstream>

namespace torlen {

std::string xdgUserDir(std::string_view key) {
  const char* configValue = std::getenv("XDG_CONFIG_HOME");
  const char* homeValue = std::getenv("HOME");
  const std::string home = homeValue ? homeValue : "";
  std::string config = configValue ? configValue : "";
  if (config.empty() || config.front() != '/') config = home.empty() ? "" : home + "/.config";
  if (config.empty()) return "";
  std::ifstream in(config + "/user-dirs.dirs");
  const std::string start = std::string(key) + "=\"";
  std::string line;
  while (std::getline(in, line)) {
    // The line must be exactly key="value" from its first character. The size test keeps the
    // opening quote of a cut-off line from passing as the closing one.
    if (line.rfind(start, 0) != 0 || line.size() < start.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(start.size(), line.size() - start.size() - 1);
    // With HOME at /home/a, "$HOME/Downloads" becomes "/home/a/Downloads".
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    if (!value.empty() && value.front() == '/') return value;
  }
  return "";
}

}  // namespace torlen
