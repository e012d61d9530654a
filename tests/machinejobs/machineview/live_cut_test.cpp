// Oracle: the CPU's float64 reference of material removal (support/stock_reference.h), fed the
// job preview's own cutting segments up to where the live cut has come; the stock read back
// from the GPU must agree with it while the simulated controller runs the job and once it is
// done.

#include <gtest/gtest.h>

#include <cmath>

#include "gpu/gl/gl_fixture.h"
#include "machinejobs/jobbuild/jobbuild.h"
#include "machinejobs/jobfiles/program_analysis.h"
#include "machinejobs/machinejobs_rig.h"
#include "machinejobs/machineview/machineview.h"
#include "simulation/stock/readback.h"
#include "simulation/stock/stock_sim.h"
#include "support/stock_reference.h"
#include "tools/tool.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

class LiveCutGl : public test::GlTest {};

// A 50-line job: down into the stock, then a zigzag at Z -2 across it.
std::string zigzagProgram() {
  std::string text = "G21 G90\nG0 Z5\nG0 X40 Y10\nG1 Z-2 F3000\n";
  for (int i = 0; i < 46; ++i)
    text +=
        "G1 X" + std::to_string(i % 2 == 0 ? 60 : 40) + " Y" + std::to_string(10 + i * 1.7) + "\n";
  return text;
}

// Cells that differ from the reference by more than 1e-3 mm, leaving out those within a cell of
// a cut's edge, where the grid's sampling decides.
std::int64_t cellsOff(AppState& app, const Tool& tool) {
  const MachineSideState& m = app.machine;
  StockSimObject& sim = *m.jobPreviewSim;
  std::vector<test::ReferenceSegment> cuts;
  for (const PathSegment& s : m.jobSegments) {
    if (s.rapid || s.simMove < 0) continue;
    std::array<double, 3> to = s.to;
    if (s.simMove >= sim.drawnCount) {
      const PathSegment& drawn = m.jobSegments[static_cast<std::size_t>(m.drawCursor.index)];
      if (&s != &drawn || s.simBefore != sim.drawnCount) continue;
      for (int k = 0; k < 3; ++k) to[k] = s.from[k] + (s.to[k] - s.from[k]) * m.drawCursor.t;
    }
    cuts.push_back({s.from[0], s.from[1], s.from[2], to[0], to[1], to[2]});
  }
  const double radius = toolRadius(tool);
  test::ReferenceGrid grid{
      sim.cols,     sim.rows,
      sim.origin.x, sim.origin.y,
      sim.cell,     std::vector<double>(static_cast<std::size_t>(sim.cols * sim.rows), sim.zTop)};
  test::referenceCut(grid, tool, radius, cuts);
  const std::vector<float> got = readSimHeights(sim);
  std::int64_t off = 0;
  for (std::int64_t j = 0; j < sim.rows; ++j)
    for (std::int64_t i = 0; i < sim.cols; ++i) {
      const auto k = static_cast<std::size_t>(j * sim.cols + i);
      const double want = std::max(grid.z[k], sim.zBottom);
      if (std::abs(got[k] - want) <= 1e-3) continue;
      const double px = sim.origin.x + (static_cast<double>(i) + 0.5) * sim.cell;
      const double py = sim.origin.y + (static_cast<double>(j) + 0.5) * sim.cell;
      bool edge = false;
      for (const test::ReferenceSegment& s : cuts) {
        const double dx = s.x1 - s.x0, dy = s.y1 - s.y0, l2 = dx * dx + dy * dy;
        const double t =
            l2 > 0 ? std::clamp(((px - s.x0) * dx + (py - s.y0) * dy) / l2, 0.0, 1.0) : 0;
        edge = edge ||
               std::abs(std::hypot(px - s.x0 - t * dx, py - s.y0 - t * dy) - radius) <= sim.cell;
      }
      off += !edge;
    }
  return off;
}

TEST_F(LiveCutGl, TheStockFollowsTheAcknowledgedLines) {
  test::SimPeerRig t;
  ASSERT_TRUE(t.peer);
  AppState& app = t.rig.app;
  ASSERT_TRUE(t.rig.connected());
  ASSERT_TRUE(t.idle());
  app.doc->job.width = 100;
  app.doc->job.height = 100;
  app.doc->job.thickness = 10;
  app.settings.simResolution = 100;
  ProgramAnalysisInput input;
  input.displayName = "zigzag";
  input.defaultTool = newTool("End Mill 6mm", tkEndMill, 6);
  app.machine.machineJob = analyseProgram(zigzagProgram(), input, nullptr);
  ASSERT_EQ(app.machine.machineJob.program.size(), 50u);
  app.machine.savedJobJson = "{}";
  const std::size_t before = t.peer->bytes().size();
  startMachineJob(app);
  ASSERT_TRUE(app.machine.jobPreviewReady) << app.statusMessage;
  ASSERT_EQ(app.machine.jobPreviewSim->cols, 100);
  const Tool& tool = *app.machine.machineJob.toolpaths[0]->tool;

  std::vector<std::int64_t> checked;
  for (std::int64_t at : {10, 25, 40}) {
    ASSERT_TRUE(t.rig.framesUntil([&] {
      prepareMachineView(app);
      return app.machine.controller.jobAcked >= at || app.machine.controller.job == jsDone;
    }));
    if (app.machine.controller.job == jsDone) break;
    checked.push_back(app.machine.jobPreviewSim->drawnCount);
    EXPECT_EQ(cellsOff(app, tool), 0) << "after " << at << " lines";
  }
  ASSERT_TRUE(t.rig.framesUntil([&] {
    prepareMachineView(app);
    return app.machine.controller.job == jsDone &&
           app.machine.jobPreviewSim->drawnCount == app.machine.simMoveTotal;
  }));
  EXPECT_EQ(app.machine.drawCursor.index, std::ssize(app.machine.jobSegments) - 1);
  EXPECT_EQ(cellsOff(app, tool), 0) << "done";
  // The cut grew as the job went on, and the whole program reached the controller.
  EXPECT_TRUE(std::is_sorted(checked.begin(), checked.end()));
  EXPECT_TRUE(!checked.empty() && checked.back() > 0);
  std::string sent;
  for (const std::string& line : app.machine.machineJob.program) sent += line + "\n";
  EXPECT_EQ(t.linesAfter(before), sent);
}

}  // namespace
}  // namespace torlen
