/*
 * Checks the preview geometry made for toolpaths: coloured line batches, the solid swept by a
 * cutter, and the entries that keep both between refreshes. Some cases call toolpathLines or
 * sweptToolMesh directly and compare the result with the moves, while others go through
 * refreshToolpathPreviews and read the entries back with toolpathPreviews. A batch that was kept
 * is told from one that was rebuilt by comparing shared pointers. The cases share one fixture path
 * with rapids, a plunge, a feed and two arcs.
 */
#include "commands/toolpaths/toolpath_preview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "commands/command_fixtures.h"
#include "gpu/gl/gl_fixture.h"
#include "toolpaths/toolpath_moves.h"
#include "tools/tool.h"
#include "tools/tool_fixtures.h"
#include "tools/tool_shape.h"

namespace torlen {
namespace {

// A line batch makes its GPU mesh with it: the off-screen context stands in for the window's.
// Each case's state, with its list, goes before the context.
class ToolpathPreviewTest : public test::GlTest {};

// Home lies away from the origin, so a preview that started its first line at zero would be
// noticed. Both arcs have their centre at (30, 20) with radius 10: the first goes from (30, 10) to
// (30, 30), and the second returns while sinking from -2 to -3, which makes the chords change
// height too.
ToolpathPtr everyKindOfMove() {
  ToolpathPtr t = newToolpath("Profile", "profile", newTool("End mill", tkEndMill, 6));
  t->homeX = -5;
  t->homeY = 4;
  t->homeZ = 25;
  t->color = {0.5f, 0.25f, 1.0f};
  addRapid(*t, 10, 10, 5);
  addPlunge(*t, 10, 10, -2, 300);
  addFeed(*t, 30, 10, -2, 1200);
  addArc(*t, {30, 30, -2}, {30, 20}, 1, 1200);
  addArc(*t, {30, 10, -3}, {30, 20}, 0, 1200);
  addRapid(*t, 30, 10, 5);
  addRapid(*t, 0, 0, 25);
  return t;
}

// Red goes in the lowest byte and alpha in the highest. Each channel is cast before its shift, so
// an alpha of 255 moved up by 24 bits stays in unsigned arithmetic.
std::uint32_t rgba(int r, int g, int b, int a) {
  return static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 |
         static_cast<std::uint32_t>(b) << 16 | static_cast<std::uint32_t>(a) << 24;
}

TEST_F(ToolpathPreviewTest, LinesFollowTheLinearisedMovesFromHome) {
  const ToolpathPtr t = everyKindOfMove();
  const LineBatch lines = toolpathLines(*t);
  // The tolerance has to agree with the one toolpathLines works to, because a different chord
  // count would break the vertex count and the pairing by index below.
  const std::vector<Move> moves = linearizedMoves(*t, 0.02);
  ASSERT_GT(moves.size(), t->moves.size());  // the arcs became chords
  ASSERT_EQ(lines->vertices.size(), moves.size() * 2);
  // Channels are cut down, not rounded: 0.5 x 255 = 127.5 gives 127 and 0.25 x 255 = 63.75 gives
  // 63.
  const std::uint32_t cut = rgba(127, 63, 255, 255);
  Vec3 previous{-5, 4, 25};
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const bool rapid = moves[i].kind == mkRapid;
    // The kind of the move decides the lift for both ends of its line. A plunge after a rapid
    // therefore starts 0.03 above the point where the rapid's line ended, which is why
    // neighbouring lines can't share a vertex.
    const double lift = rapid ? 0 : 0.03;
    const LineVertex& a = lines->vertices[2 * i];
    const LineVertex& b = lines->vertices[2 * i + 1];
    EXPECT_EQ(a.colour, rapid ? rgba(230, 60, 60, 120) : cut) << i;
    EXPECT_EQ(b.colour, a.colour);
    EXPECT_FLOAT_EQ(a.x, static_cast<float>(previous.x)) << i;
    EXPECT_FLOAT_EQ(a.y, static_cast<float>(previous.y)) << i;
    EXPECT_FLOAT_EQ(a.z, static_cast<float>(previous.z + lift)) << i;
    EXPECT_FLOAT_EQ(b.x, static_cast<float>(moves[i].x)) << i;
    EXPECT_FLOAT_EQ(b.y, static_cast<float>(moves[i].y)) << i;
    EXPECT_FLOAT_EQ(b.z, static_cast<float>(moves[i].z + lift)) << i;
    previous = {moves[i].x, moves[i].y, moves[i].z};
  }
}

TEST_F(ToolpathPreviewTest, ColoursOutOfRangeAreClampedFirst) {
  struct Case {
    std::array<float, 3> colour;
    std::uint32_t packed;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // NaN has to end as 0, and infinities go to the nearest end of the range before the conversion
  // to an integer. In the second case 0.999 x 255 = 254.745 is cut to 254.
  const Case cases[] = {
      {{1.5f, -0.25f, nan}, rgba(255, 0, 0, 255)},
      {{inf, -inf, 0.999f}, rgba(255, 0, 254, 255)},
      {{0.0f, 1.0f, 0.5f}, rgba(0, 255, 127, 255)},
  };
  for (const Case& c : cases) {
    ToolpathPtr t = newToolpath("Cut", "profile", nullptr);
    t->color = c.colour;
    addFeed(*t, 1, 2, 3, 100);
    const LineBatch lines = toolpathLines(*t);
    ASSERT_EQ(lines->vertices.size(), 2u);
    EXPECT_EQ(lines->vertices[0].colour, c.packed);
  }
}

TEST_F(ToolpathPreviewTest, EntriesAreRebuiltOnlyWhenTheToolpathChanges) {
  AppStateRef app = test::commandApp(300, 200);
  const ToolpathPtr a = everyKindOfMove(), b = everyKindOfMove();
  refreshToolpathPreviews(*app, {a, b}, false);
  ASSERT_EQ(toolpathPreviews(*app).size(), 2u);
  // Holding these pointers keeps the first batches alive, so a rebuilt batch can't get the same
  // address and pass for the old one.
  const LineBatch firstA = toolpathPreviews(*app)[0].lines,
                  firstB = toolpathPreviews(*app)[1].lines;

  refreshToolpathPreviews(*app, {a, b}, false);
  EXPECT_EQ(toolpathPreviews(*app)[0].lines, firstA);
  EXPECT_EQ(toolpathPreviews(*app)[1].lines, firstB);

  // Another colour rebuilds; so does a calculation in place with as many moves as before.
  a->color[1] = 0.75f;
  // Move 2 is the first feed. The number of moves stays the same, so touchToolpathMoves is what
  // announces the edit, while the colour of a is changed without any such call.
  b->moves[2].x = 31;
  touchToolpathMoves(*b);
  // The list is given in reverse, and the entries follow its order: b is now at 0 and a at 1.
  refreshToolpathPreviews(*app, {b, a}, false);
  ASSERT_EQ(toolpathPreviews(*app).size(), 2u);
  EXPECT_EQ(toolpathPreviews(*app)[1].toolpath, a);
  EXPECT_NE(toolpathPreviews(*app)[1].lines, firstA);
  // Each move owns two vertices, so 4 and 5 are the start and end of move 2. The new green is 0.75
  // x 255 = 191.25, cut to 191.
  EXPECT_EQ(toolpathPreviews(*app)[1].lines->vertices[4].colour, rgba(127, 191, 255, 255));
  EXPECT_NE(toolpathPreviews(*app)[0].lines, firstB);
  EXPECT_FLOAT_EQ(toolpathPreviews(*app)[0].lines->vertices[5].x, 31.0f);

  // A toolpath no longer listed lets its entry go.
  const std::weak_ptr<LineBatchObject> gone = toolpathPreviews(*app)[0].lines;
  // The local firstB holds only the batch from before the rebuild. The weak pointer watches the
  // newer one, which must expire together with b's entry.
  refreshToolpathPreviews(*app, {a}, false);
  EXPECT_EQ(toolpathPreviews(*app).size(), 1u);
  EXPECT_TRUE(gone.expired());
  refreshToolpathPreviews(*app, {}, false);
  EXPECT_TRUE(toolpathPreviews(*app).empty());
}

TEST_F(ToolpathPreviewTest, AToolWithoutRadiusSweepsNoSolid) {
  AppStateRef app = test::commandApp(300, 200);
  ToolpathPtr laser = everyKindOfMove();
  laser->tool = newTool("Laser", tkLaser, 0);
  EXPECT_EQ(sweptToolMesh(*app, *laser), nullptr);
  laser->tool = nullptr;
  EXPECT_EQ(sweptToolMesh(*app, *laser), nullptr);
  refreshToolpathPreviews(*app, {laser}, true);
  ASSERT_EQ(toolpathPreviews(*app).size(), 1u);
  // The flag is set although no solid came out, so an empty sweep can be told from one that was
  // not tried yet.
  EXPECT_TRUE(toolpathPreviews(*app)[0].sweepBuilt);
  EXPECT_EQ(toolpathPreviews(*app)[0].sweep, nullptr);
  EXPECT_NE(toolpathPreviews(*app)[0].lines, nullptr);
  refreshToolpathPreviews(*app, {}, false);
}

// A thread mill's path under the stock top sweeps a solid that grows move by move: nothing for
// the rapid and the vertical plunge, each feed adding its segment's strips, the last move's count
// ending where the cutter's own range begins.
TEST_F(ToolpathPreviewTest, AnUndercuttingToolSweepsASolidCountedMoveByMove) {
  AppStateRef app = test::commandApp(300, 200);
  const ToolPtr tool = test::builtinThreadMills().back();
  const double r = toolRadius(*tool);
  ToolpathPtr t = newToolpath("Threads", "thread", tool);
  t->homeZ = 20;
  addRapid(*t, 10, 10, 5);
  addPlunge(*t, 10, 10, -8, 300);
  addFeed(*t, 30, 10, -8, 600);
  addFeed(*t, 30, 30, -8, 600);
  addRapid(*t, 30, 30, 5);
  const SweptToolMeshRef sweep = sweptToolMesh(*app, *t);
  ASSERT_NE(sweep, nullptr);
  ASSERT_NE(sweep->mesh, nullptr);
  EXPECT_NE(sweep->mesh->mesh, nullptr);
  // Entry i is the index count to draw once move i is complete, so the values never fall along
  // this path.
  const std::vector<std::int64_t>& ends = sweep->indexEndPerMove;
  ASSERT_EQ(ends.size(), t->moves.size());
  EXPECT_EQ(ends[0], 0);
  EXPECT_EQ(ends[1], 0);
  EXPECT_GT(ends[2], 0);
  EXPECT_GT(ends[3], ends[2]);
  EXPECT_EQ(ends[4], ends[3]);
  EXPECT_EQ(ends[4], sweep->mesh->cutterFirstIndex);
  EXPECT_GT(sweep->mesh->cutterIndexCount, 0);
  EXPECT_EQ(sweep->mesh->indexCount, ends[4] + sweep->mesh->cutterIndexCount);
  EXPECT_EQ(sweep->playback.segments.size(), 2u);
  EXPECT_TRUE(sweep->playback.vertices.empty()) << "the geometry lives on the GPU only";
  // Four finished moves are moves 0 to 3, hence the limit stored for move 3.
  EXPECT_EQ(sweepCutAt(sweep->playback, 4, false, {}).indexLimit, ends[3]);
  // The bounds of the body, without the cutter's half turn that playback places.
  EXPECT_NEAR(sweep->min.x, 10 - r, 0.01);
  EXPECT_NEAR(sweep->max.y, 30 + r, 0.01);
  // The outline's bottom is relative to the tool position, so it is added to the cutting height of
  // -8.
  EXPECT_NEAR(sweep->min.z, -8 + sweep->playback.outline.bottomZ, 1e-3);
  // The same path in the air above the stock sweeps nothing to show.
  for (Move& m : t->moves) m.z += 30;
  // The feeds now run at -8 + 30 = 22. The mesh is asked for directly and not through the preview
  // entries, so the edit needs no touchToolpathMoves.
  EXPECT_EQ(sweptToolMesh(*app, *t), nullptr);
}

}  // namespace
}  // namespace torlen
