#pragma once

// Steps of the machining-time window that tests call.

#include <string>

namespace torlen {

struct AppState;

// The paragraph under the total: what the times of the source key are worked out from.
std::string machiningTimeSourceText(const AppState& app, const std::string& key);

}  // namespace torlen
