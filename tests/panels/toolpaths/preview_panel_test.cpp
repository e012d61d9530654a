// Preview Toolpaths on real frames: the lists by side, the stock's look as an undo step, and a
// pocket and a profile cut on the real simulation (heights read back from the GPU) while the
// panel follows it: "Running:", the percentage over the slider, Previous / Next of a lone preview.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "commands/calc/calc_status.h"
#include "document/change_counters.h"
#include "document/projectjson/project_json.h"
#include "document/stock.h"
#include "document/undo.h"
#include "panels/panels_fixture.h"
#include "panels/toolpaths/toolpaths.h"
#include "simulation/stock/readback.h"
#include "simulation/stock/sim_time.h"
#include "simulation/stock/stock_sim.h"
#include "tools/tool.h"
#include "views/view3d/playback.h"

namespace torlen {
namespace {

using test::UiScript;

class PreviewPanel : public test::PanelTest {
 protected:
  void form(const UiScript& script) {
    frames(script, [&] {
      beginArea(*app->ui, UiRect{10, 10, 480, 980});
      previewToolpathsPanel(*app);
      endArea(*app->ui);
    });
  }
  // One frame of the panel after the 3D view's playback step.
  void frameWithPlayback(const UiScript& script = UiScript().next()) {
    frames(script, [&] {
      simPlaybackStep(*app);
      beginArea(*app->ui, UiRect{10, 10, 480, 980});
      previewToolpathsPanel(*app);
      endArea(*app->ui);
    });
  }
  void runToEnd() {
    app->view3D.simRunToEnd = true;
    for (int i = 0; i < 200 && app->view3D.simRunToEnd; ++i) frameWithPlayback();
    ASSERT_FALSE(app->view3D.simRunToEnd);
  }
  void click(const std::string& text) {
    const UiRect r = rectOf(text);
    ASSERT_GT(r.w, 0) << text;
    frameWithPlayback(UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next());
  }
  void releaseSimulation() {
    frames(UiScript().next(), [&] {
      if (app->simulation.stock) releaseStockSimGpu(*app->simulation.stock);
      app->simulation.stock.reset();
    });
  }
  // A 100 x 60 x 10 mm block, its top at 0: a 20 mm square pocket 3 mm deep cleared in rows
  // 3 mm apart around (30, 30), then a profile 2 mm deep round the square 60..80 x 20..40.
  void pocketAndProfile() {
    JobSetup& job = app->doc->job;
    job.width = 100;
    job.height = 60;
    job.thickness = 10;
    job.origin = soBottomLeft;
    job.zZero = zzMaterialSurface;
    const ToolPtr mill = newTool("End Mill 6mm", tkEndMill, 6);
    mill->feedRate = 1200;
    pocket = newToolpath("Pocket 1", "Pocket", mill);
    pocket->id = 11;
    pocket->moves.push_back({mkRapid, 23, 23, 5});
    pocket->moves.push_back({mkPlunge, 23, 23, -3});
    for (int i = 0; i < 5; ++i) {
      const double y = 23 + 3.5 * i;
      pocket->moves.push_back({mkFeed, i % 2 ? 23.0 : 37.0, y, -3});
      if (i < 4) pocket->moves.push_back({mkFeed, i % 2 ? 23.0 : 37.0, y + 3.5, -3});
    }
    pocket->moves.push_back({mkRapid, 37, 37, 5});
    profile = newToolpath("Profile 1", "Profile", mill);
    profile->id = 12;
    profile->moves = {{mkRapid, 60, 20, 5}, {mkPlunge, 60, 20, -2}, {mkFeed, 80, 20, -2},
                      {mkFeed, 80, 40, -2}, {mkFeed, 60, 40, -2},   {mkFeed, 60, 20, -2},
                      {mkRapid, 60, 20, 5}};
    for (const ToolpathPtr& tp : {pocket, profile}) {
      tp->sheet = app->doc->activeSheet;
      tp->side = app->doc->activeSide;
    }
    app->doc->toolpaths = {pocket, profile};
    app->settings.simResolution = 768;
  }
  // The height at the point, read back from the simulation.
  double heightAt(double x, double y) {
    StockSimObject& sim = *app->simulation.stock;
    std::vector<float> heights;
    frames(UiScript().next(), [&] { heights = readSimHeights(sim); });
    const auto col = static_cast<std::int64_t>((x - sim.origin.x) / sim.cell);
    const auto row = static_cast<std::int64_t>((y - sim.origin.y) / sim.cell);
    return heights.at(static_cast<std::size_t>(row * sim.cols + col));
  }

  ToolpathPtr pocket, profile;
};

TEST_F(PreviewPanel, ADoubleSidedJobListsTheOtherSideFirst) {
  useWindow(500, 1000);
  app->doc->job.doubleSided = true;
  app->doc->activeSide = 0;
  ToolpathPtr top = newToolpath("Top cut", "Profile", newTool("End Mill 6mm", tkEndMill, 6));
  top->id = 1;
  ToolpathPtr bottom = newToolpath("Bottom cut", "Pocket", newTool("End Mill 6mm", tkEndMill, 6));
  bottom->id = 2;
  bottom->side = 1;
  app->doc->toolpaths = {top, bottom};
  form(UiScript().moveTo(495, 995).next());
  const std::ptrdiff_t first = order("Bottom side (cut first, then the stock is turned over)");
  const std::ptrdiff_t second = order("Top side (the side being edited)");
  ASSERT_GE(first, 0);
  EXPECT_GT(second, first);
  EXPECT_TRUE(shown("Tick toolpaths to include them; click one to select it."));
  EXPECT_EQ(scopeOf("Top side (the side being edited)"), "preview");

  app->doc->toolpaths.clear();
  form(UiScript().next());
  EXPECT_TRUE(shown("No toolpaths to preview yet."));
  EXPECT_TRUE(shown("No toolpaths on this side."));
}

TEST_F(PreviewPanel, StockLooksLikeIsOneUndoStepThatGivesTheProjectBack) {
  useWindow(500, 1000);
  app->doc->job.skin = "Pine";
  const std::string before = documentToJson(*app->doc).dump();
  const auto counter = objectsCounter(*app->doc);
  form(UiScript().moveTo(495, 995).next());
  const auto field = app->ui->fieldRects.find("Stock looks like");
  ASSERT_NE(field, app->ui->fieldRects.end());
  const UiRect r = field->second;
  form(UiScript().click(r.x + r.w / 2, r.y + r.h / 2).next());
  // The list opens under the field at Pine; its fourth row is Walnut.
  const double walnutY = r.y + r.h + 6 + 3 * 22 + 11;
  form(UiScript().click(r.x + 40, walnutY).next());
  ASSERT_EQ(app->doc->job.skin, "Walnut");
  EXPECT_TRUE(app->doc->changed);
  EXPECT_EQ(objectsCounter(*app->doc), counter);  // no design edit: an open preview stays
  EXPECT_EQ(undoLabel(*app->doc), "Sheet look");
  undo(*app->doc);
  EXPECT_EQ(documentToJson(*app->doc).dump(), before);
}

TEST_F(PreviewPanel, PreviousTwiceWithinTwoSecondsGoesOnToTheToolpathBefore) {
  useWindow(500, 1000);
  // Three queued toolpaths of 10 segments each, drawn to the middle of the second.
  auto stock = std::make_shared<StockSimObject>();
  stock->segments.resize(30);
  stock->groups = {{nullptr, 0, 10, {}}, {nullptr, 10, 10, {}}, {nullptr, 20, 10, {}}};
  stock->drawnCount = 15;
  app->simulation.stock = stock;
  app->simulation.loaded = true;
  app->ui->time = 100;
  stepPreviewToolpath(*app, -1);
  EXPECT_TRUE(app->view3D.simSeekRequest);
  EXPECT_EQ(app->view3D.simSeekIndex, 10);
  // The 3D view got there and drew on; a second press 1.5 s later goes to the first toolpath.
  app->view3D.simSeekRequest = false;
  stock->drawnCount = 12;
  app->ui->time = 101.5;
  stepPreviewToolpath(*app, -1);
  EXPECT_EQ(app->view3D.simSeekIndex, 0);
  // Later than 2 s after a press, Previous goes back to the start of the toolpath it is in.
  app->view3D.simSeekRequest = false;
  stock->drawnCount = 13;
  app->ui->time = 110;
  stepPreviewToolpath(*app, -1);
  EXPECT_EQ(app->view3D.simSeekIndex, 10);
  stepPreviewToolpath(*app, 1);
  EXPECT_EQ(app->view3D.simSeekIndex, 20);
  app->view3D.simSeekRequest = false;
  stock->drawnCount = 25;
  stepPreviewToolpath(*app, 1);
  EXPECT_EQ(app->view3D.simSeekIndex, 30);
  app->simulation.stock.reset();
}

TEST_F(PreviewPanel, WithoutMachiningTimeTheProgressFollowsSegments) {
  useWindow(500, 1000);
  // Forty travel segments and no rapid rate: no segment takes any time.
  auto stock = std::make_shared<StockSimObject>();
  stock->segments.resize(40);
  stock->groups = {{nullptr, 0, 40, {}}};
  stock->drawnCount = 10;
  app->settings.rapidRate = 0;
  app->simulation.stock = stock;
  app->simulation.loaded = true;
  form(UiScript().moveTo(495, 995).next());
  ASSERT_TRUE(shown("25%"));
  EXPECT_TRUE(shown("Segment 10 of 40, ticked toolpaths"));
  const UiRect pct = rectOf("25%");
  const double sliderY = pct.y + pct.h + gapPx(*app->ui) + rowPx(*app->ui) / 2;
  form(UiScript().click(10 + 6 + 0.5 * (480 - 12), sliderY).next());
  EXPECT_TRUE(app->view3D.simSeekRequest);
  EXPECT_EQ(app->view3D.simSeekIndex, 20);
  EXPECT_EQ(app->view3D.simSeekFraction, 0);
  app->simulation.stock.reset();
}

TEST_F(PreviewPanel, PreviewAllCutsThePocketToItsDepthAndFollowsTheCut) {
  useWindow(500, 1000);
  pocketAndProfile();
  frameWithPlayback(UiScript().moveTo(495, 995).next());
  click("Preview All");
  ASSERT_TRUE(app->simulation.stock);
  runToEnd();
  StockSimObject& sim = *app->simulation.stock;
  const auto count = static_cast<std::int64_t>(sim.segments.size());
  ASSERT_EQ(sim.groups.size(), 2u);
  ASSERT_EQ(sim.drawnCount, count);
  frameWithPlayback();
  EXPECT_TRUE(shown("Segment " + std::to_string(count) + " of " + std::to_string(count) +
                    ", all toolpaths"));
  EXPECT_TRUE(shown("100%"));
  // Past the end the tool cuts nothing: no "Running:".
  EXPECT_FALSE(shown("Running:"));
  EXPECT_NEAR(heightAt(30, 30), -3, sim.cell);
  EXPECT_NEAR(heightAt(30, 20.6), -3, sim.cell);  // at the pocket's edge, inside the cutter
  EXPECT_NEAR(heightAt(70, 20), -2, sim.cell);    // on the profile
  EXPECT_NEAR(heightAt(10, 10), stockTopZ(app->doc->job), 1e-4);
  EXPECT_NEAR(heightAt(70, 30), stockTopZ(app->doc->job), 1e-4);  // inside the profile

  // Halfway through the machining time, part of the way along a segment of the profile.
  const std::vector<double> table =
      simTimeTable(sim, app->simulation.toolpaths, app->settings.rapidRate);
  const double total = simTotalTime(table);
  ASSERT_GT(total, 0);
  const SegmentPosition half = simSegmentAtTime(table, 0.7 * total);
  ASSERT_GE(half.index, firstSegmentOfToolpath(sim, 1));
  ASSERT_GT(half.fraction, 0);
  app->view3D.simSeekIndex = half.index;
  app->view3D.simSeekFraction = half.fraction;
  app->view3D.simSeekRequest = true;
  for (int i = 0; i < 50 && app->view3D.simSeekRequest; ++i) frameWithPlayback();
  ASSERT_EQ(sim.drawnCount, half.index);
  frameWithPlayback();
  // The partly cut segment counts, and the percentage is of the time with that part.
  EXPECT_TRUE(shown("Segment " + std::to_string(half.index + 1) + " of " + std::to_string(count) +
                    ", all toolpaths"));
  ASSERT_TRUE(shown("70%"));
  EXPECT_TRUE(shown("Running:"));
  EXPECT_TRUE(shown("Profile 1 (End Mill 6mm)"));
  EXPECT_FALSE(shown("Preview is out of date: toolpaths changed."));
  // The percentage stands over the track at 70 % of its width (6 px in at either end).
  const UiRect pct = rectOf("70%");
  const double trackX = 10 + 6, trackW = 480 - 12;
  EXPECT_NEAR(pct.x + pct.w / 2, trackX + 0.7 * trackW, 1.5);
  // A press at the middle of the slider's track, the line under the percentage, stops playing
  // and seeks to the segment at half the machining time.
  const double sliderY = pct.y + pct.h + gapPx(*app->ui) + rowPx(*app->ui) / 2;
  app->simulation.playing = true;
  form(UiScript().click(trackX + 0.5 * trackW, sliderY).next());
  const SegmentPosition mid = simSegmentAtTime(table, 0.5 * total);
  EXPECT_TRUE(app->view3D.simSeekRequest);
  EXPECT_EQ(app->view3D.simSeekIndex, mid.index);
  EXPECT_NEAR(app->view3D.simSeekFraction, mid.fraction, 1e-9);
  EXPECT_FALSE(app->simulation.playing);
  for (int i = 0; i < 50 && app->view3D.simSeekRequest; ++i) frameWithPlayback();
  frameWithPlayback();
  EXPECT_TRUE(shown("50%"));

  // Unticking the profile leaves the cut block as drawn and says so; Play loads the ticked one.
  const std::int64_t drawnBefore = sim.drawnCount;
  const UiRect item = rectOf("list:Profile 1  (End Mill 6mm)");
  ASSERT_GT(item.w, 0);
  frameWithPlayback(UiScript().click(item.x - 11, item.y + item.h / 2).next());
  EXPECT_FALSE(profile->visible);
  frameWithPlayback();
  EXPECT_TRUE(shown("Preview is out of date: toolpaths changed."));
  EXPECT_EQ(sim.drawnCount, drawnBefore);
  EXPECT_EQ(static_cast<std::int64_t>(sim.segments.size()), count);
  click("Play");
  EXPECT_TRUE(app->simulation.loaded);
  EXPECT_TRUE(app->simulation.playing);
  EXPECT_EQ(app->simulation.ids, std::vector<std::int64_t>{pocket->id});

  // Save Image asks the shell for a picture of the 3D view.
  click("Save Image...");
  EXPECT_TRUE(app->mainWindow.savePreviewRequested);
  EXPECT_EQ(app->view.activeView, 1);
  EXPECT_TRUE(shown("PNG of the 3D view"));

  // Reset empties the queue: nothing is out of date, nothing runs.
  click("Reset");
  frameWithPlayback();
  EXPECT_FALSE(shown("Preview is out of date: toolpaths changed."));
  EXPECT_FALSE(shown("Running:"));
  releaseSimulation();
}

TEST_F(PreviewPanel, PreviousAndNextOfALonePreviewPreviewTheNeighboursAlone) {
  useWindow(500, 1000);
  pocketAndProfile();
  app->command.selectedToolpathId = pocket->id;
  frameWithPlayback(UiScript().moveTo(495, 995).next());
  click("Preview Selected");
  ASSERT_EQ(app->simulation.ids, std::vector<std::int64_t>{pocket->id});
  runToEnd();
  // Playing on from a paused preview, Next previews the profile alone from its start.
  app->simulation.playing = false;
  click("Next toolpath");
  EXPECT_EQ(app->command.selectedToolpathId, profile->id);
  EXPECT_EQ(app->simulation.ids, std::vector<std::int64_t>{profile->id});
  EXPECT_EQ(app->simulation.mode, 1);
  EXPECT_EQ(app->simulation.stock->drawnCount, 0);
  EXPECT_FALSE(app->simulation.playing);
  EXPECT_TRUE(app->simulation.shown);
  // The profile is the last of the list: Next does nothing more.
  click("Next toolpath");
  EXPECT_EQ(app->simulation.ids, std::vector<std::int64_t>{profile->id});
  // Previous goes back to the pocket alone and keeps playing.
  app->simulation.playing = true;
  click("Previous toolpath");
  EXPECT_EQ(app->command.selectedToolpathId, pocket->id);
  EXPECT_EQ(app->simulation.ids, std::vector<std::int64_t>{pocket->id});
  EXPECT_TRUE(app->simulation.playing);

  // With nothing ticked, a finished lone preview still plays again, alone.
  pocket->visible = profile->visible = false;
  runToEnd();
  app->simulation.playing = false;
  click("Play");
  EXPECT_TRUE(app->simulation.playing);
  EXPECT_EQ(app->simulation.ids, std::vector<std::int64_t>{pocket->id});
  EXPECT_EQ(app->simulation.stock->drawnCount, 0);

  // A colour change re-runs a finished preview at once.
  runToEnd();
  app->simulation.playing = false;
  pocket->color = {0.1f, 0.1f, 0.1f};
  pocket->colorSet = true;
  app->simulation.speed = 1;  // a quarter millimetre a frame: the re-run cannot end in the click
  frameWithPlayback();
  click("Automatic");
  EXPECT_FALSE(pocket->colorSet);
  EXPECT_TRUE(app->simulation.loaded);
  EXPECT_TRUE(app->simulation.playing);
  EXPECT_LT(app->simulation.stock->drawnCount, simMoveCount(*app->simulation.stock));
  releaseSimulation();
}

}  // namespace
}  // namespace torlen
