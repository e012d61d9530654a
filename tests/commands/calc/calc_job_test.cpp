/*
 * Checks how a calculation job is built from the app's state and how its result is finished.
 * JobScene sets up a small document, and its prepare method fills a CalcJob plus the list of
 * earlier toolpaths whose stock must be simulated first. The tests then hand the job a height grid
 * in place of that simulation, let runJobOperation make the toolpaths and let runCalcJob finish
 * them in place. The grid has to be set between preparing and running. The drape tests skip the
 * job and call projectOntoSurface directly on a sloping grid.
 */
#include <gtest/gtest.h>

#include "base/constants.h"
#include "commands/calc/calc.h"
#include "commands/command_fixtures.h"
#include "document/stock.h"
#include "relief/height_sampling.h"
#include "state/toolpathform/feature_keys.h"
#include "toolpaths/avoid/avoid.h"
#include "toolpaths/cutorder/cutorder.h"
#include "toolpaths/toolpath_bounds.h"
#include "tools/tool_json.h"

namespace torlen {
namespace {

using test::commandApp;
using test::commandPolygon;

// A 100 x 80 x 18 job with a 6 mm end mill in the library, a square and an avoid area.
struct JobScene {
  AppStateRef app = commandApp(100, 80);
  DocObjectPtr square, avoid;
  ToolpathParams form = startingToolpathParams();

  JobScene() {
    app->tools = {newTool("End mill", tkEndMill, 6)};
    square = std::make_shared<DocObject>();
    square->id = app->doc->nextId++;
    square->path = commandPolygon({{20, 20}, {60, 20}, {60, 50}, {20, 50}});
    avoid = std::make_shared<DocObject>();
    avoid->id = app->doc->nextId++;
    avoid->avoid = true;
    avoid->clearance = 0.5;
    // The strip crosses the square from below its lower edge to above its upper one, so a profile
    // of the square has to run through it twice.
    avoid->path = commandPolygon({{35, 0}, {45, 0}, {45, 70}, {35, 70}});
    app->doc->objects = {square, avoid};
    // Without rest or projection a job needs no stock simulation; the tests that want one switch
    // it on in the form before calling prepare.
    form.rest = false;
    form.keepTabs = false;
    form.profile.cutDepth = 3;
  }

  // The id 999 belongs to no object and must be passed over. A toolpath id of 0 means a toolpath
  // not stored yet.
  CalcJob prepare(FormKind kind, std::int64_t toolpathId = 0) {
    RestSimSetup rest;
    CalcJob job;
    prepareCalcJob(*app, kind, form, {square->id, avoid->id, 999}, toolpathId, rest, job);
    lastRest = rest;
    return job;
  }
  // Holds the setup of the latest prepare call only.
  RestSimSetup lastRest;
};

TEST(CalcJob, CarriesCopiesOfItsInputs) {
  JobScene scene;
  scene.form.pocket.clearanceTool = newTool("Big", tkEndMill, 20);
  scene.form.askCutStop = sbStop;
  const CalcJob job = scene.prepare(fmPocket);
  EXPECT_EQ(job.kind, fmPocket);
  // The job carries its tool as JSON text instead of a pointer shared with the library, so the
  // form's clearance tool pointer must not come along.
  EXPECT_EQ(job.params.pocket.clearanceTool, nullptr);
  EXPECT_EQ(toolFromJson(nlohmann::ordered_json::parse(job.toolText))->diameter, 6);
  EXPECT_TRUE(job.clearanceToolText.empty());
  ASSERT_EQ(job.paths.size(), 1u);  // the avoid area and the missing id give no cut path
  EXPECT_EQ(job.pathOwners, std::vector<std::int64_t>{scene.square->id});
  ASSERT_EQ(job.avoidAreas.size(), 1u);
  EXPECT_EQ(job.avoidAreas[0].clearance, 0.5);
  EXPECT_TRUE(job.stopAtBottom);
  EXPECT_FALSE(job.rest || job.useModel);
  EXPECT_EQ(job.zShift, 0);
  // No stock is used, so there is nothing to key and the key stays 0.
  EXPECT_EQ(job.stockKey, 0u);
  EXPECT_FALSE(scene.lastRest.needsSim);

  // Editing the document afterwards leaves the job as it was.
  scene.square->path.verts[0].p.x = 0;
  EXPECT_EQ(job.paths[0].verts[0].p.x, 20);
}

TEST(CalcJob, BedZeroShiftsByTheThickness) {
  JobScene scene;
  JobSetup setup = scene.app->doc->job;
  setup.zZero = zzMachineBed;
  test::setCommandJob(*scene.app, setup);
  // With zero on the machine bed the top of the 18 mm material lies at 18, so heights measured
  // from the top move up by that much.
  EXPECT_EQ(scene.prepare(fmProfile).zShift, 18);
}

// Two-sided: a bottom-side rest job lists the top side's toolpaths first, turns the stock over
// after them and keys the stock with the flip.
TEST(CalcJob, RestSetupOfTheBottomSide) {
  JobScene scene;
  JobSetup setup = scene.app->doc->job;
  setup.doubleSided = true;
  test::setCommandJob(*scene.app, setup);
  auto top = newToolpath("Top", "Profile", nullptr);
  top->id = 1;
  // The moves matter: an earlier toolpath without any is left out of the simulation, as the next
  // test shows.
  top->moves = {{mkFeed, 1, 1, -1}};
  auto bottom = newToolpath("Bottom", "Pocket", nullptr);
  bottom->id = 2;
  bottom->side = 1;
  bottom->moves = {{mkFeed, 2, 2, -1}};
  auto edited = newToolpath("Rest", "Pocket", nullptr);
  edited->id = 3;
  edited->side = 1;
  scene.app->doc->toolpaths = {top, bottom, edited};
  scene.form.rest = true;
  const CalcJob job = scene.prepare(fmPocket, 3);
  ASSERT_TRUE(scene.lastRest.needsSim);
  // The edited toolpath does not cut its own starting stock, so only the two before it are listed.
  ASSERT_EQ(scene.lastRest.toolpaths.size(), 2u);
  EXPECT_EQ(scene.lastRest.toolpaths[0], top);
  // One toolpath is cut before the stock is turned over, so the flip comes ahead of index 1.
  EXPECT_EQ(scene.lastRest.flipIndex, 1);
  EXPECT_EQ(job.stockKey, stockKey({top, bottom}, 1, setup.flipHorizontal, 1536));
  // The job and stockKeyBefore must reach the same key by their own ways, or a toolpath's stored
  // key could not be compared with the current stock.
  EXPECT_EQ(job.stockKey, stockKeyBefore(*scene.app, *edited));
  EXPECT_EQ(scene.app->doc->activeSide, 0);  // the side is back
}

TEST(CalcJob, NewToolpathOfGroupZeroSimulatesEveryEarlierOne) {
  JobScene scene;
  auto a = newToolpath("A", "Profile", nullptr);
  a->id = 1;
  a->moves = {{mkFeed, 1, 1, -1}};
  auto off = newToolpath("Off", "Profile", nullptr);
  off->id = 2;
  off->enabled = false;
  off->moves = a->moves;
  auto empty = newToolpath("Empty", "Profile", nullptr);
  empty->id = 3;
  // Only the first one cuts anything: the second has moves but is switched off, the third is on
  // but has no moves.
  scene.app->doc->toolpaths = {a, off, empty};
  scene.form.project = true;
  const CalcJob job = scene.prepare(fmProfile);
  EXPECT_TRUE(job.useModel);
  ASSERT_EQ(scene.lastRest.toolpaths.size(), 1u);
  EXPECT_EQ(scene.lastRest.toolpaths[0], a);
  // Heights count from the top of the material, so the 18 mm stock reaches from 0 down to -18.
  EXPECT_EQ(scene.lastRest.topZ, 0);
  EXPECT_EQ(scene.lastRest.bottomZ, -18);
}

// A kind without a toolpath form has no operation to run.
TEST(CalcJob, KindsWithoutAnOperationSaySo) {
  JobScene scene;
  const CalcJob job = scene.prepare(static_cast<FormKind>(fkRope));
  try {
    runJobOperation(job);
    // FAIL leaves the test by returning, not by throwing, so the handler below cannot swallow it.
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "the chosen kind has no toolpath calculation");
  }
}

// A slope that falls by 0.1 per column and is level along y: column 5 is at -0.5. The fall is per
// cell, so a smaller cell gives a steeper slope per millimetre.
HeightGrid rampGrid(std::int64_t w, std::int64_t h, double cell) {
  HeightGrid g;
  g.w = w;
  g.h = h;
  g.cell = cell;
  g.data.resize(static_cast<std::size_t>(w * h));
  for (std::int64_t y = 0; y < h; ++y)
    for (std::int64_t x = 0; x < w; ++x)
      g.data[static_cast<std::size_t>(y * w + x)] = static_cast<float>(-0.1 * x);
  return g;
}

TEST(CalcJob, DrapePieces) {
  struct Case {
    double cell;
    std::size_t pieces;
  };
  // The move is 1 mm long. At a cell of 0.05 it becomes 4 pieces, about 0.25 mm each and not 20 of
  // one cell; at a cell of 1 it stays whole.
  for (const Case c : {Case{0.05, 4}, Case{1.0, 1}}) {
    const HeightGrid grid = rampGrid(40, 40, c.cell);
    Toolpath tp;
    tp.homeX = 0.5;
    tp.homeY = 0.5;
    tp.homeZ = -1;
    tp.moves = {{mkFeed, 1.5, 0.5, -1}};
    projectOntoSurface(tp, &grid, 0);
    EXPECT_EQ(tp.moves.size(), c.pieces) << c.cell;
    EXPECT_TRUE(tp.projected);
    // The surface height is added to the move's own depth of -1 and does not replace it.
    EXPECT_NEAR(tp.moves.back().z, -1 + sampleHeightGrid(grid, {1.5, 0.5}), 1e-12);
  }
}

TEST(CalcJob, LaserDrapeStartsWithARapid) {
  const HeightGrid grid = rampGrid(20, 20, 1);
  for (const bool laser : {true, false}) {
    Toolpath tp;
    tp.tool = newTool("Tool", laser ? tkLaser : tkEndMill, 0.1);
    tp.homeZ = 5;
    tp.moves = {{mkRapid, 5, 5, 0}, {mkFeed, 6, 5, 0}};
    projectOntoSurface(tp, &grid, 0);
    // The 1 mm feed on a 1 mm grid stays in one piece, so the laser's third move can only be the
    // added rapid, which brings it to the surface height where the feed starts.
    EXPECT_EQ(tp.moves.size(), laser ? 3u : 2u);
    if (laser) {
      EXPECT_EQ(tp.moves[1].kind, mkRapid);
      EXPECT_NEAR(tp.moves[1].z, sampleHeightGrid(grid, {5, 5}), 1e-12);
    }
  }
}

// Each finishing step with an effect, against the library calls made by hand in order.
TEST(CalcJob, FinishingStepsInOrder) {
  JobScene scene;
  scene.form.project = true;
  scene.form.askCutStop = sbStop;
  scene.form.profile.cutDepth = 25;  // below the 18 mm material
  JobSetup setup = scene.app->doc->job;
  setup.zZero = zzMachineBed;
  test::setCommandJob(*scene.app, setup);
  CalcJob job = scene.prepare(fmProfile);
  const HeightGrid grid = rampGrid(100, 80, 1);
  setJobStockGrid(job, &grid);
  ASSERT_EQ(job.modelW, 100);

  std::vector<ToolpathPtr> made = runJobOperation(job);
  ASSERT_EQ(made.size(), 1u);
  // Copied before runCalcJob, which changes the toolpath behind the pointer.
  Toolpath byHand = *made[0];
  runCalcJob(job, made);

  projectOntoSurface(byHand, &grid, 0);
  optimizeCutOrder(byHand, job.cutSetup.cutOrder, 0);
  const AvoidResult avoided = applyAvoidAreas(byHand, job.avoidAreas);
  // The floor is measured from the top of the material, so it must be applied before the shift:
  // -25 is raised to -18 and then lands on 0. After the shift, the same limit would let cuts go 18
  // mm below the bed.
  clampToolpathFloor(byHand, -18);
  for (Move& m : byHand.moves) m.z += 18;
  EXPECT_EQ(made[0]->moves, byHand.moves);
  // Without this the next comparison could pass as 0 against 0, with the avoid area never reached.
  EXPECT_GT(made[0]->avoidLeftOut, 0);
  EXPECT_EQ(made[0]->avoidLeftOut, avoided.leftOut);
  EXPECT_EQ(made[0]->safeZ, byHand.safeZ + 18);
  double lowest = kInf;
  for (const Move& m : made[0]->moves) lowest = std::min(lowest, m.z);
  EXPECT_GE(lowest, 0 - 1e-9);  // stopped at the bed
}

TEST(CalcJob, RestLimitedToolpathsAreNotTrimmedAgain) {
  JobScene scene;
  scene.form.rest = true;
  CalcJob job = scene.prepare(fmProfile);
  HeightGrid flat = rampGrid(100, 80, 1);
  std::fill(flat.data.begin(), flat.data.end(), -10.0f);  // cut away to -10 everywhere
  setJobStockGrid(job, &flat);
  std::vector<ToolpathPtr> made = runJobOperation(job);
  ASSERT_EQ(made.size(), 1u);
  // The flag is set only while the copy is made, so the two toolpaths differ in nothing else when
  // they are run.
  made[0]->restLimited = true;
  std::vector<ToolpathPtr> limited{std::make_shared<Toolpath>(*made[0])};
  made[0]->restLimited = false;
  runCalcJob(job, made);
  runCalcJob(job, limited);
  EXPECT_TRUE(made[0]->restEmptied);  // the 3 mm profile lies wholly in air
  // The same cut in the same empty space keeps its moves, because the flag says that the operation
  // has already limited it to the rest stock.
  EXPECT_FALSE(limited[0]->moves.empty());
}

TEST(CalcJob, EmptyListStillShifts) {
  CalcJob job;
  job.zShift = 5;
  std::vector<ToolpathPtr> none;
  // The shift is not zero, so the finishing steps are asked for but find no toolpath to work on.
  runCalcJob(job, none);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace torlen
