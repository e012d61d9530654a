#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/controllerlink/controllerlink.h"
#include "machine/discovery/discovery.h"
#include "machine/machineprofiles/machineprofiles.h"
#include "platform/input_event.h"

namespace torlen {

// The application's side of the machine: the profiles, the queries every machine form asks, the
// user's commands for the controller, the run-state monitor, connecting and the console. UI
// thread only; the controller link is reached through its posting calls and snapshots.

struct AppState;

// The link the state posts to: its own in tests, the program's link otherwise.
ControllerLink& machineLink(AppState& app);

// ---- Queries: they read the monitor's copy of the controller and post nothing ----

bool isConnected(const AppState& app);
// The reported state while connected, else msDisconnected.
MachineState machineState(const AppState& app);
// The job is Running, Paused or Stopping.
bool jobActive(const AppState& app);
// Connected, Idle or Jog, and no job active or the job Paused.
bool canJog(const AppState& app);
// The job state while a job is active (1 running, 2 paused, 3 stopping), else 0.
std::int64_t machineJobState(const AppState& app);
// The current job's program file, else its name.
std::string machineJobFileName(const AppState& app);
// The estimated seconds left of the running job, or -1 without an estimate for the program
// being streamed (no job active, or an estimate of another length).
double remainingJobSeconds(const AppState& app);

// ---- Profiles ----

// A copy of the selected profile; "My machine" is added to an empty list and the selection is
// clamped into the list and stored back.
MachineProfile currentMachineProfile(AppState& app);
// Stamps changed profiles, writes machines.json (writeMachineProfiles: a failure is said once),
// stores "lastMachine" and saves the settings.
void commitMachines(AppState& app);
// Selects the profile (clamped) and commits. While a connection exists another profile is
// refused with kDisconnectFirst in the status line; false then.
bool selectMachine(AppState& app, std::int64_t index);
inline constexpr std::string_view kDisconnectFirst = "Disconnect before choosing another machine";
// Start-up: the profiles, their change tracking, the demo profiles once, the selection by
// "lastMachine", the console view and log, and the machine side's first values.
void initMachineSide(AppState& app);

// ---- Commands ----

// Posts the text while connected; otherwise nothing.
void sendGcode(AppState& app, const std::string& text);
// Holds a running job (the link drops the hold otherwise).
void pauseJob(AppState& app);
// Resumes a paused job. A job waiting at a pause point on an idle machine is first lifted to the
// profile's safe height above the stock and given back the distance, units and motion modes it
// had at the pause point.
void resumeJob(AppState& app);
// Completes a tool change: the prompt's tool is shown in place of the job's up to the first path
// segment of the lines from the next one to send (-1: to the end), the prompt is cleared and
// the job resumes.
void continueAfterToolChange(AppState& app);
// Clears the tool-change prompt and stops the job.
void stopJob(AppState& app);
// Holds whatever moves: a running job through pauseJob, else the feed hold "!" while a
// connection exists, with the jog cancel as well while jogging.
void holdMachine(AppState& app);
// Stops whatever moves: an active job through stopJob, else the abort (the outgoing queue
// emptied, a moving machine held, then reset).
void stopMachine(AppState& app);
// Disconnects; a job is stopped first and the disconnect posted once it has ended (at most
// kDisconnectWait later), a moving machine is aborted first.
void disconnectMachine(AppState& app);
inline constexpr double kDisconnectWait = 2.0;
// What "Hold" (stop false) and "Stop the machine" (stop true) post for a controller in this
// state: a running job's hold or the feed hold "!" (with the jog cancel while jogging); an
// active job's stop or the abort. Any thread may call it with a snapshot of the link.
void postMachineKey(const ControllerState& state, ControllerLink& link, bool stop);
// The machine's own input, acted on by the event pump as each event arrives, before any frame
// and whatever has the keyboard focus: Pause holds (holdMachine) and Shift+Pause stops
// (stopMachine), unless the key watch has already done so; the release of the primary button,
// or the window losing the keyboard, ends a hold-to-jog. True when the event was the machine's
// alone (the UI does not see it). Resume stays a command of the menu and the panel, so a stray
// key never restarts a cut.
bool handleMachineInput(AppState& app, const InputEvent& event);
// Pause and Shift+Pause in the main window act on the link from a thread of their own as they
// are pressed (watchWindowKeys), also while a slow frame is being drawn; the event pump then
// leaves them alone. Without a second connection to the window system the pump acts on them.
void watchMachineKeys(AppState& app);
// The soft reset 0x18 while a connection exists.
void softReset(AppState& app);
// When no job is Running, Paused or Stopping, the job and its companions are emptied.
void clearMachineJob(AppState& app);

// One pass of the run-state monitor: the built job, the controller's snapshot, the console,
// connection and job messages, the work coordinate system and motion settings kept in the
// profile, and the redraw rules. Every frame, and every 30 ms while minimised.
void runStateMonitor(AppState& app);

// The console keeps the newest kConsoleKeep lines once it holds more than kConsoleLimit.
inline constexpr std::size_t kConsoleLimit = 6000;
inline constexpr std::size_t kConsoleKeep = 5000;

// ---- Connecting, serial ports and the console ----

// Lists the ports again when forced, when none are listed or 4 s of UI clock after the last.
void refreshPorts(AppState& app, bool force);
ConnectionParams connectionParamsFromProfile(const MachineProfile& profile);
// "Connecting to <host>:<port>...", "... the built-in demo controller..." or "... <port>...".
std::string connectingText(const MachineProfile& profile);
// Connects with the current profile; refused while a job is active and for a serial profile
// without a port.
void connectMachine(AppState& app);
// While a connection exists: the current profile's kind, port, baud, host or TCP port differ
// from those it was made with, so the change applies at the next connect.
bool connectionFieldsChanged(AppState& app);
// Sets the current profile's port, commits and says "Port <name> chosen". The port is taken by
// value: the callers pass a name from the listed ports, which this lists anew.
void chooseSerialPort(AppState& app, std::string port);
void clearConsole(AppState& app);
// Opens console.log with the desktop's program for it.
void openConsoleLog(AppState& app);
// Empty on the desktop.
std::string platformConnectionNote();

}  // namespace torlen
