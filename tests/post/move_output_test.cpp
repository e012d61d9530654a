/*
 * Feeds hand-made moves to emitMove through a small post whose blocks mostly write their own
 * names, so the text shows which block each move chose and which variables it wrote. movePost
 * parses that post and can drop or add blocks; MoveRun holds the writer, the toolpath and the
 * position before the next move. Order matters within a test: the writer carries the last
 * coordinates, feed and kind of move from one call to the next, so the same move can give
 * different lines.
 */
#include "post/move_output.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/error_text.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"

namespace torlen {
namespace {

using test::valueErrorOf;

// As the expected lines show, variables marked C appear only when their value changes and those
// marked A each time. POWER has a factor of 10, so 40 is written as S400. The plain FEED_MOVE and
// arc blocks have no feed, which makes the choice between first and following moves visible.
constexpr const char* kMovePost = R"(POST_NAME = "Moves"
LINE_ENDING = "[10]"
VAR X_POSITION = [X|C|X|1.2]
VAR Y_POSITION = [Y|C|Y|1.2]
VAR Z_POSITION = [Z|C|Z|1.2]
VAR FEED_RATE = [F|A|F|1.0]
VAR PLUNGE_RATE = [FP|A|F|1.0]
VAR ARC_RADIUS = [R|A|R|1.3]
VAR ARC_ANGLE = [ANG|A|A|1.1]
VAR DWELL = [DWELL|A|P|1.2]
VAR POWER = [P|A|S|1.0|10.0]
begin RAPID_MOVE
"RAPID[X][Y][Z]"
begin RETRACT_MOVE
"RETRACT[X][Y][Z]"
begin PLUNGE_MOVE
"PLUNGE[X][Y][Z][FP]"
begin FIRST_FEED_MOVE
"FIRST[X][Y][Z][F]"
begin FEED_MOVE
"FEED[X][Y][Z]"
begin FIRST_CW_ARC_MOVE
"FIRSTCW[X][Y][R][ANG]"
begin CW_ARC_MOVE
"CW[X][Y][R]"
begin FIRST_CCW_ARC_MOVE
"FIRSTCCW[X][Y][R]"
begin CCW_ARC_MOVE
"CCW[X][Y][R]"
begin DWELL_MOVE
"G4[DWELL]"
begin JET_TOOL_ON
"ON[P]"
begin JET_TOOL_POWER
"POWER[P]"
begin JET_TOOL_OFF
"OFF"
)";

// The move post with some blocks left out or added.
PostPtr movePost(std::vector<std::string> without = {}, std::string extra = {}) {
  auto post = newPost();
  parseInto(*post, std::string(kMovePost) + extra);
  // Blocks are removed after parsing, by exact name, so this also reaches blocks that came in
  // through extra.
  std::erase_if(post->blocks, [&](const PostBlock& b) {
    return std::find(without.begin(), without.end(), b.name) != without.end();
  });
  return post;
}

// Plays the part of the caller of emitMove and keeps at in step with the moves.
struct MoveRun {
  PostWriter writer;
  ToolpathPtr toolpath;
  Vec3 at{0, 0, 10};

  explicit MoveRun(PostPtr post, bool laser = false)
      : writer(newPostWriter(std::move(post), OutputJob{})),
        toolpath(newToolpath("Cut", "Profile", newTool("mill", laser ? tkLaser : tkEndMill, 6))) {
    // These come back in the expected lines when a move has no value of its own: F1000 for cuts,
    // F300 for plunges and S400 for the beam.
    toolpath->tool->feedRate = 1000;
    toolpath->tool->plungeRate = 300;
    toolpath->tool->power = 40;
    writer.isLaser = laser;
  }
  void move(MoveKind kind, double x, double y, double z, double feed = 0) {
    Move m;
    m.kind = kind, m.x = x, m.y = y, m.z = z, m.feed = feed;
    // emitMove needs the start point to tell length, direction and arc sweep, so at changes only
    // after the call.
    emitMove(writer, at, m, *toolpath);
    at = {x, y, z};
  }
  // For moves that need more than a position and feed: arcs, dwells and powers.
  void emit(const Move& m) {
    emitMove(writer, at, m, *toolpath);
    at = {m.x, m.y, m.z};
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < writer.text.size()) {
      // Relies on every line ending in a line feed, as the post's LINE_ENDING sets.
      std::size_t end = writer.text.find('\n', pos);
      out.push_back(writer.text.substr(pos, end - pos));
      pos = end + 1;
    }
    return out;
  }
};

Move arcMove(MoveKind kind, double x, double y, double z, double cx, double cy) {
  Move m;
  m.kind = kind, m.x = x, m.y = y, m.z = z, m.cx = cx, m.cy = cy;
  return m;
}

// X0.00 and Y0.00 appear in the first line although nothing moved there, because no coordinate has
// been written yet. Later lines hold only what changed.
TEST(MoveOutput, BlockChoice) {
  MoveRun r(movePost());
  r.move(mkRapid, 0, 0, 10);  // no length: nothing
  r.move(mkRapid, 0, 0, 20);  // straight up
  r.move(mkRapid, 5, 0, 20);
  r.move(mkFeed, 5, 0, 1);       // a feed straight down is a plunge
  r.move(mkFeed, 5, 0, 1);       // no length: nothing, the kind stays
  r.move(mkFeed, 9, 0, 1, 300);  // same feed as the plunge, but the kind changed
  r.move(mkFeed, 9, 4, 1, 300);
  r.move(mkFeed, 9, 8, 1, 500);
  r.move(mkFeed, 9, 8, 3);     // a feed up is a retract
  r.move(mkPlunge, 12, 8, 2);  // a ramp
  EXPECT_EQ(r.lines(),
            (std::vector<std::string>{"RETRACTX0.00Y0.00Z20.00", "RAPIDX5.00", "PLUNGEZ1.00F300",
                                      "FIRSTX9.00F300", "FEEDY4.00", "FIRSTY8.00F500",
                                      "RETRACTZ3.00", "PLUNGEX12.00Z2.00F300"}));
}

TEST(MoveOutput, FeedRateChangeAndFallbacks) {
  MoveRun change(movePost({}, "begin FEED_RATE_CHANGE\n\"F[F]\"\n"));
  change.move(mkFeed, 1, 0, 10, 100);
  change.move(mkFeed, 2, 0, 10, 100);
  // With FEED_RATE_CHANGE the new feed gets a line of its own, so this cut stays a plain FEED_MOVE
  // instead of going back to FIRST_FEED_MOVE.
  change.move(mkFeed, 3, 0, 10, 200);
  EXPECT_EQ(change.lines(), (std::vector<std::string>{"FF100", "FIRSTX1.00Y0.00Z10.00F100",
                                                      "FEEDX2.00", "FF200", "FEEDX3.00"}));
  MoveRun plainOnly(movePost({"FIRST_FEED_MOVE"}));
  plainOnly.move(mkFeed, 1, 0, 10);
  // The feed changes to 50, but with no FIRST_FEED_MOVE the move still goes out through FEED_MOVE,
  // which has no [F].
  plainOnly.move(mkFeed, 2, 0, 10, 50);
  EXPECT_EQ(plainOnly.lines(), (std::vector<std::string>{"FEEDX1.00Y0.00Z10.00", "FEEDX2.00"}));
  MoveRun firstOnly(movePost({"FEED_MOVE"}));
  firstOnly.move(mkFeed, 1, 0, 10);
  firstOnly.move(mkFeed, 2, 0, 10);
  EXPECT_EQ(firstOnly.lines(),
            (std::vector<std::string>{"FIRSTX1.00Y0.00Z10.00F1000", "FIRSTX2.00F1000"}));
  // Without PLUNGE_MOVE and RETRACT_MOVE they are cuts.
  MoveRun cuts(movePost({"PLUNGE_MOVE", "RETRACT_MOVE"}));
  // Still cut at the plunge rate, F300, though written by FIRST_FEED_MOVE; the way up then uses
  // the cutting rate, F1000.
  cuts.move(mkFeed, 0, 0, 2);
  cuts.move(mkFeed, 0, 0, 5);
  cuts.move(mkRapid, 0, 0, 9);
  EXPECT_EQ(cuts.lines(), (std::vector<std::string>{"FIRSTX0.00Y0.00Z2.00F300", "FIRSTZ5.00F1000",
                                                    "RAPIDZ9.00"}));
}

TEST(MoveOutput, Arcs) {
  MoveRun r(movePost());
  r.at = {10, 0, 0};
  r.move(mkFeed, 10, 1, 0);
  r.emit(arcMove(mkArcCW, 10, -1, 0, 10, 0));  // half a circle: positive radius
  r.emit(arcMove(mkArcCW, 10, 1, 0, 10, 0));
  r.emit(arcMove(mkArcCCW, 10, 1, 0, 10, 0));  // full circle
  // The arc starts at 90 degrees and runs clockwise to just past -90, a sweep of 180 degrees plus
  // 1e-7 radians. That is enough to turn the radius negative, while the exact half circle above
  // keeps it positive.
  double a = 3.141592653589793 / 2 + 1e-7;     // a little more than half a circle
  r.emit(arcMove(mkArcCW, 10 + std::cos(a), std::sin(-a), 0, 10, 0));
  auto lines = r.lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "FIRSTX10.00Y1.00Z0.00F1000");
  EXPECT_EQ(lines[1], "FIRSTCWY-1.00R1.000A180.0");
  EXPECT_EQ(lines[2], "CWY1.00R1.000");
  EXPECT_EQ(lines[3], "FIRSTCCWR-1.000");  // a full circle is more than half
  EXPECT_EQ(lines[4].substr(0, 7), "FIRSTCW");
  EXPECT_NE(lines[4].find("R-1.000"), std::string::npos) << lines[4];
}

TEST(MoveOutput, ArcsWithoutArcBlocksAreLinearised) {
  Move quarter = arcMove(mkArcCCW, 0, 10, -2, 0, 0);
  std::vector<Move> pieces = linearizeArc({10, 0, 0}, quarter, 0.01);
  // A chord over angle t strays from the arc by r(1 - cos(t/2)). For r = 10 and 0.01 that allows t
  // = 0.0894, and a quarter circle of 1.5708 needs 17.6 such pieces, rounded up to 18.
  ASSERT_EQ(pieces.size(), 18u);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i].kind, mkFeed);
    EXPECT_NEAR(std::hypot(pieces[i].x, pieces[i].y), 10, 1e-9);
    EXPECT_NEAR(pieces[i].z, -2.0 * static_cast<double>(i + 1) / 18, 1e-12);
  }
  // Compared exactly: the last piece must take the arc's own end point, not one computed from sine
  // and cosine.
  EXPECT_EQ(pieces.back().x, 0);
  EXPECT_EQ(pieces.back().y, 10);
  // Here the radius is no larger than the tolerance, so half a circle becomes a single piece.
  EXPECT_EQ(linearizeArc({0.01, 0, 0}, arcMove(mkArcCW, -0.01, 0, 0, 0, 0), 0.01).size(), 1u);

  MoveRun r(movePost({"FIRST_CW_ARC_MOVE", "CW_ARC_MOVE"}));
  r.at = {10, 0, 0};
  r.emit(arcMove(mkArcCW, 0, -10, 0, 0, 0));
  auto lines = r.lines();
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines.front().substr(0, 5), "FIRST");
  EXPECT_EQ(lines.back(), "FEEDX0.00Y-10.00");
}

TEST(MoveOutput, Dwells) {
  MoveRun r(movePost());
  Move drill;
  drill.kind = mkPlunge, drill.z = -3, drill.dwell = 0.5;
  r.emit(drill);
  // With the position unchanged no second PLUNGE line appears, only G4. The dwell of the rapid
  // below is ignored.
  Move again = drill;  // no length, still its dwell
  r.emit(again);
  Move rapid;
  rapid.kind = mkRapid, rapid.z = 5, rapid.dwell = 2;
  r.emit(rapid);
  EXPECT_EQ(r.lines(), (std::vector<std::string>{"PLUNGEX0.00Y0.00Z-3.00F300", "G4P0.50", "G4P0.50",
                                                 "RETRACTZ5.00"}));
  MoveRun missing(movePost({"DWELL_MOVE"}));
  EXPECT_EQ(valueErrorOf([&] { missing.emit(drill); }),
            "post-processor 'Moves' has no DWELL_MOVE block for the dwell at the bottom of the "
            "holes of 'Cut': add one (a line like \"G4[DWELL]\", with VAR DWELL = "
            "[DWELL|A|P|1.2]), or set the toolpath's Dwell to 0");
}

TEST(MoveOutput, MissingBlocks) {
  MoveRun noRapid(movePost({"RAPID_MOVE"}));
  // Works without RAPID_MOVE and leaves the position at Z 20, so the next move is purely sideways
  // and has no block to use.
  noRapid.move(mkRapid, 0, 0, 20);  // straight up: RETRACT_MOVE
  EXPECT_EQ(valueErrorOf([&] { noRapid.move(mkRapid, 1, 0, 20); }),
            "post-processor 'Moves' has no RAPID_MOVE block");
  // Without PLUNGE_MOVE a plunge falls back to the cutting blocks, so the error names those two.
  MoveRun noCut(movePost({"FEED_MOVE", "FIRST_FEED_MOVE", "PLUNGE_MOVE"}));
  EXPECT_EQ(valueErrorOf([&] { noCut.move(mkPlunge, 0, 0, 0); }),
            "post-processor 'Moves' defines neither FIRST_FEED_MOVE nor FEED_MOVE");
}

// The beam goes on just before the first cut that has length, changes with a POWER line between
// cuts, and goes off before the next rapid. A change of power alone does not bring back
// FIRST_FEED_MOVE.
TEST(MoveOutput, LaserJet) {
  MoveRun r(movePost(), true);
  r.move(mkRapid, 1, 0, 10);
  r.move(mkFeed, 1, 0, 10);  // no length: no beam either
  r.move(mkFeed, 2, 0, 10);
  Move brighter;
  brighter.kind = mkFeed, brighter.x = 3, brighter.z = 10, brighter.power = 80;
  r.emit(brighter);
  r.move(mkRapid, 5, 5, 10);
  EXPECT_EQ(r.lines(),
            (std::vector<std::string>{"RAPIDX1.00Y0.00Z10.00", "ONS400", "FIRSTX2.00F1000",
                                      "POWERS800", "FEEDX3.00", "OFF", "RAPIDX5.00Y5.00"}));
}

}  // namespace
}  // namespace torlen
