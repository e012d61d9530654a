#pragma once

// The windows of the machine side: Machine Setup, where the machine profiles are added,
// duplicated, renamed, deleted and edited field by field, each change written to machines.json.

#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace torlen
