#pragma once

// Loading the system's libraries by name, as the platform layer does for everything it calls
// on the desktop (X, GLX, XInput, Xcursor, D-Bus).

#include <cstddef>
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
// Loads the first of names that the system can load and looks functions up in it; the first
// `required` of them must be there, the rest may stay empty. A library that lacks a required
// one is unloaded (its slots cleared) and the later names are not tried. False when no
// usable library was loaded.
bool loadFirstLibrary(std::span<const char* const> names, std::span<const FunctionSlot> functions,
                      std::size_t required);

}  // namespace torlen
