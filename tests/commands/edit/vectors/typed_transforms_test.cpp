// The boxes after each typed transform against the same affine map applied by the test.
#include <gtest/gtest.h>

#include <numbers>

#include "commands/command_fixtures.h"
#include "commands/components/components.h"
#include "commands/edit/edit.h"
#include "commands/edit/vectors/vectors.h"
#include "document/object_edit.h"
#include "document/object_query.h"
#include "document/object_transform.h"
#include "document/selection.h"
#include "document/stock.h"
#include "document/undo.h"
#include "geometry/core/affine.h"
#include "relief/edit/edit.h"
#include "state/app/app.h"

namespace torlen {
namespace {

// A triangle, so that turns and flips show in its box and vertices.
Path triangle() { return test::commandPolygon({{10, 20}, {50, 20}, {10, 40}}); }

// Works out the expected box by mapping a fresh triangle, so it does not depend on the command
// under test.
Rect mapped(const Affine2& m) {
  DocObject want;
  want.path = triangle();
  transformObject(want, m);
  return objectBounds(want);
}

void expectBox(const Rect& got, const Rect& want) {
  EXPECT_NEAR(got.minX, want.minX, 1e-9);
  EXPECT_NEAR(got.minY, want.minY, 1e-9);
  EXPECT_NEAR(got.maxX, want.maxX, 1e-9);
  EXPECT_NEAR(got.maxY, want.maxY, 1e-9);
}

struct TransformCase {
  const char* name;
  std::function<bool(AppState&)> command;
  Affine2 expected;
  const char* label;
};

// The triangle's box is 10..50 by 20..40. Anchor 0 is its centre (30, 30), 1 its low corner (10,
// 20) and 8 its high corner (50, 40), which give the expected maps below.
TEST(TypedTransforms, BoxesMatchTheAffineMaps) {
  const double pi = std::numbers::pi;
  const TransformCase cases[] = {
      {"move anchor 1 to the origin",
       [](AppState& a) {
         // A typed position is where the anchor ends up, so bringing (10, 20) to the origin is a
         // shift of (-10, -20).
         return moveSelection(a, {0, 0, false, 1});
       },
       translateAffine({-10, -20}), "Move"},
      {"move by",
       [](AppState& a) {
         // A relative move ignores the anchor: 8 is given here, yet the shift is just the typed
         // (5, -3).
         return moveSelection(a, {5, -3, true, 8});
       },
       translateAffine({5, -3}), "Move"},
      {"scale 50% about the centre",
       [](AppState& a) {
         // Relative sizes are percentages, so 50 becomes a factor of 0.5.
         return scaleSelection(a, {50, 50, true, 0});
       },
       scaleAbout(0.5, 0.5, {30, 30}), "Scale"},
      {"scale to 200 x 100 from the top right",
       [](AppState& a) {
         // Absolute sizes are divided by the box: 200 / 40 and 100 / 20 both give 5, and the high
         // corner stays put.
         return scaleSelection(a, {200, 100, false, 8});
       },
       scaleAbout(5, 5, {50, 40}), "Scale"},
      {"rotate 90 about a typed point",
       [](AppState& a) {
         // With 10 as the anchor the turn is about the typed point and not about a point of the
         // box.
         return rotateSelection(a, {90, 10, {100, 0}});
       },
       rotateAbout(pi / 2, {100, 0}), "Rotate"},
      {"rotate about the centre",
       [](AppState& a) {
         // Angles are in degrees and positive ones turn anticlockwise, so -30 is -pi / 6.
         return rotateSelection(a, {-30, 0, {}});
       },
       rotateAbout(-pi / 6, {30, 30}), "Rotate"},
      {"mirror both ways", [](AppState& a) { return mirrorSelection(a, 2, 0, false); },
       scaleAbout(-1, -1, {30, 30}), "Mirror"},
  };
  for (const TransformCase& c : cases) {
    SCOPED_TRACE(c.name);
    AppStateRef app = test::commandApp(300, 200);
    addPathObject(*app->doc, triangle(), "T")->selected = true;
    ASSERT_TRUE(c.command(*app));
    expectBox(objectBounds(*app->doc->objects.front()), mapped(c.expected));
    EXPECT_EQ(undoLabel(*app->doc), c.label);
  }
}

TEST(TypedTransforms, MirrorCopyAboutTheMaterialCentre) {
  AppStateRef app = test::commandApp(300, 200);
  addPathObject(*app->doc, triangle(), "T")->selected = true;
  // Flips left to right about the centre of the stock instead of that of the selection: x becomes
  // twice the centre's x minus x, and y stays.
  ASSERT_TRUE(mirrorSelection(*app, 0, 1, true));
  ASSERT_EQ(app->doc->objects.size(), 2u);
  const Rect stock = stockRect(app->doc->job);
  const Vec2 centre{(stock.minX + stock.maxX) / 2, (stock.minY + stock.maxY) / 2};
  expectBox(objectBounds(*app->doc->objects[0]), mapped(identityAffine()));
  expectBox(objectBounds(*app->doc->objects[1]), mapped(scaleAbout(-1, 1, centre)));
  // The original gives up the selection to the copy.
  EXPECT_FALSE(app->doc->objects[0]->selected);
  EXPECT_TRUE(app->doc->objects[1]->selected);
  EXPECT_EQ(undoLabel(*app->doc), "Mirror copy");
}

// Typed values such as 1/0 or 0/0, and factors of 0 or less, change nothing and record nothing.
TEST(TypedTransforms, ValuesThatAreNotFiniteDoNothing) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  AppStateRef app = test::commandApp(300, 200);
  addPathObject(*app->doc, triangle(), "T")->selected = true;
  EXPECT_FALSE(moveSelection(*app, {inf, 0, true, 0}));
  EXPECT_FALSE(moveSelection(*app, {0, nan, false, 1}));
  EXPECT_FALSE(scaleSelection(*app, {nan, 50, true, 0}));
  EXPECT_FALSE(scaleSelection(*app, {inf, 50, false, 0}));
  // A factor of 0 is finite, but it would flatten the shape to no width.
  EXPECT_FALSE(scaleSelection(*app, {0, 50, true, 0}));
  EXPECT_FALSE(rotateSelection(*app, {nan, 0, {}}));
  EXPECT_FALSE(rotateSelection(*app, {90, 10, {inf, 0}}));
  EXPECT_FALSE(matchVectorSize(*app, {{0, 0, inf, 10}, 0}, 0));
  // Checked once for all the refused calls above, so a step left by any of them would show here.
  EXPECT_FALSE(canUndo(*app->doc));
  expectBox(objectBounds(*app->doc->objects.front()), mapped(identityAffine()));
}

struct MatchCase {
  const char* name;
  Path reference;
  Rect want;
  bool changes;
};

// The 50 x 50 square is scaled from its low corner, which stays at (0, 0). A horizontal line has
// no height to match, so only the width changes, to 100 x 50. A reference of equal size is no
// change and leaves no undo step.
TEST(MatchVectorSize, TakesTheReferenceSizeAxisByAxis) {
  const MatchCase cases[] = {
      {"rectangle",
       test::commandPolygon({{200, 0}, {300, 0}, {300, 20}, {200, 20}}),
       {0, 0, 100, 20},
       true},
      {"horizontal line", test::commandPolygon({{200, 0}, {300, 0}}, false), {0, 0, 100, 50}, true},
      {"same size",
       test::commandPolygon({{200, 0}, {250, 0}, {250, 50}, {200, 50}}),
       {0, 0, 50, 50},
       false},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    AppStateRef app = test::commandApp(400, 200);
    const std::int64_t square =
        addPathObject(*app->doc, test::commandPolygon({{0, 0}, {50, 0}, {50, 50}, {0, 50}}), "S")
            ->id;
    const DocObjectPtr ref = addPathObject(*app->doc, c.reference, "R");
    selectByIds(*app->doc, std::vector<std::int64_t>{square, ref->id});
    const Rect refBox = objectBounds(*ref);
    EXPECT_EQ(matchVectorSize(*app, {refBox, ref->id}, 1), c.changes);
    expectBox(objectBounds(*app->doc->objects[0]), c.want);
    // The reference is selected as well, but its id keeps it from being scaled.
    expectBox(objectBounds(*ref), refBox);
    EXPECT_EQ(canUndo(*app->doc), c.changes);
  }
}

// Cells of 0.5 mm: a of 40 x 20 mm at (20, 20) mm, and a reference of 80 x 60 mm.
struct ComponentMatch {
  AppStateRef app = test::commandApp(300, 150, rsLow);
  ComponentRef a, ref;
  ComponentMatch() {
    syncRelief(*app);
    a = test::commandLeaf(*app->relief, 40, 40, 80, 40);
    ref = test::commandLeaf(*app->relief, 300, 100, 160, 120);
    // The first call replaces the selection and the second adds to it, so both components end up
    // selected.
    selectComponent(*app, a->id, false);
    selectComponent(*app, ref->id, true);
  }
  // Measured afresh on each call, so it follows the reference as it is now.
  SizeReference reference() const { return {componentFootprint(*app, *ref), ref->id}; }
};

// The reference is 80 x 60 mm against 40 x 20 mm, so the factors are 2 and 3. Heights have a
// single factor and take the smaller, 2.
TEST(MatchComponentSize, ScalesEachAxisAndTheHeightsByTheSmaller) {
  ComponentMatch m;
  ASSERT_TRUE(matchComponentSize(*m.app, m.reference(), 1));
  // Bottom left stays; x by 2, y by 3, heights by 2.
  const Rect got = componentFootprint(*m.app, *m.a);
  expectBox(got, {20, 20, 100, 80});
  EXPECT_DOUBLE_EQ(m.a->zScale, 2);
  EXPECT_DOUBLE_EQ(m.ref->zScale, 1);
  expectBox(componentFootprint(*m.app, *m.ref), {150, 50, 230, 110});
  EXPECT_EQ(m.app->reliefUndo.modelUndo.size(), 1u);
  // Component changes go on the relief's own undo list, not the document's.
  EXPECT_FALSE(canUndo(*m.app->doc));

  // Already that size: no step.
  EXPECT_FALSE(matchComponentSize(*m.app, m.reference(), 1));
  EXPECT_EQ(m.app->reliefUndo.modelUndo.size(), 1u);
}

TEST(MatchComponentSize, NothingToScale) {
  ComponentMatch m;
  // A group holding the reference keeps its size.
  const ComponentRef group = groupComponents(*m.app->relief, {m.a->id, m.ref->id}, "Group");
  selectComponent(*m.app, group->id, false);
  EXPECT_FALSE(matchComponentSize(*m.app, m.reference(), 0));
  // An empty or infinite reference box, and no live relief.
  selectComponent(*m.app, m.a->id, false);
  EXPECT_FALSE(matchComponentSize(*m.app, {Rect{}, 0}, 0));
  EXPECT_FALSE(
      matchComponentSize(*m.app, {{0, 0, std::numeric_limits<double>::infinity(), 10}, 0}, 0));
  EXPECT_TRUE(m.app->reliefUndo.modelUndo.empty());
  expectBox(componentFootprint(*m.app, *m.a), {20, 20, 60, 40});
  // No syncRelief here, so this app has no relief to work on.
  AppStateRef bare = test::commandApp(300, 150);
  EXPECT_FALSE(matchComponentSize(*bare, {{0, 0, 10, 10}, 0}, 0));
}

TEST(MatchComponentSize, RefusesGridsPastTheReliefLimits) {
  ComponentMatch m;
  // At 0.5 mm a cell, 4e6 mm is 8000000 cells and 10 mm is 20. The size must be refused before
  // anything is changed, so the footprint and the undo list stay as they were.
  EXPECT_FALSE(matchComponentSize(*m.app, {{0, 0, 4e6, 10}, m.ref->id}, 0));
  EXPECT_EQ(m.app->statusMessage,
            "Set component size failed: the component would be too large (8000000 x 20 cells)");
  EXPECT_TRUE(m.app->reliefUndo.modelUndo.empty());
  expectBox(componentFootprint(*m.app, *m.a), {20, 20, 60, 40});
}

}  // namespace
}  // namespace torlen
