/*
 * Checks the toolpath object itself: its defaults, its spoil board names, and what copying and
 * translating do to its contents. The copy tests change one object after the copy and look at the
 * other, which shows what is shared and what is separate. Only the tool is expected to be shared.
 */
#include "toolpaths/toolpath.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tools/tool.h"

namespace torlen {
namespace {

TEST(Toolpath, NewToolpathHoldsItsDefaults) {
  ToolpathPtr tp = newToolpath("Profile 1", "Profile", nullptr);
  EXPECT_EQ(tp->name, "Profile 1");
  EXPECT_EQ(tp->opKind, "Profile");
  EXPECT_EQ(tp->tool, nullptr);
  EXPECT_EQ(tp->safeZ, 5.0);
  EXPECT_EQ(tp->homeX, 0);
  EXPECT_EQ(tp->homeY, 0);
  EXPECT_EQ(tp->homeZ, 20.0);
  EXPECT_TRUE(tp->visible);
  EXPECT_TRUE(tp->enabled);
  EXPECT_EQ(tp->color, (std::array<float, 3>{0.2f, 0.5f, 1.0f}));
  // Fresh params are an empty JSON object rather than null, so keys can be looked up or added
  // without a type check first.
  EXPECT_EQ(tp->params.get(), nlohmann::ordered_json::object());
  EXPECT_TRUE(tp->moves.empty());
  EXPECT_EQ(tp->spoilBoard, sbAsk);
  // Or-ing the integers gives 0 only if every one of them is 0, so one check covers them all.
  EXPECT_EQ(tp->id | tp->side | tp->sheet | tp->sourceHash | tp->avoidBlocked | tp->tabsDropped, 0);
  EXPECT_FALSE(tp->colorSet || tp->projected || tp->rested || tp->restEmptied || tp->movesStale);
  EXPECT_EQ(Move{}.kind, mkRapid);
  EXPECT_FALSE(tp->keepReversals || tp->keepCutOrder || tp->restLimited);
  EXPECT_EQ(tp->needsCalc | tp->plannedCount, 0);
  EXPECT_EQ(tp->dependencyHash, 0u);
}

TEST(Toolpath, SpoilBoardNames) {
  EXPECT_EQ(spoilBoardName(0), "ask");
  EXPECT_EQ(spoilBoardName(1), "cut");
  EXPECT_EQ(spoilBoardName(2), "stop");
  // Values past the last known one give an empty name instead of failing, up to 255, the largest
  // value a byte can hold.
  EXPECT_EQ(spoilBoardName(3), "");
  EXPECT_EQ(spoilBoardName(255), "");
}

TEST(Toolpath, CopiesKeepTheirOwnParams) {
  ToolpathPtr a = newToolpath("P", "Pocket", nullptr);
  a->params.set({{"stepover", 40}});
  Toolpath b = *a;
  // The params are edited in a separate JSON value and take effect only through set.
  nlohmann::ordered_json changed = b.params.get();
  changed["stepover"] = 50;
  b.params.set(changed);
  EXPECT_EQ(a->params.get()["stepover"], 40);
  EXPECT_EQ(b.params.get()["stepover"], 50);
}

TEST(Toolpath, CopyToolpathObjSharesTheToolAndCopiesTheRest) {
  ToolPtr tool = newTool("T", tkEndMill, 6);
  ToolpathPtr src = newToolpath("A", "Pocket", tool);
  src->moves = {{mkFeed, 1, 2, 3, 0, 0, 500, 0, 0}};
  src->sourceIds = {4, 5};
  src->linkRegion = {{{0, 0}, {1, 0}, {1, 1}}};
  src->params.set({{"stepover", 40}});
  src->keepReversals = true;
  src->needsCalc = 1;
  Toolpath dst;
  copyToolpathObj(dst, *src);
  EXPECT_EQ(dst.tool, src->tool);
  EXPECT_EQ(src->tool.use_count(), 3);  // src, dst and the owner above
  EXPECT_EQ(dst.moves, src->moves);
  EXPECT_TRUE(dst.keepReversals);
  EXPECT_EQ(dst.needsCalc, 1);
  // Changing the source after the copy would show through in dst if the moves, ids, link region or
  // params were still shared.
  src->moves[0].x = 9;
  src->sourceIds.push_back(6);
  src->linkRegion[0].clear();
  src->params.set({{"stepover", 50}});
  EXPECT_EQ(dst.moves[0].x, 1);
  EXPECT_EQ(dst.sourceIds.size(), 2u);
  EXPECT_EQ(dst.linkRegion[0].size(), 3u);
  EXPECT_EQ(dst.params.get()["stepover"], 40);
  // Copying an object onto itself must not empty it, as clearing the target before reading the
  // source would.
  copyToolpathObj(dst, dst);
  EXPECT_EQ(dst.moves.size(), 1u);
}

TEST(Toolpath, TranslateMovesPointsArcCentresAndLinkRegion) {
  ToolpathPtr tp = newToolpath("P", "Pocket", nullptr);
  tp->moves = {{mkRapid, 1, 2, 3, 0, 0, 0, 0, 0},
               {mkFeed, 4, 5, -1, 0, 0, 800, 0, 0},
               {mkArcCCW, 6, 7, -1, 8, 9, 800, 0, 0},
               {mkArcCW, 1, 1, -1, 2, 2, 800, 0, 0}};
  tp->linkRegion = {{{0, 0}, {1, 0}, {1, 1}}};
  // The offset moves X and Y only: Y 2 becomes 2 - 20 = -18 and Z stays at 3. Arc centres are
  // absolute, so they must shift too, here from (8, 9) to (18, -11), or the arcs would change
  // shape.
  translateToolpath(*tp, {10, -20});
  EXPECT_EQ(tp->moves[0].x, 11);
  EXPECT_EQ(tp->moves[0].y, -18);
  EXPECT_EQ(tp->moves[0].z, 3);
  EXPECT_EQ(tp->moves[0].cx, 0);  // only arcs have a centre
  EXPECT_EQ(tp->moves[1].cy, 0);
  EXPECT_EQ(tp->moves[2].cx, 18);
  EXPECT_EQ(tp->moves[2].cy, -11);
  EXPECT_EQ(tp->moves[3].cx, 12);
  EXPECT_EQ(tp->moves[1].feed, 800);
  EXPECT_EQ(tp->linkRegion[0][2], (Vec2{11, -19}));
}

}  // namespace
}  // namespace torlen
