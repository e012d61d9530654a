#pragma once

// The desktop's services on the message buses: the light or dark preference and keeping the
// computer awake.

#include <string>
#include <string_view>

namespace torlen {

// Whether the desktop prefers dark applications: the portal's appearance setting, else the
// GNOME settings, else false. Read once, then kept up to date by the portal's change signal,
// so a call costs a look at the bus connection only.
bool desktopPrefersDark();
// True when the portal or the GNOME settings answered.
bool desktopThemeReadable();

// Keep-awake modes: 0 normal power behaviour, 1 the computer stays awake (the screen may turn
// off), 2 the screen stays on too. True when the mode is in force; the desktop is asked only
// when the mode changes. window is the X window xdg-screensaver names (0 when none).
bool setKeepAwakeMode(int mode, std::string_view reason, unsigned long window);
// The text of the last failure; "" when nothing has failed since start.
std::string keepAwakeError();
// True when logind or a screen-saver inhibitor is on a bus, or xdg-screensaver is installed.
bool keepAwakeSupported();
// What holds the computer awake, for the preferences' explanation.
std::string keepAwakeMechanism();

}  // namespace torlen
