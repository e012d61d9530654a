#pragma once

#include <string>

namespace torlen {

// The per-user settings folder: $XDG_CONFIG_HOME/Torlen, or $HOME/.config/Torlen when that is
// unset or empty. The folder is not created here.
std::string appDataDir();

}  // namespace torlen
