#pragma once

// Node editing: the picked node of a vector.

#include "document/document.h"

namespace torlen {

struct AppState;

// The object whose node is picked, in Node Edit mode; null when none.
DocObjectPtr nodeEditTarget(AppState& app);
// A node is picked, or some selected top-level object is a path.
bool canEditNodes(AppState& app);

}  // namespace torlen
