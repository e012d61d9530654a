#pragma once

// Steps of the X11 window layer that its tests call.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input_event.h"
#include "platform/x11/x11.h"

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

// The key of a keysym of the active layout's first level; keyNone when it has none.
KeyCode keyCodeForKeysym(unsigned long keysym);

// The display scale that an X resource text (RESOURCE_MANAGER) gives: Xft.dpi / 96, or 1.0
// when Xft.dpi is absent, unreadable or outside 24 to 2400.
double scaleFromResources(std::string_view resources);

// The code points of typed UTF-8 text that become ieText: ill-formed bytes, surrogates,
// control characters (below 32) and 127 are dropped.
std::vector<char32_t> typedRunes(std::string_view utf8);

// Whether a press is the second of a double click after the previous press of a window:
// the same button within 500 ms and 4 pixels.
bool isDoubleClick(std::uint8_t previousButton, unsigned long previousTime, double previousX,
                   double previousY, std::uint8_t button, unsigned long time, double x, double y);

// From now on the resolver gives filter(name, its own answer); an empty filter gives the answer
// unchanged. Tests withhold or replace entry points with it.
using GlProcFilter = std::function<GlProc(const char* name, GlProc answer)>;
void setGlProcFilter(GlProcFilter filter);

}  // namespace torlen
