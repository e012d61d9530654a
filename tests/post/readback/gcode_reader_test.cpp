#include "post/readback/gcode_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>

#include "base/utf8.h"
#include "post/gcode_output.h"
#include "post/post_fixtures.h"
#include "support/rs274.h"
#include "toolpaths/toolpath_moves.h"

namespace torlen {
namespace {

using test::CanonKind;

struct Want {
  std::uint8_t kind;
  double x, y, z, cx, cy;
};

// Hand-worked readings of each program, as golden values.
TEST(GcodeReader, ReadsWordsInOrderWithTheirModalState) {
  struct Case {
    const char* program;
    std::vector<Want> moves;
  } cases[] = {
      {"G1 X10 (first) Y5 ; rest", {{1, 10, 5, 0, 0, 0}}},
      {"(a (b) c) G0 X1", {{0, 1, 0, 0, 0, 0}}},
      {"%\n\n   \nX10", {{1, 10, 0, 0, 0, 0}}},
      {"G20 X1", {{1, 25.4, 0, 0, 0, 0}}},
      {"X1 G20\nY1", {{1, 1, 0, 0, 0, 0}, {1, 1, 25.4, 0, 0, 0}}},
      {"G91 X5\nG91 X5", {{1, 5, 0, 0, 0, 0}, {1, 10, 0, 0, 0, 0}}},
      {"G2 X10 Y0 R5", {{3, 10, 0, 0, 5, 0}}},
      {"G2 X10 Y0 R4", {{3, 10, 0, 0, 5, 0}}},
      {"G2 X6 Y0 R5", {{3, 6, 0, 0, 3, -4}}},
      {"G3 X6 Y0 R5", {{4, 6, 0, 0, 3, 4}}},
      {"G2 X6 Y0 R-5", {{3, 6, 0, 0, 3, 4}}},
      {"G38.2 Z-25 F100", {{1, 0, 0, -25, 0, 0}}},
      {"G0\nG10 P0 L20 X0", {{0, 0, 0, 0, 0, 0}}},
      {"G1 X4\nG2 X4 Y0 I3 J0", {{1, 4, 0, 0, 0, 0}, {3, 4, 0, 0, 7, 0}}},
      {"G1 X4\nG2 I3\nG1 I3", {{1, 4, 0, 0, 0, 0}, {3, 4, 0, 0, 7, 0}}},  // a full circle
      {"G90.1\nG1 X4\nG3 X0 Y4 I0 J0", {{1, 4, 0, 0, 0, 0}, {4, 0, 4, 0, 0, 0}}},
      {"g1 x+1.5 y-.5 z2.", {{1, 1.5, -0.5, 2, 0, 0}}},
      {"N10 G0 X1 T1 P2 L3 H4 D5 K6 Q7", {{0, 1, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    ParsedGcode p = parseGcode(c.program, {0, 0, 0});
    ASSERT_EQ(p.moves.size(), c.moves.size());
    for (std::size_t i = 0; i < c.moves.size(); ++i) {
      const GcodeMove& m = p.moves[i];
      const Want& w = c.moves[i];
      EXPECT_EQ(m.kind, w.kind);
      EXPECT_NEAR(m.x, w.x, 1e-12);
      EXPECT_NEAR(m.y, w.y, 1e-12);
      EXPECT_NEAR(m.z, w.z, 1e-12);
      EXPECT_NEAR(m.centreX, w.cx, 1e-12);
      EXPECT_NEAR(m.centreY, w.cy, 1e-12);
    }
  }
}

TEST(GcodeReader, FeedSpindleUnitsAndLineNumbers) {
  ParsedGcode p =
      parseGcode("F100\r\nM3 S12000\r\nG1 X1\r\nG20 F10\nX1\nM5\nX2\nG21\nS5 M4 X0", {1, 2, 3});
  ASSERT_EQ(p.moves.size(), 4u);
  EXPECT_EQ(p.moves[0].line, 3);
  EXPECT_EQ(p.moves[0].feed, 100);
  EXPECT_EQ(p.moves[0].spindle, 12000);
  EXPECT_EQ(p.moves[0].y, 2);  // from the start point
  EXPECT_EQ(p.moves[0].z, 3);
  EXPECT_NEAR(p.moves[1].feed, 254, 1e-12);
  EXPECT_NEAR(p.moves[1].x, 25.4, 1e-12);
  EXPECT_EQ(p.moves[2].spindle, 0);  // after M5
  EXPECT_EQ(p.moves[3].spindle, 5);
  EXPECT_EQ(p.moves[3].line, 9);
  EXPECT_FALSE(p.inches);
  EXPECT_TRUE(p.errors.empty());
  EXPECT_TRUE(parseGcode("G21\nG20", {}).inches);
}

TEST(GcodeReader, ReportsBadLinesAndGoesOn) {
  struct Case {
    const char* line;
    const char* message;  // empty: readable
    bool move;
  } cases[] = {
      {"G1 X", "line 2: cannot parse 'G1 X'", false},
      {"G1 X1 *57", "line 2: cannot parse 'G1 X1 *57'", false},
      {"G1 X1.2.3", "line 2: cannot parse 'G1 X1.2.3'", false},
      {"G1 X--1", "line 2: cannot parse 'G1 X--1'", false},
      {"G1 X+-1", "line 2: cannot parse 'G1 X+-1'", false},
      {"G1 X-+1", "line 2: cannot parse 'G1 X-+1'", false},
      {"G1 X1-2", "line 2: cannot parse 'G1 X1-2'", false},
      {"G1 X+", "line 2: cannot parse 'G1 X+'", false},
      {"G1 X1e5", "", true},  // E is a word of its own
      {"G1 X1 E5", "", true},
      {"G1 X1 (c) 0", "line 2: cannot parse 'G1 X1 (c) 0'", false},
      {"#1=5", "line 2: cannot parse '#1=5'", false},
      {"/G1 X1", "line 2: cannot parse '/G1 X1'", false},
      {"G1 X1 G", "line 2: cannot parse 'G1 X1 G'", false},
      {"G2 X7", "line 2: arc without I/J or R", true},
      {"G2 X7 R1", "line 2: impossible arc radius", true},
      {"G2 X3 Y0 R3", "line 2: impossible arc radius", true},  // back to its start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ParsedGcode p = parseGcode(std::string("G0 X3\n") + c.line + "\nY1", {});
    bool bad = *c.message != 0;
    // The arcs' mode goes on to the last line, which gives its own arc message.
    ASSERT_EQ(p.errors.size(), !bad ? 0u : c.move ? 2u : 1u);
    if (bad) {
      EXPECT_EQ(p.errors[0], c.message);
    }
    EXPECT_EQ(p.unreadableLines, std::string(c.message).find("cannot") != std::string::npos);
    ASSERT_EQ(p.moves.size(), c.move ? 3u : 2u);
    // An unreadable line sets neither the motion mode nor the position.
    EXPECT_EQ(p.moves.back().kind, c.move ? p.moves[1].kind : 0);
    EXPECT_EQ(p.moves.back().x, c.move ? p.moves[1].x : 3);
  }
  // An unreadable line changes no state: neither its units nor its motion mode.
  ParsedGcode p = parseGcode("G20 G2 X1.2.3\nX1", {});
  ASSERT_EQ(p.moves.size(), 1u);
  EXPECT_EQ(p.moves[0].x, 1);
  EXPECT_EQ(p.moves[0].kind, 1);
  EXPECT_FALSE(p.inches);
}

// A program already split into lines reads as its text does: moves, line numbers and messages.
TEST(GcodeReader, SplitLinesReadAsTheWholeText) {
  const std::vector<std::string> lines = {
      "%",         "G21 G90 (setup)", "",   "G0 X1 Y2\r", "g1 z-1 f300 ; plunge",
      "G1 X1.2.3", "G2 X3 Y2 I1 J0",  "  ", "G20",        "X1",
      "G2 X7"};
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const ParsedGcode whole = parseGcode(text, {0, 0, 5});
  const ParsedGcode split = parseGcodeLines(lines, {0, 0, 5});
  ASSERT_EQ(split.moves.size(), whole.moves.size());
  for (std::size_t i = 0; i < whole.moves.size(); ++i) {
    const GcodeMove& a = split.moves[i];
    const GcodeMove& b = whole.moves[i];
    EXPECT_EQ(std::tie(a.kind, a.x, a.y, a.z, a.centreX, a.centreY, a.feed, a.line),
              std::tie(b.kind, b.x, b.y, b.z, b.centreX, b.centreY, b.feed, b.line))
        << i;
  }
  EXPECT_EQ(split.errors, whole.errors);
  EXPECT_EQ(split.unreadableLines, 1);
  EXPECT_TRUE(split.inches);
}

// Oracle: the C library's strtod, bit for bit, over written forms and random decimals of 1 to 19
// digits with the point anywhere.
TEST(GcodeReader, NumbersReadAsStrtodReadsThem) {
  std::vector<std::string> numbers = {"1.",
                                      ".5",
                                      "-0",
                                      "-.25",
                                      "+3.5",
                                      "007",
                                      "0.1",
                                      "-0.000",
                                      "9007199254740993",
                                      "1.0000000000000002",
                                      "123456789012345.6",
                                      "0.3"};
  std::mt19937 rng(11);
  for (int k = 0; k < 2000; ++k) {
    int digits = 1 + static_cast<int>(rng() % 19);
    std::string n = rng() % 2 ? "-" : "";
    int point = static_cast<int>(rng() % (digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point) n += '.';
      n += static_cast<char>('0' + rng() % 10);
    }
    numbers.push_back(n);
  }
  for (const std::string& n : numbers) {
    ParsedGcode p = parseGcode("G1 X" + n, {});
    ASSERT_EQ(p.moves.size(), 1u) << n;
    double want = std::strtod(n.c_str(), nullptr);
    EXPECT_EQ(std::signbit(p.moves[0].x), std::signbit(want)) << n;
    EXPECT_EQ(p.moves[0].x, want) << n;
  }
}

TEST(GcodeReader, ValuesThatDoNotFitMakeTheLineUnreadable) {
  const std::string digits400(400, '9');
  const std::string e308 = "1" + std::string(308, '0');
  std::vector<std::string> programs = {
      "G1 X" + digits400,                                               // beyond float64
      "G20 X8" + std::string(306, '0'),                                 // beyond after the factor
      "G20 F8" + std::string(306, '0'),                                 // a feed likewise
      "G91 X" + e308 + "\nG91 X" + e308,                                // an incremental sum
      "G2 X1" + std::string(200, '0') + " R1" + std::string(200, '0'),  // R squared
      "G0 X" + e308 + "\nG2 X" + e308 + " I" + e308,                    // an incremental centre
  };
  for (const std::string& program : programs) {
    SCOPED_TRACE(program.substr(0, 40));
    ParsedGcode p = parseGcode(program, {});
    EXPECT_GE(p.unreadableLines, 1);
    for (const GcodeMove& m : p.moves) {
      for (double v : {m.x, m.y, m.z, m.centreX, m.centreY, m.feed}) EXPECT_TRUE(std::isfinite(v));
    }
  }
  // Positions, offsets and radii beyond 1e100 mm make the line unreadable too, so squares of
  // lengths and the times from them stay finite; the limit itself reads.
  const std::string e100 = "1" + std::string(100, '0');
  for (const std::string& program :
       {"G1 X" + std::string(180, '9'), "G1 Y-" + e100 + "1", "G20 G1 Z4" + std::string(99, '0'),
        "G91 G1 X6" + std::string(99, '0') + "\nG1 X6" + std::string(99, '0'),
        "G2 X1 I2" + std::string(100, '0')}) {
    SCOPED_TRACE(program.substr(0, 40));
    EXPECT_GE(parseGcode(program, {}).unreadableLines, 1);
  }
  EXPECT_EQ(parseGcode("G1 X" + e100 + " Y-" + e100, {}).moves.size(), 1u);
  // A value of 400 digits that does fit reads.
  ParsedGcode fine = parseGcode("G1 X0." + digits400, {});
  ASSERT_EQ(fine.moves.size(), 1u);
  EXPECT_NEAR(fine.moves[0].x, 1, 1e-15);
}

TEST(GcodeReader, HostileTextEndsInBoundedMessages) {
  // A 10 MB line without a line end, control bytes, bytes that are not UTF-8.
  std::string huge = "G1 X1 *" + std::string(10 << 20, '\x01');
  ParsedGcode p = parseGcode(huge, {});
  ASSERT_EQ(p.errors.size(), 1u);
  EXPECT_EQ(p.unreadableLines, 1);
  std::string quoted = p.errors[0];
  EXPECT_LT(quoted.size(), 300u);
  EXPECT_TRUE(quoted.ends_with("...'"));
  EXPECT_EQ(quoted.substr(0, 30), "line 1: cannot parse 'G1 X1 * ");

  std::string binary("\x80G\xffX\x00\t\x1b\xc3\xa9\xe2\x82", 11);
  EXPECT_EQ(quotedGcodeLine(binary),
            "\xEF\xBF\xBDG\xEF\xBF\xBDX   \xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD");
  ParsedGcode b = parseGcode(binary, {});
  ASSERT_EQ(b.errors.size(), 1u);
  EXPECT_TRUE(isValidUtf8(b.errors[0]));

  // A million unreadable lines: the first thousand messages, the true count.
  std::string many;
  for (int i = 0; i < 1000000; ++i) many += "solid x\n";
  ParsedGcode m = parseGcode(many, {});
  EXPECT_EQ(m.errors.size(), kMaxGcodeMessages);
  EXPECT_EQ(m.unreadableLines, 1000000);
  EXPECT_EQ(m.errors.back(), "line 1000: cannot parse 'solid x'");

  // Random bytes with NUL: every message is text, every value finite.
  std::mt19937 rng(29);
  std::string noise;
  for (int i = 0; i < 200000; ++i) {
    const char pick[] = "GXYZIJRF0123456789.-+ \n\r()%;\0\x80\xff";
    noise.push_back(pick[rng() % (sizeof pick)]);
  }
  ParsedGcode r = parseGcode(noise, {});
  for (const std::string& e : r.errors) ASSERT_TRUE(isValidUtf8(e)) << e;
  for (const GcodeMove& g : r.moves)
    for (double v : {g.x, g.y, g.z, g.centreX, g.centreY, g.feed}) ASSERT_TRUE(std::isfinite(v));
  EXPECT_EQ(parseGcode("G1 X1 Y", {}).unreadableLines, 1);  // a letter at the end of the text
}

// Compares our moves with rs274's canonical motion, in the program's units.
void expectSameAsRs274(const std::string& program, bool inches) {
  SCOPED_TRACE(program);
  test::Rs274Result run = test::runRs274(program);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ParsedGcode p = parseGcode(program, {0, 0, 0});
  EXPECT_TRUE(p.errors.empty()) << p.errors[0];
  double k = inches ? 1 / 25.4 : 1;
  // rs274 also moves on a line of G1 or G0 without axis words, to where the tool stands; such a
  // line names no move for the reader.
  std::vector<test::CanonMove> canon;
  double x = 0, y = 0, z = 0;
  for (const test::CanonMove& c : run.moves) {
    if (c.kind == CanonKind::dwell) continue;
    bool still = c.x == x && c.y == y && c.z == z;
    std::size_t next = canon.size();
    bool ours = next < p.moves.size() && std::abs(p.moves[next].x * k - c.x) <= 1e-4 &&
                std::abs(p.moves[next].y * k - c.y) <= 1e-4 &&
                std::abs(p.moves[next].z * k - c.z) <= 1e-4 &&
                (p.moves[next].kind > 1) == (c.kind == CanonKind::arc);
    if (still && c.kind != CanonKind::arc && !ours) continue;
    canon.push_back(c);
    x = c.x, y = c.y, z = c.z;
  }
  ASSERT_EQ(p.moves.size(), canon.size()) << run.output;
  for (std::size_t i = 0; i < canon.size(); ++i) {
    SCOPED_TRACE("move " + std::to_string(i) + " line " + std::to_string(p.moves[i].line));
    const GcodeMove& m = p.moves[i];
    const test::CanonMove& c = canon[i];
    CanonKind kind = m.kind == 0   ? CanonKind::traverse
                     : m.kind == 1 ? CanonKind::feed
                                   : CanonKind::arc;
    ASSERT_EQ(static_cast<int>(c.kind), static_cast<int>(kind));
    EXPECT_NEAR(m.x * k, c.x, 1e-4);
    EXPECT_NEAR(m.y * k, c.y, 1e-4);
    EXPECT_NEAR(m.z * k, c.z, 1e-4);
    if (kind == CanonKind::arc) {
      EXPECT_NEAR(m.centreX * k, c.cx, 1e-4);
      EXPECT_NEAR(m.centreY * k, c.cy, 1e-4);
      EXPECT_EQ(c.rotation > 0, m.kind == 4);
    }
    EXPECT_NEAR(m.feed * k, c.feed, 1e-4);
    if (m.spindle != 0) {
      EXPECT_EQ(m.spindle, c.spindle);
    }
  }
}

TEST(GcodeReaderRs274, HandWrittenDialects) {
  const char* programs[] = {
      // modal motion, G90/G91, N words, "%" lines, comments of both kinds
      "%\nN10 G21 G90 (metric)\nN20 G0 X10 Y5 Z3\nN30 G1 Z-1 F300 ; down\nX20\nY15\n"
      "G91 X-5 Y-5\nG90 G0 Z5\nM2\n%\n",
      // I/J arcs both ways, full circles, helices, incremental centres
      "G21 G17 G90\nG0 X10 Y0 Z0\nG1 F500\nG2 X0 Y-10 I-10 J0\nG3 X10 Y0 I0 J10\n"
      "G2 X10 Y0 I-5 J0\nG3 X10 Y0 Z-2 I-5 J0\nG91.1\nG2 X-10 Y0 I-10 J0\nM2\n",
      // absolute arc centres
      "G21 G90 G90.1\nG0 X5 Y0\nG1 F200\nG3 X-5 Y0 I0 J0\nG2 X5 Y0 I0 J0\nG91.1\nM2\n",
      // R arcs of both signs and the half circle
      "G21 G90\nG0 X0 Y0\nG1 F700\nG2 X6 Y0 R5\nG3 X12 Y0 R5\nG2 X18 Y0 R-5\nG3 X24 Y0 R-5\n"
      "G2 X34 Y0 R5\nG3 X44 Y0 R5.0001\nM2\n",
      // spindle words
      "G21\nM3 S12000\nG1 X1 F100\nS8000\nG1 X2\nM5\nG1 X3\nM4 S500\nG0 X4\nM2\n",
  };
  for (const char* program : programs) expectSameAsRs274(program, false);
  // Inches on lines of their own, F in inches.
  expectSameAsRs274(
      "G20\nG90\nG0 X1 Y1 Z0.2\nG1 Z-0.05 F12\nG2 X2 Y1 I0.5 J0\nG3 X1 Y1 R0.5\nG1 X0.5\nM2\n",
      true);
}

// Lines rs274 refuses for the reasons the reader names are the lines it reports.
TEST(GcodeReaderRs274, RefusesTheSameLines) {
  const char* bad[] = {"G1 X", "G1 X1 *57", "G1 X1.2.3", "G2 X7 Y0", "G2 X7 Y0 R1"};
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    std::string program = std::string("G21 G90 F100\nG1 X3\n") + line + "\nM2\n";
    test::Rs274Result run = test::runRs274(program);
    EXPECT_NE(run.exitCode, 0) << run.output;
    ParsedGcode p = parseGcode(program, {});
    ASSERT_EQ(p.errors.size(), 1u);
    EXPECT_TRUE(p.errors[0].starts_with("line 3: ")) << p.errors[0];
  }
}

// Programs our posts write read back to the moves rs274 finds in them.
TEST(GcodeReaderRs274, ProgramsOfEveryBuiltInPost) {
  ToolPtr mill = test::makeTool(1, "6 mm End Mill", 6);
  mill->spindleSpeed = 15000;
  ToolPtr beam = test::makeTool(1, "Diode", 0.2, tkLaser);
  beam->power = 60;
  for (const BuiltInPost& bp : builtInPosts()) {
    SCOPED_TRACE(std::string(bp.fileName));
    PostPtr post = buildPostFromText(bp.text, std::string(bp.fileName), {});
    bool laser = post->laserSupport;
    ToolpathPtr tp = newToolpath("cut", laser ? "Laser" : "Profile", laser ? beam : mill);
    double z = laser ? 0 : -2;
    addRapid(*tp, 10, 10, laser ? 0 : 5);
    if (!laser) addPlunge(*tp, 10, 10, z, 0);
    addFeed(*tp, 40, 10, z, 0);
    addArc(*tp, {40, 30, z}, {40, 20}, 1, 800);
    addArc(*tp, {40, 30, z}, {40, 25}, 0, 0);  // a full circle
    addFeed(*tp, 10.12345, 30.6789, z, 1234.5);
    if (!laser) addRapid(*tp, 10.12345, 30.6789, 5);
    OutputJob job;
    job.width = job.height = 100, job.thickness = 10;
    std::string text = generateGcode(post, {tp}, job, "", OutputOptions{});
    expectSameAsRs274(text, post->inches);
    if (laser) continue;
    // Read straight back: from the rapid over the start on, the moves written, the plunge as a
    // feed, within the post's decimals.
    ParsedGcode p = parseGcode(text, {0, 0, 0});
    const double tol = post->inches ? 0.5e-4 * 25.4 + 1e-9 : 0.5e-4 + 1e-9;
    std::size_t at = 0;
    while (at < p.moves.size() &&
           !(p.moves[at].kind == 0 && std::abs(p.moves[at].x - 10) <= tol &&
             std::abs(p.moves[at].y - 10) <= tol && std::abs(p.moves[at].z - 5) <= tol))
      ++at;
    struct Back {
      std::uint8_t kind;
      double x, y, z, cx, cy, feed;
    } want[] = {{1, 10, 10, -2, 0, 0, plungeRateMmMin(*mill)},
                {1, 40, 10, -2, 0, 0, feedRateMmMin(*mill)},
                {4, 40, 30, -2, 40, 20, 800},
                {3, 40, 30, -2, 40, 25, feedRateMmMin(*mill)},
                {1, 10.12345, 30.6789, -2, 0, 0, 1234.5},
                {0, 10.12345, 30.6789, 5, 0, 0, -1}};
    ASSERT_LE(at + 1 + std::size(want), p.moves.size());
    for (std::size_t i = 0; i < std::size(want); ++i) {
      const GcodeMove& m = p.moves[at + 1 + i];
      const Back& w = want[i];
      SCOPED_TRACE("move " + std::to_string(i));
      EXPECT_EQ(m.kind, w.kind);
      EXPECT_NEAR(m.x, w.x, tol);
      EXPECT_NEAR(m.y, w.y, tol);
      EXPECT_NEAR(m.z, w.z, tol);
      if (w.kind > 1) {
        EXPECT_NEAR(m.centreX, w.cx, 2 * tol);
        EXPECT_NEAR(m.centreY, w.cy, 2 * tol);
      }
      if (w.feed > 0) {
        EXPECT_NEAR(m.feed, w.feed, w.feed * 1e-3);
      }
      if (w.kind != 0) {
        EXPECT_EQ(m.spindle, 15000);
      }
    }
  }
}

}  // namespace
}  // namespace torlen
