#pragma once

// The windows of the machine side: Machine Setup, where the machine profiles are added,
// duplicated, renamed, deleted and edited field by field, each change written to machines.json;
// the connection scan dialog with its question before a sweep of the local network; and
// Gamepad Setup.

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/discovery/discovery.h"

namespace torlen {

struct AppState;

// Opens Machine Setup on the selected profile; its own OS window comes to the front.
void openMachineSetup(AppState& app);
// Draws Machine Setup while it is open.
void machineSetupWindow(AppState& app);

// ---- The profile list's actions, each committed at once ----

// "My machine 2", "My machine 3"... at the end of the list, made the one Machine Setup edits.
void addMachineProfile(AppState& app);
// "<name> copy" (then "<name> copy 2"...) after the profile edited, made the one edited.
void duplicateMachineProfile(AppState& app);
// The name trimmed; refused with "A machine needs a name" or "A machine of that name exists"
// in the status line. True when the profile was renamed.
bool renameMachineProfile(AppState& app, std::int64_t index, std::string_view name);
// Asks "Delete the machine <name>?" first; refused for the connected profile.
void askDeleteMachineProfile(AppState& app, std::int64_t index);
// The confirmed delete of the profile of that name; the selection stays on its profile.
void deleteMachineProfile(AppState& app, const std::string& name);
// The action id of the delete question of a profile.
inline constexpr std::string_view kDeleteMachineAction = "machine-delete:";

// ---- The connection scan dialog ----

// Opens the dialog on a page (0 serial ports, 1 network) for a profile (-1: the selected one):
// nothing is swept until the user presses Scan.
void openScanDialog(AppState& app, std::int64_t page, std::int64_t profile = -1);
// False: the desktop shows no permission page of its own before a sweep.
bool scanNeedsPermission();
// Scan: the question first while "localNetworkAsked" is false, else the sweep.
void askToScan(AppState& app);
// The sweep: the controller connected over TCP is listed without being contacted, and the served
// profile's TCP port is probed besides 23.
void startDialogScan(AppState& app);
// Makes the address the served profile's TCP endpoint (the profile becomes a network one) and
// commits. Refused while that profile is connected: "Disconnect before picking a controller".
bool useFoundController(AppState& app, const std::string& host, std::int64_t port);
// One row of the list: "192.168.1.50:23  fluidnc.local  FluidNC v3.7.8  Idle", with "(connected)"
// for the known endpoint and "no controller answered" for a silent device.
std::string foundControllerText(const ScanResult& result);
// The frame's machine phase: while the dialog is open, the serial ports listed again every 4 s
// and the copy of a running scan taken.
void pollControllerScan(AppState& app);
void scanDialogWindow(AppState& app);
// The question's text, with the served profile's TCP port when it is not 23.
std::string localNetworkText(AppState& app);
void localNetworkWindow(AppState& app);

// ---- Gamepads ----

// Opens Gamepad Setup; its own OS window comes to the front.
void openGamepadSetup(AppState& app);
// Stores the extremes the sticks reached since "Calibrate" and where they rest now.
void finishGamepadCalibration(AppState& app);
void gamepadSetupWindow(AppState& app);

}  // namespace torlen
