#pragma once

// Steps of the application's dialogs that tests call.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/core.h"

namespace torlen {

struct AppState;
struct JobSetup;
struct Material;

// ---- Two columns of a page ----

// Two columns side by side across the current area, gap apart: the left is laid out after
// beginDialogColumns, the right after nextDialogColumn; endDialogColumns draws the line between
// them (as tall as the left, at least 40 px times the UI scale) and puts the cursor below both.
struct DialogColumns {
  double x = 0, top = 0, width = 0, height = 0, gap = 0;
  double leftBottom = 0;
};
DialogColumns beginDialogColumns(UiContext& ui, double gap);
void nextDialogColumn(UiContext& ui, DialogColumns& columns);
void endDialogColumns(UiContext& ui, const DialogColumns& columns);

// ---- Preferences ----

inline constexpr int kPreferencesPages = 9;
// "General", "Appearance", "Drawing and views", "Toolpaths", "Preview", "Machine", "Setup
// sheets", "Quote rates", "Quotes and invoices"; empty for another number.
std::string_view prefsPageName(std::int64_t page);
// The content width (px) from which the page list stands at the left, times the UI scale.
inline constexpr double kPreferencesListFrom = 560;
// What "While a job runs" holds off, for the stored value (any other than 0 and 1 as 2).
std::string keepAwakeText(std::int64_t mode);
// The app-scale list's entries: "70%" ... "100% (default)" ... "150%".
std::vector<std::string> uiScaleLabels();
// The pages of sheets and quotes, drawn into the page's scroll area.
void preferencesSheetsPage(AppState& app);
void preferencesQuoteRatesPage(AppState& app);
void preferencesQuotesPage(AppState& app);
// The page area's width from which the Quote rates stand in two columns, times the UI scale.
inline constexpr double kQuoteRatesTwoColumnsFrom = 500;

// ---- Material Database ----

// Renames every reference to the material called from: each library tool's cutting values
// found for it (ASCII case ignored), the open job's material and its sheets' (exact names).
// References of a name another material still carries stay, and a tool that has values for
// the new name keeps them.
void renameMaterialReferences(AppState& app, const std::string& from, const std::string& to);
// Deletes the selected material when the library holds at least two, with every tool's
// cutting values for its name; the selection stays at its index, within the list.
void deleteSelectedMaterial(AppState& app);
// "This job's sheet (600 x 400 x 18 mm): 4.80 CAD" for the material and the open job.
std::string materialSheetLine(const AppState& app, const Material& material);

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
