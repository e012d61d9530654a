/*
 * Imports a small STL box and checks what ends up in the project: components on one or both side
 * reliefs, their gaps and part numbers, the status text and the undo steps. Two routes are driven.
 * The direct one posts a job with importModelFile and polls until the pending flag falls. The
 * panel route sets the active feature and then calls takeModelImports as a frame would, which
 * notices changed settings, drags, selections and closing. The worker runs alongside the test, so
 * its results have to be waited for before the outcome is asserted.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "commands/calc/calc.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/files/files.h"
#include "commands/files/project_files_fixtures.h"
#include "commands/workers_phase.h"
#include "document/stock.h"
#include "document/torlenfile.h"
#include "geometry/core/affine.h"
#include "relief/compose.h"
#include "relief/edit/edit.h"
#include "relief/relief_json.h"

namespace torlen {
namespace {

// A closed box of the size with its lower corner at the origin, written by python3-stl.
void writeBoxStl(const std::string& path, double w, double l, double h) {
  // The eight corners are listed once and the twelve triangles index into them, so neighbouring
  // facets get exactly equal coordinates and admesh can join them. The sizes arrive as JSON in the
  // file named by the first argument.
  const std::string script = R"(import sys, json, numpy
from stl import mesh
a = json.load(open(sys.argv[1]))
w, l, h = a["w"], a["l"], a["h"]
v = numpy.array([[0,0,0],[w,0,0],[w,l,0],[0,l,0],[0,0,h],[w,0,h],[w,l,h],[0,l,h]], dtype=float)
f = [[0,3,1],[1,3,2],[4,5,7],[5,6,7],[0,1,4],[1,5,4],[1,2,5],[2,6,5],[2,3,6],[3,7,6],[3,0,7],[0,4,7]]
m = mesh.Mesh(numpy.zeros(len(f), dtype=mesh.Mesh.dtype))
for i, t in enumerate(f):
    for j in range(3):
        m.vectors[i][j] = v[t[j]]
m.save(a["path"])
print(json.dumps({"triangles": len(f)}))
)";
  const nlohmann::json out =
      test::runCommandOracle(script.c_str(), {{"w", w}, {"l", l}, {"h", h}, {"path", path}});
  ASSERT_EQ(out["triangles"], 12);
  const std::string check = test::runOrFail("admesh " + test::shellQuote(path));
  // A closed box: every facet connected, of the volume asked for.
  ASSERT_NE(check.find("All facets connected"), std::string::npos) << check;
  // This is a text match: std::to_string prints six decimals, so a box of 40 x 30 x 20 has to
  // appear as 24000.000000.
  ASSERT_NE(check.find("Volume   :  " + std::to_string(w * l * h)), std::string::npos) << check;
}

// The fit width equals the 40 mm width of the box the tests write, so the model keeps a scale of 1
// and expected sizes can be read straight from the box. The slice is a percentage of the model's
// height.
AppStateRef importApp(bool twoSided) {
  AppStateRef app = test::commandApp(300, 200, rsStandard, 30);
  JobSetup job = app->doc->job;
  job.doubleSided = twoSided;
  setJobSetup(*app->doc, job);
  ModelImportSettings& s = app->files.modelImport;
  s.fitWidth = 40;
  s.slice = 40;
  return app;
}

// importModelFile only posts the job; the pending flag falls once pollWorkers has taken in the
// worker's answer. The deadline turns a stuck worker into a failed assertion instead of an endless
// loop.
void importAndWait(AppState& app, const std::string& path) {
  ASSERT_TRUE(importModelFile(app, path, {150, 100}, true));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (app.calcQueue.modelImportPending && std::chrono::steady_clock::now() < until) {
    pollWorkers(app, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(app.calcQueue.modelImportPending);
}

// The cell bounds count from the component's own cell position, and x1 and y1 are the last cells
// inside, so the far edges need the + 1. Cells 0 to 39 of 1 mm make a width of 40, not 39.
Rect footprint(const Relief& relief, const Component& c) {
  const CellBounds b = componentCellBounds(c);
  return {relief.ox + static_cast<double>(c.cellX + b.x0) * relief.cell,
          relief.oy + static_cast<double>(c.cellY + b.y0) * relief.cell,
          relief.ox + static_cast<double>(c.cellX + b.x1 + 1) * relief.cell,
          relief.oy + static_cast<double>(c.cellY + b.y1 + 1) * relief.cell};
}

TEST(ModelImportAdd, ASlicedBoxBecomesTwinsOnATwoSidedJob) {
  test::TempDir dir;
  const std::string path = (dir / "Bracket.stl").string();
  writeBoxStl(path, 40, 30, 20);
  AppStateRef app = importApp(true);
  // Read before the import: both twins must carry this number, and the counter may rise by one for
  // the pair, not once per component.
  const std::int64_t part = app->doc->nextPart;
  importAndWait(*app, path);
  EXPECT_EQ(app->statusMessage,
            "Imported Bracket.stl (12 triangles), the part under the slice plane on the other "
            "side");
  ASSERT_EQ(app->relief->components.size(), 1u);
  const ReliefRef bottom = reliefOfSide(*app, 1);
  ASSERT_EQ(bottom->components.size(), 1u);
  const Component& top = *app->relief->components[0];
  const Component& under = *bottom->components[0];
  EXPECT_EQ(top.part, part);
  EXPECT_EQ(under.part, part);
  EXPECT_EQ(app->doc->nextPart, part + 1);
  EXPECT_EQ(under.params.get().value("otherSide", false), true);
  EXPECT_EQ(app->componentSelection.ids, std::vector<std::int64_t>{top.id});

  // Slice at 40 % of 20 mm, centred in 30 mm: base 8 + 12 ... the gaps follow from it.
  const double modelHeight = 20, lowerHeight = 8, thickness = 30;
  // In numbers, base = 12 + 10 * 0.5 = 17, so the upper part's gap is 17 - 12 = 5 and the lower
  // part's is 30 - 17 - 8 = 5. Centring shares the 10 mm of spare thickness equally between the
  // two faces.
  const double base = (modelHeight - lowerHeight) + (thickness - modelHeight) * 0.5;
  EXPECT_NEAR(top.topGap, base - (modelHeight - lowerHeight), 1e-6);
  EXPECT_NEAR(under.topGap, thickness - base - lowerHeight, 1e-6);

  const Rect a = footprint(*app->relief, top), b = footprint(*bottom, under);
  const Affine2 flip = flipSideTransform(app->doc->job);
  // Turning the job over can swap which corner is the smaller one along an axis, so the mapped
  // corners are sorted with min and max before they are compared.
  const Vec2 p = applyAffine(flip, {a.minX, a.minY}), q = applyAffine(flip, {a.maxX, a.maxY});
  const double cell = app->relief->cell;
  EXPECT_NEAR(std::min(p.x, q.x), b.minX, cell);
  EXPECT_NEAR(std::max(p.x, q.x), b.maxX, cell);
  EXPECT_NEAR(std::min(p.y, q.y), b.minY, cell);
  EXPECT_NEAR(std::max(p.y, q.y), b.maxY, cell);
  EXPECT_NEAR(a.maxX - a.minX, 40, 2 * cell);

  // One Undo takes both back.
  ASSERT_FALSE(app->reliefUndo.modelUndo.empty());
  EXPECT_EQ(app->reliefUndo.modelUndo.back().label, "Import model");
}

TEST(ModelImportAdd, AOneSidedJobGetsOneComponent) {
  test::TempDir dir;
  const std::string path = (dir / "Bracket.stl").string();
  writeBoxStl(path, 40, 30, 20);
  AppStateRef app = importApp(false);
  importAndWait(*app, path);
  EXPECT_EQ(app->statusMessage, "Imported Bracket.stl (12 triangles)");
  ASSERT_EQ(app->relief->components.size(), 1u);
  // With one side there is no gap above the model and no twin to pair it with, so part stays 0.
  // The other side's relief may be absent or merely empty; both pass.
  EXPECT_NEAR(app->relief->components[0]->topGap, 0, 1e-6);
  EXPECT_EQ(app->relief->components[0]->part, 0);
  EXPECT_FALSE(app->sideReliefs[1] && !app->sideReliefs[1]->components.empty());
}

TEST(ModelImportAdd, DisplayNamesOfModelsAndClips) {
  test::TempDir dir;
  const std::string clip = (dir / "ROSE.TORLENCLIP").string();
  // The extension is matched in capitals too, and the blanks and newline around the stored name
  // are trimmed.
  writeTorlen(clip, "clip", {{"name", "  Climbing rose \n"}}, {}, {}, {});
  EXPECT_EQ(importDisplayName(clip), "Climbing rose");
  // The name is kept for this version of the file; a new version is read again.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  writeTorlen(clip, "clip", {{"name", "Wild rose, longer"}}, {}, {}, {});
  EXPECT_EQ(importDisplayName(clip), "Wild rose, longer");
  // A blank name counts as no name, and an absent file has none to read; both fall back to the
  // file name without its extension. Mesh files keep theirs.
  const std::string unnamed = (dir / "leaf.torlenclip").string();
  writeTorlen(unnamed, "clip", {{"name", "   "}}, {}, {}, {});
  EXPECT_EQ(importDisplayName(unnamed), "leaf");
  EXPECT_EQ(importDisplayName((dir / "gone.torlenclip").string()), "gone");
  EXPECT_EQ(importDisplayName("/m/vase.stl"), "vase.stl");
  EXPECT_EQ(importDisplayName("vase.OBJ"), "vase.OBJ");
}

// The model-import panel open on a box, its plane at 7 mm with nothing standing on it.
struct PanelScene {
  // Members are destroyed in reverse order, so the app goes before the directory that holds its
  // model file.
  test::TempDir dir;
  AppStateRef app = importApp(true);
  PanelScene() {
    const std::string path = (dir / "Bracket.stl").string();
    writeBoxStl(path, 40, 30, 20);
    // The reliefs are made here, before a test takes its "before" snapshot; made later, they would
    // show up as a difference that the import did not cause.
    syncRelief(*app);
    reliefOfSide(*app, 1);
    setPlaneHeight(*app->relief, 0, 7);
    app->files.modelImport.path = path;
  }
  // Frames until the panel's preview shows the present settings.
  void waitForPreview() {
    // The test must have set activeFeature to fkImportMesh first. Each turn does both halves of a
    // frame: takeModelImports looks at the settings and asks for a job, pollWorkers takes in the
    // finished one.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!importIsCurrent(*app) && std::chrono::steady_clock::now() < until) {
      takeModelImports(*app);
      pollWorkers(*app, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(importIsCurrent(*app));
  }
  // A side without a relief adds "-", so a relief that appears or vanishes changes the text as
  // well.
  std::string reliefs() {
    std::string out;
    for (const ReliefRef& r : app->sideReliefs) out += r ? reliefToJson(*r).dump() : "-";
    return out;
  }
};

TEST(ModelImportPanel, ClosingThePanelPutsTheProjectBack) {
  PanelScene scene;
  AppState& app = *scene.app;
  const std::string before = projectSaveJson(app).dump();
  app.dock.activeFeature = fkImportMesh;
  scene.waitForPreview();
  ASSERT_EQ(app.relief->components.size(), 1u);
  EXPECT_TRUE(std::isnan(planeHeight(*app.relief, 0)));  // the free plane is the preview's
  // The preview sits in the real relief while the panel is open. Setting this field removes
  // nothing by itself; the next takeModelImports call sees the closed panel, takes the component
  // out and puts the 7 mm plane back.
  app.dock.activeFeature = fkNone;
  takeModelImports(app);
  EXPECT_TRUE(app.relief->components.empty());
  EXPECT_EQ(planeHeight(*app.relief, 0), 7);
  EXPECT_EQ(projectSaveJson(app).dump(), before);
  EXPECT_TRUE(app.reliefUndo.modelUndo.empty());
}

TEST(ModelImportPanel, ADraggedPreviewMovesThePanelWithoutANewJob) {
  PanelScene scene;
  AppState& app = *scene.app;
  app.dock.activeFeature = fkImportMesh;
  scene.waitForPreview();
  const ModelImportSettings& s = app.files.modelImport;
  // A copy, because s refers to the live settings and the drag may move them. The shift below is
  // in cells, so the expected offsets are 10 and -4 times the cell size.
  const Vec2 centre = s.modelCentre;
  shiftComponent(*s.preview[0], 10, -4);
  takeModelImports(app);
  EXPECT_FALSE(app.calcQueue.modelImportPending);  // no job was posted for the drag
  EXPECT_TRUE(importIsCurrent(app));
  EXPECT_TRUE(s.placed);
  EXPECT_EQ(s.lastPlacedPath, s.path);
  EXPECT_NEAR(s.lastPlacedPosition.x, centre.x + 10 * app.relief->cell, 1e-9);
  EXPECT_NEAR(s.lastPlacedPosition.y, centre.y - 4 * app.relief->cell, 1e-9);
  // Later frames must stay quiet too: the dragged position is part of the key, and a key taken for
  // outdated would start a new job.
  for (int i = 0; i < 5; ++i) takeModelImports(app);
  EXPECT_FALSE(app.calcQueue.modelImportPending);
}

TEST(ModelImportPanel, SelectingAnotherComponentCommitsWithOneUndoStep) {
  PanelScene scene;
  AppState& app = *scene.app;
  const ComponentRef other = test::commandLeaf(*app.relief, 200, 200, 4, 4);
  other->mode = cmSubtract;  // stands on no plane, so the plane stays free
  for (const ReliefRef& r : app.sideReliefs) composeRelief(*r);
  const std::string before = scene.reliefs();
  app.dock.activeFeature = fkImportMesh;
  scene.waitForPreview();
  const ComponentRef top = app.files.modelImport.preview[0];
  ASSERT_TRUE(top);
  // Selecting something else is what commits the preview. The next takeModelImports call notices
  // it, closes the panel and lets go of the preview handle, while the component stays in the
  // relief beside the leaf.
  selectComponent(app, other->id, false);
  takeModelImports(app);
  EXPECT_EQ(app.dock.activeFeature, fkNone);  // the panel closed
  EXPECT_EQ(app.componentSelection.ids, std::vector<std::int64_t>{other->id});
  EXPECT_EQ(app.relief->components.size(), 2u);
  EXPECT_FALSE(app.files.modelImport.preview[0]);
  EXPECT_EQ(app.statusMessage,
            "Imported Bracket.stl (12 triangles), the part under the slice plane on the other "
            "side");
  // Nothing more happens in the frames after.
  takeModelImports(app);
  EXPECT_EQ(app.relief->components.size(), 2u);
  // One Undo gives back both reliefs as before the panel opened.
  ASSERT_EQ(app.reliefUndo.modelUndo.size(), 1u);
  undoCommand(app);
  EXPECT_EQ(scene.reliefs(), before);
}

}  // namespace
}  // namespace torlen
