#pragma once

// The Machine and Console tabs of the side panel: the Machine tab's Connection and Status
// sections and the console. Each section draws itself anew every frame from the run-state
// monitor's copy of the controller; what it sends goes through the machine control.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gamepad/gamepad.h"
#include "state/settings/gamepad_settings.h"
#include "ui/widgets/icons/icons.h"

namespace torlen {

struct AppState;
struct UiRect;

struct UiContext;

// A button of a fitted row: its id, its whole label, a short one for a narrow panel (the whole
// label then shows on hover), its icon, whether it shows as chosen (a lit spindle, the jog step).
struct FittedButton {
  std::string_view id;
  std::string_view text;
  std::string_view shortText;
  Icon icon = icNone;
  std::string_view report;  // the name tests and roads find it by; empty: the whole label
  bool selected = false;
};

// The buttons in equal cells, as many to a row as their whole labels fit, else their short
// ones, wrapping to more rows where even those do not fit: no label is ever cut. The index of
// the clicked button, else -1.
std::int64_t fittedButtons(UiContext& ui, const FittedButton* buttons, std::size_t count,
                           bool disabled);
// Whether the whole labels fit on one row `width` wide.
bool fittedButtonsFitWhole(UiContext& ui, const FittedButton* buttons, std::size_t count,
                           double width);

// The section of the Machine tab named by the dock's soloSection; every section of the tab in
// order when none is named. An unknown section name shows its header and "Torlen has no such
// section".
void machinePage(AppState& app);
// The Console tab: the lines sent and received, the two filters, the command field, Clear and
// "Open console log".
void consolePage(AppState& app);

// The profile combo, how the profile connects (fields edited on the spot), Connect or
// Disconnect, Reset, "Machine Setup..." and the connection's state under the buttons.
void connectionSection(AppState& app);
// The controller's state, positions, work coordinate system, feed and spindle, inputs and the
// job's progress, with Hold and Stop while a connection exists and Unlock and Home in alarm.
void statusSection(AppState& app);
// The jog steps and "Hold to jog", the pad, Move-to, the work zero, Go to zero, Home and
// Unlock, the jog feeds and the soft limits' note; the pad and Move-to only while canJog.
void jogSection(AppState& app);
// The spindle's speed, CW, CCW and Off, and the coolant toggles; a laser shows a note only.
void spindleSection(AppState& app);
// The feed, rapid and spindle overrides with the controller's percentages, and the spindle stop
// while held.
void overridesSection(AppState& app);
// One button per macro of the profile, in order.
void macrosSection(AppState& app);
// The axes to probe, the probing tool, the profile's plate, where the plate goes and what Z zero
// means, the probing buttons with Stop, and the next step while one is waiting.
void probeSection(AppState& app);
// The ticks, the centre-mark choice and the probing tool's diameter; ticks are saved at once.
void probeChoices(AppState& app);
// "Probe XYZ", "Probe Z" (or "Probe Z on the bed"), the back right corner, Stop and "Set job
// origin at the tool"; with wizardButton also "Probe wizard...".
void probeRunButtons(AppState& app, bool wizardButton);
// The instruction for the step the probing waits for; empty when none.
std::string probeNextStepText(const AppState& app);

// The Run tab: the Job and Run sections, or the one the dock's soloSection names.
void runPage(AppState& app);
// Where the job comes from (the toolpaths or a file), the current job and its tool picks.
void jobSection(AppState& app);
// Start, Pause, Resume and Stop, the progress, why Start would refuse, the check mode, Frame
// job, the tool-change prompt, saving a paused job and the resume point.
void runSection(AppState& app);

// The Machine view's own part of the frame, drawn before the 3D view in it: prepareMachineView,
// so the 3D view draws a preview and a live cut of this frame, then the keyboard jogs and, over
// the view's top left, the state, the work position, the job's progress, Hold, Resume and Stop.
void drawMachineViewOverlay(AppState& app, const UiRect& rect);
// The Machine view is shown and the profile jogs with the arrow and page keys.
bool keyboardJogActive(AppState& app);

// Each pass of the main loop: reads the gamepads and jogs with the chosen one's sticks, hat and
// buttons while its setup is enabled; true when any input came. A look for pads every 2 s while
// none is open, and at once after one goes.
bool pollGamepads(AppState& app);
// An axis normalised to -1..1 by its calibration, else by the device's range.
double gamepadAxisValue(const PadDescription& pad, const GamepadSettings& settings,
                        const PadInput& input, std::size_t axis);

// The line under the Connection section's buttons: "Connecting to ...", "Connected: Grbl 1.1h on
// <port>", the last connection's error, or empty.
std::string connectionStateText(AppState& app);
// "Idle", "Hold:0", "Alarm"... from the controller's copy; "Not connected" without a connection.
std::string machineStateText(const AppState& app);
// The inputs of a "Pn:" value by name ("X limit, Door, Probe"); letters the protocol does not
// name show as they are.
std::string inputPinsText(std::string_view pins);

// The ids of the console lines the two filters let through, in order: a line's id is
// consoleDropped + its index, so it stays while lines are cut from the front.
std::vector<std::int64_t> shownConsoleIds(const AppState& app);
// Why a typed console line may not go out now, empty when it may: a running or stopping job
// ("Not sent: a job is running (pause it first)"), a moving machine or a feed hold still slowing
// down ("Still moving; please wait"), or a job the controller holds with its next lines in its
// buffer; a job paused at rest (a tool change) lets it through. Without a connection: "Not
// sent: not connected".
std::string consoleRefusal(const AppState& app);
// Sends the typed line, or says in the status line why not; true when it went out.
bool sendConsoleLine(AppState& app, const std::string& line);

}  // namespace torlen
