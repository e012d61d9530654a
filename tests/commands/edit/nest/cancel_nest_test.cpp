// Cancelling, stopping and failing nests on the real worker thread, held at its first step by the
// worker's hook until the test lets it go. Oracle: the saved project before the nest, compared
// byte for byte without the id counters.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/errors.h"
#include "commands/edit/edit.h"
#include "commands/edit/nest/nest_fixtures.h"
#include "commands/edit/nest/nest_steps.h"
#include "document/object_query.h"
#include "document/object_transform.h"
#include "document/projectjson/project_json.h"
#include "document/undo.h"
#include "geometry/core/affine.h"
#include "geometry/nest/nest_worker_steps.h"

namespace torlen {
namespace {

// Holds the worker before its first step until released; with failure, the step raises it. The
// worker keeps its copy of the hook for the job, so the flags live as long as either does.
struct HeldNestWorker {
  struct Flags {
    std::atomic<bool> released{false};
    std::atomic<bool> reached{false};
  };
  std::shared_ptr<Flags> flags = std::make_shared<Flags>();
  // The hook keeps the bare pointer, so the text has to outlive the worker's job; the tests pass
  // string literals.
  explicit HeldNestWorker(const char* failure = nullptr) {
    setNestWorkerHook([flags = flags, failure](NestWorkerPoint, std::int64_t) {
      // Set before the wait, so the test can tell that the worker has arrived and is held. Once
      // released is set, later calls of the hook pass straight through.
      flags->reached.store(true);
      while (!flags->released.load()) std::this_thread::yield();
      if (failure) throw ValueError(failure);
    });
  }
  // The worker is released before the hook is removed, since a worker already waiting in its own
  // copy would otherwise spin forever. This also covers a test that leaves early on a failed
  // ASSERT.
  ~HeldNestWorker() {
    release();
    setNestWorkerHook({});
  }
  void release() { flags->released.store(true); }
  // Frames until the worker stands at its hook.
  bool waitForWorker(AppState& app) {
    // At 1 ms or more a frame this gives up after about a minute and returns false, so a worker
    // that never starts fails the test instead of hanging it.
    for (int frame = 0; frame < 60000 && !flags->reached.load(); ++frame) {
      pollNest(app);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return flags->reached.load();
  }
};

// Returns the project as text without its two id counters. A nest may use up ids that are not
// handed back, so each counter is only required not to fall below the reference before it is
// dropped; everything else has to match exactly.
std::string nestProjectText(const AppState& app, const nlohmann::ordered_json& reference) {
  nlohmann::ordered_json node = documentToJson(*app.doc);
  for (const char* key : {"nextId", "nextPart"}) {
    EXPECT_GE(node[key].get<std::int64_t>(), reference[key].get<std::int64_t>()) << key;
    node.erase(key);
  }
  return node.dump();
}

TEST(CancelNest, EndsThatPutEverythingBack) {
  struct Case {
    const char* name;
    const char* failure;  // the worker raises it
    bool cancel;
    const char* status;
  };
  const Case cases[] = {
      {"cancelled while the worker runs", nullptr, true, "Nest cancelled"},
      {"a worker that failed", "nest: out of memory", false, "Nest failed: nest: out of memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::NestScene scene = test::nestScene(3);
    AppState& app = *scene.app;
    const nlohmann::ordered_json before = documentToJson(*app.doc);
    const std::string beforeText = nestProjectText(app, before);
    // The hook must be in place before the nest starts the worker. As held is declared after the
    // scene, it is also destroyed first, letting the worker go while the app still exists.
    HeldNestWorker held(c.failure);
    ASSERT_TRUE(nestSelection(app, test::nestTestSettings(), false, false, true, 0.3));
    ASSERT_TRUE(held.waitForWorker(app));
    if (c.cancel) {
      // Cancelling only asks. The session lives on until the worker answers, so a poll while it is
      // held still finds the nest running with its old status.
      cancelNest(app);
      pollNest(app);
      EXPECT_TRUE(nestRunning(app)) << "the worker has not answered yet";
      EXPECT_EQ(app.statusMessage, "Nesting...");
    }
    held.release();
    ASSERT_TRUE(test::runNestFrames(app, false));
    EXPECT_EQ(app.statusMessage, c.status);
    EXPECT_EQ(nestProjectText(app, before), beforeText);
    EXPECT_FALSE(canUndo(*app.doc));
    // Putting the project back must remove the nest's step altogether. A plain undo would leave it
    // on the redo side.
    EXPECT_FALSE(canRedo(*app.doc)) << "the nest cannot be redone";
    EXPECT_FALSE(app.nest.session);
  }
}

TEST(CancelNest, StopKeepsTheBestSoFar) {
  test::NestScene scene = test::nestScene(3);
  AppState& app = *scene.app;
  HeldNestWorker held;
  // A time budget of 0 sets no limit: this nest runs until it is stopped.
  ASSERT_TRUE(nestSelection(app, test::nestTestSettings(), false, false, true, 0));
  ASSERT_TRUE(held.waitForWorker(app));
  stopNesting(app);
  EXPECT_TRUE(app.nest.session->stopping);
  held.release();
  ASSERT_TRUE(test::runNestFrames(app, false)) << "a nest until stopped ends after Stop";
  // Only the beginning is compared; what follows the semicolon is left open.
  EXPECT_TRUE(app.statusMessage.starts_with("Nested 3 parts on the material; "))
      << app.statusMessage;
  EXPECT_EQ(undoLabel(*app.doc), "Nest");
}

TEST(CancelNest, AnEditDuringTheNestStopsItAndIsKept) {
  test::NestScene scene = test::nestScene(3);
  AppState& app = *scene.app;
  const double x0 = objectBounds(*scene.parts[1]).minX;
  HeldNestWorker held;
  ASSERT_TRUE(nestSelection(app, test::nestTestSettings(), false, false, true, 0.3));
  ASSERT_TRUE(held.waitForWorker(app));
  // Copied now because the edit ends the session, while the worker's job still has to be followed
  // by its id.
  const std::int64_t jobId = app.nest.session->jobId;
  // The edit is made as a command would make it, first the undo step and then the change, so it
  // lies on top of the nest's own step.
  pushUndo(*app.doc, "Nudge");
  transformObject(*scene.parts[1], translateAffine({5, 0}));
  pollNest(app);
  EXPECT_FALSE(nestRunning(app));
  EXPECT_EQ(app.statusMessage, "Nest stopped: the design changed while nesting");
  held.release();
  // The session is over but the job is not. The loop waits for the worker, for a minute or so at
  // most, so that its late result really exists before the next poll.
  for (int frame = 0; frame < 12000 && !nestFinished(jobId); ++frame) {
    pollNest(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(nestFinished(jobId));
  // This poll meets the finished result and must drop it: the part stays 5 mm from where it was,
  // and the status does not change.
  pollNest(app);
  EXPECT_DOUBLE_EQ(objectBounds(*scene.parts[1]).minX, x0 + 5) << "the edit stays";
  EXPECT_EQ(app.statusMessage, "Nest stopped: the design changed while nesting");
  // Undo takes back the edit, then the nest.
  EXPECT_EQ(undoLabel(*app.doc), "Nudge");
  undo(*app.doc);
  EXPECT_EQ(undoLabel(*app.doc), "Nest");
}

// Cancels a nest whose result is already in the document. If the nest's step is still the newest,
// it is taken back and the part returns to x0. If another step lies on top, the nested position
// and that step both stay, as undoing then would hit the wrong change.
TEST(CancelNest, AfterTheResult) {
  struct Case {
    const char* name;
    const char* newerStep;  // recorded on top of the nest; null for none
    bool undone;
  };
  const Case cases[] = {
      {"the prompt's Cancel", nullptr, true},
      {"after another change", "Nudge", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::NestScene scene = test::nestScene(2);
    AppState& app = *scene.app;
    const double x0 = objectBounds(*scene.parts[0]).minX;
    ASSERT_TRUE(nestSelection(app, test::nestTestSettings(), false, false, true, 0.3));
    ASSERT_TRUE(test::runNestFrames(app, true));
    // Looked up by id instead of read through scene.parts, so that the value comes from the object
    // the document holds at that moment.
    const double nested = objectBounds(*objectById(*app.doc, scene.parts[0]->id)).minX;
    if (c.newerStep) pushUndo(*app.doc, c.newerStep);
    cancelNest(app);
    EXPECT_EQ(app.statusMessage, "Nest cancelled");
    EXPECT_DOUBLE_EQ(objectBounds(*objectById(*app.doc, scene.parts[0]->id)).minX,
                     c.undone ? x0 : nested);
    EXPECT_FALSE(canRedo(*app.doc));
    EXPECT_EQ(undoLabel(*app.doc), c.newerStep ? c.newerStep : "");
  }
}

}  // namespace
}  // namespace torlen
