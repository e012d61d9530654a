#pragma once

// Opening the drawing and modelling tools: each gives its settings their defaults the first time
// the tool is used in a run, drops a live preview still showing, makes the tool's form current
// and brings its side panel forward (0 the drawing panel, 1 the modelling panel). Also the
// add-to-selection toggle, the Text form's two buttons and the trace progress.

namespace torlen {

struct AppState;
struct DimensionSettings;

// Flips the add-to-selection mode and says which way it went in the status line.
void toggleAddToSelection(AppState& app);
// Settings whose text height is 0 or less become an aligned dimension with text 5 mm, arrows
// 3 mm, 2 decimals and no note.
void dimensionDefaults(DimensionSettings& settings);
// First use: clearance 3 mm. The first selected avoid area lends its clearance and pass-over
// choice.
void openAvoidArea(AppState& app);
// First use: cut by the visible vectors, also where a vector crosses itself, join when done.
void smartCutDefaults(AppState& app);
// First use: round corners of 3 mm, chamfers of 3 mm and a 6 mm cutter; 3.175, 3.175 and 6.35 mm
// in a job measured in inches.
void filletDefaults(AppState& app);
// First use: the trace's own defaults, the traced vectors grouped and the image dimmed. The views
// go back to Select; the drawing panel comes forward unless one of the two panels is in view.
void openTraceImage(AppState& app);
// The rope's defaults while its width is 0 or less.
void openRope(AppState& app);
// First use: strength 50, keeping the outline. A smooth preview still showing is put back; the
// view turns to 3D.
void openSmoothComponents(AppState& app);
// First use: a new height of 70 % keeping details up to 3 mm. A reduce-height preview still
// showing is put back; the view turns to 3D.
void openReduceHeight(AppState& app);
// First use: amount 50 with a smooth blend. A fade or tilt preview still showing is put back, and
// the direction line is placed anew over the selected components; the view turns to 3D.
void openFadeTilt(AppState& app, bool tilt);
// Puts the text on the first selected path of more than one vertex, placed by its alignment;
// without one, waits for a click on the vector ("Click the vector the text should follow").
bool followSelectedVector(AppState& app);
// Starts a text at the Text tool's remembered position, else at the centre of the material.
void createTextAtPlace(AppState& app);
// The trace worker's progress, 0 to 1.
double traceFraction(AppState& app);

}  // namespace torlen
