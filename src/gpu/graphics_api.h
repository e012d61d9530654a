#pragma once

#include <cstdint>

namespace torlen {

// A graphics back end; the numbering is fixed. Only OpenGL and Vulkan exist as back ends.
enum GraphicsApi : std::uint8_t { gaOpenGL = 0, gaVulkan = 1, gaMetal = 2, gaWebGPU = 3 };

// The back end chosen at start, process-wide; OpenGL until the choice is made. The window layer
// takes its Vulkan paths exactly when this is gaVulkan. UI thread only.
GraphicsApi graphicsApi();
void setGraphicsApi(GraphicsApi api);

}  // namespace torlen
