/*
 * Fills a caller's function slots from a library opened at run time, either all of them or none.
 */
#include "base/system_library.h"

#include <dlfcn.h>

namespace torlen {

bool loadOptionalLibrary(const LibrarySpec& library) {
  void* handle = ::dlopen(library.soname, RTLD_NOW | RTLD_LOCAL);
  bool found = handle != nullptr;
  for (const FunctionSlot& f : library.functions) {
    *f.slot = found ? ::dlsym(handle, f.name) : nullptr;
    // After one miss the remaining lookups are skipped.
    found = found && *f.slot;
  }
  if (!found)
    for (const FunctionSlot& f : library.functions) *f.slot = nullptr;
  return found;
}

}  // namespace torlen
