/*
 * Simulates clicks on two kinds of marker, the crossings of a rope's drive curves and the corners
 * of a moulding's rail, and checks the overrides they leave in the form. Each scene builder sets
 * up the document, the picks or selection, and the active feature. The tests then list the
 * markers, pick one within a radius and toggle it. The markers are worked out from the current
 * paths and selection, while the overrides live in the app state, so repeated clicks must update
 * an override and not pile up new ones.
 */
#include <gtest/gtest.h>

#include "commands/command_fixtures.h"
#include "commands/tools/markers/markers.h"
#include "document/object_edit.h"
#include "document/selection.h"

namespace torlen {
namespace {

// Two drive curves of the Rope form crossing at (50, 50).
AppStateRef ropeScene() {
  AppStateRef app = test::commandApp(100, 100);
  const DocObjectPtr a =
      addPathObject(*app->doc, test::commandPolygon({{0, 50}, {100, 50}}, false), "A");
  const DocObjectPtr b =
      addPathObject(*app->doc, test::commandPolygon({{50, 0}, {50, 100}}, false), "B");
  // The curves are held by id, so a later change to an object's path reaches the crossings without
  // picking it again.
  app->sweepPicks.driveCurves = {a->id, b->id};
  app->sweepPicks.rope = ropeDefaults();
  app->dock.activeFeature = fkRope;
  return app;
}

TEST(RopeCrossingsByClick, TwoClicksBringTheFormsChoiceBackWithOneOverride) {
  AppStateRef app = ropeScene();
  EXPECT_EQ(ropeCurveIds(*app).size(), 2u);
  EXPECT_EQ(ropeCurves(*app).size(), 2u);
  const std::vector<RopeCrossing> first = ropeCrossings(*app);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NEAR(first[0].point.x, 50, 1e-6);
  EXPECT_NEAR(first[0].point.y, 50, 1e-6);
  // 11 px from the crossing at 1 px/mm, with the view's 10 px: nothing.
  EXPECT_FALSE(swapCrossingAt(*app, {61, 50}, 10));
  EXPECT_TRUE(app->sweepPicks.rope.picks.empty());
  EXPECT_EQ(pickRopeCrossing(*app, {61, 50}, 10), -1);
  // The point is 9 from the crossing, inside the radius of 10; the result is an index into the
  // list of crossings.
  EXPECT_EQ(pickRopeCrossing(*app, {59, 50}, 10), 0);

  ASSERT_TRUE(swapCrossingAt(*app, {52, 49}, 10));
  // The message names the pass that is on top after the click, so it is the opposite of what the
  // first list said.
  EXPECT_EQ(app->statusMessage, std::string("Crossing: the ") +
                                    (first[0].laterOver ? "earlier" : "later") + " pass goes over");
  const std::vector<RopeCrossing> swapped = ropeCrossings(*app);
  ASSERT_EQ(swapped.size(), 1u);
  EXPECT_NE(swapped[0].laterOver, first[0].laterOver);
  ASSERT_TRUE(swapCrossingAt(*app, {50, 50}, 10));
  // The second click turns the existing override back instead of removing it or adding another.
  EXPECT_EQ(app->sweepPicks.rope.picks.size(), 1u);
  EXPECT_EQ(ropeCrossings(*app)[0].laterOver, first[0].laterOver);
  EXPECT_EQ(app->statusMessage, std::string("Crossing: the ") +
                                    (first[0].laterOver ? "later" : "earlier") + " pass goes over");
  // A moved curve is worked out again: no crossing once B stops short of A.
  app->doc->objects[1]->path = test::commandPolygon({{50, 0}, {50, 40}}, false);
  EXPECT_TRUE(ropeCrossings(*app).empty());
  EXPECT_FALSE(swapCrossingAt(*app, {50, 50}, 10));
}

// The last selected vector is the profile; the square before it is the rail.
AppStateRef mouldingScene() {
  AppStateRef app = test::commandApp(200, 200);
  const DocObjectPtr rail = addPathObject(
      *app->doc, test::commandPolygon({{10, 10}, {110, 10}, {110, 110}, {10, 110}}), "Rail");
  const DocObjectPtr profile =
      addPathObject(*app->doc, test::commandPolygon({{150, 10}, {160, 20}}, false), "Profile");
  rail->selected = true;
  // Syncing between the two flags records the rail before the profile; their order decides which
  // vector plays which part.
  syncSelectionOrder(*app->doc);
  profile->selected = true;
  syncSelectionOrder(*app->doc);
  app->dock.activeFeature = fkMoulding;
  return app;
}

TEST(MouldingCornersByClick, AClickTurnsTheCornerAndSetsEveryOverrideAtIt) {
  AppStateRef app = mouldingScene();
  const std::vector<MouldingRailCorner> corners = mouldingCorners(*app);
  ASSERT_EQ(corners.size(), 4u);
  // This is 11 from the corner at (110, 10) and the radius is 8, so no override is made.
  EXPECT_FALSE(toggleCornerAt(*app, {121, 10}, 8));
  EXPECT_TRUE(app->toolpathForm.moulding.corners.empty());
  EXPECT_EQ(pickMouldingCorner(*app, {112, 12}, 8) >= 0, true);

  ASSERT_TRUE(toggleCornerAt(*app, {111, 11}, 8));
  const std::int64_t i = pickMouldingCorner(*app, {111, 11}, 8);
  ASSERT_GE(i, 0);
  // The index fits the list taken before the click, because a toggle changes the overrides and not
  // the rail.
  const std::string kind = corners[static_cast<std::size_t>(i)].inside ? "Inside" : "Outside";
  EXPECT_EQ(app->statusMessage, kind + " corner: sharp");
  ASSERT_EQ(app->toolpathForm.moulding.corners.size(), 1u);
  // A corner without an override is round, so the first click makes it sharp. The next one keeps
  // the entry and sets it back to round.
  EXPECT_TRUE(app->toolpathForm.moulding.corners[0].sharp);
  ASSERT_TRUE(toggleCornerAt(*app, {111, 11}, 8));
  EXPECT_EQ(app->statusMessage, kind + " corner: round");
  ASSERT_EQ(app->toolpathForm.moulding.corners.size(), 1u);
  EXPECT_FALSE(app->toolpathForm.moulding.corners[0].sharp);

  // Two overrides within 0.01 mm of one corner: a click sets both.
  const Vec2 c = corners[static_cast<std::size_t>(i)].point;
  app->toolpathForm.moulding.corners = {{c.x + 0.005, c.y, true}, {c.x, c.y - 0.008, false}};
  ASSERT_TRUE(toggleCornerAt(*app, c, 8));
  // One was sharp and one round. Flipping each by itself would leave them mixed again; a single
  // new state goes to both.
  for (const MouldingCorner& o : app->toolpathForm.moulding.corners) EXPECT_FALSE(o.sharp);
  EXPECT_EQ(app->toolpathForm.moulding.corners.size(), 2u);

  // Fewer than two selected vectors: no corners.
  app->doc->objects[1]->selected = false;
  syncSelectionOrder(*app->doc);
  EXPECT_TRUE(mouldingCorners(*app).empty());
}

}  // namespace
}  // namespace torlen
