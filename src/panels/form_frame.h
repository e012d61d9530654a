#pragma once

// The head and footer every tool form of the side panel is drawn between: formHeader first,
// then the form's fields, then formFooter. "Close" calls endTool; what the action does is the
// form's own.

#include <string_view>

namespace torlen {

struct AppState;

// The title as a heading (with the help button at its right when the help knows the title
// under the current help scope, the title then wrapping beside it), the description as a
// dimmed paragraph when not empty, and a separator.
void formHeader(AppState& app, std::string_view title, std::string_view description);

struct FormFooter {
  bool actionClicked = false;
  bool closeClicked = false;
};

// A row of two halves: the primary action button (or nothing, without an action) and "Close".
// A disabled action never reports a click.
FormFooter formFooter(AppState& app, std::string_view actionLabel, bool hasAction,
                      bool actionDisabled);

}  // namespace torlen
