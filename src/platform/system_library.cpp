/*
 * Resolves functions of shared libraries at run time, writing each address through a slot pointer
 * the caller supplies. One path treats failure as fatal, emptying the failing library's slots
 * before it reports and exits; the other returns false. After success the library stays open,
 * because the stored addresses are valid only while it is loaded.
 */
#include "platform/system_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/x11/x11.h"

namespace torlen {

namespace {

[[noreturn]] void loadFail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  showErrorBox("Torlen", text);
  std::exit(1);
}

void clearSlots(const LibrarySpec& library) {
  for (const FunctionSlot& f : library.functions) *f.slot = nullptr;
}

}  // namespace

void loadRequiredLibraries(std::span<const LibrarySpec> libraries) {
  for (const LibrarySpec& library : libraries) {
    void* handle = ::dlopen(library.soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      // dlerror also clears the stored message, so it is read once and kept.
      const char* reason = ::dlerror();
      std::string text = "could not load: " + std::string(library.soname);
      // The loader names the ELF check that failed when the file is not a library of ours.
      if (reason && std::string(reason).find("ELF") != std::string::npos)
        text += "\n(bad format; library may be wrong architecture)";
      clearSlots(library);
      loadFail(text);
    }
    for (const FunctionSlot& f : library.functions) {
      *f.slot = ::dlsym(handle, f.name);
      if (!*f.slot) {
        clearSlots(library);
        loadFail("could not import: " + std::string(f.name));
      }
    }
  }
}

bool loadFirstLibrary(std::span<const char* const> names, std::span<const FunctionSlot> functions,
                      std::size_t required) {
  for (const char* name : names) {
    void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    // Only a failed open moves on to the next name; if none opens, the slots are left untouched.
    if (!handle) continue;
    for (std::size_t i = 0; i < functions.size(); ++i) {
      *functions[i].slot = ::dlsym(handle, functions[i].name);
      // With required = 2, a null at index 1 empties every slot and fails, while a null at index 2
      // stays for the caller to test.
      if (!*functions[i].slot && i < required) {
        for (const FunctionSlot& f : functions) *f.slot = nullptr;
        ::dlclose(handle);
        return false;
      }
    }
    return true;
  }
  return false;
}

}  // namespace torlen
