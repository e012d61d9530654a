#include "app/loop/frame.h"
#include "clipart/library/library.h"
#include "clipart/packs/packs.h"
#include "clipart/panel/panel.h"
#include "dialogs/inlaywizard/inlaywizard.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/loop/dialog_answers.h"
#include "app/loop/loop_steps.h"
#include "app/loop/phase_timer.h"
#include "app/loop/quit_with_job.h"
#include "app/loop/shortcuts.h"
#include "app/shell_clock.h"
#include "app/window/start_pages.h"
#include "app/window/window.h"
#include "base/errors.h"
#include "commands/calc/calc.h"
#include "commands/components/components.h"
#include "commands/components/fade_tilt.h"
#include "commands/edit/edit.h"
#include "commands/edit/nest/nest.h"
#include "commands/end_tool.h"
#include "commands/files/files.h"
#include "commands/job/job.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "commands/workers_phase.h"
#include "dialogs/app/app_dialogs.h"
#include "dialogs/common/common.h"
#include "dialogs/formtool/formtool.h"
#include "dialogs/gcodepreview/gcodepreview.h"
#include "dialogs/posteditor/posteditor.h"
#include "dialogs/tooldb/tooldb.h"
#include "document/change_counters.h"
#include "document/selection.h"
#include "fonts/library/font_library.h"
#include "help/context/context.h"
#include "help/printmanual/printmanual.h"
#include "help/viewer/viewer.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "pages/print/print.h"
#include "panels/machinewindows/machinewindows.h"
#include "panels/modeling/modeling.h"
#include "panels/passes/passes.h"
#include "panels/toolpaths/toolpaths.h"
#include "paperwork/notes/notes.h"
#include "paperwork/quotewindow/quotewindow.h"
#include "paperwork/setupsheets/sheets_window.h"
#include "platform/platform.h"
#include "service/crash/crash.h"
#include "service/examples/examples.h"
#include "service/update/update.h"
#include "settingsfile/transfer.h"
#include "state/app_state.h"
#include "state/toolpathform/toolpath_params.h"
#include "state/units/units.h"
#include "ui/widgets/widgets.h"
#include "views/menus/menus.h"
#include "views/view2d/view2d.h"
#include "views/view3d/view3d.h"

namespace torlen {

namespace {

bool usableScale(double scale) { return std::isfinite(scale) && scale > 0; }

// New / old applied to both side-panel widths; a width of 0 (not yet set) stays 0.
void scaleDockWidths(AppState& app, double ratio) {
  app.dock.leftWidth *= ratio;
  app.dock.rightWidth *= ratio;
}

void averageFrameStat(double& average, double sample) {
  average = average <= 0 ? sample : 0.1 * sample + 0.9 * average;
}

void setNamedValue(std::vector<std::pair<std::string, double>>& names, std::size_t at,
                   const char* name, double value) {
  if (names.size() <= at) names.resize(at + 1);
  if (names[at].first != name) names[at].first = name;
  names[at].second = value;
}

void rememberPicks(AppState& app) {
  ViewPointerState& view = app.view;
  const std::int64_t selected = lastSelectedId(*app.doc);
  if (selected != view.rememberedSelection) {
    view.rememberedSelection = selected;
    if (selected != 0) view.componentPickedLast = false;
  }
  if (view.pickedComponent != view.rememberedComponent) {
    view.rememberedComponent = view.pickedComponent;
    if (view.pickedComponent != 0) view.componentPickedLast = true;
  }
}

void saveAndContinue(AppState& app) {
  UnsavedPromptState& prompt = app.unsavedPrompt;
  if (!prompt.saveAndContinue) return;
  prompt.saveAndContinue = false;
  const bool hadFile = !app.doc->filePath.empty();
  saveProjectAsking(app, false);
  // A project without a file first asks for one; its save then carries the action on.
  if (hadFile && !app.doc->changed) performCloseAction(app);
}

// The live previews of the component tools: a tool that is not open gives its components back;
// the Fade / Tilt preview follows its line while its tool is open.
void refreshDocumentPreviews(AppState& app) {
  const std::int64_t tool = app.dock.activeFeature;
  const ComponentDialogState& dialogs = app.componentDialogs;
  if (tool != fkSmoothComponents && !dialogs.smooth.ids.empty()) revertSmoothPreview(app);
  if (tool != fkReduceHeight && (!dialogs.reduceHeight.ids.empty() || !dialogs.reduceGaps.empty()))
    revertReduceHeightPreview(app);
  if (tool == fkTiltFade)
    updateFadeTiltPreview(app);
  else if (!dialogs.fadeTilt.ids.empty())
    revertFadeTiltPreview(app);
}

// After an edit or a new selection the simulation form is refreshed in place when only the
// selection changed and its queue still matches the toolpaths, and stopped otherwise. A form
// opened since the last frame (after a calculation stored its toolpaths, say) shows nothing yet:
// entering it loads the design as it is now. The tools that work on one object look it up by id
// each frame and end their edit when it went away.
void followDocumentChanges(AppState& app) {
  ViewFrameValues& values = app.frameValues;
  const std::int64_t objects = objectsCounter(*app.doc), selection = selectionCounter(*app.doc);
  if (objects == values.objectsCounter && selection == values.selectionCounter) return;
  if (isSimulationForm(app.dock.activeFeature) && isSimulationForm(values.lastActiveTool)) {
    if (objects == values.objectsCounter && app.simulation.loaded)
      refreshSimulation(app);
    else
      stopSimulation(app);
  }
  values.objectsCounter = objects;
  values.selectionCounter = selection;
}

void followSimulationForm(AppState& app) {
  ViewFrameValues& values = app.frameValues;
  const std::int64_t tool = app.dock.activeFeature;
  const bool now = isSimulationForm(tool), before = isSimulationForm(values.lastActiveTool);
  if (now && !before) enterSimulation(app);
  if (!now && before) leaveSimulationForm(app);
  values.lastActiveTool = tool;
}

// 1. Begin frame: the UI scale setting and the window's pixel scale, then the UI frame.
void beginFrameGroup(AppState& app, UiContext& ui, double dt) {
  ViewFrameValues& values = app.frameValues;
  const double uiScale = app.settings.uiScale;
  if (uiScale != values.uiScale) {
    if (usableScale(uiScale) && usableScale(values.uiScale))
      scaleDockWidths(app, uiScale / values.uiScale);
    values.uiScale = uiScale;
    if (usableScale(uiScale)) ui.zoom = uiScale;
  }
  const double pixelScale = app.window ? app.window->scale : values.pixelScale;
  if (pixelScale != values.pixelScale) {
    if (usableScale(pixelScale) && usableScale(values.pixelScale))
      scaleDockWidths(app, pixelScale / values.pixelScale);
    values.pixelScale = pixelScale;
  }
  beginUiFrame(ui, dt);
  endPositionEditing(app);
}

// 2. Background services.
void backgroundServices(AppState& app) {
  const std::string notice = takePendingFontNotice(fontLibrary());
  if (!notice.empty()) showStatus(app, notice);
  pollManualJobs(app);
  printNextPage(app);
  quotePagesFrame(app);
  updateFrame(app);
  pollExampleDownload(app);
  pollClipPackResults(app);
  pollClipLibrary(app);
  pollReportUpload(app);
  updateReportContext(app, false);
  offerAgreement(app);
  if (reportWindowDue(app, splashVisible(app))) openReportWindow(app);
}

// 3. Selection and layers.
void selectionGroup(AppState& app, UiContext& ui) {
  syncDocumentWindows(app);
  syncSelectionOrder(*app.doc);
  resetFormPicks(app);
  rememberPicks(app);
  // The inches setting is a display unit: copying it changes nothing and makes no undo step.
  syncJobUnits(app);
  if (keyPressed(ui, keyEscape, 0, false) && dockDragActive(app)) {
    cancelDockDrag(app);
    ui.activeId = 0;
    consumeKey(ui, keyEscape);
  }
  const JobSetupValues& setup = app.jobSetup;
  const JobSetup& job = setup.window && setup.window->open ? setup.edit : app.doc->job;
  setNamedValue(ui.exprNames, 0, "x", job.width);
  setNamedValue(ui.exprNames, 1, "y", job.height);
  setNamedValue(ui.exprNames, 2, "z", job.thickness);
  saveAndContinue(app);
  followDocumentChanges(app);
  followSimulationForm(app);
  syncComponentLayers(app);
  syncSelectionToSheet(app);
  pruneComponentRefs(app);
}

// 5. Clipboard.
void clipboardGroup(AppState& app) {
  if (app.view.activeView == 2 && !isConnected(app) && !jobActive(app)) app.view.activeView = 1;
  const bool focused = app.window ? app.window->focused : true;
  if (focused != app.frameValues.focused) {
    app.frameValues.focused = focused;
    if (focused) updateClipboardImportable(app);
  }
}

// 7. Workers.
void workersGroup(AppState& app) {
  pollWorkers(app);
  updateNeedsCalc(app);
  scheduleReachCheck(app);
  watchMovePreferences(app);
  runImportQueue(app);
  takeModelImports(app);
  syncPlanes(app);
  collectTraceResult(app);
  pollNest(app);
  pollReachCheck(app);
  refreshDocumentPreviews(app);
}

// 8. Stale check and autosave.
void staleAndAutosave(AppState& app, double dt) {
  ViewFrameValues& values = app.frameValues;
  // The interval is wall time: at slow frames the capped step would stretch it.
  const double wall = app.wallClock;
  const double last = values.autosaveWallClock;
  const double step = wall > 0 && last > 0 ? std::max(0.0, wall - last) : dt;
  values.autosaveWallClock = wall;
  collectAutosave(app);
  autosaveStep(app, step, [](AppState& state) {
    // The frame pays only for the copy; "Autosaved" follows when the worker has written it.
    const double start = shellNow();
    if (postAutosave(state)) state.frameValues.autosaveMs = (shellNow() - start) * 1000;
    return false;
  });
}

// 9. The welcome page, or the main window; the milliseconds spent drawing the views.
double workspace(AppState& app, UiContext& ui, PhaseTimer& timer) {
  if (!app.showWelcome) {
    releaseWelcomeTextures(app);
    return layoutMainWindow(app);
  }
  const double bar = std::round(ui.theme.menuBarHeight * ui.scale);
  const double w = static_cast<double>(ui.windowWidth), h = static_cast<double>(ui.windowHeight);
  drawWelcomePage(app, UiRect{0, bar, w, std::max(0.0, h - bar)});
  drawMenuBar(app, UiRect{0, 0, w, bar});
  endPhase(timer, "welcome page");
  return 0;
}

void jobSetupAnswer(AppState& app) {
  const bool drawnHere = jobSetupDialog(app);
  if (!drawnHere && !std::exchange(app.jobSetup.acceptedAside, false)) return;
  if (app.jobSetup.isNew) {
    // A new job in place of an open one ends that job: its autosave must not come back as
    // work to recover. From the welcome page the file may still be an unanswered recovery.
    const bool replacesOpenJob = !app.showWelcome;
    if (newJob(app, app.jobSetup.edit) && replacesOpenJob) deleteAutosave(app);
  } else
    applyJobSetup(app, app.jobSetup.edit);
  if (!app.toolpathForm.ratesCustom) applyToolRates(app);
  zoomExtents2D(app);
  zoomExtents3D(app);
}

// 11. Windows and dialogs.
void dialogsGroup(AppState& app) {
  notesWindow(app);
  jobSetupAnswer(app);
  const std::int64_t tool = toolDatabaseWindow(app);
  if (tool >= 0) {
    useChosenTool(app, tool);
    app.redrawRequest = true;
  }
  materialDatabaseWindow(app);
  clipExportDialog(app);
  formToolDesignerWindow(app);
  if (materialDatabaseClosed(app)) {
    saveMaterials(app);
    saveTools(app);
  }
  printManualWindow(app);
  postEditorWindow(app);
  settingsTransferWindow(app);
  quitWithRunningJob(app);
  aboutBox(app);
  drawExampleDownloadWindow(app);
  drawProjectNotice(app);
  fitModelDialog(app);
  drawGuideLineDialog(app);
  const std::string update = updateWindow(app);
  if (update == "quit" || update == "restart") closeJobAsking(app, "quit", false);
  answerJobQuestion(app, jobQuitDialog(app));
  unsavedQuestion(app);
  openRequestedProject(app);
  gcodePreviewWindow(app);
  machineSetupWindow(app);
  gamepadSetupWindow(app);
  inlayWizardWindow(app);
  controllerSettingsWindow(app);
  // The question before a sweep lies over the scan dialog that asks it.
  scanDialogWindow(app);
  probeWizardWindow(app);
  localNetworkWindow(app);
  setupSheetsWindow(app);
  drawQuoteWindow(app);
  // After the three windows whose Print... opens it: drawn later, it lies over them.
  printDialog(app);
  preferencesWindow(app);
  drawReportWindow(app);
  agreementPage(app);
  const std::string chosen = fileChooser(app);
  if (!chosen.empty()) runChosenFile(app, app.fileChooser.kind, chosen);
  messageBox(app);
  // One prompt at a time: a question waits until the message before it has been read.
  if (!(app.messageBox.window && app.messageBox.window->open)) {
    std::string action = confirmBox(app);
    if (action.empty()) action = std::exchange(app.confirmPrompt.answeredAside, {});
    if (!action.empty()) runConfirmAction(app, action);
  }
}

}  // namespace

void autosaveStep(AppState& app, double dt, const std::function<bool(AppState&)>& save) {
  ViewFrameValues& values = app.frameValues;
  const double minutes = app.settings.autosaveMinutes;
  if (!(minutes > 0)) return;
  values.autosaveClock += dt;
  const bool quiet = app.wallClock - values.lastInputTime > 1.5 && !viewDragActive(app) &&
                     !simulationAnimating(app);
  if (values.autosaveClock < minutes * 60 || !quiet) return;
  values.autosaveClock = 0;
  const double start = shellNow();
  try {
    if (save(app)) {
      values.autosaveMs = (shellNow() - start) * 1000;
      showStatus(app, "Autosaved");
      values.autosaveFailed = false;
    }
  } catch (const std::exception& e) {
    // Said once for each streak of failures, so the user knows the work is not kept.
    if (!dynamic_cast<const ValueError*>(&e) && !dynamic_cast<const IOError*>(&e)) throw;
    if (!values.autosaveFailed) showStatus(app, std::string("Autosave failed: ") + e.what());
    values.autosaveFailed = true;
  }
}

void runFrame(AppState& app, double dt) {
  const UiContextRef uiRef = app.ui;
  UiContext& ui = *uiRef;
  PhaseTimer& timer = app.phaseTiming.frame;
  const double start = shellNow();
  beginPhases(timer);
  beginFrameGroup(app, ui, dt);
  endPhase(timer, "begin frame");
  backgroundServices(app);
  endPhase(timer, "help, printing");
  selectionGroup(app, ui);
  endPhase(timer, "selection, layers");
  runStateMonitor(app);
  pollControllerScan(app);
  endPhase(timer, "machine");
  clipboardGroup(app);
  endPhase(timer, "clipboard");
  textEditFrame(app);
  // F1 works whatever has the focus, so it comes before the other shortcuts look at it.
  helpF1Key(app);
  if (app.helpViewer.helpF1Topic >= 0) {
    showHelpTopic(app, app.helpViewer.helpF1Topic);
    app.helpViewer.helpF1Topic = -1;
  }
  handleShortcuts(app);
  handlePanelShortcuts(app);
  endPhase(timer, "shortcuts");
  workersGroup(app);
  endPhase(timer, "workers");
  staleAndAutosave(app, dt);
  endPhase(timer, "stale check, autosave");
  const double viewsMs = workspace(app, ui, timer);
  if (takeInlayRequest(app)) startInlay(app);
  drawOwnWindows(app);
  drawPassEditor(app);
  machiningTimeWindow(app);
  endPhase(timer, "own windows");
  dialogsGroup(app);
  endPhase(timer, "dialogs");
  drawHelpCard(app);
  drawTooltip(ui);
  drawWaitingOverlay(app);
  endPhase(timer, "help card, tooltips");

  ViewFrameValues& values = app.frameValues;
  const double built = shellNow();
  const double buildMs = (built - start) * 1000 - viewsMs;
  averageFrameStat(values.uiBuildMs, buildMs);
  endUiFrame(ui);
  const double renderMs = (shellNow() - built) * 1000;
  averageFrameStat(values.uiRenderMs, renderMs);
  values.partsNow.ui += std::max(0.0, buildMs);
  values.partsNow.submit += renderMs;
  if (ui.renderer) {
    values.uiVertices = ui.renderer->lastVertexCount;
    values.uiDrawCalls = ui.renderer->lastDrawCalls;
  }
  if (app.window) setWindowTitle(*app.window, updateWindowTitle(app));
}

}  // namespace torlen
