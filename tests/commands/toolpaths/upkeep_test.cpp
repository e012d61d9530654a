/*
 * Checks two upkeep steps that run over the document's toolpaths: updateNeedsCalc, which flags
 * toolpaths whose inputs changed, and the reach check, which looks for cuts deeper than the
 * flutes. Both compare a stored key or hash with one made from the present inputs, so the cases
 * edit the scene in place, run the step again and look at what changed. A reach check is placed by
 * scheduleReachCheck in a single slot of the app and completed by repeated calls of
 * pollReachCheck, which store its result in the toolpath. UpkeepScene supplies the document for
 * each case.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "commands/calc/calc.h"
#include "commands/command_fixtures.h"
#include "commands/toolpaths/toolpath_commands_steps.h"
#include "document/stock.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using test::commandApp;
using test::commandPolygon;

// A 6 mm end mill whose flutes reach 15 mm under a shank as wide as the cutter.
ToolPtr upkeepTool() {
  ToolPtr tool = newTool("End mill", tkEndMill, 6);
  tool->fluteLength = 15;
  tool->shankDiameter = 6;
  return tool;
}

// A 200 x 100 x 30 mm job on two sheets with one square vector on each.
struct UpkeepScene {
  AppStateRef app = commandApp(200, 100, rsLow, 30);
  std::vector<DocObjectPtr> squares;

  UpkeepScene() {
    app->doc->sheetNames = {"Sheet 1", "Sheet 2"};
    for (std::int64_t sheet = 0; sheet < 2; ++sheet) {
      auto o = std::make_shared<DocObject>();
      o->id = app->doc->nextId++;
      o->sheet = sheet;
      o->path = commandPolygon({{20, 20}, {60, 20}, {60, 60}, {20, 60}});
      app->doc->objects.push_back(o);
      squares.push_back(o);
    }
  }

  // A toolpath of the operation on the sheet made from its square, cutting one slot at depth.
  ToolpathPtr add(const std::string& op, std::int64_t sheet, double depth = 5) {
    // Every call makes its own tool, so changing one toolpath's tool leaves the others alone
    // unless a case shares it on purpose.
    auto tp = newToolpath(op, op, upkeepTool());
    tp->id = app->doc->nextId++;
    tp->sheet = sheet;
    tp->sourceIds = {squares[static_cast<std::size_t>(sheet)]->id};
    // Slots are spread by the number of toolpaths already present: the first lies at y = 20, the
    // second at 30, and the seventh is back at 20.
    const double y = 20 + 10 * static_cast<double>(app->doc->toolpaths.size() % 6);
    tp->moves = {{mkRapid, 30, y, 5},
                 {mkPlunge, 30, y, -depth},
                 {mkFeed, 150, y, -depth},
                 {mkRapid, 150, y, 5}};
    // The moves were assigned directly, so the change has to be announced by hand.
    touchToolpathMoves(*tp);
    app->doc->toolpaths.push_back(tp);
    return tp;
  }

  // Shifts the vertices in place and notifies nobody, so updateNeedsCalc has to find the change
  // from the geometry itself.
  void moveSquare(std::int64_t sheet, double dx) {
    for (Vertex& v : squares[static_cast<std::size_t>(sheet)]->path.verts) v.p.x += dx;
  }
};

TEST(ToolpathUpkeep, MovingAVectorFlagsItsToolpathAndMovingItBackClearsIt) {
  UpkeepScene scene;
  const ToolpathPtr profile = scene.add("Profile", 0);
  const ToolpathPtr rested = scene.add("Pocket", 0);
  rested->rested = true;
  rested->sourceIds.clear();  // flagged only through the profile
  const ToolpathPtr otherSheet = scene.add("Pocket", 1);
  otherSheet->rested = true;
  // The first run has no stored hash to compare with, so it adopts the present inputs as the
  // calculated state and flags nothing.
  updateNeedsCalc(*scene.app);
  const std::int64_t adopted = profile->sourceHash;
  EXPECT_NE(adopted, 0);
  for (const ToolpathPtr& tp : {profile, rested, otherSheet}) EXPECT_EQ(tp->needsCalc, 0);

  scene.moveSquare(0, 5);
  updateNeedsCalc(*scene.app);
  EXPECT_EQ(profile->needsCalc, 1);
  EXPECT_EQ(rested->needsCalc, 1) << "it rests on the flagged profile";
  EXPECT_EQ(otherSheet->needsCalc, 0) << "on another sheet";
  // Flagging must not replace the stored hash. It still describes the inputs of the last
  // calculation, and that is how moving the square back can clear the flag.
  EXPECT_EQ(profile->sourceHash, adopted);

  scene.moveSquare(0, -5);
  updateNeedsCalc(*scene.app);
  for (const ToolpathPtr& tp : {profile, rested, otherSheet}) EXPECT_EQ(tp->needsCalc, 0);
}

TEST(ToolpathUpkeep, AToolChangedInPlaceFlagsTheRestedToolpathsAfterIt) {
  UpkeepScene scene;
  const ToolpathPtr first = scene.add("Profile", 0);
  const ToolpathPtr second = scene.add("Pocket", 0);
  const ToolpathPtr rested = scene.add("Pocket", 0);
  rested->rested = true;
  // The third toolpath keeps its own tool, so its flag below can come only from the tools used
  // before it.
  second->tool = first->tool;  // one tool object for both
  updateNeedsCalc(*scene.app);
  EXPECT_EQ(rested->needsCalc, 0);
  first->tool->fluteLength = 20;
  updateNeedsCalc(*scene.app);
  EXPECT_EQ(rested->needsCalc, 1) << "the stock before it is cut by another tool";
  first->tool->fluteLength = 15;
  updateNeedsCalc(*scene.app);
  EXPECT_EQ(rested->needsCalc, 0);
}

TEST(ToolpathUpkeep, AnAvoidAreaMovedFlagsTheToolpathsOfItsSheet) {
  UpkeepScene scene;
  const ToolpathPtr here = scene.add("Profile", 0);
  const ToolpathPtr there = scene.add("Profile", 1);
  auto area = std::make_shared<DocObject>();
  area->id = scene.app->doc->nextId++;
  area->avoid = true;
  area->clearance = 2;
  area->path = commandPolygon({{100, 10}, {120, 10}, {120, 30}});
  auto group = std::make_shared<DocObject>();
  group->id = scene.app->doc->nextId++;
  group->kind = okGroup;
  group->children = {area};
  scene.app->doc->objects.push_back(group);
  updateNeedsCalc(*scene.app);
  EXPECT_EQ(here->needsCalc, 0);
  // The area is reached only through the group's children, so this edit is seen only if the hash
  // descends into groups. Putting the vertex back to 30 must give the old hash again.
  area->path.verts[2].p.y = 40;
  updateNeedsCalc(*scene.app);
  EXPECT_EQ(here->needsCalc, 1) << "its avoid area changed within a group";
  EXPECT_EQ(there->needsCalc, 0);
  area->path.verts[2].p.y = 30;
  updateNeedsCalc(*scene.app);
  EXPECT_EQ(here->needsCalc, 0);
}

TEST(ToolpathUpkeep, StoredFlagsAnd3dToolpathsOfOtherSheets) {
  UpkeepScene scene;
  const ToolpathPtr fromFile = scene.add("Profile", 0);
  fromFile->params = JsonValue(nlohmann::ordered_json{{"needsCalc", true}});
  const ToolpathPtr finishing = scene.add("3D Finishing", 1);
  finishing->needsCalc = 1;
  // A hash that can't match the scene. The finishing toolpath starts flagged and the roughing one
  // unflagged, so leaving both untouched gives two different results.
  finishing->sourceHash = 12345;  // as calculated on other inputs
  const ToolpathPtr roughing = scene.add("3D Roughing", 1);
  roughing->sourceHash = 12345;
  updateNeedsCalc(*scene.app);
  // With the matching hash stored, a changed input can no longer be the reason for the flag, and
  // only the stored parameter can keep it up.
  fromFile->sourceHash = toolpathSourceHash(*scene.app, *fromFile, 0);
  updateNeedsCalc(*scene.app);
  EXPECT_EQ(fromFile->needsCalc, 1) << "\"needsCalc\" holds while the hash matches";
  EXPECT_EQ(finishing->needsCalc, 1);
  EXPECT_EQ(roughing->needsCalc, 0) << "3D toolpaths off the active sheet are left as they are";

  // Once its sheet is active the roughing toolpath is compared like the others, and its hash of
  // 12345 doesn't match.
  scene.app->doc->activeSheet = 1;
  updateNeedsCalc(*scene.app);
  EXPECT_EQ(roughing->needsCalc, 1);
}

TEST(ToolpathUpkeep, WaitsWhileTheReliefIsRecomposedAndA3dToolpathExists) {
  UpkeepScene scene;
  scene.app->relief = std::make_shared<Relief>();
  scene.app->relief->dirty = true;
  const ToolpathPtr profile = scene.add("Profile", 0);
  profile->needsCalc = 1;
  updateNeedsCalc(*scene.app);
  // The flag was set by hand with no hash stored, so a run that adopts the inputs clears it. That
  // makes the flag a marker for whether the step ran.
  EXPECT_EQ(profile->needsCalc, 0) << "without a 3D toolpath the step runs";
  profile->needsCalc = 1;
  const ToolpathPtr roughing = scene.add("3D Roughing", 0);
  updateNeedsCalc(*scene.app);
  // One 3D toolpath holds back the whole step, including the profile that doesn't depend on the
  // relief. The roughing toolpath's hash still being 0 shows that nothing was adopted either.
  EXPECT_EQ(profile->needsCalc, 1);
  EXPECT_EQ(roughing->sourceHash, 0);
}

// Drives the check by polling until the result is stored under the key and the slot is free again,
// since a following scheduleReachCheck needs both. The deadline turns a check that never finishes
// into a failed test instead of a hang. The key is taken by value, so a caller may read it from
// the check that is about to leave the slot.
bool pollUntilReachStored(AppState& app, const Toolpath& toolpath, std::int64_t key) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < until) {
    pollReachCheck(app);
    if (toolpath.shankCheck.key == key && !app.command.reachCheck) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(ToolpathUpkeep, ACutBelowTheReachIsCheckedOnceAndAShallowOneIsCleared) {
  UpkeepScene scene;
  AppState& app = *scene.app;
  // The flutes reach 15 mm: a depth of 20 needs a real check, while a depth of 10 can be settled
  // without one.
  const ToolpathPtr deep = scene.add("Profile", 0, 20);
  const ToolpathPtr shallow = scene.add("Profile", 1, 10);
  shallow->shankCheck.rubCount = 4;  // a warning of earlier moves
  scheduleReachCheck(app);
  ASSERT_TRUE(app.command.reachCheck);
  EXPECT_EQ(app.command.reachCheck->toolpath, deep);
  EXPECT_FALSE(app.command.reachCheck->restSim) << "no toolpath cuts before it";
  const std::int64_t key = app.command.reachCheck->key;
  EXPECT_NE(key, 0);
  // The shallow toolpath is finished within the scheduling call itself: its old warning is cleared
  // and its key stored, without taking the slot.
  EXPECT_EQ(shallow->shankCheck.rubCount, 0);
  EXPECT_NE(shallow->shankCheck.key, 0);

  ASSERT_TRUE(pollUntilReachStored(app, *deep, key));
  ReachResult direct;
  // The same analysis run directly, with no earlier stock passed in, gives the expected values.
  // They are compared exactly because the check must do the same computation on the same inputs.
  analyseToolReach(*deep, nullptr, stockTopZ(app.doc->job), stockRect(app.doc->job), direct);
  EXPECT_GT(direct.rubCount, 0);
  EXPECT_EQ(deep->shankCheck.rubCount, direct.rubCount);
  EXPECT_EQ(deep->shankCheck.worstDepth, direct.worstDepth);
  EXPECT_EQ(deep->shankCheck.x, direct.x);
  EXPECT_EQ(deep->shankCheck.y, direct.y);
  EXPECT_EQ(deep->shankCheck.z, direct.z);
  EXPECT_EQ(deep->shankCheck.narrowShank, direct.narrowShank);

  // The deep toolpath now carries the key of its present inputs, so another scheduling call must
  // neither place a check nor publish a result.
  const std::int64_t published = reachResultsPublished(app);
  scheduleReachCheck(app);
  EXPECT_FALSE(app.command.reachCheck) << "the same inputs are not checked again";
  EXPECT_EQ(reachResultsPublished(app), published);
}

TEST(ToolpathUpkeep, OneCheckAtATimeAndNoneWhileCalculating) {
  UpkeepScene scene;
  AppState& app = *scene.app;
  const ToolpathPtr first = scene.add("Profile", 0, 20);
  const ToolpathPtr second = scene.add("Profile", 1, 18);
  app.calcQueue.calcRunning = true;
  scheduleReachCheck(app);
  EXPECT_FALSE(app.command.reachCheck);
  // During a calculation even the keys stay unset, so the toolpath is still due once the
  // calculation ends.
  EXPECT_EQ(first->shankCheck.key, 0);

  app.calcQueue.calcRunning = false;
  scheduleReachCheck(app);
  ASSERT_TRUE(app.command.reachCheck);
  // Keeping a reference makes the key readable after the slot has been emptied.
  const std::shared_ptr<ReachCheck> placed = app.command.reachCheck;
  scheduleReachCheck(app);
  EXPECT_EQ(app.command.reachCheck, placed) << "the waiting check stays";
  ASSERT_TRUE(pollUntilReachStored(app, *first, placed->key));

  // The first toolpath now has its key, so the slot passes to the next one that is due.
  scheduleReachCheck(app);
  ASSERT_TRUE(app.command.reachCheck);
  EXPECT_EQ(app.command.reachCheck->toolpath, second);
  ASSERT_TRUE(pollUntilReachStored(app, *second, app.command.reachCheck->key));
  // The cut is 18 deep and the flutes reach 15, which leaves 3 mm for the shank.
  EXPECT_NEAR(second->shankCheck.worstDepth, 3, 1e-6);
}

TEST(ToolpathUpkeep, ReachKeysFollowTheToolpathsBeforeAndTheStock) {
  UpkeepScene scene;
  AppState& app = *scene.app;
  const ToolpathPtr a = scene.add("Profile", 0);
  const ToolpathPtr b = scene.add("Pocket", 0);
  const ToolpathPtr c = scene.add("Pocket", 1);
  const ToolpathPtr off = scene.add("Pocket", 1);
  off->enabled = false;
  off->shankCheck.key = 77;
  scheduleReachCheck(app);
  EXPECT_EQ(off->shankCheck.key, 0) << "a disabled toolpath's fields are cleared";
  // These cuts are 5 mm deep, within the flutes, so their keys are stored by the scheduling call
  // and can be read without polling.
  const std::int64_t ka = a->shankCheck.key, kb = b->shankCheck.key, kc = c->shankCheck.key;
  for (const std::int64_t k : {ka, kb, kc}) EXPECT_NE(k, 0);

  a->tool->diameter = 8;  // changed in place
  scheduleReachCheck(app);
  EXPECT_NE(a->shankCheck.key, ka);
  EXPECT_NE(b->shankCheck.key, kb) << "the toolpath before it changed its tool";
  EXPECT_EQ(c->shankCheck.key, kc) << "on another sheet";

  // Taken again after the tool change, so the next difference can come only from b's own moves.
  const std::int64_t kb2 = b->shankCheck.key;
  b->moves[2].x = 140;
  touchToolpathMoves(*b);
  scheduleReachCheck(app);
  EXPECT_NE(b->shankCheck.key, kb2);

  JobSetup job = app.doc->job;
  job.thickness = 25;
  test::setCommandJob(app, job);
  const std::int64_t kc2 = c->shankCheck.key;
  scheduleReachCheck(app);
  EXPECT_NE(c->shankCheck.key, kc2) << "the stock changed";
}

TEST(ToolpathUpkeep, EachSideOfATwoSidedJobKeysItsOwnToolpaths) {
  UpkeepScene scene;
  AppState& app = *scene.app;
  JobSetup job = app.doc->job;
  job.doubleSided = true;
  test::setCommandJob(app, job);
  const ToolpathPtr top = scene.add("Profile", 0);
  const ToolpathPtr bottom = scene.add("Profile", 0);
  bottom->side = 1;
  scheduleReachCheck(app);
  const std::int64_t kb = bottom->shankCheck.key;
  top->tool->diameter = 4;
  // Both toolpaths are on sheet 0, but with two sides the stock under the bottom one isn't cut by
  // the top one, so the tool change must not reach its key.
  scheduleReachCheck(app);
  EXPECT_EQ(bottom->shankCheck.key, kb);

  job.doubleSided = false;
  test::setCommandJob(app, job);
  scheduleReachCheck(app);
  // Read after the switch to one side, because the switch may change the key by itself. Only the
  // tool change that follows is being tested.
  const std::int64_t kOneSided = bottom->shankCheck.key;
  top->tool->diameter = 6;
  scheduleReachCheck(app);
  EXPECT_NE(bottom->shankCheck.key, kOneSided) << "one-sided, both share the sheet's stock";
}

}  // namespace
}  // namespace torlen
