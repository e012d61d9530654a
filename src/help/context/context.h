#pragma once

// F1 help and help cards: every label the toolkit reports under the pointer can lead to its
// topic. The lookup hook finds the topic, the card shows its summary and picture after the
// pointer has rested on the label, and F1 opens it in the help viewer. With TORLEN_HELP_LABELS
// naming a file, every window id and label the UI shows is appended to it once per run.

#include <string_view>

#include "state/app_state.h"

namespace torlen {

// Starts loading the book and installs the hooks in the main window's UI context; the other
// windows copy them when they are made. Once, when the UI context exists.
void installHelpHooks(AppState& app);
// The topic of a label in a window, -1 when none or no book is loaded.
int helpLabelLookup(const AppState& app, std::string_view scope, std::string_view label);
// The card of the topic under the pointer, in the current UI context's window.
void drawHelpCard(AppState& app);
// F1 in the main window: the topic under the pointer, else Help opened (or put away from the
// side panel).
void helpF1Key(AppState& app);
// F1 in another of the program's windows after its content: consumed with a topic found there,
// which goes to helpF1Topic for the main window's frame.
void helpF1InOtherWindow(AppState& app);

}  // namespace torlen
