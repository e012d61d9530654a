// Oracle: the project as a save writes it (the document's JSON with both reliefs), compared byte
// for byte before and after each command of the undo table; and a small Python model of the two
// serial-ordered histories run on a seeded random sequence of edits, undos and redos.
#include <gtest/gtest.h>

#include <random>

#include "base/constants.h"
#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/end_tool.h"
#include "commands/files/files.h"
#include "commands/job/job.h"
#include "commands/objects.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/sheets.h"
#include "document/undo.h"
#include "geometry/core/affine.h"
#include "relief/render/render.h"
#include "support/undo_table.h"

namespace torlen {
namespace {

using test::UndoRow;

void selectObjectIds(AppState& app, std::vector<std::int64_t> ids) { selectByIds(*app.doc, ids); }

// The last id becomes the primary one, and 0 stands for no primary when the list is empty.
void pickComponentIds(AppState& app, std::vector<std::int64_t> ids) {
  app.componentSelection.ids = ids;
  app.componentSelection.primary = ids.empty() ? 0 : ids.back();
}

// Ids of the fixture's parts are found again on each fresh project: they are the same in each.
test::UndoFixtureIds undoTableIds() {
  test::UndoFixtureIds ids;
  test::undoTableApp(ids);
  return ids;
}

TEST(UndoTable, EditingCommandsGoBackByteForByte) {
  const test::UndoFixtureIds ids = undoTableIds();
  // A row holds its name, an optional preparation, the command, and a last flag that is set where
  // the command has nothing to do or refuses the move. The preparation is kept apart from the
  // command because its changes belong to the state the undo has to come back to.
  const std::vector<UndoRow> rows = {
      {"delete a part with its twin and tabs",
       [&](AppState& app) { pickComponentIds(app, {ids.part}); },
       [](AppState& app) {
         // Asked before the deletion, since afterwards the selection no longer tells whether there
         // was something to delete.
         const bool any = !selectedComponentIds(app).empty();
         deleteSelectedComponents(app, false);
         return any;
       }},
      {"delete a group with its members",
       [&](AppState& app) { pickComponentIds(app, {ids.componentGroup}); },
       [](AppState& app) {
         deleteSelectedComponents(app, false);
         return true;
       }},
      {"delete with no component selected", nullptr,
       [](AppState& app) {
         const bool any = !selectedComponentIds(app).empty();
         deleteSelectedComponents(app, false);
         return any;
       },
       true},
      {"mirror a part, its twin and its tabs",
       [&](AppState& app) { pickComponentIds(app, {ids.part}); },
       [&](AppState& app) {
         // The document step has to be pushed directly before the model step: the model step is
         // marked as joined, and a joined step goes back together with the document step only when
         // its serial is the next one after it.
         pushUndo(*app.doc, "Mirror component");
         pushModelUndo(app, "Mirror component", false, true, true);
         mirrorComponentX(*findComponent(*app.relief, ids.part));
         // The part itself is mirrored above; its twin component and the document objects that
         // belong to it are separate and need their own calls to follow.
         applyToTwinComponents(app, {ids.part}, "mirrorx", 0, 1, 1);
         applyToTwinObjects(app, {ids.part}, "mirrorx", 0, 1, 1, {24, 13}, {0, 0});
         return true;
       }},
      {"nudge vectors and components together",
       [&](AppState& app) {
         // With objects and components both selected, one nudge changes the document and the
         // model, and one undo has to bring back both.
         selectObjectIds(app, {ids.path, ids.group});
         pickComponentIds(app, {ids.masked, ids.part});
       },
       [](AppState& app) {
         return nudgeSelection(app, {0.3, -0.25});
       }},
      {"nudge less than half a cell", [&](AppState& app) { pickComponentIds(app, {ids.masked}); },
       [](AppState& app) {
         // On a 0.1 mm grid these are 0.4 and 0.49 of a cell, both under one half, so the move
         // rounds to no cells in either direction.
         return nudgeSelection(app, {0.04, -0.049});
       },
       true},
      {"nudge too far for the model", [&](AppState& app) { pickComponentIds(app, {ids.masked}); },
       [](AppState& app) {
         // Divided by the cell size this is about 1e301 cells, far outside any integer type, so it
         // has to be refused before it is converted to a cell count.
         return nudgeSelection(app, {1e300, 0});
       },
       true},
      {"nudge vectors only",
       [&](AppState& app) {
         selectObjectIds(app, {ids.text, ids.bitmap, ids.avoid});
       },
       [](AppState& app) {
         return transformSelectedObjects(app, translateAffine({1, 0}), "Nudge", true);
       }},
      {"move components with model tabs", [](AppState&) {},
       [&](AppState& app) {
         // 1.26 mm is 12.6 cells of 0.1 mm, so this move does not fall on the grid by itself,
         // unlike the 0.5 mm in y, which is 5 cells.
         return moveComponents(app, {ids.part, ids.member}, {1.26, 0.5}, "Move component");
       }},
      {"move components without tabs", [](AppState&) {},
       [&](AppState& app) {
         return moveComponents(app, {ids.masked}, {-2, 0.05}, "Move component");
       }},
      {"move a part from the bottom side",
       [](AppState& app) {
         // The top relief must go into its slot before app.relief is pointed at the bottom one; in
         // the other order the slot would receive the bottom relief.
         app.doc->activeSide = 1;
         app.sideReliefs[0] = app.relief;
         app.relief = app.sideReliefs[1];
       },
       [&](AppState& app) {
         return moveComponents(app, {ids.bottomTwin}, {0.5, 0.3}, "Move component");
       }},
      {"a text edit ended by the tool",
       [&](AppState& app) {
         beginTextEdit(app, *objectById(*app.doc, ids.text));
         syncTextTool(app);
       },
       [&](AppState& app) {
         // The form's text changes twice inside one edit, with a sync after each change as the
         // running tool would do, so the row covers an edit made of several steps.
         app.drawingForms.text = "Oak leaf";
         syncTextTool(app);
         app.drawingForms.text = "Oak leaves";
         syncTextTool(app);
         endTool(app);
         syncTextTool(app);
         // Both halves are needed: the document must hold the last text typed, and an edit id of 0
         // shows that ending the tool also closed the edit.
         return objectById(*app.doc, ids.text)->text.text == "Oak leaves" &&
                app.textEditing.textEditId == 0;
       }},
      {"move by a distance that is not a number", [](AppState&) {},
       [&](AppState& app) {
         // A comparison with NaN is false, so a check that only asks whether the distance is above
         // a limit would let it pass.
         return moveComponents(app, {ids.masked}, {kNaN, 0}, "Move");
       },
       true},
  };
  for (const UndoRow& row : rows) test::checkUndoRow(row);
}

// A model result as the worker gives it: a 4 x 3 mm block at (10, 15) on a 0.1 mm grid, 6 mm
// high, of which the lowest 2 mm lie under the slice plane.
ModelImportResult blockImport(const Relief& relief) {
  // The cell position and the position in millimetres describe the same place and must agree: 10
  // mm / 0.1 is column 100 and 15 mm / 0.1 is row 150. The raster's 40 x 30 cells are likewise the
  // 4 x 3 mm block, and their product is the 1200 used for values and mask.
  ModelImportResult result;
  for (MeshRaster* raster : {&result.topRaster, &result.bottomRaster}) {
    raster->w = 40;
    raster->h = 30;
    raster->cellX = 100;
    raster->cellY = 150;
    raster->originX = relief.ox + 10;
    raster->originY = relief.oy + 15;
    raster->values.assign(1200, 0);
    // Heights run through 1, 1.25 and so on up to 2.5 and then repeat. As 40 is no multiple of 7,
    // each row starts 5 steps further on than the one before, so a raster shifted by a row or a
    // column does not look the same.
    for (std::size_t i = 0; i < raster->values.size(); ++i)
      raster->values[i] = 1 + 0.25f * static_cast<float>(i % 7);
    raster->mask.assign(1200, 255);
  }
  result.hasLowerPart = true;
  result.fitWidth = 4;
  result.x = 10;
  result.y = 15;
  result.placement.scaledWidth = 4;
  result.placement.scaledLength = 3;
  result.placement.modelHeight = 6;
  result.placement.lowerHeight = 2;
  result.placement.triangles = 12;
  return result;
}

// The panel's preview of the block, made permanent.
bool commitBlockFromPanel(AppState& app) {
  // The steps follow the panel's order: path and active feature first, then the key built from
  // them, then the placement, then the preview, and last the commit that makes the preview
  // permanent. Building the key before the path is set would describe another import.
  ModelImportSettings& s = app.files.modelImport;
  s.path = "/models/Block.stl";
  app.dock.activeFeature = fkImportMesh;
  ModelImportResult result = blockImport(*app.relief);
  result.fromPanel = true;
  result.placement.key = buildModelKey(app, s.path);
  takeImportPlacement(app, result.placement);
  rebuildImportedModel(app, result);
  return commitModelImport(app);
}

void activateBottomSide(AppState& app) {
  // Saves the top relief in its slot before the bottom one becomes current, so both sides stay
  // reachable.
  app.doc->activeSide = 1;
  app.sideReliefs[0] = app.relief;
  app.relief = app.sideReliefs[1];
}

bool moveZeroPlane(AppState& app, double by) {
  const double plane = currentPlaneHeight(app);
  // Returns before anything is pushed, so a side without a finite plane height gets no undo step
  // that would change nothing.
  if (!std::isfinite(plane)) return false;
  // The step has to be recorded while the old plane still stands. The last argument follows the
  // job, so a double-sided job records more than a single-sided one.
  pushModelUndo(app, "Zero plane", false, false, app.doc->job.doubleSided);
  setModelingPlane(app, plane + by, true);
  return true;
}

TEST(UndoTable, ImportsTabsAndPlanesGoBackByteForByte) {
  const test::UndoFixtureIds ids = undoTableIds();
  const std::vector<UndoRow> rows = {
      {"a plain import sliced onto both sides", nullptr,
       [](AppState& app) {
         // The relief is synced first, because the block's origin is computed from the relief's
         // own corner.
         syncRelief(app);
         const ModelImportResult result = blockImport(*app.relief);
         const ImportedComponents made = buildImportedComponents(app, result, "Block.stl");
         addImportedModel(app, made.top, made.other, "Block.stl", 12);
         // The block reaches below the slice plane, so a component is expected for each side; a
         // row with only one of them does not count as done.
         return made.top && made.other;
       }},
      {"a commit from the import panel", nullptr, commitBlockFromPanel},
      {"a commit from the import panel on a sheet with a free plane",
       [](AppState& app) { app.doc->activeSheet = 1; }, commitBlockFromPanel},
      {"place tabs twice on one part",
       [&](AppState& app) {
         // The preparation already places 2 tabs, so undoing the command's 3 must bring back those
         // 2 and not a part without tabs.
         pickComponentIds(app, {ids.part});
         placeModelTabs(app, 2);
       },
       [](AppState& app) { return placeModelTabs(app, 3); }},
      {"place tabs on one part of two selected",
       [&](AppState& app) {
         // The selection mixes a component that is no part yet with one that is, and the command
         // has to cope with both in one step.
         pickComponentIds(app, {ids.masked, ids.part});
       },
       [](AppState& app) { return placeModelTabs(app, 2); }},
      {"place tabs on a component that is no part yet",
       [&](AppState& app) { pickComponentIds(app, {ids.masked}); },
       [](AppState& app) { return placeModelTabs(app, 2); }},
      {"move the plane of the top side", nullptr,
       [](AppState& app) { return moveZeroPlane(app, -0.5); }},
      {"move the plane of the bottom side", activateBottomSide,
       [](AppState& app) { return moveZeroPlane(app, 0.75); }},
  };
  for (const UndoRow& row : rows) test::checkUndoRow(row);
}

TEST(UndoTable, MoveTooLargeSaysSoInTheStatusLine) {
  test::UndoFixtureIds ids;
  AppStateRef app = test::undoTableApp(ids);
  // 3e11 mm are 3e12 cells of 0.1 mm. A 64-bit integer could still hold that, so this checks the
  // limit of the model itself, not the range of the number type.
  EXPECT_FALSE(moveComponents(*app, {ids.masked}, {3e11, 0}, "Move component"));
  EXPECT_EQ(app->statusMessage, "Move failed: the move is too large for the 3D model");
}

// A job with one named path, one component and one toolpath from the path.
struct HistoryScene {
  AppStateRef app = test::commandApp(100, 50, rsLow);
  DocObjectPtr path;
  ComponentRef component;
  ToolpathPtr toolpath;
  HistoryScene() {
    path = test::undoTablePath({{1, 1}, {5, 1}, {5, 5}}, true);
    // The name "0" and the component's column 10 below are the starting values of the Python
    // model, which begins with docv '0' and modv 10.
    path->name = "0";
    addObject(*app->doc, path);
    // Must come before the component is built, as the leaf is made from the relief that app.relief
    // points to.
    syncRelief(*app);
    component = test::undoTableLeaf(*app->relief, 10, 10, 8, 8, 1);
    addComponent(*app->relief, component, true);
    toolpath = newToolpath("Profile 1", "profile", nullptr);
    toolpath->sourceIds = {path->id};
    // One move above the stock at z 5 and one in it at z -2, so that a change of the stock's top
    // can be read from the moves.
    toolpath->moves = {{mkRapid, 0, 0, 5}, {mkFeed, 1, 1, -2}};
    app->doc->toolpaths.push_back(toolpath);
  }
  // The document's and the model's value: the path's name and the component's column.
  void editDocument(std::int64_t k) {
    pushUndo(*app->doc, "Rename");
    // Found by id each time and not through the path pointer, so the scene does not rely on an
    // undo keeping the same object in the document.
    objectById(*app->doc, path->id)->name = std::to_string(k);
  }
  // Pass joined as true only right after editDocument, since the two steps are treated as one only
  // when their serials follow each other.
  void editModel(std::int64_t k, bool joined) {
    pushModelUndo(*app, "Move component", false, joined, false);
    const ComponentRef c = findComponent(*app->relief, component->id);
    // The shift is relative: to reach column 20 from column 10 it is 20 - 10 = 10 cells.
    shiftComponent(*c, k - c->cellX, 0);
  }
  std::string documentValue() const { return objectById(*app->doc, path->id)->name; }
  std::int64_t modelValue() const { return findComponent(*app->relief, component->id)->cellX; }
};

TEST(UndoCommand, TakesBackTheNewestChangeOfEitherHistory) {
  HistoryScene s;
  AppState& app = *s.app;
  s.editDocument(1);       // A
  s.editModel(20, false);  // B
  s.editDocument(3);       // C
  // The newest serial wins whichever history holds it: first C from the document (3 back to 1),
  // then B from the model (20 back to 10), then A (1 back to 0). The redos below go the other way,
  // lowest serial first.
  undoCommand(app);
  EXPECT_EQ(s.documentValue(), "1");
  EXPECT_EQ(s.modelValue(), 20);
  undoCommand(app);
  EXPECT_EQ(s.documentValue(), "1");
  EXPECT_EQ(s.modelValue(), 10);
  undoCommand(app);
  EXPECT_EQ(s.documentValue(), "0");
  EXPECT_FALSE(canUndoCommand(app));
  redoCommand(app);
  EXPECT_EQ(s.documentValue(), "1");
  EXPECT_EQ(s.modelValue(), 10);
  redoCommand(app);
  EXPECT_EQ(s.modelValue(), 20);
  EXPECT_EQ(s.documentValue(), "1");
  redoCommand(app);
  EXPECT_EQ(s.documentValue(), "3");
  EXPECT_FALSE(canRedoCommand(app));

  // An undo followed by a new edit leaves nothing to redo, in either history.
  undoCommand(app);
  undoCommand(app);
  // The two undos took back C and B, leaving A. This edit touches only the document, yet its
  // serial is higher than the stamp of the undone model step, so B may not be redone either and
  // the column stays at 10.
  s.editDocument(7);
  EXPECT_FALSE(canRedoCommand(app));
  redoCommand(app);
  EXPECT_EQ(s.documentValue(), "7");
  EXPECT_EQ(s.modelValue(), 10);
  EXPECT_FALSE(canRedoCommand(app));
}

TEST(UndoCommand, ReplaysStartPointShiftsBackAndForth) {
  HistoryScene s;
  AppState& app = *s.app;
  // One tab at half way round the path, stored under the path's id so that the shifts below apply
  // to it.
  s.toolpath->params.set(nlohmann::ordered_json::parse(
      R"({"tabs":{"positions":[{"id":)" + std::to_string(s.path->id) + R"(,"t":0.5}]}})"));
  // The start-point command: its step, the shift it made and the positions it re-based.
  pushUndo(*app.doc, "Set start point");
  // The shift is filed under the serial of the step just pushed, which is how undo and redo find
  // it; pushing the step later would tie it to the wrong one.
  app.reliefUndo.vectorShifts.push_back({lastUndoSerial(*app.doc), s.path->id, 0.25});
  // A shift that is not a number, filed under the same step, must be passed over: applied, it
  // would spoil the position that the real shift gives.
  app.reliefUndo.vectorShifts.push_back({lastUndoSerial(*app.doc), s.path->id, kNaN});
  // The forward shift takes 0.25 from the position, 0.5 to 0.25. Undo has to add it again for 0.5,
  // and redo to take it off once more.
  shiftVectorPositions(app, s.path->id, 0.25);
  const auto t = [&] {
    return s.toolpath->params.get()["tabs"]["positions"][0]["t"].get<double>();
  };
  EXPECT_DOUBLE_EQ(t(), 0.25);
  undoCommand(app);
  EXPECT_DOUBLE_EQ(t(), 0.5);
  redoCommand(app);
  EXPECT_DOUBLE_EQ(t(), 0.25);
}

TEST(UndoCommand, ToolpathsFollowTheirSheetsStockTop) {
  for (const ZZero zZero : {zzMachineBed, zzMaterialSurface}) {
    SCOPED_TRACE(int(zZero));
    HistoryScene s;
    AppState& app = *s.app;
    JobSetup job = app.doc->job;
    job.zZero = zZero;
    // Set before the undo step is pushed, so the undo takes back the thickness alone and the
    // chosen Z zero stays.
    setJobSetup(*app.doc, job);
    pushUndo(*app.doc, "Job setup");
    setStockThickness(*app.doc, 10);
    // Undoing the change to 10 mm raises the stock's top by 8 mm. Measured from the machine bed,
    // the heights rise with it: -2 becomes 6, 5 becomes 13 and 20 becomes 28. Measured from the
    // material's surface the top is zero itself, so nothing moves.
    const double moved = zZero == zzMachineBed ? 8 : 0;
    undoCommand(app);
    EXPECT_NEAR(s.toolpath->moves[1].z, -2 + moved, 1e-9);
    EXPECT_NEAR(s.toolpath->safeZ, 5 + moved, 1e-9);
    EXPECT_NEAR(s.toolpath->homeZ, 20 + moved, 1e-9);
    redoCommand(app);
    EXPECT_NEAR(s.toolpath->moves[1].z, -2, 1e-9);
    EXPECT_NEAR(s.toolpath->safeZ, 5, 1e-9);
    EXPECT_TRUE(app.command.simulationStale);
  }
}

// Two stacks per history share one counter. Undo picks the stack with the higher serial and stamps
// the step it moves to the redo side; redo picks the lower serial. Only edits raise highest, so
// after an edit with serial 5, an undo stamped 6 can be redone, but once a new edit takes 7 the
// stamp is older and the redo stack is cleared. A joined model step travels with the document step
// numbered one below it. The document keeps 100 steps and the model 12.
constexpr const char* kHistoryOracle = R"(
import sys, json
d = json.load(open(sys.argv[1]))
counter, highest = d['counter'], d['highest']
INF = float('inf')
du, dr, mu, mr = [], [], [], []
docv, modv, out = '0', 10, []
def take():
    global counter
    counter += 1
    return counter
def doc_undo():
    global docv
    step = du.pop()
    dr.append({'serial': step['serial'], 'stamp': take(), 'value': docv})
    docv = step['before']
def doc_redo():
    global docv
    step = dr.pop()
    du.append({'serial': step['serial'], 'before': docv})
    docv = step['value']
def model_redo():
    global modv
    step = mr.pop()
    mu.append({'serial': step['serial'], 'joined': step['joined'], 'before': modv})
    modv = step['value']
for k, op in enumerate(d['ops']):
    if op in ('doc', 'joined'):
        s = take(); highest = max(highest, s)
        du.append({'serial': s, 'before': docv}); del du[:-100]; dr.clear(); docv = str(k + 1)
    if op in ('model', 'joined'):
        s = take(); highest = max(highest, s)
        joined = op == 'joined' and bool(du) and s == du[-1]['serial'] + 1
        mu.append({'serial': s, 'joined': joined, 'before': modv}); del mu[:-12]; mr.clear()
        modv = 20 + k
    if op == 'undo':
        dl = du[-1]['serial'] if du else -1
        ml = mu[-1]['serial'] if mu else -1
        if dl < ml:
            step = mu.pop()
            mr.append({'serial': step['serial'], 'validity': take(), 'joined': step['joined'],
                       'value': modv})
            modv = step['before']
            if step['joined'] and step['serial'] == (du[-1]['serial'] if du else -1) + 1:
                doc_undo()
        elif du:
            doc_undo()
    if op == 'redo':
        if mr and mr[-1]['validity'] < highest: mr.clear()
        if dr and dr[-1]['stamp'] < highest: dr.clear()
        r = dr[-1]['serial'] if dr else INF
        if mr and mr[-1]['serial'] < r:
            model_redo()
        elif dr:
            doc_redo()
            if mr and mr[-1]['joined'] and mr[-1]['serial'] == r + 1:
                model_redo()
    out.append([docv, modv])
print(json.dumps(out))
)";

TEST(UndoCommand, FollowsTheModelOfTwoSerialOrderedHistories) {
  HistoryScene s;
  AppState& app = *s.app;
  std::mt19937 random(85);
  // Undo and redo stand in the list twice, so four draws in seven walk the histories and three add
  // to them, which also produces calls on empty stacks.
  const char* kinds[] = {"doc", "model", "joined", "undo", "undo", "redo", "redo"};
  std::vector<std::string> ops;
  for (int i = 0; i < 200; ++i) ops.emplace_back(kinds[random() % 7]);
  nlohmann::json input;
  // Read after the scene is built and before the first edit, so the Python model hands out serials
  // from the same point as the program.
  input["counter"] = nextUndoSerial();
  input["highest"] = maxUndoSerial();
  input["ops"] = ops;
  const nlohmann::json expected = test::runCommandOracle(kHistoryOracle, input);
  for (std::size_t k = 0; k < ops.size(); ++k) {
    const std::int64_t value = static_cast<std::int64_t>(k) + 1;
    if (ops[k] == "doc" || ops[k] == "joined") s.editDocument(value);
    // 19 + value equals 20 + k, the column the Python model sets. In a joined operation the
    // document edit on the line above must run first, so that the two serials follow each other.
    if (ops[k] == "model" || ops[k] == "joined") s.editModel(19 + value, ops[k] == "joined");
    if (ops[k] == "undo") undoCommand(app);
    if (ops[k] == "redo") redoCommand(app);
    // ASSERT stops at the first difference, since each later value builds on this state and would
    // only repeat the failure.
    ASSERT_EQ(s.documentValue(), expected[k][0].get<std::string>()) << k << " " << ops[k];
    ASSERT_EQ(s.modelValue(), expected[k][1].get<std::int64_t>()) << k << " " << ops[k];
  }
}

TEST(UndoCommand, UndoingEverythingGivesBackTheStartAndRedoingTheEnd) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  const nlohmann::ordered_json start = test::undoTableJson(app);
  app.componentSelection = {{ids.masked}, ids.masked};
  selectByIds(*app.doc, std::vector<std::int64_t>{ids.path});
  // A path and a component are both selected, so this one command records a step in each history.
  nudgeSelection(app, {0.5, 0});
  moveComponents(app, {ids.part}, {0, 1}, "Move component");
  transformSelectedObjects(app, translateAffine({0, 2}), "Nudge", true);
  moveComponents(app, {ids.masked}, {-1, 0}, "Move component");
  app.componentSelection = {{ids.componentGroup}, ids.componentGroup};
  deleteSelectedComponents(app, false);
  const nlohmann::ordered_json end = test::undoTableJson(app);
  int undos = 0;
  while (canUndoCommand(app)) {
    undoCommand(app);
    // Ends the loop if an undo fails to use up its step, which would otherwise keep it running for
    // ever.
    ASSERT_LT(++undos, 10);
  }
  // Five commands and five undos: the nudge changed both histories but counts once, because its
  // two steps are joined.
  EXPECT_EQ(undos, 5);
  EXPECT_EQ(test::undoTableDiff(test::undoTableText(test::undoTableJson(app), end),
                                test::undoTableText(start, start)),
            "");
  while (canRedoCommand(app)) redoCommand(app);
  // With every step redone, the project has to match the state saved after the deletion, not
  // merely have an empty redo list.
  EXPECT_EQ(test::undoTableDiff(test::undoTableText(test::undoTableJson(app), end),
                                test::undoTableText(end, end)),
            "");
}

}  // namespace
}  // namespace torlen
