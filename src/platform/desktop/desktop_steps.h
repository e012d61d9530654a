#pragma once

// Steps of the desktop services that their tests call.

namespace torlen {

// Forgets the theme answer and its bus connection: the next call reads the desktop again.
void forgetDesktopTheme();
// Releases what keep-awake holds and forgets its mode, error and buses.
void forgetKeepAwake();

}  // namespace torlen
