#pragma once

// Steps of the main loop that tests call.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/input_event.h"

namespace torlen {

struct AppState;
struct UiContext;
struct MainLoop;
struct OsWindow;
struct Renderer2D;

// Where each pass takes the window's events from (pollWindowEvents until set); nil puts it back.
void setLoopEventSource(std::function<std::vector<InputEvent>(OsWindow&)> source);
// Files the command line gives (commandLine) or a later copy or the system hands over: opened at
// once, or queued while the start-up's recovery question waits for its answer or its recovery
// is read (recoveryWaits), so that nothing they open replaces or deletes the offered work.
void openGivenFiles(AppState& app, std::vector<std::string> paths, bool commandLine);
// The next queued files, once the recovery no longer waits and no open, calculation or unsaved
// question is under way. A project is asked about before it replaces changed work, and not
// opened at all when the recovered work is that project.
void openWaitingFiles(AppState& app);
// At a quit request while a kept file (tools.json, materials.json, machines.json,
// settings.json) holds changes its last write lost: tries the writes again, and when one still
// fails asks "Changes not saved" (keptChangesQuestion) with "Quit anyway" (action
// "quit-losing-changes") and "Cancel"; true while the quit must wait for that answer.
bool keptChangesHoldQuit(AppState& app);
// The status line's word when a project opened from the command line leaves the other paths
// (there are some) unopened: "Opened only sign.torlen: 2 other files were not opened".
std::string openedOnlyNote(std::span<const std::string> paths);
// How many of the events, from the first, this pass takes (inputForOneFrame): a press or release
// acts where it happened and a Tab, Enter or Escape moves the focus only after what was typed
// before it; the rest wait for the next pass, which draws at once. The machine's keys are taken
// out as they arrive (handleMachineInput), before this split.
std::size_t eventsForThisPass(std::span<const InputEvent> events);
// What the splash holds off: pointer, button, wheel, key and text events, drops and gestures.
void removeSplashCoveredInput(std::vector<InputEvent>& events);
// One event of the pass: drops, open requests, file dialog answers, the window leaving the
// screen, job requests and the machine's keys here, every other kind to the UI.
void handleLoopEvent(AppState& app, const InputEvent& event);
// Whether a frame is due now; fromTimer tells a frame due only to the 66 ms rule.
bool frameDue(const AppState& app, const MainLoop& loop, double now, bool& fromTimer);
// The controller link is connecting, a job is active, or the link has news for the UI.
bool machineNeedsFrames(const AppState& app);
// Seconds since the last frame, 0.1 when that is 0.1 or more or not a number.
double frameTimeStep(double now, double lastFrameTime);
// The frame's autosave: dt, the wall seconds since the last frame, counts towards the
// autosaveMinutes setting; once they have passed, the first quiet frame (no input for 1.5 s of
// AppState::wallClock, no view drag, no simulation playing) calls save; when save returns true
// (written) "Autosaved" is shown. A ValueError or IOError of save is said in the status line
// once for each streak of failures.
void autosaveStep(AppState& app, double dt, const std::function<bool(AppState&)>& save);
// Keeps the computer awake while a machine job is active, as the jobAwake setting asks.
void updateKeepAwake(AppState& app);
// "Torlen: shutdown: " and the reason on standard error; the exit code stays 0.
void reportShutdownFailure(const std::string& reason);
// The window keeps its picture between frames and shows only the parts a frame drew: the back
// end redraws in parts, the window shows parts, and TORLEN_REDRAW is not "whole".
bool keepsWindowPicture(const OsWindow& window);
// Shows what the renderer's last flush drew into the window: its damage, or the whole window
// when something else drew in it after the flush.
void presentDrawnParts(OsWindow& window, Renderer2D& renderer);

}  // namespace torlen
