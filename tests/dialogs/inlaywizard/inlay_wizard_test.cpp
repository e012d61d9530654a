// The Inlay Wizard: its worker with real threads (latest job wins, failures carried as text, the
// stop and join at exit), the copies taken from the selection, and a few real frames.
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "../common/dialog_fixture.h"
#include "dialogs/inlaywizard/inlaywizard.h"
#include "document/object_edit.h"
#include "document/undo.h"
#include "geometry/path/path_build.h"
#include "state/app_state.h"
#include "tools/tool.h"
#include "tools/tool_json.h"

namespace torlen {
namespace {

using test::UiScript;

Polyline starRing(Vec2 c, double outer, double inner) {
  Polyline ring;
  for (int i = 0; i < 10; ++i) {
    const double a = std::numbers::pi / 2 + std::numbers::pi * i / 5 + 0.2;
    const double r = i % 2 == 0 ? outer : inner;
    ring.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return ring;
}

Polyline mirrored(const Polyline& ring) {
  Polyline out;
  for (auto it = ring.rbegin(); it != ring.rend(); ++it) out.push_back({-it->x, it->y});
  return out;
}

Polyline translateRing(Polyline ring, double dx) {
  for (Vec2& p : ring) p.x += dx;
  return ring;
}

ToolPtr vbit(double angle) {
  ToolPtr t = newTool("V-bit 60", tkVBit, 12);
  t->includedAngle = angle;
  return t;
}

InlayFitJob fitJob(const std::string& key, const Polyline& ring, const Tool& tool) {
  InlayFitJob job;
  job.key = key;
  job.femalePaths = {pathFromPoints(ring, true)};
  job.toolJson = toolJsonText(tool);
  job.params = defaultInlayParams();
  job.params.clearanceTool = nullptr;
  job.cutSetup.tolerance = 0.01;
  return job;
}

class InlayWizard : public test::DialogTest {
 protected:
  DocObjectPtr select(const Polyline& ring, bool closed = true) {
    DocObjectPtr o = addPathObject(*app->doc, pathFromPoints(ring, closed), "copy");
    o->selected = true;
    app->doc->selectionOrder.push_back(o->id);
    return o;
  }
  void SetUp() override {
    test::DialogTest::SetUp();
    app->doc = newDocument();
  }
  void TearDown() override {
    stopInlayWorker(*app);
    test::DialogTest::TearDown();
  }
};

// Two fit checks sent while the worker is busy with a search: the first waits in the mailbox and
// is replaced, so only the second is checked and published.
TEST_F(InlayWizard, LatestJobWinsAndFailuresCarryTheirText) {
  const ToolPtr tool = vbit(60);
  const Polyline star = starRing({40, 40}, 40, 17);
  InlayFitJob search = fitJob("search", star, *tool);
  search.candidateToolJsons = {toolJsonText(*tool)};
  submitInlayJob(*app, search);
  EXPECT_TRUE(inlayWorkerBusy(*app));
  // Once the worker has taken the search, the next jobs wait in the mailbox.
  InlayWorker& worker = *app->inlayWizard.worker;
  ASSERT_TRUE(test::waitUntil([&] {
    std::lock_guard<std::mutex> hold(worker.lock);
    return worker.busy && !worker.pending;
  }));
  InlayFitJob first = fitJob("first", starRing({10, 10}, 8, 3), *tool);
  first.toolJson = "{ not json";
  submitInlayJob(*app, first);
  InlayFitJob second = fitJob("second", starRing({10, 10}, 8, 3), *tool);
  second.toolJson = "{ not json";  // fails quickly: its error is carried beside the result
  submitInlayJob(*app, second);
  EXPECT_TRUE(first.key.empty());  // the caller's job is left empty

  InlayFitResult fit;
  InlaySearchResult found;
  std::string key, error, searchError;
  ASSERT_TRUE(test::waitUntil([&] { return pollInlayFit(*app, fit, key, error); },
                              std::chrono::seconds(600)));
  EXPECT_EQ(key, "second");
  EXPECT_FALSE(fit.valid);
  EXPECT_FALSE(error.empty());
  ASSERT_TRUE(pollInlaySearch(*app, found, searchError));  // the search ended before
  EXPECT_TRUE(searchError.empty());
  EXPECT_GT(found.tries, 0);
  EXPECT_FALSE(pollInlayFit(*app, fit, key, error));  // the slot was emptied
  EXPECT_FALSE(inlayWorkerBusy(*app));
}

// The exit's stop reaches a running search at its next progress check, and the thread is joined
// before the state is freed; nothing is published.
TEST_F(InlayWizard, StopsAndJoinsAtExitWithASearchRunning) {
  const ToolPtr tool = vbit(60);
  InlayFitJob search = fitJob("search", starRing({40, 40}, 40, 17), *tool);
  search.candidateToolJsons = {toolJsonText(*tool)};
  submitInlayJob(*app, search);
  const auto start = std::chrono::steady_clock::now();
  stopInlayWorker(*app);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
  EXPECT_FALSE(app->inlayWizard.worker->thread.joinable());
  InlaySearchResult found;
  std::string error;
  EXPECT_FALSE(pollInlaySearch(*app, found, error));
  InlayFitJob late = fitJob("late", starRing({10, 10}, 8, 3), *tool);
  submitInlayJob(*app, late);  // a stopped worker takes no job
  EXPECT_FALSE(inlayWorkerBusy(*app));
}

// A search that fails is reported as a failure with its text, not as a search that tried nothing.
TEST_F(InlayWizard, AFailedSearchSaysSo) {
  InlayFitJob search = fitJob("search", starRing({10, 10}, 8, 3), *vbit(60));
  search.candidateToolJsons = {"[1, 2"};
  search.toolJson = "[1, 2";
  submitInlayJob(*app, search);
  app->inlayWizard.searching = true;
  ASSERT_TRUE(test::waitUntil([&] { return !inlayWorkerBusy(*app); }));
  takeInlaySearchResult(*app);
  EXPECT_FALSE(app->inlayWizard.searching);
  EXPECT_EQ(app->inlayWizard.autoMessage.rfind("Auto settings failed: ", 0), 0u)
      << app->inlayWizard.autoMessage;
}

// The cross-section's depth scale: a 10 mm range in a 230 px box is 21.4 px per mm.
TEST(InlayPictures, DepthScale) {
  InlayFitResult r;
  r.backing = 1;      // top 4
  r.pocketDepth = 4;  // bottom -6
  r.seat = 3;
  EXPECT_NEAR(sectionVerticalScale(r, 230, false, 5), 21.4, 1e-12);
  EXPECT_NEAR(sectionVerticalScale(r, 230, false, 5) / 5, 4.28, 1e-12);  // "depth x4.3"
  EXPECT_EQ(sectionVerticalScale(r, 230, true, 5), 5);
}

TEST_F(InlayWizard, CopiesFromTheSelection) {
  app->tools = {newTool("End mill 3", tkEndMill, 3), vbit(30), vbit(60), vbit(90)};
  // Nothing selected, then three vectors in a chain: one piece.
  openInlayWizard(*app);
  EXPECT_EQ(app->inlayWizard.selectionMessage.rfind("Nothing is selected. Select the two", 0), 0u);
  EXPECT_EQ(app->toolpathForm.toolIdx, 2);  // the first V-bit of 90 or 60 degrees
  select({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  select({{10, 0}, {20, 0}, {20, 10}, {10, 10}});  // touches along an edge
  select({{15, 5}, {30, 5}, {30, 20}, {15, 20}});
  openInlayWizard(*app);
  EXPECT_EQ(app->inlayWizard.selectionMessage.rfind("The selection is 1 separate pieces.", 0), 0u);

  // Two copies, the male drawn mirrored; the first selected is the female wherever it lies.
  for (const DocObjectPtr& o : app->doc->objects) o->selected = false;
  app->doc->selectionOrder.clear();
  const Polyline star = starRing({0, 0}, 20, 8);
  const DocObjectPtr female = select(translateRing(star, 100));
  select(mirrored(star));
  openInlayWizard(*app);
  const InlayWizardState& w = app->inlayWizard;
  EXPECT_TRUE(w.selectionMessage.empty()) << w.selectionMessage;
  ASSERT_EQ(w.femaleIds.size(), 1u);
  EXPECT_EQ(w.femaleIds[0], female->id);
  EXPECT_TRUE(w.shapeMatch.sameShape);
  EXPECT_TRUE(w.shapeMatch.maleMirrored);
  EXPECT_FALSE(app->toolpathForm.inlay.mirror);  // cut as drawn
  EXPECT_TRUE(w.autoRequested);
  EXPECT_TRUE(w.window->open);

  // An edit of the design changes the key, so a shown verdict cannot outlive it.
  const std::string before = inlayFitKey(*app);
  EXPECT_EQ(inlayFitKey(*app), before);
  pushUndo(*app->doc, "Move");
  female->path.verts[0].p.x += 1;
  EXPECT_NE(inlayFitKey(*app), before);
}

// Real frames: the copies line and the shape note, the search asked for by the opening running
// on the worker, and the exit stopping it.
TEST_F(InlayWizard, OpensAndSearchesThroughFrames) {
  useWindow(1100, 800);
  UiContext& ctx = UiDriver::get().ctx();
  ctx.collectLabels = true;
  app->tools = {vbit(60)};
  const Polyline star = starRing({30, 20}, 20, 8);
  select(star);
  select(translateRing(mirrored(star), 150));
  openInlayWizard(*app);
  frames(UiScript().next(2), [&] { drawInlayWizard(*app); });
  EXPECT_TRUE(
      ctx.labelTexts.contains("Female (pocket): 1 vector(s)   Male (inlay piece): 1 vector(s)"));
  EXPECT_TRUE(app->inlayWizard.searching);
  EXPECT_TRUE(inlayWorkerBusy(*app));
  // Swap twice restores the copies.
  const auto ids = app->inlayWizard.femaleIds;
  const UiRect swap = ctx.labelTexts.count("Swap") ? ctx.labelTexts.at("Swap") : UiRect{};
  ASSERT_GT(swap.w, 0);
  for (int i = 0; i < 2; ++i)
    frames(UiScript().click(swap.x + swap.w / 2, swap.y + swap.h / 2).next(),
           [&] { drawInlayWizard(*app); });
  EXPECT_EQ(app->inlayWizard.femaleIds, ids);
  stopInlayWorker(*app);
}

}  // namespace
}  // namespace torlen
