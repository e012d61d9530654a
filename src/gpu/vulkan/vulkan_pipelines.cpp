#include "gpu/vulkan/vulkan_steps.h"

namespace torlen::vk {

// No pipelines are made yet, so the cache has nothing new to write.
void savePipelineCache() { lastPipelineCacheSave() = monotonicNanoseconds(); }

std::int64_t& lastPipelineCacheSave() {
  static std::int64_t last = 0;
  return last;
}

std::int64_t& pipelinesSinceSave() {
  static std::int64_t made = 0;
  return made;
}

}  // namespace torlen::vk
