#pragma once

// The one constructor that gives a new component its id: every builder makes its component
// through it.

#include <string>

#include "relief/relief.h"

namespace torlen {

// A component with id = the relief's nextId, which then grows by one, the given name and kind,
// visible, mode add, zScale 1, empty params and no grid; not added to the relief.
// OverflowError "component ids exhausted" when nextId is the largest int64.
ComponentRef newComponent(Relief& relief, std::string name, std::string kind);

}  // namespace torlen
