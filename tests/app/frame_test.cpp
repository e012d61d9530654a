#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <thread>

#include "../commands/command_fixtures.h"
#include "app_fixture.h"
#include "base/errors.h"
#include "clipart/clipart.h"
#include "clipart/panel/panel.h"
#include "commands/calc/calc_status.h"
#include "commands/components/components.h"
#include "commands/end_tool.h"
#include "commands/toolpaths/toolpath_commands.h"
#include "dialogs/common/common.h"
#include "dialogs/tooldb/tooldb.h"
#include "document/change_counters.h"
#include "document/document.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/object_transform.h"
#include "document/selection.h"
#include "document/undo.h"
#include "fonts/library/font_library.h"
#include "geometry/core/affine.h"
#include "geometry/path/path_build.h"
#include "geometry/path/shapes.h"
#include "panels/passes/passes.h"
#include "panels/toolpaths/toolpaths.h"
#include "platform/dialogs/dialogs_steps.h"
#include "relief/new_component.h"
#include "relief/relief.h"
#include "simulation/stock/stock_sim.h"
#include "support/test_support.h"
#include "support/ui_driver.h"
#include "tools/tool.h"
#include "ui/widgets/trail.h"
#include "views/view2d/state.h"
#include "views/view3d/view3d.h"

namespace torlen {
namespace {

using test::AppTest;

class FrameTest : public AppTest {
 protected:
  // One frame as the loop draws it, not presented.
  void frame(double dt = 1.0 / 60) {
    makeWindowCurrent(window());
    beginWindowFrame(window().width, window().height, 0, 0, 0, 1, true);
    runFrame(*app, dt);
  }
};

const std::vector<std::string> kFirstSections = {
    "begin frame", "help, printing", "selection, layers", "machine",
    "clipboard",   "shortcuts",      "workers",           "stale check, autosave"};
const std::vector<std::string> kLastSections = {"own windows", "dialogs", "help card, tooltips"};

std::vector<std::string> sectionsAround(const std::vector<std::string>& middle) {
  std::vector<std::string> all = kFirstSections;
  all.insert(all.end(), middle.begin(), middle.end());
  all.insert(all.end(), kLastSections.begin(), kLastSections.end());
  return all;
}

TEST_F(FrameTest, TheFramesSectionsComeInTheirOrder) {
  ASSERT_TRUE(app->showWelcome);
  frame();
  EXPECT_EQ(app->phaseTiming.frame.names, sectionsAround({"welcome page"}));
  EXPECT_EQ(app->phaseTiming.frame.ms.size(), app->phaseTiming.frame.names.size());
  frame();
  EXPECT_EQ(app->phaseTiming.frame.names, sectionsAround({"welcome page"}));

  // The main window's layout closes sections of its own.
  app->showWelcome = false;
  frame();
  EXPECT_EQ(app->phaseTiming.frame.names,
            sectionsAround({"view tabs", "debug overlay", "left panel", "right panel",
                            "dock, splitters", "menus", "toolbar", "status bar"}));
}

// The pass editor and the machining-time window are drawn in every frame while open; the pass
// editor closes when the side panel leaves its form.
TEST_F(FrameTest, TheFrameDrawsThePanelWindows) {
  app->showWelcome = false;
  openMachiningTimeWindow(*app);
  app->dock.activeFeature = fkProfile;
  openPassEditor(*app, fkProfile);
  frame();
  frame();
  const UiWindow& times = *app->panelWindows.machiningTimeWindow;
  const UiWindow& passes = *app->panelWindows.passEditorWindow;
  EXPECT_EQ(times.lastFrame, app->ui->frameCount);
  EXPECT_EQ(passes.lastFrame, app->ui->frameCount);
  EXPECT_TRUE(app->redrawRequest);
  app->dock.activeFeature = fkPocket;
  frame();
  EXPECT_FALSE(passes.open);
  EXPECT_TRUE(times.open);
}

// The clip export dialog is drawn by the frame in each of its modes, with the fields of the mode
// and the help topic of the clip-art library.
TEST_F(FrameTest, TheClipExportDialogShowsItsMode) {
  app->showWelcome = false;
  DocObjectPtr square = addPathObject(*app->doc, rectPath(10, 10, 20, 20), "Sign");
  square->selected = true;
  exportAsClipart(*app, true);
  ClipExportState& state = clipartOf(*app).exportState;
  ASSERT_TRUE(state.window->open);
  EXPECT_EQ(state.name, "Sign");
  app->ui->collectLabels = true;
  std::vector<std::string> contexts;
  app->ui->labelHook = [&](std::string_view context, std::string_view label) {
    if (label == "Name") contexts.emplace_back(context);
  };
  struct Case {
    ClipExportMode mode;
    const char* title;
    bool folder;
  };
  const Case cases[] = {{cemVectors, "Export as Clipart", true},
                        {cemEditClip, "Edit Clip", true},
                        {cemPack, "Export Clip Pack", false}};
  for (const Case& c : cases) {
    state.mode = c.mode;
    openClipExportWindow(state);
    frame();
    frame();
    EXPECT_EQ(state.window->lastFrame, app->ui->frameCount) << c.title;
    const std::vector<std::string>& trail = uiTrail();
    EXPECT_NE(std::find(trail.begin(), trail.end(), std::string("Window: ") + c.title), trail.end())
        << c.title;
    EXPECT_EQ(app->ui->labelTexts.count("Folder") > 0, c.folder) << c.title;
    EXPECT_TRUE(app->ui->labelTexts.count("Save")) << c.title;
  }
  ASSERT_FALSE(contexts.empty());
  EXPECT_EQ(contexts.back(), "clipart");
  app->ui->labelHook = nullptr;
  app->ui->collectLabels = false;
  state.window->open = false;
}

TEST(PhaseTimer, ASectionKeepsASmoothedTimeWhileItsLabelComesBackAtItsPlace) {
  double now = 10;
  setShellClock([&] { return now; });
  PhaseTimer timer;
  beginPhases(timer);
  now += 0.010;
  endPhase(timer, "a");
  now += 0.020;
  endPhase(timer, "b");
  EXPECT_EQ(timer.names, (std::vector<std::string>{"a", "b"}));
  EXPECT_NEAR(timer.ms[0], 10, 1e-9);
  EXPECT_NEAR(timer.ms[1], 20, 1e-9);

  beginPhases(timer);
  now += 0.020;
  endPhase(timer, "a");
  EXPECT_NEAR(timer.ms[0], 0.9 * 10 + 0.1 * 20, 1e-9);
  restartPhaseClock(timer);  // the time until here belongs to no section
  now += 0.005;
  endPhase(timer, "c");  // another label here drops what followed
  EXPECT_EQ(timer.names, (std::vector<std::string>{"a", "c"}));
  EXPECT_NEAR(timer.ms[1], 5, 1e-9);
  setShellClock(nullptr);
}

TEST_F(FrameTest, FramesKeepTheToolpathsFlagsAndReachChecksCurrent) {
  auto square = std::make_shared<DocObject>();
  square->id = app->doc->nextId++;
  const std::vector<Vec2> corners = {{20, 20}, {60, 20}, {60, 60}, {20, 60}};
  square->path = pathFromPoints(corners, true);
  app->doc->objects.push_back(square);
  ToolPtr mill = newTool("End mill", tkEndMill, 6);
  mill->fluteLength = 15;
  mill->shankDiameter = 6;
  auto profile = newToolpath("Profile", "Profile", mill);
  profile->id = app->doc->nextId++;
  profile->sourceIds = {square->id};
  profile->moves = {{mkRapid, 20, 20, 5}, {mkPlunge, 20, 20, -20}, {mkFeed, 60, 20, -20}};
  app->doc->toolpaths.push_back(profile);
  frame();
  EXPECT_NE(profile->sourceHash, 0);
  EXPECT_EQ(profile->needsCalc, 0);
  for (Vertex& v : square->path.verts) v.p.y += 1;
  frame();
  EXPECT_EQ(profile->needsCalc, 1);
  for (int i = 0; i < 12000 && profile->shankCheck.key == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    frame();
  }
  EXPECT_NE(profile->shankCheck.key, 0);
  EXPECT_GT(profile->shankCheck.rubCount, 0) << "the shank meets the uncut block";
}

TEST_F(FrameTest, AutosaveWaitsForItsMinutesAndForAQuietFrame) {
  app->settings.autosaveMinutes = 5;
  int saves = 0;
  const auto save = [&](AppState&) {
    ++saves;
    return true;
  };
  app->wallClock = 1000;
  app->frameValues.lastInputTime = 999.5;  // typing
  autosaveStep(*app, 299, save);
  EXPECT_EQ(saves, 0);
  autosaveStep(*app, 2, save);  // 301 s counted, but typed half a second ago
  EXPECT_EQ(saves, 0);
  app->wallClock = 1000.9;
  autosaveStep(*app, 0.1, save);
  EXPECT_EQ(saves, 0);
  app->wallClock = 1001.1;  // the first quiet frame: 1.6 s since the last key
  autosaveStep(*app, 0.1, save);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(app->frameValues.autosaveClock, 0);
  EXPECT_EQ(statusLineText(*app), "Autosaved");
  autosaveStep(*app, 1, save);
  EXPECT_EQ(saves, 1);

  app->settings.autosaveMinutes = 0;  // off
  app->frameValues.autosaveClock = 1e6;
  autosaveStep(*app, 1, save);
  EXPECT_EQ(saves, 1);
}

TEST_F(FrameTest, AFailedAutosaveIsSaidOnceForEachStreakOfFailures) {
  app->settings.autosaveMinutes = 1;
  app->wallClock = 100;
  bool fail = true;
  const auto save = [&](AppState&) {
    if (fail) throw IOError("the disk is full");
    return true;
  };
  autosaveStep(*app, 61, save);
  EXPECT_EQ(statusLineText(*app), "Autosave failed: the disk is full");
  showStatus(*app, "Something else");
  autosaveStep(*app, 61, save);
  EXPECT_EQ(statusLineText(*app), "Something else");
  fail = false;
  autosaveStep(*app, 61, save);
  EXPECT_EQ(statusLineText(*app), "Autosaved");
  fail = true;
  autosaveStep(*app, 61, save);
  EXPECT_EQ(statusLineText(*app), "Autosave failed: the disk is full");

  // Errors that are not about writing the file pass on to the frame's error handling.
  const auto broken = [](AppState&) -> bool { throw std::logic_error("a bug"); };
  EXPECT_THROW(autosaveStep(*app, 61, broken), std::logic_error);
}

TEST_F(FrameTest, SaveAndContinueQuitsOnceTheProjectIsSaved) {
  app->showWelcome = false;
  const std::string path = (test::AppEnvironment::home() / "sign.torlen").string();
  app->doc->filePath = path;
  app->doc->changed = false;
  app->unsavedPrompt.closeAction = "quit";
  app->unsavedPrompt.saveAndContinue = true;
  frame();
  EXPECT_TRUE(app->quitRequested);
  EXPECT_FALSE(app->unsavedPrompt.saveAndContinue);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(statusLineText(*app), "Saved sign.torlen");
}

TEST_F(FrameTest, SaveAndContinueWithoutAFileWaitsForTheSaveAs) {
  // No portal and no zenity: the file is asked for in the program's own chooser.
  const test::TempDir emptyBin;
  const test::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/torlen-test-bus");
  const test::ScopedEnv noZenity("PATH", emptyBin.path().string());
  forgetDialogBackend();
  app->showWelcome = false;
  app->doc->changed = true;
  app->unsavedPrompt.closeAction = "quit";
  app->unsavedPrompt.saveAndContinue = true;
  frame();
  EXPECT_FALSE(app->quitRequested);
  EXPECT_EQ(app->unsavedPrompt.closeAction, "quit");
  EXPECT_EQ(app->fileChooser.kind, foSaveProjectAs);
  EXPECT_EQ(app->fileChooser.fileName, "untitled.torlen");
  forgetDialogBackend();
}

TEST_F(FrameTest, SideWidthsFollowTheScalesAndAWidthNotYetSetStaysZero) {
  const double pixelScale = window().scale;
  app->settings.uiScale = 1;
  app->dock.leftWidth = 0;
  app->dock.rightWidth = 300;
  frame();  // the first scales applied: from "none", so nothing to rescale
  EXPECT_EQ(app->dock.leftWidth, 0);
  EXPECT_EQ(app->dock.rightWidth, 300);

  app->settings.uiScale = 1.5;
  frame();
  EXPECT_EQ(app->dock.leftWidth, 0);
  EXPECT_DOUBLE_EQ(app->dock.rightWidth, 450);
  EXPECT_DOUBLE_EQ(app->ui->zoom, 1.5);

  window().scale = pixelScale * 2;
  frame();
  EXPECT_DOUBLE_EQ(app->dock.rightWidth, 900);
  window().scale = pixelScale;
  frame();
  EXPECT_DOUBLE_EQ(app->dock.rightWidth, 450);

  // A scale that is no number or not above 0 is not applied, and leaves no NaN behind.
  app->settings.uiScale = std::numeric_limits<double>::quiet_NaN();
  frame();
  app->settings.uiScale = 0;
  frame();
  app->settings.uiScale = 1;
  frame();
  EXPECT_DOUBLE_EQ(app->dock.rightWidth, 450);
  EXPECT_EQ(app->dock.leftWidth, 0);
  EXPECT_DOUBLE_EQ(app->ui->zoom, 1);
}

TEST_F(FrameTest, TheTitleNamesTheJobOrTheProjectFileAndMarksUnsavedChanges) {
  frame();
  EXPECT_EQ(windowTitle(window()), "Torlen - Welcome");

  app->showWelcome = false;
  app->doc->job.name = "Sign";
  app->doc->changed = true;
  frame();
  EXPECT_EQ(windowTitle(window()), "Torlen - Sign*");
  EXPECT_EQ(test::processWindows("Torlen - Sign*").size(), 1u);

  app->doc->filePath = "/home/someone/signs/sign.torlen";
  app->doc->changed = false;
  frame();
  EXPECT_EQ(windowTitle(window()), "Torlen - sign.torlen");
  EXPECT_EQ(test::processWindows("Torlen - sign.torlen").size(), 1u);
}

TEST_F(FrameTest, TheInchesSettingIsOnlyADisplayUnit) {
  app->settings.inches = true;
  frame();
  EXPECT_EQ(app->doc->job.units, unInches);
  EXPECT_FALSE(app->doc->changed);
  app->settings.inches = false;
  frame();
  EXPECT_EQ(app->doc->job.units, unMm);
}

TEST_F(FrameTest, AFontFallbackIsSaidOnceInTheStatusLine) {
  fontLibrary().lastWarning = "Could not read the font gone.ttf: using DejaVuSans instead";
  frame();
  EXPECT_EQ(statusLineText(*app), "Could not read the font gone.ttf: using DejaVuSans instead");
  EXPECT_EQ(fontLibrary().lastWarning, "");
  showStatus(*app, "Something else");
  frame();
  EXPECT_EQ(statusLineText(*app), "Something else");
}

TEST_F(FrameTest, TheMachineViewFallsBackToThe3DViewWithoutAMachine) {
  app->view.activeView = 2;
  frame();
  EXPECT_EQ(app->view.activeView, 1);
}

TEST_F(FrameTest, ShortcutsRunTheirCommandsAndWaitWhileATextFieldHasTheFocus) {
  app->showWelcome = false;
  InputEvent key;
  key.kind = ieKeyDown;
  key.key = keyN;
  key.mods = keyModCtrl;
  feedInputEvent(*app->ui, key);
  frame();
  EXPECT_TRUE(app->jobSetup.window->open);
  EXPECT_TRUE(app->jobSetup.isNew);
  app->jobSetup.window->open = false;

  showStatus(*app, "");
  app->ui->focusId = 12345;
  key.key = keyZ;
  feedInputEvent(*app->ui, key);
  frame();
  EXPECT_EQ(statusLineText(*app), "");
  app->ui->focusId = 0;
}

// Ctrl+A selects every visible, unlocked vector (and the shown components); a locked layer's
// vector stays out.
TEST_F(FrameTest, CtrlASelectsAllInTheViews) {
  app->showWelcome = false;
  std::vector<DocObjectPtr> objects;
  for (double x : {10.0, 40.0, 70.0}) {
    auto object = std::make_shared<DocObject>();
    object->path = pathFromPoints(std::vector<Vec2>{{x, 10}, {x + 20, 10}}, false);
    addObject(*app->doc, object);
    objects.push_back(object);
  }
  LayerPtr locked = addLayer(*app->doc, "Locked");
  locked->locked = true;
  objects[2]->layer = locked->id;
  for (const std::int64_t view : {0, 1}) {
    app->view.activeView = view;
    deselectAll(*app->doc);
    InputEvent key;
    key.kind = ieKeyDown;
    key.key = keyA;
    key.mods = keyModCtrl;
    feedInputEvent(*app->ui, key);
    frame();
    EXPECT_TRUE(objects[0]->selected && objects[1]->selected) << view;
    EXPECT_FALSE(objects[2]->selected) << view;
  }
}

TEST_F(FrameTest, ArrowKeysNudgeSelectedVectorsByMillimetresWithOneStepEach) {
  app->showWelcome = false;
  auto object = std::make_shared<DocObject>();
  object->path = pathFromPoints(std::vector<Vec2>{{10, 10}, {20, 10}}, false);
  addObject(*app->doc, object);
  object->selected = true;
  InputEvent key;
  key.kind = ieKeyDown;
  key.key = keyRight;
  feedInputEvent(*app->ui, key);
  frame();
  key.key = keyUp;
  key.mods = keyModShift;
  feedInputEvent(*app->ui, key);
  frame();
  EXPECT_DOUBLE_EQ(object->path.verts[0].p.x, 11);
  EXPECT_DOUBLE_EQ(object->path.verts[0].p.y, 20);
  EXPECT_EQ(app->doc->undoSteps.size(), 2u);
  EXPECT_EQ(undoLabel(*app->doc), "Nudge");
}

// The dialogs phase draws the Material Database and, once it has closed, writes both stores;
// Preferences closed by its window's close button saves the settings in the same phase.
TEST_F(FrameTest, ClosedWindowsOfTheDialogsPhaseWriteTheirFiles) {
  const std::filesystem::path dir = app->settingsDir;
  std::filesystem::remove(dir / "materials.json");
  app->materials.at(0)->name = "Spalted beech";
  openMaterialDatabase(*app);
  frame();
  frame();
  EXPECT_FALSE(std::filesystem::exists(dir / "materials.json"));
  app->materialDbWindow.window->open = false;
  frame();
  EXPECT_EQ(
      test::runCommand("jq -r '.[0].name' '" + (dir / "materials.json").string() + "'").output,
      "Spalted beech\n");
  EXPECT_TRUE(std::filesystem::exists(dir / "tools.json"));

  app->settings.ownWindows = false;
  openPreferences(*app, false, 0);
  frame();
  frame();
  app->settings.autosaveMinutes = 7;
  app->dialogWindows.preferences->open = false;
  frame();
  EXPECT_EQ(
      test::runCommand("jq .autosaveMinutes '" + (dir / "settings.json").string() + "'").output,
      "7\n");
}

// A component tool left without ending it (another form took its place) gives its components
// back in the next frame; while it is open its preview stays.
TEST_F(FrameTest, AComponentToolsPreviewIsGivenBackOnceItsToolIsNoLongerOpen) {
  syncRelief(*app);
  ASSERT_TRUE(app->relief);
  const ComponentRef c = test::commandLeaf(*app->relief, 10, 10, 40, 30);
  for (std::size_t i = 0; i < c->field->data.size(); ++i)
    c->field->data[i] = static_cast<float>((i * 37) % 11);
  const std::vector<float> original = c->field->data;
  app->componentSelection.ids = {c->id};
  app->componentSelection.primary = c->id;
  app->dock.activeFeature = fkSmoothComponents;
  app->toolForms.smoothStrength = 80;
  updateSmoothPreview(*app);
  ASSERT_NE(c->field->data, original);
  frame();
  EXPECT_NE(c->field->data, original) << "the open tool keeps its preview";
  app->dock.activeFeature = fkNone;
  frame();
  EXPECT_EQ(c->field->data, original);
  EXPECT_TRUE(app->componentDialogs.smooth.ids.empty());
}

// With the Tabs form open and a tab picked, Delete is the form's in either view: the selected
// vectors and components stay.
TEST_F(FrameTest, DeleteUnderTheTabsFormLeavesTheSelection) {
  app->showWelcome = false;
  syncRelief(*app);
  ComponentRef part = newComponent(*app->relief, "Part", "shape");
  part->field = newHeightGrid(20, 20, {app->relief->ox, app->relief->oy}, app->relief->cell, 1);
  part->part = 1;
  addComponent(*app->relief, part, true);
  selectComponent(*app, part->id, false);
  DocObjectPtr path =
      addPathObject(*app->doc, pathFromPoints(std::vector<Vec2>{{0, 0}, {5, 5}}, false), "Line");
  path->selected = true;
  ModelTab tab;
  tab.part = 1;
  tab.sheet = app->doc->activeSheet;
  tab.width = 8;
  app->doc->modelTabs = {tab};
  app->dock.activeFeature = fkModelTabs;
  for (const std::int64_t view : {0, 1}) {
    app->view.activeView = view;
    app->componentSelection.selectedModelTab = 0;
    frame();
    feedInputEvent(*app->ui, test::key(ieKeyDown, keyDelete, 0));
    frame();
    feedInputEvent(*app->ui, test::key(ieKeyUp, keyDelete, 0));
    frame();
    EXPECT_TRUE(objectById(*app->doc, path->id)) << view;
    EXPECT_TRUE(findComponent(*app->relief, part->id)) << view;
  }
}

// The frame remembers the document's change counters: a new selection changes only the
// selection's, an edit the objects', another document both.
TEST_F(FrameTest, TheFrameRemembersTheDocumentsChangeCounters) {
  app->showWelcome = false;
  const DocObjectPtr object = addPathObject(
      *app->doc, pathFromPoints(std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}}, true), "");
  frame();
  const ViewFrameValues& seen = app->frameValues;
  const std::int64_t objects = seen.objectsCounter, selection = seen.selectionCounter;
  EXPECT_EQ(objects, objectsCounter(*app->doc));
  EXPECT_EQ(selection, selectionCounter(*app->doc));

  object->selected = true;
  frame();
  EXPECT_EQ(seen.objectsCounter, objects);
  EXPECT_NE(seen.selectionCounter, selection);
  const std::int64_t selected = seen.selectionCounter;

  pushUndo(*app->doc, "Move");
  transformObject(*object, translateAffine({5, 0}));
  app->doc->changed = true;
  frame();
  EXPECT_NE(seen.objectsCounter, objects);
  EXPECT_EQ(seen.selectionCounter, selected);
  const std::int64_t moved = seen.objectsCounter;
  // Views zoomed, the camera turned: neither counter moves.
  zoomExtents2D(*app);
  zoomExtents3D(*app);
  app->view.activeView = 1;
  frame();
  EXPECT_EQ(seen.objectsCounter, moved);
  EXPECT_EQ(seen.selectionCounter, selected);

  app->doc = newDocument();
  frame();
  EXPECT_NE(seen.objectsCounter, moved);
  EXPECT_NE(seen.selectionCounter, selected);
  EXPECT_EQ(seen.objectsCounter, objectsCounter(*app->doc));
}

// The Preview Toolpaths form on real frames: entering loads the simulation once, a new
// selection keeps it where it stands, an edit of the design ends it and leaves the form, and
// leaving the form stops playback once.
TEST_F(FrameTest, ThePreviewFollowsEditsAndSelectionsAndLoadsOnceOnEntering) {
  app->showWelcome = false;
  const DocObjectPtr object = addPathObject(
      *app->doc, pathFromPoints(std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}}, true), "");
  ToolpathPtr cut = newToolpath("Cut", "Profile", newTool("End mill", tkEndMill, 6));
  cut->moves = {
      {mkRapid, 20, 40, 5}, {mkFeed, 20, 40, -3}, {mkFeed, 80, 40, -3}, {mkRapid, 80, 40, 5}};
  app->doc->toolpaths.push_back(cut);
  frame();
  SimulationState& sim = app->simulation;
  EXPECT_FALSE(sim.stock);

  app->dock.activeFeature = fkPreview;
  frame();
  ASSERT_TRUE(sim.stock);
  EXPECT_TRUE(sim.loaded && sim.shown);
  EXPECT_EQ(sim.ids, std::vector<std::int64_t>{cut->id});
  EXPECT_EQ(app->view.activeView, 1);
  const std::shared_ptr<StockSimObject> loaded = sim.stock;
  const std::int64_t generation = loaded->generation;
  frame();
  EXPECT_EQ(loaded->generation, generation) << "loaded again while the form stayed";

  // A new selection: the same queue, the form still open.
  object->selected = true;
  frame();
  EXPECT_EQ(app->dock.activeFeature, fkPreview);
  EXPECT_EQ(sim.stock, loaded);
  EXPECT_EQ(loaded->generation, generation);
  EXPECT_TRUE(sim.loaded && sim.shown);

  // A toolpath's colour is no edit of the design either.
  setToolpathColour(*app, *cut, {1, 0, 0}, true);
  frame();
  EXPECT_EQ(app->dock.activeFeature, fkPreview);
  EXPECT_EQ(sim.stock, loaded);

  // An edit of the design ends the preview: the form left, its GPU state released.
  pushUndo(*app->doc, "Move");
  transformObject(*object, translateAffine({5, 0}));
  app->doc->changed = true;
  frame();
  EXPECT_NE(app->dock.activeFeature, fkPreview);
  EXPECT_FALSE(sim.stock);
  EXPECT_FALSE(sim.loaded || sim.shown || sim.playing);
  EXPECT_TRUE(sim.ids.empty());

  // Entering again loads anew; closing the form stops playback, once: what is set afterwards
  // while another tool is active stays.
  app->dock.activeFeature = fkPreview;
  frame();
  ASSERT_TRUE(sim.stock);
  EXPECT_TRUE(sim.loaded && sim.shown);
  endTool(*app);
  frame();
  EXPECT_FALSE(sim.shown || sim.playing);
  EXPECT_TRUE(sim.loaded) << "what was loaded waits for the next visit";
  sim.shown = true;
  frame();
  EXPECT_TRUE(sim.shown);
}

// A Preview opened in the frame that changed the design, as a calculation that stores its
// toolpath opens it, stays open and loads the design as it is now.
TEST_F(FrameTest, APreviewOpenedWithAnEditLoadsTheEditedDesign) {
  app->showWelcome = false;
  frame();
  ToolpathPtr cut = newToolpath("Cut", "Profile", newTool("End mill", tkEndMill, 6));
  cut->moves = {
      {mkRapid, 20, 40, 5}, {mkFeed, 20, 40, -3}, {mkFeed, 80, 40, -3}, {mkRapid, 80, 40, 5}};
  pushUndo(*app->doc, "Calculate");
  app->doc->toolpaths.push_back(cut);
  addPathObject(*app->doc, pathFromPoints(std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}}, true), "");
  app->doc->changed = true;
  app->dock.activeFeature = fkPreview;
  frame();
  EXPECT_EQ(app->dock.activeFeature, fkPreview);
  ASSERT_TRUE(app->simulation.stock);
  EXPECT_TRUE(app->simulation.loaded && app->simulation.shown);
  EXPECT_EQ(app->simulation.ids, std::vector<std::int64_t>{cut->id});
}

// A click beside the block in the 3D view during the preview takes the selection away, and
// Ctrl+A selects again; both leave the preview as it stands.
TEST_F(FrameTest, SelectingInThe3DViewDuringThePreviewKeepsIt) {
  app->showWelcome = false;
  const DocObjectPtr object = addPathObject(
      *app->doc, pathFromPoints(std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}}, true), "");
  object->selected = true;
  ToolpathPtr cut = newToolpath("Cut", "Profile", newTool("End mill", tkEndMill, 6));
  cut->moves = {
      {mkRapid, 20, 40, 5}, {mkFeed, 20, 40, -3}, {mkFeed, 80, 40, -3}, {mkRapid, 80, 40, 5}};
  app->doc->toolpaths.push_back(cut);
  frame();
  app->dock.activeFeature = fkPreview;
  frame();
  frame();
  ASSERT_EQ(app->view.activeView, 1);
  const std::shared_ptr<StockSimObject> loaded = app->simulation.stock;
  ASSERT_TRUE(loaded);
  const UiRect view = app->view3D.view3DRect;
  ASSERT_GT(view.w, 100);
  const double x = view.x + 12, y = view.y + view.h - 12;  // sky, clear of the block
  feedInputEvent(*app->ui, test::move(x, y));
  frame();
  feedInputEvent(*app->ui, test::button(ieMouseDown, x, y));
  frame();
  feedInputEvent(*app->ui, test::button(ieMouseUp, x, y));
  frame();
  frame();
  EXPECT_FALSE(object->selected);
  EXPECT_EQ(app->dock.activeFeature, fkPreview);
  EXPECT_EQ(app->simulation.stock, loaded);
  EXPECT_TRUE(app->simulation.loaded && app->simulation.shown);

  // Ctrl+A there selects, and keeps the preview too.
  feedInputEvent(*app->ui, test::key(ieKeyDown, keyA, keyModCtrl));
  frame();
  feedInputEvent(*app->ui, test::key(ieKeyUp, keyA, keyModCtrl));
  frame();
  EXPECT_TRUE(object->selected);
  EXPECT_EQ(app->dock.activeFeature, fkPreview);
  EXPECT_EQ(app->simulation.stock, loaded);
}

}  // namespace
}  // namespace torlen
