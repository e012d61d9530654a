#pragma once

// The splash card over the first seconds of a run, and the welcome page shown until a job is
// made or opened.

#include <string_view>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;

// The splash shows for 5.3 s from its start time, fading over the last 0.3 s; input is held off
// for the first 5 s. A start time of 0 means no splash (scripted runs, second copies).
inline constexpr double kSplashSeconds = 5.3;
inline constexpr double kSplashFadeSeconds = 0.3;
inline constexpr double kSplashInputSeconds = 5.0;

bool splashVisible(const AppState& app);
bool splashCoversInput(const AppState& app);
// Draws the card over the finished frame (its own batch, after the UI's).
void drawSplash(AppState& app);

// The welcome page's geometry at UI scale 1, which the end-to-end driver mirrors: a card of
// kWelcomeWidth centred kWelcomeTop below the menu bar, the two buttons on one row, then up to
// eight recent projects.
inline constexpr double kWelcomeWidth = 640;
inline constexpr double kWelcomeTop = 48;
inline constexpr double kWelcomeButtonsY = 104;  // from the card's top
inline constexpr double kWelcomeButtonWidth = 160;
inline constexpr double kWelcomeButtonHeight = 36;
inline constexpr double kWelcomeRecentY = 196;
inline constexpr double kWelcomeRowHeight = 32;
inline constexpr int kWelcomeRecentCount = 8;
// Below the recent projects: the "Examples" heading and one row of the ten examples' pictures,
// each at most this square, 32 below the heading's top.
inline constexpr double kWelcomeExamplesGap = 16;
inline constexpr double kWelcomeExampleSize = 56;
inline constexpr double kWelcomeExamplesHeight = 32 + kWelcomeExampleSize;

// "New job...", "Open...", the recent projects and the examples in rect.
void drawWelcomePage(AppState& app, const UiRect& rect);
// The examples' row in area: one on disk opens, any other downloads first.
void drawWelcomeExamples(AppState& app, const UiRect& area);
// Lets go of the examples' pictures while the page is not shown.
void releaseWelcomeTextures(AppState& app);

// The end-user agreement, built into the program from assets/agreement.md.
std::string_view agreementText();
// True while the user has not accepted the running version's agreement (never in scripted runs).
bool agreementDue(const AppState& app);
// Opens the page while it is due and takes it away once it is not; the window opened to be
// read from the About box stays.
void offerAgreement(AppState& app);
// The agreement in a modal window over the welcome page: its text in a scrolled box, then
// "Quit" (sets the quit flag) and "I Agree" (stores the running version in eulaAccepted and
// saves the settings); opened from the About box, "Close" only.
void agreementPage(AppState& app);

}  // namespace torlen
