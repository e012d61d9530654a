#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/errors.h"

namespace torlen {

// A graphics back end cannot start in a new window: the OpenGL driver check gave a reason, or
// the window's Vulkan surface could not be made. The back-end choice at start catches exactly
// this type and tries the next back end.
struct GpuStartError : OSError {
  using OSError::OSError;
};

// The graphics device or driver stopped working; drawing does not resume. Raised only by
// gpuLost.
struct GpuLostError : OSError {
  using OSError::OSError;
};

// GPU memory, or a GPU memory budget, is exhausted for a texture or buffer; recoverable.
struct GpuMemoryError : OSError {
  using OSError::OSError;
};

// Called at most once per run by gpuLost: saves what it can and returns a sentence for the
// user (empty for none). Installed at start, cleared at exit; UI thread only.
extern std::function<std::string()> gpuLostHook;

// Raises GpuLostError "The graphics driver stopped working (" + where + ")", with ". " and the
// hook's sentence after it when the hook (taken out first) gives one.
[[noreturn]] void gpuLost(std::string_view where);

}  // namespace torlen
