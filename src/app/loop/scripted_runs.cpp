#include "app/loop/scripted_runs.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/loop/main_loop.h"
#include "base/errors.h"
#include "commands/edit/nest/nest.h"
#include "commands/end_tool.h"
#include "commands/files/files.h"
#include "commands/toolpaths/new_toolpath.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "dialogs/tooldb/tooldb.h"
#include "document/object_edit.h"
#include "document/selection.h"
#include "geometry/path/shapes.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"
#include "toolpaths/pocket/pocket.h"
#include "toolpaths/profile/profile.h"
#include "tools/tool.h"
#include "views/view2d/view2d.h"
#include "views/view3d/view3d.h"

namespace torlen {

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kNestWaitEnd = 1999;

// A picture of the frame just drawn; a run that cannot keep its pictures has nothing to do.
void takePicture(AppState& app, const fs::path& path) {
  try {
    saveWindowPicture(app, path);
  } catch (const IOError& e) {
    std::fprintf(stderr, "Torlen: pictures: %s\n", e.what());
    std::fflush(stderr);
    app.quitRequested = true;
  }
}

CutSetup demoSetup(const JobSetup& job) {
  CutSetup setup;
  setup.topZ = 0;
  setup.bottomZ = -job.thickness;
  setup.limitRect = Rect{0, 0, job.width, job.height};
  return setup;
}

void addDemoToolpaths(Document& doc, const std::vector<Path>& outlines, const Path& pocket) {
  const CutSetup setup = demoSetup(doc.job);
  ProfileParams profile;
  profile.side = csOutside;
  doc.toolpaths.push_back(profileToolpath(outlines, newTool("6 mm End Mill", tkEndMill, 6), profile,
                                          setup, "Profile 1", {}));
  const Path pockets[] = {pocket};
  for (ToolpathPtr& toolpath : pocketToolpaths(pockets, newTool("3 mm End Mill", tkEndMill, 3),
                                               PocketParams{}, setup, "Pocket 1"))
    doc.toolpaths.push_back(std::move(toolpath));
}

void addDemoParts(AppState& app, MainLoop& loop) {
  const auto part = [&](Path path, const char* prefix, int number) {
    auto object = std::make_shared<DocObject>();
    object->name = std::string(prefix) + std::to_string(number);
    object->path = std::move(path);
    loop.demoParts.push_back(std::move(object));
  };
  for (int i = 0; i < 6; ++i) part(starPath({40.0 + 50 * i, 240}, 24, 11, 5, 0), "Star ", i + 1);
  for (int i = 0; i < 5; ++i) part(circlePath({40.0 + 50 * i, 300}, 19), "Disc ", i + 1);
  for (int i = 0; i < 5; ++i) part(roundedRectPath(40.0 + 70 * i, 340, 58, 36, 8), "Plate ", i + 1);
  for (int i = 0; i < 3; ++i) part(rectPath(40.0 + 60 * i, 390, 46, 70), "Bar ", i + 1);
  for (int i = 0; i < 3; ++i)
    part(starPath({40.0 + 50 * i, 480}, 14, 6, 6, 0), "Small star ", i + 1);
  deselectAll(*app.doc);
  for (const DocObjectPtr& object : loop.demoParts) {
    object->selected = true;
    addObject(*app.doc, object);
  }
}

// The side panel's form of a kind as the active tool; a toolpath form starts with the given
// toolpath name.
void showDemoForm(AppState& app, FeatureKey kind, std::string_view toolpathName = {}) {
  endTool(app);
  if (kind == fkProfile) {
    startToolpathOfKind(app, kind, "Profile");
    app.toolpathForm.name = std::string(toolpathName);
  } else {
    app.dock.activeFeature = kind;
  }
}

void startNestingDemo(AppState& app, MainLoop& loop) {
  closeToolDatabase(app);
  JobSetup parts = defaultJobSetup(app.settings);
  parts.name = "Parts";
  parts.width = 300;
  parts.height = 200;
  parts.thickness = 12;
  newJob(app, parts);
  addDemoParts(app, loop);
  showDemoForm(app, fkNest);
  nestSelection(app, NestSettings{}, false, false, false, 2.0);
}

}  // namespace

void buildDemoProject(AppState& app) {
  DocumentPtr doc = newDocument();
  doc->job.name = "Demo";
  doc->job.width = 300;
  doc->job.height = 200;
  doc->job.thickness = 18;
  const Path plate = roundedRectPath(20, 20, 140, 100, 12);
  const Path disc = circlePath({220, 70}, 40);
  const Path star = starPath({110, 160}, 30, 14, 5, 0);
  addPathObject(*doc, plate, "Plate");
  addPathObject(*doc, disc, "Disc");
  addPathObject(*doc, star, "Star");
  addDemoToolpaths(*doc, {plate, star}, disc);
  doc->changed = false;
  app.doc = std::move(doc);
  app.showWelcome = false;
}

std::int64_t recordFramesFrom(const char* text) {
  constexpr std::int64_t kDefault = 420, kLeast = 60, kMost = 100000;
  if (!text || !*text) return kDefault;
  const std::string_view digits(text);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  const bool whole = error == std::errc() && end == digits.data() + digits.size();
  const bool tooLarge = error == std::errc::result_out_of_range &&
                        digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (tooLarge) return kMost;
  if (!whole) return kDefault;
  return std::clamp(value, kLeast, kMost);
}

void runDemoScript(AppState& app, MainLoop& loop, std::int64_t index) {
  const fs::path shots(loop.shotsDir);
  switch (index) {
    case 2:
      zoomExtents2D(app);
      break;
    case 5:
      takePicture(app, shots / "app_2d.png");
      break;
    case 6:
      app.view.activeView = 1;
      loadSimulation(app, 0, false);
      if (app.simulation.stock) advanceStockSim(*app.simulation.stock, -1);
      // The 3D view shows the simulated stock while the preview is the active feature.
      app.simulation.shown = true;
      app.dock.activeFeature = fkPreview;
      break;
    case 11:
      takePicture(app, shots / "app_3d.png");
      break;
    case 12:
      app.view.show3dDebug = true;
      break;
    case 14:
      takePicture(app, shots / "app_debug.png");
      app.view.show3dDebug = false;
      break;
    case 15:
      app.view.activeView = 0;
      app.simulation.shown = false;
      showDemoForm(app, fkProfile, "Profile 5");
      showPanel(app, 1);
      break;
    case 18:
      takePicture(app, shots / "app_form.png");
      break;
    case 19:
      endTool(app);
      showPanel(app, 0);
      openToolDatabase(app, 0);
      break;
    case 22:
      takePicture(app, shots / "app_tooldb.png");
      break;
    case 24:
      startNestingDemo(app, loop);
      break;
    default:
      break;
  }
  if (index < 25 || index > kNestWaitEnd) return;
  if (loop.nestShotFrame == -1) {
    if (!nestRunning(app)) {
      loop.nestShotFrame = loop.frameNo;
      deselectAll(*app.doc);
      zoomToMaterial2D(app);
    }
  } else if (loop.frameNo == loop.nestShotFrame + 3) {
    takePicture(app, shots / "app_nesting.png");
    app.quitRequested = true;
  }
}

void runRecordScript(AppState& app, MainLoop& loop, std::int64_t index) {
  if (index == 3) {
    showDemoForm(app, fkPreview);
    deselectAll(*app.doc);
    app.view.activeView = 1;
    setView3D(app, "iso");
    zoomExtents3D(app);
    zoomCamera3D(app, 0.8);
  } else if (index == 6) {
    loadSimulation(app, 0, false);
    playSimulation(app);
    const double moves =
        app.simulation.stock ? static_cast<double>(simMoveCount(*app.simulation.stock)) : 0.0;
    const double frames = static_cast<double>(loop.recordFrames);
    app.simulation.speed = std::max(moves / frames, loop.simTotal / (0.25 * frames));
  } else if (index > 6) {
    turnCamera3D(app, 0.0015);
    char name[32];
    std::snprintf(name, sizeof name, "frame_%04lld.png", static_cast<long long>(loop.recordCount));
    takePicture(app, fs::path(loop.recordDir) / name);
    loop.recordCount += 1;
    const bool simDone = !app.simulation.stock || isSimDone(*app.simulation.stock);
    if (loop.recordTail == -1 && !simulationAnimating(app) && simDone) loop.recordTail = 44;
    if (loop.recordTail > 0) {
      loop.recordTail -= 1;
      if (loop.recordTail == 0) app.quitRequested = true;
    }
    if (loop.recordCount >= 3 * loop.recordFrames) app.quitRequested = true;
  }
}

}  // namespace torlen
