#pragma once

// Loading the system's libraries by name, as the platform layer does for everything it calls
// on the desktop (X, GLX, XInput, Xcursor, D-Bus).

#include <span>

#include "base/system_library.h"

namespace torlen {

// Loads each library by name and looks its functions up. A library that cannot be loaded
// ends the process with "could not load: " + name (and "(bad format; library may be wrong
// architecture)" on a new line when the file is of the wrong kind), a missing function with
// "could not import: " + name: the line goes to standard error and into a message box when a
// display can be opened, and the exit code is 1.
void loadRequiredLibraries(std::span<const LibrarySpec> libraries);
// loadOptionalLibrary (base/system_library.h) is the quiet form.

}  // namespace torlen
