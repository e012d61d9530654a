#pragma once

#include <string>

namespace torlen {

// The per-user folders, under the XDG base folders. A relative value of an XDG_* variable is
// ignored, as the XDG rules say; the fallbacks lie under the home folder ($HOME, else the
// account's entry in the password database). None of them is created here. Each raises
// IOError "no home folder (HOME is not set)" when it needs the home folder and there is none.

// Settings: $XDG_CONFIG_HOME/Torlen, else ~/.config/Torlen.
std::string appDataDir();
// Caches, among them the written-out resource sets: $XDG_CACHE_HOME/Torlen, else
// ~/.cache/Torlen.
std::string appCacheDir();
// State kept between runs, among them the logs: $XDG_STATE_HOME/Torlen, else
// ~/.local/state/Torlen.
std::string appStateDir();
// The user's own data: $XDG_DATA_HOME/Torlen, else ~/.local/share/Torlen.
std::string appDataHomeDir();

}  // namespace torlen
