#pragma once

// The head and footer every tool form of the side panel opens and closes with.

#include <string_view>

namespace torlen {

struct AppState;

// What the footer's buttons did in this frame.
struct FormFooterResult {
  bool actionClicked = false;
  bool closeClicked = false;
};

// The form's title (with its help button when the title has a help topic), its description as
// a dimmed paragraph when not empty, and a separator.
void formHeader(AppState& app, std::string_view title, std::string_view description);
// The footer row: the action button (primary; an empty cell without an action) and "Close".
FormFooterResult formFooter(AppState& app, std::string_view actionLabel, bool hasAction,
                            bool actionDisabled);

}  // namespace torlen
