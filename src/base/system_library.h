#pragma once

// Loading a system library by its soname at run time and looking its functions up. Every layer
// that calls a library the program is not linked against goes through here.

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

// Loads the library by name (RTLD_NOW | RTLD_LOCAL; never a path) and looks its functions up.
// A missing library or function clears every slot of that library and returns false, silently.
// A loaded library stays loaded for the process.
bool loadOptionalLibrary(const LibrarySpec& library);

}  // namespace torlen
