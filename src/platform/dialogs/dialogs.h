#pragma once

// The desktop's own open and save dialogs: the XDG desktop portal's file chooser when the
// session bus offers it, else zenity; without either the program uses its own chooser.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace torlen {

// (name, pattern): pattern is one or more "*.ext" joined by ';'.
using FileFilter = std::pair<std::string, std::string>;

// True when neither the portal nor zenity is there: the flows use the program's own chooser.
bool useOwnFileChooser();
// Nothing on this platform (reached only when the own chooser is used).
void ownFileChooserOpened(OsWindow& w);
bool hasNativeFileDialogs();

// Lets the user choose one file; blocks until the dialog closes (the windows' connection is
// served meanwhile). Returns the chosen path, or the empty string when the user cancelled or
// no dialog could open. On save a name typed without an extension gets "." + defaultExtension,
// and when that names an existing file the dialog opens again on it, so nothing is replaced
// without the user's confirmation. File names past 32767 UTF-16 units are cut at a character
// boundary. Raises nothing.
std::string chooseFileNative(OsWindow& w, bool save, std::string_view title,
                             const std::vector<FileFilter>& filters,
                             std::string_view defaultExtension, std::string_view fileName,
                             std::string_view initialFolder);

}  // namespace torlen
