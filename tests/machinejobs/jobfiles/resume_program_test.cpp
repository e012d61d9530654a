// Oracle: LinuxCNC's rs274 interpreter runs the uninterrupted program and the resume program; the
// moves after the cut must be the same.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "document/document.h"
#include "document/projectjson/project_json.h"
#include "machinejobs/jobfiles/jobfiles.h"
#include "support/rs274.h"
#include "toolpaths/toolpath.h"
#include "tools/tool.h"

namespace torlen {
namespace {

std::string resumeDescription(const std::vector<std::string>& lines, std::int64_t index,
                              bool inches = false, const JobSetup* setup = nullptr) {
  nlohmann::ordered_json d;
  d["name"] = "sign";
  d["savedAt"] = "2026-12-18 09:00";
  d["resumeIndex"] = index;
  d["inches"] = inches;
  // Without a setup the "job" key is left out altogether, so these cases also cover a description
  // that says nothing about stock or Z zero.
  if (setup) d["job"] = jobToJson(*setup);
  d["lines"] = lines;
  return d.dump();
}

// resumeLine is both the number of preamble lines and the index of the first line carried over
// from the original program.
std::vector<std::string> preambleOf(const ResumeProgram& p) {
  return {p.lines.begin(), p.lines.begin() + p.resumeLine};
}

// The expected texts are compared line for line, so wording, rounding and order all count. In the
// inch case 10 mm becomes Z0.394, the 300 mm/min plunge F11.8, and Z-0.0787402 is written as
// Z-0.079. In the relative case X5 plus the G91 step of 1 gives X6. The plunge runs at F300 at
// most: F1200 is held back and restored after it, while the slower F150 is used as it is. G91 and
// G93 come last because the preamble's own moves are absolute and in units per minute.
TEST(ResumeProgram, PreambleEdgeCases) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    // Number of lines already run, so an index equal to the line count leaves nothing to carry
    // over.
    std::int64_t index;
    bool inches;
    std::vector<std::string> preamble;
  } cases[] = {
      {"at the start",
       {"G0 Z5", "G1 Z-1 F100"},
       0,
       false,
       {"(Torlen: sign resumed at line 1 of 2, saved 2026-12-18 09:00)", "G21", "G90", "G17", "G94",
        "G0 Z10 (safe height)", "G0 X0 Y0 (over the point)", "M9",
        "G1 Z0 F300 (down to the point)"}},
      {"inches",
       {"G20", "G0 X1 Y1 Z-0.0787402"},
       2,
       true,
       {"(Torlen: sign resumed at line 3 of 2, saved 2026-12-18 09:00)", "G20", "G90", "G17", "G94",
        "G0 Z0.394 (safe height)", "G0 X1 Y1 (over the point)", "M9",
        "G1 Z-0.079 F11.8 (down to the point)"}},
      {"fast feed, spindle with dwell, offset, coolant, relative",
       {"G55 G18", "M3 S18000", "G4 P2", "M8", "G1 X5 Y5 Z-2 F1200", "G91", "G1 X1"},
       7,
       false,
       {"(Torlen: sign resumed at line 8 of 7, saved 2026-12-18 09:00)", "G21", "G90", "G18", "G55",
        "G94", "G0 Z10 (safe height)", "G0 X6 Y5 (over the point)", "M3 S18000",
        "G4 P2 (spindle up to speed)", "M8", "G1 Z-2 F300 (down to the point)", "F1200", "G91"}},
      {"slow feed, spindle off, a work offset that is not one, inverse time",
       {"G54.1 M3 S1000", "M5 M7", "T3", "G93 G1 X1 Z-1 F150"},
       4,
       false,
       {"(Torlen: sign resumed at line 5 of 4, saved 2026-12-18 09:00)", "G21", "G90", "G17", "G94",
        "T3 (the tool at the point, already in the spindle)", "G0 Z10 (safe height)",
        "G0 X1 Y0 (over the point)", "M7", "G1 Z-1 F150 (down to the point)", "G93"}},
  };
  for (const auto& c : cases) {
    const ResumeProgram p = buildResumeProgram(resumeDescription(c.lines, c.index, c.inches), 10);
    EXPECT_EQ(preambleOf(p), c.preamble) << c.what;
    // The remaining lines must follow the preamble one for one. The cap on the index keeps the
    // unsigned subtraction from wrapping if a case ever cuts beyond the end.
    EXPECT_EQ(p.lines.size(),
              p.resumeLine + c.lines.size() - std::min<std::size_t>(c.index, c.lines.size()))
        << c.what;
  }
}

// With Z zero on the bed the stock's top is at 19.05, so a 10 mm clearance means lifting to 29.05.
// A plain Z10 would send the rapid through the material.
TEST(ResumeProgram, LiftsAboveTheStockWhenZZeroIsOnTheBed) {
  JobSetup setup = defaultJobSetup();
  setup.thickness = 19.05;
  setup.zZero = zzMachineBed;
  const ResumeProgram p = buildResumeProgram(
      resumeDescription({"G0 Z25", "G1 X5 Z15 F500", "G1 X9"}, 2, false, &setup), 10);
  EXPECT_NE(std::find(p.lines.begin(), p.lines.end(), "G0 Z29.05 (safe height)"), p.lines.end());
  // Only the zero changes and the thickness stays at 19.05, which shows that the thickness is
  // added for the bed zero alone.
  setup.zZero = zzMaterialSurface;
  const ResumeProgram surface = buildResumeProgram(
      resumeDescription({"G0 Z25", "G1 X5 Z-1 F500", "G1 X9"}, 2, false, &setup), 10);
  EXPECT_NE(std::find(surface.lines.begin(), surface.lines.end(), "G0 Z10 (safe height)"),
            surface.lines.end());
}

// A closing parenthesis ends a G-code comment and a line feed ends the line, so either one in a
// name would let the text after it run as a move. Parentheses become square brackets and the line
// feed a space.
TEST(ResumeProgram, NamesInCommentsCannotBecomeCode) {
  nlohmann::ordered_json d;
  d["name"] = "a) G0 Z-9 (";
  d["savedAt"] = "x)\nG0 Z-8";
  d["resumeIndex"] = 1;
  d["lines"] = {"G0 Z5", "G1 X1"};
  const ResumeProgram p = buildResumeProgram(d.dump(), 10);
  EXPECT_EQ(p.lines[0], "(Torlen: a] G0 Z-9 [ resumed at line 2 of 2, saved x] G0 Z-8)");
}

// Positions get 2e-3 of slack because the preamble rounds coordinates to three decimals, and
// relative moves after the cut carry that offset along. The rotation must match exactly.
bool sameMove(const test::CanonMove& a, const test::CanonMove& b) {
  return a.kind == b.kind && std::fabs(a.x - b.x) < 2e-3 && std::fabs(a.y - b.y) < 2e-3 &&
         std::fabs(a.z - b.z) < 2e-3 &&
         // A rapid or a dwell runs at no feed of its own.
         (a.kind == test::CanonKind::traverse || a.kind == test::CanonKind::dwell ||
          std::fabs(a.feed - b.feed) < 1e-3) &&
         std::fabs(a.spindle - b.spindle) < 1e-3 && a.rotation == b.rotation;
}

// Used in failure messages only; the kind is printed as its enum number.
std::string moveText(const test::CanonMove& m) {
  return std::to_string(static_cast<int>(m.kind)) + " " + std::to_string(m.x) + " " +
         std::to_string(m.y) + " " + std::to_string(m.z) + " F" + std::to_string(m.feed) + " S" +
         std::to_string(m.spindle) + " r" + std::to_string(m.rotation);
}

// Joins the half-open range from..to, and stops at the end of the list when "to" lies beyond it.
std::string joined(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to && i < lines.size(); ++i) text += lines[i] + "\n";
  return text;
}

// For every cut, rs274's moves of the suffix after the prefix equal its moves after the resume
// preamble, and the preamble stays above the safe height until its plunge.
void expectResumeMatches(const std::vector<std::string>& lines, bool inches, double safeZ,
                         const std::vector<std::int64_t>& cuts) {
  const std::vector<long long> tools = {1, 2, 3};
  // The line lists have no program end of their own, so M2 is added to every piece given to rs274,
  // the cut prefixes included.
  const test::Rs274Result whole = test::runRs274(joined(lines, 0, lines.size()) + "M2\n", tools);
  ASSERT_EQ(whole.exitCode, 0) << whole.output;
  for (std::int64_t k : cuts) {
    const ResumeProgram resume = buildResumeProgram(resumeDescription(lines, k, inches), safeZ);
    // Run only to count its moves: that is how many to skip in the whole run to reach the first
    // move after the cut.
    const test::Rs274Result prefix = test::runRs274(joined(lines, 0, k) + "M2\n", tools);
    const test::Rs274Result pre =
        test::runRs274(joined(resume.lines, 0, resume.resumeLine) + "M2\n", tools);
    const test::Rs274Result resumed =
        test::runRs274(joined(resume.lines, 0, resume.lines.size()) + "M2\n", tools);
    ASSERT_EQ(resumed.exitCode, 0) << "cut " << k << "\n" << resumed.output;
    // The least a preamble does is lift, travel over the point and plunge.
    ASSERT_GE(pre.moves.size(), 3u);
    const std::size_t skipWhole = prefix.moves.size(), skipResumed = pre.moves.size();
    // Must stop the test on a mismatch, since the loop below indexes both lists by the same count.
    ASSERT_EQ(whole.moves.size() - skipWhole, resumed.moves.size() - skipResumed) << "cut " << k;
    for (std::size_t i = 0; i + skipWhole < whole.moves.size(); ++i)
      EXPECT_TRUE(sameMove(whole.moves[skipWhole + i], resumed.moves[skipResumed + i]))
          << "cut " << k << " move " << i << ": " << moveText(whole.moves[skipWhole + i])
          << " against " << moveText(resumed.moves[skipResumed + i]);
    // The lift, the rapid and any dwell stay at the safe height (in the program's units, as
    // rs274 reports them); only the last move plunges.
    const double lift = pre.moves.front().z;
    // safeZ is in millimetres even for inch programs: 10 / 25.4 is 0.3937, which the preamble
    // rounds to 0.394.
    EXPECT_GE(lift + 1e-3, inches ? safeZ / 25.4 : safeZ) << "cut " << k;
    for (std::size_t i = 0; i + 1 < pre.moves.size(); ++i) {
      if (pre.moves[i].kind == test::CanonKind::dwell) continue;
      EXPECT_GE(pre.moves[i].z + 1e-3, lift) << "cut " << k << " preamble move " << i;
    }
  }
}

// Cuts 12 and 13 fall in relative mode, 10 and 16 next to arcs, 21 just after a tool change with
// the spindle stopped, 26 and 27 in inverse time. Cut 31 leaves no move to compare. At cut 10 the
// arc has no F word, so it matches only if the preamble restores F1200 after its slower plunge.
TEST(ResumeProgram, SuffixMovesMatchTheUninterruptedRunMillimetres) {
  const std::vector<std::string> lines = {"G21 G90 G17",
                                          "G54",
                                          "T1 M6",
                                          "M3 S12000",
                                          "G4 P1",
                                          "M8",
                                          "G0 Z5",
                                          "G0 X0 Y0",
                                          "G1 Z-1 F300",
                                          "G1 X20 F1200",
                                          "G2 X30 Y10 I0 J10",
                                          "G91",
                                          "G1 X5 Y0",
                                          "G1 Y5",
                                          "G90",
                                          "G3 X15 Y15 I-10 J0",
                                          "G1 X0 Y30",
                                          "G0 Z5",
                                          "M9",
                                          "M5",
                                          "T2 M6",
                                          "M3 S9000",
                                          "M7",
                                          "G1 Z-2 F200",
                                          "G1 X10 Y40 F800",
                                          "G93",
                                          "G1 X20 Y45 F2",
                                          "G1 X25 Y50 F4",
                                          "G94",
                                          "G1 X0 Y0 F900",
                                          "G0 Z5",
                                          "M5 M9"};
  expectResumeMatches(lines, false, 10, {0, 9, 10, 12, 13, 16, 21, 24, 26, 27, 29, 31});
}

// Cut 7 lands on a bare "G1 Y0.5" that relies on G91 from the line before, while the line at cut 8
// sets G90 itself.
TEST(ResumeProgram, SuffixMovesMatchTheUninterruptedRunInches) {
  const std::vector<std::string> lines = {
      "G20 G90",        "M3 S10000",   "G0 Z0.2", "G1 Z-0.05 F10", "G1 X1 F40",
      "G2 X2 Y1 I0 J1", "G91 G1 X0.5", "G1 Y0.5", "G90 G1 X0 Y0",  "G0 Z0.2"};
  expectResumeMatches(lines, true, 10, {3, 5, 6, 7, 8});
}

// The job and tool names both try to close a comment and plunge. The path goes through
// savedJobFiles first, then resumes from the lines it wrote.
TEST(ResumeProgram, AToolNameThatWouldPlungeStaysInItsComment) {
  MachineJob job;
  job.name = "b) G0 Z-7 (";
  auto toolpath = std::make_shared<Toolpath>();
  toolpath->tool = newTool("x) G0 Z-5 (", tkEndMill, 3);
  job.toolpaths = {toolpath};
  const std::vector<std::string> code = {"G21 G90",     "G0 Z5",       "G0 X10 Y10",
                                         "G1 Z-1 F300", "G1 X20 F900", "G0 Z5"};
  for (const std::string& line : code) job.lines.push_back({line, 0});
  // Placed at index 3, between the rapid and the plunge to Z-1, so cuts 2, 3 and 4 below fall
  // before, at and just after the pause.
  job.lines.insert(job.lines.begin() + 3,
                   {std::string(1, kPausePointByte) + "Tool change: load T1 x) G0 Z-5 (", 0});
  for (const JobLine& line : job.lines) job.program.push_back(line.text);
  const SavedJobFiles files = savedJobFiles(job, 2, "now", defaultJobSetup(), {});
  const nlohmann::json saved = nlohmann::json::parse(files.jobJsonWithLines);
  const std::vector<std::string> lines = saved["lines"];
  // rs274 sees the moves of the program without the pause, and no plunge to Z-5 or Z-7.
  const test::Rs274Result plain = test::runRs274(joined(code, 0, code.size()) + "M2\n");
  const test::Rs274Result written = test::runRs274(joined(lines, 0, lines.size()) + "M2\n");
  ASSERT_EQ(written.exitCode, 0) << written.output;
  // An equal count shows that neither the pause nor a name added a move.
  ASSERT_EQ(written.moves.size(), plain.moves.size()) << written.output;
  for (std::int64_t k : {2, 3, 4}) {
    const ResumeProgram resume = buildResumeProgram(resumeDescription(lines, k), 10);
    const test::Rs274Result run =
        test::runRs274(joined(resume.lines, 0, resume.lines.size()) + "M2\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // The program's deepest cut is Z-1 and the 0.001 allows for rounding, so a plunge to Z-5 or
    // Z-7 out of a name would fail here.
    for (const test::CanonMove& move : run.moves) EXPECT_GT(move.z, -1.001) << "cut " << k;
  }
}

}  // namespace
}  // namespace torlen
