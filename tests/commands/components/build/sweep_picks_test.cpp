/*
 * Checks how vectors become picks for the rails, cross sections and drive curves, and which
 * sentence the user reads when one is refused. Each test adds paths to a small document and then
 * either selects them and calls a pick command or writes ids straight into app->sweepPicks. Picks
 * are held as object ids, with 0 for an empty rail, so a pick can outlive its object and the
 * checks have to look it up again. Messages are compared word for word, so a change of wording in
 * the commands must be made here too.
 */
#include <gtest/gtest.h>

#include "commands/command_fixtures.h"
#include "commands/components/build/build.h"
#include "document/object_edit.h"
#include "document/selection.h"

namespace torlen {
namespace {

// googletest builds a new fixture for each test, so picks, selection and document start afresh and
// no test depends on another.
struct SweepPicksTest : testing::Test {
  AppStateRef app = test::commandApp(200, 100);

  // Hands back the same object that went into the document, so a test can read its id once it has
  // been added.
  DocObjectPtr add(DocObjectPtr object, std::string name = {}) {
    object->name = std::move(name);
    addObject(*app->doc, object);
    return object;
  }
  // One point is allowed here: that is how the tests make a vector that is a single point and so
  // can't serve as a rail, section or drive curve.
  DocObjectPtr addPath(std::vector<Vec2> points, bool closed, std::string name = {}) {
    auto object = std::make_shared<DocObject>();
    object->path = pathFromPoints(points, closed);
    return add(object, std::move(name));
  }
  void select(std::vector<std::int64_t> ids) { selectByIds(*app->doc, ids); }
  const SweepPicks& picks() const { return app->sweepPicks; }
};

TEST_F(SweepPicksTest, ChecksOfEachPickWordForWord) {
  auto image = std::make_shared<DocObject>();
  image->kind = okBitmap;
  add(image);
  auto group = std::make_shared<DocObject>();
  group->kind = okGroup;
  // Three children, because the message under test counts the vectors in the group. Their paths
  // end at x = 5, 15 and 25.
  for (int i = 0; i < 3; ++i) {
    auto child = std::make_shared<DocObject>();
    child->path = pathFromPoints(std::vector<Vec2>{{0, 0}, {10.0 * i + 5, 5}}, false);
    group->children.push_back(child);
  }
  add(group, "Border");
  const DocObjectPtr point = addPath({{4, 4}}, false, "Dot");
  const DocObjectPtr section = addPath({{0, 0}, {5, 4}, {10, 0}}, false);
  // Picked directly, without a selection, so that the Rail 1 check below finds the vector already
  // in use.
  app->sweepPicks.crossSections = {section->id};

  EXPECT_EQ(checkPickedVector(*app, *image, prRail1),
            "That vector is not a vector, so it can't be Rail 1.");
  EXPECT_EQ(checkPickedVector(*app, *group, prRail1),
            "Border is made of 3 vectors. Pick a single vector for Rail 1 (ungroup it, or select "
            "just one part).");
  EXPECT_EQ(checkPickedVector(*app, *point, prDriveCurve),
            "Dot is a single point, so it can't be a drive curve.");
  EXPECT_EQ(checkPickedVector(*app, *section, prRail1),
            "That vector is already a cross section. One vector can't be used twice.");
  // The single section and the drive curves never conflict.
  EXPECT_EQ(checkPickedVector(*app, *section, prDriveCurve), "");
  EXPECT_EQ(checkPickedVector(*app, *section, prCrossSection), "");
  // The vector now sits in both crossSections and rail2. Asked on behalf of the cross sections,
  // roleInUse passes over that role itself and names the other one.
  app->sweepPicks.rail2 = section->id;
  EXPECT_EQ(roleInUse(*app, section->id, prCrossSections), "Rail 2");
}

TEST_F(SweepPicksTest, RowsTakeTheirVectors) {
  const DocObjectPtr a = addPath({{0, 0}, {100, 0}}, false, "Lower");
  const DocObjectPtr b = addPath({{0, 40}, {100, 40}}, false, "Upper");
  app->dock.activeFeature = fkSweep;
  // Upper was added second but is selected first. Rail 2 must take it, which shows that selection
  // order counts and not document order.
  select({b->id, a->id});
  assignSelection(*app, prRail2);
  EXPECT_EQ(picks().rail2, b->id);
  EXPECT_EQ(picks().message,
            "Rail 2 is one vector, so only Upper was used. Pick the others on their own rows.");
  EXPECT_EQ(picks().messageOwner, fkSweep);

  select({a->id});
  assignSelection(*app, prDriveCurve);
  // The same vector is assigned twice on purpose: the list must still hold it once, and the repeat
  // is no error. The message left by Rail 2 is cleared as well.
  assignSelection(*app, prDriveCurve);
  EXPECT_EQ(picks().driveCurves, std::vector<std::int64_t>{a->id});
  EXPECT_EQ(picks().message, "");

  deselectAll(*app->doc);
  assignSelection(*app, prRail1);
  EXPECT_EQ(picks().message,
            "Nothing is selected. Select a vector in the 2D view first, then click the button.");
  removePick(*app, prDriveCurve, a->id);
  // A rail row holds one vector, so it is emptied without naming an id; the list row above needs
  // the id of the entry to drop.
  removePick(*app, prRail2, 0);
  EXPECT_TRUE(picks().driveCurves.empty());
  EXPECT_EQ(picks().rail2, 0);
  EXPECT_EQ(picks().message, "");
}

TEST_F(SweepPicksTest, UseSelectionInOrder) {
  const DocObjectPtr a = addPath({{0, 0}, {100, 0}}, false);
  const DocObjectPtr b = addPath({{0, 40}, {100, 40}}, false);
  const DocObjectPtr s1 = addPath({{0, 0}, {5, 4}, {10, 0}}, false);
  const DocObjectPtr dot = addPath({{4, 4}}, false, "Dot");
  // Two vectors would fill both rails but leave no cross section, so nothing is assigned at all
  // and rail1 keeps its 0.
  select({a->id, b->id});
  useSelectionInOrder(*app);
  EXPECT_EQ(picks().message,
            "Select at least three vectors in order: Rail 1, Rail 2, then the cross sections.");
  EXPECT_EQ(picks().rail1, 0);
  // The first two ids become the rails in the order given, b before a, and the rest become cross
  // sections. The single point is refused with a message while s1, ahead of it, is still kept.
  select({b->id, a->id, s1->id, dot->id});
  useSelectionInOrder(*app);
  EXPECT_EQ(picks().rail1, b->id);
  EXPECT_EQ(picks().rail2, a->id);
  EXPECT_EQ(picks().crossSections, std::vector<std::int64_t>{s1->id});
  EXPECT_EQ(picks().message, "Dot is a single point, so it can't be a cross section.");
}

TEST_F(SweepPicksTest, SweepChecksInOrder) {
  const DocObjectPtr flat = addPath({{0, 0}, {10, 0}}, false, "Flat");
  // Goes up 4 and back down on x = 3, so it has height but its ends coincide. Flat is the opposite
  // case, with width and no height.
  const DocObjectPtr spike = addPath({{3, 0}, {3, 4}, {3, 0}}, false, "Spike");
  EXPECT_EQ(checkCrossSection(*app, flat->id),
            "Flat is flat (it never rises above the line between its end points), so it makes no "
            "height. Draw it bulging up from that line.");
  EXPECT_EQ(checkCrossSection(*app, spike->id),
            "Spike has no width. Draw a cross section from side to side, the way the sweep looks "
            "cut across.");
  EXPECT_EQ(checkCrossSection(*app, 9999),
            "A cross section has been deleted. Remove it from the list.");

  // The first square spans x 0 to 20 and the second 50 to 70, so neither holds the other. The
  // third, 5 to 15 both ways, lies inside the first.
  const DocObjectPtr left = addPath({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, true);
  const DocObjectPtr right = addPath({{50, 0}, {70, 0}, {70, 20}, {50, 20}}, true);
  const DocObjectPtr inner = addPath({{5, 5}, {15, 5}, {15, 15}, {5, 15}}, true);
  const DocObjectPtr open = addPath({{0, 30}, {80, 30}}, false);
  SweepPicks& p = app->sweepPicks;
  p.rail1 = left->id;
  p.rail2 = right->id;
  p.crossSections = {flat->id};
  // Both problems are reported in one call, the rails before the section, and the section's text
  // is the one checkCrossSection gives.
  const std::vector<std::string> reasons = checkSweep(*app);
  ASSERT_EQ(reasons.size(), 2u);
  EXPECT_EQ(reasons[0],
            "The closed rails don't sit one inside the other, so there is no ring between them to "
            "sweep.");
  EXPECT_EQ(reasons[1], checkCrossSection(*app, flat->id));

  // With no cross section the list of reasons is empty: checkSweep judges the picks that are there
  // and doesn't ask for a missing one.
  p.crossSections.clear();
  p.rail2 = inner->id;
  EXPECT_TRUE(checkSweep(*app).empty());
  p.rail2 = open->id;
  EXPECT_EQ(checkSweep(*app),
            std::vector<std::string>{"One rail is closed and the other open. Both rails must be "
                                     "open, or both closed (one inside the other, for a frame)."});
  // Neither id belongs to an object. Each lost rail gets its own reason, and no open or closed
  // mismatch is added for rails that can't be found.
  p.rail1 = 9998;
  p.rail2 = 9999;
  EXPECT_EQ(checkSweep(*app),
            (std::vector<std::string>{"Rail 1's vector has been deleted. Pick another.",
                                      "Rail 2's vector has been deleted. Pick another."}));
}

// The drive curves in their pick order, each the first path of its object; deleted objects and
// single points are left out.
TEST_F(SweepPicksTest, PickedDriveCurvesKeepTheirOrderAndSkipWhatCannotDrive) {
  const DocObjectPtr a = addPath({{0, 0}, {10, 0}}, false);
  const DocObjectPtr dot = addPath({{4, 4}}, false);
  const DocObjectPtr b = addPath({{0, 0}, {0, 10}, {10, 10}}, true);
  const DocObjectPtr gone = addPath({{1, 1}, {2, 2}}, false);
  app->sweepPicks.driveCurves = {b->id, dot->id, gone->id, a->id};
  // Deleted after it was picked, so its id stays in driveCurves and has to be skipped when the
  // paths are gathered.
  removeObject(*app->doc, gone->id);
  const std::vector<Path> curves = pickedDriveCurves(*app);
  ASSERT_EQ(curves.size(), 2u);
  // Three points and a closed path identify b, which was picked first although it was added after
  // a.
  EXPECT_EQ(curves[0].verts.size(), 3u);
  EXPECT_TRUE(curves[0].closed);
  EXPECT_EQ(curves[1].verts.size(), 2u);
  EXPECT_EQ(curves[1].verts[1].p, (Vec2{10, 0}));
}

}  // namespace
}  // namespace torlen
