// Oracle: LinuxCNC's stand-alone interpreter rs274 for the bounds, tool changes and program stops
// of hand-written programs.

#include "machinejobs/jobfiles/program_analysis.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>

#include "support/rs274.h"
#include "tools/tool.h"

namespace torlen {
namespace {

ProgramAnalysisInput opened(bool grblHal = false, bool pauseOnToolChange = false) {
  ProgramAnalysisInput input;
  input.displayName = "part";
  input.path = "/tmp/part.nc";
  input.defaultTool = newTool("End Mill 6mm", tkEndMill, 6);
  input.grblHal = grblHal;
  input.pauseOnToolChange = pauseOnToolChange;
  return input;
}

MachineJob analyse(std::string_view text, const ProgramAnalysisInput& input = opened()) {
  return analyseProgram(text, input, nullptr);
}

std::vector<std::string> lineTexts(const MachineJob& job) {
  std::vector<std::string> out;
  for (const JobLine& l : job.lines) out.push_back(l.text);
  return out;
}

std::string pause(std::string_view message) { return "\x01" + std::string(message); }

TEST(ProgramAnalysis, ProgramWithoutToolWordsRunsTheSpindlesTool) {
  const MachineJob job = analyse("G0 X1 Y2\nG1 Z-1 F100\n");
  ASSERT_EQ(job.toolpaths.size(), 1u);
  EXPECT_EQ(job.toolpaths[0]->name, "part T-1");
  EXPECT_EQ(job.toolpaths[0]->tool->name, "End Mill 6mm");
  EXPECT_EQ(job.programTools, std::vector<std::int64_t>{-1});
  EXPECT_EQ(job.programToolKnown, std::vector<bool>{false});
  EXPECT_EQ(job.source, jsrProgramFile);
  // The final line feed leaves an empty last entry, not sent.
  EXPECT_EQ(lineTexts(job), (std::vector<std::string>{"G0 X1 Y2", "G1 Z-1 F100", ""}));
  EXPECT_EQ(job.program, (std::vector<std::string>{"G0 X1 Y2", "G1 Z-1 F100"}));
}

TEST(ProgramAnalysis, ToolChangesAndPausesBecomePausePoints) {
  ProgramAnalysisInput withLibrary = opened();
  ToolPtr vbit = newTool("V-bit 60", tkVBit, 12);
  vbit->toolNumber = 2;
  withLibrary.library = {vbit};
  struct Case {
    const char* name;
    std::string text;
    ProgramAnalysisInput input;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"grbl pauses and drops M6",
       "T2 M6\nG0 X1",
       withLibrary,
       {pause("Tool change: load T2 V-bit 60"), "T2", "G0 X1"}},
      {"grblHAL keeps M6",
       "T2 M6\nG0 X1",
       [&] {
         ProgramAnalysisInput i = withLibrary;
         i.grblHal = true;
         return i;
       }(),
       {"T2 M6", "G0 X1"}},
      {"M6 before a T word",
       "M6\nG0 X1",
       opened(),
       {pause("Tool change: load T0 End Mill 6mm"), "", "G0 X1"}},
      {"M0 with its comment",
       "M0 (flip the board)\nG0 X1",
       opened(),
       {pause("flip the board"), "G0 X1"}},
      {"M1 takes the comment before",
       "(clamp it)\nM1\nG0 X1",
       opened(),
       {"", pause("clamp it"), "G0 X1"}},
      {"M0 without a comment", "G0 X1\nm00", opened(), {"G0 X1", pause("Program pause (M0)")}},
      {"comments kept",
       "%\n(only a comment)\nG0 X1 (go)",
       [] {
         ProgramAnalysisInput i = opened();
         i.stripComments = false;
         return i;
       }(),
       {"%", "(only a comment)", "G0 X1 (go)"}},
      {"comments stripped", "%\r\n(only a comment)\rG0 X1 (go)", opened(), {"", "", "G0 X1"}},
  };
  for (const Case& c : cases) {
    const MachineJob job = analyse(c.text, c.input);
    EXPECT_EQ(lineTexts(job), c.lines) << c.name;
  }
}

TEST(ProgramAnalysis, ToolNumbersGiveToolpathsInTheOrderMet) {
  ProgramAnalysisInput input = opened();
  ToolPtr a = newTool("Library 3", tkEndMill, 3);
  a->toolNumber = 3;
  ToolPtr b = newTool("Library 3 again", tkEndMill, 4);
  b->toolNumber = 3;
  ToolPtr assigned = newTool("Assigned 5", tkBallNose, 5);
  input.library = {a, b};
  input.toolMap = {{5, newTool("Replaced", tkEndMill, 1)}, {5, assigned}, {7, a}};
  // T1 writes no move and is dropped; T5 and T7 both resolve to tools, T7 to the same library
  // tool as T3, and still give toolpaths of their own.
  const MachineJob job =
      analyse("G0 X1\nT1\nT3 M6\nG1 X2 F100\nT5\nG1 X3\nT7\nG1 Y4\nT9\nG1 Y5\n", input);
  EXPECT_EQ(job.programTools, (std::vector<std::int64_t>{-1, 3, 5, 7, 9}));
  EXPECT_EQ(job.programToolKnown, (std::vector<bool>{false, true, true, true, false}));
  ASSERT_EQ(job.toolpaths.size(), 5u);
  EXPECT_EQ(job.toolpaths[1]->tool->name, "Library 3");
  EXPECT_EQ(job.toolpaths[2]->tool->name, "Assigned 5");
  EXPECT_EQ(job.toolpaths[3]->tool->name, "Library 3");
  EXPECT_EQ(job.toolpaths[4]->tool->name, "End Mill 6mm");
  EXPECT_NE(job.toolpaths[1]->tool, a);  // a copy of its own
  // Colours count every toolpath made, the dropped one too.
  EXPECT_EQ(job.toolpaths[2]->color, (std::array<float, 3>{0.8f, 0.25f, 0.7f}));
  // Each toolpath starts where the one before left the tool.
  EXPECT_DOUBLE_EQ(job.toolpaths[2]->homeX, 2);
  EXPECT_DOUBLE_EQ(job.toolpaths[4]->homeY, 4);
  // The lines of the dropped toolpath point nowhere; the others at their new index.
  EXPECT_EQ(job.lines[1].toolpath, -1);
  EXPECT_EQ(job.lines[4].toolpath, 1);
}

TEST(ProgramAnalysis, ResumeKeepsEveryToolAndFollowsTheSavedLineTools) {
  ProgramAnalysisInput input = opened();
  ToolPtr first = newTool("Saved A", tkEndMill, 3);
  first->toolNumber = 4;
  input.savedTools = {first, nullptr};
  input.defaultTool->toolNumber = 0;  // a missing tool is then numbered by its place
  input.savedNames = {"Roughing", ""};
  input.savedLineTools = {1, 1, 0};
  const MachineJob job = analyse("G0 X1\nG1 X2 F100\nG1 X3\n", input);
  ASSERT_EQ(job.toolpaths.size(), 2u);
  EXPECT_EQ(job.toolpaths[0]->name, "Roughing");
  EXPECT_EQ(job.toolpaths[1]->name, "part T2");
  EXPECT_TRUE(job.toolpaths[0]->moves.size() == 1);
  EXPECT_EQ(job.toolpaths[1]->moves.size(), 2u);
  EXPECT_EQ(job.programTools, (std::vector<std::int64_t>{4, 2}));
  EXPECT_EQ(job.programToolKnown, (std::vector<bool>{true, false}));
}

TEST(ProgramAnalysis, NumbersThatAreNotFiniteGiveNoMoveAndFiniteBounds) {
  for (const char* text : {"G0 X5 Y5\nG1 X1e400 F100\nG1 Y-3\n", "G0 X5 Y5\nG1 X7 Fnan\nG1 Y-3\n",
                           "G0 X5 Y5\nG1 Xinf\nG1 Y-3\n"}) {
    const MachineJob job = analyse(text);
    for (double v : {job.bounds.minX, job.bounds.maxX, job.bounds.minY, job.bounds.maxY,
                     job.bounds.minZ, job.bounds.maxZ})
      EXPECT_TRUE(std::isfinite(v)) << text;
    EXPECT_DOUBLE_EQ(job.bounds.maxX, 5) << text;
    EXPECT_DOUBLE_EQ(job.bounds.minY, -3) << text;
  }
}

TEST(ProgramAnalysis, BoundsToolsAndStopsMatchRs274) {
  const std::string programs[] = {
      "G21 G90\nG0 X10 Y5 Z5\nG1 Z-2 F300\nG1 X40\nG2 X60 Y25 I0 J20\nG3 X40 Y45 I-20 J0\n"
      "M0 (check)\nG1 X-5.5 Y-7.25\nG0 Z10\nM30\n",
      "G20 G90\nG0 X1 Y1 Z0.5\nG1 Z-0.125 F20\nG1 X2.5 Y1.75\nT2 M6\nG0 X0.25 Y3\n"
      "M1\nG1 X-1 Z-0.25\nM2\n",
      "G21 G91\nG0 X5 Y5 Z2\nG1 Z-3 F200\nG1 X10\nG1 Y10\nT4 M6\nG1 X-30\nT7 M6\nG0 Z20\nM0\n"
      "G90\nG1 X1 Y2 Z3\nM30\n",
  };
  for (const std::string& program : programs) {
    const test::Rs274Result oracle = test::runRs274(program, {1, 2, 4, 7});
    ASSERT_EQ(oracle.exitCode, 0) << oracle.output;
    const double scale = program.starts_with("G20") ? 25.4 : 1;
    Box3 box = emptyBox3();
    for (const test::CanonMove& m : oracle.moves) {
      if (m.kind == test::CanonKind::dwell) continue;
      box.minX = std::min(box.minX, m.x * scale), box.maxX = std::max(box.maxX, m.x * scale);
      box.minY = std::min(box.minY, m.y * scale), box.maxY = std::max(box.maxY, m.y * scale);
      box.minZ = std::min(box.minZ, m.z * scale), box.maxZ = std::max(box.maxZ, m.z * scale);
    }
    // rs274 selects the tool by number and changes it by pocket: the tool changed in is the one
    // selected last.
    std::vector<std::int64_t> oracleTools;
    std::size_t oracleStops = 0;
    std::int64_t selected = -1;
    std::istringstream in(oracle.output);
    for (std::string line; std::getline(in, line);) {
      if (auto at = line.find("SELECT_TOOL("); at != std::string::npos)
        selected = std::stoll(line.substr(at + 12));
      if (line.find(" CHANGE_TOOL(") != std::string::npos) oracleTools.push_back(selected);
      oracleStops += line.find(" PROGRAM_STOP(") != std::string::npos ||
                     line.find("OPTIONAL_PROGRAM_STOP(") != std::string::npos;
    }

    const MachineJob job = analyse(program, opened(false, true));
    EXPECT_NEAR(job.bounds.minX, box.minX, 1e-6) << program;
    EXPECT_NEAR(job.bounds.maxX, box.maxX, 1e-6) << program;
    EXPECT_NEAR(job.bounds.minY, box.minY, 1e-6) << program;
    EXPECT_NEAR(job.bounds.maxY, box.maxY, 1e-6) << program;
    EXPECT_NEAR(job.bounds.minZ, box.minZ, 1e-6) << program;
    EXPECT_NEAR(job.bounds.maxZ, box.maxZ, 1e-6) << program;
    EXPECT_EQ(job.inches, scale != 1);

    std::vector<std::int64_t> tools;
    std::size_t stops = 0;
    for (const JobLine& l : job.lines) {
      if (!isPausePoint(l.text)) continue;
      if (l.text.starts_with("\x01Tool change: load T"))
        tools.push_back(std::stoll(l.text.substr(20)));
      else
        ++stops;
    }
    EXPECT_EQ(tools, oracleTools) << program;
    EXPECT_EQ(stops, oracleStops) << program << oracle.output;
  }
}

// A hostile program with a new tool number on every other line analyses in linear time: four
// times the lines (and tools) take about four times as long, where lookups that scan the tools
// met would take sixteen. Each tool met costs more than a line (it makes a toolpath), so the
// program is compared with a shorter one of its own kind.
TEST(ProgramAnalysis, ManyToolNumbersStayLinear) {
  auto program = [](int pairs) {
    std::string text;
    for (int i = 0; i < pairs; ++i) {
      text += "G1 X" + std::to_string(i % 100) + " F500\n";
      text += "T" + std::to_string(i + 1) + "\n";
    }
    return text;
  };
  auto seconds = [](const std::string& text) {
    double best = 1e9;
    for (int run = 0; run < 2; ++run) {
      const auto start = std::chrono::steady_clock::now();
      const MachineJob job = analyse(text);
      EXPECT_FALSE(job.lines.empty());
      best = std::min(
          best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
  };
  const double quarter = seconds(program(25000));
  const double whole = seconds(program(100000));
  EXPECT_LT(whole, 8 * quarter + 0.2)
      << "25,000 tools " << quarter << " s, 100,000 " << whole << " s";
}

}  // namespace
}  // namespace torlen
