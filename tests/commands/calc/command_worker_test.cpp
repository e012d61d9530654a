/*
 * Checks that work posted from the calling thread to the background worker comes back right:
 * calculation lists, project reads, images and model imports. The tests post through an AppState,
 * poll a ready flag up to a deadline and then take the results. The calculation tests build their
 * jobs from one scene, and some compare the worker's moves with those of calcDirectly, which runs
 * the same job without the worker. A job carries its own inputs, so the document may be edited
 * once the job is prepared.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "commands/calc/calc.h"
#include "commands/calc/calc_steps.h"
#include "commands/command_fixtures.h"
#include "document/projectjson/toolpath_json.h"
#include "state/app_state.h"

namespace torlen {
namespace {

using test::commandApp;
using test::commandPolygon;

// Waits generously for the worker's results.
std::vector<CalcResult> awaitCalcResults(AppState& app) {
  // The deadline keeps a stuck worker from hanging the test run: after 120 seconds the loop ends
  // and the expectation below fails instead.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!calcResultsReady(app) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(calcResultsReady(app));
  return takeCalcResults(app);
}

// A 120 x 80 job with a 6 mm end mill, a 60 degree V-bit and a laser, two closed shapes.
struct WorkerScene {
  AppStateRef app = commandApp(120, 80);
  std::vector<std::int64_t> ids;
  ToolpathParams form = startingToolpathParams();

  WorkerScene() {
    ToolPtr vbit = newTool("V-bit", tkVBit, 12);
    vbit->includedAngle = 60;
    // The order matters: job() takes a tool by index, and everyFamily() counts on 0 being the end
    // mill, 1 the V-bit and 2 the laser.
    app->tools = {newTool("End mill", tkEndMill, 6), vbit, newTool("Laser", tkLaser, 0.1)};
    for (const double x : {10.0, 60.0}) {
      auto o = std::make_shared<DocObject>();
      o->id = app->doc->nextId++;
      o->path = commandPolygon({{x, 10}, {x + 40, 10}, {x + 40, 50}, {x, 50}});
      app->doc->objects.push_back(o);
      ids.push_back(o->id);
    }
    form.rest = false;
    form.keepTabs = false;
    form.profile.cutDepth = 3;
    form.pocket.cutDepth = 2;
    form.drill.cutDepth = 4;
    form.engraveDepth = 1;
  }

  // Prepares a job from the scene's present state, so changes to the form or the tools must come
  // before the call. The form is copied first, so one job's tool and name don't leak into the
  // next.
  CalcJob job(FormKind kind, std::int64_t toolIdx = 0) {
    ToolpathParams params = form;
    params.toolIdx = toolIdx;
    params.name = std::string(formKindLabel(kind));
    RestSimSetup rest;
    CalcJob out;
    prepareCalcJob(*app, kind, params, ids, 0, rest, out);
    return out;
  }

  std::vector<CalcJob> everyFamily() {
    return {job(fmProfile),   job(fmPocket),      job(fmDrill),     job(fmEngrave),
            job(fmVCarve, 1), job(fmLaserCut, 2), job(fmRoughing3d)};
  }
};

// runJobOperation makes the toolpaths and runCalcJob then works on them, so the two calls can't
// change places.
std::vector<ToolpathPtr> calcDirectly(const CalcJob& job) {
  std::vector<ToolpathPtr> made = runJobOperation(job);
  runCalcJob(job, made);
  return made;
}

// One job per operation family through the worker gives the moves of the direct calls.
TEST(CommandWorker, RunsEveryFamilyAsTheDirectCallsDo) {
  WorkerScene scene;
  AppState& app = *scene.app;
  const std::vector<CalcJob> jobs = scene.everyFamily();
  postCalcJobs(app, jobs, {});
  const std::vector<CalcResult> results = awaitCalcResults(app);
  ASSERT_EQ(results.size(), jobs.size());
  EXPECT_EQ(calcDoneCount(app), static_cast<std::int64_t>(jobs.size()));
  EXPECT_EQ(calcCurrentIndex(app), -1);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const char* label = formKindLabel(jobs[i].kind).data();
    ASSERT_EQ(results[i].error, "") << label;
    EXPECT_FALSE(results[i].stopped) << label;
    const std::vector<ToolpathPtr> direct = calcDirectly(jobs[i]);
    ASSERT_EQ(results[i].toolpaths.size(), direct.size()) << label;
    // Two empty lists, or two toolpaths without moves, would compare equal and prove nothing, so
    // both are ruled out.
    ASSERT_FALSE(direct.empty()) << label;
    for (std::size_t k = 0; k < direct.size(); ++k) {
      EXPECT_FALSE(direct[k]->moves.empty()) << label;
      EXPECT_EQ(results[i].toolpaths[k]->moves, direct[k]->moves) << label;
      EXPECT_EQ(results[i].toolpaths[k]->sourceIds, scene.ids) << label;
    }
  }
}

TEST(CommandWorker, StopFlagsSkipTheirJobs) {
  WorkerScene scene;
  AppState& app = *scene.app;
  const CalcJob profile = scene.job(fmProfile);
  struct Case {
    // One flag per job by position, nonzero to skip it; a job beyond the end of the flags runs.
    std::vector<std::uint8_t> flags;
    std::vector<bool> stopped;
  };
  const Case cases[] = {
      {{0, 1, 0}, {false, true, false}},
      {{1}, {true, false, false}},  // shorter than the list: the rest run
      {{}, {false, false, false}},
  };
  for (const Case& c : cases) {
    postCalcJobs(app, {profile, profile, profile}, c.flags);
    const std::vector<CalcResult> results = awaitCalcResults(app);
    ASSERT_EQ(results.size(), 3u);
    // Skipped jobs count as done too, and the count starts again with each list: it is 3 every
    // time, not 3, 6 and 9.
    EXPECT_EQ(calcDoneCount(app), 3);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(results[i].stopped, c.stopped[i]) << i;
      EXPECT_EQ(results[i].toolpaths.empty(), c.stopped[i]) << i;
    }
  }
}

TEST(CommandWorker, EmptyListStillGivesResults) {
  AppState app;
  postCalcJobs(app, {}, {});
  EXPECT_TRUE(awaitCalcResults(app).empty());
  EXPECT_EQ(calcCurrentIndex(app), -1);
}

TEST(CommandWorker, ErrorsEndTheirJobOnly) {
  WorkerScene scene;
  AppState& app = *scene.app;
  CalcJob broken = scene.job(fmProfile);
  // Half a JSON object can't be read back as a tool. Only the presence of an error is checked for
  // it, not the wording.
  broken.toolText = "{";
  // More sideways passes than Edge Form allows.
  CalcJob refused = scene.job(fmEdgeForm);
  refused.params.edgeForm.passes = 20000;
  postCalcJobs(app, {broken, refused, scene.job(fmDrill)}, {});
  const std::vector<CalcResult> results = awaitCalcResults(app);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_NE(results[0].error, "");
  EXPECT_EQ(results[1].error, "Passes: more than 10000 passes");
  EXPECT_EQ(results[2].error, "");
  EXPECT_FALSE(results[2].toolpaths.empty());
}

// A stop aimed at the running job ends it without toolpaths; the document's toolpath of that
// job stays byte for byte as it was.
TEST(CommandWorker, StoppingLeavesTheDocumentAsItWas) {
  WorkerScene scene;
  AppState& app = *scene.app;
  scene.app->tools[0]->stepover = 0.05;  // slow enough to be stopped while it runs
  // With the 6 mm pocket set below this asks for 6 / 0.5 = 12 levels. These settings must be in
  // place before prepareCalcJob reads them.
  scene.app->tools[0]->passDepth = 0.5;
  scene.form.pocket.cutDepth = 6;
  auto existing = newToolpath("Pocket", "Pocket", nullptr);
  existing->id = 5;
  existing->moves = {{mkRapid, 1, 2, 3}, {mkFeed, 4, 5, -1}};
  existing->sourceHash = 1234;
  scene.app->doc->toolpaths = {existing};
  const std::string before = toolpathToJson(*existing).dump();
  RestSimSetup rest;
  CalcJob job;
  ToolpathParams params = scene.form;
  // The 5 is the id of the existing toolpath, which makes this job a recalculation of it.
  prepareCalcJob(*scene.app, fmPocket, params, scene.ids, 5, rest, job);
  postCalcJobs(app, {job, job}, {0, 0});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Waits until the first job is current, so that the stop meets it running. The ready test ends
  // the loop if both jobs finish unseen, and yielding instead of sleeping keeps the reaction
  // short.
  while (calcCurrentIndex(app) != 0 && !calcResultsReady(app) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  stopCalcJobOnWorker(app, 0);
  stopCalcJobOnWorker(app, 1);
  const std::vector<CalcResult> results = awaitCalcResults(app);
  ASSERT_EQ(results.size(), 2u);
  for (const CalcResult& r : results) {
    EXPECT_TRUE(r.stopped);
    EXPECT_TRUE(r.toolpaths.empty());
    EXPECT_EQ(r.error, "");
  }
  EXPECT_EQ(toolpathToJson(*existing).dump(), before);
}

// Posts, replacements and stops from this thread while the worker runs, with the sources edited
// meanwhile: every list that is collected has one result per job, and jobs that ran equal the
// direct calls on the unedited inputs.
TEST(CommandWorker, PostsAndStopsWhileJobsRun) {
  WorkerScene scene;
  AppState& app = *scene.app;
  // The jobs and the direct result are made before the loop edits the document. If a job read the
  // live sources or tool, its moves would drift away from directProfile round by round.
  const CalcJob profile = scene.job(fmProfile);
  const CalcJob pocket = scene.job(fmPocket);
  const std::vector<ToolpathPtr> directProfile = calcDirectly(profile);
  for (int round = 0; round < 12; ++round) {
    postCalcJobs(app, {profile, pocket, profile}, {});
    // Rounds 1, 4, 7 and 10 stop one job, by turns the pocket (index 1) and the first profile
    // (index 0).
    if (round % 3 == 1) stopCalcJobOnWorker(app, round % 2);
    if (round % 4 == 2) postCalcJobs(app, {profile}, {0});  // may replace the list not yet taken
    for (const DocObjectPtr& o : scene.app->doc->objects) o->path.verts[0].p.x += 1;
    scene.app->tools[0]->diameter = 3 + round;
    const std::vector<CalcResult> results = awaitCalcResults(app);
    // The replacing post may come before or after the worker has taken the first list, so either
    // of the two may be collected.
    ASSERT_TRUE(results.size() == 3u || results.size() == 1u);
    // Indexes 0 and 2 hold the profile in the long list, and index 0 does in the short one; the
    // step of 2 passes over the pocket.
    for (std::size_t i = 0; i < results.size(); i += 2) {
      if (results[i].stopped) continue;
      ASSERT_EQ(results[i].toolpaths.size(), 1u);
      EXPECT_EQ(results[i].toolpaths[0]->moves, directProfile[0]->moves);
    }
  }
  // A list still running or pending hands its results in before an empty one's.
  for (int drain = 0; drain < 4; ++drain) {
    postCalcJobs(app, {}, {});
    if (awaitCalcResults(app).empty()) break;
  }
}

TEST(CommandWorker, ProjectReadFailsWithItsPath) {
  AppState app;
  postProjectRead(app, "/nonexistent/part.torlen");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!projectDone(app) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const ProjectData data = takeProjectData(app);
  EXPECT_EQ(data.path, "/nonexistent/part.torlen");
  EXPECT_NE(data.error, "");
  EXPECT_EQ(data.document, nullptr);
}

TEST(CommandWorker, ImageBytesAreDecoded) {
  AppState app;
  postImageJob(app, {"", Bytes{1, 2, 3}});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!imageDone(app) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const ImageResult result = takeImageResult(app);
  EXPECT_EQ(result.bitmap, nullptr);
  EXPECT_NE(result.error, "");
}

// Takes the job by value: the copy is moved into the post while the caller keeps its own to change
// and post again.
ModelImportResult awaitModelImport(AppState& app, ModelImportJob job) {
  postModelImport(app, std::move(job));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!modelImportDone(app) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return takeModelImportResult(app);
}

// Two triangles make a sheet 10 mm square, rising from 0 along y = 0 to the given height along y =
// 10. The cache test needs files of different heights to have the same size.
void writeWorkerTestBox(const std::string& path, double height) {
  MeshRef m = newMesh();
  appendTriangle(*m, {0, 0, 0}, {10, 0, 0}, {0, 10, height});
  appendTriangle(*m, {10, 0, 0}, {10, 10, height}, {0, 10, height});
  updateMeshBounds(*m);
  writeStl(*m, path);
}

// A file replaced by another of the same size and modification time is read again; an unchanged
// one comes from the cache.
TEST(CommandWorker, ModelCacheFollowsTheFile) {
  AppState app;
  test::TempDir dir;
  const std::string path = (dir / "model.STL").string();
  writeWorkerTestBox(path, 4);
  ModelImportJob job;
  job.path = path;
  // The sheet is 10 mm wide, so this fit leaves its scale at 1 and meshHeight can be compared with
  // the height written.
  job.fitWidth = 10;
  job.centre = {20, 20};
  job.reliefCell = 1;
  job.key = "preview";
  job.fromPanel = true;
  const ModelImportResult first = awaitModelImport(app, job);
  ASSERT_EQ(first.error, "");
  EXPECT_EQ(first.placement.key, "preview");
  EXPECT_TRUE(first.fromPanel);
  EXPECT_DOUBLE_EQ(first.placement.meshHeight, 4);

  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  const std::string other = (dir / "other.stl").string();
  writeWorkerTestBox(other, 7);
  // utimensat takes the access time first, then the modification time; copying the whole timespec
  // keeps the nanoseconds.
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
  // The rename puts a different file under the old path. Path, size and modification time now
  // match the first import, so the file has to be told apart by something else, such as its inode.
  // A stale cache entry would give 4 below.
  ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
  EXPECT_DOUBLE_EQ(awaitModelImport(app, job).placement.meshHeight, 7);

  // With the file gone, the cached mesh must not stand in for it. The key still comes back, so the
  // failure can be matched to its request.
  std::filesystem::remove(path);
  const ModelImportResult missing = awaitModelImport(app, job);
  EXPECT_NE(missing.error, "");
  EXPECT_EQ(missing.placement.error, missing.error);
  EXPECT_EQ(missing.placement.key, "preview");

  const std::string empty = (dir / "empty.stl").string();
  MeshRef none = newMesh();
  writeStl(*none, empty);
  job.path = empty;
  EXPECT_EQ(awaitModelImport(app, job).error, "the mesh is empty");
}

// Stopping the worker joins it; a later post starts a new one.
TEST(CommandWorker, StopsAndStartsAgain) {
  WorkerScene scene;
  AppState& app = *scene.app;
  postCalcJobs(app, {scene.job(fmPocket)}, {});
  // The stop may find the pocket waiting, running or finished; whichever it is, the next post must
  // be served.
  stopCommandWorker(app);
  postCalcJobs(app, {scene.job(fmDrill)}, {});
  const std::vector<CalcResult> results = awaitCalcResults(app);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].error, "");
  stopCommandWorker(app);
}

}  // namespace
}  // namespace torlen
