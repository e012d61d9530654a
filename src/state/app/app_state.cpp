/*
 * Creates the application state with its starting values and passes around the shared handles to
 * it. newAppState sets the view, the drawing forms and the simulation speed, then gives the
 * dialogs their window objects. The small functions after it act on the handle, not on the state
 * behind it.
 */
#include "state/app_state.h"

#include "ui/widgets/windows.h"

namespace torlen {

AppStateRef newAppState(std::shared_ptr<OsWindow> window) {
  auto state = std::make_shared<AppState>();
  state->window = std::move(window);
  state->view.view2D.zoom = 2.0;
  state->hover.hoveredIndex = -1;
  state->toolpathForm = startingToolpathParams();
  DrawingFormState& forms = state->drawingForms;
  forms.shapeWidth = 50;
  forms.shapeHeight = 30;
  forms.circleRadius = 20;
  forms.cornerRadius = 0;
  forms.polygonSides = 6;
  forms.starPoints = 5;
  forms.starInnerPercent = 50;
  forms.arrayColumns = 3;
  forms.arrayRows = 2;
  forms.arrayGapX = 5.0;
  forms.arrayGapY = 5.0;
  forms.textHeight = 20;
  forms.textCharSpacing = 100;
  forms.textLineSpacing = 100;
  state->messageBox.window = newUiWindow();
  state->confirmPrompt.window = newUiWindow();
  state->crashReport.reportWindow = newUiWindow();
  state->agreement.window = newUiWindow();
  state->updateWindow = newUiWindow();
  state->exampleDownload.window = newUiWindow();
  state->files.projectNotice.window = newUiWindow();
  state->showWelcome = true;
  state->simulation.speed = 40.0;
  // The list holds addresses of the handles, so each one receives a window of its own. A dialog
  // added to AppState needs its handle here or above, or this function leaves it at its default.
  for (std::shared_ptr<UiWindow>* window :
       {&state->notesWindow.window, &state->gcodePreview.window, &state->toolDbWindow.window,
        &state->printedManual.window, &state->machine.setupWindow, &state->gamepad.setupWindow,
        &state->inlayWizard.window, &state->setupSheets.sheetsWindow, &state->quotes.window,
        &state->dialogWindows.preferences, &state->dialogWindows.formToolDesigner,
        &state->dialogWindows.settingsTransfer,
        &state->unsavedPrompt.question, &state->unsavedPrompt.jobQuestion, &state->jobSetup.window,
        &state->pointer.guideDialog, &state->materialDbWindow.window, &state->print.printDialog})
    *window = newUiWindow();
  return state;
}

// Both handles refer to the same state; a change made through one shows through the other.
AppStateRef copyAppState(const AppStateRef& state) { return state; }

void dropAppState(AppStateRef& state) { state.reset(); }

// Whatever holder referred to before is let go.
void holdAppState(AppStateRef& holder, AppStateRef state) { holder = std::move(state); }

}  // namespace torlen
