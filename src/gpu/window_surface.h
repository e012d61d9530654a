#pragma once

#include <functional>
#include <memory>

namespace torlen {

// A Vulkan presentation surface of one window; the Vulkan back end defines the object.
struct WindowSurfaceObject;
using WindowSurface = std::shared_ptr<WindowSurfaceObject>;

// The window surface operations, installed by the Vulkan back end. Until it installs them,
// makeSurface is empty and a window made under Vulkan cannot start.
struct WindowSurfaceHooks {
  // (X display, X window id, width, height, paced) -> surface; raises what the back end raises.
  std::function<WindowSurface(void* display, unsigned long window, int width, int height,
                              bool paced)>
      makeSurface;
  std::function<void(const WindowSurface&, int width, int height)> resize;
  std::function<void(const WindowSurface&)> use;
  std::function<void(const WindowSurface&)> present;
  std::function<void(const WindowSurface&)> destroy;
};

// The process-wide hooks (UI thread only).
WindowSurfaceHooks& windowSurfaceHooks();

}  // namespace torlen
