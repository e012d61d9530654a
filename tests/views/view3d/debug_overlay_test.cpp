// The 3D debug overlay's texts, its wrapping and fitting in a narrow view and its corner, with the
// views' window for the text widths and one drawn frame.
#include "views/view3d/debug_overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "support/ui_driver.h"
#include "ui/core/context.h"
#include "views/view3d/scene_cache.h"

namespace torlen {
namespace {

TEST(DebugOverlayText, CountsAndRanges) {
  const std::pair<std::int64_t, const char*> counts[] = {{9999, "9999"},     {10000, "10k"},
                                                         {12999, "12k"},     {999999, "999k"},
                                                         {1000000, "1.00M"}, {2500000, "2.50M"}};
  for (const auto& [n, text] : counts) EXPECT_EQ(compactCount(n), text) << n;
  EXPECT_EQ(rangeText(2, 2), "2");
  EXPECT_EQ(rangeText(3, 2), "3");
  EXPECT_EQ(rangeText(2, 8), "2-8");
}

TEST(DebugOverlayText, PartsLargestFirstInStableOrder) {
  PhaseTimer t;
  t.names = {"a", "b", "c", "d"};
  t.ms = {1, 3, 1, 2};
  const auto top = topPartTimes(t, 3);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].first, "b");
  EXPECT_EQ(top[1].first, "d");
  EXPECT_EQ(top[2].first, "a");
}

// The frame line's parts are of the same passes: they add up to the frame, and a part the last
// passes did not run shows 0, however long it ran before.
TEST(DebugOverlayText, FramePartsAddUpAndPartsNotRunShowZero) {
  FrameParts average;
  const FrameParts in3D{
      .ui = 0.5, .view3d = 17.5, .sim = 11, .submit = 1, .present = 2, .other = 1};
  for (int i = 0; i < 30; ++i) averageFrameParts(average, in3D);
  EXPECT_NEAR(average.total(), in3D.total(), 1e-9);
  FrameParts in2D{.ui = 0.6, .view2d = 1.5, .submit = 0.8, .present = 0.5, .other = 0.2};
  averageFrameParts(average, in2D);
  EXPECT_EQ(average.view3d, 0);
  EXPECT_EQ(average.sim, 0);
  EXPECT_NEAR(average.total(), in2D.total(), 1e-9);
  // Passes of the same parts are smoothed, and still add up.
  in2D.view2d = 3.5;
  averageFrameParts(average, in2D);
  EXPECT_GT(average.view2d, 1.5);
  EXPECT_LT(average.view2d, 3.5);
  EXPECT_NEAR(average.total(),
              average.ui + average.view2d + average.submit + average.present + average.other,
              1e-12);
}

class DebugOverlayTest : public testing::Test {
 protected:
  void SetUp() override {
    test::UiDriver& driver = test::UiDriver::get();
    driver.setUp(400, 300);
    app_ = newAppState(nullptr);
    app_->ui = driver.contextRef();
    app_->renderer = driver.ctx().renderer;
  }
  void TearDown() override {
    inContext([&] {
      releaseSceneCache3D(*app_);
      dropAppState(app_);
    });
  }
  static void inContext(const std::function<void()>& f) {
    test::UiDriver::get().run(test::UiScript{}, [&](UiContext&, int) { f(); });
  }
  AppStateRef app_;
};

// Lines with "  |  " break there into rows, continuation rows indented by four blanks; the line
// of frame times has no separator and stays whole while the text shrinks, never below half.
TEST_F(DebugOverlayTest, TheFrameLineShowsTheAveragedParts) {
  averageFrameParts(app_->frameValues.partsMs,
                    {.ui = 0.5, .view2d = 2, .submit = 1, .present = 0.5, .other = 0.3});
  inContext([&] {
    const std::vector<std::string> lines = debugOverlayLines(*app_, UiRect{0, 0, 800, 600});
    const auto frame = std::find_if(lines.begin(), lines.end(),
                                    [](const std::string& l) { return l.starts_with("FPS "); });
    ASSERT_NE(frame, lines.end());
    EXPECT_NE(frame->find("frame 4.3 ms  =  ui 0.5 + 2D 2.0 + 3D 0.0 + sim 0.0 + submit 1.0 + "
                          "swap/vsync 0.5 + other 0.3"),
              std::string::npos)
        << *frame;
  });
}

TEST_F(DebugOverlayTest, ANarrowViewWrapsAtSeparatorsAndShrinksTheText) {
  const UiRect view{0, 0, 220, 300};
  inContext([&] {
    const std::vector<std::string> lines = debugOverlayLines(*app_, view);
    const DebugOverlayLayout layout = layoutDebugOverlay(*app_, view);
    const double small = smallTextPx(*app_->ui);
    EXPECT_LT(layout.size, small);
    EXPECT_GE(layout.size, small / 2);
    // Each source line is its rows joined again.
    std::size_t row = 0;
    int wrapped = 0;
    for (const std::string& line : lines) {
      ASSERT_LT(row, layout.rows.size());
      std::string joined = layout.rows[row++].text;
      while (row < layout.rows.size() && layout.rows[row].text.starts_with("    ")) {
        joined += "  |  " + layout.rows[row++].text.substr(4);
        wrapped += 1;
      }
      EXPECT_EQ(joined, line);
      if (line.starts_with("FPS ")) {
        EXPECT_EQ(layout.rows[row - 1].text, line);
      }
    }
    EXPECT_EQ(row, layout.rows.size());
    EXPECT_GE(wrapped, 3) << "the window, GPU and last-calculation lines break";
    EXPECT_TRUE(layout.rows[0].title);
    EXPECT_FALSE(layout.rows[1].title);
  });
}

TEST_F(DebugOverlayTest, OnOpenGLNoMemoryLineAndTheWindowSystem) {
  inContext([&] {
    const std::vector<std::string> lines = debugOverlayLines(*app_, UiRect{0, 0, 400, 300});
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(lines[2].starts_with("OpenGL ")) << lines[2];
    EXPECT_TRUE(lines[2].ends_with("windows: X11")) << lines[2];
    for (const std::string& line : lines) EXPECT_FALSE(line.starts_with("GPU memory:")) << line;
  });
}

TEST_F(DebugOverlayTest, TheSimulationLineFollowsTheQueueAndPlay) {
  app_->view3D.stats.simMovesDrawn = 250;
  app_->view3D.stats.simMovesQueued = 1000;
  app_->simulation.playing = true;
  app_->simulation.speed = 40.7;
  inContext([&] {
    const std::vector<std::string> lines = debugOverlayLines(*app_, UiRect{0, 0, 400, 300});
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Simulation 250 / 1000 segments (25.0%), animating at 40 segs per 1/60 s"),
              lines.end());
  });
}

TEST_F(DebugOverlayTest, TheMachineViewPutsThePanelTopRight) {
  const UiRect view{10, 20, 380, 260};
  inContext([&] {
    app_->view.activeView = 1;
    const UiRect left = layoutDebugOverlay(*app_, view).panel;
    EXPECT_DOUBLE_EQ(left.x, 18);
    EXPECT_DOUBLE_EQ(left.y, 28);
    app_->view.activeView = 2;
    const UiRect right = layoutDebugOverlay(*app_, view).panel;
    EXPECT_DOUBLE_EQ(right.x + right.w, 10 + 380 - 8);
    EXPECT_DOUBLE_EQ(right.y, 28);
  });
}

// Drawn only while the flag is set: the panel darkens its left margin.
TEST_F(DebugOverlayTest, DrawsOnlyWhileTheFlagIsSet) {
  const UiRect view{0, 0, 400, 300};
  auto frame = [&](bool on) {
    app_->view.show3dDebug = on;
    return test::UiDriver::get().run(
        test::UiScript{}, [&](UiContext&, int) { drawDebugOverlay(*app_, view); }, 1);
  };
  const test::Rgba off = frame(false).at(12, 20);
  const test::Rgba on = frame(true).at(12, 20);
  EXPECT_LT(on.r + on.g + on.b, off.r + off.g + off.b - 60);
}

}  // namespace
}  // namespace torlen
