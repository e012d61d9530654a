// Oracles: LinuxCNC's rs274 reads the calculated toolpath's program before and after a change of
// the job's datum, and both must cut the same place on the material; the project as a save writes
// it, compared byte for byte after Undo (the undo table).
#include "commands/job/job.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/constants.h"
#include "commands/calc/calc.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/toolpaths/calc_scene.h"
#include "document/object_query.h"
#include "document/projectjson/project_json.h"
#include "document/selection.h"
#include "document/sheets.h"
#include "document/stock.h"
#include "document/undo.h"
#include "support/ngc_writer.h"
#include "support/rs274.h"
#include "support/undo_table.h"

namespace torlen {
namespace {

// A 600 x 400 x 18 mm job with a 6 mm end mill, a 40 x 30 mm square at (100, 100) and its
// Profile calculated on the spot, up to date.
struct JobScene {
  AppStateRef app = test::commandApp(600, 400);
  DocObjectPtr square;
  // Null when the calculation left no toolpath, so tests that use it check it first.
  ToolpathPtr profile;

  // Calculates with the square selected, then drops the selection and the undo history, so the
  // first step a test finds is its own.
  JobScene() {
    ToolPtr mill = newTool("End mill", tkEndMill, 6);
    mill->id = 1;
    app->tools = {mill};
    app->toolpathForm = startingToolpathParams();
    app->toolpathForm.rest = false;
    app->toolpathForm.keepTabs = false;
    app->toolpathForm.profile.cutDepth = 3;
    square = addSquare({100, 100}, 40, 30, 0);
    const std::vector<std::int64_t> ids = {square->id};
    selectByIds(*app->doc, ids);
    app->toolpathForm.name = "Profile 1";
    // EXPECT is used because ASSERT returns from the function, which a constructor does not allow.
    EXPECT_TRUE(calculateNow(*app, fmProfile)) << app->statusMessage;
    profile = app->doc->toolpaths.empty() ? nullptr : app->doc->toolpaths.back();
    deselectAll(*app->doc);
    clearUndo(*app->doc);
  }

  // Adds a rectangle straight to the object list under the next free id. Its corners run
  // anticlockwise from the lower left, so vertex 0 is the point that was passed in.
  DocObjectPtr addSquare(Vec2 at, double w, double h, std::int64_t sheet) {
    auto o = std::make_shared<DocObject>();
    o->id = app->doc->nextId++;
    o->sheet = sheet;
    o->path = test::commandPolygon({at, {at.x + w, at.y}, {at.x + w, at.y + h}, {at.x, at.y + h}});
    app->doc->objects.push_back(o);
    return o;
  }

  // Works the source hash out again from the present design and compares it with the stored one. A
  // datum change moves the vectors, so the stored hash must be renewed with them or the toolpath
  // counts as out of date.
  bool upToDate(const Toolpath& tp) { return tp.sourceHash == toolpathSourceHash(*app, tp, 0); }

  // Gives a copy to alter; nothing happens to the document until it is passed to applyJobSetup.
  JobSetup job() const { return baseJobSetup(*app->doc); }
};

// Copies the points, so the result keeps the old positions when the object is later moved in
// place.
std::vector<Vec2> vertices(const DocObject& object) {
  std::vector<Vec2> out;
  for (const Vertex& v : object.path.verts) out.push_back(v.p);
  return out;
}

// The canonical motions of the toolpath's program, moved into material coordinates: work
// coordinates plus the origin's offset from the stock's lower-left corner, z from the top.
std::vector<Vec3> cutOnMaterial(const Toolpath& tp, const JobSetup& job) {
  const test::Rs274Result run = test::runRs274(test::movesToNgc(tp, {}));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // With the origin at the centre of 600 x 400 the offset is (300, 200), so work x -200 is 100 on
  // the material, the same place as x 100 from the lower-left corner.
  const Vec2 origin = originOffset(job);
  std::vector<Vec3> out;
  // The first motion goes to the machine's home, which stays where it is in work coordinates.
  for (std::size_t i = 1; i < run.moves.size(); ++i) {
    const test::CanonMove& m = run.moves[i];
    // A dwell is a pause without motion, so it adds no point to the cut.
    if (m.kind == test::CanonKind::dwell) continue;
    // With zero on the bed the top of an 18 mm stock is at 18, so a cut at z 15 becomes -3, as it
    // is with zero on the surface.
    out.push_back({m.x + origin.x, m.y + origin.y, m.z - stockTopZ(job)});
  }
  return out;
}

// The project JSON without the toolpaths' moves, which undo moves back by the opposite offset
// (equal within rounding, compared apart).
std::string jsonWithoutMoves(const Document& doc) {
  // The ordered JSON keeps its keys in the order written, so comparing the dumped text also
  // catches a changed order.
  nlohmann::ordered_json node = documentToJson(doc);
  for (auto& tp : node["toolpaths"]) tp.erase("moves");
  return node.dump();
}

void expectSameMoves(const Toolpath& tp, const std::vector<Move>& moves) {
  // The sizes must agree before indexing. A failure here returns from this helper only, and the
  // calling test goes on.
  ASSERT_EQ(tp.moves.size(), moves.size());
  for (std::size_t i = 0; i < moves.size(); ++i) {
    EXPECT_NEAR(tp.moves[i].x, moves[i].x, 1e-9) << i;
    EXPECT_NEAR(tp.moves[i].y, moves[i].y, 1e-9) << i;
    EXPECT_NEAR(tp.moves[i].z, moves[i].z, 1e-9) << i;
  }
}

TEST(JobSetup, OriginToCentreKeepsTheDesignAndItsCutOnTheMaterial) {
  JobScene scene;
  ASSERT_TRUE(scene.profile);
  AppState& app = *scene.app;
  ASSERT_TRUE(scene.upToDate(*scene.profile));
  // Vertices, moves and cut are all copied before the change, because applyJobSetup alters the
  // same objects in place.
  const std::vector<Vec2> before = vertices(*scene.square);
  const std::vector<Move> movesBefore = scene.profile->moves;
  const std::vector<Vec3> cutBefore = cutOnMaterial(*scene.profile, scene.job());
  const std::string jsonBefore = jsonWithoutMoves(*app.doc);

  JobSetup job = scene.job();
  job.origin = soCenter;
  applyJobSetup(app, job);

  EXPECT_EQ(undoLabel(*app.doc), "Job setup");
  EXPECT_EQ(app.doc->job.origin, soCenter);
  const std::vector<Vec2> after = vertices(*scene.square);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    // The datum goes from the lower-left corner to the centre, half of 600 and of 400 away, so the
    // corner at (100, 100) becomes (-200, -100).
    EXPECT_NEAR(after[i].x, before[i].x - 300, 1e-9);
    EXPECT_NEAR(after[i].y, before[i].y - 200, 1e-9);
  }
  ASSERT_EQ(scene.profile->moves.size(), movesBefore.size());
  for (std::size_t i = 0; i < movesBefore.size(); ++i) {
    EXPECT_NEAR(scene.profile->moves[i].x, movesBefore[i].x - 300, 1e-9);
    EXPECT_NEAR(scene.profile->moves[i].y, movesBefore[i].y - 200, 1e-9);
    // The height is compared exactly, because the origin change only touches x and y.
    EXPECT_EQ(scene.profile->moves[i].z, movesBefore[i].z);
  }
  // The toolpath was moved along with its vectors, so it needs no new calculation.
  EXPECT_TRUE(scene.upToDate(*scene.profile));
  const std::vector<Vec3> cutAfter = cutOnMaterial(*scene.profile, scene.job());
  ASSERT_EQ(cutAfter.size(), cutBefore.size());
  for (std::size_t i = 0; i < cutAfter.size(); ++i) {
    // The tolerance is wider than for the moves, since these coordinates have been written out as
    // program text and read back by the interpreter.
    EXPECT_NEAR(cutAfter[i].x, cutBefore[i].x, 2e-4) << i;
    EXPECT_NEAR(cutAfter[i].y, cutBefore[i].y, 2e-4) << i;
    EXPECT_NEAR(cutAfter[i].z, cutBefore[i].z, 2e-4) << i;
  }

  undoCommand(app);
  EXPECT_EQ(jsonWithoutMoves(*app.doc), jsonBefore);
  expectSameMoves(*scene.profile, movesBefore);
  EXPECT_TRUE(scene.upToDate(*scene.profile));
  // Redo must renew the hash too, not just move the design again.
  redoCommand(app);
  EXPECT_EQ(app.doc->job.origin, soCenter);
  EXPECT_TRUE(scene.upToDate(*scene.profile));
}

TEST(JobSetup, OnlyTheStockSizeChangingMovesNothing) {
  JobScene scene;
  ASSERT_TRUE(scene.profile);
  const std::vector<Vec2> before = vertices(*scene.square);
  const std::vector<Move> moves = scene.profile->moves;
  JobSetup job = scene.job();
  // The datum is the lower-left corner, whose place does not depend on the size, so the vectors
  // and moves must stay exactly equal and not merely close.
  job.width = 500;
  job.height = 300;
  applyJobSetup(*scene.app, job);
  EXPECT_EQ(scene.app->doc->job.width, 500);
  EXPECT_EQ(vertices(*scene.square), before);
  ASSERT_EQ(scene.profile->moves.size(), moves.size());
  for (std::size_t i = 0; i < moves.size(); ++i) {
    EXPECT_EQ(scene.profile->moves[i].x, moves[i].x);
    EXPECT_EQ(scene.profile->moves[i].y, moves[i].y);
    EXPECT_EQ(scene.profile->moves[i].z, moves[i].z);
  }
  EXPECT_TRUE(scene.upToDate(*scene.profile));
}

TEST(JobSetup, ZeroOnTheBedRaisesEveryMoveAndUndoLowersThem) {
  JobScene scene;
  ASSERT_TRUE(scene.profile);
  Toolpath& tp = *scene.profile;
  const std::vector<Move> moves = tp.moves;
  const double safeZ = tp.safeZ, homeZ = tp.homeZ;
  const std::vector<Vec3> cutBefore = cutOnMaterial(tp, scene.job());
  JobSetup job = scene.job();
  job.zZero = zzMachineBed;
  applyJobSetup(*scene.app, job);
  ASSERT_EQ(tp.moves.size(), moves.size());
  // Zero drops from the surface to the bed, 18 mm lower, so each z grows by the thickness: a cut
  // at -3 becomes 15.
  for (std::size_t i = 0; i < moves.size(); ++i) EXPECT_EQ(tp.moves[i].z, moves[i].z + 18);
  // The toolpath's safe and home heights are stored apart from its moves and have to be raised
  // with them.
  EXPECT_EQ(tp.safeZ, safeZ + 18);
  EXPECT_EQ(tp.homeZ, homeZ + 18);
  // Each cut is measured from the top under its own setup, so the two agree only if moves and zero
  // shifted by the same amount.
  const std::vector<Vec3> cutAfter = cutOnMaterial(tp, scene.job());
  ASSERT_EQ(cutAfter.size(), cutBefore.size());
  for (std::size_t i = 0; i < cutAfter.size(); ++i)
    EXPECT_NEAR(cutAfter[i].z, cutBefore[i].z, 2e-4);

  undoCommand(*scene.app);
  EXPECT_EQ(scene.app->doc->job.zZero, zzMaterialSurface);
  expectSameMoves(tp, moves);
  EXPECT_EQ(tp.safeZ, safeZ);
  EXPECT_EQ(tp.homeZ, homeZ);
}

// Three sheets cover the cases: the first follows the job's size and origin, the second has its
// own origin, the third has its own size but takes the job's origin.
TEST(JobSetup, ASheetWithItsOwnOriginStaysWhereItIs) {
  JobScene scene;
  AppState& app = *scene.app;
  addSheet(*app.doc, "Sheet 2");
  Sheet own;
  // An origin of its own cuts the sheet off from the job's, even though both are the lower-left
  // corner at this point.
  own.hasOrigin = true;
  own.origin = soBottomLeft;
  setSheetStock(*app.doc, 1, own);
  const DocObjectPtr onOwn = scene.addSquare({50, 60}, 10, 10, 1);
  const std::vector<Vec2> ownBefore = vertices(*onOwn);
  // A sheet of its own size that follows the job's datum moves by its own centre.
  addSheet(*app.doc, "Sheet 3");
  Sheet large;
  large.width = 1000;
  large.height = 800;
  setSheetStock(*app.doc, 2, large);
  const DocObjectPtr onLarge = scene.addSquare({50, 60}, 10, 10, 2);
  const std::vector<Vec2> followBefore = vertices(*scene.square);
  app.doc->guides = {{true, 100}, {false, 50}};
  JobSetup job = scene.job();
  job.origin = soCenter;
  applyJobSetup(app, job);
  EXPECT_EQ(vertices(*onOwn), ownBefore);
  // Half of the sheet's own 1000 x 800 is taken off, giving (-450, -340); the job's half size of
  // 300 and 200 would be wrong here.
  EXPECT_EQ(vertices(*onLarge)[0].x, 50 - 500);
  EXPECT_EQ(vertices(*onLarge)[0].y, 60 - 400);
  EXPECT_NEAR(vertices(*scene.square)[0].x, followBefore[0].x - 300, 1e-9);
  // Guides shift by the job's offset, the first kind along x and the other along y: 100 - 300 =
  // -200 and 50 - 200 = -150.
  EXPECT_EQ(app.doc->guides, (std::vector<Guide>{{true, -200}, {false, -150}}));
}

TEST(JobSetup, ValuesThatAreNotSizesChangeNothing) {
  for (const double bad : {kNaN, kInf, 0.0, -5.0}) {
    JobScene scene;
    const std::string before = documentToJson(*scene.app->doc).dump();
    JobSetup job = scene.job();
    // The valid new origin goes along with the bad size, so a setup applied in part would show in
    // the document.
    job.origin = soCenter;
    job.width = bad;
    applyJobSetup(*scene.app, job);
    // The width is made good again so that the thickness alone has to cause the second refusal.
    job.width = 600;
    job.thickness = bad;
    applyJobSetup(*scene.app, job);
    EXPECT_EQ(scene.app->statusMessage, "Job setup: the material size must be a number above 0");
    // A refused setup must not leave an empty undo step.
    EXPECT_FALSE(canUndo(*scene.app->doc));
    EXPECT_EQ(documentToJson(*scene.app->doc).dump(), before);
  }
}

// The active sheet's own size asks for more cells than a relief may have once the base stock,
// which sets the cell, shrinks: matching the relief fails after everything has moved.
TEST(JobSetup, AFailureAfterTheStepsPutsEverythingBackAndDropsThem) {
  JobScene scene;
  AppState& app = *scene.app;
  addSheet(*app.doc, "Sheet 2");
  // The second sheet gets a size of its own, so it stays 600 x 400 when the job shrinks.
  Sheet large;
  large.width = 600;
  large.height = 400;
  setSheetStock(*app.doc, 1, large);
  setActiveSheet(app, 0);
  syncRelief(app);
  test::commandLeaf(*app.relief, 10, 10, 4, 4);
  setActiveSheet(app, 1);
  // Building the scene may leave undo steps; with them cleared, a step found later can only come
  // from applyJobSetup.
  clearUndo(*app.doc);
  const std::string before = test::undoTableJson(app).dump();
  const std::vector<Move> moves = scene.profile->moves;
  const std::int64_t hash = scene.profile->sourceHash;

  JobSetup job = scene.job();
  job.origin = soCenter;
  job.zZero = zzMachineBed;
  // The base becomes 6 x 4 while the active sheet is still 600 x 400, 100 times as long in each
  // direction, and that drives the cell count over the limit.
  job.width = 6;
  job.height = 4;
  applyJobSetup(app, job);

  // Searching from position 0 and expecting 0 tests how the message begins, so the rest of its
  // wording is left open.
  EXPECT_EQ(
      app.statusMessage.rfind("Job setup failed: the material is too large for the 3D model", 0),
      0u)
      << app.statusMessage;
  EXPECT_FALSE(canUndoCommand(app));
  // Redo must be empty as well: had the failed steps merely been undone, Redo could bring the
  // broken setup back.
  EXPECT_FALSE(canRedoCommand(app));
  EXPECT_EQ(test::undoTableJson(app).dump(), before);
  ASSERT_EQ(scene.profile->moves.size(), moves.size());
  for (std::size_t i = 0; i < moves.size(); ++i) {
    EXPECT_EQ(scene.profile->moves[i].x, moves[i].x);
    EXPECT_EQ(scene.profile->moves[i].z, moves[i].z);
  }
  // The moves and their hash must return together, otherwise the restored toolpath would count as
  // out of date.
  EXPECT_EQ(scene.profile->sourceHash, hash);
}

// Each sheet's components keep their place against their own sheet's vectors whichever sheet's
// datum changes and whichever sheet is shown.
TEST(SheetDatum, ComponentsStayWithTheirSheetsVectors) {
  AppStateRef appRef = test::commandApp(300, 200);
  AppState& app = *appRef;
  Document& doc = *app.doc;
  addSheet(doc, "Sheet 2");
  syncRelief(app);
  Relief& relief = *app.relief;
  std::vector<ComponentRef> parts;
  std::vector<DocObjectPtr> marks;
  for (std::int64_t sheet = 0; sheet < 2; ++sheet) {
    // Positions in relief cells, 100 and 150 across. The checks below expect the second footprint
    // to begin at 150 cells, so this is the low corner of the component and not its middle.
    const std::int64_t cx = 100 + 50 * sheet, cy = 100;
    ComponentRef c = test::commandLeaf(relief, cx, cy, 20, 10);
    // Components number their sheets one higher than vectors do, so vector sheet 0 goes with
    // component sheet 1.
    c->sheet = sheet + 1;
    parts.push_back(c);
    const Rect f = componentFootprint(app, *c);
    auto mark = std::make_shared<DocObject>();
    mark->id = doc.nextId++;
    mark->sheet = sheet;
    // Each mark is drawn exactly around its component's footprint, so any later gap between the
    // two means one moved without the other.
    mark->path = test::commandPolygon(
        {{f.minX, f.minY}, {f.maxX, f.minY}, {f.maxX, f.maxY}, {f.minX, f.maxY}});
    doc.objects.push_back(mark);
    marks.push_back(mark);
  }
  // Undo puts clones in place: objects and components are found again by id.
  const auto markOf = [&](std::int64_t sheet) {
    return objectById(doc, marks[static_cast<std::size_t>(sheet)]->id);
  };
  const auto together = [&](std::int64_t sheet) {
    // The sheet is shown before its footprint is taken, so calling this changes the active sheet.
    // Code below that depends on the shown sheet has to set it again.
    setActiveSheet(app, sheet);
    const ComponentRef c = findComponent(*app.relief, parts[static_cast<std::size_t>(sheet)]->id);
    const DocObjectPtr mark = markOf(sheet);
    if (!c || !mark) return false;
    const Rect f = componentFootprint(app, *c);
    const Rect v = objectBounds(*mark);
    return std::abs(f.minX - v.minX) < 1e-6 && std::abs(f.minY - v.minY) < 1e-6;
  };
  Sheet centred;
  centred.hasOrigin = true;
  centred.origin = soCenter;
  // Another sheet's datum, then the shown sheet's.
  applySheetDatum(app, 1, centred);
  EXPECT_EQ(undoLabel(doc), "Sheet datum");
  // The sheet is 300 wide, so moving its origin to the centre takes 150 off the left edge.
  EXPECT_NEAR(objectBounds(*markOf(1)).minX, 150 * relief.cell - 150, 1e-6);
  EXPECT_TRUE(together(0));
  EXPECT_TRUE(together(1));
  // The last check left sheet 1 shown; this makes sheet 0 the shown one, whose datum is changed
  // next.
  setActiveSheet(app, 0);
  applySheetDatum(app, 0, centred);
  EXPECT_TRUE(together(0));
  EXPECT_TRUE(together(1));
  // One undo for each of the two datum changes.
  undoCommand(app);
  undoCommand(app);
  EXPECT_TRUE(together(0));
  EXPECT_TRUE(together(1));
  EXPECT_NEAR(objectBounds(*markOf(1)).minX, 150 * relief.cell, 1e-6);
}

TEST(JobSetupUndo, OneUndoGivesBackTheProjectByteForByte) {
  const std::vector<test::UndoRow> rows = {
      {"job setup: centre origin, zero on the bed, high resolution", nullptr,
       [](AppState& app) {
         // Origin, zero, resolution and thickness change in a single call, so a single undo has to
         // bring back all four.
         JobSetup job = baseJobSetup(*app.doc);
         job.origin = soCenter;
         job.zZero = zzMachineBed;
         job.resolution = rsStandard;
         job.thickness = 15;
         applyJobSetup(app, job);
         return true;
       }},
      {"sheet datum of the second sheet", nullptr,
       [](AppState& app) {
         // Starts from the sheet's present record, so only the origin and the zero differ from
         // what is stored.
         Sheet record = sheetAt(*app.doc, 1);
         record.hasOrigin = true;
         record.origin = soCenter;
         record.hasZZero = true;
         record.zZero = zzMachineBed;
         applySheetDatum(app, 1, record);
         return true;
       }},
  };
  for (const test::UndoRow& row : rows) test::checkUndoRow(row);
}

// Editing goes back to the top side; Undo brings back the two-sided job with both sides' models
// (the side being edited is no part of an undo step).
TEST(JobSetupUndo, OneSidedWhileTheBottomIsEditedGoesBackToTheTop) {
  test::UndoFixtureIds ids;
  AppStateRef appRef = test::undoTableApp(ids);
  AppState& app = *appRef;
  setActiveSide(app, 1);
  const auto withoutSide = [&] {
    nlohmann::ordered_json node = test::undoTableJson(app);
    node.erase("activeSide");
    return node.dump();
  };
  const std::string before = withoutSide();
  JobSetup job = baseJobSetup(*app.doc);
  job.doubleSided = false;
  // The origin changes as well, so the same undo step has to restore the design's position along
  // with the bottom side.
  job.origin = soTopRight;
  applyJobSetup(app, job);
  EXPECT_EQ(app.doc->activeSide, 0);
  EXPECT_FALSE(app.doc->job.doubleSided);
  undoCommand(app);
  EXPECT_TRUE(app.doc->job.doubleSided);
  // The difference is expected to be empty, so a failure prints what differs.
  EXPECT_EQ(test::undoTableDiff(withoutSide(), before), "");
}

TEST(Sheets, DeletingASheetRenumbersEveryReliefOnce) {
  for (const bool liveStored : {false, true}) {
    SCOPED_TRACE(liveStored ? "the live relief is the stored top" : "the live relief stands alone");
    AppStateRef appRef = test::commandApp(100, 80);
    AppState& app = *appRef;
    std::vector<ReliefRef> reliefs;
    for (int i = 0; i < 3; ++i) reliefs.push_back(newRelief(100, 80, {0, 0}, 100));
    app.relief = reliefs[0];
    // In the first layout the live relief stands apart from both stored sides, making three
    // reliefs. In the second it is also the top side, making two, and that shared one could be
    // renumbered twice by mistake.
    app.sideReliefs = {liveStored ? reliefs[0] : reliefs[1], reliefs[2]};
    for (const ReliefRef& r : distinctReliefs(app)) {
      r->planes = {1, 2, 3, 4};
      for (const std::int64_t sheet : {0, 1, 2, 3, 4})
        test::commandLeaf(*r, 0, 0, 2, 2)->sheet = sheet;
    }
    EXPECT_EQ(distinctReliefs(app).size(), liveStored ? 2u : 3u);
    // Removes the sheet with vector index 1, which components know as sheet 2.
    renumberComponentSheets(app, 1);
    for (const ReliefRef& r : distinctReliefs(app)) {
      std::vector<std::int64_t> sheets;
      for (const ComponentRef& c : r->components) sheets.push_back(c->sheet);
      // Numbers from 2 up drop by one and 0 and 1 stay, so 0, 1, 2, 3, 4 become 0, 1, 1, 2, 3. A
      // second pass over the same relief would give 0, 1, 1, 1, 2.
      EXPECT_EQ(sheets, (std::vector<std::int64_t>{0, 1, 1, 2, 3}));
      // The planes are a list by vector index, so the entry at index 1 is taken out; a second pass
      // would leave only 1 and 4.
      EXPECT_EQ(r->planes, (std::vector<double>{1, 3, 4}));
    }
  }
}

}  // namespace
}  // namespace torlen
