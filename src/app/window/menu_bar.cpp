/*
 * Draws the menu bar and runs the command of an item in the same pass in which it is clicked.
 * drawMenuBar calls one function per menu between beginMenuBar and endMenuBar, and each returns at
 * once unless its menu is open. Whether an item is enabled or ticked is worked out from AppState
 * while drawing, so this code stores no menu state of its own. Clicks call commands elsewhere,
 * pick a dock feature or a view, or flip a setting in place. The Machine menu hands two groups of
 * its items to helpers, along with the job state or profile it has already read.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/loop/dialog_answers.h"
#include "app/loop/quit_with_job.h"
#include "app/window/main_window.h"
#include "clipart/panel/panel.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/files/files.h"
#include "dialogs/app/app_dialogs.h"
#include "dialogs/common/common.h"
#include "dialogs/posteditor/posteditor.h"
#include "dialogs/tooldb/tooldb.h"
#include "document/document.h"
#include "document/selection.h"
#include "document/undo.h"
#include "help/printmanual/printmanual.h"
#include "help/viewer/viewer.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/jobfiles/jobfiles.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "machinejobs/manualmoves/manualmoves.h"
#include "machinejobs/probing/probing.h"
#include "panels/drawing/drawing.h"
#include "panels/machinewindows/machinewindows.h"
#include "panels/toolpaths/toolpaths.h"
#include "service/update/update.h"
#include "settingsfile/transfer.h"
#include "paperwork/notes/notes.h"
#include "paperwork/quotewindow/quotewindow.h"
#include "paperwork/setupsheets/sheets_document.h"
#include "state/app_state.h"
#include "ui/widgets/widgets.h"
#include "views/view2d/view2d.h"
#include "views/view3d/view3d.h"

namespace torlen {

namespace {

// Shows a floating window the app state holds, and ignores a null reference. Clearing sized on
// every opening means the size from an earlier showing is not taken as settled.
void openFloating(const UiWindowRef& window) {
  if (!window) return;
  window->open = true;
  window->sized = false;
}

// Adds the step's name to the verb: "Undo" with "Move" gives "Undo Move", while an empty label
// leaves plain "Undo" without a trailing space.
std::string withStepLabel(std::string_view verb, const std::string& label) {
  std::string text(verb);
  if (!label.empty()) text += " " + label;
  return text;
}

void fileMenu(AppState& app, UiContext& ui) {
  // endMenu belongs to a beginMenu that returned true, so the way out is here, before any item.
  // The other menus keep the same pairing, and an early return further down would break it.
  if (!beginMenu(ui, "File")) return;
  // New job, the recent files and Quit all go through closeJobAsking, with a text that names what
  // follows: "new", "open:" and a path, or "quit".
  if (menuItem(ui, "New job...", "Ctrl+N")) closeJobAsking(app, "new", false);
  if (menuItem(ui, "Open...", "Ctrl+O")) {
    const std::string types[] = {".torlen"};
    // The chooser call serves opening as well as saving. The fo value states the purpose, and no
    // path comes back here.
    chooseSaveFile(app, foOpenProject, types, "", "");
  }
  const std::vector<std::string> recent = existingRecentFiles(app, 6);
  // Both separators are inside the test, so an empty list leaves no empty group behind.
  if (!recent.empty()) {
    menuSeparator(ui);
    // Labels and paths are paired by index, so recentFileLabels has to give one label per path in
    // the same order.
    const std::vector<std::string> labels = recentFileLabels(recent);
    for (std::size_t i = 0; i < recent.size(); ++i) {
      // The command gets the full path, not the label. The tooltip belongs to the item drawn last,
      // so it must follow directly.
      if (menuItem(ui, labels[i])) closeJobAsking(app, "open:" + recent[i], false);
      tooltipLast(ui, recent[i]);
    }
    menuSeparator(ui);
  }
  if (menuItem(ui, "Import...", "Ctrl+I")) importFiles(app);
  if (menuItem(ui, "Save", "Ctrl+S")) saveProjectAsking(app, false);
  if (menuItem(ui, "Save As...", "Ctrl+Shift+S")) saveProjectAsking(app, true);
  if (menuItem(ui, "Save Toolpaths...")) {
    // Nothing is saved by this click: it selects the save feature and brings up the Toolpaths
    // panel.
    app.dock.activeFeature = fkSaveToolpaths;
    showPanel(app, kToolpathsPanelId);
  }
  if (menuItem(ui, "Save Image...")) {
    // The welcome page has no 3D view: a request kept would open the chooser when a job opens.
    if (app.showWelcome) {
      showStatus(app, "Nothing to save yet");
    } else {
      // Leaves a request that drawView in the main window takes up, where the picture is captured
      // and the chooser opened. The view must change as well, because drawView returns early for
      // view 0 without looking at the request. layoutMainWindow draws the menus after the view, so
      // the picture comes in a later frame.
      app.mainWindow.savePreviewRequested = true;
      app.view.activeView = 1;
    }
  }
  menuSeparator(ui);
  if (menuItem(ui, "Project Notes...")) openNotesWindow(app);
  menuSeparator(ui);
  if (menuItem(ui, "Preferences...")) openFloating(app.dialogWindows.preferences);
  menuSeparator(ui);
  // Below Preferences, so that the items above keep their places; Quit stays last.
  if (menuItem(ui, "Quote...")) openQuoteWindow(app);
  if (menuItem(ui, "Setup and tool sheets...")) refreshSetupSheets(app);
  if (menuItem(ui, "Import and Export Settings...")) openSettingsTransfer(app, "");
  if (menuItem(ui, "Export as Clipart...", {}, true, false, icClipart))
    exportAsClipart(app, menuExportsVectors(app));
  menuSeparator(ui);
  if (menuItem(ui, "Quit", "Ctrl+Q")) closeJobAsking(app, "quit", false);
  endMenu(ui);
}

void editMenu(AppState& app, UiContext& ui) {
  if (!beginMenu(ui, "Edit")) return;
  const Document& doc = *app.doc;
  // The label and the enabled state are read again at each drawing, so the text follows the undo
  // history.
  if (menuItem(ui, withStepLabel("Undo", undoItemLabel(app)), "Ctrl+Z", undoItemEnabled(app)))
    undoCommand(app);
  if (menuItem(ui, withStepLabel("Redo", redoItemLabel(app)), "Ctrl+Y", redoItemEnabled(app)))
    redoCommand(app);
  menuSeparator(ui);
  if (menuItem(ui, "Cut", "Ctrl+X")) cutSelection(app);
  if (menuItem(ui, "Copy", "Ctrl+C")) copySelection(app);
  if (menuItem(ui, "Paste", "Ctrl+V", canPaste(app))) pasteFromClipboard(app);
  // The offset keeps the copies from lying exactly over their originals.
  if (menuItem(ui, "Duplicate", "Ctrl+D")) duplicateSelection(app, {5, -5});
  if (menuItem(ui, "Delete", "Del")) deleteSelection(app);
  if (menuItem(ui, "Select All", "Ctrl+A", app.view.activeView != 2)) selectAllComponents(app);
  if (menuItem(ui, "Deselect", "Esc")) deselectEverything(app);
  // Gathered after the items above had their turn, so a selection changed at once by Delete or
  // Select All already counts for Group and Ungroup.
  const std::vector<DocObjectPtr> selected = selectedObjects(doc);
  const bool anyGroup = std::ranges::any_of(
      selected, [](const DocObjectPtr& object) { return object->kind == okGroup; });
  // Group needs two or more objects: with one selected it is off, with two it is on. Ungroup needs
  // just one group among the selected objects, whatever else is selected.
  if (menuItem(ui, "Group", "Ctrl+G", selected.size() > 1)) groupSelection(app);
  if (menuItem(ui, "Ungroup", "Ctrl+U", anyGroup)) ungroupSelection(app);
  if (menuItem(ui, "Copy Selection to Other Side", {}, doc.job.doubleSided)) copyToOtherSide(app);
  menuSeparator(ui);
  if (menuItem(ui, "Smart Cut")) startSmartCut(app);
  if (menuItem(ui, "Fillet Corners")) startFillet(app);
  menuSeparator(ui);
  if (menuItem(ui, "Job Setup...", "F4")) openJobSetup(app, false);
  endMenu(ui);
}

void viewMenu(AppState& app, UiContext& ui) {
  if (!beginMenu(ui, "View", 280 * ui.scale)) return;
  ViewPointerState& view = app.view;
  // activeView is 0 for 2D, 1 for 3D and 2 for the Machine view. The tick is worked out before the
  // click is handled, so it moves at the next drawing.
  if (menuItem(ui, "2D View", "F2", true, view.activeView == 0)) view.activeView = 0;
  if (menuItem(ui, "3D View", "F3", true, view.activeView == 1)) view.activeView = 1;
  // The connection is tested first, so without one the item is not drawn at all. The Machine menu
  // keeps its own item for this view in place and disables it instead.
  if (isConnected(app) && menuItem(ui, "Machine View", "F7", true, view.activeView == 2))
    view.activeView = 2;
  menuSeparator(ui);
  if (menuItem(ui, "Zoom Extents", "F")) {
    // The Machine view takes the 3D branch too, as drawView draws it with drawView3D.
    if (view.activeView == 0)
      zoomExtents2D(app);
    else
      zoomExtents3D(app);
  }
  // The presets go by name, and two names differ from their labels: Isometric sends "iso" and Side
  // sends "right". activeView is left alone here.
  if (menuItem(ui, "Top")) setView3D(app, "top");
  if (menuItem(ui, "Isometric")) setView3D(app, "iso");
  if (menuItem(ui, "Front")) setView3D(app, "front");
  if (menuItem(ui, "Side")) setView3D(app, "right");
  Settings& settings = app.settings;
  // This and the switches below flip the value in memory without a save call here, while the item
  // for windows of their own calls saveSettings at once.
  if (menuItem(ui, "Grid", {}, true, settings.showGrid)) settings.showGrid = !settings.showGrid;
  if (menuItem(ui, "Snap to Grid", {}, true, settings.snapGrid))
    settings.snapGrid = !settings.snapGrid;
  if (menuItem(ui, "Rulers", {}, true, settings.showRulers))
    settings.showRulers = !settings.showRulers;
  // The same switches as the Preferences' "Toolpath lines".
  if (menuItem(ui, "Toolpaths in 2D view", {}, true, settings.showToolpaths2D))
    settings.showToolpaths2D = !settings.showToolpaths2D;
  if (menuItem(ui, "Toolpaths in 3D view", {}, true, settings.showToolpaths3D))
    settings.showToolpaths3D = !settings.showToolpaths3D;
  if (menuItem(ui, "Toolpaths in Machine view", {}, true, settings.showToolpathsMachine))
    settings.showToolpathsMachine = !settings.showToolpathsMachine;
  if (menuItem(ui, "3D Debug Info", "Ctrl+Shift+D", true, view.show3dDebug))
    view.show3dDebug = !view.show3dDebug;
  menuSeparator(ui);
  if (menuItem(ui, "Open big windows as windows of their own", {}, true, settings.ownWindows)) {
    settings.ownWindows = !settings.ownWindows;
    saveSettings(app);
  }
  endMenu(ui);
}

void toolpathsMenu(AppState& app, UiContext& ui) {
  if (!beginMenu(ui, "Toolpaths")) return;
  if (menuItem(ui, "Preview Toolpaths")) {
    // Preview and Save Toolpaths share the one activeFeature, so choosing either replaces the
    // feature that was active before.
    app.dock.activeFeature = fkPreview;
    showPanel(app, kToolpathsPanelId);
  }
  if (menuItem(ui, "Save Toolpaths...")) {
    app.dock.activeFeature = fkSaveToolpaths;
    showPanel(app, kToolpathsPanelId);
  }
  menuSeparator(ui);
  if (menuItem(ui, "Tool Database...")) openToolDatabase(app, 0);
  if (menuItem(ui, "Material Database...")) openMaterialDatabase(app);
  if (menuItem(ui, "Post Processor Editor...")) openPostEditor(app);
  menuSeparator(ui);
  if (menuItem(ui, "Machining Time...")) openMachiningTimeWindow(app);
  // Last, so the items above keep the places they have always had.
  if (menuItem(ui, "Setup and tool sheets...")) refreshSetupSheets(app);
  endMenu(ui);
}

// The machine's commands without arguments; each passes the machine guard itself.
void manualMoveItems(AppState& app, UiContext& ui, const MachineProfile& profile) {
  const bool connected = app.machine.controller.conn == csConnected;
  const ProbingState& probing = app.machine.probing;
  if (menuItem(ui, "Home", {}, connected)) homeMachine(app);
  if (menuItem(ui, "Unlock", {}, connected)) unlockMachine(app);
  if (menuItem(ui, "Go to zero", {}, connected)) goToZero(app);
  if (menuItem(ui, "Zero X Y here", {}, connected)) {
    // Axes are numbered 0 for X, 1 for Y and 2 for Z. This item names the first two and leaves Z
    // to the next one.
    const std::int64_t axes[] = {0, 1};
    setWorkZero(app, axes);
  }
  if (menuItem(ui, "Zero Z here", {}, connected)) {
    const std::int64_t axes[] = {2};
    setWorkZero(app, axes);
  }
  if (menuItem(ui, "Probe Z", {}, connected && !probing.running)) startZProbe(app);
  if (menuItem(ui, "Probe", {}, connected && !probing.running)) startProbe(app);
  // Besides a connection and no running probe, this needs the probing sequence to have reached
  // psBackRight, so it cannot be started out of turn.
  if (menuItem(ui, "Probe the back right corner", {},
               connected && !probing.running && probing.nextStep == psBackRight))
    probeBackRightCorner(app);
  // The connection is not part of this test: a running probe or a pending Z probe is enough to
  // keep the item enabled.
  if (menuItem(ui, "Stop probing", {}, probing.running || probing.zProbePending != 0))
    stopProbing(app);
  if (menuItem(ui, "Frame job", {}, connected && !app.machine.machineJob.program.empty()))
    frameJob(app);
  if (menuItem(ui, "Spindle on", {}, connected)) spindleOn(app, true);
  if (menuItem(ui, "Spindle off", {}, connected)) spindleOff(app);
  // Walks the caller's own copy of the profile, so a macro that changes app.machines cannot upset
  // the loop.
  for (const MachineMacro& macro : profile.macros)
    if (menuItem(ui, macro.name, {}, connected)) runMacro(app, macro);
}

// Programs and saved jobs through the program's file chooser, resuming and the stock guess.
void jobFileItems(AppState& app, UiContext& ui, bool active, JobState job) {
  // While a file job is busy, the items that open, save or resume are off. Fitting the stock does
  // not depend on it.
  const bool busy = fileJobBusy(app);
  const MachineJob& current = app.machine.machineJob;
  if (menuItem(ui, "Open program...", {}, !active && !busy)) {
    static const std::string kTypes[] = {".nc", ".gcode", ".ngc", ".tap", ".cnc", ".txt"};
    chooseSaveFile(app, foOpenGcode, kTypes, "", "");
  }
  if (menuItem(ui, "Open saved job...", {}, !active && !busy)) {
    static const std::string kTypes[] = {".torlenjob"};
    chooseSaveFile(app, foLoadJob, kTypes, "", "");
  }
  // Needs exactly jsPaused, so a running job has to be paused before it can be saved.
  if (menuItem(ui, "Save paused job...", {}, job == jsPaused && !busy)) {
    static const std::string kTypes[] = {".torlenjob"};
    chooseSaveFile(app, foSaveJob, kTypes, savedJobDefaultName(app), "");
  }
  if (menuItem(ui, "Resume saved job", {}, !active && !busy && !app.machine.savedJobJson.empty()))
    prepareResume(app);
  // Offered for a program that came from a file, not for a job built from toolpaths.
  if (menuItem(ui, "Fit stock to program", {},
               current.source == jsrProgramFile && !current.program.empty()))
    fitStockToProgram(app);
}

void machineMenu(AppState& app, UiContext& ui) {
  if (!beginMenu(ui, "Machine", 300 * ui.scale)) return;
  // The profile, active and job are read once and used for the whole pass, even if a click changes
  // the state halfway. After another machine is chosen, for example, the port list below still
  // belongs to the former profile until the next drawing.
  const MachineProfile profile = currentMachineProfile(app);
  const bool active = jobActive(app);
  const JobState job = app.machine.controller.job;
  jobFileItems(app, ui, active, job);
  menuSeparator(ui);
  for (std::size_t i = 0; i < app.machines.size(); ++i) {
    const auto index = static_cast<std::int64_t>(i);
    // The tick goes by position: with selectedMachine at 1, the second entry has it. Switching is
    // off while a job is active.
    if (menuItem(ui, app.machines[i].name, {}, !active, index == app.machine.selectedMachine))
      selectMachine(app, index);
  }
  if (profile.conn == ckSerial) {
    // Runs at each drawing of the open menu for a serial profile, and before the list is read, so
    // that the items show the ports just found.
    refreshPorts(app, false);
    menuSeparator(ui);
    if (app.machine.serialPorts.empty()) menuItem(ui, "Serial port: none found", {}, false);
    // Choosing a port lists the ports anew: the choice is taken after the loop, by name.
    std::string chosen;
    for (const SerialPortEntry& port : app.machine.serialPorts)
      if (menuItem(ui, "Serial port " + port.port, {}, !active, port.port == profile.port))
        chosen = port.port;
    // Empty means that no port was clicked in this pass.
    if (!chosen.empty()) chooseSerialPort(app, std::move(chosen));
  }
  menuSeparator(ui);
  // Read after the machine and port items, so it reflects what they did at once. Items that test
  // for csConnected stay off in any state between connected and disconnected, while Disconnect,
  // Reset controller and Stop the machine need no more than not being disconnected.
  const ConnState conn = app.machine.controller.conn;
  if (menuItem(ui, "Connect", {}, !active && conn == csDisconnected)) connectMachine(app);
  if (menuItem(ui, "Disconnect", {}, conn != csDisconnected)) disconnectMachine(app);
  if (menuItem(ui, "Reset controller", {}, conn != csDisconnected)) softReset(app);
  if (menuItem(ui, "Open console log")) openConsoleLog(app);
  if (menuItem(ui, "Find controllers on the network...")) openScanDialog(app, 1);
  if (menuItem(ui, "Machine Setup...")) openMachineSetup(app);
  menuSeparator(ui);
  static constexpr std::pair<RunChoice, const char*> kRunChoices[] = {
      {rcVisible, "Run: visible toolpaths"},
      {rcSelected, "Run: selected toolpath"},
      {rcAll, "Run: all toolpaths"}};
  // The entries work as a radio group on runChoice. A click stores the choice and builds nothing;
  // Build job from toolpaths is a step of its own.
  for (const auto& [choice, label] : kRunChoices)
    if (menuItem(ui, label, {}, true, app.machine.runChoice == choice))
      app.machine.runChoice = choice;
  if (menuItem(ui, "Build job from toolpaths", {}, !active && !app.machine.jobBuilding))
    buildMachineJob(app);
  // Start needs a connection, no active job and a program that is not empty, so a job must be
  // built or opened beforehand.
  if (menuItem(ui, "Start", {},
               conn == csConnected && !active && !app.machine.machineJob.program.empty()))
    startMachineJob(app);
  if (menuItem(ui, "Check mode: run without moving ($C)", {}, conn == csConnected && !active,
               app.machine.controller.checkMode))
    toggleCheckMode(app);
  if (menuItem(ui, "Machine view", {}, conn == csConnected, app.view.activeView == 2))
    app.view.activeView = 2;
  menuSeparator(ui);
  manualMoveItems(app, ui, profile);
  menuSeparator(ui);
  // Pause and Resume exclude each other, as job holds a single state. Stop accepts both running
  // and paused.
  if (menuItem(ui, "Pause", {}, job == jsRunning)) pauseJob(app);
  if (menuItem(ui, "Resume", {}, job == jsPaused)) resumeJob(app);
  // A set tcTool tells a pause for a tool change from an ordinary one.
  if (menuItem(ui, "Complete the tool change", {}, job == jsPaused && app.machine.tcTool))
    continueAfterToolChange(app);
  if (menuItem(ui, "Stop", {}, job == jsRunning || job == jsPaused)) stopJob(app);
  if (menuItem(ui, "Hold", "Pause", conn == csConnected)) holdMachine(app);
  // The looser test keeps this item usable in states where Hold is off.
  if (menuItem(ui, "Stop the machine", "Shift+Pause", conn != csDisconnected)) stopMachine(app);
  if (menuItem(ui, "Gamepad Setup...")) openGamepadSetup(app);
  menuSeparator(ui);
  if (menuItem(ui, "Probe wizard...")) openProbeWizard(app);
  if (menuItem(ui, "Set job origin at the tool", {}, conn == csConnected)) setOriginAtTool(app);
  if (menuItem(ui, "Controller Settings...", {}, conn == csConnected)) openControllerSettings(app);
  endMenu(ui);
}

void helpMenu(AppState& app, UiContext& ui) {
  if (!beginMenu(ui, "Help")) return;
  if (menuItem(ui, "Torlen Help", "F1", true, false, icHelp)) showHelpTopic(app, -1);
  // This topic is asked for by its text id, while the item above passes a number.
  if (menuItem(ui, "Keyboard Shortcuts")) showHelpTopicById(app, "keyboard-shortcuts");
  menuSeparator(ui);
  if (menuItem(ui, "Print Manual...")) openPrintManual(app);
  menuSeparator(ui);
  if (menuItem(ui, "About Torlen")) openAboutBox(app);
  if (menuItem(ui, "Check for Updates...")) checkForUpdates(app, false);
  endMenu(ui);
}

}  // namespace

// The order of the calls is the order of the menus in the bar. Nothing is drawn without a UI
// context or a document, and editMenu relies on that when it dereferences app.doc.
void drawMenuBar(AppState& app, const UiRect& rect) {
  if (!app.ui || !app.doc) return;
  UiContext& ui = *app.ui;
  // Covers everything drawn up to endMenuBar and is cleared afterwards, so that widgets drawn
  // later in the frame do not carry it. A value set earlier is not put back.
  ui.labelContext = "menu";
  beginMenuBar(ui, rect);
  fileMenu(app, ui);
  editMenu(app, ui);
  viewMenu(app, ui);
  toolpathsMenu(app, ui);
  machineMenu(app, ui);
  helpMenu(app, ui);
  endMenuBar(ui);
  ui.labelContext.clear();
}

}  // namespace torlen
