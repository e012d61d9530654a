// Oracle: LinuxCNC's rs274 through support/gcode_approach_check.py, which walks the canonical
// moves of every program: after the start, a tool change, a program stop or a probe, the first
// feed comes after a rapid across to its start made at or above safe Z; no feed crosses stock,
// replayed on a height grid, that stands more than one pass above it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "post/builtin_posts.h"
#include "post/gcode_output.h"
#include "post/post_fixtures.h"
#include "post/post_loading.h"
#include "support/test_support.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

using test::makeTool;

constexpr double kSafeZ = 5;
constexpr double kPass = 1.5;

// A cut of two passes along the points, entered straight down, left straight up.
ToolpathPtr twoPassCut(std::string name, ToolPtr tool, std::vector<Vec2> points, bool laser) {
  ToolpathPtr tp = newToolpath(std::move(name), laser ? "Laser Cut" : "Profile", std::move(tool));
  tp->safeZ = kSafeZ;
  addRapid(*tp, points[0].x, points[0].y, kSafeZ);
  for (int pass = 1; pass <= (laser ? 1 : 2); ++pass) {
    double z = laser ? 0 : -kPass * pass;
    addPlunge(*tp, points[0].x, points[0].y, z, 0);
    for (std::size_t i = 1; i < points.size(); ++i) addFeed(*tp, points[i].x, points[i].y, z, 0);
    if (pass == 1 && !laser) {
      std::reverse(points.begin(), points.end());
    }
  }
  Vec3 end = lastToolpathPoint(*tp);
  addRapid(*tp, end.x, end.y, kSafeZ);
  return tp;
}

// Tools 1, 2, 1: each toolpath starts where the one before it ended, so nothing but the rule
// makes the writer approach it again.
std::vector<ToolpathPtr> threeTools(bool laser) {
  ToolKind kind = laser ? tkLaser : tkEndMill;
  auto t1 = makeTool(1, "6 mm", 6, kind), t2 = makeTool(2, "3 mm", 3, kind);
  if (laser) t1->power = 80, t2->power = 40;
  return {twoPassCut("Square", t1, {{50, 50}, {100, 50}, {100, 100}, {50, 100}, {50, 50}}, laser),
          twoPassCut("Line", t2, {{50, 50}, {150, 50}}, laser),
          twoPassCut("Up", t1, {{150, 50}, {150, 150}}, laser)};
}

OutputJob fixtureJob() {
  OutputJob job;
  job.fileName = "approach.torlen";
  job.width = 300, job.height = 200, job.thickness = 18;
  job.homeZ = 20, job.safeZ = kSafeZ;
  job.zZeroTop = true;
  return job;
}

class GcodeApproach : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir.path() / name, std::ios::binary) << text;
    files.push_back((dir.path() / name).string());
  }
  // Runs the checker over the files of one kind of post; its report.
  std::string check(bool laser, bool inches = false) {
    const char* source = std::getenv("TORLEN_SOURCE_DIR");
    EXPECT_NE(source, nullptr) << "TORLEN_SOURCE_DIR is not set";
    if (!source) return "";
    std::string command =
        std::string(test::kSystemPython) + " " +
        test::shellQuote(std::string(source) + "/tests/support/gcode_approach_check.py") +
        " --safe-z 5 --top 0 --stock -10 -10 310 210 --tool 1=6 --tool 2=3" + " --allowance " +
        std::to_string(kPass + 0.05) + (laser ? " --no-z --no-stock" : "") +
        (inches ? " --inches" : "");
    for (const std::string& f : files) command += " " + test::shellQuote(f);
    files.clear();
    return test::runOrFail(command);
  }
  test::TempDir dir;
  std::vector<std::string> files;
};

TEST_F(GcodeApproach, EveryBuiltInPostAndMode) {
  for (int kind = 0; kind < 4; ++kind) {
    bool laser = kind & 1, inches = kind & 2;
    std::size_t count = 0;
    for (const BuiltInPost& p : builtInPosts()) {
      PostPtr post = buildPostFromText(p.text, std::string(p.fileName), {});
      if (post->laserSupport != laser || post->inches != inches) continue;
      std::vector<ToolpathPtr> toolpaths = threeTools(laser);
      std::string stem(p.fileName);
      stem = stem.substr(0, stem.find('.'));
      OutputOptions changes;
      write(stem + "-changes.ngc", generateGcode(post, toolpaths, fixtureJob(), "", changes));
      OutputOptions pause;
      pause.toolChangeMode = tcmManualPause;
      pause.toolChangePark = true;
      pause.toolChangeX = 0, pause.toolChangeY = 190, pause.toolChangeZ = 30;
      write(stem + "-pause.ngc", generateGcode(post, toolpaths, fixtureJob(), "", pause));
      if (!laser) {
        OutputOptions probe;
        probe.toolChangeMode = tcmManualPause;
        probe.probe.probeAtStart = probe.probe.probeAtChanges = true;
        probe.probe.probeX = probe.probe.probeY = probe.probe.probeZ = true;
        probe.probe.plateLipX = probe.probe.plateLipY = 10;
        probe.probe.plateThickness = 9;
        write(stem + "-probe.ngc", generateGcode(post, toolpaths, fixtureJob(), "", probe));
      }
      // One file per tool: each file starts from nowhere known.
      int group = 0;
      for (const std::vector<ToolpathPtr>& tools : groupToolpathsByTool(toolpaths))
        write(stem + "-tool" + std::to_string(++group) + ".ngc",
              generateGcode(post, tools, fixtureJob(), "", changes));
      ++count;
    }
    EXPECT_GT(count, 0u);
    std::string report = check(laser, inches);
    EXPECT_NE(report.find(" 0 failures"), std::string::npos) << report;
  }
}

// The checker sees the fault it is there for: a program that feeds down to depth after a tool
// change without coming back to the start, and a feed at depth across standing stock.
TEST_F(GcodeApproach, CheckerFindsTheFaults) {
  write("diagonal.ngc",
        "G21 G90\nG0 Z20\nG0 X50 Y50\nG0 Z5\nG1 Z-1.5 F300\nG1 X60\nG0 Z5\nM5\nG0 Z20\nT2 M6\n"
        "G1 X60 Y50 Z-1.5 F300\nG1 X90\nM2\n");
  write("across.ngc",
        "G21 G90\nG0 Z20\nG0 X50 Y50\nG0 Z5\nG1 Z-1.5 F300\nG1 X60\nG1 Z-3\nG1 X120 Y120\nM2\n");
  std::string report = check(false);
  EXPECT_NE(report.find("diagonal.ngc: canonical line"), std::string::npos) << report;
  EXPECT_NE(report.find("after a tool change"), std::string::npos) << report;
  EXPECT_NE(report.find("across.ngc: canonical line"), std::string::npos) << report;
  EXPECT_NE(report.find("crosses stock standing 3.000"), std::string::npos) << report;
}

}  // namespace
}  // namespace torlen
