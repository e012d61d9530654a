/*
 * Builds small toolpaths by hand, turns them into G-code and compares the text, the line map and
 * the error messages with literal expectations. A job from sampleJob and moves from profile or
 * laserCut go with a post, either a built-in one or one parsed from text, into generateMapped. It
 * returns the text and one segment for each toolpath written, whose line numbers count from zero
 * and so index the result of textLines directly. Posts parsed from text print markers such as PRE
 * and CHANGE, which makes the order of blocks visible without real machine codes. The closing
 * tests run over every built-in post, so a newly added post is checked by them too.
 */
#include "post/gcode_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <thread>

#include "base/errors.h"
#include "base/json_value.h"
#include "post/post_fixtures.h"
#include "support/byte_fixtures.h"
#include "support/error_text.h"
#include "support/test_support.h"

#include <nlohmann/json.hpp>

namespace torlen {
namespace {

using test::builtInPost;
using test::makeTool;
using test::postFromText;
using test::textLines;
using test::valueErrorOf;

// Home Z 20 lies above safe Z 5 on purpose: a G0Z20.0000 in the output can then only be a move to
// home height, and a G0Z5.0000 a toolpath's own rapid. Home X and Y keep their defaults, which the
// Grbl test expects as X0.0000Y0.0000.
OutputJob sampleJob() {
  OutputJob job;
  job.fileName = "job.torlen";
  job.width = 300, job.height = 200, job.thickness = 18;
  job.homeZ = 20, job.safeZ = 5;
  return job;
}

// Rapid over, plunge, a cut, an anticlockwise arc, up again.
ToolpathPtr profile(std::string name, ToolPtr tool, double x0 = 10) {
  // Five moves, so one profile gives five motion lines in the posts that write one line per move:
  // G0, G1, G1, G3, G0. With x0 = 10 the arc runs from (20, 10) to (20, 20) about (20, 15), hence
  // I0 J5 in the Grbl output. Other tests rely on this count and on the order of the moves.
  ToolpathPtr tp = newToolpath(std::move(name), "Profile", std::move(tool));
  addRapid(*tp, x0, 10, 5);
  addPlunge(*tp, x0, 10, -3, 0);
  addFeed(*tp, x0 + 10, 10, -3, 0);
  addArc(*tp, {x0 + 10, 20, -3}, {x0 + 10, 15}, 1, 0);
  addRapid(*tp, x0 + 10, 20, 5);
  return tp;
}

// Lines without the one that holds the date and time.
std::vector<std::string> undated(const std::string& text) {
  // The creation time differs from run to run, so its line has to go before whole programs are
  // compared. Removing it shifts later lines up by one, so segment line numbers fit only the
  // unfiltered text.
  std::vector<std::string> lines = textLines(text);
  std::erase_if(lines,
                [](const std::string& l) { return l.find("(Created: ") != std::string::npos; });
  return lines;
}

TEST(GcodeOutput, GrblProgram) {
  auto tool = makeTool(1, "6 mm End Mill", 6);
  GcodeOutput out = generateMapped(builtInPost("Grbl_mm.pp"), {profile("Profile 1", tool)},
                                   sampleJob(), "", OutputOptions{});
  // The approach and the plunge are each written with only the axes that change: after
  // G0X10.0000Y10.0000 the plunge has Z alone, and the cut to X20 leaves out Y and Z. A change to
  // how repeated coordinates are dropped shows up here first.
  EXPECT_EQ(undated(out.text),
            (std::vector<std::string>{"(Torlen - Grbl [mm] [*.gcode])", "(File: job.torlen)",
                                      "(Material: 300.0000 x 200.0000 x 18.0000 mm, Z zero at Top)",
                                      "(Toolpath: Profile 1)", "(Tool: T1 : 6 mm End Mill)", "G21",
                                      "G90", "G17", "G0Z20.0000", "G0X0.0000Y0.0000", "M3S18000",
                                      "G4P8.0", "(Toolpath: Profile 1)", "M3S18000",
                                      // Where the header left the machine is not
                                      // assumed: up or down in Z alone, then across.
                                      "G0Z5.0000", "G0X10.0000Y10.0000", "G1Z-3.0000F500.0",
                                      "G1X20.0000F1500.0", "G3Y20.0000I0.0000J5.0000F1500.0",
                                      "G0Z5.0000", "G0Z20.0000", "G0X0.0000Y0.0000", "M5", "M30"}));
  // Checked on the raw text, because splitting into lines loses the line ending and would not show
  // a missing one after the last line.
  EXPECT_TRUE(out.text.ends_with("M30\r\n"));
  std::string created = textLines(out.text)[2];
  // Only the shape of the stamp is tested, since its value depends on the clock. The prefix
  // "(Created: " takes 10 characters, so the day is at 10 and 11, the dashes at 12 and 15, and the
  // first colon at 23.
  ASSERT_EQ(created.size(), std::string("(Created: dd-MM-yyyy HH:mm:ss)").size()) << created;
  EXPECT_EQ(created[12], '-');
  EXPECT_EQ(created[15], '-');
  EXPECT_EQ(created[23], ':');
  ASSERT_EQ(out.segments.size(), 1u);
  EXPECT_EQ(out.segments[0].firstLine, 13);
  EXPECT_EQ(out.segments[0].lastLine, 20);
  EXPECT_FALSE(out.segments[0].toolChange);
}

// A tool-change block, a pause or a probe may leave the machine anywhere: the next toolpath,
// though it starts where the last one ended, writes its approach in full, Z first.
TEST(GcodeOutput, ApproachAfterEveryBlockThatMayMoveTheMachine) {
  // Two tool numbers force a change between the toolpaths. A ends at (30, 40, 5), exactly where B
  // starts, so a writer that still trusted the old position would leave out the approach's
  // coordinates and the test would fail.
  auto t1 = makeTool(1, "6 mm End Mill", 6), t2 = makeTool(2, "V-bit", 6);
  auto cut = [](std::string name, ToolPtr tool, Vec2 from, Vec2 to) {
    ToolpathPtr tp = newToolpath(std::move(name), "Profile", std::move(tool));
    addRapid(*tp, from.x, from.y, 5);
    addPlunge(*tp, from.x, from.y, -3, 0);
    addFeed(*tp, to.x, to.y, -3, 0);
    addRapid(*tp, to.x, to.y, 5);
    return tp;
  };
  const std::vector<std::string> approach{"G0Z5.0000", "G0X30.0000Y40.0000", "G1Z-3.0000F500.0"};
  struct Case {
    const char* label;
    const char* post;
    ToolChangeMode mode;
    bool probe;
    const char* block;  // the line after which the approach must follow
  } cases[] = {
      {"post's tool change", "Grbl_mm.pp", tcmPostToolChange, false, "M0"},
      {"automatic changer", "Mach3_mm.pp", tcmPostToolChange, false, "G4P8.0"},
      {"manual pause", "Grbl_mm.pp", tcmManualPause, false, "M0"},
      {"probe after the change", "Grbl_mm.pp", tcmPostToolChange, true, "M0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    OutputOptions options;
    options.toolChangeMode = c.mode;
    options.probe.probeAtChanges = c.probe;
    options.probe.probeZ = c.probe;
    GcodeOutput out = generateMapped(
        builtInPost(c.post), {cut("A", t1, {10, 10}, {30, 40}), cut("B", t2, {30, 40}, {50, 60})},
        sampleJob(), "", options);
    std::vector<std::string> lines = textLines(out.text);
    ASSERT_EQ(out.segments.size(), 2u);
    std::vector<std::string> tail(lines.begin() + out.segments[1].firstLine,
                                  lines.begin() + out.segments[1].lastLine + 1);
    // Some posts number their lines. Cutting off N and its digits lets the same expected lines
    // serve all the posts, for example N120G0Z5.0000 becomes G0Z5.0000.
    for (std::string& l : tail) {
      if (l.starts_with("N")) l = l.substr(l.find_first_not_of("0123456789", 1));
    }
    // The search runs backwards because the block's line can occur more than once in a segment,
    // and only the last one is followed directly by the approach.
    auto at = std::find(tail.rbegin(), tail.rend(), c.block);
    ASSERT_NE(at, tail.rend()) << out.text;
    // Turns the reverse position into the forward index just after the match. With 10 lines and
    // the match at index 4, the distance from rbegin is 5, so next is 10 - 5 = 5.
    std::size_t next = tail.size() - static_cast<std::size_t>(at - tail.rbegin());
    // Steps over comments, spindle starts and dwells between the block and the first motion line.
    // The bound check that follows keeps the three-line slice inside the vector.
    while (next < tail.size() && !tail[next].starts_with("G0") && !tail[next].starts_with("G1"))
      ++next;
    ASSERT_LE(next + 3, tail.size()) << out.text;
    EXPECT_EQ(std::vector<std::string>(tail.begin() + static_cast<long>(next),
                                       tail.begin() + static_cast<long>(next) + 3),
              approach)
        << out.text;
  }
}

TEST(GcodeOutput, TokensOfTheJob) {
  // An inch post fed with millimetre data, so each length shows whether it was converted: the
  // smallest X of both toolpaths, 10 mm, gives A0.39, the highest Z, 5 mm, gives B0.20 and the
  // width of 300 mm gives L11.81. The post has only a FIRST_CCW_ARC_MOVE block for arcs, which
  // must then serve for every anticlockwise arc.
  PostPtr post = postFromText(
      "LINE_ENDING = [10]\nUNITS = INCHES\nLASER_SUPPORT = Y\nVAR X_MIN = [A|A|A|1.2]\n"
      "VAR Z_MAX = [B|A|B|1.2]\n"
      "VAR X_LENGTH = [L|A|L|1.2]\nVAR Z_ORIGIN = [ZO|A|ZO|1.1]\nVAR POWER = [P|A|P|1.0]\n"
      "begin HEADER\n\"[A][B][L][ZO][P] [Z_ORIGIN] [TOOLPATH_FILE_NAME] [TOOL_DIAMETER] "
      "[TOOL_RADIUS]\"\n\"([FILE_NOTES])\"\n\"([TOOLPATH_NOTES])\"\nbegin RAPID_MOVE\n\"G0\"\n"
      "begin FEED_MOVE\n\"G1\"\nbegin FIRST_CCW_ARC_MOVE\n\"G3\"");
  OutputJob job = sampleJob();
  // Parentheses inside a G-code comment would end it early, so notes get square brackets instead.
  // Each line of the notes becomes a comment of its own, and the blank line between them produces
  // none.
  job.notes = "first (note)\n\nsecond";
  job.zZeroTop = false;
  auto laser = makeTool(3, "Beam", 0.254, tkLaser);
  laser->power = 140;
  // Both lasers: a laser post writes no router tool. The first has no power of its own.
  ToolpathPtr cut = profile("Cut", makeTool(1, "wide beam", 25.4, tkLaser));
  cut->params.set(nlohmann::ordered_json{{"notes", "keep (dry)"}});
  GcodeOutput out = generateMapped(post, {cut, profile("Burn", laser, 50)}, job, "", {});
  EXPECT_EQ(textLines(out.text, "\n"),
            (std::vector<std::string>{"A0.39B0.20L11.81ZO0.0P100 Bottom job.torlen 1.0000 0.5000",
                                      "(first [note])", "(second)", "(keep [dry])", "G0", "G1",
                                      "G1", "G3", "G0", "G0", "G1", "G1", "G3", "G0"}));
}

TEST(GcodeOutput, EmptyOutputWritesHeaderAndFooter) {
  PostPtr post = postFromText(
      "LINE_ENDING = [10]\nVAR TOOL_NUMBER = [T|A|T|1.0]\nbegin HEADER\n\"H[T]\"\n"
      "\"([TOOLPATHS_OUTPUT])\"\n\"([TOOLS_USED])\"\n\"[TOOL_NAME]|\"\nbegin FOOTER\n\"F\"");
  // Neither this toolpath nor the empty one has a tool, yet no error is expected: a tool is
  // required only of toolpaths that are enabled and have moves, as the 'Lost' case below shows.
  ToolpathPtr disabled = profile("off", nullptr);
  disabled->enabled = false;
  ToolpathPtr empty = newToolpath("empty", "Profile", nullptr);
  OutputOptions options;
  // Probing is asked for at the start, but with nothing to cut there is no tool to probe with, so
  // no probe lines may come before the header.
  options.probe.probeAtStart = options.probe.probeZ = true;
  GcodeOutput out = generateMapped(post, {nullptr, disabled, empty}, sampleJob(), "", options);
  // The two header lines whose token has no value vanish altogether, brackets included, while
  // "[TOOL_NAME]|" stays as "|" because it is not a bare comment. The tool number falls back to 0.
  EXPECT_EQ(out.text, "HT0\n|\nF\n");
  EXPECT_TRUE(out.segments.empty());
  EXPECT_EQ(valueErrorOf([&] {
              generateMapped(post, {profile("Lost", nullptr)}, sampleJob(), "", options);
            }),
            "toolpath 'Lost' has no tool assigned");
}

// A post whose tool-change blocks show where they are written.
constexpr const char* kChangePost = R"(LINE_ENDING = "[10]"
VAR TOOL_NUMBER = [T|A|T|1.0]
VAR PREVIOUS_TOOL_NUMBER = [TP|A|P|1.0]
begin HEADER
"HEADER"
begin NEW_SEGMENT_PRE_TOOLCHANGE
"PRE"
begin TOOLCHANGE
"CHANGE[TP][T]"
begin NEW_SEGMENT_POST_TOOLCHANGE
"POST"
begin NEW_SEGMENT
"SEGMENT[T]"
begin TOOLCHANGE_DWELL
"DWELL"
begin RAPID_MOVE
"G0"
begin FEED_MOVE
"G1"
begin CCW_ARC_MOVE
"G3"
begin FOOTER
"FOOTER"
)";

TEST(GcodeOutput, ToolChangesAndTheLineMap) {
  auto t1 = makeTool(1, "a", 6), t2 = makeTool(2, "b", 3);
  ToolpathPtr skipped = profile("skipped", t1);
  skipped->enabled = false;
  // The last toolpath has a clone of t2 rather than the same pointer, so the missing change before
  // it proves that tools are compared by content and not by address.
  std::vector<ToolpathPtr> list{profile("one", t1), skipped, profile("two", t2),
                                profile("three", cloneTool(*t2))};
  GcodeOutput out = generateMapped(postFromText(kChangePost), list, sampleJob(), "", {});
  EXPECT_EQ(textLines(out.text, "\n"),
            (std::vector<std::string>{
                "HEADER",     "SEGMENTT1", "G0",        "G1",    "G1", "G3", "G0", "PRE",
                "CHANGEP1T2", "POST",      "SEGMENTT2", "DWELL", "G0", "G1", "G1", "G3",
                "G0",         "SEGMENTT2", "G0",        "G1",    "G1", "G3", "G0", "FOOTER"}));
  ASSERT_EQ(out.segments.size(), 3u);
  const std::tuple<std::int64_t, std::int64_t, std::int64_t, bool> expected[] = {
      {0, 1, 6, false}, {2, 7, 16, true}, {3, 17, 22, false}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out.segments[i].toolpathIndex, std::get<0>(expected[i]));
    EXPECT_EQ(out.segments[i].firstLine, std::get<1>(expected[i]));
    EXPECT_EQ(out.segments[i].lastLine, std::get<2>(expected[i]));
    EXPECT_EQ(out.segments[i].toolChange, std::get<3>(expected[i]));
  }
}

TEST(GcodeOutput, OneToolNumberMeansOneCutter) {
  // The post's change block depends on the tool number, so two different cutters sharing number 1
  // would run on without a change. Such a job is refused as a whole, with both toolpaths and both
  // tools named.
  auto mill = makeTool(1, "6 mm End Mill", 6), ball = makeTool(1, "3 mm Ball Nose", 3, tkBallNose);
  EXPECT_EQ(valueErrorOf([&] {
              generateMapped(postFromText(kChangePost),
                             {profile("Rough", mill), profile("Finish", ball)}, sampleJob(), "",
                             {});
            }),
            "toolpaths 'Rough' (6 mm End Mill) and 'Finish' (3 mm Ball Nose) use different tools "
            "with the same tool number 1: give each tool its own number");
  // The same cutter under another name is one tool: no change.
  auto renamed = cloneTool(*mill);
  // The name is left out of the comparison: geometry and number are the same, so the operator has
  // nothing to swap.
  renamed->name = "my mill";
  std::string text = generateGcode(
      postFromText(kChangePost), {profile("a", mill), profile("b", renamed)}, sampleJob(), "", {});
  EXPECT_EQ(text.find("CHANGE"), std::string::npos);
}

TEST(GcodeOutput, ManualToolChange) {
  auto t1 = makeTool(1, "6 mm End Mill", 6), t2 = makeTool(2, "3 mm Ball Nose", 3);
  OutputOptions options;
  options.toolChangeMode = tcmManualPause;
  options.toolChangePark = true;
  // Park Z 40 is above the retract height of 20, so the tool first lifts to home height, then on
  // to 40, and only then moves across. The lift must come before X and Y, or the tool could be
  // dragged through the work.
  options.toolChangeX = 0, options.toolChangeY = 300, options.toolChangeZ = 40;
  GcodeOutput out =
      generateMapped(builtInPost("Grbl_mm.pp"), {profile("one", t1), profile("two", t2)},
                     sampleJob(), "", options);
  std::vector<std::string> lines = textLines(out.text);
  ASSERT_EQ(out.segments.size(), 2u);
  // The segment of the second toolpath starts with its change block, so nine lines from there
  // cover the pause, the toolpath's comment and the spindle start after it.
  auto first = lines.begin() + out.segments[1].firstLine;
  EXPECT_EQ(std::vector<std::string>(first, first + 9),
            (std::vector<std::string>{"M5", "G0Z20.0000", "G0Z40.0000", "G0X0.0000Y300.0000",
                                      "(Change tool to T2 : 3 mm Ball Nose)", "M0",
                                      "(Toolpath: two)", "M3S18000", "G4P8.0"}));
  // Park Z not above the retract height; extra lines after the pause.
  options.toolChangeZ = 20;
  // Extra lines are trimmed and blank ones dropped, so "  M8 " becomes M8. They come after M0, so
  // they run once the operator has resumed the program.
  options.toolChangeExtra = {"  M8 ", "", "G4 P2"};
  PostPtr made = makeManualToolChangePost(builtInPost("Grbl_mm.pp"), options, sampleJob());
  const PostBlock* block = findBlock(*made, "MANUAL_TOOLCHANGE");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->lines,
            (std::vector<std::string>{"M5", "G0[ZH]", "G0[TCX][TCY]",
                                      "(Change tool to T[T] : [TOOL_NAME])", "M0", "M8", "G4 P2"}));
  // The park Z variable is added even though the block has no use for it when Z 20 is no higher
  // than home height. Its format 1.4 matches the four decimals of the post's other coordinates.
  EXPECT_EQ(made->vars.back().id, "TCZ");
  EXPECT_EQ(made->vars.back().format, "1.4");
  // A post of its own block keeps it unchanged, and nothing is added.
  PostPtr own = postFromText(std::string(kChangePost) + "begin MANUAL_TOOLCHANGE\n\"MINE[T]\"");
  // The manual options still ask for a park and extra lines, but a post with its own
  // MANUAL_TOOLCHANGE block takes precedence. That block stands in for TOOLCHANGE, between PRE and
  // POST.
  GcodeOutput mine =
      generateMapped(own, {profile("one", t1), profile("two", t2)}, sampleJob(), "", options);
  EXPECT_NE(mine.text.find("\nPRE\nMINET2\nPOST\n"), std::string::npos) << mine.text;
  EXPECT_EQ(mine.text.find("CHANGE"), std::string::npos);
  EXPECT_EQ(makeManualToolChangePost(own, options, sampleJob())->vars.size(), own->vars.size());
  // Without a TOOL_NUMBER VAR, Z_HOME_POSITION or SAFE_Z_HEIGHT.
  PostPtr bare = postFromText("begin HEADER\n\"x\"");
  // Each part of the pause block is written only if the post can express it: without a tool number
  // variable the comment has just the name, and without a height variable there is no retract. The
  // spindle stop and the pause stay in any case.
  EXPECT_EQ(
      findBlock(*makeManualToolChangePost(bare, OutputOptions{}, sampleJob()), "MANUAL_TOOLCHANGE")
          ->lines,
      (std::vector<std::string>{"M5", "(Change tool to [TOOL_NAME])", "M0"}));
}

TEST(GcodeOutput, ProbeLinesAtTheStartAndAfterChanges) {
  auto t1 = makeTool(1, "a", 6.35), t2 = makeTool(2, "b", 3);
  OutputOptions options;
  options.probe.probeAtStart = options.probe.probeAtChanges = true;
  // Makes the two probes differ: X, Y and Z at the start, but Z alone after a change, where X and
  // Y zero are still valid and only the tool's length is new.
  options.probe.probeChangesZOnly = true;
  options.probe.probeX = options.probe.probeY = options.probe.probeZ = true;
  options.probe.plateLipX = options.probe.plateLipY = 10;
  options.probe.plateThickness = 9;
  GcodeOutput out =
      generateMapped(postFromText(kChangePost), {profile("one", t1), profile("two", t2)},
                     sampleJob(), "", options);
  std::vector<std::string> lines = textLines(out.text, "\n");
  EXPECT_EQ(lines[0],
            "(Probe XYZ: touch plate on the front left corner of the stock, tool diameter 6.350 "
            "mm)");
  // The routine's 27 lines and six for each of its three slow second and slowest last touches.
  EXPECT_EQ(lines[44], "M0");
  EXPECT_EQ(lines[45], "HEADER");
  auto change = std::find(lines.begin(), lines.end(), "CHANGEP1T2");
  ASSERT_NE(change, lines.end());
  EXPECT_EQ(change[1],
            "(Probe Z: touch plate on the front left corner of the stock, tool "
            "diameter 3.000 mm)");
  EXPECT_EQ(change[2], "(Start with the tool a few mm above the plate)");
  // Searching from the change onwards keeps the start probe out of it. The change probe has to sit
  // between the tool change and the POST block, with its pause as the last line.
  auto post = std::find(change, lines.end(), "POST");
  EXPECT_EQ(post[-1], "M0");
}

TEST(GcodeOutput, ValuesThatAreNotNumbersFail) {
  auto tool = makeTool(1, "mill", 6);
  ToolpathPtr tp = profile("Damaged", tool);
  // Index 2 is the cut after the rapid and the plunge, so the bad value turns up in the middle of
  // the toolpath. The message has to name the toolpath and the token instead of writing "nan" into
  // the program.
  tp->moves[2].x = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(
      valueErrorOf([&] { generateMapped(builtInPost("Grbl_mm.pp"), {tp}, sampleJob(), "", {}); }),
      "toolpath 'Damaged': [X] (X_POSITION) is not a finite number; the project may be "
      "damaged");
  // The width belongs to no toolpath, so the message starts with "the job". Infinity is refused
  // just like a value that is not a number.
  OutputJob job = sampleJob();
  job.width = std::numeric_limits<double>::infinity();
  EXPECT_EQ(valueErrorOf([&] {
              generateMapped(builtInPost("Grbl_mm.pp"), {profile("a", tool)}, job, "", {});
            }),
            "the job: [XLENGTH] (X_LENGTH) is not a finite number; the project may be damaged");
  auto badRate = makeTool(1, "mill", 6);
  badRate->spindleSpeed = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(valueErrorOf([&] {
              generateMapped(builtInPost("Grbl_mm.pp"), {profile("a", badRate)}, sampleJob(), "",
                             {});
            }).find("[S] (SPINDLE_SPEED) is not a finite number"),
            std::string::npos);
}

TEST(GcodeOutput, GroupsAndHomeBlocks) {
  auto t1 = makeTool(1, "a", 6), t2 = makeTool(2, "b", 3);
  ToolpathPtr a = profile("a", t1), b = profile("b", t2), c = profile("c", t1);
  // Null entries and toolpaths without a tool are dropped. Groups follow the first use of each
  // tool and keep the list order inside, so c joins a although b lies between them.
  auto groups = groupToolpathsByTool({a, nullptr, b, profile("none", nullptr), c});
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0], (std::vector<ToolpathPtr>{a, c}));
  EXPECT_EQ(groups[1], (std::vector<ToolpathPtr>{b}));
  EXPECT_TRUE(blockGoesHome(builtInPost("Grbl_mm.pp")));
  EXPECT_FALSE(blockGoesHome(postFromText(kChangePost)));
  // A home token counts under its full name as well as its short one, but has to be complete
  // within one line: "[XH" closed on the next line is no token.
  EXPECT_TRUE(blockGoesHome(*postFromText("begin FOOTER\n\"G0[X_HOME_POSITION]\""), "FOOTER"));
  EXPECT_FALSE(blockGoesHome(*postFromText("begin FOOTER\n\"G0[XH\"\n\"XH]\""), "FOOTER"));
}

// One post and one toolpath list written from several threads at once (also under
// ThreadSanitizer, make tsan): the output keeps no state of its own.
TEST(GcodeOutput, ThreadsShareOnePost) {
  PostPtr post = builtInPost("Mach3_mm.pp");
  std::vector<ToolpathPtr> toolpaths{profile("one", makeTool(1, "a", 6)),
                                     profile("two", makeTool(2, "b", 3))};
  // A manual pause may require a block to be added to the post, and that must happen on a copy:
  // the threads all read the same post, and the result of one must not reach another.
  OutputOptions options;
  options.toolChangeMode = tcmManualPause;
  const std::vector<std::string> expected =
      undated(generateGcode(post, toolpaths, sampleJob(), "", options));
  // All four results exist before the first thread starts, so the references the threads hold stay
  // valid and each thread writes to its own element. They are read only after every join.
  std::vector<std::vector<std::string>> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results)
    threads.emplace_back(
        [&] { result = undated(generateGcode(post, toolpaths, sampleJob(), "", options)); });
  for (std::thread& t : threads) t.join();
  for (const auto& result : results) EXPECT_EQ(result, expected);
}

TEST(GcodeOutput, WriteFileKeepsTheOldFileOnFailure) {
  test::TempDir dir;
  auto path = dir / "out.gcode";
  // The temporary stream closes at the end of this statement, so the old content is on disk before
  // the writer runs.
  std::ofstream(path) << "old";
  ToolpathPtr lost = profile("Lost", nullptr);
  EXPECT_THROW(writeGcodeFile(builtInPost("Grbl_mm.pp"), {lost}, sampleJob(), path, {}),
               ValueError);
  EXPECT_EQ(test::readFile(path), test::bytesOf("old"));
  // An empty toolpath list is enough to write the header. The name comes from the target path and
  // not from the job's file name, and a post without a LINE_ENDING gets carriage return and line
  // feed.
  writeGcodeFile(postFromText("begin HEADER\n\"([TOOLPATH_FILE_NAME])\""), {}, sampleJob(), path,
                 {});
  EXPECT_EQ(test::readFile(path), test::bytesOf("(out.gcode)\r\n"));
}

// A burn along the square's edges at half power.
ToolpathPtr laserCut(std::string name, ToolPtr tool) {
  ToolpathPtr tp = newToolpath(std::move(name), "Laser Cut", std::move(tool));
  addRapid(*tp, 10, 10, 0);
  // Moves are pushed whole so that the last field, the power of 50, can be set. The path is two
  // edges of 30 mm at Z 0, from (10, 10) over (40, 10) to (40, 40), without a plunge.
  tp->moves.push_back({mkFeed, 40, 10, 0, 0, 0, 0, 50});
  tp->moves.push_back({mkFeed, 40, 40, 0, 0, 0, 0, 50});
  return tp;
}

// Every built-in post writes only the toolpaths of its own kind: a laser post (its file says
// Laser) refuses router tools, any other post refuses lasers, and the message names them.
TEST(GcodeOutput, BuiltInPostsWriteOnlyToolsOfTheirKind) {
  auto mill = makeTool(1, "6 mm End Mill", 6);
  auto beam = makeTool(2, "Diode", 0.2, tkLaser);
  beam->power = 80;
  ASSERT_EQ(builtInPosts().size(), 12u);
  for (const BuiltInPost& built : builtInPosts()) {
    SCOPED_TRACE(std::string(built.fileName));
    const PostPtr post = builtInPost(built.fileName);
    ASSERT_TRUE(post);
    const bool laserPost = built.fileName.find("Laser") != std::string_view::npos;
    EXPECT_EQ(post->laserSupport, laserPost);
    const std::vector<ToolpathPtr> fitting = {laserPost ? laserCut("Laser Cut 1", beam)
                                                        : profile("Profile 1", mill)};
    EXPECT_FALSE(generateGcode(post, fitting, sampleJob(), "", {}).empty());
    // The two kinds alternate and each occurs twice, so whichever kind the post refuses, the
    // message must pick out two names, keep the list order and use the plural.
    const std::vector<ToolpathPtr> mixed = {laserCut("Laser Cut 1", beam),
                                            profile("Pocket 2", mill), profile("Profile 3", mill),
                                            laserCut("Laser Cut 4", beam)};
    const std::string message =
        laserPost ? "Pocket 2 and Profile 3 use a router tool but " + post->name +
                        " is a laser post: choose a router post or save them apart"
                  : "Laser Cut 1 and Laser Cut 4 use a laser but " + post->name +
                        " is a router post: choose a laser post or save them apart";
    EXPECT_EQ(valueErrorOf([&] { generateMapped(post, mixed, sampleJob(), "", {}); }), message);
    // One misfit alone, among disabled and empty ones that are not written anyway.
    ToolpathPtr off = laserPost ? profile("Off", mill) : laserCut("Off", beam);
    off->enabled = false;
    ToolpathPtr empty = newToolpath("Empty", "Profile", laserPost ? mill : beam);
    const ToolpathPtr lone = laserPost ? profile("Profile 1", mill) : laserCut("Burn", beam);
    EXPECT_EQ(valueErrorOf([&] {
                generateMapped(post, {off, empty, lone}, sampleJob(), "", {});
              }),
              laserPost ? "Profile 1 uses a router tool but " + post->name +
                              " is a laser post: choose a router post or save it apart"
                        : "Burn uses a laser but " + post->name +
                              " is a router post: choose a laser post or save it apart");
    EXPECT_FALSE(generateGcode(post, {off, empty}, sampleJob(), "", {}).empty());
  }
}

// The prefix a token writes before its value stands in the template only once: "X[XH]" with
// [XH] written as X0.0000 gives XX0.0000. Checked on every line of every block of every built-in
// post, and on the header each writes.
TEST(GcodeOutput, BuiltInPostsWriteEachWordOnce) {
  const std::regex token(R"(\[([A-Za-z_0-9]+)\])");
  // Finds a capital letter written twice before a number, with or without a space between: G0XX1.5
  // matches, since the first X follows a digit. The letter must not follow another letter, so the
  // end of an ordinary word does not count.
  const std::regex doubled(R"((^|[^A-Za-z])([A-Z]) ?\2-?[0-9.])");
  auto mill = makeTool(1, "6 mm End Mill", 6);
  auto beam = makeTool(2, "Diode", 0.2, tkLaser);
  for (const BuiltInPost& built : builtInPosts()) {
    SCOPED_TRACE(std::string(built.fileName));
    const PostPtr post = builtInPost(built.fileName);
    ASSERT_TRUE(post);
    for (const PostBlock& block : post->blocks) {
      for (const std::string& line : block.lines) {
        for (auto m = std::sregex_iterator(line.begin(), line.end(), token);
             m != std::sregex_iterator(); ++m) {
          const std::string id = (*m)[1].str();
          const PostVar* var = nullptr;
          for (const PostVar& v : post->vars)
            if (v.id == id || v.name == id) var = &v;
          // Tokens without a VAR of their own have no prefix to repeat.
          if (!var) continue;
          const std::size_t first = var->prefix.find_first_not_of(' ');
          if (first == std::string::npos) continue;
          const std::string prefix = var->prefix.substr(first);
          std::string before = line.substr(0, static_cast<std::size_t>(m->position()));
          while (!before.empty() && before.back() == ' ') before.pop_back();
          // The template text ends with the prefix and no letter stands before it. With prefix X,
          // "G0X" counts as a repeat, while "MAX" does not because of its A. The size test comes
          // first, so the index before the prefix never runs below zero.
          const bool repeated =
              before.ends_with(prefix) &&
              (before.size() == prefix.size() || !std::isalpha(static_cast<unsigned char>(
                                                     before[before.size() - prefix.size() - 1])));
          EXPECT_FALSE(repeated) << block.name << ": " << line << " writes " << prefix << " twice";
        }
      }
    }
    // The check on the templates can't see a repeat that arises only once values are filled in, so
    // the written header is searched as well. The toolpath has to suit the post's kind, or the
    // output would be refused.
    const std::vector<ToolpathPtr> toolpaths = {post->laserSupport ? laserCut("Burn", beam)
                                                                   : profile("Cut", mill)};
    const GcodeOutput out = generateMapped(post, toolpaths, sampleJob(), "", {});
    const std::int64_t headerEnd = out.segments.empty() ? 0 : out.segments.front().firstLine;
    const std::vector<std::string> lines = textLines(out.text, post->lineEnding);
    for (std::int64_t i = 0; i < headerEnd && i < static_cast<std::int64_t>(lines.size()); ++i)
      EXPECT_FALSE(std::regex_search(lines[static_cast<std::size_t>(i)], doubled))
          << lines[static_cast<std::size_t>(i)];
  }
}

}  // namespace
}  // namespace torlen
