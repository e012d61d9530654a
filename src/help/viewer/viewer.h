#pragma once

// The help viewer: the manual's book shown in the side panel's Help tab or in a window of its
// own, with a history of the topics visited. Everything here runs on the UI thread; the book is
// loaded on the manual build worker and searched on the help search worker.

#include <cstdint>
#include <string_view>

#include "geometry/core/core.h"
#include "help/book/book.h"
#include "state/app_state.h"

namespace torlen {

inline constexpr std::int64_t kHelpWindowWidth = 960, kHelpWindowHeight = 760;

// Shows Help in its place and goes to the topic; a negative topic keeps the current one.
// Opening Help records no history; going to a topic while Help is shown does.
void showHelpTopic(AppState& app, std::int64_t topic);
// The topic with that id; an id the book does not know shows the first topic.
void showHelpTopicById(AppState& app, std::string_view id);
// Shows Help in its place without changing the topic.
void openHelp(AppState& app);
// Closes the Help window, or takes the Help tab out of the dock.
void closeHelp(AppState& app);
// Side panel: the Help tab is docked; own window: the window exists.
bool isHelpShown(AppState& app);
// Moves Help to the side panel (1) or its own window (2) and stores the choice.
void setHelpPlace(AppState& app, std::int64_t place);
// Makes the topic current; record keeps the old one in the back history. Out of range: nothing.
void navigateHelp(AppState& app, std::int64_t topic, bool record);
void helpGoBack(AppState& app);
void helpGoForward(AppState& app);
// Queues the loading of the book unless it is loaded or a load is queued.
void startHelpLoading(AppState& app);
void installHelpBook(AppState& app, HelpBookRef book);
// The book, waiting for the worker's load or loading it here when needed.
HelpBookRef ensureHelpBook(AppState& app);
// The whole viewer in the rectangle: toolbar, lists and page.
void drawHelp(AppState& app, const UiRect& rect);
// The placement menu's items, inside an open menu; narrow adds "Print Manual...".
void helpPlaceMenu(AppState& app, bool narrow);
// The dock tab menu of the Help panel: true, having shown its items, for the Help panel only.
bool helpPanelMenu(AppState& app, std::int64_t panel);
// Sets the forms' help hook and starts loading the book: once, when the UI exists.
void installHelpViewer(AppState& app);

}  // namespace torlen
