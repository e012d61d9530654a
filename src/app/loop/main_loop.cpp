#include "app/loop/main_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/loop/dialog_answers.h"
#include "app/loop/example_builds.h"
#include "app/loop/frame.h"
#include "app/loop/frame_errors.h"
#include "app/loop/loop_steps.h"
#include "app/loop/phase_timer.h"
#include "app/loop/quit_with_job.h"
#include "app/loop/running_copy.h"
#include "app/loop/scripted_runs.h"
#include "app/loop/shortcuts.h"
#include "app/loop/ui_state_file.h"
#include "app/shell_clock.h"
#include "app/topwindows/topwindows.h"
#include "app/window/window.h"
#include "clipart/clipart.h"
#include "commands/calc/calc.h"
#include "commands/edit/edit.h"
#include "commands/edit/vectors/vectors.h"
#include "commands/end_tool.h"
#include "commands/files/files.h"
#include "commands/workers_phase.h"
#include "dialogs/app/app_dialogs.h"
#include "dialogs/formtool/formtool.h"
#include "dialogs/inlaywizard/inlaywizard.h"
#include "dialogs/posteditor/posteditor.h"
#include "gpu/gpu.h"
#include "help/context/context.h"
#include "help/printmanual/printmanual.h"
#include "help/search/search.h"
#include "imaging/image_rows.h"
#include "imaging/png/png.h"
#include "machine/controllerlink/controllerlink.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/jobfiles/jobfiles.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "pages/print/print.h"
#include "panels/machine/machine.h"
#include "platform/exposures.h"
#include "platform/platform.h"
#include "platform/singlecopy/singlecopy.h"
#include "service/update/update.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "ui/core/core.h"
#include "ui/widgets/windows.h"
#include "views/view2d/view2d.h"
#include "views/view3d/view3d.h"

namespace torlen {

namespace {

namespace fs = std::filesystem;

// A seam tests and the replay set to feed the loop's input, not application state.
std::function<std::vector<InputEvent>(OsWindow&)>& eventSource() {
  static std::function<std::vector<InputEvent>(OsWindow&)> source;
  return source;
}

std::string environment(const char* name, const char* fallback = "") {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

// Milliseconds between two clock readings, rounded to a nanosecond so that 0.066 s
// after 0.1 s counts as 66 ms and not 65.99999.
double millisecondsSince(double now, double then) { return std::round((now - then) * 1e9) / 1e6; }

void averageLoopStat(double& average, double sample) {
  average = average <= 0 ? sample : 0.1 * sample + 0.9 * average;
}

bool isPointerKind(InputEventKind kind) {
  return kind == ieMouseMove || kind == ieWheel || kind == ieTouchScroll || kind == ieRotate;
}

// An idle pass's wait. Waking every 4 ms costs more than the passes, so with a window of its
// own the wait lasts until the next timed duty (the 66 ms frame, the lock stamp, the theme poll)
// and ends at once on input to any of the program's windows. A connected machine's news come
// from its I/O thread, not the window: then, as with a scripted event source or a test's clock,
// it sleeps 4 ms.
void idleWait(AppState& app, const MainLoop& loop, double now) {
  if (eventSource() || shellClockReplaced() || !app.window ||
      controllerSnapshot(programLink()).conn != csDisconnected) {
    shellSleep(4);
    return;
  }
  double wait = 66 - millisecondsSince(now, loop.lastDrawTime);
  if (!app.frameValues.lockHeldByOther)
    wait = std::min(wait, 250 - millisecondsSince(now, loop.lockStampTime));
  if (app.settings.themeMode == 2)
    wait = std::min(wait, 2000 - millisecondsSince(now, loop.themePollTime));
  if (!(wait >= 0 && wait <= 66)) wait = 4;  // a clock that went back or is not a number
  waitForWindowInput(*app.window, wait);
}

// Whole milliseconds from 0 to 1000; anything else is no delay.
double frameDelayFrom(const char* text) {
  if (!text || !*text) return 0;
  char* end = nullptr;
  const long ms = std::strtol(text, &end, 10);
  if (*end != '\0' || ms <= 0 || ms > 1000) return 0;
  return static_cast<double>(ms);
}

void markOwnWindowsForRedraw(AppState& app) {
  for (const OwnWindowRef& window : app.ownWindows)
    if (window) window->redraw = true;
}

// The shell's three handlers of extra windows.
void drawTopWindow(AppState& app, const TopWindowRef& window, const UiRect&) {
  if (window->content) window->content(app);
  drawHelpCard(app);
  helpF1InOtherWindow(app);
  handleOwnWindowShortcuts(app);
}

// Closing the OS window of a large window closes that window too.
void closeTopWindowAsked(AppState& app, const TopWindowRef& window) {
  // The post editor with unsaved changes asks first and stays.
  if (app.postEditor && window->owner == app.postEditor->window && editorHoldsClose(app)) return;
  // The designer's preview targets and mesh belong to its window: freed with that one current.
  if (window->owner && window->owner == app.dialogWindows.formToolDesigner && window->window) {
    makeWindowCurrent(*window->window);
    releaseFormToolPreview(app);
    makeWindowCurrent(*app.window);
  }
  // A question closed so is cancelled, as its Cancel button does.
  UnsavedPromptState& prompt = app.unsavedPrompt;
  if (window->owner && (window->owner == prompt.question || window->owner == prompt.jobQuestion))
    prompt.closeAction.clear();
  if (window->owner) window->owner->open = false;
  closeTopWindow(app, window);
}

void dropOnTopWindow(AppState& app, const TopWindowRef&, std::string_view path) {
  const std::string paths[] = {std::string(path)};
  if (openPaths(app, paths, {0, 0}, false)) app.showWelcome = false;
}

bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return !a.empty() && !b.empty() && (a == b || fs::equivalent(a, b, ec));
}

void openFilesNow(AppState& app, const std::vector<std::string>& paths, bool commandLine) {
  const bool project = isProjectFile(paths.front());
  if (!commandLine && !(project && paths.size() == 1)) {
    openHandedPaths(app, paths);
    return;
  }
  if (!project) {
    if (openPaths(app, paths, {0, 0}, false)) app.showWelcome = false;
    return;
  }
  // Changed work (a recovery) is asked about before another project replaces it.
  if (!commandLine || (app.doc && app.doc->changed)) {
    closeJobAsking(app, "open:" + paths.front(), false);
    openRequestedProject(app);
  } else {
    openProject(app, paths.front(), "", false);
  }
  // A project opens alone; nothing else of the command line is dropped without a word.
  if (paths.size() > 1) showStatus(app, openedOnlyNote(paths));
}

// The first entry: theme override, scripted modes, the command line.
void enterLoop(AppState& app, MainLoop& loop) {
  loop.savedThemeMode = app.settings.themeMode;
  const std::string theme = environment("TORLEN_THEME");
  if (theme == "dark" || theme == "light") {
    app.settings.themeMode = theme == "dark" ? 1 : 0;
    applyTheme(app, true);
  }
  loop.demoMode = !environment("TORLEN_DEMO").empty();
  loop.uiStatePath = uiStateFilePath();
  if (!loop.uiStatePath.empty() && app.ui) app.ui->collectButtons = true;
  loop.frameDelayMs = frameDelayFrom(std::getenv("TORLEN_FRAME_DELAY_MS"));
  loop.shotsDir = environment("TORLEN_SHOTS", "screenshots");
  if (loop.shotsDir.empty()) loop.shotsDir = "screenshots";
  std::error_code ignored;
  if (loop.demoMode) {
    buildDemoProject(app);
    fs::create_directories(loop.shotsDir, ignored);
  }
  loop.recordDir = environment("TORLEN_RECORD");
  loop.recordFrames = recordFramesFrom(std::getenv("TORLEN_RECORD_FRAMES"));
  loop.recordCount = 0;
  loop.recordTail = -1;
  if (!loop.recordDir.empty()) {
    buildDemoProject(app);
    app.doc->job.material = "Walnut";
    app.settings.leftPanelOpen = false;
    app.settings.rightPanelOpen = false;
    fs::create_directories(loop.recordDir, ignored);
  }
  loop.examplesOut = environment("TORLEN_MAKE_EXAMPLES");
  if (loop.demoMode || !loop.recordDir.empty() || !loop.examplesOut.empty()) {
    app.splash.startTime = 0;
    app.showWelcome = false;
    app.agreement.waived = true;
  } else {
    removeOldProgramFile();
    const char* shots = std::getenv("TORLEN_SHOTS");
    if (!shots || !*shots) autoCheckForUpdates(app);
    loop.commandPaths = existingFileArguments(loop.arguments);
    openGivenFiles(app, loop.commandPaths, true);
  }
  const double now = shellNow();
  app.wallClock = now;
  loop.lockStampTime = loop.lastDrawTime = loop.themePollTime = now;
  loop.lastFrameTime = loop.fpsStart = now;
  loop.frameNo = 0;
  loop.nestShotFrame = -1;
  loop.framesToDraw = 3;
  loop.fpsFrames = 0;
  loop.firstPass = true;
  loop.state = 1;
}

}  // namespace

bool keepsWindowPicture(const OsWindow& window) {
  static const bool whole = environment("TORLEN_REDRAW") == "whole";
  return !whole && gpuRedrawsWindowInParts() && windowShowsParts(window);
}

void presentDrawnParts(OsWindow& window, Renderer2D& renderer) {
  // Whatever drew into the window after the interface did may lie outside the damage: the
  // whole window is shown, and the next frame drawn whole.
  if (gpuWindowDraws() != renderer.drawnWindowDraws) {
    const WindowRect whole{0, 0, window.width, window.height};
    presentWindowRects(window, std::span(&whole, 1));
    forgetKeptPicture(renderer);
    return;
  }
  std::vector<WindowRect> rects;
  for (const GpuRect& r : renderer.damage) rects.push_back({r.x, r.y, r.width, r.height});
  presentWindowRects(window, rects);
}

namespace {

// Draws and presents one frame; false when the frame failed and was dealt with.
bool drawFrame(AppState& app, MainLoop& loop, double now, double dt) {
  app.frameValues.partsNow = {};
  const std::int64_t drawsBefore = gpuWindowDraws();
  UiContext& ui = *app.ui;
  OsWindow& window = *app.window;
  makeWindowCurrent(window);
  // A frame equal to the one on screen is neither drawn nor presented. The scripted runs read
  // the back buffer and the splash draws after the frame: those frames are always drawn. An
  // uncovered window no longer shows the frame it was left with: the next one is drawn whole.
  Renderer2D* renderer = ui.renderer.get();
  const bool reuse = renderer && !loop.demoMode && loop.recordDir.empty() &&
                     loop.examplesOut.empty() && !splashVisible(app);
  // Where the back end and the window can, the window keeps its picture and only what changed
  // in it is drawn and shown.
  const bool parts = reuse && keepsWindowPicture(window);
  const Color& background = ui.theme.disabledFill;
  const auto beginTarget = [&] {
    if (parts)
      beginKeptWindowFrame(window.width, window.height, background.r, background.g, background.b,
                           1.0, true);
    else
      beginWindowFrame(window.width, window.height, background.r, background.g, background.b, 1.0,
                       true);
  };
  beginTarget();
  endPhase(app.phaseTiming.loop, "theme, clear");
  const std::int64_t exposures = windowExposures();
  const bool newBackground = background.r != loop.background[0] ||
                             background.g != loop.background[1] ||
                             background.b != loop.background[2];
  if (renderer && (exposures != loop.exposuresSeen || newBackground)) renderer->drawnChanges = -1;
  loop.exposuresSeen = exposures;
  loop.background[0] = background.r;
  loop.background[1] = background.g;
  loop.background[2] = background.b;
  if (renderer) {
    renderer->reuseUnchanged = reuse;
    renderer->redrawDamage = parts;
  }
  try {
    // A frame whose rows or scroll areas measured themselves otherwise than they were laid out
    // (a row that now stacks, a scroll bar that now shows) is run again at once, undrawn: its
    // input was taken by the first run, and the frame the user sees has its buttons where the
    // next frame has them, so a press lands on what it was aimed at. Twice at most, and not a
    // frame that must be seen as it is drawn.
    for (int run = 0;; ++run) {
      ui.holdUnsettledFrame = run < 2;
      runFrame(app, run == 0 ? dt : 0);
      if (!ui.holdUnsettledFrame || !ui.layoutUnsettled || ui.presentAsDrawn) break;
      app.frameValues.settleRuns += 1;
      beginTarget();
    }
    ui.holdUnsettledFrame = false;
  } catch (...) {
    ui.holdUnsettledFrame = false;
    if (renderer) {
      renderer->reuseUnchanged = false;
      renderer->redrawDamage = false;
      forgetKeptPicture(*renderer);
    }
    if (recoverFromFrameError(app, std::current_exception())) return false;
    throw;
  }
  updateKeepAwake(app);
  drawSplash(app);
  if (loop.frameDelayMs > 0) shellSleep(loop.frameDelayMs);
  if (ui.needsFrame) app.redrawRequest = true;
  // Only the loop's own frames are left out: a frame drawn otherwise is read back unpresented.
  const bool unchanged = renderer && renderer->reuseUnchanged && renderer->frameUnchanged;
  if (renderer) {
    renderer->reuseUnchanged = false;
    renderer->redrawDamage = false;
  }
  // What this frame drew went into the main window only: the own windows' kept frames stand.
  windowDrawsMadeElsewhere(app, renderer, gpuWindowDraws() - drawsBefore);
  if (unchanged) {
    app.frameValues.framesDrawn += 1;  // run, though the window keeps the frame it shows
    loop.frameNo += 1;
    return true;
  }
  // The scripts read the back buffer, which a buffer swap leaves undefined: before the present.
  const std::int64_t index = loop.frameNo;
  if (loop.demoMode) runDemoScript(app, loop, index);
  if (!loop.recordDir.empty()) runRecordScript(app, loop, index);
  if (!loop.examplesOut.empty() && index == 2) {
    writeExampleProjects(app, loop.examplesOut);
    app.quitRequested = true;
  }
  const double presentStart = shellNow();
  if (parts) {
    presentDrawnParts(window, *renderer);
  } else {
    presentWindow(window);
    if (renderer) forgetKeptPicture(*renderer);
  }
  const double end = shellNow();
  ViewFrameValues& values = app.frameValues;
  const double presentMs = millisecondsSince(end, presentStart);
  const double passMs = millisecondsSince(end, now);
  averageLoopStat(values.presentMs, presentMs);
  averageLoopStat(values.passMs, passMs);
  FrameParts& passParts = values.partsNow;
  passParts.present = presentMs;
  passParts.other = std::max(0.0, passMs - passParts.total());
  averageFrameParts(values.partsMs, passParts);
  values.framesDrawn += 1;
  loop.fpsFrames += 1;
  if (end - loop.fpsStart >= 0.5) {
    values.frameRate = static_cast<double>(loop.fpsFrames) / (end - loop.fpsStart);
    loop.fpsFrames = 0;
    loop.fpsStart = end;
  }
  loop.frameNo += 1;
  return true;
}

void runPass(AppState& app, MainLoop& loop) {
  OsWindow& window = *app.window;
  PhaseTimer& timer = app.phaseTiming.loop;
  beginPhases(timer);
  std::vector<InputEvent> polled = eventSource() ? eventSource()(window) : pollWindowEvents(window);
  // The machine's keys and a hold-to-jog's release act as they arrive, ahead of input that
  // waits for a later frame.
  std::erase_if(polled, [&app](const InputEvent& e) { return handleMachineInput(app, e); });
  if (!loop.heldEvents.empty()) {
    polled.insert(polled.begin(), std::make_move_iterator(loop.heldEvents.begin()),
                  std::make_move_iterator(loop.heldEvents.end()));
    loop.heldEvents.clear();
  }
  const auto taken = static_cast<std::ptrdiff_t>(eventsForThisPass(polled));
  loop.heldEvents.assign(std::make_move_iterator(polled.begin() + taken),
                         std::make_move_iterator(polled.end()));
  polled.resize(static_cast<std::size_t>(taken));
  loop.events = std::move(polled);
  if (splashCoversInput(app)) removeSplashCoveredInput(loop.events);
  for (const InputEvent& event : loop.events) handleLoopEvent(app, event);
  endPhase(timer, "events");

  if (std::any_of(loop.events.begin(), loop.events.end(),
                  [](const InputEvent& e) { return !isPointerKind(e.kind); }))
    markOwnWindowsForRedraw(app);
  if (!app.ownWindows.empty() &&
      dispatchTopWindows(app, drawTopWindow, closeTopWindowAsked, dropOnTopWindow))
    app.redrawRequest = true;
  endPhase(timer, "other windows");
  if (pollGamepads(app)) {
    app.redrawRequest = true;
    markOwnWindowsForRedraw(app);
  }
  endPhase(timer, "gamepad");

  double now = shellNow();
  app.wallClock = now;
  if (!app.frameValues.lockHeldByOther &&
      std::floor(millisecondsSince(now, loop.lockStampTime)) > 249) {
    loop.lockStampTime = now;
    stampRunningLock(app);
  }
  openWaitingFiles(app);
  if (window.closeRequested) {
    window.closeRequested = false;
    closeJobAsking(app, "quit", false);
    app.redrawRequest = true;
  }
  if (isMinimized(window)) {
    if (app.unsavedPrompt.question && app.unsavedPrompt.question->open) restoreWindow(window);
    runStateMonitor(app);
    updateKeepAwake(app);
    shellSleep(30);
    return;
  }
  now = shellNow();
  app.wallClock = now;
  if (!loop.events.empty()) {
    loop.framesToDraw = 3;
    app.frameValues.lastInputTime = app.wallClock;
  }
  if (app.settings.themeMode == 2 &&
      std::floor(millisecondsSince(now, loop.themePollTime)) > 1999) {
    loop.themePollTime = now;
    applyTheme(app, false);
  }
  bool fromTimer = false;
  if (!frameDue(app, loop, now, fromTimer)) {
    app.frameValues.idlePasses += 1;
    writeUiState(app, loop, true);
    idleWait(app, loop, now);
    return;
  }
  app.redrawRequest = false;
  app.frameValues.idleRedraw = fromTimer;
  if (loop.framesToDraw > 0) loop.framesToDraw -= 1;
  const double dt = frameTimeStep(now, loop.lastFrameTime);
  loop.lastFrameTime = loop.lastDrawTime = now;
  drawFrame(app, loop, now, dt);
  writeUiState(app, loop, false);
}

void shutDown(AppState& app, MainLoop& loop) {
  app.machine.keyWatch = nullptr;  // its thread posts to the link, which is stopped below
  closeAllTopWindows(app);
  // Manual work comes first: the printer may be waiting for the manual's PDF.
  waitForManualWork(app, 60);
  if (isPrinting(app)) finishPrintingForQuit(app, 60);
  stopManualBuild();
  stopHelpSearch();
  stopMachineForExit(app);
  stopJobBuilder(app);
  stopFileWorker(app);
  stopWorkersForQuit(app);
  stopTraceWorker(app);
  stopSmoothVectorsWorker(app);
  stopInlayWorker(app);
  stopClipartWorkers(app);
  commitMachines(app);
  if (!environment("TORLEN_THEME").empty()) app.settings.themeMode = loop.savedThemeMode;
  const std::string failure = saveSettings(app);
  if (!failure.empty()) reportShutdownFailure("settings.json: " + failure);
  saveTools(app);
  // Quitting was confirmed (saved, or "Don't save"), so the autosave holds nothing to recover.
  deleteAutosave(app);
  stopAutosaveWorker(app);  // a write in progress ends without bringing the file back
  releaseAutosaveLock();
  releaseLock(runningLockPath());
  restartIfRequested(app);
}

}  // namespace

void openGivenFiles(AppState& app, std::vector<std::string> paths, bool commandLine) {
  if (paths.empty()) return;
  std::vector<FileCommandsState::WaitingFiles>& waiting = app.files.waitingForRecovery;
  if (waiting.empty() && !recoveryWaits(app)) {
    openFilesNow(app, paths, commandLine);
    return;
  }
  waiting.push_back({std::move(paths), commandLine});
}

void openWaitingFiles(AppState& app) {
  // Asked every pass, so that a question closed unanswered frees the autosave at once.
  if (recoveryWaits(app)) return;
  std::vector<FileCommandsState::WaitingFiles>& waiting = app.files.waitingForRecovery;
  if (waiting.empty() || fileWorkBusy(app) || app.calcQueue.calcRunning) return;
  const UnsavedPromptState& prompt = app.unsavedPrompt;
  if ((prompt.question && prompt.question->open) || !prompt.openPath.empty()) return;
  const FileCommandsState::WaitingFiles next = std::move(waiting.front());
  waiting.erase(waiting.begin());
  // The recovered work is that project, with its changes: opening the file would only ask to
  // throw them away.
  if (isProjectFile(next.paths.front()) && app.doc && app.doc->changed &&
      sameFile(app.doc->filePath, next.paths.front()))
    return;
  openFilesNow(app, next.paths, next.commandLine);
}

std::string openedOnlyNote(std::span<const std::string> paths) {
  const std::size_t others = paths.size() - 1;
  return "Opened only " + fs::path(paths.front()).filename().string() + ": " +
         std::to_string(others) +
         (others == 1 ? " other file was not opened" : " other files were not opened");
}

void setLoopEventSource(std::function<std::vector<InputEvent>(OsWindow&)> source) {
  eventSource() = std::move(source);
}

std::size_t eventsForThisPass(std::span<const InputEvent> events) {
  return inputForOneFrame(events);
}

void removeSplashCoveredInput(std::vector<InputEvent>& events) {
  std::erase_if(events, [](const InputEvent& e) {
    switch (e.kind) {
      case ieMouseMove:
      case ieMouseDown:
      case ieMouseUp:
      case ieDoubleClick:
      case ieWheel:
      case ieKeyDown:
      case ieKeyUp:
      case ieText:
      case ieFileDrop:
      case ieTouchScroll:
      case ieRotate:
        return true;
      default:
        return false;
    }
  });
}

void handleLoopEvent(AppState& app, const InputEvent& event) {
  switch (event.kind) {
    case ieFileDrop: {
      const std::string paths[] = {event.path};
      if (openPaths(app, paths, {0, 0}, false)) app.showWelcome = false;
      break;
    }
    case ieOpenRequest:
      openGivenFiles(app, {event.path}, false);
      break;
    case ieDialogAnswer:
      app.fileChooser.systemDialogPending = false;
      if (!event.path.empty()) app.fileChooser.chosenPath = event.path;
      break;
    case ieLeftScreen:
      if (machineJobState(app) == 1) {
        pauseJob(app);
        showStatus(app, "Torlen left the screen: the job is held (Resume carries on)");
      }
      break;
    case ieJobRequest: {
      const std::int64_t job = machineJobState(app);
      if (event.value == 1 && job == 1)
        pauseJob(app);
      else if (event.value == 2 && job == 2)
        resumeJob(app);
      else if (event.value == 3 && (job == 1 || job == 2))
        stopJob(app);
      app.redrawRequest = true;
      break;
    }
    case ieKeyDown:
      // Pause reaches the machine whichever way the event was handed in.
      if (!handleMachineInput(app, event)) feedInputEvent(*app.ui, event);
      break;
    default:
      feedInputEvent(*app.ui, event);
      break;
  }
}

bool frameDue(const AppState& app, const MainLoop& loop, double now, bool& fromTimer) {
  fromTimer = false;
  if (loop.demoMode || !loop.examplesOut.empty() || loop.framesToDraw > 0 ||
      !loop.heldEvents.empty() || splashVisible(app) || simulationAnimating(app) ||
      viewDragActive(app) || app.redrawRequest || app.calcQueue.calcRunning || fileWorkBusy(app) ||
      traceInFlight(app) || (app.ui && app.ui->activeId != 0) || machineNeedsFrames(app))
    return true;
  fromTimer = millisecondsSince(now, loop.lastDrawTime) >= 66.0;
  return fromTimer;
}

bool machineNeedsFrames(const AppState& app) {
  ControllerLink& link = programLink();
  const ControllerState state = controllerSnapshot(link);
  if (state.conn == csConnecting || jobActive(app)) return true;
  return state.conn != csDisconnected && hasConsoleLines(link);
}

double frameTimeStep(double now, double lastFrameTime) {
  const double dt = now - lastFrameTime;
  return dt < 0.1 ? dt : 0.1;  // a NaN fails the test too
}

void updateKeepAwake(AppState& app) {
  if (!app.window) return;
  const std::int64_t mode = app.settings.jobAwake;
  setKeepAwake(*app.window, mode > 0 && jobActive(app), "A machine job is running", 0, 0,
               static_cast<int>(mode));
}

void reportShutdownFailure(const std::string& reason) {
  std::fprintf(stderr, "Torlen: shutdown: %s\n", reason.c_str());
  std::fflush(stderr);
}

bool keptChangesHoldQuit(AppState& app) {
  const KeptFileWritesState& kept = app.keptFileWrites;
  if (kept.failing.empty() || kept.quitConfirmed) return false;
  saveTools(app);
  saveMaterials(app);
  writeMachineProfiles(app);
  saveSettings(app);
  const std::string question = keptChangesQuestion(app);
  if (question.empty()) return false;
  askConfirm(app, "Changes not saved", question, "quit-losing-changes", "Quit anyway", "Cancel",
             "");
  return true;
}

MainLoop newMainLoop(std::vector<std::string> arguments) {
  MainLoop loop;
  loop.arguments = std::move(arguments);
  return loop;
}

bool mainLoop(AppState& app, MainLoop& loop) {
  for (;;) {
    switch (loop.state) {
      case 0:
        enterLoop(app, loop);
        break;
      case 1:
        if (app.quitRequested && keptChangesHoldQuit(app)) app.quitRequested = false;
        if (app.quitRequested) {
          loop.state = 3;
        } else if (loop.firstPass) {
          loop.firstPass = false;
          loop.state = 2;
        } else {
          loop.state = 2;
          return true;
        }
        break;
      case 2:
        loop.state = 1;
        runPass(app, loop);
        break;
      case 3:
        shutDown(app, loop);
        loop.state = -1;
        return false;
      default:
        return false;
    }
  }
}

void runMainLoop(AppState& app, std::vector<std::string> arguments) {
  MainLoop loop = newMainLoop(std::move(arguments));
  while (mainLoop(app, loop)) {}
}

void saveWindowPicture(AppState& app, const fs::path& path) {
  const OsWindow& window = *app.window;
  ImagePtr image = newImage(window.width, window.height, 4);
  readScreenPixels(0, 0, window.width, window.height, image->pixels);
  flipImageRows(*image);
  writePngFile(*image, path);
}

}  // namespace torlen
