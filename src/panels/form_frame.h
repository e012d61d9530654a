#pragma once

// The head and footer every tool form of the side panel opens and closes with.

#include <string_view>

namespace torlen {

struct AppState;

// The form's title (with its help button when the title has a help topic), its description as
// a dim paragraph when not empty, and a separator.
void formHeader(AppState& app, std::string_view title, std::string_view description);

}  // namespace torlen
