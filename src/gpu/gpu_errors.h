#pragma once

#include "base/errors.h"

namespace torlen {

// A graphics back end cannot start in a new window: the OpenGL driver check gave a reason, or
// the window's Vulkan surface could not be made. The back-end choice at start catches exactly
// this type and tries the next back end.
struct GpuStartError : OSError {
  using OSError::OSError;
};

}  // namespace torlen
