/*
 * Holds the process's one set of window surface hooks, empty at first.
 */
#include "gpu/window_surface.h"

namespace torlen {

WindowSurfaceHooks& windowSurfaceHooks() {
  static WindowSurfaceHooks hooks;
  return hooks;
}

}  // namespace torlen
