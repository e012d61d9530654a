#pragma once

// Steps of the application's dialogs that tests call.

#include <cstdint>
#include <string>
#include <string_view>

#include "ui/core/core.h"

namespace torlen {

struct AppState;
struct JobSetup;

// ---- Job Setup ----

// The model resolution's place in its choice list (Low, Standard, High, Very high) and back.
std::int64_t resolutionPosition(std::uint8_t resolution);
std::uint8_t resolutionAtPosition(std::int64_t position);

// The Material list's position: 1 + the last library material of the working copy's name,
// else 0 "(not set)".
std::int64_t jobMaterialPosition(const AppState& app, const JobSetup& setup);
// The Appearance list's position: the skin named in the working copy, else the chosen
// material's, else 0.
std::int64_t jobAppearancePosition(const AppState& app, const JobSetup& setup);
// Material position k chosen: the k-th library material's name (empty for 0), and the
// appearance follows the material again.
void chooseJobMaterial(const AppState& app, JobSetup& setup, std::int64_t position);

// Where the turn-over picture puts its boards in rect, for a UI scale and small text size.
struct TurnOverLayout {
  UiRect before, after;  // the board top side up, and after the turn
  double column = 0;     // each board's column width
  double aspect = 0;     // the boards' width over height, 0.6 .. 2.4
};
TurnOverLayout turnOverLayout(const UiRect& rect, const JobSetup& setup, double scale,
                              double smallText);
// The picture of how a double-sided board is turned over, drawn into rect.
void turnOverPicture(AppState& app, const UiRect& rect, const JobSetup& setup);

// ---- Closing a job ----

// "Closing Torlen", "Closing the job", "Starting a new job" or "Opening " and the file name.
std::string jobRequestDescription(std::string_view request);
// "Save the changes to <project> before closing Torlen?" and the like.
std::string unsavedChangesText(const AppState& app, std::string_view request);
// The text of the job-running question for the request.
std::string jobQuitText(std::string_view request);

}  // namespace torlen
