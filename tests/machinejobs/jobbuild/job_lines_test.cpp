// Oracle: LinuxCNC's rs274 reads the job's program (pause points left out) built through the
// built-in Grbl post, and gives back the toolpaths' moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "machinejobs/jobbuild/jobbuild.h"
#include "support/rs274.h"
#include "tools/tool.h"

namespace torlen {
namespace {

std::string builtInPostPath(const char* name) {
  const char* root = std::getenv("TORLEN_SOURCE_DIR");
  const std::string source =
      root ? root : std::string(__FILE__).substr(0, std::string(__FILE__).rfind("/tests/"));
  return source + "/src/post/posts/" + name;
}

// The form a pause has among a job's lines: the marker byte, then the message for the operator.
std::string pausePoint(const std::string& message) { return kPausePointByte + message; }

// One toolpath of each kind of motion the oracle compares: a plunge, a level feed, a half circle
// of radius 5 about (x0 + 10, 5), and a feed that also descends to Z -1.5. The id is ten times the
// tool number, so a mix-up of the two shows in toolpathIds.
ToolpathPtr jobToolpath(const char* name, std::int64_t number, double x0) {
  auto tool = newTool(std::string("Cutter ") + std::to_string(number), tkEndMill, 6);
  tool->toolNumber = number;
  ToolpathPtr tp = newToolpath(name, "Profile", tool);
  tp->id = number * 10;
  tp->moves = {{mkRapid, x0, 0, 5},
               {mkPlunge, x0, 0, -1, 0, 0, 300},
               {mkFeed, x0 + 10, 0, -1, 0, 0, 900},
               {mkArcCCW, x0 + 10, 10, -1, x0 + 10, 5, 900},
               {mkFeed, x0, 10, -1.5, 0, 0, 900},
               {mkRapid, x0, 10, 5}};
  return tp;
}

struct LinesCase {
  const char* what;
  std::vector<std::string> program;
  std::vector<OutputSegment> segments;
  bool pauseOnToolChange;
  bool keepM6;
  std::vector<std::string> texts;  // the job's lines
  std::int64_t toolChanges;
};

TEST(JobLines, PausePointsAndWordsFollowTheProgramAndTheToolChanges) {
  // The message is put together from the toolpath of the segment: its tool's number and name, then
  // the toolpath's own name in brackets.
  const std::string change = pausePoint("Tool change: load T2 Cutter 2 (Pocket)");
  // Where a change pauses depends on what its range holds. An M0 in the range becomes the pause;
  // otherwise the pause goes before the M6 line, or before the range when there is no M6 either.
  // With keepM6 false the M6 word is removed and the T word stays. Removed comments and percent
  // lines leave an empty line, so the job keeps a line for each program line.
  const LinesCase cases[] = {
      {"a tool change at its own M0 with an M6 line",
       {"G21", "T2 M6", "M0 (change)", "G1 X1"},
       {{0, 1, 3, true}},
       true,
       false,
       {"G21", "T2", change, "G1 X1"},
       1},
      {"grblHAL keeps M6",
       {"G21", "T2 M6", "G1 X1"},
       {{0, 1, 2, true}},
       true,
       true,
       {"G21", change, "T2 M6", "G1 X1"},
       1},
      {"the change pauses on Grbl even without the pause setting",
       {"G21", "T2 M6", "G1 X1"},
       {{0, 1, 2, true}},
       false,
       false,
       {"G21", change, "T2", "G1 X1"},
       1},
      {"without the pause setting a grblHAL change is left to the controller",
       {"G21", "T2 M6", "G1 X1"},
       {{0, 1, 2, true}},
       false,
       true,
       {"G21", "T2 M6", "G1 X1"},
       1},
      {"no M0 and no M6: the pause goes before the range",
       {"G21", "G0 Z5", "G1 X1"},
       {{0, 1, 2, true}},
       true,
       false,
       {"G21", change, "G0 Z5", "G1 X1"},
       1},
      {"a change that starts outside the program",
       {"G21"},
       {{0, 4, 6, true}},
       true,
       false,
       {"G21"},
       0},
      {"pauses outside changes take their comment, the one before, or the default",
       {"M0 (flip the board)", "(clamps off)", "M01", "G0 X1", "M0"},
       {},
       true,
       false,
       {pausePoint("flip the board"), "", pausePoint("clamps off"), "G0 X1",
        pausePoint("clamps off")},
       0},
      {"a bare M0 with no comment before it",
       {"G21", "M00"},
       {},
       true,
       false,
       {"G21", pausePoint("Program pause (M0)")},
       0},
      {"percent lines, M60, M6.1 and m06",
       {"%", "M60", "M6.1 X1", "m06 T3", "% end"},
       {},
       true,
       false,
       {"", "M60", "M6.1 X1", "T3", ""},
       0},
  };
  auto tool = newTool("Cutter 2", tkEndMill, 6);
  tool->toolNumber = 2;
  const std::vector<ToolpathPtr> toolpaths = {newToolpath("Pocket", "Pocket", tool)};
  for (const LinesCase& c : cases) {
    MachineJob job;
    // The fixed true strips comments from the lines, which is why "(clamps off)" is expected as an
    // empty text above. The next test passes false there and keeps them.
    makeJobLines(job, c.program, c.segments, toolpaths, true, c.pauseOnToolChange, c.keepM6);
    std::vector<std::string> texts;
    for (const JobLine& line : job.lines) texts.push_back(line.text);
    EXPECT_EQ(texts, c.texts) << c.what;
    EXPECT_EQ(job.toolChanges, c.toolChanges) << c.what;
  }
}

TEST(JobLines, KeptCommentsAndLineOwnership) {
  MachineJob job;
  const std::vector<OutputSegment> segments = {{0, 1, 1, false}};
  makeJobLines(job, {"  G21 (mm)  ", "G1 X1 ; cut", "M30"}, segments, {}, false, true, false);
  ASSERT_EQ(job.lines.size(), 3u);
  // The outer spaces go even when the comment stays.
  EXPECT_EQ(job.lines[0].text, "G21 (mm)");
  EXPECT_EQ(job.lines[0].toolpath, -1);
  EXPECT_EQ(job.lines[1].toolpath, 0);
  EXPECT_EQ(job.lines[2].toolpath, -1);
}

TEST(JobLines, IndexingSkipsEmptyLinesAndPausePoints) {
  MachineJob job;
  // The empty line is left out of the program, and the pause point stays in it: three entries.
  // programLines names just the lines that are commands, 0 and 3, as indexes into job.lines.
  job.lines = {{"G21", -1}, {"", -1}, {pausePoint("Tool change"), 0}, {"G1 X10 F600", 0}};
  ToolpathPtr tp = newToolpath("Cut", "Profile", newTool("E", tkEndMill, 6));
  // Home lies at X -5 and the tool has a radius of 3 mm, yet both boxes are expected to start at X
  // 0: neither the way in from home nor the tool's width counts.
  tp->homeX = -5, tp->homeY = 0, tp->homeZ = 20;
  tp->moves = {{mkRapid, 0, 0, 5}, {mkPlunge, 0, 0, -2}, {mkFeed, 10, 4, -2}, {mkRapid, 10, 4, 30}};
  // A move with a coordinate that is not a number must not spoil the boxes checked below.
  tp->moves.push_back({mkRapid, std::nan(""), 4, 30});
  job.toolpaths = {tp};
  indexMachineJob(job, 3000, MotionLimits{});
  EXPECT_EQ(job.program.size(), 3u);
  EXPECT_EQ(job.programLines, (std::vector<std::int64_t>{0, 3}));
  EXPECT_EQ(job.lineSeconds.size(), 2u);
  EXPECT_NEAR(job.lineSeconds.back(), 1.0, 0.001);  // 10 mm at 600 mm/min
  EXPECT_EQ(job.bounds.minX, 0);
  // The last rapids reach Z 30 and count here, but not in cutBounds, which covers cutting moves.
  EXPECT_EQ(job.bounds.maxZ, 30);
  EXPECT_EQ(job.cutBounds.minX, 0);
  EXPECT_EQ(job.cutBounds.maxX, 10);
  EXPECT_EQ(job.cutBounds.maxZ, 5);  // the plunge starts at the rapid's end
  EXPECT_EQ(job.cutBounds.minZ, -2);
}

// Both tool change modes have to give the same motions, so the one comparison runs for each.
TEST(JobLines, ABuiltJobReadsInRs274AsTheToolpathsMoves) {
  const std::vector<ToolpathPtr> toolpaths = {
      jobToolpath("Outline", 1, 0), jobToolpath("Pocket", 2, 30), jobToolpath("Holes", 3, 60)};
  for (ToolChangeMode mode : {tcmPostToolChange, tcmManualPause}) {
    JobBuildRequest request;
    request.postPath = builtInPostPath("Grbl_mm.pp");
    // Each request gets its own copies, so a build cannot alter the toolpaths that the result is
    // compared with.
    for (const ToolpathPtr& tp : toolpaths) request.toolpaths.push_back(copyToolpathForWorker(*tp));
    request.options.toolChangeMode = mode;
    request.name = "Sign (Grbl)";
    MachineJob job;
    buildJobFromRequest(request, job);
    EXPECT_EQ(job.toolChanges, 2) << mode;
    EXPECT_EQ(job.toolpathIds, (std::vector<std::int64_t>{10, 20, 30}));
    std::string program;
    std::size_t pauses = 0;
    for (const std::string& line : job.program) {
      if (isPausePoint(line)) {
        ++pauses;
        EXPECT_TRUE(line.find("Tool change: load T") != std::string::npos) << line;
        continue;
      }
      EXPECT_FALSE(hasWord(line, "M6")) << line;
      program += line + "\n";
    }
    // Two changes need at least two pauses. More would pass too, as long as each names a tool to
    // load.
    EXPECT_GE(pauses, 2u) << mode;
    const test::Rs274Result rs = test::runRs274(program, {1, 2, 3});
    ASSERT_EQ(rs.exitCode, 0) << rs.output.substr(0, 600);
    // Each toolpath move appears in order among the interpreter's motions.
    std::size_t at = 0;
    // The index only moves forward. Extra motions of the interpreter are skipped, while a move
    // that is missing or out of order runs the index off the end and fails the assertion.
    for (const ToolpathPtr& tp : toolpaths) {
      for (const Move& move : tp->moves) {
        while (at < rs.moves.size() && !(std::abs(rs.moves[at].x - move.x) < 0.001 &&
                                         std::abs(rs.moves[at].y - move.y) < 0.001 &&
                                         std::abs(rs.moves[at].z - move.z) < 0.001))
          ++at;
        ASSERT_LT(at, rs.moves.size())
            << tp->name << " " << move.x << "," << move.y << "," << move.z << " mode " << mode;
        // The end point alone would also match a straight line, so the kind and the centre are
        // compared as well.
        if (move.kind == mkArcCCW) {
          EXPECT_EQ(rs.moves[at].kind, test::CanonKind::arc);
          EXPECT_NEAR(rs.moves[at].cx, move.cx, 0.001);
          EXPECT_NEAR(rs.moves[at].cy, move.cy, 0.001);
        }
        // Steps past the matched motion, so the next toolpath move cannot match the same one
        // again.
        ++at;
      }
    }
    // The boxes as the moves give them, each toolpath starting from its home.
    EXPECT_EQ(job.bounds.minX, 0);
    // The largest X among the end points: Holes starts at 60 and feeds 10 further.
    EXPECT_EQ(job.bounds.maxX, 70);
    EXPECT_EQ(job.bounds.minZ, -1.5);
    EXPECT_EQ(job.bounds.maxZ, 5);
    EXPECT_EQ(job.cutBounds.minZ, -1.5);
    // Cutting starts where the plunge leaves the rapid, at Z 5, although no cutting move ends that
    // high.
    EXPECT_EQ(job.cutBounds.maxZ, 5);
    EXPECT_EQ(job.cutBounds.maxY, 10);
    EXPECT_EQ(job.lineSeconds.size(), job.programLines.size());
  }
}

}  // namespace
}  // namespace torlen
