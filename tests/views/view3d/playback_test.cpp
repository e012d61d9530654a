// The preview's playback step on a real simulation in the views' window: play paced by path
// length, dwells, zero-length segments, seeks with partial cuts, and the run to the end with and
// without the GPU timer. The frame time is fed by the test, one step at a time.
#include "views/view3d/playback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "gpu/gpu.h"
#include "simulation/stock/checkpoints.h"
#include "simulation/stock/readback.h"
#include "simulation/stock/stock_sim.h"
#include "state/app_state.h"
#include "support/ui_driver.h"
#include "tools/tool.h"
#include "ui/core/context.h"
#include "views/view3d/scene_cache.h"
#include "views/view3d/view3d_oracle.h"

namespace torlen {
namespace {

void inContext(const std::function<void()>& f) {
  test::UiDriver::get().run(test::UiScript{}, [&](UiContext&, int) { f(); });
}

struct Seg {
  double length;  // along x, mm
  double dwell = 0;
};

class PlaybackTest : public testing::Test {
 protected:
  void SetUp() override {
    test::UiDriver& driver = test::UiDriver::get();
    driver.setUp(400, 300);
    app_ = newAppState(nullptr);
    app_->ui = driver.contextRef();
    inContext([&] {
      releaseSceneCache3D(*app_);
      ensureViewTargets(*app_, 64, 48, false);
    });
  }
  void TearDown() override {
    inContext([&] {
      if (app_->simulation.stock) releaseStockSimGpu(*app_->simulation.stock);
      app_->simulation.stock.reset();
      releaseSceneCache3D(*app_);
      dropAppState(app_);
    });
  }

  // A 32 x 32 mm stock of 128 x 128 cells with the segments end to end along y = 16 at z -1
  // (turning back at the edges), cut by a 2 mm end mill.
  static StockSim makeSim(const std::vector<Seg>& segs) {
    StockSim sim = newStockSim({0, 0}, 32, 32, -10, 0, 128);
    auto tool = std::make_shared<Tool>();
    tool->kind = tkEndMill;
    tool->diameter = 2;
    double x = 2, dir = 1;
    SimToolGroup group;
    group.tool = tool;
    for (const Seg& s : segs) {
      const auto i = static_cast<std::int64_t>(sim->segments.size());
      if (x + dir * s.length > 31) dir = -1;
      if (x + dir * s.length < 1) dir = 1;
      SimSegment seg;
      seg.x0 = static_cast<float>(x);
      seg.x1 = static_cast<float>(x + dir * s.length);
      seg.y0 = seg.y1 = 16;
      seg.z0 = seg.z1 = -1;
      seg.r = seg.a = 1;
      sim->segments.push_back(seg);
      sim->zOffsets.push_back(0);
      group.sourceMoves.push_back(static_cast<std::int32_t>(i));
      if (s.dwell > 0) sim->dwellLengths[i] = s.dwell;
      x += dir * s.length;
    }
    group.count = static_cast<std::int64_t>(segs.size());
    sim->groups.push_back(group);
    restartStockSim(*sim);
    return sim;
  }
  void load(const std::vector<Seg>& segs) {
    inContext([&] { app_->simulation.stock = makeSim(segs); });
  }
  StockSimObject& sim() { return *app_->simulation.stock; }
  // One playback step with frame time dt.
  void step(double dt) {
    inContext([&] {
      app_->ui->dt = dt;
      simPlaybackStep(*app_);
    });
  }
  void play(double speed) {
    app_->simulation.speed = speed;
    playSimulation(*app_);
  }

  AppStateRef app_;
};

TEST_F(PlaybackTest, AtSpeedOneSixtyFramesASecondCutAQuarterMillimetreAFrame) {
  load({{1}, {1}, {0.1}, {0.1}, {0.1}, {0.1}});
  play(1);
  const View3DState& v = app_->view3D;
  struct Expect {
    std::int64_t drawn, partial;
    double fraction, toolX;
  };
  const Expect table[] = {
      {0, 0, 0.25, 2.25}, {0, 0, 0.5, 2.5}, {0, 0, 0.75, 2.75}, {1, -1, 0, 3}, {1, 1, 0.25, 3.25}};
  for (const Expect& e : table) {
    step(1.0 / 60);
    EXPECT_EQ(sim().drawnCount, e.drawn);
    EXPECT_EQ(v.simPartialIndex, e.partial);
    EXPECT_NEAR(v.simPartialFraction, e.fraction, 1e-9);
    EXPECT_NEAR(app_->simulation.toolPos.x, e.toolX, 1e-5);
    EXPECT_TRUE(v.simToolPosValid);
  }
  // The short segments: at most one whole segment a frame however short.
  std::int64_t last = sim().drawnCount;
  while (app_->simulation.playing) {
    step(1.0 / 60);
    EXPECT_LE(sim().drawnCount - last, 1);
    last = sim().drawnCount;
  }
  EXPECT_TRUE(isSimDone(sim()));
}

// A speed that is not a number, or below 1, counts as 1.
TEST_F(PlaybackTest, ASpeedThatIsNoNumberCountsAsOne) {
  for (const double speed : {std::numeric_limits<double>::quiet_NaN(), -5.0, 0.5}) {
    load({{0.1}, {0.1}, {0.1}});
    play(speed);
    step(1.0 / 60);
    EXPECT_EQ(sim().drawnCount, 1) << speed;
    EXPECT_NEAR(app_->view3D.simPartialFraction, 1.0, 1e-6) << speed;
  }
}

TEST_F(PlaybackTest, ZeroLengthSegmentsUseNoBudget) {
  load({{1}, {0}, {0}, {0}, {1.5}});
  play(8);  // 2 mm a frame, up to 8 segments
  step(1.0 / 60);
  EXPECT_EQ(sim().drawnCount, 4);
  EXPECT_EQ(app_->view3D.simPartialIndex, 4);
  EXPECT_NEAR(app_->view3D.simPartialFraction, 1 / 1.5, 1e-9);
}

TEST_F(PlaybackTest, ADwellHoldsTheToolUntilASeekDropsIt) {
  load({{1, 2}, {1}, {1}});
  play(4);  // 1 mm (or 1 unit of dwell) a frame
  const View3DState& v = app_->view3D;
  step(1.0 / 60);
  EXPECT_EQ(sim().drawnCount, 1);
  EXPECT_EQ(v.simDwellIndex, 0);
  EXPECT_NEAR(v.simDwellLeft, 2, 1e-9);
  step(1.0 / 60);
  EXPECT_NEAR(v.simDwellLeft, 1, 1e-9);
  EXPECT_EQ(sim().drawnCount, 1);
  EXPECT_NEAR(app_->simulation.toolPos.x, 3, 1e-5) << "held at the end of the dwelling segment";
  app_->view3D.simSeekRequest = true;
  app_->view3D.simSeekIndex = 1;
  app_->view3D.simSeekFraction = 0;
  step(1.0 / 60);
  EXPECT_EQ(v.simDwellLeft, 0);
  EXPECT_FALSE(v.simSeekRequest);
  step(1.0 / 60);
  EXPECT_EQ(sim().drawnCount, 2) << "play goes on without the dwell";
}

// A seek back to a smaller fraction of the same segment undoes the partial cut: the height field
// equals one cut straight to the new position.
TEST_F(PlaybackTest, ASeekBackToASmallerFractionCutsForwardAgain) {
  std::vector<Seg> segs(200, Seg{0.1});
  segs[150] = Seg{8};
  load(segs);
  View3DState& v = app_->view3D;
  auto seek = [&](std::int64_t index, double fraction) {
    v.simSeekRequest = true;
    v.simSeekIndex = index;
    v.simSeekFraction = fraction;
    for (int i = 0; i < 1000 && v.simSeekRequest; ++i) step(1.0 / 60);
    ASSERT_FALSE(v.simSeekRequest);
  };
  seek(150, 0.75);
  EXPECT_EQ(sim().drawnCount, 150);
  EXPECT_NEAR(v.simPartialFraction, 0.75, 1e-12);
  seek(150, 0.25);
  EXPECT_EQ(sim().drawnCount, 150);
  EXPECT_EQ(v.simPartialIndex, 150);
  EXPECT_NEAR(v.simPartialFraction, 0.25, 1e-12);
  EXPECT_NEAR(app_->simulation.toolPos.x, 2 + 15 + 2, 1e-4);
  std::vector<float> seeked, straight;
  inContext([&] {
    seeked = readSimHeights(sim());
    StockSim fresh = makeSim(segs);
    advanceStockSim(*fresh, 150);
    drawPartialSegment(*fresh, 150, 0.25);
    straight = readSimHeights(*fresh);
    releaseStockSimGpu(*fresh);
  });
  ASSERT_EQ(seeked.size(), straight.size());
  int differing = 0;
  for (std::size_t i = 0; i < seeked.size(); ++i)
    differing += std::abs(seeked[i] - straight[i]) > 1e-4f;
  EXPECT_EQ(differing, 0);
  // A fraction of 0 ends on the boundary without a partial cut.
  seek(20, 0);
  EXPECT_EQ(sim().drawnCount, 20);
  EXPECT_EQ(v.simPartialIndex, -1);
}

TEST_F(PlaybackTest, AnEmptyQueueShowsNoMarker) {
  load({});
  play(40);
  EXPECT_FALSE(app_->view3D.simToolPosValid);
  step(1.0 / 60);
  EXPECT_FALSE(app_->view3D.simToolPosValid);
  app_->view3D.simSeekRequest = true;
  step(1.0 / 60);
  EXPECT_FALSE(app_->view3D.simToolPosValid);
  EXPECT_FALSE(simulationAnimating(*app_));
}

// Without timer queries the budget follows wall-clock times: it can at most double a step, stays
// within 1 and 400000, and the run ends with the queue cut.
TEST_F(PlaybackTest, TheBudgetStaysBoundedWithoutTheTimer) {
  inContext([&] { freeGpuTimer(sceneCache3D(*app_)->simulationTimer); });
  View3DState& v = app_->view3D;
  struct Case {
    std::int64_t budget;
    double ms, ticks;
    std::int64_t expect;
  };
  const Case table[] = {{10, 0.001, 1, 20}, {300000, 0.001, 8, 400000}, {100, 1e9, 1, 1},
                        {0, 0.001, 1, 1},   {1000, 16, 1, 500},         {1000, 0.01, 2, 2000},
                        {1000, 0, 1, 1000}};
  for (const Case& c : table) {
    v.simBudget = c.budget;
    v.simStepMs = c.ms;
    updateSimBudget(*app_, c.ticks);
    EXPECT_EQ(v.simBudget, c.expect) << c.budget << " " << c.ms;
  }
  std::vector<Seg> segs(3000, Seg{0.05});
  load(segs);
  v.simBudget = 1;
  v.simStepMs = 0;
  v.simRunToEnd = true;
  std::int64_t previous = 1;
  for (int i = 0; i < 2000 && v.simRunToEnd; ++i) {
    step(1.0 / 60);
    EXPECT_LE(v.simBudget, 2 * previous);
    EXPECT_GE(v.simBudget, 1);
    previous = std::max<std::int64_t>(v.simBudget, 1);
  }
  EXPECT_FALSE(v.simRunToEnd);
  EXPECT_TRUE(isSimDone(sim()));
  EXPECT_GT(v.simStepMs, 0);
  EXPECT_GT(v.simStepMsAverage, 0);
}

// With the timer the run measures each step on the GPU, skipping frames while a result is
// pending, and still ends.
TEST_F(PlaybackTest, RunToEndEndsWithTheTimer) {
  std::vector<Seg> segs(3000, Seg{0.05});
  load(segs);
  View3DState& v = app_->view3D;
  v.simRunToEnd = true;
  for (int i = 0; i < 5000 && v.simRunToEnd; ++i) step(1.0 / 60);
  EXPECT_FALSE(v.simRunToEnd);
  EXPECT_TRUE(isSimDone(sim()));
  EXPECT_GE(v.simBudget, 1);
  EXPECT_LE(v.simBudget, kSimMaxBudget);
}

// The pacing of 2,000 segments of seeded lengths (a quarter of them zero-length, some dwelling)
// over 600 frames of play, seeks forward and back and a run to the end, at four frame times,
// with the GPU timer and with it switched off: every frame's state equals the Python model's,
// fed the same timer and clock measures the program read before that frame. (The GPU is
// finished before each frame, so no timer query is pending.)
TEST_F(PlaybackTest, ThePacingFollowsTheModelFrameByFrame) {
  std::mt19937 rng(112);
  std::uniform_real_distribution<double> uniform(0, 1);
  std::vector<Seg> segs(2000);
  for (Seg& s : segs) {
    const double r = uniform(rng);
    s.length = r < 0.25 ? 0 : 0.6 * uniform(rng);
    if (uniform(rng) < 0.02) s.dwell = 4 * uniform(rng);
  }
  nlohmann::json runs = nlohmann::json::array(), results = nlohmann::json::array();
  std::vector<testing::Message> names;
  for (const bool timer : {true, false}) {
    for (const double dt : {0.0, 1.0 / 240, 1.0 / 60, 0.1}) {
      load(segs);
      View3DState& v = app_->view3D;
      nlohmann::json frames = nlohmann::json::array(), actual = nlohmann::json::array();
      nlohmann::json lengths = nlohmann::json::array(), dwells = nlohmann::json::array();
      inContext([&] {
        if (!timer) freeGpuTimer(sceneCache3D(*app_)->simulationTimer);
        v.simBudget = 1;
        v.simStepMs = 0;
        v.simStepMsAverage = 0;
        StockSimObject& s = sim();
        for (std::int64_t i = 0; i < simMoveCount(s); ++i) {
          lengths.push_back(segmentLength(s, i));
          dwells.push_back(segmentDwellLength(s, i));
        }
        app_->ui->dt = dt;
        for (int f = 0; f < 600; ++f) {
          nlohmann::json fr = {{"do", ""}};
          if (f == 0 || f == 330) {
            const double speed = f == 0 ? 40 : 3;
            fr = {{"do", "play"}, {"speed", speed}};
            app_->simulation.speed = speed;
            playSimulation(*app_);
          } else if (f == 200 || f == 260 || f == 300) {
            const std::int64_t index = f == 200 ? 1200 : f == 260 ? 300 : 300;
            const double fraction = f == 200 ? 0.4 : f == 260 ? 0.7 : 0.2;
            fr = {{"do", "seek"}, {"index", index}, {"fraction", fraction}};
            v.simSeekRequest = true;
            v.simSeekIndex = index;
            v.simSeekFraction = fraction;
          } else if (f == 420) {
            fr = {{"do", "run"}};
            v.simRunToEnd = true;
          }
          // The GPU finishes first so that a query pending now is pending for the step too.
          gpuFinish();
          const GpuTimer& t = sceneCache3D(*app_)->simulationTimer;
          fr["works"] = t && t->works;
          fr["ms"] = t ? t->lastMs : 0;
          fr["tag"] = t ? t->lastTag : 0;
          fr["pending"] = gpuTimerPending(t);
          fr["stepMs"] = v.simStepMs;
          nlohmann::json kept = nlohmann::json::array();
          for (const SimCheckpoint& c : s.checkpoints)
            if (c.drawnAt >= 0) kept.push_back(c.drawnAt);
          fr["checkpoints"] = kept;
          frames.push_back(fr);
          simPlaybackStep(*app_);
          actual.push_back({{"drawn", s.drawnCount},
                            {"partial", v.simPartialIndex},
                            {"fraction", v.simPartialFraction},
                            {"dwell", v.simDwellLeft},
                            {"budget", v.simBudget},
                            {"valid", v.simToolPosValid}});
        }
      });
      EXPECT_TRUE(isSimDone(sim()));
      runs.push_back({{"lengths", lengths},
                      {"dwells", dwells},
                      {"dt", dt},
                      {"budget", 1},
                      {"frames", frames}});
      results.push_back(actual);
      names.push_back(testing::Message() << "timer " << timer << " dt " << dt);
    }
  }
  const nlohmann::json models = test::runView3dOracle("playback", runs);
  ASSERT_EQ(models.size(), results.size());
  for (std::size_t k = 0; k < results.size(); ++k) {
    SCOPED_TRACE(names[k]);
    const nlohmann::json &actual = results[k], &model = models[k], &frames = runs[k]["frames"];
    ASSERT_EQ(model.size(), actual.size());
    int wrong = 0;
    for (std::size_t f = 0; f < actual.size() && wrong < 5; ++f) {
      const nlohmann::json &a = actual[f], &m = model[f];
      const bool same =
          a["drawn"] == m["drawn"] && a["partial"] == m["partial"] && a["budget"] == m["budget"] &&
          a["valid"] == m["valid"] &&
          std::abs(a["fraction"].get<double>() - m["fraction"].get<double>()) < 1e-9 &&
          std::abs(a["dwell"].get<double>() - m["dwell"].get<double>()) < 1e-9;
      if (!same) {
        ++wrong;
        ADD_FAILURE() << "frame " << f << ": program " << a.dump() << ", model " << m.dump()
                      << ", measures " << frames[f].dump();
      }
    }
  }
}

}  // namespace
}  // namespace torlen
