#pragma once

// Loading the system's libraries by name, as the platform layer does for everything it calls
// on the desktop (X, GLX, XInput, Xcursor, D-Bus).

#include <cstddef>
#include <span>
#include <vector>

namespace torlen {

// One function to look up in a library: its name and the slot that receives its address.
struct FunctionSlot {
  const char* name;
  void** slot;
};

struct LibrarySpec {
  const char* soname;
  std::vector<FunctionSlot> functions;
};

// Loads each library by name and looks its functions up. A library that cannot be loaded
// ends the process with "could not load: " + name (and "(bad format; library may be wrong
// architecture)" on a new line when the file is of the wrong kind), a missing function with
// "could not import: " + name: the line goes to standard error and into a message box when a
// display can be opened, and the exit code is 1.
void loadRequiredLibraries(std::span<const LibrarySpec> libraries);
// As above, but a missing library or function clears every slot of that library and returns
// false, silently.
bool loadOptionalLibrary(const LibrarySpec& library);
// Loads the first of names that the system can load and looks functions up in it; the first
// `required` of them must be there, the rest may stay empty. A library that lacks a required
// one is unloaded (its slots cleared) and the later names are not tried. False when no
// usable library was loaded.
bool loadFirstLibrary(std::span<const char* const> names, std::span<const FunctionSlot> functions,
                      std::size_t required);

}  // namespace torlen
