/*
 * Checks how a toolpath's moves become the straight segments along which an undercutting tool
 * sweeps, and how segmentsBelow narrows them to those whose blade dips under a given height. Each
 * test builds a short toolpath with the two helpers, starting from a fixed home position, and
 * compares the segments with the moves they came from. Every move starts where the previous one
 * ended, even when that one gave no segment, so the expected starts and move indices depend on the
 * order of the whole list.
 */
#include "tools/tool_segments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "base/constants.h"
#include "tool_fixtures.h"
#include "tools/tool_outline.h"

namespace torlen {
namespace {

ToolpathPtr tSlotToolpath(std::vector<Move> moves) {
  ToolpathPtr toolpath = newToolpath("Slot", "Edge Form", test::builtinFormTools()[0]);
  // Home is the start of the first move, so a toolpath whose first move is a feed would get a
  // segment from (0, 0, 20).
  toolpath->homeX = 0;
  toolpath->homeY = 0;
  toolpath->homeZ = 20;
  toolpath->moves = std::move(moves);
  return toolpath;
}

// For arcs, cx and cy are the centre in absolute coordinates, not an offset from the start; left
// out, the centre is the origin.
Move move(MoveKind kind, double x, double y, double z, double cx = 0, double cy = 0) {
  Move m;
  m.kind = kind;
  m.x = x;
  m.y = y;
  m.z = z;
  m.cx = cx;
  m.cy = cy;
  return m;
}

TEST(ToolSegments, FeedsAndPlungesFromHomeOnRapidsAndVerticalMovesGiveNone) {
  ToolpathPtr toolpath = tSlotToolpath({
      move(mkRapid, 10, 0, 5), move(mkPlunge, 10, 0, -3),  // straight down: no segment
      move(mkFeed, 30, 0, -3), move(mkFeed, 30, 20, -4), move(mkRapid, 0, 0, 5),
      move(mkPlunge, 5, 5, -2),
      move(mkArcCW, 5, 5, -4, 5, 5),  // an arc about its own point: straight down
  });
  std::vector<ToolSegment> segments = toolpathSegments(*toolpath);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(segments[0].start, (Vec3{10, 0, -3}));
  EXPECT_EQ(segments[0].end, (Vec3{30, 0, -3}));
  EXPECT_EQ(segments[0].move, 2);
  EXPECT_EQ(segments[1].end, (Vec3{30, 20, -4}));
  EXPECT_EQ(segments[1].move, 3);
  // The rapid gives no segment but still moves the tool, so this plunge starts at the rapid's end.
  // It also travels in x and y, which is why it counts while the vertical plunge of move 1 does
  // not.
  EXPECT_EQ(segments[2].start, (Vec3{0, 0, 5}));
  EXPECT_EQ(segments[2].move, 5);
}

TEST(ToolSegments, ArcsAreSplitIntoPiecesOfAtMostPiOver32) {
  struct Case {
    const char* what;
    double sweep;  // anticlockwise from (10, 0) about the origin; negative clockwise
    MoveKind kind;
    std::size_t pieces;
  };
  // The count is the sweep divided by pi / 32, rounded up, with at least two pieces: 1 radian
  // gives 10.19 and so 11, and 0.05 gives 2. Clockwise to a quarter turn is 3 pi / 2, hence 48. An
  // end equal to the start means a full circle of 64.
  const Case cases[] = {
      {"one radian", 1, mkArcCCW, 11},
      {"0.05 radian", 0.05, mkArcCCW, 2},
      {"one radian clockwise", -1, mkArcCW, 11},
      {"a quarter clockwise the long way", std::numbers::pi / 2, mkArcCW, 48},
      {"a full circle", 0, mkArcCCW, 64},
      {"a full circle clockwise", 0, mkArcCW, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double x = 10 * std::cos(c.sweep), y = 10 * std::sin(c.sweep);
    ToolpathPtr toolpath = tSlotToolpath({move(mkRapid, 10, 0, -1), move(c.kind, x, y, -3, 0, 0)});
    std::vector<ToolSegment> segments = toolpathSegments(*toolpath);
    ASSERT_EQ(segments.size(), c.pieces);
    EXPECT_EQ(segments.front().start, (Vec3{10, 0, -1}));
    for (std::size_t j = 0; j < segments.size(); ++j) {
      const ToolSegment& s = segments[j];
      EXPECT_EQ(s.move, 1);
      EXPECT_NEAR(std::hypot(s.end.x, s.end.y), 10, 1e-12);
      EXPECT_NEAR(s.end.z, -1 - 2.0 * (j + 1) / c.pieces, 1e-12);  // z runs along evenly
      if (j > 0) {
        // Exact equality: each piece starts at the very point where the one before ended, so
        // rounding opens no gaps.
        EXPECT_EQ(s.start, segments[j - 1].end);
      }
    }
    EXPECT_NEAR(segments.back().end.x, x, 1e-9);
    EXPECT_NEAR(segments.back().end.y, y, 1e-9);
  }
  // The sense of a clockwise piece: the first one turns to negative y.
  ToolpathPtr clockwise = tSlotToolpath({move(mkRapid, 10, 0, -1), move(mkArcCW, 0, -10, -1)});
  // A quarter turn clockwise from (10, 0) has its first piece end near y = -0.98; turning the
  // wrong way would make y positive.
  EXPECT_LT(toolpathSegments(*clockwise)[0].end.y, 0);
}

TEST(ToolSegments, MovesWithNonFiniteCoordinatesGiveNoSegment) {
  struct Case {
    const char* what;
    Move bad;
    std::vector<std::int64_t> moves;  // of the segments that remain
  };
  // The bad move gives nothing, nor does the move that starts from a
  // non-finite end; the rest of the toolpath goes on.
  const Case cases[] = {
      {"NaN end", move(mkFeed, kNaN, 0, -3), {3}},
      {"infinite end", move(mkFeed, 5, kInf, -3), {3}},
      {"NaN height", move(mkFeed, 5, 5, kNaN), {3}},
      {"arc to infinity", move(mkArcCCW, kInf, kInf, -3, 0, 0), {3}},
      {"arc about a NaN centre", move(mkArcCW, 10, 10, -3, kNaN, 0), {2, 3}},
      {"arc about an infinite centre", move(mkArcCW, 10, 10, -3, -kInf, 0), {2, 3}},
      {"arc whose radius overflows", move(mkArcCCW, 1e308, 0, -3, -1e308, 0), {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bad move has index 1. If its end is not finite, move 2 has no usable start and only 3
    // remains. If only the centre or radius is bad, the end is still a valid start and move 2
    // survives. In the overflow case the end lies 2e308 from the centre, beyond the largest
    // double.
    ToolpathPtr toolpath = tSlotToolpath(
        {move(mkRapid, 0, 0, -3), c.bad, move(mkFeed, 20, 0, -3), move(mkFeed, 20, 20, -3)});
    std::vector<std::int64_t> moves;
    for (const ToolSegment& s : toolpathSegments(*toolpath)) moves.push_back(s.move);
    EXPECT_EQ(moves, c.moves);
  }
  ToolpathPtr badHome = tSlotToolpath({move(mkFeed, 5, 0, -3), move(mkFeed, 9, 0, -3)});
  // A non-finite home spoils only the first move; the second starts from that move's finite end.
  badHome->homeZ = kNaN;
  ASSERT_EQ(toolpathSegments(*badHome).size(), 1u);
}

TEST(ToolSegments, OnlyUndercuttingToolsGiveSegments) {
  std::vector<Move> moves = {move(mkRapid, 0, 0, -3), move(mkFeed, 20, 0, -3)};
  ToolpathPtr toolpath = tSlotToolpath(moves);
  EXPECT_EQ(toolpathSegments(*toolpath).size(), 1u);
  toolpath->tool = test::builtinEndMill6();
  EXPECT_TRUE(toolpathSegments(*toolpath).empty());
  toolpath->tool = test::builtinFormTools()[5];  // the round-over
  EXPECT_TRUE(toolpathSegments(*toolpath).empty());
  toolpath->tool = nullptr;
  EXPECT_TRUE(toolpathSegments(*toolpath).empty());
  // With no tool there is no blade top to add, so the filtered query must also cope with a null
  // tool.
  EXPECT_TRUE(segmentsBelow(*toolpath, 0).empty());
}

TEST(ToolSegments, SegmentsBelowKeepTheBladeUnderTheTop) {
  // The T-slot cutter's blade top is 5 above its tip.
  ToolpathPtr toolpath = tSlotToolpath({
      move(mkRapid, 0, 0, -10), move(mkFeed, 10, 0, -10),          // blade top at -5
      move(mkRapid, 0, 10, -5.002), move(mkFeed, 10, 10, -5.002),  // 0.002 under the top
      move(mkRapid, 0, 20, -4.9995),
      move(mkFeed, 10, 20, -4.9995),  // 0.0005 under: within 0.001, left out
      move(mkFeed, 20, 20, -10),      // its lower end takes the blade under
  });
  // A limit of +inf or NaN filters nothing out, so all four feeds come back.
  EXPECT_EQ(segmentsBelow(*toolpath, kInf).size(), 4u);
  EXPECT_EQ(segmentsBelow(*toolpath, kNaN).size(), 4u);
  std::vector<std::int64_t> moves;
  for (const ToolSegment& s : segmentsBelow(*toolpath, 0)) moves.push_back(s.move);
  // The indices still refer to the full move list and keep its order. Move 6 stays because its
  // lower end, at -10, puts the blade top at -5.
  EXPECT_EQ(moves, (std::vector<std::int64_t>{1, 3, 6}));
}

}  // namespace
}  // namespace torlen
