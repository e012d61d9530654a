#pragma once

// Steps of the 3D view's frame that tests call.

#include <functional>

namespace torlen {

// Called inside the main pass after the scene passes, while the multisampled target is bound;
// empty unless a test sets it.
std::function<void()>& view3DPassHook();

}  // namespace torlen
