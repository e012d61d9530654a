#pragma once

// Starting a new toolpath form of an operation.

#include <cstdint>
#include <string_view>

namespace torlen {

struct AppState;

// A new toolpath form of the kind named label + " " + (the number of toolpaths + 1), from the
// kind's remembered values.
void startToolpathOfKind(AppState& app, std::int64_t kind, std::string_view name);

}  // namespace torlen
