#include "gpu/gpu_errors.h"

#include <utility>

namespace torlen {

std::function<std::string()> gpuLostHook;

void gpuLost(std::string_view where) {
  std::string message = "The graphics driver stopped working (" + std::string(where) + ")";
  if (gpuLostHook) {
    std::function<std::string()> hook = std::exchange(gpuLostHook, nullptr);
    try {
      std::string sentence = hook();
      if (!sentence.empty()) message += ". " + sentence;
    } catch (const std::exception&) {
      // The hook's own trouble never replaces the lost device.
    }
  }
  throw GpuLostError(message);
}

}  // namespace torlen
