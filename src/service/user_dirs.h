#pragma once

#include <string>
#include <string_view>

namespace torlen {

// A folder of $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when that is not an absolute path) by
// its key ("XDG_DOWNLOAD_DIR"), with a leading "$HOME" expanded; empty when the file does not
// give an absolute path for it.
std::string xdgUserDir(std::string_view key);

}  // namespace torlen
