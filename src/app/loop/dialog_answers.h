#pragma once

// What the dialogs hand back to the shell in the frame they are answered: a chosen file goes
// to the operation of its kind, a question's action id is carried out.

#include <cstdint>
#include <string>
#include <string_view>

namespace torlen {

struct AppState;

// "Save" (saveAs false) writes a project that has a file to it; "Save As" and a project
// without one ask for the file first ("untitled.torlen"), which runChosenFile then saves.
void saveProjectAsking(AppState& app, bool saveAs);
// "Import...": asks for a drawing, an image or a 3D model, which runChosenFile then imports.
void importFiles(AppState& app);
// Hands the confirmed path to the operation the choice was made for.
void runChosenFile(AppState& app, std::int64_t kind, const std::string& path);
// Carries out the action id of a confirmation box's button.
void runConfirmAction(AppState& app, std::string_view action);
// Draws the "Unsaved changes" question and carries out its answer: Save continues once the
// project is saved, Don't save carries the waiting request out.
void unsavedQuestion(AppState& app);
// The project a close request left waiting (unsavedPrompt.openPath), handed to the opening.
void openRequestedProject(AppState& app);

}  // namespace torlen
