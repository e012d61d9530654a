#pragma once

// What the dialogs hand back to the shell in the frame they are answered: a chosen file goes
// to the operation of its kind, a question's action id is carried out.

#include <cstdint>
#include <string>
#include <string_view>

namespace torlen {

struct AppState;

// Hands the confirmed path to the operation the choice was made for.
void runChosenFile(AppState& app, std::int64_t kind, const std::string& path);
// Carries out the action id of a confirmation box's button.
void runConfirmAction(AppState& app, std::string_view action);
// The project a close request left waiting (unsavedPrompt.openPath), handed to the opening.
void openRequestedProject(AppState& app);

}  // namespace torlen
