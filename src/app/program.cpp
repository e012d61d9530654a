#include "app/program.h"

#include <cstdio>
#include <filesystem>

#include "app/loop/loop.h"
#include "app/shell_clock.h"
#include "app/window/help_window.h"
#include "base/app_data.h"
#include "base/errors.h"
#include "base/version.h"
#include "clipart/packs/packs.h"
#include "clipart/panel/panel.h"
#include "commands/files/files.h"
#include "commands/tools/relief3d/view3d_ops.h"
#include "dialogs/app/app_dialogs.h"
#include "gpu/gpu.h"
#include "gpu/gpu_atlas.h"
#include "gpu/gpu_errors.h"
#include "gpu/graphics_api.h"
#include "gpu/start/start.h"
#include "help/context/context.h"
#include "machine/machineprofiles/machineprofiles.h"
#include "machinejobs/machinecontrol/machinecontrol.h"
#include "panels/drawing/drawing.h"
#include "service/crash/crash.h"
#include "service/test_seams.h"
#include "simulation/scene/renderer.h"
#include "ui/core/core.h"
#include "ui/widgets/windows.h"
#include "views/menus/menus.h"
#include "views/view2d/view2d.h"
#include "views/view3d/view3d.h"

namespace torlen {

namespace {

namespace fs = std::filesystem;

// The renderer and the two UI fonts; what fails here is the graphics layer's doing.
void startDrawing(AppState& app) {
  makeWindowCurrent(*app.window);
  const fs::path fonts = fs::path(app.assetsDir) / "fonts";
  GlyphAtlasPtr regular, bold;
  try {
    app.renderer = newRenderer2D();
    // The 2D view's toolpath lines and relief pictures draw with the 3D renderer's programs:
    // made here, an opened or imported job shows in full whichever view is shown first.
    app.renderer3d = newRenderer3D();
    regular = loadGlyphAtlas((fonts / "DejaVuSans.ttf").string(), gpuAtlasTextureMaker());
    bold = loadGlyphAtlas((fonts / "DejaVuSans-Bold.ttf").string(), gpuAtlasTextureMaker());
  } catch (const ValueError& e) {
    throw GpuStartError(e.what());  // shader compile and link errors
  }
  if (!regular || !bold) throw IOError("cannot read the UI fonts in " + fonts.string());
  app.ui = newUiContext(app.window, app.renderer, regular, bold);
  const GpuInfo info = gpuInfo();
  app.graphicsInfo = {info.vendor, info.renderer, info.version, info.shadingLanguageVersion};
  // A renderer that draws on the processor gets the 3D view's light path.
  setLightScenePath(*app.renderer3d, wantsLightScenePath(isSoftwareRenderer(info.renderer)));
}

void loadStores(AppState& app) {
  loadSettings(app);
  applyTheme(app, true);
  setFilePreviews(app, false);
  app.doc = newDocument();
  app.doc->job = defaultJobSetup(app.settings);
  app.doc->changed = false;
  loadTools(app);
  loadMaterials(app);
  loadPostProcessors(app);
  LoadedMachines machines = loadMachines(machinesFile(app));
  app.machines = std::move(machines.profiles);
  if (!machines.message.empty()) showStatus(app, machines.message);
  initMachineSide(app);
  startConsoleLog(app);
  loadDockLayout(app, app.settings.dockLayout);
  app.postEditor = std::make_shared<PostEditorState>();
  app.postEditor->window = newUiWindow();
}

void showNotices(AppState& app) {
  GraphicsNoticeState notices;
  notices.renderer = app.graphicsInfo[1];
  notices.graphics = &app.settings.graphics;
  notices.softwareWarned = &app.settings.softwareWarned;
  notices.saveSettings = [&app] { saveSettings(app); };
  notices.showStatus = [&app](const std::string& text) { showStatus(app, text); };
  notices.showNotice = [&app](const std::string& text, const std::string& title) {
    showMessageBox(app, title, text);
  };
  showGraphicsNotices(notices);
}

bool isGraphicsError(const std::exception& e) {
  return dynamic_cast<const GpuStartError*>(&e) || dynamic_cast<const GpuLostError*>(&e) ||
         dynamic_cast<const GpuMemoryError*>(&e);
}

int failedStart(const std::exception& e) {
  reportFatalException(e);
  if (isGraphicsError(e)) {
    reportFatal("Torlen could not start", "Torlen could not start drawing with " +
                                              graphicsApiName(graphicsApi()) + ":\n\n" + e.what() +
                                              "\n\nThe next start tries another way of drawing.");
  } else {
    // Not the graphics' fault: the next start must not mark the back end failed.
    removeGraphicsStartMarker();
    reportFatal("Torlen could not start", std::string("Torlen could not start: ") + e.what());
  }
  return 1;
}

void release(AppStateRef& app, const OsWindowRef& window) {
  releaseApp(app);
  closeOsWindow(*window);
  releaseGpuGlobals();
}

}  // namespace

std::string keepProjectForRecovery(AppState& app, bool onlyWhenChanged) {
  if (app.frameValues.projectKept) return "";
  if (onlyWhenChanged && !(app.doc && app.doc->changed)) return "";
  app.frameValues.projectKept = true;
  if (onlyWhenChanged) return autosaveProject(app) ? "the project is kept for recovery" : "";
  return handleGraphicsLost(app);
}

// GPU objects are freed while the window's context is current; the device-loss hook's handle
// goes first, then the state.
void releaseApp(AppStateRef& app) {
  if (!app) return;
  if (app->window) makeWindowCurrent(*app->window);
  gpuLostHook = nullptr;
  releaseSceneCache3D(*app);
  if (app->renderer) releaseRenderer2DGpu(*app->renderer);
  releaseView2DPasses(*app);
  releaseFontPreviews(*app);
  releaseToolpathMeshCache(*app);
  if (app->ui)
    for (const GlyphAtlasPtr& atlas : {app->ui->regularAtlas, app->ui->boldAtlas})
      if (atlas && atlas->texture)
        freeGpuTexture(static_cast<const GpuAtlasTexture&>(*atlas->texture).texture());
  dropAppState(app);
}

AppStateRef startApp(const OsWindowRef& window) {
  AppStateRef app = newAppState(window);
  app->settingsDir = appDataDir();
  app->cacheDir = appCacheDir();
  app->assetsDir = findResourceDir("assets");
  app->postsDir = findResourceDir("posts");
  app->wallClock = shellNow();  // the start-up's status messages are timed from here
  startDrawing(*app);
  loadStores(*app);
  installHelpWindow(*app);
  installHelpHooks(*app);
  adoptOrphanAutosave(*app);
  offerRecovery(*app);
  readGraphicsLostReport(*app);
  offerEarlierReports(*app);
  // A job closed to the welcome page (saved, or "Don't save") leaves nothing to recover.
  setJobClosedHook(deleteAutosave);
  setClipImportHook([](AppState& state, const std::string& path, Vec2 point, bool atPoint) {
    // The import hands over .torlenclip files and .torlenclips packs.
    if (isClipFileName(path)) return importClipFile(state, path, point, atPoint);
    return addClipPack(state, path, "");
  });
  // The views' context menus reach Export as Clipart through this hook.
  setExportAsClipartHook(
      [](AppState& state, std::int64_t what) { exportAsClipart(state, what == 1); });
  gpuLostHook = [held = copyAppState(app)] { return keepProjectForRecovery(*held, false); };
  // A second copy shows no splash and takes no hand-offs.
  const bool second = checkRunningLock(*app);
  app->splash.startTime = second || testSeamNoSplash() ? 0 : shellNow();
  return app;
}

int runProgram(const std::vector<std::string>& arguments) {
  std::string settingsDir;
  try {
    settingsDir = appDataDir();
  } catch (const IOError& e) {
    // Without a home folder there is nowhere to keep settings: never write at the root instead.
    reportFatal("settings", e.what());
    return 1;
  }
  applyTestSeams();
  initCrashReports(settingsDir, kTorlenVersion);
  if (ensureSingleInstance(arguments)) return 0;
  OsWindowRef window;
  try {
    window = startGraphics("Torlen", 1500, 900, true);
  } catch (const OSError& e) {
    reportFatal("display", e.what());
    return 1;
  }
  AppStateRef app;
  try {
    app = startApp(window);
  } catch (const std::exception& e) {
    gpuLostHook = nullptr;
    const int code = failedStart(e);
    closeOsWindow(*window);
    releaseGpuGlobals();
    return code;
  }
  showNotices(*app);
  watchMachineKeys(*app);
  try {
    runMainLoop(*app, arguments);
  } catch (...) {
    app->machine.keyWatch = nullptr;
    keepProjectForRecovery(*app, true);
    stopMachineForExit(*app);
    throw;
  }
  release(app, window);
  return 0;
}

}  // namespace torlen
