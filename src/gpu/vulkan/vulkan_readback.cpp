#include "gpu/vulkan/vulkan_steps.h"

namespace torlen::vk {

// Drawing into textures pushes its targets here; nothing does yet.
std::vector<TargetStackEntry>& targetStack() {
  static std::vector<TargetStackEntry> stack;
  return stack;
}

}  // namespace torlen::vk
