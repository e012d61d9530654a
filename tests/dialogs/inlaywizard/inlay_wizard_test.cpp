// The Inlay Wizard: its worker with real threads (latest job wins, failures carried as text, the
// stop and join at exit), the copies taken from the selection, and a few real frames.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

#include "../common/dialog_fixture.h"
#include "dialogs/inlaywizard/inlaywizard.h"
#include "document/object_edit.h"
#include "document/undo.h"
#include "geometry/path/path_build.h"
#include "geometry/polygon/polyline.h"
#include "state/app_state.h"
#include "toolpaths/generators/islands.h"
#include "tools/tool.h"
#include "tools/tool_json.h"

namespace torlen {
namespace {

using test::UiPicture;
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
    std::lock_guard<std::mutex> hold(worker.thread.lock);
    return worker.busy && !worker.mailbox.pending;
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
  EXPECT_FALSE(app->inlayWizard.worker->thread.running());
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

  // An edit of the design changes the key, so a shown verdict cannot outlive it: also one that
  // adds no undo step to an unsaved design (a drag merged into its step). A save changes nothing
  // the check uses and keeps the key.
  const std::string before = inlayFitKey(*app);
  EXPECT_EQ(inlayFitKey(*app), before);
  pushUndo(*app->doc, "Move");
  female->path.verts[0].p.x += 1;
  app->doc->changed = true;
  const std::string moved = inlayFitKey(*app);
  EXPECT_NE(moved, before);
  female->path.verts[0].p.x += 1;
  app->doc->changed = true;
  const std::string dragged = inlayFitKey(*app);
  EXPECT_NE(dragged, moved);
  app->doc->changed = false;
  EXPECT_EQ(inlayFitKey(*app), dragged);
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

// Real frames of the verdicts: the opening's search ends in a fit with no red mark in the top
// view. The end mill picked in the tool chooser relabels the fields in the same frame, and with
// a side glue gap of 0 typed in, the check after the pause stops short, hitting the pocket: red
// squares stand in the top view at the hit nodes and nowhere else.
TEST_F(InlayWizard, VerdictAndHitMarksThroughFrames) {
  UiContext& ctx = useWindow(1100, 800);
  ctx.collectLabels = true;
  app->tools = {vbit(60), newTool("End mill 3", tkEndMill, 3)};
  const Polyline star = starRing({30, 20}, 20, 8);
  select(star);
  select(translateRing(mirrored(star), 150));
  openInlayWizard(*app);
  const InlayWizardState& w = app->inlayWizard;
  const auto draw = [&] { drawInlayWizard(*app); };
  UiPicture pic;
  const auto settle = [&] {
    return test::waitUntil(
        [&] {
          pic = frames(UiScript().wait(0.2).next(), draw);
          return !w.searching && w.fitResult.valid && w.fitKey == w.fitResultKey &&
                 !inlayWorkerBusy(*app);
        },
        std::chrono::seconds(600));
  };
  const auto shownStartingWith = [&](std::string_view start) {
    for (const auto& [text, rect] : ctx.labelTexts)
      if (text.rfind(start, 0) == 0) return true;
    return false;
  };
  // The top view: the box below the status in the fit column, found by its left border.
  const auto topView = [&] {
    const UiRect status = ctx.labelTexts.at("Fit check");
    const double x = status.x + 0.5;  // the box's left border, left of every text
    double y = status.y + status.h;
    while (y < pic.height && !pic.near(x, y, ctx.theme.lineColor)) ++y;
    return UiRect{status.x, y, status.w, 170};
  };
  const Color hit = hexColor(0xE03131, 1);

  ASSERT_TRUE(settle());
  EXPECT_TRUE(ctx.labelTexts.contains(
      "Same shape. The male copy is already mirrored, so it is cut as drawn."));
  ASSERT_TRUE(w.fitResult.fits) << w.autoMessage;
  EXPECT_TRUE(ctx.labelTexts.contains("Fits: the walls meet and fill the pocket at the surface."));
  EXPECT_TRUE(ctx.labelTexts.contains("Flat depth"));
  EXPECT_EQ(pic.count(hit, topView()), 0);

  // The chooser's search picks the end mill; its frame already shows the end mill's fields.
  const UiRect toolRow = ctx.labelTexts.at("Tool");
  UiScript pick;
  pick.click(toolRow.x + 60 + 40, toolRow.y + rowPx(ctx) / 2).next(2);
  pick.type("End").next().keyPress(keyEnter);
  frames(pick, draw);
  ASSERT_EQ(app->toolpathForm.toolIdx, 1);
  EXPECT_TRUE(ctx.labelTexts.contains("Pocket depth"));
  EXPECT_TRUE(ctx.labelTexts.contains("Extra step depth"));
  EXPECT_FALSE(ctx.labelTexts.contains("Flat depth"));
  EXPECT_FALSE(ctx.labelTexts.contains("Gap above surface"));

  const UiRect gap = ctx.fieldRects.at("Side glue gap");
  UiScript type;
  type.click(gap.x + gap.w / 2, gap.y + gap.h / 2).next();
  type.keyPress(keyA, keyModCtrl).type("0").next().keyPress(keyEnter).next();
  frames(type, draw);
  EXPECT_EQ(app->toolpathForm.inlay.sideGap, 0);
  ASSERT_TRUE(settle());
  const InlayFitResult& r = w.fitResult;
  ASSERT_GT(r.hitCount, 0);
  EXPECT_TRUE(shownStartingWith("Won't fit: the piece stops "));

  // Each hit node's square is red; every red pixel lies on one of them.
  const UiRect view = topView();
  const PolygonSet regions = closedPathsToPolygons(objectsPaths(*app, w.femaleIds), 0.01);
  const Rect b = polylinesBounds(regions);
  const double scale =
      std::min((view.h - 20) / (b.maxY - b.minY), (view.w - 20) / (b.maxX - b.minX));
  const double left = view.x + (view.w - (b.maxX - b.minX) * scale) / 2;
  const double bottom = view.y + (view.h + (b.maxY - b.minY) * scale) / 2;
  const FitGrid& g = r.pocketHeights;
  std::vector<Vec2> marks;
  for (std::int64_t j = 0; j < g.ny; ++j)
    for (std::int64_t i = 0; i < g.nx; ++i)
      if (r.hitMask[static_cast<std::size_t>(j * g.nx + i)])
        marks.push_back({left + (gridNodeX(g, i) - b.minX) * scale,
                         bottom - (gridNodeY(g, j) - b.minY) * scale});
  const double half = std::max(g.cell * scale, 2.0) / 2 + 1;
  for (const Vec2& m : marks)
    EXPECT_GT(pic.count(hit, {m.x - half, m.y - half, 2 * half, 2 * half}), 0) << m.x << "," << m.y;
  int stray = 0;
  for (int y = static_cast<int>(view.y); y < view.y + view.h; ++y)
    for (int x = static_cast<int>(view.x); x < view.x + view.w; ++x) {
      if (!pic.near(x + 0.5, y + 0.5, hit)) continue;
      const bool onMark = std::any_of(marks.begin(), marks.end(), [&](const Vec2& m) {
        return std::abs(x + 0.5 - m.x) <= half && std::abs(y + 0.5 - m.y) <= half;
      });
      stray += onMark ? 0 : 1;
    }
  EXPECT_EQ(stray, 0);
  stopInlayWorker(*app);
}

// Below 640 px the fit column stands under the settings column; wider, beside it.
TEST_F(InlayWizard, NarrowWindowsStackTheColumns) {
  for (const int width : {1100, 600}) {
    UiContext& ctx = useWindow(width, 800);
    ctx.collectLabels = true;
    openInlayWizard(*app);  // nothing selected: no worker
    frames(UiScript().next(3), [&] { drawInlayWizard(*app); });
    const UiRect settings = ctx.labelTexts.at("Settings");
    const UiRect fit = ctx.labelTexts.at("Fit check");
    const UiRect step = ctx.labelTexts.at("Step width");
    if (width < 640 + 40) {
      EXPECT_EQ(fit.x, settings.x) << width;
      EXPECT_GT(fit.y, step.y + step.h) << width;
    } else {
      EXPECT_GT(fit.x, settings.x + 300) << width;
      EXPECT_NEAR(fit.y, settings.y, rowPx(ctx) / 2) << width;
    }
  }
}

}  // namespace
}  // namespace torlen
