#pragma once

// The windows of the machine side: Machine Setup, where the machine profiles are added,
// duplicated, renamed, deleted and edited field by field, each change written to machines.json;
// the connection scan dialog with its question before a sweep of the local network;
// Gamepad Setup; the probe wizard, which plays the touch-plate routine and starts it; and
// Controller Settings, where the controller's $ settings are read, edited, applied, exported
// and imported.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/grblprotocol/grblprotocol.h"
#include "panels/probe_illustration.h"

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

// ---- The probe wizard ----

void openProbeWizard(AppState& app);
// The ticks and tool field, the animation with Play, Pause, the time slider and the caption,
// the numbered steps (a click seeks there), the texts on the plate and Z zero, and the run
// buttons of the Probe section.
void probeWizardWindow(AppState& app);
// The selected profile's plate, the probing tool and the job's thickness and Z zero.
ProbeScene machineProbeScene(AppState& app);
// The options the Probe section runs, with Z as ticked (the animation moves the plate to the bed
// for a Z zero on the bed).
ProbeOptions wizardProbeOptions(AppState& app);

// ---- Controller Settings ----

// Opens the window while connected; otherwise says so in the status line.
void openControllerSettings(AppState& app);
// The firmware, "Read again", the search, one row per setting and the footer's Apply, Discard,
// Export and Import; it also lists the applied values the controller did not take.
void controllerSettingsWindow(AppState& app);
// The numbers the search (number, name or unit, any case) lets through, in number order.
std::vector<std::int64_t> shownSettingNumbers(const AppState& app, std::string_view search);
// Equal after trimming, or both whole decimal numbers of the same value ("5000", "5000.000").
bool sameSettingValue(std::string_view a, std::string_view b);
// Why a typed value may not be written, empty when it may: a control byte ("A setting value is
// one line": a line break would send a second command), or a number outside grblHAL's minimum
// and maximum ("Out of range: <minimum> .. <maximum>").
std::string settingValueRefusal(const SettingInfo& info, std::string_view value);
// A typed value becomes a pending edit (or drops one that equals the controller's value); false
// and the refusal in the status line when refused.
bool stageSettingEdit(AppState& app, std::int64_t number, const std::string& value);
// Writes the pending edits in number order as one text, then reads the settings back; only
// while connected, Idle or Alarm and with no job ("Not written: a job is running", "Not
// written: the machine is <state>"). True when written.
bool applySettingEdits(AppState& app);
// Once the settings were read back after Apply, lists the values the controller did not take.
void checkAppliedSettings(AppState& app);

// The lines of a settings file: only "$<number>=<value>" lines, the value as written; lines end
// at LF (a CR before it dropped). error is set, and nothing read, above 1 MiB or 10,000 lines.
struct SettingsFile {
  struct Entry {
    std::int64_t number = 0;
    std::string value;
  };
  std::vector<Entry> entries;
  std::string error;
};
SettingsFile readSettingsFile(std::string_view text);
// "$<n>=<value>" per line in number order, written atomically; the outcome in the status line.
void exportControllerSettings(AppState& app, const std::string& path);
// Every value of the file that the controller has and that differs becomes a pending edit;
// nothing is sent. Values refused at the field are left out, and numbers the controller lacks
// counted for the window.
void importControllerSettings(AppState& app, const std::string& path);

}  // namespace torlen
