#pragma once

// The Machine and Console tabs of the side panel: the Machine tab's Connection and Status
// sections and the console. Each section draws itself anew every frame from the run-state
// monitor's copy of the controller; what it sends goes through the machine control.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torlen {

struct AppState;

// The section of the Machine tab named by the dock's soloSection; every section of the tab in
// order when none is named. A section not built yet shows its header and "not available yet".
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
